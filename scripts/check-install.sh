#!/usr/bin/env bash
# Installs a build of Kelvra into a temporary prefix with cmake --install and
# starts the installed program from there, as a user would after installing:
# the program, its driver, the desktop entry and its picture must be in place,
# and the installed program must show a live frame of a camera of the driver
# installed beside it (read from the prefix, not from the build). A prefix that
# cannot be written, or any folder under it that the install writes to, must get
# a message saying so, before anything is copied.
# Usage: scripts/check-install.sh [build dir]   (default: build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/asan}" && pwd)
[ -x "$BUILD/kelvra" ] || { echo "check-install: $BUILD/kelvra is not built"; exit 1; }

WORK=$(mktemp -d)
PROGRAM=
cleanup() {
  if [ -n "$PROGRAM" ]; then kill "$PROGRAM" 2>/dev/null || true; wait "$PROGRAM" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "check-install: FAILED: $*"
  for log in "$WORK"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }; done
  exit 1
}

PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || fail "cmake --install into $PREFIX"
for file in bin/kelvra lib/kelvra/libzorvik64.so share/applications/kelvra.desktop \
  share/icons/hicolor/scalable/apps/kelvra.svg; do
  [ -e "$PREFIX/$file" ] || fail "$file was not installed"
done
[ -x "$PREFIX/bin/kelvra" ] || fail "the installed program cannot be run"
grep -q '^Exec=kelvra$' "$PREFIX/share/applications/kelvra.desktop" || fail "the desktop entry does not start kelvra"
grep -q '^Icon=kelvra$' "$PREFIX/share/applications/kelvra.desktop" || fail "the desktop entry names no picture"

# the installed program, in folders of its own, until its first live frame
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
export XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache TMPDIR=$WORK
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen KELVRA_DIAGNOSTICS=1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:handle_sigill=1}
(cd "$WORK" && exec "$PREFIX/bin/kelvra") >"$WORK/program.log" 2>&1 &
PROGRAM=$!
end=$((SECONDS + 180))
until grep -q "first live frame on screen" "$WORK/program.log"; do
  kill -0 "$PROGRAM" 2>/dev/null || fail "the installed program ended before its first live frame"
  [ $SECONDS -lt $end ] || fail "no live frame from the installed program"
  sleep 0.3
done
grep -q "$PREFIX/lib/kelvra/libzorvik64.so" "/proc/$PROGRAM/maps" ||
  fail "the installed program did not load the driver installed beside it"

# a prefix that cannot be written: a message, nothing copied
touch "$WORK/a-file"
if cmake --install "$BUILD" --prefix "$WORK/a-file/kelvra" >"$WORK/refused.log" 2>&1; then
  fail "an install under a file did not fail"
fi
grep -q "Kelvra cannot be installed into $WORK/a-file/kelvra" "$WORK/refused.log" ||
  fail "an install that cannot be written said no clear message"
# Folders without write access: root may write anywhere, so as root the installs
# run without the capabilities that override file permissions (setpriv), into
# folders owned by the user nobody; root still reads its own build, wherever the
# clone lies (another user could not pass a private temporary folder). Without
# setpriv these cases are left out.
AS_USER=()
UNPRIVILEGED=yes
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null 2>&1; then
    AS_USER=(setpriv --bounding-set -dac_override,-dac_read_search,-fowner,-chown)
  else
    UNPRIVILEGED=
  fi
fi
# a folder the installing user does not own (as root: nobody's)
own() { [ ${#AS_USER[@]} = 0 ] || chown -R 65534:65534 "$@"; }
if [ -n "$UNPRIVILEGED" ]; then
  mkdir -p "$WORK/locked"
  own "$WORK/locked"
  chmod 555 "$WORK/locked"
  if "${AS_USER[@]}" cmake --install "$BUILD" --prefix "$WORK/locked/kelvra" >"$WORK/locked.log" 2>&1; then
    fail "an install into a folder without write access did not fail"
  fi
  grep -q "Kelvra cannot be installed into" "$WORK/locked.log" || fail "no clear message for a folder without write access"
  chmod 755 "$WORK/locked"
  # a prefix that may be written whose share/ may not: refused before bin/ gets the program
  mkdir -p "$WORK/partly/share"
  own "$WORK/partly/share"
  chmod 555 "$WORK/partly/share"
  if "${AS_USER[@]}" cmake --install "$BUILD" --prefix "$WORK/partly" >"$WORK/partly.log" 2>&1; then
    fail "an install whose share folder cannot be written did not fail"
  fi
  # (CMake wraps the message's lines)
  tr -s ' \n' '  ' <"$WORK/partly.log" | grep -q "this user may not write to $WORK/partly/share" ||
    fail "no clear message for a share folder without write access"
  [ ! -e "$WORK/partly/bin" ] && [ ! -e "$WORK/partly/lib" ] ||
    fail "an install that was refused copied files first"
  chmod 755 "$WORK/partly/share"
fi
echo "check-install: installed into a temporary prefix; the program started from there with the driver beside it"
