#!/usr/bin/env bash
# Installs what is missing, checks that includes point only down, builds VEXLO with its tests
# and runs the whole suite offscreen; then runs it once more against builds of the libraries and
# the program with AddressSanitizer and UndefinedBehaviorSanitizer. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
# The signal and kill -9 suites type into real windows on a virtual display of their own.
scripts/install-deps.sh xvfb xdotool
scripts/check-layers.sh
scripts/build.sh build -DVEXLO_SANITIZED_SUITES=ON
built=$SECONDS

# Much of the suite's time is spent waiting on processes, timers and the virtual display, so
# the sanitized build runs meanwhile on the CPU left idle: at the lowest priority it takes
# almost nothing from a suite that has work to do. It builds only the libraries and the program
# again: each suite's own code is compiled once, for both.
setsid nice -n 19 cmake --build build --target sanitized_suites >build/sanitized-build.log 2>&1 &
sanitizer_build=$!
export QT_QPA_PLATFORM=offscreen
# Four at once on two cores: the longest tests mostly wait for the windows they type into.
if ! ctest --test-dir build --output-on-failure -j4 -LE sanitized; then
    kill -- -"$sanitizer_build" 2>/dev/null || true
    exit 1
fi
tested=$SECONDS
if ! wait "$sanitizer_build"; then
    cat build/sanitized-build.log
    exit 1
fi
sanitizer_built=$SECONDS
scripts/sanitize.sh test
echo "test.sh: build $((built - start)) s, suite $((tested - built)) s," \
    "sanitizer build left after the suite $((sanitizer_built - tested)) s," \
    "suite under the sanitizers $((SECONDS - sanitizer_built)) s; in all $((SECONDS - start)) s"
