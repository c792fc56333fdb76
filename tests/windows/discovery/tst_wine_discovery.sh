#!/usr/bin/env bash
# Port discovery on Windows under wine: the Windows test program tst_setupapi.exe, first
# against the tests' own SetupApi.dll (loaded in place of wine's), then once against wine's
# own, whose devices are whatever wine reports.
#   tst_wine_discovery.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR WINDOWS_BUILD_DIR
. "$(dirname "$0")/../wine.sh"
windows_build=$3
suite=$windows_build/tests/windows/discovery
need_windows_programs rz8-filoverforing.exe
[ -f "$suite/tst_setupapi.exe" ] ||
    skip "$suite/tst_setupapi.exe is missing (a Windows tree with RZ8_WINDOWS_TESTS=ON)"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
background_pids+=($!)
wait_for 30 test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$tmp/display")
rz8_wine_start

qt_bin=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$windows_build/CMakeCache.txt")/bin
export WINEPATH="$(windows_path "$qt_bin");$(windows_path "$deploy")"
# The window's test finds the platform plugin where the window finds it.
window=(-platformpluginpath "$(windows_path "$deploy")\\platforms")

# run PROGRAM FOLDER OVERRIDE [ARGUMENTS...]: the test program, copied into FOLDER, with
# SetupApi.dll loaded as OVERRIDE says; its report in FOLDER/PROGRAM.txt (under wine a
# test program's standard output is lost).
run() {
    local program=$1 folder=$2 override=$3
    shift 3
    mkdir -p "$folder"
    cp "$suite/$program.exe" "$folder/"
    WINEDLLOVERRIDES="mscoree,mshtml=;setupapi=$override" timeout -k 5 180 \
        wine "$folder/$program.exe" -o "$(windows_path "$folder/$program.txt"),txt" "$@" \
        </dev/null >"$folder/$program.out" 2>&1 ||
        { cat "$folder/$program.out" >&2; unix_text "$folder/$program.txt" >&2
          fail "$program in $folder"; }
}

# Native only: with no SetupApi.dll beside the program, loading it fails.
mkdir -p "$tmp/load" "$tmp/double"
cp -r "$suite/doubles" "$tmp/load/"
run tst_setupapi_load "$tmp/load" n
cp "$suite/doubles/full/setupapi.dll" "$tmp/double/"
run tst_setupapi "$tmp/double" n,b "${window[@]}"
run tst_setupapi "$tmp/wine" b "${window[@]}" winesOwnSetupApi
unix_text "$tmp/wine/tst_setupapi.txt" | grep -o "wine's own SetupApi.dll lists.*" || true
for report in "$tmp"/*/tst_setupapi*.txt; do
    echo "$(basename "$(dirname "$report")"): $(unix_text "$report" | grep '^Totals')"
done
