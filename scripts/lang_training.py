#!/usr/bin/env python3
"""Regenerates the training schemes of the demonstration knowledge base's
language-guess definitions ("Language" in EN, DE, ES, FR, IT, NL and PT).

The text of each language is taken from the Unicode CLDR data that Debian's
unicode-cldr-core ships (licence Unicode-DFS-2016): the spoken names and
keywords of the annotations and the localized names of languages,
territories, the months of the Gregorian calendar, units, currencies and
calendar fields.  Each distinct phrase counts once; the
phrases are taken in an order fixed by their hash until every language has
the same amount of text (the shortest language's, capped by --chars).  The
schemes are written by the n-gram scheme generator of examples/
(tarvex_ngram_scheme), which cuts the phrases as a run cuts its text.

Usage: scripts/lang_training.py BUILD_DIR [--chars N] [--window W]
Needs: python3, unicode-cldr-core; BUILD_DIR holds a built tarvex_ngram_scheme.
Building the knowledge base never runs this: the schemes are committed.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CLDR = "/usr/share/unicode/cldr/common"
# CLDR language, locale ISO code, locale code, description.
LANGUAGES = [
    ("en", "EN", "29000", "English"),
    ("de", "DE", "39000", "German"),
    ("es", "ES", "109000", "Spanish"),
    ("fr", "FR", "35000", "French"),
    ("it", "IT", "55000", "Italian"),
    ("nl", "NL", "28000", "Dutch"),
    ("pt", "PT", "88000", "Portuguese"),
]


def phrases_of(lang):
    """Every distinct phrase of one language, in file order."""
    seen, out = set(), []

    def add(text):
        text = " ".join((text or "").split())
        if not text or "{" in text or text in seen:
            return
        # Names only: a phrase without a letter says nothing of a language.
        if not any(c.isalpha() for c in text):
            return
        seen.add(text)
        out.append(text)

    ann = ET.parse(os.path.join(CLDR, "annotations", lang + ".xml")).getroot()
    for a in ann.iter("annotation"):
        if a.get("type") == "tts":
            add(a.text)
    for a in ann.iter("annotation"):
        if a.get("type") != "tts":
            for keyword in (a.text or "").split("|"):
                add(keyword)
    main = ET.parse(os.path.join(CLDR, "main", lang + ".xml")).getroot()
    for path in ("localeDisplayNames/languages/language", "localeDisplayNames/territories/territory"):
        for e in main.findall(path):
            add(e.text)
    for cal in main.iter("calendar"):
        if cal.get("type") != "gregorian":
            continue
        for ctx in cal.iter("monthContext"):
            for width in ctx.iter("monthWidth"):
                if width.get("type") == "wide":
                    for m in width.iter("month"):
                        add(m.text)
    for name in main.iter("displayName"):
        add(name.text)
    return out


def ordered(phrases):
    return sorted(phrases, key=lambda p: hashlib.sha1(p.encode("utf-8")).hexdigest())


def take(phrases, budget):
    out, used = [], 0
    for p in phrases:
        if used >= budget:
            break
        out.append(p)
        used += len(p)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--chars", type=int, default=0, help="characters per language (0: the shortest language's)")
    ap.add_argument("--window", type=int, default=4)
    ap.add_argument("--min", type=int, default=1, help="leave out n-grams met fewer times")
    args = ap.parse_args()
    if not os.path.isdir(CLDR):
        sys.exit("lang_training: unicode-cldr-core is not installed (apt-get install unicode-cldr-core)")
    tool = os.path.join(args.build, "examples", "tarvex_ngram_scheme")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    texts = {lang: ordered(phrases_of(lang)) for lang, *_ in LANGUAGES}
    budget = min(sum(len(p) for p in t) for t in texts.values())
    if args.chars:
        budget = min(budget, args.chars)
    with tempfile.TemporaryDirectory() as tmp:
        for lang, iso, code, description in LANGUAGES:
            chosen = take(texts[lang], budget)
            source = os.path.join(tmp, lang + ".txt")
            with open(source, "w", encoding="utf-8") as f:
                f.write("\n".join(chosen) + "\n")
            target = os.path.join(root, "kb", "scheme", "lang_" + lang + ".sch.xml")
            print("%s: %d phrases, %d characters" % (lang, len(chosen), sum(len(p) for p in chosen)))
            subprocess.run([tool, "-w", str(args.window), "-m", str(args.min), "-L", iso, code, description, target, source], check=True)


if __name__ == "__main__":
    main()
