#!/usr/bin/env bash
# bench_upload beside its Windows counterpart under wine on this machine: a 500-line upload
# through the window, unpaced and paced at 4800 bit/s, against the protocol's floor. The
# wine side's clocks run as processes of their own, so their CPU and where the time above
# the floor went come from here: from /proc and from the clocks' hex logs.
#   bench_upload_wine.sh LINUX_BUILD_DIR WINDOWS_DEPLOY_DIR WINDOWS_BUILD_DIR
. "$(dirname "$0")/../../tests/windows/wine.sh"
windows_build=$3
exe=$windows_build/bench/upload/bench_upload_win.exe
need_windows_programs
[ -f "$exe" ] || skip "$exe is missing (a Windows tree with RZ8_WINDOWS_TESTS builds it)"
use_windows_qt "$windows_build"

echo "=== Linux: $linux_build/bench/upload/bench_upload"
"$linux_build/bench/upload/bench_upload" | grep -v '^unanswered'

rz8_wine_start
# The same clock gap as bench_upload's in-process clocks.
start_controlled_clocks "COM7|--gap 5
COM8|--gap 5 --pace"

# CPU seconds of a process so far (utime and stime of /proc/PID/stat).
cpu_seconds() {
    awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) / tick }' "/proc/$1/stat"
}
# The pid of this prefix's wineserver, whose working folder wine names by the prefix's
# device and inode (server-DEV-INODE); empty when it has gone.
prefix_wineserver() {
    local name pid
    name=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for pid in $(pgrep -x 'wineserver(64)?'); do
        [ "$(basename "$(readlink "/proc/$pid/cwd")")" != "$name" ] || echo "$pid"
    done
}
declare -A cpu0
for port in COM7 COM8; do
    cpu0[$port]=$(cpu_seconds "${clock_pid[$port]}")
done

echo "=== wine $(wine --version 2>/dev/null): $exe"
timeout -k 5 600 wine "$exe" \
    -platformpluginpath "$(windows_path "$qt_prefix/plugins/platforms")" \
    </dev/null | tr -d '\r' | tee "$tmp/bench.out"
# The I/O of a Windows program goes through wineserver in good part: its CPU over its life,
# which began with the program (the prefix's first wineserver ended after wineboot).
server=$(prefix_wineserver)
if [ -n "$server" ]; then
    awk -v tick="$(getconf CLK_TCK)" -v up="$(cut -d' ' -f1 /proc/uptime)" '{
            age = up - $22 / tick
            printf "  wineserver: CPU %.2f s in %.1f s, %.2f %% of one core\n",
                   ($14 + $15) / tick, age, 100 * ($14 + $15) / tick / age
        }' "/proc/$server/stat"
fi

# The uploads' wall times, in the order of the ports.
read -r -a walls <<<"$(sed -n 's/.* wall \([0-9.]*\) s.*/\1/p' "$tmp/bench.out" | tr '\n' ' ')"
i=0
for port in COM7 COM8; do
    cpu=$(cpu_seconds "${clock_pid[$port]}")
    wall=${walls[i]:-0}
    i=$((i + 1))
    stop_clock "$port"
    # Each packet here has the 55 ms pause as its floor: a name of 19 bytes is 41.7 ms on
    # the line at 4800 bit/s. Above it: from one packet's first byte to the next one's.
    awk '/ rx  / && /packet #/ { if (n++) print $1 - last - 55; last = $1 }' "$tmp/$port.hex" |
        sort -n | awk -v cpu="$cpu" -v cpu0="${cpu0[$port]}" -v wall="$wall" -v port="$port" '
            { late[NR] = $1; sum += $1 }
            END {
                if (!NR) {
                    printf "  clock on %s: no packet logged\n", port
                    exit
                }
                printf "  clock on %s: CPU %.2f %% of one core; above the floor: a packet mean " \
                       "%.3f ms, median %.3f, p90 %.3f, max %.3f\n", port,
                       (wall > 0 ? 100 * (cpu - cpu0) / wall : 0), sum / NR,
                       late[int(NR / 2) + 1], late[int(NR * 9 / 10) + 1], late[NR]
            }'
done
