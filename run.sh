#!/usr/bin/env bash
# Builds the release preset and runs the example download: examples/download.lua
# through torvane-host on the engine stand-in, in a fresh folder
# build/release/download/ that keeps the task database and the downloaded file.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zk_install_missing

cmake --preset release >/dev/null
cmake --build --preset release
work="$PWD/build/release/download"
rm -rf "$work"
mkdir -p "$work"
exec build/release/bin/torvane-host --timeout 60 --storage "$work" \
    --engine-progress 16384,65536 examples/download.lua "$@"
