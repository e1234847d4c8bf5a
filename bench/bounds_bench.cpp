// One call on hostile knowledge-base content and a 1024-byte text: what a
// call costs at the engine's per-call bounds, beside 100 and 10,000 other
// rules (the bounds must not grow with them).
//
// Phonetics, built through the exports and applied with zx_aaaaiq to 1024
// letters: a REWIND rule A -> A beside unrelated rules, beside rules that
// continue it (A0, A1, ...), beside rules of its first letter and priority
// whose searches run on through the text, and the pair AB -> BA, BA -> AB
// (both REWIND) on ABAB...
//
// Expressions on 1024 letters a: a chopper of N rules each
// (?:a|a){19}(?:a|a|a)b|c<i> (one and two rules, and N rules), and of N rules
// (?:a(?=[a-z]*$))*b|c<i> and (?:a(?=[a-z]*$)){15}b|c<i>, whose steps each
// read the rest of the text; a regexlib of
// N elements (?:a|a){18}(?:a|a|a)b|c<i> applied with zx_aaaali, and the same
// elements, caseless, as a language-guess definition's known patterns; and a
// chopper of N literal rules that never match (each keeps its search-ahead
// result).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/library/regexlib/regx.h"
#include "engine/locale/locl.h"
#include "bench_kb.h"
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

// ---- phonetics ----

struct phx_rule {
  std::string search, replacement;
  int priority, flags;
};

int phonetics_make(zx_session_info_* s, const std::vector<phx_rule>& rules) {
  static int serial = 0;
  const std::string name = "bounds" + std::to_string(serial++);
  int32_t index = -1, rule = -1;
  zx_aaaaim(s, name.c_str(), &index);
  for (const phx_rule& r : rules)
    zx_aaaain(s, index, r.search.c_str(), r.replacement.c_str(), r.priority, r.flags, &rule);
  zx_aaaaio(s, index);
  return index;
}

void phonetics_run(benchmark::State& state, const std::vector<phx_rule>& rules, const std::string& text) {
  zx_session_info_* s = shared().s;
  const int index = phonetics_make(s, rules);
  char out[1029];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_aaaaiq(s, index, text.c_str(), out, 1024);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  zx_aaaaik(s, index);
}

// Rules that the text never reaches.
void others(std::vector<phx_rule>& rules, int64_t n, const char* first) {
  for (int64_t i = 0; i < n; ++i) rules.push_back({first + std::to_string(i), "X", 50, 0});
}

void BM_PhoneticsRewindBesideOthers(benchmark::State& state) {
  std::vector<phx_rule> rules = {{"A", "A", 90, 2}};
  others(rules, state.range(0), "Z");
  phonetics_run(state, rules, std::string(1024, 'A'));
}

void BM_PhoneticsRewindBesideItsContinuations(benchmark::State& state) {
  std::vector<phx_rule> rules = {{"A", "A", 90, 2}};
  others(rules, state.range(0), "A");
  phonetics_run(state, rules, std::string(1024, 'A'));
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
  std::vector<phx_rule> rules = {{"AB", "BA", 90, 2}, {"BA", "AB", 90, 2}};
  others(rules, state.range(0), "Z");
  phonetics_run(state, rules, repeated("AB", 1024));
}

// ---- expressions ----

std::string hostile(int repeats, int64_t i) {
  return "(?:a|a){" + std::to_string(repeats) + "}(?:a|a|a)b|c" + std::to_string(i);
}

int chopper_make(zx_session_info_* s, const std::vector<std::string>& expressions) {
  static int serial = 0;
  const std::string name = "bounds" + std::to_string(serial++) + ".chp";
  int c = -1, id = -1;
  zx_chopper_create(s, name.c_str(), &c);
  for (const std::string& x : expressions) zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id);
  zx_chopper_rules_enabled_set(s, c, 1);
  return c;
}

void chop_run(benchmark::State& state, const std::vector<std::string>& expressions) {
  zx_session_info_* s = shared().s;
  const int c = chopper_make(s, expressions);
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int rc = 0;
  for (auto _ : state) {
    int count = ZX_CHOP_TEXT_MAX + 1;
    rc = zx_aaaaxb(s, c, letters_a.c_str(), words, &count);
    benchmark::DoNotOptimize(words);
  }
  state.counters["status"] = rc;
}

void BM_ChopHostileRules(benchmark::State& state) {
  std::vector<std::string> x;
  for (int64_t i = 0; i < state.range(0); ++i) x.push_back(hostile(19, i));
  chop_run(state, x);
}

// Rules whose every step reads the rest of the text (a look-ahead over a
// run of letters inside a repeated group).
void BM_ChopScanningRules(benchmark::State& state) {
  std::vector<std::string> x;
  for (int64_t i = 0; i < state.range(0); ++i) x.push_back("(?:a(?=[a-z]*$))*b|c" + std::to_string(i));
  chop_run(state, x);
}

// The same steps kept under the first per-position limit (about 30 a
// position): each search reads the text about 15 x 1024 / 2 times in
// 1025 x 32 steps, so the look-ahead's steps are weighed by the length.
void BM_ChopShortScanningRules(benchmark::State& state) {
  std::vector<std::string> x;
  for (int64_t i = 0; i < state.range(0); ++i) x.push_back("(?:a(?=[a-z]*$)){15}b|c" + std::to_string(i));
  chop_run(state, x);
}

void BM_ChopLiteralRules(benchmark::State& state) {
  std::vector<std::string> x;
  for (int64_t i = 0; i < state.range(0); ++i) x.push_back("zq" + std::to_string(i) + "x");
  chop_run(state, x);
}

void BM_RegexlibHostileApply(benchmark::State& state) {
  zx_session_info_* s = shared().s;
  int32_t index = -1;
  zx_aaaalg(s, &index);
  zx_regexlib* lib = nullptr;
  zx::regexlib_get_by_index(s, index, &lib);
  const int n = static_cast<int>(state.range(0));
  zx_aaaalc(s, lib, n);
  for (int i = 0; i < n; ++i) zx_aaaald(s, lib, i, hostile(18, i).c_str(), "x", "");
  char out[ZX_REGEXLIB_OUTPUT_SIZE];
  int rc = 0;
  for (auto _ : state) {
    rc = zx_aaaali(s, lib, letters_a.c_str(), out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["status"] = rc;
  zx_aaaala(s, index);
}

// The language-guess knowledge base of the tests (tests/kb/langrun) with
// its definition "Letters" given a known-pattern regexlib of n hostile
// elements, enciphered into a fresh folder.
struct hostile_lang_kb {
  benchkb::Folder folder{"bounds-lang"};
  explicit hostile_lang_kb(int64_t n) {
    zx_session_info_* w = nullptr;
    zx_init(&w, nullptr);
    const std::string fixtures = std::string(TARVEX_TEST_KB) + "/langrun/";
    auto install = [&](const std::string& from, const std::string& to) {
      std::filesystem::create_directories((folder.root() / to).parent_path());
      zx_xml_file* c = nullptr;
      if (zx_xml_read(w, from.c_str(), ZX_XML_NAME_AS_IS, &c) != 0) return;
      zx_aaaaxd(w, 0, (folder.root() / to).c_str(), ZX_XML_ENCIPHERED, c);
      zx_aaaaxj(w, c);
    };
    install(fixtures + "l1.loc.xml", "locale/l1.loc");
    for (const char* name : {"run_one", "run_two"})
      install(fixtures + name + ".sch.xml", std::string("scheme/") + name + ".sch");
    const std::string plain = (folder.root() / "run_letters.rgx.xml").string();
    {
      std::ofstream f(plain);
      f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n"
           "<file type=\"Regexlib\" version=\"7.0\">\n"
           "<property name=\"Locale ISO Code\">L1</property>\n"
           "<property name=\"Locale Description\">ISO-8859-1 (Latin-1)</property>\n"
           "<property name=\"Locale Code\">800000</property>\n"
        << "<data length=\"" << n << "\"><layout width=\"3\">"
        << "<column type=\"string\">Regex</column><column type=\"string\">Substitution</column>"
           "<column type=\"int\">Options</column></layout>\n";
      for (int64_t i = 0; i < n; ++i)
        f << "<record><field column=\"Regex\">(?i)" << hostile(18, i)
          << "</field><field column=\"Substitution\"></field><field column=\"Options\">1</field></record>\n";
      f << "</data></file></tvxml>\n";
    }
    install(plain, "regexlib/run_letters.rgx");
    zx_close(w);
  }
};

void BM_LanguageGuessHostileKnownPatterns(benchmark::State& state) {
  hostile_lang_kb kb(state.range(0));
  zx_session_info_* s = nullptr;
  zx_init(&s, kb.folder.root().c_str());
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
  zx_close(s);
}

}  // namespace

BENCHMARK(BM_PhoneticsRewindBesideOthers)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindBesideItsContinuations)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindBesideLongSearches)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneticsRewindPair)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopHostileRules)->Arg(1)->Arg(2)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopScanningRules)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopShortScanningRules)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChopLiteralRules)->Arg(100)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexlibHostileApply)->Arg(4)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageGuessHostileKnownPatterns)->Arg(4)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
