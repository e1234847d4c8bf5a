// The generalised LR parse over the automaton, and the LR operations on
// solutions.
//
// A frontier holds at most one node per state after a number of words; a
// node holds per item of its state the derivations that reach it.  Since
// every rule position is one state, every way of reaching an item at a
// position ends in one entry, where equal derivations (same start, children
// the same derivations or leaves of the same word entry) are merged; only
// short ones can meet their equal (see holds_equal), so the test is one
// comparison.  A completed derivation is reduced once: it goes back to the
// frontier where its item was predicted and moves over its category from
// there.  A second derivation of the same entry and start reuses the first
// one's parents instead of going back again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

namespace {

constexpr int W_NO_PARSE = 201;
constexpr int W_ABANDONED = 202;

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Most derivations have one or two children: copied in place at the
// caller, without a call or a jump table.
[[gnu::always_inline]] inline void children_copy(lr_derivation** to, lr_derivation* const* from, int32_t count) {
  if (count > 2) {
    std::memcpy(to, from, sizeof(void*) * static_cast<size_t>(count));
    return;
  }
  if (count > 0) to[0] = from[0];
  if (count > 1) to[1] = from[1];
}

struct word_leaf {
  lr_derivation* node = nullptr;
};

// Pieces of a run are cut from chunks of this size taken from the arena.
constexpr size_t LR_CHUNK = 16384;
// Steps are weighed so that each stands for about the same time: a piece
// taken costs LR_PIECE_STEPS per LR_PIECE_BYTES bytes (most pieces are one
// such), and memory the arena takes from the heap LR_FRESH_STEPS per as many
// bytes more (its pages' first touch); a node a move looks at
// LR_NODE_STEPS per group it searches, a derivation a move reads
// LR_READ_STEPS, an entry of a node merged into another LR_MERGE_STEPS, a
// node of a solution's tree LR_TREE_STEPS, anything else read (a move, a
// completed item, a derivation passed over) one.
constexpr size_t LR_PIECE_BYTES = 64;
constexpr uint64_t LR_PIECE_STEPS = 4;
constexpr uint64_t LR_FRESH_STEPS = 12;
constexpr uint64_t LR_NODE_STEPS = 6;
constexpr uint64_t LR_READ_STEPS = 4;
constexpr uint64_t LR_MERGE_STEPS = 3;
constexpr uint64_t LR_TREE_STEPS = 2;
// Derivations a twin search passes over for a step.
constexpr int32_t LR_HELD_PER_STEP = 4;
// Nodes whose quick bits a move reads for a step (a load and a test each).
constexpr uint64_t LR_BITS_PER_STEP = 8;
// Nodes a frontier has room for before its list grows.
constexpr size_t LR_FRONTIER_ROOM = 32;

struct lr_run_state {
  zx_session_info_& s;
  arena& mem;
  lr_arena_state& st;
  int32_t n = 0;      // words of the range
  int32_t limit = 0;  // derivations an entry may hold
  // Work not yet charged to the call (every node, move, completed item and
  // derivation looked at, and the memory taken), and the call's steps left
  // when it began: a step that reaches them ends the parse where it is.
  uint64_t steps = 0;
  uint64_t left = 0;
  char* chunk = nullptr;  // the rest of the current chunk, up to chunk_end
  char* chunk_end = nullptr;
  uint64_t stamp = 0;  // the frontier being built, in the node index
  uint64_t seed_stamp = 0;  // the frontier whose seed seed_list holds
  lr_derivation** seed_list = nullptr;
  const lr_parse_state* parse_states = nullptr;  // the automaton's, by number
  lr_node_slot* slots = nullptr;                 // st's node index

  bool spent() const { return steps >= left; }

  // A piece of the arena: most are small and many, so they are cut from a
  // chunk here instead of one arena call each.  Charged by its size, so
  // that memory too is bounded by the steps.
  void* take(size_t size, int* status) {
    size = (size + 7) & ~size_t{7};
    steps += LR_PIECE_STEPS * ((size + LR_PIECE_BYTES - 1) / LR_PIECE_BYTES);
    char* p = chunk;
    if (size > static_cast<size_t>(chunk_end - p)) return take_chunk(size, status);
    chunk = p + size;
    return p;
  }
  // A piece past the current chunk: a large one on its own, else from a
  // new chunk.  Memory of the arena this call has not used before is
  // charged again, as its first use costs the pages' first touch: a piece
  // of its own (new each time), and a block past the first beyond those
  // the call's runs reached so far (whether or not an earlier call made
  // it, so that a call is charged the same whichever came first).
  [[gnu::noinline]] void* take_chunk(size_t size, int* status) {
    const size_t oversized = mem.oversized.size();
    void* c = arena_alloc(&mem, size > LR_CHUNK / 4 ? size : LR_CHUNK, status);
    if (mem.oversized.size() != oversized) steps += LR_FRESH_STEPS * (size / LR_PIECE_BYTES);
    if (mem.index > st.call_blocks) {
      steps += LR_FRESH_STEPS * (mem.index - st.call_blocks) * (mem.block_size / LR_PIECE_BYTES);
      st.call_blocks = mem.index;
    }
    if (!c || size > LR_CHUNK / 4) return c;
    chunk = static_cast<char*>(c) + size;
    chunk_end = static_cast<char*>(c) + LR_CHUNK;
    return c;
  }

  template <class T>
  [[gnu::always_inline]] int list_push(lr_list<T>& l, T* p) {
    if (l.count == l.capacity) {
      const int32_t grown = l.capacity < 2 ? 2 : l.capacity * 2;
      int status = 0;
      void* raw = take(sizeof(void*) * static_cast<size_t>(grown), &status);
      if (!raw) return status;
      T** fresh = static_cast<T**>(raw);
      if (l.count) std::memcpy(fresh, l.items, sizeof(void*) * static_cast<size_t>(l.count));
      l.items = fresh;
      l.capacity = grown;
    }
    l.items[l.count++] = p;
    return 0;
  }

  // Room for count nodes (at least one) in the frontier, which holds
  // nodes.count.
  int nodes_reserve(lr_frontier& f, int32_t count) {
    if (count <= f.nodes.capacity) return 0;
    int status = 0;
    void* raw = take(sizeof(void*) * static_cast<size_t>(count), &status);
    if (!raw) return status;
    void* raw_bits = take(sizeof(uint64_t) * (static_cast<size_t>(count) + 1), &status);
    if (!raw_bits) return status;
    auto** items = static_cast<lr_node**>(raw);
    auto* bits = static_cast<uint64_t*>(raw_bits);
    if (f.nodes.count) {
      std::memcpy(items, f.nodes.items, sizeof(void*) * static_cast<size_t>(f.nodes.count));
      std::memcpy(bits, f.bits, sizeof(uint64_t) * static_cast<size_t>(f.nodes.count));
    }
    bits[f.nodes.count] = ~uint64_t{0};
    f.nodes.items = items;
    f.nodes.capacity = count;
    f.bits = bits;
    return 0;
  }

  // A node of the state with no entry live.
  int node_new(const lr_parse_state& state, lr_node** out) {
    int status = 0;
    // The kernel and the completed items, right after the node; the
    // predictions after the last of them stand for the seed (node_enter).
    const int32_t count = state.kept_items;
    void* raw = take(sizeof(lr_node) + sizeof(lr_entry) * static_cast<size_t>(count), &status);
    if (!raw) return status;
    lr_node* m = new (raw) lr_node();
    m->state = &state;
    m->entry_count = count;
    m->entries = reinterpret_cast<lr_entry*>(m + 1);
    for (int32_t k = 0; k < count; ++k) {
      lr_entry* e = new (&m->entries[k]) lr_entry();
      e->item = state.items[k];
    }
    *out = m;
    return 0;
  }

  // The prediction of an item that is not completed: one derivation of no
  // child starting at q, shared by every node of the frontier (it is only
  // ever extended, never reduced nor a child), in a list of one.
  int seeds_get(const lr_frontier& q, lr_derivation*** out) {
    if (seed_stamp != stamp) {
      int status = 0;
      void* raw = take(sizeof(lr_derivation) + sizeof(void*), &status);
      if (!raw) return status;
      lr_derivation* d = new (raw) lr_derivation();
      d->start = d->first_word = d->end_word = q.position;
      seed_list = reinterpret_cast<lr_derivation**>(d + 1);
      seed_list[0] = d;
      seed_stamp = stamp;
    }
    *out = seed_list;
    return 0;
  }

  // Whether entry k of m is a prediction standing for the seed (see
  // lr_node).
  static bool seeded(const lr_node& m, int32_t k) {
    return k > 0 && m.seeds && !m.entries[k].item->completed();
  }

  // A derivation with room for its children right after it.
  int derivation_new(lr_entry* owner, int32_t children, lr_derivation** out) {
    int status = 0;
    void* raw = take(sizeof(lr_derivation) + sizeof(void*) * static_cast<size_t>(children), &status);
    if (!raw) return status;
    lr_derivation* d = new (raw) lr_derivation();
    d->owner = owner;
    *out = d;
    return 0;
  }

  // Appends a derivation to the ones built on d.
  static void parent_add(lr_derivation& d, lr_derivation* parent) {
    if (d.parents) {
      parent->next_parent = d.parents->next_parent;
      d.parents->next_parent = parent;
    } else {
      parent->next_parent = parent;
    }
    d.parents = parent;
  }

  // A child as the duplicate test sees it: leaves of one word entry are
  // one child.
  static const void* child_key(const lr_derivation* c) {
    return c->leaf ? static_cast<const void*>(c->leaf) : static_cast<const void*>(c);
  }

  static bool equal(const lr_derivation& a, const lr_derivation& b) {
    if (a.start != b.start || a.child_count != b.child_count) return false;
    for (int32_t k = 0; k < a.child_count; ++k)
      if (child_key(a.children()[k]) != child_key(b.children()[k])) return false;
    return true;
  }

  // Appends d to e's list and remembers it when it has at most one child.
  [[gnu::always_inline]] int push(lr_entry& e, lr_derivation* d) {
    d->owner = &e;
    if (int rc = list_push(e.derivations, d)) return rc;
    if (d->child_count <= 1) {
      e.short_key = d->child_count ? child_key(d->children()[0]) : nullptr;
      e.short_start = d->start;
    }
    return 0;
  }

  // Whether e holds a derivation equal to d.  Only derivations of at most
  // one child can be equal to one held already: every one with two or more
  // ends in a child that was just made (a reduction is moved over once, and
  // its derivation is never a child again) or that is the leaf of the word
  // entry being moved over (once per entry), and extends a derivation that
  // its entry holds once (an item past its first element is the kernel of
  // one state, a state one node of a frontier).  Derivations of no child
  // are the predictions of a frontier, all starting there; those of one
  // child extend such a prediction, and equal ones, from the nodes of one
  // frontier that predict the same rule, arrive in one move.  So the last
  // short derivation of the entry is the only one to compare.
  static bool holds_equal(const lr_entry& e, const lr_derivation& d) {
    if (d.child_count > 1 || e.short_start < 0) return false;
    const void* key = d.child_count ? child_key(d.children()[0]) : nullptr;
    return e.short_key == key && e.short_start == d.start;
  }

  // Attaches d to the entry unless it holds an equal one (d is then
  // dropped).  202 when a distinct one finds the entry full.
  [[gnu::always_inline]] int attach(lr_entry& e, lr_derivation* d, bool* attached) {
    *attached = false;
#ifdef LR_VERIFY_DUPS
    bool slow = false;
    for (int32_t k = 0; k < e.derivations.count && !slow; ++k) slow = equal(*e.derivations.items[k], *d);
    if (slow != holds_equal(e, *d)) std::abort();
#endif
    if (holds_equal(e, *d)) {
      // A prediction is never moved over from the list it was dropped
      // from, and the frontier's seed is shared: it stays unmarked.
      if (d->child_count) d->dropped = 1;
      return 0;
    }
    if (e.derivations.count >= limit) return W_ABANDONED;
    if (int rc = push(e, d)) return rc;
    *attached = true;
    return 0;
  }

  // The first reduced derivation of e before index k with d's start, or
  // null.  Derivations are reduced in entry order (all before k are), so
  // past a few the first reduced one per start is kept in the entry's
  // table by start.
  int twin_find(lr_entry& e, int32_t k, lr_derivation& d, lr_derivation** twin) {
    *twin = nullptr;
    steps += static_cast<uint64_t>(std::min(k, LR_SCAN_MAX) + LR_HELD_PER_STEP - 1) / LR_HELD_PER_STEP;
    if (!e.twins && k <= LR_SCAN_MAX) {
      lr_derivation* const* held = e.derivations.items;
      for (int32_t j = 0; j < k; ++j) {
        if (held[j]->start == d.start) {
          *twin = held[j];
          break;
        }
      }
      return 0;
    }
    if (!e.twins) {
      int status = 0;
      void* raw = take(sizeof(void*) * static_cast<size_t>(n + 1), &status);
      if (!raw) return status;
      e.twins = static_cast<lr_derivation**>(raw);
      steps += static_cast<uint64_t>(k + LR_HELD_PER_STEP - 1) / LR_HELD_PER_STEP;
      std::fill_n(e.twins, n + 1, nullptr);
      for (int32_t j = 0; j < k; ++j) {
        lr_derivation* o = e.derivations.items[j];
        if (o->expanded && !e.twins[o->start]) e.twins[o->start] = o;
      }
    }
    lr_derivation*& first = e.twins[d.start];
    *twin = first;
    if (!first) first = &d;
    return 0;
  }

  // B's derivations into A's entry; A's changed flag says whether one was
  // attached.
  int derivations_merge(lr_entry& a, const lr_entry& b, bool* change) {
    a.changed = 0;
    steps += static_cast<uint64_t>(b.derivations.count);
    for (int32_t k = 0; k < b.derivations.count; ++k) {
      bool attached = false;
      if (int rc = attach(a, b.derivations.items[k], &attached)) return rc;
      if (attached) {
        a.changed = 1;
        *change = true;
      }
    }
    return 0;
  }

  // (Seeded predictions of the same frontier and state are equal.)
  int node_merge(lr_node& a, lr_node& b, bool* change) {
    steps += LR_MERGE_STEPS * static_cast<uint64_t>(b.entry_count);
    for (int32_t k = 0; k < b.entry_count; ++k) {
      if (seeded(b, k)) continue;
      lr_entry& be = b.entries[k];
      if (!be.live) continue;
      lr_entry& ae = a.entries[k];
      if (!ae.live) {
        ae.live = 1;
        ae.completed = be.completed;
      }
      if (int rc = derivations_merge(ae, be, change)) return rc;
      if (ae.changed) a.changed = 1;
    }
    return 0;
  }

  // Into the frontier: merged into its node of the same state, else
  // appended as new, its derivations made findable.
  [[gnu::always_inline]] int frontier_node_add(lr_frontier& q, lr_node* m, bool* change) {
    if (lr_node* same = node_of(q, m->state->number)) return node_merge(*same, *m, change);
    m->fresh = 1;
    *change = true;
    slots[m->state->number] = lr_node_slot{stamp, m};
    if (q.nodes.count == q.nodes.capacity)
      if (int rc = nodes_reserve(q, q.nodes.capacity < 2 ? 2 : q.nodes.capacity * 2)) return rc;
    q.bits[q.nodes.count] = m->state->bits;
    q.bits[q.nodes.count + 1] = ~uint64_t{0};
    q.nodes.items[q.nodes.count++] = m;
    return 0;
  }

  // The leaf of a word entry, made at its first use in the run: its
  // category entry and the one derivation that every move over it takes as
  // its child.
  int leaf_get(const cat_like& e, const grammar_category& c, int32_t position, word_leaf& leaf) {
    if (leaf.node) return 0;
    int status = 0;
    void* raw = take(sizeof(cat_like), &status);
    if (!raw) return status;
    cat_like* l = new (raw) cat_like();
    l->likelihood = e.likelihood;
    l->category = const_cast<category_record*>(&c.record);
    lr_derivation* child = nullptr;
    if (int rc = derivation_new(nullptr, 0, &child)) return rc;
    child->leaf = l;
    child->first_word = position;
    child->end_word = position + 1;
    leaf.node = child;
    return 0;
  }

  // The node of the state in q (always the frontier being built), or null.
  lr_node* node_of(const lr_frontier&, int32_t state) const {
    const lr_node_slot& slot = slots[state];
    return slot.stamp == stamp ? slot.node : nullptr;
  }

  // x moved over child (a word leaf, or a derivation just reduced when
  // Reduced) into the kernel entry.
  template <bool Reduced>
  [[gnu::always_inline]] int extend(lr_entry& kernel, const lr_derivation& x, lr_derivation* child,
                                    lr_derivation** out) {
    const int32_t count = x.child_count;
    lr_derivation* y = nullptr;
    if (int rc = derivation_new(&kernel, count + 1, &y)) return rc;
    y->start = x.start;
    y->first_word = x.first_word;
    y->end_word = child->end_word;
    children_copy(y->children(), x.children(), count);
    y->children()[count] = child;
    y->child_count = count + 1;
    if (Reduced) parent_add(*child, y);
    *out = y;
    return 0;
  }

  // push for y = x extended by a child whose key is key: y is short when x
  // had no child.
  [[gnu::always_inline]] int push_extended(lr_entry& e, lr_derivation* y, int32_t x_count, const void* key) {
    if (int rc = list_push(e.derivations, y)) return rc;
    const bool short_one = x_count == 0;
    e.short_key = short_one ? key : e.short_key;
    e.short_start = short_one ? y->start : e.short_start;
    return 0;
  }

  // Moves the nodes of p over a category into q: over the word entry e of
  // word p.position (d none), or over the category of d, just reduced.
  int shift(const lr_frontier& p, int32_t id, const cat_like* e, word_leaf* leaf, lr_derivation* d,
            lr_frontier& q, bool* change) {
    if (d) return shift_over<true>(p, id, nullptr, nullptr, d, q, change);
    return shift_over<false>(p, id, e, leaf, nullptr, q, change);
  }

  // A move into a state q holds already goes straight into that node's
  // kernel entry (its predictions are there); otherwise a node is made and
  // added at once, or, when p is q, once all of p has been read.  (Adding
  // at once gives what adding later and merging the nodes of one state
  // would: the same derivations in the same order, the later nodes'
  // predictions all equal to the first one's.)  The two kinds of move are
  // separate functions, so their branches do not share predictions.
  template <bool Reduced>
  int shift_over(const lr_frontier& p, int32_t id, const cat_like* e, word_leaf* leaf, lr_derivation* d,
                 lr_frontier& q, bool* change) {
    // Nodes made while p is q, added once p has been read: seldom more
    // than a few.
    lr_node* made_room[8];
    lr_list<lr_node> made{made_room, 0, 8};
    if (id < 0) return 0;  // no state moves on it
    // The child every move takes (a word's leaf is made at its first
    // move), its key for the duplicate test, and the words left after it.
    lr_derivation* child = d;
    const void* key = d;
    const int32_t words_left = n - q.position + 1;
    // p does not change here (when p is q, the nodes made wait in made).
    const uint64_t bit = uint64_t{1} << (id & 63);
    const uint64_t* const bits = p.bits;
    lr_node* const* const nodes = p.nodes.items;
    const int32_t count = p.nodes.count;
    // The quick bits of every node are read; each node marked, its groups
    // searched and every move of its group, whether it moves or not.
    steps += 1 + static_cast<uint64_t>(count) / LR_BITS_PER_STEP;
    for (int32_t i = 0;; ++i) {
      while (!(bits[i] & bit)) ++i;  // the mark after the last node stops it
      if (i >= count) break;
      if (spent()) return W_PARSE_STEPS_SPENT;
      const lr_node& from = *nodes[i];
      const lr_move_range moves = lr_moves_on_marked(*from.state, id);
      steps += LR_NODE_STEPS * lr_search_probes(*from.state, id) + static_cast<uint64_t>(moves.last - moves.first);
      // (The quick bit may stand for another id: then nothing moves.)
      if (moves.first == moves.last) continue;
      if (!Reduced && !child) {
        if (int rc = leaf_get(*e, *moves.category, p.position, *leaf)) return rc;
        child = leaf->node;
        key = child->leaf;
      }
      for (const lr_move* t = moves.first; t != moves.last; ++t) {
        if (!t->moves) continue;
        if (!Reduced && t->to_remaining > words_left) continue;
        // (A moving item is not completed: past the kernel, it is seeded.)
        lr_list<lr_derivation> src;
        if (t->from_index > 0 && from.seeds) {
          if (t->from_remaining > from.fits) continue;
          src = lr_list<lr_derivation>{from.seeds, 1, 1};
        } else {
          const lr_entry& held = from.entries[t->from_index];
          if (!held.live) continue;
          src = held.derivations;
        }
        steps += LR_READ_STEPS * static_cast<uint64_t>(src.count);
        if (lr_node* into = &p != &q ? node_of(q, t->target) : nullptr) {
          lr_entry& kernel = into->entries[t->to_index];
          for (int32_t k = 0; k < src.count; ++k) {
            const lr_derivation& x = *src.items[k];
            if (x.dropped) continue;  // (word leaves are never held)
            // One that attach would drop as equal to the entry's last short
            // derivation is not made; no other can be equal (holds_equal).
            if (!x.child_count && kernel.short_start == x.start && kernel.short_key == key) continue;
            if (kernel.derivations.count >= limit) return W_ABANDONED;
            lr_derivation* y = nullptr;
            if (int rc = extend<Reduced>(kernel, x, child, &y)) return rc;
#ifdef LR_VERIFY_DUPS
            for (int32_t j = 0; j < kernel.derivations.count; ++j)
              if (equal(*kernel.derivations.items[j], *y)) std::abort();
#endif
            if (int rc = push_extended(kernel, y, x.child_count, key)) return rc;
            into->changed = 1;
            *change = true;
          }
          if (spent()) return W_PARSE_STEPS_SPENT;
          continue;
        }
        // A node whose kernel cannot move on is not made.
        lr_node* m = nullptr;
        if (int rc = node_new(parse_states[t->target], &m)) return rc;
        lr_entry& kernel = m->entries[t->to_index];
        kernel.live = 1;
        kernel.completed = t->to_completed;
        for (int32_t k = 0; k < src.count; ++k) {
          const lr_derivation& x = *src.items[k];
          if (x.dropped) continue;
          lr_derivation* y = nullptr;
          if (int rc = extend<Reduced>(kernel, x, child, &y)) return rc;
          if (int rc = push_extended(kernel, y, x.child_count, key)) return rc;
        }
        if (spent()) return W_PARSE_STEPS_SPENT;
        if (!kernel.derivations.count) continue;
        if (&p != &q) {
          if (int rc = node_enter(q, m, change)) return rc;
          continue;
        }
        if (int rc = list_push(made, m)) return rc;
      }
    }
    for (int32_t i = 0; i < made.count; ++i)
      if (int rc = node_enter(q, made.items[i], change)) return rc;
    return 0;
  }

  // A made node's predictions that fit the words left, then the node into
  // q.
  [[gnu::always_inline]] int node_enter(lr_frontier& q, lr_node* m, bool* change) {
    if (int rc = seeds_get(q, &m->seeds)) return rc;
    m->fits = n - q.position;
    const lr_parse_state& ps = *m->state;
    steps += static_cast<uint64_t>(ps.done_count);
    for (const lr_done* item = ps.done; item != ps.done + ps.done_count; ++item) {
      if (item->index == 0) continue;
      lr_entry& pe = m->entries[item->index];
      if (item->remaining > m->fits) continue;
      pe.live = 1;
      pe.completed = 1;
      lr_derivation* y = nullptr;
      if (int rc = derivation_new(&pe, 0, &y)) return rc;
      y->start = y->first_word = y->end_word = q.position;
      if (int rc = push(pe, y)) return rc;
    }
    return frontier_node_add(q, m, change);
  }

  // The parents of an expanded twin (same entry and start) rebuilt over x,
  // in the order they were made.
  int share(lr_derivation& twin, lr_derivation& x, bool* change) {
    // (share_one adds to x's ring only: the twin's stays as it is.)
    const lr_derivation* const last = twin.parents;
    if (!last) return 0;
    for (const lr_derivation* pp = last->next_parent;; pp = pp->next_parent) {
      ++steps;
      if (spent()) return W_PARSE_STEPS_SPENT;
      if (int rc = share_one(*pp, twin, x, change)) return rc;
      if (pp == last) return 0;
    }
  }

  int share_one(const lr_derivation& p, const lr_derivation& twin, lr_derivation& x, bool* change) {
    if (p.dropped || !p.owner) return 0;
    // A derivation is in the ring of its last child only (the one it was
    // built over), so the twin is p's last child.
    const int32_t at = static_cast<int32_t>(p.child_count) - 1;
    if (at < 0 || p.children()[at] != &twin) return 0;
    lr_derivation* c = nullptr;
    if (int rc = derivation_new(p.owner, p.child_count, &c)) return rc;
    c->start = p.start;
    c->first_word = p.first_word;
    c->end_word = p.end_word;
    // The children after it are shared (none after a reduction's own).
    children_copy(c->children(), p.children(), p.child_count);
    c->children()[at] = &x;
    c->child_count = p.child_count;
    lr_entry& owner = *p.owner;
    bool attached = false;
    if (int rc = attach(owner, c, &attached)) return rc;
    if (!attached) return 0;
    parent_add(x, c);
    lr_entry_node(owner)->changed = 1;
    *change = true;
    return 0;
  }

  // Reduces every completed derivation of f not reduced yet.
  int reduce(lr_frontier& f, bool* change) {
    *change = false;
    // Every node's marks are read; a marked node's completed items all.
    steps += static_cast<uint64_t>(f.nodes.count);
    for (int32_t i = 0; i < f.nodes.count; ++i) {
      lr_node& node = *f.nodes.items[i];
      // fresh and changed side by side: one test, one store.
      uint16_t marks;
      std::memcpy(&marks, &node.fresh, sizeof marks);
      if (!marks) continue;
      if (spent()) return W_PARSE_STEPS_SPENT;
      std::memset(&node.fresh, 0, sizeof marks);
      const lr_parse_state& ps = *node.state;
      steps += static_cast<uint64_t>(ps.done_count);
      lr_entry* const entries = node.entries;
      const lr_done* const done_end = ps.done + ps.done_count;
      for (const lr_done* item = ps.done; item != done_end; ++item) {
        lr_entry& e = entries[item->index];
        if (!e.live) continue;
        steps += static_cast<uint64_t>(e.derivations.count);
        for (int32_t k = 0; k < e.derivations.count; ++k) {
          lr_derivation& x = *e.derivations.items[k];
          if (x.expanded) continue;  // (word leaves are children only)
          x.expanded = 1;
          lr_derivation* twin = nullptr;
          if (int rc = twin_find(e, k, x, &twin)) return rc;
          if (twin) {
            if (int rc = share(*twin, x, change)) return rc;
            continue;
          }
          // Straight into f: shift reads back (f itself for a derivation
          // spanning no word) before it adds a node.
          const lr_frontier& back = x.start == f.position ? f : *st.frontiers.items[x.start];
          if (int rc = shift(back, item->id, nullptr, nullptr, &x, f, change)) return rc;
        }
      }
    }
    return 0;
  }
};

void leaf_score(parse_solution& sol, const lr_derivation& d) {
  sol.score = saturate(int64_t{sol.score} + int64_t{10} * d.leaf->likelihood);
}

// Depth first, children in order (root is no leaf), each sum saturated at
// every step; false once it has walked more than cap nodes.  A tree shares
// its subtrees (one derivation under several parents), so it may hold far
// more nodes than the parse made, and may be deep: the walk keeps its own
// stack, of the nodes still to walk.
bool score_walk(parse_solution& sol, const lr_derivation& root, int32_t levels, uint64_t cap, uint64_t* nodes,
                walk_stack& stack) {
  stack.clear();
  stack.emplace_back(&root, 0);
  while (!stack.empty()) {
    const auto [d, level] = stack.back();
    stack.pop_back();
    if (++*nodes > cap) return false;
    if (d->leaf) {
      leaf_score(sol, *d);
      continue;
    }
    if (level < levels) {
      level_pair& l = sol.levels[level];
      l.priority_sum = saturate(int64_t{l.priority_sum} + d->owner->item->priority);
      l.rule_count = saturate(int64_t{l.rule_count} + 1);
    }
    for (int32_t k = static_cast<int32_t>(d->child_count) - 1; k >= 0; --k)
      stack.emplace_back(d->children()[k], level + 1);
  }
  return true;
}

// The top levels of a tree summed in line: a name's tree is seldom
// deeper.
constexpr int32_t LEVELS_IN_LINE = 4;

// The sums of one solution's top levels without saturation: each level's
// priorities and rules, 10 x likelihood per word, and every value or'ed,
// so a negative one shows.  Deep when a rule lies below them.
struct plain_sums {
  int64_t priority[LEVELS_IN_LINE] = {};
  uint32_t rules[LEVELS_IN_LINE] = {};
  int64_t score = 0;
  uint64_t nodes = 0;   // rules
  uint64_t walked = 0;  // rules and leaves
  uint64_t cap = 0;     // walked past it: over
  int32_t bits = 0;
  int32_t priority_bits = 0;
  bool deep = false;
  bool over = false;
};

template <int32_t L>
[[gnu::always_inline]] inline void sums_at(plain_sums& t, const lr_derivation& d) {
  const int32_t p = d.owner->item->priority;
  t.priority_bits |= p;
  ++t.nodes;
  t.priority[L] += p;
  ++t.rules[L];
  const int32_t count = d.child_count;
  lr_derivation* const* children = d.children();
  // (Shared subtrees make the top levels many times the derivations.)
  t.walked += static_cast<uint64_t>(count);
  if (t.walked > t.cap) {
    t.over = true;
    return;
  }
  for (int32_t k = 0; k < count && !t.over; ++k) {
    const lr_derivation& c = *children[k];
    if (c.leaf) {
      const int32_t likelihood = c.leaf->likelihood;
      t.bits |= likelihood;
      t.score += int64_t{10} * likelihood;
    } else if constexpr (L + 1 < LEVELS_IN_LINE) {
      sums_at<L + 1>(t, c);
    } else {
      t.deep = true;
    }
  }
}

// Reciprocals for the level term's divisions: floor(x / d) is
// (x M_d) >> 35 for x < 2^28 and 1 <= d <= 128 (the error
// x (M - 2^35 / d) / 2^35 stays below 1 / 128 <= 1 / d); 0 for d = 0, so
// an empty level's quotient is 0.  The weighted sum's division by
// n (n - 1) / 2 <= 45 uses 2^41 for sums below 2^35.
constexpr int32_t QUICK_RULES_MAX = 128;
constexpr uint64_t QUICK_SUM_LIMIT = uint64_t{1} << 28;
struct level_tables {
  uint64_t rule_reciprocal[QUICK_RULES_MAX + 1] = {};
  uint64_t total_reciprocal[SOLUTION_LEVELS_MAX + 1] = {};
  // Per level count n: the weights n - i of the levels summed in line (0
  // past n) and the 500 x weight of every level below them.
  uint32_t weight[SOLUTION_LEVELS_MAX + 1][LEVELS_IN_LINE] = {};
  uint32_t rest[SOLUTION_LEVELS_MAX + 1] = {};
  constexpr level_tables() {
    for (int32_t d = 1; d <= QUICK_RULES_MAX; ++d)
      rule_reciprocal[d] = (uint64_t{1} << 35) / static_cast<uint64_t>(d) + 1;
    for (int32_t n = 0; n <= SOLUTION_LEVELS_MAX; ++n) {
      const int32_t d = n * (n - 1) / 2;
      total_reciprocal[n] = d ? (uint64_t{1} << 41) / static_cast<uint64_t>(d) + 1 : 0;
      for (int32_t i = 0; i < n; ++i) {
        if (i < LEVELS_IN_LINE)
          weight[n][i] = static_cast<uint32_t>(n - i);
        else
          rest[n] += 500u * static_cast<uint32_t>(n - i);
      }
    }
  }
};
constexpr level_tables LEVEL_TABLES;

// The level term of the summed levels (every deeper one empty) without a
// branch on the sums: each level's quotient by its reciprocal, 500 where it
// is empty.  Needs every priority sum x 10 below 2^28 and every rule count
// at most 128.  (Level 0 holds the root alone.)
[[gnu::always_inline]] inline int32_t level_term_of(const plain_sums& t, int32_t n) {
  const auto& w = LEVEL_TABLES.weight[n];
  const auto quotient = [&](int32_t l) {
    const uint64_t q = (uint64_t{10} * static_cast<uint64_t>(t.priority[l]) *
                        LEVEL_TABLES.rule_reciprocal[t.rules[l]]) >> 35;
    return q + (t.rules[l] == 0 ? 500u : 0u);
  };
  const uint64_t total = w[0] * (uint64_t{10} * static_cast<uint64_t>(t.priority[0])) + w[1] * quotient(1) +
                         w[2] * quotient(2) + w[3] * quotient(3) + LEVEL_TABLES.rest[n];
  const uint64_t mean = static_cast<uint64_t>(
      (static_cast<unsigned __int128>(total) * LEVEL_TABLES.total_reciprocal[n]) >> 41);
  return static_cast<int32_t>(mean * 3 / 2);
}

// The score and levels the common way: with no priority and no likelihood
// below 0 every sum only grows, so plain sums saturated at the end are
// what saturating each step gives, in any order.  False (nothing written)
// for a deeper tree, a negative value or a level's sum that could leave
// the int32 range, and for one of more than cap nodes (*over then).
bool score_sums(parse_solution& sol, const lr_derivation& root, int32_t levels, uint64_t cap, uint64_t* nodes,
                bool* over) {
  plain_sums t;
  t.cap = cap;
  sums_at<0>(t, root);
  *nodes = t.walked + 1;
  *over = t.over;
  if (t.over) return false;
  // A level's sum is at most nodes x the greatest priority <= nodes x
  // priority_bits.
  const uint64_t bound = t.nodes * static_cast<uint64_t>(t.priority_bits);
  if (t.deep || (t.priority_bits | t.bits) < 0 || t.nodes > uint64_t{INT32_MAX} || bound > uint64_t{INT32_MAX})
    return false;
  // (Constant indexes: t stays in registers.)
  static_assert(LEVELS_IN_LINE == 4, "one line per level");
  const level_pair top[LEVELS_IN_LINE] = {
      {static_cast<int32_t>(t.priority[0]), static_cast<int32_t>(t.rules[0])},
      {static_cast<int32_t>(t.priority[1]), static_cast<int32_t>(t.rules[1])},
      {static_cast<int32_t>(t.priority[2]), static_cast<int32_t>(t.rules[2])},
      {static_cast<int32_t>(t.priority[3]), static_cast<int32_t>(t.rules[3])},
  };
  if (levels >= LEVELS_IN_LINE) {
    sol.levels[0] = top[0];
    sol.levels[1] = top[1];
    sol.levels[2] = top[2];
    sol.levels[3] = top[3];
    for (int32_t l = LEVELS_IN_LINE; l < levels; ++l) sol.levels[l] = level_pair{};
  } else {
    for (int32_t l = 0; l < levels; ++l) sol.levels[l] = top[l];
  }
  const int32_t words = saturate(t.score);
  // Every priority sum is at least 0 here.
  const int32_t term = t.nodes <= uint64_t{QUICK_RULES_MAX} && bound * 10 < QUICK_SUM_LIMIT
                           ? level_term_of(t, levels)
                           : solution_level_term(sol, levels);
  sol.score = saturate(int64_t{words} + term);
  return true;
}

}  // namespace

int solution_score_within(parse_solution& sol, int32_t levels, uint64_t cap, uint64_t* nodes, walk_stack& stack) {
  *nodes = 0;
  levels = std::clamp(levels, 0, SOLUTION_LEVELS_MAX);
  const auto* root = static_cast<const lr_derivation*>(sol.tree);
  if (root && !root->leaf) {
    bool over = false;
    if (score_sums(sol, *root, levels, cap, nodes, &over)) return 0;
    if (over) return W_PARSE_STEPS_SPENT;
  }
  sol.score = 0;
  for (int32_t l = 0; l < levels; ++l) sol.levels[l] = level_pair{};
  uint64_t walked = 0;
  try {
    if (root && !score_walk(sol, *root, levels, cap, &walked, stack)) {
      *nodes += walked;
      return W_PARSE_STEPS_SPENT;
    }
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  *nodes += walked;
  solution_score_add(sol, levels);
  return 0;
}

namespace {

int solutions_build(zx_session_info_& s, parser_object& p, parse_arena& a, lr_arena_state& st, int32_t n,
                    int32_t first, int32_t last, ptr_vector& solutions, int32_t levels) {
  if (st.frontiers.count != n + 1) return W_NO_PARSE;
  const int32_t root = p.root_category->record.id;
  const lr_frontier& f = *st.frontiers.items[n];
  const int32_t before = ptr_vector_count(&solutions);
  int rc = 0;
  for (int32_t i = 0; i < f.nodes.count && !rc; ++i) {
    const lr_node& node = *f.nodes.items[i];
    // The completed entries, in item order.
    const lr_parse_state& ps = *node.state;
    if (!parse_charge(s, 1 + static_cast<uint64_t>(ps.done_count))) rc = W_PARSE_STEPS_SPENT;
    for (const lr_done* item = ps.done; item != ps.done + ps.done_count && !rc; ++item) {
      if (item->id != root) continue;
      const lr_entry& e = node.entries[item->index];
      if (!e.live) continue;
      for (int32_t j = 0; j < e.derivations.count && !rc; ++j) {
        lr_derivation* d = e.derivations.items[j];
        if (d->first_word != 0) continue;
        parse_solution* sol = nullptr;
        if ((rc = solution_create(s, p, a, first, last, &sol))) break;
        sol->tree = d;
        // Scoring walks the solution's tree, each node charged, and stops
        // where the steps run out.
        uint64_t nodes = 0;
        rc = solution_score_within(*sol, levels, s.call.parse_steps / LR_TREE_STEPS, &nodes, st.walk);
        if (!parse_charge(s, LR_TREE_STEPS * (nodes + 1)) && rc >= 0) rc = W_PARSE_STEPS_SPENT;
        if (!rc) rc = ptr_vector_push(&solutions, sol);
      }
    }
  }
  if (rc) {
    while (ptr_vector_count(&solutions) > before)
      ptr_vector_remove(&solutions, ptr_vector_get(&solutions, ptr_vector_count(&solutions) - 1));
    return rc;
  }
  return ptr_vector_count(&solutions) > before ? 0 : W_NO_PARSE;
}

// The arena's queue, grown by what is to be added plus 256 when full.
struct bfs_queue {
  lr_arena_state& st;
  int32_t head = 0;
  int32_t tail = 0;
  int push(void* p, int32_t more) {
    if (tail == st.queue_capacity) {
      const int64_t grown = int64_t{st.queue_capacity} + more + LR_QUEUE_START;
      if (grown > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(void*))) return E_NO_MEMORY;
      if (fault_hit()) return E_NO_MEMORY;
      void* q = std::realloc(st.queue, static_cast<size_t>(grown) * sizeof(void*));
      if (!q) return E_NO_MEMORY;
      st.queue = static_cast<void**>(q);
      st.queue_capacity = static_cast<int32_t>(grown);
    }
    st.queue[tail++] = p;
    return 0;
  }
  void* pop() { return head < tail ? st.queue[head++] : nullptr; }
};

const char* node_name(const lr_derivation& d) {
  if (d.leaf) return d.leaf->category ? d.leaf->category->name : "";
  return d.owner->item->category->record.name;
}

// Room in the node index for every state; kept between runs.
int node_slots_ensure(lr_arena_state& st, size_t states) {
  if (states <= st.node_slot_count) return 0;
  if (fault_hit()) return E_NO_MEMORY;
  auto* slots = static_cast<lr_node_slot*>(std::calloc(states, sizeof(lr_node_slot)));
  if (!slots) return E_NO_MEMORY;
  std::free(st.node_slots);
  st.node_slots = slots;
  st.node_slot_count = states;
  return 0;
}

lr_arena_state* state_of(zx_session_info_& s) {
  parse_arena* a = parse_arena_of(s, PARSER_LR);
  return a ? static_cast<lr_arena_state*>(a->state) : nullptr;
}

}  // namespace

int lr_parse_run(zx_session_info_& s, parser_object& p, parse_arena& a, ptr_vector& solutions,
                 const word_categories& words, int32_t first, int32_t last, int32_t limit, int32_t levels) {
  if (int rc = lr_parser_prepare(s, p)) return rc;
  lr_parser* lp = lr_parser_of(p);
  const lr_built* b = lp ? lp->shared : nullptr;
  auto* st = static_cast<lr_arena_state*>(a.state);
  if (!b || !b->table || !st || !p.root_category) return E_PARSER_NOT_SET;
  const int32_t count = word_categories_word_count(words);
  if (last > count - 1) last = count - 1;
  if (first < 0 || first > last + 1) {
    ZX_REPORT(&s, E_ARG, MSG_WORD_RANGE, first, last, count);
    return E_ARG;
  }
  lr_run_state run{s, a.block, *st, last - first + 1, limit};
  run.parse_states = b->automaton.parse.states.data();
  const int32_t node_room =
      static_cast<int32_t>(std::clamp<size_t>(b->automaton.parse.states.size(), 1, LR_FRONTIER_ROOM));
  if (int rc = node_slots_ensure(*st, b->automaton.states.size())) return rc;
  // What this call has had of the arena and the node index: more is
  // charged as fresh memory.
  if (st->call != s.call.serial) {
    st->call = s.call.serial;
    st->call_blocks = 0;
    st->call_slots = 0;
  }
  if (b->automaton.states.size() > st->call_slots) {
    run.steps += LR_FRESH_STEPS * ((b->automaton.states.size() - st->call_slots) * sizeof(lr_node_slot) / LR_PIECE_BYTES);
    st->call_slots = b->automaton.states.size();
  }
  run.slots = st->node_slots;
  // The run's frontiers and their list, in one piece.
  const size_t n = static_cast<size_t>(run.n);
  int status = 0;
  void* room = arena_alloc(&a.block, sizeof(lr_frontier) * n + sizeof(void*) * (n + 1), &status);
  if (!room) return status;
  lr_frontier* made = static_cast<lr_frontier*>(room);
  st->frontiers = lr_list<lr_frontier>{reinterpret_cast<lr_frontier**>(made + n), 0, run.n + 1};
  st->frontiers.items[st->frontiers.count++] = b->table->frontier;
  const lr_frontier* previous = b->table->frontier;
  // The work of each step is charged as it ends, also when it ends the parse.
  auto paid = [&](int rc) {
    const bool spent = !parse_charge(s, run.steps);
    run.steps = 0;
    run.left = s.call.parse_steps;
    return rc >= 0 && spent ? W_PARSE_STEPS_SPENT : rc;
  };
  if (int rc = paid(0)) return rc;
  for (int32_t w = first; w <= last; ++w) {
    lr_frontier* f = new (&made[w - first]) lr_frontier();
    f->position = w - first + 1;
    // A frontier holds one node per state at most, often tens: room for
    // them up front instead of growing from two.
    if (int rc = run.nodes_reserve(*f, node_room)) return rc;
    run.stamp = ++st->node_stamp;
    const word_cat_list* list = words.lists[w];
    bool change = false;
    for (int32_t j = 0; list && j < list->count; ++j) {
      const cat_like& e = list->entries[j];
      if (!e.category) continue;
      word_leaf leaf;
      if (int rc = paid(run.shift(*previous, e.category->id, &e, &leaf, nullptr, *f, &change))) return rc;
    }
    do {
      if (int rc = paid(run.reduce(*f, &change))) return rc;
    } while (change);
    if (!f->nodes.count) return paid(W_NO_PARSE);
    st->frontiers.items[st->frontiers.count++] = f;
    previous = f;
  }
  return solutions_build(s, p, a, *st, run.n, first, last, solutions, levels);
}

void lr_solution_score(parse_solution& sol, int32_t levels) {
  uint64_t nodes = 0;
  walk_stack stack;
  solution_score_within(sol, levels, std::numeric_limits<uint64_t>::max(), &nodes, stack);
}

int lr_solution_category_find(zx_session_info_& s, const parse_solution& sol, const char* abbr,
                              solution_span& out) {
  out = solution_span{};
  lr_arena_state* st = state_of(s);
  if (!st || !sol.tree) return E_PARSER;
  bfs_queue q{*st};
  if (int rc = q.push(sol.tree, 1)) return rc;
  while (auto* d = static_cast<const lr_derivation*>(q.pop())) {
    if (std::strcmp(node_name(*d), abbr) == 0) {
      out = solution_span{1, d->first_word + sol.first_word, d->end_word + sol.first_word - 1};
      return 0;
    }
    for (int32_t k = 0; k < d->child_count; ++k)
      if (int rc = q.push(d->children()[k], d->child_count - k)) return rc;
  }
  return 0;
}

namespace {

// Copies through a table keyed by the source's address, so what the source
// shares the copy shares.
struct forest_copier {
  parse_solution& copy;
  copy_map map;
  explicit forest_copier(parse_solution& c) : copy(c) {}

  template <class T>
  int once(const T* src, T** out, bool* made) {
    *made = false;
    if (void* found = map.find(src)) {
      *out = static_cast<T*>(found);
      return 0;
    }
    int status = 0;
    void* p = solution_memory(copy, sizeof(T), &status);
    if (!p) return status;
    *out = new (p) T(*src);
    if (int rc = map.add(src, *out)) return rc;
    *made = true;
    return 0;
  }

  // An entry with its own item, so a copy outlives the automaton.
  int entry(const lr_entry* src, lr_entry** out) {
    bool made = false;
    if (int rc = once(src, out, &made)) return rc;
    if (!made) return 0;
    lr_entry& e = **out;
    e.derivations = lr_list<lr_derivation>();
    lr_item* item = nullptr;
    if (int rc = once(src->item, &item, &made)) return rc;
    item->state = nullptr;
    item->goto_item = nullptr;
    e.item = item;
    return 0;
  }

  // One derivation without its children (room for them after it, as a run
  // stores them), or the copy made already; *made whether it is new.
  int one(const lr_derivation* src, lr_derivation** out, bool* made) {
    *made = false;
    if (void* found = map.find(src)) {
      *out = static_cast<lr_derivation*>(found);
      return 0;
    }
    const int32_t count = src->child_count;
    int status = 0;
    void* p = solution_memory(copy, sizeof(lr_derivation) + sizeof(void*) * static_cast<size_t>(count), &status);
    if (!p) return status;
    lr_derivation* d = new (p) lr_derivation(*src);
    if (int rc = map.add(src, d)) return rc;
    *out = d;
    *made = true;
    d->parents = d->next_parent = nullptr;
    d->child_count = 0;
    d->owner = nullptr;
    if (src->leaf) {
      cat_like* leaf = nullptr;
      bool leaf_made = false;
      if (int rc = once(src->leaf, &leaf, &leaf_made)) return rc;
      d->leaf = leaf;
    }
    if (src->owner)
      if (int rc = entry(src->owner, &d->owner)) return rc;
    return 0;
  }

  // The tree below src, depth first with children in order, each
  // derivation once.  The walk keeps its own stack: a tree may be as deep
  // as the parse made it.
  int derivation(const lr_derivation* src, lr_derivation** out) {
    struct frame {
      const lr_derivation* src;
      lr_derivation* made;
    };
    bool made = false;
    if (int rc = one(src, out, &made)) return rc;
    if (!made) return 0;
    std::vector<frame> stack{{src, *out}};
    while (!stack.empty()) {
      const frame f = stack.back();
      if (static_cast<int32_t>(f.made->child_count) == static_cast<int32_t>(f.src->child_count)) {
        stack.pop_back();
        continue;
      }
      const lr_derivation* child = f.src->children()[f.made->child_count];
      lr_derivation* c = nullptr;
      if (int rc = one(child, &c, &made)) return rc;
      f.made->children()[f.made->child_count++] = c;
      if (made) stack.push_back({child, c});
    }
    return 0;
  }
};

}  // namespace

int lr_solution_copy(zx_session_info_&, const parse_solution& src, parse_solution& copy) {
  if (!src.tree) return E_PARSER;
  forest_copier c(copy);
  lr_derivation* root = nullptr;
  try {
    if (int rc = c.derivation(static_cast<const lr_derivation*>(src.tree), &root)) return rc;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  copy.tree = root;
  return 0;
}

}  // namespace zx
