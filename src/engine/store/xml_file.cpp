// Container files: reading and writing along the search path, reference
// includes, and the container exports.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/store/save_journal.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/store/xml.h"
#include "engine/store/xml_io.h"
#include "platform/fio.h"

namespace zx {

namespace {

// Resolves container names to paths, reads and writes the files, with or without a lock, and wraps
// these and the model calls as exports. A read finds the path, compares it with the chain of files
// already being read, opens a source and passes it to xml_document_read with its own link added to
// the chain. A write finds its target, builds the whole document in memory and then stores it. The
// locked forms get a full path from the lock and call the plain forms with ZX_XML_NAME_AS_IS, so
// the file used is the one locked. The exports check their arguments through ZX_ENTRY before doing
// anything else.
constexpr int TYPE_PLAIN = 3, TYPE_TVD = 4, TYPE_TVV = 6, TYPE_ZEM = 7, TYPE_ZMV = 8;

// Hands back the code it recorded, so that a caller can report and leave in one return statement.
int read_failure(zx_session_info_* s, int code, const char* name, const char* detail) {
  ZX_REPORT(s, code, XML_MSG_READ, 0, name, detail);
  return code;
}

// Why the file found at full could not be opened, for a text: its path and
// what the system said (asked once more: the open's own answer is folded
// into a status that no longer tells).
std::string not_opened_why(const std::string& full) {
  fio_file* f = nullptr;
  // Opened only for its status and closed at once. The state may have changed since the first
  // attempt, which is why FIO_OK has a wording of its own.
  const int st = fio_open(full.c_str(), FIO_MODE_READ, &f);
  fio_close(f);
  const char* why = st == FIO_DENIED      ? "permission denied: this user may not read it"
                    : st == FIO_NOT_FOUND ? "it was removed meanwhile"
                    : st == FIO_IS_FOLDER ? "it is a folder"
                    : st == FIO_TOO_MANY_OPEN ? "too many files are open"
                    : st == FIO_OK        ? "it could not be opened then"
                                          : "the system refused it";
  return "file '" + full + "' not opened (" + why + ")";
}

// The path a chain of references compares by (the same file reached by two
// spellings is one file).
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  // When the path cannot be resolved it is kept as given, and the comparison then matches only the
  // same spelling.
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

}  // namespace

int xml_file_read(zx_session_info_* s, const char* name, int flags, zx_xml_file** out, const xml_read_chain* chain) {
  *out = nullptr;
  const bool enciphered = (flags & ZX_XML_ENCIPHERED) != 0;
  const bool as_is = (flags & ZX_XML_NAME_AS_IS) != 0;
  // chain is null for the outermost file, whose name comes from the caller and may hold a path;
  // the bare-name check is for names found inside a container.
  if (chain) {
    // A name taken from a file's content.
    if (int rc = xml_io_bare_name_check(s, name)) return rc;
    // depth() counts the files already being read, so with a limit of 32 the 33rd file in a chain
    // is refused.
    if (chain->depth() >= XML_NEST_MAX) return read_failure(s, E_ARG, name, "references nested too deeply");
  }
  std::string full;
  int rc = enciphered ? xml_io_find(s, name, TYPE_ZEM, as_is, full) : xml_io_find(s, name, TYPE_PLAIN, as_is, full);
  // The enciphered form has two file types, and TYPE_TVD is tried only after TYPE_ZEM gave
  // nothing. The plain form has no second choice.
  if (rc && enciphered) rc = xml_io_find(s, name, TYPE_TVD, as_is, full);
  if (rc) return read_failure(s, E_FILE_NOT_FOUND, name, file_not_found_why(s, name).c_str());
  // The link lives on this stack frame and points at the caller's, so it is valid only while this
  // read runs.
  xml_read_chain link;
  link.outer = chain;
  link.full_path = canonical(full);
  // Walks from the nearest file outwards. If a refers to b and b back to a, the second read of a
  // passes b and then matches a.
  for (const xml_read_chain* c = chain; c; c = c->outer)
    if (c->full_path == link.full_path) return read_failure(s, E_ARG, name, "reference leads back to a file being read");
  std::unique_ptr<xml_source> src;
  if (int orc = xml_io_open(full, src))
    return read_failure(s, orc, name,
                        orc == E_TOO_MANY_FILES ? ("file '" + full + "' not opened: " + file_last_cause()).c_str()
                                                : not_opened_why(full).c_str());
  return xml_document_read(s, *src, name, flags, &link, out);
}

int xml_file_write(zx_session_info_* s, int32_t, const char* name, int flags, zx_xml_file& f) {
  std::string target;
  int type = (flags & ZX_XML_ENCIPHERED) ? TYPE_ZEM : TYPE_PLAIN;
  if (int rc = xml_io_target(s, name, type, (flags & ZX_XML_NAME_AS_IS) != 0, target)) {
    ZX_REPORT(s, rc, 57, (std::string("Cannot write file ") + name).c_str());
    return rc;
  }
  std::string doc;
  // The document is complete before xml_io_write is called, so a failed build never gets as far as
  // writing. With ZX_XML_SORT in flags the build also reorders the records of f.
  if (int rc = xml_document_build(s, f, flags, doc)) return rc;
  return xml_io_write(s, target, doc);
}

int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out) {
  *out = nullptr;
  // With locking off the lock object is left alone and the name goes through the normal search.
  if (s->options & ZX_OPT_LOCKING_OFF) return xml_file_read(s, name, flags, out);
  // Must be taken before lock_acquire: it notes what the lock held beforehand, and undo relies on
  // that to release no more than this call added.
  const lock_mark mark(lock);
  std::string full;
  int rc;
  if (flags & ZX_XML_ENCIPHERED) {
    rc = lock_acquire(s, name, TYPE_ZEM, lock, &full);
    // Goes on to the second type only when the first was not found. After any other failure, such
    // as a file held elsewhere, trying on could lock a different file.
    if (lock_not_found(rc)) rc = lock_acquire(s, name, TYPE_TVD, lock, &full);
  } else {
    rc = lock_acquire(s, name, TYPE_PLAIN, lock, &full);
  }
  // Locked elsewhere, a lock file not made, no memory: recorded by the lock.
  if (rc < 0 && !lock_not_found(rc) && rc != E_LOCK_OTHER_SESSION) return rc;
  // Two cases are left here, a file not found and a lock of another session, and both still need
  // their message.
  if (rc < 0) {
    const std::string why = rc == E_LOCK_OTHER_SESSION ? "the lock belongs to another session"
                                                        : file_not_found_why(s, name);
    return read_failure(s, rc, name, why.c_str());
  }
  // Reads by the path the lock reported, not by name, so a second search cannot pick another file.
  // No chain is passed, so the bare-name check does not refuse the full path.
  rc = xml_file_read(s, full.c_str(), flags | ZX_XML_NAME_AS_IS, out);
  if (rc < 0) {
    mark.undo(s);  // only the hold this call added (none when the lock already held the file)
  }
  return rc;
}

int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f) {
  std::string target;
  // Gives the path and also tells whether this session may write through the lock. The two
  // refusals below get a message here; any other failure is returned as it came.
  int rc = lock_file_name_get(s, lock, &target);
  if (rc == E_LOCK_INACTIVE) {
    ZX_REPORT(s, rc, 57, "The file is not locked for writing.");
    return rc;
  }
  if (rc == E_LOCK_OTHER_SESSION) {
    ZX_REPORT(s, rc, 57, "The lock belongs to another session.");
    return rc;
  }
  if (rc) return rc;
  return xml_file_write(s, word, target.c_str(), flags | ZX_XML_NAME_AS_IS, f);
}

int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock) {
  const int type = (flags & ZX_XML_ENCIPHERED) ? TYPE_ZEM : TYPE_PLAIN;
  std::string path;
  if (int rc = xml_io_new_path(s, folder, name, type, (flags & ZX_XML_NAME_AS_IS) != 0, path)) return rc;
  // Asked before anything is created, so a refusal leaves no empty file behind.
  if (const std::string why = kept_copy_read_only(s, path); !why.empty()) {
    if (s) ZX_REPORT(s, E_WRITE, MSG_WRITE_FAILED, path.c_str(), why.c_str());
    return E_WRITE;
  }
  bool created = false;
  if (int rc = xml_io_create_empty(path, &created)) return rc;
  if (!lock) return 0;
  int rc = lock_acquire(s, path.c_str(), type, lock, nullptr);
  // A failed lock removes the file only if this call made it; one that existed before stays.
  if (rc < 0 && created) xml_io_delete(path);
  return rc < 0 ? rc : 0;
}

}  // namespace zx

using namespace zx;

namespace {

constexpr size_t IN_MAX = 1024;

// Whether needle is f or one of the containers below it.
bool contains(const zx_xml_file* f, const zx_xml_file* needle, int depth) {
  if (f == needle) return true;
  // Also ends the search at a reference include whose file was not read. Counting from 0, a
  // container at depth 65 is still compared, but its includes are not entered.
  if (!f || depth > XML_NEST_MAX * 2) return false;
  for (int32_t i = 0; i < f->include_count; ++i)
    if (contains(f->includes[i].file, needle, depth + 1)) return true;
  return false;
}

// Host text taken in through the converter; conv keeps the first warning.
// A file name is taken whole or refused.
using host_text = host_text_in<IN_MAX>;
using host_name = host_name_in<IN_MAX>;

// Two host texts taken in, then op on them: op's failure, else the first
// conversion warning.
template <class Op>
int with_two_texts(zx_session_info_& s, const char* a, const char* b, Op&& op) {
  // Both texts are converted before op runs, so a failed conversion changes nothing in the
  // container. A warning does not stop op; it is returned once op has succeeded, in place of op's
  // own result.
  return boundary([&] {
    int conv = 0;
    host_text ta, tb;
    if (int rc = ta.take(&s, a, conv)) return rc;
    if (int rc = tb.take(&s, b, conv)) return rc;
    int rc = op(ta.buf, tb.buf);
    return rc < 0 ? rc : conv;
  });
}

}  // namespace

ZX_EXPORT int zx_xml_read(zx_session_info_* session, const char* file_name, int flags, zx_xml_file** container) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name), ZX_ARG(container));
  *container = nullptr;
  return boundary([&] {
    host_name name;
    if (int rc = name.take(session, file_name, "file name")) return rc;
    int rc = xml_file_read(session, name.buf, flags, container);
    // Positive results are turned into 0, so the caller sees either 0 or a negative code.
    return rc < 0 ? rc : 0;
  });
}

ZX_EXPORT int zx_aaaaxd(zx_session_info_* session, int32_t word, const char* file_name, int flags,
                        zx_xml_file* container) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name), ZX_ARG(container));
  return boundary([&] {
    host_name name;
    if (int rc = name.take(session, file_name, "file name")) return rc;
    int rc = xml_file_write(session, word, name.buf, flags, *container);
    return rc < 0 ? rc : 0;
  });
}

ZX_EXPORT int zx_aaaaxe(zx_session_info_* session, const char* type, const char* version, zx_xml_file** container) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(type), ZX_ARG(version), ZX_ARG(container));
  *container = nullptr;
  return with_two_texts(*session, type, version,
                        [&](const char* t, const char* v) { return xml_file_create(session, t, v, container); });
}

ZX_EXPORT int zx_aaaaxf(zx_session_info_* session, zx_xml_file* container, const char* name, const char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(name), ZX_ARG(value));
  return with_two_texts(*session, name, value,
                        [&](const char* n, const char* v) { return xml_property_add(session, *container, n, v); });
}

ZX_EXPORT int zx_aaaaxg(zx_session_info_* session, zx_xml_file* container, const char* name, int kind, void* arg) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(name), ZX_ARG(arg));
  return boundary([&] {
    int conv = 0;
    host_text n;
    host_name ref;  // a reference names a file
    if (int rc = n.take(session, name, conv)) return rc;
    void* what = arg;
    // For a reference, what points into the local ref, which works because xml_include_add copies
    // the text. An embedded container is passed as it is and belongs to the parent once the call
    // succeeds; after a failure it is still the caller's.
    if (kind == ZX_XML_INCLUDE_REFERENCE) {
      if (int rc = ref.take(session, static_cast<const char*>(arg), "file reference")) return rc;
      what = ref.buf;
    } else if (kind == ZX_XML_INCLUDE_EMBEDDED && contains(static_cast<zx_xml_file*>(arg), container, 0)) {
      return -1;  // a container cannot include itself, directly or below
    }
    int rc = xml_include_add(session, *container, n.buf, kind, what);
    return rc < 0 ? rc : conv;
  });
}

ZX_EXPORT int zx_aaaaxh(zx_session_info_* session, zx_xml_file* container, const char* name, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(name), ZX_ARG(value));
  // Emptied before the lookup, so a failure after the entry checks leaves an empty string and not
  // old text.
  value[0] = 0;
  return boundary([&] {
    int conv = 0;
    host_text n;
    if (int rc = n.take(session, name, conv)) return rc;
    int rc = api_text_out_1028(session, xml_property_get(session, *container, n.buf), value, 1);
    if (rc < 0) return rc;
    // A warning from converting the name comes before the status of writing the value out.
    return conv ? conv : rc;
  });
}

ZX_EXPORT int zx_aaaaxi(zx_session_info_* session, zx_xml_file* container, const char* name, const char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(name), ZX_ARG(value));
  return with_two_texts(*session, name, value,
                        [&](const char* n, const char* v) { return xml_property_set(session, *container, n, v); });
}

// Not for a container that was embedded in another: the parent owns it from then on, and freeing
// it here as well would free it twice.
ZX_EXPORT int zx_aaaaxj(zx_session_info_* session, zx_xml_file* container) {
  ZX_ENTRY(session, edit_rule::any);
  return xml_file_free(session, container);
}

ZX_EXPORT int zx_xml_include_delete(zx_session_info_* session, zx_xml_file* container, int index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container));
  // With 3 includes the valid indexes are 0 to 2; a container without includes refuses every
  // index.
  if (index < 0 || index >= container->include_count) {
    ZX_REPORT(session, E_INDEX, 57,
              ("Include " + std::to_string(index) + " is outside the container's " +
               std::to_string(container->include_count) + " includes.")
                  .c_str());
    return E_INDEX;
  }
  // Removal passes ownership of the embedded container to this call, which frees it at once.
  // Pointers the caller still has to it are invalid afterwards.
  return xml_file_free(session, xml_include_remove(session, *container, index));
}

ZX_EXPORT int zx_xml_addrec(zx_session_info_* session, zx_xml_file* container, const char* key, const char* value,
                            const zx_xml_field* fields) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(key));
  return boundary([&] {
    int rc = xml_record_add(session, *container, key, value, fields);
    return rc < 0 ? rc : 0;
  });
}

ZX_EXPORT int zx_xml_setrec(zx_session_info_* session, zx_xml_file* container, int index, const char* key,
                            const char* value, const zx_xml_field* fields) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(key));
  return boundary([&] {
    int conv = 0;
    host_text k, v;
    if (int rc = k.take(session, key, conv)) return rc;
    // A null value is allowed and stays null on its way to xml_record_set, so it is not turned
    // into an empty string.
    if (value) {
      if (int rc = v.take(session, value, conv)) return rc;
    }
    int rc = xml_record_set(session, *container, index, k.buf, value ? v.buf : nullptr, fields);
    return rc < 0 ? rc : conv;
  });
}

ZX_EXPORT int zx_xml_setrecstring(zx_session_info_* session, zx_xml_file* container, int index, int column,
                                  const char* text) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(container), ZX_ARG(text));
  return boundary([&] {
    int conv = 0;
    host_text t;
    if (int rc = t.take(session, text, conv)) return rc;
    int rc = xml_record_set_text(session, *container, index, column, t.buf);
    // A conversion warning is returned only after the text was set, so a nonzero result that is
    // not negative still means the record changed.
    return rc < 0 ? rc : conv;
  });
}

ZX_EXPORT int zx_file_exists(zx_session_info_* session, const char* file_name, int vault, char* full_path) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name));
  if (full_path) full_path[0] = 0;
  return boundary([&] {
    std::string name;
    if (int rc = api_name_in(session, file_name, 4096, 1, "file name", name)) return rc;
    std::string full;
    // vault chooses the pair of types to look for: TYPE_ZMV then TYPE_TVV when set, else TYPE_ZEM
    // then TYPE_TVD. The second is tried only when the first fails, so full then holds the path of
    // whichever was found.
    int rc = xml_io_find(session, name.c_str(), vault ? TYPE_ZMV : TYPE_ZEM, false, full);
    if (rc) rc = xml_io_find(session, name.c_str(), vault ? TYPE_TVV : TYPE_TVD, false, full);
    if (rc) return -1;
    // The path is optional. When it is asked for and cannot be passed out, that failure is
    // returned even though the file was found.
    if (full_path) {
      int out = api_text_out_16384(session, full.c_str(), full_path, 1);
      if (out < 0) return out;
    }
    return 0;
  });
}

ZX_EXPORT int zx_file_copy_new(zx_session_info_* session, const char* from, const char* to) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(from), ZX_ARG(to));
  // The result is passed on unchanged, positive values included, unlike in zx_xml_read.
  return boundary([&] { return file_copy_new(session, from, to); });
}
