// The LR automaton of a grammar and root category: item sets compiled once
// and shared by every LR run of every session that shares the knowledge
// base (the parser cache keeps it inside the LR parser object).
//
// Shape: every state has exactly one kernel item (state 0: the augmented
// start rule "|" -> root, dot 0; any other state: one rule with the dot past
// at least one element) followed by its predicted items, each category
// predicted once per state.  Every item whose dot is not at the end has one
// transition, to the state whose kernel is that item with the dot moved on,
// so there is one state per rule position.
//
// Minimum lengths: the least number of words a category or rule covers,
// kept in the grammar record's work fields (gram.h) and recomputed from
// scratch at every build.  An element without rules counts one word; an
// element that is the rule's own category counts one; rules that cannot be
// resolved within 256 passes (mutual recursion without a base rule) get 0.
// Limitation: a category that derives no words (empty rules) and refers to
// itself is over-estimated, so a parse through it may be pruned; the chart
// parser shares it.
//
// Ownership: the automaton owns its states, items and transitions and the
// start category; it points into the grammar (categories, rules), which
// must outlive it (the parser object holds a use of its grammar slot).
// After an edit of the grammar (grammar::edits) it must be built again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/library/grammar/gram.h"

struct zx_session_info_;

namespace zx {

// Attempts per rule before an unresolved minimum length is taken as 0.
constexpr int32_t LR_MIN_LENGTH_ATTEMPTS = 256;
constexpr char LR_START_NAME[] = "|";
constexpr char LR_START_DESCRIPTION[] = "LRE START";
constexpr int32_t LR_START_PRIORITY = 50;

struct lr_state;

struct lr_item {
  const grammar_category* category = nullptr;  // the category the rule produces
  const grammar_rule* rule = nullptr;
  lr_state* state = nullptr;
  // The kernel item of the state reached by moving the dot on; none for a
  // completed item.
  lr_item* goto_item = nullptr;
  int32_t dot = 0;     // elements before the dot
  int32_t kernel = 0;  // 1 for the state's first item
  int32_t index = 0;   // in its state's items
  // Least number of words the elements after the dot need.
  int32_t remaining = 0;
  // The rule's priority, read here by scoring (one load less than through
  // the rule).  A rule's priority is set when it joins the grammar, an edit
  // that rebuilds the automaton.
  int32_t priority = 0;

  bool completed() const { return static_cast<size_t>(dot) >= rule->elements.size(); }
  // The element after the dot; none for a completed item.
  const grammar_category* next() const { return completed() ? nullptr : rule->elements[static_cast<size_t>(dot)]; }
};

struct lr_transition {
  const grammar_category* category = nullptr;  // moved over
  lr_state* target = nullptr;
  lr_item* item = nullptr;  // the one item that moves
};

// The transitions of a state on one category id, in item order.
struct lr_transition_range {
  const lr_transition* const* first = nullptr;
  size_t count = 0;
  const lr_transition* const* begin() const { return first; }
  const lr_transition* const* end() const { return first + count; }
};

struct lr_state {
  int32_t number = 0;  // its position in the automaton's states
  std::vector<lr_item*> items;      // kernel first, then predictions in order
  std::vector<lr_item*> completed;  // items whose dot is at the end
  std::vector<lr_transition> transitions;  // one per item not completed, in item order
  // Transition index, sparse: the transitions grouped by category id (item
  // order within an id), and per id present its group.  Only ids below
  // index_size (the category registry's count at build time) are indexed.
  struct index_key {
    int32_t id;
    int32_t first;  // in index_transitions
    int32_t count;
  };
  std::vector<index_key> index_keys;  // by id
  std::vector<const lr_transition*> index_transitions;
  int32_t index_size = 0;
  // The kernel and the items up to the last completed one: the entries a
  // parse keeps for a node of the state (at least 1).
  int32_t kept_items = 1;
  // Bit id % 64 is set for every indexed id: most ids a parse asks about
  // have no transition, and this says so without the search.
  uint64_t index_bits = 0;
};

// The automaton as a parse reads it, built with it: every state's record
// in one array, its transitions grouped by category id in another, and
// what the parse reads of its items copied beside them, so a parse follows
// no pointer from state to transition to item.
struct lr_move {
  int32_t target = 0;  // state number
  // The moving item's index and remaining length; the goto item's index,
  // remaining length and whether it is completed; moves is 1 when the
  // moving item has a goto item.
  int32_t from_index = 0;
  int32_t from_remaining = 0;
  int32_t to_index = 0;
  int32_t to_remaining = 0;
  uint8_t moves = 0;
  uint8_t to_completed = 0;
};

// The moves of a state on one category id, in item order.
struct lr_move_group {
  int32_t id = 0;
  int32_t count = 0;
  const lr_move* first = nullptr;
  const grammar_category* category = nullptr;  // moved over
};

// A completed item: its index in the state, remaining length and
// category id.
struct lr_done {
  int32_t index = 0;
  int32_t remaining = 0;
  int32_t id = 0;
};

struct lr_move_range {
  const lr_move* first = nullptr;
  const lr_move* last = nullptr;
  const grammar_category* category = nullptr;
  const lr_move* begin() const { return first; }
  const lr_move* end() const { return last; }
};

// Ids below this many find their group through a state's rank row;
// larger ones (rare: category ids are small and dense) search the groups
// by halving (lr_search_probes).
constexpr int32_t LR_RANK_IDS = 255;

struct lr_parse_state {
  uint64_t bits = 0;  // as lr_state::index_bits
  const lr_move_group* groups = nullptr;  // by id
  const lr_done* done = nullptr;          // in item order
  const lr_item* const* items = nullptr;  // in order
  // Per id below rank_width: 1 + the index of its group, 0 for none.
  const uint8_t* rank = nullptr;
  int32_t rank_width = 0;
  int32_t group_count = 0;
  int32_t done_count = 0;
  int32_t kept_items = 1;
  int32_t number = 0;
};

struct lr_parse_states {
  std::vector<lr_parse_state> states;  // by number
  std::vector<lr_move_group> groups;
  std::vector<lr_move> moves;
  std::vector<lr_done> done;
  std::vector<const lr_item*> items;
  // The states' rank rows, rank_width bytes each: the largest id any state
  // moves on, plus 1, at most LR_RANK_IDS.
  std::vector<uint8_t> ranks;
};

struct lr_automaton {
  std::vector<std::unique_ptr<lr_state>> states;  // state 0 is the start state
  int32_t grammar = -1;                           // grammar slot index
  // Rule -> the states holding an item of it (kernel or prediction), in the
  // order they were registered, each once.
  std::unordered_map<const grammar_rule*, std::vector<lr_state*>> rule_states;
  // The augmented start category "|" with its one rule "|" -> root.
  std::unique_ptr<grammar_category> start;
  // Every state's items, in chunks that never move.
  std::vector<std::unique_ptr<lr_item[]>> item_chunks;
  size_t chunk_size = 0;
  size_t chunk_used = 0;
  uint32_t edits = 0;              // the grammar's edit count it was built for
  lr_parse_states parse;           // the same states laid out for the parse
};

// What a build takes from the heap, counted as it goes from the records
// it makes, at most: per item its record, transition, move, group, index
// key and completed entry and the pointers to it (vectors at twice their
// size), per state its records and a full rank row.  A build past its
// limit stops and gives back what it made: an automaton that large is
// refused, not built.
constexpr uint64_t LR_ITEM_BYTES = sizeof(lr_item) + sizeof(lr_transition) + sizeof(lr_move) +
                                   sizeof(lr_move_group) + sizeof(lr_state::index_key) + sizeof(lr_done) +
                                   8 * sizeof(void*);
constexpr uint64_t LR_STATE_BYTES =
    sizeof(lr_state) + sizeof(lr_parse_state) + static_cast<uint64_t>(LR_RANK_IDS) + 8 * sizeof(void*);
// The most one automaton may take: a grammar and root whose automaton
// would take more get no LR parser (pars.h: lr_parser_prepare).
constexpr uint64_t LR_AUTOMATON_BYTES_MAX = uint64_t{128} << 20;
// What lr_automaton_build answers for an automaton past its limit.
constexpr int LR_TOO_LARGE = 1;

struct lr_build_meter {
  uint64_t bytes = 0;
  uint64_t limit = LR_AUTOMATON_BYTES_MAX;
  bool over() const { return bytes > limit; }
};

// Empty: no states, grammar -1, no start category.
void lr_automaton_init(lr_automaton& a);
void lr_automaton_free(lr_automaton& a);

// Builds the automaton of grammar g (slot index grammar_index) for the root
// category, which must belong to g: minimum lengths, then item sets, within
// bytes_max (*bytes, when given, what it took or had taken when it
// stopped).  The session supplies the category registry's count.  0, -1001,
// or LR_TOO_LARGE past bytes_max; on failure the automaton is left empty.
int lr_automaton_build(zx_session_info_& s, grammar& g, int32_t grammar_index, const grammar_category& root,
                       lr_automaton& a, uint64_t bytes_max = LR_AUTOMATON_BYTES_MAX, uint64_t* bytes = nullptr);

// Resets every category's and rule's minimum length and attempt count, then
// computes them (see the top of this file).
void lr_min_lengths_compute(grammar& g);

// The item sets for the root (minimum lengths computed already).  0 or
// -1001.
int lr_item_sets_build(zx_session_info_& s, grammar& g, const grammar_category& root, lr_automaton& a);
// The same counted by the meter: LR_TOO_LARGE, the sets unfinished, once
// it is over its limit.
int lr_item_sets_build(zx_session_info_& s, grammar& g, const grammar_category& root, lr_automaton& a,
                       lr_build_meter& meter);

// The transitions of state st on category id; empty for an id that is not
// indexed.
lr_transition_range lr_transitions_find(const lr_state& st, int32_t id);
inline lr_transition_range lr_transitions_on(const lr_state& st, int32_t id) {
  if (id < 0 || !((st.index_bits >> (id & 63)) & 1)) return lr_transition_range{};
  return lr_transitions_find(st, id);
}
// lr_moves_on for an id of at least 0 whose bit is set in st.bits.
inline lr_move_range lr_moves_on_marked(const lr_parse_state& st, int32_t id) {
  const lr_move_group* g = nullptr;
  if (id < st.rank_width) {
    const uint8_t k = st.rank[id];
    if (!k) return lr_move_range{};
    g = st.groups + (k - 1);
  } else {
    // Halving: a state may move on thousands of ids.
    const lr_move_group* end = st.groups + st.group_count;
    g = std::lower_bound(st.groups, end, id, [](const lr_move_group& x, int32_t v) { return x.id < v; });
    if (g == end || g->id != id) return lr_move_range{};
  }
  return lr_move_range{g->first, g->first + g->count, g->category};
}
// Groups lr_moves_on_marked reads to find id's in st, at most.
inline uint32_t lr_search_probes(const lr_parse_state& st, int32_t id) {
  return id < st.rank_width ? 1u : 1u + static_cast<uint32_t>(64 - __builtin_clzll(uint64_t{1} | static_cast<uint64_t>(st.group_count)));
}
// The moves of a state on category id; empty for an id that is not
// indexed.
inline lr_move_range lr_moves_on(const lr_parse_state& st, int32_t id) {
  if (id < 0 || !((st.bits >> (id & 63)) & 1)) return lr_move_range{};
  return lr_moves_on_marked(st, id);
}
// The states registered under a rule; none when it has none.
const std::vector<lr_state*>* lr_rule_states(const lr_automaton& a, const grammar_rule* rule);

}  // namespace zx
