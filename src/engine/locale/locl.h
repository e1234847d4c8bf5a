// Locales: the built-in locale table, the loaded locale records of the shared
// knowledge base, and the session's current locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tarvex82.h"

struct zx_session_info_;

namespace zx {

// What a record holds of datatypes and definitions belongs to the definition
// layer, which creates and frees it (defn_locale.cpp).
struct locale_defs;
struct locale_defs_deleter {
  void operator()(locale_defs* d) const noexcept;
};
// A fresh, empty block; null when memory runs out.
locale_defs* locale_defs_new() noexcept;

constexpr int LOCALE_TABLE_ROWS = 511;
// The count the supported-locale export answers (the table minus the rows
// from "UR" on; the positional export still reaches every row).
constexpr int LOCALE_SUPPORTED_COUNT = 485;
constexpr size_t LOCALE_ISO_MAX = ZX_LOCALE_ISO_SIZE - 1;
constexpr size_t LOCALE_DESCRIPTION_MAX = ZX_LOCALE_DESCRIPTION_SIZE - 1;
constexpr int32_t LOCALE_ENUSA = ZX_LOCALE_ENUSA;
constexpr int DEFN_KIND_SLOTS = 11;  // definition kinds 1..10, index 0 unused

struct locale_table_row {
  const char* iso;
  const char* description;
  int32_t code;
  int32_t encoding;
  int32_t parent;  // -1: none
};

extern const locale_table_row locale_table[LOCALE_TABLE_ROWS];

// One loaded locale in the loaded knowledge base; code -1 marks a free slot.
struct locale_record {
  int32_t code = -1;
  char iso[LOCALE_ISO_MAX + 1] = {0};
  char description[LOCALE_DESCRIPTION_MAX + 1] = {0};
  int32_t encoding = 13;
  int32_t uses = 1;
  int32_t parent = -1;  // index of the parent's record
  int32_t explicit_hold = 0;
  // The locale's datatypes, its definitions of each kind and, outside edit
  // sessions, its inherited lists (freed by locale_record_contents_free).
  std::unique_ptr<locale_defs, locale_defs_deleter> defs;
};

// ---- the built-in table ----
const locale_table_row* locale_table_row_by_code(int32_t code);
// The row with that ISO code (exact bytes), or null.
const locale_table_row* locale_table_row_by_iso(const char* iso);
int locale_table_code_known(int32_t code);
int locale_table_iso_get(int32_t code, char* out);          // out: 21 bytes
int locale_table_description_get(int32_t code, char* out);  // out: 321 bytes
int locale_table_encoding_get(int32_t code, int32_t* out);
// Binary search by exact ISO code; an unknown code records -1102 (message 1461).
int locale_table_code_by_iso(zx_session_info_* s, const char* iso, int32_t* out);
// First row whose description equals the text byte for byte; -1103 when none.
int locale_table_code_by_description(const char* description, int32_t* out);

// The locale file name of an ISO code: lower-cased, ".loc" appended unless a
// name longer than 4 bytes already ends in ".loc" or ".tvd".
void locale_file_name_from_iso(zx_session_info_* s, const char* iso, char* out, size_t size);
// The ISO code of a locale file name: upper-cased, ".LOC" removed; empty
// when the name does not end in ".LOC".
void locale_iso_from_file_name(const char* name, char* out, size_t size);

// ---- loaded locale records ----
int locale_record_count(const zx_session_info_& s);
locale_record* locale_record_at(const zx_session_info_& s, int32_t index);
int locale_is_loaded(zx_session_info_* s, int32_t code);
// -601 (known, not loaded) or -1101 (unknown), both with message 144.
int locale_record_get_by_code(zx_session_info_* s, int32_t code, locale_record** out);
int locale_record_index_by_code(zx_session_info_* s, int32_t code, int32_t* out);
// A fresh record in the first free slot, else appended: code -1, encoding 13,
// one use.  -1001 when memory runs out.
int locale_record_new(zx_session_info_& s, int32_t* index);
// Drops one use; the last frees the record's contents, frees the slot and
// releases its parent.  Clears the session's current locale when it was this one.
int locale_record_release(zx_session_info_* s, int32_t index);

// ---- the current locale ----
int locale_current_record_get(zx_session_info_* s, locale_record** out);  // -601, message 1464
int locale_current_code_get(zx_session_info_* s, int32_t* out);
int locale_current_set(zx_session_info_* s, int32_t code);
// The current locale's code, 0 when none (for casing by the locale's rules).
int32_t current_locale_code(const zx_session_info_* s);

// Frees what later units hung on a record (datatypes, definitions, inherited
// table).  A row of locl_parts.cpp; empty until those units land.
int locale_record_contents_free(zx_session_info_* s, locale_record& r);

}  // namespace zx
