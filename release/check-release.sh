#!/bin/sh
# Checks a release folder made by release/release.sh: the checksums hold; every
# archive unpacks; the card zip holds the ARM soft-float program, static (no
# dynamic section), its nine data files and the licences of what it links,
# nothing else; the libraries' sources tar holds the Debian source package of
# each library under the GNU LGPL 2.1 at the version the card's
# licenses/README.txt names, every file its .dsc names with the .dsc's
# SHA-256 and size, nothing else; the source archive is one folder vorelund2x-<version>/ of the
# project's source at the release's version, and, when this checkout holds the
# commit whose id git archive wrote into it, exactly that commit's tree; the
# package lists the launcher, the program, the
# data, the desktop entry, the icons, the manual pages, the copyright file and
# the changelog, its copyright file gives the text of every licence it names,
# lintian finds neither errors nor warnings in it, and its
# program and changelog give the release's version; the page zip, served from a scratch folder, shows the
# start screen in headless Chromium; the text file is plain ASCII in 80
# columns and names every file of the folder.
# Usage: release/check-release.sh DIST_DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "$1" && pwd)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() {
    echo "ok: $*" >&2
}

# The version from the folder's name, vorelund2x-<version>.
version=${dist##*/vorelund2x-}
name=vorelund2x-$version
card_zip=$name-card.zip
web_zip=$name-web.zip
src_tar=$name-src.tar.gz
libs_src=$name-card-libs-src.tar
deb=vorelund2x_${version}_amd64.deb
data_files="_logo.bmp 2x.bmp a.bmp bg.bmp tex.bmp zavo_logo.bmp font2.bmp font.bmp vorelund_opera.ogg"
expected_files="$card_zip $deb $web_zip $src_tar $libs_src $name.mp4 $name.png vorelund2x.txt SHA256SUMS"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The folder holds the release's files, nothing else.
# shellcheck disable=SC2012  # the names are the release's own
found=$(cd "$dist" && LC_ALL=C ls -A | tr '\n' ' ')
# shellcheck disable=SC2086  # one argument per file, here and below
want=$(printf '%s\n' $expected_files | LC_ALL=C sort | tr '\n' ' ')
if [ "$found" = "$want" ]; then ok "the folder holds $found"; else fail "the folder holds $found, not $want"; fi

# Checksums over every other file.
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then
    listed=$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')
    # shellcheck disable=SC2086
    others=$(printf '%s\n' $expected_files | grep -vx SHA256SUMS | LC_ALL=C sort | tr '\n' ' ')
    if [ "$listed" = "$others" ]; then ok "SHA256SUMS holds"; else fail "SHA256SUMS lists $listed"; fi
else
    fail "SHA256SUMS does not hold"
fi

# The card: exactly the program, its nine data files, the sound library's
# configuration and the licences in one folder.
mkdir "$scratch/card"
if unzip -q "$dist/$card_zip" -d "$scratch/card"; then
    entries=$(unzip -Z1 "$dist/$card_zip" | grep -v '^vorelund2x/licenses/' | LC_ALL=C sort | tr '\n' ' ')
    # shellcheck disable=SC2086
    want=$(printf 'vorelund2x/%s\n' vorelund2x.gpe alsa.conf $data_files | LC_ALL=C sort | tr '\n' ' ')
    if [ "$entries" = "$want" ]; then ok "the card zip holds $entries"; else fail "the card zip holds $entries"; fi
    licenses="README.txt SDL-1.2.COPYING SDL-1.2.debian-copyright SDL_mixer-1.2.COPYING
        SDL_mixer-1.2.debian-copyright libvorbisidec.COPYING libogg.COPYING libogg.debian-copyright
        glibc.debian-copyright gcc-12.libstdc++-libgcc.debian-copyright LGPL-2.1.txt GPL-3.txt
        vorelund2x.LICENSE fonts-dejavu-core.debian-copyright alsa-lib.COPYING
        alsa-lib.debian-copyright sdl-fbcon-no-mouse.patch sdl-audio-eight-periods.patch
        alsa-lib-no-passwd-lookup.patch sdl-mixer-tremor-seek-ms.patch"
    for f in $licenses; do
        [ -s "$scratch/card/vorelund2x/licenses/$f" ] || fail "the card zip lacks licenses/$f"
    done
    ok "the card zip holds licenses/ ($(unzip -Z1 "$dist/$card_zip" | grep -c '^vorelund2x/licenses/.') files)"
    # The card's notice: README.txt names this release's source archive, its
    # libraries' sources and the font the pictures' letters come from.
    notice=$(tr '\n' ' ' <"$scratch/card/vorelund2x/licenses/README.txt" 2>/dev/null | tr -s ' ')
    before=$failures
    for want in "$src_tar" "$libs_src" "DejaVu Sans Bold"; do
        case $notice in
        *"$want"*) ;;
        *) fail "the card's licenses/README.txt does not name $want" ;;
        esac
    done
    [ "$failures" -ne "$before" ] ||
        ok "the card's licenses/README.txt names $src_tar, $libs_src and the font's notice"
    gpe=$scratch/card/vorelund2x/vorelund2x.gpe
    # ELF header: machine ARM, flags EABI version 5 with the soft-float bit.
    header=$(readelf -h "$gpe" 2>/dev/null || true)
    machine=$(printf '%s\n' "$header" | sed -n 's/^ *Machine: *//p')
    flags=$(printf '%s\n' "$header" | sed -n 's/^ *Flags: *\(0x[0-9a-f]*\).*/\1/p')
    if [ "$machine" = ARM ] && [ $((flags & 0xff000000)) -eq $((0x05000000)) ] &&
        [ $((flags & 0x200)) -eq $((0x200)) ] && [ $((flags & 0x400)) -eq 0 ]; then
        ok "vorelund2x.gpe: $machine, flags $flags (EABI5, soft float)"
    else
        fail "vorelund2x.gpe is not an ARM EABI5 soft-float program: machine '$machine', flags '$flags'"
    fi
    [ -x "$gpe" ] || fail "vorelund2x.gpe is not executable once unpacked"
    # Static: no dynamic section, no program interpreter.
    if readelf -d "$gpe" 2>&1 | grep -q 'no dynamic section' && ! readelf -l "$gpe" | grep -q INTERP; then
        ok "vorelund2x.gpe is static: $(readelf -n "$gpe" | sed -n 's/^ *OS: \(Linux, ABI: [0-9.]*\).*/\1/p')"
    else
        fail "vorelund2x.gpe is not a static program"
    fi
else
    fail "$card_zip does not unpack"
fi

# The libraries' sources: one folder holding, for each library under the GNU
# LGPL 2.1, the .dsc of the version the card's README.txt names (its lines
# "  <package> <version>:") and every file the .dsc names, with the SHA-256
# and size the .dsc gives; nothing else.
mkdir "$scratch/libs-src"
if tar -xf "$dist/$libs_src" -C "$scratch/libs-src" 2>/dev/null; then
    before=$failures
    top_name=${libs_src%.tar}
    folder=$scratch/libs-src/$top_name
    # shellcheck disable=SC2012  # the names are the tar's own
    tops=$(ls -A "$scratch/libs-src" | tr '\n' ' ')
    [ "$tops" = "$top_name " ] || fail "$libs_src holds $tops, not the one folder $top_name/"
    named=$scratch/libs-src-named
    : >"$named"
    for package in libsdl1.2 alsa-lib glibc; do
        lib_version=$(sed -n "s/^  $package \([^ ]*\):\$/\1/p" "$scratch/card/vorelund2x/licenses/README.txt" \
            2>/dev/null || true)
        if [ -z "$lib_version" ]; then
            fail "the card's licenses/README.txt names no version of $package's sources"
            continue
        fi
        dsc=${package}_${lib_version#*:}.dsc
        if [ ! -f "$folder/$dsc" ]; then
            fail "$libs_src lacks $dsc ($package $lib_version)"
            continue
        fi
        echo "$dsc" >>"$named"
        { grep -qx "Source: $package" "$folder/$dsc" && grep -qx "Version: $lib_version" "$folder/$dsc"; } ||
            fail "$dsc is not of $package $lib_version"
        sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1, $2, $3; next } { on = 0 }' \
            "$folder/$dsc")
        [ -n "$sums" ] || fail "$dsc names no files (no Checksums-Sha256)"
        while read -r sum size file; do
            [ -n "$file" ] || continue
            echo "$file" >>"$named"
            if [ ! -f "$folder/$file" ]; then
                fail "$libs_src lacks $file, which $dsc names"
            elif [ "$(stat -c %s "$folder/$file")" != "$size" ] ||
                [ "$(sha256sum <"$folder/$file" | cut -d' ' -f1)" != "$sum" ]; then
                fail "$file in $libs_src has not the size and SHA-256 that $dsc gives"
            fi
        done <<EOF
$sums
EOF
    done
    LC_ALL=C sort -o "$named" "$named"
    extra=$( (cd "$folder" 2>/dev/null && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) |
        LC_ALL=C comm -23 - "$named" | tr '\n' ' ')
    [ -z "$extra" ] || fail "$libs_src holds files that no .dsc names: $extra"
    [ "$failures" -ne "$before" ] || ok "$libs_src: $(grep -c '\.dsc$' "$named") source packages," \
        "$(wc -l <"$named") files, each with the SHA-256 its .dsc gives"
else
    fail "$libs_src is not a tar"
fi

# The source: git archive's gzip'd tar of the released commit, everything under
# vorelund2x-<version>/.
mkdir "$scratch/src"
if gzip -t "$dist/$src_tar" 2>/dev/null && tar -xzf "$dist/$src_tar" -C "$scratch/src" 2>/dev/null; then
    before=$failures
    src=$scratch/src/$name
    # shellcheck disable=SC2012  # the names are the archive's own
    tops=$(ls -A "$scratch/src" | tr '\n' ' ')
    [ "$tops" = "$name " ] || fail "$src_tar holds $tops, not the one folder $name/"
    for f in LICENSE README.md CMakeLists.txt; do
        [ -s "$src/$f" ] || fail "$src_tar lacks $name/$f"
    done
    [ -n "$(find "$src/src" -type f -name '*.cpp' 2>/dev/null | head -n 1)" ] ||
        fail "$src_tar lacks the program's source in $name/src/"
    grep -q "^project(vorelund2x VERSION $version " "$src/CMakeLists.txt" 2>/dev/null ||
        fail "the CMakeLists.txt of $src_tar is not at version $version"
    grep -q '^Copyright the vorelund 2X authors$' "$src/LICENSE" 2>/dev/null ||
        fail "the LICENSE of $src_tar does not give the authors' copyright"
    cmp -s "$src/LICENSE" "$scratch/card/vorelund2x/licenses/vorelund2x.LICENSE" ||
        fail "the card's licenses/vorelund2x.LICENSE is not the LICENSE of $src_tar"
    [ "$failures" -ne "$before" ] || ok "$src_tar: the source of $version in $name/"
    # The tree: every file's mode and blob id against the commit's, when this
    # checkout holds the commit.
    commit=$(gzip -dc "$dist/$src_tar" | git get-tar-commit-id 2>/dev/null || true)
    if [ ! -d "$src" ]; then
        : # no tree to compare
    elif [ -z "$commit" ]; then
        fail "$src_tar names no commit (not made by git archive of a commit)"
    elif git -C "$top" cat-file -e "$commit^{commit}" 2>/dev/null; then
        tab=$(printf '\t')
        want=$(git -C "$top" ls-tree -r "$commit" | sed 's/ blob / /' | LC_ALL=C sort -t "$tab" -k2)
        (cd "$src" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/src-paths"
        (cd "$src" && git hash-object --no-filters --stdin-paths) <"$scratch/src-paths" >"$scratch/src-blobs"
        (cd "$src" && while IFS= read -r f; do
            if [ -L "$f" ]; then echo 120000; elif [ -x "$f" ]; then echo 100755; else echo 100644; fi
        done) <"$scratch/src-paths" >"$scratch/src-modes"
        got=$(paste -d ' ' "$scratch/src-modes" "$scratch/src-blobs" | paste - "$scratch/src-paths" |
            LC_ALL=C sort -t "$tab" -k2)
        if [ "$got" = "$want" ]; then
            ok "$src_tar: the tree of commit $commit ($(wc -l <"$scratch/src-paths") files)"
        else
            fail "$src_tar is not the tree of commit $commit:"
            printf '%s\n' "$want" >"$scratch/src-want"
            printf '%s\n' "$got" >"$scratch/src-got"
            diff "$scratch/src-want" "$scratch/src-got" | head -n 20 >&2 || true
        fi
    else
        echo "note: $src_tar is of commit $commit, which $top does not hold: its tree is not compared" >&2
    fi
else
    fail "$src_tar is not a gzip'd tar"
fi

# The package: its paths, its version, and its program's own.
contents=$(dpkg-deb --contents "$dist/$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in /usr/bin/vorelund2x /usr/libexec/vorelund2x/vorelund2x \
    /usr/share/applications/vorelund2x.desktop \
    /usr/share/icons/hicolor/48x48/apps/vorelund2x.png \
    /usr/share/icons/hicolor/128x128/apps/vorelund2x.png \
    /usr/share/icons/hicolor/256x256/apps/vorelund2x.png \
    /usr/share/man/man6/vorelund2x.6.gz /usr/share/man/man6/vorelund2x-capture.6.gz \
    /usr/share/doc/vorelund2x/copyright /usr/share/doc/vorelund2x/changelog.gz; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$deb lacks $path"
done
for f in $data_files; do
    printf '%s\n' "$contents" | grep -qx "/usr/share/vorelund2x/$f" || fail "$deb lacks /usr/share/vorelund2x/$f"
done
outside=$(printf '%s\n' "$contents" | grep -v '^/usr/' || true)
[ -z "$outside" ] || fail "$deb installs outside /usr: $outside"
deb_version=$(dpkg-deb -f "$dist/$deb" Version)
[ "$deb_version" = "$version" ] || fail "$deb has the version $deb_version"
mkdir "$scratch/deb"
dpkg-deb -x "$dist/$deb" "$scratch/deb"
program_version=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$scratch/deb/usr/libexec/vorelund2x/vorelund2x" --version 2>&1 || true)
if [ "$program_version" = "vorelund 2X $version" ]; then
    ok "$deb: version $deb_version, the program says \"$program_version\""
else
    fail "the packaged program says \"$program_version\", not \"vorelund 2X $version\""
fi
changelog_version=$(gzip -dc "$scratch/deb/usr/share/doc/vorelund2x/changelog.gz" 2>/dev/null |
    sed -n '1s/^vorelund2x (\([^)]*\)).*/\1/p')
if [ "$changelog_version" = "$version" ]; then
    ok "$deb: the changelog's newest entry is $changelog_version"
else
    fail "the packaged changelog's newest entry is \"$changelog_version\", not $version"
fi
# The copyright file: every licence its Files paragraphs name has its text in
# a License paragraph of its own (lintian checks that in source packages only).
if missing=$(python3 - "$scratch/deb/usr/share/doc/vorelund2x/copyright" <<'EOF'
import re, sys
named, given = set(), set()
for para in re.split(r"\n[ \t]*\n", open(sys.argv[1]).read()):
    fields = dict(re.findall(r"^([A-Za-z-]+):(.*(?:\n[ \t].*)*)", para, re.M))
    if "License" not in fields:
        continue
    synopsis, _, text = fields["License"].strip().partition("\n")
    names = {n for n in re.split(r"\s+(?:and|or)\s+|\s*,\s*", synopsis.strip()) if n}
    if "Files" in fields:
        named |= names
    elif text.strip():
        given |= names
print(" ".join(sorted(named - given)))
EOF
) && [ -z "$missing" ]; then
    ok "$deb: the copyright file gives the text of every licence it names"
else
    fail "the copyright file of $deb names licences without their text: $missing"
fi
# Debian's own checks of the package: errors and warnings fail, the
# informational tags are shown.
if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (tools/install-deps.sh --release installs it)"
elif lintian --fail-on error,warning --display-info "$dist/$deb" >"$scratch/lintian" 2>&1; then
    ok "lintian: no errors, no warnings"
else
    fail "lintian finds errors or warnings in $deb"
fi
grep -v '^running with root privileges' "$scratch/lintian" >&2 || true

# The page, served as it is from where it was unpacked, shows its start screen.
mkdir "$scratch/web"
if unzip -q "$dist/$web_zip" -d "$scratch/web"; then
    page=$scratch/web/$name-web
    missing=""
    for f in index.html vorelund2x.js vorelund2x.wasm $data_files; do
        [ -f "$page/$f" ] || missing="$missing $f"
    done
    [ -z "$missing" ] || fail "$web_zip lacks$missing"
    if [ ! -d "$top/web/check/node_modules" ]; then
        (cd "$top/web/check" && npm ci --no-audit --no-fund >&2)
    fi
    if node "$top/web/check/browser-check.mjs" start-screen "$page" >&2; then
        ok "the page shows its start screen"
    else
        fail "the page from $web_zip does not show its start screen"
    fi
else
    fail "$web_zip does not unpack"
fi

# The text file: plain ASCII, 80 columns, naming the version and every file.
txt=$dist/vorelund2x.txt
before=$failures
if LC_ALL=C grep -q '[^ -~]' "$txt"; then
    fail "vorelund2x.txt holds characters other than printable ASCII"
fi
long=$(awk 'length($0) > 80 { print NR }' "$txt" | tr '\n' ' ')
[ -z "$long" ] || fail "vorelund2x.txt has lines longer than 80 columns: $long"
for f in $expected_files; do
    grep -qF "$f" "$txt" || fail "vorelund2x.txt does not name $f"
done
grep -qF "version $version" "$txt" || fail "vorelund2x.txt does not give the version $version"
[ "$failures" -ne "$before" ] || ok "vorelund2x.txt: ASCII, 80 columns, names every file"
# The oldest kernel: the one the board's old-kernel case runs the show on,
# and the C library's own note, as the card's program carries it.
text=$(tr '\n' ' ' <"$txt" | tr -s ' ')
abi=$(readelf -n "${gpe:-/nonexistent}" 2>/dev/null | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p' | head -n 1)
case $text in
*"running a Linux kernel 2.6.24 or later"*"its C library's note says $abi;"*)
    ok "vorelund2x.txt: Linux 2.6.24 or later, the C library's note $abi" ;;
*) fail "vorelund2x.txt does not name Linux 2.6.24 or later with the C library's note (${abi:-none})" ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "release check: $failures failures in $dist" >&2
    exit 1
fi
echo "release check passed: $dist" >&2
