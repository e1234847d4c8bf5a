#!/usr/bin/env bash
# Every result of every shipped definition, by two builds of the engine:
# bench/differential.cpp is built against each build's own header and
# shared library, and run on each build's demonstration knowledge base
# with similar-word lookups off and on at 60, 80 and 95, over the
# throughput program's names (its --write, 100,000 by default) and the
# demonstration's inputs (the demo's sample texts in
# bench/differential_inputs.txt, long runs of digits, blanks and letters
# alone and inside names, the name column of kb/data/sample_names.csv and
# the names zxbatch's recorded results were made from).  Each result
# carries the warnings of its call.  The whole
# outputs are compared; for each setting the summary gives the results
# compared and those that differ, and the first differences with their
# input line.  The outputs stay in the work folder.
#
# usage: bench/differential.sh BUILD_A BUILD_B [WORK [NAMES]]
#   BUILD_A, BUILD_B  build folders (Release) holding libtarvex82.so and kb/;
#                     each one's sources are read from its CMakeCache
#   WORK              folder for the inputs and outputs (default: a new one
#                     under /tmp)
#   NAMES             how many generated names (default 100000)
#   e.g. bench/differential.sh /tmp/old/build-rel build-rel
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_A BUILD_B [WORK [NAMES]]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
a="$(cd "$1" && pwd)"; b="$(cd "$2" && pwd)"
work="${3:-$(mktemp -d /tmp/differential.XXXXXX)}"
names="${4:-100000}"
mkdir -p "$work"
settings="off 60 80 95"

sources() { sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt"; }
for side in A B; do
  dir="$a"; [ "$side" = B ] && dir="$b"
  g++ -std=c++17 -O2 -Wall -Wextra -I"$(sources "$dir")/include" -DTARVEX_DEMO_KB="\"$dir/kb\"" \
    "$here/bench/differential.cpp" -L"$dir" -ltarvex82 -Wl,-rpath,"$dir" -o "$work/differential.$side"
done

# The inputs: generated names by B's throughput program (its own seed, the
# same on every build), then the demonstration's.
if [ ! -s "$work/names.txt" ]; then
  "$b/bench/throughput" --n "$names" --write "$work/names.txt" >/dev/null
fi
{
  cat "$here/bench/differential_inputs.txt"
  # Runs of up to 1013 bytes, alone and inside names (each line within the
  # 1024 bytes a call takes).
  /usr/bin/python3 -c 'for run in ("0123456789", " ", "a", "Z", "ab", "1 "):
    for n in (256, 478, 1013):
        r = (run * n)[:n]
        print(r if run.strip() else "x" + r + "x")
        print("John " + r + " Smith")
        print("Mary Jones" + r + "John Smith")'
  /usr/bin/python3 -c 'import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")): print(row["name"])' "$here/kb/data/sample_names.csv"
  cat "$here/tests/examples/demo_results/names.txt"
} >"$work/demo.txt"

# Eight runs, three at a time.
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); A $a, B $b; work $work"
for setting in $settings; do
  for side in A B; do
    dir="$a"; [ "$side" = B ] && dir="$b"
    "$work/differential.$side" --kb "$dir/kb" --fuzzy "$setting" "$work/names.txt" "$work/demo.txt" \
      >"$work/$side.$setting.txt" 2>"$work/$side.$setting.err" &
    while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  done
done
wait
for f in "$work"/*.err; do
  if ! grep -q ', 0 failed runs$' "$f"; then echo "$f:"; cat "$f"; fi
done

/usr/bin/python3 - "$work" $settings <<'EOF'
import itertools, os, sys
work, settings = sys.argv[1], sys.argv[2:]
SHOWN = 20
total_differ = 0
for setting in settings:
    compared = differ = 0
    shown = []
    with open(os.path.join(work, f"A.{setting}.txt"), encoding="utf-8", errors="replace") as fa, \
         open(os.path.join(work, f"B.{setting}.txt"), encoding="utf-8", errors="replace") as fb:
        line = ""
        for x, y in itertools.zip_longest(fa, fb, fillvalue="(missing)\n"):
            if x.startswith("> ") and x == y:
                line = x[2:].rstrip("\n")
                continue
            if x.startswith("#") and y.startswith("#"):
                continue
            compared += 1
            if x != y:
                differ += 1
                if len(shown) < SHOWN:
                    shown.append(f"    input {line!r}\n      A {x.rstrip()}\n      B {y.rstrip()}")
    total_differ += differ
    print(f"fuzzy {setting}: {compared:,} results compared, {differ:,} differ")
    for s in shown:
        print(s)
print("identical" if total_differ == 0 else f"{total_differ:,} results differ in all")
EOF
