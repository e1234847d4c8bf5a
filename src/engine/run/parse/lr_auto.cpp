// The LR automaton: minimum lengths and item sets.
#include "engine/run/parse/lr_auto.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/locale/zem.h"
#include "engine/run/parse/pars.h"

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

// Chunks of items grow from 64 to 4096: small grammars stay small.
constexpr size_t ITEM_CHUNK_FIRST = 64;
constexpr size_t ITEM_CHUNK_MAX = 4096;

struct item_sets_builder {
  lr_automaton& a;
  lr_build_meter& meter;
  // By rule id (the start rule apart): the states registered under the
  // rule, and its kernel states by dot (one state per rule position).
  struct rule_work {
    std::vector<lr_state*>* states = nullptr;
    std::vector<lr_state*> kernels;
  };
  std::vector<rule_work> rules;
  rule_work start_rule;
  // By category id: the state (number + 1) in which it was last predicted.
  std::vector<int32_t> predicted_in;

  item_sets_builder(lr_automaton& automaton, const grammar& g, lr_build_meter& m) : a(automaton), meter(m) {
    rules.resize(static_cast<size_t>(g.next_rule_id > 0 ? g.next_rule_id : 0));
    int32_t top = 0;
    for (const auto& c : g.categories) top = std::max(top, c->record.id + 1);
    predicted_in.assign(static_cast<size_t>(top), 0);
  }

  rule_work& work_of(const grammar_rule* rule) {
    const int32_t id = rule->id;
    return id >= 0 && static_cast<size_t>(id) < rules.size() ? rules[static_cast<size_t>(id)] : start_rule;
  }

  lr_item* item_new() {
    if (a.chunk_used == a.chunk_size) {
      const size_t size = a.chunk_size ? std::min(a.chunk_size * 2, ITEM_CHUNK_MAX) : ITEM_CHUNK_FIRST;
      a.item_chunks.emplace_back(new lr_item[size]);
      a.chunk_size = size;
      a.chunk_used = 0;
    }
    return &a.item_chunks.back()[a.chunk_used++];
  }

  lr_item* item_add(lr_state& st, const grammar_category* category, const grammar_rule* rule, int32_t dot) {
    meter.bytes += LR_ITEM_BYTES;
    lr_item& it = *item_new();
    it.category = category;
    it.rule = rule;
    it.priority = rule->priority;
    it.dot = dot;
    it.kernel = st.items.empty() ? 1 : 0;
    it.index = static_cast<int32_t>(st.items.size());
    it.state = &st;
    st.items.push_back(&it);
    return &it;
  }

  void rule_register(lr_state& st, const grammar_rule* rule) {
    rule_work& w = work_of(rule);
    if (!w.states) w.states = &a.rule_states[rule];
    w.states->push_back(&st);
  }

  // A new state whose kernel item is {category, rule, dot}.
  int state_add(const grammar_category* category, const grammar_rule* rule, int32_t dot, lr_state** out) {
    if (fault_hit()) return E_NO_MEMORY;
    meter.bytes += LR_STATE_BYTES;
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
  // False once the meter is over its limit.
  bool predict(lr_state& st) {
    const int32_t mark = st.number + 1;
    for (size_t i = 0; i < st.items.size(); ++i) {  // grows while walked
      if (meter.over()) return false;
      const grammar_category* x = st.items[i]->next();
      if (!x || !grammar_category_has_rules(*x)) continue;
      const int32_t id = x->record.id;
      if (id < 0 || static_cast<size_t>(id) >= predicted_in.size()) continue;
      int32_t& seen = predicted_in[static_cast<size_t>(id)];
      if (seen == mark) continue;
      seen = mark;
      for (const auto& r : *x->rules) {
        item_add(st, x, r.get(), 0);
        // A rule is registered once per state: the kernel's rule already is.
        if (st.items[0]->rule != r.get()) rule_register(st, r.get());
      }
    }
    return !meter.over();
  }

  int transitions_add(lr_state& st) {
    size_t moving = 0;
    for (const lr_item* it : st.items) moving += it->completed() ? 0 : 1;
    st.transitions.reserve(moving);
    for (lr_item* it : st.items) {
      if (it->completed()) continue;
      const size_t dot = static_cast<size_t>(it->dot) + 1;
      std::vector<lr_state*>& at = work_of(it->rule).kernels;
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

// Groups the indexed transitions by id; slots (one per indexed id, all 0)
// is scratch shared by every state and left as it was found.
void state_finish(lr_state& st, int32_t index_size, std::vector<int32_t>& slots) {
  for (lr_item* it : st.items)
    if (it->completed()) st.completed.push_back(it);
  st.index_size = index_size;
  int32_t indexed = 0;
  for (const lr_transition& t : st.transitions) {
    const int32_t id = t.category->record.id;
    if (id < 0 || id >= index_size) continue;
    if (slots[static_cast<size_t>(id)]++ == 0) st.index_keys.push_back({id, 0, 0});
    st.index_bits |= uint64_t{1} << (id & 63);
    ++indexed;
  }
  std::sort(st.index_keys.begin(), st.index_keys.end(),
            [](const lr_state::index_key& x, const lr_state::index_key& y) { return x.id < y.id; });
  int32_t first = 0;
  for (lr_state::index_key& k : st.index_keys) {
    k.first = first;
    k.count = slots[static_cast<size_t>(k.id)];
    first += k.count;
    slots[static_cast<size_t>(k.id)] = k.first;  // now the next free place of the group
  }
  st.index_transitions.assign(static_cast<size_t>(indexed), nullptr);
  for (const lr_transition& t : st.transitions) {
    const int32_t id = t.category->record.id;
    if (id < 0 || id >= index_size) continue;
    st.index_transitions[static_cast<size_t>(slots[static_cast<size_t>(id)]++)] = &t;
  }
  for (const lr_state::index_key& k : st.index_keys) slots[static_cast<size_t>(k.id)] = 0;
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
  a.item_chunks.clear();
  a.chunk_size = 0;
  a.chunk_used = 0;
  a.start.reset();
  a.parse = lr_parse_states();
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
  lr_build_meter unbounded;
  unbounded.limit = UINT64_MAX;
  return lr_item_sets_build(s, g, root, a, unbounded);
}

int lr_item_sets_build(zx_session_info_& s, grammar& g, const grammar_category& root, lr_automaton& a,
                       lr_build_meter& meter) {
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

  item_sets_builder b(a, g, meter);
  lr_state* first = nullptr;
  if (int rc = b.state_add(a.start.get(), rule, 0, &first)) return rc;
  if (grammar_category_has_rules(root)) {
    for (size_t k = 0; k < a.states.size(); ++k) {  // grows while walked
      lr_state& st = *a.states[k];
      if (!b.predict(st)) return LR_TOO_LARGE;
      if (int rc = b.transitions_add(st)) return rc;
      if (meter.over()) return LR_TOO_LARGE;
    }
  }
  // The index scratch: one slot per registered category.
  const int32_t index_size = s.zem ? category_registry_count(s.zem->categories) : 0;
  meter.bytes += sizeof(int32_t) * static_cast<uint64_t>(index_size);
  if (meter.over()) return LR_TOO_LARGE;
  std::vector<int32_t> slots(static_cast<size_t>(index_size), 0);
  for (auto& st : a.states) {
    state_finish(*st, index_size, slots);
    remaining_lengths_set(*st);
  }
  for (auto& st : a.states) {
    if (!st->completed.empty()) st->kept_items = std::max(1, st->completed.back()->index + 1);
  }
  return 0;
}

namespace {

// A transition as the parse reads it.
lr_move lr_move_of(const lr_transition& t) {
  lr_move m;
  m.target = t.target->number;
  m.from_index = t.item->index;
  m.from_remaining = t.item->remaining;
  if (const lr_item* to = t.item->goto_item) {
    m.moves = 1;
    m.to_index = to->index;
    m.to_remaining = to->remaining;
    m.to_completed = to->completed() ? 1 : 0;
  }
  return m;
}

// The parse's copy of the states (see lr_parse_state).
void parse_states_build(lr_automaton& a) {
  lr_parse_states& ps = a.parse;
  ps = lr_parse_states();
  size_t groups = 0, moves = 0, done = 0, items = 0;
  for (const auto& st : a.states) {
    groups += st->index_keys.size();
    moves += st->index_transitions.size();
    done += st->completed.size();
    items += st->items.size();
  }
  ps.states.resize(a.states.size());
  ps.groups.reserve(groups);
  ps.moves.reserve(moves);
  ps.done.reserve(done);
  ps.items.reserve(items);
  // Offsets first: the vectors are full before pointers are taken.
  struct at {
    size_t groups, done, items;
  };
  std::vector<at> starts;
  for (const auto& st : a.states) {
    starts.push_back({ps.groups.size(), ps.done.size(), ps.items.size()});
    for (const lr_state::index_key& k : st->index_keys) {
      lr_move_group g;
      g.id = k.id;
      g.count = k.count;
      g.category = st->index_transitions[static_cast<size_t>(k.first)]->category;
      ps.groups.push_back(g);
      for (int32_t j = 0; j < k.count; ++j) {
        const lr_transition& t = *st->index_transitions[static_cast<size_t>(k.first + j)];
        ps.moves.push_back(lr_move_of(t));
      }
    }
    for (const lr_item* it : st->completed) ps.done.push_back({it->index, it->remaining, it->category->record.id});
    ps.items.insert(ps.items.end(), st->items.begin(), st->items.end());
  }
  int32_t width = 0;
  for (const lr_move_group& g : ps.groups) width = std::max(width, g.id + 1);
  width = std::min(width, LR_RANK_IDS);
  ps.ranks.assign(a.states.size() * static_cast<size_t>(width), 0);
  size_t move_at = 0;
  for (size_t i = 0; i < a.states.size(); ++i) {
    const lr_state& st = *a.states[i];
    lr_parse_state& p = ps.states[i];
    p.bits = st.index_bits;
    p.groups = ps.groups.data() + starts[i].groups;
    p.group_count = static_cast<int32_t>(st.index_keys.size());
    uint8_t* rank = ps.ranks.data() + i * static_cast<size_t>(width);
    p.rank = rank;
    p.rank_width = width;
    for (int32_t g = 0; g < p.group_count; ++g) {
      lr_move_group& group = ps.groups[starts[i].groups + static_cast<size_t>(g)];
      group.first = ps.moves.data() + move_at;
      move_at += static_cast<size_t>(group.count);
      // Ids are sorted, so every group below the width has an index below it.
      if (group.id < width) rank[group.id] = static_cast<uint8_t>(g + 1);
    }
    p.done = ps.done.data() + starts[i].done;
    p.done_count = static_cast<int32_t>(st.completed.size());
    p.items = ps.items.data() + starts[i].items;
    p.kept_items = st.kept_items;
    p.number = st.number;
  }
}

}  // namespace

int lr_automaton_build(zx_session_info_& s, grammar& g, int32_t grammar_index, const grammar_category& root,
                       lr_automaton& a, uint64_t bytes_max, uint64_t* bytes) {
  lr_automaton_free(a);
  lr_build_meter meter;
  meter.limit = bytes_max;
  const int rc = boundary([&] {
    lr_min_lengths_compute(g);
    if (int built = lr_item_sets_build(s, g, root, a, meter)) return built;
    parse_states_build(a);
    return 0;
  });
  if (bytes) *bytes = meter.bytes;
  if (rc) {
    lr_automaton_free(a);
    return rc;
  }
  a.grammar = grammar_index;
  a.edits = g.edits;
  return 0;
}

lr_transition_range lr_transitions_find(const lr_state& st, int32_t id) {
  lr_transition_range r;
  if (id < 0 || id >= st.index_size) return r;
  auto k = std::lower_bound(st.index_keys.begin(), st.index_keys.end(), id,
                            [](const lr_state::index_key& key, int32_t v) { return key.id < v; });
  if (k == st.index_keys.end() || k->id != id) return r;
  r.first = st.index_transitions.data() + k->first;
  r.count = static_cast<size_t>(k->count);
  return r;
}

const std::vector<lr_state*>* lr_rule_states(const lr_automaton& a, const grammar_rule* rule) {
  auto it = a.rule_states.find(rule);
  return it == a.rule_states.end() ? nullptr : &it->second;
}

}  // namespace zx
