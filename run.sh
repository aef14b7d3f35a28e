#!/usr/bin/env bash
# Builds the release preset and downloads a file through examples/download.lua,
# torvane-host, the kernel and the engine's network transport, in a fresh
# folder build/release/download/ that keeps the task database.
#   ./run.sh              serves a generated file from a local HTTP server
#                         (lighttpd) on a free port of 127.0.0.1, downloads it
#                         with only loopback hosts allowed, and prints the
#                         SHA-256 of the download and of the source.
#   ./run.sh URL [FOLDER] downloads the URL into FOLDER (else the run's folder).
#   ./run.sh torrent      makes a torrent of generated files, seeds it from a
#                         tracker and a seeder of our own on 127.0.0.1
#                         (bt-seed), downloads it through examples/torrent.lua,
#                         and prints each file's SHA-256 beside the source's.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zk_install_missing lighttpd

cmake --preset release >/dev/null
cmake --build --preset release
work="$PWD/build/release/download"
rm -rf "$work"
mkdir -p "$work"
host=(build/release/bin/torvane-host --timeout 60 --storage "$work" examples/download.lua)

if [ "${1:-}" = torrent ] && [ $# -eq 1 ]; then
    build/release/bin/bt-seed "$work/seed" 32 >"$work/bt-seed.out" 2>"$work/bt-seed.log" &
    seed_pid=$!
    trap 'kill "$seed_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 600); do
        grep -qx ready "$work/bt-seed.out" && break
        kill -0 "$seed_pid" 2>/dev/null || { cat "$work/bt-seed.log" >&2; exit 1; }
        sleep 0.1
    done
    grep -qx ready "$work/bt-seed.out" || { echo "bt-seed did not start" >&2; exit 1; }
    export TE_LOOPBACK_ONLY=1
    build/release/bin/torvane-host --timeout 120 --storage "$work" examples/torrent.lua \
        "$(sed -n 's/^torrent //p' "$work/bt-seed.out")" "$work/files"
    same=0
    while read -r _ source path; do
        download=$(sha256sum "$work/files/$path" | cut -d' ' -f1)
        echo "SHA-256 of $path: download $download, source $source"
        [ "$download" = "$source" ] || same=1
    done < <(grep '^sha256 ' "$work/bt-seed.out")
    exit $same
fi

if [ $# -gt 0 ]; then
    unset TE_LOOPBACK_ONLY
    exec "${host[@]}" "$@"
fi

served="$work/served"
mkdir -p "$served" "$work/files"
head -c $((32 * 1024 * 1024)) /dev/urandom >"$served/sample.bin"
# A port nothing answers on.
port=$((20000 + RANDOM % 40000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 40000)); done
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$served"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$work/lighttpd.log"
CONF
/usr/sbin/lighttpd -D -f "$work/lighttpd.conf" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { echo "lighttpd did not start" >&2; exit 1; }
    sleep 0.1
done

export TE_LOOPBACK_ONLY=1
"${host[@]}" "http://127.0.0.1:$port/sample.bin" "$work/files"
echo "SHA-256 of the download: $(sha256sum "$work/files/sample.bin" | cut -d' ' -f1)"
echo "SHA-256 of the source:   $(sha256sum "$served/sample.bin" | cut -d' ' -f1)"
