// Vocabularies in the loaded knowledge base, for the units that use them
// (definitions, chopping rules, word analysis): find, load and release by
// slot index.
#pragma once

#include "engine/vocb.h"

struct zx_session_info_;

namespace zx {

// The vocabulary in slot index: -7000 without out, -101 without session,
// -2001 for an index outside the table or a free slot (no message).
int vocab_get_by_index(zx_session_info_* s, int index, vocabulary** out);
// Uses of slot index (0 for a free slot or a bad index).
int vocab_use_count(zx_session_info_* s, int index);
// A loaded vocabulary whose name equals name up to the first "." gains a use
// (102); else it is read from its vault file into a slot (0); a failed load
// leaves no slot in use.
int vocab_load_by_name(zx_session_info_* s, const char* name, int* index);
// The loaded vocabulary of that name without a new use, else loaded;
// -1131 (message 1404) when it cannot be loaded.
int vocab_index_get_or_load(zx_session_info_* s, const char* name, int* index);
// Drops one use; the last frees the slot for reuse.
int vocab_release(zx_session_info_* s, int index);
// A new empty vocabulary with one use.
int vocab_new(zx_session_info_* s, int* index);

}  // namespace zx
