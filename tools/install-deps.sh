#!/bin/sh
# Installs the Debian packages that vorelund 2X's scripts need, asking apt
# (through sudo when not root) only when something is missing, and running
# apt-get update first then. Every script that needs packages installs them
# here.
#
# Usage: tools/install-deps.sh [SET...] [PACKAGE...]
#   no set      what building and running the demo takes
#   --test      and the whole test suite
#   --web       and the browser build and its test
#   --release   and the release's package and its check, video and archives
#   --board     the emulated board alone: qemu's ARM system emulator, the
#               kernel's source and what building it takes, the armel cross
#               compiler, and for its check Debian's python3 with numpy,
#               ffmpeg, manpages-dev (syscalls(2), for the old kernel's call
#               table) and cmake
#   --window    the board's display (a window of its own), with --board
#   PACKAGE     these packages alone (with no set named, nothing else)
set -eu

demo="cmake g++ make pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libvorbis-dev
libfreetype-dev fonts-dejavu-core libpng-dev libgtest-dev libbenchmark-dev"
packages=""
named=""
for option in "$@"; do
    case $option in
    --test)
        named="$named demo"
        packages="$packages valgrind clang libclang-rt-14-dev ffmpeg python3-numpy libsdl2-2.0-0
            libpulse-dev libx11-dev pulseaudio xvfb libasound2-plugins"
        ;;
    --web)
        named="$named demo" packages="$packages emscripten node-acorn binaryen chromium python3"
        # npm for Playwright: Debian's, unless the machine's Node.js brings one.
        command -v npm >/dev/null 2>&1 || packages="$packages npm"
        ;;
    --release) named="$named demo" packages="$packages dpkg-dev ffmpeg python3 unzip lintian" ;;
    --board)
        named="$named board"
        packages="$packages qemu-system-arm linux-source-6.1 gcc-arm-linux-gnueabi g++-arm-linux-gnueabi make bc
            bison flex libssl-dev libelf-dev cpio kmod xz-utils gzip patch python3 python3-numpy ffmpeg cmake
            manpages-dev"
        ;;
    --window) named="$named board" packages="$packages qemu-system-gui" ;;
    --*) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
    *) named="$named package" packages="$packages $option" ;;
    esac
done
# Nothing named: the demo's own packages.
case "$named" in
""|*demo*) packages="$demo $packages" ;;
esac

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing" >&2
$sudo apt-get -o DPkg::Lock::Timeout=600 update >&2
# shellcheck disable=SC2086  # one argument per package
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends $missing >&2
