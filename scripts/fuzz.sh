#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers)
# and runs each for a bounded time: the legacy reader on damaged books (seeded with
# small synthetic books), the statement builder with the word splitter, and the
# statement shaper of the database library on arbitrary text.
#
#   bash scripts/fuzz.sh                 # 60 seconds per target
#   QV_FUZZ_SECONDS=600 bash scripts/fuzz.sh
#
# Findings (crash-*, leak-*, timeout-*) land in $QV_FUZZ_DIR/<target>/; the corpus is kept
# there between runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_FUZZ_BUILD_DIR:-$root/build-fuzz}
work=${QV_FUZZ_DIR:-$root/build-fuzz/findings}
seconds=${QV_FUZZ_SECONDS:-60}

"$root/scripts/install-deps.sh"
need=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target legacy_reader_fuzzer format_split_fuzzer statement_shape_fuzzer legacybook >/dev/null

# Seeds: small books, plain and page-encoded, the smallest with no transactions at all.
seeds="$work/legacy_reader_fuzzer/corpus"
mkdir -p "$seeds" "$work/format_split_fuzzer/corpus" "$work/statement_shape_fuzzer/corpus"
shapes="$work/statement_shape_fuzzer/corpus"
if [ -z "$(ls -A "$shapes")" ]; then
  printf "%s" "INSERT INTO DEAL(DEAL_ID, DEAL_DESC, AMOUNT) VALUES(3, 'it''s', -1.5e2); DELETE FROM T WHERE A = - 4" > "$shapes/insert.sql"
  printf "%s" "SELECT 1 AS X, \"N\" FROM [T] WHERE B IN (1, .5) /* c */ ORDER BY 2 -- d" > "$shapes/select.sql"
  printf "%s" "UPDATE T SET A = (SELECT max(B) FROM U WHERE C = 'x') WHERE ID = 7;" > "$shapes/update.sql"
fi
if [ -z "$(ls -A "$seeds")" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$build/legacybook" synth --transactions 0 --seed 1 "$seeds/empty.qv6"
  ASAN_OPTIONS=detect_leaks=0 "$build/legacybook" synth --transactions 5 --seed 2 "$seeds/small.qv6"
  ASAN_OPTIONS=detect_leaks=0 "$build/legacybook" synth --transactions 5 --seed 3 --rc4 "$seeds/encoded.qv6"
fi

status=0
for target in legacy_reader_fuzzer format_split_fuzzer statement_shape_fuzzer; do
  echo "fuzzing $target for ${seconds}s"
  dir="$work/$target"
  extra=()
  # Books are a few pages long: let mutations grow them.
  [ "$target" = legacy_reader_fuzzer ] && extra=(-max_len=131072 -timeout=30)
  if ! (cd "$dir" && "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "${extra[@]}" corpus >"$dir/log.txt" 2>&1); then
    echo "$target found a fault; see $dir/log.txt and the crash-* files there" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/log.txt" | sed "s/^/  /" || true
done
exit $status
