#!/usr/bin/env bash
# The same benchmarks on the builds of several commits, side by side: ROUNDS
# rounds, each running bench/measure.sh once (one process per program) on
# every tree in turn, so that the commits share the machine's changing load;
# then per tree and counter the median of the rounds' medians and the rounds'
# own. Each tree is a checkout (e.g. a worktree of an older commit) with a
# Release build holding the benchmarks (-DKELVRA_BENCH=ON).
#
#   bench/compare.sh [-R ROUNDS] [-c CORES] [-l BUSY] [-a ARG] -t TREE [-t TREE ...] PROGRAM[:FILTER] ...
#
#   -R  rounds (3)
#   -t  a source tree with build/release in it; the first is this one unless given
#   -c, -l, -a  as bench/measure.sh
#
# The time each tree's run took is printed beside its load.
# Example: bench/compare.sh -l 4 -t . -t ../old live_view:Update100ms tiff:BM_Read2048
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 cores=0,1 busy=0 trees=() extra=()
while getopts R:c:l:t:a: opt; do
    case $opt in
    R) rounds=$OPTARG ;;
    c) cores=$OPTARG ;;
    l) busy=$OPTARG ;;
    t) trees+=("$(cd "$OPTARG" && pwd)") ;;
    a) extra+=(-a "$OPTARG") ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,17p "$(realpath "$0")"; exit 2; }
[ ${#trees[@]} -gt 0 ] || trees=("$here")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
    for i in "${!trees[@]}"; do
        start=$SECONDS
        "$here/bench/measure.sh" -w "${trees[$i]}" -r 1 -c "$cores" -l "$busy" ${extra[@]+"${extra[@]}"} "$@" | tee "$out/$i.$round"
        echo "seconds: $((SECONDS - start))" | tee -a "$out/$i.$round"
    done
done
python3 - "$out" "$rounds" "${trees[@]}" <<'PY'
import re, statistics, sys
out, rounds, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print()
for i, tree in enumerate(trees):
    figures, head, loads, seconds = {}, None, [], []
    for r in range(1, rounds + 1):
        bench = None
        for line in open(f"{out}/{i}.{r}"):
            if line.startswith("commit "):
                head = line.split(",")[0]
            elif line.startswith("load average:"):
                loads.append(line.split(":")[1].split()[0])
            elif line.startswith("seconds:"):
                seconds.append(line.split()[1])
            elif not line.startswith(" "):
                bench = line.strip()
            else:
                m = re.match(r"\s+(\S+): (\S+)", line)
                if m and bench:
                    figures.setdefault((bench, m.group(1)), []).append(float(m.group(2)))
    print(f"{head} ({tree}), {rounds} rounds, load average (1 min) {' '.join(loads)}, seconds {' '.join(seconds)}")
    for (bench, key), values in figures.items():
        print(f"  {bench} {key}: {statistics.median(values):.4g}  rounds {' '.join(f'{v:.4g}' for v in values)}")
PY
