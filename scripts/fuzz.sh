#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a while (seconds, default 60).
#
# Each target keeps its corpus in fuzz/corpus/<target> (another root with FUZZ_CORPUS): the
# seeds and what earlier runs found. A run starts from it and merges what it found back into
# it, only the inputs that reach code the corpus did not, so the next run starts where this
# one ended. FUZZ_TARGETS="a b" runs only those targets. Crashes go to build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
corpus_root=${FUZZ_CORPUS:-fuzz/corpus}
cmake --preset fuzz
cmake --build --preset fuzz
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(-timeout=10 -rss_limit_mb=4096)
# The system libraries' own caches are not the project's leaks.
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
while read -r name; do
  [ -n "$name" ] || continue
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  fuzzer="./build/fuzz/fuzz/bin/$name"
  kept="$corpus_root/$name"
  found="$work/$name"
  mkdir -p "$kept" "$found"
  echo "== fuzzing $name for ${seconds}s"
  "$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$found" "$kept"
  echo "== merging what $name found into $kept"
  "$fuzzer" "${options[@]}" -merge=1 "$kept" "$found"
done < build/fuzz/fuzz/fuzzers.txt
