#!/bin/sh
# Builds the browser page into build-web/page: index.html, the page script,
# the demo and its one-frame test mode as WebAssembly with their scripts, and
# the nine data files. Needs Debian's emscripten (web/run-tests.sh
# installs it) and the data of a native build (generated here when missing).
# Usage: web/build-page.sh [DATA_DIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/web/emscripten-env.sh"
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

data=${1:-$top/build/data}
if [ ! -f "$data/vorelund_opera.ogg" ]; then
    echo "== generating the data files natively"
    cmake -S "$top" -B "$top/build-web/host" -DCMAKE_BUILD_TYPE=Release -DVORELUND_WEB_SDL=ON >/dev/null
    cmake --build "$top/build-web/host" -j"$jobs" --target data
    data=$top/build-web/host/data
fi
data=$(cd "$data" && pwd)

echo "== building the browser programs"
emcmake cmake -S "$top" -B "$top/build-web/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DVORELUND_HOST_DATA_DIR="$data" >/dev/null
cmake --build "$top/build-web/wasm" -j"$jobs" --target vorelund2x vorelund2x-frame

page=$top/build-web/page
rm -rf "$page"
mkdir -p "$page"
cp "$top/web/page/index.html" "$top/web/page/vorelund2x-page.js" "$page/"
for program in vorelund2x vorelund2x-frame; do
    cp "$top/build-web/wasm/web/$program.js" "$top/build-web/wasm/web/$program.wasm" "$page/"
done
for f in _logo.bmp 2x.bmp a.bmp bg.bmp tex.bmp zavo_logo.bmp font2.bmp font.bmp vorelund_opera.ogg; do
    cp "$data/$f" "$page/"
done
echo "page in $page: serve it with  cd $page && python3 -m http.server"
