#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $FUZZ_BUILD_DIR)
# and gives each a short bounded run over its seed corpus under ctest.
# FUZZ_SECONDS sets the length of each run (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$FUZZ_BUILD_DIR" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVA_BUILD_FUZZERS=ON -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_DEVMANAGER=OFF \
    -DKOVA_FUZZ_SECONDS="${FUZZ_SECONDS:-10}" "$@" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j"$(nproc)" --target fuzzers
cd "$FUZZ_BUILD_DIR"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
