// Parse result records: what one run records, the accessors' checks, a
// record that outlives later parses, and the runs that fill one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;
using strings = std::vector<std::string>;

constexpr int L2 = 800001;

// A session on tests/kb/parse/records.loc.xml (locale L2): Traced
// preprocesses with dash_space.rgx (a dash becomes a blank) and
// no_digits.rgx (digits go) and normalizes with morph_norm.rgx (a trailing
// full stop goes); Plain does neither; Ambiguous gives every bracketing of
// X words.  Grammar and vocabulary as in pars_run_test.cpp, with NIL (G)
// and NADA (F) of likelihood 0.
class RecordsKb {
 public:
  RecordsKb()
      : kb_(L2, {{"parse/records.loc.xml", "locale/l2.loc"}, {"parse/people.gmr.xml", "people.gmr"}},
            vault_.path() + ";" + TARVEX_TEST_KB + "/parse;" + TARVEX_TEST_KB + "/regexlib", false) {}
  zx_session_info_* s() const { return kb_.s(); }
  int load_rc() const { return kb_.load_rc(); }

 private:
  static bool vault_write(const TempDir& dir) {
    Session writer;
    const std::string src = std::string(TARVEX_TEST_KB) + "/parse/people.vcb.xml";
    EXPECT_EQ(zx_aaaaof(writer, 0, src.c_str(), dir.file("people.vcb").c_str()), 0);
    return true;
  }
  TempDir vault_;
  bool vault_written_ = vault_write(vault_);
  zxtest::LocaleKb kb_;
};

RecordsKb& kb() {
  static RecordsKb k;
  return k;
}

// An owned record.
struct Record {
  zx_parse_info* p = nullptr;
  Record() { EXPECT_EQ(zx_aaaahb(&p), 0); }
  ~Record() { EXPECT_EQ(zx_aaaahf(p), 0); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

int run(zx_session_info_* s, const char* defn, const std::string& text, zx_parse_info* info) {
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  return zx_aaaahd(s, defn, text.c_str(), tokens, &count, info);
}

// Everything a record answers, read through its accessors.
struct trace {
  int abandoned = -1;
  int any_matched = -1;
  std::vector<std::pair<std::string, int>> preprocessed;  // until -2001
  strings chopped;
  std::vector<int> scores;
  int best = -1;
  std::string best_text;  // the words the best solution's top rule covers
  strings token_names;
};

trace read(zx_session_info_* s, zx_parse_info* info) {
  trace t;
  EXPECT_EQ(zx_parse_info_abandoned_flag_get(s, info, &t.abandoned), 0);
  EXPECT_EQ(zx_parse_info_any_preprocessing_regexlib_matched_get(s, info, &t.any_matched), 0);
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  for (int k = 0;; ++k) {
    int matched = -1;
    const int rc = zx_parse_info_preprocessed_info_get(s, info, k, text, &matched);
    if (rc == -2001) break;
    EXPECT_EQ(rc, 0);
    t.preprocessed.emplace_back(text, matched);
  }
  int count = -1;
  EXPECT_EQ(zx_aaaahh(info, &count), 0);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(zx_aaaahi(s, info, i, text), 0);
    t.chopped.emplace_back(text);
  }
  EXPECT_EQ(zx_aaaahi(s, info, count, text), -2001);
  EXPECT_EQ(zx_aaaahp(info, &count), 0);
  for (int i = 0; i < count; ++i) {
    int score = -1;
    EXPECT_EQ(zx_aaaahq(s, info, i, &score), 0);
    t.scores.push_back(score);
  }
  EXPECT_EQ(zx_aaaahs(s, info, &t.best), 0);
  zx_solution_rule* rule = nullptr;
  EXPECT_EQ(zx_aaaaht(s, info, &rule), 0);
  if (rule) {
    EXPECT_EQ(zx_aaaahw(s, info, rule, text), 0);
    t.best_text = text;
    EXPECT_EQ(zx_solution_rule_free(s, rule), 0);
  }
  for (int i = 0;; ++i) {
    const int rc = zx_aaaaic(s, info, i, text);
    if (rc == -2001) break;
    EXPECT_EQ(rc, 0);
    t.token_names.emplace_back(text);
  }
  return t;
}

TEST(ParseInfo, WhatOneRunRecords) {
  ASSERT_EQ(kb().load_rc(), 0) << zxtest::listed_errors(kb().s()).back().second;
  zx_session_info_* s = kb().s();
  const strings person{"Given", "Middle", "Family", "Other"};
  std::string x40 = "x";
  for (int i = 1; i < 40; ++i) x40 += " x";
  struct row {
    const char* what;
    const char* defn;
    std::string text;
    int levels;  // scoring levels override, 0 none
    int rc;
    int abandoned;
    int any_matched;
    std::vector<std::pair<std::string, int>> preprocessed;
    strings chopped;
    std::vector<int> scores;
    int best;
    std::string best_text;
    strings token_names;
  };
  const row rows[] = {
      // 10 x 270 for the words, 1369 for the levels (700, 900, then 500 at
      // each level below the words); the rule covers the separators that
      // lay around the removed word.
      {"preprocessed and chopped, not normalized", "Traced", "mr-ann . smith", 0, 0, 0, 1,
       {{"mr ann . smith", 1}, {"mr ann . smith", 0}}, {"mr", "ann", ".", "smith"}, {4069}, 4069, "mr ann  smith",
       person},
      {"without preprocessing: k 0 empty, k 1 -2001", "Plain", "ann smith", 0, 0, 0, 0, {{"", 0}},
       {"ann", "smith"}, {3289}, 3289, "ann smith", person},
      // Words of likelihood 0; at 5 levels 5 x 10 x -60 + 3 x 500 + 2 x 500 + 500 = 0.
      {"solutions that all score 0: counted, no best", "Zero", "NIL NADA", 5, 0, 0, 0, {{"", 0}},
       {"NIL", "NADA"}, {0}, 0, "", {"First", "Second"}},
      {"abandoned", "Ambiguous", x40, 0, 202, 1, 0, {{"", 0}}, strings(40, "x"), {}, 0, "", {"First", "Second"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.levels) {
      ASSERT_EQ(zx_parse_opt_params_scoring_levels_override_set(s, r.levels), 0);
    }
    Record info;
    EXPECT_EQ(run(s, r.defn, r.text, info.p), r.rc);
    zx_parse_opt_params_scoring_levels_override_remove(s);
    const trace t = read(s, info.p);
    EXPECT_EQ(t.abandoned, r.abandoned);
    EXPECT_EQ(t.any_matched, r.any_matched);
    EXPECT_EQ(t.preprocessed, r.preprocessed);
    EXPECT_EQ(t.chopped, r.chopped);
    if (r.rc != 202) {
      EXPECT_EQ(t.scores, r.scores);
    }
    EXPECT_EQ(t.best, r.best);
    EXPECT_EQ(t.best_text, r.best_text);
    EXPECT_EQ(t.token_names, r.token_names);
  }
}

// The solutions' rule trees through handles, and the words each rule covers.
TEST(ParseInfo, RuleHandlesWalkTheSolutions) {
  zx_session_info_* s = kb().s();
  Record info;
  ASSERT_EQ(run(s, "Traced", "mr-ann . smith", info.p), 0);
  zx_solution_rule* top = nullptr;
  ASSERT_EQ(zx_aaaahr(s, info.p, 0, &top), 0);
  ASSERT_NE(top, nullptr);
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(s, top, text), 0);
  EXPECT_STREQ(text, "P");
  unsigned children = 0;
  EXPECT_EQ(zx_solution_rule_child_rule_count_get(s, top, &children), 0);
  ASSERT_EQ(children, 3u);
  strings covered;
  for (unsigned k = 0; k < children; ++k) {
    zx_solution_rule* child = nullptr;
    ASSERT_EQ(zx_solution_rule_child_rule_get(s, top, k, &child), 0);
    EXPECT_EQ(zx_aaaahw(s, info.p, child, text), 0);
    covered.emplace_back(text);
    zx_solution_rule_free(s, child);
  }
  EXPECT_EQ(covered, (strings{"mr", "ann", "smith"}));
  zx_solution_rule* none = top;
  EXPECT_EQ(zx_aaaahr(s, info.p, 1, &none), -2001);
  EXPECT_EQ(none, nullptr);
  zx_solution_rule_free(s, top);
}

// Null records read as empty where the accessor checks nothing; the others
// check the session, then the record and their outputs by name.
TEST(ParseInfo, AccessorChecks) {
  zx_session_info_* s = kb().s();
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  std::strcpy(text, "old");
  int n = 7;
  EXPECT_EQ(zx_aaaahg(s, nullptr, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_parse_info_abandoned_flag_get(s, nullptr, &n), 0);
  EXPECT_EQ(n, 0);
  n = 7;
  EXPECT_EQ(zx_aaaahh(nullptr, &n), 0);
  EXPECT_EQ(n, 0);
  n = 7;
  EXPECT_EQ(zx_aaaahp(nullptr, &n), 0);
  EXPECT_EQ(n, 0);
  std::strcpy(text, "old");
  EXPECT_EQ(zx_aaaahi(s, nullptr, 3, text), 0);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "old");
  EXPECT_EQ(zx_aaaaic(s, nullptr, 0, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_aaaahh(nullptr, nullptr), -7000);
  EXPECT_EQ(zx_aaaahf(nullptr), 0);
  EXPECT_EQ(zx_aaaahb(nullptr), -7000);

  Record info;
  zx_solution_rule* rule = nullptr;
  zx_morph_analyzer_info* morph = nullptr;
  EXPECT_EQ(zx_parse_info_any_preprocessing_regexlib_matched_get(nullptr, info.p, &n), -101);
  struct row {
    const char* name;
    int rc;
  };
  const row rows[] = {
      {"parse_info", zx_parse_info_any_preprocessing_regexlib_matched_get(s, nullptr, &n)},
      {"matched", zx_parse_info_any_preprocessing_regexlib_matched_get(s, info.p, nullptr)},
      {"preprocessed_string", zx_parse_info_preprocessed_info_get(s, info.p, 0, nullptr, &n)},
      {"matched", zx_parse_info_preprocessed_info_get(s, info.p, 0, text, nullptr)},
      {"morph_info", zx_parse_info_morph_analyzer_info_get(s, info.p, nullptr)},
      {"parse_info", zx_parse_info_morph_analyzer_info_get(s, nullptr, &morph)},
      {"score", zx_aaaahq(s, info.p, 0, nullptr)},
      {"rule", zx_aaaahr(s, info.p, 0, nullptr)},
      {"score", zx_aaaahs(s, info.p, nullptr)},
      {"parse_info", zx_aaaaht(s, nullptr, &rule)},
      {"rule", zx_aaaahw(s, info.p, nullptr, text)},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.rc, -7000) << r.name;
  }
  // Each was recorded under its name; the last one here stands for all.
  EXPECT_EQ(zx_aaaahw(s, info.p, rule, nullptr), -7000);
  EXPECT_EQ(zxtest::listed_errors(s).back().second, "'rule' is null.");

  // A new record answers empty: no words, no solutions, its own word-analysis record.
  EXPECT_EQ(zx_parse_info_morph_analyzer_info_get(s, info.p, &morph), 0);
  EXPECT_NE(morph, nullptr);
  EXPECT_EQ(zx_aaaahq(s, info.p, 0, &n), -2001);
  EXPECT_EQ(zx_aaaaht(s, info.p, &rule), 0);
  EXPECT_EQ(rule, nullptr);
}

// A record keeps its own results through later parses of the session (other
// definitions and inputs, with and without records), and its handles may be
// freed after it.
TEST(ParseInfo, ARecordOutlivesLaterParses) {
  zx_session_info_* s = kb().s();
  zx_parse_info* info = nullptr;
  ASSERT_EQ(zx_aaaahb(&info), 0);
  ASSERT_EQ(run(s, "Traced", "mr-ann . smith", info), 0);
  const trace before = read(s, info);
  zx_solution_rule* best = nullptr;
  ASSERT_EQ(zx_aaaaht(s, info, &best), 0);
  zx_morph_analyzer_info* morph = nullptr;
  ASSERT_EQ(zx_parse_info_morph_analyzer_info_get(s, info, &morph), 0);
  Record lr;  // the LR parser's solutions
  ASSERT_EQ(zx_parse_opt_params_input_length_override_set(s, 1), 0);
  ASSERT_EQ(run(s, "Ambiguous", "x x x x", lr.p), 0);
  const trace lr_before = read(s, lr.p);
  ASSERT_FALSE(lr_before.scores.empty());

  {
    Record other;
    EXPECT_EQ(run(s, "Plain", "ann q smith", other.p), 0);
    std::string x20 = "x";
    for (int i = 1; i < 20; ++i) x20 += " x";
    EXPECT_GE(run(s, "Ambiguous", x20, nullptr), 0);
    EXPECT_EQ(run(s, "Ambiguous", "x x x x x", nullptr), 0);
    EXPECT_EQ(zx_parse_opt_params_input_length_override_remove(s), 0);
    zx_token_ tokens[ZX_TOKENS_MAX];
    int count = 0;
    EXPECT_EQ(zx_parse(s, "Traced", "bea jones", tokens, &count), 0);
  }

  const trace lr_after = read(s, lr.p);
  EXPECT_EQ(lr_after.scores, lr_before.scores);
  EXPECT_EQ(lr_after.best_text, "x x x x");
  const trace after = read(s, info);
  EXPECT_EQ(after.chopped, before.chopped);
  EXPECT_EQ(after.scores, before.scores);
  EXPECT_EQ(after.best_text, before.best_text);
  EXPECT_EQ(after.preprocessed, before.preprocessed);
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(s, best, text), 0);
  EXPECT_STREQ(text, "P");
  int count = -1;
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_list_count_get(s, morph, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_cat_abbr_get(s, morph, 3, 0, text), 0);
  EXPECT_STREQ(text, "F");

  // A second run into the record replaces what it held.
  ASSERT_EQ(run(s, "Plain", "ann smith", info), 0);
  EXPECT_EQ(read(s, info).chopped, (strings{"ann", "smith"}));
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_list_count_get(s, morph, &count), 0);
  EXPECT_EQ(count, 2);

  EXPECT_EQ(zx_aaaahf(info), 0);
  EXPECT_EQ(zx_solution_rule_free(s, best), 0);  // after its record
}

// A record and its handles outlive the session and knowledge base they came
// from: counts still answer, a handle says its parser is gone (-1200), and
// both free cleanly (ASan).
TEST(ParseInfo, ARecordOutlivesItsSession) {
  zx_parse_info* info = nullptr;
  ASSERT_EQ(zx_aaaahb(&info), 0);
  zx_solution_rule* best = nullptr;
  {
    RecordsKb own;
    ASSERT_EQ(run(own.s(), "Traced", "mr-ann . smith", info), 0);
    ASSERT_EQ(zx_aaaaht(own.s(), info, &best), 0);
  }
  int n = -1;
  EXPECT_EQ(zx_aaaahh(info, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(zx_aaaahp(info, &n), 0);
  EXPECT_EQ(n, 1);
  char text[ZX_PARSE_INFO_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(kb().s(), best, text), -1200);
  EXPECT_EQ(zx_aaaahf(info), 0);
  EXPECT_EQ(zx_solution_rule_free(kb().s(), best), 0);
}

// The three runs that fill a record: by index, by name (surfaced only, 0 for
// any positive status), by name (every definition, full status).
TEST(ParseInfo, RunsWithARecord) {
  zx_session_info_* s = kb().s();
  Record info;
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  EXPECT_EQ(zx_aaaahc(s, "Plain", "zed", tokens, &count, info.p), 0);
  EXPECT_EQ(zx_aaaahd(s, "Plain", "zed", tokens, &count, info.p), 201);
  EXPECT_EQ(count, 4);
  EXPECT_LT(zx_aaaahc(s, "Nobody", "zed", tokens, &count, info.p), 0);
  int n = -1;
  EXPECT_EQ(zx_aaaahh(info.p, &n), 0);
  EXPECT_EQ(n, 0);  // a failed run leaves nothing of the one before
  int index = -1;
  ASSERT_EQ(zx_parse_defn_index_get_by_name(s, "Plain", &index), 0);
  ASSERT_GE(index, 0);
  EXPECT_EQ(zx_aaaahe(s, index, "ann smith", tokens, &count, info.p), 0);
  EXPECT_STREQ(tokens[2].value, "smith");
  EXPECT_EQ(zx_aaaahh(info.p, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_aaaahe(s, index, "ann smith", tokens, &count, nullptr), 0);
  EXPECT_EQ(zx_aaaahe(nullptr, index, "ann smith", tokens, &count, info.p), -101);
  EXPECT_EQ(zx_aaaahd(s, "Plain", nullptr, tokens, &count, info.p), -7000);
}

// A failure at any step of a recorded run comes back as -1001; the record
// is then freed (or reused) without a leak (ASan), and the next run records
// in full.
TEST(ParseInfo, AllocationFailureAtEachStep) {
  zx_session_info_* s = kb().s();
  Record info;
  int failures = 0;
  for (int n = 1;; ++n) {
    Record fresh;
    zx_parse_info* into = n % 2 ? info.p : fresh.p;  // a reused record and a new one
    zx::fault_arm(n);
    const int rc = run(s, "Traced", "mr-ann . smith 42", into);
    const bool more = zx::fault_steps_seen() >= n;
    zx::fault_disarm();
    if (rc != 0) {
      EXPECT_EQ(rc, -1001) << n;
      ++failures;
    }
    if (!more) break;
  }
  EXPECT_GT(failures, 0);
  ASSERT_EQ(run(s, "Traced", "mr-ann . smith", info.p), 0);
  EXPECT_EQ(read(s, info.p).best_text, "mr ann  smith");
}

}  // namespace
