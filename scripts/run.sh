#!/usr/bin/env bash
# Sets up, builds and starts Kelvra on the simulated camera driver.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVRA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/kelvra ]; then
  exec build/release/kelvra
fi
echo "Kelvra cannot start yet: the program itself is not built so far."
echo "Built so far:"
find build/release -maxdepth 3 \( -name 'lib*.a' -o -name '*.so' \) -printf '  %P\n' | sort
