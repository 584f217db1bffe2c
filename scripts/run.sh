#!/usr/bin/env bash
# Builds the plug-in and the loader, then loads the plug-in and shows what it serves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target transit transit_host
./build/default/host/transit_host ./build/default/src/plugin/libtransit.so "$@"
