#!/usr/bin/env bash
# Configures and builds the project into build/ (or $QV_BUILD_DIR). Prints the build's
# output only when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
       cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 80 "$log" >&2
  echo "build failed; full output in $log" >&2
  exit 1
fi
