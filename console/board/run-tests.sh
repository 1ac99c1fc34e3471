#!/bin/sh
# The board check: boots qemu's versatilepb (ARM926EJ-S, PL110 screen at
# 320x240 16 bits, PL041 sound) with the release's card folder and checks, on
# the board's own screen, sound and serial line, the pictures against the
# capture's frames, the sound against the decoded music, the show's length on
# the host's and the guest's clocks, the hand-over to the launcher; the same
# show on the console family's old kernel (its system calls only) and with
# sound through ALSA only, the buttons, and the damaged picture, no sound
# device and no screen cases (board_check.py).
#
# Usage: console/board/run-tests.sh [CARD]
# CARD is the card folder or the release's card zip (default: the device
# build's card folder, build-arm/device/card). Needs the host build's
# vorelund2x-capture (VORELUND_HOST_BUILD, default build/) and builds the
# board's virtual-clock program in the device build (VORELUND_ARM_BUILD,
# default build-arm/, its device/ folder) with the card program's libraries.
# The kernel and busybox are kept in $VORELUND_BOARD_CACHE (default
# /opt/vorelund-board); the run's logs, screendumps and sound go to
# $VORELUND_BOARD_OUT (default build-board/). VORELUND_BOARD_CASES, a comma-
# separated list of run, oldkernel, buttons, alsa, damaged, nosound, noscreen
# and frames, runs only those (default: all).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
host_build=${VORELUND_HOST_BUILD:-$top/build}
device_build=${VORELUND_ARM_BUILD:-$top/build-arm}/device
out=${VORELUND_BOARD_OUT:-$top/build-board}
card=${1:-$device_build/card}
began=$(date +%s)

"$top/tools/install-deps.sh" --board
echo "== board: the kernel" >&2
kernel=$("$here/build-kernel.sh")
cat "$kernel/build-time" >&2

rm -rf "$out"
mkdir -p "$out"
case $card in
*.zip)
    mkdir "$out/card-zip"
    /usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
        "$card" "$out/card-zip"
    card=$(dirname "$(find "$out/card-zip" -name vorelund2x.gpe | head -n 1)")
    # Zip files keep no execute bits here: the program's is set as a card's
    # file system would show it.
    chmod +x "$card/vorelund2x.gpe"
    ;;
esac
if [ ! -f "$card/vorelund2x.gpe" ]; then
    echo "No card folder with vorelund2x.gpe at $card" >&2
    exit 1
fi

echo "== board: the capture program and the board's own programs" >&2
cmake --build "$host_build" --target vorelund2x-capture vorelund2x-board-tunnel-clock >/dev/null
cmake --build "$device_build" --target vorelund2x-board-frames vorelund2x-board-old-kernel \
    vorelund2x-board-gamepad vorelund2x-board-sound-writer >/dev/null
# The old kernel's call table is what Debian's kernel source and manual pages give.
/usr/bin/python3 "$here/old_kernel_table.py" --check

echo "== board: the check" >&2
status=0
/usr/bin/python3 "$here/board_check.py" --card "$card" --capture "$host_build/vorelund2x-capture" \
    --device-build "$device_build" --out "$out" \
    --cases "${VORELUND_BOARD_CASES:-run,oldkernel,buttons,alsa,damaged,nosound,noscreen,frames}" || status=$?
echo "Board stage: $(($(date +%s) - began)) s" >&2
exit $status
