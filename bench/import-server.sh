#!/usr/bin/env bash
# The import benchmark's batch imported through a private Firebird server on
# 127.0.0.1, beside the bare replay of its calls through the same server, in
# alternating rounds (bench/import-server_bench.cpp). $1 is the build
# folder; $2 the number of rounds, 3 when not given.
set -euo pipefail
build=$1
for target in import_bench import-server_bench; do
  [ -x "$build/bench/$target" ] || cmake --build "$build" --target "$target" >/dev/null
done
exec "$build/bench/import-server_bench" "$build/bench/import_bench" "${2:-3}"
