# Installs the Debian packages the build needs, only those that are absent.
# Sourced by test.sh and run.sh.
zk_install_missing() {
    local wanted=(cmake ninja-build g++ pkg-config libsqlite3-dev zlib1g-dev liblua5.1-0-dev
                  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev "$@")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
