#!/usr/bin/env bash
# Checks the include layering and the layout, builds the debug preset (ASan + UBSan)
# and runs the whole test suite, runs it again under ThreadSanitizer, builds the
# release preset (benchmarks built, not run) and, when clang is present, the
# annotation build (lint, which also compiles each header of src/ on its own)
# and each fuzz target for a short run, side by side.
# With ZK_DROP_BUILD_TREES=1 (the CI run) each build tree is removed once its stage
# has passed, so the disk holds one tree at a time.
set -euo pipefail
cd "$(dirname "$0")"
# The engine's network transport fetches nothing but this machine's own addresses.
export TE_LOOPBACK_ONLY=1
tools/check-layers.sh
tools/check-results.sh

source tools/deps.sh
zk_install_missing
zk_try_install clang clang-format libclang-rt-14-dev
have_clang=0
command -v clang++ >/dev/null 2>&1 && have_clang=1

if command -v clang-format >/dev/null 2>&1; then
    tools/check-format.sh
else
    echo "skipped: the format check (no clang-format)"
fi

# The suites run a test per core, never fewer at once than the presets' eight.
test_jobs="$(nproc)"
[ "$test_jobs" -ge 8 ] || test_jobs=8

drop_tree() {
    [ "${ZK_DROP_BUILD_TREES:-0}" = 1 ] && rm -rf "build/$1"
    return 0
}

cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j "$test_jobs"
drop_tree debug

if [ $have_clang = 1 ]; then
    cmake --preset lint >/dev/null
    cmake --build --preset lint
    drop_tree lint
else
    echo "skipped: the lock annotation build (no clang)"
fi

cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1" ctest --preset tsan -j "$test_jobs"
drop_tree tsan

cmake --preset release >/dev/null
cmake --build --preset release

if [ $have_clang = 1 ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    tools/run-fuzzers.sh build/fuzz/bin "${ZK_FUZZ_SECONDS:-20}"
else
    echo "skipped: the fuzz targets (no clang)"
fi
