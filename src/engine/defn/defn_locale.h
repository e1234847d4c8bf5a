// What a loaded locale holds of definitions and datatypes, the index scheme
// across the parent chain, and the definition operations that work on the
// session's current locale.
//
// Index scheme, relative to a locale L: an index below L's own count names
// L's own record; beyond it, in a normal session, an entry of L's inherited
// list (own count + list position); in an edit session (hops << 8) | position,
// the position-th own record of the locale reached by following the parent
// link hops times.  -1 names nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/defn/defn.h"
#include "engine/defn/dtyp.h"

struct zx_session_info_;

namespace zx {

struct locale_record;

// Hung on every loaded locale record.
struct locale_defs {
  defn_table tables[DEFN_KIND_LAST + 1];  // [kind]; [0] unused
  datatype_table datatypes;
  std::unique_ptr<defn_inherited_table> inherited;  // only outside edit sessions
};

locale_defs& locale_defs_of(locale_record& l);
// Empties every definition and datatype and drops the inherited table.
void locale_defs_free(zx_session_info_& s, locale_defs& d);
// An empty inherited table for a locale loaded outside an edit session.
int defn_inherited_table_create(zx_session_info_& s, locale_record& l);

// ---- lookups ---------------------------------------------------------------

int defn_count_get(zx_session_info_* s, uint32_t kind, int32_t* out);
int defn_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t* out);
int defn_record_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t index, defn_record** out);
int defn_record_get(zx_session_info_* s, uint32_t kind, int32_t index, defn_record** out);
// Out index -1 until found; returns the text conversion's warning on success.
int defn_index_get_by_name_in_locale(zx_session_info_* s, uint32_t kind, const char* name, int32_t code, int flags,
                                     int32_t* out);
int defn_index_get_by_name(zx_session_info_* s, uint32_t kind, const char* name, int flags, int32_t* out);
// Session part hooks of the kept lookups by name: outside an edit session a
// lookup that found its definition is answered again without the search
// until a definition name may have changed (defn_names_generation).
int defn_name_cache_create(zx_session_info_& s, void** slot);
void defn_name_cache_free(zx_session_info_& s, void* slot);
// The quick form of the two above for a name held as stored (no conversion,
// at most DEFN_NAME_MAX bytes), outside an edit session: true with the index,
// the record and the locale whose table holds it when the locale of code
// sees a findable definition of that name.  False, reporting nothing, in
// every other case: the caller then asks the full lookup, which reports why.
bool defn_find_stored_name_in_locale(zx_session_info_& s, uint32_t kind, const std::string& name, int32_t code,
                                     int flags, int32_t* index, defn_record** out, locale_record** owner);
int defn_record_get_by_name(zx_session_info_* s, uint32_t kind, const char* name, int flags, defn_record** out);
// Copies the name out (320 bytes); a definition that is not surfaced needs flags bit 1.
int defn_name_get_by_index(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* out);
int defn_surfaced_get(zx_session_info_* s, uint32_t kind, int32_t index, uint32_t* out);

// Resolves an index from a locale; owner (may be null) gets the locale whose
// own table holds the record.
int defn_resolve(zx_session_info_& s, locale_record& l, uint32_t kind, int32_t index, defn_record** out,
                 locale_record** owner);

// ---- management on the current locale ---------------------------------------

// Appends an initialised record to the locale's table of the kind, stamped
// with the locale's code (-1001 with message 29 when memory runs out).
int defn_record_alloc(zx_session_info_& s, uint32_t kind, locale_record& l, defn_record** out);

int defn_add(zx_session_info_* s, uint32_t kind, const char* name, int flags, defn_record** out_record,
             int32_t* out_index);
// An index of kind that a definition being copied names, moved to the copy's
// level; for a kind's after-copy step.  In an edit session, or for a source
// the current locale owns, defn_index_rebase; outside an edit session a
// parent's definition names by its own view, so the index is found again by
// name from the copy's locale (-1 when it sees no such definition).
int32_t defn_copy_ref_rebase(zx_session_info_& s, uint32_t kind, int32_t source_index, int32_t ref);
int defn_copy(zx_session_info_* s, uint32_t kind, const char* source, const char* dest, int flags,
              int32_t* out_index);
int defn_name_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
int defn_unload(zx_session_info_* s, uint32_t kind, int32_t index);

// Fills the kind's inherited list of a locale loaded outside an edit session
// (called right after the locale's own definitions of the kind were read).
int defn_inherited_build(zx_session_info_& s, locale_record& l, uint32_t kind);

// ---- datatypes seen from a locale -------------------------------------------

int datatype_resolve(zx_session_info_& s, locale_record& l, int32_t index, datatype_record** out,
                     locale_record** owner, bool quiet = false);
int datatype_record_get_by_locale(zx_session_info_* s, int32_t code, int32_t index, datatype_record** out);
int datatype_record_get(zx_session_info_* s, int32_t index, datatype_record** out);
// By internal name from the current locale, ignoring case.
int datatype_index_get_by_name(zx_session_info_* s, const char* name, int32_t* out);
int datatype_inherited_build(zx_session_info_& s, locale_record& l);
// After a datatype lost a token: every definition token of that datatype, in
// every loaded locale, takes again the key of the datatype token of its name,
// and a kind that names datatype tokens by position hears of the removed one
// (removed: its position; -1 when no kind needs telling).
void datatype_token_keys_refresh(zx_session_info_& s, const datatype_record& d, int32_t removed = -1);

}  // namespace zx
