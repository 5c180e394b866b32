#!/usr/bin/env bash
# Sets up, builds and starts Kelvra on the simulated camera driver
# (libzorvik64.so, built beside the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# the release preset of CMakePresets.json: build/release, optimised
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/kelvra
