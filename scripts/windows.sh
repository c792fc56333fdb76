#!/usr/bin/env bash
# Cross-builds the programs for 64-bit Windows and lays them out to be copied to a Windows
# machine that has nothing else installed:
#   scripts/windows.sh    (./run windows) writes build-windows/deploy/ and the installer
#                         build-windows/rz8-filoverforing-setup.exe made of it
# With RZ8_WINDOWS_TESTS=ON (./test) it also builds the Windows test programs that the wine
# tests run (tests/windows); they stay in build-windows and are never deployed.
# The first run on a machine builds Qt for Windows into a cache (scripts/qt-windows.sh,
# about half an hour on 2 cores); later runs and fresh clones find it there.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages "${WINDOWS_PACKAGES[@]}"

# The mirror here serves no source for Qt Svg: the programs do without it (app/Pictures.h).
scripts/qt-windows.sh --no-svg
QT=$(scripts/qt-windows.sh --no-svg --prefix)
# Through the compiler cache where there is one, keyed as ./test keys it.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# The programs only, in a tree of their own beside the Linux ones.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${launcher[@]}" \
    -DCMAKE_PREFIX_PATH="$QT" -DCMAKE_BUILD_TYPE=Release \
    -DRZ8_WINDOWS_TESTS="${RZ8_WINDOWS_TESTS:-OFF}" >/dev/null
cmake --build build-windows -j "$(nproc)"
# Laid out anew, so nothing of an earlier build lingers among the DLLs.
rm -rf build-windows/deploy
cmake --install build-windows --prefix build-windows/deploy --strip >/dev/null
echo "Built build-windows/deploy/: $(find build-windows/deploy -type f | wc -l) files," \
    "$(du -sh build-windows/deploy | cut -f1)"
ls build-windows/deploy/*.exe
# The installer, of the same install (packaging/windows); makensis says only what is wrong.
cmake --build build-windows --target installer
