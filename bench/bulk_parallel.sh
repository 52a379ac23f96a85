#!/usr/bin/env bash
# Bulk runs against the development Manager with several rows in flight (the
# default --parallel) and one at a time (--parallel 1), alternately, RUNS
# times each (default 3), medians and their ratio:
#   1. with --call-delay 20ms (a Manager that waits, as a distant one does):
#      `user import` of ROWS rows (default 2000), then `user delete
#      --from-file` of the same users;
#   2. as it is (each password hashed with PBKDF2 on this machine's cores):
#      `user import` of ROWS rows.
# The Manager keeps its state in a file, as a real one writes every change.
#
#   bench/bulk_parallel.sh [build-dir]        RUNS=3 ROWS=2000 by default
#   SKIP_BUILD=1 bench/bulk_parallel.sh build    binaries as they are
#   GENERATED=1 bench/bulk_parallel.sh           the import generates passwords
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-3}
ROWS=${ROWS:-2000}
GOAL_DELAYED=6
GOAL_HASHING=1.7
ADMIN_PASSWORD='Bench!pass1'

[[ ${SKIP_BUILD:-} == 1 ]] || build_targets kovacli kova-devmanager
BIN_DEVMANAGER=$BUILD/devmanager/kova-devmanager

# Starts a fresh development Manager on localhost:7926 with the given
# options and signs in to it.
start_devmanager() {
    stop_devmanager
    if (exec 3<>/dev/tcp/127.0.0.1/7926) 2>/dev/null; then
        die "something already listens on localhost:7926 (run in a private network namespace, see bench/README.md)"
    fi
    rm -f "$WORK/state.json"
    "$BIN_DEVMANAGER" --state "$WORK/state.json" --admin-password "$ADMIN_PASSWORD" "$@" \
        >"$WORK/devmanager.log" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 200); do
        grep -q '^listening on' "$WORK/devmanager.log" && break
        kill -0 "$SERVER_PID" 2>/dev/null || die "kova-devmanager did not start: $(cat "$WORK/devmanager.log")"
        sleep 0.05
    done
    export XDG_CONFIG_HOME=$WORK/config
    "$BIN_KOVACLI" auth login -u kovaadmin -p "$ADMIN_PASSWORD" >/dev/null || die "sign-in failed"
}

stop_devmanager() {
    [[ -n $SERVER_PID ]] || return 0
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=
}

# ROWS users named <prefix>0001 ... as an import's CSV and as a value list
# for the delete. The rows carry their passwords; with GENERATED=1 they do
# not, and the import generates them, saving each to its password file
# (synced) before the user's create is sent.
write_rows() {
    awk -v n="$ROWS" -v p="$1" -v generated="${GENERATED:-0}" 'BEGIN {
        print (generated == 1) ? "username" : "username,password"
        for (i = 1; i <= n; i++) {
            if (generated == 1) printf "%s%04d\n", p, i
            else printf "%s%04d,Passw0rd!%04d\n", p, i, i
        }
    }' >"$WORK/$1.csv"
    tail -n +2 "$WORK/$1.csv" | cut -d, -f1 >"$WORK/$1.txt"
}

# Imports a fresh set of users (and, with "delete", deletes them again) with
# the given flags, appending each wall time to the arrays named.
timed_round() {
    local prefix=$1 with_delete=$2
    local -n imports=$3 deletes=$4
    shift 4
    write_rows "$prefix"
    imports+=("$(cd "$WORK" && wall_us "$BIN_KOVACLI" user import "$prefix.csv" "$@")")
    rm -f "$WORK"/user_import_*.txt
    [[ $with_delete == delete ]] || return 0
    deletes+=("$(wall_us "$BIN_KOVACLI" user delete --from-file "$WORK/$prefix.txt" "$@")")
}

# The default and --parallel 1 alternately, RUNS times each.
rounds() {
    local tag=$1 with_delete=$2
    import_default=() import_one=() delete_default=() delete_one=()
    for ((i = 0; i < RUNS; i++)); do
        timed_round "${tag}a$i" "$with_delete" import_one delete_one --parallel 1
        timed_round "${tag}b$i" "$with_delete" import_default delete_default
    done
}

report() {
    local label=$1 goal=$4
    local -n many=$2 one=$3
    local many_med one_med ratio verdict=ok
    many_med=$(printf '%s\n' "${many[@]}" | median)
    one_med=$(printf '%s\n' "${one[@]}" | median)
    ratio=$(awk -v a="$one_med" -v b="$many_med" 'BEGIN { printf "%.2f", a / b }')
    awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r < g) }' && verdict="MISSED (less than $goal)"
    printf '%-50s %10s ms\n' "$label, --parallel 1" "$(ms "$one_med")"
    printf '%-50s %10s ms\n' "$label, default" "$(ms "$many_med")"
    printf '%-50s %10s      goal %s   %s\n' "$label, ratio" "$ratio" "$goal" "$verdict"
}

echo "$(load_line) (before)"

start_devmanager --call-delay 20ms
rounds d delete
echo "$(load_line) (after the delayed runs)"
report "user import, $ROWS rows, 20 ms delay" import_default import_one "$GOAL_DELAYED"
report "user delete, $ROWS rows, 20 ms delay" delete_default delete_one "$GOAL_DELAYED"

start_devmanager
rounds h nodelete
echo "$(load_line) (after the hashing runs)"
report "user import, $ROWS rows, no delay" import_default import_one "$GOAL_HASHING"
stop_devmanager
