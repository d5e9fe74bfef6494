# Installs the Debian packages named in $@ when any is missing: as root
# directly, otherwise through sudo, otherwise prints the one apt-get line to
# run and stops. Sourced by play.sh and test.sh.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
    elif command -v sudo >/dev/null 2>&1; then
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
    else
        echo "Some packages are missing. Install them as root with:" >&2
        echo "  apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl1.2-compat-dev)
