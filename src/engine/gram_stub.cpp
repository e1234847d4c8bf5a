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
