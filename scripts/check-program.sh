#!/usr/bin/env bash
# Runs the real program under Xvfb in folders of its own (settings, documents,
# runtime): one start on the simulated driver at 1600 x 1000 with screenshots
# of the main window and the live view and the time to the first live frame;
# one second copy, whose message is answered with xdotool and which must end
# with code 0 and leave the store unchanged; a live region drawn with the
# mouse (the ROI tool, then a drag on the live image), which must become the
# camera's capture region; one close request, after which the program must
# end with code 0 having written its settings and that region. A second start
# at 1280 x 800 checks the live view's place again and draws a region too; a
# third there finds a file where the settings folder was at its close, and
# must show that in a box that waits for the user before it ends.
# At both sizes the live view must lie inside the screen and be a window of
# the program (transient for its window group or for the main window), not
# one kept above every program. The program runs under a window manager
# (openbox), which keeps the windows in front of the main window: the FILE
# backstage, opened with the mouse, must come in front of the live view, and
# the live view in front again when the backstage closes.
# Where the system allows it, the program runs without a network (only the
# loopback interface).
# Usage: scripts/check-program.sh [build dir]   (default: build/asan)
set -eEuo pipefail
# a command that fails outside a check says so before the script ends
trap 'echo "check-program: FAILED: line $LINENO: $BASH_COMMAND (exit $?)"' ERR
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/asan}" && pwd)
EXE=$BUILD/kelvra
[ -x "$EXE" ] || { echo "check-program: $EXE is not built"; exit 1; }
for tool in Xvfb openbox xdotool xprop import python3; do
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
# wait_for, private_home and start_display
source scripts/x-display.sh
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

private_home
STORE=$XDG_CONFIG_HOME/Kelvra/settings.txt
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export QT_QPA_PLATFORM=xcb
# the program's diagnostic lines: the time to the first live frame, where the
# live image and the region tool lie
export KELVRA_DIAGNOSTICS=1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:handle_sigill=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

# without a network where the system lets us (a namespace with the loopback only)
NET=()
if unshare -rn true 2>/dev/null; then NET=(unshare -rn); fi

# above <window> <window>: the first is stacked above the second by the
# window manager (both managed)
above() {
  python3 - "$1" "$2" "$(xprop -root _NET_CLIENT_LIST_STACKING)" <<'PY'
import re, sys
order = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", sys.argv[3])]
a, b = int(sys.argv[1]), int(sys.argv[2])
sys.exit(0 if a in order and b in order and order.index(a) > order.index(b) else 1)
PY
}

window_of() { # window_of <pid> <name pattern>: the first visible window, or nothing
  # xdotool gives up with an X error when a window goes away while it walks
  # the tree (the splash screen closing, the window manager's frames): asked
  # again, it answers
  local found i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    found=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1) || found=
    [ -z "$found" ] || { echo "$found"; return 0; }
    sleep 0.3
  done
  return 0
}

# geometry <window>: its inside on the screen as X, Y, WIDTH, HEIGHT
# (xwininfo counts a window manager's frame right)
geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
  [ -n "$X" ] && [ -n "$Y" ] && [ -n "$WIDTH" ] && [ -n "$HEIGHT" ]
}

# start_program <log name>: the program started, its main window shown and a
# live frame painted; PROGRAM, MAIN and LIVE name them
start_program() {
  "${NET[@]}" "$EXE" >"$WORK/$1.log" 2>&1 &
  PROGRAM=$!
  PIDS+=($PROGRAM)
  wait_for 120 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '^KELVRA\$' 2>/dev/null)\" ]" ||
    fail "the main window did not appear ($1)"
  wait_for 120 grep -q "first live frame on screen" "$WORK/$1.log" || fail "no live frame on screen ($1)"
  MAIN=$(window_of "$PROGRAM" '^KELVRA$')
  [ -n "$MAIN" ] || fail "the main window is gone ($1)"
  LIVE=$(window_of "$PROGRAM" '^Live View')
  [ -n "$LIVE" ] || fail "no live-view window ($1)"
}

# check_live_view_place <log name>: the live view lies inside the screen and
# is a window of the main window, not one above every program
check_live_view_place() {
  local X Y WIDTH HEIGHT
  geometry "$LIVE" || fail "the live view's place is unknown ($1)"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$SCREEN_W" ] && [ $((Y + HEIGHT)) -le "$SCREEN_H" ] ||
    fail "the live view ($WIDTH x $HEIGHT at $X,$Y) is not inside the $SCREEN_W x $SCREEN_H screen ($1)"
  local parent root
  parent=$(xprop -id "$LIVE" WM_TRANSIENT_FOR | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$parent" ] && { [ $((parent)) -eq "$MAIN" ] || [ $((parent)) -eq $((root)) ]; } ||
    fail "the live view is not a window of the program ($1)"
  above "$LIVE" "$MAIN" || fail "the live view is not in front of the main window ($1)"
  if xprop -id "$LIVE" _NET_WM_STATE | grep -q "_NET_WM_STATE_ABOVE\|_NET_WM_STATE_STAYS_ON_TOP"; then
    fail "the live view is kept above every program ($1)"
  fi
}

# check_backstage <log name> <screenshot>: the FILE tab clicked on the main
# window: the backstage in front of the live view; Back: the live view in front again
check_backstage() {
  local X Y WIDTH HEIGHT
  geometry "$MAIN" || fail "the main window's place is unknown ($1)"
  xdotool mousemove --sync $((X + 22)) $((Y + 43)) click 1
  wait_for 10 above "$MAIN" "$LIVE" || fail "the live view stays in front of the FILE backstage ($1)"
  sleep 0.5
  import -display "$DISPLAY" -window root "$SHOTS/$2"
  xdotool mousemove --sync $((X + 40)) $((Y + 19)) click 1
  wait_for 10 above "$LIVE" "$MAIN" || fail "the live view did not come in front again after the backstage ($1)"
}

# draw_live_region <log name> <from> <to>: the ROI tool chosen and a region
# dragged on the live image with the mouse, from <from> twelfths of the image
# to <to> twelfths
draw_live_region() {
  local line
  line=$(grep -m 1 "live image at" "$WORK/$1.log" || true)
  read -r IX IY IW IH TX TY TW TH < <(echo "$line" |
    sed -n 's/.*live image at \(-\?[0-9]*\),\(-\?[0-9]*\) \([0-9]*\)x\([0-9]*\), region tool at \(-\?[0-9]*\),\(-\?[0-9]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4 \5 \6 \7 \8/p') ||
    fail "the program did not say where its live image and region tool are ($1)"
  [ "${IW:-0}" -gt 40 ] && [ "${IH:-0}" -gt 40 ] || fail "no live image to draw on ($1): $line"
  xdotool mousemove --sync $((TX + TW / 2)) $((TY + TH / 2)) click 1
  local x0=$((IX + IW * $2 / 12)) y0=$((IY + IH * $2 / 12)) x1=$((IX + IW * $3 / 12)) y1=$((IY + IH * $3 / 12)) i
  xdotool mousemove --sync "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --sync $((x0 + (x1 - x0) * i / 6)) $((y0 + (y1 - y0) * i / 6))
  done
  xdotool mouseup 1
}

# region_in_store: the capture region written at the close, as "s1 s2 p1 p2"
region_in_store() {
  python3 - "$STORE" <<'PY'
import re, sys
# the store's text form: 'key "A" "B" ...' lines, each followed by its
# 'value "Name" type data' lines; the capture-region parameter keeps its
# region below its identifier's key, in "ROI"
regions, current, key = [], None, ""
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("key"):
        key = line.strip()
        current = {} if "{6A4A3695-15B4-45B5-B8AA-7793D8FFC982}" in key and key.endswith('"ROI"') else None
        if current is not None:
            regions.append(current)
        continue
    m = re.match(r'value "(Serial1|Serial2|Parallel1|Parallel2)" dword (-?\d+)', line)
    if current is not None and m:
        current[m.group(1)] = int(m.group(2))
drawn = [r for r in regions if r.get("Serial2", 0) > r.get("Serial1", 0) and r.get("Parallel2", 0) > r.get("Parallel1", 0)]
if not drawn:
    sys.exit(1)
print(" ".join(str(drawn[0][k]) for k in ("Serial1", "Serial2", "Parallel1", "Parallel2")))
PY
}

# close_program <log name>: the close request, the end with code 0
close_program() {
  python3 scripts/x-close-window.py "$MAIN"
  wait_exit "$PROGRAM" 120 || fail "the program did not end after the close request ($1)"
  [ "$CODE" = 0 ] || fail "the program ended with code $CODE ($1)"
  if grep -q "Axis already attached" "$WORK/$1.log"; then fail "Qt warned of a chart axis attached twice ($1)"; fi
}

# ---- one start at 1600 x 1000
start_display 1600x1000
start_program first
FRAME_MS=$(sed -n 's/.*first live frame on screen \([0-9]*\) ms.*/\1/p' "$WORK/first.log" | head -n 1)
ICON_MS=$(sed -n 's/.*icons looked up in \([0-9.]*\) ms.*/\1/p' "$WORK/first.log" | head -n 1)
sleep 1  # a few more frames painted
import -display "$DISPLAY" -window "$MAIN" "$SHOTS/program-main.png"
import -display "$DISPLAY" -window root "$SHOTS/program-screen.png"
import -display "$DISPLAY" -window "$LIVE" "$SHOTS/program-liveview.png"
check_live_view_place first
check_backstage first program-backstage.png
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

# ---- a live region drawn with the mouse, then the close request
draw_live_region first 3 8
sleep 1  # frames of the region painted, for the picture only
import -display "$DISPLAY" -window root "$SHOTS/program-live-region.png"
close_program first
grep -q "RunCount" "$STORE" || fail "no RunCount in the store"
grep -q "FormWidth" "$STORE" || fail "the placement was not written"
grep -qi "Last Layout" "$STORE" || fail "the live view's last layout was not stored"
REGION1=$(region_in_store) || fail "the drawn region did not become the capture region (none in the store)"

# ---- a start at 1280 x 800: the live view inside the screen, a region drawn
start_display 1280x800
start_program small
sleep 1
import -display "$DISPLAY" -window root "$SHOTS/program-screen-1280x800.png"
check_live_view_place small
check_backstage small program-backstage-1280x800.png
draw_live_region small 4 7  # inside the image, which the viewer centres in its wider area
close_program small
REGION2=$(region_in_store) || fail "the region drawn at 1280 x 800 did not become the capture region"
[ "$REGION2" != "$REGION1" ] || fail "the region drawn at 1280 x 800 is not in the store (still $REGION1)"

# ---- settings that cannot be saved at the end: a file where their folder was;
# the close shows why in a box that waits for the user, and the program ends
# only once it is answered
start_program unsaved
rm -rf "$XDG_CONFIG_HOME/Kelvra"
echo "not a folder" >"$XDG_CONFIG_HOME/Kelvra"
python3 scripts/x-close-window.py "$MAIN"
wait_for 60 bash -c "xdotool search --all --onlyvisible --pid $PROGRAM --name . >/dev/null 2>&1 && ! xdotool search --all --onlyvisible --pid $PROGRAM --name '^Live View' >/dev/null 2>&1" ||
  fail "no message box after a close whose settings could not be saved"
sleep 1
BOX=$(window_of "$PROGRAM" .)
[ -n "$BOX" ] || fail "the message box about the settings went by itself"
import -display "$DISPLAY" -window root "$SHOTS/program-settings-not-saved.png"
ended "$PROGRAM" && fail "the program ended before its message about the settings was answered"
xdotool windowfocus "$BOX"
sleep 0.3
xdotool key Return
wait_exit "$PROGRAM" 120 || fail "the program did not end once the message about the settings was answered"
[ "$CODE" = 0 ] || fail "the program ended with code $CODE after the message about the settings"
grep -q "could not be saved" "$WORK/unsaved.log" || fail "the settings' failure is not in the program's output"
rm -f "$XDG_CONFIG_HOME/Kelvra"

echo "check-program: start, second copy, the backstage in front of the live view, a live region drawn with the mouse and close passed at 1600 x 1000 and 1280 x 800 (network: ${NET[*]:-shared})"
echo "check-program: capture regions drawn (serial and parallel bounds): $REGION1, then $REGION2"
echo "check-program: first live frame on screen ${FRAME_MS:-?} ms after the start, icons looked up in ${ICON_MS:-?} ms ($(basename "$BUILD") build)"
echo "check-program: screenshots in $SHOTS (program-screen.png, program-main.png, program-liveview.png, program-already-running.png, program-live-region.png, program-screen-1280x800.png, program-backstage.png, program-backstage-1280x800.png, program-settings-not-saved.png)"
