# Installs the Debian packages named in $@ when any is missing: as root
# directly; through sudo when the user may use it (without a password, or
# with one typed at a terminal); otherwise prints the one apt-get line to run
# and stops. Sourced by play.sh and test.sh.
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
        return
    fi
    if command -v sudo >/dev/null 2>&1; then
        # sudo -n never asks: it succeeds when no password is needed. Asking
        # for one only makes sense where someone can type it.
        if sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; then
            sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
            return
        fi
    fi
    echo "Some packages are missing. Install them as root with:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
}

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl1.2-compat-dev zlib1g-dev libenet-dev)
# The web page (web.sh): Debian's Emscripten.
WEB_PACKAGES=(emscripten)
