#!/usr/bin/env bash
# Two builds of one benchmark side by side: each round runs the program of
# build A and then that of build B, each in a fresh process pinned to one
# core, and the summary gives each figure's median over the rounds with its
# spread (lowest and highest) for both, and B's ratio to A.  Figures are the
# key=value pairs of a line "figures: ..." (cold_pass, throughput) or, for a
# Google Benchmark program, each benchmark's CPU time in ns (whatever unit
# the program shows it in) and its allocs_per_run counter.
#
# usage: bench/interleave.sh BUILD_A BUILD_B ROUNDS CORE PROGRAM [ARGS...]
#   e.g. bench/interleave.sh /tmp/main-build build 7 3 bench/cold_pass
#        bench/interleave.sh /tmp/main-build build 5 3 bench/extr_run_bench --benchmark_filter=Extract
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: $0 BUILD_A BUILD_B ROUNDS CORE PROGRAM [ARGS...]" >&2
  exit 2
fi
a="$1"; b="$2"; rounds="$3"; core="$4"; program="$5"; shift 5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); pinned to core $core," \
  "$rounds rounds of $program $*"
figures() {  # the figures of one run's output, as key=value words
  if grep -q '^figures: ' "$1"; then
    sed -n 's/^figures: //p' "$1"
  else
    awk 'BEGIN { scale["ns"] = 1; scale["us"] = 1e3; scale["ms"] = 1e6; scale["s"] = 1e9 }
         $2 ~ /^[0-9.]+$/ && ($3 in scale) && $5 == $3 {
           printf "%s_cpu_ns=%s ", $1, $4 * scale[$3]
           for (i = 7; i <= NF; ++i) if ($i ~ /^allocs_per_run=/) { sub(/^allocs_per_run=/, "", $i); printf "%s_allocs=%s ", $1, $i }
         }' "$1"
  fi
}
for r in $(seq 1 "$rounds"); do
  for side in A B; do
    dir="$a"; [ "$side" = B ] && dir="$b"
    taskset -c "$core" "$dir/$program" "$@" >"$work/out" 2>/dev/null
    echo "$side $(figures "$work/out")" >>"$work/rounds"
  done
  echo "round $r done" >&2
done
/usr/bin/python3 - "$work/rounds" <<'EOF'
import statistics, sys
runs = {"A": [], "B": []}
for line in open(sys.argv[1]):
    side, *pairs = line.split()
    runs[side].append({k: float(v) for k, v in (p.split("=", 1) for p in pairs)})
keys = [k for k in runs["A"][0] if all(k in r for r in runs["A"] + runs["B"])]
print(f"{'figure':<40} {'A median (spread)':>34} {'B median (spread)':>34} {'B/A':>7}")
for k in keys:
    cols = []
    for side in "AB":
        v = sorted(r[k] for r in runs[side])
        cols.append((statistics.median(v), v[0], v[-1]))
    ratio = cols[1][0] / cols[0][0] if cols[0][0] else float("nan")
    show = lambda c: f"{c[0]:,.4g} ({c[1]:,.4g} .. {c[2]:,.4g})"
    print(f"{k:<40} {show(cols[0]):>34} {show(cols[1]):>34} {ratio:>7.3f}")
EOF
