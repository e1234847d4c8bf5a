// The identification run: the scoring cases over a small fixture, the entry
// checks of the run exports, sharing between patterns of one root with and
// without a record, the result record's accessors, records that outlive a
// re-compile, a warm run without the heap, and the demonstration knowledge
// base's contact fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/ident/enty_defn.h"
#include "engine/run/ident/enty_run.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;

constexpr int L2 = 800001;

// A session on tests/kb/identrun: the locale L2 with the datatype Field and
// the identification definitions
// - Cases (version 8): values PERSON, ORGANIZATION and OTHER (default); the
//   known identity idr_known (MARY SMITH, read case-insensitive) for
//   ORGANIZATION; preprocessing idr_pre (full stops out); patterns
//   0 PERSON Element 10 -> PERSON, 1 ORG Phrase 20 stop -> ORGANIZATION,
//   2 GIVEN 3 -> PERSON (no rules: word category), 3 ORGTYPE 3 ->
//   ORGANIZATION (no grammar: word category);
// - Shared (version 7, grammar idr for all): 0 PERSON/PERSON Element 10 ->
//   PERSON, 1 PERSON/PERSON Element 5 -> PERSON, 2 PERSON/FAMILY Phrase 7 ->
//   OTHER, 3 ORG/ORG Phrase 20 -> ORGANIZATION, 4 ORG/ORGTYPE Element 4 ->
//   ORGANIZATION, 5 ORG/WORD Phrase 2 stop -> PERSON, 6 ORG/ORGTYPE Element
//   50 -> PERSON;
// - Sought (version 7): 0 ORG/ORGTYPE Phrase 5 -> ORGANIZATION, 1
//   ORG/ORGTYPE Element 7 -> PERSON;
// - Older (version 5, preprocessing idr_pre in the normalization list):
//   PERSON 50 and GIVEN 3 -> PERSON, both word categories.
// The grammar idr: PERSON -> GIVEN FAMILY 90 | GIVEN GIVEN FAMILY 80,
// ORG -> WORD ORGTYPE 70 | FAMILY ORGTYPE 50 | WORD WORD 60; the vocabulary idr: JOHN MARY
// ANN GIVEN, SMITH JONES FAMILY, ACME WORD, INC CORP ORGTYPE.  Words are
// chopped at blanks; UTF-8 at the interface.
class IdentKb {
 public:
  IdentKb()
      : kb_(L2,
            {{"identrun/idr.loc.xml", "locale/l2.loc"},
             {"identrun/idr.gmr.xml", "idr.gmr"},
             {"identrun/idr_known.sch.xml", "idr_known.sch"},
             {"identrun/idr_pre.rgx.xml", "idr_pre.rgx"}},
            vault_.path(), false) {}

  zx_session_info_* s() const { return kb_.s(); }
  int load_rc() const { return kb_.load_rc(); }
  zx::defn_record& defn(const char* name) {
    zx::defn_record* r = nullptr;
    EXPECT_EQ(zx::defn_record_get_by_name(s(), zx::DK_IDENT, name, zx::NAME_NONSURFACED, &r), 0) << name;
    return *r;
  }
  int index(const char* name) {
    int i = -1;
    EXPECT_EQ(zx_identification_defn_index_get_by_name(s(), name, &i), 0) << name;
    return i;
  }
  // The scores the last run left in the session's work area (one per value
  // of the definition run).
  std::vector<int32_t> scores(const char* name) {
    std::vector<int32_t> out = zx::ident_workspace_of(*s())->scores;
    out.resize(zx::ident_part(defn(name))->values.size());
    return out;
  }

 private:
  static bool vault_write(const TempDir& dir) {
    Session writer;
    const std::string src = std::string(TARVEX_TEST_KB) + "/identrun/idr.vcb.xml";
    EXPECT_EQ(zx_aaaaof(writer, 0, src.c_str(), dir.file("idr.vcb").c_str()), 0);
    return true;
  }

  TempDir vault_;
  bool vault_written_ = vault_write(vault_);
  zxtest::LocaleKb kb_;
};

IdentKb& kb() {
  static IdentKb k;
  return k;
}

// A result record freed at scope end.
struct Record {
  zx_ident_info* r = nullptr;
  Record() { EXPECT_EQ(zx_aaaati(&r), 0); }
  ~Record() { zx_aaaatj(r); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  operator zx_ident_info*() const { return r; }
};

struct answer {
  int rc = 0;
  std::string value;
};

answer identify(zx_session_info_* s, const char* name, const std::string& text, zx_ident_info* info = nullptr) {
  char value[ZX_IDENT_TEXT_SIZE];
  std::memset(value, 'x', sizeof value);
  answer a;
  a.rc = zx_aaaatp(s, name, text.c_str(), value, info);
  a.value = value;
  return a;
}

int snapshots(zx_ident_info* r) {
  int n = -1;
  EXPECT_EQ(zx_ident_info_snapshot_count_get(r, &n), 0);
  return n;
}

// Identity position i's value, score and number of hits after the run.
struct identity {
  std::string value;
  int score = 0;
  int hits = 0;
  bool operator==(const identity& o) const { return value == o.value && score == o.score && hits == o.hits; }
};
std::ostream& operator<<(std::ostream& os, const identity& id) {
  return os << id.value << " " << id.score << " (" << id.hits << " hits)";
}

std::vector<identity> identities(zx_session_info_* s, zx_ident_info* r) {
  int count = -1;
  EXPECT_EQ(zx_aaaayv(r, &count), 0);
  std::vector<identity> out;
  for (int i = 0; i < count; ++i) {
    identity id;
    char value[ZX_IDENT_VALUE_SIZE];
    EXPECT_EQ(zx_aaaazl(s, r, i, value), 0);
    id.value = value;
    EXPECT_EQ(zx_aaaazj(r, i, &id.score), 0);
    EXPECT_EQ(zx_aaaayw(r, i, &id.hits), 0);
    out.push_back(id);
  }
  return out;
}

std::string words_of(int count, const char* word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(out.empty() ? "" : " ") + word;
  return out;
}

TEST(IdentRun, FixtureLoads) {
  ASSERT_EQ(kb().load_rc(), 0);
  for (const auto& [code, text] : zxtest::listed_errors(kb().s())) ADD_FAILURE() << code << " " << text;
}

// The scoring cases over Cases, each run with a record: the answer, the
// identities with a non-zero score and the number of snapshots.
TEST(IdentRun, ScoringCases) {
  struct row {
    const char* what;
    std::string text;
    const char* value;
    std::vector<identity> ids;
    int snapshots;
  };
  const std::string fillers62 = words_of(62, "QQ"), fillers64 = words_of(64, "QQ");
  const row rows[] = {
      {"an Element pattern and a word category", "JOHN SMITH", "PERSON", {{"PERSON", 13, 2}}, 4},
      {"Element found in two ranges: its weight twice", "JOHN SMITH MARY JONES", "PERSON", {{"PERSON", 26, 4}}, 4},
      {"a word-category root on three words", "JOHN MARY ANN", "PERSON", {{"PERSON", 9, 3}}, 4},
      {"Phrase with its stop flag ends the scoring", "ACME INC", "ORGANIZATION", {{"ORGANIZATION", 20, 1}}, 2},
      {"two values tied at the top: the default", "JOHN INC", "OTHER", {{"PERSON", 3, 1}, {"ORGANIZATION", 3, 1}},
       4},
      {"all scores 0: the default", "XYZZY", "OTHER", {}, 4},
      {"no words: the default", "   ", "OTHER", {}, 0},
      {"preprocessing first", " JO.HN SMI.TH ", "PERSON", {{"PERSON", 13, 2}}, 4},
      {"an Element pattern in the first 64 words", fillers62 + " JOHN SMITH " + words_of(6, "QQ"), "PERSON",
       {{"PERSON", 13, 2}}, 4},
      {"an Element pattern past the 64th word", fillers64 + " JOHN SMITH " + words_of(4, "QQ"), "PERSON",
       {{"PERSON", 3, 1}}, 4},
  };
  for (const row& r : rows) {
    Record rec;
    const answer a = identify(kb().s(), "Cases", r.text, rec);
    EXPECT_EQ(a.rc, 0) << r.what;
    EXPECT_EQ(a.value, r.value) << r.what;
    EXPECT_EQ(identities(kb().s(), rec), r.ids) << r.what;
    EXPECT_EQ(snapshots(rec), r.snapshots) << r.what;
    // The same answer without a record.
    EXPECT_EQ(identify(kb().s(), "Cases", r.text).value, r.value) << r.what;
  }
}

// A known entity answers though the patterns vote otherwise; the record then
// holds no preprocessing records and no words.
TEST(IdentRun, KnownEntityAnswersAtOnce) {
  Record rec;
  const answer a = identify(kb().s(), "Cases", "  mary smith ", rec);
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.value, "ORGANIZATION");
  char known[ZX_IDENT_VALUE_SIZE];
  int index = -2, count = -1, matched = -1;
  EXPECT_EQ(zx_aaaatk(kb().s(), rec, known), 0);
  EXPECT_STREQ(known, "ORGANIZATION");
  EXPECT_EQ(zx_ident_info_known_identity_index_get(kb().s(), rec, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(zx_aaaayu(rec, &count), 0);
  EXPECT_EQ(count, 0);
  char text[ZX_IDENT_TEXT_SIZE];
  EXPECT_EQ(zx_ident_info_preprocessed_info_get(kb().s(), rec, 0, text, &matched), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(matched, 0);
  EXPECT_EQ(snapshots(rec), 0);
  EXPECT_TRUE(identities(kb().s(), rec).empty());
  // The same words given to the patterns vote PERSON.
  EXPECT_EQ(identify(kb().s(), "Cases", "mary  jones").value, "PERSON");
}

// The older form takes its preprocessing regexlibs from the normalization
// list and finds every category as a word category.
TEST(IdentRun, OlderFormTakesWordCategories) {
  Record rec;
  EXPECT_EQ(identify(kb().s(), "Older", "JO.HN SMITH", rec).value, "PERSON");
  EXPECT_EQ(identities(kb().s(), rec), (std::vector<identity>{{"PERSON", 3, 1}}));
  char text[ZX_IDENT_TEXT_SIZE];
  int matched = 0, any = 0;
  EXPECT_EQ(zx_ident_info_preprocessed_info_get(kb().s(), rec, 0, text, &matched), 0);
  EXPECT_STREQ(text, "JOHN SMITH");
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(zx_ident_info_any_preprocessing_regexlib_matched_get(kb().s(), rec, &any), 0);
  EXPECT_EQ(any, 1);
  EXPECT_EQ(zx_ident_info_preprocessed_info_get(kb().s(), rec, 1, text, &matched), ZX_E_INDEX);
}

// Version 7 hands a parse's outcome on to later patterns of the same root,
// the same way with and without a record: a shared Element pattern counts
// once, and a pattern decided by sharing keeps its own stop flag.
TEST(IdentRun, SharingGivesOneAnswerWithAndWithoutRecord) {
  struct row {
    const char* text;
    const char* value;
    std::vector<int32_t> scores;  // PERSON, ORGANIZATION, OTHER
  };
  const row rows[] = {
      {"JOHN SMITH", "PERSON", {15, 0, 7}},
      {"JOHN SMITH MARY JONES", "PERSON", {25, 0, 0}},
      {"SMITH INC", "PERSON", {50, 24, 0}},
      {"ACME INC", "ORGANIZATION", {2, 24, 0}},
      {"ACME INC JOHN SMITH", "PERSON", {65, 4, 0}},
      {"JONES", "OTHER", {0, 0, 0}},
  };
  for (const row& r : rows) {
    const answer plain = identify(kb().s(), "Shared", r.text);
    const std::vector<int32_t> plain_scores = kb().scores("Shared");
    Record rec;
    const answer recorded = identify(kb().s(), "Shared", r.text, rec);
    EXPECT_EQ(plain.rc, 0) << r.text;
    EXPECT_EQ(plain.value, r.value) << r.text;
    EXPECT_EQ(recorded.value, r.value) << r.text;
    EXPECT_EQ(plain_scores, r.scores) << r.text;
    EXPECT_EQ(kb().scores("Shared"), r.scores) << r.text;
  }
}

// A Phrase parse hands its outcome to a later pattern with the same root
// and sought category: matched only when the sought category is in its best
// solution.  "ACME ACME" parses as ORG without ORGTYPE, so neither counts.
TEST(IdentRun, SharedPhraseOutcomeNeedsTheSoughtCategory) {
  const std::pair<const char*, std::vector<int32_t>> rows[] = {
      {"ACME ACME", {0, 0, 0}},
      {"ACME INC", {7, 5, 0}},
  };
  for (const auto& [text, scores] : rows) {
    Record rec;
    identify(kb().s(), "Sought", text, rec);
    EXPECT_EQ(kb().scores("Sought"), scores) << text;
    identify(kb().s(), "Sought", text);
    EXPECT_EQ(kb().scores("Sought"), scores) << text;
  }
  // The shared match is recorded as a hit of its own pattern carrying the
  // deciding parse's solutions.
  Record rec;
  identify(kb().s(), "Sought", "ACME INC", rec);
  int solutions = 0, index = -1;
  char text[ZX_IDENT_TEXT_SIZE];
  EXPECT_EQ(zx_aaaayx(rec, 0, 0, &solutions), 0);  // PERSON, its one hit
  EXPECT_EQ(solutions, 1);
  EXPECT_EQ(zx_aaaazh(kb().s(), rec, 0, 0, text), 0);
  EXPECT_STREQ(text, "ACME INC");
  EXPECT_EQ(zx_ident_info_snapshot_id_pattern_pat_index_in_defn_get(kb().s(), rec, 1, 0, 0, &index), 0);
  EXPECT_EQ(index, 1);
}

TEST(IdentRun, EntryChecks) {
  zx_session_info_* s = kb().s();
  char value[ZX_IDENT_TEXT_SIZE] = "x";
  EXPECT_EQ(zx_aaaatp(nullptr, nullptr, "a", value, nullptr), ZX_E_ARG);  // arguments before the session
  EXPECT_EQ(zx_aaaatp(nullptr, "Cases", "a", value, nullptr), ZX_E_NO_SESSION);
  EXPECT_EQ(zx_aaaatp(s, "Cases", nullptr, value, nullptr), ZX_E_ARG);
  EXPECT_EQ(zx_aaaatp(s, "Cases", "a", nullptr, nullptr), ZX_E_ARG);
  EXPECT_EQ(zx_identify(nullptr, "Cases", "a", value), ZX_E_NO_SESSION);
  EXPECT_EQ(zx_identify(s, "Cases", nullptr, value), ZX_E_ARG);
  EXPECT_EQ(zx_identify_by_index(nullptr, 0, nullptr, value), ZX_E_NO_SESSION);
  EXPECT_EQ(zx_identify_by_index(s, 0, nullptr, value), ZX_E_ARG);
  EXPECT_EQ(zx_identify_by_index(s, 0, "a", nullptr), ZX_E_ARG);
  EXPECT_LT(zx_identify(s, "No such", "a", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_LT(zx_identify_by_index(s, 99, "a", value), 0);
  EXPECT_EQ(zx_identify_by_index(s, kb().index("Cases"), "JOHN SMITH", value), 0);
  EXPECT_STREQ(value, "PERSON");
}

// An invalid definition answers -410; a pattern that names no entity value
// changes nothing.
TEST(IdentRun, InvalidDefinitionAndPatternWithoutValue) {
  IdentKb own;
  zx_session_info_* s = own.s();
  const int d = own.index("Cases");
  ASSERT_EQ(zx_aaaasi(s, d, 0), 0);
  char value[ZX_IDENT_TEXT_SIZE];
  EXPECT_EQ(zx_identify_by_index(s, d, "JOHN SMITH", value), ZX_E_IDENT_DEFN_INVALID);
  EXPECT_STREQ(value, "");
  ASSERT_EQ(zx_aaaasi(s, d, 1), 0);
  ASSERT_EQ(zx_aaaazt(s, d, "idr.gmr", "PERSON", "PERSON", 0, "NOBODY", 1000, 1), 0);
  ASSERT_EQ(zx_aaaazt(s, d, "idr.gmr", "GIVEN", "GIVEN", 0, "NOBODY", -1000, 0), 0);
  for (const auto& [text, expected] : {std::pair<const char*, const char*>{"JOHN SMITH", "PERSON"},
                                       {"JOHN INC", "OTHER"},
                                       {"ACME INC", "ORGANIZATION"}})
    EXPECT_EQ(identify(s, "Cases", text).value, expected) << text;
}

// Every accessor over one recorded run of "JOHN SMITH MARY JONES": the two
// PERSON ranges of pattern 0, then the two GIVEN words of pattern 2.
TEST(IdentRun, RecordAccessors) {
  zx_session_info_* s = kb().s();
  Record rec;
  ASSERT_EQ(identify(s, "Cases", "JOHN SMITH MARY JONES", rec).value, "PERSON");

  int n = -1;
  char text[ZX_IDENT_TEXT_SIZE];
  EXPECT_EQ(zx_aaaayu(rec, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(zx_aaaayt(s, rec, 3, text), 0);
  EXPECT_STREQ(text, "JONES");
  EXPECT_EQ(zx_aaaayt(s, rec, 4, text), ZX_E_INDEX);
  EXPECT_EQ(zx_aaaayt(s, nullptr, 0, text), ZX_E_INDEX);
  EXPECT_EQ(zx_aaaayt(nullptr, rec, 0, text), ZX_E_NO_SESSION);

  struct hit {
    std::string root, sought, matched;
    int weight, stop, solutions;
  };
  const hit hits[] = {{"PERSON", "PERSON", "JOHN SMITH", 10, 0, 1},
                      {"PERSON", "PERSON", "MARY JONES", 10, 0, 1},
                      {"GIVEN", "GIVEN", "JOHN", 3, 0, 0},
                      {"GIVEN", "GIVEN", "MARY", 3, 0, 0}};
  for (int p = 0; p < 4; ++p) {
    const hit& h = hits[p];
    int weight = -1, stop = -1, solutions = -1;
    EXPECT_EQ(zx_aaaazf(s, rec, 0, p, text), 0);
    EXPECT_EQ(text, h.root);
    EXPECT_EQ(zx_aaabzz(s, rec, 0, p, text), 0);
    EXPECT_EQ(text, h.sought);
    EXPECT_EQ(zx_aaaazh(s, rec, 0, p, text), 0);
    EXPECT_EQ(text, h.matched);
    EXPECT_EQ(zx_aaaazi(rec, 0, p, &weight), 0);
    EXPECT_EQ(weight, h.weight);
    EXPECT_EQ(zx_aaaazg(rec, 0, p, &stop), 0);
    EXPECT_EQ(stop, h.stop);
    EXPECT_EQ(zx_aaaayx(rec, 0, p, &solutions), 0);
    EXPECT_EQ(solutions, h.solutions);
  }
  // The first hit's solution: its score and its rule, which covers the
  // hit's words.
  int score = 0;
  EXPECT_EQ(zx_aaabab(rec, 0, 0, 0, &score), 0);
  EXPECT_GT(score, 0);
  zx_solution_rule* rule = nullptr;
  ASSERT_EQ(zx_aaaazc(s, rec, 0, 0, 0, &rule), 0);
  EXPECT_EQ(zx_aaaaze(s, rec, rule, text), 0);
  EXPECT_STREQ(text, "JOHN SMITH");
  char parent[1028];
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(s, rule, parent), 0);
  EXPECT_STREQ(parent, "PERSON");
  EXPECT_EQ(zx_aaaaze(s, nullptr, rule, text), ZX_E_ARG);
  EXPECT_EQ(zx_solution_rule_free(s, rule), 0);

  // -2001 at each bound.
  int out = 0;
  EXPECT_EQ(zx_aaaazj(rec, 1, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_aaaazj(rec, -1, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_aaaazi(rec, 0, 4, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_aaabab(rec, 0, 0, 1, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_aaabab(rec, 0, 2, 0, &out), ZX_E_INDEX);  // a word hit has no solutions
  EXPECT_EQ(zx_aaaazc(s, rec, 0, 0, 1, &rule), ZX_E_INDEX);
  EXPECT_EQ(zx_aaaazc(s, nullptr, 0, 0, 0, &rule), ZX_E_ARG);
  EXPECT_EQ(zx_aaaazc(nullptr, rec, 0, 0, 0, &rule), ZX_E_NO_SESSION);
  EXPECT_EQ(zx_ident_info_snapshot_id_count_get(s, rec, 4, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_ident_info_snapshot_id_count_get(s, rec, -1, &out), ZX_E_INDEX);
  EXPECT_EQ(zx_ident_info_snapshot_id_score_get(s, rec, -1, 0, &out), ZX_E_INDEX);
  // A null record reads as empty; a missing out is refused.
  EXPECT_EQ(zx_aaaazj(nullptr, 0, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(zx_aaaazj(rec, 0, nullptr), ZX_E_ARG);
  EXPECT_EQ(zx_aaaazl(s, nullptr, 0, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_ident_info_any_preprocessing_regexlib_matched_get(s, nullptr, &out), ZX_E_ARG);
  struct zx_morph_analyzer_info* ma = nullptr;
  EXPECT_EQ(zx_ident_info_morph_analyzer_info_get(s, nullptr, &ma), ZX_E_ARG);
  // The run's word analysis, owned by the record: the four words analysed.
  ASSERT_EQ(zx_ident_info_morph_analyzer_info_get(s, rec, &ma), 0);
  ASSERT_NE(ma, nullptr);
  int analysed = 0;
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_list_count_get(s, ma, &analysed), 0);
  EXPECT_EQ(analysed, 4);
  char first[1028];
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_string_get(s, ma, 0, first), 0);
  EXPECT_STREQ(first, "JOHN");

  // Snapshots against the final state: after pattern 0 PERSON has 20 from
  // two hits, after pattern 2 the final 26 from four; pattern 1 added nothing.
  struct snap {
    int score, hits;
  };
  const snap snaps[] = {{20, 2}, {20, 2}, {26, 4}, {26, 4}};
  for (int sn = 0; sn < 4; ++sn) {
    int count = -1, sc = -1, hits_n = -1, index = -1;
    EXPECT_EQ(zx_ident_info_snapshot_id_count_get(s, rec, sn, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(zx_ident_info_snapshot_id_value_get(s, rec, sn, 0, text), 0);
    EXPECT_STREQ(text, "PERSON");
    EXPECT_EQ(zx_ident_info_snapshot_id_score_get(s, rec, sn, 0, &sc), 0);
    EXPECT_EQ(sc, snaps[sn].score) << sn;
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_count_get(rec, sn, 0, &hits_n), 0);
    EXPECT_EQ(hits_n, snaps[sn].hits) << sn;
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_pat_index_in_defn_get(s, rec, sn, 0, hits_n - 1, &index), 0);
    EXPECT_EQ(index, sn < 2 ? 0 : 2);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_string_get(s, rec, sn, 0, 1, text), 0);
    EXPECT_STREQ(text, "MARY JONES");
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_root_cat_get(s, rec, sn, 0, 0, text), 0);
    EXPECT_STREQ(text, "PERSON");
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_sought_cat_get(s, rec, sn, 0, 0, text), 0);
    EXPECT_STREQ(text, "PERSON");
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_weight_get(s, rec, sn, 0, 0, &sc), 0);
    EXPECT_EQ(sc, 10);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_stop_flag_get(s, rec, sn, 0, 0, &sc), 0);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(zx_ident_info_snapshot_id_stop_flag_get(rec, sn, 0, &sc), 0);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_solution_count_get(rec, sn, 0, 0, &sc), 0);
    EXPECT_EQ(sc, 1);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_solution_score_get(rec, sn, 0, 0, 0, &sc), 0);
    EXPECT_EQ(sc, score);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_solution_rule_get(s, rec, sn, 0, 0, 0, &rule), 0);
    zx_solution_rule_free(s, rule);
    EXPECT_EQ(zx_ident_info_snapshot_id_pattern_count_get(rec, sn, 1, &hits_n), ZX_E_INDEX);
  }

  // A record given to a second run holds that run alone.
  ASSERT_EQ(identify(s, "Cases", "ACME INC", rec).value, "ORGANIZATION");
  EXPECT_EQ(identities(s, rec), (std::vector<identity>{{"ORGANIZATION", 20, 1}}));
  EXPECT_EQ(zx_aaaayu(rec, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_aaaazk(rec, 0, &out), 0);
  EXPECT_EQ(out, 1);
}

// A record outlives a re-compile of its definition and the unloading of its
// locale: its solution copies hold their parsers.
TEST(IdentRun, RecordOutlivesItsDefinition) {
  Record rec;
  zx_solution_rule* rule = nullptr;
  {
    IdentKb own;
    zx_session_info_* s = own.s();
    ASSERT_EQ(identify(s, "Cases", "JOHN SMITH", rec).value, "PERSON");
    ASSERT_EQ(zx_aaaazc(s, rec, 0, 0, 0, &rule), 0);
    // A change that clears the compiled flag; the next run compiles again.
    const int d = own.index("Cases");
    ASSERT_EQ(zx_identification_defn_opt_params_scoring_levels_set(s, d, 0, 8), 0);
    EXPECT_EQ(identify(s, "Cases", "JOHN SMITH").value, "PERSON");
    char text[ZX_IDENT_TEXT_SIZE];
    EXPECT_EQ(zx_aaaaze(s, rec, rule, text), 0);
    EXPECT_STREQ(text, "JOHN SMITH");
    zx_solution_rule_free(s, rule);
  }
  int score = 0;
  EXPECT_EQ(zx_aaabab(rec, 0, 0, 0, &score), 0);
  EXPECT_GT(score, 0);
  int hits = 0;
  EXPECT_EQ(zx_aaaayw(rec, 0, &hits), 0);
  EXPECT_EQ(hits, 2);
}

// A failure at any checked step of a run with a record (compiling included)
// comes back as -1001 with nothing leaked (ASan), and the next run answers
// as before.
TEST(IdentRun, AllocationFailureAtEachStep) {
  IdentKb own;
  zx_session_info_* s = own.s();
  Record rec;
  int failures = 0;
  for (int n = 1;; ++n) {
    zx::ident_clear(own.defn("Cases"));
    zx::fault_arm(n);
    const answer a = identify(s, "Cases", "JOHN SMITH MARY JONES", rec);
    const bool more = zx::fault_steps_seen() >= n;
    zx::fault_disarm();
    if (a.rc != 0) {
      EXPECT_EQ(a.rc, -1001) << n;
      ++failures;
    }
    if (!more) break;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(identify(s, "Cases", "JOHN SMITH MARY JONES", rec).value, "PERSON");
  EXPECT_EQ(identities(s, rec), (std::vector<identity>{{"PERSON", 26, 4}}));
}

// Without a record a warm run takes nothing from the heap.
TEST(IdentRun, WarmRunWithoutHeap) {
  zx_session_info_* s = kb().s();
  const int d = kb().index("Cases");
  char value[ZX_IDENT_TEXT_SIZE];
  const char* texts[] = {"JOHN SMITH MARY JONES", "ACME INC", "JOHN INC", "Mary Smith"};
  for (const char* t : texts) ASSERT_EQ(zx_identify_by_index(s, d, t, value), 0);
  zxtest::AllocCounter counter;
  for (const char* t : texts) zx_identify_by_index(s, d, t, value);
  EXPECT_EQ(counter.count(), 0);
}

// The demonstration knowledge base: the contact fields the demo identifies.
TEST(IdentRun, DemonstrationContactFields) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  const std::pair<const char*, const char*> rows[] = {
      {"Dr. Jane Q. Smith", "NAME"},
      {"Acme Widgets Inc", "ORGANIZATION"},
      {"1600 N Main St Apt 4", "ADDRESS"},
      {"(217) 555-0123", "PHONE"},
      {"jane.smith@example.com", "E-MAIL"},
      {"xyzzy", "UNKNOWN"},
  };
  for (const auto& [text, expected] : rows) {
    const answer a = identify(s, "Contact Field", text);
    EXPECT_EQ(a.rc, 0) << text << " " << s.last_error_text();
    EXPECT_EQ(a.value, expected) << text;
  }
}

}  // namespace
