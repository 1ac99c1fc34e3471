#!/bin/sh
# Writes TAR: Debian's source packages of the libraries under the GNU LGPL
# 2.1 that the card's static program links (SDL 1.2, alsa-lib, the GNU C
# library), at the versions it is built from, each as its .dsc and the files
# the .dsc names, all in one folder <TAR's name without .tar>/.
# The versions: libsdl1.2 and alsa-lib from CONSOLE_LIBS/sources (what
# build-console-libs.sh built), glibc the armel libc6-dev's (the versions
# file of $VORELUND_ARMEL_DEV, default /opt/vorelund-armel, that
# prepare-sysroot.sh writes).
# The packages are fetched with apt-get source --download-only through
# source-apt.sh beside this script (apt checks every file against the .dsc,
# and the .dsc against the archive's index) into
# <root>/apt/source-packages/<package>_<version>/ (<root> as source-apt.sh
# has it) and taken from there on later runs, without the network.
# The tar is the same bytes for the same files: names sorted, owner 0, modes
# 644 (folders 755), every time SOURCE_DATE_EPOCH (default 315532800).
# Usage: console/card-sources.sh CONSOLE_LIBS TAR
#        card-sources.sh --versions CONSOLE_LIBS
# --versions: prints the packages and versions alone, as <package>=<version>
# one a line, and fetches nothing.
set -eu
list_only=no
if [ "${1:-}" = --versions ]; then
    list_only=yes
    shift
fi
libs=$1
here=$(cd "$(dirname "$0")" && pwd)
dev=${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}
root=${VORELUND_CONSOLE_LIBS:-/opt/vorelund-console}
cache=$root/apt/source-packages

lib_version() { sed -n "s/^$1 \\([^ ]*\\).*/\\1/p" "$libs/sources"; }
# (glibc's: the binary package's version without a rebuild's +bN, which the
# source package does not carry.)
packages="libsdl1.2=$(lib_version libsdl1.2) alsa-lib=$(lib_version alsa-lib)
glibc=$(tr ' ' '\n' <"$dev/versions" | sed -n 's/^libc6-dev=//p' | sed 's/+b[0-9]*$//')"
for pv in $packages; do
    case $pv in
    *=) echo "card-sources.sh: no version for ${pv%=} (in $libs/sources or $dev/versions)" >&2; exit 1 ;;
    esac
done
if [ "$list_only" = yes ]; then
    # shellcheck disable=SC2086  # one line per package
    printf '%s\n' $packages
    exit 0
fi

tar=$2
top=$(basename "$tar" .tar)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$top"
updated=no
for pv in $packages; do
    package=${pv%%=*}
    version=${pv#*=}
    # The .dsc's name: the version without its epoch.
    folder=$cache/${package}_${version#*:}
    if [ ! -f "$folder/${package}_${version#*:}.dsc" ]; then
        if [ "$updated" = no ]; then
            "$here/source-apt.sh" update >&2
            updated=yes
        fi
        mkdir -p "$cache"
        fetch=$(mktemp -d "$cache/fetch.XXXXXX")
        (cd "$fetch" && "$here/source-apt.sh" source --download-only --only-source "$pv" >&2)
        if [ ! -f "$fetch/${package}_${version#*:}.dsc" ]; then
            echo "card-sources.sh: apt-get source fetched no ${package}_${version#*:}.dsc" >&2
            rm -rf "$fetch"
            exit 1
        fi
        rm -rf "$folder"
        mv "$fetch" "$folder"
        chmod 755 "$folder"
    fi
    cp "$folder"/* "$work/$top/"
done
epoch=${SOURCE_DATE_EPOCH:-315532800}
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode='u+rw,go+r,go-w,a-x,a+X' --format=gnu -cf "$work/out.tar" -C "$work" "$top"
mv "$work/out.tar" "$tar"
