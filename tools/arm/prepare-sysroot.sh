#!/bin/sh
# Installs what the 32-bit ARM build needs on Debian 12: the cross compiler,
# qemu-user, and Debian's armhf SDL 1.2, SDL_mixer 1.2, C++ runtime, libpng and
# GoogleTest through multiarch. The SDL development packages cannot sit beside
# their amd64 twins, so their headers, pkg-config files and link names are
# unpacked into a folder of their own (default /opt/vorelund-armhf, or
# $VORELUND_ARMHF_DEV) that the toolchain file points at.
set -eu

dev_root=${VORELUND_ARMHF_DEV:-/opt/vorelund-armhf}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"

packages="g++-arm-linux-gnueabihf qemu-user libc6:armhf libstdc++6:armhf
libsdl1.2debian:armhf libsdl-mixer1.2:armhf libgtest-dev:armhf libpng-dev:armhf"
dev_packages="libsdl1.2-dev libsdl-mixer1.2-dev"

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The armhf architecture, and the packages still missing.
updated=no
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $sudo dpkg --add-architecture armhf
    $apt_get update
    updated=yes
fi
missing=""
for p in $packages; do
    installed "$p" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing" >&2
    [ "$updated" = yes ] || $apt_get update
    updated=yes
    $apt_get install -y --no-install-recommends $missing
fi

# The development files of the armhf SDL, matching the installed libraries.
stamp="$dev_root/versions"
want=""
for p in $dev_packages; do
    v=$(apt-cache policy "$p:armhf" | sed -n 's/^ *Candidate: *//p')
    if [ -z "$v" ] || [ "$v" = "(none)" ]; then
        [ "$updated" = yes ] || $apt_get update
        updated=yes
        v=$(apt-cache policy "$p:armhf" | sed -n 's/^ *Candidate: *//p')
    fi
    want="$want $p=$v"
done
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$dev_root$want" ]; then
    exit 0
fi
echo "Unpacking the armhf SDL development files into $dev_root" >&2
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# apt-get download fetches as the _apt user when it can: give it the folder.
chown _apt "$download" 2>/dev/null || chmod 777 "$download"
for pv in $want; do
    (cd "$download" && $apt_get download "${pv%%=*}:armhf=${pv#*=}")
done
$sudo rm -rf "$dev_root"
$sudo mkdir -p "$dev_root"
for deb in "$download"/*.deb; do
    $sudo dpkg-deb -x "$deb" "$dev_root"
done
# The link names point at the real libraries, which multiarch installed, by
# their shared-object names (libSDL-1.2.so.0).
libdir=usr/lib/arm-linux-gnueabihf
for link in "$dev_root/$libdir"/*.so; do
    soname=$(readlink "$link" | sed 's|.*/||; s|\(\.so\.[0-9]*\).*|\1|')
    $sudo ln -sf "/$libdir/$soname" "$link"
    [ -e "$link" ] || { echo "Missing armhf library for $link" >&2; exit 1; }
done
# Their pkg-config files name the folder they were unpacked into.
$sudo sed -i "s|^prefix=.*|prefix=$dev_root/usr|" "$dev_root/$libdir"/pkgconfig/*.pc
echo "$dev_root$want" | $sudo tee "$stamp" >/dev/null
