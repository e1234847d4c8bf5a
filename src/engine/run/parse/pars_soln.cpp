// Parse solutions: creation, the level term, the best of a list, spans,
// standalone copies, rule handles, and the single-word parser with its
// row of operations.
#include "engine/run/parse/pars_soln.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_words.h"
#include "engine/run/parse/pars.h"

namespace zx {

namespace {

// Null for a copy already released, whose parser is null; the callers turn that into E_PARSER. The
// kind is read from the solution itself, not through the parser.
const parser_kind* kind_of(const parse_solution& sol) { return sol.parser ? parser_kind_get(sol.kind) : nullptr; }

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A copy's record, arena and pool, before it holds its parser.  A copy in
// a holder's arena is a piece of it: the holder's next rewind takes it.
void copy_discard(parse_solution* copy) {
  if (!copy || copy->shared_arena) return;
  if (copy->own_arena) {
    arena_free(copy->own_arena);
    delete copy->own_arena;
  }
  block_pool_destroy(copy->own_pool);
  delete copy;
}

// Lets every early return of the copying functions drop a half-made copy. It gives back no parser
// reference, so it may own a copy only until parser_copy_hold.
struct copy_discarder {
  void operator()(parse_solution* copy) const { copy_discard(copy); }
};

}  // namespace

// Makes an empty solution for words first..last, both inclusive, in the run's arena. It is never
// deleted on its own, and the caller adds it to its list. When the kind's init fails, *out stays
// null and the record remains as unused arena space.
int solution_create(zx_session_info_& s, parser_object& parser, parse_arena& arena, int32_t first, int32_t last,
                    parse_solution** out) {
  *out = nullptr;
  const parser_kind* k = parser_kind_get(parser.type);
  if (!k) return E_PARSER;
  int status = 0;
  void* p = arena_alloc(&arena.block, sizeof(parse_solution), &status);
  if (!p) return status;
  parse_solution* sol = new (p) parse_solution();
  sol->parser = &parser;
  sol->kind = parser.type;
  sol->arena = &arena;
  sol->first_word = first;
  sol->last_word = last;
  if (k->solution_init)
    if (int rc = k->solution_init(s, *sol)) return rc;
  *out = sol;
  return 0;
}

// Memory that lives as long as the solution: from a copy's own or shared arena, else from the
// run's. Code that fills a solution can thus serve originals and copies alike. A released copy has
// neither arena and gets E_ARG.
void* solution_memory(parse_solution& sol, size_t bytes, int* status) {
  arena* a = sol.copied ? sol.own_arena : (sol.arena ? &sol.arena->block : nullptr);
  if (!a) {
    *status = E_ARG;
    return nullptr;
  }
  return arena_alloc(a, bytes, status);
}

// Weighs the levels n, n-1, .. 1 from the first on. With 3 levels averaging priorities 60, 50 and
// 50, the values are 600, 500 and 500, so w = 1800 + 1000 + 500 = 3300, d = 3, and the term is
// 1100 * 3 / 2 = 1650. Zero or one level gives 0, as d is then 0.
int32_t solution_level_term(const parse_solution& sol, int32_t levels) {
  const int64_t n = std::clamp(levels, 0, SOLUTION_LEVELS_MAX);
  const int64_t d = n * (n - 1) / 2;  // not the sum of the weights
  if (d == 0) return 0;
  int64_t w = 0;
  for (int64_t i = 0; i < n; ++i) {
    const level_pair& l = sol.levels[i];
    // A level without rules counts as 500, the same as an average priority of 50, which also
    // avoids dividing by zero.
    const int64_t si = l.rule_count ? int64_t{10} * l.priority_sum / l.rule_count : 500;
    w += (n - i) * si;
  }
  return saturate(w / d * 3 / 2);  // x 1.5, cut toward zero
}

// Adds to the score already there, so a second call counts the term twice.
void solution_score_add(parse_solution& sol, int32_t levels) {
  sol.score = saturate(int64_t{sol.score} + solution_level_term(sol, levels));
}

bool solution_list_nonempty(const ptr_vector& solutions) { return ptr_vector_count(&solutions) > 0; }

// Only a score above 0 can win, and of equal scores the earliest stays: 0, 700, 700 gives the
// second solution. A list that is not empty can therefore still yield null.
parse_solution* solution_list_best(const ptr_vector& solutions) {
  parse_solution* best = nullptr;
  int32_t best_score = 0;
  for (int32_t i = 0; i < ptr_vector_count(&solutions); ++i) {
    auto* sol = static_cast<parse_solution*>(ptr_vector_get(&solutions, i));
    if (sol && sol->score > best_score) {
      best = sol;
      best_score = sol->score;
    }
  }
  return best;
}

// The tag is the parser kind plus 1, with 0 for an untagged list, whose items are each looked at.
void solution_list_release(ptr_vector& solutions) {
  // A run's solutions may already lie under a later run's items.
  const parser_kind* run = solutions.tag ? parser_kind_get(static_cast<uint32_t>(solutions.tag - 1)) : nullptr;
  // When the tagged kind has no release step, the loop is skipped altogether, since even reading a
  // record's copied flag could touch memory that a later run has reused.
  const bool untouched = run && !run->solution_release;
  for (int32_t i = 0; i < ptr_vector_count(&solutions) && !untouched; ++i) {
    auto* sol = static_cast<parse_solution*>(ptr_vector_get(&solutions, i));
    if (!sol) continue;
    if (sol->copied)
      solution_copy_free(sol);
    else
      solution_release(*sol);
  }
  ptr_vector_free_hook_set(&solutions, nullptr);  // the records belong to their arenas
  ptr_vector_destroy(&solutions);
}

// out is cleared before anything can fail. A kind that does not find the category may leave it so
// and return 0, as single_span does; the status alone does not tell whether it was found.
int solution_category_span_get(zx_session_info_& s, const parse_solution& sol, const char* abbr,
                               solution_span& out) {
  out = solution_span{};
  const parser_kind* k = kind_of(sol);
  if (!k || !k->solution_span) return E_PARSER;
  if (!abbr) return E_ARG;
  return k->solution_span(s, sol, abbr, out);
}

int solution_span_string_get(const parse_solution& sol, const word_list& words, char* buffer, size_t size) {
  // last_word is inclusive while the text range takes an exclusive end: words 2..4 are asked for
  // as 2, 5.
  return word_list_text_range_get(buffer, size, words, sol.first_word, sol.last_word + 1);
}

namespace {

// The copy of sol into copy, whose arena is ready.
int detach_into(zx_session_info_& s, const parser_kind& k, const parse_solution& sol,
                std::unique_ptr<parse_solution, copy_discarder> copy, parse_solution** out) {
  // Set before the kind's copy step, because solution_memory looks at this flag to choose the
  // copy's arena over the run's.
  copy->copied = 1;
  copy->parser = sol.parser;
  copy->kind = sol.kind;
  copy->arena = nullptr;  // a copy outlives the run's arena
  copy->first_word = sol.first_word;
  copy->last_word = sol.last_word;
  std::memcpy(copy->levels, sol.levels, sizeof copy->levels);
  copy->score = sol.score;
  if (int rc = k.solution_copy(s, sol, *copy)) return rc;
  // The hold is the last step, after everything that can fail. Before it the discarder has no
  // reference to give back; from here on the copy must end through solution_release or
  // solution_copy_free.
  parser_copy_hold(*copy->parser);
  *out = copy.release();
  return 0;
}

}  // namespace

// Doubles the table and enters each pair anew, as its place depends on the mask: a mask of 63
// means 64 slots, which become 128 with mask 127. On failure the old table stays in use unchanged.
int copy_map::grow() {
  const size_t size = (mask_ + 1) * 2;
  if (fault_hit()) return E_NO_MEMORY;
  auto* slots = static_cast<slot*>(std::calloc(size, sizeof(slot)));
  if (!slots) return E_NO_MEMORY;
  // A null key marks a free slot, which is what calloc leaves in the new table.
  for (size_t i = 0; i <= mask_; ++i)
    if (slots_[i].key) put(slots, size - 1, slots_[i].key, slots_[i].value);
  // The first table is the inline array inside the map and must not go to free.
  if (slots_ != inline_) std::free(slots_);
  slots_ = slots;
  mask_ = size - 1;
  return 0;
}

// A copy that stands alone, with an arena and a pool of its own, usable after the run's arena is
// rewound. The caller ends it with solution_copy_free.
int solution_detach_copy(zx_session_info_& s, const parse_solution& sol, parse_solution** out) {
  *out = nullptr;
  const parser_kind* k = kind_of(sol);
  if (!k || !k->solution_copy) return E_PARSER;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<parse_solution, copy_discarder> copy(new (std::nothrow) parse_solution());
  if (!copy) return E_NO_MEMORY;
  if (fault_hit()) return E_NO_MEMORY;
  copy->own_arena = new (std::nothrow) arena();
  if (!copy->own_arena) return E_NO_MEMORY;
  if (int rc = arena_init(*copy->own_arena, SOLUTION_COPY_ARENA_KB)) return rc;
  arena_enable(copy->own_arena, 1);
  if (block_pool_create(&copy->own_pool, SOLUTION_COPY_POOL_BLOCK)) return E_NO_MEMORY;
  return detach_into(s, *k, sol, std::move(copy), out);
}

// A copy placed in the holder's arena, without a pool of its own. The holder must free its copies
// before it resets or frees that arena, since the parser reference is reached through the record.
// What a failed copy took stays in the arena until then.
int solution_detach_copy(zx_session_info_& s, const parse_solution& sol, arena& shared, parse_solution** out) {
  *out = nullptr;
  const parser_kind* k = kind_of(sol);
  if (!k || !k->solution_copy) return E_PARSER;
  if (fault_hit()) return E_NO_MEMORY;
  // The record too comes from the holder's arena: a record run kept warm
  // copies its solutions without the heap.
  int status = 0;
  void* p = arena_alloc(&shared, sizeof(parse_solution), &status);
  if (!p) return status;
  std::unique_ptr<parse_solution, copy_discarder> copy(new (p) parse_solution());
  copy->own_arena = &shared;
  copy->shared_arena = 1;
  return detach_into(s, *k, sol, std::move(copy), out);
}

// Ends a solution's contents but not its record. For an original only the kind's release step
// runs, as its memory belongs to the run's arena.
void solution_release(parse_solution& sol) {
  const parser_kind* k = parser_kind_get(sol.kind);
  // The kind's step comes first, while the arena and pool it may look into still exist.
  if (k && k->solution_release) k->solution_release(sol);
  if (!sol.copied) return;
  if (!sol.shared_arena) {
    arena_free(sol.own_arena);
    delete sol.own_arena;
  }
  sol.own_arena = nullptr;
  sol.shared_arena = 0;
  block_pool_destroy(sol.own_pool);
  sol.own_pool = nullptr;
  // With the flag cleared, a repeated release stops before the arena and the parser reference.
  sol.copied = 0;
  // The parser may go with this reference: nothing may reach it afterwards.
  parser_object* p = sol.parser;
  sol.parser = nullptr;
  parser_copy_release(p);
}

void solution_copy_free(parse_solution* copy) {
  if (!copy) return;
  // Read beforehand, because solution_release clears shared_arena; deleting a record that lies
  // inside an arena would corrupt the heap.
  const bool piece = copy->shared_arena;  // a piece of its holder's arena
  solution_release(*copy);
  if (!piece) delete copy;
}

// The handle borrows the solution and must not outlive it; solution_rule_free deletes the handle
// alone. Its node may be null, as for the single-word parser.
int solution_rule_get(zx_session_info_&, parse_solution& sol, zx_solution_rule** out) {
  *out = nullptr;
  const parser_kind* k = kind_of(sol);
  if (!k || !k->rule_top) return E_PARSER;
  const void* node = nullptr;
  if (int rc = k->rule_top(sol, &node)) return rc;
  if (fault_hit()) return E_NO_MEMORY;
  auto* h = new (std::nothrow) zx_solution_rule();
  if (!h) return E_NO_MEMORY;
  h->solution = &sol;
  h->node = node;
  *out = h;
  return 0;
}

void solution_rule_free(zx_solution_rule* h) { delete h; }

int solution_rule_string_get(zx_session_info_&, const zx_solution_rule& h, const word_list& words, char* buffer,
                             size_t size) {
  if (!h.solution) return E_PARSER;
  const parser_kind* k = kind_of(*h.solution);
  if (!k || !k->rule_words) return E_PARSER;
  int32_t first = 0, end = 0;
  if (int rc = k->rule_words(h, &first, &end)) return rc;
  return word_list_text_range_get(buffer, size, words, first, end);
}

// ---------------------------------------------------------------------------
// The single-word parser

namespace {

// The solution's category: a copy of the first size bytes of name.
int single_name_set(parse_solution& sol, const char* name, size_t size) {
  // Taken from the solution's own memory, so the name lasts as long as the solution and needs no
  // separate free.
  int status = 0;
  void* p = solution_memory(sol, size + 1, &status);
  if (!p) return status;
  char* c = static_cast<char*>(p);
  std::memcpy(c, name, size);
  c[size] = '\0';
  sol.category = c;
  return 0;
}

}  // namespace

// Succeeds when at least one word of the range can be the root category, and then makes one
// solution for the whole range: if only word 2 of 0..3 has it, the solution still spans 0..3. No
// match is status 0 with nothing added.
int single_word_parse(zx_session_info_& s, parser_object& parser, parse_arena& arena, ptr_vector& solutions,
                      const word_categories& words, int32_t first, int32_t last) {
  if (first < 0) return E_ARG;
  const grammar_category* root = parser.root_category;
  if (!root) return E_PARSER_NOT_SET;
  const int32_t count = word_categories_word_count(words);
  // A range reaching past the text is cut to it. With 3 words, 1..9 becomes 1..2, while 5..9
  // becomes 5..2, which is empty and finds nothing.
  if (last >= count) last = count - 1;
  if (first > last) return 0;
  bool found = false;
  for (int32_t i = first; i <= last && !found; ++i)
    found = word_category_entry_find(&s, words, i, root->record.id) != nullptr;
  if (!found) return 0;
  parse_solution* sol = nullptr;
  if (int rc = solution_create(s, parser, arena, first, last, &sol)) return rc;
  // The score is fixed and does not pass through solution_level_term, which would give 0 for a
  // single level.
  sol->score = SINGLE_WORD_SCORE;
  sol->levels[0] = level_pair{0, 1};
  // The bounded length keeps the read within CATEGORY_NAME_MAX bytes even if no terminator lies
  // there; single_name_set adds one.
  if (int rc = single_name_set(*sol, root->record.name, strnlen(root->record.name, CATEGORY_NAME_MAX))) return rc;
  sol->priority = SINGLE_WORD_PRIORITY;
  return ptr_vector_push(&solutions, sol);
}

namespace {

int single_run(zx_session_info_& s, const parse_request& r) {
  return single_word_parse(s, *r.parser, *r.arena, *r.solutions, *r.words, r.first, r.last);
}

// The name must match exactly. Otherwise out is left as it came, which is the cleared span from
// solution_category_span_get.
int single_span(zx_session_info_&, const parse_solution& sol, const char* abbr, solution_span& out) {
  if (sol.category && std::strcmp(abbr, sol.category) == 0) out = solution_span{1, sol.first_word, sol.last_word};
  return 0;
}

// The name is duplicated because the source's lies in the run's arena, which the copy outlives.
// Range, levels and score were already copied by detach_into.
int single_copy(zx_session_info_&, const parse_solution& src, parse_solution& copy) {
  if (src.category)
    if (int rc = single_name_set(copy, src.category, std::strlen(src.category))) return rc;
  copy.priority = src.priority;
  return 0;
}

// There is no rule tree here, so the null node counts as success and the handle is still made; the
// functions below read from its solution instead.
int single_rule_top(const parse_solution&, const void** node) {
  *node = nullptr;
  return 0;
}

int single_rule_info(const zx_solution_rule& h, solution_rule_info& out) {
  out = solution_rule_info{};
  out.parent = SINGLE_WORD_PARENT;
  out.priority = h.solution->priority;
  // Borrowed from the solution, so it is valid only as long as that is.
  out.single = h.solution->category;
  return 0;
}

// A single word's rule has no child rules, and no index names one.
int single_rule_child(const zx_solution_rule&, uint32_t, const void**) { return E_PARSER; }

int single_rule_words(const zx_solution_rule& h, int32_t* first, int32_t* end) {
  *first = h.solution->first_word;
  *end = h.solution->last_word + 1;
  return 0;
}

}  // namespace

// The entries are matched by position and must follow the order of parser_kind's members. Null
// marks a step this kind does not need: solution_create skips the missing init, and the missing
// release lets solution_list_release leave tagged lists unread.
const parser_kind single_word_parser_kind = {
    "single-word",
    nullptr,  // arena_init
    nullptr,  // arena_reset
    nullptr,  // arena_free
    nullptr,  // parser_init
    nullptr,  // parser_load
    nullptr,  // parser_clear
    single_run,
    nullptr,  // solution_init
    nullptr,  // solution_release
    single_span,
    single_copy,
    single_rule_top,
    single_rule_info,
    single_rule_child,
    single_rule_words,
};

}  // namespace zx
