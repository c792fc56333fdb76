#!/usr/bin/env bash
# Port discovery on Windows under wine: the Windows test programs tst_setupapi_load.exe and
# tst_setupapi.exe against the tests' own SetupApi.dll (loaded in place of wine's), the
# latter once more against wine's own, whose devices are whatever wine reports; then the
# window program with the double playing COM1 and an adapter on COM5, to which another
# process announces a new adapter. Its screenshots, before and after, are left in
# LINUX_BUILD_DIR/screenshots/windows-discovery-*.png.
#   tst_wine_discovery.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR WINDOWS_BUILD_DIR
. "$(dirname "$0")/../wine.sh"
windows_build=$3
suite=$windows_build/tests/windows/discovery
need_windows_programs rz8-filoverforing.exe
for program in tst_setupapi.exe tst_setupapi_load.exe rz8-device-arrival.exe; do
    [ -f "$suite/$program" ] ||
        skip "$suite/$program is missing (a Windows tree with RZ8_WINDOWS_TESTS=ON)"
done
use_windows_qt "$windows_build"
need_window_tools
start_display
rz8_wine_start

# The window's test finds the platform plugin where the window finds it.
plugin_args=(-platformpluginpath "$(windows_path "$deploy")\\platforms")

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
run tst_setupapi "$tmp/double" n,b "${plugin_args[@]}"
run tst_setupapi "$tmp/wine" b "${plugin_args[@]}" winesOwnSetupApi
unix_text "$tmp/wine/tst_setupapi.txt" | grep -o "wine's own SetupApi.dll lists.*" || true
for report in "$tmp"/*/tst_setupapi*.txt; do
    echo "$(basename "$(dirname "$report")"): $(unix_text "$report" | grep '^Totals')"
done

# The window itself, from a copy of the deploy folder with the double beside it.
cp -r "$deploy" "$tmp/app"
cp "$suite/doubles/full/setupapi.dll" "$suite/rz8-device-arrival.exe" "$tmp/app/"
class='{4d36e978-e325-11ce-bfc1-08002be10318}'
# adapter N: the double's line for an adapter on COMN.
adapter() {
    printf 'port COM%s \\\\?\\ftdibus#vid_0403+pid_6001+a900tst%sa#0000#%s\n' "$1" "$1" "$class"
}
{
    printf 'port COM1 \\\\?\\acpi#pnp0501#1#%s\n' "$class"
    adapter 5
} >"$tmp/devices.txt"
export RZ8_SETUPAPI_DEVICES=$(windows_path "$tmp/devices.txt")
export RZ8_SETUPAPI_LOG=$(windows_path "$tmp/setupapi.log")
export WINEDLLOVERRIDES="mscoree,mshtml=;setupapi=n,b"
window_shot=$linux_build/screenshots/windows-discovery-failed.png
mkdir -p "$(dirname "$window_shot")"
rm -f "$linux_build"/screenshots/windows-discovery-*.png
start_window "$tmp/app/rz8-filoverforing.exe"
runs() {
    grep -c 'SetupDiGetClassDevsA$' "$tmp/setupapi.log" 2>/dev/null || true
}
# Activations run discovery too: the count stands still for a second before the arrival.
last=
steady() {
    local now
    now=$(runs)
    [ "$now" = "$last" ] && [ "$now" -gt 0 ] && return 0
    last=$now
    sleep 1
    return 1
}
wait_for 30 steady || window_failed "discovery keeps running"
grab "$linux_build/screenshots/windows-discovery-start.png"
adapter 7 >>"$tmp/devices.txt"
WINEDLLOVERRIDES="mscoree,mshtml=" wine "$tmp/app/rz8-device-arrival.exe" port COM7 ||
    fail "rz8-device-arrival: status $?"
arrived() {
    [ "$(runs)" -gt "$last" ]
}
wait_for 30 arrived || window_failed "the arrival did not run discovery"
sleep 1
[ "$(runs)" -eq $((last + 1)) ] || window_failed "one arrival ran discovery $(($(runs) - last)) times"
grab "$linux_build/screenshots/windows-discovery-arrival.png"
quit_window
echo "PASS: the window ran discovery on an arrival from another process"
