#!/usr/bin/env bash
# Refuses #include lines that break the layering of the tree. Prints each one as
# file:line and exits non-zero if there is any.
#
#   src/<layer>   its own layer and the layers below it, in the folder order of the
#                 top CMakeLists.txt; the libraries' contract headers (libs/*/include).
#   tests         (*_test.cpp, *TestSupport.h) also the helpers in testing/, each of
#                 which counts as the highest layer it reaches, and test-control headers.
#   testing/      any layer and any contract header.
#   libs/<name>   its own files and src/platform: a library never sees the kernel.
#   bench/ fuzz/ examples/ host/ tests/   anything; shipped programs no test helper.
#   OS headers    (POSIX, Linux, dlopen, iconv) only in src/platform and libs/, tests
#                 included: a test that needs the OS gets it through os::.
#   rooms         inside a layer, the floors of its subfolders in tools/rooms.txt;
#                 a room with a reach line there includes no layer above its reach.
#   header names  no two headers of the tree share a base name.
#   cycles        no include cycle of more than two units in a layer with an
#                 acyclic line in tools/rooms.txt (tools/check-include-cycles.sh).
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

# A room listed on its own (src/kernel/speed) is no layer: it ranks as its layer.
mapfile -t layers < <(sed -n '/^foreach(dir /,/)/p' CMakeLists.txt | grep -oE 'src/[a-z_/]+' |
    awk -F/ 'NF == 2 { print $2 }')
[ ${#layers[@]} -gt 0 ] || { echo "check-layers: no src/ folders listed in CMakeLists.txt" >&2; exit 2; }
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

# Headers only tests may include: the helpers and the engine's test-control API.
is_test_only() { [[ $1 == testing/* || $1 == libs/*/include/*_control.h ]]; }
is_test_file() { [[ $1 == *_test.cpp || $1 == *TestSupport.h || $1 == tests/* ]]; }
os_header='^((sys|linux|asm|bits|gnu|net|netinet|arpa)/.*|(unistd|pthread|dlfcn|link|iconv|fcntl|signal|dirent|poll|sched|semaphore|spawn|termios|syslog|pwd|grp|glob|fnmatch|ftw|libgen|netdb|strings|mqueue|aio|utime|wordexp|execinfo|malloc|features|elf|langinfo|ucontext|regex|err|error|getopt)\.h)$'

# Sets target to the tree path an include names, or to nothing for a header from
# outside the tree. Sets no subshell: the check runs over every include.
resolve() {
    local from=$1 path=$2 quoted=$3 c
    local candidates=(src/"$path" "$path" libs/*/include/"$path" libs/*/"$path")
    if [ "$quoted" = 1 ]; then candidates=("${from%/*}/$path" "${candidates[@]}"); fi
    target=
    for c in "${candidates[@]}"; do
        if [ -f "$c" ]; then
            while [[ $c =~ ^(.*/)?[^/]+/\.\./(.*)$ ]]; do c=${BASH_REMATCH[1]}${BASH_REMATCH[2]}; done
            c=${c//\/.\//\/}
            target=${c#./}
            return
        fi
    done
}

# Sets area to src:<layer>, testing, contract:<lib>, lib:<lib> or top.
area_of() {
    local d
    case $1 in
        src/*) d=${1#src/}; area="src:${d%%/*}" ;;
        testing/*) area=testing ;;
        libs/*/include/*) d=${1#libs/}; area="contract:${d%%/*}" ;;
        libs/*) d=${1#libs/}; area="lib:${d%%/*}" ;;
        *) area=top ;;
    esac
}

# The rooms of each layer (tools/rooms.txt): floor numbers, the layers that have
# them, the arrows allowed against them, and the highest layer a room reaches.
declare -A floor roomed allowed reach
n=0
while read -r kind a b; do
    case $kind in
        floor) n=$((n + 1)); roomed[$a]=1; for r in $b; do floor[$a/$r]=$n; done ;;
        allow) allowed["$a>${b%% *}"]=1 ;;
        reach) reach[$a]=${b%% *} ;;
        acyclic) ;;
        '') ;;
        *) echo "check-layers: tools/rooms.txt: unknown line '$kind $a $b'" >&2; exit 2 ;;
    esac
done < <(sed 's/#.*//' tools/rooms.txt)

# Sets room to the room of a file of src/<layer>/: its first subfolder, or "."
# for a file of the layer's own folder.
room_of() {
    local d=${1#src/*/}
    if [[ $d == */* ]]; then room=${d%%/*}; else room=.; fi
}
room_name() { if [ "$2" = . ]; then echo "src/$1"; else echo "src/$1/$2"; fi; }

source tools/sources.sh
mapfile -t files < <(zk_sources)

# Every include once, as: file line quoted path target.
edges=()
for f in "${files[@]}"; do
    while IFS=: read -r line text; do
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([<\"])([^>\"]+) ]] || continue
        quoted=0; [ "${BASH_REMATCH[1]}" = '"' ] && quoted=1
        path=${BASH_REMATCH[2]}
        resolve "$f" "$path" $quoted
        edges+=("$f|$line|$quoted|$path|$target")
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$f" || true)
done

# A helper in testing/ (header and source together) ranks as the highest layer it
# reaches, directly or through other helpers.
declare -A helper
changed=1
while [ $changed = 1 ]; do
    changed=0
    for e in "${edges[@]}"; do
        IFS='|' read -r f _ _ _ t <<<"$e"
        [[ $f == testing/* && -n $t ]] || continue
        area_of "$t"
        case $area in
            src:*) r=${rank[${area#src:}]:--1} ;;
            testing) r=${helper[${t%.*}]:--1} ;;
            *) continue ;;
        esac
        u=${f%.*}
        if [ "$r" -gt "${helper[$u]:--1}" ]; then helper[$u]=$r; changed=1; fi
    done
done

failures=0
fail() { echo "$1:$2: $3"; failures=$((failures + 1)); }

# An include between two rooms of one layer: from a lower floor to a higher one
# (tests excepted) or between two rooms of one floor, unless allowed.
check_rooms() {
    local f=$1 line=$2 shown=$3 layer=$4 t=$5 from_room to_room a b
    room_of "$f"; from_room=$room
    room_of "$t"; to_room=$room
    [ "$from_room" != "$to_room" ] || return 0
    a=${floor[$layer/$from_room]:-}
    b=${floor[$layer/$to_room]:-}
    if [ -z "$a" ]; then
        fail "$f" "$line" "$(room_name "$layer" "$from_room") is no room of tools/rooms.txt"
    elif [ -z "$b" ]; then
        fail "$f" "$line" "$shown: $(room_name "$layer" "$to_room") is no room of tools/rooms.txt"
    elif [ -n "${allowed["$layer/$from_room>$layer/$to_room"]:-}" ]; then
        return 0
    elif [ "$b" -eq "$a" ]; then
        fail "$f" "$line" "$shown is in $(room_name "$layer" "$to_room"), beside $(room_name "$layer" "$from_room") on its floor: the rooms of one floor never include each other"
    elif [ "$b" -gt "$a" ] && ! is_test_file "$f"; then
        fail "$f" "$line" "$shown is in $(room_name "$layer" "$to_room"), a floor above $(room_name "$layer" "$from_room") (tools/rooms.txt)"
    fi
}

# No two headers share a base name: an interface header is named *Interfaces.h
# beside its implementation's header.
declare -A header_at
for f in "${files[@]}"; do
    [[ $f == *.h || $f == *.hpp ]] || continue
    b=${f##*/}
    if [ -n "${header_at[$b]:-}" ]; then
        fail "$f" 1 "header name $b is also that of ${header_at[$b]}: no two headers share a name (an interface header is *Interfaces.h)"
    else
        header_at[$b]=$f
    fi
done

# An include from a room with a reach line of a layer above that reach (its own
# layer is the floors' business).
check_reach() {
    local f=$1 line=$2 shown=$3 layer=$4 other=$5 limit
    [ "$other" != "$layer" ] || return 0
    room_of "$f"
    limit=${reach[$layer/$room]:-}
    [ -n "$limit" ] || return 0
    [ -n "${rank[$limit]:-}" ] || { fail "$f" "$line" "reach src/$limit of $(room_name "$layer" "$room") is no layer of CMakeLists.txt"; return 0; }
    [ "${rank[$other]}" -le "${rank[$limit]}" ] ||
        fail "$f" "$line" "$shown is in src/$other, above src/$limit, the highest layer $(room_name "$layer" "$room") reaches (tools/rooms.txt)"
}

for e in "${edges[@]}"; do
    IFS='|' read -r f line quoted path t <<<"$e"
    area_of "$f"
    from=$area
    shown="\"$path\""; [ "$quoted" = 0 ] && shown="<$path>"
    if [ -z "$t" ]; then
        if [ "$quoted" = 1 ]; then
            fail "$f" "$line" "$shown is no file of the tree"
        elif [[ $path =~ $os_header && $from != src:platform && $from != lib:* && $from != contract:* ]]; then
            fail "$f" "$line" "$shown is an OS header: only src/platform calls the OS (use os::)"
        fi
        continue
    fi
    area_of "$t"
    to=$area
    if is_test_only "$t" && ! is_test_file "$f" && [[ $from != testing && $from != lib:* ]] &&
        [[ $f != bench/* && $f != fuzz/* ]]; then
        fail "$f" "$line" "$shown is for tests only"
        continue
    fi
    case $from in
        src:*)
            layer=${from#src:}
            [ -n "${rank[$layer]:-}" ] || { fail "$f" "$line" "src/$layer is no layer of CMakeLists.txt"; continue; }
            case $to in
                src:*)
                    other=${to#src:}
                    if [ -z "${rank[$other]:-}" ]; then
                        fail "$f" "$line" "src/$other is no layer of CMakeLists.txt"
                        continue
                    fi
                    check_reach "$f" "$line" "$shown" "$layer" "$other"
                    if [ "${rank[$other]}" -gt "${rank[$layer]}" ]; then
                        fail "$f" "$line" "$shown is in src/$other, a layer above src/$layer"
                    elif [ "$other" = "$layer" ] && [ -n "${roomed[$layer]:-}" ]; then
                        check_rooms "$f" "$line" "$shown" "$layer" "$t"
                    fi ;;
                testing)
                    r=${helper[${t%.*}]:--1}
                    [ "$r" -le "${rank[$layer]}" ] ||
                        fail "$f" "$line" "$shown reaches src/${layers[$r]}, a layer above src/$layer"
                    [ "$r" -lt 0 ] || check_reach "$f" "$line" "$shown" "$layer" "${layers[$r]}" ;;
                contract:*) ;;
                lib:*) fail "$f" "$line" "$shown is inside ${t%/*}/: use the library's include/ header" ;;
                top) fail "$f" "$line" "$shown is outside the layers" ;;
            esac ;;
        testing)
            [[ $to == src:* || $to == testing || $to == contract:* ]] ||
                fail "$f" "$line" "$shown: test helpers include only src/, testing/ and libs/*/include" ;;
        lib:* | contract:*)
            lib=${from#*:}
            if [[ $to == src:* ]]; then
                [ "$to" = "src:${layers[0]}" ] ||
                    fail "$f" "$line" "$shown: a library uses only src/${layers[0]} of the kernel"
            elif [[ $from == contract:* && $to != "contract:$lib" ]]; then
                fail "$f" "$line" "$shown: a contract header includes only its own include/ folder and src/${layers[0]}"
            elif [[ $to != "lib:$lib" && $to != "contract:$lib" ]]; then
                fail "$f" "$line" "$shown belongs to another library"
            fi ;;
    esac
done

# No include cycle of more than two units in the layers tools/rooms.txt names.
mapfile -t acyclic < <(sed 's/#.*//' tools/rooms.txt | awk '$1 == "acyclic" { print $2 }')
if [ ${#acyclic[@]} -gt 0 ]; then
    while read -r cycle; do
        fail "${cycle%%:*}" 1 "${cycle#*: }"
    done < <(tools/check-include-cycles.sh "${acyclic[@]}" 2>/dev/null | grep -v '^check-include-cycles:' || true)
fi

if [ $failures -gt 0 ]; then
    echo "check-layers: $failures include(s) or header name(s) break the layering" >&2
    exit 1
fi
echo "check-layers: ${#files[@]} files, layers ${layers[*]}, rooms of ${!roomed[*]}"
