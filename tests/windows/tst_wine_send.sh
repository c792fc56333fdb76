#!/usr/bin/env bash
# rz8-send.exe under wine against the virtual clock behind COM7, beside the Linux rz8-send
# against a clock of the same kind: the clocks receive the same bytes, and the two programs
# end with the same status and say the same.
#   tst_wine_send.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR
. "$(dirname "$0")/wine.sh"
need_windows_programs rz8-send.exe
rz8_wine_start

# name | status | clock options ("-": no clock; the Windows port COM9 is not linked)
cases="ok|0|
paced|0|--pace
nak-once|0|--nak 1
silent|1|--silent-from 0
no-port|1|-"

# Port names and the elapsed time are the only differences allowed in what they print.
normalise() {
    unix_text "$1" | sed -E "s#$2#PORT#g; s/[0-9]+,[0-9]+ s\b/T s/g"
}

report() {
    echo "--- $name: Windows stdout:" >&2
    cat "$tmp/windows-$name.stdout" >&2
    echo "--- Windows stderr:" >&2
    cat "$tmp/windows-$name.stderr" >&2
    echo "--- Linux stderr:" >&2
    cat "$tmp/linux-$name.stderr" >&2
    fail "$name: $*"
}

checked=0
# The cases come on fd 3: wine reads its standard input.
while IFS='|' read -r -u 3 name expected options; do
    read -r -a clock_options <<<"$options"
    if [ "$options" = "-" ]; then
        linux_port=$tmp/no-such-port
        windows_port=COM9
    else
        start_clock "linux-$name" "${clock_options[@]}"
        start_clock "windows-$name" "${clock_options[@]}"
        link_com COM7 "windows-$name"
        linux_port=${clock_port[linux-$name]}
        windows_port=COM7
    fi
    # Side by side: the silent clock makes each wait out its time limit.
    timeout -k 5 120 "$linux_send" "$example" "$linux_port" \
        >"$tmp/linux-$name.stdout" 2>"$tmp/linux-$name.stderr" &
    linux=$!
    background_pids+=("$linux")
    windows_status=0
    timeout -k 5 120 wine "$deploy/rz8-send.exe" "$(windows_path "$example")" "$windows_port" \
        </dev/null >"$tmp/windows-$name.stdout" 2>"$tmp/windows-$name.stderr" || windows_status=$?
    linux_status=0
    wait "$linux" || linux_status=$?
    forget_pid "$linux"
    if [ "$options" != "-" ]; then
        stop_clock "linux-$name"
        stop_clock "windows-$name"
    fi
    [ "$linux_status" = "$expected" ] || report "Linux rz8-send: status $linux_status"
    [ "$windows_status" = "$expected" ] ||
        report "rz8-send.exe: status $windows_status, expected $expected"
    if [ "$options" != "-" ]; then
        same_bytes "linux-$name" "windows-$name" || report "the clocks received other bytes"
    fi
    for stream in stdout stderr; do
        if ! diff <(normalise "$tmp/linux-$name.$stream" "$linux_port") \
            <(normalise "$tmp/windows-$name.$stream" "$windows_port") >"$tmp/diff" 2>&1; then
            cat "$tmp/diff" >&2
            report "the $stream differs from Linux's (< Linux, > Windows)"
        fi
    done
    echo "ok: $name, status $windows_status, $(wc -l <"$tmp/windows-$name.stderr") error line(s)"
    checked=$((checked + 1))
done 3<<<"$cases"

# The message the user reads for a port that is not there, whatever Linux says for its own.
grep -qx 'rz8-send: Unable to open com port (win error code: 2)' \
    <(unix_text "$tmp/windows-no-port.stderr") || fail "no-port: not the expected message"
echo "PASS: $checked cases; rz8-send.exe matches rz8-send"
