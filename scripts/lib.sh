# Shared by the two set-up commands: installs missing Debian packages and
# builds the project.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the program needs to build and to run (XCB: the window manager is
# asked to move a window by its caption bar; the benchmarks wait on it too).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
                qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
                libicu-dev libhwy-dev zlib1g-dev libxcb1-dev fonts-wine fonts-dejavu-core)
# What the tests need besides: an X server, a window manager and tools that
# press keys and read windows, iconv for fixtures, the desktop-file and
# AppStream validators, dpkg-shlibdeps and dpkg-parsechangelog for the
# package, lintian to hold it to Debian policy and man to find its manual
# page once installed, clang for the fuzzers, setfacl and getfacl for files with ACLs, a
# legacy Russian locale with the C library's Russian messages, libSM and
# libICE for the session manager the tests run, xclip to see the clipboards
# from another program, Qt's private headers to switch accessibility on
# without a screen reader, weston with Qt's Wayland platform to run the
# program under a Wayland compositor, and a session bus with the
# accessibility bus and its Python client to read the program as a screen
# reader does.
TEST_PACKAGES=(xvfb xauth x11-utils x11-xkb-utils xdotool wmctrl openbox libc-bin
               desktop-file-utils appstream dpkg-dev lintian man-db clang libclang-rt-14-dev
               acl locales libc-l10n libsm-dev libice-dev xclip qt6-base-private-dev
               weston qt6-wayland dbus-daemon dbus-bin at-spi2-core python3-pyatspi)

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
