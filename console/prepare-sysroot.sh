#!/bin/sh
# Installs what the ARM build needs on Debian 12: the armel cross compiler
# (ARMv5TE, soft-float EABI, the console's processor class) and qemu-user,
# then unpacks Debian's armel C library, C++ runtime, the float Ogg Vorbis
# decoder (libvorbisfile: the reference the music's tests compare the
# console's integer decoder with), libpng and GoogleTest with all the
# libraries they need into a folder of
# their own (default /opt/vorelund-armel, or $VORELUND_ARMEL_DEV). The
# toolchain file builds against that folder and qemu-arm runs from it. SDL
# and SDL_mixer are the console's own (console/build-console-libs.sh).
# The C library's static archives and start files (libc6-dev, at the version
# of the folder's libc6) go into <folder>/static, apart: the card's program
# links them, and nothing else sees their headers or linker scripts.
#
# The armel packages are unpacked rather than installed through multiarch:
# Debian's security archive carries no armel, so an armel twin of an amd64
# library that has had a security update (libpcre2, zlib, ...) cannot be
# installed beside it at the same version, which multiarch demands.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
dev_root=${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"

host_packages="g++-arm-linux-gnueabi qemu-user"
# Libraries the programs run with (their dependencies are added below) and
# the development files they are built with (taken alone).
runtime_packages="libc6 libstdc++6 libvorbisfile3 libpng16-16 zlib1g"
dev_packages="libogg-dev libvorbis-dev libgtest-dev libpng-dev zlib1g-dev"
static_packages="libc6-dev"

# The cross compiler and qemu, and the armel package lists.
updated=no
if ! dpkg --print-foreign-architectures | grep -qx armel; then
    $sudo dpkg --add-architecture armel
    $apt_get update
    updated=yes
fi
"$top/tools/install-deps.sh" $host_packages
if [ "$updated" = no ] && ! apt-cache show libc6:armel >/dev/null 2>&1; then
    $apt_get update
fi

# Every armel library package the runtime ones need, and the versions apt
# offers: the folder is rebuilt when they change.
closure=$(for p in $runtime_packages; do echo "$p:armel"; done |
    xargs apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances --no-pre-depends 2>/dev/null |
    sed -n 's/^\([^ <>]*\):armel$/\1/p' | grep -vx 'dpkg\|tar\|install-info\|sysvinit-utils' |
    LC_ALL=C sort -u)
# shellcheck disable=SC2086  # one argument per package
want=$(apt-cache policy $(for p in $closure $dev_packages $static_packages; do echo "$p:armel"; done) | awk '
    /^[^ ].*:$/ { p = $1; sub(/:armel:$/, "", p) }
    /^ *Candidate:/ { printf " %s=%s", p, $2 }')
for p in $closure $dev_packages $static_packages; do
    case "$want " in
    *" $p="[0-9]*) ;;
    *) echo "No armel package $p" >&2; exit 1 ;;
    esac
done
stamp="$dev_root/versions"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$dev_root$want" ]; then
    exit 0
fi

echo "Unpacking the armel libraries into $dev_root" >&2
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# apt-get download fetches as the _apt user when it can: give it the folder.
chown _apt "$download" 2>/dev/null || chmod 777 "$download"
# shellcheck disable=SC2086  # one argument per package
(cd "$download" && $apt_get download $(for pv in $want; do echo "${pv%%=*}:armel=${pv#*=}"; done))
$sudo rm -rf "$dev_root"
$sudo mkdir -p "$dev_root"
for deb in "$download"/*.deb; do
    case " $static_packages " in
    *" $(dpkg-deb -f "$deb" Package) "*) $sudo dpkg-deb -x "$deb" "$dev_root/static" ;;
    *) $sudo dpkg-deb -x "$deb" "$dev_root" ;;
    esac
done
# Links that name an absolute path (link names of the development files,
# the loader) are made to point into the folder.
find "$dev_root" -type l | while read -r link; do
    target=$(readlink "$link")
    case $target in
    /*) $sudo ln -sfn "$dev_root$target" "$link" ;;
    esac
done
echo "$dev_root$want" | $sudo tee "$stamp" >/dev/null
