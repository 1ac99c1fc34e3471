#!/bin/sh
# The browser stage of the test command: installs what it needs (Debian's
# packages, and Playwright from the lock file), builds the demo on our own SDL
# subset natively (its check against the real SDL, and frame hashes equal to
# those of the normal build), builds frame_hashes as WebAssembly and compares
# its hashes under Node.js, builds the page, and in headless Chromium compares
# the frames of the page's test mode with the capture program's frames, pixel
# for pixel, plays the demo, plays it live for four minutes with its music
# measured against its clock, and checks what scratch copies of the page with a
# missing picture, a damaged picture and a font sheet without glyphs say.
# Needs the normal build (VORELUND_HOST_BUILD, default build/) with its data,
# frame_hashes and vorelund2x-capture.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
host=${VORELUND_HOST_BUILD:-$top/build}
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2

"$top/tools/install-deps.sh" --web
(cd "$top/web/check" && npm ci --no-audit --no-fund --loglevel=error)
. "$top/web/emscripten-env.sh"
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
"$top/web/build-page.sh" "$host/data"
cmake --build "$top/build-web/wasm" -j"$jobs" --target frame_hashes
compare_hashes "WebAssembly" node --no-experimental-fetch "$top/build-web/wasm/frame_hashes.js"

echo "== the page in headless Chromium against the capture's frames"
out=$top/build-web/browser-test
rm -rf "$out"
mkdir -p "$out"
check=$top/web/check/browser-check.mjs
times="120 230 262" # a tunnel, the scroller, the credits
scale=2
# shellcheck disable=SC2086
node "$check" page "$top/build-web/page" "$out" $scale $times
for t in $times; do
    "$host/vorelund2x-capture" --data "$host/data" --frames "$out/capture-$t" --from "$t" --to "$t.05" --quiet
    frame=$(ls "$out/capture-$t" | head -n 1)
    printf '%s s: ' "$t"
    python3 "$top/web/check/compare_frame.py" "$out/browser-$t.png" "$out/capture-$t/$frame" $scale
done
node "$check" start-screen "$top/build-web/page"

echo "== the page's music against its clock, live (about 4 minutes)"
# The first second of three windows: the starfield, the equalizer and the
# scroller.
node "$check" music "$top/build-web/page" 61 147 223

echo "== the page when the demo cannot start"
scratch_page() { # NAME: a scratch copy of the built page, left in $page
    page=$out/$1
    cp -r "$top/build-web/page" "$page"
}
scratch_page missing-picture
rm "$page/tex.bmp"
node "$check" cannot-start "$page" "cannot load tex.bmp"
scratch_page damaged-picture
cp "$top/fuzz/regressions/fuzz_load_picture/info-size-0-huge-depth.bmp" "$page/tex.bmp"
node "$check" cannot-start "$page" "Couldn't load tex.bmp: picture claims 13824x12032 pixels, more than 4096x4096"
scratch_page font-without-glyphs
python3 "$top/web/check/blank_marker_row.py" "$page/font.bmp"
node "$check" cannot-start "$page" "Couldn't load font.bmp: font sheet lacks a glyph for \"C\""
echo "browser stage passed"
