#!/usr/bin/env bash
# The program's start with a large settings value: the time from the start to
# the first live frame on the screen (the program's own diagnostic line,
# KELVRA_DIAGNOSTICS) on the simulated driver under Xvfb, with a settings file
# that holds one text value of SIZE bytes and with the same file without it,
# beside a plain read, write and fsync of the large file, each RUNS times,
# alternating, pinned to CORES. Prints every run and the medians, the commit
# and the load average.
#
#   bench/start_settings.sh [-b BUILD] [-r RUNS] [-c CORES] [-d DISPLAY] [-s SIZE]
#
#   -b  the Release build folder (build/release)
#   -r  runs of each (3)
#   -c  the cores the program and the plain copy are pinned to (0,1)
#   -d  the X display number for Xvfb (56)
#   -s  bytes of the large value (209715200)
# Goal: the first frame with the value within 1 s of the first frame without
# it plus the plain read and write.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release runs=3 cores=0,1 display=56 size=$((200 << 20))
while getopts b:r:c:d:s: opt; do
    case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    d) display=$OPTARG ;;
    s) size=$OPTARG ;;
    *) exit 2 ;;
    esac
done
EXE=$(cd "$build" && pwd)/kelvra
[ -x "$EXE" ] || { echo "start_settings: $EXE is not built"; exit 1; }

commit=$(git rev-parse --short HEAD)
dirty=$(git status --porcelain --untracked-files=no | grep -q . && echo " (with changes)" || true)
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "start_settings: FAILED: $*" >&2
    exit 1
}
# wait_for, private_home and start_display
source scripts/x-display.sh
private_home
STORE=$XDG_CONFIG_HOME/Kelvra/settings.txt
export QT_QPA_PLATFORM=xcb KELVRA_DIAGNOSTICS=1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
start_display 1600x1000 "$display"

ended() { # ended <pid>: gone, or a zombie waiting to be reaped
    local state
    state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ]
}
# run_program <log>: one start to the first live frame, then a close request;
# prints the first frame's milliseconds
run_program() {
    taskset -c "$cores" "$EXE" >"$WORK/$1" 2>&1 &
    local pid=$!
    PIDS+=($pid)
    wait_for 300 grep -q "first live frame on screen" "$WORK/$1" || fail "no live frame ($1)"
    local ms
    ms=$(sed -n 's/.*first live frame on screen \([0-9]*\) ms.*/\1/p' "$WORK/$1" | head -n 1)
    local main
    main=$(xdotool search --all --onlyvisible --pid "$pid" --name '^KELVRA$' 2>/dev/null | head -n 1) || true
    if [ -n "$main" ]; then python3 scripts/x-close-window.py "$main"; else kill "$pid"; fi
    wait_for 300 ended "$pid" || fail "the program did not end ($1)"
    wait "$pid" 2>/dev/null || true
    echo "$ms"
}

# a settings file as the program writes it, then the same with the value
run_program first.log >/dev/null
[ -s "$STORE" ] || fail "the program wrote no settings"
cp "$STORE" "$WORK/small.txt"
python3 - "$STORE" "$WORK/large.txt" "$size" <<'EOF'
import sys
src, dst, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(src, "rb").read()
assert text.endswith(b"end\n")
# letters with a quote and a line break now and then, as the store escapes them
unit = bytes(ord("a") + i % 26 for i in range(997))
value = (unit * (size // len(unit) + 1))[:size]
value = value.replace(b"z", b'\\"', 1).replace(b"y", b"\\n", 1)
with open(dst, "wb") as f:
    f.write(text[:-4])
    f.write(b'key "Software" "Other"\nvalue "big" sz "' + value + b'"\nend\n')
EOF
echo "commit $commit$dirty, build $build, pinned to cores $cores, value $size bytes, $runs runs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
with=() without=() plain=()
for run in $(seq "$runs"); do
    cp "$WORK/large.txt" "$STORE"
    sync
    with+=("$(run_program with.$run.log)")
    cp "$WORK/small.txt" "$STORE"
    without+=("$(run_program without.$run.log)")
    cp "$WORK/large.txt" "$WORK/plain.txt"
    sync
    plain+=("$(taskset -c "$cores" python3 - "$WORK/plain.txt" "$WORK/plain.out" <<'EOF'
import os, sys, time
t = time.monotonic()
with open(sys.argv[1], "rb") as f:
    data = f.read()
fd = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
view = memoryview(data)
while view:
    view = view[os.write(fd, view):]
os.fsync(fd)
os.close(fd)
print(round((time.monotonic() - t) * 1000))
EOF
)")
    rm -f "$WORK/plain.out"
    echo "run $run: with the value ${with[-1]} ms, without ${without[-1]} ms, plain read + write + fsync ${plain[-1]} ms"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "${with[*]}" "${without[*]}" "${plain[*]}" <<'EOF'
import statistics, sys
w, wo, p = ([int(x) for x in a.split()] for a in sys.argv[1:4])
mw, mwo, mp = statistics.median(w), statistics.median(wo), statistics.median(p)
goal = mwo + mp + 1000
print(f"medians: with {mw:.0f} ms, without {mwo:.0f} ms, plain {mp:.0f} ms; goal {goal:.0f} ms: "
      + ("met" if mw <= goal else f"missed by {mw - goal:.0f} ms"))
EOF
