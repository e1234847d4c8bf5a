// Regexlibs in the loaded knowledge base: the kind's hooks of the library
// protocol, the regexlib file (read, locked save), new libraries and the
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
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/library/library.h"
#include "engine/library/regexlib/regx.h"
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"

namespace zx {

namespace {

// Ties regexlibs to the shared library protocol: a container is read into elements, elements are
// built back into a container, and thin exports reach both by name, index or handle. A load runs
// from an export or regexlib_load_by_name through library_load to regexlib_kind::read, which reads
// the container and hands it to regexlib_from_container. A save runs the other way, through
// regexlib_kind::write and regexlib_container_build to the container writer. The loaded libraries
// sit in one slot table of the session's knowledge base, so an index or handle means something
// only while its slot is in use.
constexpr const char* FILE_TYPE = "Regexlib";
constexpr const char* FILE_VERSION = "7.0";
constexpr const char* COL_REGEX = "Regex";
constexpr const char* COL_SUBST = "Substitution V7";
// Only read, as a fallback for files without the V7 column. A save writes the V7 name, so a file
// loaded through this column changes its heading when it is saved.
constexpr const char* COL_SUBST_OLD = "Substitution";
constexpr const char* COL_NOTES = "Notes";
constexpr const char* COL_OPTIONS = "Options";

// Null without a session or without a loaded knowledge base, so each caller tests it: a lookup
// then gives -1, a new library fails with E_NO_SESSION and a release does nothing.
slot_table<regexlib_kind>* table(zx_session_info_* s) { return s && s->zem ? &s->zem->regexlibs : nullptr; }

// Reads the library file in the knowledge-base form, through the lock when
// one is given.
int read_container(zx_session_info_* s, const char* name, zx_lock* lock,
                   std::unique_ptr<zx_xml_file, xml_file_deleter>& out) {
  int type = FT_ZEM;
  xml_form_find(s, name, &type);  // the reader reports a missing file
  zx_xml_file* f = nullptr;
  int rc = lock ? xml_file_read_locked(s, name, xml_form_flags(type), lock, &f)
                : xml_file_read(s, name, xml_form_flags(type), &f);
  // Ownership passes to out before rc is looked at, so a container handed over together with a
  // failure code is still freed.
  out.reset(f);
  return rc;
}

// The text is borrowed from the container and lives no longer than f. Null stands for an absent
// column (col -1 from column_of), a record without fields and a field of another type alike. The
// caller must keep rec within record_count; it is not checked here.
const char* field_text(const zx_xml_file& f, int32_t rec, int col) {
  if (col < 0 || col >= f.column_count || !f.records[rec].fields) return nullptr;
  const zx_xml_field& fd = f.records[rec].fields[col];
  return fd.type == ZX_XML_TYPE_TEXT ? fd.value.text : nullptr;
}

// A number stored as text is read in base 10 up to the first character that does not fit: "12abc"
// gives 12 and "abc" gives 0. An absent column or field also gives 0, so the caller cannot tell it
// from a stored 0.
int32_t field_number(const zx_xml_file& f, int32_t rec, int col) {
  if (col < 0 || col >= f.column_count || !f.records[rec].fields) return 0;
  const zx_xml_field& fd = f.records[rec].fields[col];
  if (fd.type == ZX_XML_TYPE_INT) return fd.value.number;
  return fd.value.text ? static_cast<int32_t>(std::strtol(fd.value.text, nullptr, 10)) : 0;
}

// Every lookup failure becomes -1, the value field_text and field_number take as an absent column.
int column_of(zx_session_info_* s, const zx_xml_file& f, const char* name) {
  int index = -1;
  return xml_column_index_get(s, f, name, &index) == 0 ? index : -1;
}

}  // namespace

// Builds the library from the container (steps 3 to 6 of a load).
int regexlib_from_container(zx_session_info_* s, const char* name, const zx_xml_file& f, bool compile,
                           regexlib& lib) {
  if (!s) return E_NO_SESSION;
  // The head comes first because the encoding given to each element further down is looked up from
  // its locale code.
  if (int rc = library_head_read(*s, f, lib.head)) {
    ZX_REPORT(s, rc, 99, name);
    return rc;
  }
  // A container without records is refused, but one whose records all have a null key passes and
  // gives a library of no elements.
  if (f.record_count <= 0) {
    ZX_REPORT(s, E_BAD_FILE, 101, name);
    return E_BAD_FILE;
  }
  // The largest library the exports build is the largest a file gives.
  int64_t elements = 0;
  // Only records with a key count toward the limit, matching the loop below that skips the others.
  for (int32_t r = 0; r < f.record_count; ++r) elements += f.records[r].key ? 1 : 0;
  if (elements > ZX_REGEXLIB_ELEMENTS_MAX) {
    ZX_REPORT(s, E_BAD_FILE, 100, name, static_cast<long long>(elements), ZX_REGEXLIB_ELEMENTS_MAX);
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
  // Notes are the one optional column: without it each element gets a null text, which is stored
  // as empty. The other three columns must be there.
  int c_notes = column_of(s, f, COL_NOTES);
  int c_options = column_of(s, f, COL_OPTIONS);
  if (c_options < 0) {
    ZX_REPORT(s, E_BAD_FILE, 96, COL_OPTIONS, name);
    return E_BAD_FILE;
  }
  int32_t encoding = -1;
  // The result is not checked; the encoding is informational, so a load does not fail over it.
  locale_table_encoding_get(lib.head.locale.code, &encoding);
  try {
    // Takes the same path as a real allocation failure, so the handler below can be exercised on
    // demand.
    if (fault_hit()) throw std::bad_alloc();
    // record_count is an upper bound on the elements, as skipped records add none, so for a
    // library that starts empty the push_back below never has to reallocate.
    lib.elements.reserve(static_cast<size_t>(f.record_count));
  } catch (const std::bad_alloc&) {
    std::string text = std::string("Allocate element memory for regexlib ") + name + ".";
    ZX_REPORT(s, E_NO_MEMORY, 29, text.c_str());
    return E_NO_MEMORY;
  }
  // Starts from zero, so the sum is right only when lib comes in without elements, as it does from
  // regexlib_kind::read.
  regexlib_held held;
  for (int32_t r = 0; r < f.record_count; ++r) {
    if (!f.records[r].key) continue;  // an empty slot of the container
    const char* expr = field_text(f, r, c_regex);
    const char* subst = field_text(f, r, c_subst);
    // Only a missing text is refused here. An empty substitution is valid and passes, while an
    // empty expression is caught by the next check.
    if (!expr || !subst) {
      ZX_REPORT(s, E_BAD_FILE, 97, name);
      return E_NO_FIELD;
    }
    if (!*expr) {
      // This number is the record's position in the container, whereas the one given to
      // regexlib_held_add counts elements. With records 1 and 3 in use and 2 empty, the third
      // record is reported here as 3 but is element 2 there.
      ZX_REPORT(s, E_BAD_FILE, 98, COL_REGEX, name, static_cast<int>(r + 1));
      return E_BAD_FILE;
    }
    regexlib_element e;
    int rc = regexlib_element_init(s, &e, expr, subst, c_notes >= 0 ? field_text(f, r, c_notes) : nullptr,
                                   field_number(f, r, c_options));
    // Only the memory failure gets a message naming the library here; other failures go back with
    // their code alone.
    if (rc == E_NO_MEMORY) {
      std::string text = std::string("Allocating regex memory for regexlib ") + name + ".";
      ZX_REPORT(s, E_NO_MEMORY, 29, text.c_str());
    }
    if (rc) return rc;
    e.encoding = encoding;
    if (compile) {
      // Compiling has to come before the held sum, which is made up of the bytes the compiled code
      // takes.
      if (int crc = regexlib_element_compile(s, e)) return crc;
      if (int hrc = regexlib_held_add(s, name, lib.elements.size() + 1, e, held)) return hrc;
    }
    // An element joins the library only once complete. After a failure lib keeps the elements
    // before the failing record, so the caller must drop it rather than use it.
    lib.elements.push_back(std::move(e));
  }
  return 0;
}

// ---- the kind's hooks ----

void regexlib_kind::destroy(library* lib) noexcept { delete lib; }
// Nothing to undo before a library goes: its elements are freed by the delete in destroy.
int regexlib_kind::release_hook(zx_session_info_*, library&) { return 0; }

int regexlib_kind::read(zx_session_info_& s, const load_request& request, zx_lock* lock, pointer& out) {
  std::unique_ptr<zx_xml_file, xml_file_deleter> f;
  // Only a negative code stops the load; a positive one still goes on to build the library. out is
  // set at the very end, so a failed load hands over nothing.
  if (int rc = read_container(&s, request.name, lock, f); rc < 0) return rc;
  pointer lib(new regexlib());
  if (int rc = regexlib_from_container(&s, request.name, *f, request.compile, *lib)) return rc;
  out = std::move(lib);
  return 0;
}

// Another user of a loaded library: compiled patterns are made when this
// load needs them.
int regexlib_kind::reuse(zx_session_info_& s, library& lib, const load_request& request) {
  // This is how a library first loaded uncompiled, as by zx_aaaakw, gets its patterns: the next
  // load that asks for them compiles what is still missing. A load that does not ask leaves the
  // elements as they are.
  return request.compile ? regexlib_compile_all(&s, lib, request.name) : 0;
}

// The check and the whole container build come before library_container_write is called, so a
// failure in either returns before the target file is handed to the writer.
int regexlib_kind::write(zx_session_info_& s, library& r, const std::string&, const std::string& path, zx_lock* lock) {
  // An element without an expression would make a file no load accepts.
  for (size_t i = 0; i < r.elements.size(); ++i)
    if (r.elements[i].expression.empty()) {
      ZX_REPORT(&s, E_BAD_FILE, 98, COL_REGEX, path.c_str(), static_cast<int>(i + 1));
      return E_BAD_FILE;
    }
  std::unique_ptr<zx_xml_file, xml_file_deleter> f;
  if (int rc = regexlib_container_build(&s, r, f)) return rc;
  return library_container_write(s, *f, path, lock);
}

// ---- regexlib slots ----

int regexlib_get_by_index(zx_session_info_* s, int32_t index, regexlib** out) {
  // The order matters: out is cleared before the session is checked, so a call without a session
  // still leaves a null pointer there and not an old one.
  if (!out) return E_ARG;
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  return library_at<regexlib_kind>(*s, index, *out);
}

const std::string& regexlib_name(zx_session_info_* s, int32_t index) {
  // A reference is returned, so the empty answer needs a string that outlives the call.
  static const std::string none;
  return s ? library_name<regexlib_kind>(*s, index) : none;
}

int regexlib_index_of(zx_session_info_* s, const regexlib* r) {
  auto* t = table(s);
  if (!t || !r) return -1;
  // The handle is only compared with the pointers in the table, never followed, so a stale one
  // simply finds no slot. The search walks the slots, so prefer an index where one is at hand.
  return t->find_if([&](const slot_table<regexlib_kind>::slot& sl) { return sl.lib.get() == r; });
}

int regexlib_load_by_name(zx_session_info_* s, const char* name, zx_lock* lock, int32_t* index, int convert,
                          bool compile) {
  // Set before any check, so that every early return leaves -1 when index is given.
  if (index) *index = -1;
  if (!s) return E_NO_SESSION;
  if (!name || !index) return E_ARG;
  return boundary([&] {
    // One byte more than the size passed to api_name_in.
    std::vector<char> in(16385);
    if (int rc = api_name_in(s, name, in.data(), 16384, convert, "library name")) return rc;
    load_request request;
    // The request points into the local buffer, so the load must finish inside this lambda, while
    // the buffer is alive.
    request.name = in.data();
    request.lock = lock;
    request.compile = compile;
    int32_t at = -1;
    int rc = library_load<regexlib_kind>(*s, request, at);
    *index = at;
    // Positive results of the protocol are folded to 0; callers see only success or a negative
    // failure.
    return rc < 0 ? rc : 0;
  });
}

// index must not be null: it is written before anything is checked. zx_aaaalg tests it at entry.
int regexlib_new(zx_session_info_* s, int32_t* index) {
  *index = -1;
  if (!table(s)) return E_NO_SESSION;
  return boundary([&] {
    regexlib_kind::pointer lib(new regexlib());
    int32_t at = -1;
    int rc = library_insert<regexlib_kind>(*s, "", lib, at);
    *index = at;
    return rc;
  });
}

int regexlib_release(zx_session_info_* s, int32_t index) {
  auto* t = table(s);
  // Without a table there is no use to drop, and that counts as success.
  return t ? t->release(s, index) : 0;
}

int regexlib_container_build(zx_session_info_* s, const regexlib& r, std::unique_ptr<zx_xml_file, xml_file_deleter>& out) {
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(s, FILE_TYPE, FILE_VERSION, &raw)) return rc;
  // out owns the container from here on, so an early return leaks nothing but leaves a partly
  // built container in out. Callers must go by the return code, not by whether out is set.
  out.reset(raw);
  zx_xml_file& f = *raw;
  if (int rc = notes_block_write(s, f, r.head.notes)) return rc;
  if (int rc = locale_header_write(*s, f, r.head.locale)) return rc;
  // The order here is the order of the fields array below: a column added or moved must change in
  // both places. An element's encoding has no column, as a load derives it again from the locale.
  const std::pair<const char*, int> cols[] = {
      {COL_REGEX, ZX_XML_TYPE_TEXT}, {COL_SUBST, ZX_XML_TYPE_TEXT},
      {COL_NOTES, ZX_XML_TYPE_TEXT}, {COL_OPTIONS, ZX_XML_TYPE_INT},
  };
  for (const auto& c : cols)
    if (int rc = xml_column_add(s, f, c.first, c.second)) return rc;
  for (const regexlib_element& e : r.elements) {
    zx_xml_field fields[4];
    fields[0].type = fields[1].type = fields[2].type = ZX_XML_TYPE_TEXT;
    // The casts only satisfy the field's non-const pointer. The texts still belong to the elements
    // of r, which must stay unchanged while the record is added.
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

}  // namespace zx

// ------------------------------------------------------------------
// Exports addressing regexlibs by name, index or handle.

using namespace zx;

ZX_EXPORT int zx_aaaakv(zx_session_info_* session, const char* name, zx_lock* lock, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_load_export<regexlib_kind>(*session, name, lock, load_request{}, index);
}

ZX_EXPORT int zx_aaaakw(zx_session_info_* session, const char* name, zx_lock* lock, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  load_request request;
  // The elements stay uncompiled and match nothing until a later load asks for compiling or they
  // are compiled one by one.
  request.compile = false;
  return library_load_export<regexlib_kind>(*session, name, lock, request, index);
}

ZX_EXPORT int zx_aaaakx(zx_session_info_* session, zx_regexlib* record) {
  ZX_RECORD_ENTRY(session, record);
  // The handle is turned into its slot index because uses are counted by slot. A handle in no slot
  // gives E_NO_RECORD and changes nothing.
  int index = regexlib_index_of(session, record);
  if (index < 0) return E_NO_RECORD;
  return regexlib_release(session, index);
}

ZX_EXPORT int zx_aaaala(zx_session_info_* session, int32_t index) {
  ZX_ENTRY(session, edit_rule::any);
  return library_unload<regexlib_kind>(*session, index);
}

ZX_EXPORT int zx_aaaalg(zx_session_info_* session, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(index));
  return regexlib_new(session, index);
}

ZX_EXPORT int zx_aaaalj(zx_session_info_* session, const char* name, int32_t* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_index_get<regexlib_kind>(*session, name, index);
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
  // The lock is a checked argument here and in zx_aaaakz, since both write a file; the two load
  // exports leave it out of their checks.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(lock));
  return library_file_create<regexlib_kind>(*session, folder, name, lock);
}

ZX_EXPORT int zx_aaaakz(zx_session_info_* session, zx_regexlib* record, zx_lock* lock) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(lock));
  return library_save<regexlib_kind>(*session, *record, std::string(), lock);
}

ZX_EXPORT int zx_aaaalk(zx_session_info_* session, int32_t index, char* iso, char* description, int32_t* code,
                        int32_t* unused) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description), ZX_ARG(code), ZX_ARG(unused));
  return library_locale_info_get<regexlib_kind>(*session, index, iso, description, code, unused);
}

// The last parameter is accepted and ignored; it mirrors the unused output of zx_aaaalk.
ZX_EXPORT int zx_aaaall(zx_session_info_* session, int32_t index, const char* iso, const char* description,
                        int32_t code, int32_t) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(iso), ZX_ARG(description));
  return library_locale_info_set<regexlib_kind>(*session, index, iso, description, code);
}

ZX_EXPORT int zx_aaabai(zx_session_info_* session, int32_t index, const char* vault_name, const char* description) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(vault_name), ZX_ARG(description));
  return library_notes_set_at<regexlib_kind>(*session, index, vault_name, description);
}

ZX_EXPORT int zx_aaabak(zx_session_info_* session, zx_regexlib* record, const char* vault_name,
                        const char* description) {
  ZX_RECORD_ENTRY(session, record, ZX_ARG(vault_name), ZX_ARG(description));
  // Works straight on the notes of the handle's own head, with no slot lookup here, unlike
  // zx_aaabai, which goes by index.
  return boundary([&] { return library_notes_set(*session, record->head.notes, vault_name, description); });
}
