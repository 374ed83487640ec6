#!/usr/bin/env bash
# Import benchmarks: synthetic legacy books of 10,000, 100,000 and 200,000 transactions
# (fixed seed), one in date order and one whose IDs run against the dates, each imported
# from the command line into a fresh ledger. Prints wall time, transactions per second,
# peak memory and CPU time of the import beside the raw copy of the same book
# (mdb-export of every table into sqlite3 in one transaction).
#
#   bash bench/run.sh                   # all sizes
#   QV_BENCH_SIZES="10000" bash bench/run.sh
#
# Builds into $QV_BENCH_BUILD_DIR (default build-bench/, Release); books are kept in
# $QV_BENCH_DIR (default /tmp/qv-bench) and reused while the book writer is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD_DIR:-$root/build-bench}
work=${QV_BENCH_DIR:-/tmp/qv-bench}
sizes=${QV_BENCH_SIZES:-"10000 100000 200000"}
seed=${QV_BENCH_SEED:-20240601}

"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target QelvarImport legacybook ledger_template product_config vexdb >/dev/null

mkdir -p "$work/Program"
: > "$work/Program/Qelvar6.exe"
[ -f "$work/Program/qv.mdw" ] || "$build/legacybook" workgroup "$work/Program/qv.mdw"

# Seconds of wall time, peak resident kilobytes and CPU seconds (user and system, the
# reader's child process included) of a command, as "SECONDS KB CPU".
measure() {
  /usr/bin/time -o "$work/time.txt" -f "%e %M %U %S" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "failed: $* (see $work/stderr.txt)" >&2; exit 1; }
  tail -1 "$work/time.txt" | awk '{ print $1, $2, $3 + $4 }'
}

raw_copy() {
  local book=$1 db=$2
  rm -f "$db"
  {
    echo "BEGIN;"
    mdb-schema "$book" sqlite
    for table in $(mdb-tables -1 "$book"); do
      mdb-export -I sqlite "$book" "$table"
    done
    echo "COMMIT;"
  } | sqlite3 "$db"
}
export -f raw_copy

printf '%-9s %-8s %9s %9s %9s %9s %10s %9s\n' transactions order import_s "tx/s" peak_MB cpu_s raw_copy_s ratio
for n in $sizes; do
  for order in in-order reverse; do
    book="$work/book-$n-$order.qv6"
    flag=""
    [ "$order" = reverse ] && flag="--reverse"
    if [ ! -f "$book" ] || [ "$book" -ot "$build/legacybook" ]; then
      "$build/legacybook" synth --transactions "$n" --seed "$seed" $flag "$book"
    fi
    ledger="$work/ledger-$n-$order.zrm"
    rm -f "$ledger" "$ledger-wal" "$ledger-shm"
    read -r seconds kb cpu <<<"$(measure "$build/product/Import/QelvarImport" --exe "$work/Program/Qelvar6.exe" \
      --book "$book" --out "$ledger" --yes)"
    read -r raw _ <<<"$(measure bash -c "raw_copy '$book' '$work/raw-$n-$order.db'")"
    awk -v n="$n" -v o="$order" -v s="$seconds" -v kb="$kb" -v c="$cpu" -v r="$raw" 'BEGIN {
      printf "%-9d %-8s %9.2f %9.0f %9.1f %9.2f %10.2f %9.1f\n", n, o, s, (s > 0 ? n / s : 0), kb / 1024, c, r,
        (r > 0 ? s / r : 0) }'
  done
done
