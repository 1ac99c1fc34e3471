#!/bin/sh
# Installs what is missing, builds vorelund 2X with its data and runs it in
# its data folder, passing its options on to the program
# (tools/run-demo.sh --fullscreen).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j"$(nproc)" --target vorelund2x data
cd "$top/build/data"
exec "$top/build/vorelund2x" "$@"
