// Parser objects, the parser cache and the composite parser, the parse
// arenas and the run dispatch.
//
// Definitions never hold a parser of one kind: they hold a composite (type
// 3) that owns one cached parser of each kind (0 chart, 1 LR, 2 single word)
// and picks one per input.  Every parser lives in the cache of the loaded
// knowledge base under the text "type|grammar|root|levels|limit|length" of
// the effective values it was made with, so every definition with the same
// grammar, root and effective settings shares one, built once.
//
// Ownership:
// - parser_cache_get and parser_composite_get hand out one reference;
//   parser_release gives it back, and the last one removes the object from
//   the cache under the key it was inserted with and frees it.
// - A parser object holds one use of its grammar slot while it exists, so
//   the grammar (and the categories its pointers name) outlives it.
// - A standalone solution copy holds one reference on the parser that made
//   it (parser_copy_hold / parser_copy_release, no session needed).  When
//   the knowledge base goes first, a parser still held by copies is left
//   orphaned (unloaded, out of the cache, its grammar given back) and freed
//   with the last copy; everything else is freed whatever its count.
//
// Runs: parser_run rewinds the session's arena of the chosen kind, so the
// solutions of a run live until the session's next run of that kind (copy
// what must live longer, pars_soln.h).  The arenas take 1 MB blocks, the
// first at the first run; results do not depend on the block size.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/pool.h"
#include "engine/core/sess.h"
#include "engine/core/status.h"

struct grammar;
struct zem_resources;
struct parser_cache;

namespace zx {

struct grammar_category;
struct word_categories;

enum parser_type : uint32_t {
  PARSER_CHART = 0,
  PARSER_LR = 1,
  PARSER_SINGLE_WORD = 2,
  PARSER_COMPOSITE = 3,
};
constexpr uint32_t PARSER_KINDS = 3;  // kinds with a parse arena: 0, 1, 2

enum parser_input_length : int32_t { INPUT_SHORT = 0, INPUT_LONG = 1, INPUT_AUTOMATIC = 2 };
// From this many words "Automatic" takes the LR parser.
constexpr int32_t AUTOMATIC_LR_WORDS = 4;

constexpr size_t PARSE_ARENA_KB = 1024;
constexpr size_t PARSER_KEY_MAX = 72;  // six 32-bit decimals, five bars

// Unknown type or kind; a grammar without "NUM" or the root.
constexpr int E_PARSER = -1;
// A parser not loaded, or of a kind not built in.
constexpr int E_PARSER_NOT_SET = E_NOT_SET;

enum parser_msg : int {
  MSG_PARSER_NO_NUMBER = 240,
  MSG_PARSER_NO_ROOT = 241,
  MSG_PARSER_NOT_LOADED = 242,
  MSG_PARSER_KIND_MISSING = 243,
  MSG_PARSE_STEPS_SPENT = 245,
  MSG_LR_TOO_LARGE = 246,
  MSG_LR_EDIT_TOO_LARGE = 247,
};

// The call's parse steps ran out (call_budget.h): the parse gives no
// solution, as does every later one of the call.
constexpr int W_PARSE_STEPS_SPENT = 4102;

}  // namespace zx

struct parser_object {
  uint32_t type = 0;    // zx::parser_type
  uint32_t loaded = 0;  // 1 once ready to run
  const zx::grammar_category* number_category = nullptr;  // the grammar's "NUM"
  const zx::grammar_category* root_category = nullptr;
  // The effective values it was made with (override on: they are its own),
  // so it behaves as its key says whatever the session defaults do later.
  opt_params params{};
  int32_t grammar = -1;     // grammar slot index
  int32_t root_index = -1;  // root's index in the grammar's categories
  // Atomic: runs on clones sharing the knowledge base copy solutions (and
  // records holding them are freed) on several threads at once.
  std::atomic<int32_t> refs{0};
  std::atomic<int32_t> copies{0};  // of refs, those held by standalone solution copies
  int32_t grammar_held = 0;
  zem_resources* zem = nullptr;   // whose grammar slot it holds
  parser_cache* cache = nullptr;  // none once orphaned
  char key[zx::PARSER_KEY_MAX] = {0};
  parser_object* parts[zx::PARSER_KINDS] = {};  // composite: chart, LR, single word
  void* kind_state = nullptr;                   // LR: its automaton and parse table
};

// One per parser kind, owned by the session.
struct parse_arena {
  uint32_t kind = 0;
  zx::arena block;  // 1 MB blocks; none before the first run
  void* state = nullptr;  // the kind's own (chart state, LR state)
};

namespace zx {

// The shared parser of this type for the grammar slot, root index and
// effective settings of params, with one reference for the caller.  A new one
// is loaded first: -2001 for a grammar index that names no grammar, -1 for a
// grammar without "NUM" or without a category at root_index (recorded), -1
// for an unknown type, -1001, or a sub-parser's failure.  *out is unchanged
// on failure.
int parser_cache_get(zx_session_info_& s, uint32_t type, int32_t grammar, int32_t root_index, const opt_params& params,
                     parser_object** out);
inline int parser_composite_get(zx_session_info_& s, int32_t grammar, int32_t root_index, const opt_params& params,
                                parser_object** out) {
  return parser_cache_get(s, PARSER_COMPOSITE, grammar, root_index, params, out);
}
// Drops one reference (null and a count of 0 are ignored).  s may be null.
int parser_release(zx_session_info_* s, parser_object* p);
// References of standalone solution copies.
void parser_copy_hold(parser_object& p);
void parser_copy_release(parser_object* p);

// The hooks of the loaded knowledge base (zem.h).
int parser_cache_create(zx_session_info_* s, parser_cache** out);
int parser_cache_free(zx_session_info_* s, parser_cache* cache);
int32_t parser_cache_count(const parser_cache* cache);
// The slot where kind 0, 1 or 2 keeps what it shares among its parsers of
// the cache (null until the kind puts something there); null for another
// kind.
void** parser_cache_kind_state(parser_cache& cache, uint32_t kind);

// The grammar of a loaded parser (null when its slot holds none).
grammar* parser_grammar(const parser_object& p);

// The composite's pick for an input of word_count analysed words: the
// single-word parser for one word when the root has no rules, else by the
// input length (the session's override when set): 0 chart, 1 LR, 2 LR from 4
// words.  -1200 when the composite is not loaded, -1 for another length.
int parser_composite_choose(zx_session_info_& s, const parser_object& composite, int32_t word_count,
                            parser_object** chosen);

// The resource limit and levels to score a run of the parser works with:
// the session's override of each when set, else the parser's own.
void parser_run_settings(const zx_session_info_& s, const parser_object& p, int32_t* limit, int32_t* levels);

// Parse steps a round of the call's time backstop stands for: a chart
// parse charges its work 4,096 steps at a time, so that its clock is looked
// at every few ms of parsing (parses of names charge a few hundred).
constexpr uint64_t PARSE_STEPS_PER_ROUND = 64;

// Charges steps of parse work to the call.  False once none are left: the
// work ends with W_PARSE_STEPS_SPENT, reported by parse_steps_spent.  (A
// charge counts toward the call's time backstop by its steps, and a call
// stopped there has none left.)
inline bool parse_charge(zx_session_info_& s, uint64_t steps) {
  uint64_t& left = s.call.parse_steps;
  const uint64_t rounds = 1 + steps / PARSE_STEPS_PER_ROUND;
  if (left <= steps || !call_going(s, static_cast<uint32_t>(std::min<uint64_t>(rounds, CALL_CLOCK_ROUNDS)))) {
    left = 0;
    return false;
  }
  left -= steps;
  return true;
}
inline bool parse_steps_left(const zx_session_info_& s) { return s.call.parse_steps > 0; }
// The warning of the spent parse steps, recorded once a call and naming the
// parser's grammar: W_PARSE_STEPS_SPENT.
int parse_steps_spent(zx_session_info_& s, const parser_object& parser);

// Parses words first..last with the parser (a composite chooses first) in
// the session's rewound arena of the chosen kind.  solutions is initialised
// here (from the session's large vector pool; whatever it held before is not
// looked at), tagged as the run's, and receives the solutions; give them
// back with solution_list_release.  Each range is charged its words and
// the kind its work; once the call's parse steps are spent, none is parsed.
// 0, the kind's positive status (201, 202), W_PARSE_STEPS_SPENT, -1200
// when the chosen parser is not loaded or its kind is not built in, -1, or a
// failure.
// With reuse, a kind that keeps answers of earlier runs may give one of
// them (the chart parser: chart_parse_kept).
int parser_run(zx_session_info_& s, parser_object& parser, const word_categories& words, int32_t first, int32_t last,
               ptr_vector& solutions, bool reuse = false);

// Parse arenas: session set-up makes one per kind (holder: its session
// part slot), cloning and set-up select kind 0, teardown frees them.
int parse_arena_create(zx_session_info_& s, void** holder, uint32_t kind);
void parse_arena_free(zx_session_info_& s, parse_arena* a);
// Makes the arena of kind 0, 1 or 2 current; -1 for any other kind.
int parse_arena_select(zx_session_info_& s, uint32_t kind);
parse_arena* parse_arena_of(zx_session_info_& s, uint32_t kind);
// Before each run: the block arena enabled and rewound (its first block
// made now when it has none), the kind's state reset.  0 or -1001.
int parse_arena_rewind(zx_session_info_& s, parse_arena& a);

// Session part hooks (sess_parts.cpp).
template <uint32_t Kind>
int parse_arena_part_create(zx_session_info_& s, void** slot) {
  return parse_arena_create(s, slot, Kind);
}
void parse_arena_part_free(zx_session_info_& s, void* slot);

}  // namespace zx
