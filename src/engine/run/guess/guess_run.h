// Locale-guess runs: which of several loaded locales a text belongs to.
// Each candidate locale is scored with its own definition of the same name
// (inherited ones included), in that locale, from three pieces of evidence:
//   L, the score of the definition's language-guess definition;
//   R, the known-pattern regexlibs: the bytes each covers over the text's
//     length times its likelihood's weight, averaged, times 1000, at most
//     1000 (no lower bound);
//   P, with word analysis on, the guess patterns: for each pattern in order,
//     1000 x (words it newly covers / all analysed words) x its weight,
//     at most 1000; only the first 32 words are looked at, and a matching
//     pattern with its stop flag ends the list.  A definition with patterns
//     none of which matched a word scores 0.
// The score is 1000 x (1 - (1 - l)(1 - r)(1 - p)), l = L / 1000 and so on,
// at least 0, truncated.  The best score above 0 that reaches the
// candidate's minimum wins; ties keep the earlier candidate.  With the
// definition's forced choice and every candidate holding the definition,
// no winner means the last candidate code with score 0.
//
// The chosen code is the candidate's own code, even when its definition is
// inherited from a parent.  The session's current locale is restored on
// every exit.  Runs of one session must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/pool.h"
#include "engine/defn/defn.h"

struct zx_session_info_;
// The result record; null everywhere until it is filled by a run.
struct zx_guess_info;

namespace zx {

constexpr size_t GUESS_TEXT_MAX = 1024;     // internal bytes of a run's text
constexpr size_t GUESS_COVERED_WORDS = 32;  // words the patterns look at

// Weights by stored value; a value outside its table weighs as "Medium".
double guess_known_weight(uint32_t likelihood);
double guess_pattern_weight(uint32_t likelihood);
// 1000 x c from L, R and P (each 0..1000, P may be negative); c at or below
// 0 gives 0.  The score is this truncated toward zero.
double guess_score_combine(double l, double r, double p);

// The session's work area: the kept candidates, the solutions of a guess
// pattern's parse and the covered flags.
struct guess_workspace {
  std::vector<int32_t> codes;
  std::vector<defn_record*> defns;
  std::vector<uint32_t> minimums;
  size_t capacity = 0;
  ptr_vector solutions{};
  uint8_t covered[GUESS_COVERED_WORDS] = {0};
};

int guess_workspace_create(zx_session_info_& s, void** slot);
void guess_workspace_free(zx_session_info_& s, void* slot);

// The run.  r: the definition found in the current locale (its name picks
// the candidates' definitions, its forced-choice flag applies); text:
// internal UTF-8 (at most GUESS_TEXT_MAX bytes); minimums: one per code or
// null.  *chosen is the chosen code or -1, *best its score (0..1000).
// Negative codes only.  info must be null until the record is built.
int guess_locale_run(zx_session_info_& s, const defn_record& r, const char* text, const int32_t* codes,
                     const uint32_t* minimums, int32_t count, int32_t* chosen, int32_t* best, zx_guess_info* info);

}  // namespace zx
