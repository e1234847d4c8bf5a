// Parser objects and their cache, the composite's choice, the parse arenas
// and the run dispatch.
#include "engine/run/parse/pars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/hash.h"
#include "engine/defn/optp.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/locale/zem.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/parse/pars_soln.h"

// The loaded knowledge base's cache: key text -> parser_object.
struct parser_cache {
  // Keys are the text key_build makes and values are parser_object pointers stored as integers.
  // Composites and their parts sit side by side in this one table.
  hash_table table;
  // One opaque slot per kind, handed out by address through parser_cache_kind_state and freed with
  // the cache through the kind's cache_state_free.
  void* kind_state[zx::PARSER_KINDS] = {};
};

namespace zx {

// A composite has no kind record, so it gets null here just like an unknown number. Callers read
// null as "no hooks to run", and parser_run refuses it.
const parser_kind* parser_kind_get(uint32_t kind) {
  switch (kind) {
    case PARSER_CHART: return &chart_parser_kind;
    case PARSER_LR: return &lr_parser_kind;
    case PARSER_SINGLE_WORD: return &single_word_parser_kind;
    default: return nullptr;
  }
}

namespace {

constexpr char NUMBER_CATEGORY[] = "NUM";

// The last three fields are effective values, resolved against the session, so requests that spell
// their options differently but resolve alike share one object. Indexes are printed as unsigned:
// -1 becomes 4294967295 and still gives a distinct key. With 32-bit values the longest key is six
// times 10 digits, five bars and the terminator, 66 bytes; a buffer too small would truncate keys
// and let different parsers collide.
void key_build(const zx_session_info_& s, uint32_t type, int32_t grammar, int32_t root_index,
               const opt_params& p, char* key) {
  std::snprintf(key, PARSER_KEY_MAX, "%u|%u|%u|%u|%u|%u", type, static_cast<unsigned>(grammar),
                static_cast<unsigned>(root_index), static_cast<unsigned>(opt_params_scoring_levels_effective(s, p)),
                static_cast<unsigned>(opt_params_resource_limit_effective(s, p)),
                static_cast<unsigned>(opt_params_input_length_effective(s, p)));
}

int not_loaded(zx_session_info_& s, const char* what) {
  ZX_REPORT(&s, E_PARSER_NOT_SET, MSG_PARSER_NOT_LOADED, what);
  return E_PARSER_NOT_SET;
}

// Gives back the kind's part and the grammar use; the object is unloaded.
void object_unhold(zx_session_info_* s, parser_object& p) {
  // The kind clears its part while the grammar is still held. parser_clear must accept an object
  // that was never fully loaded, and a second call: an orphan is cleared once in parser_cache_free
  // and again when its last copy goes.
  if (const parser_kind* k = parser_kind_get(p.type))
    if (k->parser_clear) k->parser_clear(p);
  // The flag is set only after a successful hold and cleared below, so the grammar use is given
  // back once however often this runs.
  if (p.grammar_held && p.zem) p.zem->grammars.release(s, p.grammar);
  p.grammar_held = 0;
  p.loaded = 0;
  p.number_category = nullptr;
  p.root_category = nullptr;
}

// Parts are released rather than deleted, since other composites or direct callers may hold the
// same cached objects. It doesn't touch the object's own table entry, which parser_release removes
// beforehand.
void object_free(zx_session_info_* s, parser_object* p) {
  if (!p) return;
  for (parser_object*& part : p->parts) {
    parser_release(s, part);
    part = nullptr;
  }
  object_unhold(s, *p);
  delete p;
}

// Used while an object is still being built. A plain delete would lose the grammar hold and any
// parts already obtained.
struct object_discarder {
  void operator()(parser_object* p) const { object_free(nullptr, p); }
};

// Fills the object in stages and may return with it half filled; the caller's discarder then
// undoes whatever stage was reached.
int object_load(zx_session_info_& s, parser_object& p, int32_t grammar_index, int32_t root_index,
                const opt_params& params) {
  if (grammar_index == -1) return E_INDEX;
  grammar_slot* slot = nullptr;
  if (int rc = grammar_slot_get(&s, grammar_index, &slot)) return rc;
  if (!slot->in_use()) return E_INDEX;
  grammar& g = *slot->lib;
  const grammar_category* number = grammar_category_find(g, NUMBER_CATEGORY);
  if (!number) {
    ZX_REPORT(&s, E_PARSER, MSG_PARSER_NO_NUMBER, slot->name.c_str());
    return E_PARSER;
  }
  const grammar_category* root = grammar_category_get(g, root_index);
  if (!root) {
    ZX_REPORT(&s, E_PARSER, MSG_PARSER_NO_ROOT, root_index, slot->name.c_str());
    return E_PARSER;
  }
  p.number_category = number;
  p.root_category = root;
  opt_params_effective_copy(s, params, p.params);
  p.params.override_flag = 1;
  p.grammar = grammar_index;
  p.root_index = root_index;
  // Held only once both categories are found, so the earlier returns leave nothing to give back.
  // parser_load below runs with the hold in place.
  if (int rc = s.zem->grammars.hold(grammar_index)) return rc;
  p.zem = s.zem;
  p.grammar_held = 1;
  if (const parser_kind* k = parser_kind_get(p.type))
    if (k->parser_load)
      if (int rc = k->parser_load(s, p)) return rc;
  if (p.type == PARSER_COMPOSITE) {
    // Parts got so far go back with the object when one fails.
    for (uint32_t kind = 0; kind < PARSER_KINDS; ++kind)
      if (int rc = parser_cache_get(s, kind, grammar_index, root_index, params, &p.parts[kind])) return rc;
  }
  // Set last, so a part or kind that failed to load never leaves an object marked as loaded.
  p.loaded = 1;
  return 0;
}

}  // namespace

// Each success gives the caller one reference to return with parser_release. On failure out is
// left unwritten. For a composite this calls itself through object_load, so the parts are in the
// table before the composite is.
int parser_cache_get(zx_session_info_& s, uint32_t type, int32_t grammar_index, int32_t root_index,
                     const opt_params& params, parser_object** out) {
  if (!out) return E_ARG;
  if (!s.zem || !s.zem->parsers) return E_NO_SESSION;
  parser_cache& cache = *s.zem->parsers;
  char key[PARSER_KEY_MAX];
  key_build(s, type, grammar_index, root_index, params, key);
  if (auto* hit = reinterpret_cast<parser_object*>(hash_table_lookup(&cache.table, key, 0))) {
    ++hit->refs;
    *out = hit;
    return 0;
  }
  if (type > PARSER_COMPOSITE) return E_PARSER;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<parser_object, object_discarder> p(new (std::nothrow) parser_object());
  if (!p) return E_NO_MEMORY;
  p->type = type;
  opt_params_init(s, p->params);
  if (const parser_kind* k = parser_kind_get(type))
    if (k->parser_init)
      if (int rc = k->parser_init(*p)) return rc;
  if (int rc = object_load(s, *p, grammar_index, root_index, params)) return rc;
  // The object keeps its own key so that parser_release can find its entry again.
  std::memcpy(p->key, key, sizeof key);
  if (hash_table_insert(&cache.table, p->key, 0, reinterpret_cast<uintptr_t>(p.get())) < 0) return E_NO_MEMORY;
  // Set only after the insert succeeded; a discarded object never points at a table that doesn't
  // list it.
  p->cache = &cache;
  p->refs = 1;
  *out = p.release();
  return 0;
}

int parser_release(zx_session_info_* s, parser_object* p) {
  if (!p) return 0;
  // Counts never go below 0, so a stray release of a freed count is ignored.
  int32_t n = p->refs.load();
  // A failed exchange reloads n, so the zero test is repeated on the current count. Going from 2
  // to 1 keeps the object; going from 1 to 0 unlists and frees it.
  do {
    if (n <= 0) return 0;
  } while (!p->refs.compare_exchange_weak(n, n - 1));
  if (n - 1 > 0) return 0;
  // The entry is removed only if it is this very object, not another stored under the same key.
  if (p->cache && hash_table_lookup(&p->cache->table, p->key, 0) == reinterpret_cast<uintptr_t>(p))
    hash_table_remove(&p->cache->table, p->key, 0);
  p->cache = nullptr;
  object_free(s, p);
  return 0;
}

// A copy counts in both totals, which lets parser_cache_free tell copies, which outlive the cache,
// from plain references, which don't.
void parser_copy_hold(parser_object& p) {
  ++p.refs;
  ++p.copies;
}

// The object may be freed here, so the caller must not use it afterwards.
void parser_copy_release(parser_object* p) {
  if (!p) return;
  int32_t n = p->copies.load();
  while (n > 0 && !p->copies.compare_exchange_weak(n, n - 1)) {
  }
  parser_release(nullptr, p);
}

int parser_cache_create(zx_session_info_*, parser_cache** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<parser_cache> c(new (std::nothrow) parser_cache());
  if (!c) return E_NO_MEMORY;
  if (int rc = hash_table_init(&c->table, HASH_KEY_TEXT_CI, 1, 0)) return rc;
  *out = c.release();
  return 0;
}

int parser_cache_free(zx_session_info_* s, parser_cache* cache) {
  if (!cache) return 0;
  // Every part of a composite is in the cache itself and goes below.
  for (hash_entry* e = cache->table.first; e; e = e->next)
    for (parser_object*& part : reinterpret_cast<parser_object*>(e->value.word1)->parts) part = nullptr;
  for (hash_entry* e = cache->table.first; e; e = e->next) {
    auto* p = reinterpret_cast<parser_object*>(e->value.word1);
    // With no cache pointer, a later release of an orphan skips the table, which is gone by then.
    p->cache = nullptr;
    if (p->copies > 0) {
      // Orphaned: unloaded and without its grammar, freed with its last copy.
      object_unhold(s, *p);
      p->zem = nullptr;
      // Plain references lapse with the cache. With refs 3 and copies 1, refs becomes 1, and the
      // release of that copy frees the object.
      p->refs = p->copies.load();
      continue;
    }
    object_free(s, p);
  }
  hash_table_free(&cache->table);
  for (uint32_t kind = 0; kind < PARSER_KINDS; ++kind)
    if (const parser_kind* k = parser_kind_get(kind))
      if (k->cache_state_free && cache->kind_state[kind]) k->cache_state_free(cache->kind_state[kind]);
  delete cache;
  return 0;
}

int32_t parser_cache_count(const parser_cache* cache) { return cache ? cache->table.count : 0; }

void** parser_cache_kind_state(parser_cache& cache, uint32_t kind) {
  return kind < PARSER_KINDS ? &cache.kind_state[kind] : nullptr;
}

// Looked up on each call instead of stored, so an orphan, whose zem is null, yields null and
// parser_run reports it as not loaded.
grammar* parser_grammar(const parser_object& p) {
  if (!p.zem) return nullptr;
  const grammar_slot* slot = p.zem->grammars.at(p.grammar);
  return slot && slot->in_use() ? slot->lib.get() : nullptr;
}

// A single word under a root category without rules goes to the single-word part whatever the
// length option says. Otherwise the session's length option, if set, outranks the composite's own.
int parser_composite_choose(zx_session_info_& s, const parser_object& composite, int32_t word_count,
                            parser_object** chosen) {
  *chosen = nullptr;
  if (!composite.loaded || composite.type != PARSER_COMPOSITE) return not_loaded(s, "composite");
  if (word_count == 1 && composite.root_category && !grammar_category_has_rules(*composite.root_category)) {
    *chosen = composite.parts[PARSER_SINGLE_WORD];
    return 0;
  }
  const int32_t length = s.opt_length_set ? s.opt_overrides.input_length : composite.params.input_length;
  switch (length) {
    case INPUT_SHORT: *chosen = composite.parts[PARSER_CHART]; return 0;
    case INPUT_LONG: *chosen = composite.parts[PARSER_LR]; return 0;
    // The threshold itself counts as long: exactly AUTOMATIC_LR_WORDS words go to the LR part, one
    // fewer to the chart part.
    case INPUT_AUTOMATIC:
      *chosen = composite.parts[word_count >= AUTOMATIC_LR_WORDS ? PARSER_LR : PARSER_CHART];
      return 0;
    default: return E_PARSER;
  }
}

// The two overrides are independent, so a session may replace the limit and keep the parser's own
// levels.
void parser_run_settings(const zx_session_info_& s, const parser_object& p, int32_t* limit, int32_t* levels) {
  *limit = s.opt_limit_set ? s.opt_overrides.resource_limit : p.params.resource_limit;
  *levels = s.opt_levels_set ? s.opt_overrides.levels : p.params.levels;
}

// The message is reported once while the call's flag stays set, but the warning code is returned
// each time.
int parse_steps_spent(zx_session_info_& s, const parser_object& parser) {
  if (!s.call.parse_reported) {
    s.call.parse_reported = true;
    const grammar_slot* slot = parser.zem ? parser.zem->grammars.at(parser.grammar) : nullptr;
    ZX_REPORT(&s, W_PARSE_STEPS_SPENT, MSG_PARSE_STEPS_SPENT, slot ? slot->name.c_str() : "",
              static_cast<long long>(CALL_PARSE_STEPS));
  }
  return W_PARSE_STEPS_SPENT;
}

// The charge is the word span plus one: words 3 to 7 cost 6, and an empty span costs 1. The span
// is computed in 64 bits so that extreme indexes can't overflow.
int parser_run(zx_session_info_& s, parser_object& parser, const word_categories& words, int32_t first, int32_t last,
               ptr_vector& solutions, bool reuse) {
  // The vector first, so the caller always holds one to release.
  if (int rc = ptr_vector_init(s.pool_4096, &solutions)) return rc;
  ptr_vector_free_hook_set(&solutions, nullptr);  // solutions belong to the arena
  // Every parse reads its words, whatever it finds.
  if (!parse_charge(s, static_cast<uint64_t>(std::max<int64_t>(int64_t{last} - first + 1, 0)) + 1))
    return parse_steps_spent(s, parser);
  parser_object* chosen = &parser;
  if (parser.type == PARSER_COMPOSITE)
    if (int rc = parser_composite_choose(s, parser, word_categories_word_count(words), &chosen)) return rc;
  // A composite may lack the chosen part, which leaves chosen null and ends in E_PARSER.
  const parser_kind* k = chosen ? parser_kind_get(chosen->type) : nullptr;
  if (!k) return E_PARSER;
  grammar* rules = parser_grammar(*chosen);
  if (!chosen->loaded || !rules) return not_loaded(s, k->name);
  if (!k->run) {
    ZX_REPORT(&s, E_PARSER_NOT_SET, MSG_PARSER_KIND_MISSING, k->name);
    return E_PARSER_NOT_SET;
  }
  // Taken by the chosen part's type, so a composite shares arenas with directly run parsers of the
  // same kind.
  parse_arena* a = parse_arena_of(s, chosen->type);
  if (!a) return E_NO_MEMORY;  // the work area could not be made
  parse_arena_select(s, chosen->type);
  // This discards what the previous run of this kind left in the arena, so its solutions must not
  // be used past this point.
  if (int rc = parse_arena_rewind(s, *a)) return rc;
  ptr_vector_tag_set(&solutions, solution_run_tag(chosen->type));
  parse_request r;
  r.parser = chosen;
  r.arena = a;
  r.solutions = &solutions;
  r.words = &words;
  r.rules = rules;
  r.root = chosen->root_category;
  r.first = first;
  r.last = last;
  parser_run_settings(s, *chosen, &r.limit, &r.levels);
  r.reuse = reuse;
  const int rc = k->run(s, r);
  return rc == W_PARSE_STEPS_SPENT ? parse_steps_spent(s, parser) : rc;
}

// ---------------------------------------------------------------------------
// Parse arenas

int parse_arena_create(zx_session_info_& s, void** holder, uint32_t kind) {
  *holder = nullptr;
  const parser_kind* k = parser_kind_get(kind);
  if (!k) return E_PARSER;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<parse_arena> a(new (std::nothrow) parse_arena());
  if (!a) return E_NO_MEMORY;
  a->kind = kind;
  if (k->arena_init)
    if (int rc = k->arena_init(s, *a)) return rc;
  *holder = a.release();
  return 0;
}

// The kind's hook runs before the block is freed, while its data there still exists.
void parse_arena_free(zx_session_info_&, parse_arena* a) {
  if (!a) return;
  if (const parser_kind* k = parser_kind_get(a->kind))
    if (k->arena_free) k->arena_free(*a);
  arena_free(&a->block);
  delete a;
}

void parse_arena_part_free(zx_session_info_& s, void* slot) { parse_arena_free(s, static_cast<parse_arena*>(slot)); }

// Relies on the session part ids from SP_ARENA_0 on being consecutive and in kind order: kind 2
// uses SP_ARENA_0 + 2.
parse_arena* parse_arena_of(zx_session_info_& s, uint32_t kind) {
  if (kind >= PARSER_KINDS) return nullptr;
  return static_cast<parse_arena*>(session_part_use(s, static_cast<session_part_id>(SP_ARENA_0 + kind)));
}

int parse_arena_select(zx_session_info_& s, uint32_t kind) {
  if (kind >= PARSER_KINDS) return E_PARSER;
  s.arena_kind = static_cast<int32_t>(kind);
  s.arena = parse_arena_of(s, kind);
  return 0;
}

// The block is made on the first rewind and reused later. The kind's reset hook comes last, so it
// starts from an emptied block.
int parse_arena_rewind(zx_session_info_&, parse_arena& a) {
  if (a.block.blocks.empty())
    if (int rc = arena_init(a.block, PARSE_ARENA_KB)) return rc;
  arena_enable(&a.block, 1);
  arena_reset(&a.block);
  if (const parser_kind* k = parser_kind_get(a.kind))
    if (k->arena_reset) k->arena_reset(a);
  return 0;
}

}  // namespace zx
