// One call on hostile knowledge-base content and a 1024-byte text: what a
// call costs at the engine's per-call bounds, beside 100 and 10,000 other
// rules (the bounds must not grow with them).
//
// Phonetics, built through the exports and applied with zx_aaaaiq to 1024
// letters: a REWIND rule A -> A beside unrelated rules, beside rules that
// continue it (A0, A1, ...), beside rules of its first letter and priority
// whose searches run on through the text, and the pair AB -> BA, BA -> AB
// (both REWIND) on ABAB...; and an ordinary library of 2,000 letter groups
// and a negated set on 1 KB of family names, on one long word, and on the
// names one by one.  Each phonetics row gives the trie steps of a call and
// the steps charged per millisecond.
//
// Expressions on 1024 letters a: a chopper of N rules each
// (?:a|a){19}(?:a|a|a)b|c<i> (one and two rules, and N rules), and of N rules
// (?:a(?=[a-z]*$))*b|c<i> and (?:a(?=[a-z]*$)){15}b|c<i>, whose steps each
// read the rest of the text; a regexlib of
// N elements (?:a|a){18}(?:a|a|a)b|c<i> applied with zx_aaaali, and the same
// elements, caseless, as a language-guess definition's known patterns; a
// chopper of N literal rules that never match (each keeps its search-ahead
// result); and one of N literal rules aaaaaaab<i>a, whose first and last
// letters stand all through the text, so that their search compares at
// every position.
//
// Expressions whose one step reads the whole text, on 1024 letters a: a
// chopper of N rules (?=a)[^\pN x 330]*+[\x01\x02], of N rules of sixteen
// calls of a group [^\pN x 300]*+, and a pattern-analysis definition whose
// regexlib holds N elements of sixteen calls of [^\pN x 1300]*+.
//
// Expressions of families whose work was once taken for less than it is,
// on 1024 letters a: neighbouring groups the machine code does not count
// (captures, named, told apart, with look-aheads), a class once read as a
// POSIX class and a non-atomic look-behind once read as a group's name
// (either over [^\pN x 300]*+), a negated class of 330 symbols, case-blind
// back references, a group calling itself through uncounted alternatives,
// a skip to a name no mark has (on aaaaaaaas repeated); one pattern-analysis
// element of eighteen such capturing groups, and N elements of sixteen
// calls of a negated class of 1,000 numbers, symbols, punctuation and
// separators.
//
// Expressions whose matcher reads far in ways a step once did not weigh:
// a rule of N look-aheads of grapheme clusters side by side on 256
// regional indicators; rules of script runs whose repeat gives back a
// character at a time (greedy, lazy, nested) on 1 KB of Latin or Cyrillic
// letters; a look-behind of 160 or 563 characters after .+; a regexlib
// whose one element keeps a frame of 100 capture pairs for each character
// on the interpreter, each apply growing a new match data's frames; and the
// demonstration's names rule \d+(?=[A-Za-z]) on 300 to 1,019 digits (with
// and without a name after them), ordinary and far from the bound.
//
// Ordinary content at its largest beside the same small, with the time per
// rule: choppers of N literal rules (zq<i>x; b<i>, whose first letter
// stands all through the text) and then b+ on abba x 256, and a pattern
// analysis through N elements \bqzx<i>\b and then hello -> HELLO; and the
// expressions users write of surnames ([\p{L}\p{M}]+-Smith, \P{L}+Smith,
// [^\p{L}\p{N}]+Smith\b, (*UCP)\w+-Smith), 2,000 as chopper rules and 5,000
// as a pattern analysis's elements, on 1 KB of names or of prose: the
// share of the budget they charge (budget_share).
//
// Each call's expression steps are given, and per millisecond of the call
// (steps_per_ms, which the framework prints with its rate suffix "/s"; the
// budget stands for about 230,000 a millisecond: 28,000,000 in 120 ms), so
// that rows of every shape can be set side by side.
//
// A case definition whose known patterns are N elements of sixteen calls
// of a group [^\pN x 1000]*+, on 1024 letters a.
//
// Grammar patterns, on 1,005 bytes of given names, family names and street
// words: "Contact Field" identification given n copies of the person-name
// pattern (seeking a suffix, which the text lacks), n patterns of the
// demonstration's grammars that share no parser, and patterns of one parser
// seeking each category of its grammar; extraction "Contact" given n copies
// (up to its 256 patterns), n patterns that share no parser, and n patterns
// of a grammar whose roots each derive any run of the words.  Each gives
// the parse steps of a call and per millisecond (the budget stands for
// 12,000,000 in about 30 to 60 ms).
//
// Loads: a regexlib of 20,000 elements that compile to some 50 KB each
// (refused), a chopper given 2,000 rules of that kind through the exports
// (refused), and a regexlib of 100,000 ordinary elements.
//
// Similar-word lookups: the demonstration's "Name" with its family-name
// vocabulary replaced by 500,000 generated surname-like words (or words that
// all share their first letter), fuzzy lookup on at a threshold, parsing
// 1,020 bytes of those words each one letter off; and replaced by hostile
// words parsed at threshold 0 with 1 KB of words near none of them: words
// of 6 to 12 random letters, of 200 letters (of all, or of two), sharing
// 180 letters, of letters the queries lack, of wide letters sharing their
// low byte, and words whose index the call must make after a change of the
// word table (200 letters, case variants it must sort, accented words it
// must case).  The similar-word steps of a call and per millisecond, and
// whether the call spent them (warning 4103).
//
// Schemes whose entries share one key, one text a call: 250,000 caseless
// entries of one 100-letter word applied to ten of it in lower case (each
// run's choice prepared, a lookup compares its one data text), and to it
// padded with blanks (every standard compared, each paid: the call spends
// its similar-word steps); runs keyed by one match code of 100,000 and
// 1,000 distinct case variants (ASCII and accented), looked up with a
// variant of none (each data text compared byte for byte, without regard to
// case, and for similarity).  The similar-word steps of a call and per
// millisecond, and whether the call spent them.
//
// One call at every budget: extraction "Contact" made to spend its
// expression, similar-word and parse steps one after the other; the time of
// the whole call (at most the shares of its budgets together).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/locale/locl.h"
#include "bench_kb.h"
#include "support/hostile_content.h"
#include "support/scheme_runs.h"
#include "tarvex82.h"

namespace {

const std::string letters_a(1024, 'a');

std::string repeated(const char* unit, size_t bytes) {
  std::string t;
  while (t.size() + std::strlen(unit) <= bytes) t += unit;
  return t;
}

struct session {
  zx_session_info_* s = nullptr;
  session() {
    zx_aaaavg(&s, nullptr);
    benchkb::enusa_current(s);
  }
  ~session() { zx_close(s); }
};

session& shared() {
  static session one;
  return one;
}

// The expression steps a call of s charged, and per millisecond of the
// time it took.
void charged(benchmark::State& state, zx_session_info_* s) {
  const double steps = static_cast<double>(zx::CALL_EXPRESSION_STEPS - s->call.expressions.left);
  state.counters["steps"] = steps;
  state.counters["steps_per_ms"] = benchmark::Counter(steps / 1000, benchmark::Counter::kIsIterationInvariantRate);
}

// The time a call took per rule or element it holds.
void per_rule(benchmark::State& state, int64_t rules) {
  state.counters["per_rule"] = benchmark::Counter(static_cast<double>(rules),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// ---- phonetics ----

using hostile::phx_rule;
using hostile::with_others;

// The trie steps a call spent, per call and per millisecond of its time.
void steps_count(benchmark::State& state, uint64_t steps, uint64_t calls) {
  state.counters["steps"] = calls ? double(steps) / double(calls) : 0.0;
  state.counters["steps_per_ms"] = benchmark::Counter(double(steps) / 1000.0, benchmark::Counter::kIsRate);
}

// One call per text of texts an iteration.
void phonetics_calls(benchmark::State& state, const std::vector<phx_rule>& rules,
                     const std::vector<std::string>& texts) {
  zx_session_info_* s = shared().s;
  int32_t index = -1;
  if (hostile::phonetics_make(s, rules, &index) != 0) return state.SkipWithError("the library was not made");
  char out[1029];
  int rc = 0;
  uint64_t steps = 0, calls = 0, bytes = 0;
  for (auto _ : state)
    for (const std::string& text : texts) {
      const int status = zx_aaaaiq(s, index, text.c_str(), out, 1024);
      rc = rc ? rc : status;
      benchmark::DoNotOptimize(out);
      steps += zx::CALL_PHONETICS_STEPS - s->call.phonetics_steps;
      bytes += text.size();
      ++calls;
    }
  state.counters["status"] = rc;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  steps_count(state, steps, calls);
  zx_aaaaik(s, index);
}

void phonetics_run(benchmark::State& state, const std::vector<phx_rule>& rules, const std::string& text) {
  phonetics_calls(state, rules, {text});
}

void BM_PhoneticsRewindBesideOthers(benchmark::State& state) {
  phonetics_run(state, with_others({{"A", "A", 90, 2}}, state.range(0), "Z"), std::string(1024, 'A'));
}

void BM_PhoneticsRewindBesideItsContinuations(benchmark::State& state) {
  phonetics_run(state, with_others({{"A", "A", 90, 2}}, state.range(0), "A"), std::string(1024, 'A'));
}

// Rules of the rewinding rule's first letter and priority whose searches
// go on through a text of A for up to 200 letters before they fail.
void BM_PhoneticsRewindBesideLongSearches(benchmark::State& state) {
  std::vector<phx_rule> rules = {{"A", "A", 90, 2}};
  for (int64_t i = 0; i < state.range(0); ++i)
    rules.push_back({std::string(static_cast<size_t>(2 + i % 200), 'A') + "B" + std::to_string(i), "X", 90, 0});
  phonetics_run(state, rules, std::string(1024, 'A'));
}

void BM_PhoneticsRewindPair(benchmark::State& state) {
  phonetics_run(state, with_others({{"AB", "BA", 90, 2}, {"BA", "AB", 90, 2}}, state.range(0), "Z"),
                repeated("AB", 1024));
}

// An ordinary library of 2,000 letter groups and [^AEIOU]Y -> I: on 1 KB of
// family names, on one word of 849 letters (the same names without spaces),
// and on each of the names, one call each (the cost per byte of short
// names).
void BM_PhoneticsOrdinaryNames(benchmark::State& state) {
  phonetics_run(state, hostile::letter_groups(TARVEX_SOURCE_KB, true), hostile::family_names(TARVEX_SOURCE_KB, 1020));
}

void BM_PhoneticsOrdinaryLongWord(benchmark::State& state) {
  phonetics_run(state, hostile::letter_groups(TARVEX_SOURCE_KB, true),
                hostile::family_names(TARVEX_SOURCE_KB, 850, ""));
}

void BM_PhoneticsOrdinaryShortNames(benchmark::State& state) {
  std::vector<std::string> names;
  std::istringstream in(hostile::family_names(TARVEX_SOURCE_KB, 1020));
  for (std::string name; in >> name;) names.push_back(name);
  phonetics_calls(state, hostile::letter_groups(TARVEX_SOURCE_KB, true), names);
}

// ---- expressions ----

void chop_run(benchmark::State& state, const std::vector<std::string>& expressions,
              const std::string& text = letters_a) {
  zx_session_info_* s = shared().s;
  int c = -1;
  if (hostile::chopper_make(s, expressions, &c) != 0) return state.SkipWithError("the chopper was not made");
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int rc = 0;
  for (auto _ : state) {
    int count = ZX_CHOP_TEXT_MAX + 1;
    rc = zx_aaaaxb(s, c, text.c_str(), words, &count);
    benchmark::DoNotOptimize(words);
  }
  state.counters["status"] = rc;
  charged(state, s);
}

// n expressions, the i-th made by make(i).
template <class Make>
std::vector<std::string> expressions(int64_t n, Make&& make) {
  std::vector<std::string> x;
  for (int64_t i = 0; i < n; ++i) x.push_back(make(i));
  return x;
}

void BM_ChopHostileRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t i) { return hostile::expression(19, i); }));
}

// Rules whose every step reads the rest of the text (a look-ahead over a
// run of letters inside a repeated group).
void BM_ChopScanningRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t i) { return "(?:a(?=[a-z]*$))*b|c" + std::to_string(i); }));
}

// The same steps kept under the first per-position limit (about 30 a
// position): each search reads the text about 15 x 1024 / 2 times in
// 1025 x 32 steps, so the look-ahead's steps are weighed by the length.
void BM_ChopShortScanningRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), hostile::scanning));
}

void BM_ChopLiteralRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t i) { return "zq" + std::to_string(i) + "x"; }));
}

// N literal rules aaaaaaab<i>a: their first and last letters stand all
// through the text, and their search tests every position for the rest.
void BM_ChopDenseLiteralRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t i) { return "aaaaaaab" + std::to_string(i) + "a"; }));
}

// A regexlib of these elements applied with zx_aaaali to the letters.
void regexlib_apply_run(benchmark::State& state, const std::vector<std::string>& elements) {
  zx_session_info_* s = shared().s;
  int32_t index = -1;
  zx_regexlib* lib = nullptr;
  if (hostile::regexlib_make(s, elements, &index, &lib) != 0) return state.SkipWithError("the regexlib was not made");
  char out[ZX_REGEXLIB_OUTPUT_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_aaaali(s, lib, letters_a.c_str(), out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  charged(state, s);
  zx_aaaala(s, index);
}

void BM_RegexlibHostileApply(benchmark::State& state) {
  regexlib_apply_run(state, expressions(state.range(0), [](int64_t i) { return hostile::expression(18, i); }));
}

// The language-guess knowledge base of the tests with its definition
// "Letters" given a known-pattern regexlib of n hostile elements.
void BM_LanguageGuessHostileKnownPatterns(benchmark::State& state) {
  benchkb::Folder kb("bounds-lang");
  const std::vector<std::string> known =
      expressions(state.range(0), [](int64_t i) { return hostile::expression(18, i, true); });
  if (hostile::langrun_kb_write(kb.root(), known) != 0) return state.SkipWithError("the knowledge base was not made");
  zx_session_info_* s = nullptr;
  zx_init(&s, kb.root().c_str());
  int rc = zx_zem_locale_load(s, benchkb::L1, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS);
  if (rc < 0) {
    state.SkipWithError("the knowledge base did not load");
    zx_close(s);
    return;
  }
  int score = -1;
  for (auto _ : state) {
    rc = zx_language_guess_score(s, "Letters", letters_a.c_str(), &score);
    benchmark::DoNotOptimize(score);
  }
  state.counters["status"] = rc;
  charged(state, s);
  zx_close(s);
}

// ---- expressions whose one step reads the whole text ----

// N chopper rules (?=a)[^\pN x 330]*+[\x01\x02] on 1024 letters a.
void BM_ChopPropertyScanRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t) { return hostile::property_scan(330); }));
}

// N chopper rules of sixteen calls of a group reading [^\pN x 300]*+.
void BM_ChopGroupCallRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t) { return hostile::group_calls(300); }));
}

// N rules of twenty neighbouring groups of two ways each, of the kind the
// first argument gives (captures, named, told apart, with look-aheads),
// then a class no a is in: the machine code counts none of their ways.
void BM_ChopUncountedGroups(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  chop_run(state, expressions(state.range(1), [&](int64_t i) { return hostile::uncounted_groups(20, kind, i); }));
}

// N rules [[:a](?=a)[^\pN x 300]*+[\x01:] and (?<*a|)(?=a)[^\pN x 300]*+(?:>\x01|\x02).
void BM_ChopPosixOpenerRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t) { return hostile::posix_opener(300); }));
}
void BM_ChopLookBehindOpenerRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t) { return hostile::lookbehind_opener(300); }));
}

// N rules (?=a)[^\pS x 330]*+[\x01\x02]|vq<i>: a negated class of symbols.
void BM_ChopNegatedSymbolScanRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), [](int64_t i) { return hostile::guessed_scan(330, i); }));
}

// N rules (?i)(a+)\1\1[\x01\x02]|vq<i>: case-blind back references.
void BM_ChopCaselessReferenceRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), hostile::caseless_reference));
}

// N rules of a group calling itself through alternatives the machine code
// does not count (so the interpreter runs them).
void BM_ChopRecursionRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), hostile::recursion));
}

// N rules of a skip to a name no mark has, on aaaaaaaas repeated.
void BM_ChopNamedSkipRules(benchmark::State& state) {
  chop_run(state, expressions(state.range(0), hostile::named_skip), repeated("aaaaaaaas", 1024));
}

// N rules (*UCP)[^\p{Xuc} x 130]*+\d|vq<i> (range(1): 1 with no (*UCP),
// 2 on the interpreter): a negated class of the dearest property the
// matchers test by hand.
void BM_ChopUniversalNameClassRules(benchmark::State& state) {
  static const char* const openers[] = {"(*UCP)[^", "[^", "(*NO_JIT)(*UCP)[^"};
  const char* opener = openers[state.range(1)];
  chop_run(state, expressions(state.range(0), [&](int64_t i) {
             std::string x = opener;
             for (int k = 0; k < 130; ++k) x += "\\p{Xuc}";
             return x + "]*+\\d|vq" + std::to_string(i);
           }));
}

// One rule (*NO_JIT)\G(?:a|a){0,N}(*FAIL): the interpreter in a bounded
// repeat of a group, compiled as N copies each inside the one before.
void BM_ChopInterpretedBoundedRepeatRule(benchmark::State& state) {
  chop_run(state, {"(*NO_JIT)\\G(?:a|a){0," + std::to_string(state.range(0)) + "}(*FAIL)"});
}

// One rule of N neighbouring look-aheads that each read the run to its
// end, (?=a*$)...\d (range(1) 1: (?!a*\d)...b): every one rereads it.
void BM_ChopLookAheadRunRule(benchmark::State& state) {
  const bool negative = state.range(1) == 1;
  std::string x;
  for (int64_t i = 0; i < state.range(0); ++i) x += negative ? "(?!a*\\d)" : "(?=a*$)";
  chop_run(state, {x + (negative ? "b" : "\\d")});
}

// One rule of N look-aheads side by side that each take grapheme clusters
// to the end, (?=\X*\z)...(?!), on 256 regional indicators U+1F1E6: each
// cluster walks back over the indicators before it.
void BM_ChopClusterLookAheadRule(benchmark::State& state) {
  std::string x, text;
  for (int64_t i = 0; i < state.range(0); ++i) x += "(?=\\X*\\z)";
  while (text.size() < 1024) text += "\xF0\x9F\x87\xA6";
  chop_run(state, {x + "(?!)"}, text);
}

// One rule of a script run whose repeat gives back a character at a time,
// each time rechecking all it took: (*sr:(?:.)*)\d, (*sr:.*)\d,
// (*sr:.*?)\d, (*sr:(*sr:.*))\d, on 1 KB of letters a (range(1) 0) or of
// Cyrillic a (1).
void BM_ChopScriptRunRule(benchmark::State& state) {
  const char* const rules[] = {"(*sr:(?:.)*)\\d", "(*sr:.*)\\d", "(*sr:.*?)\\d", "(*sr:(*sr:.*))\\d"};
  chop_run(state, {rules[state.range(0)]}, state.range(1) ? repeated("\xD0\xB0", 1024) : letters_a);
}

// One rule (?s:.)+(*plb:\s{N})(?!): a look-behind of N characters after a
// repeat that gives back a character at a time.
void BM_ChopLookBehindAfterRepeatRule(benchmark::State& state) {
  chop_run(state, {"(?s:.)+(*plb:\\s{" + std::to_string(state.range(0)) + "})(?!)"});
}

// The demonstration's names rule \d+(?=[A-Za-z]) on N digits (and a name
// after them when range(1) is 1): ordinary, far from the bound.
void BM_ChopDigitsBeforeLetters(benchmark::State& state) {
  chop_run(state, {"\\d+(?=[A-Za-z])"}, std::string(size_t(state.range(0)), '7') + (state.range(1) ? "Smith" : ""));
}

// A regexlib of one element whose interpreter keeps a frame of 100
// capture pairs for each character, (*NO_JIT)()x100(?:a|b)*\d, applied with
// zx_aaaali: the session keeps the match data, and each apply is charged
// its frames' growth as from fresh memory.
void BM_RegexlibFreshFrames(benchmark::State& state) {
  std::string x = "(*NO_JIT)(*NO_START_OPT)";
  for (int i = 0; i < 100; ++i) x += "()";
  regexlib_apply_run(state, {x + "(?:a|b)*\\d"});
}

// A pattern-analysis definition whose regexlib holds elements (a tag
// before each to tell them apart) and then hello -> HELLO, run on a text
// of 1019 bytes; the steps charged and the words of the result.
struct shape_kb {
  benchkb::Folder folder{"bounds-shape"};
  std::unique_ptr<benchkb::Engine> engine;
  shape_kb(const std::vector<hostile::element>& elements) {
    hostile::regexlib_file_write(folder.root() / "shape.rgx.xml", elements, "L1", "ISO-8859-1 (Latin-1)",
                                 benchkb::L1);
    benchkb::write_l1(folder.root(), "Pattern Analysis Def", "Shape", {{"Regexlib", "shape.rgx"}});
    engine = std::make_unique<benchkb::Engine>(folder.root().string());
  }
};

const std::string hello_text = repeated("hello world ", 1019);

void shape_run(benchmark::State& state, const std::vector<hostile::element>& elements, const std::string& text) {
  shape_kb kb(elements);
  if (!kb.engine->ok) return state.SkipWithError("the knowledge base did not load");
  zx_session_info_* s = kb.engine->s;
  char out[ZX_PATTERN_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_pattern_analyze(s, "Shape", text.c_str(), out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  state.counters["changed"] = std::strncmp(out, "HELLO", 5) == 0;
  charged(state, s);
  per_rule(state, static_cast<int64_t>(elements.size()));
}

std::vector<hostile::element> then_hello(std::vector<hostile::element> elements) {
  elements.push_back({"hello", "HELLO"});
  return elements;
}

// N elements of sixteen calls of a group reading [^\pN x 1300]*+.
void BM_PatternAnalyzeGroupCalls(benchmark::State& state) {
  std::vector<hostile::element> elements;
  for (int64_t i = 0; i < state.range(0); ++i) elements.push_back({hostile::group_calls(1300), "X"});
  shape_run(state, then_hello(elements), letters_a);
}

// One element of eighteen neighbouring groups that capture, of two ways
// each; N elements of sixteen calls of a group reading a negated class of
// 1,000 items of numbers, symbols, punctuation and separators.
void BM_PatternAnalyzeUncountedGroups(benchmark::State& state) {
  shape_run(state, then_hello({{hostile::uncounted_groups(18, 0), "X"}}), letters_a);
}
void BM_PatternAnalyzeNegatedClassCalls(benchmark::State& state) {
  std::vector<hostile::element> elements;
  for (int64_t i = 0; i < state.range(0); ++i) elements.push_back({hostile::guessed_calls(1000), "X"});
  shape_run(state, then_hello(elements), letters_a);
}

// A case definition whose known patterns are N elements of sixteen calls
// of a group reading [^\pN x 1000]*+, proper-casing 1024 letters a (one
// word).
void BM_CaseKnownPatternGroupCalls(benchmark::State& state) {
  benchkb::Folder folder("bounds-case");
  const std::vector<hostile::element> elements(static_cast<size_t>(state.range(0)),
                                               {hostile::group_calls(1000), "X"});
  hostile::regexlib_file_write(folder.root() / "known.rgx.xml", elements, "L1", "ISO-8859-1 (Latin-1)", benchkb::L1);
  benchkb::write_l1(folder.root(), "Vevivevazi", "Case", {{"Case", "Proper"}, {"Known Pattern Regexlib", "known.rgx"}});
  benchkb::Engine engine(folder.root().string());
  if (!engine.ok) return state.SkipWithError("the knowledge base did not load");
  char out[ZX_CASE_TEXT_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_propercase_nonsurfaced(engine.s, "Case", letters_a.c_str(), out, -1);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  charged(state, engine.s);
}

// ---- ordinary content at its largest: the same as small, per rule ----

// A chopper of the rules, then b+, on abba x 256: the words and the time
// per rule.
void chop_then_b(benchmark::State& state, std::vector<std::string> rules) {
  zx_session_info_* s = shared().s;
  rules.push_back("b+");
  int c = -1;
  if (hostile::chopper_make(s, rules, &c) != 0) return state.SkipWithError("the chopper was not made");
  const std::string text = repeated("abba", 1024);
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int rc = 0, count = 0;
  for (auto _ : state) {
    count = ZX_CHOP_TEXT_MAX + 1;
    rc = zx_aaaaxb(s, c, text.c_str(), words, &count);
    benchmark::DoNotOptimize(words);
  }
  state.counters["status"] = rc;
  state.counters["words"] = count;
  charged(state, s);
  per_rule(state, static_cast<int64_t>(rules.size()));
}

// N literal rules zq<i>x that never match.
void BM_ChopLiteralRulesThenAMatch(benchmark::State& state) {
  chop_then_b(state, expressions(state.range(0), [](int64_t i) { return "zq" + std::to_string(i) + "x"; }));
}

// N literal rules b<i> whose first letter stands all through the text.
void BM_ChopFrequentLetterRulesThenAMatch(benchmark::State& state) {
  chop_then_b(state, expressions(state.range(0), [](int64_t i) { return "b" + std::to_string(i); }));
}

// The expressions users write of surnames, of family f (the first
// argument), on 1 KB of names (text 0) or prose (1): 2,000 as chopper rules
// (then b+), or 5,000 as a pattern analysis's elements.
std::vector<std::string> surname_expressions(int family, size_t n) {
  std::vector<std::string> x;
  for (const std::string& name : hostile::capitalised_surnames(TARVEX_SOURCE_KB, n))
    x.push_back(hostile::surname_rule(family, name));
  return x;
}
const std::string& surname_text(int64_t text) {
  static const std::string names = hostile::names_text(TARVEX_SOURCE_KB), prose = hostile::prose_text(TARVEX_SOURCE_KB);
  return text ? prose : names;
}
void budget_share(benchmark::State& state, zx_session_info_* s) {
  state.counters["budget_share"] =
      static_cast<double>(zx::CALL_EXPRESSION_STEPS - s->call.expressions.left) / zx::CALL_EXPRESSION_STEPS;
}
void BM_ChopSurnameRules(benchmark::State& state) {
  zx_session_info_* s = shared().s;
  std::vector<std::string> rules = surname_expressions(static_cast<int>(state.range(0)), 2000);
  rules.push_back("b+");
  int c = -1;
  if (hostile::chopper_make(s, rules, &c) != 0) return state.SkipWithError("the chopper was not made");
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int rc = 0, count = 0;
  for (auto _ : state) {
    count = ZX_CHOP_TEXT_MAX + 1;
    rc = zx_aaaaxb(s, c, surname_text(state.range(1)).c_str(), words, &count);
    benchmark::DoNotOptimize(words);
  }
  state.counters["status"] = rc;
  state.counters["words"] = count;
  charged(state, s);
  budget_share(state, s);
}
void BM_PatternAnalyzeSurnameElements(benchmark::State& state) {
  std::vector<hostile::element> elements;
  for (const std::string& x : surname_expressions(static_cast<int>(state.range(0)), 5000)) elements.push_back({x, "X"});
  shape_kb kb(elements);
  if (!kb.engine->ok) return state.SkipWithError("the knowledge base did not load");
  zx_session_info_* s = kb.engine->s;
  char out[ZX_PATTERN_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_pattern_analyze(s, "Shape", surname_text(state.range(1)).c_str(), out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  charged(state, s);
  budget_share(state, s);
}

// N elements \bqzx<i>\b -> X, then hello -> HELLO, through the definition.
void BM_PatternAnalyzeElementsThenAMatch(benchmark::State& state) {
  std::vector<hostile::element> elements;
  for (int64_t i = 0; i < state.range(0); ++i) elements.push_back({"\\bqzx" + std::to_string(i) + "\\b", "X"});
  shape_run(state, then_hello(elements), hello_text);
}

// ---- grammar patterns ----

// The parse steps a call of s charged, and per millisecond of its time.
void parse_charged(benchmark::State& state, zx_session_info_* s) {
  const double steps = static_cast<double>(zx::CALL_PARSE_STEPS - s->call.parse_steps);
  state.counters["steps"] = steps;
  state.counters["steps_per_ms"] = benchmark::Counter(steps / 1000, benchmark::Counter::kIsIterationInvariantRate);
}

// The demonstration knowledge base in an edit session (patterns are added
// to its definitions).
struct demo_session {
  zx_session_info_* s = nullptr;
  bool ok = false;
  demo_session() {
    ok = zx_aaaavg(&s, TARVEX_DEMO_KB) >= 0 && zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) >= 0;
  }
  ~demo_session() { zx_close(s); }
};

const std::string contact_text = hostile::contact_words(1005);

// "Contact Field" given the patterns, on 1,005 bytes of given, family and
// street words.
void identify_patterns(benchmark::State& state, const std::vector<hostile::grammar_pattern>& patterns) {
  demo_session kb;
  int d = -1;
  if (!kb.ok || zx_identification_defn_index_get_by_name(kb.s, "Contact Field", &d) ||
      hostile::ident_patterns_add(kb.s, d, patterns))
    return state.SkipWithError("the definition was not made");
  char value[ZX_IDENT_TEXT_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_identify_by_index(kb.s, d, contact_text.c_str(), value);
    benchmark::DoNotOptimize(value);
  }
  state.counters["status"] = rc;
  parse_charged(state, kb.s);
}

// n copies of the person-name pattern seeking a suffix.
void BM_IdentifyPatternCopies(benchmark::State& state) {
  identify_patterns(state, hostile::name_copies(static_cast<size_t>(state.range(0))));
}

// n patterns that share no parser.
void BM_IdentifyDistinctPatterns(benchmark::State& state) {
  identify_patterns(state, hostile::distinct_patterns(static_cast<size_t>(state.range(0))));
}

// Patterns of one parser seeking each category of its grammar.
void BM_IdentifySoughtVariants(benchmark::State& state) {
  identify_patterns(state, hostile::sought_variants(static_cast<size_t>(state.range(0))));
}

// Extraction "Contact" given the patterns, on the same text.
void extract_patterns(benchmark::State& state, const std::vector<hostile::grammar_pattern>& patterns,
                      std::function<int(zx_session_info_*)> grammar = nullptr) {
  demo_session kb;
  int d = -1;
  if (!kb.ok || (grammar && grammar(kb.s)) || zx_extraction_defn_index_get_by_name(kb.s, "Contact", &d) ||
      hostile::extract_patterns_add(kb.s, d, patterns))
    return state.SkipWithError("the definition was not made");
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int rc = 0, n = 0;
  for (auto _ : state) {
    rc = zx_extract_by_index(kb.s, d, contact_text.c_str(), tokens, &n);
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["status"] = rc;
  parse_charged(state, kb.s);
}

void BM_ExtractPatternCopies(benchmark::State& state) {
  extract_patterns(state, hostile::name_copies(static_cast<size_t>(state.range(0))));
}

void BM_ExtractDistinctPatterns(benchmark::State& state) {
  extract_patterns(state, hostile::distinct_patterns(static_cast<size_t>(state.range(0))));
}

// n patterns of a grammar whose n roots each derive any run of the words:
// every range of a cluster parses, ambiguously.
void BM_ExtractAnyWordsPatterns(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  extract_patterns(state, hostile::any_words_patterns("anywords.gmr", n), [n](zx_session_info_* s) {
    return hostile::any_words_grammar(s, "anywords.gmr", static_cast<int>(n));
  });
}

// One pattern of a chain grammar of n categories (hostile::chain_grammar,
// shape by number), seeking NONE: the chart parser (length 0) or the LR
// parser (length 1, "Long"; its automaton is built before the timing, and
// from 1,000 categories on both sides, in pairs or beside units it would
// pass its bound: status -1).  first 1: the grammar is edited before each
// call (outside the timing), so every call makes anew what the grammar
// needs in a call.
void BM_ExtractChainPattern(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto shape = static_cast<hostile::chain_shape>(state.range(1));
  const int length = static_cast<int>(state.range(2));
  const bool first = state.range(3) != 0;
  demo_session kb;
  int d = -1, g = -1;
  if (!kb.ok || hostile::chain_grammar(kb.s, "chain.gmr", n, shape, &g) ||
      zx_extraction_defn_index_get_by_name(kb.s, "Contact", &d) ||
      hostile::extract_patterns_add(kb.s, d, {{"chain.gmr", "C0", "NONE", 5, length}}))
    return state.SkipWithError("the definition was not made");
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0, edit = 0;
  // The binding, which builds the LR automaton, before the timing.
  int rc = zx_extract_by_index(kb.s, d, contact_text.c_str(), tokens, &count);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      zx_aaaacm(kb.s, g, ("EDIT" + std::to_string(edit++)).c_str(), "edit");
      state.ResumeTiming();
    }
    rc = zx_extract_by_index(kb.s, d, contact_text.c_str(), tokens, &count);
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["status"] = rc;
  state.counters["warned"] = kb.s->call.parse_reported;
  parse_charged(state, kb.s);
}

// A session's first heavy LR call: the chain pattern of n categories
// (shape by number) on the text, in a session that has made only a call on
// one word before (which binds the pattern and builds its automaton), so
// the arena's blocks past the first are new to the process.  One iteration
// per process: run it in fresh processes (bench/interleave.sh) for pages
// that no earlier session touched.
void BM_ExtractChainPatternFirstHeavyCall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto shape = static_cast<hostile::chain_shape>(state.range(1));
  static zx_token_ tokens[ZX_TOKENS_MAX];
  std::unique_ptr<demo_session> kb;
  int rc = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kb.reset();
    kb = std::make_unique<demo_session>();
    int d = -1, g = -1, count = 0;
    if (!kb->ok || hostile::chain_grammar(kb->s, "chain.gmr", n, shape, &g) ||
        zx_extraction_defn_index_get_by_name(kb->s, "Contact", &d) ||
        hostile::extract_patterns_add(kb->s, d, {{"chain.gmr", "C0", "NONE", 5, 1}}) ||
        zx_extract_by_index(kb->s, d, "John", tokens, &count) < 0)
      return state.SkipWithError("the definition was not made");
    state.ResumeTiming();
    rc = zx_extract_by_index(kb->s, d, contact_text.c_str(), tokens, &count);
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["status"] = rc;
  if (kb) parse_charged(state, kb->s);
}

// ---- loads ----

// Loading a regexlib file of elements made by make(i): its status, and the
// steps of nothing (a load is bounded by what it holds, not by steps).
template <class Make>
void regexlib_load(benchmark::State& state, int64_t n, Make&& make) {
  benchkb::Folder folder("bounds-load");
  std::vector<hostile::element> elements;
  for (int64_t i = 0; i < n; ++i) elements.push_back({make(i), "x"});
  hostile::regexlib_file_write(folder.root() / "large.rgx.xml", elements, "ENUSA", "English (United States)", 29840);
  zx_session_info_* s = nullptr;
  zx_init(&s, nullptr);
  zx_path_set(s, folder.root().c_str());
  int rc = 0;
  for (auto _ : state) {
    int32_t index = -1;
    rc = zx_aaaakv(s, "large.rgx", nullptr, &index);
    if (rc >= 0) zx_aaaala(s, index);
  }
  state.counters["status"] = rc;
  per_rule(state, n);
  zx_close(s);
}

// 20,000 elements that compile to some 50 KB each: refused.
void BM_RegexlibLoadLargeElements(benchmark::State& state) {
  regexlib_load(state, state.range(0), hostile::nested_repeats);
}

// A chopper given N rules that compile to some 50 KB each through the
// exports: refused past what one library may hold.
void BM_ChopperAddLargeRules(benchmark::State& state) {
  zx_session_info_* s = shared().s;
  int rc = 0;
  for (auto _ : state) {
    int c = -1;
    rc = zx_chopper_create(s, ("large" + std::to_string(state.iterations()) + ".chp").c_str(), &c);
    for (int64_t i = 0; rc == 0 && i < state.range(0); ++i) {
      int id = -1;
      rc = zx_chopper_regex_rule_add(s, c, hostile::nested_repeats(i).c_str(), nullptr, nullptr, 3, nullptr, &id);
    }
    if (c >= 0) zx_chopper_unload(s, c);
  }
  state.counters["status"] = rc;
  per_rule(state, state.range(0));
}

// 100,000 ordinary elements: words, and every tenth a short pattern.
void BM_RegexlibLoadOrdinaryElements(benchmark::State& state) {
  regexlib_load(state, state.range(0), [](int64_t i) {
    const std::string n = std::to_string(i);
    return i % 10 ? "\\bStreet" + n + "\\b" : "(\\d+)(ST|ND|RD|TH)" + n + "\\b";
  });
}

// ---- similar-word lookups ----

// Args: the threshold, and whether every word shares its first letter.
void BM_ParseSimilarSurnames(benchmark::State& state) {
  const bool one_first = state.range(1) != 0;
  static std::vector<std::string> words[2];
  std::vector<std::string>& list = words[one_first];
  if (list.empty()) list = hostile::surnames(500000, one_first);
  zx_session_info_* s = nullptr;
  zx_init(&s, TARVEX_DEMO_KB);
  std::unique_ptr<zx_session_info_, int (*)(zx_session_info_*)> hold(s, zx_close);
  int name = -1;
  if (zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0)
    return state.SkipWithError("the demonstration knowledge base did not load");
  if (hostile::family_names_replace(s, list, static_cast<int>(state.range(0)), &name) != 0)
    return state.SkipWithError("the vocabulary was not replaced");
  const std::string text = hostile::one_letter_off(list, 1020);
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int rc = 0, count = 0;
  zx_parse_by_index(s, name, text.c_str(), tokens, &count);  // warm
  uint64_t steps = 0;
  bool spent = false;
  for (auto _ : state) {
    rc = zx_parse_by_index(s, name, text.c_str(), tokens, &count);
    benchmark::DoNotOptimize(tokens[0].value[0]);
    steps += zx::CALL_SIMILAR_STEPS - s->call.similar_steps;
    spent = spent || s->call.similar_reported;
  }
  state.counters["status"] = rc;
  state.counters["spent"] = spent;
  state.counters["bytes"] = static_cast<double>(text.size());
  steps_count(state, steps, static_cast<uint64_t>(state.iterations()));
}

// Hostile similar-word content through the same parse at threshold 0: its
// words in place of the family names and 1 KB of its queries, none near a
// word, so that every lookup reads far.  Arg: the construction.
struct similar_hostile {
  const char* name;
  std::vector<std::string> (*words)();
  std::vector<std::string> (*queries)();
  bool changed;  // the word table changes before each call, which then makes the index
};

std::vector<std::string> az() { return hostile::letters_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

const similar_hostile similar_hostiles[] = {
    {"200,000 words of 6 to 12 letters", [] { return hostile::drawn_words(200000, "S", az(), 6, 12, 1); },
     [] { return hostile::drawn_words(200, "S", az(), 6, 12, 2); }, false},
    {"100,000 words of 200 letters", [] { return hostile::drawn_words(100000, "S", az(), 199, 199, 3); },
     [] { return hostile::drawn_words(10, "S", az(), 199, 199, 4); }, false},
    {"100,000 words of 200 letters A and B", [] { return hostile::drawn_words(100000, "S", {"A", "B"}, 199, 199, 5); },
     [] { return hostile::drawn_words(10, "S", {"A", "B"}, 199, 199, 6); }, false},
    {"100,000 words sharing 180 letters",
     [] { return hostile::drawn_words(100000, "S" + std::string(180, 'A'), hostile::letters_of("ABCDEFGH"), 19, 19, 7); },
     [] { return hostile::drawn_words(10, "S" + std::string(180, 'A'), hostile::letters_of("ABCDEFGH"), 19, 19, 8); },
     false},
    {"200,000 words of four letters, none in the queries",
     [] { return hostile::drawn_words(200000, "S", {"A", "B", "C", "D"}, 9, 9, 9); },
     [] { return hostile::drawn_words(200, "S", {"W", "X", "Y", "Z"}, 9, 9, 10); }, false},
    {"100,000 words of 30 wide letters of one low byte",
     [] { return hostile::drawn_words(100000, "S", hostile::letters_of("\u0100\u0200\u0400\u0500"), 30, 30, 11); },
     [] { return hostile::drawn_words(100, "S", hostile::letters_of("\u0100\u0200\u0400\u0500"), 30, 30, 12); },
     false},
    {"100,000 words of 200 letters, index made by the call",
     [] { return hostile::drawn_words(100000, "S", az(), 199, 199, 3); },
     [] { return hostile::drawn_words(10, "S", az(), 199, 199, 4); }, true},
    {"300,000 case variants, sorted by the call",
     [] { return hostile::drawn_words(300000, "S", {"a", "A", "b", "B"}, 12, 12, 13); },
     [] { return hostile::drawn_words(100, "S", {"A", "B"}, 12, 12, 14); }, true},
    {"200,000 accented words, cased by the call",
     [] { return hostile::drawn_words(200000, "S", hostile::letters_of("\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef"), 12, 12, 15); },
     [] { return hostile::drawn_words(100, "S", hostile::letters_of("\u00e0\u00e1"), 12, 12, 16); }, true},
};

void BM_ParseSimilarHostile(benchmark::State& state) {
  const similar_hostile& h = similar_hostiles[state.range(0)];
  state.SetLabel(h.name);
  static std::vector<std::string> words[std::size(similar_hostiles)];
  std::vector<std::string>& list = words[state.range(0)];
  if (list.empty()) list = h.words();
  zx_session_info_* s = nullptr;
  zx_init(&s, TARVEX_DEMO_KB);
  std::unique_ptr<zx_session_info_, int (*)(zx_session_info_*)> hold(s, zx_close);
  int name = -1, family = -1;
  vocabulary* v = nullptr;
  if (zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0)
    return state.SkipWithError("the demonstration knowledge base did not load");
  if (hostile::family_names_replace(s, list, 0, &name) != 0 || zx_vocabulary_load(s, "family_names.vcb", nullptr, &family) < 0 ||
      zx::vocab_get_by_index(s, family, &v) != 0)
    return state.SkipWithError("the vocabulary was not replaced");
  const std::string text = hostile::joined(h.queries(), 1020);
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int rc = 0, count = 0;
  uint64_t steps = 0;
  bool spent = true;
  for (auto _ : state) {
    if (h.changed) {
      state.PauseTiming();
      v->similar.reset();
      state.ResumeTiming();
    }
    rc = zx_parse_by_index(s, name, text.c_str(), tokens, &count);
    benchmark::DoNotOptimize(tokens[0].value[0]);
    steps += zx::CALL_SIMILAR_STEPS - s->call.similar_steps;
    spent = spent && s->call.similar_reported;
  }
  state.counters["status"] = rc;
  state.counters["spent"] = spent;
  state.counters["bytes"] = static_cast<double>(text.size());
  steps_count(state, steps, static_cast<uint64_t>(state.iterations()));
}

// ---- runs of equal keys in schemes ----

// One code for every text: a keyed scheme of one run.
int one_code(zx_session_info_*, int32_t, int32_t, const char*, char* out, size_t size) {
  std::snprintf(out, size, "K");
  return 0;
}

// A scheme whose entries share one key, applied to one text a call.  Arg:
// the construction.
struct scheme_run_case {
  const char* name;
  uint32_t flags;
  std::vector<std::pair<std::string, std::string>> (*rows)();
  std::string (*text)();
};

std::string lower100() { return scheme_runs::case_variant(scheme_runs::ascii_letters(100), 0); }

std::string upper_of(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return t;
}

const scheme_run_case scheme_run_cases[] = {
    {"250,000 caseless entries of one 100-letter word, 10 of it in lower case", ZX_SCHEME_CASELESS | ZX_SCHEME_ELEMENT,
     [] { return scheme_runs::one_key(lower100(), 250000); },
     [] {
       std::string t;
       for (int i = 0; i < 10; ++i) t += (i ? " " : "") + lower100();
       return t;
     }},
    {"250,000 caseless entries of one 100-letter word, standards of 100 bytes, the word padded with blanks",
     ZX_SCHEME_CASELESS, [] { return scheme_runs::one_key(lower100(), 250000, std::string(94, 'q')); },
     [] { return "  " + lower100() + " "; }},
    {"100,000 case variants of 100 letters keyed by one code, a variant of none",
     ZX_SCHEME_MATCH_CODE, [] { return scheme_runs::case_variants(scheme_runs::ascii_letters(100), 100000); },
     [] { return upper_of(lower100()); }},
    {"100,000 case variants of 100 accented letters keyed by one code, a variant of none", ZX_SCHEME_MATCH_CODE,
     [] { return scheme_runs::case_variants(scheme_runs::accented_letters(100), 100000); },
     [] { return scheme_runs::case_variant(scheme_runs::accented_letters(100), ~0ull); }},
    {"1,000 case variants of 100 letters keyed by one code, a variant of none", ZX_SCHEME_MATCH_CODE,
     [] { return scheme_runs::case_variants(scheme_runs::ascii_letters(100), 1000); },
     [] { return upper_of(lower100()); }},
};

void BM_SchemeRunPick(benchmark::State& state) {
  const scheme_run_case& c = scheme_run_cases[state.range(0)];
  state.SetLabel(c.name);
  zx_session_info_* s = nullptr;
  zx_init(&s, TARVEX_DEMO_KB);
  std::unique_ptr<zx_session_info_, int (*)(zx_session_info_*)> hold(s, zx_close);
  if (zx_session_encoding_set(s, 13) < 0 || zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0)
    return state.SkipWithError("the demonstration knowledge base did not load");
  struct {
    zx_session_info_* s;
  } kb{s};
  zx::scheme_matchcode_override hook(one_code);
  const int32_t name = 0;  // any match definition: the codes are the stand-in's
  int x = -1;
  static int serial = 0;  // each run of the benchmark makes its own
  if (int made = scheme_runs::make(kb.s, ("run" + std::to_string(serial++)).c_str(), c.flags, c.rows(), &x, name)) {
    char text[ZX_ERROR_TEXT_SIZE] = {0};
    int code = 0;
    zx_error_info_get(kb.s, &code, text);
    return state.SkipWithError(("the scheme was not made: " + std::to_string(made) + " " + text).c_str());
  }
  const std::string text = c.text();
  static char out[12000];
  int rc = 0, found = 0;
  uint64_t steps = 0;
  bool spent = true;
  for (auto _ : state) {
    rc = zx_transf_scheme_apply(kb.s, x, text.c_str(), out, sizeof out, &found);
    benchmark::DoNotOptimize(out);
    steps += zx::CALL_SIMILAR_STEPS - kb.s->call.similar_steps;
    spent = spent && kb.s->call.similar_reported;
  }
  state.counters["status"] = rc;
  state.counters["found"] = found;
  state.counters["spent"] = spent;
  steps_count(state, steps, static_cast<uint64_t>(state.iterations()));
}

// A chopper of N vocabulary rules over a vocabulary of the words A{k}B<j>
// (1 to 1,000 letters A, then B and a number; Arg 1 of them), on 1024
// letters a: each position reads prefixes as long as the rest of the text,
// and finds no word.  Args: rules, words.
void BM_ChopVocabularyRules(benchmark::State& state) {
  demo_session kb;
  if (!kb.ok) return state.SkipWithError("the demonstration knowledge base did not load");
  std::vector<std::string> words;
  for (int64_t k = 0; k < state.range(1); ++k)
    words.push_back(std::string(static_cast<size_t>(1 + k % 1000), 'A') + "B" + std::to_string(k / 1000));
  if (hostile::family_words_replace(kb.s, words) != 0) return state.SkipWithError("the vocabulary was not replaced");
  int c = -1, id = -1;
  if (zx_chopper_create(kb.s, "vocabulary.chp", &c)) return state.SkipWithError("no chopper");
  for (int64_t i = 0; i < state.range(0); ++i)
    if (zx_chopper_vocab_rule_add(kb.s, c, "family_names.vcb", nullptr, nullptr, nullptr, 3, nullptr, &id))
      return state.SkipWithError("the rule was not added");
  zx_chopper_rules_enabled_set(kb.s, c, 1);
  static char out[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int rc = 0;
  for (auto _ : state) {
    int count = ZX_CHOP_TEXT_MAX + 1;
    rc = zx_aaaaxb(kb.s, c, letters_a.c_str(), out, &count);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  state.counters["spent"] = kb.s->call.expressions.spent;
  charged(state, kb.s);
}

// ---- one call at every budget ----

// Extraction "Contact" made to spend the expression, similar-word and parse
// steps of a call one after the other (hostile::every_budget_extraction):
// the time of the whole call, what each budget has left, and which were
// spent (expressions 100, similar words 10, parse 1).
void BM_ExtractEveryBudget(benchmark::State& state) {
  demo_session kb;
  int d = -1;
  std::string text;
  if (!kb.ok || hostile::every_budget_extraction(kb.s, &d, &text))
    return state.SkipWithError("the definition was not made");
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int rc = 0, n = 0;
  zx_extract_by_index(kb.s, d, text.c_str(), tokens, &n);  // what a first call makes
  for (auto _ : state) {
    rc = zx_extract_by_index(kb.s, d, text.c_str(), tokens, &n);
    benchmark::DoNotOptimize(tokens);
  }
  const zx::call_budget& left = kb.s->call;
  state.counters["status"] = rc;
  state.counters["expressions_left"] = static_cast<double>(left.expressions.left);
  state.counters["parse_left"] = static_cast<double>(left.parse_steps);
  state.counters["similar_left"] = static_cast<double>(left.similar_steps);
  state.counters["spent"] = (left.expressions.spent ? 100 : 0) + (left.similar_reported ? 10 : 0) + (left.parse_reported ? 1 : 0);
}

}  // namespace

BENCHMARK(BM_ParseSimilarHostile)->DenseRange(0, std::size(similar_hostiles) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopVocabularyRules)->ArgsProduct({{1, 100}, {10, 1000, 20000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemeRunPick)->DenseRange(0, std::size(scheme_run_cases) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSimilarSurnames)
    ->ArgNames({"threshold", "one_first"})
    ->Args({0, 0})
    ->Args({20, 0})
    ->Args({40, 0})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({80, 0})
    ->Args({80, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindBesideOthers)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindBesideItsContinuations)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindBesideLongSearches)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindPair)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsOrdinaryNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsOrdinaryLongWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsOrdinaryShortNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopHostileRules)->Arg(1)->Arg(2)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopScanningRules)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopShortScanningRules)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLiteralRules)->Arg(100)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopDenseLiteralRules)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexlibHostileApply)->Arg(4)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageGuessHostileKnownPatterns)->Arg(4)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopPropertyScanRules)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopGroupCallRules)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopUncountedGroups)
    ->ArgNames({"kind", "rules"})
    ->Args({0, 1})
    ->Args({0, 40})
    ->Args({1, 40})
    ->Args({2, 40})
    ->Args({3, 40})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopPosixOpenerRules)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLookBehindOpenerRules)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopNegatedSymbolScanRules)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopCaselessReferenceRules)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopRecursionRules)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopNamedSkipRules)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopUniversalNameClassRules)
    ->ArgNames({"rules", "kind"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopInterpretedBoundedRepeatRule)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLookAheadRunRule)
    ->ArgNames({"count", "negative"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({140, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopClusterLookAheadRule)->Arg(1)->Arg(8)->Arg(32)->Arg(110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopScriptRunRule)
    ->ArgNames({"rule", "cyrillic"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLookBehindAfterRepeatRule)->Arg(160)->Arg(563)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopDigitsBeforeLetters)
    ->ArgNames({"digits", "name"})
    ->ArgsProduct({{300, 560, 1019}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexlibFreshFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternAnalyzeGroupCalls)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternAnalyzeUncountedGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternAnalyzeNegatedClassCalls)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseKnownPatternGroupCalls)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLiteralRulesThenAMatch)->Arg(0)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopFrequentLetterRulesThenAMatch)->Arg(0)->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopSurnameRules)
    ->ArgNames({"family", "text"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternAnalyzeSurnameElements)
    ->ArgNames({"family", "text"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternAnalyzeElementsThenAMatch)->Arg(0)->Arg(10)->Arg(5000)->Arg(99999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyPatternCopies)->Arg(0)->Arg(1)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifyDistinctPatterns)->Arg(10)->Arg(400)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentifySoughtVariants)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPatternCopies)->Arg(0)->Arg(1)->Arg(251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractDistinctPatterns)->Arg(10)->Arg(251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAnyWordsPatterns)->Arg(1)->Arg(251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractEveryBudget)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExtractChainPattern)
    ->ArgNames({"categories", "shape", "length", "first"})
    ->ArgsProduct({{400, 1000}, {0, 1, 2, 3, 4, 5}, {0, 1}, {0}})
    ->Args({400, 0, 1, 1})
    ->Args({1000, 0, 0, 1})
    ->Args({100, 0, 1, 0})
    ->Args({3000, 0, 0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractChainPatternFirstHeavyCall)
    ->ArgNames({"categories", "shape"})
    ->ArgsProduct({{400}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexlibLoadLargeElements)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopperAddLargeRules)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexlibLoadOrdinaryElements)->Arg(100000)->Unit(benchmark::kMillisecond);
