#!/bin/sh
# Runs apt-get with the given arguments through the private apt
# configuration of the console's libraries, under <root>/apt (<root> is
# $VORELUND_CONSOLE_LIBS, default /opt/vorelund-console): its own lists and
# cache, and deb-src entries made from the system's own deb entries (deb822
# .sources files and one-line .list files), written anew on every run. The
# system's apt sources and lists stay untouched.
# Usage: console/source-apt.sh APT_GET_ARGUMENT...
#   e.g. source-apt.sh update; source-apt.sh source --download-only PKG=VERSION
# (apt-get source writes into the current folder).
set -eu

root=${VORELUND_CONSOLE_LIBS:-/opt/vorelund-console}
apt_dir=$root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: >"$apt_dir/sources.list"
deb822_to_src() {
    # Each stanza whose Types include deb, as a deb-src stanza; disabled
    # stanzas and comments left out.
    awk '
    function flush() {
        if (n && deb && !off) { for (i = 1; i <= n; i++) print lines[i]; print "" }
        n = 0; deb = 0; off = 0
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    {
        line = $0
        if (line ~ /^Types:/) {
            if (line ~ /[ \t]deb([ \t]|$)/) deb = 1
            line = "Types: deb-src"
        }
        if (line ~ /^Enabled:[ \t]*[Nn][Oo]/) off = 1
        lines[++n] = line
    }
    END { flush() }' "$1"
}
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && deb822_to_src "$f"
    done
} >"$apt_dir/sources.list.d/system-src.sources"
{
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^[ \t]*deb\([ \t]\)/deb-src\1/p' "$f"
    done
} >"$apt_dir/sources.list.d/system-src.list"
exec apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root "$@"
