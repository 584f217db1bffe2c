#!/usr/bin/env bash
# Builds the plug-in and the loader, loads the plug-in as a workstation would, shows what it
# serves and prints data/Transit.fmt for a sample transit blank.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target transit transit_host
root=$(pwd)
cd data
"$root/build/default/host/transit_host" "$root/build/default/src/plugin/libtransit.so" "$@"
