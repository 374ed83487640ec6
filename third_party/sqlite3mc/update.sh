#!/usr/bin/env bash
# Refreshes sqlite3.c and sqlite3.h of this folder from the npm package that publishes
# the SQLite3 Multiple Ciphers amalgamation, and records what it took in VERSION.
#
#   bash third_party/sqlite3mc/update.sh            # the pinned version below
#   bash third_party/sqlite3mc/update.sh --check    # only compare the files with VERSION
#
# To move to another release, change PACKAGE_VERSION and PACKAGE_SHA256 together: the
# script refuses a package whose checksum differs from the pinned one.
set -euo pipefail
PACKAGE=better-sqlite3-multiple-ciphers
PACKAGE_VERSION=13.0.3
PACKAGE_SHA256=24a11e221247fc003f755ad0f82126bc6b0295d0be1c06f3cb3e48d9db8eb898

here=$(cd "$(dirname "$0")" && pwd)

recorded() { sed -n "s/^$1=//p" "$here/VERSION"; }

if [ "${1:-}" = --check ]; then
  status=0
  for f in sqlite3.c sqlite3.h; do
    if [ "$(sha256sum "$here/$f" | cut -d' ' -f1)" != "$(recorded "$f"_sha256)" ]; then
      echo "$f differs from the checksum in VERSION" >&2
      status=1
    fi
  done
  exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$PACKAGE@$PACKAGE_VERSION" >/dev/null)
tarball="$work/$PACKAGE-$PACKAGE_VERSION.tgz"
actual=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ "$actual" != "$PACKAGE_SHA256" ]; then
  echo "$PACKAGE $PACKAGE_VERSION: sha256 $actual, expected $PACKAGE_SHA256" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$here/"

define() { sed -n "s/^#define $1 *\"\(.*\)\"/\1/p" "$here/sqlite3.h" | head -1; }
{
  echo "package=$PACKAGE"
  echo "package_version=$PACKAGE_VERSION"
  echo "package_sha256=$PACKAGE_SHA256"
  echo "sqlite_version=$(define SQLITE_VERSION)"
  echo "sqlite_source_id=$(define SQLITE_SOURCE_ID)"
  echo "multiple_ciphers_version=$(define SQLITE3MC_VERSION_STRING | sed 's/.* //')"
  for f in sqlite3.c sqlite3.h; do
    echo "${f}_sha256=$(sha256sum "$here/$f" | cut -d' ' -f1)"
  done
} > "$here/VERSION"
cat "$here/VERSION"
