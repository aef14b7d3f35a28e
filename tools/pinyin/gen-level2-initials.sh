#!/usr/bin/env bash
# Writes the level-2 pinyin initial table to standard output: 3008 bytes, one per
# level-2 GB2312 character in code order (0xD8A1 first, 0xF7FE last), each the
# upper-case first letter of the character's pinyin reading as ICU's Han-Latin
# transliteration (uconv, package icu-devtools) gives it, or "[" where it gives
# none. The first 16 bytes are then overlaid with the kernel's own values: ICU
# reads the strokes 丨 and 丿 (bytes 13 and 15) as G and P, the kernel has none.
#
# The checked-in table beside this script is its output, never edited by hand:
#   tools/pinyin/gen-level2-initials.sh > tools/pinyin/level2-initials.txt
set -euo pipefail
export LC_ALL=C

command -v uconv >/dev/null || { echo "gen-level2-initials: uconv is missing (apt-get install icu-devtools)" >&2; exit 2; }

readonly overlay='CJWGNSPGCGNE[Y[B'

# One character a line: areas 56 to 87, positions 1 to 94.
chars() {
    local area pos
    for ((area = 0xD8; area <= 0xF7; area++)); do
        for ((pos = 0xA1; pos <= 0xFE; pos++)); do
            printf "\\x$(printf %02x $area)\\x$(printf %02x $pos)\n"
        done
    done
}

table=$(chars | iconv -f GB2312 -t UTF-8 | uconv -f utf-8 -t utf-8 -x 'Han-Latin; Latin-ASCII' |
    awk '{ c = toupper(substr($0, 1, 1)); printf "%s", (c ~ /^[A-Z]$/) ? c : "[" } END { print "" }')

[ ${#table} -eq 3008 ] || { echo "gen-level2-initials: ${#table} entries, not 3008" >&2; exit 1; }
printf '%s' "${overlay}${table:${#overlay}}"
