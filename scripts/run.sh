#!/usr/bin/env bash
# The README's main job: builds the plug-in and the reference workstation, then runs a working
# day of 200 orders (fixed seed) on a fresh embedded database and shows the summary and the last
# printed blank. Extra arguments go to `transit-desk day` (for instance --orders 500).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target transit transit-desk
desk=build/default/host/transit-desk
rm -f build/default/host/transit-desk.db build/default/host/transit-desk.db-wal \
      build/default/host/transit-desk.db-shm
rm -rf build/default/host/printouts
"$desk" day --orders 200 --seed 2026 "$@"
