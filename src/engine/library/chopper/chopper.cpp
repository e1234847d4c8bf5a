// Choppers in the loaded knowledge base: slots, loading by name with a use
// count, creating, saving under a lock, unloading, the two built-in choppers
// of every session, and the zx_chopper_* exports that manage choppers.
#include <cstring>
#include <memory>
#include <string>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/locale/locl.h"
#include "engine/locale/locl_hdr.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"
#include "engine/locale/zem.h"
#include "platform/uchar.h"

namespace zx {

void chopper_kind::destroy(library* lib) noexcept { delete lib; }

int chopper_kind::release_hook(zx_session_info_* s, library& c) {
  chop_rules_clear(s, c.rules);
  chop_table_clear(c.table);
  c.table_edit = 0;
  c.name.clear();
  return 0;
}

namespace {

constexpr int MSG_LOCK = 204;
constexpr int MSG_READ = 205;
constexpr int MSG_RECORD = 206;
constexpr int MSG_HEADER = 207;
constexpr int MSG_INDEX = 208;

constexpr int32_t GLOBAL_LOCALE = 800010;
const char* const builtin_names[2] = {"Zandrel Whitespace-Only Chopper", "Zandrel Whitespace and CJK Chopper"};

slot_table<chopper_kind>* slots_of(zx_session_info_* s) { return s && s->zem ? &s->zem->choppers : nullptr; }

// Owns a chopper record until it goes into a slot; a record dropped on the
// way gives back the vocabulary uses its rules took.
struct pending_chopper {
  zx_session_info_* s;
  library_ptr<chopper_kind> c;
  ~pending_chopper() {
    if (c) chop_rules_clear(s, c->rules);
  }
};

struct xml_owner {
  zx_xml_file* f = nullptr;
  ~xml_owner() {
    if (f) xml_file_free(nullptr, f);
  }
};

void text_set(char* dst, size_t size, const char* src) { text_buffer_copy(dst, src ? src : "", size); }

std::string cut_1024(const char* src) {
  char buf[1025];
  text_buffer_copy(buf, src ? src : "", sizeof buf);
  return buf;
}

int lock_chopper_file(zx_session_info_* s, const char* name, zx_lock* lock) {
  int rc = lock_acquire(s, name, FT_ZEM, lock, nullptr);
  if (rc != 0 && rc != E_FILE_LOCKED) rc = lock_acquire(s, name, FT_TVD, lock, nullptr);
  if (rc != 0 && rc != E_FILE_LOCKED) rc = lock_acquire(s, name, FT_XML, lock, nullptr);
  return rc;
}

// A file is written in the form its name says: "xml" plain, else enciphered.
bool plain_form(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext == ".xml";
}

int header_read(zx_session_info_* s, chopper& c, const zx_xml_file& f) {
  locale_header h;
  int rc = locale_header_read(s, &f, &h);
  if (rc) return rc;
  c.locale_code = h.code;
  text_set(c.locale_iso, sizeof c.locale_iso, h.iso);
  text_set(c.locale_description, sizeof c.locale_description, h.description);
  return 0;
}

void notes_read(zx_session_info_* s, chopper& c, const zx_xml_file& f) {
  c.vault_name = cut_1024(xml_property_get(s, f, "Vault Object Name"));
  c.vault_description = cut_1024(xml_property_get(s, f, "Description"));
}

}  // namespace

int chopper_record_init(zx_session_info_* s, chopper* c) {
  if (!c) return E_CHOP_RECORD;
  c->name.clear();
  c->table_edit = 0;
  c->workspace = s ? static_cast<chop_workspace*>(s->parts[SP_CHOP_WS]) : nullptr;
  c->vault_name.clear();
  c->vault_description.clear();
  if (int rc = chop_table_init(c->table)) return rc;
  chop_rules_init(c->rules);
  return 0;
}

int chopper_get_by_index(zx_session_info_* s, int32_t index, chopper** out) {
  *out = nullptr;
  slot_table<chopper_kind>* t = slots_of(s);
  auto* sl = t ? t->at(index) : nullptr;
  if (!sl || !sl->in_use()) {
    ZX_REPORT(s, E_INDEX, MSG_INDEX, index);
    return E_INDEX;
  }
  *out = sl->lib.get();
  return 0;
}

int chopper_builtin_get(zx_session_info_* s, int32_t index, chopper** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  void* part = nullptr;
  if (index == -1 || index == -2)
    part = s->parts[SP_CHOPPER_BUILTIN_2];
  else if (index == -3)
    part = s->parts[SP_CHOPPER_BUILTIN_3];
  else
    return E_ARG;
  if (!part) return E_CHOP_RECORD;
  *out = static_cast<chopper*>(part);
  return 0;
}

int chopper_resolve(zx_session_info_* s, int32_t index, chopper** out) {
  return index < 0 ? chopper_builtin_get(s, index, out) : chopper_get_by_index(s, index, out);
}

int chopper_use_count(zx_session_info_* s, int32_t index) {
  slot_table<chopper_kind>* t = slots_of(s);
  auto* sl = t ? t->at(index) : nullptr;
  return sl && sl->in_use() ? sl->uses : 0;
}

int chopper_release(zx_session_info_* s, int32_t index) {
  slot_table<chopper_kind>* t = slots_of(s);
  if (!t) return 0;
  return t->release(s, index);
}

int chopper_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index) {
  *index = -1;
  if (!s) return E_NO_SESSION;
  if (!name || !*name) return E_ARG;
  slot_table<chopper_kind>* t = slots_of(s);
  if (!t) return E_CHOP_RECORD;
  int32_t hit = t->find_if([&](const slot_table<chopper_kind>::slot& sl) {
    return name_same_stem(sl.name.c_str(), name);
  });
  if (hit >= 0) {
    if (lock) {
      // A failed acquisition added no hold; the files the lock already
      // held (a locale edited with this chopper) stay locked.
      int rc = lock_chopper_file(s, t->at(hit)->name.c_str(), lock);
      if (rc != 0) {
        ZX_REPORT(s, rc, MSG_LOCK, name);
        return rc;
      }
    }
    t->hold(hit);
    *index = hit;
    return CHOPPER_ALREADY_LOADED;
  }

  int type = FT_ZEM;
  if (int rc = xml_form_find(s, name, &type)) {
    ZX_REPORT(s, rc, MSG_READ, name);
    return rc;
  }
  const int flags = xml_form_flags(type);
  const lock_mark mark(lock);
  xml_owner file;
  int rc = lock ? xml_file_read_locked(s, name, flags, lock, &file.f) : xml_file_read(s, name, flags, &file.f);
  if (rc != 0) {
    ZX_REPORT(s, rc, MSG_READ, name);
    return rc;
  }
  auto fail = [&](int code, int msgno) {
    if (msgno) ZX_REPORT(s, code, msgno, name);
    mark.undo(s);  // the hold this load added, and only that one
    return code;
  };
  pending_chopper p{s, nullptr};
  if (fault_hit()) return fail(E_NO_MEMORY, MSG_RECORD);
  p.c.reset(new (std::nothrow) chopper());
  if (!p.c) return fail(E_NO_MEMORY, MSG_RECORD);
  if ((rc = chopper_record_init(s, p.c.get()))) return fail(rc, MSG_RECORD);
  p.c->name = name;
  if ((rc = header_read(s, *p.c, *file.f))) return fail(rc, MSG_HEADER);
  if ((rc = chop_table_read(s, *p.c, *file.f))) return fail(rc, 0);
  notes_read(s, *p.c, *file.f);
  // Into its slot before the rules are read: the rules take vocabulary uses,
  // and releasing the slot on a failure gives them back.
  int32_t slot = -1;
  if ((rc = t->insert(name, std::move(p.c), &slot))) return fail(rc, 0);
  if ((rc = chop_rules_read(s, *t->at(slot)->lib, *file.f))) {
    t->release(s, slot);
    return fail(rc, 0);
  }
  *index = slot;
  return 0;
}

int chopper_file_build(zx_session_info_* s, const chopper& c, zx_xml_file** out) {
  *out = nullptr;
  xml_owner f;
  if (int rc = xml_file_create(s, "Chopping Table", "7.0", &f.f)) return rc;
  char code[12];
  if (int rc = xml_property_add(s, *f.f, "Locale ISO Code", c.locale_iso)) return rc;
  if (int rc = xml_property_add(s, *f.f, "Locale Description", c.locale_description)) return rc;
  if (int rc = xml_property_add(s, *f.f, "Locale Code", int_to_text(c.locale_code, code))) return rc;
  char encoding[ENCODING_NAME_MAX + 1];
  encoding_name_get_by_id(ENCODING_UTF8, encoding);
  if (int rc = xml_property_add(s, *f.f, "Encoding", encoding)) return rc;
  if (int rc = chop_table_write(s, c.table, *f.f)) return rc;
  if (int rc = chop_rules_write(s, c.rules, *f.f)) return rc;
  if (int rc = xml_property_add(s, *f.f, "Vault Object Name", c.vault_name.c_str())) return rc;
  if (int rc = xml_property_add(s, *f.f, "Description", c.vault_description.c_str())) return rc;
  *out = f.f;
  f.f = nullptr;
  return 0;
}

int chopper_save_file(zx_session_info_* s, const chopper& c, zx_lock* lock) {
  xml_owner f;
  if (int rc = chopper_file_build(s, c, &f.f)) return rc;
  std::string target;
  int flags = ZX_XML_ENCIPHERED;
  if (lock_file_name_get(s, lock, &target) == 0 && plain_form(target)) flags = 0;
  return xml_file_write_locked(s, flags, 0, lock, *f.f);
}

// ---- built-in choppers ---------------------------------------------------------

namespace {

int builtin_create(zx_session_info_& s, void** slot, int which) {
  *slot = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<chopper> c(new (std::nothrow) chopper());
  if (!c) return E_NO_MEMORY;
  if (int rc = chopper_record_init(&s, c.get())) return rc;
  try {
    c->name = builtin_names[which];
    c->vault_name = builtin_names[which];
    c->vault_description = "For internal use only";
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  c->locale_code = GLOBAL_LOCALE;
  text_set(c->locale_iso, sizeof c->locale_iso, "GB");
  text_set(c->locale_description, sizeof c->locale_description, "Global");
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

namespace {

// Host text through the 1024-byte converter; conv keeps the first warning.
using host_text = host_text_in<1024>;

int load_export(zx_session_info_* s, const char* name, zx_lock* lock, int* index) {
  *index = -1;
  return boundary([&] {
    int conv = 0;
    host_text n;
    if (int rc = n.take(s, name, conv)) return rc;
    int32_t i = -1;
    int rc = chopper_load_by_name(s, n.buf, lock, &i);
    if (rc < 0) return rc;
    *index = i;
    return conv;
  });
}

}  // namespace

ZX_EXPORT int zx_chopper_load(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return load_export(session, name, nullptr, index);
}

ZX_EXPORT int zx_chopper_edit(zx_session_info_* session, const char* name, zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(lock), ZX_ARG(index));
  return load_export(session, name, lock, index);
}

ZX_EXPORT int zx_chopper_edit_new(zx_session_info_* session, const char* path, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(lock));
  return boundary([&] {
    int conv = 0;
    std::string folder;
    if (path) {
      folder.assign(16385, '\0');
      if (int rc = warning_keep(api_text_in_16384(session, path, &folder[0], 1), conv)) return rc;
      folder.resize(std::strlen(folder.c_str()));
    }
    host_text n;
    if (int rc = n.take(session, name, conv)) return rc;
    int rc = file_create_locked(session, path ? folder.c_str() : nullptr, n.buf, ZX_XML_ENCIPHERED, lock);
    return rc < 0 ? rc : conv;
  });
}

ZX_EXPORT int zx_chopper_create(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    int conv = 0;
    host_text n;
    if (int rc = n.take(session, name, conv)) return rc;
    slot_table<chopper_kind>* t = slots_of(session);
    if (!t) return static_cast<int>(E_CHOP_RECORD);
    if (t->find_if([&](const slot_table<chopper_kind>::slot& sl) {
          return name_same_stem(sl.name.c_str(), n.buf);
        }) >= 0) {
      ZX_REPORT(session, E_CHOPPER_EXISTS, 57, (std::string("A chopper named '") + n.buf + "' is loaded.").c_str());
      return static_cast<int>(E_CHOPPER_EXISTS);
    }
    // No slot is taken before the locale is known.
    locale_record* loc = nullptr;
    if (int rc = locale_current_record_get(session, &loc)) return rc;
    pending_chopper p{session, library_ptr<chopper_kind>(new chopper())};
    if (int rc = chopper_record_init(session, p.c.get())) return rc;
    p.c->name = n.buf;
    p.c->locale_code = loc->code;
    text_set(p.c->locale_iso, sizeof p.c->locale_iso, loc->iso);
    text_set(p.c->locale_description, sizeof p.c->locale_description, loc->description);
    int32_t i = -1;
    if (int rc = t->insert(n.buf, std::move(p.c), &i)) return rc;
    *index = i;
    return conv;
  });
}

ZX_EXPORT int zx_chopper_save(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(lock));
  chopper* c = nullptr;
  if (int rc = chopper_get_by_index(session, index, &c)) return rc;
  return boundary([&] { return chopper_save_file(session, *c, lock); });
}

ZX_EXPORT int zx_chopper_close(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  int rc = lock_release(session, lock);
  return rc == E_LOCK_INACTIVE ? 0 : rc;
}

ZX_EXPORT int zx_chopper_unload(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  chopper* c = nullptr;
  if (int rc = chopper_get_by_index(session, index, &c)) return rc;
  int rc = chopper_release(session, index);
  return rc < 0 ? rc : 0;
}

ZX_EXPORT int zx_chopper_index_get_by_name(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    int conv = 0;
    host_text n;
    if (int rc = n.take(session, name, conv)) return rc;
    slot_table<chopper_kind>* t = slots_of(session);
    if (t)
      *index = t->find_if(
          [&](const slot_table<chopper_kind>::slot& sl) { return uchar_icomp(sl.name.c_str(), n.buf) == 0; });
    return conv;
  });
}

ZX_EXPORT int zx_chopper_locale_info_get(zx_session_info_* session, int index, char* iso, char* desc, int* code,
                                         int* reserved) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(desc), ZX_ARG(code), ZX_ARG(reserved));
  chopper* c = nullptr;
  if (int rc = chopper_resolve(session, index, &c)) return rc;
  int conv = api_text_out(session, c->locale_iso, iso, 20, 1);
  if (conv < 0) return conv;
  if (int rc = warning_keep(api_text_out(session, c->locale_description, desc, 320, 1), conv)) return rc;
  *code = c->locale_code;
  *reserved = 0;
  return conv;
}

ZX_EXPORT int zx_chopper_locale_info_set(zx_session_info_* session, int index, const char* iso, const char* desc,
                                         int code, int reserved) {
  (void)reserved;
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(iso), ZX_ARG(desc));
  chopper* c = nullptr;
  if (int rc = chopper_get_by_index(session, index, &c)) return rc;
  int conv = 0;
  host_text i, d;
  if (int rc = i.take(session, iso, conv, 20)) return rc;
  if (int rc = d.take(session, desc, conv, 320)) return rc;
  text_set(c->locale_iso, sizeof c->locale_iso, i.buf);
  text_set(c->locale_description, sizeof c->locale_description, d.buf);
  c->locale_code = code;
  return conv;
}

ZX_EXPORT int zx_chopper_vault_info_set(zx_session_info_* session, int index, const char* name, const char* desc) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(desc));
  chopper* c = nullptr;
  if (int rc = chopper_get_by_index(session, index, &c)) return rc;
  return boundary([&] {
    int conv = 0;
    host_text n, d;
    if (int rc = n.take(session, name, conv)) return rc;
    if (int rc = d.take(session, desc, conv)) return rc;
    c->vault_name = n.buf;
    c->vault_description = d.buf;
    return conv;
  });
}
