// Creating a knowledge-base file that an editor then fills: the empty file in
// a folder, locked for the editor's lock object.
#include <string>

#include "engine/errs.h"
#include "engine/file.h"
#include "engine/gram_reg.h"
#include "engine/lock.h"
#include "engine/path.h"
#include "engine/sess.h"

namespace zx {

int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, zx_lock* lock) {
  if (!s || !name) return E_ARG;
  // The folder is the caller's; the name must not lead out of it.
  if (int rc = kb_name_check(s, name)) return rc;
  const int type = (flags & 1) ? FT_ZEM : FT_XML;
  std::string dir;
  if (folder && folder[0]) {
    dir = folder;
  } else {
    if (!s->path || s->path->folders.empty()) return E_BAD_NAME;
    dir = s->path->folders.front();
  }
  std::string named;
  if (file_name_with_ext(std::string(name), file_type_ext(type), named)) return E_BAD_NAME;
  const std::string full = path_join(dir, named);
  // An existing file is kept as it is: the editor's write replaces it whole.
  std::string found(FILE_NAME_MAX, '\0');
  if (file_stat_path(full.c_str(), &found[0], found.size()) == -803) {
    if (int rc = file_write_all(s, full.c_str(), "", 0)) return rc;
  }
  if (lock) return lock_acquire(s, full.c_str(), type, lock, nullptr);
  return 0;
}

}  // namespace zx
