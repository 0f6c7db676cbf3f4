#!/usr/bin/env bash
# Installs what is missing, checks that includes point only down, builds VEXLO with its tests
# and runs the whole suite offscreen; then builds and runs it once more under AddressSanitizer
# and UndefinedBehaviorSanitizer. Prints how long each half took.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
scripts/install-deps.sh
scripts/check-layers.sh
scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2
normal=$((SECONDS - start))
scripts/sanitize.sh
echo "test.sh: build and suite ${normal} s; under the sanitizers $((SECONDS - start - normal)) s"
