#!/usr/bin/env bash
# The engine's names/s beside the peer pipeline's on the same generated
# names, in one interleaved run pinned to one core: each round runs
# bench/throughput (code at 85, codes at ten sensitivities, the whole row
# as zxbatch computes it, the per-stage times) and then the peer script;
# the summary gives each figure's median over the rounds with its spread
# (lowest and highest), and the engine's ratios to the peer per round.
#
# usage: bench/peers/compare.sh [BUILD_FOLDER] [N] [ROUNDS] [CORE]
#        (defaults: build, 1000000, 5, the last core)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
n="${2:-1000000}"
rounds="${3:-5}"
core="${4:-$(($(nproc) - 1))}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg); pinned to core $core, $rounds rounds of $n names"
peer=1
if ! /usr/bin/python3 -c 'import nameparser, jellyfish' 2>/dev/null; then
  echo "peer skipped: python3-nameparser and python3-jellyfish are not installed"
  peer=0
fi
"$build/bench/throughput" --n 2 --write /dev/null >/dev/null  # fails early on a broken build
for r in $(seq 1 "$rounds"); do
  if [ "$r" = 1 ]; then
    taskset -c "$core" "$build/bench/throughput" --n "$n" --write "$work/names" >"$work/engine.$r"
    cat "$work/engine.$r"
  else
    taskset -c "$core" "$build/bench/throughput" --n "$n" >"$work/engine.$r"
  fi
  line="round $r: $(sed -n 's/^figures: //p' "$work/engine.$r")"
  if [ "$peer" = 1 ]; then
    taskset -c "$core" /usr/bin/python3 bench/peers/name_keys.py "$work/names" >"$work/peer.$r"
    line="$line peer=$(sed -n 's/.*, \([0-9]*\) names\/s.*/\1/p' "$work/peer.$r")"
  fi
  echo "$line"
  echo "$line" >>"$work/rounds"
done
/usr/bin/python3 - "$work/rounds" <<'EOF'
import statistics, sys
rounds = []
for line in open(sys.argv[1]):
    fields = dict(f.split("=") for f in line.split(":", 1)[1].split())
    rounds.append({k: float(v) for k, v in fields.items()})
def show(label, values, fmt):
    values = sorted(values)
    print(f"{label:<44} median {fmt.format(statistics.median(values))}"
          f"  (spread {fmt.format(values[0])} .. {fmt.format(values[-1])})")
names = [("code85", "match code at 85, names/s"), ("codes10", "codes at ten sensitivities, names/s"),
         ("row", "whole row (parse once), names/s"), ("peer", "peer (nameparser + jellyfish), names/s")]
print(f"summary over {len(rounds)} rounds:")
for key, label in names:
    if key in rounds[0]:
        show(label, [r[key] for r in rounds], "{:,.0f}")
for key in ("parse_us", "code_us", "stdzn_us", "gender_tokens_us", "chop_us"):
    show(key.replace("_us", "") + ", us a name", [r[key] for r in rounds], "{:.2f}")
if "peer" in rounds[0]:
    for key in ("code85", "codes10", "row"):
        show(f"{key} / peer (per round)", [r[key] / r["peer"] for r in rounds], "{:.2f}x")
EOF
