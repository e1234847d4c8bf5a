// The parse run: tokens from the best solution, the no-solution pass, equal
// slices, the run's statuses and the entry checks of the exports, failures
// injected at every step, a warm session without heap allocation, and the
// demonstration knowledge base's names, short and long through the composite.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_defn.h"
#include "engine/run/parse/pars_run.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;

constexpr int L2 = 800001;

// A session on tests/kb/parse: the locale L2 with the datatypes Person
// (Given, Middle, Family, Other), Pair and Four, and the parse definitions
// People (no-solution tokens, unknown token Other, NUM excluded), Plain,
// Halves, Quarters (no no-solution data), Hidden (not surfaced) and Broken
// (a sought category its grammar lacks); the grammar people.gmr: P -> GIV FAM
// 90 | GIV MID FAM 80 | TTL GIV FAM 70, GIV -> G, MID -> G 60 | I 80, FAM ->
// F, TTL -> T; the vocabulary people.vcb: ANN G 90, BEA G 70, CAROL G 90, KIM
// F 90 and G 70, SMITH F 90, JONES F 70, MR T 90, Q I 70.  Words are chopped
// at blanks; UTF-8 at the interface.
class ParseKb {
 public:
  ParseKb()
      : kb_(L2, {{"parse/l2.loc.xml", "locale/l2.loc"}, {"parse/people.gmr.xml", "people.gmr"}}, vault_.path(),
            false) {}

  zx_session_info_* s() const { return kb_.s(); }
  int load_rc() const { return kb_.load_rc(); }
  zx::defn_record& defn(const char* name) {
    zx::defn_record* r = nullptr;
    EXPECT_EQ(zx::defn_record_get_by_name(s(), zx::DK_PARSE, name, zx::NAME_NONSURFACED, &r), 0) << name;
    return *r;
  }

 private:
  // The vocabulary in its vault form, where the loader looks for it.
  static bool vault_write(const TempDir& dir) {
    Session writer;
    const std::string src = std::string(TARVEX_TEST_KB) + "/parse/people.vcb.xml";
    EXPECT_EQ(zx_aaaaof(writer, 0, src.c_str(), dir.file("people.vcb").c_str()), 0);
    return true;
  }

  TempDir vault_;
  bool vault_written_ = vault_write(vault_);  // before kb_ loads the locale
  zxtest::LocaleKb kb_;
};

ParseKb& kb() {
  static ParseKb k;
  return k;
}

struct parsed {
  int rc = 0;
  int count = -1;
  std::vector<std::string> values;  // of slots 0..count-1
  bool keys_in_place = true;        // slot k holds key k below the count, -1 beyond
};

parsed parse(zx_session_info_* s, const char* defn, const std::string& text) {
  static zx_token_ tokens[ZX_TOKENS_MAX];
  parsed out;
  out.rc = zx_aaaagz(s, defn, text.c_str(), tokens, &out.count);
  for (int k = 0; k < ZX_TOKENS_MAX; ++k) {
    if (k < out.count) out.values.emplace_back(tokens[k].value);
    const int expected = k < out.count ? k : -1;
    if (tokens[k].key != expected || (k >= out.count && tokens[k].value[0])) out.keys_in_place = false;
  }
  return out;
}

std::string words(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? " w" : "w") + std::to_string(i);
  return t;
}

std::string word_range(int from, int to) {
  std::string t;
  for (int i = from; i <= to; ++i) t += (i > from ? " w" : "w") + std::to_string(i);
  return t;
}

TEST(ParseRun, TokensFromSolutionsAndFallbacks) {
  ASSERT_EQ(kb().load_rc(), 500);  // Broken is read with problems
  struct row {
    const char* what;
    const char* defn;
    std::string text;
    int rc;
    std::vector<std::string> values;
  };
  const row rows[] = {
      {"three words, three tokens", "People", "ANN BEA SMITH", 0, {"ANN", "BEA", "SMITH", ""}},
      {"two categories of one token, one space", "People", "MR ANN SMITH", 0, {"MR ANN", "", "SMITH", ""}},
      {"a category not found adds nothing", "People", "ANN SMITH", 0, {"ANN", "", "SMITH", ""}},
      {"words keep their case and the blanks between them go", "People", "  ann   q  smith ", 0,
       {"ann", "q", "smith", ""}},
      // Equal slices: chunk = words / tokens + 1.
      {"5 words over 2 tokens", "Halves", "a b c d e", 201, {"a b c", "d e"}},
      {"4 words over 4 tokens", "Quarters", "a b c d", 201, {"a b", "c d", "", ""}},
      {"6 words over 4 tokens", "Plain", "a b c d e f", 201, {"a b", "c d", "e f", ""}},
      {"130 words: 128 take part", "Halves", words(130), 201, {word_range(0, 64), word_range(65, 127)}},
      {"empty input", "People", "", 201, {"", "", "", ""}},
      {"empty input, equal slices", "Quarters", "", 201, {"", "", "", ""}},
      // The no-solution pass.
      {"MaxWords 1: the first to Given, the second to Middle", "People", "ANN CAROL", 201,
       {"ANN", "CAROL", "", ""}},
      {"likelihood before token order", "People", "KIM", 201, {"", "", "KIM", ""}},
      {"an excluded word dropped, leftovers to Other in input order", "People", "ZED 12 ANN YOX", 201,
       {"ANN", "", "", "ZED YOX"}},
      {"the full category gives way to the token's next", "People", "ANN CAROL Q", 201, {"ANN Q", "CAROL", "", ""}},
  };
  for (const row& r : rows) {
    const parsed p = parse(kb().s(), r.defn, r.text);
    EXPECT_EQ(p.rc, r.rc) << r.what;
    EXPECT_EQ(p.values, r.values) << r.what;
    EXPECT_TRUE(p.keys_in_place) << r.what;
  }
}

// Ambiguous (root S -> X | S S, tokens First: X and Second: S): every
// bracketing of 40 X words is a parse, and the chart outgrows the limit.
TEST(ParseRun, AbandonedParseIsFilledByTheFallbackAndSays202) {
  zx_session_info_* s = kb().s();
  std::string x40 = "x";
  for (int i = 1; i < 40; ++i) x40 += " x";
  const parsed p = parse(s, "Ambiguous", x40);
  EXPECT_EQ(p.rc, 202);
  EXPECT_EQ(p.values, (std::vector<std::string>{x40.substr(0, 41), x40.substr(42)}));
  EXPECT_TRUE(p.keys_in_place);
  EXPECT_EQ(parse(s, "Ambiguous", "x x").values, (std::vector<std::string>{"x", "x x"}));
}

// The definition checks come before anything but the reset of the caller's
// tokens; each is answered with the definition as it is otherwise.
TEST(ParseRun, DefinitionChecks) {
  ParseKb& k = kb();
  zx::defn_record& people = k.defn("People");
  zx::parse_defn_part& part = *zx::parse_defn_part_of(people);
  struct row {
    const char* what;
    const char* defn;
    std::function<void()> spoil, mend;
    int rc;
  };
  int32_t grammar = -1;
  std::vector<zx::vocab_ref> vocabs;
  const row rows[] = {
      {"a definition read with problems", "Broken", [] {}, [] {}, -408},
      {"no grammar", "People", [&] { grammar = std::exchange(part.grammar, -1); },
       [&] { part.grammar = grammar; }, -404},
      {"no vocabulary", "People", [&] { vocabs.swap(people.vocabs); }, [&] { vocabs.swap(people.vocabs); }, -405},
  };
  EXPECT_EQ(k.defn("Broken").valid, 0u);
  for (const row& r : rows) {
    zx_token_ tokens[ZX_TOKENS_MAX];
    for (zx_token_& t : tokens) {
      t.key = 7;
      std::strcpy(t.value, "old");
    }
    int count = 9;
    r.spoil();
    EXPECT_EQ(zx_aaaagz(k.s(), r.defn, "ANN BEA SMITH", tokens, &count), r.rc) << r.what;
    r.mend();
    EXPECT_EQ(count, 0) << r.what;
    for (const zx_token_& t : tokens) {
      EXPECT_EQ(t.key, -1) << r.what;
      EXPECT_STREQ(t.value, "") << r.what;
    }
  }
  EXPECT_EQ(parse(k.s(), "People", "ANN BEA SMITH").rc, 0);
}

TEST(ParseRun, EntryChecksAndLookups) {
  zx_session_info_* s = kb().s();
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  const int errors = [&] {
    int n = 0;
    zx_error_count_get(s, &n);
    return n;
  }();
  EXPECT_EQ(zx_parse(nullptr, "People", "x", tokens, &count), -101);
  EXPECT_EQ(zx_parse_by_index(nullptr, 0, "x", tokens, &count), -101);
  EXPECT_EQ(zx_aaaagz(nullptr, "People", "x", tokens, &count), -101);
  // zx_parse answers a null argument without recording it.
  EXPECT_EQ(zx_parse(s, nullptr, "x", tokens, &count), -7000);
  EXPECT_EQ(zx_parse(s, "People", nullptr, tokens, &count), -7000);
  EXPECT_EQ(zx_parse(s, "People", "x", nullptr, &count), -7000);
  EXPECT_EQ(zx_parse(s, "People", "x", tokens, nullptr), -7000);
  int after = 0;
  zx_error_count_get(s, &after);
  EXPECT_EQ(after, errors);
  for (const char* name : {"data", "tokens", "num_tokens"}) {
    const int rc = zx_parse_by_index(s, 0, std::strcmp(name, "data") ? "x" : nullptr,
                                     std::strcmp(name, "tokens") ? tokens : nullptr,
                                     std::strcmp(name, "num_tokens") ? &count : nullptr);
    EXPECT_EQ(rc, -7000) << name;
    EXPECT_EQ(zxtest::listed_errors(s).back().second, std::string("'") + name + "' is null.");
  }

  // Surfaced definitions only by zx_parse; every one by zx_aaaagz and by index.
  EXPECT_EQ(zx_parse(s, "Hidden", "ANN SMITH", tokens, &count), -2001);
  EXPECT_EQ(zx_aaaagz(s, "Hidden", "ANN SMITH", tokens, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(zx_parse(s, "People", "ANN SMITH", tokens, &count), 0);
  EXPECT_STREQ(tokens[2].value, "SMITH");
  int32_t index = -1;
  ASSERT_EQ(zx::defn_index_get_by_name(s, zx::DK_PARSE, "Halves", 0, &index), 0);
  EXPECT_EQ(zx_parse_by_index(s, index, "a b c", tokens, &count), 201);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(tokens[0].value, "a b");
  EXPECT_LT(zx_parse_by_index(s, 99, "a b c", tokens, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(tokens[0].key, -1);
  EXPECT_LT(zx_parse(s, "Nobody", "a", tokens, &count), 0);
  EXPECT_EQ(tokens[0].key, -1);
}

// Input beyond 1024 bytes is cut: silently, as a warning or as an error by
// the options word; the run's own 201 wins over the warning.
TEST(ParseRun, LongInputIsCutByTheOptionsWord) {
  zx_session_info_* s = kb().s();
  const uint32_t options = zx_options_get(s);
  std::string text = "ANN BEA SMITH";
  while (text.size() < 2000) text += " SMITH";
  struct row {
    uint32_t bits;
    const char* defn;
    int rc;
  } rows[] = {{0, "Quarters", 201}, {ZX_OPT_TRUNCATE_WARNING, "Quarters", 201}, {ZX_OPT_TRUNCATE_ERROR, "Quarters", -9002},
              {0, "People", 201},   {ZX_OPT_TRUNCATE_WARNING, "People", 201}};
  for (const row& r : rows) {
    zx_options_set(s, (options & ~(ZX_OPT_TRUNCATE_WARNING | ZX_OPT_TRUNCATE_ERROR)) | r.bits);
    EXPECT_EQ(parse(s, r.defn, text).rc, r.rc) << r.bits << r.defn;
  }
  // A parse that succeeds passes the warning up.
  std::string tail(1100, ' ');
  zx_options_set(s, (options & ~ZX_OPT_TRUNCATE_ERROR) | ZX_OPT_TRUNCATE_WARNING);
  EXPECT_EQ(parse(s, "People", "ANN BEA SMITH" + tail + "x").rc, 9002);
  zx_options_set(s, options & ~(ZX_OPT_TRUNCATE_WARNING | ZX_OPT_TRUNCATE_ERROR));
  const parsed quiet = parse(s, "People", "ANN BEA SMITH" + tail + "x");
  EXPECT_EQ(quiet.rc, 0);
  EXPECT_EQ(quiet.values[2], "SMITH");
  zx_options_set(s, options);
}

// Token values stop at 1024 bytes, at a character boundary, and a space
// goes in only before a text that follows it.  Loose gives unknown words G
// and F; its token First takes FAM, FAM and GIV.
TEST(ParseRun, ValuesStopAt1024Bytes) {
  std::string e256;
  for (int i = 0; i < 256; ++i) e256 += "\xc3\xa9";
  const std::string a511(511, 'a');
  const parsed p = parse(kb().s(), "Loose", a511 + " " + e256);
  ASSERT_EQ(p.rc, 0);
  EXPECT_EQ(p.values[0], e256 + " " + e256.substr(0, 510));
  EXPECT_EQ(p.values[1], a511);
}

// A failure at any step comes back as -1001 with nothing leaked (ASan), and
// the session parses as before afterwards.
TEST(ParseRun, AllocationFailureAtEachStep) {
  ParseKb fresh;  // its first run binds, makes the arenas and the chart
  ASSERT_EQ(fresh.load_rc(), 500);
  zx_session_info_* s = fresh.s();
  zx_token_ tokens[ZX_TOKENS_MAX];
  for (const char* text : {"ANN BEA SMITH", "ZED 12 ANN YOX"}) {
    int failures = 0;
    for (int n = 1;; ++n) {
      zx::parse_defn_binding_stale(fresh.defn("People"));
      int count = 0;
      zx::fault_arm(n);
      const int rc = zx_parse(s, "People", text, tokens, &count);
      const bool more = zx::fault_steps_seen() >= n;
      zx::fault_disarm();
      if (rc != 0 && rc != 201) {
        EXPECT_EQ(rc, -1001) << n;
        ++failures;
      }
      if (!more) break;
    }
    EXPECT_GT(failures, 0) << text;
  }
  const parsed p = parse(s, "People", "ANN BEA SMITH");
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.values, (std::vector<std::string>{"ANN", "BEA", "SMITH", ""}));
}

// Once warm, a session parses without the heap, and its pools and arenas
// keep their size.
TEST(ParseRun, WarmSessionParsesWithoutHeap) {
  ParseKb fresh;
  zx_session_info_* s = fresh.s();
  const char* inputs[] = {"ANN BEA SMITH", "MR ANN SMITH", "ZED 12 ANN YOX", "ANN CAROL", ""};
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  for (int round = 0; round < 2; ++round)
    for (const char* in : inputs) ASSERT_GE(zx_parse(s, "People", in, tokens, &count), 0);
  chop_workspace* chop = zx::chop_workspace_of(s);
  zx::morph_workspace* morph = zx::morph_workspace_of(s);
  parse_arena* chart = zx::parse_arena_of(*s, zx::PARSER_CHART);
  const size_t chop_chunks = zx::block_pool_chunk_count(chop->tokens);
  const size_t morph_blocks = morph->work.blocks.size();
  const size_t chart_blocks = chart->block.blocks.size();
  const size_t vector_chunks = zx::block_pool_chunk_count(s->pool_4096);
  {
    zxtest::AllocCounter counter;
    for (int round = 0; round < 50; ++round)
      for (const char* in : inputs) zx_parse(s, "People", in, tokens, &count);
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_EQ(zx::block_pool_chunk_count(chop->tokens), chop_chunks);
  EXPECT_EQ(morph->work.blocks.size(), morph_blocks);
  EXPECT_EQ(chart->block.blocks.size(), chart_blocks);
  EXPECT_EQ(zx::block_pool_chunk_count(s->pool_4096), vector_chunks);
}

// The demonstration knowledge base: the names the demo parses.
TEST(ParseRun, DemonstrationNames) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  struct row {
    const char* text;
    int rc;
    std::vector<std::string> values;  // Name Prefix, Given Name, Middle Name, Family Name, Name Suffix
  };
  const row rows[] = {
      {"Dr. Mary Ann Jones-Smith, Jr.", 0, {"Dr.", "Mary", "Ann", "Jones-Smith", "Jr."}},
      {"  mr   john q. public ", 0, {"mr", "john", "q.", "public", ""}},
      {"WILLIAM SMITHJR", 0, {"", "WILLIAM", "", "SMITH", "JR"}},
      {"JONES, MARY ANN", 0, {"", "MARY", "ANN", "JONES", ""}},
      {"Smith, John Jr.", 0, {"", "John", "", "Smith", "Jr."}},
      {"Smith, John, Jr.", 0, {"", "John", "", "Smith", "Jr."}},
      {"Mary de Jones", 0, {"", "Mary", "", "de Jones", ""}},
      {"Smith Jones", 201, {"", "", "", "Smith Jones", ""}},
      {"J. Smith", 0, {"", "J.", "", "Smith", ""}},
  };
  for (const row& r : rows) {
    const parsed p = parse(s, "Name", r.text);
    EXPECT_EQ(p.rc, r.rc) << r.text;
    EXPECT_EQ(p.values, r.values) << r.text;
  }
}

// Input length "Automatic" through the run: three words go to the chart,
// four to LR, and the tokens are the demonstration name's whichever parser
// the setting picks.
TEST(ParseRun, AutomaticInputLengthPicksChartOrLrByWords) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  struct row {
    const char* text;
    int32_t automatic;                // the parser input length 2 picks
    std::vector<std::string> values;  // Name Prefix, Given Name, Middle Name, Family Name, Name Suffix
  };
  const row rows[] = {
      {"Mary Ann Jones", zx::PARSER_CHART, {"", "Mary", "Ann", "Jones", ""}},
      {"Dr. Mary Ann Jones", zx::PARSER_LR, {"Dr.", "Mary", "Ann", "Jones", ""}},
      {"Dr. Mary Ann Jones-Smith, Jr.", zx::PARSER_LR, {"Dr.", "Mary", "Ann", "Jones-Smith", "Jr."}},
  };
  for (const row& r : rows)
    for (int length : {2, 0, 1}) {
      ASSERT_EQ(zx_parse_opt_params_input_length_override_set(s, length), 0);
      s.get()->arena_kind = -1;
      const parsed p = parse(s, "Name", r.text);
      EXPECT_EQ(p.rc, 0) << r.text << " length " << length;
      EXPECT_EQ(p.values, r.values) << r.text << " length " << length;
      const int32_t expected =
          length == 2 ? r.automatic : static_cast<int32_t>(length == 0 ? zx::PARSER_CHART : zx::PARSER_LR);
      EXPECT_EQ(s.get()->arena_kind, expected) << r.text << " length " << length;
    }
  EXPECT_EQ(zx_parse_opt_params_input_length_override_remove(s), 0);
}

}  // namespace
