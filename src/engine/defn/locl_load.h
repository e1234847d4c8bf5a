// Loading a locale file with its parents, releasing loaded locales, writing
// a locale back to its file and importing definitions into the current locale.
//
// A locale file is a "Locale Settings" "7.0" container in the enciphered form
// (enusa.loc.zem, else enusa.loc.tvd): the header properties, then one
// embedded container per datatype and per definition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"

struct zx_session_info_;
struct zx_lock;
struct zx_xml_file;

namespace zx {

// Load flags: which parts of a locale file are read (the datatypes; each
// definition kind's flag and reading order are in its row, defn_kinds.h).
constexpr uint32_t LOAD_DATATYPES = ZX_LOAD_DATATYPES;

// The longest parent chain a locale file may bring (the built-in chains are
// at most 4 deep).
constexpr int LOCALE_CHAIN_MAX = 8;

// Loads one locale and its parents.  name is an ISO code or a locale file
// name; lock may be null (with a lock every file read is added to it);
// parent_load is set when a child loads its parent.  *out_code gets the
// locale's code.  0, 500 (loaded, some part reported a problem), or the
// failure (the previous current locale is then current again).  on_read,
// when given, is told the path of each locale file just after it was read.
using file_read_hook = std::function<void(const std::string& path)>;
int locale_load_file(zx_session_info_& s, const char* name, uint32_t flags, zx_lock* lock, bool parent_load,
                     int32_t* out_code, const file_read_hook* on_read = nullptr);
// Loads the parent that the locale container names ("Parent Locale", else the
// built-in table's parent of code).  *out_index -1 when there is none.
int locale_parent_load(zx_session_info_& s, int32_t code, const zx_xml_file& container, uint32_t flags,
                       zx_lock* lock, int32_t* out_index);
// Drops one hold of the loaded locale with that record index (see
// locale_record_release in locl.h); when the record goes and a lock is given,
// the lock is released too.
int locale_record_release(zx_session_info_* s, int32_t index, zx_lock* lock);
// Writes the loaded locale into full_path (enciphered form).  -1 when the
// code is not loaded.
int locale_write(zx_session_info_& s, int32_t code, const char* full_path);
// The bytes locale_write would write, in the plain form (to tell whether a
// locale changed).
int locale_image(zx_session_info_& s, int32_t code, std::string& out);
// Reads the datatypes and every definition kind of a container into the
// current locale.  -601 without one; else the last non-zero status.
int locale_import_all(zx_session_info_& s, zx_xml_file& container);

// ---- definitions (the definition reader and writer) ----
// Reads every definition of the kind from a locale container into the loaded
// locale code (the current locale).
int locale_defn_read_all(zx_session_info_& s, int32_t code, uint32_t kind, zx_xml_file& container);
// Adds the definition as an embedded container named by its kind to a
// locale container.
int locale_defn_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r);

}  // namespace zx
