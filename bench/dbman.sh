#!/usr/bin/env bash
# INSERT_NEW_DOC and a commit retaining, 10,000 times through the database
# manager beside a bare loop over the client library, on one fresh sample
# registry in one run. $1 is the build directory.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
prog="$build/bench/dbman_bench"
[ -x "$prog" ] || cmake --build "$build" --target dbman_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/registry/create" "$work/registry.fdb"
# No login settings: the embedded engine is entered without a user name.
export KELTRIX_SETTINGS="$work/none.conf"
"$prog" "$work/registry.fdb"
