// Parser objects, the parser cache, the composite's choice, the parse
// arenas, parse solutions, the single-word parser, standalone copies and the
// zx_solution_rule exports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"
#include "support/test_support.h"

namespace {

using namespace zx;

// A grammar built in a slot of a session's knowledge base:
//   NUM, GIVEN, FAMILY, NAME -> GIVEN FAMILY, and the terminal SOLO.
// Without number, it lacks "NUM".
struct kb_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  // Points into the slot's `lib` and is not owned here. `uses()` goes through `index` instead, so
  // it can still be asked once the slot has been given up.
  grammar* g = nullptr;

  // The checks are EXPECT, not ASSERT, because ASSERT returns from the enclosing function and
  // gtest does not allow that in a constructor.
  kb_grammar(zx_session_info_& session, const char* file, bool number = true) : s(session) {
    EXPECT_EQ(grammar_slot_create(&s, file, &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    // The order fixes the category indices: NUM 0, GIVEN 1, FAMILY 2, NAME 3, SOLO 4. The parser
    // keys and the out-of-range row (index 5) further down rest on it.
    for (const char* n : {"NUM", "GIVEN", "FAMILY", "NAME", "SOLO"}) {
      if (!number && std::strcmp(n, "NUM") == 0) continue;
      grammar_category c;
      EXPECT_EQ(grammar_category_init(&s, c, n, n, nullptr), 0);
      EXPECT_EQ(grammar_category_add(&s, *g, c), 0);
    }
    grammar_rule r;
    // This 70, like the 70 given to each word's category in `words`, goes into the score that the
    // chart test expects.
    grammar_rule_init(r, 70);
    // The rule holds category pointers found by name, so it can only be built after the loop has
    // added them all.
    r.elements = {cat("GIVEN"), cat("FAMILY")};
    EXPECT_EQ(grammar_rule_add(*g, cat("NAME"), r), 0);
  }
  grammar_category* cat(const char* name) { return grammar_category_find(*g, name); }
  int32_t at(const char* name) { return grammar_category_index_get(*g, name); }
  // Gives 0 for a slot that is absent or no longer in use, so a test can read "nobody holds it"
  // without touching a freed grammar.
  int32_t uses() const {
    const auto* slot = s.zem->grammars.at(index);
    return slot && slot->in_use() ? slot->uses : 0;
  }
};

// Analysed words on the heap: one category list per word.
struct words {
  zx_session_info_& s;
  word_categories* lists = nullptr;
  // The outer entry is a word and the inner ones its possible categories: `{{A, B}}` is one word
  // with two readings, `{{A}, {B}}` is two words. Each list is handed to `lists` and is not freed
  // separately; the destructor gives back only `lists`.
  words(zx_session_info_& session, std::vector<std::vector<const grammar_category*>> per_word) : s(session) {
    EXPECT_EQ(word_categories_create(&s, nullptr, &lists), 0);
    for (const auto& cats : per_word) {
      word_cat_list* l = nullptr;
      EXPECT_EQ(word_cat_list_create(nullptr, &l), 0);
      for (const grammar_category* c : cats) EXPECT_EQ(word_cat_list_append(*l, 70, &c->record), 0);
      EXPECT_EQ(word_categories_append(&s, *lists, nullptr, l), 0);
    }
  }
  ~words() { word_categories_free(&s, lists); }
};

// A solution vector given back at scope end.
struct solutions {
  // `parser_run` takes this zeroed vector as it is. Tests that call `single_word_parse` directly
  // run `ptr_vector_init` on it first.
  ptr_vector v{};
  ~solutions() { solution_list_release(v); }
  parse_solution* at(int32_t i) const { return static_cast<parse_solution*>(ptr_vector_get(&v, i)); }
  int32_t count() const { return ptr_vector_count(&v); }
};

// The leading 1 switches the record's own override on, so these three values count. A default
// `opt_params` leaves it off and the parser takes the session's defaults.
opt_params own(int32_t levels, int32_t limit, int32_t length) { return opt_params{1, levels, limit, length}; }

// ---------------------------------------------------------------------------
// Scores

TEST(ParseSolution, LevelTermIsTheWeightedMeanOverTheLevelsTimesOneAndAHalf) {
  struct row {
    int32_t levels;
    std::vector<level_pair> pairs;
    int32_t term;
  };
  // A level's s is 10 x priority_sum / rule_count, or 500 when no rule fell on it. Of n levels the
  // first weighs n and the last 1, and D is n(n - 1) / 2. Three levels: s = {900, 700, 500}, W = 3
  // x 900 + 2 x 700 + 500 = 4600, 4600 / 3 = 1533, and 1533 x 3 / 2 = 2299, cut at both divisions.
  const row rows[] = {
      {1, {{50, 1}}, 0},                      // D = 0: nothing
      {0, {}, 0},                             //
      {2, {{50, 1}, {0, 0}}, 2250},           // s = {500, 500}, W = 1500, D = 1
      {3, {{90, 1}, {140, 2}, {0, 0}}, 2299},  // W = 4600, D = 3, 1533 x 1.5 cut
      // 900 on each level: W = 900 x 55, D = 45.  Above ten the pairs a
      // solution has room for are all there is.
      {12, {{90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}}, 1650},
      {10, {{90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}, {90, 1}}, 1650},
  };
  for (const row& r : rows) {
    parse_solution sol;
    // A start other than 0 shows that the term is added to the score and does not replace it.
    sol.score = 40;
    for (size_t i = 0; i < r.pairs.size(); ++i) sol.levels[i] = r.pairs[i];
    solution_score_add(sol, r.levels);
    EXPECT_EQ(sol.score, 40 + r.term) << "levels " << r.levels;
  }
}

// A tie goes to the earlier solution: {40, 90, 90} gives index 1. Being non-empty is a separate
// question that looks only at the count, so {0, -5} is non-empty and still has no best.
TEST(ParseSolution, BestIsTheFirstOfTheHighestScoreAboveZero) {
  struct row {
    std::vector<int32_t> scores;
    int32_t best;
  };
  const row rows[] = {{{40, 90, 90}, 1}, {{0, -5}, -1}, {{}, -1}, {{7}, 0}};
  for (const row& r : rows) {
    // Sized once and never grown, since the pointer vector keeps addresses of its elements.
    std::vector<parse_solution> sols(r.scores.size());
    ptr_vector v{};
    ASSERT_EQ(ptr_vector_init(nullptr, &v), 0);
    for (size_t i = 0; i < sols.size(); ++i) {
      sols[i].score = r.scores[i];
      ASSERT_EQ(ptr_vector_push(&v, &sols[i]), 0);
    }
    EXPECT_EQ(solution_list_nonempty(v), !r.scores.empty());
    EXPECT_EQ(solution_list_best(v), r.best < 0 ? nullptr : &sols[static_cast<size_t>(r.best)]);
    // The solutions belong to `sols`, so the destroy must not run a free hook on them.
    ptr_vector_free_hook_set(&v, nullptr);
    ptr_vector_destroy(&v);
  }
}

// ---------------------------------------------------------------------------
// The composite parser and the single-word parser

struct ParserTest : ::testing::Test {
  // The order of these members matters: `s` is taken from `session`, and `gr` builds its grammar
  // in `s` as it is constructed.
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  kb_grammar gr{s, "names"};
  // Each call takes one reference, which the test gives back with `parser_release`. On failure
  // this returns null after recording the failed check.
  parser_object* composite(int32_t root, const opt_params& p = opt_params{}) {
    parser_object* c = nullptr;
    EXPECT_EQ(parser_composite_get(s, gr.index, root, p, &c), 0);
    return c;
  }
  // A composite counts together with its three parts, so one live composite with a key of its own
  // makes 4.
  int32_t cache_count() const { return parser_cache_count(s.zem->parsers); }
};

TEST_F(ParserTest, OneWordOfATerminalRootGivesTheSingleWordSolution) {
  parser_object* c = composite(gr.at("SOLO"));
  // SOLO is the word's second category, so the parser has to look past the first one to find its
  // root.
  words w(s, {{gr.cat("GIVEN"), gr.cat("SOLO")}});
  solutions out;
  ASSERT_EQ(parser_run(s, *c, *w.lists, 0, 0, out.v), 0);
  ASSERT_EQ(out.count(), 1);
  const parse_solution& sol = *out.at(0);
  // The solution names the part that made it, not the composite that was asked to run.
  EXPECT_EQ(sol.parser, c->parts[PARSER_SINGLE_WORD]);
  EXPECT_EQ(sol.score, 500);
  EXPECT_EQ(sol.levels[0].priority_sum, 0);
  EXPECT_EQ(sol.levels[0].rule_count, 1);
  EXPECT_EQ(s.arena_kind, 2);
  EXPECT_EQ(s.arena, parse_arena_of(s, PARSER_SINGLE_WORD));

  zx_solution_rule* h = nullptr;
  ASSERT_EQ(solution_rule_get(s, *out.at(0), &h), 0);
  // `abbr` and `n` start with values that no call below should give back, so an output left
  // unwritten shows up.
  char abbr[ZX_SOLUTION_RULE_TEXT_SIZE] = "x";
  unsigned n = 99;
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(&s, h, abbr), 0);
  EXPECT_STREQ(abbr, "(None)");
  EXPECT_EQ(zx_solution_rule_priority_get(&s, h, &n), 0);
  EXPECT_EQ(n, 50u);
  EXPECT_EQ(zx_solution_rule_cat_count_get(&s, h, &n), 0);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(zx_solution_rule_cat_abbr_get(&s, h, 0, abbr), 0);
  EXPECT_STREQ(abbr, "SOLO");
  // The solution has one category, so index 1 is the first one past the end.
  EXPECT_EQ(zx_solution_rule_cat_abbr_get(&s, h, 1, abbr), -2001);
  EXPECT_EQ(zx_solution_rule_child_rule_count_get(&s, h, &n), 0);
  EXPECT_EQ(n, 0u);
  // Any non-null address will do: the failing call must set the output to null, not just leave it
  // alone.
  zx_solution_rule* child = reinterpret_cast<zx_solution_rule*>(&n);
  EXPECT_EQ(zx_solution_rule_child_rule_get(&s, h, 0, &child), -1);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(zx_solution_rule_free(&s, h), 0);
  EXPECT_EQ(zx_solution_rule_free(&s, nullptr), 0);
  EXPECT_EQ(parser_release(&s, c), 0);
  // The run's solutions are released after their parser, at scope end.
}

TEST_F(ParserTest, RuleExportsCheckSessionThenEachPointerByName) {
  parse_solution sol;
  zx_solution_rule rule;
  // An empty solution is enough here, because the null checks must return before anything is read
  // from it.
  rule.solution = &sol;
  zx_solution_rule* h = &rule;
  char abbr[ZX_SOLUTION_RULE_TEXT_SIZE];
  unsigned n = 0;
  zx_solution_rule* child = nullptr;
  // `name` is the parameter that the error text must quote. Each row passes exactly one null
  // pointer, so the message can only be about that one.
  const struct {
    const char* name;
    std::function<int()> call;
  } rows[] = {
      {"rule", [&] { return zx_solution_rule_parent_abbr_get(&s, nullptr, abbr); }},
      {"abbr", [&] { return zx_solution_rule_parent_abbr_get(&s, h, nullptr); }},
      {"priority", [&] { return zx_solution_rule_priority_get(&s, h, nullptr); }},
      {"rule", [&] { return zx_solution_rule_cat_count_get(&s, nullptr, &n); }},
      {"count", [&] { return zx_solution_rule_cat_count_get(&s, h, nullptr); }},
      {"abbr", [&] { return zx_solution_rule_cat_abbr_get(&s, h, 0, nullptr); }},
      {"count", [&] { return zx_solution_rule_child_rule_count_get(&s, h, nullptr); }},
      {"child", [&] { return zx_solution_rule_child_rule_get(&s, h, 0, nullptr); }},
      {"rule", [&] { return zx_solution_rule_child_rule_get(&s, nullptr, 0, &child); }},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.call(), -7000) << r.name;
    EXPECT_NE(session.last_error_text().find(std::string("'") + r.name + "' is null."), std::string::npos)
        << session.last_error_text();
  }
  // A null session has its own code, -101, apart from the -7000 for a null argument.
  EXPECT_EQ(zx_solution_rule_free(nullptr, h), -101);
  EXPECT_EQ(zx_solution_rule_priority_get(nullptr, h, &n), -101);
}

TEST_F(ParserTest, SingleWordOverARangeCoversItsWordsAndFindsItsCategory) {
  parser_object* c = composite(gr.at("SOLO"));
  parser_object& single = *c->parts[PARSER_SINGLE_WORD];
  // The double space must not make an empty word: the text chops into four words, numbered 0 to 3.
  word_list text{};
  ASSERT_EQ(chop_text(&s, -2, "ANNE MARIE  SMITH JONES", text), 0);
  ASSERT_EQ(word_list_count(text), 4);
  // Word for word parallel to `text`, so word 2 is both the only SOLO and "SMITH". The string
  // checks below depend on that match.
  words w(s, {{gr.cat("GIVEN")}, {gr.cat("GIVEN")}, {gr.cat("SOLO")}, {gr.cat("FAMILY")}});
  parse_arena& a = *parse_arena_of(s, PARSER_SINGLE_WORD);
  // These calls go to the single-word parser directly and not through `parser_run`, so the test
  // picks and rewinds the arena itself.
  ASSERT_EQ(parse_arena_rewind(s, a), 0);
  struct row {
    int32_t first, last;
    int solutions;
    int32_t last_kept;
  };
  // One SOLO word anywhere in the range is enough, and the solution then covers the whole range:
  // 0..9 is cut to 0..3 although words 0, 1 and 3 are not SOLO. For 4..9 the cut gives 4..3, which
  // is empty. An empty range is not an error; it returns 0 and adds no solution.
  const row rows[] = {
      {2, 2, 1, 2},   // word 2 alone
      {0, 9, 1, 3},   // last cut to the last word
      {3, 3, 0, 0},   // no word of the root
      {3, 2, 0, 0},   // first after last
      {4, 9, 0, 0},   // nothing left after cutting
  };
  for (const row& r : rows) {
    solutions out;
    ASSERT_EQ(ptr_vector_init(nullptr, &out.v), 0);
    ASSERT_EQ(single_word_parse(s, single, a, out.v, *w.lists, r.first, r.last), 0);
    ASSERT_EQ(out.count(), r.solutions) << r.first << ".." << r.last;
    // Without a solution there is no element 0 to look at.
    if (!r.solutions) continue;
    EXPECT_EQ(out.at(0)->first_word, r.first);
    EXPECT_EQ(out.at(0)->last_word, r.last_kept);
  }
  solutions out;
  ASSERT_EQ(ptr_vector_init(nullptr, &out.v), 0);
  // A last word that is too high is cut, but a negative first word is refused. The vector stays
  // usable for the next call.
  EXPECT_EQ(single_word_parse(s, single, a, out.v, *w.lists, -1, 2), -7000);
  ASSERT_EQ(single_word_parse(s, single, a, out.v, *w.lists, 2, 2), 0);
  const parse_solution& sol = *out.at(0);

  zx_solution_rule* h = nullptr;
  ASSERT_EQ(solution_rule_get(s, *out.at(0), &h), 0);
  char buffer[CHOP_MARKS];
  EXPECT_EQ(solution_rule_string_get(s, *h, text, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "SMITH");
  solution_rule_free(h);
  EXPECT_EQ(solution_span_string_get(sol, text, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "SMITH");
  solution_span span;
  // The lookup returns 0 whether or not the category occurs; `found` carries the answer.
  EXPECT_EQ(solution_category_span_get(s, sol, "SOLO", span), 0);
  EXPECT_EQ(span.found, 1);
  EXPECT_EQ(span.first_word, 2);
  EXPECT_EQ(span.last_word, 2);
  EXPECT_EQ(solution_category_span_get(s, sol, "solo", span), 0);  // byte for byte
  EXPECT_EQ(span.found, 0);
  word_list_release(text);
  parser_release(&s, c);
}

TEST_F(ParserTest, CompositeChoosesByWordCountAndInputLength) {
  struct row {
    const char* root;
    int32_t length;  // the composite's own input length
    int32_t override_length;  // the session's, -1 when not set
    int32_t words;
    uint32_t kind;
  };
  // Length 0 gives the chart and 1 the LR parser; 2 decides by word count, with 3 words going to
  // the chart and 4 to LR. A session length replaces the composite's: {2, 0} with 4 words goes to
  // the chart, where the composite's own 2 would give LR. A single word under a root without rules
  // goes to the single-word parser whatever the length.
  const row rows[] = {
      {"NAME", 0, -1, 3, PARSER_CHART}, {"NAME", 0, -1, 4, PARSER_CHART},
      {"NAME", 1, -1, 3, PARSER_LR},    {"NAME", 1, -1, 4, PARSER_LR},
      {"NAME", 2, -1, 3, PARSER_CHART}, {"NAME", 2, -1, 4, PARSER_LR},
      {"NAME", 0, 2, 4, PARSER_LR},     {"NAME", 2, 0, 4, PARSER_CHART},
      {"NAME", 0, -1, 1, PARSER_CHART},  // one word, but the root has rules
      {"SOLO", 0, -1, 1, PARSER_SINGLE_WORD}, {"SOLO", 1, -1, 1, PARSER_SINGLE_WORD},
      {"SOLO", 2, -1, 1, PARSER_SINGLE_WORD}, {"SOLO", 1, 0, 1, PARSER_SINGLE_WORD},
      {"SOLO", 0, 1, 1, PARSER_SINGLE_WORD},  {"SOLO", 0, -1, 2, PARSER_CHART},
  };
  for (const row& r : rows) {
    // The flag decides whether the session's length counts, so the -1 written beside it in rows
    // without an override is not used.
    s.opt_length_set = r.override_length >= 0;
    s.opt_overrides.input_length = r.override_length;
    parser_object* c = composite(gr.at(r.root), own(6, 2800, r.length));
    parser_object* chosen = nullptr;
    EXPECT_EQ(parser_composite_choose(s, *c, r.words, &chosen), 0);
    EXPECT_EQ(chosen, c->parts[r.kind]) << r.root << " length " << r.length << "/" << r.override_length << " words "
                                        << r.words;
    parser_release(&s, c);
  }
  // With the session's length off again, the composite's own 3 applies. No choice exists for it,
  // so choosing fails with -1.
  s.opt_length_set = 0;
  parser_object* c = composite(gr.at("NAME"), own(6, 2800, 3));
  parser_object* chosen = nullptr;
  EXPECT_EQ(parser_composite_choose(s, *c, 2, &chosen), -1);
  parser_release(&s, c);
  EXPECT_EQ(cache_count(), 0);
}

TEST_F(ParserTest, SessionOverridesWinOverTheParsersOwnLimitAndLevels) {
  parser_object* c = composite(gr.at("NAME"), own(7, 7000, 0));
  const parser_object& chart = *c->parts[PARSER_CHART];
  struct row {
    int levels_override, limit_override;  // -1: not set
    int32_t levels, limit;
  };
  // The two overrides work separately: {9, -1} changes the levels and leaves the limit at 7000.
  // All rows use the same parser object, so the settings must be worked out anew at each call.
  const row rows[] = {{-1, -1, 7, 7000}, {9, -1, 9, 7000}, {-1, 50000, 7, 50000}, {5, 2000, 5, 2000}};
  for (const row& r : rows) {
    // Clears what the previous row set; otherwise its override would leak into a row that sets
    // none.
    ASSERT_EQ(zx_parse_opt_params_override_remove_all(&s), 0);
    if (r.levels_override >= 0) {
      ASSERT_EQ(zx_parse_opt_params_scoring_levels_override_set(&s, r.levels_override), 0);
    }
    if (r.limit_override >= 0) {
      ASSERT_EQ(zx_parse_opt_params_resource_limit_override_set(&s, r.limit_override), 0);
    }
    int32_t limit = 0, levels = 0;
    parser_run_settings(s, chart, &limit, &levels);
    EXPECT_EQ(levels, r.levels);
    EXPECT_EQ(limit, r.limit);
  }
  parser_release(&s, c);
}

TEST_F(ParserTest, TheLrRunGivesSolutionsAndASolutionWithoutATreeAnswersNothing) {
  words w(s, {{gr.cat("GIVEN")}, {gr.cat("FAMILY")}});
  // The own input length of 1 is what sends these two words to LR; with the default they would go
  // to the chart, as the next test shows.
  parser_object* c = composite(gr.at("NAME"), own(6, 2800, 1));
  {
    // The inner scope releases the run's solutions before the arena they came from is rewound
    // below.
    solutions out;
    EXPECT_EQ(parser_run(s, *c, *w.lists, 0, 1, out.v), 0);
    ASSERT_GT(out.count(), 0);
    EXPECT_EQ(out.at(0)->kind, PARSER_LR);
  }
  parse_arena& a = *parse_arena_of(s, PARSER_LR);
  ASSERT_EQ(parse_arena_rewind(s, a), 0);
  parse_solution* sol = nullptr;
  // Made directly and not by a parse, so the solution has a word range but no tree. The calls that
  // need a tree must answer -1.
  ASSERT_EQ(solution_create(s, *c->parts[PARSER_LR], a, 0, 1, &sol), 0);
  solution_span span;
  EXPECT_EQ(solution_category_span_get(s, *sol, "NAME", span), -1);
  parse_solution* copy = nullptr;
  EXPECT_EQ(solution_detach_copy(s, *sol, &copy), -1);
  EXPECT_EQ(copy, nullptr);
  zx_solution_rule* h = nullptr;
  EXPECT_EQ(solution_rule_get(s, *sol, &h), -1);
  // `solution_rule_get` refuses a solution without a tree, so the handle is filled by hand to
  // reach the check inside the export itself.
  zx_solution_rule by_hand;
  by_hand.solution = sol;
  unsigned n = 0;
  EXPECT_EQ(zx_solution_rule_priority_get(&s, &by_hand, &n), -1);
  EXPECT_EQ(solution_create(s, *c, a, 0, 1, &sol), -1);  // a composite makes no solutions
  parser_release(&s, c);
}

TEST_F(ParserTest, TheCompositeSendsShortInputsToTheChart) {
  parser_object* c = composite(gr.at("NAME"));
  words w(s, {{gr.cat("GIVEN")}, {gr.cat("FAMILY")}});
  solutions out;
  ASSERT_EQ(parser_run(s, *c, *w.lists, 0, 1, out.v), 0);
  ASSERT_EQ(out.count(), 1);
  EXPECT_EQ(out.at(0)->parser, c->parts[PARSER_CHART]);
  EXPECT_EQ(s.arena, parse_arena_of(s, PARSER_CHART));
  // 10 x 70 per word; levels {70 | none...}: W = 6 x 700 + 15 x 500, D 15.
  EXPECT_EQ(out.at(0)->score, 1400 + (6 * 700 + 15 * 500) / 15 * 3 / 2);
  parser_release(&s, c);
}

// ---------------------------------------------------------------------------
// The cache

TEST_F(ParserTest, OneKeyOneCompositeSharedWithItsThreeParts) {
  parser_object* a = composite(gr.at("NAME"));
  parser_object* b = composite(gr.at("NAME"));
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->refs, 2);
  EXPECT_EQ(cache_count(), 4);
  for (uint32_t kind = 0; kind < PARSER_KINDS; ++kind) {
    ASSERT_NE(a->parts[kind], nullptr);
    EXPECT_EQ(a->parts[kind]->type, kind);
    // The second get raised only the composite's count. Each part keeps the single reference that
    // its composite holds.
    EXPECT_EQ(a->parts[kind]->refs, 1);
    EXPECT_TRUE(a->parts[kind]->loaded);
  }
  // The fields are parser type, grammar slot, root category index, levels, resource limit and
  // input length. NAME is the fourth category added, hence 3 for the root; the parts differ from
  // the composite only in the first field.
  EXPECT_STREQ(a->key, "3|0|3|6|2800|0");
  EXPECT_STREQ(a->parts[PARSER_LR]->key, "1|0|3|6|2800|0");
  EXPECT_STREQ(a->root_category->record.name, "NAME");
  EXPECT_STREQ(a->number_category->record.name, "NUM");
  EXPECT_EQ(gr.uses(), 5);  // its own and one per parser

  // Other effective settings are another key.
  parser_object* other = composite(gr.at("NAME"), own(7, 2800, 0));
  EXPECT_NE(other, a);
  EXPECT_NE(other->parts[PARSER_CHART], a->parts[PARSER_CHART]);
  EXPECT_EQ(cache_count(), 8);
  parser_release(&s, other);

  // `b` is the same object and still holds a reference, so the count goes from 2 to 1 and all four
  // entries stay.
  parser_release(&s, a);
  EXPECT_EQ(cache_count(), 4);
  EXPECT_TRUE(b->loaded);
  words w(s, {{gr.cat("SOLO")}});
  parser_object* solo = composite(gr.at("SOLO"));
  solutions out;
  EXPECT_EQ(parser_run(s, *solo, *w.lists, 0, 0, out.v), 0);
  parser_release(&s, solo);
  parser_release(&s, b);
  EXPECT_EQ(cache_count(), 0);
  // Only the use from the slot's creation is left, so every parser gave back the one it took.
  EXPECT_EQ(gr.uses(), 1);
  EXPECT_EQ(parser_release(&s, nullptr), 0);
}

TEST_F(ParserTest, ChangedSessionDefaultsStillRemoveTheRightEntry) {
  parser_object* c = composite(gr.at("NAME"));  // the record's override is off
  EXPECT_STREQ(c->key, "3|0|3|6|2800|0");
  // The defaults change while `c` is alive. If release rebuilt the key from the current defaults
  // it would get "3|0|3|9|2800|2", the key of `later`, and remove the wrong entry.
  ASSERT_EQ(zx_parse_opt_params_scoring_levels_default_set(&s, 9), 0);
  ASSERT_EQ(zx_parse_opt_params_input_length_default_set(&s, 2), 0);
  // The object keeps the values it was made with.
  EXPECT_EQ(c->params.levels, 6);
  parser_object* later = composite(gr.at("NAME"));
  EXPECT_NE(later, c);
  EXPECT_STREQ(later->key, "3|0|3|9|2800|2");
  parser_release(&s, c);
  // The four left are `later` and its parts.
  EXPECT_EQ(cache_count(), 4);
  parser_release(&s, later);
  EXPECT_EQ(cache_count(), 0);
}

TEST_F(ParserTest, ObjectsThatCannotBeMadeLeaveNothingBehind) {
  kb_grammar plain(s, "plain", false);
  struct row {
    uint32_t type;
    int32_t grammar;
    int32_t root;
    int rc;
    const char* says;  // in the error recorded, or null
  };
  // The first row's root 0 exists in 'plain', so only the absent NUM can stop it. Index 5 is the
  // first past the five categories of 'names', and type 4 the first past the composite.
  const row rows[] = {
      {PARSER_COMPOSITE, plain.index, 0, -1, "Grammar 'plain' has no category \"NUM\""},
      {PARSER_COMPOSITE, gr.index, 5, -1, "Category index 5 names no category of grammar 'names'"},
      {PARSER_COMPOSITE, gr.index, -1, -1, "Category index -1"},
      {PARSER_COMPOSITE, -1, 0, -2001, nullptr},  // grammar unset
      {PARSER_COMPOSITE, 7, 0, -2001, nullptr},   // no such slot
      {4, gr.index, 1, -1, nullptr},              // no such type
  };
  for (const row& r : rows) {
    // An address that is no parser, so the check after the call shows that a failed get leaves the
    // output untouched.
    parser_object* out = reinterpret_cast<parser_object*>(&s);
    EXPECT_EQ(parser_cache_get(s, r.type, r.grammar, r.root, opt_params{}, &out), r.rc);
    EXPECT_EQ(out, reinterpret_cast<parser_object*>(&s));
    if (r.says) {
      EXPECT_NE(session.last_error_text().find(r.says), std::string::npos) << session.last_error_text();
    }
  }
  // A parser that fails partway must leave neither a cache entry nor a use on its grammar, or the
  // grammar could not be unloaded.
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(gr.uses(), 1);
  EXPECT_EQ(plain.uses(), 1);

  // A parser that is not loaded does not run.
  parser_object unloaded;
  unloaded.type = PARSER_COMPOSITE;
  words w(s, {{gr.cat("SOLO")}});
  solutions out;
  EXPECT_EQ(parser_run(s, unloaded, *w.lists, 0, 0, out.v), -1200);
  unloaded.type = PARSER_SINGLE_WORD;
  EXPECT_EQ(parser_run(s, unloaded, *w.lists, 0, 0, out.v), -1200);
}

TEST_F(ParserTest, EveryFailedAllocationGivesBackWhatWasTaken) {
  // Each pass lets a later step fail: pass n arms the n-th. The loop ends with the first pass that
  // sees fewer than n steps, when no failure point is left untried.
  for (int n = 1;; ++n) {
    fault_arm(n);
    parser_object* c = nullptr;
    int rc = parser_composite_get(s, gr.index, gr.at("NAME"), opt_params{}, &c);
    // Read before the disarm, while the count still belongs to this pass.
    bool more = fault_steps_seen() >= n;
    fault_disarm();
    if (rc == 0) {
      parser_release(&s, c);
    } else {
      EXPECT_EQ(rc, -1001) << n;
      EXPECT_EQ(c, nullptr);
    }
    // Checked on success and on failure alike: after either, nothing may stay in the cache and the
    // grammar keeps only its own use.
    EXPECT_EQ(cache_count(), 0) << n;
    EXPECT_EQ(gr.uses(), 1) << n;
    if (!more) break;
  }
}

// ---------------------------------------------------------------------------
// Arenas

TEST(ParseArena, KindZeroIsCurrentAfterStartAndCloneAndOnlyThreeKindsExist) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  // Kind 0 is current from the start, but `arena` stays null until a select makes it.
  EXPECT_EQ(s.arena_kind, 0);
  EXPECT_EQ(s.parts[SP_ARENA_0], nullptr);  // made on first use
  EXPECT_EQ(s.arena, nullptr);
  EXPECT_EQ(parse_arena_select(s, 0), 0);
  ASSERT_NE(s.arena, nullptr);
  EXPECT_EQ(s.arena, parse_arena_of(s, PARSER_CHART));
  for (uint32_t kind = 0; kind < PARSER_KINDS; ++kind) {
    ASSERT_NE(parse_arena_of(s, kind), nullptr);
    EXPECT_EQ(parse_arena_of(s, kind)->kind, kind);
    EXPECT_TRUE(parse_arena_of(s, kind)->block.blocks.empty());  // blocks come with the first run
  }
  EXPECT_EQ(parse_arena_select(s, 2), 0);
  EXPECT_EQ(s.arena, parse_arena_of(s, PARSER_SINGLE_WORD));
  EXPECT_EQ(parse_arena_select(s, 3), -1);
  // The refused select leaves the earlier choice, kind 2, in place.
  EXPECT_EQ(s.arena_kind, 2);
  // Starts non-null to show that a failed create clears the holder.
  void* holder = &s;
  EXPECT_EQ(parse_arena_create(s, &holder, 3), -1);
  EXPECT_EQ(holder, nullptr);

  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(&s, &clone), 0);
  // The source session stands at kind 2 here, so the 0 shows that the clone starts afresh. It also
  // gets arenas of its own, and parses in one session do not disturb the other's.
  EXPECT_EQ(clone->arena_kind, 0);
  EXPECT_EQ(parse_arena_select(*clone, 0), 0);
  EXPECT_EQ(clone->arena, parse_arena_of(*clone, PARSER_CHART));
  EXPECT_NE(clone->arena, s.arena);
  zx_close(clone);
}

// ---------------------------------------------------------------------------
// Standalone copies

TEST_F(ParserTest, ACopyReadsTheSameAfterTheNextRunRewindsTheArena) {
  parser_object* solo = composite(gr.at("SOLO"));
  // A second terminal root, so that both runs use the single-word parser and with it the same
  // arena.
  parser_object* given = composite(gr.at("GIVEN"));
  words a(s, {{gr.cat("SOLO")}});
  words b(s, {{gr.cat("GIVEN")}});
  parse_solution* copy = nullptr;
  parse_solution* first = nullptr;
  {
    solutions out;
    ASSERT_EQ(parser_run(s, *solo, *a.lists, 0, 0, out.v), 0);
    // Kept after `out` is gone, only to compare its address with that of the next run's solution.
    first = out.at(0);
    ASSERT_EQ(solution_detach_copy(s, *first, &copy), 0);
  }
  EXPECT_EQ(copy->copied, 1u);
  EXPECT_EQ(copy->arena, nullptr);
  // The parser counts its standalone copies, since a copy still reads from it after the run's own
  // solutions are gone.
  EXPECT_EQ(copy->parser->copies, 1);
  solutions again;
  ASSERT_EQ(parser_run(s, *given, *b.lists, 0, 0, again.v), 0);
  ASSERT_EQ(again.at(0), first);  // the rewound arena handed out the same place
  // The old pointer now reads the second run's solution. That is why a result to be kept must be
  // detached before the next run.
  EXPECT_STREQ(first->category, "GIVEN");

  zx_solution_rule* h = nullptr;
  ASSERT_EQ(solution_rule_get(s, *copy, &h), 0);
  char abbr[ZX_SOLUTION_RULE_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_cat_abbr_get(&s, h, 0, abbr), 0);
  EXPECT_STREQ(abbr, "SOLO");
  EXPECT_EQ(copy->score, 500);
  zx_solution_rule_free(&s, h);
  solution_copy_free(copy);
  parser_release(&s, solo);
  parser_release(&s, given);
  EXPECT_EQ(cache_count(), 0);
}

TEST_F(ParserTest, ACopyKeepsItsGrammarLoadedUntilItIsFreed) {
  // The grammar's own use stands for the definition that loaded it.
  parser_object* c = composite(gr.at("SOLO"));
  words w(s, {{gr.cat("SOLO")}});
  parse_solution* copy = nullptr;
  {
    solutions out;
    ASSERT_EQ(parser_run(s, *c, *w.lists, 0, 0, out.v), 0);
    ASSERT_EQ(solution_detach_copy(s, *out.at(0), &copy), 0);
  }
  parser_release(&s, c);  // the definition lets go of its parser ...
  // The composite, the chart and the LR part are gone; the single-word part stays because the copy
  // refers to it.
  EXPECT_EQ(cache_count(), 1);
  const int32_t held = gr.index;
  grammar_slot_release(&s, s.zem->grammars.at(held));  // ... and of its grammar
  // The use left is that of the surviving single-word parser.
  EXPECT_EQ(gr.uses(), 1);

  int32_t other = -1;
  ASSERT_EQ(grammar_slot_create(&s, "later", &other), 0);
  // The slot is still in use, so a new grammar must not be given its index.
  EXPECT_NE(other, held);
  solution_copy_free(copy);
  // Freeing the copy drops the last reference to the parser, which in turn gives up the grammar's
  // last use.
  EXPECT_EQ(cache_count(), 0);
  EXPECT_EQ(gr.uses(), 0);
}

// Uses a raw session instead of the fixture, because the test has to close it itself and go on
// afterwards.
TEST(ParserTeardown, TheCacheGoesWithTheKnowledgeBaseAndALateCopyIsStillFreed) {
  zx_session_info_* s = nullptr;
  ASSERT_EQ(zx_init(&s, nullptr), 0);
  kb_grammar gr(*s, "names");
  parser_object* kept = nullptr;  // never released: teardown frees it
  ASSERT_EQ(parser_composite_get(*s, gr.index, gr.at("NAME"), opt_params{}, &kept), 0);
  parser_object* c = nullptr;
  ASSERT_EQ(parser_composite_get(*s, gr.index, gr.at("SOLO"), opt_params{}, &c), 0);
  // On the heap so that it can be deleted before `zx_close`; its destructor needs the session,
  // which at scope end would be gone.
  words* w = new words(*s, {{gr.cat("SOLO")}});
  parse_solution* copy = nullptr;
  {
    solutions out;
    ASSERT_EQ(parser_run(*s, *c, *w->lists, 0, 0, out.v), 0);
    ASSERT_EQ(solution_detach_copy(*s, *out.at(0), &copy), 0);
  }
  delete w;
  zx_close(s);
  // The copy's reference keeps the parser object itself alive past the session, but teardown has
  // marked it as not loaded.
  EXPECT_EQ(copy->parser->loaded, 0u);
  solution_copy_free(copy);  // no session, no knowledge base: still clean
}

TEST_F(ParserTest, FailedCopiesLeaveNoReference) {
  parser_object* c = composite(gr.at("SOLO"));
  words w(s, {{gr.cat("SOLO")}});
  solutions out;
  ASSERT_EQ(parser_run(s, *c, *w.lists, 0, 0, out.v), 0);
  // The same stepping as for the composite: each pass fails one step later, until a pass ends
  // before its armed step is reached. The source solution is reused throughout, so a failed copy
  // must not damage it.
  for (int n = 1;; ++n) {
    fault_arm(n);
    parse_solution* copy = nullptr;
    int rc = solution_detach_copy(s, *out.at(0), &copy);
    bool more = fault_steps_seen() >= n;
    fault_disarm();
    if (rc == 0) {
      solution_copy_free(copy);
    } else {
      EXPECT_EQ(rc, -1001);
      EXPECT_EQ(copy, nullptr);
    }
    // The one reference is the composite's. A count of 2 would mean that a copy, finished or not,
    // kept the parser alive.
    EXPECT_EQ(c->parts[PARSER_SINGLE_WORD]->refs, 1) << n;
    if (!more) break;
  }
  parser_release(&s, c);
}

}  // namespace
