#!/usr/bin/env bash
# rz8-fetch.exe under wine captures the virtual clock's sample hand-over through COM7 and
# decodes it; the Linux rz8-fetch does the same with a clock of its own. The capture logs
# are the same bytes, the CSV the same rows, and both clocks heard every answer.
#   tst_wine_fetch.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR
. "$(dirname "$0")/wine.sh"
need_windows_programs rz8-fetch.exe
rz8_wine_start

# Time for wine to start the program and open the port before the clock begins.
clock_options=(--sample-records --fetch-after 3000)
start_clock linux "${clock_options[@]}"
start_clock windows "${clock_options[@]}"
link_com COM7 windows

"$linux_fetch" capture "${clock_port[linux]}" --log "$tmp/linux.log" --silence 2 \
    >"$tmp/linux-capture.out" 2>&1 &
linux=$!
background_pids+=("$linux")
windows_log=$(windows_path "$tmp/work/windows.log")
status=0
timeout -k 5 120 wine "$deploy/rz8-fetch.exe" capture COM7 --log "$windows_log" --silence 2 \
    </dev/null >"$tmp/windows-capture.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/windows-capture.out" >&2; fail "capture: status $status"; }
wait "$linux" || { cat "$tmp/linux-capture.out" >&2; fail "Linux capture: status $?"; }
forget_pid "$linux"
stop_clock linux
stop_clock windows

# The hand-over's line of each summary: every item sent and answered.
linux_handover=$(clock_summary linux | grep '^hand-over: ')
windows_handover=$(clock_summary windows | grep '^hand-over: ')
[[ "$linux_handover" == *"(done)" ]] || fail "Linux: $linux_handover"
[ "$windows_handover" = "$linux_handover" ] ||
    { cat "$tmp/windows-capture.out" >&2; fail "Windows: $windows_handover"; }

[ -s "$tmp/linux.log" ] || fail "the Linux capture wrote no log"
cmp "$tmp/linux.log" "$tmp/work/windows.log" >&2 ||
    { od -c "$tmp/work/windows.log" | head -20 >&2; fail "the capture logs differ"; }

"$linux_fetch" decode "$tmp/linux.log" >"$tmp/linux.csv" 2>"$tmp/linux-decode.err" ||
    { cat "$tmp/linux-decode.err" >&2; fail "Linux decode: status $?"; }
status=0
timeout -k 5 60 wine "$deploy/rz8-fetch.exe" decode "$windows_log" \
    </dev/null >"$tmp/windows.csv" 2>"$tmp/windows-decode.err" || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/windows-decode.err" >&2; fail "decode: status $status"; }
# Byte for byte: the rows' CR LF is the format's, not a line end for the platform to add to.
if ! cmp "$tmp/linux.csv" "$tmp/windows.csv" >&2; then
    diff <(sed -n l "$tmp/linux.csv") <(sed -n l "$tmp/windows.csv") | head -8 >&2
    fail "the CSV differs from Linux's (< Linux, > Windows; \\r is CR, \$ the line end)"
fi
diff <(cat "$tmp/linux-decode.err") <(unix_text "$tmp/windows-decode.err") >&2 ||
    fail "decode's notes differ from Linux's"
echo "PASS: $(wc -l <"$tmp/linux.log") log lines, $(wc -l <"$tmp/linux.csv") CSV lines, as on Linux"
