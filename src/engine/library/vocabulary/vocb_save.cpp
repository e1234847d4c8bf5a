// Locked work on vocabulary files: loading under a lock, creating, saving and
// converting them, and the vault-file handle that edits the notes of a vault
// or a container file.
#include "engine/library/vocabulary/vocb_api.h"


#include <cstring>
#include <memory>
#include <string>

#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/store/lock.h"
#include "engine/core/path.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/library/library.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/store/xml.h"

// Works with vocabulary and vault files in two ways. The library exports pass their arguments to
// templates for vocabulary_kind, whose write and create_file hooks do the file work, while the
// converter reads one form unlocked and writes the other under a short lock of its own. A handle,
// by contrast, lives across calls: kind 8 fills vault, any other kind fills container, and the
// getters and setters branch on which is set. Setters change memory only; zx_zem_vlt_file_write
// stores the result and needs a handle opened for editing. Closing frees the handle without saving
// and releases its lock, so the session must outlive it.
struct zem_vlt_file {
  zx_session_info_* session = nullptr;
  zx_xml_file* container = nullptr;
  int kind = 0;
  zx_lock lock;
  int lock_taken = 0;
  std::unique_ptr<zx::vault_object> vault;
  std::string path;  // the container file read
  // This also cleans up a failed open: lock_taken is set only once the lock is held, so an early
  // return releases exactly what was acquired. The vault member is destroyed after this body,
  // hence after the lock is released.
  ~zem_vlt_file() {
    zx::xml_file_free(session, container);
    if (lock_taken && lock.active) zx::lock_release(session, &lock);
  }
};

namespace zx {

namespace {

// Any nonzero result counts as absent; whatever the call puts in buf is dropped.
bool path_exists(const std::string& p) {
  std::string buf(p.size() + 1, '\0');
  return file_stat_path(p.c_str(), &buf[0], buf.size()) == 0;
}

// The extra zeroed byte keeps the text terminated even when limit bytes are filled. The caller
// must look at status, since a string comes back on failure too.
std::string text_in(zx_session_info_* s, const char* text, size_t limit, int& status) {
  std::string buf(limit + 1, '\0');
  status = api_text_in(s, text, &buf[0], limit, 1);
  return std::string(buf.c_str());
}

// Where a write of name with the file type goes (see vault_target_path).
int target_path(zx_session_info_* s, const char* name, int type, std::string& path) {
  if (type == FT_ZMV) return vault_target_path(s, name, path);
  // A file that is already found is overwritten where it lies; only a new one needs a folder
  // chosen below.
  if (file_find(s, name, type, path) == 0) return 0;
  std::string zmv;
  if (int rc = vault_target_path(s, name, zmv)) return rc;  // the same folder rule
  std::string with;
  if (file_name_with_ext(name, file_type_ext(type), with)) return -1;
  size_t cut = zmv.find_last_of('/');
  // Only the folder of the vault path is borrowed: "/v/a.x" is cut at 2, giving "/v", to which the
  // new file name is joined. A name with a positive path kind, or a vault path without a slash,
  // uses the name alone.
  path = path_kind_get(name) > 0 || cut == std::string::npos ? with : path_join(zmv.substr(0, cut), with);
  return 0;
}

// Writes the record to name in form under a lock of its own; a target that
// did not exist is created first (empty) so it can be locked, and removed
// again when the write fails.
int write_locked(zx_session_info_* s, const vocabulary& v, const char* name, int form) {
  const int type = form == VOCAB_FORM_VAULT ? FT_ZMV : FT_ZEM;
  std::string path;
  if (int rc = target_path(s, name, type, path)) return rc;
  // This must be asked before the empty file is made, or the cleanup below could not tell a new
  // file from one that was there before.
  const bool existed = path_exists(path);
  if (!existed)
    if (int rc = file_write_all(s, path.c_str(), "", 0)) return rc;
  zx_lock lock;
  lock_owner_set(lock, *s);
  int rc = lock_acquire(s, path.c_str(), type, &lock, nullptr);
  if (rc == 0) {
    rc = vocab_file_write(s, v, path.c_str(), form);
    if (lock.active) lock_release(s, &lock);
  }
  // The lock is already released here. Only a negative result removes the file; a positive one
  // keeps it.
  if (rc < 0 && !existed) file_delete(path.c_str());
  return rc;
}

}  // namespace

// ---- the kind's hooks: the locked save and new files ----

int vocabulary_kind::write(zx_session_info_& s, library& v, const std::string&, const std::string& path, zx_lock*) {
  // Sorting happens as part of the save, so word positions noted before it may not hold
  // afterwards.
  vocab_sort(v);
  return vocab_file_write(&s, v, path.c_str(), VOCAB_FORM_VAULT);
}

// An empty vault of that name in the folder (the first search-path folder
// when none is given), locked for the lock; a vault there stays whole until
// a save replaces it.
int vocabulary_kind::create_file(zx_session_info_& s, const char* folder, const char* name, zx_lock* lock) {
  std::string dir;
  // A given folder wins even when it is empty; with no folder and no search path, dir stays empty
  // and the bare file name is used.
  if (folder)
    dir = folder;
  else if (s.path && !s.path->folders.empty())
    dir = s.path->folders.front();
  std::string file;
  if (file_name_with_ext(name, file_type_ext(FT_ZMV), file)) return -1;
  std::string path = dir.empty() ? file : path_join(dir, file);
  const bool existed = path_exists(path);
  if (!existed)
    if (int rc = file_write_all(&s, path.c_str(), "", 0)) return rc;
  // Without a lock to fill, making sure that the file exists is all there is to do.
  if (!lock) return 0;
  int rc = lock_acquire(&s, path.c_str(), FT_ZMV, lock, nullptr);
  // Unlike write_locked, any nonzero result from locking removes the new file, so a failed create
  // leaves no empty vault behind.
  if (rc != 0 && !existed) file_delete(path.c_str());
  return rc;
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_vocabulary_load(zx_session_info_* session, const char* name, zx_lock* lock, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return library_load_export<vocabulary_kind>(*session, name, lock, load_request{}, index);
}

ZX_EXPORT int zx_aaaanx(zx_session_info_* session, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  return lock_release(session, lock);
}

// folder is left out of the argument checks because null is meaningful: create_file then turns to
// the search path.
ZX_EXPORT int zx_aaabal(zx_session_info_* session, const char* folder, const char* name, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(lock));
  return library_file_create<vocabulary_kind>(*session, folder, name, lock);
}

ZX_EXPORT int zx_vocab_save(zx_session_info_* session, int index, zx_lock* lock) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lock));
  return library_save_at<vocabulary_kind>(*session, index, lock);
}

ZX_EXPORT int zx_aaaaof(zx_session_info_* session, int form, const char* source, const char* target) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(source), ZX_ARG(target));
  if (form != VOCAB_FORM_CONTAINER && form != VOCAB_FORM_VAULT) return -1;
  return boundary([&] {
    std::string src, tgt;
    if (int rc = api_name_in(session, source, 4096, 1, "file name", src)) return rc;
    if (int rc = api_name_in(session, target, 4096, 1, "file name", tgt)) return rc;
    vocabulary v;
    // Only negative results stop the conversion; a positive one still goes on to the write.
    if (int rc = vocab_file_read(session, v, src.c_str(), form); rc < 0) return rc;
    // form names the source, and 1 - form the target. This works only while the two form constants
    // add up to 1.
    return write_locked(session, v, tgt.c_str(), 1 - form);
  });
}

// ---- the vault-file handle ----

namespace {

// Opens in the order name, lock, read. The unique_ptr owns the handle until the end, so each
// failure path destroys it and leaves *out null.
int handle_open(zx_session_info_* s, const char* file_name, int kind, bool edit, zem_vlt_file** out) {
  *out = nullptr;
  std::string name;
  if (int rc = api_name_in(s, file_name, 4096, 1, "file name", name)) return rc;
  auto h = std::unique_ptr<zem_vlt_file>(new (std::nothrow) zem_vlt_file());
  if (!h) return E_NO_MEMORY;
  h->session = s;
  h->kind = kind;
  lock_owner_set(h->lock, *s);
  if (kind == 8) {
    if (edit) {
      // The lock comes before the read, so the notes being edited are those of the file as locked.
      if (int rc = library_file_lock(*s, vocabulary_kind::row(), name.c_str(), &h->lock)) return rc;
      h->lock_taken = 1;
    }
    if (int rc = vault_object_read(s, name.c_str(), h->vault)) return rc;  // the handle releases the lock
  } else {
    // Enciphered (older extension as fallback), the file found is the one read.
    int type = FT_ZEM;
    // h->path keeps the path found, which the lock, the read and a later write all use; type
    // follows the extension that matched, so the lock gets the right one.
    if (file_find(s, name.c_str(), FT_ZEM, h->path) != 0) {
      type = FT_TVD;
      if (file_find(s, name.c_str(), FT_TVD, h->path) != 0) {
        ZX_REPORT(s, E_FILE_NOT_FOUND, XML_MSG_READ, 0, name.c_str(), "file not found");
        return static_cast<int>(E_FILE_NOT_FOUND);
      }
    }
    if (edit) {
      if (int rc = lock_acquire(s, h->path.c_str(), type, &h->lock, nullptr)) return rc;
      h->lock_taken = 1;
    }
    if (int rc = xml_file_read(s, h->path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &h->container)) return rc;
  }
  *out = h.release();
  return 0;
}

// No buffer size is passed in, so out must have room for a note of full length.
int text_get(zem_vlt_file* h, const char* text, char* out) {
  return api_text_out(h->session, text, out, NOTE_TEXT_MAX, 1);
}

// Returns a negative value if the text is refused, before anything is changed; a positive warning
// is passed on once the text is stored. field is used only for a vault and may be null for a
// container.
int text_set(zem_vlt_file* h, const char* text, const char* property, char* field) {
  int warn = 0;
  std::string t = text_in(h->session, text, NOTE_TEXT_MAX, warn);
  if (warn < 0) return warn;
  if (h->vault) {
    // The copy includes the terminator, so field needs NOTE_TEXT_MAX + 1 bytes.
    std::memcpy(field, t.c_str(), t.size() + 1);
    return warn;
  }
  // Setting and adding are separate calls, so a property the container lacks is added rather than
  // set.
  int rc = xml_property_exists(h->session, *h->container, property)
               ? xml_property_set(h->session, *h->container, property, t.c_str())
               : xml_property_add(h->session, *h->container, property, t.c_str());
  return rc ? rc : warn;
}

}  // namespace

ZX_EXPORT int zx_zem_vlt_file_open(zx_session_info_* session, const char* file_name, int kind, zem_vlt_file** handle) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name), ZX_ARG(handle));
  return boundary([&] { return handle_open(session, file_name, kind, false, handle); });
}

ZX_EXPORT int zx_zem_vlt_file_edit(zx_session_info_* session, const char* file_name, int kind, zem_vlt_file** handle) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name), ZX_ARG(handle));
  return boundary([&] { return handle_open(session, file_name, kind, true, handle); });
}

ZX_EXPORT int zx_zem_vlt_file_write(zem_vlt_file* handle) {
  if (!handle) return E_ARG;
  zx_session_info_* s = handle->session;
  // Only a handle opened for editing holds the file's lock.
  if (!handle->lock_taken) return E_LOCK_INACTIVE;
  return boundary([&] {
    if (handle->vault) return vault_object_write(*handle->vault);
    // The flags match those of the read in handle_open; change both together.
    return xml_file_write(s, 0, handle->path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, *handle->container);
  });
}

ZX_EXPORT int zx_zem_vlt_file_close(zem_vlt_file* handle) {
  // A null handle is accepted, since deleting null does nothing.
  delete handle;
  return 0;
}

ZX_EXPORT int zx_zem_vlt_file_locale_get(zem_vlt_file* handle, int* locale_code) {
  if (!handle || !locale_code) return E_ARG;
  if (handle->vault) {
    *locale_code = handle->vault->locale_code;
    return 0;
  }
  // An empty property gives -1, "1033" gives 1033, and text that does not start with a number
  // gives 0, as strtol does.
  const char* code = xml_property_get(handle->session, *handle->container, "Locale Code");
  *locale_code = *code ? static_cast<int>(std::strtol(code, nullptr, 10)) : -1;
  return 0;
}

ZX_EXPORT int zx_zem_vlt_file_stdtype_get(zem_vlt_file* handle, char* text) {
  if (!handle || !text) return E_ARG;
  // Clearing the output first means that the -1 returns below leave an empty string.
  text[0] = 0;
  if (handle->kind != 7 || !handle->container) return -1;
  const char* t = xml_property_get(handle->session, *handle->container, "std_type");
  if (!*t) return -1;
  return text_get(handle, t, text);  // bounded to the 1025-byte field
}

ZX_EXPORT int zx_zem_vlt_file_obj_name_get(zem_vlt_file* handle, char* text) {
  if (!handle || !text) return E_ARG;
  if (handle->vault) return text_get(handle, handle->vault->vault_object_name, text);
  return text_get(handle, xml_property_get(handle->session, *handle->container, "Vault Object Name"), text);
}

ZX_EXPORT int zx_zem_vlt_file_obj_name_set(zem_vlt_file* handle, const char* text) {
  if (!handle || !text) return E_ARG;
  return boundary([&] {
    // The field pointer is null for a container, where text_set goes by the property name instead.
    return text_set(handle, text, "Vault Object Name", handle->vault ? handle->vault->vault_object_name : nullptr);
  });
}

ZX_EXPORT int zx_zem_vlt_file_desc_get(zem_vlt_file* handle, char* text) {
  if (!handle || !text) return E_ARG;
  if (handle->vault) return text_get(handle, handle->vault->description, text);
  return text_get(handle, xml_property_get(handle->session, *handle->container, "Description"), text);
}

ZX_EXPORT int zx_zem_vlt_file_desc_set(zem_vlt_file* handle, const char* text) {
  if (!handle || !text) return E_ARG;
  return boundary([&] {
    return text_set(handle, text, "Description", handle->vault ? handle->vault->description : nullptr);
  });
}
