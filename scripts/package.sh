#!/usr/bin/env bash
# Builds the Debian packages of kovacli and kova-devmanager and prints the
# path of each .deb on a line of its own.
#
# Settings (environment):
#   BUILD_DIR   the build directory (default build-package, configured as a
#               Release build unless it is configured already)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-package}
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_DEVMANAGER=ON >/dev/null
fi
grep -q '^KOVA_BUILD_DEVMANAGER:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" ||
    cmake -S . -B "$BUILD_DIR" -DKOVA_BUILD_DEVMANAGER=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kovacli kova-devmanager man_pages completion_scripts \
    debian_changelog >/dev/null

out=$(realpath "$BUILD_DIR")/packages
rm -rf "$out"
(cd "$BUILD_DIR" && cpack -G DEB -B "$out" >/dev/null)
ls "$out"/*.deb
