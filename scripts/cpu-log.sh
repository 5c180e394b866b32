#!/usr/bin/env bash
# Compiler and linker launcher that logs the processor time of each build step,
# for measuring where a build's time goes on a machine shared with others:
#   CPU_LOG=/tmp/steps.log cmake -S . -B build/m -G Ninja \
#     -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/cpu-log.sh -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/cpu-log.sh \
#     -DCMAKE_C_LINKER_LAUNCHER=$PWD/scripts/cpu-log.sh -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/cpu-log.sh ...
#   CPU_LOG=/tmp/steps.log CCACHE_DISABLE=1 cmake --build build/m -j3
#   scripts/cpu-log.sh --sum /tmp/steps.log
# Each line of the log: user seconds, system seconds, wall seconds, output file.
# --sum adds them up per kind of step (test files, libraries, precompiled
# headers, links), the last entry of an output counting once.
set -euo pipefail
if [ "${1:-}" = "--sum" ]; then
  awk '{ t[$4] = $1 + $2 }
       END {
         for (o in t) {
           k = "link"
           if (o ~ /\.(gch|pch)$/) k = "precompiled headers"
           else if (o ~ /\.o$/ && o ~ /^tests\//) k = "test files"
           else if (o ~ /\.o$/ && o ~ /^bench\//) k = "benchmark files"
           else if (o ~ /\.o$/) k = "library files"
           s[k] += t[o]; n[k]++; all += t[o]
         }
         for (k in s) printf "%8.0f s  %4d steps  %s\n", s[k], n[k], k
         printf "%8.0f s  total\n", all
       }' "$2"
  exit
fi
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
if [ -x /usr/bin/time ]; then
  exec /usr/bin/time -a -o "${CPU_LOG:?CPU_LOG names the log file}" -f "%U %S %e $out" "$@"
fi
exec "$@"
