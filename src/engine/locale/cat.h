// Categories: short upper-case names with ids shared by every session that
// shares the loaded knowledge base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/hash.h"

struct zx_session_info_;

namespace zx {

constexpr size_t CATEGORY_NAME_MAX = 128;
constexpr size_t CATEGORY_DESCRIPTION_MAX = 256;

}  // namespace zx

struct category_record {
  char name[zx::CATEGORY_NAME_MAX + 1] = {0};
  char description[zx::CATEGORY_DESCRIPTION_MAX + 1] = {0};
  int32_t id = -1;  // -1: not registered
};

namespace zx {

// Name -> id in the engine's hash table (case-insensitive text keys, the
// name with its terminating zero, the id in the entry's first word).  Ids are
// handed out in registration order and never reused; the entry count is the
// next free id.
struct category_registry {
  hash_table table;
  category_registry() = default;
  category_registry(const category_registry&) = delete;
  category_registry& operator=(const category_registry&) = delete;
  ~category_registry() { hash_table_free(&table); }
};

// Empties the registry and registers "NUM" as id 0.  -1001 when memory runs out.
int category_registry_init(zx_session_info_* s, category_registry& r);
void category_registry_free(zx_session_info_* s, category_registry& r);
int32_t category_registry_count(const category_registry& r);

// Upper-cases the name by the current locale's rules (at most 128 bytes),
// copies the description (at most 256) and gives the record the name's id,
// registering the name when it is new.  A failure leaves id -1 and gives -1001.
int category_register(zx_session_info_* s, category_record& rec, const char* name, const char* description);
void category_record_copy(zx_session_info_* s, const category_record& src, category_record& dst);
void category_number_init(zx_session_info_* s, category_record& rec);

}  // namespace zx
