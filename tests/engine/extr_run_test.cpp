// The extraction run: the known-word pass over a small fixture, its
// failures, and the combination search against a brute-force search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/run/extract/extr_info.h"
#include "engine/run/extract/extr_run.h"
#include "support/alloc_count.h"
#include "support/hostile_content.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Session;
using zxtest::TempDir;

constexpr int L2 = 800001;
enum { STREET, CITY, STATE, ZIP };

// The extraction fixture locale (tests/kb/xtrac) installed in a temporary
// folder and loaded for editing.
class Kb {
 public:
  Kb() : s_(nullptr, true) {
    Session writer;
    install(writer, "l2.loc.xml", "locale/l2.loc");
    install(writer, "xtrac.gmr.xml", "grammar/xtrac.gmr");
    install(writer, "swap.gmr.xml", "grammar/swap.gmr");
    install(writer, "states.sch.xml", "scheme/states.sch");
    install(writer, "../regexlib/names.rgx.xml", "regexlib/names.rgx");
    install(writer, "../regexlib/morph_norm.rgx.xml", "regexlib/morph_norm.rgx");
    fs::create_directories(dir_.file("vocab"));
    EXPECT_EQ(zx_aaaaof(writer, 0, (src() + "xtrac.vcb.xml").c_str(), dir_.file("vocab/xtrac.vcb").c_str()), 0);
    EXPECT_EQ(zx_zem_path_set(s_, dir_.path().c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(s_, 13), 0);
    EXPECT_EQ(zx_lock_init(s_, &lock_), 0);
    // The fixture's invalid definitions make the load warn.
    EXPECT_GE(zx_zem_locale_load_edit(s_, L2, ZX_LOAD_ALL, lock_), 0);
  }
  ~Kb() {
    zx_zem_locale_unload_edit(s_, L2, lock_);
    zx_lock_free(s_, lock_);
  }
  zx_session_info_* s() const { return s_; }
  int index(const char* name) const {
    int i = -1;
    EXPECT_EQ(zx_extraction_defn_index_get_by_name(s_, name, &i), 0) << name;
    return i;
  }

 private:
  static std::string src() { return std::string(TARVEX_TEST_KB) + "/xtrac/"; }
  void install(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zxtest::encipher_fixture(writer, src() + from, dir_.file(to));
  }
  TempDir dir_;
  Session s_;
  zx_lock* lock_ = nullptr;
};

struct Outcome {
  int rc = 0;
  int count = 0;
  std::vector<std::string> values;
};

Outcome extract(zx_session_info_* s, const char* name, const char* text) {
  Outcome r;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  r.count = -1;
  r.rc = zx_extract(s, name, text, tokens.data(), &r.count);
  for (int k = 0; k < r.count; ++k) {
    EXPECT_EQ(tokens[k].key, k);
    r.values.push_back(tokens[k].value);
  }
  return r;
}

TEST(ExtractRun, KnownWordSchemesWithoutTheParser) {
  Kb kb;
  const int d = kb.index("NoParser");
  ASSERT_EQ(zx_extraction_defn_scheme_add(kb.s(), d, STATE, "states", 0), 0);
  ASSERT_EQ(zx_extraction_defn_separator_set(kb.s(), d, " + "), 0);
  struct Case {
    const char* text;
    const char* state;
  } cases[] = {
      {"", ""},
      {"nothing listed here", ""},
      {"Texas", "Texas"},
      {"from Texas Ohio", "Texas Ohio"},           // one run keeps its own separator
      {"Texas then ohio later", "Texas + ohio"},  // runs apart are joined by the definition's
      {"Texas Ohio and TEXAS", "Texas Ohio + TEXAS"},
  };
  for (const Case& c : cases) {
    const Outcome r = extract(kb.s(), "NoParser", c.text);
    ASSERT_EQ(r.rc, 0) << c.text;
    ASSERT_EQ(r.count, 4) << c.text;
    EXPECT_EQ(r.values[STATE], c.state) << c.text;
    EXPECT_EQ(r.values[STREET], "") << c.text;
    EXPECT_EQ(r.values[CITY], "") << c.text;
    EXPECT_EQ(r.values[ZIP], "") << c.text;
  }
}

// "Full": ADDR (Element, weight 10, at most one match) gives STREET to
// Street; CITY (Phrase, weight 5) gives CITY to City; the states scheme gives
// State.
TEST(ExtractRun, PatternsOverClusters) {
  Kb kb;
  struct Case {
    const char* text;
    std::vector<std::string> values;  // Street, City, State, Zip
  } cases[] = {
      // ADDR covers part of the cluster; Springfield is analysed again alone.
      {"12 Main St Springfield Texas", {"Main St", "Springfield", "Texas", ""}},
      // ADDR is spent after its first match: the second address is left to CITY.
      {"12 Main St Ohio 14 Elm Ave", {"Main St", "Elm", "Ohio", ""}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    const Outcome r = extract(kb.s(), "Full", c.text);
    ASSERT_EQ(r.rc, 0) << c.text;
    EXPECT_EQ(r.values, c.values) << c.text;
  }
}

// A pattern whose root has no rules takes the first word of its category;
// in Phrase mode only a one-word cluster.
TEST(ExtractRun, TerminalRootPatterns) {
  struct Case {
    int mode;
    const char* text;
    std::vector<std::string> values;
  } cases[] = {
      {ZX_EXTRACTION_PHRASE, "Ave", {"", "", "", "Ave"}},
      {ZX_EXTRACTION_PHRASE, "Ave Ave", {"", "", "", ""}},
      // The second word is a cluster of its own once the first is taken.
      {ZX_EXTRACTION_ELEMENT, "Ave Ave", {"", "", "", "Ave + Ave"}},
      {ZX_EXTRACTION_ELEMENT, "Elm Ave", {"", "Elm", "", "Ave"}},
  };
  for (const Case& c : cases) {
    Kb kb;
    const int d = kb.index("Full");
    int at = -1;
    ASSERT_EQ(zx_extraction_defn_pattern_add(kb.s(), d, "SUFFIX", "xtrac.gmr", c.mode, 100, 2147483647, &at), 0);
    ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_add(kb.s(), d, at, "SUFFIX", ZIP), 0);
    const Outcome r = extract(kb.s(), "Full", c.text);
    ASSERT_EQ(r.rc, 0) << c.text;
    EXPECT_EQ(r.values, c.values) << c.mode << " " << c.text;
  }
  // A word the normalization drops ("." becomes empty) shifts the analysed
  // words: each still hands its own chopped word to its token.
  {
    Kb kb;
    const int d = kb.index("Full");
    int at = -1;
    ASSERT_EQ(zx_extraction_defn_pattern_add(kb.s(), d, "SUFFIX", "xtrac.gmr", ZX_EXTRACTION_ELEMENT, 100, 9, &at), 0);
    ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_add(kb.s(), d, at, "SUFFIX", ZIP), 0);
    ASSERT_EQ(zx_extraction_defn_normalization_regexlib_add(kb.s(), d, "morph_norm.rgx"), 0);
    const Outcome r = extract(kb.s(), "Full", ". Elm Ave");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.values, (std::vector<std::string>{"", "Elm", "", "Ave"}));
  }
  // Without sought categories it fails once it meets a cluster.
  Kb kb;
  const int d = kb.index("Full");
  int at = -1;
  ASSERT_EQ(zx_extraction_defn_pattern_add(kb.s(), d, "SUFFIX", "xtrac.gmr", ZX_EXTRACTION_ELEMENT, 1, 5, &at), 0);
  EXPECT_EQ(extract(kb.s(), "Full", "Texas").rc, 0);  // no cluster
  const Outcome r = extract(kb.s(), "Full", "Springfield");
  EXPECT_EQ(r.rc, -1005);
  EXPECT_EQ(r.count, 0);
}

TEST(ExtractRun, InvalidDefinitionAndArguments) {
  Kb kb;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 7;
  EXPECT_EQ(zx_extract(kb.s(), "LowerYes", "Texas", tokens.data(), &count), -416);
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_LT(zx_extract(kb.s(), "NoSuchDefinition", "Texas", tokens.data(), &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_extract(kb.s(), "NoParser", nullptr, tokens.data(), &count), -7000);
  count = 7;
  EXPECT_LT(zx_extract_by_index(kb.s(), 9999, "Texas", tokens.data(), &count), 0);
  EXPECT_EQ(count, 0);
}

// A token value stops at 1024 bytes, cut on a character boundary.
TEST(ExtractRun, ValueCutAt1024Bytes) {
  std::string text;
  for (int k = 0; k < 64; ++k) text += "Texas x ";
  for (const std::string& separator : {std::string(31, '-'), std::string("\xc3\xa9") + std::string(28, '-')}) {
    Kb kb;
    const int d = kb.index("NoParser");
    ASSERT_EQ(zx_extraction_defn_scheme_add(kb.s(), d, STATE, "states", 0), 0);
    ASSERT_EQ(zx_extraction_defn_separator_set(kb.s(), d, separator.c_str()), 0);
    const Outcome r = extract(kb.s(), "NoParser", text.c_str());
    ASSERT_EQ(r.rc, 0);
    const std::string& v = r.values[STATE];
    EXPECT_LE(v.size(), 1024u);
    EXPECT_GE(v.size(), 1023u);
    EXPECT_EQ(v.compare(0, 5 + separator.size() + 5, "Texas" + separator + "Texas"), 0);
    // Ends on a whole character: no lead byte without its continuation.
    EXPECT_NE(static_cast<unsigned char>(v.back()), 0xc3);
  }
}

// Without a record a warm run takes nothing from the heap.
TEST(ExtractRun, WarmRunWithoutHeap) {
  Kb kb;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  const char* texts[] = {"12 Main St Springfield Texas", "12 Main St Ohio 14 Elm Ave", "Springfield", ""};
  for (const char* t : texts) ASSERT_EQ(zx_extract(kb.s(), "Full", t, tokens.data(), &count), 0);
  zxtest::AllocCounter counter;
  for (const char* t : texts) zx_extract(kb.s(), "Full", t, tokens.data(), &count);
  EXPECT_EQ(counter.count(), 0);
}

// The demonstration knowledge base: contact details out of a line of text.
TEST(ExtractRun, DemonstrationContact) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  struct Case {
    const char* text;
    std::vector<std::string> values;  // Name, Street Address, State, Postal Code, Phone, E-mail
  } cases[] = {
      {"Call Dr. Jane Q. Smith at (217) 555-0123 or jane.smith@example.com, 1600 N Main St, Springfield, IL 62701",
       {"Dr. Jane Q. Smith", "1600 N Main St", "IL", "62701", "(217)555-0123", "jane.smith@example.com"}},
      // Fields in another order; a state by name.
      {"write to bob.jones@example.org or 512-555-0199, John Jones, 42 Oak Ave Apt 7, Austin Texas 78701",
       {"John Jones", "42 Oak Ave Apt 7", "Texas", "78701", "512-555-0199", "bob.jones@example.org"}},
      // "or" is a filler word, not Oregon.
      {"email or call", {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const Outcome r = extract(s, "Contact", c.text);
    EXPECT_EQ(r.rc, 0) << c.text << " " << s.last_error_text();
    EXPECT_EQ(r.values, c.values) << c.text;
  }
}

// ---- the result record ----

struct Info {
  zx_extract_info* p = nullptr;
  Info() { EXPECT_EQ(zx_extract_info_init(&p), 0); }
  ~Info() { EXPECT_EQ(zx_extract_info_free(p), 0); }
};

std::string rule_text(zx_session_info_* s, zx_solution_rule* r) {
  char abbr[256] = {0};
  unsigned priority = 0, children = 0;
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(s, r, abbr), 0);
  EXPECT_EQ(zx_solution_rule_priority_get(s, r, &priority), 0);
  EXPECT_EQ(zx_solution_rule_child_rule_count_get(s, r, &children), 0);
  std::string out = "(" + std::string(abbr) + " " + std::to_string(priority);
  for (unsigned k = 0; k < children; ++k) {
    zx_solution_rule* c = nullptr;
    EXPECT_EQ(zx_solution_rule_child_rule_get(s, r, k, &c), 0);
    out += " " + rule_text(s, c);
    zx_solution_rule_free(s, c);
  }
  return out + ")";
}

// A run's status, tokens and record as text.
std::string rendered(zx_session_info_* s, const char* name, const std::string& text, zx_extract_info* info) {
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  std::string out = std::to_string(zx_extract_with_info(s, name, text.c_str(), tokens.data(), &count, info));
  for (int t = 0; t < count; ++t) out += std::string("|") + tokens[static_cast<size_t>(t)].value;
  if (!info) return out;
  int clusters = 0, patterns = 0;
  EXPECT_EQ(zx_extract_info_cluster_count_get(s, info, &clusters), 0);
  int d = -1;
  EXPECT_EQ(zx_extraction_defn_index_get_by_name(s, name, &d), 0);
  EXPECT_EQ(zx_extraction_defn_pattern_count_get(s, d, &patterns), 0);
  char t[ZX_EXTRACT_INFO_TEXT_SIZE];
  for (int q = 0; q < clusters; ++q) {
    int parent = 0, from = 0, to = 0;
    zx_extract_info_cluster_parent_index_get(s, info, q, &parent);
    zx_extract_info_cluster_start_pos_get(s, info, q, &from);
    zx_extract_info_cluster_end_pos_get(s, info, q, &to);
    EXPECT_EQ(zx_extract_info_cluster_string_get(s, info, q, t), 0);
    out += "\ncluster " + std::to_string(parent) + " " + std::to_string(from) + "-" + std::to_string(to) + " " + t;
    for (int p = 0; p < patterns; ++p) {
      int winner = 0, type = 0, start = 0, stop = 0, n = 0;
      zx_extract_info_pattern_winner_get(s, info, q, p, &winner);
      zx_extract_info_pattern_solution_type_get(s, info, q, p, &type);
      zx_extract_info_pattern_index_range_get(s, info, q, p, &start, &stop);
      t[0] = 0;
      zx_extract_info_pattern_matched_string_get(s, info, q, p, t);
      zx_extract_info_pattern_parse_solution_count_get(s, info, q, p, &n);
      out += "\n " + std::to_string(winner) + " " + std::to_string(type) + " " + std::to_string(start) + "-" +
             std::to_string(stop) + " [" + t + "]";
      for (int k = 0; k < n; ++k) {
        int score = 0;
        zx_extract_info_pattern_parse_solution_score_get(s, info, q, p, k, &score);
        out += " " + std::to_string(score);
      }
      zx_solution_rule* best = nullptr;
      if (zx_extract_info_pattern_best_parse_solution_rule_get(s, info, q, p, &best) == 0 && best) {
        out += " " + rule_text(s, best);
        zx_solution_rule_free(s, best);
      }
    }
  }
  return out;
}

// Spans the patterns' grammars rule out are not parsed, spans a pattern
// moved on from in a cluster are not parsed again in the clusters after
// (which overlap), and without a record clusters analysed again take the
// analysis before: every token and the whole record come out as when every
// span is parsed and every cluster analysed, with the chart and with the
// LR parser, and with each as the number of words picks it ("Automatic":
// a cluster shrinks from one to the other), on the demonstration "Contact"
// and on the fixture's "Full" (whose CITY pattern is a phrase).
TEST(ExtractRun, SkippedSpansChangeNothing) {
  const char* const words[] = {"Mary", "John", "Smith", "Jones", "Dr.", "Q.", "J.", "42", "1600", "N", "S",
                               "Main", "Oak", "Elm", "St", "Ave", "Street", "Apt", "7", "Springfield", "Texas",
                               "IL", "62701", "78701", "(217)555-0123", "512-555-0199", "a.b@example.com", "call",
                               "or", "at", "and", "thanks", "office", ",", "Garcia", "Lane", "Mr.", "Jr", "de", "la"};
  std::mt19937 rng(86);
  std::vector<std::string> lines;
  for (int i = 0; i < 150; ++i) {
    std::string l;
    for (int k = static_cast<int>(rng() % 24); k >= 0; --k) l += std::string(k ? " " : "") + words[rng() % std::size(words)];
    lines.push_back(l);
  }
  Info info;
  Session demo(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(demo, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << demo.last_error_text();
  Kb kb;
  struct side {
    zx_session_info_* s;
    const char* name;
  } sides[] = {{demo, "Contact"}, {kb.s(), "Full"}};
  int skipped_differ = 0;
  for (const side& d : sides) {
    zx::extract_workspace* ws = zx::extract_workspace_of(*d.s);
    ASSERT_NE(ws, nullptr);
    for (int length = 0; length <= 2; ++length) {
      ASSERT_EQ(zx_parse_opt_params_input_length_override_set(d.s, length), 0);
      for (const std::string& l : lines) {
        ws->skip_spans = false;
        const std::string all = rendered(d.s, d.name, l, info.p);
        ws->skip_spans = true;
        ASSERT_EQ(rendered(d.s, d.name, l, info.p), all) << d.name << " " << length << " " << l;
        // Without a record, clusters analysed again reuse the analysis before.
        const std::string plain = rendered(d.s, d.name, l, nullptr);
        ASSERT_EQ(all.substr(0, all.find('\n')), plain) << d.name << " " << length << " " << l;
        skipped_differ += all.find("cluster") != std::string::npos;
      }
    }
    ASSERT_EQ(zx_parse_opt_params_input_length_override_remove(d.s), 0);
  }
  EXPECT_GT(skipped_differ, 600);  // most lines have clusters to try
}

// Patterns that differ only in resource limit, levels or input length have
// parsers of their own, and each passes over only the spans its own parser
// moved on from: the same tokens and record as when every span is parsed,
// with a grammar ambiguous enough that the lower limit gives up on long
// spans (202) where the higher one parses them.
TEST(ExtractRun, SkippedSpansChangeNothingForPatternsThatDifferInTheirSettings) {
  Info info;
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  ASSERT_EQ(hostile::chain_grammar(s, "chain.gmr", 5, hostile::chain_shape::pairs), 0);
  std::vector<hostile::grammar_pattern> patterns;
  for (int limit : {2000, 50000})
    for (int length : {0, 1}) {
      patterns.push_back({"chain.gmr", "C0", "W", 5, length, limit});
      for (int levels : {5, 10}) patterns.push_back({"names.gmr", "NAME", "SUFFIX", levels, length, limit});
    }
  int d = -1;
  ASSERT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
  ASSERT_EQ(hostile::extract_patterns_add(s, d, patterns), 0) << s.last_error_text();
  const char* const words[] = {"Mary", "John", "Smith", "Jones", "Dr.", "J.", "42", "Main", "Elm",
                               "St",   "Ave",  "Apt",   "7",     "IL",  ",",  "Garcia", "Lane"};
  std::mt19937 rng(119);
  zx::extract_workspace* ws = zx::extract_workspace_of(*s.get());
  ASSERT_NE(ws, nullptr);
  for (int i = 0; i < 40; ++i) {
    std::string l;
    for (int k = 6 + static_cast<int>(rng() % 8); k >= 0; --k)
      l += std::string(k ? " " : "") + words[rng() % std::size(words)];
    // Neither run comes near the call's parse steps (4102 would cut the
    // run that parses more short).
    zx_errors_clear(s);
    ws->skip_spans = false;
    const std::string all = rendered(s, "Contact", l, info.p);
    ASSERT_EQ(s.error_count(), 0) << s.last_error_text();
    ws->skip_spans = true;
    ASSERT_EQ(rendered(s, "Contact", l, info.p), all) << l;
    ASSERT_EQ(s.error_count(), 0) << s.last_error_text();
  }
}

// n by reference: read after the call that fills it.
int count_of(int rc, const int& n) { return rc == 0 ? n : rc; }

std::string cluster_text(zx_session_info_* s, zx_extract_info* info, int q) {
  char t[ZX_EXTRACT_INFO_TEXT_SIZE];
  EXPECT_EQ(zx_extract_info_cluster_string_get(s, info, q, t), 0);
  return t;
}

TEST(ExtractInfo, OneRecordedRun) {
  Kb kb;
  zx_session_info_* s = kb.s();
  const int d = kb.index("Full");
  ASSERT_EQ(zx_extraction_defn_preprocessing_regexlib_add(s, d, "morph_norm.rgx"), 0);
  Info info;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  // A record given to a run is emptied first.
  ASSERT_EQ(zx_extract_with_info(s, "Full", "Ohio 1 2 3 Elm", tokens.data(), &count, info.p), 0);
  ASSERT_EQ(zx_extract_with_info(s, "Full", "12 Main St Springfield Texas.", tokens.data(), &count, info.p), 0);
  EXPECT_STREQ(tokens[STREET].value, "Main St");
  EXPECT_STREQ(tokens[CITY].value, "Springfield");
  EXPECT_STREQ(tokens[STATE].value, "Texas");

  int n = -1, flag = -1;
  char text[ZX_EXTRACT_INFO_TEXT_SIZE];
  EXPECT_EQ(count_of(zx_extract_info_preproc_rgx_count_get(s, info.p, &n), n), 1);
  EXPECT_EQ(zx_extract_info_any_preprocessing_regexlib_matched_get(s, info.p, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_extract_info_preprocessed_info_get(s, info.p, 0, text, &flag), 0);
  EXPECT_STREQ(text, "12 Main St Springfield Texas");
  EXPECT_EQ(zx_extract_info_preprocessed_info_get(s, info.p, 1, text, &flag), -2001);

  EXPECT_EQ(count_of(zx_extract_info_chopped_word_list_count_get(s, info.p, &n), n), 5);
  EXPECT_EQ(zx_extract_info_chopped_word_get(s, info.p, 3, text), 0);
  EXPECT_STREQ(text, "Springfield");
  EXPECT_EQ(zx_extract_info_chopped_word_get(s, info.p, 5, text), -2001);

  // One known word; j at the matched count is out of range however many
  // words were chopped.
  int scheme = -1, chopped = -1, token = -1;
  EXPECT_EQ(count_of(zx_extract_info_known_word_count_get(s, info.p, &n), n), 1);
  EXPECT_EQ(zx_extract_info_known_word_info_get(s, info.p, 0, text, &scheme, &chopped, &token), 0);
  EXPECT_STREQ(text, "states");
  EXPECT_EQ(scheme, 0);
  EXPECT_EQ(chopped, 4);
  EXPECT_EQ(token, STATE);
  EXPECT_EQ(zx_extract_info_known_word_info_get(s, info.p, 1, text, &scheme, &chopped, &token), -2001);

  // The address covers part of the first cluster; Springfield is analysed
  // again as a cluster nested in it.  Patterns: 0 ADDR (at most one match),
  // 1 CITY.
  struct ClusterRow {
    int start, end, parent;
    const char* text;
    int words;  // analysed
  } clusters[] = {{0, 3, -1, "12 Main St Springfield", 4}, {3, 3, 0, "Springfield", 1}};
  ASSERT_EQ(count_of(zx_extract_info_cluster_count_get(s, info.p, &n), n), 2);
  for (int q = 0; q < 2; ++q) {
    const ClusterRow& c = clusters[q];
    int v = -9;
    EXPECT_EQ(zx_extract_info_cluster_start_pos_get(s, info.p, q, &v), 0);
    EXPECT_EQ(v, c.start);
    EXPECT_EQ(zx_extract_info_cluster_end_pos_get(s, info.p, q, &v), 0);
    EXPECT_EQ(v, c.end);
    EXPECT_EQ(zx_extract_info_cluster_parent_index_get(s, info.p, q, &v), 0);
    EXPECT_EQ(v, c.parent);
    EXPECT_EQ(cluster_text(s, info.p, q), c.text);
    zx_morph_analyzer_info* morph = nullptr;
    ASSERT_EQ(zx_extract_info_morph_analyzer_info_get(s, info.p, q, &morph), 0);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(count_of(zx_morph_analyzer_info_analyzed_word_list_count_get(s, morph, &v), v), c.words);
  }
  zx_morph_analyzer_info* morph = nullptr;
  EXPECT_EQ(zx_extract_info_morph_analyzer_info_get(s, info.p, 2, &morph), -2001);
  EXPECT_EQ(cluster_text(s, info.p, 0), "12 Main St Springfield");

  struct ResultRow {
    int q, p, winner, type, start, stop;
    const char* matched;
  } results[] = {
      {0, 0, 1, 1, 1, 2, "12 Main St"},   // STREET within the cluster
      {0, 1, 0, 1, 1, 1, "Main"},         // CITY found, not chosen
      {1, 0, 0, 0, 0, 0, ""},             // spent: not tried
      {1, 1, 1, 1, 0, 0, "Springfield"},
  };
  for (const ResultRow& r : results) {
    int winner = -1, type = -1, start = -1, stop = -1;
    EXPECT_EQ(zx_extract_info_pattern_winner_get(s, info.p, r.q, r.p, &winner), 0);
    EXPECT_EQ(zx_extract_info_pattern_solution_type_get(s, info.p, r.q, r.p, &type), 0);
    EXPECT_EQ(zx_extract_info_pattern_index_range_get(s, info.p, r.q, r.p, &start, &stop), 0);
    EXPECT_EQ(zx_extract_info_pattern_matched_string_get(s, info.p, r.q, r.p, text), 0);
    EXPECT_EQ((std::vector<int>{winner, type, start, stop}), (std::vector<int>{r.winner, r.type, r.start, r.stop}))
        << r.q << "/" << r.p;
    EXPECT_STREQ(text, r.matched) << r.q << "/" << r.p;
  }
  EXPECT_EQ(zx_extract_info_pattern_winner_get(s, info.p, 0, 2, &n), -2001);

  // Solutions of the winning address: scores, handles, the words a rule covers.
  ASSERT_EQ(zx_extract_info_pattern_parse_solution_count_get(s, info.p, 0, 0, &n), 0);
  ASSERT_GE(n, 1);
  int score = 0;
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_score_get(s, info.p, 0, 0, 0, &score), 0);
  EXPECT_GT(score, 0);
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_score_get(s, info.p, 0, 0, n, &score), -2001);
  zx_solution_rule* rule = nullptr;
  ASSERT_EQ(zx_extract_info_pattern_best_parse_solution_rule_get(s, info.p, 0, 0, &rule), 0);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_rule_string_get(s, info.p, 0, rule, text), 0);
  EXPECT_STREQ(text, "12 Main St");
  EXPECT_EQ(zx_solution_rule_free(s, rule), 0);
  zx_solution_rule* first = nullptr;
  ASSERT_EQ(zx_extract_info_pattern_parse_solution_rule_get(s, info.p, 0, 0, 0, &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_rule_get(s, info.p, 0, 0, n, &rule), -2001);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(zx_solution_rule_free(s, first), 0);

  // A result that found nothing holds no parse solutions.
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_count_get(s, info.p, 1, 0, &n), -7001);
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_score_get(s, info.p, 1, 0, 0, &score), -7001);
  EXPECT_EQ(zx_extract_info_pattern_best_parse_solution_rule_get(s, info.p, 1, 0, &rule), -7001);
  EXPECT_EQ(rule, nullptr);

  // Null arguments.
  EXPECT_EQ(zx_extract_info_cluster_count_get(nullptr, info.p, &n), -101);
  EXPECT_EQ(zx_extract_info_cluster_count_get(s, nullptr, &n), -7000);
  EXPECT_EQ(zx_extract_info_known_word_info_get(s, info.p, 0, text, &scheme, nullptr, &token), -7000);
  EXPECT_EQ(zx_extract_info_init(nullptr), -7000);
  EXPECT_EQ(zx_extract_info_free(nullptr), 0);
}

// A handle outlives nothing but may be freed after its record.
// A record given to run after run keeps what earlier runs left in it for
// reuse: every run, with more clusters than the run before or fewer, reads
// as it does in a record of its own.
TEST(ExtractInfo, ReusedRecordReadsAsAFreshOne) {
  Kb kb;
  zx_session_info_* s = kb.s();
  const char* const texts[] = {
      "12 Main St Springfield Texas. call Ohio 1 2 3 Elm", "Ohio", "1600 N Oak Ave 7 Springfield and 42 Elm St",
      "", "12 Main St", "Texas 12 Main St Springfield Ohio 42 Elm",
  };
  Info reused;
  for (const char* text : texts) {
    Info fresh;
    EXPECT_EQ(rendered(s, "Full", text, reused.p), rendered(s, "Full", text, fresh.p)) << text;
  }
}

// A record given again keeps its room: once warm, runs that fill it take
// nothing from the heap, on the demonstration definition whose
// preprocessing texts and clusters are longer than a short string holds.
TEST(ExtractInfo, ReusedRecordWarmRunWithoutHeap) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  const char* const texts[] = {
      "Call Dr. Jane Q. Smith at (217) 555-0123 or jane.smith@example.com, 1600 N Main St, Springfield, IL 62701",
      "write to bob.jones@example.org or 512-555-0199, John Jones, 42 Oak Ave Apt 7, Austin Texas 78701",
      "email or call",
  };
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  Info info;
  for (int pass = 0; pass < 2; ++pass)
    for (const char* t : texts) ASSERT_EQ(zx_extract_with_info(s, "Contact", t, tokens.data(), &count, info.p), 0);
  zxtest::AllocCounter counter;
  for (const char* t : texts) zx_extract_with_info(s, "Contact", t, tokens.data(), &count, info.p);
  EXPECT_EQ(counter.count(), 0);
}

TEST(ExtractInfo, RuleHandleFreedAfterTheRecord) {
  Kb kb;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  zx_extract_info* info = nullptr;
  ASSERT_EQ(zx_extract_info_init(&info), 0);
  ASSERT_EQ(zx_extract_with_info(kb.s(), "Full", "12 Main St", tokens.data(), &count, info), 0);
  zx_solution_rule* rule = nullptr;
  ASSERT_EQ(zx_extract_info_pattern_best_parse_solution_rule_get(kb.s(), info, 0, 0, &rule), 0);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(zx_extract_info_free(info), 0);
  EXPECT_EQ(zx_solution_rule_free(kb.s(), rule), 0);
}

// Clusters: 40 words no pattern takes form a first cluster of 32; a failing
// run leaves the count 0 and what it recorded readable.
TEST(ExtractInfo, ClusterBounds) {
  Kb kb;
  zx_session_info_* s = kb.s();
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += std::to_string(k) + " ";
  Info info;
  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0, n = 0, v = 0;
  ASSERT_EQ(zx_extract_with_info(s, "Full", forty.c_str(), tokens.data(), &count, info.p), 0);
  ASSERT_EQ(count_of(zx_extract_info_cluster_count_get(s, info.p, &n), n), 2);
  EXPECT_EQ(zx_extract_info_cluster_end_pos_get(s, info.p, 0, &v), 0);
  EXPECT_EQ(v, 31);
  EXPECT_EQ(zx_extract_info_cluster_start_pos_get(s, info.p, 1, &v), 0);
  EXPECT_EQ(v, 32);
  EXPECT_EQ(zx_extract_info_cluster_parent_index_get(s, info.p, 1, &v), 0);
  EXPECT_EQ(v, -1);

  const int d = kb.index("Full");
  int at = -1;
  ASSERT_EQ(zx_extraction_defn_pattern_add(s, d, "SUFFIX", "xtrac.gmr", ZX_EXTRACTION_ELEMENT, 1, 5, &at), 0);
  count = 7;
  EXPECT_EQ(zx_extract_by_index_with_info(s, d, "Springfield", tokens.data(), &count, info.p), -1005);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(count_of(zx_extract_info_cluster_count_get(s, info.p, &n), n), 1);
}

// A type-1 result without solutions (the run never makes one) answers the
// best rule with a null handle.
TEST(ExtractInfo, BestRuleOfAParseResultWithoutSolutions) {
  Session s;
  Info info;
  zx::extract_cluster* c = nullptr;
  ASSERT_EQ(zx::extract_info_cluster_add(*info.p, 0, 0, "x", 1, &c), 0);
  c->results[0].type = zx::EXTRACT_FOUND_PARSE;
  zx_solution_rule* rule = reinterpret_cast<zx_solution_rule*>(&c);
  EXPECT_EQ(zx_extract_info_pattern_best_parse_solution_rule_get(s, info.p, 0, 0, &rule), 0);
  EXPECT_EQ(rule, nullptr);
  int n = -1;
  EXPECT_EQ(zx_extract_info_pattern_parse_solution_count_get(s, info.p, 0, 0, &n), 0);
  EXPECT_EQ(n, 0);
}

// ---- the combination search ----

struct Brute {
  int64_t best = INT64_MIN;
  std::vector<int32_t> set;
};

bool disjoint(const zx::extract_match& a, const zx::extract_match& b) { return a.last < b.first || b.last < a.first; }

// Every set of pairwise disjoint matches that no other match can join.
void brute(const std::vector<zx::extract_match>& m, size_t at, std::vector<int32_t>& cur, Brute& out) {
  if (at == m.size()) {
    for (size_t j = 0; j < m.size(); ++j) {
      if (std::find(cur.begin(), cur.end(), static_cast<int32_t>(j)) != cur.end()) continue;
      bool free = true;
      for (int32_t c : cur) free = free && disjoint(m[j], m[static_cast<size_t>(c)]);
      if (free) return;  // not maximal
    }
    int64_t total = 0;
    for (int32_t c : cur) total += m[static_cast<size_t>(c)].score;
    std::vector<int32_t> patterns;
    for (int32_t c : cur) patterns.push_back(m[static_cast<size_t>(c)].pattern);
    std::sort(patterns.begin(), patterns.end());
    if (total > out.best || (total == out.best && patterns < out.set)) {
      out.best = total;
      out.set = patterns;
    }
    return;
  }
  brute(m, at + 1, cur, out);
  bool fits = true;
  for (int32_t c : cur) fits = fits && disjoint(m[at], m[static_cast<size_t>(c)]);
  if (fits) {
    cur.push_back(static_cast<int32_t>(at));
    brute(m, at + 1, cur, out);
    cur.pop_back();
  }
}

TEST(ExtractCombination, SameBestTotalAsEveryMaximalSet) {
  std::mt19937 rng(40);
  std::vector<int64_t> dp;
  std::vector<int32_t> next, chosen;
  for (int round = 0; round < 2000; ++round) {
    const int32_t m = 1 + static_cast<int32_t>(rng() % 12);
    const size_t n = 1 + rng() % 12;
    std::vector<zx::extract_match> matches(n);
    for (size_t k = 0; k < n; ++k) {
      const int32_t a = static_cast<int32_t>(rng() % static_cast<uint32_t>(m));
      const int32_t b = static_cast<int32_t>(rng() % static_cast<uint32_t>(m));
      matches[k].first = std::min(a, b);
      matches[k].last = std::max(a, b);
      matches[k].pattern = static_cast<int32_t>(k);
      // Few distinct scores, so that ties are common.
      matches[k].score = static_cast<int64_t>(rng() % 7) - 3;
    }
    Brute b;
    std::vector<int32_t> cur;
    brute(matches, 0, cur, b);
    const int64_t got = zx::extract_best_combination(matches, m, chosen, dp, next);
    ASSERT_EQ(got, b.best) << "round " << round;
    // The chosen set is maximal, disjoint and adds up to the total.
    int64_t total = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
      total += matches[static_cast<size_t>(chosen[i])].score;
      for (size_t j = i + 1; j < chosen.size(); ++j)
        ASSERT_TRUE(disjoint(matches[static_cast<size_t>(chosen[i])], matches[static_cast<size_t>(chosen[j])]));
    }
    ASSERT_EQ(total, got);
    std::vector<int32_t> patterns;
    for (int32_t c : chosen) patterns.push_back(matches[static_cast<size_t>(c)].pattern);
    std::sort(patterns.begin(), patterns.end());
    ASSERT_EQ(patterns, b.set) << "round " << round;  // the tie-break
  }
}

}  // namespace
