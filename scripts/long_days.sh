#!/usr/bin/env bash
# Long working days at the reference workstation, for memory over time (not part of CI): runs
# days of the given numbers of orders (default 1000 4000 16000) on a fresh database file each,
# and prints per day the peak resident memory, the wall time, the time from the day's end to
# the process's exit, and the objects the plug-in still had registered at PT_Finalize.
# Expects a default build of transit and transit-desk.
set -euo pipefail
cd "$(dirname "$0")/.."
desk="$PWD/build/default/host/transit-desk"
[[ -x "$desk" ]] || { echo "build transit-desk first (cmake --build --preset default)"; exit 1; }
# A memory-backed folder when there is one: the store commits every change.
work=$(mktemp -d -p "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo /tmp)")
trap 'rm -rf "$work"' EXIT
printf '%8s %14s %10s %14s %10s\n' orders "peak RSS (MB)" "wall (s)" "end->exit (s)" "left"
for orders in "${@:-1000 4000 16000}"; do
  for n in $orders; do
    run="$work/$n"
    mkdir -p "$run"
    cp "$desk" "$run/transit-desk"  # the plug-in's log goes beside the program
    # The day's own timer stops at the end of its orders; the rest until exit is shut-down.
    /usr/bin/time -v "$run/transit-desk" day --orders "$n" --seed 2026 \
      --db "$run/day.db" >"$run/out.txt" 2>"$run/time.txt"
    rss=$(awk '/Maximum resident set size/ {print $6}' "$run/time.txt")
    wall=$(awk '/Elapsed \(wall clock\)/ {print $8}' "$run/time.txt" |
      awk -F: '{s=0; for (i=1;i<=NF;i++) s=s*60+$i; print s}')
    day=$(sed -n 's/.*orders per second.*(\([0-9.]*\) s)/\1/p' "$run/out.txt")
    left=$(grep -rhao 'Зависших объектов: [0-9]*' "$run/Logs" 2>/dev/null |
      sed 's/.*: //' | tail -1)
    printf '%8s %14.1f %10.2f %14.2f %10s\n' "$n" "$(echo "$rss / 1024" | bc -l)" "$wall" \
      "$(echo "$wall - $day" | bc -l)" "${left:-0}"
  done
done
