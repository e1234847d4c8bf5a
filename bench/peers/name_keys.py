#!/usr/bin/python3
"""The peer pipeline for bench/throughput: parse each name with Debian's
python3-nameparser and key it with python3-jellyfish phonetics (Soundex of
the given name, NYSIIS of the family name), one core, one process.

usage: name_keys.py FILE   (names one a line, as `throughput --write FILE` makes them)
"""
import sys
import time
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)  # jellyfish 0.8 on Python 3.11

try:
    import jellyfish
    from nameparser import HumanName
except ImportError as e:  # the packages are Debian's: apt-get install python3-nameparser python3-jellyfish
    sys.exit(f"name_keys: {e}; install python3-nameparser and python3-jellyfish")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        names = [line.rstrip("\n") for line in f]
    start = time.perf_counter()
    keys = 0
    for text in names:
        n = HumanName(text)
        first, last = n.first, n.last
        key = (jellyfish.soundex(first) if first else "") + "|" + (jellyfish.nysiis(last) if last else "")
        keys += len(key) > 1
    elapsed = time.perf_counter() - start
    print(f"peer (nameparser + jellyfish): {len(names)} names, {len(names) / elapsed:.0f} names/s "
          f"({elapsed * 1e6 / len(names):.2f} us a name), {keys} keyed")


if __name__ == "__main__":
    main()
