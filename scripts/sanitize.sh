#!/usr/bin/env bash
# Builds VEXLO and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole suite offscreen; any sanitizer report, leaks included, fails
# the test in which it occurs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-asan -DVEXLO_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure -j2
