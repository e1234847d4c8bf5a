// The LR parser (parser kind 1): its part of a parser object, the automaton
// and initial frontier it parses with, its state in the session's kind-1
// parse arena, and the parse forest's records.
//
// Sharing: an LR parser object lives in the parser cache and serves every
// session and clone that shares the knowledge base, any of which may close
// first.  Its automaton and initial frontier (an lr_built) are shared again
// by every LR parser of the same grammar and root, whatever their settings:
// the parser cache keeps one per pair.  So everything they own is on the
// heap (the initial frontier has its own small arena); a run only reads it
// and builds its frontiers, nodes and derivations in the session's arena.
//
// Work: every node a move or a reduction looks at, every group searched,
// move and completed item read, every derivation read and the memory taken
// from the arena (by size) are charged to the call's parse steps (pars.h);
// when they run out the parse ends where it is, with W_PARSE_STEPS_SPENT.
// So are the nodes of the solutions' trees as scoring walks them.
//
// Builds are no call's parse steps: a call gives the same results whichever
// call came first.  An automaton is built when a parser whose own settings
// take long inputs ("Long", "Automatic") is made, that is when the
// definitions using it are loaded or bound again after a change; when a
// grammar edit made through the exports changes a grammar whose automata
// are built (lr_automata_renew); and otherwise at the first run that needs
// it (a parser for short inputs run under a session's override, a grammar
// edited in place by the engine itself).  Each build is bounded by what it
// may take (LR_AUTOMATON_BYTES_MAX, lr_auto.h), not by steps: a grammar and
// root whose automaton would take more are refused, and stay refused, since
// an edit only adds to an automaton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/pool.h"
#include "engine/run/parse/lr_auto.h"
#include "engine/run/parse/pars_kind.h"

struct zx_session_info_;
struct parser_object;
struct parse_arena;
struct cat_like;
struct parse_solution;

namespace zx {

constexpr int32_t LR_QUEUE_START = 256;
// Derivations an entry holds before its twin search goes through a table
// instead of along its list.
constexpr int32_t LR_SCAN_MAX = 8;

// A list of pointers whose storage comes from an arena: growing takes a
// larger piece and leaves the old one to the arena's next rewind.
template <class T>
struct lr_list {
  T** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  T* at(int32_t i) const { return items[i]; }
};

// Appends p, growing the list from the arena.  0 or the arena's status.
int lr_list_grow(arena& a, void*** items, int32_t* capacity, int32_t count);
template <class T>
int lr_list_push(arena& a, lr_list<T>& l, T* p) {
  if (l.count == l.capacity) {
    void** raw = reinterpret_cast<void**>(l.items);
    if (int rc = lr_list_grow(a, &raw, &l.capacity, l.count)) return rc;
    l.items = reinterpret_cast<T**>(raw);
  }
  l.items[l.count++] = p;
  return 0;
}

struct lr_entry;

// A node of the parse forest.  Positions and words are relative to the
// first word of the parsed range; end_word is exclusive.
struct lr_derivation {
  lr_entry* owner = nullptr;
  // A word leaf's category entry: one per word entry and run, in the arena,
  // naming the grammar's own category record, so leaves of one entry are
  // equal by address and nothing refers into the word analysis.  (A run
  // makes one leaf derivation per word entry, the child of every derivation
  // that moves over it.)
  const cat_like* leaf = nullptr;
  // Derivations built on it by reductions, in a ring in the order made:
  // parents is the last one made, each one's next_parent the one made after
  // it (the last one's the first).  A derivation is built on one other at
  // most, so it is in one ring at most.
  lr_derivation* parents = nullptr;
  lr_derivation* next_parent = nullptr;
  int32_t start = 0;  // the frontier in which the owner's item was predicted
  int32_t first_word = 0;
  int32_t end_word = 0;
  uint32_t child_count : 30;  // derivations or word leaves, in rule order
  uint32_t expanded : 1;      // its reduction is done
  uint32_t dropped : 1;       // a duplicate of one its entry held already
  // All zero, the count and flags as one word (a parse makes many).
  lr_derivation() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
  // The children are stored right after it (its block holds both).
  lr_derivation** children() { return reinterpret_cast<lr_derivation**>(this + 1); }
  lr_derivation* const* children() const { return reinterpret_cast<lr_derivation* const*>(this + 1); }
};
// A parse writes many: 48 bytes, so the children pointers after it stay
// 8-aligned and a one-child derivation fits one cache line.
static_assert(sizeof(void*) != 8 || sizeof(lr_derivation) == 48, "lr_derivation grew");

// One item of a node's state.  A node's entries follow it in its block, in
// item order, so the node is found from an entry and its item's index.
struct lr_node;
struct lr_entry {
  const lr_item* item = nullptr;
  // It holds a derivation of at most one child: the last such one's child
  // (null for none) and start (-1: it holds none), all the duplicate test
  // needs.
  const void* short_key = nullptr;
  lr_list<lr_derivation> derivations;
  // Once it holds more than a few: per start (0 to the range's words), its
  // first reduced derivation of that start.
  lr_derivation** twins = nullptr;
  int32_t short_start = -1;
  uint8_t completed = 0;
  uint8_t live = 0;
  uint8_t changed = 0;
  // One zero fill (a parse makes many), then the start that says none.
  lr_entry() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    short_start = -1;
  }
};
static_assert(sizeof(void*) != 8 || sizeof(lr_entry) == 48, "lr_entry grew");

struct lr_node {
  const lr_parse_state* state = nullptr;
  // One per item of the state, in item order, right after the node; a node
  // a run made stops after its last completed item (the seeded predictions
  // after it are not kept).
  lr_entry* entries = nullptr;
  int32_t entry_count = 0;
  uint8_t fresh = 0;    // just entered its frontier
  uint8_t changed = 0;  // an entry gained derivations
  // A node a run made: the entries of its predictions that are not
  // completed are not used (nor kept past the last completed item) and
  // stand for this instead: live
  // when the item's remaining length is at most fits, holding the one
  // derivation seeds[0] (no child, starting at the node's frontier).
  lr_derivation** seeds = nullptr;
  int32_t fits = 0;
};
static_assert(sizeof(lr_node) % alignof(lr_entry) == 0, "entries follow their node");
static_assert(offsetof(lr_node, changed) == offsetof(lr_node, fresh) + 1, "reduce reads both marks at once");

// The node whose entry e is (e in a run's or the initial frontier's node).
inline lr_node* lr_entry_node(lr_entry& e) {
  return reinterpret_cast<lr_node*>(reinterpret_cast<char*>(&e - e.item->index) - sizeof(lr_node));
}

// The nodes after position words of the range, at most one per state.
struct lr_frontier {
  int32_t position = 0;
  lr_list<lr_node> nodes;
  // Per node, its state's id bits (lr_parse_state::bits), then all bits
  // set as the end's mark; room for one more than nodes has.  A walk for an
  // id passes over most nodes without reading them.
  uint64_t* bits = nullptr;
};

// The initial frontier: position 0, one node of state 0 with every item
// live, each with one derivation that starts at 0 and spans no word.
struct lr_parse_table {
  arena memory;
  lr_frontier* frontier = nullptr;
};

struct lr_automata;

// An automaton and its initial frontier for one grammar and root, shared by
// the LR parsers of that pair.
struct lr_built {
  lr_automata* owner = nullptr;
  uint64_t serial = 0;   // the grammar's (grammar::serial)
  int32_t grammar = -1;  // its slot index
  int32_t root = -1;     // the root's index in it
  int32_t users = 0;     // LR parsers holding it (under the owner's lock)
  lr_automaton automaton;
  lr_parse_table* table = nullptr;  // owned
  // Past the bound: never built again.  bytes: what the last build took
  // (by the meter of lr_auto.h, with the initial frontier), or had taken
  // when it stopped.
  bool refused = false;
  uint64_t bytes = 0;
  // Held while building: clones sharing a parser may make their first run
  // at once, and only one of them builds.
  std::mutex prepare;
  // The grammar's edit count + 1 once built for it, else 0: a run whose
  // grammar has not been edited since goes on without the lock (edits and
  // grammar changes never run beside the parses of that grammar).
  std::atomic<uint64_t> built{0};
};

// The type part of an LR parser object (parser_object::kind_state).
struct lr_parser {
  lr_built* shared = nullptr;  // one use held once loaded
  int32_t grammar = -1;
};

// Per state, its node in the frontier being built: valid while the stamp
// is that frontier's.
struct lr_node_slot {
  uint64_t stamp;
  lr_node* node;
};

// Nodes still to walk in a depth-first walk of a solution, with their
// levels.
using walk_stack = std::vector<std::pair<const lr_derivation*, int32_t>>;

// The state of the session's kind-1 parse arena.
struct lr_arena_state {
  lr_list<lr_frontier> frontiers;  // of the current run; the initial one first
  void** queue = nullptr;          // for breadth-first walks of a solution
  int32_t queue_capacity = 0;
  // On the heap, kept between runs, grown to the automaton's states.
  lr_node_slot* node_slots = nullptr;
  size_t node_slot_count = 0;
  uint64_t node_stamp = 0;  // frontiers begun so far
  walk_stack walk;          // kept between runs
  // The call (its serial) whose runs reached, at most, the arena's block
  // call_blocks and call_slots entries of the node index.
  uint64_t call = 0;
  size_t call_blocks = 0;
  size_t call_slots = 0;
};

// Parses words first..last (inclusive; last is cut to the last word) with
// the parser's automaton in the arena, which the caller has rewound, and
// appends one solution per derivation of the root over the range, scored.
// 0 with at least one solution, 201 no parse, 202 abandoned at the limit
// (no solutions then), -7000 (recorded) for a first word below 0 or past
// the last word + 1, -1200, -1001 or the arena's status.
int lr_parse_run(zx_session_info_& s, parser_object& p, parse_arena& a, ptr_vector& solutions,
                 const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels);
// The solution's score: 10 x likelihood per word leaf, the rule priority of
// each derivation at level L < levels (root 0) into level L's pair, then the
// level term.
void lr_solution_score(parse_solution& sol, int32_t levels);
// The same within cap nodes walked (*nodes those walked): 0,
// W_PARSE_STEPS_SPENT past cap (the score is then not made), or -1001.
int solution_score_within(parse_solution& sol, int32_t levels, uint64_t cap, uint64_t* nodes, walk_stack& stack);
// The first node, breadth first, whose category is named abbr.
int lr_solution_category_find(zx_session_info_& s, const parse_solution& sol, const char* abbr, solution_span& out);
// The derivation tree into the copy's arena, each node once.
int lr_solution_copy(zx_session_info_& s, const parse_solution& src, parse_solution& copy);

// The parser object's part: made empty, given the grammar (its automaton
// then counts as not built), given back.
int lr_parser_init(parser_object& p);
void lr_parser_grammar_set(parser_object& p, int32_t grammar_index);
void lr_parser_clear(parser_object& p);
// The automaton and the initial frontier for the parser's grammar and root,
// built when not yet built for the grammar's edit count: 0, -1200 for a
// parser without its grammar, -1001, or -1 (recorded, message 246) for a
// grammar and root whose automaton would take more than the bound.
int lr_parser_prepare(zx_session_info_& s, parser_object& p);
// The LR part of a loaded parser object, or null.
lr_parser* lr_parser_of(const parser_object& p);

// After an edit of grammar slot grammar_index through the exports (before:
// its edit count before the edit): every automaton built for the grammar
// as it was then is built again for it as it is now, all or none.  0; -304
// (recorded, message 247) when one would take more than the bound, or
// -1001: the automata are then as before, and the caller takes the edit
// back and calls again with stamp_only, which marks them built for the
// grammar's edit count without building.
int lr_automata_renew(zx_session_info_& s, int32_t grammar_index, uint32_t before, bool stamp_only);
// The bound of the knowledge base's automata (LR_AUTOMATON_BYTES_MAX); for
// tests, which lower it.
void lr_automata_bound_set(zx_session_info_& s, uint64_t bytes_max);
// The parser cache's LR state, freed with the cache.
void lr_automata_free(void* automata);

// The initial frontier of an automaton, replacing *table.  0 or -1001.
int lr_parse_table_build(const lr_automaton& a, lr_parse_table** table);
void lr_parse_table_free(lr_parse_table* table);

// The kind-1 parse arena's state: made with the arena (-1001), emptied
// before each run, freed with the arena.
int lr_parse_arena_init(zx_session_info_& s, parse_arena& a);
void lr_parse_arena_reset(parse_arena& a);
void lr_parse_arena_free(parse_arena& a);

// The block stored under key in table t (integer key held in the key
// pointer), or a new zero-filled block of size bytes from the arena stored
// under it (*created 1).  Null with *status on failure (the arena's status,
// or -1001 when the table cannot grow).
void* lr_hash_get_or_alloc(arena& a, hash_table& t, uintptr_t key, size_t size, int* created, int* status);

}  // namespace zx
