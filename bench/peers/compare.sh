#!/usr/bin/env bash
# Measures names/s of the engine's match codes and of the peer pipeline on the
# same generated names, one after the other in one run, and says on what
# machine.  usage: bench/peers/compare.sh [BUILD_FOLDER] [N]   (defaults: build, 1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
n="${2:-1000000}"
names="$(mktemp)"
trap 'rm -f "$names"' EXIT
echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(uname -sr)"
"$build/bench/throughput" --n "$n" --write "$names"
if /usr/bin/python3 -c 'import nameparser, jellyfish' 2>/dev/null; then
  /usr/bin/python3 bench/peers/name_keys.py "$names"
else
  echo "peer skipped: python3-nameparser and python3-jellyfish are not installed"
fi
