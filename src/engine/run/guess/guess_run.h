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
//
// Cost: without a record a warm run takes nothing from the heap beyond what
// the language-guess, chop, word-analysis and parse runs it makes take.  A
// record given again keeps its candidates and their language-guess and
// word-analysis records and fills them in place; what its word analyses
// copy and the solution copies still take heap.
//
// The record keeps, per candidate that holds the definition, every step:
// the language-guess record, the chopped words, the word-analysis record,
// each known-pattern regexlib's result, each evaluated guess pattern's result
// with the phrases it covered (type 1: parsed, with standalone copies of all
// the parse's solutions, best first; type 2: single words found by category;
// 0: nothing covered), and the scores.  It owns all of it: the words in one
// token pool, the solution copies in one arena, so it outlives the session's
// next run and an unload of the definition.  A record given to a second run
// is emptied first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/pool.h"
#include "engine/defn/defn.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/lang/lang_run.h"
#include "engine/run/morph/morph_info.h"
#include "engine/run/run_record.h"

struct zx_session_info_;
struct zx_lang_info;
struct parse_solution;
struct zx_guess_info;

namespace zx {

constexpr size_t GUESS_TEXT_MAX = 1024;     // internal bytes of a run's text
constexpr size_t GUESS_COVERED_WORDS = 32;  // words the patterns look at
constexpr size_t GUESS_INFO_ARENA_KB = 20;   // blocks of a record's solution copies
// A solution accessor on a pattern result that holds no parsed phrases.
constexpr int E_GUESS_NOT_PARSED = -7001;
enum : uint32_t { GUESS_PHRASES_NONE = 0, GUESS_PHRASES_PARSED = 1, GUESS_PHRASES_WORDS = 2 };

// Weights by stored value; a value outside its table weighs as "Medium".
double guess_known_weight(uint32_t likelihood);
double guess_pattern_weight(uint32_t likelihood);
// 1000 x c from L, R and P (each 0..1000, P may be negative); c at or below
// 0 gives 0.  The score is this truncated toward zero.
double guess_score_combine(double l, double r, double p);

// The session's work area: the kept candidates, the solutions of a guess
// pattern's parse and the covered flags.
// Candidates the work area keeps room for between runs.
constexpr size_t GUESS_CANDIDATES_KEPT = 64;

struct guess_workspace {
  std::vector<int32_t> codes;
  std::vector<defn_record*> defns;
  std::vector<locale_record*> owners;  // whose table holds each definition (null: not known yet)
  std::vector<uint32_t> minimums;
  size_t capacity = 0;
  ptr_vector solutions{};
  uint8_t covered[GUESS_COVERED_WORDS] = {0};
  regexlib_work rx;  // the known-pattern regexlibs' matching
};

int guess_workspace_create(zx_session_info_& s, void** slot);
void guess_workspace_free(zx_session_info_& s, void* slot);

// The run.  r: the definition found in the current locale (its name picks
// the candidates' definitions, its forced-choice flag applies); text:
// internal UTF-8 (at most GUESS_TEXT_MAX bytes); minimums: one per code or
// null.  *chosen is the chosen code or -1, *best its score (0..1000).
// A record given is emptied, then filled.  Negative codes only.
int guess_locale_run(zx_session_info_& s, const defn_record& r, const char* text, const int32_t* codes,
                     const uint32_t* minimums, int32_t count, int32_t* chosen, int32_t* best, zx_guess_info* info);

}  // namespace zx

// The result record (zx_guess_info in the public header).
struct zx_guess_info {
  zx::record_kind<zx::RECORD_GUESS> kind;  // first: see run_record.h
  struct known_result {
    std::string regexlib;
    uint32_t likelihood = 0;
    uint32_t covered = 0;  // bytes
    double score = 0.0;    // the term times 1000
  };
  struct phrase {
    std::string text;
    std::vector<parse_solution*> solutions;  // copies in the record's arena, best first
  };
  struct pattern_result {
    uint32_t type = zx::GUESS_PHRASES_NONE;
    double score = 0.0;
    uint32_t matched = 0;  // words matched by this and earlier patterns
    uint32_t stop = 0;     // its stop flag ended the evaluation
    zx::kept_list<phrase> phrases;
  };
  struct candidate {
    int32_t code = 0;  // set once its score is complete
    zx_lang_info* lang = nullptr;
    zx_morph_analyzer_info* morph = nullptr;
    zx::kept_list<known_result> known;
    zx::owned_word_list chopped;
    zx::kept_list<pattern_result> patterns;
    double lang_score = 0.0;
    double known_score = 0.0;
    double vocab_score = 0.0;  // always 0
    double pattern_score = 0.0;
    double score = 0.0;  // before truncation
    uint32_t discarded = 0;

    candidate() = default;
    candidate(const candidate&) = delete;
    candidate& operator=(const candidate&) = delete;
    ~candidate();
    // Empty again for another run (its solution copies freed, its words
    // back in the pool); its lists keep their room.  Its language-guess and
    // word-analysis records are taken out before.
    void reset();
  };

  zx_guess_info() = default;
  zx_guess_info(const zx_guess_info&) = delete;
  zx_guess_info& operator=(const zx_guess_info&) = delete;
  ~zx_guess_info();
  // Empty again (the pool and the arena's blocks stay for the next run).
  void clear();

  // In the caller's order, those holding the definition.  Emptied entries
  // stay for the next run (as many as a run usually has candidates), and so
  // do their language-guess and word-analysis records, filled again in place.
  zx::kept_list<candidate, std::deque<candidate>> candidates;
  std::vector<zx_lang_info*> spare_lang;
  std::vector<zx_morph_analyzer_info*> spare_morph;
  block_pool* tokens = nullptr;      // of the chopped words
  zx::arena solution_arena;          // the copies' memory; blocks made at the first copy
};
