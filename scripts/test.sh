#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite under ctest:
# first the normal build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails the test it occurs in,
# and where every fuzz target runs its committed corpus; then a short bounded
# fuzzing run (clang, libFuzzer) of each target of the generic libraries.
# Stops at the first failing run. All the targets: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test

# Every case has its own Manager on a port of its own, and most of a case's
# time is spent waiting for the programs it starts: twice as many cases as
# cores run at once. A suite that finds no test fails.
run_suite() { # run_suite BUILD_DIR
    (cd "$1" && ctest --output-on-failure --no-tests=error -j"$(($(nproc) * 2))")
}

# No test uses port 7926, so the suites pass beside a Manager that holds it
# (the demo's, or a real one). Unless something already listens there, a
# development Manager holds it while they run, to keep that true.
hold_manager_port() { # hold_manager_port KOVA_DEVMANAGER
    (exec 3<>/dev/tcp/127.0.0.1/7926) 2>/dev/null && return
    "$1" --listen localhost:7926 >/dev/null 2>&1 </dev/null &
    local holder=$!
    trap "kill $holder 2>/dev/null || true" EXIT
    for ((i = 0; i < 50; i++)); do
        (exec 3<>/dev/tcp/127.0.0.1/7926) 2>/dev/null && return
        sleep 0.1
    done
    echo "kova-devmanager did not start on localhost:7926" >&2
    exit 1
}

# Tests on explicitly. Release: the program as packaged, whose debug
# information the package strips anyway; without it the build is a third
# shorter.
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR BUILD_TYPE=Release bash scripts/build.sh -DKOVA_BUILD_TESTS=ON -DKOVA_BUILD_DEVMANAGER=ON
hold_manager_port "$BUILD_DIR/devmanager/kova-devmanager"
run_suite "$BUILD_DIR"

# Debug: unoptimised code builds faster (with the sanitizers, -O1 takes half
# as long again) and gives the sanitizers exact lines. The program is what
# is checked: the development Manager's tests ran in the normal suite.
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
BUILD_DIR=$ASAN_BUILD_DIR BUILD_TYPE=Debug bash scripts/build.sh -DKOVA_SANITIZE=ON \
    -DKOVA_BUILD_TESTS=ON -DKOVA_BUILD_DEVMANAGER=OFF
run_suite "$ASAN_BUILD_DIR"
# The e2e cases drive kovacli from outside: the normal build's program runs
# them against the sanitizer build's kovacli.
asan_kovacli=$(realpath "$ASAN_BUILD_DIR/kovacli/kovacli")
(cd "$BUILD_DIR" && KOVA_E2E_KOVACLI=$asan_kovacli \
    ctest --output-on-failure --no-tests=error -j"$(($(nproc) * 2))" -L e2e -LE journey)

# The row readers, jq, the column writer, QR codes and YAML fuzzed for FUZZ_SECONDS
# each; the targets that need the whole program ran their seeds above.
bash scripts/fuzz.sh --libs
