#!/usr/bin/env bash
# Takes the README's screenshots from a built program, as a user sees it: a
# virtual screen of 1280 x 800 under a window manager (Xvfb and openbox), the
# program started with settings and documents folders of its own on the
# simulated driver, its main window maximised.
#   kelvra-live-view.png  the live view running beside the main window, a
#                         capture (F5) in the document area
#   kelvra-measure.png    that capture with a region, a line and a scale bar
#                         drawn with the MEASURE tab's tools, its profile and
#                         histogram windows beside it
# The program is driven with xdotool at the places it reports on standard
# error when KELVRA_DIAGNOSTICS is set. Nothing is built here.
# Usage: scripts/take-screenshots.sh <program> [output folder]   (default: docs)
# e.g. scripts/take-screenshots.sh build/release/kelvra
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <program> [output folder]"; exit 2; }
EXE=$(realpath "$1")
[ -x "$EXE" ] || { echo "take-screenshots: $EXE is no program"; exit 1; }
OUT=$(realpath "${2:-$(dirname "$0")/../docs}")
for tool in Xvfb openbox xdotool xprop import convert python3; do
  command -v "$tool" >/dev/null || { echo "take-screenshots: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 1" INT TERM
fail() {
  echo "take-screenshots: FAILED: $*"
  for log in "$WORK"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }; done
  exit 1
}
# wait_for, private_home and start_display
source "$(dirname "$0")/x-display.sh"

private_home
export QT_QPA_PLATFORM=xcb KELVRA_DIAGNOSTICS=1 LANG=C.UTF-8
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:handle_sigill=1}

# the screen and its window manager
# (SCREENSHOT_DISPLAY=<n> picks the display number; else a free one)
start_display 1280x800 "${SCREENSHOT_DISPLAY:-}"

# x_message <window> <type> <data...>: a client message to the root window, as
# a pager sends it (_NET_WM_STATE, _NET_ACTIVE_WINDOW)
x_message() {
  python3 - "$@" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
d = x11.XOpenDisplay(None)
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1], 0)
e.xclient.message_type = x11.XInternAtom(d, sys.argv[2].encode(), 0)
e.xclient.format = 32
for i, v in enumerate(sys.argv[3:]):
    e.xclient.data[i] = int(v) if v.lstrip("-").isdigit() else x11.XInternAtom(d, v.encode(), 0)
x11.XSendEvent(d, x11.XDefaultRootWindow(d), 0, (1 << 20) | (1 << 19), ctypes.byref(e))
x11.XFlush(d)
PY
}

# the program, until its first live frame
"$EXE" >"$WORK/program.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)
wait_for 120 grep -q "first live frame on screen" "$WORK/program.log" || fail "no live frame on screen"
window_of() { # window_of <name pattern>: the program's first visible window of that name, or nothing
  xdotool search --all --onlyvisible --pid "$PROGRAM" --name "$1" 2>/dev/null | head -n 1 || true
}
wait_for 60 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '^KELVRA\$' 2>/dev/null)\" ]" ||
  fail "no main window"
MAIN=$(window_of '^KELVRA$')
wait_for 60 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '^Live View' 2>/dev/null)\" ]" ||
  fail "no live view window"
if ! xprop -id "$MAIN" _NET_WM_STATE | grep -q MAXIMIZED_HORZ; then
  x_message "$MAIN" _NET_WM_STATE 1 _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ 1
  wait_for 10 bash -c "xprop -id $MAIN _NET_WM_STATE | grep -q MAXIMIZED_HORZ" || fail "the main window was not maximised"
fi
sleep 1

# places <pattern>: the place "x y w h" of the last line of the program's
# report that matches the pattern
place() {
  grep "Kelvra: $1 at " "$WORK/program.log" | tail -n 1 |
    sed -n 's/.* at \(-\?[0-9]*\),\(-\?[0-9]*\) \([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4/p'
}
click_at() { # click_at x y w h: the middle of the place
  xdotool mousemove --sync $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}
REPORTS=0
# show_tab <name>: the ribbon tab brought to the front, its places reported
show_tab() {
  local before where
  before=$(grep -c "in front$" "$WORK/program.log" || true)
  where=$(place "tab $1")
  [ -n "$where" ] || fail "the program did not say where the tab $1 is"
  click_at $where
  wait_for 20 bash -c "[ \$(grep -c 'in front\$' '$WORK/program.log') -gt $before ]" || fail "no report after the tab $1"
  grep -q "tab $1 in front" "$WORK/program.log" || fail "the tab $1 did not come to the front"
}
click_item() { # click_item <name>: a button of the tab in front
  local where
  where=$(place "item $1")
  [ -n "$where" ] || fail "the program did not say where $1 is"
  click_at $where
}
drag() { # drag x0 y0 x1 y1 [modifier]
  xdotool mousemove --sync "$1" "$2" mousedown 1
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
  done
  xdotool mouseup 1
}
snapshot() { # snapshot <file>: the whole screen, in few colours (small, exact for the interface)
  import -display "$DISPLAY" -window root "$WORK/shot.png"
  convert "$WORK/shot.png" -strip +dither -colors 256 -define png:compression-level=9 "PNG8:$WORK/$1"
}

reports() { grep -c "in front$" "$WORK/program.log" || true; }
wait_report() { # wait_report <count before> <what>: a new report of the places
  wait_for 120 bash -c "[ \$(grep -c 'in front\$' '$WORK/program.log') -gt $1 ]" || fail "no report after $2"
  sleep 1
}
wait_window() { # wait_window <name pattern>: waits until the window shows, its id in WINDOW
  wait_for 120 bash -c "[ -n \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '$1' 2>/dev/null)\" ]" ||
    fail "no window $1"
  WINDOW=$(window_of "$1")
  sleep 1
}
away() { xdotool mousemove --sync 700 3; sleep 1; } # on the title bar: no screen tip, no hover in the picture

# ---- the live view, a capture beside it (F5 from the main window)
xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
before=$(reports)
xdotool key F5
wait_report "$before" "the capture"
read -r IX IY IW IH < <(place "document image .*")
[ -n "${IW:-}" ] || fail "the capture's window did not open"
away
sleep 2  # a few more live frames
snapshot kelvra-live-view.png

# ---- the capture measured: live view off, the capture's window over half
# the document area, its image fitted to the window
xdotool key F6
wait_for 60 bash -c "[ -z \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '^Live View' 2>/dev/null)\" ]" || true
# the capture's window made larger by its lower right corner, its image fitted
drag $((IX + IW + 2)) $((IY + IH + 2)) 700 775
sleep 2
xdotool key ctrl+0
sleep 2
show_tab MeasureTab
read -r IX IY IW IH < <(place "document image .*")
[ "${IW:-0}" -gt 100 ] || fail "no image to measure on"
# at: x and y of a point given in hundredths of the image
at() { echo $((IX + IW * $1 / 100)) $((IY + IH * $2 / 100)); }
# two regions: the second with Shift held, which adds it beside the first
click_item ToolROIBtn
sleep 1
drag $(at 15 30) $(at 33 47)
sleep 1
xdotool keydown shift
drag $(at 55 52) $(at 73 68)
xdotool keyup shift
sleep 1
# a line across a cell, its profile
click_item ToolMarkerBtn
sleep 1
drag $(at 28 66) $(at 63 56)
sleep 1
# a scale bar: the distance drawn is 100 µm (the units offered: nm, µm, ...), the bar 20 µm
click_item ToolSpScaleBtn
sleep 1
drag $(at 12 92) $(at 60 92)
wait_window '^Scale Bar Settings'
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 40 "100"
xdotool key --delay 150 Tab Down Down Tab ctrl+a
xdotool type --delay 40 "20"
xdotool key Return
wait_for 60 bash -c "[ -z \"\$(xdotool search --all --onlyvisible --pid $PROGRAM --name '^Scale Bar Settings' 2>/dev/null)\" ]" ||
  fail "the scale bar's dialog did not close"
sleep 1
# the histogram and the profile, beside the image
click_item HistogramBtn
wait_window '^Histogram'
HISTOGRAM=$WINDOW
click_item ProfileBtn
wait_window '^Intensity Profile'
PROFILE=$WINDOW
LEFT=$((IX + IW + 8))
WIDTH=$((1280 - LEFT - 4))
HALF=$(((800 - IY) / 2 - 30))
xdotool windowsize --sync "$HISTOGRAM" "$WIDTH" "$HALF" || true
xdotool windowmove --sync "$HISTOGRAM" "$LEFT" $((IY - 24)) || true
xdotool windowsize --sync "$PROFILE" "$WIDTH" "$HALF" || true
xdotool windowmove --sync "$PROFILE" "$LEFT" $((IY + HALF + 8)) || true
sleep 2
away
snapshot kelvra-measure.png

mkdir -p "$OUT"
cp "$WORK/kelvra-live-view.png" "$WORK/kelvra-measure.png" "$OUT/"
echo "take-screenshots: kelvra-live-view.png and kelvra-measure.png written to $OUT"
