#!/usr/bin/env bash
# The movie start in the program itself: the Release program on the simulated
# driver under Xvfb with openbox, pinned to CORES, driven with xdotool as a
# user would (MOVIE tab, exposure 0 ms, Frame Count FRAMES, No Delay, full
# frame, Acquire Movie), MOVIES movies in one process, each document closed
# without saving before the next; RUNS such processes one after the other,
# each with a fresh settings folder. Each movie is watched with perf: probes on
# the program's own functions and the main thread's poll calls, all on the
# monotonic clock the press is taken on. Prints per movie:
#   call_ms        the press to the movie's start call on the main thread
#   first_frame_ms the press to the first frame copied into the movie
#   hold_ms        the main thread's longest stretch between two polls from
#                  the press to 1 s after it (and where it began)
#   frames         frames the movie's callback stored (missed: camera frame
#                  numbers skipped between them)
#   live_fps       the camera's own delivery rate to live view over the 3 s
#                  before the press (live view's frame callbacks)
#   stored_fps     the movie's stored frames over the camera's time stamps of
#                  the first and last of them
# and the medians (with more than one run: of each movie of a process over the
# runs, the first, the second, ...), the commit, the cores and the load
# average. Needs root (or
# perf allowed to place user probes) and Xvfb, openbox, xdotool, perf.
#
#   bench/movie_program.sh [-b BUILD] [-r RUNS] [-n MOVIES] [-f FRAMES] [-c CORES] [-l BUSY] [-d DISPLAY]
#
#   -b  the Release build folder (build/release)
#   -r  processes, one after the other (1)
#   -n  movies in each process (5)
#   -f  frames of each movie (300)
#   -c  the cores the program is pinned to (0,1)
#   -l  busy loops on the other cores while it runs (0)
#   -d  the X display number for Xvfb (54)
# Goals: the first frame within 1 s of the press, the main thread held 50 ms
# at most, stored over live 0.95 or more.
# The clicks are at the places the controls have on a 1600 x 1000 screen with
# the program's default layout (a fresh settings folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release runs=1 movies=5 frames=300 cores=0,1 busy=0 display=54
while getopts b:r:n:f:c:l:d: opt; do
    case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) movies=$OPTARG ;;
    f) frames=$OPTARG ;;
    c) cores=$OPTARG ;;
    l) busy=$OPTARG ;;
    d) display=$OPTARG ;;
    *) exit 2 ;;
    esac
done
EXE=$(cd "$build" && pwd)/kelvra
[ -x "$EXE" ] || { echo "movie_program: $EXE is not built"; exit 1; }
for tool in Xvfb openbox xdotool perf python3; do
    command -v "$tool" >/dev/null || { echo "movie_program: $tool is missing"; exit 1; }
done

commit=$(git rev-parse --short HEAD)
dirty=$(git status --porcelain --untracked-files=no | grep -q . && echo " (with changes)" || true)
WORK=$(mktemp -d)
PIDS=()
PROBES=(mstart mcopy livecb moviecb)
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for p in "${PROBES[@]}"; do perf probe -q -d "probe_kelvra_movie:$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "movie_program: FAILED: $*" >&2
    [ -f "$WORK/program.log" ] && tail -n 20 "$WORK/program.log" >&2
    exit 1
}
# wait_for, private_home and start_display
source scripts/x-display.sh

# the program's own functions, by their symbols (a Release build keeps them)
nm "$EXE" >"$WORK/symbols"
symbol() { awk -v s="$1" '$3 == s { print $3; exit }' "$WORK/symbols"; }
probe() { # probe <name> <symbol> [arguments]
    local sym
    sym=$(symbol "$2")
    [ -n "$sym" ] || fail "no symbol $2 in $EXE"
    perf probe -q -x "$EXE" --no-demangle --add "probe_kelvra_movie:$1=$sym${3:+ $3}" || fail "perf could not place the probe $1"
}
for p in "${PROBES[@]}"; do perf probe -q -d "probe_kelvra_movie:$p" 2>/dev/null || true; done
probe mstart _ZN20TZorvikMovieRecorder5StartEiP7TObject
probe mcopy _ZN20TZorvikMovieRecorder9CopyFrameERK6TArraybPKv
probe livecb _ZN19TZorvikLivePipeline13FrameCallbackEv
# the frame's number and its end time stamp (100 us units) from TZorvikFrameInfo
probe moviecb _ZN20TZorvikMovieRecorder13FrameCallbackEPK16TZorvikFrameInfo 'nr=+20(%si):s32 ts=+24(%si):s64'

if [ "$busy" -gt 0 ]; then
    others=$(python3 -c "import os,sys; c=set(int(x) for x in sys.argv[1].split(',')); print(','.join(str(i) for i in range(os.cpu_count()) if i not in c))" "$cores")
    for _ in $(seq "$busy"); do
        taskset -c "$others" sh -c 'while :; do :; done' &
        PIDS+=($!)
    done
fi

private_home
export QT_QPA_PLATFORM=xcb KELVRA_DIAGNOSTICS=1
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
start_display 1600x1000 "$display"

echo "commit $commit$dirty, $EXE, pinned to cores $cores, $busy busy loops on the others, $runs processes of $movies movies of $frames frames"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.7}"; }
for run in $(seq "$runs"); do
    # each process starts from a fresh settings folder: the clicks are at the
    # default layout's places
    rm -rf "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    private_home
    taskset -c "$cores" "$EXE" >"$WORK/program.log" 2>&1 &
    PROGRAM=$!
    PIDS+=($PROGRAM)
    wait_for 300 grep -q "first live frame on screen" "$WORK/program.log" || fail "no live frame"
    sleep 2
    # MOVIE tab; exposure 0 ms; Frame Count; No Delay; the frame count
    click 152 62 1
    xdotool mousemove 878 91 click --repeat 3 1
    xdotool key ctrl+a type 0
    xdotool key Return
    sleep 0.7
    click 440 92
    click 450 136
    click 560 130
    click 561 174
    xdotool mousemove 564 106 click --repeat 3 1
    xdotool key ctrl+a type "$frames"
    xdotool key Tab
    sleep 3

    shown=0
    for movie in $(seq "$movies"); do
        perf record -q -k CLOCK_MONOTONIC -o "$WORK/movie.data" -e 'probe_kelvra_movie:*' \
            -e 'syscalls:sys_enter_poll,syscalls:sys_exit_poll,syscalls:sys_enter_ppoll,syscalls:sys_exit_ppoll' \
            -p "$PROGRAM" 2>"$WORK/perf.log" &
        recorder=$!
        sleep 4
        press=$(python3 -c "import time; print(time.clock_gettime(time.CLOCK_MONOTONIC))")
        xdotool mousemove 56 115 click 1
        # the movie's document appears when it has ended (the program's place line)
        wait_for 120 bash -c "[ \$(grep -c 'document image Image' '$WORK/program.log') -gt $shown ]" ||
            fail "movie $movie: no document within 120 s"
        sleep 1
        kill -INT "$recorder"
        wait "$recorder" || true
        load=$(cut -d' ' -f1 /proc/loadavg)
        python3 - "$WORK/movie.data" "$press" "$PROGRAM" "$frames" "$movie" "$load" <<'EOF' | sed "s/^/process $run /" | tee -a "$WORK/figures"
import subprocess, sys
data, press, main, frames, movie, load = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
out = subprocess.run(["perf", "script", "-i", data, "-F", "tid,time,event,trace"], capture_output=True, text=True).stdout
events = []
for line in out.splitlines():
    p = line.split()
    if len(p) < 3:
        continue
    args = dict(a.split("=", 1) for a in p[3:] if "=" in a)
    events.append((float(p[1].rstrip(":")), int(p[0]), p[2].rstrip(":").split(":")[-1], args))
events.sort(key=lambda e: e[0])
nan = float("nan")
calls = [t for t, _, e, _ in events if e == "mstart" and t >= press]
copies = [t for t, _, e, _ in events if e == "mcopy" and t >= press]
live = [t for t, _, e, _ in events if e == "livecb" and press - 3 <= t < press]
# one callback per frame taken; its frame number and time stamp
taken, seen = [], set()
for t, _, e, a in events:
    if e == "moviecb" and t >= press and "nr" in a:
        nr = int(a["nr"])
        if nr not in seen:
            seen.add(nr)
            taken.append((nr, int(a["ts"])))
taken = taken[:len(copies)]
hold, hold_at, left = 0.0, nan, None
for t, tid, e, _ in events:
    if tid != main or "poll" not in e:
        continue
    if e.startswith("sys_exit"):
        left = t
    elif left is not None:
        if t >= press and left <= press + 1.0 and t - left > hold:
            hold, hold_at = t - left, left - press
        left = None
live_fps = (len(live) - 1) / (live[-1] - live[0]) if len(live) > 1 else nan
stored_fps = (len(taken) - 1) / ((taken[-1][1] - taken[0][1]) * 1e-4) if len(taken) > 1 and taken[-1][1] > taken[0][1] else nan
missed = (taken[-1][0] - taken[0][0] + 1 - len(taken)) if taken else 0
print(f"movie {movie}: call_ms {((calls[0] - press) * 1e3) if calls else nan:.1f} "
      f"first_frame_ms {((copies[0] - press) * 1e3) if copies else nan:.0f} "
      f"hold_ms {hold * 1e3:.1f} (at {hold_at * 1e3:.0f} ms) frames {len(copies)} of {frames} missed {missed} "
      f"live_fps {live_fps:.2f} stored_fps {stored_fps:.2f} stored_over_live {stored_fps / live_fps:.3f} load {load}")
EOF
        # close the document without saving it: its close button, just above the
        # right end of its image, then Don't Save
        read -r x y w < <(grep 'document image Image' "$WORK/program.log" | tail -n 1 |
            sed -n 's/.* at \([0-9]*\),\([0-9]*\) \([0-9]*\)x.*/\1 \2 \3/p')
        click $((x + w - 10)) $((y - 13)) 1.5
        click 901 518 2
        shown=$(grep -c 'document image Image' "$WORK/program.log" || true)
    done
    # the process ends before the next one starts
    kill "$PROGRAM" 2>/dev/null || true
    (sleep 20; kill -KILL "$PROGRAM" 2>/dev/null) &
    killer=$!
    wait "$PROGRAM" 2>/dev/null || true
    kill "$killer" 2>/dev/null || true
done
python3 - "$WORK/figures" <<'EOF'
import re, statistics, sys
rows = [dict(re.findall(r"(\w+) ([-\d.na]+)", line)) for line in open(sys.argv[1])]
def medians(rows, label):
    for key in ("call_ms", "first_frame_ms", "hold_ms", "live_fps", "stored_fps", "stored_over_live"):
        values = [float(r[key]) for r in rows]
        print(f"{label}median {key}: {statistics.median(values):.4g}  (runs {' '.join(f'{v:.4g}' for v in values)})")
if len({r["process"] for r in rows}) > 1:
    # each movie of a process (the first, the second, ...) over the processes
    for movie in sorted({int(r["movie"]) for r in rows}):
        medians([r for r in rows if int(r["movie"]) == movie], f"movie {movie}: ")
else:
    medians(rows, "")
print(f"first frame within 1 s: {sum(float(r['first_frame_ms']) <= 1000 for r in rows)} of {len(rows)}; "
      f"hold 50 ms or less: {sum(float(r['hold_ms']) <= 50 for r in rows)} of {len(rows)}; "
      f"stored over live 0.95 or more: {sum(float(r['stored_over_live']) >= 0.95 for r in rows)} of {len(rows)}")
EOF
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
