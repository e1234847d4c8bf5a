// The standardization run's pieces built so far: the session's work area
// and the joining of the per-token values into the standard form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex82.h"

struct zx_session_info_;

namespace zx {

struct defn_record;

constexpr size_t STDZN_TEXT_MAX = 1024;   // bytes of an input, a value or the output
constexpr size_t STDZN_TEXT_ROOM = 1025;  // a buffer for one

// The session's standardization work area (SP_STDZN_WS).
struct stdzn_workspace {
  zx_token_ parse_tokens[ZX_TOKENS_MAX];  // the embedded parse's output
  zx_token_ tokens[ZX_TOKENS_MAX];        // entry t: definition token t's value
};

int stdzn_workspace_create(zx_session_info_& s, void** slot);
void stdzn_workspace_free(zx_session_info_& s, void* slot);

// Joins the values of entries 0..count-1 (entry j belongs to definition
// token j) into out (STDZN_TEXT_ROOM bytes): an empty value adds nothing,
// not even its separator; a later value goes behind its token's separator
// when its use-separator flag is set (an empty separator counts as one
// blank) and is glued on otherwise.  The output stops before a separator
// that would reach 1024 bytes, and a value is cut at a character boundary
// so that the output stays within 1024 bytes.
void stdzn_tokens_join(const zx_token_* entries, int32_t count, const defn_record& d, char* out);

// The standard form of an input the parse could not split: a copy of input
// (internal text) cased by the tokens' stored case when every token of d
// stores the same one (0 copies); with a case definition when all tokens
// store the same index, else the definition's (looked up in d's owning
// locale).  No tokens or differing cases: a copy.  out holds
// STDZN_TEXT_ROOM bytes; a null argument gives -7000; a stored case outside
// the table leaves out empty.
int stdzn_whole_input_case(zx_session_info_& s, const char* input, char* out, const defn_record* d);

}  // namespace zx
