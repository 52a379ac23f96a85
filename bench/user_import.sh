#!/usr/bin/env bash
# `kovacli user import` of 10,000 users into the bench Manager against a
# shell loop of 10,000 `kovacli user create`, alternately, RUNS times each
# (default 3), with each one's median wall time and their ratio; then the
# peak RSS of a 10,000-row import against a 10-row one. The rows carry
# their passwords, as the loop's commands must. The import runs with the
# default --parallel and with --parallel 1 and, given BASELINE (a kovacli
# built from an earlier commit), with that one too, to show what a change
# costs where the Manager answers at once.
#
#   bench/user_import.sh [build-dir]       RUNS=3 by default
#   SKIP_BUILD=1 bench/user_import.sh build    binaries as they are
#   BASELINE=/path/to/old/kovacli bench/user_import.sh
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-3}
USERS=10000
GOAL_RATIO=10
GOAL_RSS_GROWTH_KIB=2048

[[ ${SKIP_BUILD:-} == 1 ]] || build_targets kovacli bench_manager
start_manager
sign_in

# user00001,Passw0rd!00001 ...
rows() { awk -v n="$1" 'BEGIN { print "username,password"; for (i = 1; i <= n; i++) printf "user%05d,Passw0rd!%05d\n", i, i }'; }
rows "$USERS" >"$WORK/users.csv"
rows 10 >"$WORK/ten.csv"

create_loop() {
    tail -n +2 "$WORK/users.csv" | while IFS=, read -r name password; do
        "$BIN_KOVACLI" user create -u "$name" -p "$password" || return 1
    done
}

echo "$(load_line) (before)"
import=() one=() baseline=() loop=()
for ((i = 0; i < RUNS; i++)); do
    import+=("$(wall_us "$BIN_KOVACLI" user import "$WORK/users.csv")")
    one+=("$(wall_us "$BIN_KOVACLI" user import "$WORK/users.csv" --parallel 1)")
    [[ -z ${BASELINE:-} ]] || baseline+=("$(wall_us "$BASELINE" user import "$WORK/users.csv")")
    loop+=("$(wall_us create_loop)")
done
echo "$(load_line) (after $RUNS runs of each)"

import_med=$(printf '%s\n' "${import[@]}" | median)
loop_med=$(printf '%s\n' "${loop[@]}" | median)
ratio=$(awk -v a="$loop_med" -v b="$import_med" 'BEGIN { printf "%.1f", a / b }')
verdict=ok
awk -v r="$ratio" -v g="$GOAL_RATIO" 'BEGIN { exit !(r < g) }' && verdict="MISSED (faster by less than $GOAL_RATIO)"
printf '%-34s %12s ms\n' "user import, $USERS rows" "$(ms "$import_med")"
printf '%-34s %12s ms\n' "the same, --parallel 1" "$(ms "$(printf '%s\n' "${one[@]}" | median)")"
if [[ -n ${BASELINE:-} ]]; then
    printf '%-34s %12s ms\n' "the same, BASELINE" "$(ms "$(printf '%s\n' "${baseline[@]}" | median)")"
fi
printf '%-34s %12s ms\n' "shell loop of $USERS user create" "$(ms "$loop_med")"
printf '%-34s %12s     goal %s   %s\n' "loop / import" "$ratio" "$GOAL_RATIO" "$verdict"

rss_many=$(peak_rss_kib "$BIN_KOVACLI" user import "$WORK/users.csv")
rss_ten=$(peak_rss_kib "$BIN_KOVACLI" user import "$WORK/ten.csv")
growth=$((rss_many - rss_ten))
verdict=ok
((growth > GOAL_RSS_GROWTH_KIB)) && verdict="MISSED (more than 2 MiB above)"
printf '%-34s %8s MiB\n' "peak RSS, 10 rows" "$(mib "$rss_ten")"
printf '%-34s %8s MiB   %s KiB above, goal 2048   %s\n' "peak RSS, $USERS rows" "$(mib "$rss_many")" "$growth" "$verdict"
