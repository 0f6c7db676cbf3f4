#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks that its dependencies were found
# from the libraries the program links: package_deb.sh <cpack> <build folder>
set -euo pipefail
cpack=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/vexlo_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info"
grep -q '^ Package: vexlo$' <<<"$info"
depends=$(grep '^ Depends:' <<<"$info")
for library in libqt6widgets6 libqt6network6 libqscintilla2-qt6 libicu72 libc6; do
    grep -q "$library" <<<"$depends" || { echo "missing dependency: $library"; exit 1; }
done
recommends=$(grep '^ Recommends:' <<<"$info")
for package in nasm qemu-system-x86 dosbox dosbox-debug mtools; do
    grep -q "$package" <<<"$recommends" || { echo "not recommended: $package"; exit 1; }
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/vexlo ./usr/share/vexlo/asm8086.xml ./usr/share/vexlo/x86-reference.txt \
            ./usr/share/vexlo/nasm-hints.txt \
            ./usr/share/applications/vexlo.desktop \
            ./usr/share/icons/hicolor/scalable/apps/vexlo.svg ./usr/share/man/man1/vexlo.1; do
    grep -q " $file\$" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
