#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs every test in each.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Only src/platform includes the client library, libxml2 and socket headers;
# the benchmark peers that measure the bare client API are the exceptions,
# each by name (an alternation: 'bench/a\.cpp|bench/b\.cpp').
echo "== platform includes"
bare_api_peers='bench/dbman_bench\.cpp|bench/import_replay\.h'
platform_headers='(firebird/)?ibase\.h|libxml/|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h|(sys/)?poll\.h'
offenders=$(cd "$top" && grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($platform_headers)" \
  $(ls -d src include tools bench 2>/dev/null) | grep -vE "^(src/platform/|($bare_api_peers):)" || true)
if [ -n "$offenders" ]; then
  echo "only src/platform may include these headers:" >&2
  echo "$offenders" >&2
  exit 1
fi
# The text piece stands on its own: os/ builds on it, never the other way.
offenders=$(cd "$top" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/os/' src/platform/text || true)
if [ -n "$offenders" ]; then
  echo "src/platform/text may not include platform/os:" >&2
  echo "$offenders" >&2
  exit 1
fi

"$top/scripts/setup.sh"

# The leak checker's record of dynamic thread-local blocks goes stale when the
# client library loads and unloads its engine modules, and its scan at exit
# then crashes ("Tracer caught signal 11"); the static TLS of our own code is
# scanned either way.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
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
