// A plain chart parse, written from the parser's steps alone: every
// duplicate check and every completion rescans its column.  The chart
// parser's items, their order and its solutions must be these (the chart
// suite checks it), and the benchmark measures the parser against it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/library/grammar/gram.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars_soln.h"

namespace plaintest {

using zx::grammar_category;
using zx::grammar_rule;
using zx::level_pair;
using zx::SOLUTION_LEVELS_MAX;
using zx::word_categories;
using zx::word_cat_list;
using zx::cat_like;

// Either a rule recognised up to dot, or a single word, which has no rule and is complete from the
// start. It covers the words from origin up to but not including end.
struct plain_item {
  const grammar_category* category = nullptr;
  const grammar_rule* rule = nullptr;
  int32_t origin = 0, end = 0, dot = 0;
  bool complete = false;
  std::vector<int> children;  // item numbers
  int32_t likelihood = 0;
};

struct plain_solution {
  int32_t score = 0;
  level_pair levels[SOLUTION_LEVELS_MAX] = {};
  int top = -1;
};

// The constructor runs the whole parse; a nonzero status leaves solutions empty. Items are only
// appended, so an item's number is its index for good, and columns[e] lists the items ending at e
// in the order they were made.
struct plain_chart {
  std::vector<plain_item> items;
  std::vector<std::vector<int>> columns;
  std::vector<plain_solution> solutions;
  int status = 0;

  const word_categories& words;
  const grammar_category* root;
  int32_t n, limit, levels;

  plain_chart(const word_categories& w, const grammar_category* r, int32_t first, int32_t last, int32_t lim,
              int32_t lev)
      : words(w), root(r), n(w.count), limit(lim), levels(lev) {
    columns.resize(static_cast<size_t>(n) + 1);
    // last names a word and is included, so the final column is the one after it: with n = 5,
    // first = 1 and last = 3, columns 1 to 4 are walked.
    const int32_t last_column = std::min(last + 1, n);
    if (first < 0 || last_column < first) {
      status = -7000;
      return;
    }
    status = predict(*root, first);
    for (int32_t c = first; c <= last_column && !status; ++c) {
      // The size is read anew each round because steps may append to the very column being walked.
      for (size_t k = 0; k < columns[static_cast<size_t>(c)].size() && !status; ++k) {
        const int id = columns[static_cast<size_t>(c)][k];
        // A copy, since adding items may move the vector's storage.
        const plain_item it = items[static_cast<size_t>(id)];
        if (it.complete) {
          status = complete(id);
        } else {
          const grammar_category& x = *it.rule->elements[static_cast<size_t>(it.dot)];
          status = grammar_category_has_rules(x) ? predict(x, c) : scan(x, c);
        }
      }
    }
    if (status) return;
    for (int id : columns[static_cast<size_t>(last_column)]) {
      const plain_item& it = items[static_cast<size_t>(id)];
      if (!it.complete || it.origin != first || it.category != root) continue;
      plain_solution sol;
      sol.top = id;
      score(sol, id, 0);
      sol.score += level_term(sol);
      solutions.push_back(sol);
    }
  }

  // True when the column then holds more than the limit.
  bool add(plain_item it, bool limited) {
    auto& col = columns[static_cast<size_t>(it.end)];
    col.push_back(static_cast<int>(items.size()));
    items.push_back(std::move(it));
    // The item that passes the limit is already stored: with a limit of 3, the fourth one is kept
    // and reported.
    return limited && static_cast<int32_t>(col.size()) > limit;
  }

  int predict(const grammar_category& x, int32_t e) {
    if (!grammar_category_has_rules(x)) return 0;
    std::set<const grammar_rule*> flagged;
    for (int id : columns[static_cast<size_t>(e)]) {
      const plain_item& it = items[static_cast<size_t>(id)];
      if (it.dot == 0 && it.category == &x && it.origin == e && it.rule) flagged.insert(it.rule);
    }
    for (const auto& r : *x.rules) {
      // A rule already begun in this column is not begun twice, and one with more elements than
      // words left is skipped: with n = 5 and e = 3, three elements give 6 > 5.
      if (flagged.count(r.get()) || static_cast<int32_t>(r->elements.size()) + e > n) continue;
      plain_item it;
      it.category = &x;
      it.rule = r.get();
      it.origin = it.end = e;
      it.complete = r->elements.empty();
      if (add(it, true)) return 202;
    }
    return 0;
  }

  int scan(const grammar_category& x, int32_t e) {
    if (e >= n) return 0;
    const word_cat_list& w = *words.lists[e];
    const cat_like* found = nullptr;
    for (int32_t j = 0; j < w.count && !found; ++j)
      if (w.entries[j].category->id == x.record.id) found = &w.entries[j];
    if (!found) return 0;
    for (int id : columns[static_cast<size_t>(e) + 1]) {
      const plain_item& it = items[static_cast<size_t>(id)];
      // One item per word and category is enough, because completing it advances each item waiting
      // for that category.
      if (!it.rule && it.dot == 0 && it.category == &x && it.origin == e) return 0;
    }
    plain_item it;
    it.category = &x;
    it.origin = e;
    it.end = e + 1;
    it.complete = true;
    it.likelihood = found->likelihood;
    add(it, false);
    return 0;
  }

  int complete(int j) {
    const plain_item done = items[static_cast<size_t>(j)];
    // Copied because an item of an empty rule ends where it began, so the additions below would
    // grow the list being walked.
    const std::vector<int> held = columns[static_cast<size_t>(done.origin)];
    for (int id : held) {
      const plain_item i = items[static_cast<size_t>(id)];
      // Completeness must be tested first: a word has no rule to follow, and a finished rule has
      // no element at its dot.
      if (i.complete || i.rule->elements[static_cast<size_t>(i.dot)] != done.category) continue;
      plain_item it = i;
      it.end = done.end;
      it.dot = i.dot + 1;
      it.children.push_back(j);
      it.complete = static_cast<size_t>(it.dot) == i.rule->elements.size();
      if (add(it, true)) return 202;
    }
    return 0;
  }

  // Words count at whatever depth they stand, but rule priorities only in the first levels, the
  // top item being level 0.
  void score(plain_solution& sol, int id, int32_t level) {
    const plain_item& it = items[static_cast<size_t>(id)];
    if (!it.rule) {
      sol.score += 10 * it.likelihood;
      return;
    }
    if (level < std::min(levels, SOLUTION_LEVELS_MAX)) {
      sol.levels[level].priority_sum += it.rule->priority;
      sol.levels[level].rule_count += 1;
    }
    for (int child : it.children) score(sol, child, level + 1);
  }

  // Averages each level's priorities times ten, upper levels weighing more; a level without rules
  // counts as 500. With three levels averaging 600, 450 and none, w = 3*600 + 2*450 + 500 = 3200
  // and d = 3, so 3200 / 3 = 1066, times 3 is 3198, halved 1599. The order of the integer
  // divisions affects the result. One level or fewer gives 0.
  int32_t level_term(const plain_solution& sol) const {
    const int32_t l = std::clamp(levels, 0, SOLUTION_LEVELS_MAX);
    const int32_t d = l * (l - 1) / 2;
    if (!d) return 0;
    int32_t w = 0;
    for (int32_t i = 0; i < l; ++i) {
      const level_pair& p = sol.levels[i];
      w += (l - i) * (p.rule_count ? 10 * p.priority_sum / p.rule_count : 500);
    }
    return w / d * 3 / 2;
  }

  // True for an item whose next element is a word category that its word
  // lacks: it can never advance, and the chart parser counts it without
  // keeping it.
  bool waits_in_vain(int id) const {
    const plain_item& it = items[static_cast<size_t>(id)];
    if (it.complete) return false;
    const grammar_category& x = *it.rule->elements[static_cast<size_t>(it.dot)];
    if (zx::grammar_category_has_rules(x)) return false;
    // Past the last word there is nothing left to scan.
    if (it.end >= n) return true;
    const word_cat_list& w = *words.lists[it.end];
    for (int32_t j = 0; j < w.count; ++j)
      if (w.entries[j].category->id == x.record.id) return false;
    return true;
  }

  // Where each item stands: column and place in it.
  std::pair<int32_t, int32_t> place(int id) const {
    const plain_item& it = items[static_cast<size_t>(id)];
    const auto& col = columns[static_cast<size_t>(it.end)];
    return {it.end, static_cast<int32_t>(std::find(col.begin(), col.end(), id) - col.begin())};
  }
};

}  // namespace plaintest
