#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample old installation (a program folder
# with its workgroup file and a sample account book of every kind of account and
# transaction), imports it from the command line into the product's Data/ folder, and
# prints the progress and the detail log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

old="$build/sample/Qelvar6"
mkdir -p "$old/Program" "$old/Data"
: > "$old/Program/Qelvar6.exe"
"$build/legacybook" workgroup "$old/Program/qv.mdw"
"$build/legacybook" synth --transactions "${QV_SAMPLE_TRANSACTIONS:-500}" --seed 1 "$old/Data/sample.qv6"

target="$build/product/Data/sample.zrm"
echo "importing $old/Data/sample.qv6 into $target"
"$build/product/Import/QelvarImport" --exe "$old/Program/Qelvar6.exe" \
  --book "$old/Data/sample.qv6" --out "$target" --yes
