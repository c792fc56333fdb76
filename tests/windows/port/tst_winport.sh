#!/usr/bin/env bash
# tst_winport.exe under wine: the port component against virtual clocks whose control
# channels the test program scripts between its cases.
#   tst_winport.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR WINDOWS_BUILD_DIR [TEST ARGUMENTS...]
. "$(dirname "$0")/../wine.sh"
windows_build=$3
exe=$windows_build/tests/windows/port/tst_winport.exe
need_windows_programs
[ -f "$exe" ] || skip "$exe is missing (a Windows tree with RZ8_WINDOWS_TESTS builds it)"
use_windows_qt "$windows_build"
rz8_wine_start

# COM port | clock options (see tst_winport.cpp for what each port is for)
clocks="COM7|
COM8|--pace
COM5|
COM6|"
start_controlled_clocks "$clocks"
# A port another program holds: wine lets a second program open a COM port, so a sysfs file
# that may not be opened for writing stands in, refused with the same error (as root).
if [ "$(id -u)" = 0 ]; then
    ln -sfn /sys/kernel/notes "$WINEPREFIX/dosdevices/com10"
    export RZ8_HELD_PORT=COM10
fi

# Qt Test without a console writes to the debugger unless told a file; it flushes each line.
status=0
timeout -k 5 240 wine "$exe" -o "$(windows_path "$tmp/result.txt"),txt" "${@:4}" \
    </dev/null || status=$?
[ ! -f "$tmp/result.txt" ] || unix_text "$tmp/result.txt"
while IFS='|' read -r port options; do
    stop_clock "$port"
done <<<"$clocks"
if [ "$status" -ne 0 ]; then
    for port in COM7 COM8; do
        echo "--- clock on $port:" >&2
        tail -40 "$tmp/$port.hex" >&2
    done
fi
exit "$status"
