// Words per second through the chop engine: realistic names and addresses
// (10-60 bytes) and a 1 KB text, with a table-only chopper and with one that
// also runs expression and vocabulary rules; and the demonstration chopper
// (names.chp) beside ICU's word-break iterator on the same short texts
// (UTF-8 to UTF-16, one iterator kept, each word copied out as UTF-8).
// (That a warm work area chops without heap allocations is checked in
// tests/engine/chop_run_test.cpp.)
#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/library/chopper/chop.h"
#include "engine/run/chop/chop_run.h"
#include "engine/locale/locl.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/core/sess.h"
#include "bench_kb.h"
#include "tarvex82.h"

namespace {

const std::vector<std::string> short_texts = {
    "John Q. Public",
    "Mary-Ann O'Neil-Smith",
    "123 Main Street Apt 4B",
    "Dr. Robert J. MacDonald III",
    "1600 Pennsylvania Avenue NW, Washington DC 20500",
    "Flat 2, 45 High Street, Little Snoring NR21 0AA",
    "Ms. Ana Lucía García-Pérez",
    "PO Box 7731, Springfield IL 62704",
    "42nd St & 5th Ave",
    "Jean-Pierre de la Fontaine",
};

// Appends whole copies of the sentence while the next one still fits in 1024 bytes. The sentence
// has 135 bytes, so the text ends at 7 copies and 945 bytes; an eighth would make 1080.
std::string kilobyte_text() {
  const std::string sentence =
      "The customer at 221B Baker Street, London NW1 6XE, ordered 12 items on 3rd May; "
      "delivery to 1600 Pennsylvania Avenue NW was re-routed. ";
  std::string t;
  while (t.size() + sentence.size() <= 1024) t += sentence;
  return t;
}

// Holds one session and the two choppers made in it, which are plain indices that mean something
// only with this session. The destructor closes the session, so nothing may use the indices after
// that.
struct fixture {
  zx_session_info_* s = nullptr;
  int table_only = -1;
  int with_rules = -1;
  std::string long_text = kilobyte_text();

  fixture() {
    zx_aaaavg(&s, nullptr);
    benchkb::enusa_current(s);

    table_only = make_table("table", 1);
    with_rules = make_table("rules", 1);
    int id = -1;
    zx_chopper_regex_rule_add(s, with_rules, "[0-9]+(st|nd|rd|th)\\b", nullptr, nullptr, 3, nullptr, &id);
    zx_chopper_regex_rule_add(s, with_rules, "Ma?c(?=[A-Z])", nullptr, nullptr, 3, nullptr, &id);
    // Needs the index in with_rules, so it must come after make_table.
    add_vocab_rule();
    zx_chopper_rules_enabled_set(s, with_rules, 1);
  }
  ~fixture() { zx_close(s); }

  // Both choppers come from here with the same arguments but the name, so they differ only in the
  // rules added afterwards. The table's entries are set between the begin and end calls.
  int make_table(const char* name, int impsep) {
    int c = -1;
    zx_chopper_create(s, name, &c);
    zx_chopper_table_char_metadata_set_begin(s, c);
    zx_chopper_table_impsep_flag_set(s, c, impsep);
    for (int cp : {',', ';', '&'}) zx_chopper_table_char_metadata_set(s, c, cp, "", 6, 1);
    zx_chopper_table_char_metadata_set(s, c, '-', "", 6, 2);
    zx_chopper_table_char_metadata_set(s, c, '.', "", 5, 0);
    zx_chopper_table_char_metadata_set_end(s, c);
    return c;
  }

  // Street and title words, built in memory and bound to a rule directly
  // (vocabulary rules otherwise name a vault file).
  void add_vocab_rule() {
    const char* words[] = {"APT", "AVE", "AVENUE", "BOX", "DR", "MS", "NW", "PO", "ROAD", "ST", "STREET"};
    const int n = static_cast<int>(sizeof words / sizeof *words);
    int v = -1;
    zx_aaaany(s, &v);
    zx_aaaaon(s, v, 1);
    zx_aaaaoo(s, v, n);
    zx_aaaaop(s, v, 0, "ADDR", "address word");
    for (int i = 0; i < n; ++i) {
      zx_aaaaoq(s, v, i, words[i], 1);
      zx_aaaaor(s, v, i, 0, "ADDR", 90);
    }
    zx_aaaaos(s, v);
    int id = -1;
    // The expression is a placeholder: the call is made to get a rule and its id. The rule is then
    // found by that id in the chopper itself and turned into a vocabulary rule, its expression
    // dropped and v, a vocabulary of the same session, put in its place.
    zx_chopper_regex_rule_add(s, with_rules, "x", nullptr, nullptr, 3, nullptr, &id);
    chopper* c = nullptr;
    zx::chopper_get_by_index(s, with_rules, &c);
    zx::chop_rule* rule = zx::chop_rule_find(c->rules, id);
    rule->element.reset();
    rule->method = 1;
    rule->vocab = v;
    rule->category = -1;
  }
};

// Built at the first call and kept until the program exits. The callers reach it before their
// timed loops, so building it is not measured.
fixture& fx() {
  static fixture f;
  return f;
}

// One iteration chops all the texts once. The word list is released inside the loop, so its
// release is part of the time.
void chop_texts(benchmark::State& state, int chopper, const std::vector<const std::string*>& texts) {
  fixture& f = fx();
  int64_t words = 0, bytes = 0;
  for (auto _ : state) {
    for (const std::string* t : texts) {
      word_list wl;
      zx::call_begin(*f.s);  // as the export begins a call
      if (zx::chop_run(f.s, chopper, t->c_str(), wl, nullptr) != 0) state.SkipWithError("chop failed");
      words += wl.words.count;
      // Counts UTF-8 bytes, not characters: "García" adds 7.
      bytes += static_cast<int64_t>(t->size());
      zx::word_list_release(wl);
    }
  }
  // The total over all iterations goes in undivided; kIsRate divides it by the measured time.
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}

// The pointers lead into short_texts, which outlives every run, so the strings are not copied.
std::vector<const std::string*> shorts() {
  std::vector<const std::string*> v;
  for (const std::string& t : short_texts) v.push_back(&t);
  return v;
}

void BM_ChopShortTableOnly(benchmark::State& state) { chop_texts(state, fx().table_only, shorts()); }
void BM_ChopShortWithRules(benchmark::State& state) { chop_texts(state, fx().with_rules, shorts()); }
void BM_ChopKilobyteTableOnly(benchmark::State& state) { chop_texts(state, fx().table_only, {&fx().long_text}); }
void BM_ChopKilobyteWithRules(benchmark::State& state) { chop_texts(state, fx().with_rules, {&fx().long_text}); }

// The same short strings through the interface (text conversion in and out).
void BM_ChopShortExport(benchmark::State& state) {
  fixture& f = fx();
  static char out[64][ZX_CHOP_WORD_SIZE];
  int64_t words = 0;
  for (auto _ : state) {
    for (const std::string& t : short_texts) {
      // Goes in as the number of rows in out and comes back as the number of words, so it must be
      // set again before each text.
      int count = 64;
      zx_aaaaxb(f.s, f.table_only, t.c_str(), out, &count);
      words += count;
    }
  }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}

// The demonstration chopper, loaded with ENUSA from the demonstration
// knowledge base.
void BM_ChopShortDemoChopper(benchmark::State& state) {
  zx_session_info_* s = nullptr;
  int chopper = -1;
  // Each step needs the one before it, and the first failure stops the chain. The session may be
  // open by then, hence the close before skipping.
  if (zx_init(&s, TARVEX_DEMO_KB) < 0 || zx_session_encoding_set(s, 13) < 0 ||
      zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0 || zx_chopper_load(s, "names.chp", &chopper) < 0) {
    if (s) zx_close(s);
    return state.SkipWithError("the demonstration knowledge base did not load");
  }
  int64_t words = 0;
  for (auto _ : state) {
    for (const std::string& t : short_texts) {
      word_list wl;
      zx::call_begin(*s);  // as the export begins a call
      if (zx::chop_run(s, chopper, t.c_str(), wl, nullptr) != 0) state.SkipWithError("chop failed");
      words += wl.words.count;
      zx::word_list_release(wl);
    }
  }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  // Counts texts, not words: 1,000 iterations over the 10 strings give 10,000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(short_texts.size()));
  zx_close(s);
}

void BM_ChopShortIcuWordBreak(benchmark::State& state) {
  UErrorCode ec = U_ZERO_ERROR;
  // Opened without a text; ubrk_setText supplies one for each string, so opening the iterator
  // stays outside the timed loop.
  UBreakIterator* it = ubrk_open(UBRK_WORD, "", nullptr, 0, &ec);
  if (U_FAILURE(ec)) return state.SkipWithError("no word-break iterator");
  UChar text[1100];
  char word[ZX_CHOP_WORD_SIZE];
  int64_t words = 0;
  for (auto _ : state) {
    for (const std::string& t : short_texts) {
      // Fresh for each text, since ICU calls do nothing once the status holds a failure.
      UErrorCode e = U_ZERO_ERROR;
      int32_t n = 0;
      u_strFromUTF8(text, 1100, &n, t.c_str(), -1, &e);
      // The iterator reads text in place, so the buffer must stay unchanged until the last
      // boundary is taken.
      ubrk_setText(it, text, n, &e);
      // Each piece runs from a up to b, and the rule status belongs to the boundary returned last,
      // b. Spaces and punctuation have UBRK_WORD_NONE and are skipped: "42nd St & 5th Ave" gives 4
      // words.
      for (int32_t a = ubrk_first(it), b = ubrk_next(it); b != UBRK_DONE; a = b, b = ubrk_next(it)) {
        if (ubrk_getRuleStatus(it) == UBRK_WORD_NONE) continue;
        int32_t k = 0;
        u_strToUTF8(word, sizeof word, &k, text + a, b - a, &e);
        benchmark::DoNotOptimize(word);
        ++words;
      }
    }
  }
  ubrk_close(it);
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  // The two engines may split a text into different numbers of words, so texts per second is the
  // figure to compare with the demonstration chopper.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(short_texts.size()));
}

BENCHMARK(BM_ChopShortDemoChopper);
BENCHMARK(BM_ChopShortIcuWordBreak);
BENCHMARK(BM_ChopShortTableOnly);
BENCHMARK(BM_ChopShortWithRules);
BENCHMARK(BM_ChopKilobyteTableOnly);
BENCHMARK(BM_ChopKilobyteWithRules);
BENCHMARK(BM_ChopShortExport);

}  // namespace
