#!/usr/bin/env bash
# Fails, naming each difference, when a C++ file of the tree is not as
# clang-format (the distribution's, with the project's .clang-format) would
# write it. Fix with: clang-format -i FILE...
#
#   scripts/check-format.sh [clang-format]
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${1:-clang-format}

# The tracked files of a checkout; the source folders of an unpacked tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find kovacli lib devmanager tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
fi
"$CLANG_FORMAT" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
