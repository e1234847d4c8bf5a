// A definition's settings per token of its datatype: name and key, regexlibs
// and schemes with sensitivity ranges, automatic uppercasing; the generic
// token operations that the kinds' exports wrap, and the token containers
// ("Token", or "Parse Substring" for gender analysis) of a definition file.
//
// Operations take the session, the kind and the definition's index in the
// current locale first (a _by_locale / _in_locale variant names the loaded
// locale instead).  Output pointers are checked (-7000) and cleared first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/defn/defn.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

constexpr size_t TOKEN_NAMES_MAX = 32;  // defn_token_names_get hands out at most this many

enum token_message : int {
  MSG_TOKEN_NAME = 86,         // empty name / no token of that name
  MSG_TOKEN_NOT_IN_DATATYPE = 87,
  MSG_TOKEN_REGEXLIB_ROW = 88,
  MSG_TOKEN_SCHEME_ROW = 89,
  MSG_TOKEN_INDEX = 194,
};


int defn_token_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out);
int defn_token_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index, int32_t* out);
int defn_token_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token** out);
int defn_token_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out_position);
int defn_token_delete(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position);
// Takes the token out with its settings and library uses into *out (an
// empty token), later tokens moving down as with a delete; put back inserts
// it at position (0 to the count) again, leaving kept empty.  A failed put
// back leaves kept as it was.
int defn_token_set_aside(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token* out);
int defn_token_put_back(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, defn_token& kept);
// New token p is old token order[p]; order (count entries) must be a
// permutation of the positions, else -7000 and nothing changes.
int defn_token_rearrange(zx_session_info_* s, uint32_t kind, int32_t index, const int32_t* order, int32_t count);

// name: 320 bytes plus terminator.
int defn_token_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int flags, char* name);
int defn_token_name_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index, int32_t position,
                                  int flags, char* name);
// The names of the first 32 tokens of the named definition into names[0..31]
// (each 320 bytes plus terminator, emptied first); *count the number given.
int defn_token_names_get(zx_session_info_* s, uint32_t kind, const char* defn_name, int flags, char* const* names,
                         int32_t* count);
int defn_token_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                        int flags);
int defn_token_key_get_by_name(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags,
                               int32_t* key);
int defn_token_key_get_by_name_in_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index,
                                         const char* name, int flags, int32_t* key);

int defn_token_auto_uppercase_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* flag);
int defn_token_auto_uppercase_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t flag);

int defn_token_regexlib_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* out);
int defn_token_regexlib_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                            uint32_t high, uint32_t low, int flags);
int defn_token_regexlibs_clear(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position);
// name: 4096 bytes plus terminator.
int defn_token_regexlib_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                                 int flags, char* name);
int defn_token_regexlib_name_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                                 int flags, const char* name);
int defn_token_regexlib_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t lib,
                            const char* name, uint32_t high, uint32_t low, int flags);

int defn_token_scheme_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t* out);
int defn_token_scheme_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, const char* name,
                          uint32_t options, uint32_t flag_word, uint32_t high, uint32_t low, int flags);
int defn_token_schemes_clear(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position);
// name: 4096 bytes plus terminator; options: the loaded scheme's options word.
int defn_token_scheme_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t sch,
                               int flags, char* name, uint32_t* options);
// A flag word of -1, or both high and low -1, leave those as they are.
int defn_token_scheme_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t position, int32_t sch,
                               const char* name, uint32_t options, uint32_t flag_word, uint32_t high, uint32_t low,
                               int flags);

// ---- on records (reading, writing, kinds' own code) ----

// Names a token of r (internal text): the rules of naming, key from the
// definition's datatype in the owning locale.
int defn_token_name_apply(zx_session_info_& s, defn_record& r, defn_token& t, const char* name);
// Every token of r as an embedded include named "Token".
int defn_tokens_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);
// Every include "Token" / "Parse Substring" of the container into a new
// token of r, each status noted on r; then the kind's post-load check.  The
// first token's problem (non-zero) when the check passes, so that the caller
// notes it too.
int defn_tokens_read(zx_session_info_& s, const zx_xml_file& container, defn_record& r);
int defn_token_read(zx_session_info_& s, defn_record& r, zx_xml_file& token_container, defn_token& t);

}  // namespace zx
