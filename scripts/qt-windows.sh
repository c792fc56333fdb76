#!/usr/bin/env bash
# Builds Qt for 64-bit Windows with mingw-w64 from Debian's own source of the
# Qt that the Linux build uses (whose moc, uic and rcc then serve as host
# tools), once per machine, into a cache outside the work tree.
#
#   scripts/qt-windows.sh           # build when missing; prints the prefix last
#   scripts/qt-windows.sh --prefix  # print the prefix of a complete build, or exit 1
#   scripts/qt-windows.sh --no-svg  # without Qt Svg (a different cache entry)
#
# The cache lives in /var/cache/rz8-qt-windows when run as root (as CI and the
# sessions here are), so a fresh clone on the same machine finds it; otherwise in
# ${XDG_CACHE_HOME:-~/.cache}/rz8-qt-windows. RZ8_QT_WINDOWS_CACHE overrides both.
# An entry is named <Qt version>-<hash of the options, compiler and toolchain
# file>; its stamp file is written last, and an entry without one is built anew.
# The build takes half an hour on 2 idle cores (80 min on a busy box): use nice.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOOLCHAIN=$REPO/cmake/mingw-w64.cmake
TRIPLE=x86_64-w64-mingw32
HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
STAMP_NAME=rz8-complete

mode=build
with_svg=1
for arg in "$@"; do
    case $arg in
        --prefix) mode=prefix ;;
        --no-svg) with_svg=0 ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "qt-windows.sh: unknown argument: $arg" >&2; exit 2 ;;
    esac
done

if [ -n "${RZ8_QT_WINDOWS_CACHE:-}" ]; then
    CACHE_ROOT=$RZ8_QT_WINDOWS_CACHE
elif [ "$(id -u)" -eq 0 ]; then
    CACHE_ROOT=/var/cache/rz8-qt-windows
else
    CACHE_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/rz8-qt-windows
fi

# Everything a build depends on, so that changing any of it selects a new entry.
# Features off: what the program does not use, and tablet events, whose Windows
# support needs a header that Debian's source leaves out. OpenGL stays on: the
# Windows platform plugin of this Qt does not build without it. Bundled zlib, so
# that a mingw zlib on one machine but not another makes no difference.
QTBASE_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DQT_HOST_PATH=/usr
    "-DQT_HOST_PATH_CMAKE_DIR=$HOST_CMAKE_DIR"
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_imageformat_jpeg=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF
)
MODULE_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
)
SOURCES=(qt6-base)
[ "$with_svg" -eq 1 ] && SOURCES+=(qt6-svg)

QT_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev qt6-base-dev-tools
    dpkg-dev xz-utils perl)

host_qt_version() {
    dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed -E 's/^[0-9]+://; s/[+~-].*//'
}

# Prints the cache entry's name, or fails when the compiler or host Qt is missing.
entry_name() {
    local qt gcc
    qt=$(host_qt_version) && [ -n "$qt" ] || return 1
    gcc=$("$TRIPLE-g++-posix" -dumpfullversion 2>/dev/null) || return 1
    local hash
    hash=$({
        echo "layout 1"
        echo "gcc $TRIPLE posix $gcc"
        echo "sources ${SOURCES[*]}"
        printf '%s\n' "${QTBASE_OPTIONS[@]}" "--" "${MODULE_OPTIONS[@]}"
        # Comments in the toolchain file do not change what is built.
        sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$TOOLCHAIN"
    } | sha256sum | cut -c1-12)
    echo "$qt-$hash"
}

if [ "$mode" = prefix ]; then
    entry=$(entry_name) || exit 1
    [ -f "$CACHE_ROOT/$entry/$STAMP_NAME" ] || exit 1
    echo "$CACHE_ROOT/$entry"
    exit 0
fi

# shellcheck source=scripts/ensure-packages.sh
source "$REPO/scripts/ensure-packages.sh"
ensure_packages "${QT_WINDOWS_PACKAGES[@]}"

QT_VERSION=$(host_qt_version)
ENTRY=$(entry_name)
PREFIX=$CACHE_ROOT/$ENTRY
WORK=$CACHE_ROOT/$ENTRY.work

if [ -f "$PREFIX/$STAMP_NAME" ]; then
    echo "Qt $QT_VERSION for Windows: complete in $PREFIX"
    echo "$PREFIX"
    exit 0
fi

mkdir -p "$CACHE_ROOT"
chmod 755 "$CACHE_ROOT"
# One build of an entry at a time; a second caller waits, then finds it complete.
exec 9>"$CACHE_ROOT/$ENTRY.lock"
if ! flock -n 9; then
    echo "Another build of $ENTRY is running; waiting for it."
    flock 9
fi
if [ -f "$PREFIX/$STAMP_NAME" ]; then
    echo "$PREFIX"
    exit 0
fi

started=$SECONDS
elapsed() {
    local s=$((SECONDS - started))
    printf '%dm %02ds' $((s / 60)) $((s % 60))
}

echo "Building Qt $QT_VERSION for Windows ($TRIPLE, posix threads) into $PREFIX"
rm -rf "$PREFIX" "$WORK"
mkdir -p "$WORK/apt/sources.list.d" "$WORK/apt/lists/partial" "$WORK/src"

# The source comes through a private apt configuration: the deb-src twin of the
# machine's Debian entries, with its own lists, so the machine's apt is untouched.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >"$WORK/apt/sources.list.d/debian-src.sources"
elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list \
        >"$WORK/apt/sources.list.d/debian-src.list"
else
    echo "qt-windows.sh: no Debian apt entry found to copy" >&2
    exit 1
fi
APT_OPTIONS=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$WORK/apt/sources.list.d"
    -o "Dir::State::Lists=$WORK/apt/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
)
# apt downloads as _apt when run as root; let it write where it downloads.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$WORK/apt/lists/partial" "$WORK/src"
fi
apt-get "${APT_OPTIONS[@]}" -qq update
for pkg in "${SOURCES[@]}"; do
    # The source of the host Qt's exact version when the archive still has it.
    pinned=
    if [ "$pkg" = qt6-base ]; then
        pinned=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
    fi
    (cd "$WORK/src" &&
        { { [ -n "$pinned" ] && apt-get "${APT_OPTIONS[@]}" -qq source --download-only "$pkg=$pinned"; } ||
            apt-get "${APT_OPTIONS[@]}" -qq source --download-only "$pkg"; }) || {
        echo "qt-windows.sh: could not download the source of $pkg" >&2
        [ "$pkg" = qt6-svg ] && echo "qt-windows.sh: --no-svg builds without Qt Svg" >&2
        exit 1
    }
    dsc=$(ls "$WORK/src/${pkg}"_*.dsc)
    version=$(sed -n 's/^Version: //p' "$dsc")
    upstream=$(echo "$version" | sed -E 's/^[0-9]+://; s/[+~-].*//')
    if [ "$upstream" != "$QT_VERSION" ]; then
        echo "qt-windows.sh: $pkg source is $version, the host Qt is $QT_VERSION" >&2
        exit 1
    fi
    echo "$pkg $version" >>"$WORK/versions"
done
for pkg in "${SOURCES[@]}"; do
    # Unpacked with Debian's patches applied, as Debian builds it.
    dpkg-source -q -x "$WORK/src/${pkg}"_*.dsc "$WORK/$pkg"
done
echo "Sources fetched and unpacked after $(elapsed)"

# The Qt build runs from a copy of the toolchain file inside the prefix, since
# Qt records its path and the work tree may be gone when the Qt is used.
mkdir -p "$PREFIX/share/rz8"
cp "$TOOLCHAIN" "$PREFIX/share/rz8/mingw-w64.cmake"
TC=$PREFIX/share/rz8/mingw-w64.cmake
JOBS=$(nproc)

cmake -S "$WORK/qt6-base" -B "$WORK/build-qtbase" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_INSTALL_PREFIX="$PREFIX" "${QTBASE_OPTIONS[@]}"
cmake --build "$WORK/build-qtbase" --parallel "$JOBS"
cmake --install "$WORK/build-qtbase"
echo "qtbase built and installed after $(elapsed)"

if [ "$with_svg" -eq 1 ]; then
    cmake -S "$WORK/qt6-svg" -B "$WORK/build-qtsvg" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" "${MODULE_OPTIONS[@]}"
    cmake --build "$WORK/build-qtsvg" --parallel "$JOBS"
    cmake --install "$WORK/build-qtsvg"
    echo "qtsvg built and installed after $(elapsed)"
fi

{
    echo "Qt $QT_VERSION for $TRIPLE (posix threads), built $(date -u +%Y-%m-%dT%H:%M:%SZ) in $(elapsed)"
    cat "$WORK/versions"
    echo "compiler: $("$TRIPLE-g++-posix" --version | head -1)"
    echo "qtbase options: ${QTBASE_OPTIONS[*]}"
    echo "module options: ${MODULE_OPTIONS[*]}"
} >"$PREFIX/share/rz8/build-info.txt"
rm -rf "$WORK"
# Written last: only now is the entry used.
cp "$PREFIX/share/rz8/build-info.txt" "$PREFIX/$STAMP_NAME"
echo "Qt $QT_VERSION for Windows built in $(elapsed) (wall time)"
echo "$PREFIX"
