// The gender-analysis run: a name (or its parsed tokens) into one gender
// value of at most 4 bytes.  The embedded parse definition splits the name;
// each gender token takes the value of the parsed token of its name, which is
// chopped into words; every word is upper-cased (when the token says so),
// trimmed and normalized, then votes through the categories the
// definition's vocabularies give it (each category that one of the token's
// substring categories names adds a vote for that entry's value) or, when no
// vocabulary voted, through the token's match regexlibs matching the word as
// chopped.  The value with the strictly highest count wins; a tie leaves the
// default.  After a token with its stop flag the run ends when the votes so
// far already decide.
//
// Votes count per first byte of a value (256 counters in the work area), so
// values sharing a first byte always tie.
//
// Defaults: an empty name and a name the embedded parse could not parse (201,
// 202) give the first value flagged default; a parsed name whose votes do
// not decide gives the last one flagged.
//
// Statuses: -409 definition not valid, -1107 no embedded parse definition,
// -7000 more than 32 tokens, the parse's negative statuses, chopping,
// vocabulary and regexlib failures (-1001 among them; never turned into a
// gender), -1001 when the result record cannot grow.  Otherwise 0 or the
// first positive conversion warning.
//
// A result record given to a run is emptied first, so it always describes
// the last run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/chop/chop_run.h"
#include "tarvex82.h"
#include "engine/run/run_record.h"

struct zx_session_info_;

// The result record: every word, normalization, vote and score of one run.
struct zx_gender_info {
  zx::record_kind<zx::RECORD_GENDER> kind;  // first: see run_record.h
  int32_t stopped_early = 0;
  int32_t parse_failed = 0;
  struct named {
    std::string name, value;
  };
  struct vote_hit {
    std::string word, normalized, fuzzy, value;
  };
  struct norm_step {
    std::string text;
    int32_t matched = 0;
  };
  struct category_hit {
    int32_t vocab = 0;  // position among the definition's vocabularies
    std::string category, value;
  };
  struct fuzzy_match {
    int32_t vocab = 0;
    std::string word;
  };
  struct word_info {
    std::string word, upper;
    std::vector<norm_step> norms;        // one per normalization regexlib
    std::vector<category_hit> categories;
    std::vector<fuzzy_match> fuzzy;
    std::vector<std::string> regexlib_values;  // one per match regexlib, "" when it did not match
  };
  struct token_info {
    std::vector<word_info> words;
    int32_t norm_count = 0;
    int32_t any_norm_matched = 0;
    int32_t vocab_count = 0;
    int32_t regexlib_count = 0;
    int32_t regexlibs_skipped = 0;
  };
  std::vector<named> parse_tokens;
  std::vector<named> mappings;
  std::vector<vote_hit> hits;
  std::vector<token_info> tokens;  // one per gender token
  std::vector<int32_t> scores;     // one per gender value
};

namespace zx {

struct defn_record;

constexpr size_t GENDER_TEXT_MAX = 1024;  // a name, a token value, a word
constexpr size_t GENDER_OUT_MAX = 4;      // bytes of the result

// The session's gender work area.
struct gender_workspace {
  zx_token_ tokens[ZX_TOKENS_MAX];  // the embedded parse's output
  int32_t votes[256];               // by first byte of a value
  zx_token_ local[ZX_TOKENS_MAX];   // the tokens a run works on
  char word[GENDER_TEXT_MAX + 1];
  char chopped[CHOP_MARKS];
  regexlib_work rx;
  vocab_hit hit;
  word_list words{};
};

int gender_workspace_create(zx_session_info_& s, void** slot);
void gender_workspace_free(zx_session_info_& s, void* slot);
gender_workspace* gender_workspace_of(zx_session_info_& s);

// The run over tokens (count of them, keys as the parse gives them) with
// definition d; with convert, token values are taken from the session
// encoding and the result is written into it, else both are internal text.
// out holds GENDER_OUT_MAX bytes and the encoding's terminator.
int gender_run(zx_session_info_& s, gender_workspace& ws, const zx_token_* tokens, int32_t count, defn_record& d,
               bool convert, char* out, zx_gender_info* info);

// Unparsed input (internal text) with the definition at index of the
// current locale: the result as internal text into out (GENDER_OUT_MAX + 1).
int gender_run_by_index(zx_session_info_& s, int32_t index, const char* input, char* out, zx_gender_info* info);
// Parsed input: tokens in the session encoding, the result into it.
int gender_parsed_run_by_index(zx_session_info_& s, int32_t index, const zx_token_* tokens, int32_t count,
                               char* out, zx_gender_info* info);

// Empties a record to what a new one holds.
void gender_info_clear(zx_gender_info& info);

}  // namespace zx
