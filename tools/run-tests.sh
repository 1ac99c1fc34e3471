#!/bin/sh
# Installs what is missing, then builds and runs the whole test suite
# headless: the normal build (also checked on libsdl1.2-compat, and played
# through a PulseAudio server of its own with its window on Xvfb, picture and
# sound measured against each other), the same
# suite under the address and undefined-behaviour sanitizers, a repeatable
# run of each fuzz target, the suite once more built for the console's ARMv5TE
# soft-float class (armel) and run under qemu-arm -cpu arm926, with the ARM
# frame hashes checked, then the browser build (web/run-tests.sh), the
# release folder, made from the host build with its device and package builds
# in fresh folders and checked (in a git checkout), and last the release's
# card zip (else the device build's card folder) run on an emulated ARM board
# (console/board/run-tests.sh).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --test
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)

echo "== build and test"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j"$jobs"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

echo "== desktop: picture and sound in step, through a sound server of its own"
"$top/desktop/sync/run-sync-check.sh" "$top/build"

echo "== headless on libsdl1.2-compat"
"$top/desktop/check-sdl12-compat.sh" "$top/build"

echo "== build and test under the sanitizers"
cmake -S "$top" -B "$top/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORELUND_SANITIZE=ON -DVORELUND_BENCHMARKS=OFF
cmake --build "$top/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" --output-on-failure -j"$jobs"

echo "== fuzz"
# fuzz_music on SDL_mixer, the integer decoder and libogg built with the fuzz
# build's instrumentation (a cached folder, as the console's libraries).
fuzz_mixer_libs=$("$top/console/build-console-libs.sh" --fuzz)
CXX=clang++ CC=clang cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORELUND_FUZZ=ON -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF \
      -DVORELUND_FUZZ_MIXER_LIBS="$fuzz_mixer_libs"
"$top/fuzz/run-fuzz.sh" "$top/build-fuzz" "$top/build/data"

echo "== armel build, test suite under qemu-arm -cpu arm926"
VORELUND_HOST_BUILD="$top/build" "$top/console/run-tests.sh"

echo "== browser build: SDL subset natively, WebAssembly under Node.js, the page in headless Chromium"
VORELUND_HOST_BUILD="$top/build" "$top/web/run-tests.sh"

# A release is made of a commit (its source archive is git archive's): from
# an unpacked source archive, with no git checkout, there is none to make,
# and the board runs the device build's card folder instead of its zip.
card=$top/build-arm/device/card
if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null || true)" = "$(cd "$top" && pwd -P)" ] &&
    git -C "$top" rev-parse --verify --quiet 'HEAD^{commit}' >/dev/null; then
    # The release's ARM device build starts from an empty folder, as
    # from a clean clone: it must configure its folder itself, not lean on
    # the armel stage's configuration of build-arm/device.
    echo "== release: made from the host build and fresh device and package folders, then checked"
    rm -rf "$top/build-release"
    dist=$(VORELUND_HOST_BUILD="$top/build" VORELUND_ARM_BUILD="$top/build-release/arm" \
        VORELUND_DEB_BUILD="$top/build-release/deb" "$top/release/release.sh")
    "$top/release/check-release.sh" "$dist"
    card=$(ls "$dist"/*-card.zip)
else
    echo "== release: left out, $top is not a git checkout (a release is made of a commit)"
fi

echo "== board: the card on qemu's versatilepb, in real time"
VORELUND_HOST_BUILD="$top/build" VORELUND_ARM_BUILD="$top/build-arm" \
    "$top/console/board/run-tests.sh" "$card"
