#!/usr/bin/env bash
# Builds and runs every test: the default (Linux) build, then transit.dll for 64-bit and for
# 32-bit Windows with their tests under Wine. The last line says which Windows builds' tests ran.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
stage() { echo "== $1: $2 s"; }
start=$SECONDS
cmake --preset default
cmake --build --preset default
stage "default build" $((SECONDS - start))
start=$SECONDS
ctest --preset default
stage "default tests" $((SECONDS - start))

presets=(windows-x64 windows-x86)
start=$SECONDS
for preset in "${presets[@]}"; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
stage "Windows builds" $((SECONDS - start))

# Each Windows build has its own Wine prefix (its own wineserver) and its own Xvfb display, so
# the two run side by side. Within one, the tests on the display run apart, after the others:
# Wine's desktop belongs to the wineserver that the first program starts, and one started
# without a display has none for the forms' windows.
start=$SECONDS
pids=()
for preset in "${presets[@]}"; do
  (
    ctest --preset "$preset" -LE wine-x11
    ctest --preset "$preset" -L wine-x11 --no-tests=ignore
  ) >"build/$preset/ctest.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!presets[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${presets[$i]}"); fi
  cat "build/${presets[$i]}/ctest.log"
done
stage "Windows tests (side by side)" $((SECONDS - start))
if ((${#failed[@]})); then
  echo "Windows tests failed: ${failed[*]}"
  exit 1
fi
ran=()
skipped=()
for preset in "${presets[@]}"; do
  if grep -q skipped "build/$preset/wine-status" 2>/dev/null; then
    skipped+=("$(cat "build/$preset/wine-status")")
  else
    ran+=("${preset#windows-}")
  fi
done
line="Windows tests ran: ${ran[*]:-none}"
for s in "${skipped[@]}"; do line+="; $s"; done
echo "$line"
