#!/bin/sh
# Builds vorelund 2X for the console's processor class (armel: ARMv5TE,
# soft-float EABI), runs the whole test suite under qemu-arm on an
# ARM926EJ-S, compares the whole timeline's frame hashes with those of the
# host build, then cross-builds the device program and installs it with its
# data into one folder, ready for the console's card.
#
# The data files come from a host build (the generator is not cross-built).
# Folders, all optional: VORELUND_HOST_BUILD (default build/, shared with
# tools/run-tests.sh), VORELUND_ARM_BUILD (default build-arm/); the device
# build and its card folder go to <arm build>/device and <arm build>/device/card.
# Both ARM builds use the console's own static SDL 1.2 and SDL_mixer 1.2 on the
# integer decoder (console/build-console-libs.sh, a cached folder); the card's
# program also links the C library and the C++ runtime statically, the tests
# take them from the armel folder.
#
# Usage: console/run-tests.sh [--build-type TYPE]
# With a build type other than RelWithDebInfo (e.g. Debug, which is -O0), only
# the suite and the frame hashes are built that way and run, in
# build-arm-<type> unless VORELUND_ARM_BUILD says otherwise; the device build
# and its card stay the release's and are left out. Flags in CXXFLAGS and
# ASMFLAGS (e.g. -fno-omit-frame-pointer) reach a new build folder's compiler.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build_type=RelWithDebInfo
while [ $# -gt 0 ]; do
    case $1 in
    --build-type)
        build_type=${2:?--build-type needs a CMake build type}
        shift
        ;;
    *)
        echo "Usage: $0 [--build-type TYPE]" >&2
        exit 2
        ;;
    esac
    shift
done
host_build=${VORELUND_HOST_BUILD:-$top/build}
if [ "$build_type" = RelWithDebInfo ]; then
    arm_build=${VORELUND_ARM_BUILD:-$top/build-arm}
else
    arm_build=${VORELUND_ARM_BUILD:-$top/build-arm-$(echo "$build_type" | tr '[:upper:]' '[:lower:]')}
fi
device_build=$arm_build/device
card=$device_build/card
jobs=$(nproc)
toolchain=$top/console/arm-linux-gnueabi.cmake

"$top/tools/install-deps.sh"
"$top/console/prepare-sysroot.sh"
console_libs=$("$top/console/build-console-libs.sh")
# The OSS driver's hold of the device's start against stand-in devices that
# grant fewer fragments than asked (a host build of the same SDL source).
echo "== the console SDL's OSS driver against stand-in sound devices" >&2
"$top/console/dsp-hold/run.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

echo "== host build: the data files" >&2
cmake -S "$top" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$host_build" -j"$jobs" --target data

echo "== ARM build ($build_type)" >&2
cmake -S "$top" -B "$arm_build" -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORELUND_HOST_DATA_DIR="$host_build/data" \
    -DVORELUND_BENCHMARKS=OFF -DVORELUND_CONSOLE_LIBS="$console_libs"
cmake --build "$arm_build" -j"$jobs"

# The suite includes cycle_probes: the cycle model's plugin (built above with
# the host's compiler) checked on probes whose counts are worked out by hand.
echo "== the test suite under qemu-arm -cpu arm926" >&2
ctest --test-dir "$arm_build" --output-on-failure -j"$jobs"

# The whole timeline gives the same frames on the console's processor as on
# the host: two runs with other frame lengths and seeds (about 5,200 and
# 7,800 frames, 20-30 s each under qemu).
echo "== frame hashes of the whole timeline, ARM against the host" >&2
cmake --build "$host_build" -j"$jobs" --target frame_hashes
for run in "--frame-ms 50 --seed 2468" "--frame-ms 33 --seed 777"; do
    # shellcheck disable=SC2086  # the options are split on purpose
    host=$("$host_build/frame_hashes" "$host_build/data" $run --summary 2>/dev/null)
    # shellcheck disable=SC2086
    arm=$(qemu-arm -cpu arm926 -L "${VORELUND_ARMEL_DEV:-/opt/vorelund-armel}" "$arm_build/frame_hashes" \
        "$host_build/data" $run --summary 2>/dev/null)
    echo "$run: host $host" >&2
    echo "$run: ARM  $arm" >&2
    if [ -z "$host" ] || [ "$host" != "$arm" ]; then
        echo "The ARM build's frames differ from the host build's" >&2
        exit 1
    fi
done

# Another build type checks the code built that way; the card is the
# release's.
if [ "$build_type" != RelWithDebInfo ]; then
    exit 0
fi

echo "== ARM device build, installed into $card" >&2
cmake -S "$top" -B "$device_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORELUND_HOST_DATA_DIR="$host_build/data" \
    -DVORELUND_DEVICE=ON -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF -DVORELUND_CONSOLE_LIBS="$console_libs"
cmake --build "$device_build" -j"$jobs" --target vorelund2x
rm -rf "$card"
cmake --install "$device_build" --prefix "$card" --strip
"$top/console/card-licenses.sh" "$console_libs" "$card/licenses"

# The card folder holds the ARM program beside its nine data files, the
# configuration its alsa-lib reads from there and the licences of what the
# program links, nothing else.
expected="2x.bmp
_logo.bmp
a.bmp
alsa.conf
bg.bmp
font.bmp
font2.bmp
licenses
tex.bmp
vorelund2x.gpe
vorelund_opera.ogg
zavo_logo.bmp"
found=$(cd "$card" && ls -A | LC_ALL=C sort)
if [ "$found" != "$(echo "$expected" | LC_ALL=C sort)" ]; then
    echo "The card folder $card holds:" >&2
    echo "$found" >&2
    exit 1
fi
# An ARM program (ELF machine 40) for the soft-float EABI (flags 0x05000200:
# EABI version 5, soft float), built for ARMv5TE.
gpe=$card/vorelund2x.gpe
machine=$(od -An -tu2 -j18 -N2 "$gpe" | tr -d ' ')
flags=$(od -An -tx4 -j36 -N4 "$gpe" | tr -d ' ')
if [ "$machine" != 40 ] || [ "$flags" != 05000200 ] ||
    ! arm-linux-gnueabi-readelf -A "$gpe" | grep -q 'Tag_CPU_arch: v5TE'; then
    echo "$gpe is not an ARMv5TE soft-float program:" >&2
    file "$gpe" >&2
    exit 1
fi
# One self-contained program: no dynamic section (no loader, no shared
# library), so it needs nothing from the system but a Linux kernel. The
# music comes from SDL_mixer on the integer decoder, linked in.
if arm-linux-gnueabi-readelf -d "$gpe" | grep -q 'Dynamic section' ||
    arm-linux-gnueabi-readelf -l "$gpe" | grep -q 'INTERP\|DYNAMIC'; then
    echo "$gpe is not a static program:" >&2
    arm-linux-gnueabi-readelf -d "$gpe" >&2
    exit 1
fi
# SDL's ALSA driver comes before its OSS one, on alsa-lib's hw device and plug
# plugin, the two that the card's alsa.conf names (alsa-lib loads no plugin).
symbols=$(arm-linux-gnueabi-nm "$device_build/vorelund2x.gpe")
for symbol in Mix_OpenAudio OGG_new_RW ov_open_callbacks FB_VideoInit ALSA_OpenAudio DSP_OpenAudio \
    _snd_pcm_hw_open _snd_pcm_plug_open; do
    if ! echo "$symbols" | grep -q " [Tt] $symbol\$"; then
        echo "$gpe lacks $symbol (SDL_mixer's Ogg player, the decoder, SDL's fbcon, ALSA and OSS" \
            "drivers, alsa-lib's hw and plug PCMs)" >&2
        exit 1
    fi
done
# SDL's framebuffer driver with our change, which starts without a mouse: the
# unchanged one fails with this message.
if grep -q 'Unable to open mouse' "$gpe"; then
    echo "$gpe has SDL's framebuffer driver without console/patches/sdl-fbcon-no-mouse.patch" >&2
    exit 1
fi
# Its start on kernels older than 2.6.29, which hand a program no AT_RANDOM:
# it enters at its own entry point, which supplies the 16 random bytes before
# the C library's _start reads them.
entry=$(arm-linux-gnueabi-readelf -h "$gpe" | sed -n 's/^ *Entry point address: *0x//p')
own=$(echo "$symbols" | sed -n 's/^0*\([0-9a-f]*\) T old_kernel_start$/\1/p')
if [ -z "$own" ] || [ "$entry" != "$own" ]; then
    echo "$gpe enters at 0x$entry, not at its own old_kernel_start (${own:-absent})" >&2
    exit 1
fi
# No 64-bit atomic operation: the compiler's runtime would then check at
# start-up for the kernel's 64-bit compare-and-swap helper (Linux 3.1) and
# abort on older kernels with this message.
if grep -q 'A newer kernel is required' "$gpe"; then
    echo "$gpe needs the kernel user helper __kuser_cmpxchg64 (Linux 3.1)" >&2
    exit 1
fi
file "$gpe" >&2
echo "Card folder ready: $card" >&2
