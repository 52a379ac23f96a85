# Shared by the benchmark scripts: build, the bench Manager, a signed-in
# token file, timing and medians. Source it; it sets ROOT, BUILD and BIN_*.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME with a decimal point, byte-wise sort

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-perf}")
BIN_KOVACLI=$BUILD/kovacli/kovacli
BIN_BENCH=$BUILD/bench

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# Configures a Release build with the benchmarks when the directory has none,
# then builds the given targets.
build_targets() {
    if [[ ! -f $BUILD/CMakeCache.txt ]]; then
        cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON >/dev/null
    fi
    grep -q '^KOVA_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt" ||
        die "$BUILD was configured without -DKOVA_BUILD_BENCH=ON"
    cmake --build "$BUILD" -j "${JOBS:-2}" --target "$@" >/dev/null || die "build failed"
}

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
    if [[ -n $SERVER_PID ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# Starts the bench Manager on localhost:7926, which must be free.
start_manager() {
    if (exec 3<>/dev/tcp/127.0.0.1/7926) 2>/dev/null; then
        die "something already listens on localhost:7926 (run in a private network namespace, see bench/README.md)"
    fi
    "$BIN_BENCH/bench_manager" >"$WORK/manager.log" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 100); do
        grep -q listening "$WORK/manager.log" && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.05
    done
    die "bench_manager did not start: $(cat "$WORK/manager.log")"
}

# A token file, so kovacli's authorised calls go out as usual.
sign_in() {
    export XDG_CONFIG_HOME=$WORK/config
    mkdir -p "$XDG_CONFIG_HOME/KOVAMCLI"
    printf '{"access_token":"bench-access","refresh_token":"bench-refresh"}' >"$XDG_CONFIG_HOME/KOVAMCLI/tokens.json"
    chmod 600 "$XDG_CONFIG_HOME/KOVAMCLI/tokens.json"
}

# Wall time of one run of "$@" in microseconds, output to $WORK/out; a failed
# run aborts the benchmark.
wall_us() {
    local t0=$EPOCHREALTIME
    "$@" >"$WORK/out" 2>"$WORK/err" || die "failed: $* ($(head -c 300 "$WORK/err"))"
    local t1=$EPOCHREALTIME
    echo $(( ${t1/./} - ${t0/./} ))
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident set size of "$@" in KiB, the largest of a few runs.
peak_rss_kib() {
    local peak=0 rss
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null 2>&1 || die "failed: $*"
        rss=$(tail -n 1 "$WORK/rss")
        (( rss > peak )) && peak=$rss
    done
    echo "$peak"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }

load_line() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
