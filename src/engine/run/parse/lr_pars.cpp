// The LR parser's row: its part of a parser object, the initial frontier,
// its parse-arena state, and the rule handles over its solutions (the parse
// and the other solution operations are in lr_run.cpp).
#include "engine/run/parse/lr_pars.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/parse/pars_soln.h"

namespace zx {

// The automata of a parser cache, one record per grammar and root made so
// far (by grammar serial, which no later grammar takes again).
struct lr_automata {
  std::mutex lock;  // over the records and their users
  std::vector<std::unique_ptr<lr_built>> records;
  uint64_t bytes_max = LR_AUTOMATON_BYTES_MAX;
};

namespace {

template <class T>
T* arena_new(arena& a, int* status) {
  void* p = arena_alloc(&a, sizeof(T), status);
  return p ? new (p) T() : nullptr;
}

struct table_deleter {
  void operator()(lr_parse_table* t) const { lr_parse_table_free(t); }
};

lr_automata* automata_of(zx_session_info_& s, bool make) {
  void** slot = s.zem && s.zem->parsers ? parser_cache_kind_state(*s.zem->parsers, PARSER_LR) : nullptr;
  if (!slot) return nullptr;
  if (!*slot && make && !fault_hit()) *slot = new (std::nothrow) lr_automata();
  return static_cast<lr_automata*>(*slot);
}

// The initial frontier's block: the node, and per item of the start state
// its entry, its derivation and the derivation list's first piece.
size_t start_table_bytes(size_t items) {
  return 1024 + items * (sizeof(lr_entry) + sizeof(lr_derivation) + 4 * sizeof(void*) + 24);
}

const char* grammar_name(const zx_session_info_& s, int32_t index) {
  const grammar_slot* slot = s.zem ? s.zem->grammars.at(index) : nullptr;
  return slot ? slot->name.c_str() : "";
}

// The built automaton and initial frontier of grammar g and root for b, in
// fresh and *table: 0, -1001, or LR_TOO_LARGE; b.bytes what it took, or had
// taken when it stopped.
int built_make(zx_session_info_& s, lr_built& b, grammar& g, const grammar_category& root, uint64_t bytes_max,
               lr_automaton& fresh, lr_parse_table** table) {
  *table = nullptr;
  uint64_t bytes = 0;
  int rc = lr_automaton_build(s, g, b.grammar, root, fresh, bytes_max, &bytes);
  if (!rc) {
    bytes += start_table_bytes(fresh.states.empty() ? 0 : fresh.states[0]->items.size());
    rc = bytes > bytes_max ? LR_TOO_LARGE : lr_parse_table_build(fresh, table);
  }
  if (rc) lr_automaton_free(fresh);
  b.bytes = bytes;
  return rc;
}

// The new automaton in place of b's, built for the grammar's edit count.
void built_take(lr_built& b, lr_automaton& fresh, lr_parse_table* table, uint32_t edits) {
  lr_parse_table_free(b.table);
  b.table = table;
  std::swap(b.automaton, fresh);
  lr_automaton_free(fresh);
  b.built.store(uint64_t{edits} + 1, std::memory_order_release);
}

void built_drop(lr_built& b) {
  b.built.store(0, std::memory_order_relaxed);
  lr_parse_table_free(b.table);
  b.table = nullptr;
  lr_automaton_free(b.automaton);
}

// One use given back, under the owner's lock: the last one's automaton is
// freed (a refusal is kept).
void user_drop(lr_built& b) {
  if (--b.users == 0) built_drop(b);
}

// p's use of the shared automaton of its grammar and root (made, not built,
// when there is none).  0 or -1001.
int lr_parser_attach(zx_session_info_& s, parser_object& p) {
  lr_parser* lp = lr_parser_of(p);
  const grammar* g = lp ? parser_grammar(p) : nullptr;
  if (!g) return E_PARSER_NOT_SET;
  lr_automata* t = automata_of(s, true);
  if (!t) return E_NO_MEMORY;
  std::lock_guard<std::mutex> hold(t->lock);
  lr_built* found = nullptr;
  for (const auto& b : t->records)
    if (b->serial == g->serial && b->root == p.root_index) found = b.get();
  if (!found) {
    if (int rc = boundary([&] {
          if (fault_hit()) return E_NO_MEMORY;
          t->records.reserve(t->records.size() + 1);
          auto made = std::make_unique<lr_built>();
          made->owner = t;
          made->serial = g->serial;
          made->grammar = p.grammar;
          made->root = p.root_index;
          t->records.push_back(std::move(made));
          return 0;
        }))
      return rc;
    found = t->records.back().get();
  }
  if (lp->shared != found) {
    if (lp->shared) user_drop(*lp->shared);
    ++found->users;
    lp->shared = found;
  }
  return 0;
}

int lr_parser_load(zx_session_info_& s, parser_object& p) {
  if (!p.kind_state)
    if (int rc = lr_parser_init(p)) return rc;
  lr_parser_of(p)->grammar = p.grammar;
  if (int rc = lr_parser_attach(s, p)) return rc;
  // A parser whose own settings take long inputs is run by the LR parser:
  // its automaton is made now, in the operation that makes the parser.
  // One for short inputs runs it only under a session's override, and
  // builds at that first run.
  return p.params.input_length != INPUT_SHORT ? lr_parser_prepare(s, p) : 0;
}

int lr_run(zx_session_info_& s, const parse_request& r) {
  return lr_parse_run(s, *r.parser, *r.arena, *r.solutions, *r.words, r.first, r.last, r.limit, r.levels);
}

const lr_derivation* derivation_of(const zx_solution_rule& h) { return static_cast<const lr_derivation*>(h.node); }

int lr_rule_top(const parse_solution& sol, const void** node) {
  if (!sol.tree) return E_PARSER;
  *node = sol.tree;
  return 0;
}

int lr_rule_info(const zx_solution_rule& h, solution_rule_info& out) {
  out = solution_rule_info{};
  const lr_derivation* d = derivation_of(h);
  if (!d || !d->owner) return E_PARSER;
  const lr_item& item = *d->owner->item;
  out.parent = item.category->record.name;
  out.priority = item.rule->priority;
  out.rule = item.rule;
  for (int32_t k = 0; k < d->child_count; ++k) out.child_rules += d->children()[k]->leaf ? 0 : 1;
  return 0;
}

int lr_rule_child(const zx_solution_rule& h, uint32_t k, const void** out) {
  const lr_derivation* d = derivation_of(h);
  if (!d) return E_PARSER;
  for (int32_t i = 0; i < d->child_count; ++i) {
    if (d->children()[i]->leaf) continue;
    if (k-- == 0) {
      *out = d->children()[i];
      return 0;
    }
  }
  return E_INDEX;
}

int lr_rule_words(const zx_solution_rule& h, int32_t* first, int32_t* end) {
  const lr_derivation* d = derivation_of(h);
  if (!d || !h.solution) return E_PARSER;
  *first = h.solution->first_word + d->first_word;
  *end = h.solution->first_word + d->end_word;
  return 0;
}

}  // namespace

const parser_kind lr_parser_kind = {
    "LR",
    lr_parse_arena_init,
    lr_parse_arena_reset,
    lr_parse_arena_free,
    lr_parser_init,
    lr_parser_load,
    lr_parser_clear,
    lr_run,
    nullptr,  // solution_init
    nullptr,  // solution_release: the forest is all in the arena
    lr_solution_category_find,
    lr_solution_copy,
    lr_rule_top,
    lr_rule_info,
    lr_rule_child,
    lr_rule_words,
    lr_automata_free,
};

int lr_list_grow(arena& a, void*** items, int32_t* capacity, int32_t count) {
  const int32_t grown = *capacity < 4 ? 4 : *capacity * 2;
  int status = 0;
  void* p = arena_alloc(&a, sizeof(void*) * static_cast<size_t>(grown), &status);
  if (!p) return status;
  void** fresh = static_cast<void**>(p);
  if (count > 0) std::memcpy(fresh, *items, sizeof(void*) * static_cast<size_t>(count));
  *items = fresh;
  *capacity = grown;
  return 0;
}

lr_parser* lr_parser_of(const parser_object& p) {
  return p.type == PARSER_LR ? static_cast<lr_parser*>(p.kind_state) : nullptr;
}

int lr_parser_init(parser_object& p) {
  lr_parser_clear(p);
  if (fault_hit()) return E_NO_MEMORY;
  auto* lp = new (std::nothrow) lr_parser();
  if (!lp) return E_NO_MEMORY;
  p.kind_state = lp;
  return 0;
}

void lr_parser_grammar_set(parser_object& p, int32_t grammar_index) {
  lr_parser* lp = lr_parser_of(p);
  if (!lp) return;
  lp->grammar = grammar_index;
  if (lp->shared) lp->shared->built.store(0, std::memory_order_relaxed);
}

void lr_parser_clear(parser_object& p) {
  lr_parser* lp = lr_parser_of(p);
  if (!lp) return;
  if (lr_built* b = lp->shared) {
    std::lock_guard<std::mutex> hold(b->owner->lock);
    user_drop(*b);
  }
  delete lp;
  p.kind_state = nullptr;
}

int lr_parser_prepare(zx_session_info_& s, parser_object& p) {
  lr_parser* lp = lr_parser_of(p);
  grammar* g = lp ? parser_grammar(p) : nullptr;
  const grammar_category* root = g ? grammar_category_get(*g, p.root_index) : nullptr;
  if (!root || !lp->shared) return E_PARSER_NOT_SET;
  lr_built& b = *lp->shared;
  // The edit count a finished build was made for is published with it, so
  // a run never reads an automaton another thread is still rebuilding.
  if (b.built.load(std::memory_order_acquire) == uint64_t{g->edits} + 1) return 0;
  std::lock_guard<std::mutex> hold(b.prepare);
  if (b.built.load(std::memory_order_relaxed) == uint64_t{g->edits} + 1) return 0;
  const uint64_t bytes_max = b.owner->bytes_max;
  if (!b.refused) {
    lr_automaton fresh;
    lr_parse_table* table = nullptr;
    const int rc = built_make(s, b, *g, *root, bytes_max, fresh, &table);
    if (rc == 0) {
      built_take(b, fresh, table, g->edits);
      return 0;
    }
    // What was built before is for a grammar that no longer is.
    built_drop(b);
    if (rc != LR_TOO_LARGE) return rc;
    b.refused = true;
  }
  ZX_REPORT(&s, E_PARSER, MSG_LR_TOO_LARGE, grammar_name(s, b.grammar), root->record.name,
            static_cast<long long>(bytes_max));
  return E_PARSER;
}

namespace {

// An automaton built for a grammar edit, not yet in place.
struct renewal {
  lr_automaton automaton;
  lr_parse_table* table = nullptr;
  renewal() = default;
  renewal(const renewal&) = delete;
  renewal& operator=(const renewal&) = delete;
  ~renewal() { lr_parse_table_free(table); }
};

// lr_automata_renew under the table's lock.
int renew(zx_session_info_& s, lr_automata& t, const grammar_slot& slot, grammar& g, uint32_t before,
          bool stamp_only) {
  // Those built for the grammar as it was (a refused one stays refused; one
  // never built, or stale already, is built by its first run).
  std::vector<lr_built*> renewed;
  for (const auto& b : t.records)
    if (b->serial == g.serial && b->users > 0 && b->built.load(std::memory_order_relaxed) == uint64_t{before} + 1)
      renewed.push_back(b.get());
  if (stamp_only) {
    for (lr_built* b : renewed) b->built.store(uint64_t{g.edits} + 1, std::memory_order_release);
    return 0;
  }
  std::vector<renewal> fresh(renewed.size());
  for (size_t k = 0; k < renewed.size(); ++k) {
    lr_built& b = *renewed[k];
    const grammar_category* root = grammar_category_get(g, b.root);
    if (!root) return E_PARSER_NOT_SET;
    const int rc = built_make(s, b, g, *root, t.bytes_max, fresh[k].automaton, &fresh[k].table);
    if (rc == LR_TOO_LARGE) {
      ZX_REPORT(&s, E_GRAMMAR, MSG_LR_EDIT_TOO_LARGE, slot.name.c_str(), root->record.name,
                static_cast<long long>(t.bytes_max));
      return E_GRAMMAR;
    }
    if (rc) return rc;
  }
  for (size_t k = 0; k < renewed.size(); ++k) {
    built_take(*renewed[k], fresh[k].automaton, fresh[k].table, g.edits);
    fresh[k].table = nullptr;
  }
  return 0;
}

}  // namespace

int lr_automata_renew(zx_session_info_& s, int32_t grammar_index, uint32_t before, bool stamp_only) {
  lr_automata* t = automata_of(s, false);
  const grammar_slot* slot = s.zem ? s.zem->grammars.at(grammar_index) : nullptr;
  grammar* g = slot && slot->in_use() ? slot->lib.get() : nullptr;
  if (!t || !g) return 0;
  std::lock_guard<std::mutex> hold(t->lock);
  return boundary([&] { return renew(s, *t, *slot, *g, before, stamp_only); });
}

void lr_automata_bound_set(zx_session_info_& s, uint64_t bytes_max) {
  if (lr_automata* t = automata_of(s, true)) t->bytes_max = bytes_max;
}

void lr_automata_free(void* automata) {
  auto* t = static_cast<lr_automata*>(automata);
  if (!t) return;
  for (auto& b : t->records) built_drop(*b);
  delete t;
}

int lr_parse_table_build(const lr_automaton& a, lr_parse_table** table) {
  lr_parse_table_free(*table);
  *table = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<lr_parse_table, table_deleter> t(new (std::nothrow) lr_parse_table());
  if (!t) return E_NO_MEMORY;
  // One block holds it all: the node, and per item its entry, its
  // derivation and the derivation list's first piece.
  const size_t items = a.states.empty() ? 0 : a.states[0]->items.size();
  const size_t bytes = 1024 + items * (sizeof(lr_entry) + sizeof(lr_derivation) + 4 * sizeof(void*) + 24);
  if (int rc = arena_init(t->memory, (bytes + 1023) / 1024)) return rc;
  arena_enable(&t->memory, 1);
  arena& m = t->memory;
  int status = 0;
  lr_frontier* f = arena_new<lr_frontier>(m, &status);
  if (!f) return status;
  t->frontier = f;
  if (a.states.empty()) {
    *table = t.release();
    return 0;
  }
  const lr_state& first = *a.states[0];
  // The entries right after the node, as a run lays them out.
  void* raw = arena_alloc(&m, sizeof(lr_node) + sizeof(lr_entry) * first.items.size(), &status);
  if (!raw) return status;
  lr_node* n = new (raw) lr_node();
  n->state = &a.parse.states[0];
  n->entry_count = static_cast<int32_t>(first.items.size());
  n->entries = reinterpret_cast<lr_entry*>(n + 1);
  for (int32_t k = 0; k < n->entry_count; ++k) {
    lr_entry* e = new (&n->entries[k]) lr_entry();
    e->item = first.items[static_cast<size_t>(k)];
    e->live = 1;
    e->completed = e->item->completed() ? 1 : 0;
    lr_derivation* d = arena_new<lr_derivation>(m, &status);
    if (!d) return status;
    d->owner = e;
    if (int rc = lr_list_push(m, e->derivations, d)) return rc;
  }
  if (int rc = lr_list_push(m, f->nodes, n)) return rc;
  auto* bits =
      static_cast<uint64_t*>(arena_alloc(&m, sizeof(uint64_t) * (static_cast<size_t>(f->nodes.capacity) + 1), &status));
  if (!bits) return status;
  bits[0] = n->state->bits;
  bits[1] = ~uint64_t{0};
  f->bits = bits;
  *table = t.release();
  return 0;
}

void lr_parse_table_free(lr_parse_table* table) {
  if (!table) return;
  arena_free(&table->memory);
  delete table;
}

int lr_parse_arena_init(zx_session_info_&, parse_arena& a) {
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<lr_arena_state> st(new (std::nothrow) lr_arena_state());
  if (!st) return E_NO_MEMORY;
  st->queue = static_cast<void**>(std::calloc(LR_QUEUE_START, sizeof(void*)));
  if (!st->queue) return E_NO_MEMORY;
  st->queue_capacity = LR_QUEUE_START;
  a.state = st.release();
  return 0;
}

void lr_parse_arena_reset(parse_arena& a) {
  // The lists lived in the block arena, which was rewound before this.
  if (auto* st = static_cast<lr_arena_state*>(a.state)) st->frontiers = lr_list<lr_frontier>();
}

void lr_parse_arena_free(parse_arena& a) {
  auto* st = static_cast<lr_arena_state*>(a.state);
  if (!st) return;
  std::free(st->queue);
  std::free(st->node_slots);
  delete st;
  a.state = nullptr;
}

void* lr_hash_get_or_alloc(arena& a, hash_table& t, uintptr_t key, size_t size, int* created, int* status) {
  *created = 0;
  const void* k = reinterpret_cast<const void*>(key);
  if (hash_pair* hit = hash_table_find(&t, k, 0)) return reinterpret_cast<void*>(hit->word1);
  void* block = arena_alloc(&a, size, status);
  if (!block) return nullptr;
  std::memset(block, 0, size);
  if (hash_table_insert(&t, k, 0, reinterpret_cast<uintptr_t>(block)) < 0) {
    *status = E_NO_MEMORY;
    return nullptr;
  }
  *created = 1;
  return block;
}

}  // namespace zx
