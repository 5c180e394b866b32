#!/usr/bin/env bash
# Sets up, builds and runs every test of Kelvra:
#  0. the layering check (scripts/check-layers.sh),
#  1. every unit, widget and stress test under AddressSanitizer + UndefinedBehaviorSanitizer,
#  2. the stress tests again under ThreadSanitizer,
#  3. each fuzz target for a bounded time (clang, libFuzzer).
# The benchmarks are built once, in the first build (they are run by hand in a
# Release build, see README.md). At the end it prints how long each stage took.
#
# JOBS (default: the number of cores) sets the build and test parallelism.
# ccache is used when it is installed, unless CCACHE_DISABLE is set.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
export CTEST_OUTPUT_ON_FAILURE=1

STAGES=()
START=$SECONDS
stage() { # stage <name> <command...>: runs and times one stage
  local name=$1 t0=$SECONDS
  shift
  echo "== $name"
  "$@"
  STAGES+=("$(printf '%5ds  %s' $((SECONDS - t0)) "$name")")
}
report() {
  local rc=$?
  echo "== time per stage"
  printf '%s\n' "${STAGES[@]}"
  printf '%5ds  total%s\n' $((SECONDS - START)) "$([ $rc -eq 0 ] || echo ' (failed)')"
}
trap report EXIT

stage "packages" bash scripts/install-deps.sh
stage "layering check" bash scripts/check-layers.sh

# Common configuration of the builds: Ninja, the compiler cache when present,
# line tables only for debug information (enough for the sanitizers' reports).
COMMON=(-G Ninja)
if [ -z "${CCACHE_DISABLE:-}" ] && command -v ccache >/dev/null 2>&1; then
  COMMON+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # precompiled headers are cached too
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
else
  COMMON+=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
DEBUG_FLAGS=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
OPT_FLAGS=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

configure() { # configure <dir> <cmake options...>
  local dir=$1
  shift
  cmake -S . -B "$dir" "${COMMON[@]}" "$@" >/dev/null
}

configure build/asan -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" -DKELVRA_SANITIZE=address -DKELVRA_BENCH=ON
stage "build: AddressSanitizer + UndefinedBehaviorSanitizer" cmake --build build/asan -j "$JOBS"
stage "test: AddressSanitizer + UndefinedBehaviorSanitizer" \
  ctest --test-dir build/asan -j "$JOBS" --timeout 600 --no-tests=ignore

if [ -n "$(find tests -path '*/stress/*.cpp' -print -quit)" ]; then
  configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPT_FLAGS[@]}" -DKELVRA_SANITIZE=thread -DKELVRA_GUI=OFF
  stage "build: ThreadSanitizer (stress tests)" cmake --build build/tsan -j "$JOBS"
  stage "test: ThreadSanitizer (stress tests)" ctest --test-dir build/tsan -j "$JOBS" --timeout 600 -L stress
fi

if ls fuzz/*.cpp >/dev/null 2>&1; then
  configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPT_FLAGS[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVRA_SANITIZE=address -DKELVRA_FUZZ=ON -DKELVRA_TESTS=OFF -DKELVRA_GUI=OFF
  stage "build: fuzz targets" cmake --build build/fuzz -j "$JOBS" --target fuzz_targets
  stage "test: fuzz targets (bounded time)" ctest --test-dir build/fuzz -j "$JOBS" -L fuzz
fi
