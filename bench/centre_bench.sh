#!/usr/bin/env bash
# The desk on its own SQLite file and on a PostgreSQL server (a throw-away one on a Unix socket),
# and a centre of 1, 2 and 4 desks on the server: orders per second, in all and per desk, and the
# commits per stored blank. Outside CI; the printouts are left out of every run.
# Usage: bench/centre_bench.sh [BUILD_DIR] [ORDERS]   (build/default, 400)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
orders=${2:-400}
if [[ -z ${TRANSIT_TEST_PG:-} ]]; then
  exec "$root/cmake/pg-run.sh" -- "$0" "$build" "$orders"
fi
desk=$build/host/transit-desk
work=$(mktemp -d)
chmod 777 "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen
psql=$(pg_config --bindir)/psql
database() { # a fresh database on the server; its URL
  "$psql" "$TRANSIT_TEST_PG" -qc "CREATE DATABASE $1"
  echo "${TRANSIT_TEST_PG/\/postgres\?//$1?}"
}
rate() { sed -n 's/^  orders per second *//p'; }

sqlite=$("$desk" day --orders "$orders" --seed 2026 --no-print --stats --db "$work/desk.db" |
  grep -E '^  (orders per second|commits per stored blank)')
server=$("$desk" day --orders "$orders" --seed 2026 --no-print --stats --db "$(database one)" |
  grep -E '^  (orders per second|commits per stored blank)')
echo "one desk, $orders orders (seed 2026)"
echo "  SQLite file:"
echo "$sqlite"
echo "  PostgreSQL (Unix socket):"
echo "$server"
awk -v a="$(echo "$sqlite" | rate | cut -d' ' -f1)" -v b="$(echo "$server" | rate | cut -d' ' -f1)" \
  'BEGIN { printf "  server / file: %.2f\n", b / a }'
for desks in 1 2 4; do
  line=$("$desk" centre --desks "$desks" --orders "$orders" --seed 2026 --no-print \
    --db "$(database centre_$desks)" | rate)
  echo "centre of $desks desk(s): blanks per second $line"
done
