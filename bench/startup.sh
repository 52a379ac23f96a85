#!/usr/bin/env bash
# kovacli's start-up cost against a minimal one-call C++ client linked the
# same way (bench/minimal_client.cpp). Runs `minimal_client`, `kovacli
# version`, `kovacli config` and `kovacli network list` alternately against
# the bench Manager and prints each one's median wall time, its ratio to the
# minimal client's and its peak RSS.
#
#   bench/startup.sh [build-dir]       RUNS=100 by default
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-100}
GOAL_RSS_KIB=$((15 * 1024))

build_targets kovacli minimal_client bench_manager
start_manager
sign_in

echo "$(load_line) (before)"
"$BIN_BENCH/minimal_client" >/dev/null && "$BIN_KOVACLI" config >/dev/null  # warm the page cache
minimal=() version=() config=() network_list=()
for ((i = 0; i < RUNS; i++)); do
    minimal+=("$(wall_us "$BIN_BENCH/minimal_client")")
    version+=("$(wall_us "$BIN_KOVACLI" version)")
    config+=("$(wall_us "$BIN_KOVACLI" config)")
    network_list+=("$(wall_us "$BIN_KOVACLI" network list)")
done
echo "$(load_line) (after $RUNS runs of each)"

minimal_med=$(printf '%s\n' "${minimal[@]}" | median)
report() {  # name, median wall (us), goal ratio, peak RSS (KiB)
    local ratio verdict=ok
    ratio=$(awk -v a="$2" -v b="$minimal_med" 'BEGIN { printf "%.2f", a / b }')
    awk -v r="$ratio" -v g="$3" 'BEGIN { exit !(r > g) }' && verdict="MISSED (ratio > $3)"
    (( $4 > GOAL_RSS_KIB )) && verdict="$verdict, MISSED (RSS > 15 MiB)"
    printf '%-20s %10s ms %7s %6s %8s MiB   %s\n' "$1" "$(ms "$2")" "$ratio" "$3" "$(mib "$4")" "$verdict"
}
printf '%-20s %13s %7s %6s %12s\n' "" "median wall" "ratio" "goal" "peak RSS"
report minimal_client "$minimal_med" 1 "$(peak_rss_kib "$BIN_BENCH/minimal_client")"
report "kovacli version" "$(printf '%s\n' "${version[@]}" | median)" 1.2 \
    "$(peak_rss_kib "$BIN_KOVACLI" version)"
report "kovacli config" "$(printf '%s\n' "${config[@]}" | median)" 1.3 \
    "$(peak_rss_kib "$BIN_KOVACLI" config)"
report "kovacli network list" "$(printf '%s\n' "${network_list[@]}" | median)" 1.3 \
    "$(peak_rss_kib "$BIN_KOVACLI" network list)"
echo "ratio = median wall / minimal_client's median wall; goals: ratio as shown, peak RSS <= 15 MiB"
