#!/usr/bin/env bash
# Packing a 100 MB file of mixed text and binary data for storage, beside
# gzip -9 of the same file. $1 is the build directory.
set -euo pipefail
build=$1
prog="$build/bench/archive_bench"
[ -x "$prog" ] || cmake --build "$build" --target archive_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size_mb=100
"$prog" gen "$work/data.bin" "$size_mb"
printf 'archive_scramble_key=BENCHKEYAB\n' >"$work/keltrix.conf"
chmod 600 "$work/keltrix.conf"
export KELTRIX_SETTINGS="$work/keltrix.conf"

now() { date +%s.%N; }
ours_best=""; peer_best=""
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# Two rounds, alternating, best of each, so that a passing disturbance does
# not decide the ratio.
for round in 1 2; do
  rm -f "$work/out.zlb" "$work/out.gz"
  t0=$(now); "$prog" pack "$work/data.bin" "$work/out.zlb"; t1=$(now)
  gzip -9 -c "$work/data.bin" >"$work/out.gz"; t2=$(now)
  ours_best=$(min "$ours_best" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  peer_best=$(min "$peer_best" "$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')")
done
ours_size=$(stat -c %s "$work/out.zlb"); peer_size=$(stat -c %s "$work/out.gz")
awk -v mb="$size_mb" -v o="$ours_best" -v p="$peer_best" -v os="$ours_size" -v ps="$peer_size" 'BEGIN {
  printf "packing:  %.2f s  %.1f MB/s  %d bytes\n", o, mb / o, os
  printf "gzip -9:  %.2f s  %.1f MB/s  %d bytes\n", p, mb / p, ps
  printf "archive ratio=%.3f ours=%.1f peer=%.1f MB/s\n", o / p, mb / o, mb / p
}'
