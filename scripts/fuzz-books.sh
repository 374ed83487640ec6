#!/usr/bin/env bash
# Imports mutated copies of the sample book from the command line, built with the address
# and undefined-behaviour sanitizers. Every run must end with one of the exit statuses
# that `QelvarImport --help` documents, without a sanitizer report and within the time
# allowed for one run (a hang). Not part of the test suite: it runs for minutes.
#
#   bash scripts/fuzz-books.sh                    # 200 runs or 30 minutes, whichever ends first
#   QV_FUZZ_RUNS=1000 QV_FUZZ_MINUTES=90 QV_FUZZ_SEED=7 bash scripts/fuzz-books.sh
#
# The sanitizer build goes to $QV_BUILD_DIR (default build-asan/; extra arguments are
# passed to its configuration, e.g. the ccache launchers); the sample book is the one
# scripts/sample.sh makes there. Each mutation is one to three of: bytes set at random,
# 16- or 32-bit words set to boundary values, eight bytes set to NaN, an infinity or a
# date beyond year 9999, a page zeroed, a page copied over another, the file cut short. A run that breaks the rule keeps its book, its output and its
# arguments in $QV_FUZZ_DIR/findings/ (default build-asan/fuzz-books/); the script ends
# with status 1 when there is any, and prints the number of runs per exit status. The
# reasons of imports that broke off (status 4) are listed in broke-off.txt there.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$root/build-asan}
build=$QV_BUILD_DIR
work=${QV_FUZZ_DIR:-$build/fuzz-books}
runs=${QV_FUZZ_RUNS:-200}
minutes=${QV_FUZZ_MINUTES:-30}
seed=${QV_FUZZ_SEED:-1}
run_seconds=${QV_FUZZ_RUN_SECONDS:-180}

mkdir -p "$build"
if ! grep -q '^QV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF "$@" >/dev/null || exit 1
fi
# sample.sh builds the tree and makes (and imports once) the sample book.
ASAN_OPTIONS=detect_leaks=0 bash "$root/scripts/sample.sh" >/dev/null || { echo "the sample import failed" >&2; exit 1; }
import="$build/product/Import/QelvarImport"
logs="$build/product/Import/Logs"
sample="$build/sample/Qelvar6/Data/sample.qv6"

documented=$("$import" --help | awk '/退出码/ { on = 1 } on' | grep -oE '(^|[ ;:])[0-9]+ ' | tr -dc '0-9 \n' | xargs)
[ -n "$documented" ] || { echo "no exit statuses found in --help" >&2; exit 1; }
echo "documented exit statuses: $documented"

rm -rf "$work/program" "$work/out" "$work/broke-off.txt" "$work"/broke-off-*.qv6
mkdir -p "$work/program" "$work/out" "$work/findings"
cp "$build/sample/Qelvar6/Program/qv.mdw" "$work/program/qv.mdw"
: > "$work/program/Qelvar6.exe"
book="$work/book.qv6"
page=4096

# A random number of 30 bits in $r32 (set here, not printed: $RANDOM in a command
# substitution would not advance the parent's sequence, and runs would not repeat).
random32() { r32=$(( RANDOM << 15 | RANDOM )); }

# Writes the bytes given as two-digit hex numbers at offset $1 of the book.
put_bytes() {
  local at=$1; shift
  local escaped=""
  for b in "$@"; do escaped+="\\x$b"; done
  printf "$escaped" | dd of="$book" bs=1 seek="$at" conv=notrunc status=none
}

mutate_once() {
  local size pages at
  local r32=0 k
  size=$(stat -c %s "$book")
  pages=$(( size / page ))
  [ "$size" -gt 0 ] || return 0
  case $(( RANDOM % 7 )) in
    0|1)  # a few bytes at random
      local bytes=$(( 1 + RANDOM % 8 ))
      for ((k = 0; k < bytes; k++)); do
        random32
        at=$(( r32 % size ))
        local value=$(( RANDOM % 256 ))
        put_bytes "$at" "$(printf %02x "$value")"
      done ;;
    2)  # a word set to a boundary value
      local words=("00 00 00 00" "ff ff ff ff" "ff ff ff 7f" "00 00 00 80" "01 00 00 00" "00 10 00 00"
                   "ff ff" "00 00" "ff 7f" "00 80" "00 00 f8 7f" "00 00 f0 7f")
      random32
      at=$(( r32 % size ))
      # shellcheck disable=SC2086
      put_bytes "$at" ${words[$(( RANDOM % ${#words[@]} ))]} ;;
    3)  # a page zeroed (never the header page: that is a plain refusal)
      [ "$pages" -gt 1 ] && dd if=/dev/zero of="$book" bs=$page seek=$(( 1 + RANDOM % (pages - 1) )) count=1 \
                             conv=notrunc status=none ;;
    4)  # a page copied over another
      [ "$pages" -gt 2 ] && dd if="$book" of="$book" bs=$page skip=$(( 1 + RANDOM % (pages - 1) )) \
                             seek=$(( 1 + RANDOM % (pages - 1) )) count=1 conv=notrunc status=none ;;
    5)  # the file cut short
      random32
      truncate -s $(( r32 % size )) "$book" ;;
    6)  # eight bytes set to a double no row should hold: NaN, an infinity, a day of year 10113
      local doubles=("00 00 00 00 00 00 f8 7f" "00 00 00 00 00 00 f0 7f" "00 00 00 00 00 00 f0 ff"
                     "00 00 00 00 60 e3 46 41")
      random32
      # shellcheck disable=SC2086
      [ "$size" -gt 8 ] && put_bytes $(( r32 % (size - 8) )) ${doubles[$(( RANDOM % ${#doubles[@]} ))]} ;;
  esac
}

declare -A counts=()
findings=0
invalid_dates=0
not_numbers=0
damaged_fields=0
done_runs=0
deadline=$(( $(date +%s) + minutes * 60 ))
RANDOM=$seed
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for ((run = 1; run <= runs; run++)); do
  [ "$(date +%s)" -lt "$deadline" ] || break
  cp "$sample" "$book"
  mutations=$(( 1 + RANDOM % 3 ))
  for ((m = 0; m < mutations; m++)); do mutate_once; done
  rm -rf "$work/out"
  mkdir -p "$work/out"
  args=(--exe "$work/program/Qelvar6.exe" --book "$book" --out "$work/out/ledger.zrm"
        --report-json "$work/out/report.json" --yes)
  touch "$work/started"
  timeout -k 10 "$run_seconds" "$import" "${args[@]}" >"$work/run.log" 2>&1 </dev/null
  status=$?
  # The detail log and the readable report go beside the program: not kept.
  find "$logs" -maxdepth 1 -type f -newer "$work/started" -delete 2>/dev/null
  done_runs=$run
  counts[$status]=$(( ${counts[$status]:-0} + 1 ))
  fault=""
  if grep -qE "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$work/run.log"; then
    fault="sanitizer report"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fault="no end within ${run_seconds}s"
  elif ! grep -qw -- "$status" <<<"$documented"; then
    fault="undocumented exit status $status"
  fi
  # Rows and fields the import reported as damaged, over all runs.
  if [ "$status" -eq 0 ]; then
    report="$work/out/report.json"
    if [ -f "$report" ]; then
      invalid_dates=$(( invalid_dates + $(grep -o '], "reason": "日期无效' "$report" | wc -l) ))
      not_numbers=$(( not_numbers + $(grep -o '], "reason": "不是有效数字' "$report" | wc -l) ))
      damaged_fields=$(( damaged_fields + $(grep -c '"column": ' "$report") ))
    fi
  fi
  # An import that broke off is documented, but each is worth a look: its reason is kept.
  [ "$status" -eq 4 ] && { echo "run $run: $(grep -m1 '导入异常' "$work/run.log")"; cp "$book" "$work/broke-off-$run.qv6"; } \
    >>"$work/broke-off.txt"
  if [ -n "$fault" ]; then
    findings=$(( findings + 1 ))
    cp "$book" "$work/findings/run-$run.qv6"
    { echo "# $fault"; echo "# seed $seed run $run"; echo "# ${args[*]}"; cat "$work/run.log"; } \
      > "$work/findings/run-$run.log"
    echo "run $run: $fault (see $work/findings/run-$run.log)" >&2
  fi
done

echo "runs: $done_runs (seed $seed), findings: $findings"
echo "in the completed imports: $invalid_dates rows skipped for their date, $not_numbers for a value that is" \
     "not a number, $damaged_fields damaged fields named"
[ -s "$work/broke-off.txt" ] && echo "reasons of the imports that broke off: $work/broke-off.txt"
for status in $(printf '%s\n' "${!counts[@]}" | sort -n); do
  echo "  exit status $status: ${counts[$status]} runs"
done
[ "$findings" -eq 0 ]
