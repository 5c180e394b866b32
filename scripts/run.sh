#!/usr/bin/env bash
# Sets up, builds and starts Kelvra on the simulated camera driver
# (libzorvik64.so, built beside the program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVRA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target kelvra zorvik64
exec build/release/kelvra
