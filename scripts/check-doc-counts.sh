#!/usr/bin/env bash
# Checks that the counts of test files docs/architecture.md gives are those of
# the tree: the window-test files (every .cpp under a widgets/ folder of
# tests/) and how many of them send real input (through the click helper's
# ribbonclicks:: or QTest's mouse and key events), and the test files that
# use the camera doubles of tests/support directly and in all (directly or
# through tests/support/CameraFixture.h or tests/camera/params/SimCameraFixture.h).
# Prints each count that differs, with the sentence's number and the tree's,
# and exits 1; exits 0 when all agree.
set -euo pipefail
cd "$(dirname "$0")/.."
DOC=docs/architecture.md

count() { # count <grep -E pattern> <files...>: files that hold the pattern
  local pattern=$1
  shift
  [ $# -gt 0 ] || { echo 0; return; }
  grep -lE "$pattern" "$@" | wc -l
}
mapfile -t windows < <(find tests -path '*/widgets/*' -name '*.cpp' | LC_ALL=C sort)
mapfile -t tests < <(find tests -name '*.cpp' -not -path 'tests/support/*' | LC_ALL=C sort)
declare -A tree=(
  [window]=${#windows[@]}
  [input]=$(count 'ribbonclicks::|QTest::(mouse|key)' "${windows[@]}")
  [doubles]=$(count 'FakeZorvik(System|Camera|Params)' "${tests[@]}")
  [doubles_all]=$(count 'FakeZorvik(System|Camera|Params)|support/CameraFixture\.h|SimCameraFixture\.h' "${tests[@]}")
)
# the number each sentence gives (the text may wrap between its words)
text=$(tr '\n' ' ' <"$DOC" | tr -s ' ')
declare -A doc=(
  [window]=$(grep -oE 'Of the [0-9]+ window-test files' <<<"$text" | grep -oE '[0-9]+' || true)
  [input]=$(grep -oE 'window-test files [0-9]+ send real input' <<<"$text" | grep -oE '[0-9]+' || true)
  [doubles]=$(grep -oE 'directly by [0-9]+ test files' <<<"$text" | grep -oE '[0-9]+' || true)
  [doubles_all]=$(grep -oE '\(([0-9]+) test files in all\)' <<<"$text" | grep -oE '[0-9]+' || true)
)
rc=0
for k in window input doubles doubles_all; do
  if [ "${doc[$k]}" != "${tree[$k]}" ]; then
    echo "$DOC: the count of $k says '${doc[$k]}', the tree has ${tree[$k]}"
    rc=1
  fi
done
[ $rc = 0 ] && echo "check-doc-counts: the documentation's test-file counts are those of the tree"
exit $rc
