#!/bin/sh
# Builds the console's own libraries from Debian's source packages: SDL 1.2
# (framebuffer console video, ALSA and OSS audio, the dummy drivers, Linux
# joystick) with our changes to its framebuffer driver (sdl-fbcon-no-mouse.patch
# beside this script: it starts without a mouse) and to its audio drivers
# (sdl-audio-eight-periods.patch: a device buffer of eight periods), alsa-lib (the PCM part
# only, with alsa-lib-no-passwd-lookup.patch: no password database lookup,
# which would link glibc's NSS machinery into the static program), SDL_mixer 1.2 playing Ogg Vorbis through the integer decoder
# (with sdl-mixer-tremor-seek-ms.patch: its seek hands that decoder milliseconds), the
# integer decoder (libvorbisidec, "tremor") and libogg, as static armel
# libraries (ARMv5TE, soft-float EABI: the default of Debian's
# arm-linux-gnueabi-gcc).
#
# Usage: console/build-console-libs.sh [--fuzz]
# Prints the folder of the built libraries on standard output:
#   <root>/armel-<key>/{include,lib,licenses,versions,configure-options}
# where <root> is $VORELUND_CONSOLE_LIBS (default /opt/vorelund-console) and
# <key> names the source versions and a hash of the build's options, the
# patches and the compiler, so that a change of any builds a new folder and an
# unchanged one is reused at once.
# --fuzz: the host's flavour for the fuzz build, <root>/fuzz-<key>: SDL_mixer,
# libvorbisidec and libogg from the same sources with the same options,
# compiled by clang with the fuzz build's coverage and sanitizers
# (-fsanitize=fuzzer-no-link,address,undefined), against the system's SDL 1.2
# (no SDL, alsa-lib or patches of ours there).
#
# The sources come from Debian with apt-get source, through the private apt
# configuration under <root>/apt that source-apt.sh beside this script makes
# (its own lists and cache, deb-src twins of the system's deb entries); the
# system's apt sources and lists stay untouched.
set -eu

root=${VORELUND_CONSOLE_LIBS:-/opt/vorelund-console}
here=$(cd "$(dirname "$0")" && pwd)
sdl_patch=$here/patches/sdl-fbcon-no-mouse.patch
sdl_audio_patch=$here/patches/sdl-audio-eight-periods.patch
alsa_patch=$here/patches/alsa-lib-no-passwd-lookup.patch
mixer_patch=$here/patches/sdl-mixer-tremor-seek-ms.patch
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The source packages, at the versions the armel sysroot's binaries have.
sdl_version=1.2.15+dfsg2-8
mixer_version=1.2.12-17
tremor_version=1.2.1+git20180316-7
ogg_version=1.3.5-3
alsa_version=1.2.8-1

host=arm-linux-gnueabi
cc=$host-gcc
ar=$host-ar
ranlib=$host-ranlib
cflags="-O2 -g"
ldflags=""
flavour=armel
case ${1:-} in
--fuzz) flavour=fuzz ;;
"") ;;
*)
    echo "usage: $0 [--fuzz]" >&2
    exit 2
    ;;
esac

# SDL 1.2: the framebuffer console and dummy video drivers, the ALSA (linked
# on the alsa-lib below), OSS and dummy audio drivers, Linux joystick and
# input events, POSIX threads; nothing that loads a library at run time.
sdl_options="--disable-shared --enable-static --disable-rpath
--enable-video --enable-video-fbcon --enable-video-dummy
--disable-video-x11 --disable-x11-shared --disable-dga --disable-video-dga
--disable-video-x11-dgamouse --disable-video-x11-vm --disable-video-x11-xv
--disable-video-x11-xinerama --disable-video-x11-xme --disable-video-x11-xrandr
--disable-video-directfb --disable-video-ggi --disable-video-svga --disable-video-aalib
--disable-video-caca --disable-video-opengl --disable-osmesa-shared --disable-video-nanox
--disable-video-qtopia --disable-video-picogui --disable-video-ps2gs --disable-video-ps3
--disable-video-vgl --disable-video-wscons --disable-video-photon --disable-video-cocoa
--disable-video-carbon --disable-video-xbios --disable-video-gem --disable-input-tslib
--enable-input-events
--enable-audio --enable-alsa --disable-alsa-shared --enable-oss --enable-dummyaudio
--disable-esd --disable-esd-shared --disable-pulseaudio --disable-pulseaudio-shared
--disable-arts --disable-arts-shared --disable-nas --disable-nas-shared
--disable-diskaudio --disable-mintaudio
--enable-joystick --disable-cdrom --enable-threads --enable-pthreads --enable-pthread-sem
--disable-pth --enable-timers --enable-events --enable-file --enable-cpuinfo
--disable-loadso --disable-sdl-dlopen --disable-atari-ldg"
# SDL_mixer 1.2: Ogg Vorbis through the integer decoder, linked in; no other
# music format, no external player command.
mixer_options="--disable-shared --enable-static --disable-sdltest
--enable-music-ogg --enable-music-ogg-tremor --disable-music-ogg-shared
--disable-music-cmd --disable-music-wave
--disable-music-mod --disable-music-mod-shared --disable-music-mod-modplug
--disable-music-midi --disable-music-timidity-midi --disable-music-native-midi
--disable-music-fluidsynth-midi --disable-music-fluidsynth-shared
--disable-music-flac --disable-music-flac-shared
--disable-music-mp3 --disable-music-mp3-shared --disable-smpegtest --disable-music-mp3-mad-gpl"
ogg_options="--disable-shared --enable-static"
# alsa-lib: the PCM part alone, static, with the hw device and the plug
# plugin's conversions (format, channels, rate) built in and no loading of
# plugins at run time. Its configuration is read from ./alsa.conf: the card
# folder, which the launcher starts the program in, carries that file.
alsa_options="--disable-shared --enable-static --with-configdir=. --with-libdl=no
--with-softfloat --disable-aload --disable-mixer --disable-rawmidi --disable-hwdep
--disable-seq --disable-ucm --disable-topology --disable-alisp --disable-old-symbols
--disable-python --with-pcm-plugins=plug,linear,copy,route,rate --with-ctl-plugins=no"
# The integer decoder's own build (an upstream snapshot with autotools input
# only) is its configure script's choice for ARM, compiled here directly.
tremor_sources="mdct.c block.c window.c synthesis.c info.c floor1.c floor0.c vorbisfile.c
res012.c mapping0.c registry.c codebook.c sharedbook.c"
tremor_cflags="-D_ARM_ASSEM_ -fsigned-char -D_REENTRANT -DUSE_MEMORY_H"
packages="dpkg-dev make patch gcc-arm-linux-gnueabi xz-utils bzip2"
if [ "$flavour" = fuzz ]; then
    host=""
    cc=clang
    ar=ar
    ranlib=ranlib
    # Coverage without the comparison hooks, which the test command's runs do
    # not read (-use_cmp=0) and which cost a third of the decoder's time.
    cflags="-O2 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-coverage=trace-cmp -fno-omit-frame-pointer"
    ldflags="-fsanitize=address,undefined"
    tremor_cflags="-fsigned-char -D_REENTRANT -DUSE_MEMORY_H"
    packages="dpkg-dev make clang libclang-rt-14-dev libsdl1.2-dev xz-utils"
fi

"$here/../tools/install-deps.sh" $packages

# The key: the versions, and a hash of everything else the libraries depend on.
compiler=$($cc --version | head -n1)
options_hash=$({
    printf '%s\n' "$compiler" "$cflags" "$sdl_options" "$mixer_options" "$ogg_options" \
        "$tremor_sources" "$tremor_cflags" "$alsa_options"
    cat "$sdl_patch" "$sdl_audio_patch" "$alsa_patch" "$mixer_patch"
} | sha256sum | cut -c1-12)
key="sdl$sdl_version-mixer$mixer_version-tremor$tremor_version-ogg$ogg_version-alsa$alsa_version-$options_hash"
if [ "$flavour" = fuzz ]; then
    options_hash=$({
        printf '%s\n' "$compiler" "$cflags" "$ldflags" "$mixer_options" "$ogg_options" \
            "$tremor_sources" "$tremor_cflags"
        cat "$mixer_patch"
    } | sha256sum | cut -c1-12)
    key="mixer$mixer_version-tremor$tremor_version-ogg$ogg_version-$options_hash"
fi
prefix=$root/$flavour-$key
if [ -f "$prefix/versions" ]; then
    echo "$prefix"
    exit 0
fi

if [ ! -d "$root" ] || [ ! -w "$root" ]; then
    $sudo mkdir -p "$root"
    $sudo chown "$(id -u):$(id -g)" "$root"
fi
start=$(date +%s)
echo "Building the console's libraries into $prefix" >&2

# The sources, through the private apt configuration (source-apt.sh).
source_apt=$here/source-apt.sh
"$source_apt" update >&2

work=$(mktemp -d "$root/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/out"
cd "$work/src"
sources="libsdl1.2=$sdl_version sdl-mixer1.2=$mixer_version libogg=$ogg_version"
[ "$flavour" = fuzz ] || sources="$sources alsa-lib=$alsa_version"
for pv in $sources; do
    "$source_apt" source --only-source "$pv" >&2
done
# Debian's patch tarball of libvorbisidec is missing from the archive: the
# upstream tarball of the same version, which its .dsc names and whose
# checksums apt checks, is what is built.
"$source_apt" source --download-only --only-source "libvorbisidec=$tremor_version" >&2 || true
tremor_upstream=${tremor_version%-*}
tremor_tarball=libvorbisidec_$tremor_upstream.orig.tar.gz
if [ ! -f "$tremor_tarball" ]; then
    echo "apt-get source fetched no $tremor_tarball" >&2
    exit 1
fi
tar xzf "$tremor_tarball"
sdl_src=$work/src/libsdl1.2-${sdl_version%-*}
mixer_src=$work/src/sdl-mixer1.2-${mixer_version%-*}
ogg_src=$work/src/libogg-${ogg_version%-*}
tremor_src=$work/src/libvorbisidec-$tremor_upstream
alsa_src=$work/src/alsa-lib-${alsa_version%-*}

out=$work/out
# Nothing from the build machine's own pkg-config files.
export PKG_CONFIG_LIBDIR=$out/lib/pkgconfig PKG_CONFIG_PATH=""
common="--host=$host --build=$(dpkg-architecture -qDEB_BUILD_GNU_TYPE) --prefix=$out"
[ -n "$host" ] || common="--prefix=$out"
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
# The source folders become fixed names in the debugging information.
map="-ffile-prefix-map=$work/src/="

echo "== libogg" >&2
cd "$ogg_src"
# shellcheck disable=SC2086
CC=$cc CFLAGS="$cflags $map" LDFLAGS="$ldflags" ./configure $common $ogg_options >&2
make -j"$jobs" >&2
make install >&2

echo "== libvorbisidec" >&2
cd "$tremor_src"
objects=""
for c in $tremor_sources; do
    # shellcheck disable=SC2086
    $cc $cflags $map $tremor_cflags -I. -I"$out/include" -c "$c" -o "${c%.c}.o"
    objects="$objects ${c%.c}.o"
done
# shellcheck disable=SC2086
$ar rc "$out/lib/libvorbisidec.a" $objects
$ranlib "$out/lib/libvorbisidec.a"
mkdir -p "$out/include/tremor"
cp ivorbiscodec.h ivorbisfile.h config_types.h "$out/include/tremor/"

sdl_config=/usr/bin/sdl-config
if [ "$flavour" = armel ]; then
    echo "== alsa-lib" >&2
    cd "$alsa_src"
    patch -p1 --forward <"$alsa_patch" >&2
    # shellcheck disable=SC2086
    CC=$cc CFLAGS="$cflags $map" ./configure $common $alsa_options >&2
    # The library and its headers; its configuration files are not ours.
    make -j"$jobs" -C include >&2
    make -j"$jobs" -C src >&2
    make -C include install >&2
    make -C src install-libLTLIBRARIES >&2

    echo "== SDL 1.2" >&2
    cd "$sdl_src"
    patch -p1 --forward <"$sdl_patch" >&2
    patch -p1 --forward <"$sdl_audio_patch" >&2
    # shellcheck disable=SC2086
    CC=$cc CFLAGS="$cflags $map" ./configure $common $sdl_options \
        --with-alsa-prefix="$out/lib" --with-alsa-inc-prefix="$out/include" >&2
    if ! grep -q '^#define SDL_AUDIO_DRIVER_ALSA 1' include/SDL_config.h ||
        grep -q '^#define SDL_AUDIO_DRIVER_ALSA_DYNAMIC' include/SDL_config.h; then
        echo "SDL is not on the static alsa-lib" >&2
        exit 1
    fi
    make -j"$jobs" >&2
    make install >&2
    sdl_config=$out/bin/sdl-config
    common="$common --with-sdl-prefix=$out"
fi

echo "== SDL_mixer 1.2" >&2
cd "$mixer_src"
patch -p1 --forward <"$mixer_patch" >&2
# The integer decoder needs libogg when configure checks for it.
# shellcheck disable=SC2086
CC=$cc CFLAGS="$cflags $map" CPPFLAGS="-I$out/include" LDFLAGS="-L$out/lib $ldflags" LIBS="-logg" \
    SDL_CONFIG="$sdl_config" ./configure $common $mixer_options >&2
# The library alone: its example players would link the float decoder.
make -j"$jobs" install-hdrs install-lib >&2
# What the decoder was configured with, as its build log says it.
grep -q -- '-DOGG_USE_TREMOR' Makefile || { echo "SDL_mixer is not on the integer decoder" >&2; exit 1; }

# The licences, from the sources themselves.
mkdir -p "$out/licenses"
cp "$sdl_src/COPYING" "$out/licenses/SDL-1.2.COPYING"
cp "$sdl_src/debian/copyright" "$out/licenses/SDL-1.2.debian-copyright"
cp "$mixer_src/COPYING" "$out/licenses/SDL_mixer-1.2.COPYING"
cp "$mixer_src/debian/copyright" "$out/licenses/SDL_mixer-1.2.debian-copyright"
cp "$tremor_src/COPYING" "$out/licenses/libvorbisidec.COPYING"
cp "$ogg_src/COPYING" "$out/licenses/libogg.COPYING"
cp "$ogg_src/debian/copyright" "$out/licenses/libogg.debian-copyright"
if [ "$flavour" = armel ]; then
    cp "$sdl_patch" "$sdl_audio_patch" "$alsa_patch" "$mixer_patch" "$out/licenses/"
    cp "$alsa_src/COPYING" "$out/licenses/alsa-lib.COPYING"
    cp "$alsa_src/debian/copyright" "$out/licenses/alsa-lib.debian-copyright"
fi

rm -rf "$out/bin" "$out/share" "$out/lib"/*.la "$out/lib/pkgconfig"
{
    if [ "$flavour" = armel ]; then
        echo "libsdl1.2 $sdl_version (with $(basename "$sdl_patch") and $(basename "$sdl_audio_patch"))"
        echo "alsa-lib $alsa_version (with $(basename "$alsa_patch"))"
    else
        echo "libsdl1.2 the system's"
    fi
    echo "sdl-mixer1.2 $mixer_version (with $(basename "$mixer_patch"))"
    echo "libvorbisidec $tremor_version (upstream tarball ${tremor_upstream}, without Debian's patches)"
    echo "libogg $ogg_version"
    echo "compiler $compiler"
} >"$out/sources"
{
    echo "CFLAGS: $cflags"
    if [ "$flavour" = armel ]; then
        echo "SDL 1.2:" $sdl_options
        echo "alsa-lib:" $alsa_options
    fi
    echo "SDL_mixer 1.2:" $mixer_options
    echo "libogg:" $ogg_options
    echo "libvorbisidec: $cc $cflags $tremor_cflags, sources:" $tremor_sources
} >"$out/configure-options"
# The folder is complete: its versions file marks it so.
cp "$out/sources" "$out/versions"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "Built in $(($(date +%s) - start)) s: $prefix" >&2
echo "$prefix"
