#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each for a bounded time: scripts/fuzz.sh [seconds per target, default 60].
# A violated property or a sanitizer report stops the script; the input that caused it is kept
# as build-fuzz/<target>-crash-*. New inputs collect in build-fuzz/corpus/, the committed seeds
# in tests/fuzz/corpus/ stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_encodings fuzz_textfile fuzz_settings fuzz_syntax fuzz_output fuzz_recovery)

scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DVEXLO_SANITIZE=ON -DVEXLO_FUZZ=ON -DVEXLO_BUILD_TESTS=OFF
cmake --build build-fuzz --target "${targets[@]}"

for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    echo "== $target: $seconds s"
    "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$target-" "build-fuzz/corpus/$target" \
        "tests/fuzz/corpus/$target"
done
