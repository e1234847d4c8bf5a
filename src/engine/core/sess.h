// The engine session: everything a host holds and every run reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "engine/core/call_budget.h"
#include "engine/core/errs.h"

struct search_path;
struct hash_table;
struct block_pool;
struct zem_resources;
struct parse_arena;

// Parse-optimisation settings of a session or a definition.
struct opt_params {
  int32_t override_flag = 0;
  int32_t levels = 6;
  int32_t resource_limit = 2800;
  int32_t input_length = 0;
};

// Per-session state owned by later units: work areas, parser arenas and the
// two built-in choppers.  Each slot is created through the hooks of
// sess_parts.cpp (a definition kind's work area: the kind's row,
// defn_kinds.cpp) when it is first used, so that an idle session costs
// little, and freed in the fixed teardown order.
enum session_part_id {
  SP_PARSE_WS,
  SP_CASE_WS,
  SP_STDZN_WS,
  SP_IDENT_WS,
  SP_MATCH_WS,
  SP_GENDER_WS,
  SP_EXTRACT_WS,
  SP_GUESS_WS,
  SP_LANG_WS,
  SP_PATRN_WS,
  SP_MORPH_WS,
  SP_ARENA_0,
  SP_ARENA_1,
  SP_ARENA_2,
  SP_SCHEME_WS,
  SP_CHOP_WS,
  SP_CHOPPER_BUILTIN_2,  // answers for -1 too
  SP_CHOPPER_BUILTIN_3,
  SP_PHONETICS_WS,
  SP_DEFN_NAMES,  // the lookups by name kept (defn_locale)
  SP_REGEXLIB_WS,  // the regexlib exports' matching (regx)
  SP_COUNT
};

namespace zx {

// The session's phonetics edit copy: the rules of one phonetics file as
// text, for an editor to list; apart from every loaded library.  Empty in a
// new session; the session owns it and frees it with itself.
struct phonetics_edit_rule {
  std::string search;
  std::string replacement;
  int32_t priority = 50;
  int32_t flags = 0;
};
struct phonetics_edit_copy {
  int32_t locale_code = 0;
  char iso[21] = {0};
  char description[321] = {0};
  std::vector<phonetics_edit_rule> rules;
};

}  // namespace zx

struct zx_session_info_ {
  // Who the session is to the process's tables of saves under way: given
  // once in a process (an allocator gives a closed session's address again).
  uint64_t id = 0;
  // 1. knowledge-base location
  std::string* root = nullptr;          // null when none
  search_path* path = nullptr;
  // 2. settings
  uint32_t options = 1;
  int32_t edit = 0;
  int32_t encoding = 0;
  // 3. errors
  zx::error_list* errors = nullptr;
  zx::error_entry last_error{};
  int32_t pending_line = 0;
  const char* pending_unit = "";
  char message_locale[24] = {0};
  int32_t messages_allowed = 1;
  // Reported problems a definition read ignored, leaving the definition
  // valid: a load that met one answers its warning.
  uint32_t load_notices = 0;
  // 4. lock registry
  hash_table* locks = nullptr;
  block_pool* lock_pool = nullptr;
  // 5. parse-optimisation settings
  opt_params opt_defaults{};
  opt_params opt_overrides{};
  int32_t opt_levels_set = 0;
  int32_t opt_limit_set = 0;
  int32_t opt_length_set = 0;
  // 6. locale and knowledge base
  int32_t current_locale = -1;
  zem_resources* zem = nullptr;
  // 7. parser arenas
  int32_t arena_kind = 0;
  parse_arena* arena = nullptr;
  // 8. pointer-vector pools
  block_pool* pool_320 = nullptr;
  block_pool* pool_4096 = nullptr;
  // 9. work areas, arenas and built-in choppers
  void* parts[SP_COUNT] = {};
  // 10. phonetics edit copy
  zx::phonetics_edit_copy phx;
  // what the call under way may still spend
  zx::call_budget call;
  // the key of the enciphered storage form (a setting, copied by clones)
  uint8_t cipher_key[16] = {0x5A, 0x17, 0xC9, 0x02};
  int32_t cipher_key_len = 4;
};

namespace zx {

inline bool is_edit(const zx_session_info_& s) { return s.edit != 0; }

// Counts rounds of a loop over members or entries toward the call's time
// backstop (call_budget.h; a call into a library is CALL_LIBRARY_ROUNDS of
// them): false once the call has stopped there, when the loop ends and
// what it did not reach counts as not found.
inline bool call_going(zx_session_info_& s, uint32_t rounds = 1) {
  uint32_t& left = s.call.rounds_left;
  if (left > rounds) {
    left -= rounds;
    return true;
  }
  return call_clock_look(s);
}

// Create and free hooks of one per-session part.
struct session_part {
  const char* name;
  int (*create)(zx_session_info_& s, void** slot);
  void (*destroy)(zx_session_info_& s, void* slot);
};
const session_part& session_part_get(session_part_id id);
// The session's part id, made now when it is not there yet; null when it
// cannot be made (out of memory).
void* session_part_use(zx_session_info_& s, session_part_id id);

// What the session starts and stops of the layers above it (sess_parts.cpp):
// the lock registry, and its share of the loaded knowledge base (a fresh one
// at start; a clone gives its own back and shares its source's).
int session_locks_create(zx_session_info_& s);
void session_locks_free(zx_session_info_& s);
int session_zem_create(zx_session_info_& s);
// What a close does first: each save the session left open is rolled back
// and its locks released.  Whether there was one.
bool session_saves_end(zx_session_info_& s);
void session_zem_release(zx_session_info_& s);
void session_zem_share(zx_session_info_& clone, zx_session_info_& source);

int session_init(zx_session_info_& s, const char* root);
// 0, W_SAVE_ROLLED_BACK when a save the session left open was rolled back,
// -101 for a null session.
int session_teardown(zx_session_info_* s);

}  // namespace zx
