// Shapes of derivations: hand-worked grammars, and on random grammars and
// words every span the chart and LR parsers find a solution for lies within
// the shape their words give.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/grammar/gram_shape.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"
#include "support/built_grammar.h"
#include "support/shape_oracle.h"
#include "support/test_support.h"

namespace {

using namespace zx;
using zxtest::built_grammar;
using zxtest::rule_spec;

// Turns shape ids into sorted category names, so that they compare with the alphabetical lists in
// the tests. It walks the grammar's categories rather than ids, so a repeated id shows up once and
// an id the grammar lacks drops out.
std::vector<std::string> names(const built_grammar& gr, const std::vector<int32_t>& ids) {
  std::vector<std::string> out;
  for (const auto& c : gr.g->categories)
    if (std::find(ids.begin(), ids.end(), c->record.id) != ids.end()) out.push_back(c->record.name);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GrammarShape, HandWorkedGrammars) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  using list = std::vector<std::string>;
  const int32_t U = GRAMMAR_SHAPE_UNBOUNDED;
  struct row {
    const char* what;
    std::vector<rule_spec> rules;
    bool anywhere;
    list any, first, last;
    // In "nullable at both ends" X stands for 0 or 2 words, so S takes 0+1+0 = 1 to 2+1+2 = 5.
    // When no word sequence can be derived, min and max are both U.
    int32_t min, max;
  } rows[] = {
      {"a terminal alone", {}, false, {"S"}, {"S"}, {"S"}, 1, 1},
      {"two rules", {{"S", 50, {"A", "B"}}, {"S", 50, {"C"}}}, false, {"A", "B", "C"}, {"A", "C"}, {"B", "C"}, 1, 2},
      // An empty X lets B begin and A end; X's own terminal is reachable.
      {"an empty category between",
       {{"S", 50, {"A", "X", "B"}}, {"X", 50, {}}, {"X", 50, {"C"}}},
       false, {"A", "B", "C"}, {"A"}, {"B"}, 2, 3},
      {"nullable at both ends",
       {{"S", 50, {"X", "A", "X"}}, {"X", 50, {}}, {"X", 50, {"C", "C"}}},
       false, {"A", "C"}, {"A", "C"}, {"A", "C"}, 1, 5},
      {"left recursion has no upper bound", {{"S", 50, {"S", "A"}}, {"S", 50, {"B"}}}, false, {"A", "B"}, {"B"}, {"A", "B"}, 1, U},
      // A unit cycle adds no words.
      {"a unit cycle", {{"S", 50, {"X"}}, {"X", 50, {"S"}}, {"X", 50, {"A", "B"}}}, false, {"A", "B"}, {"A"}, {"B"}, 2, 2},
      {"nothing derivable", {{"S", 50, {"S", "A"}}}, false, {"A"}, {}, {"A"}, U, U},
      // A word may also stand for a category that has rules.
      {"words anywhere", {{"S", 50, {"X", "A"}}, {"X", 50, {"B", "C"}}}, true, {"A", "B", "C", "S", "X"},
       {"B", "S", "X"}, {"A", "S"}, 1, 3},
  };
  for (const row& r : rows) {
    // Each row gets the same five categories, so one without rules in its row acts as a terminal,
    // as S does in the first.
    built_grammar gr(s, "shape", {"S", "A", "B", "C", "X"}, r.rules);
    grammar_shape shape;
    grammar_shape_make(*gr.cat("S"), r.anywhere, shape);
    EXPECT_EQ(names(gr, shape.any), r.any) << r.what;
    EXPECT_EQ(names(gr, shape.first), r.first) << r.what;
    EXPECT_EQ(names(gr, shape.last), r.last) << r.what;
    EXPECT_EQ(shape.min_words, r.min) << r.what;
    EXPECT_EQ(shape.max_words, r.max) << r.what;
    const int32_t a = gr.cat("A")->record.id;
    // A name occurs at most once in these lists, so the count is 0 or 1 and multiplying it by a
    // flag switches that bit on or off in the expected mask.
    const auto has = [](const list& l) { return static_cast<int>(std::count(l.begin(), l.end(), "A")); };
    EXPECT_EQ(int{grammar_shape_bits(shape, a)}, has(r.any) * SHAPE_ANY + has(r.first) * SHAPE_FIRST + has(r.last) * SHAPE_LAST)
        << r.what;
  }
}

// On random grammars (empty rules, cycles, unreachable categories), the
// shape is the plain fixed point's, and it is made within as many steps as
// it counts and given up with fewer.
TEST(GrammarShape, AsThePlainFixedPointWithinTheStepsItCounts) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::mt19937 rng(20261217);
  for (int round = 0; round < 500; ++round) {
    // Draws continue from the one fixed-seed generator, so a failing round is reached again only
    // by running the rounds before it.
    zxtest::random_case random(rng);
    built_grammar gr(s, "random", random.all, random.rules(round % 2 == 0));
    for (bool anywhere : {false, true}) {
      grammar_shape want, got, again;
      zxtest::shape_reference(*gr.cat("N0"), anywhere, want);
      uint64_t steps = 0;
      ASSERT_TRUE(grammar_shape_make(*gr.cat("N0"), anywhere, got, UINT64_MAX, &steps));
      EXPECT_EQ(got.any, want.any) << round;
      EXPECT_EQ(got.first, want.first) << round;
      EXPECT_EQ(got.last, want.last) << round;
      EXPECT_EQ(got.min_words, want.min_words) << round;
      EXPECT_EQ(got.max_words, want.max_words) << round;
      EXPECT_EQ(got.bits_by_id, want.bits_by_id) << round;
      uint64_t counted = 0;
      EXPECT_TRUE(grammar_shape_make(*gr.cat("N0"), anywhere, again, steps, &counted)) << round;
      EXPECT_EQ(counted, steps) << round;
      // One step less must fail. This relies on steps being at least 1: with 0 the unsigned
      // subtraction would wrap to UINT64_MAX and lift the limit.
      EXPECT_FALSE(grammar_shape_make(*gr.cat("N0"), anywhere, again, steps - 1, &counted)) << round;
    }
  }
}

// Analysed words on the heap: one category list per word.
struct analysed {
  zx_session_info_& s;
  word_categories* lists = nullptr;
  analysed(zx_session_info_& session, const built_grammar& gr, const std::vector<std::vector<std::string>>& words)
      : s(session) {
    EXPECT_EQ(word_categories_create(&s, nullptr, &lists), 0);
    for (const auto& w : words) {
      word_cat_list* l = nullptr;
      EXPECT_EQ(word_cat_list_create(nullptr, &l), 0);
      for (const std::string& c : w) EXPECT_EQ(word_cat_list_append(*l, 50, &gr.cat(c)->record), 0);
      // The destructor frees lists only; l is passed on here and not released by this struct.
      EXPECT_EQ(word_categories_append(&s, *lists, nullptr, l), 0);
    }
  }
  ~analysed() { word_categories_free(&s, lists); }
  // A copy would hold the same lists pointer, and both destructors would free it.
  analysed(const analysed&) = delete;
  analysed& operator=(const analysed&) = delete;
};

TEST(GrammarShape, EverySpanEitherParserSolvesFitsTheShape) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::mt19937 rng(20261216);
  const std::vector<std::string> nonterminals{"N0", "N1", "N2", "N3"};
  const std::vector<std::string> terminals{"T0", "T1", "T2", "T3"};
  std::vector<std::string> all = nonterminals;
  all.insert(all.end(), terminals.begin(), terminals.end());
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int solved[2] = {0, 0}, ruled_out[2] = {0, 0};
  for (int round = 0; round < 300; ++round) {
    std::vector<rule_spec> rules;
    for (const std::string& lhs : nonterminals)
      for (int r = in(1, 3); r > 0; --r) {
        rule_spec rule{lhs, 10 * in(1, 9), {}};
        // One rule in ten is empty. The others get one to three elements, each from the terminals
        // half the time and otherwise from all eight names, which makes about three in four
        // elements terminals.
        for (int e = in(0, 9) == 0 ? 0 : in(1, 3); e > 0; --e) rule.elements.push_back(pick(in(0, 1) ? terminals : all));
        rules.push_back(rule);
      }
    built_grammar gr(s, "random", all, rules);
    // Words mostly of terminals, now and then of a category with rules or of none.
    std::vector<std::vector<std::string>> words(static_cast<size_t>(in(1, 7)));
    // One word in ten gets no category at all. Its bits stay 0 below, so no span that covers it
    // fits the shape.
    for (auto& w : words)
      for (int k = in(0, 9) ? in(1, 2) : 0; k > 0; --k) w.push_back(pick(in(0, 4) ? terminals : all));
    analysed w(s, gr, words);
    const int32_t n = static_cast<int32_t>(words.size());
    for (int kind = 0; kind < 2; ++kind) {
      grammar_shape shape;
      // The LR parser is compared with the shape made with anywhere set, the chart parser with the
      // one made without it.
      grammar_shape_make(*gr.cat("N0"), kind == 1, shape);
      parser_object* p = nullptr;
      ASSERT_EQ(parser_cache_get(s, kind ? PARSER_LR : PARSER_CHART, gr.index, gr.at("N0"), opt_params{1, 6, 2000, 0}, &p),
                0);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i; j < n; ++j) {
          // Both ends are inclusive: i = 2 and j = 4 is a span of three words.
          bool fits = j - i + 1 >= shape.min_words && j - i + 1 <= shape.max_words;
          for (int32_t x = i; x <= j; ++x) {
            // The bits of all of a word's categories are joined, since a solution may use any of
            // them. The bits can thus come from different categories, so a span that fits may have
            // a solution but need not.
            uint8_t bits = 0;
            for (const std::string& c : words[static_cast<size_t>(x)])
              bits |= grammar_shape_bits(shape, gr.cat(c)->record.id);
            // In a span of one word x equals both i and j, so that word needs all three bits.
            fits = fits && (bits & SHAPE_ANY) && (x != i || (bits & SHAPE_FIRST)) && (x != j || (bits & SHAPE_LAST));
          }
          ptr_vector out{};
          const int rc = parser_run(s, *p, *w.lists, i, j, out);
          const bool found = solution_list_nonempty(out);
          // Released before the assertions, which leave the test on failure.
          solution_list_release(out);
          ASSERT_GE(rc, 0);
          // Checked one way only: a solved span has to fit, while a span that fits may have no
          // solution.
          if (found) {
            ++solved[kind];
            ASSERT_TRUE(fits) << "round " << round << " kind " << kind << " span " << i << "-" << j;
          }
          ruled_out[kind] += !fits;
        }
      parser_release(&s, p);
    }
  }
  // Both parsers solve spans, and the shapes rule many out.
  for (int kind = 0; kind < 2; ++kind) {
    // Without these floors the loop could pass having solved nothing. With 1 to 7 words a round
    // has 12 spans on average, so 300 rounds give each parser about 3600.
    EXPECT_GT(solved[kind], 100) << kind;
    EXPECT_GT(ruled_out[kind], 1000) << kind;
  }
}

}  // namespace
