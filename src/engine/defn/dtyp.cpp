// Datatype records and their editing operations.
#include "engine/defn/dtyp.h"

#include <cstring>
#include <new>

#include "engine/defn/defn.h"
#include "engine/defn/defn_hooks.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"

namespace zx {

// Each failing check returns at once, so the loop and the comma search only run with a non-null
// table and a non-empty name. The comparison is case-sensitive, unlike the one for token names:
// "Phone" and "PHONE" can both exist in one table. The scan covers all records, so a record's own
// current name counts as taken too.
int datatype_name_check(zx_session_info_* s, const datatype_table* table, const char* name) {
  if (int rc = check_session(s)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "loc_info", table)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  for (const datatype_record& d : table->records) {
    if (d.name == name) {
      ZX_REPORT(s, E_NAME, 1360, name);
      return E_NAME;
    }
  }
  if (std::strchr(name, ',')) {
    ZX_REPORT(s, E_NAME, 1361, name);
    return E_NAME;
  }
  return 0;
}

// Works on a local copy, so a refused name leaves d.name as it was. The cut comes before the trim,
// so blanks around the name count towards the length limit.
int datatype_name_apply(zx_session_info_& s, const datatype_table& table, datatype_record& d, const char* text) {
  std::string name(text ? text : "");
  text_cut(name, DATATYPE_NAME_MAX);
  name = text_trim_blanks(name);
  if (int rc = datatype_name_check(&s, &table, name.c_str())) return rc;
  d.name = std::move(name);
  return 0;
}

// The name is checked before the record is appended, so a refusal leaves the table unchanged.
// out_index is written only on success.
int datatype_table_add(zx_session_info_& s, datatype_table& table, const char* name, int32_t* out_index) {
  std::string trimmed(name ? name : "");
  text_cut(trimmed, DATATYPE_NAME_MAX);
  trimmed = text_trim_blanks(trimmed);
  if (int rc = datatype_name_check(&s, &table, trimmed.c_str())) return rc;
  try {
    if (fault_hit()) throw std::bad_alloc();
    table.records.emplace_back();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  // The record was appended at the back, so its index is the new size less one: the third datatype
  // gets index 2.
  datatype_record& d = table.records.back();
  d.index = static_cast<int32_t>(table.records.size() - 1);
  d.name = std::move(trimmed);
  d.editable = 1;
  *out_index = d.index;
  return 0;
}

void datatype_table_drop_last(datatype_table& table) {
  if (table.records.empty()) return;
  // The record has no destructor that releases its comments block, so it must be freed before the
  // pop.
  block_free(table.records.back().comments);
  table.records.pop_back();
}

void datatype_table_free(datatype_table& table) {
  for (datatype_record& d : table.records) {
    block_free(d.comments);
    d.comments = nullptr;
  }
  table.records.clear();
}

int datatype_token_name_check(zx_session_info_& s, const datatype_record& d, size_t position,
                              const std::string& name) {
  for (size_t i = 0; i < d.tokens.size(); ++i) {
    if (i != position && text_iequal(d.tokens[i].value, name)) {
      ZX_REPORT(&s, E_DATATYPE_TOKEN, 168, name.c_str(), d.name.c_str());
      return E_DATATYPE_TOKEN;
    }
  }
  if (name.find(',') != std::string::npos) {
    ZX_REPORT(&s, E_DATATYPE_TOKEN_NAME, 169, name.c_str());
    return E_DATATYPE_TOKEN_NAME;
  }
  return 0;
}

namespace {
int bad_token_index(zx_session_info_& s, const datatype_record& d, int32_t position) {
  ZX_REPORT(&s, E_INDEX, 163, d.name.c_str(), position);
  return E_INDEX;
}
}  // namespace

int datatype_token_name_set(zx_session_info_& s, datatype_record& d, int32_t position, const char* text) {
  if (position < 0 || static_cast<size_t>(position) >= d.tokens.size()) return bad_token_index(s, d, position);
  std::string name(text ? text : "");
  text_cut(name, DATATYPE_TOKEN_NAME_MAX);
  datatype_token& t = d.tokens[position];
  t.value = text_trim_blanks(name);
  // The new name is already in d.tokens here; passing position keeps it from being matched against
  // itself.
  return datatype_token_name_check(s, d, position, t.value);
}

// The new token has an empty name until datatype_token_name_set gives it one. On failure
// out_position stays -1.
int datatype_token_append(zx_session_info_& s, datatype_record& d, int32_t* out_position) {
  *out_position = -1;
  if (d.tokens.size() >= DATATYPE_TOKENS_MAX) {
    ZX_REPORT(&s, E_DATATYPE_TOKEN, 164, static_cast<int>(DATATYPE_TOKENS_MAX), d.name.c_str());
    return E_DATATYPE_TOKEN;
  }
  try {
    if (fault_hit()) throw std::bad_alloc();
    d.tokens.emplace_back();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  d.tokens.back().key = static_cast<int32_t>(d.tokens.size() - 1);
  *out_position = d.tokens.back().key;
  return 0;
}

int datatype_token_remove(zx_session_info_& s, datatype_record& d, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= d.tokens.size()) return bad_token_index(s, d, position);
  d.tokens.erase(d.tokens.begin() + position);
  // Restores key == position from the gap onwards: removing position 1 of keys 0, 1, 2, 3 leaves
  // 0, 2, 3, renumbered to 0, 1, 2.
  for (size_t i = position; i < d.tokens.size(); ++i) d.tokens[i].key = static_cast<int32_t>(i);
  if (d.tokens.empty()) d.tokens.shrink_to_fit();
  return 0;
}

// The record keeps its slot, so the indexes of the others stay valid. Its cleared name blocks no
// new one, since datatype_name_check refuses empty names.
void datatype_unload(datatype_record& d) {
  d.name.clear();
  d.example.clear();
  d.index = -1;
  d.tokens.clear();
  d.tokens.shrink_to_fit();
}

// Name, index, editable flag and comments of dst are left alone. After E_NO_MEMORY dst may already
// hold the new example without the tokens.
int datatype_copy_contents(const datatype_record& src, datatype_record& dst) {
  try {
    if (fault_hit()) throw std::bad_alloc();
    dst.example = src.example;
    dst.tokens = src.tokens;
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  return 0;
}

}  // namespace zx
