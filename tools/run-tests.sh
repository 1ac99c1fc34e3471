#!/bin/sh
# Installs what is missing, builds vorelund 2X with its data, tests and
# benchmarks, and runs the whole test suite headless.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --test
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j"$(nproc)"
ctest --test-dir "$top/build" --output-on-failure -j"$(nproc)"
