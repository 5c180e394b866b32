#!/usr/bin/env bash
# Sets up, builds and runs every test of Kelvra:
#  0. the layering check (scripts/check-layers.sh),
#  1. every unit, widget and stress test under AddressSanitizer + UndefinedBehaviorSanitizer,
#     then the real program under Xvfb (scripts/check-program.sh),
#  2. the stress tests and the live-view window tests again under ThreadSanitizer,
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
CURRENT=""
START=$SECONDS
stage() { # stage <name> <command...>: runs and times one stage
  local t0=$SECONDS
  CURRENT=$1
  shift
  echo "== $CURRENT"
  "$@"
  STAGES+=("$(printf '%5ds  %s' $((SECONDS - t0)) "$CURRENT")")
  CURRENT=""
}
report() {
  local rc=$?
  echo "== time per stage"
  printf '%s\n' "${STAGES[@]}"
  [ -z "$CURRENT" ] || echo "  failed: $CURRENT"
  printf '%5ds  total\n' $((SECONDS - START))
  return $rc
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

configure_and_build() { # configure_and_build <dir> <target> <cmake options...>
  local dir=$1 target=$2
  shift 2
  cmake -S . -B "$dir" "${COMMON[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS" --target "$target"
}

# The sanitizer build with clang when it is installed (scripts/install-deps.sh
# installs it for the fuzz targets): it compiles this tree in half the time gcc
# takes with the same checks. Without clang, gcc builds it.
ASAN_COMPILER=()
if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
  ASAN_COMPILER=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
stage "build: AddressSanitizer + UndefinedBehaviorSanitizer" configure_and_build build/asan all \
  -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" -DKELVRA_SANITIZE=address -DKELVRA_UBSAN_TRAP=ON -DKELVRA_BENCH=ON \
  "${ASAN_COMPILER[@]}"
stage "test: AddressSanitizer + UndefinedBehaviorSanitizer" \
  ctest --test-dir build/asan -j "$JOBS" --timeout 600 --no-tests=ignore
stage "test: the program under Xvfb" bash scripts/check-program.sh build/asan

if [ -n "$(find tests -path '*/stress/*.cpp' -print -quit)" ]; then
  # The stress tests and the live-view and movie-preview window tests (label
  # "threads"): the windows take frames from the camera's threads.
  stage "build: ThreadSanitizer (stress and live-view window tests)" configure_and_build build/tsan all \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPT_FLAGS[@]}" -DKELVRA_SANITIZE=thread -DKELVRA_GUI=ON
  stage "test: ThreadSanitizer (stress and live-view window tests)" \
    ctest --test-dir build/tsan -j "$JOBS" --timeout 600 -L 'stress|threads'
fi

if ls fuzz/*.cpp >/dev/null 2>&1; then
  stage "build: fuzz targets" configure_and_build build/fuzz fuzz_targets \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPT_FLAGS[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVRA_SANITIZE=address -DKELVRA_FUZZ=ON -DKELVRA_TESTS=OFF -DKELVRA_GUI=OFF
  stage "test: fuzz targets (bounded time)" ctest --test-dir build/fuzz -j "$JOBS" -L fuzz
fi
