// Stand-ins for the category registry, locale header and notes block until
// their own units land; the grammar unit uses only these names.
#pragma once

#include <cstdint>

struct zx_session_info_;

namespace zx {

struct category_record {
  char name[129] = {0};
  char description[257] = {0};
  int32_t id = -1;
};

struct locale_header {
  int32_t code = 0;
  char iso[21] = {0};
  char description[321] = {0};
};

struct notes_block {
  char vault_name[1025] = {0};
  char description[1025] = {0};
};

int category_register(zx_session_info_* s, category_record& rec, const char* name, const char* description);

}  // namespace zx
