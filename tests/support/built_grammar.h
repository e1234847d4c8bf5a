// A grammar built in memory for the parser suites, and analysed words to
// parse with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/grammar/gram.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars_chart.h"
#include "engine/run/parse/pars_soln.h"

namespace zxtest {

struct rule_spec {
  std::string lhs;
  int32_t priority;
  std::vector<std::string> elements;
};

// A grammar in a new slot of the session's knowledge base: "NUM", the
// categories named, then the rules in order (a rule equal to an earlier
// one of its category is left out).
struct built_grammar {
  zx_session_info_& s;
  int32_t index = -1;
  grammar* g = nullptr;

  built_grammar(zx_session_info_& session, const char* name, const std::vector<std::string>& categories,
                const std::vector<rule_spec>& rules)
      : s(session) {
    EXPECT_EQ(zx::grammar_slot_create(&s, name, &index), 0);
    g = s.zem->grammars.at(index)->lib.get();
    std::vector<std::string> all{"NUM"};
    all.insert(all.end(), categories.begin(), categories.end());
    for (const std::string& n : all) {
      zx::grammar_category c;
      EXPECT_EQ(zx::grammar_category_init(&s, c, n.c_str(), n.c_str(), nullptr), 0);
      EXPECT_EQ(zx::grammar_category_add(&s, *g, c), 0);
    }
    for (const rule_spec& r : rules) {
      zx::grammar_rule rule;
      zx::grammar_rule_init(rule, r.priority);
      for (const std::string& e : r.elements) rule.elements.push_back(cat(e));
      const int rc = zx::grammar_rule_add(*g, cat(r.lhs), rule);
      EXPECT_TRUE(rc == 0 || rc == zx::E_GRAMMAR) << rc;
    }
  }
  ~built_grammar() { zx::grammar_slot_release(&s, s.zem->grammars.at(index)); }
  zx::grammar_category* cat(const std::string& name) const { return zx::grammar_category_find(*g, name.c_str()); }
  int32_t at(const std::string& name) const { return zx::grammar_category_index_get(*g, name.c_str()); }
};

struct entry {
  std::string category;
  int32_t likelihood;
};
using word_spec = std::vector<std::vector<entry>>;

// Analysed words on the heap: one category list per word.
struct analysed {
  zx_session_info_& s;
  zx::word_categories* lists = nullptr;
  analysed(zx_session_info_& session, grammar& g, const word_spec& words) : s(session) {
    EXPECT_EQ(zx::word_categories_create(&s, nullptr, &lists), 0);
    for (const auto& w : words) {
      zx::word_cat_list* l = nullptr;
      EXPECT_EQ(zx::word_cat_list_create(nullptr, &l), 0);
      for (const entry& e : w) {
        const zx::grammar_category* c = zx::grammar_category_find(g, e.category.c_str());
        EXPECT_NE(c, nullptr) << e.category;
        EXPECT_EQ(zx::word_cat_list_append(*l, e.likelihood, &c->record), 0);
      }
      EXPECT_EQ(zx::word_categories_append(&s, *lists, nullptr, l), 0);
    }
  }
  ~analysed() { zx::word_categories_free(&s, lists); }
  analysed(const analysed&) = delete;
  analysed& operator=(const analysed&) = delete;
};

// A run's solutions, given back at scope end.
struct solutions {
  zx::ptr_vector v{};
  ~solutions() { zx::solution_list_release(v); }
  parse_solution* at(int32_t i) const { return static_cast<parse_solution*>(zx::ptr_vector_get(&v, i)); }
  int32_t count() const { return zx::ptr_vector_count(&v); }
  std::vector<int32_t> scores() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count(); ++i) out.push_back(at(i)->score);
    return out;
  }
  int32_t best() const {
    const parse_solution* b = zx::solution_list_best(v);
    for (int32_t i = 0; i < count(); ++i)
      if (at(i) == b) return i;
    return -1;
  }
};

// Random grammars and inputs for comparing the parsers, drawn from rng in
// a fixed order (suites keep digests of what they give).
struct random_case {
  std::vector<std::string> nonterminals{"N0", "N1", "N2", "N3"};
  std::vector<std::string> terminals{"T0", "T1", "T2"};
  std::vector<std::string> all;  // nonterminals, then terminals
  std::mt19937& rng;

  explicit random_case(std::mt19937& r) : rng(r) {
    all = nonterminals;
    all.insert(all.end(), terminals.begin(), terminals.end());
  }
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // One to three rules per nonterminal, priority 10 to 90, one to three
  // elements (none to three with empty).
  std::vector<rule_spec> rules(bool empty) {
    std::vector<rule_spec> out;
    for (const std::string& lhs : nonterminals)
      for (int r = in(1, 3); r > 0; --r) {
        rule_spec rule{lhs, 10 * in(1, 9), {}};
        for (int e = in(empty ? 0 : 1, 3); e > 0; --e)
          rule.elements.push_back(in(0, 1) ? terminals[static_cast<size_t>(in(0, 2))] : all[static_cast<size_t>(in(0, 6))]);
        out.push_back(rule);
      }
    return out;
  }
  // One to eight words of one to three distinct terminals each.
  word_spec words() {
    word_spec out(static_cast<size_t>(in(1, 8)));
    for (auto& w : out) {
      std::vector<std::string> pool = terminals;
      std::shuffle(pool.begin(), pool.end(), rng);
      for (int k = in(1, 3); k > 0; --k) w.push_back({pool[static_cast<size_t>(k - 1)], 10 + 20 * in(0, 4)});
    }
    return out;
  }
  // The whole list of n words, or one time in four a random span that
  // may reach past its end.
  void span(int32_t n, int32_t& first, int32_t& last) {
    first = 0;
    last = n - 1;
    if (in(0, 3) == 0) {
      first = in(0, n - 1);
      last = in(first, n + 2);
    }
  }
};

// A chart tree as text: "(S#rule A@0:70 (X#rule ...))".
inline std::string chart_text(const zx::chart_node& n) {
  const zx::chart_item& i = *n.item;
  if (!i.rule)
    return std::string(i.category->record.name) + "@" + std::to_string(i.origin) + ":" + std::to_string(i.entry.likelihood);
  std::string t = "(" + std::string(i.category->record.name) + "#" + std::to_string(i.rule->id);
  for (int32_t k = 0; k < n.child_count; ++k) t += " " + chart_text(*n.children[k]);
  return t + ")";
}

}  // namespace zxtest
