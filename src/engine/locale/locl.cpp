// Locale lookups: the built-in table by code, ISO code, description and file
// name; loaded locale records; the session's current locale; the exports.
#include "engine/locale/locl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/strutil.h"
#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/locale/zem.h"
#include "tarvex82.h"

namespace zx {

namespace {

// Answers locale questions from two sources: a fixed table of rows, searched by code, ISO code or
// description with nothing loaded, and the loaded records in the session's zem, found by index.
// The current locale and a record's parent are both stored as such indexes, so a released slot is
// reset and reused, not removed. A record is freed when its use count reaches zero, which releases
// its parent in turn. The exported functions wrap these lookups with argument checks and text
// conversion, and hand conversion warnings back to the caller.
bool ends_with(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The reserved rows ("RE001" .. "RE026") name no locale a file can hold.
bool row_is_reserved(const locale_table_row& r) {
  // The digit test keeps a code that merely begins with RE from counting as reserved. A shorter
  // code fails at its terminating zero, before a later byte is read.
  return r.iso[0] == 'R' && r.iso[1] == 'E' && r.iso[2] >= '0' && r.iso[2] <= '9';
}

int report_not_loaded(zx_session_info_* s, int32_t code) {
  // Tells a code the table knows but no record holds from a code that does not exist at all.
  int rc = locale_table_code_known(code) ? E_LOCALE_NOT_LOADED : E_LOCALE_CODE;
  ZX_REPORT(s, rc, 144, code);
  return rc;
}

}  // namespace

// ---- the built-in table ----

const locale_table_row* locale_table_row_by_code(int32_t code) {
  // Rows are ordered by ISO code for the binary search below, so a code has to be looked for row
  // by row.
  for (const locale_table_row& r : locale_table)
    if (r.code == code) return &r;
  return nullptr;
}

const locale_table_row* locale_table_row_by_iso(const char* iso) {
  if (!iso) return nullptr;
  const locale_table_row* first = locale_table;
  const locale_table_row* last = locale_table + LOCALE_TABLE_ROWS;
  // The table must stay sorted by ISO code in strcmp order; a row out of place could make this
  // search miss it or its neighbours. lower_bound gives the first row not below the key, which may
  // be a different code, hence the equality test afterwards. The comparison is case-sensitive.
  const locale_table_row* it = std::lower_bound(
      first, last, iso, [](const locale_table_row& r, const char* key) { return std::strcmp(r.iso, key) < 0; });
  return (it != last && std::strcmp(it->iso, iso) == 0) ? it : nullptr;
}

int locale_table_code_known(int32_t code) { return locale_table_row_by_code(code) ? 1 : 0; }

int locale_table_iso_get(int32_t code, char* out) {
  if (!out) return E_ARG;
  const locale_table_row* r = locale_table_row_by_code(code);
  if (!r) return E_LOCALE_CODE;
  // The caller's buffer must hold LOCALE_ISO_MAX + 1 bytes; its size is not passed in, so it
  // cannot be checked here.
  str_copy_bounded(out, r->iso, LOCALE_ISO_MAX + 1);
  return 0;
}

int locale_table_description_get(int32_t code, char* out) {
  if (!out) return E_ARG;
  const locale_table_row* r = locale_table_row_by_code(code);
  if (!r) return E_LOCALE_CODE;
  str_copy_bounded(out, r->description, LOCALE_DESCRIPTION_MAX + 1);
  return 0;
}

int locale_table_encoding_get(int32_t code, int32_t* out) {
  if (!out) return E_ARG;
  const locale_table_row* r = locale_table_row_by_code(code);
  *out = r ? r->encoding : -1;
  return r ? 0 : E_LOCALE_CODE;
}

int locale_table_code_by_iso(zx_session_info_* s, const char* iso, int32_t* out) {
  *out = -1;
  const locale_table_row* r = locale_table_row_by_iso(iso);
  if (!r) {
    ZX_REPORT(s, E_LOCALE_ISO, 1461, iso ? iso : "");
    return E_LOCALE_ISO;
  }
  *out = r->code;
  return 0;
}

int locale_table_code_by_description(const char* description, int32_t* out) {
  *out = -1;
  if (!description) return E_LOCALE_DESCRIPTION;
  // The match is exact and case-sensitive; if two rows shared a description, the earlier one would
  // win.
  for (const locale_table_row& r : locale_table) {
    if (std::strcmp(r.description, description) == 0) {
      *out = r.code;
      return 0;
    }
  }
  return E_LOCALE_DESCRIPTION;
}

void locale_file_name_from_iso(zx_session_info_* s, const char* iso, char* out, size_t size) {
  std::string name(iso ? iso : "");
  // Lower-casing happens in place and may lengthen UTF-8 text, so the buffer has room to spare.
  // The US English rules are fixed on purpose: the session's current locale must not change which
  // file a code names.
  std::vector<char> buf(name.size() * 3 + 8);
  std::memcpy(buf.data(), name.c_str(), name.size() + 1);
  locale_lowercase_by_code(s, buf.data(), LOCALE_ENUSA, buf.size());
  name = buf.data();
  // The ending is tested after lower-casing, so "ITITA" becomes "itita.loc" and "ITITA.LOC" does
  // not get a second ending. The length test means a bare ".loc" is taken as a name and becomes
  // ".loc.loc".
  if (!(name.size() > 4 && (ends_with(name, ".loc") || ends_with(name, ".tvd")))) name += ".loc";
  str_copy_bounded(out, name.c_str(), size);
}

void locale_iso_from_file_name(const char* name, char* out, size_t size) {
  // Plain ASCII rules: locale file names are ASCII, and Turkish rules would
  // turn "itita.loc" into something that is no ISO code.
  std::string upper(name ? name : "");
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The .loc ending is required: "itita.loc" gives "ITITA", while "itita.tvd" or a name with no
  // ending gives empty text.
  if (ends_with(upper, ".LOC"))
    upper.resize(upper.size() - 4);
  else
    upper.clear();
  str_copy_bounded(out, upper.c_str(), size);
}

// ---- loaded locale records ----

int locale_record_count(const zx_session_info_& s) {
  return s.zem ? static_cast<int>(s.zem->locales.size()) : 0;
}

locale_record* locale_record_at(const zx_session_info_& s, int32_t index) {
  // Out-of-range indexes give null, so callers can pass a current locale or parent of -1 without
  // testing it first. A free slot still gives its record, which is why callers also look at the
  // code.
  if (!s.zem || index < 0 || index >= static_cast<int32_t>(s.zem->locales.size())) return nullptr;
  return s.zem->locales[static_cast<size_t>(index)].get();
}

namespace {
int32_t loaded_index(const zx_session_info_& s, int32_t code) {
  if (code == -1) return -1;  // free slots carry -1
  for (int32_t i = 0; i < locale_record_count(s); ++i)
    if (s.zem->locales[static_cast<size_t>(i)]->code == code) return i;
  return -1;
}
}  // namespace

int locale_is_loaded(zx_session_info_* s, int32_t code) { return s && loaded_index(*s, code) >= 0 ? 1 : 0; }

int locale_record_index_by_code(zx_session_info_* s, int32_t code, int32_t* out) {
  *out = -1;
  int32_t i = s ? loaded_index(*s, code) : -1;
  if (i < 0) return report_not_loaded(s, code);
  *out = i;
  return 0;
}

int locale_record_get_by_code(zx_session_info_* s, int32_t code, locale_record** out) {
  *out = nullptr;
  int32_t i = -1;
  if (int rc = locale_record_index_by_code(s, code, &i)) return rc;
  *out = locale_record_at(*s, i);
  return 0;
}

int locale_record_new(zx_session_info_& s, int32_t* index) {
  *index = -1;
  if (!s.zem) return E_ARG;
  try {
    if (fault_hit()) throw std::bad_alloc();
    // A free slot is taken before the list grows. Records are never moved to another index, since
    // current_locale and parent fields refer to them by position.
    for (int32_t i = 0; i < locale_record_count(s); ++i) {
      if (s.zem->locales[static_cast<size_t>(i)]->code == -1) {
        // The replacement is complete before it is moved in, so a failed allocation leaves the
        // free slot as it was.
        locale_record fresh;
        fresh.defs.reset(locale_defs_new());
        if (!fresh.defs) throw std::bad_alloc();
        *s.zem->locales[static_cast<size_t>(i)] = std::move(fresh);
        *index = i;
        return 0;
      }
    }
    auto rec = std::make_unique<locale_record>();
    rec->defs.reset(locale_defs_new());
    if (!rec->defs) throw std::bad_alloc();
    // The list holds pointers, so growing it does not move the records that callers already point
    // to.
    s.zem->locales.push_back(std::move(rec));
    *index = locale_record_count(s) - 1;
    return 0;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
}

int locale_record_release(zx_session_info_* s, int32_t index) {
  if (!s) return 0;
  locale_record* r = locale_record_at(*s, index);
  // An index out of range, a free slot or a record without uses is left alone and counts as
  // success.
  if (!r || r->code == -1 || r->uses <= 0) return 0;
  // With two uses, the first release stops here with one left; the second goes on to free the
  // record and then its parent.
  if (--r->uses > 0) return 0;
  // Without this the session would keep pointing at the slot and would silently switch to whatever
  // locale is loaded into it next.
  if (s->current_locale == index) s->current_locale = -1;
  int first = locale_record_contents_free(s, *r);
  // Read before the reset below wipes it; otherwise the parent's use would never be given back.
  int32_t parent = r->parent;
  *r = locale_record{};
  r->encoding = -1;
  r->uses = 0;
  // The parent chain is at most a few rows long; the guard stops a record
  // that names itself.
  if (parent >= 0 && parent != index) {
    // The parent is released even when freeing this record failed. Its error is returned if there
    // was none before, so the first failure is the one reported.
    int rc = locale_record_release(s, parent);
    if (rc < 0 && first == 0) first = rc;
  }
  return first;
}

// ---- the current locale ----

int locale_current_record_get(zx_session_info_* s, locale_record** out) {
  *out = nullptr;
  locale_record* r = s ? locale_record_at(*s, s->current_locale) : nullptr;
  if (!r || r->code == -1) {
    ZX_REPORT(s, E_LOCALE_NOT_LOADED, 1464);
    return E_LOCALE_NOT_LOADED;
  }
  *out = r;
  return 0;
}

int locale_current_code_get(zx_session_info_* s, int32_t* out) {
  *out = -1;
  locale_record* r = nullptr;
  if (int rc = locale_current_record_get(s, &r)) return rc;
  *out = r->code;
  return 0;
}

int locale_current_set(zx_session_info_* s, int32_t code) {
  int32_t i = -1;
  if (int rc = locale_record_index_by_code(s, code, &i)) return rc;
  // Stores the slot index, not the code, and does not raise the use count: selecting a locale does
  // not keep it loaded. On failure the earlier selection stays.
  s->current_locale = i;
  return 0;
}

int32_t current_locale_code(const zx_session_info_* s) {
  if (!s) return 0;
  const locale_record* r = locale_record_at(*s, s->current_locale);
  // Quiet counterpart of locale_current_code_get: with no session or no current locale it gives 0
  // and reports nothing.
  return (r && r->code != -1) ? r->code : 0;
}

}  // namespace zx

// The locales whose files were found when the iteration began.
struct zx_available_locale_iterator {
  std::vector<int32_t> codes;
  // Index of the next code to hand out; it stops at codes.size().
  size_t position = 0;
};

using namespace zx;

ZX_EXPORT int zx_supported_locale_count_get(int* count) {
  if (!count) return E_ARG;
  *count = LOCALE_SUPPORTED_COUNT;
  return 0;
}

ZX_EXPORT int zx_supported_locale_code_get(int index, int* code) {
  if (!code) return E_ARG;
  // The bound is the full row count of the table, not the supported count returned above, so
  // reserved rows can be read here too.
  if (index < 0 || index >= LOCALE_TABLE_ROWS) {
    *code = -1;
    return E_INDEX;
  }
  *code = locale_table[index].code;
  return 0;
}

ZX_EXPORT int zx_aaaavb(int code, int* parent) {
  if (!parent) return E_ARG;
  // Reads the parent code from the built-in table, so the locale need not be loaded, unlike in
  // zx_parent_locale_get.
  const locale_table_row* r = locale_table_row_by_code(code);
  *parent = r ? r->parent : -1;
  return r ? 0 : E_LOCALE_CODE;
}

ZX_EXPORT int zx_aaaavp(zx_session_info_* session, int index, char* iso, char* description, int* code) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code));
  iso[0] = 0;
  description[0] = 0;
  *code = -1;
  // Answers the row after the index; a negative index is refused too.
  if (index < 0 || index > LOCALE_SUPPORTED_COUNT) return E_INDEX;
  const locale_table_row& r = locale_table[index + 1];
  // Collects a warning from either text conversion so that the call can go on and return it at the
  // end. The code is written after both texts went through, so an error leaves it at -1.
  int warn = 0;
  if (int rc = warning_keep(api_text_out(session, r.iso, iso, LOCALE_ISO_MAX, 1), warn)) return rc;
  if (int rc = warning_keep(api_text_out(session, r.description, description, LOCALE_DESCRIPTION_MAX, 1), warn))
    return rc;
  *code = r.code;
  return warn;
}

ZX_EXPORT int zx_locale_iso_name_get_by_code(zx_session_info_* session, int code, char* iso) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso));
  const locale_table_row* r = locale_table_row_by_code(code);
  if (!r) return E_LOCALE_CODE;
  return api_text_out(session, r->iso, iso, LOCALE_ISO_MAX, 1);
}

ZX_EXPORT int zx_locale_description_get_by_code(zx_session_info_* session, int code, char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(description));
  const locale_table_row* r = locale_table_row_by_code(code);
  if (!r) return E_LOCALE_CODE;
  return api_text_out(session, r->description, description, LOCALE_DESCRIPTION_MAX, 1);
}

ZX_EXPORT int zx_locale_code_get_by_description(zx_session_info_* session, const char* description, int* code) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(description), ZX_ARG(code));
  *code = -1;
  char text[LOCALE_DESCRIPTION_MAX + 1];
  int conv = api_text_in(session, description, text, LOCALE_DESCRIPTION_MAX, 1);
  // Negative means the text could not be converted. Other results are kept and returned at the
  // end, so a warning still reaches the caller along with the code.
  if (conv < 0) return conv;
  int32_t found = -1;
  if (int rc = locale_table_code_by_description(text, &found)) return rc;
  *code = found;
  return conv;
}

ZX_EXPORT int zx_locale_code_get_by_iso_name(zx_session_info_* session, const char* iso, int* code) {
  // This export checks its arguments before the session.
  if (!iso || !code) {
    if (session) {
      // At least one argument is null here, so if iso passes, code is the null one and the next
      // check reports it.
      if (int rc = check_not_null(session, ZX_UNIT, __LINE__, "iso", iso)) return rc;
      return check_not_null(session, ZX_UNIT, __LINE__, "code", code);
    }
    return E_ARG;
  }
  *code = -1;
  if (!session) return E_NO_SESSION;
  char text[LOCALE_ISO_MAX + 1];
  int conv = api_text_in(session, iso, text, LOCALE_ISO_MAX, 1);
  if (conv < 0) return conv;
  int32_t found = -1;
  if (int rc = locale_table_code_by_iso(session, text, &found)) return rc;
  *code = found;
  return conv;
}

ZX_EXPORT int zx_locale_get_iso_name_from_filename(zx_session_info_* session, const char* file_name, char* iso) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name), ZX_ARG(iso));
  return boundary([&] {
    // Keep whatever can throw, such as these vector allocations, inside the lambda given to
    // boundary().
    std::vector<char> name(4097);
    if (int rc = api_name_in(session, file_name, name.data(), 4096, 1, "file name")) return rc;
    std::vector<char> code(4097);
    // A name without the .loc ending is not refused: the caller gets an empty ISO code.
    locale_iso_from_file_name(name.data(), code.data(), code.size());
    return api_text_out(session, code.data(), iso, LOCALE_ISO_MAX, 1);
  });
}

ZX_EXPORT int zx_locale_get_file_name(zx_session_info_* session, const char* iso, char* file_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(file_name));
  return boundary([&] {
    // The code names the file a host then writes: taken whole or refused.
    char code[LOCALE_ISO_MAX + 1];
    if (int rc = api_name_in(session, iso, code, LOCALE_ISO_MAX, 1, "locale ISO code")) return rc;
    std::vector<char> name(4097);
    // The code is not looked up in the table, so an unknown one gets a file name as well.
    locale_file_name_from_iso(session, code, name.data(), name.size());
    return api_text_out(session, name.data(), file_name, 4096, 1);
  });
}

ZX_EXPORT int zx_available_locale_code_get_begin(zx_session_info_* session, zx_available_locale_iterator** iterator) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iterator));
  *iterator = nullptr;
  return boundary([&] {
    if (fault_hit()) throw std::bad_alloc();
    // Owned here until the end, so an early return or a throw frees it. After release() the caller
    // owns it and must hand it to zx_available_locale_code_get_end.
    std::unique_ptr<zx_available_locale_iterator> it(new zx_available_locale_iterator());
    path_listing listing;
    // The listing is loaded once and then asked about every row. E_BAD_NAME is let through with an
    // empty result, so the caller gets an iterator that ends at once.
    if (int rc = listing.load(session); rc != 0 && rc != E_BAD_NAME) return rc;  // no path: no locale
    for (const locale_table_row& r : locale_table) {
      if (row_is_reserved(r)) continue;
      char name[64];
      locale_file_name_from_iso(session, r.iso, name, sizeof name);
      // A locale may be present in more than one of these file types; stopping at the first match
      // enters its code once.
      for (int type : {FT_ZEM, FT_TVD, FT_XML}) {
        if (!listing.has(name, type)) continue;
        it->codes.push_back(r.code);
        break;
      }
    }
    it->codes.shrink_to_fit();
    *iterator = it.release();
    return 0;
  });
}

ZX_EXPORT int zx_available_locale_code_get_next(zx_available_locale_iterator* iterator, int* code) {
  if (!iterator || !code) return E_ARG;
  // The end is signalled by code -1 with result 0, not by an error, and further calls keep giving
  // the same answer.
  if (iterator->position < iterator->codes.size())
    *code = iterator->codes[iterator->position++];
  else
    *code = -1;
  return 0;
}

ZX_EXPORT int zx_available_locale_code_get_end(zx_available_locale_iterator* iterator) {
  // Deleting null does nothing, so the iterator left null by a failed begin may be passed here.
  delete iterator;
  return 0;
}

ZX_EXPORT int zx_locale_set(zx_session_info_* session, int code) {
  ZX_ENTRY(session, edit_rule::any);
  return locale_current_set(session, code);
}

ZX_EXPORT int zx_locale_get(zx_session_info_* session, int* locale) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(locale));
  int32_t code = -1;
  // On failure code is still -1, so the caller's variable is set either way.
  int rc = locale_current_code_get(session, &code);
  *locale = code;
  return rc;
}

ZX_EXPORT int zx_parent_locale_get(zx_session_info_* session, int code, int* parent) {
  // The out argument is checked and cleared before the session.
  if (!parent) {
    if (session) return check_not_null(session, ZX_UNIT, __LINE__, "parent", parent);
    return E_ARG;
  }
  *parent = -1;
  if (!session) return E_NO_SESSION;
  locale_record* r = nullptr;
  // The locale itself must be loaded; a code known just to the table fails here.
  if (int rc = locale_record_get_by_code(session, code, &r)) return rc;
  // The record holds its parent as a slot index, which is turned into a code here. A loaded locale
  // without a parent leaves -1 in place and still succeeds.
  if (const locale_record* p = locale_record_at(*session, r->parent)) *parent = p->code;
  return 0;
}
