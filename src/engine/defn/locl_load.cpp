// Loading locale files (parents first), releasing loaded locales, writing a
// loaded locale back to its file and importing a container's definitions.
#include "engine/defn/locl_load.h"

#include <algorithm>
#include <chrono>
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/dtyp.h"
#include "engine/core/errs.h"
#include "engine/core/path.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/store/save_journal.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"
#include "tarvex82.h"

namespace zx {

namespace {

constexpr const char* LOCALE_FILE_TYPE = "Locale Settings";
constexpr const char* LOCALE_FILE_VERSION = "7.0";
constexpr size_t PARENT_NAME_MAX = 16384;

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// The locales whose files are being loaded, innermost first: a parent chain
// that comes back to one of them, or grows too long, ends the load.
struct load_chain {
  const load_chain* outer = nullptr;
  int32_t code = -1;
  const file_read_hook* on_read = nullptr;  // told of every locale file read, when given
  // The top of a load that lists its files is no locale (code -1).
  int depth() const { return (outer ? outer->depth() : 0) + (code != -1 ? 1 : 0); }
  bool holds(int32_t c) const { return code == c || (outer && outer->holds(c)); }
};

int32_t index_of_code(const zx_session_info_& s, int32_t code) {
  if (code == -1) return -1;
  for (int32_t i = 0; i < locale_record_count(s); ++i)
    if (locale_record_at(s, i)->code == code) return i;
  return -1;
}

// Reads a locale file in the enciphered form, with the lock when one is given.
int locale_container_read(zx_session_info_& s, const std::string& file, zx_lock* lock, xml_ptr& out) {
  zx_xml_file* f = nullptr;
  int rc = lock ? xml_file_read_locked(&s, file.c_str(), ZX_XML_ENCIPHERED, lock, &f)
                : xml_file_read(&s, file.c_str(), ZX_XML_ENCIPHERED, &f);
  out.reset(f);
  return rc;
}

// Adds a loaded locale's file to the lock (".zem", else ".tvd").
int lock_locale_file(zx_session_info_& s, const locale_record& r, zx_lock* lock) {
  char name[64];
  locale_file_name_from_iso(&s, r.iso, name, sizeof name);
  return lock_acquire_any(&s, name, {FT_ZEM, FT_TVD}, lock, nullptr);
}

// Clears a kind's inherited list (0: the datatypes) and builds it again.
int inherited_rebuild(zx_session_info_& s, locale_record& l, uint32_t which) {
  if (defn_inherited_table* t = locale_defs_of(l).inherited.get()) t->lists[which].clear();
  return which == 0 ? datatype_inherited_build(s, l) : defn_inherited_build(s, l, which);
}

// An include that neither the datatypes nor any definition kind reads (a
// misspelt name, say) would be dropped unseen: each is reported, -320.
int unread_includes_report(zx_session_info_& s, const locale_record& l, const zx_xml_file& c) {
  int rc = 0;
  for (int i = 0; i < c.include_count; ++i) {
    const char* name = c.includes[i].name;
    if (!name || std::strcmp(name, "Datatype") == 0) continue;
    bool read = false;
    for (uint32_t kind : defn_kinds_load_order()) read = read || defn_header_check_by_type(&s, kind, name);
    if (read) continue;
    char file[64];
    locale_file_name_from_iso(&s, l.iso, file, sizeof file);
    const std::string text = std::string("The include '") + name + "' of " + file +
                             " is read by no definition kind; it was skipped.";
    ZX_REPORT(&s, E_CONTENT, 57, text.c_str());
    rc = E_CONTENT;
  }
  return rc;
}

// Step by step reading of a locale container into a loaded locale.  Every
// non-zero status is kept; a critical one ends the reading.
int locale_contents_read(zx_session_info_& s, locale_record& l, zx_xml_file& c, uint32_t flags, bool all,
                         int* last_status) {
  auto note = [&](int rc) {
    if (rc != 0) *last_status = rc;
    return status_critical(rc) ? rc : 0;
  };
  const int32_t code = l.code;
  // Locale-guess definitions name language-guess definitions of their
  // locale: without those every one naming one would load invalid.
  if (flags & ZX_LOAD_LOCALE_GUESS) flags |= ZX_LOAD_LANGUAGE_GUESS;
  if (all || (flags & LOAD_DATATYPES)) {
    if (int rc = note(datatype_read_all(&s, code, &c))) return rc;
    if (int rc = note(inherited_rebuild(s, l, 0))) return rc;
  }
  for (uint32_t kind : defn_kinds_load_order()) {
    if (!all && !(flags & defn_kind_info_get(kind)->load_flag)) continue;
    if (int rc = note(locale_defn_read_all(s, code, kind, c))) return rc;
    if (int rc = note(inherited_rebuild(s, l, kind))) return rc;
  }
  return note(unread_includes_report(s, l, c));
}

int load_file(zx_session_info_& s, const char* name, uint32_t flags, zx_lock* lock, bool parent_load,
              int32_t* out_code, const load_chain* chain);

// A locale whose file a save left unfinished names is not read until that
// save is finished: what recovery said of it (recorded), or 0.
int refused_by_journal(zx_session_info_& s, const char* file) {
  if (!s.path || s.path->locales_refused.empty()) return 0;
  const auto at = s.path->locales_refused.find(journal_locale_key(file));
  if (at == s.path->locales_refused.end()) return 0;
  ZX_REPORT(&s, at->second.first, 57, at->second.second.c_str());
  return at->second.first;
}

int parent_load_chain(zx_session_info_& s, int32_t code, const zx_xml_file& container, uint32_t flags, zx_lock* lock,
                int32_t* out_index, const load_chain* chain) {
  *out_index = -1;
  std::string file;
  const char* named = xml_property_get(&s, container, "Parent Locale");
  if (named && *named) {
    file.assign(named, strnlen(named, PARENT_NAME_MAX));
    // A name read from a file: a bare name, looked up along the search path.
    if (int rc = kb_name_check(&s, file.c_str())) return rc;
  } else {
    const locale_table_row* row = locale_table_row_by_code(code);
    const locale_table_row* up = row && row->parent != -1 ? locale_table_row_by_code(row->parent) : nullptr;
    if (!up) return 0;
    char buf[64];
    locale_file_name_from_iso(&s, up->iso, buf, sizeof buf);
    file = buf;
  }
  int32_t parent_code = -1;
  int rc = load_file(s, file.c_str(), flags, lock, true, &parent_code, chain);
  if (rc < 0) return rc;
  *out_index = index_of_code(s, parent_code);
  if (*out_index < 0) {
    ZX_REPORT(&s, E_LOCALE_LOAD, 57, ("The parent locale " + file + " was loaded but cannot be found.").c_str());
    return E_LOCALE_LOAD;
  }
  return rc;
}

int load_file(zx_session_info_& s, const char* name, uint32_t flags, zx_lock* lock, bool parent_load,
              int32_t* out_code, const load_chain* chain) {
  // A locale asked for by ISO code that is loaded already: nothing to do.
  // A parent is named by its file name, which is no ISO code: the probe
  // records nothing.
  if (const locale_table_row* asked = locale_table_row_by_iso(name)) {
    if (index_of_code(s, asked->code) >= 0) {
      *out_code = asked->code;
      return 0;
    }
  }
  *out_code = -1;

  char file[FILE_NAME_MAX + 1];
  locale_file_name_from_iso(&s, name, file, sizeof file);
  if (int rc = refused_by_journal(s, file)) return rc;
  const lock_mark mark(lock);
  xml_ptr c;
  if (int rc = locale_container_read(s, file, lock, c)) {
    if (!parent_load) mark.undo(&s);
    return rc < 0 ? rc : E_LOCALE_LOAD;
  }
  if (chain && chain->on_read) {
    // The file just after it was read (the forms in the reader's order).
    std::string read;
    if (file_find(&s, file, FT_ZEM, read) != 0) file_find(&s, file, FT_TVD, read);
    (*chain->on_read)(read);
  }
  const int32_t saved_current = s.current_locale;
  int32_t created = -1;
  int32_t parent_index = -1;
  auto fail = [&](int rc) {
    if (created >= 0)
      locale_record_release(&s, created);
    else if (parent_index >= 0)
      locale_record_release(&s, parent_index);
    s.current_locale = saved_current;
    if (!parent_load) mark.undo(&s);
    return rc;
  };

  if (!c) return fail(E_LOCALE_LOAD);
  const char* found_description = xml_property_get(&s, *c, "Locale Description");
  const std::string description(found_description ? found_description : "");
  int32_t code = -1;
  if (locale_table_code_by_description(description.c_str(), &code) != 0) {
    ZX_REPORT(&s, E_LOCALE_ISO, 140, file, description.c_str());
    return fail(E_LOCALE_ISO);
  }

  if (int32_t at = index_of_code(s, code); at >= 0) {
    locale_record* r = locale_record_at(s, at);
    if (parent_load) {
      ++r->uses;
      // An edit load holds the files of the whole chain.  Only the record
      // gains a use: each record already holds its own parent.
      if (lock) {
        for (const locale_record* up = locale_record_at(s, r->parent); up && up->code != -1;
             up = up->parent == -1 ? nullptr : locale_record_at(s, up->parent)) {
          if (int rc = lock_locale_file(s, *up, lock); rc < 0) {
            --r->uses;
            return fail(rc);
          }
        }
      }
    } else {
      if (!r->explicit_hold) {
        r->explicit_hold = 1;
        ++r->uses;
      }
      s.current_locale = at;
    }
    *out_code = code;
    return 0;
  }

  const load_chain link{chain, code, chain ? chain->on_read : nullptr};
  if ((chain && chain->holds(code)) || link.depth() > LOCALE_CHAIN_MAX) {
    ZX_REPORT(&s, E_LOCALE_LOAD, 57,
              (std::string("The parent chain of locale file ") + file +
               (chain && chain->holds(code) ? " leads back to a locale being loaded." : " is too long."))
                  .c_str());
    return fail(E_LOCALE_LOAD);
  }

  int status = 0;
  int prc = parent_load_chain(s, code, *c, flags, lock, &parent_index, &link);
  if (prc < 0) return fail(prc);
  if (prc != 0) status = prc;

  if (int rc = locale_record_new(s, &created)) return fail(rc);
  locale_record* r = locale_record_at(s, created);
  if (parent_index >= locale_record_count(s)) return fail(E_LOCALE_LOAD);
  r->parent = parent_index;
  parent_index = -1;  // the record holds it now
  r->code = code;
  if (!is_edit(s))
    if (int rc = defn_inherited_table_create(s, *r)) return fail(rc);
  const locale_table_row* row = locale_table_row_by_code(code);
  str_copy_bounded(r->description, description.c_str(), sizeof r->description);
  str_copy_bounded(r->iso, row->iso, sizeof r->iso);
  r->encoding = row->encoding;
  // One explicit hold per locale, however it was first loaded.
  r->explicit_hold = parent_load ? 0 : 1;
  s.current_locale = created;

  int last = 0;
  if (int rc = locale_contents_read(s, *r, *c, flags, false, &last)) return fail(rc);
  if (last != 0) status = last;
  *out_code = code;
  return status != 0 ? W_LOCALE_LOAD : 0;
}

// The "Locale Settings" container of a locale with its header properties.
int locale_container_create(zx_session_info_& s, const char* iso, const char* description, int32_t code,
                            const char* parent_iso, int32_t encoding, xml_ptr& out) {
  zx_xml_file* f = nullptr;
  if (int rc = xml_file_create(&s, LOCALE_FILE_TYPE, LOCALE_FILE_VERSION, &f)) return rc;
  out.reset(f);
  if (int rc = xml_property_add(&s, *f, "Locale ISO Code", iso)) return rc;
  if (int rc = xml_property_add(&s, *f, "Locale Description", description)) return rc;
  if (int rc = xml_property_add(&s, *f, "Locale Code", std::to_string(code).c_str())) return rc;
  if (parent_iso && *parent_iso) {
    char name[64];
    locale_file_name_from_iso(&s, parent_iso, name, sizeof name);
    if (int rc = xml_property_add(&s, *f, "Parent Locale", name)) return rc;
  }
  char encoding_name[LOCALE_DESCRIPTION_MAX + 1];
  encoding_name_get_by_id(encoding, encoding_name);
  return xml_property_add(&s, *f, "Encoding", encoding_name);
}

}  // namespace

int locale_load_file(zx_session_info_& s, const char* name, uint32_t flags, zx_lock* lock, bool parent_load,
                     int32_t* out_code, const file_read_hook* on_read) {
  const load_chain top{nullptr, -1, on_read};
  return load_file(s, name, flags, lock, parent_load, out_code, on_read ? &top : nullptr);
}

int locale_parent_load(zx_session_info_& s, int32_t code, const zx_xml_file& container, uint32_t flags,
                       zx_lock* lock, int32_t* out_index) {
  return parent_load_chain(s, code, container, flags, lock, out_index, nullptr);
}

int locale_record_release(zx_session_info_* s, int32_t index, zx_lock* lock) {
  if (!s) return 0;
  const locale_record* r = locale_record_at(*s, index);
  if (!r || r->code == -1 || r->uses <= 0) return 0;
  const bool last = r->uses == 1;
  int rc = locale_record_release(s, index);
  if (last && lock) {
    int lr = lock_release(s, lock);
    if (lr < 0 && lr != E_LOCK_INACTIVE && rc == 0) rc = lr;
  }
  return rc;
}

namespace {

// The container a loaded locale is written as.
int locale_container_build(zx_session_info_& s, int32_t code, xml_ptr& c) {
  const int32_t at = index_of_code(s, code);
  if (at < 0) return -1;
  locale_record& l = *locale_record_at(s, at);
  // The writers resolve indices from the current locale; the caller's
  // current locale is current again afterwards.
  const int32_t saved_current = s.current_locale;
  s.current_locale = at;
  struct restore {
    zx_session_info_& s;
    int32_t at;
    ~restore() { s.current_locale = at; }
  } restore_current{s, saved_current};

  const locale_record* parent = l.parent >= 0 ? locale_record_at(s, l.parent) : nullptr;
  if (int rc = locale_container_create(s, l.iso, l.description, l.code, parent ? parent->iso : nullptr,
                                       l.encoding, c))
    return rc;
  locale_defs& d = locale_defs_of(l);
  for (const datatype_record& dt : d.datatypes.records) {
    if (dt.name.empty()) continue;
    if (int rc = datatype_write(s, *c, dt)) return rc;
  }
  // The kinds after the datatypes, in the order of their rows' write ranks.
  for (uint32_t kind : defn_kinds_write_order()) {
    for (const defn_record& r : d.tables[kind].records) {
      if (r.name.empty()) continue;
      if (int rc = locale_defn_write(s, *c, r)) return rc;
    }
  }
  return 0;
}

}  // namespace

int locale_write(zx_session_info_& s, int32_t code, const char* full_path) {
  xml_ptr c;
  if (int rc = locale_container_build(s, code, c)) return rc;
  return xml_file_write(&s, 0, full_path, ZX_XML_ENCIPHERED, *c);
}

int locale_image(zx_session_info_& s, int32_t code, std::string& out) {
  xml_ptr c;
  if (int rc = locale_container_build(s, code, c)) return rc;
  return xml_document_build(&s, *c, 0, out);
}

int locale_import_all(zx_session_info_& s, zx_xml_file& container) {
  locale_record* l = nullptr;
  if (int rc = locale_current_record_get(&s, &l)) return rc;
  int last = 0;
  if (int rc = locale_contents_read(s, *l, container, 0, true, &last)) return rc;
  return last;
}

}  // namespace zx

using namespace zx;

namespace {

// The ISO code of a code of the built-in table; -1101 when unknown.
int iso_of(int32_t code, char* iso) {
  const locale_table_row* row = locale_table_row_by_code(code);
  if (!row) return E_LOCALE_CODE;
  str_copy_bounded(iso, row->iso, LOCALE_ISO_MAX + 1);
  return 0;
}

// What became of the file of a locale (its file name "enusa.loc") that the
// lock holds, for a text: gone (with its folder, when that went too), or
// hidden by another of that name earlier along the search path.
std::string held_file_fate(const zx_lock* lock, const char* name) {
  const std::string prefix = std::string(name) + ".";
  const lock_entry* held = nullptr;
  for (int32_t i = -1; lock->active && i < lock->secondary_count && !held; ++i) {
    const lock_entry* e = i < 0 ? lock->primary : lock->secondary[i];
    const char* slash = e ? std::strrchr(e->path, '/') : nullptr;
    const char* base = slash ? slash + 1 : e ? e->path : "";
    if (e && e->path[0] && strncasecmp(base, prefix.c_str(), prefix.size()) == 0) held = e;
  }
  if (!held) return "this lock holds no file of that locale";
  const std::string path = held->path;
  char found[FILE_NAME_MAX + 1];
  const bool there = file_stat_path(path.c_str(), found, sizeof found) == 0;
  if (there && !lock_entry_in_place(*held))
    return "the file this lock holds was found as '" + path +
           "', which leads to another file now (the current folder, or a folder on the way, changed since the "
           "lock was taken)";
  if (there) return "the file this lock holds, '" + path + "', comes after it along the search path now";
  const std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  if (!folder.empty() && !file_folder_exists(folder.c_str()))
    return "the file this lock holds, '" + path + "', is gone with its folder '" + folder +
           "', which no longer exists (renamed, moved or removed since the lock was taken)";
  return "the file this lock holds, '" + path + "', is gone (moved or removed since the lock was taken)";
}

int load(zx_session_info_* s, int code, int flags, zx_lock* lock) {
  return boundary([&] {
    char iso[LOCALE_ISO_MAX + 1];
    if (int rc = iso_of(code, iso)) {
      ZX_REPORT(s, rc, 144, code);
      return rc;
    }
    // One deadline for every wait of the load.
    const wait_deadline deadline = save_journal_deadline();
    // A locale loaded already changes nothing and records nothing; any other
    // load begins the error list anew, what finishing an interrupted save
    // reports included.
    if (index_of_code(*s, code) < 0) errors_clear(*s);
    // Recovery counts each file it kept as it was changed, messages on or off.
    const unsigned long kept_before = s->path ? s->path->kept_as_changed : 0;
    for (;;) {
      // A save that ended half done is finished first, so that its locales
      // are never read as a mixed set; one that cannot be finished here
      // refuses the locales it names.  The folders stay held while the
      // files are read: a save of another process waits for the load, and
      // the load for a save under way.
      folder_locks held;
      if (int rc = save_journal_before_load(s, held, deadline)) return rc;
      // Folders this process could not lock are read unguarded: each locale
      // file read there must be as it was before the load began, when no
      // save was under way there; else a save of another process changed
      // them meanwhile, and they are read again.
      const bool watch = index_of_code(*s, code) < 0 && held.unguarded();
      std::vector<std::string> before;
      if (watch) held.unguarded_state(before);
      // Looked for after the files: a save that had replaced some of them
      // then is still under way, its journal open.
      bool whole = !watch || held.unguarded_journals_known(*s->path);
      // Each file read as it was before: one whole set.
      const file_read_hook same_as_before = [&](const std::string& path) {
        const std::string entry = held.unguarded_entry(path);
        whole = whole && (entry.empty() || std::binary_search(before.begin(), before.end(), entry));
      };
      const int32_t current = s->current_locale;
      const lock_mark mark(lock);
      const uint64_t attempt = errors_mark(*s);
      const unsigned long shortages = file_descriptor_shortages();
      int32_t loaded = -1;
      const int rc = locale_load_file(*s, iso, static_cast<uint32_t>(flags), lock, false, &loaded,
                                      watch ? &same_as_before : nullptr);
      if (watch) {
        // A journal recovery left (whose save's kept copies were read in
        // the place of its files, say) finished or gone meanwhile, or a
        // file that failed to read because it was replaced meanwhile.
        whole = whole && save_journals_as_left(held, *s->path);
        if (rc < 0 && whole) {
          std::vector<std::string> after;
          held.unguarded_state(after);
          whole = after == before;
        }
      }
      // A folder whose lock file was removed or replaced meanwhile was not
      // held: a save that took the one there now may have written.
      if (whole && held.in_place()) {
        // A file that recovery kept as it was changed by hand: loaded, with a
        // problem to look at.
        const bool kept = s->path && s->path->kept_as_changed != kept_before;
        return rc == 0 && kept ? W_LOCALE_LOAD : rc;
      }
      // Given back as it was taken, the lock's new files too.
      const int32_t at = index_of_code(*s, loaded);
      if (locale_record* r = at < 0 ? nullptr : locale_record_at(*s, at)) {
        r->explicit_hold = 0;
        locale_record_release(s, at);
      }
      mark.undo(s);
      s->current_locale = current;
      // A reading that ran short of descriptors failed for that, not for a
      // save of another process: reading again would only wait.
      if (file_descriptor_shortages() != shortages) {
        const std::string text = std::string("The locale files of ") + iso +
                                 " could not be read whole: too many open files (this process, or the system, has "
                                 "no descriptor free to open them); nothing was loaded.";
        ZX_REPORT(s, E_TOO_MANY_FILES, 57, text.c_str());
        return E_TOO_MANY_FILES;
      }
      // Read again: only what this reading reported goes.
      errors_drop_since(*s, attempt);
      if (std::chrono::steady_clock::now() >= deadline) {
        const std::string text = std::string("The locale files changed while ") + iso +
                                 " was read (a save of another process, in a folder this one reads unguarded or "
                                 "whose lock file was removed or replaced meanwhile); read again for " +
                                 std::to_string(save_journal_wait_ms()) + " ms, then given up.";
        ZX_REPORT(s, E_FILE_LOCKED, 57, text.c_str());
        return E_FILE_LOCKED;
      }
    }
  });
}

// Drops the explicit hold.  A locale that only its children hold (loaded as
// a parent) keeps their uses: freeing it under them would leave them a
// parent index to a free, later reused slot.
int unload(zx_session_info_* s, int code, zx_lock* lock) {
  return boundary([&] {
    const int32_t at = index_of_code(*s, code);
    locale_record* r = at < 0 ? nullptr : locale_record_at(*s, at);
    if (!r || !r->explicit_hold) return 0;
    r->explicit_hold = 0;
    return locale_record_release(s, at, lock);
  });
}

}  // namespace

ZX_EXPORT int zx_zem_locale_load(zx_session_info_* session, int code, int flags) {
  ZX_ENTRY(session, edit_rule::any);
  return load(session, code, flags, nullptr);
}

ZX_EXPORT int zx_zem_locale_load_edit(zx_session_info_* session, int code, int flags, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  if (!lock_owned_by(*lock, *session)) return E_LOCK_OTHER_SESSION;
  return load(session, code, flags, lock);
}

ZX_EXPORT int zx_zem_locale_unload(zx_session_info_* session, int code) {
  ZX_ENTRY(session, edit_rule::any);
  return unload(session, code, nullptr);
}

ZX_EXPORT int zx_zem_locale_unload_edit(zx_session_info_* session, int code, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  if (!lock_owned_by(*lock, *session)) return E_LOCK_OTHER_SESSION;
  return unload(session, code, lock);
}

ZX_EXPORT int zx_locale_file_xml_create(zx_session_info_* session, zx_xml_file** container) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container));
  *container = nullptr;
  return boundary([&] {
    locale_record* l = nullptr;
    if (int rc = locale_current_record_get(session, &l)) return rc;
    const locale_table_row* row = locale_table_row_by_code(l->code);
    if (!row) return E_LOCALE_CODE;
    const locale_table_row* up = row->parent != -1 ? locale_table_row_by_code(row->parent) : nullptr;
    xml_ptr c;
    if (int rc = locale_container_create(*session, row->iso, row->description, row->code, up ? up->iso : nullptr,
                                         row->encoding, c))
      return rc;
    *container = c.release();
    return 0;
  });
}

ZX_EXPORT int zx_locale_content_digest(zx_session_info_* session, int code, uint64_t* digest) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(digest));
  *digest = 0;
  return boundary([&] {
    std::string image;
    if (int rc = locale_image(*session, code, image)) return rc;
    // FNV-1a: stable across runs and builds, unlike std::hash.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char byte : image) h = (h ^ byte) * 1099511628211ull;
    *digest = h;
    return 0;
  });
}

ZX_EXPORT int zx_aaaaeg(zx_session_info_* session, int code, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  return boundary([&] {
    char iso[LOCALE_ISO_MAX + 1];
    if (int rc = iso_of(code, iso)) return rc;
    char name[64];
    locale_file_name_from_iso(session, iso, name, sizeof name);
    int last = E_FILE_STATUS;
    for (int type : {FT_ZEM, FT_TVD, FT_XML}) {
      int held = 0;
      std::string held_path;
      last = lock_file_check(session, name, type, lock, &held, &held_path);
      if (last == E_FILE_STATUS || last == E_FILE_NOT_FOUND) continue;
      if (last < 0) return last;
      if (!held) {
        std::string found;
        file_find(session, name, type, found);
        // Read in the place of the file (a save's kept copy): read only.
        if (const std::string why = kept_copy_read_only(session, found); !why.empty()) {
          const std::string text = std::string("The locale file of ") + iso + " found along the search path, '" +
                                   found + "', is not written: " + why + ".";
          ZX_REPORT(session, E_WRITE, 57, text.c_str());
          return E_WRITE;
        }
        const std::string text = std::string("The locale file of ") + iso + " found along the search path, '" +
                                 found + "', is not locked for writing: " + held_file_fate(lock, name) +
                                 "; nothing was written.";
        ZX_REPORT(session, E_LOCK_NOT_HELD, 57, text.c_str());
        return E_LOCK_NOT_HELD;
      }
      // The enciphered name of a held ".tvd" or ".xml" file is another file:
      // the lock must hold it too before it is written.
      std::string target;
      if (int rc = file_name_with_ext(held_path, file_type_ext(FT_ZEM), target)) return rc;
      if (target != held_path) {
        char found[FILE_NAME_MAX + 1];
        const bool exists = file_stat_path(target.c_str(), found, sizeof found) == 0;
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        int rc = exists ? lock_acquire(session, target.c_str(), FT_ZEM, lock, nullptr)
                        : file_create_locked(session, folder.empty() ? nullptr : folder.c_str(), base.c_str(),
                                             ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, lock);
        if (rc < 0) {
          ZX_REPORT(session, E_LOCK_NOT_HELD, 57, (std::string("File ") + target + " cannot be locked for writing.").c_str());
          return E_LOCK_NOT_HELD;
        }
      }
      return locale_write(*session, code, target.c_str());
    }
    // Not found: a broken link says so.
    for (int type : {FT_ZEM, FT_TVD, FT_XML}) {
      std::string link;
      if (file_find_dangling(session, name, type, link) != 0) continue;
      ZX_REPORT(session, last, MSG_WRITE_FAILED, link.c_str(), "it is a symbolic link that leads to no file");
      return last;
    }
    const std::string text = std::string("The locale file of ") + iso + " (" + name +
                             ") was not found along the search path: " + held_file_fate(lock, name) +
                             "; nothing was written.";
    ZX_REPORT(session, last, 57, text.c_str());
    return last;
  });
}

ZX_EXPORT int zx_locale_import(zx_session_info_* session, zx_xml_file* container) {
  if (!session) return E_NO_SESSION;
  if (int rc = check_not_null(session, ZX_UNIT, __LINE__, "container", container)) return rc;
  return boundary([&] { return locale_import_all(*session, *container); });
}

ZX_EXPORT int zx_parent_locale_nonloaded_get_from_file(zx_session_info_* session, const char* iso,
                                                       char* parent_iso) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(parent_iso));
  parent_iso[0] = 0;
  if (int rc = check_not_null(session, ZX_UNIT, __LINE__, "iso", iso)) return rc;
  return boundary([&] {
    char code[LOCALE_ISO_MAX + 1];
    if (int rc = api_name_in(session, iso, code, LOCALE_ISO_MAX, 1, "locale ISO code")) return rc;
    char file[64];
    locale_file_name_from_iso(session, code, file, sizeof file);
    xml_ptr c;
    if (int rc = locale_container_read(*session, file, nullptr, c)) return rc;
    const char* named = c ? xml_property_get(session, *c, "Parent Locale") : nullptr;
    if (!named || !*named) return -1;
    char parent[LOCALE_ISO_MAX + 1];
    locale_iso_from_file_name(named, parent, sizeof parent);
    return api_text_out(session, parent, parent_iso, LOCALE_ISO_MAX, 1);
  });
}
