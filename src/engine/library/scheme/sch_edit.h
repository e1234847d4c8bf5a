// Editing operations on scheme records (internal texts; the exports check
// the session, the arguments and that the scheme is editable).
#pragma once

#include <cstdint>

#include "engine/library/scheme/sch.h"

namespace zx {

// A new editable scheme with the current locale's header (-601 without one):
// flags + 0x8, no entries, one use.  -7000 for an empty name, -7011.
int scheme_create_in_memory(zx_session_info_* s, const char* name, uint32_t flags, int32_t* index);

void scheme_import_begin(scheme& r);
// Appends an entry (data trimmed unless 0x200); empty data adds nothing.
int scheme_import_record(scheme& r, const char* data, const char* standard);
// Sorts; unless 0x10 drops duplicates (7004 when any were dropped).
int scheme_import_end(scheme& r);
// -7004 when an entry has exactly that data (in a case-insensitive scheme:
// the same data once both are upper-cased); otherwise inserted in order.
int scheme_entry_add(zx_session_info_* s, scheme& r, const char* name, const char* data, const char* standard);
// Removes the first entry whose data is exactly that (nothing when none).
int scheme_entry_delete(scheme& r, const char* data);
// No entries, sorted, flags 0x8 only, no match definition.
void scheme_reset(scheme& r);
// Adds to a a copy of each entry of b whose data a does not hold, then sorts.
void scheme_merge(scheme& a, const scheme& b);
// flags + 0x8; with 0x4 the match definition and sensitivity too.  -7011.
int scheme_options_set(zx_session_info_* s, scheme& r, const char* name, uint32_t flags, int32_t match_defn,
                       int32_t sensitivity);
// Clears 0x8 and prepares; a failure leaves the scheme editable.
int scheme_finalize(zx_session_info_* s, scheme& r, const char* name);
// The locale header from the built-in table; -1104 for an unknown code.
int scheme_locale_set(zx_session_info_* s, scheme& r, int32_t code);

}  // namespace zx
