#!/bin/sh
# The console SDL's OSS driver against stand-in sound devices
# (dsp_hold_test.c beside this script): SDL 1.2 from Debian's source with the
# console's audio patch, built for the host with the OSS driver alone, linked
# into the test with its device calls wrapped; every case of the stand-in
# must play to the end, with no failed write and no hang.
#
# Usage: console/dsp-hold/run.sh [AUDIO_PATCH]
# AUDIO_PATCH: the audio patch to try (default: the console's own,
# console/patches/sdl-audio-eight-periods.patch). The build goes to a fresh
# temporary folder under $VORELUND_CONSOLE_LIBS (default /opt/vorelund-console)
# and is removed at the end.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
console=$(cd "$here/.." && pwd)
patch_file=$(realpath "${1:-$console/patches/sdl-audio-eight-periods.patch}")
root=${VORELUND_CONSOLE_LIBS:-/opt/vorelund-console}
sdl_version=$(sed -n 's/^sdl_version=//p' "$console/build-console-libs.sh")

"$console/../tools/install-deps.sh" gcc make patch dpkg-dev xz-utils >&2
mkdir -p "$root"
work=$(mktemp -d "$root/dsp-hold.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$console/source-apt.sh" update >&2
cd "$work"
"$console/source-apt.sh" source --only-source "libsdl1.2=$sdl_version" >&2
cd "$work/libsdl1.2-${sdl_version%-*}"
patch -p1 --forward -s <"$patch_file"
./configure --prefix="$work/out" --disable-shared --enable-static --disable-video --disable-joystick \
    --disable-cdrom --disable-alsa --disable-pulseaudio --disable-esd --disable-arts --disable-nas \
    --disable-diskaudio --disable-dummyaudio --disable-rpath >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log" >&2; exit 1; }
grep -q '^#define SDL_AUDIO_DRIVER_OSS 1' include/SDL_config.h || { echo "SDL without its OSS driver" >&2; exit 1; }
make -j2 >"$work/make.log" 2>&1 || { tail -20 "$work/make.log" >&2; exit 1; }
make install >/dev/null 2>&1
# shellcheck disable=SC2046  # sdl-config's words
cc -O2 -Wall -Wextra -o "$work/dsp_hold_test" "$here/dsp_hold_test.c" $("$work/out/bin/sdl-config" --cflags) \
    -Wl,--wrap=open,--wrap=ioctl,--wrap=write,--wrap=close \
    "$work/out/lib/libSDL.a" -lpthread -lm -ldl
status=0
for name in $("$work/dsp_hold_test" list); do
    "$work/dsp_hold_test" "$name" || status=1
done
[ "$status" = 0 ] && echo "dsp hold: every stand-in device played to the end"
exit $status
