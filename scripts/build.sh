#!/usr/bin/env bash
# Configures and builds kovacli and its tests in build/ (or $BUILD_DIR);
# $BUILD_TARGETS (space-separated) builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
read -ra targets <<<"${BUILD_TARGETS:-all}"
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"
