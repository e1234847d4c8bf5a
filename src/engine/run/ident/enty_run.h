// The identification run: which entity value of an identification
// definition a text holds, and the result record that keeps every step.
//
// A run trims the text; a known identity whose scheme holds the whole text
// answers at once.  Otherwise the text goes through the preprocessing
// regexlibs (the normalization list of a definition in the older form), is
// chopped and word-analysed, and each entity pattern in turn adds its
// weight to its value's score wherever it finds its category:
// - word-category mode (version 5, no grammar, or a root without rules):
//   once per analysed word that has the root category;
// - parse mode: "Phrase" parses all words once and looks for the sought
//   category in the best solution; "Element" tries, from each start, the
//   longest range that parses (the first 64 words only), and adds the
//   weight once per range whose best solution holds the sought category.
// Version 7 hands a parse's outcome on to later patterns with the same root
// (same grammar and category), with and without a record, so both give the
// same answer.  A pattern found with its stop flag ends the scoring.  The
// single value with the highest score above 0 wins; otherwise the default
// value (the last one flagged) answers, or nothing.
//
// Scores add in 64 bits and saturate at the 32-bit limits.  Patterns and
// known identities that name no entity value are skipped.  Scores live in
// the session's work area, so clones may run one definition at once.
//
// Cost: without a record a run works in the session's work areas (this
// unit's, the chop, word-analysis and parse ones) and takes nothing from the
// heap once they are warm.
//
// The record: a record given to a run is emptied first.  It owns copies of
// everything it shows: the words (in a token pool of its own), the category
// lists (deep copies), and standalone copies of the solutions of each
// recorded hit, which hold their parsers, so a record outlives a re-compile
// or unload of its definition.  Hits are immutable once recorded and shared
// by the snapshots that show them, so a snapshot costs one entry per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pool.h"
#include "engine/defn/defn.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/parse/pars_share.h"
#include "engine/run/run_record.h"

struct zx_session_info_;
struct parse_solution;
struct zx_morph_analyzer_info;

namespace zx {

struct word_categories;

constexpr size_t IDENT_TEXT_MAX = 1024;   // input bytes a run takes
constexpr size_t IDENT_TEXT_ROOM = 1028;  // its internal buffer
constexpr int32_t IDENT_ELEMENT_WORDS = 64;

// Where a run stands with one pattern: 0 not tried, 1 parsed (found), 2
// decided without it.
struct ident_pattern_state {
  uint32_t parse = 0;
  uint32_t match = 0;
};

// The session's work area of identification runs.  The scores and pattern
// states live here, not in the shared definition, so clones may run one
// definition at once.
struct ident_workspace {
  char text[IDENT_TEXT_ROOM] = {0};  // trimmed, then preprocessed
  regexlib_work rx;
  word_list words{};
  ptr_vector solutions{};  // the current parse's
  parse_share shared;      // parses kept for the run's patterns of one parser
  // Patterns that search alike (same parser, sought category and mode), and
  // whether a search of theirs found nothing.
  pattern_twins twins;
  // The shapes of the patterns' grammars: a span the shape rules out is
  // not parsed.
  shape_cache shapes;
  std::vector<int32_t> scores;  // per entity value: the running total of the last run
  std::vector<ident_pattern_state> states;  // per pattern
};

int ident_workspace_create(zx_session_info_& s, void** slot);
void ident_workspace_free(zx_session_info_& s, void* slot);
ident_workspace* ident_workspace_of(zx_session_info_& s);

// The standalone copies of one parse's solutions, shared by every hit that
// parse decided.
struct ident_solution_set {
  std::vector<parse_solution*> copies;
  ident_solution_set() = default;
  ident_solution_set(const ident_solution_set&) = delete;
  ident_solution_set& operator=(const ident_solution_set&) = delete;
  ~ident_solution_set();
};

struct ident_pattern_hit {
  uint32_t pattern = 0;  // index in the definition
  std::string root;
  std::string sought;
  std::shared_ptr<const ident_solution_set> solutions;  // none for a word-category hit
  int32_t weight = 0;
  uint32_t stop = 0;
  std::string matched;  // the first solution's words, or the matching word
};

// A value's hits, newest first; a node never changes once made.
struct ident_hit_node {
  ident_pattern_hit hit;
  std::shared_ptr<const ident_hit_node> older;
  ident_hit_node() = default;
  ident_hit_node(const ident_hit_node&) = delete;
  ident_hit_node& operator=(const ident_hit_node&) = delete;
  ~ident_hit_node();  // unlinks a long chain without recursion
};

// One value's state at a point of the run.
struct ident_state {
  int32_t score = 0;
  uint32_t stop = 0;
  uint32_t hits = 0;
  std::shared_ptr<const ident_hit_node> newest;
};

// Hit p (0 the oldest) of a state, or null.
const ident_pattern_hit* ident_state_hit(const ident_state& st, size_t p);

}  // namespace zx

// The result record (zx_ident_info in the public header).
struct zx_ident_info {
  zx::record_kind<zx::RECORD_IDENT> kind;  // first: see run_record.h
  struct preproc_step {
    std::string text;
    uint32_t matched = 0;
  };
  struct identity {
    std::string value;  // set by its first hit
    zx::ident_state now;
  };

  zx_ident_info();
  ~zx_ident_info();
  zx_ident_info(const zx_ident_info&) = delete;
  zx_ident_info& operator=(const zx_ident_info&) = delete;
  // Empty again: what a new record holds.
  void clear();

  std::string known_value;
  int32_t known_index = -1;
  std::vector<preproc_step> preproc;
  uint32_t any_matched = 0;
  block_pool* tokens = nullptr;  // the words' own pool
  word_list analysed{};
  word_list chopped{};
  zx::word_categories* categories = nullptr;  // heap, deep copies
  std::vector<identity> identities;           // one per entity value
  // Snapshot s is states [s * V, (s + 1) * V), V the identity count.
  std::vector<zx::ident_state> snapshot_states;
  uint32_t snapshots = 0;
  // The run's word analysis, made with the record and refilled by each run.
  zx_morph_analyzer_info* morph = nullptr;
  // The memory of every hit's solution copies: blocks made at the first
  // copy, taken back when the record is emptied (the hits go first).
  zx::arena solution_arena;
};

namespace zx {

// The run of identification definition d over internal text (at most
// IDENT_TEXT_MAX bytes).  answer (IDENT_VALUE_MAX + 1 bytes) gets the
// value's text, empty when none answers.  A record given is emptied, then
// filled.  Negative codes only: -410 for a definition that is not valid,
// compile, scheme, regexlib, chopping, word analysis and parser failures,
// -1001.
int ident_run(zx_session_info_& s, defn_record& d, const char* text, char* answer, zx_ident_info* info);

// Identity position i of a state row: the i-th value with a non-zero score
// (-1 when none).
int32_t ident_position_value(const ident_state* row, size_t count, int32_t i);

}  // namespace zx
