// Grammar slots of the loaded knowledge base: what parse, identification,
// extraction and locale-guess definitions and the parsers call.
#pragma once

#include <cstdint>

#include "engine/library/grammar/gram.h"
#include "engine/locale/zem_kinds.h"

struct zx_session_info_;
struct zx_lock;

namespace zx {

// Returned by grammar_load_by_name when the grammar was loaded already.
constexpr int W_GRAMMAR_LOADED = grammar_kind::already_loaded;
// A grammar that could not be found or loaded by name.
constexpr int E_GRAMMAR_NOT_LOADED = library_rows[static_cast<int>(library_kind::grammar)].not_loaded;

using grammar_slot = slot_table<grammar_kind>::slot;

// The slot of an index: -7000 without out, -101 without a session, -2001
// when the index is not below the slot count.  A released slot holds no grammar.
int grammar_slot_get(zx_session_info_* s, int32_t index, grammar_slot** out);
// Gives one use back; the last frees the grammar and empties the slot.
void grammar_slot_release(zx_session_info_* s, grammar_slot* slot);
// A new empty grammar named name in the first free slot (or a new one), use count 1.
int grammar_slot_create(zx_session_info_* s, const char* name, int32_t* index);
// The loaded grammar of that name (library_names_agree) with one more use
// and 103, or the grammar read from the file (a bare name): 0, or the
// reading's failure with no slot kept and index -1.
int grammar_load_by_name(zx_session_info_* s, const char* name, int32_t* index);

// The parsers' hook (lib_parts.cpp), called after an edit of grammar slot
// index through the exports (before: the grammar's edit count before it):
// what was made from the grammar as it was then is made again, all or
// none.  0, or the status that refuses the edit (recorded): the caller
// then takes the edit back and calls again with stamp_only, which marks
// what was made as made for the grammar as it is now (also after an edit
// that changes nothing made from it).
int grammar_made_renew(zx_session_info_* s, int32_t index, uint32_t before, bool stamp_only);

}  // namespace zx
