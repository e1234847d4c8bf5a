// The shape of a category's derivations made the plain way, apart from the
// engine's: each figure a fixed point over every reachable category's rules
// in rounds, the first and last words as one row of flags per category.
// The engine's shapes are checked against it (gram_shape_test.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/library/grammar/gram_shape.h"

namespace zxtest {

using zx::grammar_category;
using zx::grammar_category_has_rules;
using zx::grammar_shape;
using zx::GRAMMAR_SHAPE_UNBOUNDED;

namespace shape_plain {

constexpr int64_t CAP = int64_t{1} << 40;  // past any input; sums stay in range

struct reach {
  std::vector<const grammar_category*> cats;  // reachable, the start first
  std::unordered_map<const grammar_category*, size_t> index;

  void add(const grammar_category* c) {
    if (index.emplace(c, cats.size()).second) cats.push_back(c);
  }
};

inline void sorted_ids(const std::vector<const grammar_category*>& cats, const std::vector<uint8_t>& in,
                std::vector<int32_t>& out) {
  out.clear();
  for (size_t k = 0; k < cats.size(); ++k)
    if (in[k]) out.push_back(cats[k]->record.id);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace shape_plain

inline void shape_reference(const grammar_category& c, bool words_anywhere, grammar_shape& out) {
  shape_plain::reach r;
  r.add(&c);
  for (size_t k = 0; k < r.cats.size(); ++k)
    if (grammar_category_has_rules(*r.cats[k]))
      for (const auto& rule : *r.cats[k]->rules)
        for (const grammar_category* e : rule->elements) r.add(e);
  const size_t n = r.cats.size();
  auto at = [&](const grammar_category* x) { return r.index.find(x)->second; };
  auto terminal = [&](size_t k) { return !grammar_category_has_rules(*r.cats[k]); };
  auto word = [&](size_t k) { return words_anywhere || terminal(k); };

  // Least and most words; a derivation may be empty.
  std::vector<int64_t> least(n, shape_plain::CAP), most(n, 0);
  std::vector<uint8_t> nullable(n, 0);
  for (size_t k = 0; k < n; ++k)
    if (word(k)) least[k] = most[k] = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < n; ++k) {
      if (terminal(k)) continue;
      for (const auto& rule : *r.cats[k]->rules) {
        int64_t sum = 0;
        for (const grammar_category* e : rule->elements) sum = std::min(shape_plain::CAP, sum + least[at(e)]);
        if (sum < least[k]) {
          least[k] = sum;
          changed = true;
        }
      }
    }
  }
  for (size_t k = 0; k < n; ++k) nullable[k] = least[k] == 0;
  // A longest derivation repeats no category on a path from the top unless a
  // cycle adds words, so values still growing after n + 1 rounds mean no limit.
  bool unbounded = false;
  for (size_t round = 0;; ++round) {
    bool changed = false;
    for (size_t k = 0; k < n; ++k) {
      if (terminal(k)) continue;
      for (const auto& rule : *r.cats[k]->rules) {
        int64_t sum = 0;
        for (const grammar_category* e : rule->elements) sum = std::min(shape_plain::CAP, sum + most[at(e)]);
        if (sum > most[k]) {
          most[k] = sum;
          changed = true;
        }
      }
    }
    if (!changed) break;
    if (round > n) {
      unbounded = true;
      break;
    }
  }

  // Word categories anywhere, at the start and at the end, as one row of
  // flags per category over the categories.
  std::vector<uint8_t> any(n, 0);
  std::vector<std::vector<uint8_t>> first(n, std::vector<uint8_t>(n, 0)), last = first;
  for (size_t k = 0; k < n; ++k)
    if (word(k)) any[k] = first[k][k] = last[k][k] = 1;
  auto merge = [](std::vector<uint8_t>& into, const std::vector<uint8_t>& from) {
    bool grew = false;
    for (size_t t = 0; t < into.size(); ++t)
      if (from[t] && !into[t]) into[t] = 1, grew = true;
    return grew;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < n; ++k) {
      if (terminal(k)) continue;
      for (const auto& rule : *r.cats[k]->rules) {
        for (const grammar_category* e : rule->elements) {
          const size_t x = at(e);
          changed |= merge(first[k], first[x]);
          if (!nullable[x]) break;
        }
        for (auto e = rule->elements.rbegin(); e != rule->elements.rend(); ++e) {
          const size_t x = at(*e);
          changed |= merge(last[k], last[x]);
          if (!nullable[x]) break;
        }
      }
    }
  }
  shape_plain::sorted_ids(r.cats, any, out.any);
  shape_plain::sorted_ids(r.cats, first[0], out.first);
  shape_plain::sorted_ids(r.cats, last[0], out.last);
  out.bits_by_id.clear();
  out.id_base = 0;
  if (!out.any.empty() && int64_t{out.any.back()} - out.any.front() < 65536) {
    out.id_base = out.any.front();
    out.bits_by_id.assign(static_cast<size_t>(out.any.back() - out.any.front()) + 1, 0);
    for (int32_t id : out.any) out.bits_by_id[static_cast<size_t>(id - out.id_base)] = zx::grammar_shape_bits_search(out, id);
  }
  out.min_words = least[0] >= shape_plain::CAP ? GRAMMAR_SHAPE_UNBOUNDED : static_cast<int32_t>(std::min<int64_t>(least[0], INT32_MAX - 1));
  out.max_words = unbounded || most[0] >= shape_plain::CAP ? GRAMMAR_SHAPE_UNBOUNDED
                                              : static_cast<int32_t>(std::min<int64_t>(most[0], INT32_MAX - 1));
}

}  // namespace zxtest
