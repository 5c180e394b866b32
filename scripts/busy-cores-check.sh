#!/usr/bin/env bash
# Runs the test command (.ci/run) on fresh clones of HEAD, pinned to cores 0
# and 1, while every other core spins or copies memory: a shared two-core CI
# machine, where races and time limits that a quiet machine hides show.
# Usage: scripts/busy-cores-check.sh [runs=3]   (CCACHE_DISABLE=1 for a cold cache;
#        CCACHE_DIR=<empty folder> for a first run with an empty cache and the
#        next runs on what it stored: each run prints its compiler cache hits)
set -u
RUNS=${1:-3}
ROOT=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel) || exit 2
CORES=$(nproc --all)
[ "$CORES" -ge 4 ] || { echo "busy-cores-check: needs 4 cores or more (2 to test, the rest to load)"; exit 2; }
LOAD=()
stop_load() { [ ${#LOAD[@]} -eq 0 ] || kill "${LOAD[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_load EXIT
for c in $(seq 2 $((CORES - 1))); do
  if [ $((c % 2)) -eq 0 ]; then
    taskset -c "$c" sh -c 'while :; do dd if=/dev/zero of=/dev/null bs=64M count=64 2>/dev/null; done' &
  else
    taskset -c "$c" sh -c 'while :; do :; done' &
  fi
  LOAD+=($!)
done
# The compiler cache's hits and misses so far (ccache 4), as "hits misses".
cache_counts() {
  command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_DISABLE:-}" ] || { echo "0 0"; return; }
  ccache --print-stats 2>/dev/null | awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
    $1 == "cache_miss" { m += $2 } END { print h + 0, m + 0 }'
}
FAILED=0
for run in $(seq 1 "$RUNS"); do
  DIR=$(mktemp -d)
  git clone -q "$ROOT" "$DIR/kelvra" || { echo "busy-cores-check: clone failed"; exit 2; }
  read -r H0 M0 < <(cache_counts)
  T0=$(date +%s)
  (cd "$DIR/kelvra" && taskset -c 0,1 bash .ci/run >"$DIR/ci.log" 2>&1)
  RC=$?
  T1=$(date +%s)
  read -r H1 M1 < <(cache_counts)
  echo "run $run of $RUNS: exit $RC after $((T1 - T0)) s; compiler cache $((H1 - H0)) hits, $((M1 - M0)) misses"
  sed -n '/^== time per stage/,$p' "$DIR/ci.log" | sed 's/^/  /'
  if [ $RC -eq 0 ]; then rm -rf "$DIR"; else FAILED=$((FAILED + 1)); echo "  log: $DIR/ci.log"; fi
done
echo "$((RUNS - FAILED)) of $RUNS runs passed"
[ $FAILED -eq 0 ]
