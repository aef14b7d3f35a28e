#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not laid out as clang-format lays it out
# with the top .clang-format, printing the first misplaced line of each such file.
# Fix with `clang-format -i FILE`; fence a data table with // clang-format off / on.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sources.sh
mapfile -t files < <(zk_sources)
if ! clang-format --dry-run -Werror --ferror-limit=1 "${files[@]}"; then
    echo "check-format: the files above need clang-format -i ($(clang-format --version))" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files"
