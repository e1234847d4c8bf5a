// The scheme exports: loading and unloading, in-memory schemes, editing,
// bulk import, settings, the locale header, notes and the locked save.
#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/library/library.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/library/scheme/sch.h"
#include "engine/library/scheme/sch_edit.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"

using namespace zx;

namespace {

// Host text taken in through the converter; conv keeps the first warning.
template <size_t Limit>
using host_text = host_text_in<Limit>;

using text_1024 = host_text<SCHEME_TEXT_MAX>;
using name_4096 = host_name_in<SCHEME_NAME_MAX>;

// The arguments swap places on the way through: status_join takes the conversion's status first
// and the operation's second.
int result(int rc, int conv) { return status_join(conv, rc); }

// An editable scheme and its name, or the failure.
struct editable {
  // Both pointers are borrowed: nothing here frees the record, and name points into the string
  // kept in the session's scheme table. They hold only while the scheme stays loaded at that
  // index, so neither may be used after a release.
  scheme* r = nullptr;
  const char* name = "";
  // Any nonzero status ends the call before the table lookup, so schemes.at is reached only with
  // an index that scheme_get_editable has accepted. On failure name stays the empty string.
  int get(zx_session_info_* s, int32_t index) {
    if (int rc = scheme_get_editable(s, index, &r)) return rc;
    name = s->zem->schemes.at(index)->name.c_str();
    return 0;
  }
};

// The text is emptied before the checks, so a failed call leaves an empty string and not the
// host's old bytes. That write needs a real buffer, which is why both exports list text in ZX_ARG
// before they call this.
int entry_text_get(zx_session_info_* s, int32_t index, int i, bool standard, char* text) {
  text[0] = 0;
  editable e;
  if (int rc = e.get(s, index)) return rc;
  // Valid positions run from 0 to size - 1: with 3 entries, 2 is accepted and 3 refused. An empty
  // scheme refuses every i.
  if (i < 0 || static_cast<size_t>(i) >= e.r->entries.size()) {
    ZX_REPORT(s, E_ARG, 57, "'i' is out of range.");
    return E_ARG;
  }
  const size_t at = static_cast<size_t>(i);
  return api_text_out_1028(s, standard ? e.r->entries.standard(at) : e.r->entries.data(at), text, 1);
}

// An entry's data and standard text converted in for an editable scheme;
// op's status, else the conversion's warning.
template <class Op>
int with_entry_text(zx_session_info_* session, int index, const char* data, const char* standard, Op&& op) {
  return boundary([&] {
    editable e;
    if (int rc = e.get(session, index)) return rc;
    int conv = 0;
    text_1024 d, st;
    // Both texts share conv, so a warning from either one reaches result. A nonzero status from
    // take returns before op runs, which leaves the scheme as it was.
    if (int rc = d.take(session, data, conv)) return rc;
    if (int rc = st.take(session, standard, conv)) return rc;
    return result(op(e, d.c_str(), st.c_str()), conv);
  });
}

}  // namespace

ZX_EXPORT int zx_transf_scheme_load(zx_session_info_* session, const char* name, uint32_t flags, int match_defn,
                                    int sensitivity, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  load_request request;
  // SCH_HOST is added to whatever flags the host passes, which marks the request as coming through
  // this export. The editable load below sets its flags without it.
  request.flags = flags | SCH_HOST;
  request.match_defn = match_defn;
  request.sensitivity = sensitivity;
  return library_load_export<scheme_kind>(*session, name, nullptr, request, index);
}

ZX_EXPORT int zx_scheme_load_edit(zx_session_info_* session, const char* name, zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  load_request request;
  // The host has no say in the flags here: the request asks for an editable scheme and leaves the
  // match definition and sensitivity at the defaults of load_request.
  request.flags = SCH_EDITABLE;
  return library_load_export<scheme_kind>(*session, name, lock, request, index);
}

ZX_EXPORT int zx_transf_scheme_unload(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return library_unload<scheme_kind>(*session, index);
}

// Gives back an editable scheme and then, when the host passes one, the lock that goes with it. A
// null lock is allowed and ends the call after the release.
ZX_EXPORT int zx_scheme_unload_edit(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any);
  scheme* r = nullptr;
  // The record itself is not used afterwards; the call is here to refuse a bad index or a scheme
  // that is not editable before anything is released.
  if (int rc = scheme_get_editable(session, index, &r)) return rc;
  int rc = scheme_release(session, index);
  // If the release fails the lock is left alone, so the host still holds it together with the
  // scheme.
  if (rc < 0 || !lock) return rc;
  int lrc = lock_release(session, lock);
  // A lock that holds nothing (locking switched off) has nothing to give back.
  return lrc == E_LOCK_INACTIVE ? rc : lrc;
}

ZX_EXPORT int zx_scheme_create_in_memory(zx_session_info_* session, const char* scheme_name, uint32_t flags,
                                         int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(scheme_name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    name_4096 name;
    if (int rc = name.take(session, scheme_name, "library name")) return rc;
    // Tested on the converted name, since that is the form the scheme is stored under.
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "scheme_name", name.c_str())) return rc;
    return scheme_create_in_memory(session, name.c_str(), flags, index);
  });
}

// Makes the scheme in memory first and its file second, and hands out the index only when both
// exist. After a failure in either step the host sees -1 in index.
ZX_EXPORT int zx_scheme_create(zx_session_info_* session, const char* path, const char* scheme_name, uint32_t flags,
                               zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(scheme_name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    host_name_in<16384> folder;
    // A null path is allowed: the folder is then not converted, and null is passed on to
    // create_file in its place.
    if (path) {
      if (int rc = folder.take(session, path, "folder")) return rc;
    }
    name_4096 name;
    if (int rc = name.take(session, scheme_name, "file name")) return rc;
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "scheme_name", name.c_str())) return rc;
    // The name becomes a file name in the folder: no folder parts of its own.
    if (int rc = kb_name_check(session, name.c_str())) return rc;
    // The new index is kept in a local until the file has been made, so the host never sees an
    // index that the failure path below is about to release.
    int32_t made = -1;
    if (int rc = scheme_create_in_memory(session, name.c_str(), flags, &made)) return rc;
    int rc = scheme_kind::create_file(*session, path ? folder.c_str() : nullptr, name.c_str(), lock);
    if (rc < 0) {
      // No file, no scheme: the host has no index to free it by.
      scheme_release(session, made);
      return rc;
    }
    *index = made;
    return 0;
  });
}

// The lock is required here, unlike in zx_scheme_unload_edit. The scheme's own part of the save is
// scheme_kind::write, which refuses a path whose file name does not belong to this scheme.
ZX_EXPORT int zx_scheme_write(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  return boundary([&] { return library_save_at<scheme_kind>(*session, index, lock); });
}

// After success the scheme has lost SCH_EDITABLE, so the edit calls are over for it. After a
// failure the flag is back and the host can correct the entries and call again.
ZX_EXPORT int zx_scheme_finalize_in_memory(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] {
    editable e;
    if (int rc = e.get(session, index)) return rc;
    return scheme_finalize(session, *e.r, e.name);
  });
}

// Opens a bulk import: begin, then any number of records, then zx_scheme_import_end. In between,
// the entries stand in order of arrival and the scheme is marked unsorted. Entries already present
// are kept.
ZX_EXPORT int zx_scheme_import_begin(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  editable e;
  if (int rc = e.get(session, index)) return rc;
  scheme_import_begin(*e.r);
  return 0;
}

ZX_EXPORT int zx_scheme_import_record(zx_session_info_* session, int index, const char* data, const char* standard) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(standard));
  // Records are appended without a search for equal data, which keeps each call cheap; duplicates
  // are dealt with once, in zx_scheme_import_end. zx_scheme_entry_add is the call that refuses a
  // duplicate at once.
  return with_entry_text(session, index, data, standard, [](editable& e, const char* d, const char* st) {
    return scheme_import_record(*e.r, d, st);
  });
}

ZX_EXPORT int zx_scheme_import_end(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] {
    editable e;
    if (int rc = e.get(session, index)) return rc;
    return scheme_import_end(*e.r);
  });
}

ZX_EXPORT int zx_scheme_entry_add(zx_session_info_* session, int index, const char* data, const char* standard) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data), ZX_ARG(standard));
  // The session and the scheme's name go along because a refused duplicate is reported with the
  // text and the name; the import lambda above needs neither.
  return with_entry_text(session, index, data, standard, [&](editable& e, const char* d, const char* st) {
    return scheme_entry_add(session, *e.r, e.name, d, st);
  });
}

ZX_EXPORT int zx_scheme_entry_delete(zx_session_info_* session, int index, const char* data) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(data));
  return boundary([&] {
    editable e;
    if (int rc = e.get(session, index)) return rc;
    int conv = 0;
    text_1024 d;
    if (int rc = d.take(session, data, conv)) return rc;
    // Deleting data that no entry has is not an error: the delete returns 0, and what can remain
    // to be told is a conversion warning.
    return result(scheme_entry_delete(*e.r, d.c_str()), conv);
  });
}

ZX_EXPORT int zx_scheme_element_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  editable e;
  if (int rc = e.get(session, index)) return rc;
  *count = static_cast<int>(e.r->entries.size());
  return 0;
}

// The position i is not a lasting id. With entries "a" and "c" at 0 and 1, adding "b" moves "c" to
// 2, so a host that edits while it walks the entries must count again.
ZX_EXPORT int zx_scheme_element_data_get(zx_session_info_* session, int index, int i, char* text) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  return boundary([&] { return entry_text_get(session, index, i, false, text); });
}

ZX_EXPORT int zx_scheme_element_standard_get(zx_session_info_* session, int index, int i, char* text) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  return boundary([&] { return entry_text_get(session, index, i, true, text); });
}

// Empties the scheme where it stands: its index, name, locale header and notes stay, while
// entries, settings and match definition go back to those of scheme_reset.
ZX_EXPORT int zx_aaaapb(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] {
    editable e;
    if (int rc = e.get(session, index)) return rc;
    scheme_reset(*e.r);
    return 0;
  });
}

// Merges scheme_b into scheme_a. Only scheme_a has to be editable, because scheme_b is just read.
// Both indexes may name the same scheme, in which case no entry is added.
ZX_EXPORT int zx_aaaauu(zx_session_info_* session, int scheme_a, int scheme_b) {
  ZX_ENTRY(session, edit_rule::any);
  return boundary([&] {
    editable a;
    if (int rc = a.get(session, scheme_a)) return rc;
    scheme* b = nullptr;
    if (int rc = scheme_get_by_index(session, scheme_b, &b)) return rc;
    scheme_merge(*a.r, *b);
    return 0;
  });
}

ZX_EXPORT int zx_transf_scheme_options_get(zx_session_info_* session, int index, uint32_t* flags, int* match_defn,
                                           int* sensitivity) {
  // Missing pointers are answered with a bare E_ARG ahead of the entry macro, whereas the other
  // exports name their pointers in ZX_ARG.
  if (!flags || !match_defn || !sensitivity) return E_ARG;
  ZX_ENTRY(session, edit_rule::any);
  scheme* r = nullptr;
  if (int rc = scheme_get_by_index(session, index, &r)) return rc;
  *flags = r->flags;
  // The match definition and sensitivity mean something only with SCH_MATCH_CODE. Without that
  // flag the host gets -1 and 0, whatever the record holds.
  const bool keyed = (r->flags & SCH_MATCH_CODE) != 0;
  *match_defn = keyed ? r->match_defn : -1;
  *sensitivity = keyed ? r->sensitivity : 0;
  return 0;
}

ZX_EXPORT int zx_transf_scheme_options_set(zx_session_info_* session, int index, uint32_t flags, int match_defn,
                                           int sensitivity) {
  ZX_ENTRY(session, edit_rule::any);
  editable e;
  if (int rc = e.get(session, index)) return rc;
  // Entries already in the scheme are not converted to the new settings. A changed trim setting,
  // for instance, affects only data taken in afterwards.
  return scheme_options_set(session, *e.r, e.name, flags, match_defn, sensitivity);
}

ZX_EXPORT int zx_scheme_locale_set(zx_session_info_* session, int index, int code) {
  ZX_ENTRY(session, edit_rule::any);
  editable e;
  if (int rc = e.get(session, index)) return rc;
  return scheme_locale_set(session, *e.r, code);
}

ZX_EXPORT int zx_aaaame(zx_session_info_* session, int index, char* iso, char* description, int* code,
                        int* reserved) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code));
  return library_locale_info_get<scheme_kind>(*session, index, iso, description, code, reserved);
}

// The host supplies iso and description itself here, while zx_scheme_locale_set takes them from
// the built-in table by code. The unnamed last argument is accepted and ignored.
ZX_EXPORT int zx_aaaamf(zx_session_info_* session, int index, const char* iso, const char* description, int code,
                        int) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description));
  return library_locale_info_set<scheme_kind>(*session, index, iso, description, code);
}

ZX_EXPORT int zx_aaabaj(zx_session_info_* session, int index, const char* vault_object_name,
                        const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(vault_object_name), ZX_ARG(description));
  return library_notes_set_at<scheme_kind>(*session, index, vault_object_name, description);
}

ZX_EXPORT int zx_aaaamc(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = 0;
  return boundary([&] {
    scheme* r = nullptr;
    const std::string* n = nullptr;
    // The name comes back as a pointer to the library's own string, so it is copied out to the
    // host at once. An editable scheme is not required.
    if (int rc = scheme_get_by_index(session, index, &r, &n)) return rc;
    return api_text_out_4096(session, n->c_str(), name, 1);
  });
}
