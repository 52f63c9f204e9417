#!/usr/bin/env bash
# The walker over one document of 100,000 distinct fields (a wide export),
# beside xmllint --noout parsing the same file into a tree. Five rounds,
# alternating, best of each, so that a passing disturbance does not decide
# the ratio. $1: the build directory.
set -euo pipefail
build=$1
bench=$build/bench/walker_bench
fields=100000
command -v xmllint >/dev/null || { echo "xmllint is missing (Debian package libxml2-utils)" >&2; exit 1; }
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KELTRIX_LOG_DIR=$work/log
file=$work/fields.xml
"$bench" generate-fields "$file" "$fields"
echo "file: one document of $fields fields, $(( $(stat -c %s "$file") / 1024 )) KiB, windows-1251"

ours_best=""; peer_best=""
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for round in 1 2 3 4 5; do
  read -r ours_s ours_kb ours_rc < <("$bench" measure "$bench" walk-fields "$file" "$fields")
  read -r peer_s peer_kb peer_rc < <("$bench" measure xmllint --noout "$file")
  [ "$ours_rc" = 0 ] || { echo "the walk failed (exit $ours_rc)" >&2; exit 1; }
  [ "$peer_rc" = 0 ] || { echo "xmllint failed (exit $peer_rc)" >&2; exit 1; }
  ours_best=$(min "$ours_best" "$ours_s"); peer_best=$(min "$peer_best" "$peer_s")
done

awk -v f="$fields" -v os="$ours_best" -v ps="$peer_best" 'BEGIN {
  printf "walker : %.3f s, %.0f fields/s\n", os, f / os
  printf "xmllint: %.3f s, %.0f fields/s\n", ps, f / ps
  printf "time goal < 1.5\n"
  printf "walker-fields ratio=%.2f ours=%.3f peer=%.3f s\n", os / ps, os, ps
}'
