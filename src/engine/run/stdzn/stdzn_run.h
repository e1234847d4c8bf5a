// The standardization run: an input (or tokens already parsed) into its
// standard form with a standardization definition.  The embedded parse
// definition splits the input into tokens; each token is trimmed,
// upper-cased when its case asks for it, normalized by its regexlibs,
// standardized by its schemes and cased, and the tokens are joined again
// behind their separators.  An input the parse cannot split (201, 202), or
// any input of a definition without a parse definition, goes through as one
// value; after a failed parse it comes back whole, cased only when every
// token stores the same case.
//
// How to use: hosts reach the run through the zx_standardize* exports and
// read its trace from a zx_stand_info_ record (stdzn_run_api.cpp).
//
// Statuses of a run: a failure; else the input conversion's warning; else a
// positive parse status (201, 202); else 251 when the standard form equals
// the input byte for byte (never for parsed input); else the output
// conversion's warning; else 0.  The same with and without a record.
//
// Memory: the work area's buffers are made on the first run, so an idle
// session keeps only a small head; warm, a run without a record takes
// nothing from the heap.  A record given is emptied first and then filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/library/regexlib/regx.h"
#include "engine/run/scheme/sch_apply.h"
#include "engine/run/stdzn/stdzn_info.h"
#include "tarvex82.h"

struct zx_session_info_;

namespace zx {

struct defn_record;

constexpr size_t STDZN_TEXT_MAX = 1024;   // bytes of an input, a value or the output
constexpr size_t STDZN_TEXT_ROOM = 1025;  // a buffer for one

// One run's buffers.
struct stdzn_buffers {
  zx_token_ parse_tokens[ZX_TOKENS_MAX];  // the embedded parse's output
  zx_token_ tokens[ZX_TOKENS_MAX];        // entry t: definition token t's value
  char input[STDZN_TEXT_ROOM];
  char joined[STDZN_TEXT_ROOM];
  char standard[STDZN_TEXT_ROOM];
  char work[STDZN_TEXT_ROOM];             // a stage's output
  regexlib_work rx;
};

// The session's standardization work area (SP_STDZN_WS).
struct stdzn_workspace {
  std::unique_ptr<stdzn_buffers> buffers;  // made on the first run
  scheme_output_stack schemes;             // the schemes' result arrays
};

int stdzn_workspace_create(zx_session_info_& s, void** slot);
void stdzn_workspace_free(zx_session_info_& s, void* slot);
// The work area's buffers, made when first asked for; null when memory runs
// out or the session has no work area.
stdzn_buffers* stdzn_buffers_get(zx_session_info_& s);

// ---- the steps ----

// The per-token steps over entries 0..T-1 of b.tokens (T: d's token count,
// at most 32), each value replaced by its standard form.  A record given
// gets its token lists made for T tokens and every step's value.
int stdzn_tokens_run(zx_session_info_& s, stdzn_buffers& b, const defn_record& d, stand_info_body* info);

// Joins the values of entries 0..count-1 (entry j belongs to definition
// token j) into out (STDZN_TEXT_ROOM bytes): an empty value adds nothing,
// not even its separator; a later value goes behind its token's separator
// when its use-separator flag is set (an empty separator counts as one
// blank) and is glued on otherwise.  The output stops before a separator
// that would reach 1024 bytes, and a value is cut at a character boundary
// so that the output stays within 1024 bytes.  A record given keeps the
// joined text.
void stdzn_tokens_join(const zx_token_* entries, int32_t count, const defn_record& d, char* out,
                       stand_info_body* info = nullptr);

// The standard form of an input the parse could not split: a copy of input
// (internal text) cased by the tokens' stored case when every token of d
// stores the same one (0 copies); with a case definition when all tokens
// store the same index, else the definition's (looked up in d's owning
// locale).  No tokens or differing cases: a copy.  out holds
// STDZN_TEXT_ROOM bytes; a null argument gives -7000; a stored case outside
// the table leaves out empty.
int stdzn_whole_input_case(zx_session_info_& s, const char* input, char* out, const defn_record* d);

// ---- the runs ----

// Standardizes input (internal text) with d into out (STDZN_TEXT_ROOM
// bytes): -413 for a definition that is not valid, the parse run's,
// case-definition lookups' and casing's failures; else the parse status
// (201, 202), 251 for an output equal to the input, or 0.
int stdzn_run(zx_session_info_& s, const char* input, char* out, stdzn_buffers& b, zx_stand_info_* info,
              const defn_record& d);

// The run by definition index in the current locale (-1117 when there is
// none there): input is host text (convert 1) or internal text (0), at most
// 1024 bytes; output a 1028-byte buffer, emptied first.
int stdzn_run_by_index(zx_session_info_& s, int32_t index, const char* input, char* output, int convert,
                       zx_stand_info_* info);

// Tokens parsed already (count of them, at most 32, values host text; more
// give -7000): -1117, -413, -4002 when the definition takes no parsed
// input; the conversions' warnings, never 251.
int stdzn_parsed_run_by_index(zx_session_info_& s, int32_t index, const zx_token_* tokens, int32_t count,
                              char* output, zx_stand_info_* info);

}  // namespace zx
