#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $FUZZ_BUILD_DIR)
# and gives each a short bounded run over its seed corpus under ctest.
# FUZZ_SECONDS sets the length of each run (default 10). --libs: only the
# targets of the generic libraries (the row readers, jq, the column writer,
# QR codes, YAML), which build in a fraction of the time; the test command's
# step.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=fuzzers labels=fuzz
if [[ ${1:-} == --libs ]]; then
    targets=lib_fuzzers labels=fuzz_lib
    shift
fi
bash scripts/install-deps.sh --fuzz
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
# -O1 with line tables: the usual flags of a fuzzing build, and a fifth
# quicker to build than -O2 -g.
cmake -S . -B "$FUZZ_BUILD_DIR" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DKOVA_BUILD_FUZZERS=ON -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_DEVMANAGER=OFF \
    -DKOVA_FUZZ_SECONDS="${FUZZ_SECONDS:-10}" "$@" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j"$(nproc)" --target "$targets"
cd "$FUZZ_BUILD_DIR"
ctest --output-on-failure --no-tests=error -j"$(nproc)" -L "$labels"
