// The LR automaton: minimum lengths and item sets.
#include "engine/run/parse/lr_auto.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"

namespace zx {

namespace {

// Sums saturate: no input has anywhere near this many words, and a deep
// grammar must not overflow.
int32_t length_add(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// What a rule's element stands for in words before the dot.
int32_t element_length(const grammar_category& e) { return grammar_category_has_rules(e) ? e.min_length : 1; }

// One rule's minimum length from its elements; false while one of them is
// still unknown.
bool rule_length(const grammar_category& owner, const grammar_rule& r, int32_t* out) {
  int32_t sum = 0;
  for (const grammar_category* e : r.elements) {
    if (e == &owner) {
      sum = length_add(sum, 1);
    } else if (e->min_length == -1) {
      return false;
    } else {
      sum = length_add(sum, element_length(*e));
    }
  }
  *out = sum;
  return true;
}

struct item_sets_builder {
  lr_automaton& a;
  // Kernel states by rule and dot: one state per rule position.
  std::unordered_map<const grammar_rule*, std::vector<lr_state*>> kernels;
  // The state (number + 1) in which a category was last predicted.
  std::unordered_map<const grammar_category*, int32_t> predicted_in;

  explicit item_sets_builder(lr_automaton& automaton) : a(automaton) {}

  lr_item* item_add(lr_state& st, const grammar_category* category, const grammar_rule* rule, int32_t dot) {
    a.item_store.emplace_back();
    lr_item& it = a.item_store.back();
    it.category = category;
    it.rule = rule;
    it.dot = dot;
    it.kernel = st.items.empty() ? 1 : 0;
    it.index = static_cast<int32_t>(st.items.size());
    it.state = &st;
    st.items.push_back(&it);
    return &it;
  }

  void rule_register(lr_state& st, const grammar_rule* rule) { a.rule_states[rule].push_back(&st); }

  // A new state whose kernel item is {category, rule, dot}.
  int state_add(const grammar_category* category, const grammar_rule* rule, int32_t dot, lr_state** out) {
    if (fault_hit()) return E_NO_MEMORY;
    auto st = std::make_unique<lr_state>();
    st->number = static_cast<int32_t>(a.states.size());
    a.states.push_back(std::move(st));
    lr_state& added = *a.states.back();
    item_add(added, category, rule, dot);
    *out = &added;
    return 0;
  }

  // Each category with rules that follows a dot is predicted once per
  // state: all its rules, in order.
  void predict(lr_state& st) {
    const int32_t mark = st.number + 1;
    for (size_t i = 0; i < st.items.size(); ++i) {  // grows while walked
      const grammar_category* x = st.items[i]->next();
      if (!x || !grammar_category_has_rules(*x)) continue;
      int32_t& seen = predicted_in[x];
      if (seen == mark) continue;
      seen = mark;
      for (const auto& r : *x->rules) {
        item_add(st, x, r.get(), 0);
        // A rule is registered once per state: the kernel's rule already is.
        if (st.items[0]->rule != r.get()) rule_register(st, r.get());
      }
    }
  }

  int transitions_add(lr_state& st) {
    size_t moving = 0;
    for (const lr_item* it : st.items) moving += it->completed() ? 0 : 1;
    st.transitions.reserve(moving);
    for (lr_item* it : st.items) {
      if (it->completed()) continue;
      const size_t dot = static_cast<size_t>(it->dot) + 1;
      std::vector<lr_state*>& at = kernels[it->rule];
      if (at.size() <= dot) at.resize(dot + 1, nullptr);
      lr_state* target = at[dot];
      if (!target) {
        if (int rc = state_add(it->category, it->rule, static_cast<int32_t>(dot), &target)) return rc;
        at[dot] = target;
        rule_register(*target, it->rule);
      }
      lr_transition t;
      t.category = it->next();
      t.target = target;
      t.item = it;
      st.transitions.push_back(t);
      it->goto_item = target->items[0];
    }
    return 0;
  }
};

void state_finish(lr_state& st, int32_t index_size) {
  for (lr_item* it : st.items)
    if (it->completed()) st.completed.push_back(it);
  st.index_size = index_size;
  std::vector<const lr_transition*> indexed;
  indexed.reserve(st.transitions.size());
  for (const lr_transition& t : st.transitions) {
    const int32_t id = t.category->record.id;
    if (id >= 0 && id < index_size) indexed.push_back(&t);
  }
  std::stable_sort(indexed.begin(), indexed.end(), [](const lr_transition* x, const lr_transition* y) {
    return x->category->record.id < y->category->record.id;
  });
  st.index_transitions = std::move(indexed);
  st.index_ids.reserve(st.index_transitions.size());
  for (const lr_transition* t : st.index_transitions) st.index_ids.push_back(t->category->record.id);
}

void remaining_lengths_set(lr_state& st) {
  for (lr_item* it : st.items) {
    int32_t before = 0;
    for (int32_t k = 0; k < it->dot; ++k) before = length_add(before, element_length(*it->rule->elements[k]));
    it->remaining = it->rule->min_length - before;
  }
}

}  // namespace

void lr_automaton_init(lr_automaton& a) { lr_automaton_free(a); }

void lr_automaton_free(lr_automaton& a) {
  a.states.clear();
  a.rule_states.clear();
  a.item_store.clear();
  a.start.reset();
  a.grammar = -1;
  a.edits = 0;
}

void lr_min_lengths_compute(grammar& g) {
  // The work fields start afresh: an edit since the last build may have
  // changed any of them.
  for (auto& c : g.categories) {
    c->min_length = grammar_category_has_rules(*c) ? -1 : 0;
    if (c->rules)
      for (auto& r : *c->rules) {
        r->min_length = -1;
        r->min_attempts = 0;
      }
  }
  for (bool unresolved = true; unresolved;) {
    unresolved = false;
    for (auto& cp : g.categories) {
      grammar_category& c = *cp;
      if (!grammar_category_has_rules(c)) continue;
      bool all = true;
      int32_t least = INT32_MAX;
      for (auto& rp : *c.rules) {
        grammar_rule& r = *rp;
        if (r.min_length == -1) {
          ++r.min_attempts;
          if (r.min_attempts < LR_MIN_LENGTH_ATTEMPTS && !r.elements.empty()) {
            int32_t length = 0;
            if (!rule_length(c, r, &length)) {
              all = false;
              unresolved = true;
              continue;
            }
            r.min_length = length;
          } else {
            r.min_length = 0;
          }
        }
        least = std::min(least, r.min_length);
      }
      if (all && c.min_length == -1) c.min_length = least;
    }
  }
}

int lr_item_sets_build(zx_session_info_& s, grammar& g, const grammar_category& root, lr_automaton& a) {
  (void)g;
  if (fault_hit()) return E_NO_MEMORY;
  auto start = std::make_unique<grammar_category>();
  std::strcpy(start->record.name, LR_START_NAME);
  std::strcpy(start->record.description, LR_START_DESCRIPTION);
  start->record.id = -1;
  auto start_rule = std::make_unique<grammar_rule>();
  grammar_rule_init(*start_rule, LR_START_PRIORITY);
  start_rule->elements.push_back(const_cast<grammar_category*>(&root));
  // The start category covers what the root covers.
  start_rule->min_length = root.min_length;
  start->min_length = root.min_length;
  const grammar_rule* rule = start_rule.get();
  start->rules = std::make_unique<grammar_rule_list>();
  start->rules->push_back(std::move(start_rule));
  a.start = std::move(start);

  item_sets_builder b(a);
  lr_state* first = nullptr;
  if (int rc = b.state_add(a.start.get(), rule, 0, &first)) return rc;
  if (grammar_category_has_rules(root)) {
    for (size_t k = 0; k < a.states.size(); ++k) {  // grows while walked
      lr_state& st = *a.states[k];
      b.predict(st);
      if (int rc = b.transitions_add(st)) return rc;
    }
  }
  const int32_t index_size = s.zem ? category_registry_count(s.zem->categories) : 0;
  for (auto& st : a.states) {
    state_finish(*st, index_size);
    remaining_lengths_set(*st);
  }
  return 0;
}

int lr_automaton_build(zx_session_info_& s, grammar& g, int32_t grammar_index, const grammar_category& root,
                       lr_automaton& a) {
  lr_automaton_free(a);
  lr_min_lengths_compute(g);
  int rc = boundary([&] { return lr_item_sets_build(s, g, root, a); });
  if (rc) {
    lr_automaton_free(a);
    return rc;
  }
  a.grammar = grammar_index;
  a.edits = g.edits;
  return 0;
}

lr_transition_range lr_transitions_on(const lr_state& st, int32_t id) {
  lr_transition_range r;
  if (id < 0 || id >= st.index_size) return r;
  auto lo = std::lower_bound(st.index_ids.begin(), st.index_ids.end(), id);
  auto hi = std::upper_bound(lo, st.index_ids.end(), id);
  r.first = st.index_transitions.data() + (lo - st.index_ids.begin());
  r.count = static_cast<size_t>(hi - lo);
  return r;
}

const std::vector<lr_state*>* lr_rule_states(const lr_automaton& a, const grammar_rule* rule) {
  auto it = a.rule_states.find(rule);
  return it == a.rule_states.end() ? nullptr : &it->second;
}

}  // namespace zx
