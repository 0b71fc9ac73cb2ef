#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing, then configures and
# builds the tree with CMake and Ninja. scripts/play and scripts/test source it; it can also be run
# on its own. Arguments are build targets (default: everything).
#
#   NAGAR_BUILD_DIR   build folder; a relative path is taken from the repository root (default: build)
#   NAGAR_CMAKE_ARGS  extra arguments for the CMake configure step, split on whitespace
#   NAGAR_JOBS        parallel compile jobs (default: the number of processors)
#
# When nothing is missing it costs one dpkg-query call and a no-op build.

nagar_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
nagar_packages_file="$nagar_root/scripts/packages.txt"

nagar_fail() {
    echo "nagar setup: $*" >&2
    return 1
}

# Prints the package names in FILE, one a line, without comments and blank lines.
nagar_listed_packages() {
    local file="$1" line number=0
    local -a words
    [[ -r "$file" ]] || nagar_fail "cannot read the package list $file" || return 1
    while IFS= read -r line || [[ -n "$line" ]]; do
        number=$((number + 1))
        read -r -a words <<<"${line%%#*}"
        ((${#words[@]} == 0)) && continue
        # One Debian package name a line; anything else is a typo we would rather hear about.
        if ((${#words[@]} != 1)) || [[ ! "${words[0]}" =~ ^[a-z0-9][a-z0-9+.-]+$ ]]; then
            nagar_fail "$file:$number: expected one package name, got '$line'" || return 1
        fi
        echo "${words[0]}"
    done <"$file"
}

# Prints those of the given packages that are not installed, one a line.
nagar_missing_packages() {
    local status package
    command -v dpkg-query >/dev/null ||
        nagar_fail "dpkg-query not found: the build expects Debian 12 and its packages" || return 1
    (($# == 0)) && return 0
    # One query for all of them; dpkg-query leaves out (and complains about) unknown names, which
    # then count as missing, as do removed packages that left their configuration behind.
    status="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)"
    for package in "$@"; do
        grep -qxF "$package installed" <<<"$status" || echo "$package"
    done
}

# Installs exactly the given packages with apt-get, through sudo when not root.
nagar_install_packages() {
    local -a asRoot=()
    (($# == 0)) && return 0
    if [[ "$(id -u)" != 0 ]]; then
        command -v sudo >/dev/null ||
            nagar_fail "these packages are missing: $*
Install them as root:  apt-get install --no-install-recommends $*
(or install sudo and run this again)" || return 1
        asRoot=(sudo)
    fi
    echo "nagar setup: installing missing packages: $*" >&2
    "${asRoot[@]}" apt-get update || nagar_fail "apt-get update failed" || return 1
    "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" ||
        nagar_fail "apt-get install failed for: $*" || return 1
}

# Makes sure every listed package is installed.
nagar_ensure_packages() {
    local listedText missingText
    local -a listed=() missing=()
    listedText="$(nagar_listed_packages "$nagar_packages_file")" || return 1
    [[ -n "$listedText" ]] && mapfile -t listed <<<"$listedText"
    missingText="$(nagar_missing_packages "${listed[@]}")" || return 1
    [[ -n "$missingText" ]] && mapfile -t missing <<<"$missingText"
    ((${#missing[@]} == 0)) && return 0
    nagar_install_packages "${missing[@]}" || return 1
    missingText="$(nagar_missing_packages "${missing[@]}")" || return 1
    [[ -z "$missingText" ]] || nagar_fail "still missing after apt-get install: ${missingText//$'\n'/ }" ||
        return 1
}

# Configures (when needed) and builds the given targets, or everything. Sets nagar_build_dir.
nagar_build() {
    local -a extraArgs=() firstTime=() targets=()
    local quiet=1
    nagar_build_dir="${NAGAR_BUILD_DIR:-build}"
    [[ "$nagar_build_dir" == /* ]] || nagar_build_dir="$nagar_root/$nagar_build_dir"
    read -r -a extraArgs <<<"${NAGAR_CMAKE_ARGS:-}"
    # The generator and the default build type are only chosen for a new build folder, so an
    # existing one keeps what it was made with; NAGAR_CMAKE_ARGS comes last and wins. CMake's
    # progress is shown the first time only; warnings and errors always (they go to stderr).
    if [[ ! -f "$nagar_build_dir/CMakeCache.txt" ]]; then
        firstTime=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
        quiet=0
    fi
    # Not ">/dev/stdout": reopening it truncates a log file that stdout is redirected to.
    if ((quiet)); then
        cmake -S "$nagar_root" -B "$nagar_build_dir" "${extraArgs[@]}" >/dev/null
    else
        cmake -S "$nagar_root" -B "$nagar_build_dir" "${firstTime[@]}" "${extraArgs[@]}"
    fi || nagar_fail "CMake could not configure $nagar_build_dir (messages above)" || return 1
    (($# > 0)) && targets=(--target "$@")
    cmake --build "$nagar_build_dir" --parallel "${NAGAR_JOBS:-$(nproc)}" "${targets[@]}" ||
        nagar_fail "the build failed (messages above)" || return 1
}

nagar_setup() {
    nagar_ensure_packages && nagar_build "$@"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -euo pipefail
    nagar_setup "$@"
fi
