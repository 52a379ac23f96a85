#!/usr/bin/env bash
# kovacli's start-up cost against two C++ programs linked the same way: one
# that only starts and exits (bench/idle_main.cpp, the floor of a command
# that calls nothing) and a minimal one-call client (bench/minimal_client.cpp,
# that of a command making one call). Runs them, `kovacli version`, `kovacli
# --help`, `kovacli config` and `kovacli network list` alternately against the
# bench Manager and prints each one's median wall time, its ratio to its
# yardstick's median and its peak RSS.
#
#   bench/startup.sh [build-dir]       RUNS=100 by default
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-100}
GOAL_RSS_KIB=$((15 * 1024))

build_targets kovacli kova_idle minimal_client bench_manager
start_manager
sign_in

echo "$(load_line) (before)"
"$BIN_BENCH/minimal_client" >/dev/null && "$BIN_KOVACLI" config >/dev/null  # warm the page cache
idle=() minimal=() version=() help=() config=() network_list=()
for ((i = 0; i < RUNS; i++)); do
    idle+=("$(wall_us "$BIN_BENCH/kova_idle")")
    minimal+=("$(wall_us "$BIN_BENCH/minimal_client")")
    version+=("$(wall_us "$BIN_KOVACLI" version)")
    help+=("$(wall_us "$BIN_KOVACLI" --help)")
    config+=("$(wall_us "$BIN_KOVACLI" config)")
    network_list+=("$(wall_us "$BIN_KOVACLI" network list)")
done
echo "$(load_line) (after $RUNS runs of each)"

idle_med=$(printf '%s\n' "${idle[@]}" | median)
minimal_med=$(printf '%s\n' "${minimal[@]}" | median)
report() {  # name, median wall (us), yardstick's median wall (us), goal ratio, peak RSS (KiB)
    local ratio verdict=ok
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    awk -v r="$ratio" -v g="$4" 'BEGIN { exit !(r > g) }' && verdict="MISSED (ratio > $4)"
    (( $5 > GOAL_RSS_KIB )) && verdict="$verdict, MISSED (RSS > 15 MiB)"
    printf '%-22s %10s ms %7s %6s %8s MiB   %s\n' "$1" "$(ms "$2")" "$ratio" "$4" "$(mib "$5")" "$verdict"
}
printf '%-22s %13s %7s %6s %12s\n' "" "median wall" "ratio" "goal" "peak RSS"
report kova_idle "$idle_med" "$idle_med" 1 "$(peak_rss_kib "$BIN_BENCH/kova_idle")"
report "kovacli version" "$(printf '%s\n' "${version[@]}" | median)" "$idle_med" 1.1 \
    "$(peak_rss_kib "$BIN_KOVACLI" version)"
report "kovacli --help" "$(printf '%s\n' "${help[@]}" | median)" "$idle_med" 1.1 \
    "$(peak_rss_kib "$BIN_KOVACLI" --help)"
report minimal_client "$minimal_med" "$minimal_med" 1 "$(peak_rss_kib "$BIN_BENCH/minimal_client")"
report "kovacli config" "$(printf '%s\n' "${config[@]}" | median)" "$minimal_med" 1.3 \
    "$(peak_rss_kib "$BIN_KOVACLI" config)"
report "kovacli network list" "$(printf '%s\n' "${network_list[@]}" | median)" "$minimal_med" 1.3 \
    "$(peak_rss_kib "$BIN_KOVACLI" network list)"
echo "ratio = median wall / its yardstick's median wall (kova_idle above, minimal_client below);" \
    "goals: ratio as shown, peak RSS <= 15 MiB"
