#!/usr/bin/env bash
# Peak memory of `--all` over long listings, as text and as JSON: `audit log
# --all` over the bench Manager's 300,000 entries and `network list --all`
# over its 40,000 networks, in pages of 500. The audit log's text and every
# JSON document are written as their pages arrive; the network table waits
# for its last row. Goal: the JSON of the audit log at most twice the peak of
# its text. KOVACLI=path measures another kovacli binary (an older build, to
# compare) against the same bench Manager.
#
#   bench/all_memory.sh [build-dir]
source "$(dirname "$0")/common.sh"

build_targets kovacli bench_manager
BIN_KOVACLI=${KOVACLI:-$BIN_KOVACLI}
start_manager
sign_in
echo "$(load_line) (before)"

# label, count, form (lines: output lines; items: JSON items, each with one
# "id" key), command...: checks the output of one run (which also has the
# bench Manager build its pages), then prints the peak RSS and leaves it in
# PEAK_KIB.
PEAK_KIB=
peak() {
    local label=$1 count=$2 form=$3
    shift 3
    "$@" >"$WORK/out" 2>"$WORK/err" || die "failed: $* ($(head -c 300 "$WORK/err"))"
    local got
    if [[ $form == lines ]]; then got=$(wc -l <"$WORK/out"); else got=$(grep -o '"id":' "$WORK/out" | wc -l); fi
    (( got == count )) || die "$label: $got $form of output, expected $count"
    PEAK_KIB=$(peak_rss_kib "$@")
    printf '  %-28s %8s MiB   output %6s MiB\n' "$label" "$(mib "$PEAK_KIB")" \
        "$(mib $(( $(stat -c %s "$WORK/out") / 1024 )))"
}

echo "Peak RSS, the largest of five runs:"
printf '  %-28s %8s MiB\n' "config (one small reply)" "$(mib "$(peak_rss_kib "$BIN_KOVACLI" config)")"
# audit log: blank, total, blank, then 10 lines per entry
peak "audit log --all" $((10 * 300000 + 3)) lines "$BIN_KOVACLI" audit log --all
text=$PEAK_KIB
peak "audit log --all --json" 300000 items "$BIN_KOVACLI" audit log --all --json
printf '  --json / text: %.2f (goal: at most 2)\n' "$(awk -v a="$PEAK_KIB" -v b="$text" 'BEGIN { print a / b }')"
# network list: blank, total, blank, header, rule, then a line per row
peak "network list --all" 40005 lines "$BIN_KOVACLI" network list --all
peak "network list --all --json" 40000 items "$BIN_KOVACLI" network list --all --json
echo "$(load_line) (after)"
