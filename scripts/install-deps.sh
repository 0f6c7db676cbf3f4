#!/usr/bin/env bash
# Installs the Debian 12 packages that VEXLO needs to build, run and test, and only those
# that are missing. Extra package names may be given as arguments.
set -euo pipefail

packages=(qt6-base-dev libqscintilla2-qt6-dev qt6-qpa-plugins libicu-dev zlib1g-dev libcapstone-dev nasm cmake ninja-build
          g++ lld fonts-wqy-microhei fonts-dejavu-core qt6-translations-l10n desktop-file-utils
          dpkg-dev appstream man-db qemu-system-x86 dosbox dosbox-debug mtools "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
