#!/usr/bin/env bash
# Builds the libraries and the program once more with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/, links each suite's code (compiled once, for the normal
# build too) against them, and runs those suites offscreen; any sanitizer report, leaks included,
# fails the test in which it occurs.
# scripts/sanitize.sh [build|test]: only the one step (default: both).
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
if [ "$step" != test ]; then
    scripts/install-deps.sh
    scripts/build.sh build -DVEXLO_SANITIZED_SUITES=ON
    cmake --build build --target sanitized_suites
fi
if [ "$step" != build ]; then
    export QT_QPA_PLATFORM=offscreen
    # Four at once on two cores: the longest tests mostly wait for the windows they type into.
    ctest --test-dir build --output-on-failure -j4 -L sanitized
fi
