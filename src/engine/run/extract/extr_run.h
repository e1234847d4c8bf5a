// The extraction run: fills the tokens of an extraction definition's
// datatype from a line of free text.
//
// Known-word schemes give the words they list to their tokens first.  With
// the parser flag, the remaining words form clusters (runs of at most 32
// unassigned words); each cluster is word-analysed, every pattern looks for
// one match in it, the best set of non-overlapping matches is chosen, and
// the words under each match's sought categories go to their tokens.  Words
// of one token are joined with the definition's separator.  A cluster that
// the chosen matches cover only partly is analysed again without the
// covered words.
//
// Limits: the first 128 chopped words take part; a definition of more than
// 32 tokens is refused; a token reference outside the tokens is skipped; a
// pattern without a parser matches nothing.
//
// Analysed words map back to the chopped words through the word analysis's
// kept positions, never as start + i: normalization can drop words.
//
// The best combination is searched by a dynamic programme over span ends
// (matches are contiguous spans) among the maximal sets of disjoint
// matches; scores are 64-bit.
//
// Cost: the work area is fixed and reused; a warm run takes nothing from
// the heap for itself.
//
// A word's analysis depends on the word alone, so a cluster analysed again
// without its covered words takes the other words' category lists from the
// analysis before (when every word of it was there, and no record is
// kept: a record holds each analysis as made).  A span's parse depends only
// on its words' lists and the parser, so the spans a pattern moved on from
// are passed over in the clusters after, which overlap, while the same
// parser parses them and their words' lists are those they had.
//
// Spans that a pattern's grammar cannot derive (a word no terminal of it
// matches, a first or last word that cannot begin or end a derivation, more
// or fewer words than a derivation covers) are not parsed: their parse
// finds nothing, and the trial moves on from them as from any span without
// a solution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/library/grammar/gram_shape.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/extract/extr_defn.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/parse/pars_share.h"
#include "tarvex82.h"

struct zx_session_info_;
struct zx_extract_info;

namespace zx {

struct extraction_pattern;

constexpr int E_EXTRACTION_DEFN_INVALID = -416;
constexpr int E_EXTRACTION_NO_SOUGHT = -1005;
constexpr int E_EXTRACTION_NO_ROOT = -11002;

constexpr size_t EXTRACT_TEXT_MAX = 1024;
constexpr size_t EXTRACT_TEXT_ROOM = 1028;
constexpr int32_t EXTRACT_WORDS_MAX = 128;
constexpr int32_t EXTRACT_CLUSTER_MAX = 32;
constexpr size_t EXTRACT_CHOSEN_MAX = 64;

constexpr uint8_t MASK_COVERED = 64;
constexpr uint8_t MASK_SOUGHT = 128;
constexpr uint8_t MASK_INDEX = 63;

// One match of a cluster: its mask and the pattern that made it.
struct extract_match {
  uint8_t mask[EXTRACT_CLUSTER_MAX] = {0};
  int32_t pattern = -1;
  int32_t first = 0, last = 0;  // the covered span
  int64_t score = 0;
};

// The session's work area of extraction runs.
struct extract_workspace {
  char text[EXTRACT_TEXT_ROOM] = {0};
  regexlib_work rx;
  word_list words{};    // the run's chopped words
  word_list cluster{};  // the current cluster's words, then its analysed words
  ptr_vector solutions{};
  parse_share shared;  // parses kept for the cluster's patterns of one parser
  // Patterns that try alike (same parser, mode and sought categories), and
  // whether a trial of theirs on the cluster found nothing.
  pattern_twins twins;
  // Per group of such patterns (by its first), the spans of chopped words
  // a trial of theirs moved on from without a match (or, in phrase mode,
  // without a parse), with the parser that parsed them: the clusters that
  // follow overlap, and a span whose words have the same lists is parsed
  // alike, so a trial moves on from it again without parsing it.
  // tried[first] bit k: the span of first .. first + k.  Kept for the
  // epoch: a new run, and a word whose lists differ from those it had
  // before in the run, start a new one.
  struct span_memo {
    uint64_t epoch = 0;
    const parser_object* parser = nullptr;
    uint32_t tried[EXTRACT_WORDS_MAX] = {0};
  };
  std::vector<span_memo> memos;  // grown to the patterns, kept
  uint64_t memo_epoch = 0;
  // Per chopped word, what its analysis gave in this run: state 0 none yet,
  // 1 the lists (category id << 32 | likelihood, in order), 2 normalized
  // away.
  uint8_t seen_state[EXTRACT_WORDS_MAX] = {0};
  std::vector<uint64_t> seen_lists[EXTRACT_WORDS_MAX];
  zx_token_ tokens[EXTRACTION_TOKENS_MAX] = {};
  int32_t token_count = 0;
  uint32_t assigned[EXTRACT_WORDS_MAX] = {0};
  int32_t mask_length = 0;
  // The cluster's matches (one per pattern at most), kept as the cluster's
  // match table: one entry per distinct mask.
  std::vector<extract_match> matches;
  std::vector<int32_t> chosen;  // indices into matches
  int64_t best_total = -1;
  std::vector<uint32_t> hit_counts;  // one per pattern
  uint8_t pattern_mask[EXTRACT_CLUSTER_MAX] = {0};
  // Per analysed word: flags (64: covered) and the covering pattern.
  struct word_result {
    uint8_t flags = 0;
    int32_t pattern = -1;
    int32_t token = -1;
  } results[EXTRACT_CLUSTER_MAX];
  int32_t origin[EXTRACT_CLUSTER_MAX] = {0};  // analysed word -> chopped word
  // Chopped word -> its place in the current analysis (-1: not in it).
  int32_t analysed_at[EXTRACT_WORDS_MAX] = {0};
  // Search scratch (sized once to the largest cluster's matches).
  std::vector<int64_t> dp;
  std::vector<int32_t> next;
  // The shapes of the patterns' grammars: a span the shape rules out is
  // not parsed.
  shape_cache shapes;
  // The lists of a cluster analysed again (their entries in the word
  // analysis's arena; emptied when the run lets them go).
  word_categories reused;
  bool skip_spans = true;  // off: every span is parsed (tests compare both)
};

int extract_workspace_create(zx_session_info_& s, void** slot);
void extract_workspace_free(zx_session_info_& s, void* slot);
extract_workspace* extract_workspace_of(zx_session_info_& s);

// The best combination of matches: indices of matches (pairwise disjoint
// spans, maximal: every other match overlaps one of them) with the highest
// total score; ties go to the set whose patterns, in definition order,
// come first (compared as ascending lists of pattern indices).  m: the cluster's word count.  Returns the total
// (-1 and nothing chosen when there are no matches).
int64_t extract_best_combination(const std::vector<extract_match>& matches, int32_t m, std::vector<int32_t>& chosen,
                                 std::vector<int64_t>& dp, std::vector<int32_t>& next);

// The run of definition d over internal text (at most 1024 bytes).  tokens:
// 32 entries filled with keys and internal values; *count the definition's
// token count on success, 0 on failure.  info: when not null, emptied and
// then filled with the run's steps (extr_info.h).  Result: a failure or 0.
int extract_run(zx_session_info_& s, defn_record& d, const char* text, zx_token_* tokens, int32_t* count,
                zx_extract_info* info);

}  // namespace zx
