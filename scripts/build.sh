#!/usr/bin/env bash
# Configures and builds VEXLO into the given folder (default: build/).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_WERROR=ON "$@"
cmake --build "$dir"
