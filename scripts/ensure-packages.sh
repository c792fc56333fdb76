# Sourced by ./run and ./test: installs the Debian packages named in
# $@ that are missing. Needs root for apt-get; otherwise says what to install.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# help2man writes the manual pages from the programs' --help; locales has the source of
# the Norwegian locale it needs for theirs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
    libgl-dev libudev-dev fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
    help2man locales)
# The hot-plug test plays udev's announcements with umockdev; the fuzz targets need clang;
# the install test checks the desktop entry; the package test builds the package (see
# below) and runs lintian on it.
TEST_PACKAGES=(ccache umockdev libumockdev-dev clang-14 libclang-rt-14-dev desktop-file-utils
    lintian dpkg-dev file)
# cpack's Debian generator: dpkg-shlibdeps for Depends, file to find the programs.
PACKAGE_PACKAGES=(dpkg-dev file)
# The Windows build (scripts/windows.sh): mingw-w64 and the Linux Qt's tools, which build Qt
# for Windows too (scripts/qt-windows.sh); librsvg renders the pictures, which that Qt cannot,
# and ImageMagick makes the program's icon of them; Qt's Norwegian translations are shipped;
# NSIS makes the installer.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
    librsvg2-bin imagemagick qt6-translations-l10n nsis)
# The wine tests (tests/windows): wine runs the Windows programs, Xvfb and xdotool the
# window, ImageMagick takes its screenshots; setxkbmap gives the display a Norwegian keyboard.
WINE_TEST_PACKAGES=(wine wine64 xvfb xdotool imagemagick x11-xkb-utils xkb-data)
