// The parse run: one input string into the tokens of a parse definition's
// datatype.  The text is preprocessed, chopped, its words categorised and
// parsed with the definition's composite parser; the best solution gives
// each token the words of its categories.  Without a usable solution the
// words are handed out by the no-solution pass (category likelihoods) or in
// equal slices.  Match codes, standardization and gender run this first,
// with token arrays of their own.
//
// Token arrays: exactly ZX_TOKENS_MAX slots; after a run slots 0..T-1 (T the
// definition's token count) hold keys 0..T-1 with their values, at most
// 1024 bytes each (a longer value is cut at a character boundary).
//
// Statuses of parse_run: a failure (negative) wins; else 202 when the parser
// gave up at its resource limit, 201 when it found no solution (the tokens
// are filled by the fallbacks in both cases); else 0.
//
// Words: at most 128 words of an input take part (word analysis cuts the
// list); the fallbacks count the words that took part.
//
// Memory: the run works in the session's parse work area, the chop and
// word-analysis work areas and the parse arenas; a warm session runs without
// heap allocation.  The chart parse may be answered from the session's kept
// answers (chart_parse_kept, pars_chart.h): batches repeat a few dozen shapes
// of category lists.  Every exit, failures included, gives back the word list,
// the category lists and the solutions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/pool.h"
#include "engine/core/status.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "tarvex82.h"

struct zx_session_info_;
struct zx_parse_info;
struct parse_solution;

namespace zx {

struct defn_record;

constexpr size_t PARSE_TEXT_MAX = 1024;     // input bytes a run takes
constexpr size_t PARSE_TEXT_ROOM = 1028;    // its internal buffer
constexpr size_t TOKEN_VALUE_MAX = 1024;    // bytes of a token value
constexpr int32_t TOKEN_KEY_EMPTY = -1;
constexpr int32_t NOSOL_LIKELIHOODS[] = {90, 70, 50, 30, 10};

// The session's parse work area.
struct parse_workspace {
  zx_token_ tokens[ZX_TOKENS_MAX];  // the exports' output
  ptr_vector solutions{};           // the last run's (released at its end)
  // The no-solution pass: which words are given out, and per token which
  // words it took (by word position).
  uint8_t assigned[MORPH_WORDS_MAX];
  uint8_t taken[ZX_TOKENS_MAX][MORPH_WORDS_MAX];
  // Per token and no-solution category, the words it took in this run (kept
  // here, not in the shared definition, so clones may run it at once).
  std::vector<int32_t> nosol_taken;
  // The text as it goes through preprocessing, and the regexlib buffers.
  char text[PARSE_TEXT_ROOM];
  regexlib_work rx;
  word_list words{};
  // Whether the last run found a solution (a run abandoned at the resource
  // limit may or may not have).
  bool solved = false;
};

// Session part hooks (the parse kind's row of defn_kinds.cpp).
int parse_workspace_create(zx_session_info_& s, void** slot);
void parse_workspace_free(zx_session_info_& s, void* slot);
parse_workspace* parse_workspace_of(zx_session_info_& s);

// Empties an array of ZX_TOKENS_MAX tokens: keys -1, values empty.
void tokens_reset(zx_token_* tokens);

// Parses internal text (at most 1024 bytes are taken) with the parse
// definition d into tokens (ZX_TOKENS_MAX slots); *count becomes d's token
// count.  -408 for a definition that is not valid, -404 without grammar, -405
// without vocabulary (tokens untouched then); the binding's, chopping's, word
// analysis' and parser's failures; -1001.  A record given (pars_info.h) is
// emptied first and then takes every step of the run; without one nothing
// is recorded or allocated for it.
int parse_run(zx_session_info_& s, defn_record& d, const char* text, zx_token_* tokens, int32_t* count,
              zx_parse_info* info);

// The steps, for the tests and the result records.
// Tokens from a solution: every slot gets its position as key and an empty
// value; each token of d, in order, takes the text of the first node of each
// of its categories (words with the separators between them), one space
// between two texts.
int parse_solution_to_tokens(zx_session_info_& s, const defn_record& d, const parse_solution& sol,
                             const word_list& words, zx_token_* tokens);
// Equal slices: token i takes words i*c .. (i+1)*c-1 with c = n / T + 1.
// -1 for a definition without tokens.
int parse_equal_slices(const defn_record& d, const word_list& words, zx_token_* tokens);
// The no-solution pass over the first min(n, 128) words and their category
// lists.
int parse_nosol_assign(zx_session_info_& s, defn_record& d, const word_list& words, const word_categories& cats,
                       parse_workspace& ws, zx_token_* tokens);

}  // namespace zx
