#!/usr/bin/env bash
# Runs the real program under Xvfb in folders of its own (settings, documents,
# runtime): one start on the simulated driver with screenshots of the main
# window and the live view and the time to the first live frame; one second
# copy, whose message is answered with xdotool and which must end with code 0
# and leave the store unchanged; one close request, after which the program
# must end with code 0 having written its settings. Where the system allows
# it, the program runs without a network (only the loopback interface).
# Usage: scripts/check-program.sh [build dir]   (default: build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/asan}" && pwd)
EXE=$BUILD/kelvra
[ -x "$EXE" ] || { echo "check-program: $EXE is not built"; exit 1; }
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "check-program: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "check-program: FAILED: $*"
  for log in "$WORK"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }; done
  exit 1
}
# wait_for <seconds> <command...>: polls until the command succeeds
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
# wait_exit <pid> <seconds>: the process's exit code in CODE, or fails after the time
ended() { # ended <pid>: gone, or a zombie waiting to be reaped
  local state
  state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = Z ]
}
wait_exit() {
  wait_for "$2" ended "$1" || return 1
  CODE=0
  wait "$1" || CODE=$?
}

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
export XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache TMPDIR=$WORK
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
echo "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
STORE=$XDG_CONFIG_HOME/Kelvra/settings.txt
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:handle_sigill=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

# without a network where the system lets us (a namespace with the loopback only)
NET=()
if unshare -rn true 2>/dev/null; then NET=(unshare -rn); fi

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
PIDS+=($!)
wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$WORK/display")

window_of() { # window_of <pid> <name pattern>: the first visible window
  xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1
}

# ---- one start
"${NET[@]}" "$EXE" >"$WORK/first.log" 2>&1 &
FIRST=$!
PIDS+=($FIRST)
wait_for 120 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $FIRST --name '^KELVRA\$' 2>/dev/null)\" ]" ||
  fail "the main window did not appear"
wait_for 120 grep -q "first live frame on screen" "$WORK/first.log" || fail "no live frame on screen"
MAIN=$(window_of "$FIRST" '^KELVRA$')
FRAME_MS=$(sed -n 's/.*first live frame on screen \([0-9]*\) ms.*/\1/p' "$WORK/first.log" | head -n 1)
ICON_MS=$(sed -n 's/.*icons looked up in \([0-9.]*\) ms.*/\1/p' "$WORK/first.log" | head -n 1)
sleep 1  # a few more frames painted
import -display "$DISPLAY" -window "$MAIN" "$SHOTS/program-main.png"
import -display "$DISPLAY" -window root "$SHOTS/program-screen.png"
LIVE=$(window_of "$FIRST" '^Live View')
[ -n "$LIVE" ] || fail "no live-view window"
import -display "$DISPLAY" -window "$LIVE" "$SHOTS/program-liveview.png"
[ -f "$STORE" ] || fail "no settings store after the start"
BEFORE=$(cksum <"$STORE")

# ---- a second copy
"${NET[@]}" "$EXE" >"$WORK/second.log" 2>&1 &
SECOND=$!
PIDS+=($SECOND)
wait_for 60 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $SECOND --name . 2>/dev/null)\" ]" ||
  fail "the second copy showed no message"
BOX=$(window_of "$SECOND" .)
import -display "$DISPLAY" -window "$BOX" "$SHOTS/program-already-running.png"
xdotool windowfocus "$BOX"
sleep 0.3
xdotool key Return
wait_exit "$SECOND" 60 || fail "the second copy did not end"
[ "$CODE" = 0 ] || fail "the second copy ended with code $CODE"
[ "$(cksum <"$STORE")" = "$BEFORE" ] || fail "the second copy changed the store"

# ---- the close request
python3 scripts/x-close-window.py "$MAIN"
wait_exit "$FIRST" 120 || fail "the program did not end after the close request"
[ "$CODE" = 0 ] || fail "the program ended with code $CODE"
grep -q "RunCount" "$STORE" || fail "no RunCount in the store"
grep -q "FormWidth" "$STORE" || fail "the placement was not written"
grep -qi "Last Layout" "$STORE" || fail "the live view's last layout was not stored"

echo "check-program: start, second copy and close passed (network: ${NET[*]:-shared})"
echo "check-program: first live frame on screen ${FRAME_MS:-?} ms after the start, icons looked up in ${ICON_MS:-?} ms ($(basename "$BUILD") build)"
echo "check-program: screenshots in $SHOTS (program-screen.png, program-main.png, program-liveview.png, program-already-running.png)"
