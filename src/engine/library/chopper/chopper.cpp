// Choppers in the loaded knowledge base: the kind's hooks of the library
// protocol (its file, read and written), creating, the two built-in
// choppers of every session, and the zx_chopper_* exports that manage
// choppers.
#include <cstring>
#include <memory>
#include <string>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/library.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"
#include "engine/locale/zem.h"
#include "platform/uchar.h"

namespace zx {

namespace {

// Message numbers used by chopper_kind::read: the file could not be found or read, the record
// could not be made, or the header was bad.
constexpr int MSG_READ = 205;
constexpr int MSG_RECORD = 206;
constexpr int MSG_HEADER = 207;

constexpr int32_t GLOBAL_LOCALE = 800010;
// Indexed by the `which` argument of builtin_create: 0 for the chopper behind indexes -1 and -2, 1
// for the one behind -3.
const char* const builtin_names[2] = {"Zandrel Whitespace-Only Chopper", "Zandrel Whitespace and CJK Chopper"};

// Owns a chopper record until it goes into a slot; a record dropped on the
// way gives back the vocabulary uses its rules took.
struct pending_chopper {
  zx_session_info_* s;
  chopper_kind::pointer c;
  ~pending_chopper() {
    // The destructor body runs before the member `c` is destroyed, so the rules are cleared while
    // the record still exists. After a successful move `c` is null and nothing happens.
    if (c) chop_rules_clear(s, c->rules);
  }
};

// Frees the document on every way out of a function. To hand the document on, set `f` to null
// first, as chopper_file_build does.
struct xml_owner {
  zx_xml_file* f = nullptr;
  ~xml_owner() {
    if (f) xml_file_free(nullptr, f);
  }
};

}  // namespace

// ---- the kind's hooks ----

void chopper_kind::destroy(library* lib) noexcept { delete lib; }

// Empties the record but does not delete it; that is left to destroy. The rules need the session
// to give back their vocabulary uses, which is why this takes one.
int chopper_kind::release_hook(zx_session_info_* s, library& c) {
  chop_rules_clear(s, c.rules);
  chop_table_clear(c.table);
  c.table_edit = 0;
  c.name.clear();
  return 0;
}

// Loads a chopper from its file in a fixed order: locate and read the document, prepare an empty
// record, then read header, table and rules into it. `out` is set only when all of them succeed;
// until then the local owners clean up.
int chopper_kind::read(zx_session_info_& s, const load_request& request, zx_lock* lock, pointer& out) {
  const char* name = request.name;
  if (!*name) return E_ARG;
  int type = FT_ZEM;
  if (int rc = xml_form_find(&s, name, &type)) {
    ZX_REPORT(&s, rc, MSG_READ, name);
    return rc;
  }
  const int flags = xml_form_flags(type);
  xml_owner file;
  // With a lock, the file is read through that lock instead of being opened independently.
  int rc = lock ? xml_file_read_locked(&s, name, flags, lock, &file.f) : xml_file_read(&s, name, flags, &file.f);
  if (rc != 0) {
    ZX_REPORT(&s, rc, MSG_READ, name);
    return rc;
  }
  // A message number of 0 returns the code without a report. The table and rules steps use it;
  // chop_table_read already reports bad columns, values and names with more detail than could be
  // given here.
  auto fail = [&](int code, int msgno) {
    if (msgno) ZX_REPORT(&s, code, msgno, name);
    return code;
  };
  pending_chopper p{&s, nullptr};
  if (fault_hit()) return fail(E_NO_MEMORY, MSG_RECORD);
  p.c.reset(new (std::nothrow) chopper());
  if (!p.c) return fail(E_NO_MEMORY, MSG_RECORD);
  // Must come before the table is read, because chop_table_row_set refuses a table without its
  // ASCII rows.
  if ((rc = chopper_record_init(&s, p.c.get()))) return fail(rc, MSG_RECORD);
  p.c->name = name;
  // The header comes before the table, since chop_table_read may need the locale to choose the
  // encoding of the character values.
  if ((rc = library_head_read(s, *file.f, p.c->head))) return fail(rc, MSG_HEADER);
  if ((rc = chop_table_read(&s, *p.c, *file.f))) return fail(rc, 0);
  // The rules take vocabulary uses: a failure gives them back with the record.
  if ((rc = chop_rules_read(&s, *p.c, *file.f))) return fail(rc, 0);
  out = std::move(p.c);
  return 0;
}

// The locale header may be read from the built-in choppers too.
int chopper_kind::at(zx_session_info_& s, int32_t index, library_access access, library*& out) {
  // Looking accepts the negative indexes of the built-in choppers; any other access goes to the
  // loaded choppers alone.
  if (access == library_access::look) return chopper_resolve(&s, index, &out);
  return chopper_get_by_index(&s, index, &out);
}

// Builds the whole document in memory before the container is written, so a table or rule that
// cannot be expressed fails before the write starts.
int chopper_kind::write(zx_session_info_& s, library& c, const std::string&, const std::string& path, zx_lock* lock) {
  xml_owner f;
  if (int rc = chopper_file_build(&s, c, &f.f)) return rc;
  return library_container_write(s, *f.f, path, lock);
}

// ---- choppers ----

int chopper_record_init(zx_session_info_* s, chopper* c) {
  if (!c) return E_CHOP_RECORD;
  c->name.clear();
  c->table_edit = 0;
  // The workspace is borrowed from the session and shared by its choppers; the record does not own
  // it. Without a session it is null.
  c->workspace = s ? static_cast<chop_workspace*>(s->parts[SP_CHOP_WS]) : nullptr;
  notes_block_clear(c->head.notes);
  if (int rc = chop_table_init(c->table)) return rc;
  chop_rules_init(c->rules);
  return 0;
}

int chopper_get_by_index(zx_session_info_* s, int32_t index, chopper** out) {
  *out = nullptr;
  // A missing session is reported as E_INDEX here, while chopper_builtin_get returns E_NO_SESSION.
  if (!s) return E_INDEX;
  return library_at<chopper_kind>(*s, index, *out);
}

// Maps -1 and -2 to the whitespace-only chopper and -3 to the one that also separates CJK. The
// session holds both as parts, so the caller must not free the result.
int chopper_builtin_get(zx_session_info_* s, int32_t index, chopper** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  void* part = nullptr;
  if (index == -1 || index == -2)
    part = session_part_use(*s, SP_CHOPPER_BUILTIN_2);
  else if (index == -3)
    part = session_part_use(*s, SP_CHOPPER_BUILTIN_3);
  else
    return E_ARG;
  if (!part) return E_NO_MEMORY;  // the session could not make it
  *out = static_cast<chopper*>(part);
  return 0;
}

// The sign of the index decides: negative numbers name built-in choppers, the rest are slots of
// the knowledge base.
int chopper_resolve(zx_session_info_* s, int32_t index, chopper** out) {
  return index < 0 ? chopper_builtin_get(s, index, out) : chopper_get_by_index(s, index, out);
}

// Gives 0 instead of an error for a missing session, a missing knowledge base, or a slot that is
// absent or not in use.
int chopper_use_count(zx_session_info_* s, int32_t index) {
  auto* sl = s && s->zem ? s->zem->choppers.at(index) : nullptr;
  return sl && sl->in_use() ? sl->uses : 0;
}

// Without a session or knowledge base there is nothing to give back, and that counts as success.
int chopper_release(zx_session_info_* s, int32_t index) {
  if (!s || !s->zem) return 0;
  return s->zem->choppers.release(s, index);
}

int chopper_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index) {
  *index = -1;
  if (!s) return E_NO_SESSION;
  if (!name || !*name) return E_ARG;
  if (!s->zem) return E_CHOP_RECORD;
  load_request request;
  request.name = name;
  request.lock = lock;
  int32_t at = -1;
  int rc = library_load<chopper_kind>(*s, request, at);
  *index = at;
  return rc;
}

// Builds the document for a chopper and passes its ownership to the caller. On failure the output
// stays null and the partly built document is freed.
int chopper_file_build(zx_session_info_* s, const chopper& c, zx_xml_file** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  xml_owner f;
  if (int rc = xml_file_create(s, "Chopping Table", "7.0", &f.f)) return rc;
  if (int rc = locale_header_write(*s, *f.f, c.head.locale)) return rc;
  char encoding[ENCODING_NAME_MAX + 1];
  encoding_name_get_by_id(ENCODING_UTF8, encoding);
  // The table stores code points, so the file is marked as UTF-8 whatever its locale;
  // chop_table_read then takes the values without conversion.
  if (int rc = xml_property_add(s, *f.f, "Encoding", encoding)) return rc;
  if (int rc = chop_table_write(s, c.table, *f.f)) return rc;
  if (int rc = chop_rules_write(s, c.rules, *f.f)) return rc;
  if (int rc = notes_block_write(s, *f.f, c.head.notes)) return rc;
  *out = f.f;
  // Without this the local owner would free the document that has just been handed out.
  f.f = nullptr;
  return 0;
}

// ---- built-in choppers ---------------------------------------------------------

namespace {

// Makes one built-in chopper for a session slot. The slot stays null until the record is complete,
// and each early return deletes the unfinished one.
int builtin_create(zx_session_info_& s, void** slot, int which) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<chopper> c(new (std::nothrow) chopper());
  if (!c) return E_NO_MEMORY;
  if (int rc = chopper_record_init(&s, c.get())) return rc;
  // Assigning the name may allocate and throw, and a failure has to leave here as an error code.
  try {
    c->name = builtin_names[which];
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  notes_block_set(c->head.notes, builtin_names[which], "For internal use only");
  locale_header_set(c->head.locale, GLOBAL_LOCALE, "GB", "Global");
  c->builtin_uses = 1;
  // The CJK chopper sets Hangul syllables and CJK compatibility ideographs
  // apart; otherwise the two are alike.
  if (which == 1) c->table.cjk_default = 1;
  *slot = c.release();
  return 0;
}

}  // namespace

int chopper_builtin_create_2(zx_session_info_& s, void** slot) { return builtin_create(s, slot, 0); }
int chopper_builtin_create_3(zx_session_info_& s, void** slot) { return builtin_create(s, slot, 1); }
// Counterpart of the two create functions. The rules are cleared with the session before the
// record is deleted, since a plain delete passes no session to chop_rules_clear.
void chopper_free(zx_session_info_& s, void* slot) {
  chopper* c = static_cast<chopper*>(slot);
  if (!c) return;
  chop_rules_clear(&s, c->rules);
  chop_table_clear(c->table);
  delete c;
}

}  // namespace zx

// ---- exports --------------------------------------------------------------------

using namespace zx;

// Loads without a lock; zx_chopper_edit takes the same path but passes one, and so needs an edit
// session.
ZX_EXPORT int zx_chopper_load(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_load_export<chopper_kind>(*session, name, nullptr, load_request{}, index);
}

ZX_EXPORT int zx_chopper_edit(zx_session_info_* session, const char* name, zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(lock), ZX_ARG(index));
  return library_load_export<chopper_kind>(*session, name, lock, load_request{}, index);
}

ZX_EXPORT int zx_chopper_edit_new(zx_session_info_* session, const char* path, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(lock));
  return library_file_create<chopper_kind>(*session, path, name, lock);
}

ZX_EXPORT int zx_chopper_create(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    std::string n;
    if (int rc = api_name_in(session, name, 1024, 1, "library name", n)) return rc;
    // Refuses a name that is already loaded before anything is built, so the existing chopper is
    // left untouched.
    if (library_find<chopper_kind>(*session, n.c_str()) >= 0) {
      ZX_REPORT(session, E_CHOPPER_EXISTS, 57, ("A chopper named '" + n + "' is loaded.").c_str());
      return static_cast<int>(E_CHOPPER_EXISTS);
    }
    // No slot is taken before the locale is known.
    locale_record* loc = nullptr;
    if (int rc = locale_current_record_get(session, &loc)) return rc;
    // Plain new may throw, which is why this runs inside boundary. From here on each early return
    // destroys the record and gives back what its rules hold.
    pending_chopper p{session, chopper_kind::pointer(new chopper())};
    if (int rc = chopper_record_init(session, p.c.get())) return rc;
    p.c->name = n;
    // A new chopper takes the session's current locale, while its table holds the built-in ASCII
    // rows.
    locale_header_set(p.c->head.locale, loc->code, loc->iso, loc->description);
    int32_t i = -1;
    if (int rc = library_insert<chopper_kind>(*session, n.c_str(), p.c, i)) return rc;
    *index = i;
    return 0;
  });
}

ZX_EXPORT int zx_chopper_save(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  return library_save_at<chopper_kind>(*session, index, lock);
}

// Releases the lock without saving or unloading. A lock that is no longer active counts as closed,
// so a repeated close does not fail for that reason.
ZX_EXPORT int zx_chopper_close(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  int rc = lock_release(session, lock);
  return rc == E_LOCK_INACTIVE ? 0 : rc;
}

ZX_EXPORT int zx_chopper_unload(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  int rc = library_unload<chopper_kind>(*session, index);
  // The result of library_unload can be positive; callers of this export see just 0 or a negative
  // error.
  return rc < 0 ? rc : 0;
}

// A chopper's own lookup: the whole name, without regard to case.
ZX_EXPORT int zx_chopper_index_get_by_name(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  // The output was set to -1 beforehand, so a name that cannot be converted leaves no usable index
  // behind.
  return boundary([&] {
    std::string n;
    if (int rc = api_name_in(session, name, 1024, 1, "library name", n)) return rc;
    *index = session->zem->choppers.find_if(
        [&](const slot_table<chopper_kind>::slot& sl) { return uchar_icomp(sl.name.c_str(), n.c_str()) == 0; });
    return 0;
  });
}

ZX_EXPORT int zx_chopper_locale_info_get(zx_session_info_* session, int index, char* iso, char* desc, int* code,
                                         int* reserved) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(desc), ZX_ARG(code), ZX_ARG(reserved));
  return library_locale_info_get<chopper_kind>(*session, index, iso, desc, code, reserved);
}

// The last parameter has no name because its value is ignored.
ZX_EXPORT int zx_chopper_locale_info_set(zx_session_info_* session, int index, const char* iso, const char* desc,
                                         int code, int) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(iso), ZX_ARG(desc));
  return library_locale_info_set<chopper_kind>(*session, index, iso, desc, code);
}

ZX_EXPORT int zx_chopper_vault_info_set(zx_session_info_* session, int index, const char* name, const char* desc) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(desc));
  return library_notes_set_at<chopper_kind>(*session, index, name, desc);
}
