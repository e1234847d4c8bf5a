// Shapes of derivations: fixed points over the rules reachable from a
// category.
#include "engine/library/grammar/gram_shape.h"

#include <algorithm>
#include <unordered_map>

namespace zx {

namespace {

constexpr int64_t CAP = int64_t{1} << 40;  // past any input; sums stay in range

// The categories reachable from the start (the start first), and their
// rules with each element as its index among them: the rounds below read
// arrays only.
struct reach {
  std::vector<const grammar_category*> cats;
  std::unordered_map<const grammar_category*, size_t> index;
  // Per reachable category, its rules [rule_first[k], rule_first[k + 1]);
  // per rule, its elements [element_first[r], element_first[r + 1]).
  std::vector<size_t> rule_first;
  std::vector<size_t> element_first;
  std::vector<size_t> elements;

  size_t add(const grammar_category* c) {
    const auto [at, fresh] = index.emplace(c, cats.size());
    if (fresh) cats.push_back(c);
    return at->second;
  }
};

// Counts steps against a limit.
struct meter {
  uint64_t steps = 0;
  uint64_t limit = 0;
  bool over() const { return steps > limit; }
};

void sorted_ids(const std::vector<const grammar_category*>& cats, const std::vector<uint8_t>& in,
                std::vector<int32_t>& out) {
  out.clear();
  for (size_t k = 0; k < cats.size(); ++k)
    if (in[k]) out.push_back(cats[k]->record.id);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The words reachable from the start along the edges each rule gives from
// its category to its elements up to and including the first that cannot
// be empty (from the front, or from the back): the categories that can
// begin (end) a derivation of the start.
void ends_reached(const reach& r, const std::vector<uint8_t>& word, const std::vector<uint8_t>& nullable,
                  bool from_back, meter& m, std::vector<uint8_t>& out) {
  const size_t n = r.cats.size();
  out.assign(n, 0);
  std::vector<uint8_t> seen(n, 0);
  std::vector<size_t> todo{0};
  seen[0] = 1;
  while (!todo.empty()) {
    const size_t k = todo.back();
    todo.pop_back();
    ++m.steps;
    if (word[k]) out[k] = 1;
    for (size_t q = r.rule_first[k]; q < r.rule_first[k + 1]; ++q) {
      const size_t first = r.element_first[q], end = r.element_first[q + 1];
      for (size_t i = 0; i < end - first; ++i) {
        const size_t x = r.elements[from_back ? end - 1 - i : first + i];
        ++m.steps;
        if (!seen[x]) {
          seen[x] = 1;
          todo.push_back(x);
        }
        if (!nullable[x]) break;
      }
    }
  }
}

}  // namespace

bool grammar_shape_make(const grammar_category& c, bool words_anywhere, grammar_shape& out, uint64_t limit,
                        uint64_t* steps) {
  meter m;
  m.limit = limit;
  struct charged {
    meter& m;
    uint64_t* steps;
    ~charged() { *steps = m.steps; }
  } charge{m, steps};
  reach r;
  r.add(&c);
  r.rule_first.push_back(0);
  r.element_first.push_back(0);
  for (size_t k = 0; k < r.cats.size(); ++k) {
    m.steps += 2;
    if (m.over()) return false;
    if (grammar_category_has_rules(*r.cats[k]))
      for (const auto& rule : *r.cats[k]->rules) {
        for (const grammar_category* e : rule->elements) r.elements.push_back(r.add(e));
        r.element_first.push_back(r.elements.size());
        m.steps += 1 + 2 * rule->elements.size();
      }
    r.rule_first.push_back(r.element_first.size() - 1);
  }
  const size_t n = r.cats.size();
  // One round over every rule.
  const uint64_t round_steps = n + r.element_first.size() + r.elements.size();
  std::vector<uint8_t> word(n, 0);
  for (size_t k = 0; k < n; ++k) word[k] = words_anywhere || !grammar_category_has_rules(*r.cats[k]);
  auto terminal = [&](size_t k) { return r.rule_first[k] == r.rule_first[k + 1]; };
  // One round: each rule's sum of its elements' values, folded into its
  // category's by better.  Categories go last-reached first, so that in
  // most grammars a value is final before the rules that read it.
  auto round = [&](std::vector<int64_t>& value, auto better) {
    bool changed = false;
    for (size_t k = n; k-- > 0;) {
      if (terminal(k)) continue;
      for (size_t q = r.rule_first[k]; q < r.rule_first[k + 1]; ++q) {
        int64_t sum = 0;
        for (size_t i = r.element_first[q]; i < r.element_first[q + 1]; ++i)
          sum = std::min(CAP, sum + value[r.elements[i]]);
        if (better(sum, value[k])) {
          value[k] = sum;
          changed = true;
        }
      }
    }
    m.steps += round_steps;
    return changed;
  };

  // Least and most words; a derivation may be empty.
  std::vector<int64_t> least(n, CAP), most(n, 0);
  for (size_t k = 0; k < n; ++k)
    if (word[k]) least[k] = most[k] = 1;
  while (round(least, [](int64_t a, int64_t b) { return a < b; }))
    if (m.over()) return false;
  std::vector<uint8_t> nullable(n, 0);
  for (size_t k = 0; k < n; ++k) nullable[k] = least[k] == 0;
  // A longest derivation repeats no category on a path from the top unless a
  // cycle adds words, so values still growing after n + 1 rounds mean no limit.
  bool unbounded = false;
  for (size_t rounds = 0;; ++rounds) {
    if (!round(most, [](int64_t a, int64_t b) { return a > b; })) break;
    if (m.over()) return false;
    if (rounds > n) {
      unbounded = true;
      break;
    }
  }

  // Word categories anywhere, at the start and at the end.
  std::vector<uint8_t> first, last;
  ends_reached(r, word, nullable, false, m, first);
  ends_reached(r, word, nullable, true, m, last);
  m.steps += 3 * n * (1 + static_cast<uint64_t>(64 - __builtin_clzll(n | 1)));
  if (m.over()) return false;
  sorted_ids(r.cats, word, out.any);
  sorted_ids(r.cats, first, out.first);
  sorted_ids(r.cats, last, out.last);
  out.bits_by_id.clear();
  out.id_base = 0;
  if (!out.any.empty() && int64_t{out.any.back()} - out.any.front() < 65536) {
    out.id_base = out.any.front();
    out.bits_by_id.assign(static_cast<size_t>(out.any.back() - out.any.front()) + 1, 0);
    for (int32_t id : out.any) out.bits_by_id[static_cast<size_t>(id - out.id_base)] = grammar_shape_bits_search(out, id);
    m.steps += out.bits_by_id.size() / 64 + out.any.size();
  }
  out.min_words = least[0] >= CAP ? GRAMMAR_SHAPE_UNBOUNDED : static_cast<int32_t>(std::min<int64_t>(least[0], INT32_MAX - 1));
  out.max_words = unbounded || most[0] >= CAP ? GRAMMAR_SHAPE_UNBOUNDED
                                              : static_cast<int32_t>(std::min<int64_t>(most[0], INT32_MAX - 1));
  return !m.over();
}

void grammar_shape_make(const grammar_category& c, bool words_anywhere, grammar_shape& out) {
  uint64_t steps = 0;
  grammar_shape_make(c, words_anywhere, out, UINT64_MAX, &steps);
}

uint8_t grammar_shape_bits_search(const grammar_shape& shape, int32_t id) {
  if (!std::binary_search(shape.any.begin(), shape.any.end(), id)) return 0;
  uint8_t bits = SHAPE_ANY;
  if (std::binary_search(shape.first.begin(), shape.first.end(), id)) bits |= SHAPE_FIRST;
  if (std::binary_search(shape.last.begin(), shape.last.end(), id)) bits |= SHAPE_LAST;
  return bits;
}

}  // namespace zx
