#!/bin/sh
# Builds the release folder dist/vorelund2x-<version>/: the console's card
# folder and the browser page as zip files, the Debian package, the source
# (git archive of the commit being released), the sources of the libraries
# under the GNU LGPL 2.1 linked into the card (console/card-sources.sh),
# the whole show as a video, a screenshot above the contact sheet, the
# release's text file and the checksums of them all. Installs what is
# missing first, like the other commands, and builds only what its build
# folders lack.
#
# Folders, all optional: VORELUND_HOST_BUILD (default build/: the data, the
# capture program), VORELUND_ARM_BUILD (default build-arm/: the device build
# in <arm build>/device), VORELUND_DEB_BUILD (default build-deb/: the package,
# installed under /usr), VORELUND_DIST (default dist/). The browser page is
# built by web/build-page.sh into build-web/page.
# The zip files and the text file have fixed times (SOURCE_DATE_EPOCH, else
# the last commit's time), a sorted order and fixed permissions.
# Prints the release folder's path on standard output, the rest on standard
# error.
# The source archive is of the checkout's HEAD, taken when the script starts:
# outside a git checkout the script stops at once. With uncommitted changes
# or untracked files it warns and goes on (the test command runs it on work in
# progress), since its programs are then built from other source than the
# archive holds: a release to publish comes from a clean checkout.
set -eu
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
host_build=${VORELUND_HOST_BUILD:-$top/build}
arm_build=${VORELUND_ARM_BUILD:-$top/build-arm}
deb_build=${VORELUND_DEB_BUILD:-$top/build-deb}
dist_root=${VORELUND_DIST:-$top/dist}
device_build=$arm_build/device
card=$device_build/card
page=$top/build-web/page
jobs=$(nproc)
toolchain=$top/console/arm-linux-gnueabi.cmake

# The commit being released.
toplevel=$(git -C "$top" rev-parse --show-toplevel 2>/dev/null || true)
if [ "$toplevel" != "$(cd "$top" && pwd -P)" ] ||
    ! commit=$(git -C "$top" rev-parse --verify --quiet 'HEAD^{commit}'); then
    echo "$top is not a git checkout with a commit: the release's source archive is made by" \
        "git archive of the commit being released"
    exit 1
fi
changed=$(git -C "$top" status --porcelain)
if [ -n "$changed" ]; then
    echo "WARNING: uncommitted changes in $top; the source archive holds commit $commit," \
        "the programs are built from the working tree (whose sources CMake globs):"
    printf '%s\n' "$changed"
fi

"$top/tools/install-deps.sh" --web --release
"$top/console/prepare-sysroot.sh"
console_libs=$("$top/console/build-console-libs.sh")
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# Configures a build folder with the given options unless it is already
# configured (a folder the test command made keeps its own settings).
configure() { # BUILD_DIR OPTION...
    dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
}

echo "== host build: the data and the capture program"
configure "$host_build"
cmake --build "$host_build" -j"$jobs" --target data vorelund2x-capture

# The one version: the CMake project's.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$host_build/CMakeCache.txt")
if [ -z "$version" ]; then
    echo "No CMAKE_PROJECT_VERSION in $host_build/CMakeCache.txt"
    exit 1
fi
name=vorelund2x-$version
dist=$dist_root/$name
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH="$epoch"
echo "== release $version into $dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Debian package"
configure "$deb_build" -DCMAKE_INSTALL_PREFIX=/usr -DVORELUND_TESTS=OFF \
    -DVORELUND_BENCHMARKS=OFF -DVORELUND_HOST_DATA_DIR="$host_build/data"
cmake --build "$deb_build" -j"$jobs"
rm -f "$deb_build"/vorelund2x_*.deb
(cd "$deb_build" && cpack -G DEB)
deb=$deb_build/vorelund2x_${version}_amd64.deb
program_version=$("$deb_build/vorelund2x" --version)
deb_version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(sed -n '1s/^vorelund2x (\([^)]*\)).*/\1/p' "$top/desktop/debian/changelog")
if [ "$program_version" != "vorelund 2X $version" ] || [ "$deb_version" != "$version" ] ||
    [ "$changelog_version" != "$version" ]; then
    echo "Versions differ: project $version, program \"$program_version\", package $deb_version," \
        "newest entry of desktop/debian/changelog $changelog_version"
    exit 1
fi

echo "== ARM device build: the card folder"
configure "$device_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVORELUND_HOST_DATA_DIR="$host_build/data" -DVORELUND_DEVICE=ON \
    -DVORELUND_TESTS=OFF -DVORELUND_BENCHMARKS=OFF -DVORELUND_CONSOLE_LIBS="$console_libs"
# The console's libraries of this run, whatever folder the build had.
cmake -S "$top" -B "$device_build" -DVORELUND_CONSOLE_LIBS="$console_libs" >/dev/null
cmake --build "$device_build" -j"$jobs" --target vorelund2x
rm -rf "$card"
cmake --install "$device_build" --prefix "$card" --strip
libs_src=$work/$name-card-libs-src.tar
"$top/console/card-sources.sh" "$console_libs" "$libs_src"
"$top/console/card-licenses.sh" "$console_libs" "$card/licenses" "$version" "$libs_src"

echo "== browser page"
"$top/web/build-page.sh" "$host_build/data"

rm -rf "$dist"
mkdir -p "$dist"

# A zip of a folder: every file (subfolders too) under one top folder, in
# sorted order, with the release's time and fixed permissions (programs 755,
# the rest 644).
make_zip() { # ZIP SOURCE_DIR TOP_FOLDER
    python3 - "$@" <<'EOF'
import os, sys, time, zipfile
target, source, top = sys.argv[1:]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
files = sorted(os.path.relpath(os.path.join(d, f), source)
               for d, _, names in os.walk(source) for f in names)
with zipfile.ZipFile(target, "w") as z:
    for name in files:
        path = os.path.join(source, name)
        info = zipfile.ZipInfo(top + "/" + name, stamp)
        info.create_system = 3
        mode = 0o755 if os.access(path, os.X_OK) else 0o644
        info.external_attr = (0o100000 | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
EOF
}

echo "== archives"
# The source: the released commit's tree under vorelund2x-<version>/, file
# times the commit's (git archive writes the commit's id into the tar too).
git -C "$top" archive --format=tar.gz --prefix="$name/" -o "$dist/$name-src.tar.gz" "$commit"
make_zip "$dist/$name-card.zip" "$card" vorelund2x
make_zip "$dist/$name-web.zip" "$page" "$name-web"
cp "$deb" "$dist/"
mv "$libs_src" "$dist/"

echo "== video of the whole show and the screenshot"
"$host_build/vorelund2x-capture" --data "$host_build/data" --quiet --video-scale 2 \
    --video "$dist/$name.mp4"
# A frame of the fixed tunnel (124.5 s, fully lit) at twice its size,
# centred above the contact sheet on the sheet's own background.
"$host_build/vorelund2x-capture" --data "$host_build/data" --quiet \
    --frames "$work/shot" --from 124.5 --to 124.55 --contact-sheet "$work/sheet.png"
shot=$(find "$work/shot" -name '*.png' | LC_ALL=C sort | head -n 1)
sheet_w=$(ffprobe -v error -select_streams v:0 -show_entries stream=width -of csv=p=0 "$work/sheet.png")
ffmpeg -hide_banner -loglevel error -y -i "$shot" -i "$work/sheet.png" -filter_complex \
    "[0]scale=iw*2:ih*2:flags=neighbor,pad=$sheet_w:ih+16:(ow-iw)/2:16:color=0x18181c[top];[top][1]vstack" \
    -frames:v 1 -fflags +bitexact -flags:v +bitexact -pix_fmt rgb24 "$dist/$name.png"

echo "== text file and checksums"
"$top/release/release-text.sh" "$dist" "$version" \
    "$("$host_build/vorelund2x-capture" --credits)" >"$dist/vorelund2x.txt"
(cd "$dist" && sha256sum "$name-card.zip" "$name-web.zip" "$name-src.tar.gz" \
    "$name-card-libs-src.tar" "$name.mp4" "$name.png" vorelund2x.txt \
    "vorelund2x_${version}_amd64.deb" >SHA256SUMS)

echo "Release in $dist:"
(cd "$dist" && ls -l)
echo "$dist" >&3
