#!/bin/sh
# Runs the headless program on libsdl1.2-compat (SDL 1.2 on SDL2) beside the
# classic SDL 1.2 it was built with: the compat library is unpacked from
# Debian's package into BUILD_DIR/sdl12-compat and loaded in place of the
# classic one. Checks that the real platform opens the plain 320x240x16 mode
# there too, and that the whole timeline's frames are the same on both
# libraries, except in the logo's overlay fade (seconds 14 to 27), where the
# compat blitter rounds keyed alpha blits differently.
# Usage: desktop/check-sdl12-compat.sh [BUILD_DIR]   (default: build)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
compat=$build/sdl12-compat
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The compat library runs on SDL2, which the test packages bring.
"$top/tools/install-deps.sh" --test
libdir=$(find "$compat" -name 'libSDL-1.2.so.0' -printf '%h\n' 2>/dev/null | head -n 1)
if [ -z "$libdir" ]; then
    download=$(mktemp -d)
    trap 'rm -rf "$download"' EXIT
    # apt-get download fetches as the _apt user when it can: give it the folder.
    chown _apt "$download" 2>/dev/null || chmod 777 "$download"
    (cd "$download" && apt-get download libsdl1.2-compat) ||
        { $sudo apt-get -o DPkg::Lock::Timeout=600 update && (cd "$download" && apt-get download libsdl1.2-compat); }
    rm -rf "$compat"
    dpkg-deb -x "$download"/libsdl1.2-compat_*.deb "$compat"
    libdir=$(find "$compat" -name 'libSDL-1.2.so.0' -printf '%h\n' | head -n 1)
fi

echo "real platform on libsdl1.2-compat:"
LD_LIBRARY_PATH=$libdir "$build/test_real_screen" --gtest_brief=1

classic=$build/frame-hashes-classic.txt
on_compat=$build/frame-hashes-compat.txt
"$build/frame_hashes" "$build/data" > "$classic"
LD_LIBRARY_PATH=$libdir "$build/frame_hashes" "$build/data" > "$on_compat"
# Frames outside the overlay fade must be equal, and the runs as long.
differing=$(paste -d ' ' "$classic" "$on_compat" | awk '
    $1 != "frame" { if ($0 !~ /^frames/) print "length"; next }
    ($4 < 14 || $4 > 27) && $6 != $12 { print $2 }' | head -n 5)
if [ "$(wc -l < "$classic")" != "$(wc -l < "$on_compat")" ] || [ -n "$differing" ]; then
    echo "frames differ on libsdl1.2-compat outside seconds 14-27: $differing" >&2
    exit 1
fi
echo "frames on libsdl1.2-compat: $(grep -c '^frame ' "$on_compat") frames, the same as on classic SDL 1.2 outside seconds 14-27"
