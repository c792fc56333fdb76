#!/usr/bin/env bash
# The window program under wine on Xvfb, used as a person would: the file and COM7 typed
# into the window, "Send data" clicked. The clock behind COM7 receives the bytes the Linux
# rz8-send sends for the file, the window's trace shows what was typed and the port closed
# again, and "Avslutt" ends the program with status 0 (an error box would block it). The
# screenshot (status "Ferdig") is left in LINUX_BUILD_DIR/screenshots/windows-upload.png.
#   tst_wine_window.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR
. "$(dirname "$0")/wine.sh"
need_windows_programs rz8-filoverforing.exe
need_window_tools
start_display
rz8_wine_start

start_window_yardstick

window_shot=$linux_build/screenshots/windows-upload.png
mkdir -p "$(dirname "$window_shot")"
rm -f "$window_shot"
start_window "$deploy/rz8-filoverforing.exe"
upload_in_window "$(windows_path "$tmp/work/stevne.RZ7")" COM7

# The status is painted once the transfer has returned: two equal grabs in a row.
grab "$tmp/before.png"
steady() {
    grab "$tmp/after.png" && cmp -s <(convert "$tmp/before.png" rgb:-) <(convert "$tmp/after.png" rgb:-) ||
        { cp "$tmp/after.png" "$tmp/before.png"; return 1; }
}
wait_for 20 steady || window_failed "the window keeps changing"
cp "$tmp/after.png" "$window_shot"
quit_window
window_sent_as_linux
echo "PASS: the window sent $(wc -l <"$tmp/windows.bytes") bytes as rz8-send does; $window_shot"
