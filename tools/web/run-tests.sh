#!/bin/sh
# The browser stage of the test command: installs what it needs, builds the
# demo on our own SDL subset natively (its check against the real SDL, and
# frame hashes equal to those of the normal build), builds frame_hashes as
# WebAssembly and compares its hashes under Node.js, builds the page, and
# compares frames that headless Chromium shows in the page's test mode with
# the capture program's frames, pixel for pixel.
# Needs the normal build (VORELUND_HOST_BUILD, default build/) with its data,
# frame_hashes and vorelund2x-capture.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
host=${VORELUND_HOST_BUILD:-$top/build}
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

"$top/tools/install-deps.sh" --web
. "$top/tools/web/emscripten-env.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The two settings of the whole-timeline hashes.
settings_1="--summary"
settings_2="--frame-ms 7 --seed 12345 --summary"
compare_hashes() { # NAME COMMAND...: its hashes must equal the normal build's
    name=$1
    shift
    for settings in "$settings_1" "$settings_2"; do
        # shellcheck disable=SC2086
        want=$("$host/frame_hashes" "$host/data" $settings)
        # shellcheck disable=SC2086
        got=$("$@" "$host/data" $settings)
        if [ "$got" != "$want" ]; then
            echo "FAIL: $name frame hashes ($settings): $got, the normal build: $want"
            exit 1
        fi
        echo "$name ($settings): $got"
    done
}

echo "== SDL subset, native: checked against the real SDL, frame hashes"
cmake -S "$top" -B "$top/build-web/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORELUND_WEB_SDL=ON \
      -DVORELUND_HOST_DATA_DIR="$host/data" >/dev/null
cmake --build "$top/build-web/native" -j"$jobs"
ctest --test-dir "$top/build-web/native" --output-on-failure
compare_hashes "native subset" "$top/build-web/native/frame_hashes"

echo "== WebAssembly: frame hashes under Node.js"
"$top/tools/web/build-page.sh" "$host/data"
cmake --build "$top/build-web/wasm" -j"$jobs" --target frame_hashes
compare_hashes "WebAssembly" node --no-experimental-fetch "$top/build-web/wasm/frame_hashes.js"

echo "== the page in headless Chromium against the capture's frames"
out=$top/build-web/browser-test
rm -rf "$out"
mkdir -p "$out"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$top/build-web/page" >"$out/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 1
times="120 230 262" # a tunnel, the scroller, the credits
scale=2
# shellcheck disable=SC2086
node "$top/tools/web/browser-check.mjs" "$out/profile" "http://127.0.0.1:$port/index.html" "$out" $scale $times
for t in $times; do
    "$host/vorelund2x-capture" --data "$host/data" --frames "$out/capture-$t" --from "$t" --to "$t.05" --quiet
    frame=$(ls "$out/capture-$t" | head -n 1)
    printf '%s s: ' "$t"
    python3 "$top/tools/web/compare_frame.py" "$out/browser-$t.png" "$out/capture-$t/$frame" $scale
done
kill $server
trap - EXIT
echo "browser stage passed"
