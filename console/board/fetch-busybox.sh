#!/bin/sh
# Fetches Debian's armel busybox-static (the armel architecture is added by
# console/prepare-sysroot.sh) and unpacks its program into the board's
# cache folder ($VORELUND_BOARD_CACHE, default /opt/vorelund-board), in
# busybox-<version>/busybox. Prints the program's path.
set -eu
cache=${VORELUND_BOARD_CACHE:-/opt/vorelund-board}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"

candidate() {
    apt-cache policy busybox-static:armel 2>/dev/null | sed -n 's/^ *Candidate: //p'
}
version=$(candidate)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx armel; then
        $sudo dpkg --add-architecture armel
    fi
    $apt_get update >&2
    version=$(candidate)
fi
out=$cache/busybox-$(echo "$version" | tr : _)
if [ -x "$out/busybox" ]; then
    echo "$out/busybox"
    exit 0
fi
mkdir -p "$cache"
work=$(mktemp -d "$cache/busybox.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt-get download fetches as the _apt user when it can: give it the folder.
chown _apt "$work" 2>/dev/null || chmod 777 "$work"
(cd "$work" && $apt_get download "busybox-static:armel=$version" >&2)
dpkg-deb -x "$work"/busybox-static_*_armel.deb "$work/root"
mkdir -p "$work/result"
cp "$work/root/bin/busybox" "$work/result/busybox"
rm -rf "$out"
mv "$work/result" "$out"
echo "$out/busybox"
