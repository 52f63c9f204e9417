#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|asan]
# release goes to build/, asan (AddressSanitizer + UBSan) to build-asan/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
case "$config" in
  release) dir="$top/build"; flags=() ;;
  asan)    dir="$top/build-asan"; flags=(-DKELTRIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
