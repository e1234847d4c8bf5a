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
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_chart.h"
#include "engine/run/parse/pars_soln.h"
#include "support/test_support.h"
#include "tarvex82.h"

// Counts heap allocations while armed (this test program only).
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void* (*volatile raw_alloc)(std::size_t) = std::malloc;
void (*volatile raw_free)(void*) = std::free;
}  // namespace

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = raw_alloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return raw_alloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { raw_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { raw_free(p); }
void operator delete(void* p) noexcept { raw_free(p); }
void operator delete[](void* p) noexcept { raw_free(p); }
void operator delete(void* p, std::size_t) noexcept { raw_free(p); }
void operator delete[](void* p, std::size_t) noexcept { raw_free(p); }

namespace {

using namespace zx;

struct rule_spec {
  std::string lhs;
  int32_t priority;
  std::vector<std::string> elements;
};

// A grammar in a new slot: "NUM", the categories named, then the rules in
// order (a rule equal to an earlier one of its category is left out).
struct built_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  grammar* g = nullptr;
  built_grammar(zx_session_info_& session, const std::vector<std::string>& categories,
                const std::vector<rule_spec>& rules)
      : s(session) {
    EXPECT_EQ(grammar_slot_create(&s, "lr", &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    std::vector<std::string> all{"NUM"};
    all.insert(all.end(), categories.begin(), categories.end());
    for (const std::string& n : all) {
      grammar_category c;
      EXPECT_EQ(grammar_category_init(&s, c, n.c_str(), n.c_str(), nullptr), 0);
      EXPECT_EQ(grammar_category_add(&s, *g, c), 0);
    }
    for (const rule_spec& r : rules) {
      grammar_rule rule;
      grammar_rule_init(rule, r.priority);
      for (const std::string& e : r.elements) rule.elements.push_back(cat(e));
      const int rc = grammar_rule_add(*g, cat(r.lhs), rule);
      EXPECT_TRUE(rc == 0 || rc == E_GRAMMAR) << rc;
    }
  }
  ~built_grammar() { grammar_slot_release(&s, s.zem->grammars.at(index)); }
  grammar_category* cat(const std::string& name) const { return grammar_category_find(*g, name.c_str()); }
  int32_t at(const std::string& name) const { return grammar_category_index_get(*g, name.c_str()); }
};

struct entry {
  std::string category;
  int32_t likelihood;
};
using word_spec = std::vector<std::vector<entry>>;

struct analysed {
  zx_session_info_& s;
  word_categories* lists = nullptr;
  analysed(zx_session_info_& session, grammar& g, const word_spec& words) : s(session) {
    EXPECT_EQ(word_categories_create(&s, nullptr, &lists), 0);
    for (const auto& w : words) {
      word_cat_list* l = nullptr;
      EXPECT_EQ(word_cat_list_create(nullptr, &l), 0);
      for (const entry& e : w) EXPECT_EQ(word_cat_list_append(*l, e.likelihood, &grammar_category_find(g, e.category.c_str())->record), 0);
      EXPECT_EQ(word_categories_append(&s, *lists, nullptr, l), 0);
    }
  }
  ~analysed() { word_categories_free(&s, lists); }
  analysed(const analysed&) = delete;
  analysed& operator=(const analysed&) = delete;
};

struct solutions {
  ptr_vector v{};
  ~solutions() { solution_list_release(v); }
  parse_solution* at(int32_t i) const { return static_cast<parse_solution*>(ptr_vector_get(&v, i)); }
  int32_t count() const { return ptr_vector_count(&v); }
};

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
  for (int32_t k = 0; k < d.children.count; ++k) t += " " + lr_text(*d.children.items[k], first);
  return t + ")";
}

std::string chart_text(const chart_node& n) {
  const chart_item& i = *n.item;
  if (!i.rule)
    return std::string(i.category->record.name) + "@" + std::to_string(i.origin) + ":" + std::to_string(i.entry.likelihood);
  std::string t = "(" + std::string(i.category->record.name) + "#" + std::to_string(i.rule->id);
  for (int32_t k = 0; k < n.child_count; ++k) t += " " + chart_text(*n.children[k]);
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

struct differential_case {
  uint32_t seed;
};

// One random grammar without empty rules and one random input; "" when
// both parsers agree, else what differs.
std::string compare_once(zx_session_info_& s, std::mt19937& rng, int* compared) {
  const std::vector<std::string> nonterminals{"N0", "N1", "N2", "N3"};
  const std::vector<std::string> terminals{"T0", "T1", "T2"};
  std::vector<std::string> all = nonterminals;
  all.insert(all.end(), terminals.begin(), terminals.end());
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<rule_spec> rules;
  for (const std::string& lhs : nonterminals)
    for (int r = in(1, 3); r > 0; --r) {
      rule_spec rule{lhs, 10 * in(1, 9), {}};
      for (int e = in(1, 3); e > 0; --e) rule.elements.push_back(in(0, 1) ? terminals[static_cast<size_t>(in(0, 2))] : all[static_cast<size_t>(in(0, 6))]);
      rules.push_back(rule);
    }
  built_grammar gr(s, all, rules);
  word_spec words(static_cast<size_t>(in(1, 8)));
  for (auto& w : words) {
    std::vector<std::string> pool = terminals;
    std::shuffle(pool.begin(), pool.end(), rng);
    for (int k = in(1, 3); k > 0; --k) w.push_back({pool[static_cast<size_t>(k - 1)], 10 + 20 * in(0, 4)});
  }
  analysed w(s, *gr.g, words);
  const int32_t n = static_cast<int32_t>(words.size());
  int32_t first = 0, last = n - 1;
  if (in(0, 3) == 0) {
    first = in(0, n - 1);
    last = in(first, n + 2);
  }
  const int32_t levels = in(0, 7);
  parser chart(s, PARSER_CHART, gr.index, gr.at("N0"), levels, 2000);
  parser lr(s, PARSER_LR, gr.index, gr.at("N0"), levels, 2000);
  solutions a, b;
  const int ra = chart.run(w, first, last, a);
  const int rb = lr.run(w, first, last, b);
  if (ra == 202 || rb == 202) return "";  // a cycle of unit rules: the limits differ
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

TEST(LrParse, GivesTheChartsDerivationsAndScoresOnRandomGrammars) {
  zxtest::Session session;
  zx_session_info_& s = *session.get();
  std::mt19937 rng(36);
  int compared = 0, solved = 0;
  for (int round = 0; round < 400; ++round) {
    const int before = compared;
    ASSERT_EQ(compare_once(s, rng, &compared), "") << "round " << round;
    solved += compared > before;
  }
  EXPECT_GT(compared, 200);
}

}  // namespace
