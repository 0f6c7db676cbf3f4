#!/usr/bin/env bash
# Builds VEXLO and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (the benchmark is left to the normal build) and runs the whole suite offscreen;
# any sanitizer report, leaks included, fails the test in which it occurs.
# scripts/sanitize.sh [build|test]: only the one step (default: both).
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
if [ "$step" != test ]; then
    scripts/install-deps.sh
    scripts/build.sh build-asan -DVEXLO_SANITIZE=ON -DVEXLO_BUILD_BENCH=OFF
fi
if [ "$step" != build ]; then
    export QT_QPA_PLATFORM=offscreen
    # Four at once on two cores: the three longest tests mostly wait for the windows they
    # type into.
    ctest --test-dir build-asan --output-on-failure -j4
fi
