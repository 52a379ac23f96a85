#!/usr/bin/env bash
# Builds kovacli and shows it working: its help and its version.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DKOVA_BUILD_TESTS=OFF
cli=${BUILD_DIR:-build}/manager/kovacli
"$cli" --help
"$cli" version
