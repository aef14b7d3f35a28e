# zk_sources: prints the C and C++ files of the tree, one a line: those git tracks
# and new ones it does not ignore, so a file not yet added is checked too.
# Sourced by the check scripts, run from the top folder.
zk_sources() {
    git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' |
        sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done
}
