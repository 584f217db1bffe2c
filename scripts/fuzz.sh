#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a while (seconds, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r name; do
  [ -n "$name" ] || continue
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  echo "== fuzzing $name for ${seconds}s"
  "./build/fuzz/fuzz/bin/$name" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=10 -rss_limit_mb=4096 "$corpus" "${seeds[@]}"
done < build/fuzz/fuzz/fuzzers.txt
