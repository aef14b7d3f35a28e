#!/usr/bin/env bash
# tools/check-include-cycles.sh [LAYER...] (default: script kernel)
# Refuses an include cycle of more than two units inside each src/LAYER
# (tools/check-layers.sh runs it over the layers with an acyclic line in
# tools/rooms.txt): a unit is a header and its source (Name.h, Name.cpp), and a
# cycle is a set of units each of which reaches every other through includes
# of the same layer. A pair that includes each other (a class and its sink)
# is allowed; a ring of three or more is a knot to cut. Tests and their
# fixtures (*_test.cpp, *TestSupport.h) build whole objects, so they are no
# units here. Prints each cycle and exits non-zero if there is any.
set -euo pipefail
shopt -s nullglob globstar
cd "$(dirname "$0")/.."

layers=("$@")
[ ${#layers[@]} -gt 0 ] || layers=(script kernel)
failures=0
for layer in "${layers[@]}"; do
    [ -d "src/$layer" ] || { echo "check-include-cycles: no folder src/$layer" >&2; exit 2; }
    declare -A edges=() units=()
    for f in src/$layer/**/*.h src/$layer/**/*.cpp; do
        [[ $f == *_test.cpp || $f == *TestSupport.h ]] && continue
        u=${f%.*}
        units[$u]=1
        while read -r path; do
            t=src/$path
            [ -f "$t" ] || continue
            [[ $t == *TestSupport.h ]] && continue
            v=${t%.*}
            [ "$v" != "$u" ] && edges[$u]+=" $v"
        done < <(sed -nE "s/^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($layer\/[^\"]+)\".*/\1/p" "$f")
    done

    # What each unit reaches, by a walk over the edges.
    declare -A reach=()
    for u in "${!units[@]}"; do
        declare -A seen=()
        stack=(${edges[$u]:-})
        while [ ${#stack[@]} -gt 0 ]; do
            v=${stack[-1]}
            unset 'stack[-1]'
            [ -n "${seen[$v]:-}" ] && continue
            seen[$v]=1
            stack+=(${edges[$v]:-})
        done
        reach[$u]=" ${!seen[*]} "
        unset seen
    done

    # The cycle of each unit: the units it reaches that reach it back.
    declare -A reported=()
    for u in "${!units[@]}"; do
        [ -n "${reported[$u]:-}" ] && continue
        cycle=("$u")
        for v in ${reach[$u]}; do
            [ "$v" != "$u" ] && [[ ${reach[$v]:-} == *" $u "* ]] && cycle+=("$v")
        done
        [ ${#cycle[@]} -gt 2 ] || continue
        for v in "${cycle[@]}"; do reported[$v]=1; done
        echo "src/$layer: an include cycle of ${#cycle[@]} units (at most two include each other): $(printf '%s\n' "${cycle[@]#src/}" | sort | tr '\n' ' ')"
        failures=$((failures + 1))
    done
    unset edges units reach reported
done

if [ $failures -gt 0 ]; then
    echo "check-include-cycles: $failures cycle(s) of more than two units" >&2
    exit 1
fi
echo "check-include-cycles: no cycle of more than two units in src/${layers[*]}"
