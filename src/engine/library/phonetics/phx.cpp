// Phonetics libraries in the loaded knowledge base: the kind's hooks of the
// library protocol, the "sonvex" file, applying a library and the session's
// edit copy.
#include "engine/library/phonetics/phx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/library/library.h"
#include "engine/locale/zem.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/store/xml_io.h"

namespace zx {

namespace {

constexpr const char* FILE_TYPE = "sonvex";
constexpr const char* FILE_VERSION = "7.0";
// Serves as the least column count a load accepts and as the size of the arrays used for writing.
// A change of order has to be made in phonetics_container_build, phonetics_from_container and
// phonetics_edit_copy_read together, because the readers never look at column names.
constexpr int COLUMNS = 4;  // search_for, replace_with, priority, flags: read by position

using container = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Reads a phonetics file in the knowledge-base form, through the lock when
// one is given (a failed read gives back only its own hold).  A name without
// an extension names the kind's file: "names" is "names.phx".
int read_container(zx_session_info_& s, const char* name, zx_lock* lock, container& out) {
  std::string file(name);
  const size_t base = file.find_last_of('/');
  // The dot is searched for only behind the last slash, so a dot in a folder is no extension:
  // "v1.2/names" becomes "v1.2/names.phx", while "names.zem" stays as it is.
  if (file.find('.', base == std::string::npos ? 0 : base + 1) == std::string::npos) file += ".phx";
  int type = FT_ZEM;
  xml_form_find(&s, file.c_str(), &type);  // the reader reports a missing file
  zx_xml_file* f = nullptr;
  int rc = lock ? xml_file_read_locked(&s, file.c_str(), xml_form_flags(type), lock, &f)
                : xml_file_read(&s, file.c_str(), xml_form_flags(type), &f);
  // Ownership passes to out before rc is looked at, so whatever the reader stored is freed with
  // out on a failure too.
  out.reset(f);
  return rc;
}

// A whole number field: an integer field, or text holding only a decimal
// integer (blanks around it allowed).
bool field_integer(const zx_xml_field& fd, int32_t& out) {
  if (fd.type == ZX_XML_TYPE_INT) {
    out = fd.value.number;
    return true;
  }
  const char* text = fd.value.text;
  if (!text) return false;
  // strtol tells an overflow only through errno, which it never resets, so a stale ERANGE would
  // refuse a good number. The INT32 bounds below catch what fits a 64-bit long but not the field,
  // such as 3000000000.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  // Anything left behind the blanks refuses the text: " 50 " gives 50, while "50x" and "5 0" fail.
  // Empty text has already failed above, as strtol consumed nothing.
  if (*end) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int record_refused(zx_session_info_& s, const char* name, int32_t record, const char* why) {
  ZX_REPORT(&s, E_PHONETICS_RULE, 112, name, static_cast<int>(record), why);
  return E_PHONETICS_RULE;
}

}  // namespace

// Callers depend on the sign: the circular and truncated results become positive warnings, the
// other non-zero results negative errors. A new engine result falls to -1 until it gets a case
// here.
int sonvex_status_map(int result) {
  switch (result) {
    case RS_OK: return 0;
    case RS_MEMORY: return E_NO_MEMORY;
    case RS_TRUNCATED: return W_PHONETICS_TRUNCATED;
    case RS_SYNTAX: return E_PHONETICS_RULE;
    case RS_CIRCULAR: return W_PHONETICS_CIRCULAR;
    default: return -1;
  }
}

// Rules go into r as the loop runs, so a failure leaves r partly filled and the caller has to
// discard it, as phonetics_kind::read does with its own new library.
int phonetics_from_container(zx_session_info_& s, const char* name, const zx_xml_file& f, rulesub& r) {
  if (int rc = library_head_read(s, f, r.head)) {
    ZX_REPORT(&s, rc, 111, name);
    return rc;
  }
  for (int32_t i = 0; i < f.record_count; ++i) {
    const zx_xml_record& rec = f.records[i];
    if (!rec.key) continue;  // an empty slot of the container
    // Messages count container slots from one, including the empty ones skipped above: with slot 0
    // empty, the rule in slot 1 is reported as record 2.
    const int32_t number = i + 1;
    // This has to come before the accesses to fields[0] to fields[3]. It is reached only for
    // records with a key, so a container without any passes the loop whatever its columns.
    if (f.column_count < COLUMNS || !rec.fields) return record_refused(s, name, number, "fewer than four fields");
    int32_t priority = 0, flags = 0;
    if (!field_integer(rec.fields[2], priority))
      return record_refused(s, name, number, "the priority is not a whole number");
    if (!field_integer(rec.fields[3], flags)) return record_refused(s, name, number, "the flags are not a whole number");
    // Both ends are allowed: 10 and 90 pass, 9 and 91 are refused.
    if (priority < PHONETICS_PRIORITY_MIN || priority > PHONETICS_PRIORITY_MAX) {
      char why[96];
      std::snprintf(why, sizeof why, "the priority %d is outside %d to %d", static_cast<int>(priority),
                    static_cast<int>(PHONETICS_PRIORITY_MIN), static_cast<int>(PHONETICS_PRIORITY_MAX));
      return record_refused(s, name, number, why);
    }
    // Any non-zero result ends the load, also one that maps to a positive warning.
    if (int result = rulesub_rule_add(r, xml_field_text(rec.fields[0]), xml_field_text(rec.fields[1]), priority, flags)) {
      const int status = sonvex_status_map(result);
      ZX_REPORT(&s, status, 112, name, static_cast<int>(number), r.error);
      return status;
    }
  }
  // The prepare works on the complete rule list, so it stays behind the loop.
  if (int result = rulesub_prepare(r)) {
    const int status = sonvex_status_map(result);
    ZX_REPORT(&s, status, 113, name, r.error);
    return status;
  }
  return 0;
}

int phonetics_container_build(zx_session_info_& s, const rulesub& r, container& out) {
  zx_xml_file* raw = nullptr;
  if (int rc = xml_file_create(&s, FILE_TYPE, FILE_VERSION, &raw)) return rc;
  // From here out owns the container, so the early returns below leak nothing; after a failure it
  // may hold a partly built one.
  out.reset(raw);
  zx_xml_file& f = *raw;
  if (int rc = locale_header_write(s, f, r.head.locale)) return rc;
  if (int rc = notes_block_write(&s, f, r.head.notes)) return rc;
  const std::pair<const char*, int> cols[COLUMNS] = {
      {"search_for", ZX_XML_TYPE_TEXT},
      {"replace_with", ZX_XML_TYPE_TEXT},
      {"priority", ZX_XML_TYPE_INT},
      {"flags", ZX_XML_TYPE_INT},
  };
  // The order of adding fixes the positions, which must match fields[0] to fields[3] below.
  for (const auto& c : cols)
    if (int rc = xml_column_add(&s, f, c.first, c.second)) return rc;
  for (const rulesub_rule& rule : r.rules) {
    // The fields only point into these two strings, so both must live until xml_record_add
    // returns. Taking the address of element 0 gives a writable pointer and also works for an
    // empty string, where it is the terminator.
    std::string search = codepoints_text(rule.search), replacement = codepoints_text(rule.replacement);
    zx_xml_field fields[COLUMNS];
    fields[0].type = fields[1].type = ZX_XML_TYPE_TEXT;
    fields[0].value.text = &search[0];
    fields[1].value.text = &replacement[0];
    fields[2].type = fields[3].type = ZX_XML_TYPE_INT;
    fields[2].value.number = rule.priority;
    fields[3].value.number = rule.flags;
    // An empty key: the record is written without a key attribute.
    if (int rc = xml_record_add(&s, f, "", nullptr, fields)) return rc;
  }
  return 0;
}

// ---- the kind's hooks ----

void phonetics_kind::destroy(library* lib) noexcept { delete lib; }
int phonetics_kind::release_hook(zx_session_info_*, library&) { return 0; }

int phonetics_kind::read(zx_session_info_& s, const load_request& request, zx_lock* lock, pointer& out) {
  // The library moves from the engine's smart pointer to the kind's own pointer type, so exactly
  // one of them owns it.
  pointer lib(rulesub_create().release());
  if (!lib) {
    ZX_REPORT(&s, E_PHONETICS_ENGINE, 110, request.name);
    return E_PHONETICS_ENGINE;
  }
  container f;
  // Only a negative status stops the load; a positive one from the reader is dropped, as the
  // function then ends with its own result.
  if (int rc = read_container(s, request.name, lock, f); rc < 0) return rc;
  if (int rc = phonetics_from_container(s, request.name, *f, *lib)) return rc;
  // Set only after the rules and the prepare have succeeded, so on a failure the caller's pointer
  // is untouched.
  out = std::move(lib);
  return 0;
}

// The whole container is built in memory first, so a failed build returns before the path or the
// lock is used.
int phonetics_kind::write(zx_session_info_& s, library& r, const std::string&, const std::string& path,
                          zx_lock* lock) {
  container f;
  if (int rc = phonetics_container_build(s, r, f)) return rc;
  return library_container_write(s, *f, path, lock);
}

// ---- loading and applying ----

int sonvex_lib_load_by_name(zx_session_info_& s, const char* name, int32_t& index, zx_lock* lock) {
  index = -1;
  load_request request;
  request.name = name;
  request.lock = lock;
  return boundary([&] { return library_load<phonetics_kind>(s, request, index); });
}

int sonvex_lib_apply(zx_session_info_& s, const rulesub& r, const char* text, char* out) {
  // Gives the early returns below an empty text instead of whatever the buffer held.
  out[0] = 0;
  phonetics_work* w = phonetics_work_of(s);
  if (!w) return E_NO_MEMORY;  // the session could not make its work area
  if (!call_going(s, CALL_LIBRARY_ROUNDS)) return 0;  // stopped at its backstop: nothing made
  int result = rulesub_run(r, *w, text ? text : "", out, PHONETICS_OUTPUT_MAX, s.call.phonetics_steps);
  // Guards the last of the 1025 bytes; a shorter result relies on the engine's own terminator.
  out[PHONETICS_OUTPUT_MAX] = 0;
  if (result == RS_OK) return 0;
  const int status = sonvex_status_map(result);
  ZX_REPORT(&s, status, 114, w->error);
  return status;
}

// ---- the session's work area ----

phonetics_work* phonetics_work_of(zx_session_info_& s) {
  // The session keeps the part as an untyped pointer, so this cast, the create and the free below
  // must agree on phonetics_work.
  return static_cast<phonetics_work*>(session_part_use(s, SP_PHONETICS_WS));
}

// The slot is written only on success, and with it ownership passes to the session until
// phonetics_workspace_free deletes the area.
int phonetics_workspace_create(zx_session_info_&, void** slot) {
  std::unique_ptr<phonetics_work> w = phonetics_work_create();
  if (!w) return E_NO_MEMORY;
  *slot = w.release();
  return 0;
}

void phonetics_workspace_free(zx_session_info_&, void* slot) { delete static_cast<phonetics_work*>(slot); }

// ---- the edit copy ----

int phonetics_edit_copy_read(zx_session_info_& s, const char* name, zx_lock* lock) {
  // Emptied before anything can fail, so every error return leaves the copy empty and never the
  // rules of the previous file.
  s.phx = phonetics_edit_copy{};
  // Taken before the read, so that undo can bring the lock back to its state at entry. A failed
  // read_container needs no undo, since it gives back its own hold.
  const lock_mark mark(lock);
  container f;
  if (int rc = read_container(s, name, lock, f); rc < 0) return rc;
  library_head head;
  if (int rc = library_head_read(s, *f, head)) {
    ZX_REPORT(&s, rc, 111, name);
    mark.undo(&s);
    return rc;
  }
  try {
    // Lets an injected fault take the same path as a real allocation failure in the code below.
    if (fault_hit()) throw std::bad_alloc();
    // Built aside and moved into the session at the end, so an exception halfway cannot leave a
    // partial rule list there.
    phonetics_edit_copy copy;
    copy.locale_code = head.locale.code;
    text_buffer_copy(copy.iso, head.locale.iso, sizeof copy.iso);
    text_buffer_copy(copy.description, head.locale.description, sizeof copy.description);
    // An upper bound, since empty slots are counted but not copied.
    copy.rules.reserve(static_cast<size_t>(f->record_count));
    for (int32_t i = 0; i < f->record_count; ++i) {
      const zx_xml_record& rec = f->records[i];
      if (!rec.key) continue;
      phonetics_edit_rule rule;
      // Counts the fields that may be read; a rule keeps its defaults for the rest. With two
      // columns, the search and replacement are taken while priority and flags stay as
      // phonetics_edit_rule sets them.
      const int32_t fields = rec.fields ? f->column_count : 0;
      if (fields > 0) rule.search = xml_field_text(rec.fields[0]);
      if (fields > 1) rule.replacement = xml_field_text(rec.fields[1]);
      if (fields > 2) rule.priority = xml_field_number(rec.fields[2]);
      if (fields > 3) rule.flags = xml_field_number(rec.fields[3]);
      copy.rules.push_back(std::move(rule));
    }
    s.phx = std::move(copy);
  } catch (const std::bad_alloc&) {
    mark.undo(&s);
    return E_NO_MEMORY;
  }
  return 0;
}

}  // namespace zx
