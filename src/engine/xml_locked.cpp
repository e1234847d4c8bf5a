// Container files under lock objects, and the storage form of library files.
#include "engine/xml_locked.h"

#include <string>

#include "engine/errs.h"
#include "engine/file.h"
#include "engine/lock.h"
#include "engine/path.h"
#include "engine/sess.h"
#include "engine/xml.h"

namespace zx {

namespace {

// Folds only the letters A to Z, so the result doesn't depend on the C locale: "BASE.XML" passes.
// Paths under four characters are turned away first, as the substr start would wrap around.
bool ends_with_xml(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".xml";
}

}  // namespace

// The flag starts as enciphered and is cleared only when the plain file is the one found, so it
// also reads enciphered after E_FILE_NOT_FOUND. A non-zero result from file_find, whatever its
// cause, moves on to the next form.
int kb_container_form(zx_session_info_* s, const char* name, int* flags) {
  *flags = ZX_XML_ENCIPHERED;
  std::string full;
  if (file_find(s, name, FT_ZEM, full) == 0 || file_find(s, name, FT_TVD, full) == 0) return 0;
  if (file_find(s, name, FT_XML, full) == 0) {
    *flags = 0;
    return 0;
  }
  return E_FILE_NOT_FOUND;
}

int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  if (!lock || (s->options & ZX_OPT_LOCKING_OFF)) return xml_file_read(s, name, flags, out);
  std::string full;
  int rc;
  if (flags & ZX_XML_ENCIPHERED) {
    rc = lock_acquire(s, name, FT_ZEM, lock, &full);
    // The older form is tried after other failures, but not after E_FILE_LOCKED: a "zem" held by
    // someone else must be reported, not bypassed by opening a "tvd" of the same name.
    if (rc != 0 && rc != E_FILE_LOCKED) rc = lock_acquire(s, name, FT_TVD, lock, &full);
  } else {
    rc = lock_acquire(s, name, FT_XML, lock, &full);
  }
  if (rc != 0) return rc;
  // The lock has already settled the full path. Reading it as is ensures that the locked file is
  // the one read, with no second extension or search.
  rc = xml_file_read(s, full.c_str(), flags | ZX_XML_NAME_AS_IS, out);
  if (rc != 0) lock_release(s, lock);
  return rc;
}

int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f) {
  if (!s) return E_NO_SESSION;
  if (!lock) return E_ARG;
  std::string path;
  if (int rc = lock_file_name_get(s, lock, &path)) return rc;
  // The extension of the locked path overrides the caller's flag: "a.xml" clears the enciphered
  // bit, "a.zem" sets it. Content and extension so stay in step.
  flags = ends_with_xml(path) ? (flags & ~ZX_XML_ENCIPHERED) : (flags | ZX_XML_ENCIPHERED);
  return xml_file_write(s, word, path.c_str(), flags | ZX_XML_NAME_AS_IS, f);
}

int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock) {
  if (!s) return E_NO_SESSION;
  if (!name || !*name) return E_ARG;
  const int type = (flags & ZX_XML_ENCIPHERED) ? FT_ZEM : FT_XML;
  std::string where;
  if (folder && *folder) {
    where = folder;
  } else {
    if (!s->path || s->path->folders.empty()) return E_BAD_NAME;
    where = s->path->folders.front();
  }
  std::string file;
  if (file_name_with_ext(name, file_type_ext(type), file) != 0) return E_BAD_NAME;
  std::string full = path_join(where, file);
  std::string found(FILE_NAME_MAX + 1, '\0');
  // Only E_FILE_STATUS leads to a new file. With other results nothing is written, so existing
  // content can't be emptied here. The path returned in found is not used.
  if (file_stat_path(full.c_str(), &found[0], found.size()) == E_FILE_STATUS) {
    if (int rc = file_write_all(s, full.c_str(), "", 0)) return rc;
  }
  if (!lock) return 0;
  // The full path is locked, so the lock doesn't depend on the search path. A file created above
  // stays in place if this fails.
  return lock_acquire(s, full.c_str(), type, lock, nullptr);
}

}  // namespace zx
