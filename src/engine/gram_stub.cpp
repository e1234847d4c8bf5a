#include "engine/gram_stub.h"

#include <cstdio>

namespace zx {

int category_register(zx_session_info_*, category_record& rec, const char* name, const char* description) {
  std::snprintf(rec.name, sizeof rec.name, "%s", name ? name : "");
  for (char* p = rec.name; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  std::snprintf(rec.description, sizeof rec.description, "%s", description ? description : "");
  rec.id = -1;
  return 0;
}

}  // namespace zx

#include "engine/errs.h"
#include "engine/gram.h"
#include "engine/sess.h"

namespace zx {

int lock_acquire(zx_session_info_*, const char*, int, zx_lock*, char*) { return -1; }
int lock_release(zx_session_info_*, zx_lock*) { return -10000; }
int lock_file_name_get(zx_session_info_*, zx_lock*, char*) { return -10000; }
int file_create_locked(zx_session_info_*, const char*, const char*, int, zx_lock*) { return -1; }
int grammar_file_read(zx_session_info_*, grammar&, const char*) { return E_FILE_NOT_FOUND; }
int grammar_file_write(zx_session_info_*, const grammar&, const char*) { return -1; }

}  // namespace zx
