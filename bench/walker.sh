#!/usr/bin/env bash
# The walker over a generated import file of 100,000 documents (with
# correspondents, resolutions and attachments), handlers doing nothing,
# beside xmllint --noout parsing the same file into a tree. One run each.
# $1: the build directory.
set -euo pipefail
build=$1
bench=$build/bench/walker_bench
documents=100000
command -v xmllint >/dev/null || { echo "xmllint is missing (Debian package libxml2-utils)" >&2; exit 1; }
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KELTRIX_LOG_DIR=$work/log
file=$work/import.xml
"$bench" generate "$file" "$documents"
echo "file: $documents documents, $(( $(stat -c %s "$file") / 1024 / 1024 )) MiB, windows-1251"

read -r ours_s ours_kb ours_rc < <("$bench" measure "$bench" walk "$file" "$documents")
read -r peer_s peer_kb peer_rc < <("$bench" measure xmllint --noout "$file")
[ "$ours_rc" = 0 ] || { echo "the walk failed (exit $ours_rc)" >&2; exit 1; }
[ "$peer_rc" = 0 ] || { echo "xmllint failed (exit $peer_rc)" >&2; exit 1; }

awk -v d="$documents" -v os="$ours_s" -v ok="$ours_kb" -v ps="$peer_s" -v pk="$peer_kb" 'BEGIN {
  printf "walker : %.3f s, %.0f documents/s, peak %.1f MiB\n", os, d / os, ok / 1024
  printf "xmllint: %.3f s, %.0f documents/s, peak %.1f MiB\n", ps, d / ps, pk / 1024
  printf "memory ratio=%.2f (goal <= 1.2), time goal < 1.5\n", ok / pk
  printf "walker ratio=%.2f ours=%.3f peer=%.3f s\n", os / ps, os, ps
}'
