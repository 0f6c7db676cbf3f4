#!/usr/bin/env bash
# Builds VEXLO and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (the benchmark is left to the normal build) and runs the whole suite offscreen;
# any sanitizer report, leaks included, fails the test in which it occurs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-asan -DVEXLO_SANITIZE=ON -DVEXLO_BUILD_BENCH=OFF
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure -j2
