// Category records and the category registry of the loaded knowledge base.
#include "engine/locale/cat.h"

#include <cstring>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/locale/zem.h"

namespace zx {

// Keeps the table from which category records get their ids. Init empties it and enters "NUM" with
// id 0; registering looks a name up and, when it is new, stores it under the current entry count,
// so the first new name after init gets 1. Init must therefore have run before anything registers,
// and entries must not be removed one by one, as a lower count would hand out an id still in use.
int category_registry_init(zx_session_info_*, category_registry& r) {
  hash_table_free(&r.table);
  if (int rc = hash_table_init(&r.table, HASH_KEY_TEXT_CI, 1, 0)) return rc;
  if (hash_table_insert(&r.table, "NUM", 4, 0) < 0) {
    hash_table_free(&r.table);
    return E_NO_MEMORY;
  }
  return 0;
}

void category_registry_free(zx_session_info_*, category_registry& r) { hash_table_free(&r.table); }

int32_t category_registry_count(const category_registry& r) { return r.table.count; }

void category_number_init(zx_session_info_*, category_record& rec) {
  str_copy_bounded(rec.name, "NUM", sizeof rec.name);
  str_copy_bounded(rec.description, "Number", sizeof rec.description);
  rec.id = 0;
}

void category_record_copy(zx_session_info_*, const category_record& src, category_record& dst) {
  // memcpy between overlapping buffers is undefined, so copying a record onto itself stops here.
  if (&src == &dst) return;
  std::memcpy(dst.name, src.name, sizeof dst.name);
  std::memcpy(dst.description, src.description, sizeof dst.description);
  dst.name[CATEGORY_NAME_MAX] = 0;
  dst.description[CATEGORY_DESCRIPTION_MAX] = 0;
  dst.id = src.id;
}

int category_register(zx_session_info_* s, category_record& rec, const char* name, const char* description) {
  str_copy_bounded(rec.name, name ? name : "", sizeof rec.name);
  text_uppercase(s, rec.name, sizeof rec.name);
  str_copy_bounded(rec.description, description ? description : "", sizeof rec.description);
  rec.id = -1;
  if (!s || !s->zem) return E_ARG;
  category_registry& r = s->zem->categories;
  // The length counts the terminating zero, like the 4 passed for "NUM"; keys stored without it
  // would not match.
  intptr_t len = static_cast<intptr_t>(std::strlen(rec.name)) + 1;
  if (hash_pair* found = hash_table_find(&r.table, rec.name, len)) {
    rec.id = static_cast<int32_t>(found->word1);
    return 0;
  }
  int32_t id = category_registry_count(r);
  if (hash_table_insert(&r.table, rec.name, len, static_cast<uintptr_t>(id)) < 0) return E_NO_MEMORY;
  rec.id = id;
  return 0;
}

}  // namespace zx
