#!/bin/sh
# Writes the licences of everything the card's static program links into
# DEST (the card's licenses/ folder): SDL 1.2 and alsa-lib (with our patches
# to them), SDL_mixer 1.2, libvorbisidec and libogg from their sources (as
# console/build-console-libs.sh kept them in CONSOLE_LIBS), the C library
# and the C++ runtime from Debian's copyright files in the armel folder, the
# full texts of the licences they name, and README.txt: the exact source
# package versions, and how to relink the program against another build of
# the libraries.
# Usage: console/card-licenses.sh CONSOLE_LIBS DEST [VERSION]
# VERSION: the release's version, which names its source archive
# vorelund2x-<version>-src.tar.gz in README.txt (default: the project's, from
# CMakeLists.txt). The project's own LICENSE goes in as vorelund2x.LICENSE,
# with the notice of the font its pictures' letters are drawn from.
set -eu
libs=$1
dest=$2
dev=${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}
top=$(cd "$(dirname "$0")/.." && pwd)
demo_version=${3:-$(sed -n 's/^project(vorelund2x VERSION \([^ ]*\) .*/\1/p' "$top/CMakeLists.txt")}
source_tar=vorelund2x-$demo_version-src.tar.gz
libs_src_name=vorelund2x-$demo_version-card-libs-src.tar
libs_src_tar=${4:-}

rm -rf "$dest"
mkdir -p "$dest"
cp "$libs"/licenses/* "$dest/"
cp "$dev/usr/share/doc/libc6/copyright" "$dest/glibc.debian-copyright"
cp "$dev/usr/share/doc/gcc-12-base/copyright" "$dest/gcc-12.libstdc++-libgcc.debian-copyright"
cp /usr/share/common-licenses/LGPL-2.1 "$dest/LGPL-2.1.txt"
cp /usr/share/common-licenses/GPL-3 "$dest/GPL-3.txt"
cp "$top/LICENSE" "$dest/vorelund2x.LICENSE"
cp /usr/share/doc/fonts-dejavu-core/copyright "$dest/fonts-dejavu-core.debian-copyright"

version() { sed -n "s/^$1 \\([^ ]*\\).*/\\1/p" "$libs/sources"; }
glibc=$(tr ' ' '\n' <"$dev/versions" | sed -n 's/^libc6-dev=//p')
gcc=$(dpkg-query -W -f='${Version}' libstdc++-12-dev-armel-cross)
gcc_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' libstdc++-12-dev-armel-cross)
# The source packages of the libraries under the GNU LGPL 2.1 (as
# card-sources.sh names them): each with its version, then (from the tar)
# its .dsc and the files the .dsc names.
lgpl_packages=$("$top/console/card-sources.sh" --versions "$libs")
lgpl_sources=$(for pv in $lgpl_packages; do
    package=${pv%%=*}
    version=${pv#*=}
    echo "  $package $version:"
    if [ -n "$libs_src_tar" ]; then
        dsc=${package}_${version#*:}.dsc
        text=$(tar -xOf "$libs_src_tar" "$(basename "$libs_src_tar" .tar)/$dsc")
        printf '    %s\n' "$dsc"
        printf '%s\n' "$text" |
            awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print "    " $3; next } { on = 0 }'
    fi
done)
cat >"$dest/README.txt" <<EOF
vorelund2x.gpe is one static ARM program (ARMv5TE, soft-float EABI). It links
these libraries, built from Debian 12 ("bookworm") source packages:

- SDL 1.2: libsdl1.2 $(version libsdl1.2), GNU LGPL 2.1
  (SDL-1.2.COPYING, SDL-1.2.debian-copyright), changed by us in three
  files: src/video/fbcon/SDL_fbvideo.c, its framebuffer driver starts without
  a mouse (sdl-fbcon-no-mouse.patch); src/audio/alsa/SDL_alsa_audio.c and
  src/audio/dsp/SDL_dspaudio.c, its audio drivers ask for a device buffer of
  eight periods (sdl-audio-eight-periods.patch); each change with its date
- alsa-lib: alsa-lib $(version alsa-lib), its PCM part, GNU LGPL 2.1
  (alsa-lib.COPYING, alsa-lib.debian-copyright), changed by us in one file,
  src/userfile.c: it does not read the password database; the change, with
  its date, is alsa-lib-no-passwd-lookup.patch. Its configuration is the
  card's alsa.conf
- SDL_mixer 1.2: sdl-mixer1.2 $(version sdl-mixer1.2), zlib licence
  (SDL_mixer-1.2.COPYING, SDL_mixer-1.2.debian-copyright), changed by us in
  one file, music_ogg.c: its seek hands the integer decoder milliseconds;
  the change, with its date, is sdl-mixer-tremor-seek-ms.patch
- Tremor, the integer Ogg Vorbis decoder: libvorbisidec $(version libvorbisidec),
  its upstream tarball without Debian's patches, BSD-style licence
  (libvorbisidec.COPYING)
- libogg: libogg $(version libogg), BSD-style licence
  (libogg.COPYING, libogg.debian-copyright)
- GNU C library: glibc $glibc (the armel libc6-dev), GNU LGPL 2.1
  (glibc.debian-copyright, LGPL-2.1.txt)
- libstdc++ and libgcc: gcc-12 $gcc
  (libstdc++-12-dev-armel-cross, source $gcc_source),
  GNU GPL 3 with the GCC Runtime Library Exception
  (gcc-12.libstdc++-libgcc.debian-copyright, GPL-3.txt)

The sources of each are Debian's source packages of those exact versions.
Those of the libraries under the GNU LGPL 2.1 come with the release, beside
this card's zip, as $libs_src_name: one folder
holding each package's .dsc and the files it names, with their checksums
(dpkg-source -x <name>.dsc unpacks one; our patches are beside this file):

$lgpl_sources

The others' are in Debian's archive (apt-get source, or snapshot.debian.org).

The demo's own code and data are under the MIT licence (vorelund2x.LICENSE).
The letters of its pictures and font sheets are drawn from DejaVu Sans Bold,
which derives from Bitstream Vera; that font's notices and licence are in
fonts-dejavu-core.debian-copyright. The demo's source code is in the release
beside this card's zip: $source_tar,
the tree of the commit the release was made from.

Relinking: the libraries above under the GNU LGPL 2.1 let you link the
program against versions of them that you changed. The source builds
everything needed on Debian 12 (x86-64). Unpack it; in its folder
vorelund2x-$demo_version/, tools/install-deps.sh and
console/prepare-sysroot.sh install the tools and the armel C library (for
a C library of your own, set VORELUND_ARMEL_DEV to its folder), and

  libs=\$(console/build-console-libs.sh)

fetches and builds the libraries above from those source packages and prints
their folder (change the script, or point it at your own sources). Then
console/run-tests.sh builds this card folder anew in build-arm/device/card/
against them (and runs the tests under qemu-arm), or by hand, after the data
of a host build:

  cmake -S . -B build && cmake --build build --target data
  cmake -S . -B build-arm/device -DCMAKE_BUILD_TYPE=RelWithDebInfo \\
      -DCMAKE_TOOLCHAIN_FILE=console/arm-linux-gnueabi.cmake \\
      -DVORELUND_HOST_DATA_DIR=\$PWD/build/data -DVORELUND_DEVICE=ON \\
      -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF \\
      -DVORELUND_CONSOLE_LIBS=\$libs
  cmake --build build-arm/device --target vorelund2x

links the program's own object files against your libraries into
build-arm/device/vorelund2x.gpe, which takes the place of the one here
(docs/console.md in the source says more).
EOF
