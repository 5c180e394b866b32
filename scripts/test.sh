#!/usr/bin/env bash
# Sets up, builds and runs every test of Kelvra:
#  0. the layering check (scripts/check-layers.sh),
#  1. every unit, widget and stress test under AddressSanitizer + UndefinedBehaviorSanitizer,
#  2. the stress tests again under ThreadSanitizer,
#  3. each fuzz target for a bounded time (clang, libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

echo "== layering check"
bash scripts/check-layers.sh

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
GEN=(-G Ninja)

echo "== build and test: AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DKELVRA_SANITIZE=address -DKELVRA_BENCH=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan -j "$JOBS" --timeout 600 --no-tests=ignore

if [ -n "$(find tests -path '*/stress/*.cpp' -print -quit)" ]; then
  echo "== build and test: ThreadSanitizer (stress tests)"
  cmake -S . -B build/tsan "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_SANITIZE=thread -DKELVRA_GUI=OFF >/dev/null
  cmake --build build/tsan -j "$JOBS"
  ctest --test-dir build/tsan -j "$JOBS" --timeout 600 -L stress
fi

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets (bounded time)"
  cmake -S . -B build/fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVRA_SANITIZE=address -DKELVRA_FUZZ=ON -DKELVRA_TESTS=OFF -DKELVRA_GUI=OFF >/dev/null
  cmake --build build/fuzz -j "$JOBS"
  ctest --test-dir build/fuzz -j "$JOBS" -L fuzz
fi
