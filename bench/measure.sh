#!/usr/bin/env bash
# Runs benchmarks as bench/README.md's figures are taken and prints each
# counter's median over the runs beside the runs' own medians, naming the
# commit of the source tree the build came from.
#
#   bench/measure.sh [-w TREE] [-b BUILD] [-r RUNS] [-c CORES] [-l BUSY] [-a ARG] PROGRAM[:FILTER] ...
#
#   -w  the source tree whose build is measured and whose commit is named (this
#       one), e.g. a worktree of an older commit
#   -b  the Release build folder, inside that tree (build/release)
#   -r  runs of each program, each a process of its own (3)
#   -c  the cores the programs are pinned to (0,1)
#   -l  busy loops on the other cores while they run (0: none), e.g. -l 6 with
#       -c 0,1 on eight cores; they end with the script
#   -a  an argument for every program (repeatable), e.g. -a --benchmark_min_time=0.05:
#       a case that fixes its own rounds keeps them
#
# Example: bench/measure.sh -l 6 movie:BM_MovieRateAgainstLiveView/./0 tiff:BM_Read xml:BM_Write
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
build=build/release runs=3 cores=0,1 busy=0 extra=()
while getopts w:b:r:c:l:a: opt; do
    case $opt in
    w) cd "$OPTARG" ;;
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    l) busy=$OPTARG ;;
    a) extra+=("$OPTARG") ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,19p "$self"; exit 2; }

commit=$(git rev-parse --short HEAD)
dirty=$(git status --porcelain --untracked-files=no | grep -q . && echo " (with changes)" || true)
out=$(mktemp -d)
loops=()
stop() {
    for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$out"
}
trap stop EXIT
if [ "$busy" -gt 0 ]; then
    others=$(python3 -c "import os,sys; c=set(int(x) for x in sys.argv[1].split(',')); print(','.join(str(i) for i in range(os.cpu_count()) if i not in c))" "$cores")
    for _ in $(seq "$busy"); do
        taskset -c "$others" sh -c 'while :; do :; done' &
        loops+=($!)
    done
fi

echo "commit $commit$dirty, build $build, pinned to cores $cores, $busy busy loops on the others, $runs runs${extra[*]:+, ${extra[*]}}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for spec in "$@"; do
    program=${spec%%:*}
    filter=.
    [ "$program" != "$spec" ] && filter=${spec#*:}
    for run in $(seq "$runs"); do
        taskset -c "$cores" "$build/bench/bench_$program" --benchmark_filter="$filter" ${extra[@]+"${extra[@]}"} \
            --benchmark_out="$out/$program.$run.json" --benchmark_out_format=json >/dev/null 2>"$out/$program.$run.err" ||
            { echo "bench_$program failed:"; cat "$out/$program.$run.err"; exit 1; }
    done
    python3 - "$program" "$runs" "$out" <<'EOF'
import json, statistics, sys
program, runs, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
skip = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "family_index",
        "per_family_instance_index", "repetitions", "repetition_index", "threads", "iterations",
        "time_unit", "cpu_time", "label", "error_occurred", "error_message"}
# benchmark -> counter -> [the run's repetitions]
figures = {}
for run in range(1, runs + 1):
    data = json.load(open(f"{out}/{program}.{run}.json"))
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        for key, value in b.items():
            if key in skip or not isinstance(value, (int, float)):
                continue
            figures.setdefault(b["run_name"], {}).setdefault(key, {}).setdefault(run, []).append(value)
for name, counters in figures.items():
    print(f"{program} {name}")
    for key, per_run in sorted(counters.items()):
        medians = [statistics.median(v) for _, v in sorted(per_run.items())]
        every = [x for _, v in sorted(per_run.items()) for x in v]
        print(f"  {key}: {statistics.median(medians):.4g}  runs {' '.join(f'{m:.4g}' for m in medians)}"
              f"  range {min(every):.4g} to {max(every):.4g}")
EOF
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
