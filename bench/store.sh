#!/usr/bin/env bash
# 200 files of 1 MB stored through the file store on the local test FTP
# server (a fresh sample registry, one FTP connection per file), beside
# curl uploading the same files to the same server, one curl and one
# connection per file, in one run. $1 is the build directory.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
prog="$build/bench/store_bench"
[ -x "$prog" ] || cmake --build "$build" --target store_bench >/dev/null
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 1; }
count=200
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/files" "$work/ftp/ours" "$work/ftp/peer"
mkdir -m 700 "$work/staging"  # the store stages only in a folder private to the user
for i in $(seq 0 $((count - 1))); do
  head -c 1048576 /dev/urandom >"$work/files/$(printf 'f%04d.bin' "$i")"
done
"$top/registry/create" "$work/registry.fdb"
printf 'ftp_login_key=BENCHKEYABCDE\n' >"$work/keltrix.conf"
chmod 600 "$work/keltrix.conf"
export KELTRIX_SETTINGS="$work/keltrix.conf"

user=bench; password=bench-pw
/usr/bin/python3 "$top/tests/ftp_server.py" --root "$work/ftp" --user "$user" --password "$password" \
  >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the test FTP server did not start" >&2; exit 1; }

now() { date +%s.%N; }
ours=$("$prog" "$work/registry.fdb" "127.0.0.1:$port" "$user" "$password" "$work/files" "$work/staging" "$count" |
  tee /dev/stderr | sed -n 's/^seconds=//p')

t0=$(now)
for f in "$work"/files/*.bin; do
  curl -s -S --ftp-pasv -T "$f" "ftp://127.0.0.1:$port/peer/$(basename "$f")" --user "$user:$password"
done
t1=$(now)
peer=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
cmp -s "$work/files/f0000.bin" "$work/ftp/peer/f0000.bin" || { echo "curl upload differs" >&2; exit 1; }
[ "$(find "$work/ftp/ours" -type f | wc -l)" -eq "$count" ] || { echo "store: files missing on the server" >&2; exit 1; }

awk -v n="$count" -v o="$ours" -v p="$peer" 'BEGIN {
  printf "curl:   %d files in %.2f s, %.1f files/s\n", n, p, n / p
  # Waits the store makes by design: at least 20 ms while a staged name is
  # drawn from the clock and 20 ms after each confirmed upload attempt.
  printf "store:  %.2f s of it are fixed waits (40 ms per file)\n", n * 0.040
  printf "store ratio=%.3f ours=%.1f peer=%.1f files/s\n", o / p, n / o, n / p
}'
