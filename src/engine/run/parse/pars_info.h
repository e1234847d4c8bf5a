// The parse result record: the trace of one parse run for a host that wants
// more than the tokens (the text after each preprocessing regexlib, the words
// as chopped and as analysed, the word analysis, every solution with its
// score and rule tree, the best one, whether the parser gave up, the token
// names).
//
// The record owns what it reports, so no later parse in the session (the
// parses inside match, standardization and gender runs included) can spoil
// it: its solutions are standalone copies in one arena of its own, its
// category lists are deep copies, its word lists have their own storage.
// The copies hold their parser, which holds its grammar, until the record is
// freed; once the knowledge base has gone with its last session, the parser
// is orphaned (pars.h), the record still frees cleanly and its rule handles
// answer -1200.  A record given to a second run is emptied first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pool.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/run_record.h"

struct zx_session_info_;
struct parse_solution;

namespace zx {

struct defn_record;
struct word_categories;

constexpr size_t PARSE_INFO_TEXT_ROOM = 1028;
constexpr size_t PARSE_INFO_ARENA_KB = 20;

struct preproc_record {
  struct In {
    std::string_view text;
    uint32_t matched;
  };
  std::string text;  // after the regexlib
  uint32_t matched = 0;
  void set(const In& in) {
    text.assign(in.text);
    matched = in.matched;
  }
};

}  // namespace zx

struct zx_parse_info {
  zx::record_kind<zx::RECORD_PARSE> kind;  // first: see run_record.h
  uint32_t abandoned = 0;  // the parser gave up at its resource limit (202)
  char text[zx::PARSE_INFO_TEXT_ROOM] = {0};  // the run leaves it empty
  zx::kept_steps<zx::preproc_record> preproc;  // keeps its texts' room when given again
  uint32_t any_matched = 0;
  block_pool* tokens = nullptr;  // of the two word lists
  zx::owned_word_list analysed;  // as word analysis left it
  zx::owned_word_list chopped;   // right after chopping
  zx::word_categories* analysis = nullptr;  // deep heap copy
  zx::arena solution_arena;                 // the copies' memory; blocks made at the first copy
  std::vector<parse_solution*> solutions;   // standalone copies, in the run's order
  parse_solution* best = nullptr;           // one of them; none when no score is above 0
  std::vector<std::string> token_names;
  zx_morph_analyzer_info* morph = nullptr;
};

namespace zx {

// A new empty record with its word-analysis record.  0 or -1001.
int parse_info_create(zx_parse_info** out);
// Frees the record and everything it holds (null is ignored).
void parse_info_free(zx_parse_info* info);
// Empties the record (the word-analysis record too) for a new run.
void parse_info_clear(zx_parse_info& info);

// The steps of the parse run that fill it.
int parse_info_preproc_add(zx_parse_info& info, const char* text, int matched);
int parse_info_chopped_set(zx_parse_info& info, const word_list& words);
// What the run hands over at its end: the words as analysed, a deep copy of
// the analysis, copies of the solutions (best marked), the abandoned flag
// (parsed is the parser's status) and d's token names.  0 or -1001.
int parse_info_results_set(zx_session_info_& s, zx_parse_info& info, const defn_record& d, const word_list& words,
                           const word_categories& analysis, const ptr_vector& solutions, const parse_solution* best,
                           int parsed);

}  // namespace zx
