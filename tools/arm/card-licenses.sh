#!/bin/sh
# Writes the licences of everything the card's static program links into
# DEST (the card's licenses/ folder): SDL 1.2, SDL_mixer 1.2, libvorbisidec
# and libogg from their sources (as tools/arm/build-console-libs.sh kept
# them in CONSOLE_LIBS), the C library and the C++ runtime from Debian's
# copyright files in the armel folder, the full texts of the licences they
# name, and README.txt: the exact source package versions, and how to
# relink the program against another build of the libraries.
# Usage: card-licenses.sh CONSOLE_LIBS DEST
set -eu
libs=$1
dest=$2
dev=${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}

rm -rf "$dest"
mkdir -p "$dest"
cp "$libs"/licenses/* "$dest/"
cp "$dev/usr/share/doc/libc6/copyright" "$dest/glibc.debian-copyright"
cp "$dev/usr/share/doc/gcc-12-base/copyright" "$dest/gcc-12.libstdc++-libgcc.debian-copyright"
cp /usr/share/common-licenses/LGPL-2.1 "$dest/LGPL-2.1.txt"
cp /usr/share/common-licenses/GPL-3 "$dest/GPL-3.txt"

version() { sed -n "s/^$1 \\([^ ]*\\).*/\\1/p" "$libs/sources"; }
glibc=$(tr ' ' '\n' <"$dev/versions" | sed -n 's/^libc6-dev=//p')
gcc=$(dpkg-query -W -f='${Version}' libstdc++-12-dev-armel-cross)
cat >"$dest/README.txt" <<EOF
vorelund2x.gpe is one static ARM program (ARMv5TE, soft-float EABI). It links
these libraries, built from Debian 12 ("bookworm") source packages:

  SDL 1.2        libsdl1.2 $(version libsdl1.2)       GNU LGPL 2.1    SDL-1.2.COPYING, SDL-1.2.debian-copyright
  SDL_mixer 1.2  sdl-mixer1.2 $(version sdl-mixer1.2)       zlib licence    SDL_mixer-1.2.COPYING, SDL_mixer-1.2.debian-copyright
  Tremor         libvorbisidec $(version libvorbisidec) (its upstream tarball)
                                               BSD-style       libvorbisidec.COPYING
  libogg         libogg $(version libogg)              BSD-style       libogg.COPYING, libogg.debian-copyright
  GNU C library  glibc $glibc (libc6-dev)
                                               GNU LGPL 2.1    glibc.debian-copyright, LGPL-2.1.txt
  libstdc++, libgcc
                 gcc-12 $gcc (Debian's armel cross compiler)
                                               GNU GPL 3 with the GCC Runtime Library Exception
                                                               gcc-12.libstdc++-libgcc.debian-copyright, GPL-3.txt

The sources of each are Debian's source packages of those exact versions
(apt-get source, or snapshot.debian.org), and the demo's own source code is
its repository.

Relinking: SDL 1.2 and the GNU C library are under the GNU LGPL 2.1, so you
may link the program against versions of them that you changed. The
repository builds everything needed: tools/arm/build-console-libs.sh fetches
and builds SDL 1.2, SDL_mixer 1.2, libvorbisidec and libogg (change it, or
point it at your own sources), and tools/arm/run-tests.sh (or, by hand, CMake
with cmake/arm-linux-gnueabi.cmake, -DVORELUND_DEVICE=ON and
-DVORELUND_CONSOLE_LIBS=<the folder of your libraries>) links the program's
own object files against them into a new vorelund2x.gpe: the program's object
files are what the release's commit of the repository compiles.
EOF
