# Sourced by the scripts that run the program on a virtual screen
# (scripts/check-program.sh, scripts/take-screenshots.sh).
# start_display <width>x<height> [<display number>]: a new Xvfb of that size as
# DISPLAY (on the given number, else on a free one the server picks) with a
# window manager on it, as on a desktop (openbox, its own settings, none of the
# user's). A screen this function started before is stopped first.
# The caller defines WORK (a folder for the logs), PIDS (the processes to stop
# at its end) and fail <message>; this sets DISPLAY, XVFB (the server's
# process), SCREEN_W and SCREEN_H.
#
# wait_for <seconds> <command...>: polls until the command succeeds, false
# once the time is up.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
# private_home: HOME and the XDG folders of a user of its own under WORK, so
# that the program reads and writes none of the caller's settings or files.
private_home() {
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
  export XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache TMPDIR=$WORK
  mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
}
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
