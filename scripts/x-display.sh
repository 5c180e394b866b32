# Sourced by the scripts that run the program on a virtual screen
# (scripts/check-program.sh, scripts/take-screenshots.sh).
# start_display <width>x<height> [<display number>]: a new Xvfb of that size as
# DISPLAY (on the given number, else on a free one the server picks) with a
# window manager on it, as on a desktop (openbox, its own settings, none of the
# user's). A screen this function started before is stopped first.
# The caller defines WORK (a folder for the logs), PIDS (the processes to stop
# at its end), wait_for <seconds> <command...> and fail <message>; this sets
# DISPLAY, XVFB (the server's process), SCREEN_W and SCREEN_H.
XVFB=
start_display() {
  if [ -n "$XVFB" ]; then kill "$XVFB" 2>/dev/null || true; wait "$XVFB" 2>/dev/null || true; fi
  if [ -n "${2:-}" ]; then
    Xvfb ":$2" -screen 0 "$1x24" -nolisten tcp 2>>"$WORK/xvfb.log" &
    XVFB=$!
    PIDS+=($XVFB)
    export DISPLAY=:$2
    wait_for 20 bash -c 'xprop -root >/dev/null 2>&1' || fail "Xvfb did not start on :$2"
  else
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>>"$WORK/xvfb.log" &
    XVFB=$!
    PIDS+=($XVFB)
    wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$WORK/display")
  fi
  SCREEN_W=${1%x*}
  SCREEN_H=${1#*x}
  openbox --sm-disable >>"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  wait_for 20 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
    fail "the window manager (openbox) did not start"
}
