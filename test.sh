#!/usr/bin/env bash
# Installs what is missing, checks that includes point only down, builds VEXLO with its tests,
# builds the libraries and the program once more with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole suite offscreen twice at once: each suite plain
# and linked against the sanitized build. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
# The signal and kill -9 suites type into real windows on a virtual display of their own; the
# debugger's steps are compared with gdb's on the same machine.
scripts/install-deps.sh xvfb xdotool gdb
scripts/check-layers.sh
scripts/build.sh build -DVEXLO_SANITIZED_SUITES=ON
built=$SECONDS
# Only the libraries and the program are built again: each suite's own code is compiled once,
# for both runs.
cmake --build build --target sanitized_suites
sanitizer_built=$SECONDS
export QT_QPA_PLATFORM=offscreen
# Both runs of every suite together, two tests for each core this process may use (nproc follows
# taskset): much of a plain run's time is spent waiting on processes, timers and the virtual
# display, which its sanitized twin fills.
ctest --test-dir build --output-on-failure -j"$(($(nproc) * 2))"
echo "test.sh: build $((built - start)) s, sanitized build $((sanitizer_built - built)) s," \
    "suite (plain and sanitized runs) $((SECONDS - sanitizer_built)) s; in all $((SECONDS - start)) s"
