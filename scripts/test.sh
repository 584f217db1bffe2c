#!/usr/bin/env bash
# Builds and runs every test: the default (Linux) build, then transit.dll for 64-bit Windows with
# its tests under wine64, then the 32-bit transit.dll with its static checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
start=$SECONDS
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  # The tests on the Xvfb display run apart, after the others: Wine's desktop belongs to the
  # wineserver that the first program starts, and one started without a display has none for
  # the forms' windows.
  ctest --preset "$preset" -LE wine-x11
  ctest --preset "$preset" -L wine-x11 --no-tests=ignore
done
echo "Windows builds and tests: $((SECONDS - start)) s"
