#!/usr/bin/env bash
# Runs `legacybook dump` under the address and undefined-behaviour sanitizers on damaged
# copies of the genuine Jet files in tests/jet/genuine/: random single bytes, a few bytes
# at once, a burst of bytes, a cut at a page boundary or inside a page, a page zeroed,
# two pages swapped. Every run must end with exit status 0 (read) or 3 (refused with a
# message): never a signal, a usage status, another status, a sanitizer report or a hang.
# The reader's child process is watched too: its sanitizer reports are written to files
# and counted, as are children that the reader saw die.
#
#   bash scripts/fuzz-dump.sh                       # up to 40 runs per file, 240 s in all
#   QV_FUZZ_RUNS=200 QV_FUZZ_SECONDS=1800 QV_FUZZ_SEED=7 bash scripts/fuzz-dump.sh
#   QV_FUZZ_FILES='jk_delTestV2000.mdb' QV_FUZZ_RUNS=1 QV_FUZZ_FIRST_RUN=17 bash scripts/fuzz-dump.sh
#
# The same seed, file and run number give the same damaged copy, so a finding can be
# replayed alone (QV_FUZZ_FIRST_RUN with QV_FUZZ_RUNS=1). Findings (the damaged copy, its
# output and the sanitizer reports) land in $QV_FUZZ_DIR/<file>-<run>/; nothing is kept
# for a clean run. Exit status 1 when any run failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_FUZZ_BUILD_DIR:-$root/build-asan}
work=${QV_FUZZ_DIR:-$build/fuzz-dump}
runs=${QV_FUZZ_RUNS:-40}
first_run=${QV_FUZZ_FIRST_RUN:-0}
budget=${QV_FUZZ_SECONDS:-240}
seed=${QV_FUZZ_SEED:-1}
# Above the reader's own limit of 120 seconds, so that limit is exercised rather than cut.
run_timeout=${QV_FUZZ_RUN_TIMEOUT:-150}
genuine=$root/tests/jet/genuine
page=4096

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j2 --target legacybook >/dev/null
tool=$build/legacybook
mkdir -p "$work"

if [ -n "${QV_FUZZ_FILES:-}" ]; then
  read -r -a files <<<"$QV_FUZZ_FILES"
else
  files=()
  for f in "$genuine"/*.mdb "$genuine"/*.accdb; do files+=("$(basename "$f")"); done
fi

# A number in [0, n) from bash's seeded generator (30 bits).
pick() { echo $(( ((RANDOM << 15) | RANDOM) % $1 )); }

put_byte() {  # FILE OFFSET VALUE
  # shellcheck disable=SC2059  # the format is the escaped byte itself
  printf "$(printf '\\x%02x' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Offsets favour the first pages (header, catalog, first table definitions) and the start
# of a page (its header and row offsets), where damage reaches the most code.
pick_offset() {  # SIZE
  local pages=$(( ($1 + page - 1) / page )) p
  if [ $(( RANDOM % 3 )) -eq 0 ]; then p=$(pick $(( pages < 8 ? pages : 8 ))); else p=$(pick "$pages"); fi
  local within
  if [ $(( RANDOM % 2 )) -eq 0 ]; then within=$(pick 64); else within=$(pick $page); fi
  local at=$(( p * page + within ))
  [ "$at" -lt "$1" ] || at=$(( $1 - 1 ))
  echo "$at"
}

# Damages FILE (a copy) and prints what was done.
mutate() {  # FILE
  local file=$1 size kind pages at n i a b
  size=$(stat -c %s "$file")
  pages=$(( size / page ))
  kind=$(pick 100)
  if [ "$kind" -lt 40 ]; then
    at=$(pick_offset "$size"); b=$(pick 256)
    put_byte "$file" "$at" "$b"; echo "byte $at=$b"
  elif [ "$kind" -lt 60 ]; then
    n=$(( 2 + $(pick 7) )); local what="bytes"
    for ((i = 0; i < n; i++)); do
      at=$(pick_offset "$size"); b=$(pick 256)
      put_byte "$file" "$at" "$b"; what+=" $at=$b"
    done
    echo "$what"
  elif [ "$kind" -lt 70 ]; then
    at=$(pick_offset "$size"); n=$(( 4 + $(pick 61) ))
    for ((i = 0; i < n && at + i < size; i++)); do put_byte "$file" $(( at + i )) "$(pick 256)"; done
    echo "burst $at+$n"
  elif [ "$kind" -lt 75 ]; then
    n=$(( 1 + $(pick $(( pages > 1 ? pages - 1 : 1 ))) ))
    truncate -s $(( n * page )) "$file"; echo "cut at page $n"
  elif [ "$kind" -lt 80 ]; then
    at=$(( 1 + $(pick $(( size - 1 ))) ))
    [ $(( at % page )) -ne 0 ] || at=$(( at - 1 ))
    truncate -s "$at" "$file"; echo "cut at byte $at"
  elif [ "$kind" -lt 90 ]; then
    if [ $(( RANDOM % 2 )) -eq 0 ]; then a=$(pick $(( pages < 8 ? pages : 8 ))); else a=$(pick "$pages"); fi
    dd if=/dev/zero of="$file" bs=$page seek="$a" count=1 conv=notrunc status=none
    echo "zero page $a"
  else
    a=$(pick "$pages"); b=$(pick "$pages")
    if [ $(( RANDOM % 2 )) -eq 0 ]; then a=$(pick $(( pages < 8 ? pages : 8 ))); fi
    local tmp=$file.page
    dd if="$file" of="$tmp" bs=$page skip="$a" count=1 status=none
    dd if="$file" of="$file" bs=$page skip="$b" seek="$a" count=1 conv=notrunc status=none
    dd if="$tmp" of="$file" bs=$page seek="$b" count=1 conv=notrunc status=none
    rm -f "$tmp"
    echo "swap pages $a $b"
  fi
}

# Runs file after file in turns, so that the time limit leaves every file its share.
started=$SECONDS
failed=0
declare -a runs_done ok refused other parent_reports child_reports died hangs file_key
for ((f = 0; f < ${#files[@]}; f++)); do
  runs_done[f]=0; ok[f]=0; refused[f]=0; other[f]=0; parent_reports[f]=0; child_reports[f]=0
  died[f]=0; hangs[f]=0
  # The damaged copy depends on the file's name, not its place in the list.
  file_key[f]=$(printf %s "${files[$f]}" | cksum | cut -d' ' -f1)
done
for ((r = first_run; r < first_run + runs; r++)); do
  for ((f = 0; f < ${#files[@]}; f++)); do
    [ $(( SECONDS - started )) -lt "$budget" ] || break 2
    name=${files[$f]}
    RANDOM=$(( (seed * 1000003 + file_key[f] * 10007 + r) & 0x7FFFFFFF ))
    dir=$work/run
    rm -rf "$dir"; mkdir -p "$dir"
    cp "$genuine/$name" "$dir/$name"
    what=$(mutate "$dir/$name")
    status=0
    # The shell writes its own id, which exec hands on to the tool.
    # shellcheck disable=SC2016
    ASAN_OPTIONS="log_path=$dir/asan:detect_leaks=1" \
    UBSAN_OPTIONS="log_path=$dir/ubsan:print_stacktrace=1:halt_on_error=1" \
      timeout -k 5 "$run_timeout" sh -c 'echo $$ >"$1/pid"; exec "$2" dump "$3"' sh "$dir" "$tool" "$dir/$name" \
      >"$dir/out.json" 2>"$dir/err.txt" || status=$?
    runs_done[f]=$(( runs_done[f] + 1 ))
    fault=""
    case $status in
      0) ok[f]=$(( ok[f] + 1 )) ;;
      3) refused[f]=$(( refused[f] + 1 ))
         grep -qF "$dir/$name" "$dir/err.txt" || fault="refused without naming the file" ;;
      124|137) hangs[f]=$(( hangs[f] + 1 )); fault="hang" ;;
      *) other[f]=$(( other[f] + 1 )); fault="exit status $status" ;;
    esac
    # A report's file name ends in the id of the process it came from.
    parent=$(cat "$dir/pid")
    for report in "$dir"/asan.* "$dir"/ubsan.*; do
      [ -e "$report" ] || continue
      if [ "${report##*.}" != "$parent" ]; then
        child_reports[f]=$(( child_reports[f] + 1 )); fault="${fault:+$fault, }sanitizer report in the reader's child"
      else
        parent_reports[f]=$(( parent_reports[f] + 1 )); fault="${fault:+$fault, }sanitizer report"
      fi
    done
    # The reader turns a child that crashed or was killed into a refusal; still a fault.
    if grep -q "读取程序意外终止\|读取程序异常退出" "$dir/err.txt"; then
      died[f]=$(( died[f] + 1 )); fault="${fault:+$fault, }the reader's child died"
    fi
    if [ -n "$fault" ]; then
      failed=1
      keep=$work/${name%.*}-$r
      rm -rf "$keep"; mv "$dir" "$keep"
      echo "$what" >"$keep/mutation.txt"
      echo "  $name run $r ($what): $fault; kept in $keep" >&2
    fi
  done
done
rm -rf "$work/run"
printf "%-30s %5s %5s %5s %5s %6s %6s %5s %5s\n" file runs exit0 exit3 other parent child died hangs
for ((f = 0; f < ${#files[@]}; f++)); do
  printf "%-30s %5d %5d %5d %5d %6d %6d %5d %5d\n" "${files[$f]}" "${runs_done[f]}" "${ok[f]}" \
    "${refused[f]}" "${other[f]}" "${parent_reports[f]}" "${child_reports[f]}" "${died[f]}" "${hangs[f]}"
done
echo "seed $seed, runs $first_run to $(( first_run + runs - 1 )) per file, $(( SECONDS - started )) s"
exit $failed
