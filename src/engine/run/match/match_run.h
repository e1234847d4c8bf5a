// The match-code run: an input (or tokens already parsed) into one code per
// sensitivity with a match definition.  Every token's value goes through
// the definition's stages (normalization regexlibs, noise vocabularies,
// standardization schemes, phonetics libraries), each active inside its
// sensitivity range, and is placed into the code at its window for the
// run's level; the code then passes through a fixed scramble.  Inputs the
// embedded parse cannot split get the exact code instead.
//
// How to use: hosts reach the run through the zx_match* exports
// (match_run_api.cpp); schemes keyed by match codes through
// matchcode_run_by_index with convert 0 (the wiring's hook).
//
// Levels: a sensitivity s runs at the first level of 95, 90, ..., 50 that
// is not above it (below 50: level 50).  Codes hold at most 255 code points
// of the definition's code length L; a code buffer holds 4 * L bytes and
// the session encoding's terminator.
//
// Stability: the scramble table and the stage order decide every code; a
// change to either changes codes that hosts keep, so both are frozen by
// golden tests.
//
// Nesting: a scheme keyed by match codes, applied inside a run, starts a run
// of its own on the same session.  Each run takes the next frame of the
// work area (MATCH_FRAMES deep), so the outer run's tokens stay as they
// were; deeper nesting gives -7000.  Runs inside runs spend the call's
// keyed runs (call_budget.h); once they are spent such a run gives
// W_KEYED_RUNS_SPENT (reported once a call) and its lookup finds nothing.
//
// Memory: frame 0 is made with the session, deeper frames on first use; a
// warm run without a record takes nothing from the heap.  A record given is
// emptied first and then filled (its texts allocate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/library/regexlib/regx.h"
#include "engine/run/chop/chop_run.h"
#include "tarvex82.h"

struct zx_session_info_;
struct zx_match_info_;

namespace zx {

struct defn_record;

constexpr size_t MATCH_TEXT_MAX = 1024;      // bytes of an input or a value
constexpr size_t MATCH_TEXT_ROOM = 1025;     // a buffer for one
constexpr size_t MATCH_SLOTS = 256;          // code points a code is built in
constexpr size_t MATCH_SCRAMBLE_SIZE = 384;  // code points the scramble moves
constexpr int32_t MATCH_FRAMES = 3;          // nesting depth of runs
constexpr int32_t MATCH_NOISE_WORDS = 64;    // words a noise vocabulary looks at
constexpr int32_t MATCH_WHITESPACE_CHOPPER = -2;
constexpr int32_t MATCH_NO_SLOT = -1;

enum match_run_message : int {
  MSG_MATCH_PREPROCESS = 130,  // definition name
  MSG_MATCH_NESTING = 137,     // definition name, depth
  MSG_MATCH_KEYED_RUNS = 141,  // definition name, keyed runs of a call
};

// The fixed scramble: entry c is the code point that takes the place of c.
extern const int32_t match_scramble_table[MATCH_SCRAMBLE_SIZE];

// One run's buffers.
struct match_frame {
  zx_token_ parse_tokens[ZX_TOKENS_MAX];  // the embedded parse's output
  zx_token_ match_tokens[ZX_TOKENS_MAX];  // entry t: definition token t's value
  char input[MATCH_TEXT_ROOM];
  char work[2][MATCH_TEXT_ROOM];          // a value's stages, alternately
  char pre_noise[MATCH_TEXT_ROOM];
  char stage_out[MATCH_TEXT_ROOM];        // a scheme's first output
  char code[MATCH_TEXT_ROOM];             // the code being written out
  int32_t slots[MATCH_SLOTS];
  // The scrambled filler of the last code length asked for (filler_len
  // bytes of filler before scrambling; SIZE_MAX: none made yet).
  char filler[MATCH_TEXT_ROOM];
  size_t filler_len = SIZE_MAX;
  regexlib_work rx;
  // The noise stage's chop, by place: its words are read in the value itself.
  chop_places noise_places;
  char noise_word[MATCH_TEXT_ROOM];
  // A run at several sensitivities: token t's final value for the set of
  // stage entries in range (stage_sets[t], STAGE_SET_NONE when not yet
  // known), so levels that run the same entries share one pass through the
  // stages.  Made on the first such run without a record; kept.
  std::unique_ptr<char[]> stage_values;
  uint64_t stage_sets[ZX_TOKENS_MAX] = {};
};
constexpr uint64_t STAGE_SET_NONE = ~0ull;

// The session's match work area (SP_MATCH_WS).
struct match_workspace {
  std::unique_ptr<match_frame> frames[MATCH_FRAMES];
  int32_t depth = 0;  // frames taken
};

// ---- the work area ----
int match_workspace_create(zx_session_info_& s, void** slot);
void match_workspace_free(zx_session_info_& s, void* slot);
match_workspace* match_workspace_of(zx_session_info_& s);

// ---- the steps ----

// The level index (0..9) a sensitivity runs at.
size_t sens_level_index(uint32_t sensitivity);
// Token window {start, end} of the level turned into 0-based slots; either
// is MATCH_NO_SLOT for a position of 0 or above 256, both when the start is
// above the end (low 16 bits compared).
void sens_level_positions_get(int32_t start, int32_t end, int32_t* first, int32_t* last);

// Scrambles internal text in place (size: the buffer's bytes): code points
// below 384 through the table, others as they are; the result is cut at
// the first code point that does not fit 1024 bytes.  A null text does nothing.
void matchcode_scramble(char* text, size_t size);

// Given tokens (count of them, keys -1 and outside 0..31 skipped, a later
// token with a key replacing an earlier one) into out: entry t gets the key
// of definition token t and the value of the given token with that key, or
// key -1 and an empty value.  Entries past the definition's tokens are emptied.
void defn_tokens_map_by_key(const zx_token_* tokens, int32_t count, const defn_record& d, zx_token_* out);

// The exact code of input: upper-cased, white space dropped, at most n code
// points (n above 256: 256; 0: -7000) within 4 * n bytes, padded with
// blanks to n unless no_pad, scrambled, into out (MATCH_TEXT_ROOM bytes).
int matchcode_exact_build(zx_session_info_* s, int32_t n, const char* input, char* out, bool no_pad);

// ---- the runs ----

// Where a run's codes go: n buffers, each taking at most limit bytes and a
// terminator; convert 1 writes host text in the session encoding, 0
// internal text.
struct match_codes_out {
  char* const* codes;
  size_t limit;
  int convert;
};

// The run of an unparsed input by definition index in the current locale:
// input is host text (convert 1) or internal text (0), at most 1024 bytes;
// limit 0 takes the definition's 4 * L.  Statuses: a failure; else the
// input's conversion warning, the codes' conversion warning, 201 (no parse:
// the exact code) or 202 (parse abandoned without a solution: the exact code
// when the parse gives no no-solution tokens), in that order; else 0.
int matchcode_run_by_index(zx_session_info_& s, int32_t index, const uint32_t* sens, int32_t n, const char* input,
                           int convert, char* const* codes, size_t limit, zx_match_info_* info);
// The same with tokens parsed already (count of them, values host text).
int matchcode_parsed_run_by_index(zx_session_info_& s, int32_t index, const uint32_t* sens, int32_t n,
                                  const zx_token_* tokens, int32_t count, char* const* codes, zx_match_info_* info);

}  // namespace zx
