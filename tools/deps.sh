# Installs the Debian packages the build needs, only those that are absent.
# Sourced by test.sh and run.sh.

# Installs those of the given packages that are absent; fails when apt-get does.
zk_apt_install() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# The packages every build needs, and any given ones.
zk_install_missing() {
    zk_apt_install cmake ninja-build g++ pkg-config libsqlite3-dev zlib1g-dev liblua5.1-0-dev \
                   libssl-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev \
                   icu-devtools libtorrent-rasterbar-dev "$@"
}

# Packages only some checks need: what cannot be installed is reported, and the
# checks that need it are skipped.
zk_try_install() {
    zk_apt_install "$@" || echo "could not install $*: the checks that need them are skipped"
}
