#!/usr/bin/env bash
# The window program under wine on Xvfb, used as a person would: the file and COM7 typed
# into the window, "Send data" clicked. The clock behind COM7 receives the bytes the Linux
# rz8-send sends for the file, the window's trace shows what was typed and the port closed
# again, and "Avslutt" ends the program with status 0 (an error box would block it). The
# screenshot (status "Ferdig") is left in LINUX_BUILD_DIR/screenshots/windows-upload.png.
#   tst_wine_window.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR
. "$(dirname "$0")/wine.sh"
need_windows_programs rz8-filoverforing.exe
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# Client coordinates of the controls (app/uRZ8.ui: a panel's origin plus the control's).
file_field="413 46"   # Edit2 in Panel4 (280,0)
port_box="380 114"    # cbserieporter's text in Panel8 (280,72)
send_data="412 184"   # AdvPanel5 in Panel5 (280,144)
panel_point="560 30"  # plain Panel4 background, #81DFFE, once the window is painted
quit_right=42         # "Avslutt" (Label9): this far left of the right edge, 12 above the bottom

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
background_pids+=($!)
wait_for 30 test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$tmp/display")
rz8_wine_start

cp "$example" "$tmp/work/stevne.RZ7"
start_clock linux
start_clock windows
link_com COM7 windows
timeout -k 5 120 "$linux_send" "$tmp/work/stevne.RZ7" "${clock_port[linux]}" \
    >"$tmp/linux.stdout" 2>&1 &
linux=$!
background_pids+=("$linux")

shot=$linux_build/screenshots/windows-upload.png
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
window=
grab() {
    import -window "$window" "$1" 2>/dev/null
}
# On failure the window as it was, for a look.
report() {
    [ -z "$window" ] || grab "$shot" || true
    echo "--- window's stderr:" >&2
    cat "$tmp/app.err" >&2
    echo "--- trace:" >&2
    cat "$tmp/work/window.trace" >&2 2>/dev/null || true
    fail "$* (screenshot: $shot)"
}

# Wine passes no QT_ variables on; with wine's DirectWrite a line edit paints no text.
RZ8_TRACE=$(windows_path "$tmp/work/window.trace") wine "$deploy/rz8-filoverforing.exe" \
    -platform windows:fontengine=freetype </dev/null >"$tmp/app.out" 2>"$tmp/app.err" &
app=$!
background_pids+=("$app")

find_window() {
    window=$(xdotool search --onlyvisible --name '^RZ8 Filoverf' 2>/dev/null | head -1)
    [ -n "$window" ]
}
wait_for 90 find_window || report "no window"
pixel() {
    grab "$tmp/now.png" && convert "$tmp/now.png" -format "%[hex:p{$1,$2}]" info:
}
painted() {
    [ "$(pixel $panel_point)" = 81DFFE ]
}
wait_for 60 painted || report "the window is not painted as laid out (no #81DFFE at $panel_point)"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 587 ] || report "the window is $WIDTH wide, not 587: not the client area"

# No window manager: keys go to the widget under the pointer, after a click.
type_into() {
    xdotool mousemove --window "$window" $1 click 1
    xdotool key ctrl+a
    xdotool type --delay 30 "$2"
}
windows_file=$(windows_path "$tmp/work/stevne.RZ7")
type_into "$file_field" "$windows_file"
type_into "$port_box" COM7
xdotool mousemove --window "$window" $send_data click 1

wait "$linux" || { cat "$tmp/linux.stdout" >&2; fail "Linux rz8-send: status $?"; }
forget_pid "$linux"
# The trace's last note comes when the transfer closes the port.
closed() {
    grep -q "port COM7 lukket" "$tmp/work/window.trace" 2>/dev/null
}
wait_for 120 closed || report "the transfer did not end"
grep -qF "Send data: $windows_file til COM7" "$tmp/work/window.trace" ||
    report "the trace does not show the typed file and port"

# The status is painted once the transfer has returned: two equal grabs in a row.
grab "$tmp/before.png"
steady() {
    grab "$tmp/after.png" && cmp -s <(convert "$tmp/before.png" rgb:-) <(convert "$tmp/after.png" rgb:-) ||
        { cp "$tmp/after.png" "$tmp/before.png"; return 1; }
}
wait_for 20 steady || report "the window keeps changing"
cp "$tmp/after.png" "$shot"

xdotool mousemove --window "$window" $((WIDTH - quit_right)) $((HEIGHT - 12)) click 1
exited() {
    ! kill -0 "$app" 2>/dev/null
}
wait_for 60 exited || report "\"Avslutt\" did not end the program: a message box open?"
status=0
wait "$app" || status=$?
forget_pid "$app"
[ "$status" -eq 0 ] || report "the program ended with status $status"

stop_clock linux
stop_clock windows
same_bytes linux windows || fail "the clock behind the window received other bytes"
echo "PASS: the window sent $(wc -l <"$tmp/windows.bytes") bytes as rz8-send does; $shot"
