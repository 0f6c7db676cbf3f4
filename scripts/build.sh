#!/usr/bin/env bash
# Configures and builds VEXLO into the given folder (default: build/).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
launcher=()
# A developer's ccache makes rebuilds in other worktrees cheap; CI has none and builds plainly.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_WERROR=ON "${launcher[@]}" "$@"
cmake --build "$dir"
