#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite under ctest:
# first the normal build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails the test it occurs in,
# then a short bounded run of every fuzzer. Stops at the first failing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

run_suite() { # run_suite BUILD_DIR
    (cd "$1" && ctest --output-on-failure -j"$(nproc)")
}

BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR bash scripts/build.sh
run_suite "$BUILD_DIR"

# Debug: unoptimised code builds faster and gives the sanitizers exact lines.
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
BUILD_DIR=$ASAN_BUILD_DIR BUILD_TYPE=Debug bash scripts/build.sh -DKOVA_SANITIZE=ON
run_suite "$ASAN_BUILD_DIR"

# Each libFuzzer target (clang, build-fuzz/) for FUZZ_SECONDS over its seeds.
bash scripts/fuzz.sh
