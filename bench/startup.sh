#!/usr/bin/env bash
# kovacli's start-up cost against a minimal one-call C++ client linked the
# same way (bench/minimal_client.cpp). Runs `minimal_client`, `kovacli
# version` and `kovacli config` alternately against the bench Manager,
# takes off kovacli's fixed 100 ms settle pause and prints the medians, the
# ratios to the minimal client and the peak RSS.
#
#   bench/startup.sh [build-dir]       RUNS=100 by default
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-100}
PAUSE_US=100000  # NewClient's settle pause, paid by every invocation
GOAL_RATIO=1.2
GOAL_RSS_KIB=$((15 * 1024))

build_targets kovacli minimal_client bench_manager
start_manager
sign_in

echo "$(load_line) (before)"
minimal=() version=() config=()
"$BIN_BENCH/minimal_client" >/dev/null && "$BIN_KOVACLI" config >/dev/null  # warm the page cache
for ((i = 0; i < RUNS; i++)); do
    minimal+=("$(wall_us "$BIN_BENCH/minimal_client")")
    version+=("$(wall_us "$BIN_KOVACLI" version)")
    config+=("$(wall_us "$BIN_KOVACLI" config)")
done
echo "$(load_line) (after $RUNS runs of each)"

minimal_med=$(printf '%s\n' "${minimal[@]}" | median)
report() {  # name, median wall (us), pause to take off (us), peak RSS (KiB)
    local own=$(( ${2%.*} - $3 ))
    local ratio
    ratio=$(awk -v a="$own" -v b="$minimal_med" 'BEGIN { printf "%.2f", a / b }')
    local verdict=ok
    awk -v r="$ratio" -v g="$GOAL_RATIO" 'BEGIN { exit !(r > g) }' && verdict="MISSED (ratio > $GOAL_RATIO)"
    (( $4 > GOAL_RSS_KIB )) && verdict="$verdict, MISSED (RSS > 15 MiB)"
    printf '%-16s %10s ms %10s ms %7s %8s MiB   %s\n' "$1" "$(ms "$2")" "$(ms "$own")" "$ratio" "$(mib "$4")" "$verdict"
}
printf '%-16s %13s %13s %7s %12s\n' "" "median wall" "own cost" "ratio" "peak RSS"
report minimal_client "$minimal_med" 0 "$(peak_rss_kib "$BIN_BENCH/minimal_client")"
report "kovacli version" "$(printf '%s\n' "${version[@]}" | median)" $PAUSE_US \
    "$(peak_rss_kib "$BIN_KOVACLI" version)"
report "kovacli config" "$(printf '%s\n' "${config[@]}" | median)" $PAUSE_US \
    "$(peak_rss_kib "$BIN_KOVACLI" config)"
echo "own cost = median wall - ${PAUSE_US%000} ms pause (kovacli); ratio = own cost / minimal_client's median;"
echo "goals: ratio <= $GOAL_RATIO, peak RSS <= 15 MiB"
