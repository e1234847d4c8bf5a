// Parse solutions: one complete derivation of the root category over a
// range of words, with its score; the choice of the best; the single-word
// parser; standalone copies; and the zx_solution_rule handle through which
// callers walk a solution's rules.  Every operation dispatches on the kind
// of the parser that made the solution (pars_kind.h).
//
// Lifetimes:
// - A solution made by a run lives in the session's parse arena of its
//   kind until the next run of that kind rewinds it; solution_release gives
//   back what it holds outside the arena.
// - solution_detach_copy makes a standalone copy on the heap with its own
//   arena (20 KB blocks) and block pool (80-byte blocks).  It never points
//   into a session's arena, holds one reference on its parser object (so
//   the grammar it names stays loaded) and is freed, without a session, by
//   solution_copy_free.
// - A zx_solution_rule handle belongs to the caller and is valid as long
//   as its solution.
//
// Scores: the parsers add 10 x likelihood per word; the level term below
// adds the per-level rule priorities.  Only the first L level pairs are
// used (L the levels to score, at most the ten a solution has room for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/pool.h"
#include "engine/run/parse/pars_kind.h"
#include "engine/run/run_record.h"

struct zx_session_info_;
struct word_list;
struct parser_object;
struct parse_arena;

namespace zx {

struct word_categories;

constexpr int32_t SOLUTION_LEVELS_MAX = 10;
constexpr size_t SOLUTION_COPY_ARENA_KB = 20;
constexpr size_t SOLUTION_COPY_POOL_BLOCK = 80;
constexpr int32_t SINGLE_WORD_SCORE = 500;
constexpr int32_t SINGLE_WORD_PRIORITY = 50;
constexpr char SINGLE_WORD_PARENT[] = "(None)";

struct level_pair {
  int32_t priority_sum = 0;
  int32_t rule_count = 0;
};

}  // namespace zx

struct parse_solution {
  zx::level_pair levels[zx::SOLUTION_LEVELS_MAX];
  int32_t score = 0;
  parser_object* parser = nullptr;  // its type selects every operation
  // That type, kept so that releasing needs nothing else: a run's solutions
  // may be released after the parser that made them.
  uint32_t kind = 0;
  parse_arena* arena = nullptr;     // of the run that made it; none for a copy
  int32_t first_word = 0;
  int32_t last_word = 0;  // inclusive
  uint32_t copied = 0;
  zx::arena* own_arena = nullptr;  // a copy's
  block_pool* own_pool = nullptr;  // a copy's
  uint32_t shared_arena = 0;       // 1: own_arena is its holder's, not freed with it
  // kind part
  void* tree = nullptr;  // kind 0: the top tree node; kind 1: the root derivation
  // Kind 2: the root's name, in the solution's memory (the other kinds'
  // records stay small: a run writes one per solution).
  const char* category = nullptr;
  int32_t priority = 0;  // kind 2
};

// A caller's handle on one rule of a solution (the node is the kind's own;
// none for a single word).
struct zx_solution_rule {
  zx::record_kind<zx::RECORD_SOLUTION_RULE> kind;  // first: see run_record.h
  parse_solution* solution = nullptr;
  const void* node = nullptr;
};

namespace zx {

// A new solution in the arena's block arena: score 0, level pairs cleared,
// not copied, with the kind's part made.  -1 for a parser that is not of
// kind 0, 1 or 2; the arena's status when it cannot allocate.
int solution_create(zx_session_info_& s, parser_object& parser, parse_arena& arena, int32_t first, int32_t last,
                    parse_solution** out);
// Memory that lives as long as the solution: its own arena for a copy,
// else its run's arena.  Null with *status on failure.
void* solution_memory(parse_solution& sol, size_t bytes, int* status);

// The level term: with n = levels (at most 10) and for level i its priority
// sum a and rule count b, s_i = 10a / b (500 when b is 0), W = sum of
// (n - i) s_i, D = n(n - 1) / 2; the score grows by (W / D) x 1.5, cut
// toward zero; nothing when D is 0.
void solution_score_add(parse_solution& sol, int32_t levels);
int32_t solution_level_term(const parse_solution& sol, int32_t levels);

bool solution_list_nonempty(const ptr_vector& solutions);
// The first solution of the highest score above 0; null when none scores
// above 0.
parse_solution* solution_list_best(const ptr_vector& solutions);
// Releases every solution (copies are freed) and gives the vector's
// storage back.  A run's own vector (tagged by parser_run) is released
// without reading its solutions when their kind keeps nothing outside its
// arena, so it may be released after the next run rewound that arena.
void solution_list_release(ptr_vector& solutions);
// The tag parser_run gives its vector: the solutions are all the run's,
// of that kind, in its arena.  A caller keeps its copies in a vector of
// its own.
constexpr uintptr_t solution_run_tag(uint32_t kind) { return uintptr_t{kind} + 1; }

// Where the category named abbr (byte for byte) first shows in the
// solution.  -1 for a kind that cannot answer.
int solution_category_span_get(zx_session_info_& s, const parse_solution& sol, const char* abbr,
                               solution_span& out);
// The text of the solution's words with the separators between them, cut to
// size.  -2001 when the words are not in the list.
int solution_span_string_get(const parse_solution& sol, const word_list& words, char* buffer, size_t size);

// Source piece -> its copy, while one solution is copied, so that what the
// source shares the copy shares.  Open addressing on the address; the first
// 64 pieces need no heap (a copy in a result record stays heap-free), a
// bigger tree or forest moves the table to the heap until the copy ends.
class copy_map {
 public:
  copy_map() { std::memset(inline_, 0, sizeof inline_); }
  ~copy_map() {
    if (slots_ != inline_) std::free(slots_);
  }
  copy_map(const copy_map&) = delete;
  copy_map& operator=(const copy_map&) = delete;

  void* find(const void* key) const {
    for (size_t i = home(key, mask_);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return slots_[i].value;
      if (!slots_[i].key) return nullptr;
    }
  }
  // 0, or -1001 when the table cannot grow.  key is not in the table.
  int add(const void* key, void* value) {
    if ((count_ + 1) * 2 > mask_ + 1)
      if (int rc = grow()) return rc;
    put(slots_, mask_, key, value);
    ++count_;
    return 0;
  }

 private:
  struct slot {
    const void* key;
    void* value;
  };
  static constexpr size_t INLINE_SLOTS = 128;

  static size_t home(const void* key, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 40) & mask;
  }
  static void put(slot* slots, size_t mask, const void* key, void* value) {
    size_t i = home(key, mask);
    while (slots[i].key) i = (i + 1) & mask;
    slots[i] = slot{key, value};
  }
  int grow();

  slot inline_[INLINE_SLOTS];
  slot* slots_ = inline_;
  size_t mask_ = INLINE_SLOTS - 1;
  size_t count_ = 0;
};

// A standalone copy (see the top of this file).  -1 for a kind that cannot
// copy, -1001; *out is null on failure.
int solution_detach_copy(zx_session_info_& s, const parse_solution& sol, parse_solution** out);
// The same into an arena the caller holds for many copies (a result record
// keeps all its solutions in one) and rewinds or frees only after
// solution_copy_free of each: the copy, its record included, is pieces of
// that arena, with no arena or pool of its own.
int solution_detach_copy(zx_session_info_& s, const parse_solution& sol, arena& shared, parse_solution** out);
// Gives back what the solution holds (a copy: its arena, pool and parser
// reference); the record itself stays.
void solution_release(parse_solution& sol);
// Releases and frees a standalone copy (null is ignored).
void solution_copy_free(parse_solution* copy);

// A new handle on the solution's top rule.  -1 for a kind that cannot
// answer, -1001.
int solution_rule_get(zx_session_info_& s, parse_solution& sol, zx_solution_rule** out);
void solution_rule_free(zx_solution_rule* h);
// The text of the words the rule covers, with the separators between them.
int solution_rule_string_get(zx_session_info_& s, const zx_solution_rule& h, const word_list& words, char* buffer,
                             size_t size);

// The single-word parser: when a word of first..last (last cut to the last
// word) has the root category, one solution over first..last scoring 500,
// level pair 0 {0, 1}, category the root's name, priority 50; no level term.
// A range with no word of the root gives none.  0, -7000 for a negative
// first word, or a failure.
int single_word_parse(zx_session_info_& s, parser_object& parser, parse_arena& arena, ptr_vector& solutions,
                      const word_categories& words, int32_t first, int32_t last);

}  // namespace zx
