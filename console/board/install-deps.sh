#!/bin/sh
# Installs from Debian what the board needs, when it is missing: qemu's ARM
# system emulator, the kernel's source and what building it takes, the armel
# cross compiler, and for the check Debian's python3 with numpy, ffmpeg,
# manpages-dev (syscalls(2), for the old kernel's call table) and
# cmake; with --window also qemu's display (a window of its own). apt-get update
# runs first when anything is to be installed.
set -eu
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
packages="qemu-system-arm linux-source-6.1 gcc-arm-linux-gnueabi g++-arm-linux-gnueabi make bc bison flex
    libssl-dev libelf-dev cpio kmod xz-utils gzip patch python3 python3-numpy ffmpeg cmake manpages-dev"
[ "${1:-}" = --window ] && packages="$packages qemu-system-gui"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing" >&2
    $apt_get update
    # shellcheck disable=SC2086  # one argument per package
    $apt_get install -y --no-install-recommends $missing
fi
