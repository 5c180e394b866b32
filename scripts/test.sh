#!/usr/bin/env bash
# Sets up, builds and runs every test of Kelvra:
#  0. the layering check (scripts/check-layers.sh), the check that window
#     tests send real input (scripts/check-test-input.sh) and the check of the
#     test-file counts docs/architecture.md gives (scripts/check-doc-counts.sh),
#  1. every unit, window and stress test under AddressSanitizer +
#     UndefinedBehaviorSanitizer (clang), then the real program under Xvfb
#     (scripts/check-program.sh), then each fuzz target for a bounded time
#     (libFuzzer: built in the same build, whose code carries its coverage),
#  2. every unit, window and stress test again under ThreadSanitizer, the
#     program's code built with gcc -O2: the compiler of scripts/run.sh, whose
#     release build is -O3 (the test files' own code at -O0),
#  3. every benchmark, built in the sanitizer build of 1, once in its shortest
#     run (one repetition of each case, each program under a time limit): one
#     that hangs, crashes, trips a sanitizer or reports an error fails by its
#     name (bench/CMakeLists.txt). It runs last so that a failing benchmark
#     leaves the test stages' results standing.
# Each build makes only what its stage runs; the benchmarks' figures are
# measured in a Release build (bench/README.md), not here.
# At the end it prints how long each stage took.
#
# JOBS (default: the number of cores) sets the build and test parallelism.
# ccache is used when it is installed and works, unless CCACHE_DISABLE is set;
# a cache folder it cannot write is used read-only.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
# One test more than there are cores: the window and camera tests spend a part
# of their time waiting for timers and frames.
TEST_JOBS=$((JOBS + 1))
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

# run_tests <preset> <build> [<ctest options>...]: runs a test preset whose
# build is the folder build/<build>. When a test fails, the failures' own
# lines (assertions, sanitizer reports, the cases that failed) come again at
# the end, where a shortened log still shows them.
run_tests() {
  local preset=$1 rc=0 log=build/$2/Testing/Temporary/LastTest.log
  shift 2
  rm -f "$log"  # what an earlier run left is not this run's failure
  ctest --preset "$preset" "$@" || rc=$?
  if [ "$rc" != 0 ] && [ -f "$log" ]; then
    echo "== what failed (from $log)"
    # A test that crashed or ran out of time shows no failure of its own:
    # its end and the last case it began are shown instead.
    awk '/^[0-9]+\/[0-9]+ Testing: / { test = $0; shown = 0; run = ""; next }
         /^\[ RUN      \]/ { run = $0 }
         /: Failure$|WARNING: ThreadSanitizer|ERROR: (Address|Leak)Sanitizer|ERROR: libFuzzer|runtime error:|^\[  FAILED  \]/ {
           if (!shown) { print test; shown = 1 }
           n = /^\[  FAILED  \]/ ? 1 : 14
         }
         /^Test [A-Z]/ && !/^Test Passed/ && !shown { print test; print "last case begun: " run; print }
         n > 0 { print; n-- }' "$log" | head -n 200 || true
  fi
  return $rc
}

stage "packages" bash scripts/install-deps.sh
stage "layering check" bash scripts/check-layers.sh
stage "window tests' input check" bash scripts/check-test-input.sh
stage "documentation's test counts" bash scripts/check-doc-counts.sh

# The builds are the presets of CMakePresets.json (asan, tsan: their flags
# live there only, and a developer configures the same builds with
# `cmake --preset asan`): Ninja, line tables only for debug information
# (enough for the sanitizers' reports); precompiled headers in the clang build
# only (gcc's took longer to load than the headers take to parse). This
# script adds the compiler cache when it works, through scripts/compiler-launcher,
# which keeps the compiles that read a precompiled header cacheable across clones.
COMMON=()

# ccache_works: compiles a file no cache holds through ccache.
ccache_works() {
  local dir rc=0
  dir=$(mktemp -d)
  printf 'int kelvra_ccache_probe_%s_%s;\n' "$$" "$RANDOM" >"$dir/probe.cpp"
  ccache c++ -c "$dir/probe.cpp" -o "$dir/probe.o" >"$dir/log" 2>&1 || rc=1
  [ "$rc" = 0 ] || sed 's/^/  /' "$dir/log"
  rm -rf "$dir"
  return $rc
}
LAUNCHER=
if [ -z "${CCACHE_DISABLE:-}" ] && command -v ccache >/dev/null 2>&1; then
  # Paths below this clone are hashed relative to it and the working folder
  # is left out: a clone in another folder reuses the objects of this one.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  export CCACHE_PCH_EXTSUM=1
  # A compile the cache does not hold runs once, its dependencies read from
  # the compiler's own list (Ninja asks for it) instead of from a preprocessor
  # run ahead of it, which on an empty cache is work on top of every compile.
  export CCACHE_DEPEND=1
  if ccache_works; then
    LAUNCHER=$PWD/scripts/compiler-launcher
  else
    # a full or read-only cache folder: take what it holds, store nothing
    CCACHE_TEMPDIR=$(mktemp -d)
    export CCACHE_READONLY=1 CCACHE_TEMPDIR
    if ccache_works; then
      echo "ccache cannot store in its folder: using it read-only"
      LAUNCHER=$PWD/scripts/compiler-launcher
    else
      echo "ccache does not work here: building without it"
    fi
  fi
fi
COMMON+=(-DCMAKE_C_COMPILER_LAUNCHER="$LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$LAUNCHER")

configure_and_build() { # configure_and_build <preset> "<targets>" [<cmake options>...]
  local preset=$1 targets
  read -r -a targets <<<"$2"
  shift 2
  cmake --preset "$preset" "${COMMON[@]}" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS" --target "${targets[@]}"
}

# The sanitizer build with clang when it is installed (scripts/install-deps.sh
# installs it): it compiles this tree in half the time gcc takes with the same
# checks, and it builds the fuzz targets, whose coverage then is in every
# library. Without clang, gcc builds it and the fuzz stage says what is missing.
ASAN_OPTIONS_CMAKE=()
ASAN_TARGETS="kelvra zorvik64 kelvra_tests kelvra_benchmarks"
FUZZ=
if ls fuzz/*.cpp >/dev/null 2>&1; then
  FUZZ=yes
fi
if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
  if [ -n "$FUZZ" ]; then
    ASAN_TARGETS+=" fuzz_targets"
  else
    ASAN_OPTIONS_CMAKE+=(-DKELVRA_FUZZ=OFF)
  fi
else
  ASAN_OPTIONS_CMAKE+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DKELVRA_FUZZ=OFF)
fi
stage "build: AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets" configure_and_build asan \
  "$ASAN_TARGETS" "${ASAN_OPTIONS_CMAKE[@]}"
stage "test: AddressSanitizer + UndefinedBehaviorSanitizer" run_tests asan asan -j "$TEST_JOBS"
stage "test: the program under Xvfb" bash scripts/check-program.sh build/asan
if [ -n "$FUZZ" ]; then
  fuzz_runs() {
    if [ ! -d build/asan/fuzz ]; then
      echo "The fuzz targets need clang (scripts/install-deps.sh installs it)"
      return 1
    fi
    run_tests fuzz asan -j "$JOBS"
  }
  stage "test: fuzz targets (bounded time)" fuzz_runs
fi

# Every test again, under ThreadSanitizer, with the compiler the program is
# built with (gcc, at -O2; the release build is -O3): a fault that only this
# compiler's order of evaluation or its optimiser shows fails here.
stage "build: ThreadSanitizer (gcc -O2)" configure_and_build tsan kelvra_tests
stage "test: ThreadSanitizer (gcc -O2)" run_tests tsan tsan -j "$TEST_JOBS"

# Every benchmark once, in the sanitizer build of the first stage.
stage "test: every benchmark once (AddressSanitizer)" run_tests bench asan -j "$JOBS"
