#!/usr/bin/env bash
# --jq against jq in a pipe: `network list --all --jq '.networks[].id'`
# and `network list --all --json | jq -r '.networks[].id'` over the bench
# Manager's 40,000 networks (pages of 500), alternately, RUNS times each
# (default 7), each one's median wall time and their ratio. Goal: --jq no
# slower than the pipe. Needs jq(1) for the pipe: `apt-get install jq`.
#
#   bench/jq_filter.sh [build-dir]       RUNS=7 by default
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-7}
NETWORKS=40000
command -v jq >/dev/null || die "jq(1) is needed for the comparison: apt-get install jq"

[[ ${SKIP_BUILD:-} == 1 ]] || build_targets kovacli bench_manager
start_manager
sign_in

builtin() { "$BIN_KOVACLI" network list --all --jq '.networks[].id'; }
piped() { "$BIN_KOVACLI" network list --all --json | jq -r '.networks[].id'; }

for run in builtin piped; do
    "$run" >"$WORK/$run.txt"  # the bench Manager builds its pages on first use
    lines=$(wc -l <"$WORK/$run.txt")
    ((lines == NETWORKS)) || die "$run printed $lines ids, expected $NETWORKS"
done
cmp -s "$WORK/builtin.txt" "$WORK/piped.txt" || die "--jq and jq in a pipe printed different ids"

echo "$(load_line) (before)"
builtin_us=() piped_us=()
for ((i = 0; i < RUNS; i++)); do
    builtin_us+=("$(wall_us builtin)")
    piped_us+=("$(wall_us piped)")
done
echo "$(load_line) (after $RUNS runs of each)"

builtin_med=$(printf '%s\n' "${builtin_us[@]}" | median)
piped_med=$(printf '%s\n' "${piped_us[@]}" | median)
ratio=$(awk -v a="$builtin_med" -v b="$piped_med" 'BEGIN { printf "%.2f", a / b }')
verdict=ok
awk -v r="$ratio" 'BEGIN { exit !(r > 1) }' && verdict="MISSED (--jq slower)"
printf '%-46s %10s ms\n' "network list --all --jq, $NETWORKS ids" "$(ms "$builtin_med")"
printf '%-46s %10s ms\n' "network list --all --json | jq -r" "$(ms "$piped_med")"
printf '%-46s %10s     goal at most 1.00   %s\n' "--jq / pipe" "$ratio" "$verdict"
