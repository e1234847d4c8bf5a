// The LR parse: the same derivations and scores as the chart on random
// grammars, the run's edge cases, hand-computed scores, category find,
// copies that keep shared sub-trees shared, rule handles, and no heap use
// once a session is warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <pthread.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_chart.h"
#include "engine/run/parse/pars_soln.h"
#include "support/alloc_count.h"
#include "support/built_grammar.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using namespace zx;

using zxtest::built_grammar;
using zxtest::chart_text;
using zxtest::rule_spec;
using zxtest::analysed;
using zxtest::solutions;
using zxtest::word_spec;

// The session's parser of one kind for the grammar and root.
struct parser {
  zx_session_info_& s;
  parser_object* p = nullptr;
  parser(zx_session_info_& session, uint32_t type, int32_t grammar, int32_t root, int32_t levels = 6,
         int32_t limit = 2800)
      : s(session) {
    EXPECT_EQ(parser_cache_get(s, type, grammar, root, opt_params{1, levels, limit, 0}, &p), 0);
  }
  ~parser() { parser_release(&s, p); }
  int run(const analysed& w, int32_t first, int32_t last, solutions& out) {
    return parser_run(s, *p, *w.lists, first, last, out.v);
  }
  int run(const analysed& w, solutions& out) { return run(w, 0, word_categories_word_count(*w.lists) - 1, out); }
};

// A tree as text: "(S#rule a@0:70 (X#rule ...))", words counted from the
// start of the word list.
std::string lr_text(const lr_derivation& d, int32_t first) {
  if (d.leaf)
    return std::string(d.leaf->category->name) + "@" + std::to_string(d.first_word + first) + ":" +
           std::to_string(d.leaf->likelihood);
  std::string t = "(" + std::string(d.owner->item->category->record.name) + "#" +
                  std::to_string(d.owner->item->rule->id);
  for (int32_t k = 0; k < d.child_count; ++k) t += " " + lr_text(*d.children()[k], first);
  return t + ")";
}

std::string tree_text(const parse_solution& sol) {
  return sol.kind == PARSER_LR ? lr_text(*static_cast<const lr_derivation*>(sol.tree), sol.first_word)
                               : chart_text(*static_cast<const chart_node*>(sol.tree));
}

// (tree, score) of every solution, sorted.
std::vector<std::pair<std::string, int32_t>> answers(const solutions& out) {
  std::vector<std::pair<std::string, int32_t>> a;
  for (int32_t i = 0; i < out.count(); ++i) a.emplace_back(tree_text(*out.at(i)), out.at(i)->score);
  std::sort(a.begin(), a.end());
  return a;
}

int32_t best_score(const solutions& out) {
  const parse_solution* b = solution_list_best(out.v);
  return b ? b->score : 0;
}

// ---------------------------------------------------------------------------
// Against the chart

// "" when chart and LR agree on the words, else what differs (a 202 of
// either counts as agreement: on a cycle of unit rules the limits differ).
std::string compare(zx_session_info_& s, const built_grammar& gr, const char* root, const analysed& w, int32_t first,
                    int32_t last, int32_t levels, int* compared) {
  parser chart(s, PARSER_CHART, gr.index, gr.at(root), levels, 2000);
  parser lr(s, PARSER_LR, gr.index, gr.at(root), levels, 2000);
  call_begin(s);  // each comparison is a call of its own
  solutions a, b;
  const int ra = chart.run(w, first, last, a);
  const int rb = lr.run(w, first, last, b);
  if (ra == 202 || rb == 202) return "";
  if (ra != 0) return "chart " + std::to_string(ra);
  if (rb != (a.count() ? 0 : 201)) return "LR " + std::to_string(rb) + " with chart solutions " + std::to_string(a.count());
  ++*compared;
  if (answers(a) != answers(b)) {
    std::string t = "solutions differ:\n";
    for (const auto& x : answers(a)) t += " chart " + x.first + " " + std::to_string(x.second) + "\n";
    for (const auto& x : answers(b)) t += " lr    " + x.first + " " + std::to_string(x.second) + "\n";
    return t;
  }
  if (best_score(a) != best_score(b)) return "best scores differ";
  return "";
}

// One random grammar without empty rules and one random input; "" when
// both parsers agree, else what differs.
std::string compare_once(zx_session_info_& s, std::mt19937& rng, int* compared) {
  zxtest::random_case random(rng);
  built_grammar gr(s, "lr", random.all, random.rules(false));
  const word_spec words = random.words();
  analysed w(s, *gr.g, words);
  int32_t first = 0, last = 0;
  random.span(static_cast<int32_t>(words.size()), first, last);
  return compare(s, gr, "N0", w, first, last, random.in(0, 7), compared);
}

TEST(LrParse, GivesTheChartsDerivationsAndScoresOnRandomGrammars) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::mt19937 rng(36);
  int compared = 0;
  for (int round = 0; round < 400; ++round) ASSERT_EQ(compare_once(s, rng, &compared), "") << "round " << round;
  EXPECT_GT(compared, 200);
}

// Entries holding many derivations (past the few searched along their
// lists), their duplicates and shared reductions, against the chart.
TEST(LrParse, GivesTheChartsDerivationsOnHighlyAmbiguousInputs) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "lr", {"S", "T", "X", "Y"},
                   {{"S", 50, {"X"}}, {"S", 60, {"S", "S"}}, {"S", 40, {"T"}}, {"T", 30, {"X", "S"}}, {"T", 20, {"Y"}}});
  int compared = 0;
  for (size_t n = 1; n <= 5; ++n) {
    word_spec words(n, {{"X", 50}});
    for (size_t k = 1; k < n; k += 2) words[k].push_back({"Y", 70});
    analysed w(s, *gr.g, words);
    EXPECT_EQ(compare(s, gr, "S", w, 0, static_cast<int32_t>(n) - 1, 6, &compared), "") << n << " words";
  }
  EXPECT_EQ(compared, 5);
}

// ---------------------------------------------------------------------------
// The run's edge cases

// A chain of 30,000 unit rules (declared last first, so that their lengths
// are known in one pass) gives a solution as deep: it is scored, copied and
// searched without a frame per level, here on a thread of 512 KB of stack.
TEST(LrParse, ASolutionAsDeepAsItsGrammarIsWalkedOnASmallStack) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  constexpr int K = 30000;
  std::vector<std::string> cats{"A"};
  std::vector<rule_spec> rules;
  for (int i = K; i >= 0; --i) cats.push_back("C" + std::to_string(i));
  for (int i = 0; i < K; ++i) rules.push_back({"C" + std::to_string(i), 50, {"C" + std::to_string(i + 1)}});
  rules.push_back({"C" + std::to_string(K), 50, {"A"}});
  built_grammar gr(s, "deep", cats, rules);
  analysed w(s, *gr.g, {{{"A", 50}}});
  parser lr(s, PARSER_LR, gr.index, gr.at("C0"));
  {
    // The first call makes the automaton (its steps may not stretch to the
    // parse as well).
    call_begin(s);
    solutions out;
    ASSERT_GE(lr.run(w, out), 0);
  }
  struct work {
    zx_session_info_& s;
    parser& lr;
    analysed& w;
    int rc = -1, copied = -1, searched = -1, found = 0, score = 0;
  } job{s, lr, w};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 19), 0);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* arg) -> void* {
                  auto& j = *static_cast<work*>(arg);
                  call_begin(j.s);
                  solutions out;
                  j.rc = j.lr.run(j.w, out);
                  if (const parse_solution* best = solution_list_best(out.v)) {
                    j.score = best->score;
                    parse_solution* copy = nullptr;
                    j.copied = solution_detach_copy(j.s, *best, &copy);
                    solution_copy_free(copy);
                    solution_span span;
                    j.searched = solution_category_span_get(j.s, *best, "A", span);
                    j.found = span.found;
                  }
                  return nullptr;
                },
                &job),
            0);
  ASSERT_EQ(pthread_join(t, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.rc, 0);
  EXPECT_GT(job.score, 0);
  EXPECT_EQ(job.copied, 0);
  EXPECT_EQ(job.searched, 0);
  EXPECT_EQ(job.found, 1);
}

TEST(LrParse, EdgeCases) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  const std::vector<std::string> cats{"S", "R", "X", "Y", "Z", "T", "U", "A", "B", "C", "D", "E"};
  const std::vector<rule_spec> pairs{{"S", 50, {"A", "B"}}, {"S", 60, {"A", "C"}}, {"S", 70, {"D", "B"}}};
  // X is predicted in two states at word 1; its one derivation reaches both.
  const std::vector<rule_spec> two_ways{
      {"S", 50, {"A", "T"}}, {"S", 50, {"A", "U"}}, {"T", 50, {"X", "B"}}, {"U", 50, {"X", "C"}}, {"X", 50, {"E"}}};
  // S -> X . gets a derivation through Y and one through Z.
  const std::vector<rule_spec> twins{{"S", 50, {"X"}}, {"X", 50, {"Y"}}, {"X", 50, {"Z"}}, {"Y", 50, {"A"}}, {"Z", 50, {"A"}}};
  const word_spec ab{{{"A", 70}}, {{"B", 90}}};
  struct row {
    const char* what;
    std::vector<rule_spec> rules;
    const char* root;
    word_spec words;
    int32_t first, last, limit;
    int rc;
    size_t solutions;
  };
  const row rows[] = {
      {"a root without rules", pairs, "R", {{{"R", 70}}}, 0, 0, 2800, 201, 0},
      {"two words, two categories each", pairs, "S", {{{"A", 70}, {"D", 50}}, {{"B", 90}, {"C", 30}}}, 0, 1, 2800, 0, 3},
      {"equal derivations reached two ways", two_ways, "S", {{{"A", 70}}, {{"E", 70}}, {{"B", 70}}}, 0, 2, 2800, 0, 1},
      {"shorter than the root's minimum", pairs, "S", {{{"A", 70}}}, 0, 0, 2800, 201, 0},
      {"limit 1, two derivations of one item", twins, "S", {{{"A", 70}}}, 0, 0, 1, 202, 0},
      {"limit 2 holds them", twins, "S", {{{"A", 70}}}, 0, 0, 2, 0, 2},
      {"last past the words is cut", pairs, "S", ab, 0, 7, 2800, 0, 1},
      {"a word without categories", pairs, "S", {{{"A", 70}}, {}}, 0, 1, 2800, 201, 0},
      {"a first word past the last", pairs, "S", ab, 3, 1, 2800, -7000, 0},
      {"a negative first word", pairs, "S", ab, -1, 1, 2800, -7000, 0},
      {"a range inside the words", pairs, "S", {{{"C", 70}}, {{"A", 70}}, {{"B", 90}}}, 1, 2, 2800, 0, 1},
  };
  for (const row& r : rows) {
    built_grammar gr(s, "lr", cats, r.rules);
    analysed w(s, *gr.g, r.words);
    parser lr(s, PARSER_LR, gr.index, gr.at(r.root), 6, r.limit);
    solutions out;
    EXPECT_EQ(lr.run(w, r.first, r.last, out), r.rc) << r.what;
    EXPECT_EQ(static_cast<size_t>(out.count()), r.solutions) << r.what;
    std::set<std::string> distinct;
    for (int32_t i = 0; i < out.count(); ++i) {
      distinct.insert(tree_text(*out.at(i)));
      EXPECT_GT(out.at(i)->score, 0) << r.what;
      EXPECT_EQ(out.at(i)->first_word, r.first) << r.what;
      EXPECT_EQ(out.at(i)->last_word, std::min(r.last, static_cast<int32_t>(r.words.size()) - 1)) << r.what;
    }
    EXPECT_EQ(distinct.size(), r.solutions) << r.what;
  }
}

// A word's category that no state moves on, though its id falls on the
// same quick-test bit as one that moves: it adds nothing, and the word's
// other category parses as alone.
TEST(LrParse, ACategoryAliasingAMovingOneAddsNothing) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::vector<std::string> cats{"S", "A", "B"};
  for (int k = 0; k < 140; ++k) cats.push_back("F" + std::to_string(k));
  built_grammar gr(s, "lr", cats, {{"S", 50, {"A", "B"}}});
  const int32_t a = gr.cat("A")->record.id;
  std::string alias;
  for (int k = 0; k < 140 && alias.empty(); ++k) {
    const int32_t id = gr.cat("F" + std::to_string(k))->record.id;
    if (id != a && (id & 63) == (a & 63)) alias = "F" + std::to_string(k);
  }
  ASSERT_FALSE(alias.empty());
  analysed w(s, *gr.g, {{{alias, 70}, {"A", 70}}, {{"B", 90}}});
  int compared = 0;
  EXPECT_EQ(compare(s, gr, "S", w, 0, 1, 6, &compared), "");
  parser lr(s, PARSER_LR, gr.index, gr.at("S"));
  solutions out;
  ASSERT_EQ(lr.run(w, out), 0);
  ASSERT_EQ(out.count(), 1);
  const std::string tree = tree_text(*out.at(0));
  EXPECT_EQ(tree.substr(tree.find(' ')), " A@0:70 B@1:90)") << tree;
}

// S -> X B 80; X -> A 60; words A 70, B 90; three levels: words 1600;
// level pairs {80, 1}, {60, 1}, {0, 0} weigh 3 x 800 + 2 x 600 + 500 =
// 4100, / 3 = 1366, x 1.5 = 2049.
TEST(LrParse, ScoresAHandComputedTree) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar gr(s, "lr", {"S", "X", "A", "B"}, {{"S", 80, {"X", "B"}}, {"X", 60, {"A"}}});
  analysed w(s, *gr.g, {{{"A", 70}}, {{"B", 90}}});
  struct row {
    int32_t levels, score;
  } rows[] = {{3, 3649}, {2, 1600 + (2 * 800 + 600) * 3 / 2}, {1, 1600}, {0, 1600}, {12, 0}};
  for (const row& r : rows) {
    parser lr(s, PARSER_LR, gr.index, gr.at("S"), r.levels);
    solutions out;
    ASSERT_EQ(lr.run(w, out), 0);
    ASSERT_EQ(out.count(), 1);
    const parse_solution& sol = *out.at(0);
    if (r.levels == 12) {
      // Ten levels at most: s0 800, s1 600, eight empty ones at 500.
      int64_t weighed = 10 * 800 + 9 * 600;
      for (int i = 2; i < 10; ++i) weighed += (10 - i) * 500;
      EXPECT_EQ(sol.score, 1600 + weighed / 45 * 3 / 2);
      continue;
    }
    EXPECT_EQ(sol.score, r.score) << r.levels;
    if (r.levels == 3) {
      EXPECT_EQ(sol.levels[0].priority_sum, 80);
      EXPECT_EQ(sol.levels[0].rule_count, 1);
      EXPECT_EQ(sol.levels[1].priority_sum, 60);
      EXPECT_EQ(sol.levels[1].rule_count, 1);
      EXPECT_EQ(sol.levels[2].rule_count, 0);
    }
  }
}

// Sums saturate at every step, in the tree's order (depth first, children
// in order): S -> X Y Z at level 0, X -> A, Y -> B, Z -> C at level 1, one
// word each.  A sum that saturates and then falls again differs from the
// plain sum saturated once.
TEST(LrParse, ScoresSaturateStepByStepWithExtremeValues) {
  constexpr int32_t MAX = INT32_MAX, MIN = INT32_MIN;
  const struct row {
    const char* what;
    int32_t s, x, y, z;  // priorities
    int32_t a, b, c;     // likelihoods
    int32_t level0, level1, words;
  } rows[] = {
      {"plain", 50, 30, 40, 60, 70, 80, 90, 50, 130, 2400},
      {"up to the top, then down", 50, MAX, MAX, MIN, 70, 80, 90, 50, -1, 2400},
      {"down to the bottom, then up", 50, MIN, MIN, MAX, 70, 80, 90, 50, -1, 2400},
      {"held at the top", MIN, MAX, MAX, MAX, 70, 80, 90, MIN, MAX, 2400},
      {"words up to the top, then down", 50, 30, 40, 60, 300000000, 300000000, -300000000, 50, 130, -852516353},
      {"words held at the top", 50, 30, 40, 60, MAX, MAX, MAX, 50, 130, MAX},
      {"words down to the bottom, then up", 50, 30, 40, 60, MIN, MIN, MAX, 50, 130, MAX},
      {"a word below 0", 50, 30, 40, 60, -5, 10, 20, 50, 130, 250},
      {"priorities of 0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    zxtest::Session session;
    zx_session_info_& s = *session.get();
    built_grammar gr(s, "lr", {"S", "X", "Y", "Z", "A", "B", "C"},
                     {{"S", r.s, {"X", "Y", "Z"}}, {"X", r.x, {"A"}}, {"Y", r.y, {"B"}}, {"Z", r.z, {"C"}}});
    analysed w(s, *gr.g, {{{"A", r.a}}, {{"B", r.b}}, {{"C", r.c}}});
    parser lr(s, PARSER_LR, gr.index, gr.at("S"), 2);
    solutions out;
    ASSERT_EQ(lr.run(w, out), 0) << r.what;
    ASSERT_EQ(out.count(), 1) << r.what;
    const parse_solution& sol = *out.at(0);
    EXPECT_EQ(sol.levels[0].priority_sum, r.level0) << r.what;
    EXPECT_EQ(sol.levels[0].rule_count, 1) << r.what;
    EXPECT_EQ(sol.levels[1].priority_sum, r.level1) << r.what;
    EXPECT_EQ(sol.levels[1].rule_count, 3) << r.what;
    const int64_t score = int64_t{r.words} + solution_level_term(sol, 2);
    EXPECT_EQ(sol.score, std::clamp<int64_t>(score, MIN, MAX)) << r.what;
  }
}

// Scoring hand-made trees against the plain definition: sums saturated
// step by step depth first, then the general level term.  Trees up to six
// levels deep, wide ones, priorities and likelihoods from small to the
// int32 extremes, every level count.
struct made_tree {
  std::vector<std::unique_ptr<uint64_t[]>> blocks;
  std::vector<std::unique_ptr<lr_item>> items;
  std::vector<std::unique_ptr<lr_entry>> entries;
  std::vector<std::unique_ptr<zx::cat_like>> leaves;
  std::mt19937& rng;
  explicit made_tree(std::mt19937& r) : rng(r) {}

  int32_t pick(const std::vector<int32_t>& edges, int32_t plain) {
    return rng() % 6 == 0 ? edges[rng() % edges.size()] : static_cast<int32_t>(rng() % static_cast<uint32_t>(plain));
  }
  lr_derivation* make(int32_t depth, int32_t depth_max, const std::vector<int32_t>& priorities,
                      const std::vector<int32_t>& likelihoods) {
    // Now and then a root of more rules below it than the quick sums take.
    const bool wide = depth == 0 && rng() % 16 == 0;
    const uint32_t count = wide ? 129 + rng() % 3 : 1 + rng() % 3;
    blocks.emplace_back(new uint64_t[(sizeof(lr_derivation) + sizeof(void*) * count) / 8]());
    auto* d = new (blocks.back().get()) lr_derivation();
    items.emplace_back(new lr_item());
    items.back()->priority = pick(priorities, 100);
    entries.emplace_back(new lr_entry());
    entries.back()->item = items.back().get();
    d->owner = entries.back().get();
    d->child_count = count;
    for (uint32_t k = 0; k < count; ++k) {
      if (wide || (depth + 1 < depth_max && rng() % 2 == 0)) {
        d->children()[k] = make(depth + 1, wide ? depth + 2 : depth_max, priorities, likelihoods);
        continue;
      }
      leaves.emplace_back(new zx::cat_like());
      leaves.back()->likelihood = pick(likelihoods, 100);
      blocks.emplace_back(new uint64_t[sizeof(lr_derivation) / 8]());
      auto* leaf = new (blocks.back().get()) lr_derivation();
      leaf->leaf = leaves.back().get();
      d->children()[k] = leaf;
    }
    return d;
  }
};

int32_t add_saturated(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

void plain_score(parse_solution& sol, const lr_derivation& d, int32_t level, int32_t levels) {
  if (level < levels) {
    sol.levels[level].priority_sum = add_saturated(sol.levels[level].priority_sum, d.owner->item->priority);
    sol.levels[level].rule_count = add_saturated(sol.levels[level].rule_count, 1);
  }
  for (uint32_t k = 0; k < d.child_count; ++k) {
    const lr_derivation& c = *d.children()[k];
    if (c.leaf)
      sol.score = add_saturated(sol.score, int64_t{10} * c.leaf->likelihood);
    else
      plain_score(sol, c, level + 1, levels);
  }
}

TEST(LrParse, ScoresOfMadeTreesFollowThePlainDefinition) {
  const std::vector<int32_t> priorities = {0,        1,        2684354,  2684355,  26843545, 214748364,
                                           INT32_MAX, INT32_MAX - 1, -1,    INT32_MIN};
  const std::vector<int32_t> likelihoods = {0, 1, 1000000, 300000000, INT32_MAX, -1, -300000000, INT32_MIN};
  const std::vector<int32_t> small = {0, 1, 99, 100, 1000};
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    made_tree t(rng);
    const bool plain = round % 2 == 0;  // only small values: the common way
    const int32_t depth_max = 1 + static_cast<int32_t>(rng() % 6);
    lr_derivation* root = t.make(0, depth_max, plain ? small : priorities, plain ? small : likelihoods);
    for (int32_t levels = 0; levels <= SOLUTION_LEVELS_MAX + 1; ++levels) {
      parse_solution got;
      got.tree = root;
      got.score = 12345;
      lr_solution_score(got, levels);
      parse_solution want;
      const int32_t n = std::min(levels, SOLUTION_LEVELS_MAX);
      plain_score(want, *root, 0, n);
      want.score = add_saturated(want.score, solution_level_term(want, n));
      ASSERT_EQ(got.score, want.score) << "round " << round << " levels " << levels;
      for (int32_t l = 0; l < n; ++l) {
        ASSERT_EQ(got.levels[l].priority_sum, want.levels[l].priority_sum) << round << " level " << l;
        ASSERT_EQ(got.levels[l].rule_count, want.levels[l].rule_count) << round << " level " << l;
      }
    }
  }
}

struct tree_session : ::testing::Test {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  // S -> Y A; Y -> X; X -> A: "A" is a word at depth 1 (the second word)
  // and at depth 3 (the first).
  built_grammar gr{s, "lr", {"S", "Y", "X", "A", "B"}, {{"S", 50, {"Y", "A"}}, {"Y", 40, {"X"}}, {"X", 30, {"A"}}}};
};

TEST_F(tree_session, CategoryFindIsBreadthFirstAndCountsFromTheFirstWord) {
  analysed w(s, *gr.g, {{{"B", 50}}, {{"A", 70}}, {{"A", 70}}});
  parser lr(s, PARSER_LR, gr.index, gr.at("S"));
  solutions out;
  ASSERT_EQ(lr.run(w, 1, 2, out), 0);
  ASSERT_EQ(out.count(), 1);
  const struct {
    const char* name;
    solution_span span;
  } rows[] = {{"S", {1, 1, 2}}, {"A", {1, 2, 2}}, {"Y", {1, 1, 1}}, {"X", {1, 1, 1}}, {"B", {0, 0, 0}}, {"a", {0, 0, 0}}};
  for (const auto& r : rows) {
    solution_span got{};
    EXPECT_EQ(solution_category_span_get(s, *out.at(0), r.name, got), 0) << r.name;
    EXPECT_EQ(got.found, r.span.found) << r.name;
    EXPECT_EQ(got.first_word, r.span.first_word) << r.name;
    EXPECT_EQ(got.last_word, r.span.last_word) << r.name;
  }
  // Rule handles read the same tree through the exports.
  zx_solution_rule* top = nullptr;
  ASSERT_EQ(solution_rule_get(s, *out.at(0), &top), 0);
  char abbr[256] = {0};
  unsigned n = 0;
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(&s, top, abbr), 0);
  EXPECT_STREQ(abbr, "S");
  EXPECT_EQ(zx_solution_rule_priority_get(&s, top, &n), 0);
  EXPECT_EQ(n, 50u);
  EXPECT_EQ(zx_solution_rule_child_rule_count_get(&s, top, &n), 0);
  EXPECT_EQ(n, 1u);  // Y; the word A is no rule
  zx_solution_rule* y = nullptr;
  ASSERT_EQ(zx_solution_rule_child_rule_get(&s, top, 0, &y), 0);
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(&s, y, abbr), 0);
  EXPECT_STREQ(abbr, "Y");
  int32_t first = 0, end = 0;
  EXPECT_EQ(lr_parser_kind.rule_words(*y, &first, &end), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 2);
  zx_solution_rule* none = nullptr;
  EXPECT_EQ(zx_solution_rule_child_rule_get(&s, top, 1, &none), -2001);
  zx_solution_rule_free(&s, y);
  zx_solution_rule_free(&s, top);
}

TEST_F(tree_session, ACopyReadsTheSameAfterARewindAndSharesWhatTheSourceShares) {
  built_grammar twice(s, "lr", {"S", "X", "A"}, {{"S", 50, {"X", "X"}}, {"X", 60, {"A"}}});
  analysed w(s, *twice.g, {{{"A", 70}}, {{"A", 50}}});
  parser lr(s, PARSER_LR, twice.index, twice.at("S"));
  parse_solution* copy = nullptr;
  std::string text;
  int32_t score = 0;
  {
    solutions out;
    ASSERT_EQ(lr.run(w, out), 0);
    ASSERT_EQ(out.count(), 1);
    text = tree_text(*out.at(0));
    score = out.at(0)->score;
    ASSERT_EQ(solution_detach_copy(s, *out.at(0), &copy), 0);
  }
  // Another run rewinds the arena the source lived in.
  analysed other(s, *twice.g, {{{"A", 90}}, {{"A", 90}}});
  solutions again;
  ASSERT_EQ(lr.run(other, again), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(tree_text(*copy), text);
  EXPECT_EQ(copy->score, score);
  const auto* root = static_cast<const lr_derivation*>(copy->tree);
  ASSERT_EQ(root->child_count, 2);
  // Both X nodes are of one item: it was copied once.
  EXPECT_EQ(root->children()[0]->owner->item, root->children()[1]->owner->item);
  EXPECT_NE(root->children()[0], root->children()[1]);
  solution_span span{};
  EXPECT_EQ(solution_category_span_get(s, *copy, "X", span), 0);
  EXPECT_EQ(span.found, 1);
  EXPECT_EQ(span.last_word, 0);
  solution_copy_free(copy);
}

// ---------------------------------------------------------------------------
// Heap

TEST(LrParse, AWarmSessionParsesLongInputsWithoutTheHeap) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  built_grammar ambiguous(s, "lr", {"S", "X"}, {{"S", 50, {"X"}}, {"S", 50, {"S", "S"}}});
  built_grammar list(s, "lr", {"L", "X"}, {{"L", 50, {"X"}}, {"L", 60, {"X", "L"}}});
  parser wide(s, PARSER_LR, ambiguous.index, ambiguous.at("S"), 6, 300);
  parser longer(s, PARSER_LR, list.index, list.at("L"));
  analysed five(s, *ambiguous.g, word_spec(5, {{"X", 50}}));
  analysed twelve(s, *ambiguous.g, word_spec(12, {{"X", 50}}));
  analysed many(s, *list.g, word_spec(MORPH_WORDS_MAX, {{"X", 50}}));
  auto pass = [&] {
    int32_t found = 0;
    for (int k = 0; k < 3; ++k) {
      solutions a, b, c;
      EXPECT_EQ(wide.run(five, a), 0);
      EXPECT_EQ(a.count(), 14);
      EXPECT_EQ(wide.run(twelve, b), 202);
      EXPECT_EQ(longer.run(many, c), 0);
      EXPECT_EQ(c.count(), 1);
      solution_span span{};
      if (c.count()) {
        EXPECT_EQ(solution_category_span_get(s, *c.at(0), "X", span), 0);
      }
      found += span.found;
    }
    return found;
  };
  EXPECT_EQ(pass(), 3);
  long allocated = 0;
  int32_t found = 0;
  {
    zxtest::AllocCounter counter;
    found = pass();
    allocated = counter.count();
  }
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(found, 3);
}

}  // namespace
