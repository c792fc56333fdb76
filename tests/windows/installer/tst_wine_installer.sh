#!/usr/bin/env bash
# The installer under wine, as a managed install runs it: silently (/S) into a new prefix.
# It puts the deploy folder's files, and nothing else but its uninstaller, into
# C:\Program Files\RZ8 Filoverføring, with a Start-menu entry and the uninstall key of
# Windows' list of programs. The installed window uploads the example to the clock on COM7
# as the Linux rz8-send does. The silent uninstall then leaves none of the program's files,
# its entry or its key: after a restart drive C: holds the files it held before the install.
#   tst_wine_installer.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR SETUP_EXE VERSION
. "$(dirname "$0")/../wine.sh"
setup=$3
version=$4
need_windows_programs rz8-filoverforing.exe
[ -f "$setup" ] || skip "$setup is missing (./run windows builds it)"
need_window_tools
[ "$(strings -el "$setup" | grep -A1 -x ProductVersion | tail -1)" = "$version" ] ||
    fail "$setup is not of version $version"
# Wine names the prefix's files in the locale's encoding: "ø" needs UTF-8.
export LC_ALL=C.UTF-8

product="RZ8 Filoverføring"
folder="$WINEPREFIX/drive_c/Program Files/$product"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RZ8 Filoverforing'

start_display
# A keyboard with an "ø" key: xdotool types a character the layout lacks by remapping a
# spare key for the moment, and wine under load reads that key after it is mapped back.
command -v setxkbmap >/dev/null || skip "setxkbmap is not installed"
setxkbmap -layout no || fail "no Norwegian keyboard layout (xkb-data)"
rz8_wine_start
# The files of the prefix's drive C:, as a sorted list.
prefix_files() {
    (cd "$WINEPREFIX/drive_c" && find . \( -type f -o -type l \) | sort)
}
prefix_files >"$tmp/before.files"

timed() {
    local started=$(date +%s%N) status=0
    "$@" || status=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))
    return "$status"
}
timed timeout 120 wine "$setup" /S || fail "the silent install: status $?"
install_ms=$elapsed

# The deploy folder's files, and the uninstaller. By name and size: strip stamps the time
# into each program and DLL, so two installs of one build differ in those bytes.
listing() {
    (cd "$1" && find . -type f -printf '%P %s\n' | sort)
}
listing "$deploy" >"$tmp/deploy.list"
listing "$folder" | grep -v '^uninstall\.exe ' >"$tmp/installed.list"
diff "$tmp/deploy.list" "$tmp/installed.list" >&2 ||
    fail "$folder does not hold what $deploy does (./run windows makes both)"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller in $folder"
[ -f "$shortcut" ] || fail "no Start-menu entry $shortcut"
strings -el "$shortcut" | grep -q 'rz8-filoverforing\.exe$' ||
    fail "the Start-menu entry does not start rz8-filoverforing.exe"

# The key as Windows' list of programs reads it (reg export writes UTF-16).
uninstall_key() {
    wine reg export "$key" "$(windows_path "$tmp/key.reg")" /y >/dev/null 2>&1 &&
        iconv -f UTF-16 -t UTF-8 "$tmp/key.reg" | tr -d '\r' | grep '^"' | grep -v '^"EstimatedSize"='
}
uninstall_key >"$tmp/key.txt" || fail "no uninstall key $key"
# As reg export writes it, in .reg's escapes.
sed "s/@VERSION@/$version/" >"$tmp/key.expected" <<'KEY'
"DisplayIcon"="C:\\Program Files\\RZ8 Filoverføring\\rz8-filoverforing.exe,0"
"DisplayName"="RZ8 Filoverføring"
"DisplayVersion"="@VERSION@"
"InstallLocation"="C:\\Program Files\\RZ8 Filoverføring"
"NoModify"=dword:00000001
"NoRepair"=dword:00000001
"Publisher"="Tavo Tid"
"QuietUninstallString"="\"C:\\Program Files\\RZ8 Filoverføring\\uninstall.exe\" /S"
"UninstallString"="\"C:\\Program Files\\RZ8 Filoverføring\\uninstall.exe\""
KEY
diff "$tmp/key.expected" "$tmp/key.txt" >&2 || fail "the uninstall key is not as expected"

# The installed window, started from Program Files, uploads the installed example (a path
# with "ø" typed into it) as the Linux program does the repository's.
start_window_yardstick
window_shot=$linux_build/screenshots/windows-installed.png
mkdir -p "$(dirname "$window_shot")"
start_window "$folder/rz8-filoverforing.exe"
upload_in_window 'C:\Program Files\RZ8 Filoverføring\examples\stevne.RZ7' COM7
# A running program's files are in use: an install over it gives up (status 2) rather than
# replace some of them, and the install stays as it was. The uninstaller asks the same.
status=0
timeout 120 wine "$setup" /S || status=$?
[ "$status" -eq 2 ] || window_failed "an install over the running window: status $status, not 2"
listing "$folder" | grep -v '^uninstall\.exe ' | diff "$tmp/installed.list" - >&2 ||
    window_failed "an install over the running window changed $folder"
quit_window
window_sent_as_linux

# The uninstaller copies itself to the temporary folder, starts the copy and returns: the
# copy has done its work when the prefix's last process has ended.
timed eval 'timeout 120 wine "$folder/uninstall.exe" /S && timeout 120 wineserver -w' ||
    fail "the silent uninstall: status $?"
uninstall_ms=$elapsed
# Its copy is deleted when Windows next starts, as it asked (MoveFileEx): so after a restart
# no file of the program is left.
timeout 120 wine wineboot -r >/dev/null 2>&1 || fail "wineboot -r: status $?"
timeout 120 wineserver -w 2>/dev/null || true
! uninstall_key >/dev/null || fail "the uninstall key is still there"
[ ! -e "$folder" ] || fail "$folder is still there: $(find "$folder" | head)"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
prefix_files >"$tmp/after.files"
diff "$tmp/before.files" "$tmp/after.files" >&2 || fail "the prefix's files differ from before"
echo "PASS: installed in $install_ms ms, the window sent $(wc -l <"$tmp/windows.bytes") bytes," \
    "uninstalled in $uninstall_ms ms"
