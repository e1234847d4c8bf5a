// Container files under lock objects.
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

bool locking_off(const zx_session_info_& s) { return (s.options & ZX_OPT_LOCKING_OFF) != 0; }

}  // namespace

int xml_file_read_locked(zx_session_info_* s, const char* name, int flags, zx_lock* lock, zx_xml_file** out) {
  *out = nullptr;
  if (!s) return E_NO_SESSION;
  if (!lock || locking_off(*s)) return xml_file_read(s, name, flags, out);
  const bool was_active = lock->active != 0;
  std::string full;
  int rc;
  if (flags & ZX_XML_ENCIPHERED) {
    rc = lock_acquire(s, name, FT_ZEM, lock, &full);
    if (rc != 0 && rc != E_FILE_LOCKED) rc = lock_acquire(s, name, FT_TVD, lock, &full);
  } else {
    rc = lock_acquire(s, name, FT_XML, lock, &full);
  }
  if (rc != 0) {
    ZX_REPORT(s, rc, XML_MSG_READ, 0, name, rc == E_FILE_LOCKED ? "file locked" : "file not locked");
    return rc;
  }
  rc = xml_file_read(s, full.c_str(), flags | ZX_XML_NAME_AS_IS, out);
  if (rc != 0 && !was_active) lock_release(s, lock);
  return rc;
}

int xml_file_write_locked(zx_session_info_* s, int flags, int32_t word, zx_lock* lock, zx_xml_file& f) {
  std::string path;
  if (int rc = lock_file_name_get(s, lock, &path)) return rc;
  return xml_file_write(s, word, path.c_str(), flags | ZX_XML_NAME_AS_IS, f);
}

int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock) {
  if (!s) return E_NO_SESSION;
  if (int rc = kb_name_check(s, name)) return rc;
  std::string dir;
  if (folder && *folder) {
    dir = folder;
  } else {
    if (!s->path || s->path->folders.empty()) return E_FILE_NOT_FOUND;
    dir = s->path->folders.front();
  }
  const int type = (flags & ZX_XML_ENCIPHERED) ? FT_ZEM : FT_XML;
  std::string file;
  if (file_name_with_ext(std::string(name), file_type_ext(type), file)) return E_BAD_NAME;
  std::string full = path_join(dir, file);
  // Opened for writing without truncation: an existing file stays whole.
  file_handle* h = nullptr;
  if (int rc = file_open_path(full.c_str(), OF_WRITE | OF_CREATE, &h)) return rc;
  if (int rc = file_close(h)) return rc;
  if (!lock) return 0;
  return lock_acquire(s, path_join(dir, name).c_str(), type, lock, nullptr);
}

}  // namespace zx
