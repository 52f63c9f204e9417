#!/usr/bin/env bash
# A generated batch of 10,000 documents imported with caches on through
# ImportFromXML into a fresh sample registry, beside the same client-library
# calls (recorded in an import of their own) replayed by a bare loop into
# another, and the batch's first 1,000 documents alone, in alternating
# rounds (bench/import_bench.cpp). $1 is the build folder; $2 the number of
# rounds, 3 when not given.
set -euo pipefail
build=$1
rounds=${2:-3}
top=$(cd "$(dirname "$0")/.." && pwd)
prog="$build/bench/import_bench"
[ -x "$prog" ] || cmake --build "$build" --target import_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
registries=("$work/recorded.fdb")
for ((r = 1; r <= rounds; r++)); do registries+=("$work/small-$r.fdb" "$work/ours-$r.fdb" "$work/peer-$r.fdb"); done
for db in "${registries[@]}"; do "$top/registry/create" "$db"; done
# No login settings: the embedded engine is entered without a user name.
export KELTRIX_SETTINGS="$work/none.conf"
export KELTRIX_LOG_DIR="$work/log"
"$prog" "$work" "${registries[@]}"
