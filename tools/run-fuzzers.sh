#!/usr/bin/env bash
# Runs every fuzz target in BIN for SECONDS each, starting from its seed corpus.
# The targets run side by side, one per core (ZK_FUZZ_JOBS sets another count),
# fewer when the available memory would not hold each at libFuzzer's 2 GiB limit.
# A target that fails is named with the end of its output; the script fails once
# every target has had its time, and at once when BIN holds no target.
set -euo pipefail
bin="$1"; seconds="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob

jobs="${ZK_FUZZ_JOBS:-}"
if [ -z "$jobs" ]; then
    jobs="$(nproc)"
    # libFuzzer stops a target only once it passes 2 GiB resident (-rss_limit_mb).
    available_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)"
    if [ -n "$available_kb" ]; then
        by_memory=$(( available_kb / (2 * 1024 * 1024) ))
        if [ "$by_memory" -lt "$jobs" ]; then jobs="$by_memory"; fi
    fi
fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi

declare -A names=() works=()  # by the pid of each running target
failed=()
# A target still running when the script stops early (an error, a signal) goes too.
stop_running() {
    local pid
    for pid in "${!names[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        rm -rf "${works[$pid]}" "${works[$pid]}.log"
    done
}
trap stop_running EXIT

start() {
    local target="$1" name work seeds
    name="$(basename "$target")"
    work="$(mktemp -d)"
    seeds="$root/fuzz/corpus/${name#fuzz_}"
    if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work"/; fi
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1 &
    names[$!]="$name"
    works[$!]="$work"
}

# Waits for any running target (wait -p needs bash 5.1); a failed one keeps its
# corpus and log.
finish_one() {
    local pid status=0
    wait -n -p pid || status=$?
    local name="${names[$pid]}" work="${works[$pid]}"
    unset "names[$pid]" "works[$pid]"
    if [ "$status" -ne 0 ]; then
        echo "fuzz target $name failed (exit $status), the end of its output:"
        tail -50 "$work.log"
        echo "(its corpus is kept in $work, its whole output in $work.log)"
        failed+=("$name")
        return
    fi
    rm -rf "$work" "$work.log"
}

started=0
for target in "$bin"/fuzz_*; do
    # Targets leave their inputs beside themselves (fuzz_bt_task.torrent): only
    # the programs run.
    [ -f "$target" ] && [ -x "$target" ] || continue
    if [ "${#names[@]}" -ge "$jobs" ]; then finish_one; fi
    start "$target"
    started=$((started + 1))
done
# A build that made no target (or a wrong folder) must not pass as fuzzed.
if [ "$started" -eq 0 ]; then
    echo "no fuzz target in $bin"
    exit 1
fi
while [ "${#names[@]}" -gt 0 ]; do finish_one; done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "failed fuzz targets: ${failed[*]}"
    exit 1
fi
