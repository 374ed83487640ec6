#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the sample and the benchmarks need
# (SQLite itself is built from third_party/; the sqlite3 shell is the benchmarks' raw
# copy and a user's way to look into a ledger). Quiet when all are present already.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  sqlite3
  mdbtools mdbtools-dev libglib2.0-dev
  libicu-dev uuid-dev
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev
  fonts-wqy-microhei xdg-utils
  xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
