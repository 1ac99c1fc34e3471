#!/bin/sh
# Builds the board's Linux kernel for qemu's versatilepb (ARM926EJ-S) from
# Debian's linux-source-6.1 with our patch (console/board/kernel.patch: the
# boot parameter board_old_start=, which gives one program the start Linux
# 2.6.24 gave), versatile_defconfig with the options of
# console/board/kernel.config on top, cross-built with arm-linux-gnueabi-gcc.
#
# The result (zImage, versatile-pb.dtb, the .config and the build's time) goes
# to a folder outside the clone keyed by the source package's version and the
# hash of the options and the patch: $VORELUND_BOARD_CACHE (default /opt/vorelund-board), in
# kernel-<version>-<hash>/. A folder already made is used as it is. Prints the
# folder's path.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${VORELUND_BOARD_CACHE:-/opt/vorelund-board}
fragment=$here/kernel.config
kernel_patch=$here/kernel.patch
jobs=${VORELUND_BOARD_JOBS:-2}

"$here/../../tools/install-deps.sh" --board >&2

version=$(dpkg-query -W -f='${Version}' linux-source-6.1)
hash=$(cat "$fragment" "$kernel_patch" | sha256sum | cut -c1-12)
out=$cache/kernel-$version-$hash
if [ -f "$out/zImage" ] && [ -f "$out/versatile-pb.dtb" ]; then
    echo "$out"
    exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
echo "Building the board's kernel (linux-source-6.1 $version, options $hash) in $work" >&2
tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$work"
src=$work/linux-source-6.1
patch -d "$src" -p1 --no-backup-if-mismatch -s <"$kernel_patch"
obj=$work/obj
make_k() {
    make -C "$src" O="$obj" ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- "$@"
}
make_k -s versatile_defconfig
"$src/scripts/kconfig/merge_config.sh" -m -O "$obj" "$obj/.config" "$fragment" >/dev/null
make_k -s olddefconfig
# Every option of the fragment must have come through as asked.
bad=$(sed -n 's/^\(CONFIG_[A-Z0-9_]*=.*\)$/\1/p; s/^# \(CONFIG_[A-Z0-9_]*\) is not set$/\1=n/p' "$fragment" |
    while IFS= read -r want; do
        name=${want%%=*}
        value=${want#*=}
        got=$(sed -n "s/^$name=//p" "$obj/.config")
        [ -n "$got" ] || got=n
        [ "$got" = "$value" ] || echo "$name: asked $value, got $got"
    done)
if [ -n "$bad" ]; then
    echo "The kernel's configuration differs from $fragment:" >&2
    echo "$bad" >&2
    exit 1
fi
make_k -s -j"$jobs" zImage dtbs \
    KBUILD_BUILD_USER=vorelund KBUILD_BUILD_HOST=board
end=$(date +%s)

stage=$work/result
mkdir -p "$stage"
cp "$obj/arch/arm/boot/zImage" "$stage/"
cp "$obj/arch/arm/boot/dts/versatile-pb.dtb" "$stage/"
cp "$obj/.config" "$stage/config"
echo "$((end - start)) s wall, -j$jobs, linux-source-6.1 $version" >"$stage/build-time"
rm -rf "$out"
mv "$stage" "$out"
echo "Kernel built in $((end - start)) s: $out" >&2
echo "$out"
