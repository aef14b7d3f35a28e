#!/usr/bin/env bash
# Builds the release preset and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zk_install_missing

cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/bin/torvane-example "$@"
