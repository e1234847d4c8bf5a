// The one protocol of the library kinds, written once over their traits
// (locale/zem_kinds.h): a library in a slot of the loaded knowledge base,
// found by index or by the one rule of library names, loaded by name with
// reuse (a loaded library gains a use), given back use by use, its new file
// created and locked, saved to the file its lock holds, and its locale header
// and notes block read and set through the exports.
//
// Each kind's record embeds a library_head named `head`.  A kind's exports
// are one call each into the functions below; what the kinds do differently
// is their row (data) and their hooks (their own logic).
//
// Statuses: -2001 for an index that names no library (reported when the
// kind's row has a message for it); a load gives 0, or the kind's reuse
// status when the library was loaded already, and keeps nothing on failure
// (no slot, no use, no hold of the lock beyond what it held before).
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/library/head.h"
#include "engine/locale/zem.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"

struct zx_lock;

namespace zx {

// ---- what the templates below share (library.cpp) ----

// Reports the kind's message for memory that ran out for a library or its
// slot (name: the library's); returns -1001.
int library_no_memory(zx_session_info_& s, const library_row& row, const char* name);
// Locks the file of a library for the lock, trying the file types of the
// kind's storage form in turn while the file is not found (lock_acquire_any:
// every failure is recorded, naming the file).
int library_file_lock(zx_session_info_& s, const library_row& row, const char* name, zx_lock* lock);
// The path of the file the lock holds; a lock that holds none, or another
// session's, is refused and reported as the locked writer refuses it.
int library_lock_path(zx_session_info_& s, zx_lock* lock, std::string& path);
// Writes a container to the file at path held by the lock, in the form the
// path's extension names (".xml" plain, else enciphered).
int library_container_write(zx_session_info_& s, zx_xml_file& f, const std::string& path, zx_lock* lock);
// An empty enciphered container file in the folder (null: the search path's
// first), locked for the lock when one is given; a file there stays whole.
int library_container_create(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock);
// The search path's folder of that name, else its first; -801 without one.
int library_folder_find(zx_session_info_& s, const char* folder, std::string& out);
// A host's text taken in (at most limit bytes) or internal text handed out:
// a negative status is returned, the first warning is kept in conv.
int library_text_in(zx_session_info_& s, const char* text, size_t limit, std::string& out, int& conv);
int library_text_out(zx_session_info_& s, const char* text, char* out, size_t limit, int& conv);

// ---- the traits' defaults that reach into this layer (at: below) ----

template <class Kind, class Record, library_kind Id>
int library_traits<Kind, Record, Id>::create_file(zx_session_info_& s, const char* folder, const char* name,
                                                 zx_lock* lock) {
  return library_container_create(s, folder, name, lock);
}

// ---- slots ----

template <class Kind>
slot_table<Kind>& library_slots(zx_session_info_& s) {
  return s.zem->template slots<Kind>();
}

// The library in slot index: -2001 for an index outside the table or a free
// slot, reported with the kind's message when its row has one.
template <class Kind>
int library_at(zx_session_info_& s, int32_t index, typename Kind::library*& out) {
  out = nullptr;
  auto* sl = s.zem ? library_slots<Kind>(s).at(index) : nullptr;
  if (!sl || !sl->in_use()) {
    if (int msg = Kind::row().index_message) ZX_REPORT(&s, E_INDEX, msg, index);
    return E_INDEX;
  }
  out = sl->lib.get();
  return 0;
}

template <class Kind, class Record, library_kind Id>
int library_traits<Kind, Record, Id>::at(zx_session_info_& s, int32_t index, library_access, Record*& out) {
  return library_at<Kind>(s, index, out);
}

// The index of the loaded library of that name (library_names_agree), or -1.
template <class Kind>
int32_t library_find(zx_session_info_& s, const char* name) {
  if (!s.zem) return -1;
  return library_slots<Kind>(s).find_if(
      [&](const typename slot_table<Kind>::slot& sl) { return library_names_agree(sl.name, name); });
}

// The name a library was loaded or made under; "" for an index in no use.
template <class Kind>
const std::string& library_name(zx_session_info_& s, int32_t index) {
  static const std::string none;
  const auto* sl = s.zem ? library_slots<Kind>(s).at(index) : nullptr;
  return sl && sl->in_use() ? sl->name : none;
}

// Puts a new library with one use into a slot under the name.  When the table
// cannot take it, the kind gives back what the library holds, the library is
// freed and the kind's no-memory message reported.
template <class Kind>
int library_insert(zx_session_info_& s, const char* name, typename Kind::pointer& lib, int32_t& index) {
  int rc = library_slots<Kind>(s).adopt(name ? name : "", lib, &index);
  if (rc == 0) return 0;
  if (lib) {
    Kind::release_hook(&s, *lib);
    lib.reset();
  }
  return rc == E_NO_MEMORY ? library_no_memory(s, Kind::row(), name) : rc;
}

// ---- loading ----

// Loads the library of request.name (internal text), under request.lock
// when one is given.  A loaded library of that name that serves the request
// gains a use (and the lock takes its file): the kind's reuse status.
// Otherwise the kind reads it and it takes a slot: 0.  On failure index is
// -1 and the lock holds what it held before.
template <class Kind>
int library_load(zx_session_info_& s, const load_request& request, int32_t& index) {
  index = -1;
  if (!s.zem) return E_NO_SESSION;
  if (!request.name) return E_ARG;
  const library_row& row = Kind::row();
  const bool lock_before_read = (row.flags & LIB_LOCK_BEFORE_READ) != 0;
  slot_table<Kind>& table = library_slots<Kind>(s);
  const lock_mark mark(request.lock);
  int rc = 0;
  try {
    // The name is checked before any file is touched by it.
    if (row.flags & LIB_BARE_NAMES)
      if ((rc = kb_name_check(&s, request.name))) return rc;
    int32_t hit = table.find_if([&](const typename slot_table<Kind>::slot& sl) {
      return library_names_agree(sl.name, request.name) && Kind::reusable(s, *sl.lib, request);
    });
    if (hit >= 0) {
      // Another user of a loaded library: an editor still takes its file.
      if (request.lock) {
        rc = library_file_lock(s, row, table.at(hit)->name.c_str(), request.lock);
        if (rc && row.lock_message) ZX_REPORT(&s, rc, row.lock_message, request.name);
      }
      if (rc == 0) rc = Kind::reuse(s, *table.at(hit)->lib, request);
      if (rc == 0) {
        table.hold(hit);
        index = hit;
        return row.reused;
      }
    } else {
      if (request.lock && lock_before_read) rc = library_file_lock(s, row, request.name, request.lock);
      typename Kind::pointer lib;
      if (rc == 0) rc = Kind::read(s, request, lock_before_read ? nullptr : request.lock, lib);
      if (rc >= 0 && !lib) rc = E_ARG;
      if (rc >= 0) rc = library_insert<Kind>(s, request.name, lib, index);
    }
  } catch (const std::bad_alloc&) {
    rc = E_NO_MEMORY;
  }
  if (rc < 0) {
    mark.undo(&s);
    index = -1;
    return rc;
  }
  return 0;
}

// The load export: the host's name taken in whole (api_name_in), the library
// loaded (under the lock when one is given).  0; the kind's reuse status
// when its row passes it up; *index is -1 first, so a failure leaves no
// stale index.
template <class Kind>
int library_load_export(zx_session_info_& s, const char* name, zx_lock* lock, load_request request, int* index) {
  const library_row& row = Kind::row();
  *index = -1;
  return boundary([&] {
    std::string text;
    if (int rc = api_name_in(&s, name, row.name_in, 1, "library name", text)) return rc;
    request.name = text.c_str();
    request.lock = lock;
    int32_t at = -1;
    int rc = library_load<Kind>(s, request, at);
    if (rc < 0) return rc;
    *index = at;
    return rc == row.reused && (row.flags & LIB_REUSE_REPORTED) ? rc : 0;
  });
}

// The lookup export: the index of the loaded library of the host's name
// (4096 bytes), no use added; a kind whose row says so loads one it does not
// find.  Nothing found: the row's status (reported with its message).
template <class Kind>
int library_index_get(zx_session_info_& s, const char* name, int* index) {
  const library_row& row = Kind::row();
  *index = -1;
  return boundary([&] {
    std::string text;
    if (int rc = api_name_in(&s, name, 4096, 1, "library name", text)) return rc;
    int32_t at = library_find<Kind>(s, text.c_str());
    if (at < 0 && (row.flags & LIB_LOOKUP_LOADS)) {
      load_request request;
      request.name = text.c_str();
      if (library_load<Kind>(s, request, at) < 0) at = -1;
    }
    if (at < 0) {
      if (row.not_loaded_message) ZX_REPORT(&s, row.not_loaded, row.not_loaded_message, text.c_str());
      return row.not_loaded;
    }
    *index = at;
    return 0;
  });
}

// Gives one use of the library at index back (-2001 as library_at); the last
// one frees it and its slot.
template <class Kind>
int library_unload(zx_session_info_& s, int32_t index) {
  typename Kind::library* lib = nullptr;
  if (int rc = library_at<Kind>(s, index, lib)) return rc;
  return library_slots<Kind>(s).release(&s, index);
}

// ---- files ----

// The new-file export: folder (null: see below) and name taken in whole
// (api_name_in); the name must be bare, since the folder is given apart; the
// kind creates the empty file, locked for the lock when one is given.
// Without a folder the file goes to the kind's own folder of the search path
// when its row says so, else where the kind puts it.  0, or a failure.
template <class Kind>
int library_file_create(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock) {
  const library_row& row = Kind::row();
  return boundary([&] {
    std::string dir, file;
    if (folder)
      if (int rc = api_name_in(&s, folder, row.new_folder_in, 1, "folder", dir)) return rc;
    if (int rc = api_name_in(&s, name, row.new_name_in, 1, "file name", file)) return rc;
    if (int rc = kb_name_check(&s, file.c_str())) return rc;
    if (!folder && (row.flags & LIB_NEW_IN_OWN_FOLDER))
      if (int rc = library_folder_find(s, row.folder, dir)) return rc;
    const bool in_folder = folder || (row.flags & LIB_NEW_IN_OWN_FOLDER);
    int rc = Kind::create_file(s, in_folder ? dir.c_str() : nullptr, file.c_str(), lock);
    return rc < 0 ? rc : 0;
  });
}

// Saves the library (name: its slot's, for the kind's checks and messages) to
// the file the lock holds.
template <class Kind>
int library_save(zx_session_info_& s, typename Kind::library& lib, const std::string& name, zx_lock* lock) {
  return boundary([&] {
    std::string path;
    if (int rc = library_lock_path(s, lock, path)) return rc;
    return Kind::write(s, lib, name, path, lock);
  });
}

// The save export by index.
template <class Kind>
int library_save_at(zx_session_info_& s, int32_t index, zx_lock* lock) {
  typename Kind::library* lib = nullptr;
  if (int rc = Kind::at(s, index, library_access::change, lib)) return rc;
  return library_save<Kind>(s, *lib, library_slots<Kind>(s).at(index)->name, lock);
}

// ---- the locale header and the notes block ----

// The locale header of the library at index: the ISO code (20 bytes) and the
// description (320 bytes) handed out, the code; the fourth output (may be
// null) is 0.  Every output is cleared first.
template <class Kind>
int library_locale_info_get(zx_session_info_& s, int32_t index, char* iso, char* description, int* code,
                            int* fourth) {
  iso[0] = 0;
  description[0] = 0;
  *code = 0;
  if (fourth) *fourth = 0;
  return boundary([&] {
    typename Kind::library* lib = nullptr;
    if (int rc = Kind::at(s, index, library_access::look, lib)) return rc;
    const locale_header& h = lib->head.locale;
    *code = h.code;
    int conv = 0;
    if (int rc = library_text_out(s, h.iso, iso, LOCALE_ISO_MAX, conv)) return rc;
    if (int rc = library_text_out(s, h.description, description, LOCALE_DESCRIPTION_MAX, conv)) return rc;
    return conv;
  });
}

// A locale code the built-in table knows: 0, else -1104 (reported).  A
// header with another code would be saved and then refused by every load.
int library_locale_code_check(zx_session_info_& s, int32_t code);

// Sets the locale header of the library at index: ISO code and description
// taken in (20 and 320 bytes), the code checked, then the kind's check of
// the header, then the three values.  The one place a header is set through
// the interface; a refused header changes nothing.
template <class Kind>
int library_locale_info_set(zx_session_info_& s, int32_t index, const char* iso, const char* description,
                            int32_t code) {
  return boundary([&] {
    typename Kind::library* lib = nullptr;
    if (int rc = Kind::at(s, index, library_access::change, lib)) return rc;
    int conv = 0;
    std::string i, d;
    if (int rc = library_text_in(s, iso, LOCALE_ISO_MAX, i, conv)) return rc;
    if (int rc = library_text_in(s, description, LOCALE_DESCRIPTION_MAX, d, conv)) return rc;
    if (int rc = library_locale_code_check(s, code)) return rc;
    if (int rc = Kind::head_check(s, code, i.c_str(), d.c_str())) return rc;
    locale_header_set(lib->head.locale, code, i.c_str(), d.c_str());
    return conv;
  });
}

// Sets a notes block: both texts taken in (1024 bytes each), then set.
int library_notes_set(zx_session_info_& s, notes_block& notes, const char* vault_name, const char* description);

// The notes export by index.
template <class Kind>
int library_notes_set_at(zx_session_info_& s, int32_t index, const char* vault_name, const char* description) {
  return boundary([&] {
    typename Kind::library* lib = nullptr;
    if (int rc = Kind::at(s, index, library_access::change, lib)) return rc;
    return library_notes_set(s, lib->head.notes, vault_name, description);
  });
}

}  // namespace zx
