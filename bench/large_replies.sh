#!/usr/bin/env bash
# Whole commands on large replies: `kovacli network list` at 10k, 20k and
# 40k rows and `kovacli audit log` at 5k, 10k, 20k and 60k entries (the
# largest above gRPC's default 4 MB message limit, which kovacli lifts),
# time per 1000 rows at each size (flat means linear); `network list --all`
# over the 40,000 networks in pages of 500 against the one page of 40,000;
# the wall time and peak memory of a 20 MiB `audit export-log`; then the
# column writer against
# `column -t -s $'\t'` on the same 40,000-row text.
#
#   bench/large_replies.sh [build-dir]       RUNS=7 by default
source "$(dirname "$0")/common.sh"
RUNS=${RUNS:-7}

build_targets kovacli bench_manager tabwrite
start_manager
sign_in
echo "$(load_line) (before)"

# label, rows, expected output lines, command...; leaves the median in MEDIAN_US.
MEDIAN_US=
measure() {
    local label=$1 rows=$2 lines=$3
    shift 3
    "$@" >/dev/null  # the bench Manager builds the page on first use
    local runs=()
    for ((i = 0; i < RUNS; i++)); do runs+=("$(wall_us "$@")"); done
    local got
    got=$(wc -l <"$WORK/out")
    (( got == lines )) || die "$label $rows: $got lines of output, expected $lines"
    local wall
    wall=$(printf '%s\n' "${runs[@]}" | median | cut -d. -f1)
    MEDIAN_US=$wall
    printf '%-14s %7d rows %10s ms %12.0f rows/s %8s ms/1000 rows\n' "$label" "$rows" "$(ms "$wall")" \
        "$(awk -v n="$rows" -v us="$wall" 'BEGIN { print n * 1e6 / us }')" \
        "$(awk -v n="$rows" -v us="$wall" 'BEGIN { printf "%.3f", us / n }')"
}

printf '%-14s %12s %13s %19s\n' "" "" "median wall" "throughput"
# network list: blank, total, blank, header, rule, rows, blank, page line
for rows in 10000 20000 40000; do
    measure "network list" $rows $((rows + 7)) "$BIN_KOVACLI" network list --page-size $rows
done
# audit log: blank, total, blank, 10 lines per entry, blank, page line
for rows in 5000 10000 20000 60000; do
    measure "audit log" $rows $((10 * rows + 5)) "$BIN_KOVACLI" audit log --page-size $rows
done
echo "$RUNS runs each"

echo
echo "Every page against one page, 40,000 networks ($RUNS runs each, median):"
# --all: no page line
measure "one page" 40000 40007 "$BIN_KOVACLI" network list --page-size 40000
one_page=$MEDIAN_US
measure "--all (500s)" 40000 40005 "$BIN_KOVACLI" network list --all
printf '  --all / one page: %.2f (goal: at most 1.5)\n' "$(awk -v a="$MEDIAN_US" -v b="$one_page" 'BEGIN { print a / b }')"

echo
echo "audit export-log of 20 MiB ($RUNS runs, median wall; peak RSS the largest of five runs):"
cd "$WORK"  # the export is written to the working directory
exports=()
for ((i = 0; i < RUNS; i++)); do exports+=("$(wall_us "$BIN_KOVACLI" audit export-log)"); done
size=$(stat -c %s audit_log.txt)
(( size >= 20 << 20 )) || die "audit export-log wrote $size bytes, expected 20 MiB"
export_rss=$(peak_rss_kib "$BIN_KOVACLI" audit export-log)
config_rss=$(peak_rss_kib "$BIN_KOVACLI" config)
printf '  wall %s ms, peak RSS %s MiB (config: %s MiB): %.2f times the export\n' \
    "$(ms "$(printf '%s\n' "${exports[@]}" | median | cut -d. -f1)")" "$(mib "$export_rss")" "$(mib "$config_rss")" \
    "$(awk -v rss="$export_rss" -v size="$size" 'BEGIN { print rss * 1024 / size }')"

echo
echo "Column writer against column(1), 40,000 rows ($RUNS runs each, median):"
"$BIN_BENCH/tabwrite" --sample 40000 >"$WORK/rows.tsv"
ours=() theirs=()
for ((i = 0; i < RUNS; i++)); do
    ours+=("$(wall_us "$BIN_BENCH/tabwrite" <"$WORK/rows.tsv")")
    cp "$WORK/out" "$WORK/ours.txt"
    theirs+=("$(LC_ALL=C.UTF-8 wall_us column -t -s $'\t' <"$WORK/rows.tsv")")
done
ours_med=$(printf '%s\n' "${ours[@]}" | median)
theirs_med=$(printf '%s\n' "${theirs[@]}" | median)
printf '  tabwrite (text::TabWriter)   %8s ms\n' "$(ms "$ours_med")"
printf '  column -t -s $%s\\t%s         %8s ms\n' "'" "'" "$(ms "$theirs_med")"
printf '  column / tabwrite: %.1fx\n' "$(awk -v a="$theirs_med" -v b="$ours_med" 'BEGIN { print a / b }')"
# column(1) pads a Han character as two terminal columns; the writer counts
# it as one character, like every other. Only lines with Han names may differ.
differing=$(diff "$WORK/ours.txt" "$WORK/out" | grep -c '^<' || true)
han_lines=$(grep -c '办公' "$WORK/rows.tsv" || true)  # sample_pages.cpp: every 7th name
echo "  lines that differ: $differing (lines with Han names: $han_lines; column(1) counts display width)"
echo "$(load_line) (after)"
