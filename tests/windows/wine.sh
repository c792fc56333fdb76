# Sourced by the wine tests: a fresh wine prefix in a temporary folder, virtual clocks on
# pseudo-terminals linked as COM ports, and the Linux programs the Windows ones are held to.
#   . wine.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR  (then rz8_wine_start)
set -euo pipefail

linux_build=$1
deploy=$2
clock_program=$linux_build/tools/rz8-virtual-clock
linux_send=$linux_build/cli/rz8-send
linux_fetch=$linux_build/cli/rz8-fetch
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
example=$source_dir/examples/stevne.RZ7

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# CTest counts status 77 as skipped (SKIP_RETURN_CODE).
skip() {
    echo "SKIP: $*"
    exit 77
}

# Skips unless wine and the named programs of the deploy folder are there.
need_windows_programs() {
    command -v wine >/dev/null || skip "wine is not installed"
    command -v wineserver >/dev/null || skip "wineserver is not installed"
    local exe
    for exe in "$@"; do
        [ -f "$deploy/$exe" ] || skip "$deploy/$exe is missing (./run windows builds it)"
    done
    for exe in "$clock_program" "$linux_send" "$linux_fetch"; do
        [ -x "$exe" ] || fail "$exe is missing: build the Linux tree first"
    done
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rz8-wine.XXXXXX")
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
# No installer of wine's .NET or HTML engines: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
declare -A clock_pid=() clock_port=() holder_pid=()
background_pids=()
wine_started=

cleanup() {
    local status=$?
    set +e
    # Wine first: a clock that goes away while wine holds its line hangs up on it.
    if [ -n "$wine_started" ]; then
        timeout 30 wineserver -k 2>/dev/null
        timeout 30 wineserver -w 2>/dev/null
    fi
    local pid
    for pid in "${background_pids[@]}" "${clock_pid[@]}" "${holder_pid[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -n "${RZ8_WINE_KEEP:-}" ]; then
        echo "kept: $tmp" >&2
    else
        rm -rf "$tmp"
    fi
    return "$status"
}
trap cleanup EXIT

# forget_pid PID: a background process already waited for is not the cleanup's to kill.
forget_pid() {
    local kept=() pid
    for pid in "${background_pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    background_pids=("${kept[@]}")
}

# "Z:\tmp\..." for a Linux path: wine's drive Z: is /.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# Polls COMMAND... every 50 ms until it succeeds or SECONDS have passed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# use_windows_qt WINDOWS_BUILD: that tree's Qt, in qt_prefix, and WINEPATH through its bin
# and the deploy folder, where the Windows test programs find their DLLs; skips without it.
use_windows_qt() {
    qt_prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null ||
        true)
    [ -n "$qt_prefix" ] && [ -d "$qt_prefix/bin" ] ||
        skip "the Windows tree's Qt (${qt_prefix:-not in $1/CMakeCache.txt}) is missing"
    export WINEPATH="$(windows_path "$qt_prefix/bin");$(windows_path "$deploy")"
}

# A new prefix (about 6 s on an idle machine, longer under load).
rz8_wine_start() {
    mkdir -p "$tmp/work"
    wine_started=1
    # The prefix's wineserver inherits this stderr; its noise stays in the log.
    timeout 300 wine wineboot -i >"$tmp/wineboot.log" 2>&1 ||
        { cat "$tmp/wineboot.log" >&2; fail "wineboot -i"; }
    timeout 120 wineserver -w 2>/dev/null || true
}

# start_clock NAME [OPTIONS...]: a virtual clock on a pseudo-terminal of its own, its hex
# log to $tmp/NAME.hex when stopped; its slave path in ${clock_port[NAME]}.
start_clock() {
    local name=$1
    shift
    "$clock_program" --no-link --log "$tmp/$name.hex" "$@" >"$tmp/$name.out" 2>&1 &
    clock_pid[$name]=$!
    wait_for 20 grep -qs '^Open this port in the program: ' "$tmp/$name.out" ||
        { cat "$tmp/$name.out" >&2; fail "clock $name did not start"; }
    clock_port[$name]=$(sed -n 's/^Open this port in the program: //p' "$tmp/$name.out")
    # The line becomes the controlling terminal of a process of ours, in a session of its
    # own, before wine opens it. Otherwise wineserver (a session leader with no terminal)
    # takes it and dumps its whole state to stderr on the hang-up when the clock stops.
    setsid bash -c 'exec 3<>"$1"; exec sleep 100000' rz8-line-holder "${clock_port[$name]}" \
        </dev/null >/dev/null 2>&1 &
    holder_pid[$name]=$!
    # It ends by the hang-up when the clock stops, which the shell need not report.
    disown "${holder_pid[$name]}"
    wait_for 10 holds_terminal "${holder_pid[$name]}" "${clock_port[$name]#/dev/}" ||
        fail "no process took ${clock_port[$name]} as its terminal"
}

# control_port NAME: the port of clock NAME's control channel (started with --control 0).
control_port() {
    wait_for 10 grep -qs '^Control channel: ' "$tmp/$1.out" ||
        fail "clock $1 has no control channel"
    sed -n 's/^Control channel: 127.0.0.1://p' "$tmp/$1.out"
}

# start_controlled_clocks TABLE: for each line "COMn|OPTIONS" a quiet clock with OPTIONS and
# a control channel, named and linked as COMn; RZ8_CLOCKS names the channels for the Windows
# program ("COM7=PORT,...").
start_controlled_clocks() {
    local port options clock_options
    RZ8_CLOCKS=
    while IFS='|' read -r port options; do
        read -r -a clock_options <<<"$options"
        start_clock "$port" --quiet --control 0 "${clock_options[@]}"
        link_com "$port" "$port"
        RZ8_CLOCKS+="$port=$(control_port "$port"),"
    done <<<"$1"
    export RZ8_CLOCKS
}

# holds_terminal PID TTY: the process's controlling terminal is TTY (pts/N).
holds_terminal() {
    [ "$(ps -o tty= -p "$1" 2>/dev/null | tr -d ' ')" = "$2" ]
}

# link_com PORT NAME: wine's COMn (com7) is clock NAME's line.
link_com() {
    ln -sfn "${clock_port[$2]}" "$WINEPREFIX/dosdevices/${1,,}"
}

# Stops clock NAME; its hex log and summary are then complete.
stop_clock() {
    local name=$1
    kill -TERM "${clock_pid[$name]}"
    wait "${clock_pid[$name]}" || fail "clock $name: status $?"
    unset "clock_pid[$name]" "holder_pid[$name]"
}

# The bytes clock NAME received, in hex, one a line, in order (from its hex log).
received_bytes() {
    awk 'NR > 1 {
            if ($0 ~ /^ *[0-9.]+ ms  (rx|tx)  /) dir = $3
            if (dir == "rx") print substr($0, 20, 47)
        }' "$tmp/$1.hex" | tr -s ' ' '\n' | sed '/^$/d'
}

# The clock's summary: what it printed after its byte log.
clock_summary() {
    sed -n '/^$/,$p' "$tmp/$1.out" | sed '/^$/d; /^hex log: /d'
}

# same_bytes LINUX_CLOCK WINDOWS_CLOCK: both clocks received the same bytes.
same_bytes() {
    received_bytes "$1" >"$tmp/$1.bytes"
    received_bytes "$2" >"$tmp/$2.bytes"
    [ -s "$tmp/$1.bytes" ] || fail "clock $1 received nothing"
    if ! cmp -s "$tmp/$1.bytes" "$tmp/$2.bytes"; then
        echo "clock $1 (Linux) got $(wc -l <"$tmp/$1.bytes") bytes, clock $2 (Windows)" \
            "$(wc -l <"$tmp/$2.bytes"); first difference (< Linux, > Windows):" >&2
        diff "$tmp/$1.bytes" "$tmp/$2.bytes" | head -20 >&2
        echo "--- Windows clock's log:" >&2
        head -40 "$tmp/$2.hex" >&2
        return 1
    fi
}

# Text a Windows program wrote, with its CR LF line ends as LF.
unix_text() {
    tr -d '\r' <"$1"
}

# The window program on Xvfb, used as a person would, through xdotool at client coordinates
# of its controls (app/uRZ8.ui: a panel's origin plus the control's).
file_field="413 46"   # Edit2 in Panel4 (280,0)
port_box="380 114"    # cbserieporter's text in Panel8 (280,72)
send_data="412 184"   # AdvPanel5 in Panel5 (280,144)
panel_point="560 30"  # plain Panel4 background, #81DFFE, once the window is painted
quit_right=42         # "Avslutt" (Label9): this far left of the right edge, 12 above the bottom
window=
app=
# Where a failing window test leaves the window as it was, for a look.
window_shot=

# Skips unless the tools that run and drive the window are there.
need_window_tools() {
    local tool
    for tool in Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# An X server of the test's own, as DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    background_pids+=($!)
    wait_for 30 test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=:$(head -1 "$tmp/display")
}

grab() {
    import -window "$window" "$1" 2>/dev/null
}

# Fails with the window's screenshot, its stderr and its trace.
window_failed() {
    [ -z "$window" ] || [ -z "$window_shot" ] || grab "$window_shot" || true
    echo "--- window's stderr:" >&2
    cat "$tmp/app.err" >&2
    echo "--- trace:" >&2
    cat "$tmp/work/window.trace" >&2 2>/dev/null || true
    fail "$* (screenshot: ${window_shot:-none})"
}

find_window() {
    window=$(xdotool search --onlyvisible --name '^RZ8 Filoverf' 2>/dev/null | head -1)
    [ -n "$window" ]
}
pixel() {
    grab "$tmp/now.png" && convert "$tmp/now.png" -format "%[hex:p{$1,$2}]" info:
}
painted() {
    [ "$(pixel $panel_point)" = 81DFFE ]
}

# start_window EXE: the window program EXE under wine, tracing to $tmp/work/window.trace;
# returns once the window is painted as laid out, its size in WIDTH and HEIGHT.
start_window() {
    # Wine passes no QT_ variables on; with wine's DirectWrite a line edit paints no text.
    RZ8_TRACE=$(windows_path "$tmp/work/window.trace") wine "$1" \
        -platform windows:fontengine=freetype </dev/null >"$tmp/app.out" 2>"$tmp/app.err" &
    app=$!
    background_pids+=("$app")
    wait_for 90 find_window || window_failed "no window"
    wait_for 60 painted ||
        window_failed "the window is not painted as laid out (no #81DFFE at $panel_point)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" = 587 ] || window_failed "the window is $WIDTH wide, not 587: not the client area"
}

# No window manager: keys go to the widget under the pointer, after a click.
type_into() {
    xdotool mousemove --window "$window" $1 click 1
    xdotool key ctrl+a
    xdotool type --delay 30 "$2"
}

# upload_in_window FILE PORT: FILE (a Windows path) and PORT typed into the window and
# "Send data" clicked; returns once the transfer has closed the port, as the trace shows.
upload_in_window() {
    type_into "$file_field" "$1"
    type_into "$port_box" "$2"
    xdotool mousemove --window "$window" $send_data click 1
    # The trace's last note comes when the transfer closes the port, after "Ferdig".
    wait_for 120 grep -q "port $2 lukket" "$tmp/work/window.trace" 2>/dev/null ||
        window_failed "the transfer did not end"
    grep -qF "Send data: $1 til $2" "$tmp/work/window.trace" ||
        window_failed "the trace does not show the typed file and port"
}

app_ended() {
    ! kill -0 "$app" 2>/dev/null
}

# "Avslutt" clicked: the program must end with status 0 (an error box would block it).
quit_window() {
    xdotool mousemove --window "$window" $((WIDTH - quit_right)) $((HEIGHT - 12)) click 1
    wait_for 60 app_ended ||
        window_failed "\"Avslutt\" did not end the program: a message box open?"
    local status=0
    wait "$app" || status=$?
    forget_pid "$app"
    [ "$status" -eq 0 ] || window_failed "the program ended with status $status"
}

# The yardstick of a window's upload: the example (as $tmp/work/stevne.RZ7) goes from the
# Linux rz8-send to clock "linux" now, and from the window to clock "windows" on COM7.
start_window_yardstick() {
    cp "$example" "$tmp/work/stevne.RZ7"
    start_clock linux
    start_clock windows
    link_com COM7 windows
    timeout -k 5 120 "$linux_send" "$tmp/work/stevne.RZ7" "${clock_port[linux]}" \
        >"$tmp/linux.stdout" 2>&1 &
    linux=$!
    background_pids+=("$linux")
}

# After the window's upload: the clock behind COM7 received what the Linux rz8-send sent.
window_sent_as_linux() {
    wait "$linux" || { cat "$tmp/linux.stdout" >&2; fail "Linux rz8-send: status $?"; }
    forget_pid "$linux"
    stop_clock linux
    stop_clock windows
    same_bytes linux windows || fail "the clock behind the window received other bytes"
}
