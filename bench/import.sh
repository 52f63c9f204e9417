#!/usr/bin/env bash
# A generated batch of 10,000 documents imported with caches on through
# ImportFromXML into a fresh sample registry, beside the same client-library
# calls (recorded in a second import) replayed by a bare loop into another;
# and the growth of our time per document from the batch's first 1,000 to
# all 10,000. $1 is the build folder.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
prog="$build/bench/import_bench"
[ -x "$prog" ] || cmake --build "$build" --target import_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for db in small ours recorded peer; do "$top/registry/create" "$work/$db.fdb"; done
# No login settings: the embedded engine is entered without a user name.
export KELTRIX_SETTINGS="$work/none.conf"
export KELTRIX_LOG_DIR="$work/log"
"$prog" "$work" "$work/small.fdb" "$work/ours.fdb" "$work/recorded.fdb" "$work/peer.fdb"
