#!/bin/sh
# Installs what is missing, then builds and runs the whole test suite
# headless: the normal build, the same suite under the address and
# undefined-behaviour sanitizers, a repeatable run of each fuzz target, and
# the suite once more built for the 32-bit ARM console and run under qemu-arm.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --test
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)

echo "== build and test"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j"$jobs"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs"

echo "== build and test under the sanitizers"
cmake -S "$top" -B "$top/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORELUND_SANITIZE=ON -DVORELUND_BENCHMARKS=OFF
cmake --build "$top/build-sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" --output-on-failure -j"$jobs"

echo "== fuzz"
CXX=clang++ CC=clang cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORELUND_FUZZ=ON -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF
"$top/tools/run-fuzz.sh" "$top/build-fuzz" "$top/build/data"

echo "== ARM build, test suite under qemu-arm"
VORELUND_HOST_BUILD="$top/build" "$top/tools/arm/run-tests.sh"
