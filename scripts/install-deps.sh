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
  fonts-wqy-microhei xdg-utils xdg-user-dirs
  xvfb xauth
  qt6-translations-l10n locales libc-l10n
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
# The Chinese locale the program speaks in: Qt's texts and the system's error messages
# follow it, and the tests check that they do.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO sed -i 's/^# *\(zh_CN\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN\.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
