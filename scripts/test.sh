#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs every test in each.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for config in release asan; do
  echo "== $config build"
  "$top/scripts/build.sh" "$config"
  dir="$top/build"; [ "$config" = asan ] && dir="$top/build-asan"
  echo "== $config tests"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)")
done
if [ -x "$top/tests/fuzz/run" ]; then
  echo "== fuzzing"
  "$top/tests/fuzz/run"
fi
