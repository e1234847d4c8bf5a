// The head every library record carries: the locale header of its file and
// its notes block, read and written the same way by every kind.
#pragma once

#include <cstdint>

#include "engine/library/notes.h"
#include "engine/locale/locl_hdr.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

struct library_head {
  locale_header locale;
  notes_block notes;
};

// The locale header from its three texts (the checks and statuses of
// locale_header_from_properties; the ISO code and the description are cut at
// a character boundary to 20 and 320 bytes) and the notes block from its two
// (absent: empty; each cut to 1024 bytes).  Nothing changes on failure.
int library_head_from_texts(zx_session_info_& s, const char* code, const char* iso, const char* description,
                     const char* vault_name, const char* notes, library_head& h);
// The same from a container's properties "Locale Code", "Locale ISO Code",
// "Locale Description", "Vault Object Name" and "Description".
int library_head_read(zx_session_info_& s, const zx_xml_file& f, library_head& h);
// Adds "Locale ISO Code", "Locale Description" and "Locale Code" (decimal),
// in that order; the first failure is returned.
int locale_header_write(zx_session_info_& s, zx_xml_file& f, const locale_header& h);
// Takes the locale code and the two texts (null: empty), each cut at a
// character boundary.
void locale_header_set(locale_header& h, int32_t code, const char* iso, const char* description);

}  // namespace zx
