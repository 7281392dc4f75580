# What the project's scripts share. Sourcing this file moves to the root of the checkout.

set -euo pipefail

CALLER_DIR=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/.."

JOBS=${JOBS:-$(nproc)}

# Everything that the native build needs.
NATIVE_PACKAGES=(g++ cmake ninja-build ccache python3 libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
                 espeak-ng)

step() { printf '\n== %s\n' "$*"; }

fail() {
    printf '%s: %s\n' "$(basename "$0")" "$*" >&2
    exit 1
}

# quietly COMMAND...: prints a command's output only if it fails, and keeps it in $QUIET_LOG.
QUIET_LOG=build/$(basename "$0").log
quietly() {
    "$@" >"$QUIET_LOG" 2>&1 || {
        cat "$QUIET_LOG"
        fail "failed: $*"
    }
}

# need_packages NAME...: installs those of the Debian packages that are missing.
need_packages() {
    local package missing=() as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    step "Installing ${missing[*]}"
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        fail "cannot install these packages; please install them and try again: ${missing[*]}"
}

# build PRESET [TARGET...]: configures a preset and builds it, or only the given targets.
build() {
    local preset=$1
    shift
    step "Building $preset $*"
    cmake --preset "$preset" --no-warn-unused-cli >/dev/null
    ninja -C "build/$preset" -j "$JOBS" --quiet "$@"
}

# run_suite PRESET [CTEST OPTION...]: runs the tests and prints the failures and the totals.
run_suite() {
    local preset=$1
    shift
    step "Testing $preset"
    ctest --preset "$preset" -j "$JOBS" "$@" | grep -vE '^ +Start +[0-9]+:| Passed +[0-9.]+ sec$'
}
