#!/usr/bin/env bash
# Runs every fuzz target in BIN for SECONDS each, starting from its seed corpus.
set -euo pipefail
bin="$1"; seconds="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob
for target in "$bin"/fuzz_*; do
    # Targets leave their inputs beside themselves (fuzz_bt_task.torrent): only
    # the programs run.
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    work="$(mktemp -d)"
    seeds="$root/fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1 \
        || { tail -50 "$work.log"; exit 1; }
    rm -rf "$work" "$work.log"
done
