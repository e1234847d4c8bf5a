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

// Until the loaded knowledge base's slot table and the lock unit land.
#include <memory>
#include <string>
#include <vector>

struct zx_lock;

namespace zx {

struct grammar;
struct grammar_slot_stub {
  std::string name;
  std::unique_ptr<grammar> g;
  int32_t uses = 0;
};
std::vector<grammar_slot_stub>& grammar_slot_table(zx_session_info_& s);

int lock_acquire(zx_session_info_* s, const char* name, int type, struct zx_lock* lock, char* full_path);
int lock_release(zx_session_info_* s, struct zx_lock* lock);
int lock_file_name_get(zx_session_info_* s, struct zx_lock* lock, char* name);
int file_create_locked(zx_session_info_* s, const char* folder, const char* name, int flags, struct zx_lock* lock);

}  // namespace zx
