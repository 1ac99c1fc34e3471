#!/bin/sh
# Builds vorelund 2X for the 32-bit ARM handheld, cross-builds the device
# program and installs it with its data into one folder, ready for the
# console's card, and runs the whole test suite under qemu-arm.
#
# The data files come from a host build (the generator is not cross-built).
# Folders, all optional: VORELUND_HOST_BUILD (default build/, shared with
# tools/run-tests.sh), VORELUND_ARM_BUILD (default build-arm/); the device
# build and its card folder go to <arm build>/device and <arm build>/device/card.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
host_build=${VORELUND_HOST_BUILD:-$top/build}
arm_build=${VORELUND_ARM_BUILD:-$top/build-arm}
device_build=$arm_build/device
card=$device_build/card
jobs=$(nproc)
toolchain=$top/cmake/arm-linux-gnueabihf.cmake

"$top/tools/install-deps.sh"
"$top/tools/arm/prepare-sysroot.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

echo "== host build: the data files" >&2
cmake -S "$top" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$host_build" -j"$jobs" --target data

echo "== ARM build" >&2
cmake -S "$top" -B "$arm_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORELUND_HOST_DATA_DIR="$host_build/data" \
    -DVORELUND_BENCHMARKS=OFF
cmake --build "$arm_build" -j"$jobs"

echo "== ARM device build, installed into $card" >&2
cmake -S "$top" -B "$device_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORELUND_HOST_DATA_DIR="$host_build/data" \
    -DVORELUND_DEVICE=ON -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF
cmake --build "$device_build" -j"$jobs"
rm -rf "$card"
cmake --install "$device_build" --prefix "$card" --strip

# The card folder holds the ARM program beside its nine data files, nothing else.
expected="2x.bmp
_logo.bmp
a.bmp
bg.bmp
font.bmp
font2.bmp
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
# ELF machine 40 is ARM.
machine=$(od -An -tu2 -j18 -N2 "$card/vorelund2x.gpe" | tr -d ' ')
if [ "$machine" != 40 ]; then
    echo "$card/vorelund2x.gpe is not an ARM program (ELF machine $machine)" >&2
    exit 1
fi
echo "Card folder ready: $card" >&2

echo "== the test suite under qemu-arm" >&2
ctest --test-dir "$arm_build" --output-on-failure -j"$jobs"
