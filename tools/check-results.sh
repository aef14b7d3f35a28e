#!/usr/bin/env bash
# Refuses a kernel result code (0x84xxxxxx) written as a number outside
# src/foundation/KernelResults.h, where each has its one name. Prints each one
# as file:line and exits non-zero if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/sources.sh
home=src/foundation/KernelResults.h
found=$(zk_sources | grep -vxF "$home" | xargs -r grep -nHiE '0x84[0-9a-f]{6}' || true)
if [ -n "$found" ]; then
    echo "$found" | cut -d: -f1,2 | sed "s|\$|: a kernel result code as a number: use its name from $home|"
    echo "check-results: $(echo "$found" | wc -l) literal(s) outside $home"
    exit 1
fi
echo "check-results: every kernel result code is named in $home"
