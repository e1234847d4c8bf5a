// Editing schemes: in-memory schemes, entries, bulk import, settings and the
// locked save of the "scheme" file.
#include "engine/library/scheme/sch_edit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/errs.h"
#include "engine/library/library.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"

namespace zx {

namespace {

// The file name without a storage extension, for comparing file names.
std::string without_storage_ext(const std::string& name) {
  // At most one extension is taken off: "a.zem.xml" gives "a.zem". The size test is strict, so a
  // name that is only ".zem" stays whole instead of becoming empty. The match is case-sensitive.
  for (const char* ext : {".zem", ".tvd", ".xml"}) {
    size_t n = std::strlen(ext);
    if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return name.substr(0, name.size() - n);
  }
  return name;
}

// True when an entry's data equals key once both are upper-cased by the
// scheme's own rules, as preparation will turn them into equal keys.
bool caseless_holds(const scheme& r, const std::string& key) {
  // The key is upper-cased once, then each entry is copied into a reused string, because the
  // upper-casing changes its argument and the stored data must keep its case. This reads the whole
  // table, so its cost grows with the number of entries.
  std::string upper = key;
  scheme_text_upper(r, upper);
  std::string data;
  for (size_t i = 0; i < r.entries.size(); ++i) {
    data = r.entries.data(i);
    scheme_text_upper(r, data);
    if (data == upper) return true;
  }
  return false;
}

// The new table is built and given its room before the old one is replaced, so a failed allocation
// leaves the entries as they were.
void entries_clear(scheme& r) {
  scheme_entries none;
  none.reserve(SCHEME_INITIAL_CAPACITY, 0);
  r.entries = std::move(none);
}

}  // namespace

int scheme_create_in_memory(zx_session_info_* s, const char* name, uint32_t flags, int32_t* index) {
  *index = -1;
  if (!name || !*name) return E_ARG;
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(s, &l)) return rc;
  // A host cannot claim that a scheme came from a file; the flag is removed before the options are
  // checked.
  flags &= ~SCH_FROM_FILE;
  if (int rc = scheme_options_check(s, flags, name)) return rc;
  scheme_alloc_check();
  // The pointer owns the record until insert takes it over, so an exception while the header is
  // set or room is reserved still frees it.
  library_ptr<scheme_kind> r(new scheme());
  scheme_record_init(*r);
  locale_header_set(r->head.locale, l->code, l->iso, l->description);
  r->flags = flags | SCH_EDITABLE;
  r->entries.reserve(SCHEME_INITIAL_CAPACITY, 0);
  return s->zem->schemes.insert(name, std::move(r), index);
}

void scheme_import_begin(scheme& r) { r.sorted = 0; }

int scheme_import_record(scheme& r, const char* data, const char* standard) {
  // Emptiness is judged after scheme_data_text: data of blanks alone adds nothing in a trimming
  // scheme. The standard text is stored as it was given.
  const std::string key = scheme_data_text(r, data);
  if (key.empty()) return 0;
  scheme_alloc_check();
  r.entries.push_back(key, standard);
  r.sorted = 0;
  return 0;
}

// Puts the entries back in data order, which the searches in scheme_entry_add and scheme_merge
// rely on. When the scheme allows duplicates nothing is dropped and the result is 0.
int scheme_import_end(scheme& r) {
  if (r.flags & SCH_DUPLICATES) {
    scheme_entries_sort(r, scheme_key::data);
    return 0;
  }
  return scheme_entries_dedup(r, scheme_key::data) ? W_SCHEME_DEDUPED : 0;
}

int scheme_entry_add(zx_session_info_* s, scheme& r, const char* name, const char* data, const char* standard) {
  std::string key = scheme_data_text(r, data);
  if (key.empty()) return 0;
  // The exact search comes first; the slow scan of the whole table runs only in a case-insensitive
  // scheme and only when no exact match was found.
  if (scheme_entry_exact_find(r, key) >= 0 || ((r.flags & SCH_CASELESS) && caseless_holds(r, key))) {
    ZX_REPORT(s, E_SCHEME_EXISTS, MSG_SCH_EXISTS, key.c_str(), name);
    return E_SCHEME_EXISTS;
  }
  // The table is sorted: the new entry goes after any equal ones.
  const scheme_entries& t = r.entries;
  const std::vector<scheme_entry>& rows = t.rows();
  // Finds the first row whose data is greater than the key. With rows "a", "c", "e" and the key
  // "d" that is row 2, so "d" goes in front of "e".
  auto at = std::upper_bound(rows.begin(), rows.end(), key.c_str(), [&t](const char* d, const scheme_entry& x) {
    return std::strcmp(d, t.text(x.data)) < 0;
  });
  r.entries.insert(static_cast<size_t>(at - rows.begin()), key, standard);
  return 0;
}

// The data passes through the same scheme_data_text as on the way in, so a padded text finds its
// trimmed entry. Case must match even in a case-insensitive scheme.
int scheme_entry_delete(scheme& r, const char* data) {
  std::string key = scheme_data_text(r, data);
  if (key.empty()) return 0;
  int32_t at = scheme_entry_exact_find(r, key);
  if (at >= 0) r.entries.erase(static_cast<size_t>(at));
  return 0;
}

// An empty table counts as sorted by data, so entries can be added right away. key_first_bytes is
// zeroed because it would otherwise still describe keys that are gone.
void scheme_reset(scheme& r) {
  entries_clear(r);
  r.sorted = 1;
  r.sorted_by = scheme_key::data;
  for (uint64_t& bits : r.key_first_bytes) bits = 0;
  r.flags = SCH_EDITABLE;
  r.match_defn = -1;
  r.match_locale = -1;
  r.sensitivity = 0;
}

void scheme_merge(scheme& a, const scheme& b) {
  // The binary search below needs a in strcmp order by data; a table that is unsorted or sorted by
  // another key is put in order first.
  if (!a.sorted || a.sorted_by != scheme_key::data) scheme_entries_sort(a, scheme_key::data);
  // b may be a itself: take what to add first.
  const scheme_entries& t = a.entries;
  const std::vector<scheme_entry>& rows = t.rows();
  std::vector<size_t> add;
  for (size_t i = 0; i < b.entries.size(); ++i) {
    const char* data = b.entries.data(i);
    // Finds the first row of a that is not less than data; a already holds the text only if that
    // row is equal. Since a does not change during this loop, data that b has twice and a lacks is
    // added twice.
    auto it = std::lower_bound(rows.begin(), rows.end(), data, [&t](const scheme_entry& x, const char* d) {
      return std::strcmp(t.text(x.data), d) < 0;
    });
    if (it != rows.end() && std::strcmp(t.text(it->data), data) == 0) continue;
    add.push_back(i);
  }
  // Views of b's texts: the table copes with texts of its own store.
  for (size_t i : add) a.entries.push_back(b.entries.data(i), b.entries.standard(i));
  // The additions were appended at the end, so the order has to be restored before the next
  // search.
  scheme_entries_sort(a, scheme_key::data);
}

int scheme_options_set(zx_session_info_* s, scheme& r, const char* name, uint32_t flags, int32_t match_defn,
                       int32_t sensitivity) {
  flags = (flags & ~SCH_FROM_FILE) | SCH_EDITABLE;
  // Checked before anything is stored: refused options leave the scheme's old settings whole.
  if (int rc = scheme_options_check(s, flags, name)) return rc;
  r.flags = flags;
  if (flags & SCH_MATCH_CODE) {
    r.match_defn = match_defn;
    r.sensitivity = sensitivity;
  } else {
    // Old values are overwritten, so a definition set earlier cannot come back when the match flag
    // is turned on again.
    r.match_defn = -1;
    r.sensitivity = 0;
  }
  return 0;
}

int scheme_finalize(zx_session_info_* s, scheme& r, const char* name) {
  r.flags &= ~SCH_EDITABLE;
  // Only a negative status counts as failure. A warning above 0 is returned too, but the scheme
  // stays finalized.
  int rc = scheme_prepare(s, r, name);
  // A scheme that cannot be made usable stays editable, with the host's work.
  if (rc < 0) r.flags |= SCH_EDITABLE;
  return rc;
}

int scheme_locale_set(zx_session_info_* s, scheme& r, int32_t code) {
  if (int rc = library_locale_code_check(*s, code)) return rc;
  // The row is used without a null test, which relies on the check above having refused any code
  // the table lacks.
  const locale_table_row* row = locale_table_row_by_code(code);
  locale_header_set(r.head.locale, code, row->iso, row->description);
  return 0;
}

int scheme_container_build(zx_session_info_* s, const scheme& r, const char* name, zx_xml_file** out) {
  *out = nullptr;
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, SCHEME_FILE_TYPE, SCHEME_FILE_VERSION, &raw)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> f(raw);
  char number[16];
  std::string defn;
  // The file stores the definition's name and not its number, so the name is looked up before any
  // content is written. A number without a name ends the build.
  if (r.flags & SCH_MATCH_CODE) {
    if (int rc = scheme_match_defn_name_get(s, r.match_defn, defn)) {
      ZX_REPORT(s, rc, MSG_SCH_MATCH_DEFN, int_to_text(r.match_defn, number), name);
      return rc;
    }
  }
  if (int rc = locale_header_write(*s, *f, r.head.locale)) return rc;
  struct prop {
    const char* name;
    std::string value;
  };
  std::vector<prop> props = {
      {"std_type", (r.flags & SCH_ELEMENT) ? "element" : "phrase"},
      {"Case Insensitive", (r.flags & SCH_CASELESS) ? "Yes" : "No"},
      {"Trim Whitespace", (r.flags & SCH_NO_TRIM) ? "No" : "Yes"},
  };
  if (r.flags & SCH_MATCH_CODE) {
    props.push_back({"Match Definition", defn});
    // The small buffer can be reused because value is a std::string and copies the digits.
    props.push_back({"Sensitivity", int_to_text(r.sensitivity, number)});
  }
  for (const prop& p : props)
    if (int rc = xml_property_add(s, *f, p.name, p.value.c_str())) return rc;
  if (int rc = notes_block_write(s, *f, r.head.notes)) return rc;
  // Records are written in table order. Only a negative status stops here, so a warning on one
  // record does not lose the rest, while the steps above stop at any nonzero status.
  for (size_t i = 0; i < r.entries.size(); ++i) {
    int rc = xml_record_add(s, *f, r.entries.data(i), r.entries.standard(i), nullptr);
    if (rc < 0) return rc;
  }
  *out = f.release();
  return 0;
}

// ---- the kind's hooks: the locked save and new files ----

int scheme_kind::write(zx_session_info_& s, library& r, const std::string& name, const std::string& path,
                       zx_lock* lock) {
  // The lock must hold this scheme's file: writing a scheme over the primary
  // file of another lock (a locale's, say) would destroy that file.
  std::string base = path.substr(path.find_last_of('/') + 1);
  // Names are compared without their extensions, so "f.xml" and "f.zem" count as the same scheme's
  // file. For a path without a slash, find_last_of gives npos, npos + 1 wraps to 0, and the whole
  // path is the base name.
  if (without_storage_ext(base) != without_storage_ext(scheme_file_name(name))) {
    ZX_REPORT(&s, E_ARG, MSG_SCH_WRONG_FILE, name.c_str(), path.c_str());
    return E_ARG;
  }
  zx_xml_file* raw = nullptr;
  // The whole container is built before path is handed to the writer, so a failed build does not
  // touch the existing file.
  if (int rc = scheme_container_build(&s, r, name.c_str(), &raw)) return rc;
  std::unique_ptr<zx_xml_file, xml_file_deleter> f(raw);
  return library_container_write(s, *f, path, lock);
}

// The file name comes from scheme_file_name, the same function write compares against, so a file
// made here passes that check later. The folder may be null.
int scheme_kind::create_file(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock) {
  return library_container_create(s, folder, scheme_file_name(name).c_str(), lock);
}

}  // namespace zx
