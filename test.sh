#!/usr/bin/env bash
# Builds the debug preset (ASan + UBSan) and runs the whole test suite, then the
# threaded tests under ThreadSanitizer and, when clang is present, each fuzz
# target for a short run.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zk_install_missing clang libclang-rt-14-dev

cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug

cmake --preset tsan >/dev/null
cmake --build --preset tsan --target zk_foundation_tests zk_engine_tests transfer_engine_tests
TSAN_OPTIONS="halt_on_error=1" ctest --preset tsan -L 'zk_foundation|zk_engine|transfer_engine'

if command -v clang++ >/dev/null 2>&1; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    tools/run-fuzzers.sh build/fuzz/bin "${ZK_FUZZ_SECONDS:-20}"
fi
