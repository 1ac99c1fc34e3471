#!/bin/sh
# Installs the Debian packages needed to build, test and run vorelund 2X
# (--test: the whole test suite; --web: the browser build and its test;
# --release: the release's package and its check, video and archives),
# asking apt only when something is missing.
set -eu

packages="cmake g++ make pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libvorbis-dev
libfreetype-dev fonts-dejavu-core libpng-dev libgtest-dev libbenchmark-dev"
for option in "$@"; do
    case $option in
    --test) packages="$packages valgrind clang libclang-rt-14-dev ffmpeg python3-numpy libsdl2-2.0-0" ;;
    --web)
        packages="$packages emscripten node-acorn binaryen chromium python3"
        # npm for Playwright: Debian's, unless the machine's Node.js brings one.
        command -v npm >/dev/null 2>&1 || packages="$packages npm"
        ;;
    --release) packages="$packages dpkg-dev ffmpeg python3 unzip lintian" ;;
    esac
done

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing" >&2
$sudo apt-get -o DPkg::Lock::Timeout=600 update
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends $missing
