#!/usr/bin/env bash
# Installs what is missing, builds, and shows what the project can do so far.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
echo "built; the staged product tree is in ${QV_BUILD_DIR:-$root/build}/product"
