// Regexlibs in the loaded knowledge base: load by name with use counts,
// release, new libraries, the regexlib file (read, locked save) and the
// exports that address a regexlib by index or by handle.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/core/path.h"
#include "engine/locale/locl.h"
#include "engine/library/regexlib/regx.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"
#include "engine/locale/zem.h"

namespace zx {

void regexlib_kind::destroy(library* lib) noexcept { delete lib; }
int regexlib_kind::release_hook(zx_session_info_*, library&) { return 0; }

namespace {

constexpr const char* FILE_TYPE = "Regexlib";
constexpr const char* FILE_VERSION = "7.0";
constexpr const char* COL_REGEX = "Regex";
constexpr const char* COL_SUBST = "Substitution V7";
constexpr const char* COL_SUBST_OLD = "Substitution";
constexpr const char* COL_NOTES = "Notes";
constexpr const char* COL_OPTIONS = "Options";
constexpr const char* PROP_VAULT = "Vault Object Name";
constexpr const char* PROP_DESCRIPTION = "Description";
constexpr size_t NAME_MAX_BYTES = 1024;
constexpr size_t NOTES_MAX_BYTES = 1024;

slot_table<regexlib_kind>* table(zx_session_info_* s) { return s && s->zem ? &s->zem->regexlibs : nullptr; }

bool path_enciphered(const std::string& path) {
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
  };
  return ends(".zem") || ends(".tvd");
}

// Locks the file of a library that is loaded already.
int lock_library(zx_session_info_* s, const char* name, zx_lock* lock) {
  int type = FT_ZEM;
  xml_form_find(s, name, &type);  // the lock layer reports a missing file
  if (type == FT_ZEM) return lock_acquire_any(s, name, {FT_ZEM, FT_TVD}, lock, nullptr);
  return lock_acquire_any(s, name, {type}, lock, nullptr);
}

// Reads the library file in the knowledge-base form, through the lock when
// one is given.
int read_container(zx_session_info_* s, const char* name, zx_lock* lock,
                   std::unique_ptr<zx_xml_file, xml_file_deleter>& out) {
  int type = FT_ZEM;
  xml_form_find(s, name, &type);  // the reader reports a missing file
  zx_xml_file* f = nullptr;
  int rc = lock ? xml_file_read_locked(s, name, xml_form_flags(type), lock, &f)
                : xml_file_read(s, name, xml_form_flags(type), &f);
  out.reset(f);
  return rc;
}

const char* field_text(const zx_xml_file& f, int32_t rec, int col) {
  if (col < 0 || col >= f.column_count || !f.records[rec].fields) return nullptr;
  const zx_xml_field& fd = f.records[rec].fields[col];
  return fd.type == ZX_XML_TYPE_TEXT ? fd.value.text : nullptr;
}

int32_t field_number(const zx_xml_file& f, int32_t rec, int col) {
  if (col < 0 || col >= f.column_count || !f.records[rec].fields) return 0;
  const zx_xml_field& fd = f.records[rec].fields[col];
  if (fd.type == ZX_XML_TYPE_INT) return fd.value.number;
  return fd.value.text ? static_cast<int32_t>(std::strtol(fd.value.text, nullptr, 10)) : 0;
}

int column_of(zx_session_info_* s, const zx_xml_file& f, const char* name) {
  int index = -1;
  return xml_column_index_get(s, f, name, &index) == 0 ? index : -1;
}

std::string bounded(const char* text, size_t max) {
  char buf[NOTES_MAX_BYTES + 1];
  if (!text) return std::string();
  text_buffer_copy(buf, text, std::min(max + 1, sizeof buf));
  return buf;
}

}  // namespace

// Builds the library from the container (steps 3 to 6 of a load).
int regexlib_from_container(zx_session_info_* s, const char* name, const zx_xml_file& f, bool compile,
                           regexlib& lib) {
  if (int rc = locale_header_read(s, &f, &lib.header)) {
    ZX_REPORT(s, rc, 99, name);
    return rc;
  }
  lib.vault_name = bounded(xml_property_get(s, f, PROP_VAULT), NOTES_MAX_BYTES);
  lib.description = bounded(xml_property_get(s, f, PROP_DESCRIPTION), NOTES_MAX_BYTES);
  if (f.record_count <= 0) {
    ZX_REPORT(s, E_BAD_FILE, 101, name);
    return E_BAD_FILE;
  }
  int c_regex = column_of(s, f, COL_REGEX);
  if (c_regex < 0) {
    ZX_REPORT(s, E_BAD_FILE, 96, COL_REGEX, name);
    return E_BAD_FILE;
  }
  int c_subst = column_of(s, f, COL_SUBST);
  if (c_subst < 0) c_subst = column_of(s, f, COL_SUBST_OLD);
  if (c_subst < 0) {
    ZX_REPORT(s, E_BAD_FILE, 96, COL_SUBST_OLD, name);
    return E_BAD_FILE;
  }
  int c_notes = column_of(s, f, COL_NOTES);
  int c_options = column_of(s, f, COL_OPTIONS);
  if (c_options < 0) {
    ZX_REPORT(s, E_BAD_FILE, 96, COL_OPTIONS, name);
    return E_BAD_FILE;
  }
  int32_t encoding = -1;
  locale_table_encoding_get(lib.header.code, &encoding);
  try {
    if (fault_hit()) throw std::bad_alloc();
    lib.elements.reserve(static_cast<size_t>(f.record_count));
  } catch (const std::bad_alloc&) {
    std::string text = std::string("Allocate element memory for regexlib ") + name + ".";
    ZX_REPORT(s, E_NO_MEMORY, 29, text.c_str());
    return E_NO_MEMORY;
  }
  for (int32_t r = 0; r < f.record_count; ++r) {
    if (!f.records[r].key) continue;  // an empty slot of the container
    const char* expr = field_text(f, r, c_regex);
    const char* subst = field_text(f, r, c_subst);
    if (!expr || !subst) {
      ZX_REPORT(s, E_BAD_FILE, 97, name);
      return E_NO_FIELD;
    }
    if (!*expr) {
      ZX_REPORT(s, E_BAD_FILE, 98, COL_REGEX, name, static_cast<int>(r + 1));
      return E_BAD_FILE;
    }
    regexlib_element e;
    int rc = regexlib_element_init(s, &e, expr, subst, c_notes >= 0 ? field_text(f, r, c_notes) : nullptr,
                                   field_number(f, r, c_options));
    if (rc == E_NO_MEMORY) {
      std::string text = std::string("Allocating regex memory for regexlib ") + name + ".";
      ZX_REPORT(s, E_NO_MEMORY, 29, text.c_str());
    }
    if (rc) return rc;
    e.encoding = encoding;
    if (compile)
      if (int crc = regexlib_element_compile(s, e)) return crc;
    lib.elements.push_back(std::move(e));
  }
  return 0;
}

namespace {

bool same_name(const std::string& slot_name, const char* name) {
  return name_compare_to_dot(slot_name.c_str(), name) == 0;
}

}  // namespace

int regexlib_get_by_index(zx_session_info_* s, int32_t index, regexlib** out) {
  if (!out) return E_ARG;
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  auto* t = table(s);
  const auto* sl = t ? t->at(index) : nullptr;
  if (!sl || !sl->in_use()) return E_INDEX;
  *out = sl->lib.get();
  return 0;
}

int regexlib_index_of(zx_session_info_* s, const regexlib* r) {
  auto* t = table(s);
  if (!t || !r) return -1;
  return t->find_if([&](const slot_table<regexlib_kind>::slot& sl) { return sl.lib.get() == r; });
}

int regexlib_file_load(zx_lock* lock, zx_session_info_* s, const char* name, int32_t* index, bool compile) {
  if (index) *index = -1;
  if (!s) return E_NO_SESSION;
  if (!index || !name) return E_ARG;
  auto* t = table(s);
  if (!t) return E_NO_SESSION;
  return boundary([&]() -> int {
    int32_t hit = t->find_if([&](const slot_table<regexlib_kind>::slot& sl) { return same_name(sl.name, name); });
    if (hit >= 0) {
      // Another user of a loaded library: an editor still takes the lock,
      // and compiled patterns are made when this load needs them.
      const lock_mark mark(lock);
      if (lock)
        if (int rc = lock_library(s, name, lock)) return rc;
      if (compile)
        if (int rc = regexlib_compile_all(s, *t->at(hit)->lib)) {
          mark.undo(s);
          return rc;
        }
      t->hold(hit);
      *index = hit;
      return 101;
    }
    const lock_mark mark(lock);
    std::unique_ptr<zx_xml_file, xml_file_deleter> f;
    int rc = read_container(s, name, lock, f);
    if (rc >= 0) {
      library_ptr<regexlib_kind> lib(new regexlib());
      rc = regexlib_from_container(s, name, *f, compile, *lib);
      if (rc >= 0) {
        std::string kept = bounded(name, NAME_MAX_BYTES);
        rc = t->insert(kept, std::move(lib), index);
        if (rc == E_NO_MEMORY) ZX_REPORT(s, E_NO_MEMORY, 29, "Unable to allocate memory for regex library.");
      }
    }
    if (rc < 0) mark.undo(s);
    return rc < 0 ? rc : 0;
  });
}

int regexlib_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index, int convert,
                          bool compile) {
  if (index) *index = -1;
  if (!s) return E_NO_SESSION;
  if (!name || !index) return E_ARG;
  return boundary([&] {
    std::vector<char> in(16385);
    int conv = api_text_in_16384(s, name, in.data(), convert);
    if (conv < 0) return conv;
    int rc = regexlib_file_load(lock, s, in.data(), index, compile);
    return rc < 0 ? rc : conv;
  });
}

int regexlib_new(zx_session_info_* s, int32_t* index) {
  *index = -1;
  auto* t = table(s);
  if (!t) return E_NO_SESSION;
  return boundary([&] {
    library_ptr<regexlib_kind> lib(new regexlib());
    int rc = t->insert("", std::move(lib), index);
    if (rc == E_NO_MEMORY) ZX_REPORT(s, E_NO_MEMORY, 29, "Unable to allocate memory for regex library.");
    return rc;
  });
}

int regexlib_release(zx_session_info_* s, int32_t index) {
  auto* t = table(s);
  return t ? t->release(s, index) : 0;
}

int regexlib_container_build(zx_session_info_* s, const regexlib& r, std::unique_ptr<zx_xml_file, xml_file_deleter>& out) {
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, FILE_TYPE, FILE_VERSION, &raw)) return rc;
  out.reset(raw);
  zx_xml_file& f = *raw;
  std::string code = std::to_string(r.header.code);
  const std::pair<const char*, const char*> props[] = {
      {PROP_VAULT, r.vault_name.c_str()},     {PROP_DESCRIPTION, r.description.c_str()},
      {"Locale ISO Code", r.header.iso},      {"Locale Description", r.header.description},
      {"Locale Code", code.c_str()},
  };
  for (const auto& p : props)
    if (int rc = xml_property_add(s, f, p.first, p.second)) return rc;
  const std::pair<const char*, int> cols[] = {
      {COL_REGEX, ZX_XML_TYPE_TEXT}, {COL_SUBST, ZX_XML_TYPE_TEXT},
      {COL_NOTES, ZX_XML_TYPE_TEXT}, {COL_OPTIONS, ZX_XML_TYPE_INT},
  };
  for (const auto& c : cols)
    if (int rc = xml_column_add(s, f, c.first, c.second)) return rc;
  for (const regexlib_element& e : r.elements) {
    zx_xml_field fields[4];
    fields[0].type = fields[1].type = fields[2].type = ZX_XML_TYPE_TEXT;
    fields[0].value.text = const_cast<char*>(e.expression.c_str());
    fields[1].value.text = const_cast<char*>(e.substitution.c_str());
    fields[2].value.text = const_cast<char*>(e.notes.c_str());
    fields[3].type = ZX_XML_TYPE_INT;
    fields[3].value.number = e.options;
    // An empty key: the record is written, without a key attribute.
    if (int rc = xml_record_add(s, f, "", nullptr, fields)) return rc;
  }
  return 0;
}

int regexlib_write(zx_session_info_* s, const regexlib& r, zx_lock* lock) {
  // Empty when the lock holds nothing: the locked writer reports that.
  std::string path;
  lock_file_name_get(s, lock, &path);
  // An element without an expression would make a file no load accepts.
  for (size_t i = 0; i < r.elements.size(); ++i)
    if (r.elements[i].expression.empty()) {
      ZX_REPORT(s, E_BAD_FILE, 98, COL_REGEX, path.c_str(), static_cast<int>(i + 1));
      return E_BAD_FILE;
    }
  std::unique_ptr<zx_xml_file, xml_file_deleter> f;
  if (int rc = regexlib_container_build(s, r, f)) return rc;
  return xml_file_write_locked(s, path_enciphered(path) ? ZX_XML_ENCIPHERED : 0, 0, lock, *f);
}

}  // namespace zx

// ------------------------------------------------------------------
// Exports addressing regexlibs by name, index or handle.

using namespace zx;

namespace {

int load_export(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index, bool compile) {
  int rc = regexlib_load_by_name(s, name, lock, index, 1, compile);
  return rc == 101 ? 0 : rc;
}

// Takes a host text in (at most max bytes) as a std::string.
int take_text(zx_session_info_* s, const char* text, size_t max, std::string& out, int& warn) {
  std::vector<char> buf(max + 1);
  if (int rc = warning_keep(api_text_in(s, text, buf.data(), max, 1), warn)) return rc;
  out = buf.data();
  return 0;
}

int notes_set(zx_session_info_* s, regexlib& r, const char* vault_name, const char* description) {
  int warn = 0;
  std::string v, d;
  if (int rc = take_text(s, vault_name, NOTES_MAX_BYTES, v, warn)) return rc;
  if (int rc = take_text(s, description, NOTES_MAX_BYTES, d, warn)) return rc;
  r.vault_name.swap(v);
  r.description.swap(d);
  return warn;
}

}  // namespace

ZX_EXPORT int zx_aaaakv(zx_session_info_* session, const char* name, zx_lock* lock, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return load_export(session, name, lock, index, true);
}

ZX_EXPORT int zx_aaaakw(zx_session_info_* session, const char* name, zx_lock* lock, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return load_export(session, name, lock, index, false);
}

ZX_EXPORT int zx_aaaakx(zx_session_info_* session, zx_regexlib* record) {
  ZX_RECORD_ENTRY(session, record);
  int index = regexlib_index_of(session, record);
  if (index < 0) return E_NO_RECORD;
  return regexlib_release(session, index);
}

ZX_EXPORT int zx_aaaala(zx_session_info_* session, int32_t index) {
  ZX_ENTRY(session, edit_rule::any);
  regexlib* r = nullptr;
  if (int rc = regexlib_get_by_index(session, index, &r)) return rc;
  return regexlib_release(session, index);
}

ZX_EXPORT int zx_aaaalg(zx_session_info_* session, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(index));
  return regexlib_new(session, index);
}

ZX_EXPORT int zx_aaaalj(zx_session_info_* session, const char* name, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&] {
    int warn = 0;
    std::string in;
    if (int rc = take_text(session, name, 4096, in, warn)) return rc;
    auto* t = table(session);
    int32_t hit = t ? t->find_if([&](const slot_table<regexlib_kind>::slot& sl) {
      return !sl.name.empty() && same_name(sl.name, in.c_str());
    })
                    : -1;
    if (hit < 0) return E_REGEXLIB_NOT_LOADED;
    *index = hit;
    return warn;
  });
}

ZX_EXPORT int zx_aaaaux(zx_session_info_* session, int32_t index, int32_t* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  regexlib* r = nullptr;
  if (int rc = regexlib_get_by_index(session, index, &r)) return rc;
  *count = static_cast<int32_t>(r->elements.size());
  return 0;
}

ZX_EXPORT int zx_aaaaky(zx_session_info_* session, const char* folder, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(lock));
  return boundary([&]() -> int {
    int warn = 0;
    std::string dir, file;
    if (folder)
      if (int rc = take_text(session, folder, FILE_NAME_MAX, dir, warn)) return rc;
    if (int rc = take_text(session, name, 4096, file, warn)) return rc;
    if (int rc = xml_io_bare_name_check(session, file.c_str())) return rc;
    if (dir.empty()) {
      // The knowledge base's "regexlib" folder when the path has one, else its first folder.
      if (!session->path || session->path->folders.empty()) return E_FILE_NOT_FOUND;
      dir = session->path->folders.front();
      for (const std::string& f : session->path->folders) {
        size_t n = std::strlen("regexlib");
        if (f.size() >= n && f.compare(f.size() - n, n, "regexlib") == 0 &&
            (f.size() == n || f[f.size() - n - 1] == '/')) {
          dir = f;
          break;
        }
      }
    }
    // A new file is made empty; an existing one stays whole until a save replaces it.
    int rc = file_create_locked(session, dir.c_str(), file.c_str(), ZX_XML_ENCIPHERED, lock);
    return rc ? rc : warn;
  });
}

ZX_EXPORT int zx_aaaakz(zx_session_info_* session, zx_regexlib* record, zx_lock* lock) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(lock));
  return boundary([&] { return regexlib_write(session, *record, lock); });
}

ZX_EXPORT int zx_aaaalk(zx_session_info_* session, int32_t index, char* iso, char* description, int32_t* code,
                        int32_t* unused) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code), ZX_ARG(unused));
  regexlib* r = nullptr;
  if (int rc = regexlib_get_by_index(session, index, &r)) return rc;
  *unused = 0;
  *code = r->header.code;
  int warn = 0;
  for (auto [text, buf, max] : {std::tuple{r->header.iso, iso, LOCALE_ISO_MAX},
                                std::tuple{r->header.description, description, LOCALE_DESCRIPTION_MAX}}) {
    if (int rc = warning_keep(api_text_out(session, text, buf, max, 1), warn)) return rc;
  }
  return warn;
}

ZX_EXPORT int zx_aaaall(zx_session_info_* session, int32_t index, const char* iso, const char* description,
                        int32_t code, int32_t) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description));
  regexlib* r = nullptr;
  if (int rc = regexlib_get_by_index(session, index, &r)) return rc;
  return boundary([&] {
    int warn = 0;
    std::string i, d;
    if (int rc = take_text(session, iso, LOCALE_ISO_MAX, i, warn)) return rc;
    if (int rc = take_text(session, description, LOCALE_DESCRIPTION_MAX, d, warn)) return rc;
    r->header.code = code;
    text_buffer_copy(r->header.iso, i.c_str(), sizeof r->header.iso);
    text_buffer_copy(r->header.description, d.c_str(), sizeof r->header.description);
    return warn;
  });
}

ZX_EXPORT int zx_aaabai(zx_session_info_* session, int32_t index, const char* vault_name, const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(vault_name), ZX_ARG(description));
  regexlib* r = nullptr;
  if (int rc = regexlib_get_by_index(session, index, &r)) return rc;
  return boundary([&] { return notes_set(session, *r, vault_name, description); });
}

ZX_EXPORT int zx_aaabak(zx_session_info_* session, zx_regexlib* record, const char* vault_name,
                        const char* description) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(vault_name), ZX_ARG(description));
  return boundary([&] { return notes_set(session, *record, vault_name, description); });
}
