// The extraction result record: what one extraction run did, for a host
// that wants to know why a word went to its token (the text after each
// preprocessing regexlib, the chopped words, which words the known-word
// schemes took, and for every cluster its word analysis and what each
// pattern found in it).
//
// The record owns what it reports, so later runs of the session cannot
// spoil it: word lists with their own storage, one word-analysis record
// per cluster, scheme names as texts, and standalone copies of the parse
// solutions, all in one arena of the record's own.  The copies hold their
// parser (and so its grammar) until the record is freed or given to
// another run, which empties it first.  Rule handles taken from it are the
// caller's to free, before or after the record, and are read only while
// the record lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pool.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/parse/pars_info.h"
#include "engine/run/run_record.h"

struct parse_solution;

namespace zx {

constexpr size_t EXTRACT_INFO_TEXT_ROOM = 1028;
constexpr size_t EXTRACT_INFO_ARENA_KB = 20;

// Solution types of a pattern result.
enum extract_solution_type : uint32_t { EXTRACT_FOUND_NOTHING = 0, EXTRACT_FOUND_PARSE = 1, EXTRACT_FOUND_WORD = 2 };

struct extract_known_hit {
  uint32_t matched = 0;
  std::string scheme;         // the scheme's name
  uint32_t scheme_position = 0;  // in the definition's list
  int32_t token = -1;
};

struct extract_pattern_result {
  uint32_t pattern = 0;
  uint32_t winner = 0;
  int32_t range_start = 0, range_stop = 0;
  uint32_t type = EXTRACT_FOUND_NOTHING;
  std::vector<parse_solution*> solutions;  // copies in the record's arena (type 1)
  int32_t best = -1;                       // index of the best solution, -1 none
  std::string matched;
};

struct extract_cluster {
  zx_morph_analyzer_info* morph = nullptr;  // owned
  owned_word_list words;                    // the cluster's analysed words
  int32_t parent = -1;
  std::vector<extract_pattern_result> results;  // one per pattern, in pattern order
  uint32_t start = 0, end = 0;                  // chopped positions
  std::string text;

  extract_cluster() = default;
  extract_cluster(const extract_cluster&) = delete;
  extract_cluster& operator=(const extract_cluster&) = delete;
  ~extract_cluster();
};

}  // namespace zx

struct zx_extract_info {
  zx::record_kind<zx::RECORD_EXTRACT> kind;  // first: see run_record.h
  zx::kept_steps<zx::preproc_record> preproc;  // keeps its texts' room when given again
  uint32_t any_matched = 0;
  block_pool* tokens = nullptr;  // of every word list below
  zx::owned_word_list chopped;
  std::vector<zx::extract_known_hit> hits;  // one per chopped word taking part
  std::vector<std::unique_ptr<zx::extract_cluster>> clusters;
  // Clusters of earlier runs, emptied, for the next runs to fill again
  // (a record reused keeps what it holds).
  std::vector<std::unique_ptr<zx::extract_cluster>> spare;
  zx::arena solution_arena;  // blocks made at the first copy

  zx_extract_info() = default;
  zx_extract_info(const zx_extract_info&) = delete;
  zx_extract_info& operator=(const zx_extract_info&) = delete;
};

namespace zx {

// A new empty record.  0 or -1001.
int extract_info_create(zx_extract_info** out);
// Frees the record and all it holds (null is ignored).
void extract_info_free(zx_extract_info* info);
// Empties the record for a new run (its pool and arena blocks stay).
void extract_info_clear(zx_extract_info& info);

// The steps of the run that fill it; 0 or -1001 (or the copy's failure).
int extract_info_preproc_add(zx_extract_info& info, const char* text, int matched);
int extract_info_chopped_set(zx_extract_info& info, const word_list& words);
// A new cluster over chopped words start..end with its text, an empty
// word-analysis record and one empty result per pattern; the parent is the
// earlier cluster that encloses it most tightly.  The run then analyses
// into its record and copies its analysed words in.
int extract_info_cluster_add(zx_extract_info& info, int32_t start, int32_t end, const char* text, size_t patterns,
                             extract_cluster** out);
// Copies of a parse's solutions into the record, best marked.
int extract_info_solutions_set(zx_session_info_& s, zx_extract_info& info, extract_pattern_result& r,
                               const ptr_vector& solutions, const parse_solution* best);

}  // namespace zx
