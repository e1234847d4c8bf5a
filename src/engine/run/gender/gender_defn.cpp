// Gender-analysis definitions: the kind part and the token part in memory
// and the kind's callbacks.
#include "engine/run/gender/gender_defn.h"

#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"

namespace zx {

// Gives the generic definition layer what it needs to create, copy and free the gender parts of a
// definition and of its tokens, and answers small questions about the gender values. The layer
// reaches the code through this table, whose entries are positional, so their order must match
// defn_kind_callbacks. The definition part owns plain data only, while a token part also holds
// uses of loaded regexlibs; copying and freeing a token part therefore have to keep the use counts
// in step with the entries.
const defn_kind_callbacks gender_defn_callbacks = {
    gender_defn_part_init,
    gender_defn_part_read,
    gender_defn_part_write,
    gender_defn_part_copy,
    gender_defn_part_free,
    nullptr,  // after_copy
    nullptr,  // datatype_default
    nullptr,  // post_load_check
    gender_defn_token_part_init,
    gender_defn_token_part_read,
    gender_defn_token_part_write,
    gender_defn_token_part_copy,
    gender_defn_token_part_free,
    nullptr,  // binding_stale: a gender definition binds nothing
};

gender_defn_part* gender_defn_part_of(const defn_record& r) {
  return r.kind == DK_GENDER ? static_cast<gender_defn_part*>(r.part) : nullptr;
}

gender_token_part* gender_token_part_of(const defn_token& t) {
  return t.kind == DK_GENDER ? static_cast<gender_token_part*>(t.part) : nullptr;
}

const gender_value* gender_value_clash(const gender_defn_part& p, const std::string& value) {
  if (value.empty()) return nullptr;
  // A linear scan that returns the first stored value with the same first byte: with "F" and "M"
  // stored, "MX" gives "M" and "U" gives null. Empty stored values are passed over. The pointer
  // refers into p.values, so it lasts only until that list changes.
  for (const gender_value& v : p.values)
    if (!v.value.empty() && v.value[0] == value[0]) return &v;
  return nullptr;
}

const char* gender_default_first(const gender_defn_part& p) {
  for (const gender_value& v : p.values)
    if (v.dflt) return v.value.c_str();
  return "";
}

const char* gender_default_last(const gender_defn_part& p) {
  // Walks backwards, so with "M" and "F" both flagged in that order this gives "F" while
  // gender_default_first gives "M"; with one flagged value both agree.
  for (auto it = p.values.rbegin(); it != p.values.rend(); ++it)
    if (it->dflt) return it->value.c_str();
  return "";
}

int gender_regexlib_load(zx_session_info_& s, const std::string& name, int32_t* index) {
  *index = -1;
  const int rc = library_load(s, lib_kind::regexlib, name.c_str(), 0, GENDER_REGEXLIB_NAME_MAX, index);
  // Sets -1 again, so that a failed load cannot leave an index behind, whatever the loader wrote.
  if (rc < 0) *index = -1;
  return rc;
}

namespace {

void regexlibs_release(zx_session_info_& s, std::vector<gender_match_regexlib>& list, bool keep_uses) {
  // With keep_uses the entries go but their uses stay counted, so the caller remains answerable
  // for them.
  if (!keep_uses)
    for (const gender_match_regexlib& e : list) library_use_release(s, lib_kind::regexlib, e.index);
  list.clear();
  list.shrink_to_fit();
}

}  // namespace

// ---- callbacks ----

int gender_defn_part_init(zx_session_info_& s, defn_record& r) {
  r.part = fault_hit() ? nullptr : new (std::nothrow) gender_defn_part;
  if (!r.part) {
    ZX_REPORT(&s, E_NO_MEMORY, 29, "Allocating memory for gender analysis definition.");
    return E_NO_MEMORY;
  }
  return 0;
}

// On a failure the target's gender part is left empty.
int gender_defn_part_copy(zx_session_info_&, const defn_record& src, defn_record& dst, bool) {
  const gender_defn_part* from = gender_defn_part_of(src);
  gender_defn_part* to = gender_defn_part_of(dst);
  if (!from || !to) return 0;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->values = from->values;
  } catch (const std::bad_alloc&) {
    // A vector assignment that throws may leave some elements copied, so the values are cleared to
    // reach a known empty state.
    to->values.clear();
    to->fuzzy = fuzzy_params{};
    return E_NO_MEMORY;
  }
  to->fuzzy = from->fuzzy;
  return 0;
}

int gender_defn_part_free(zx_session_info_&, defn_record& r, bool) {
  delete static_cast<gender_defn_part*>(r.part);
  r.part = nullptr;
  return 0;
}

int gender_defn_token_part_init(zx_session_info_&, defn_token& t) {
  t.part = fault_hit() ? nullptr : new (std::nothrow) gender_token_part;
  return t.part ? 0 : E_NO_MEMORY;
}

// Entries are copied one by one, each taking its use before it counts, so
// that a failure part way leaves dst holding exactly the uses of what it holds.
int gender_defn_token_part_copy(zx_session_info_& s, defn_token& dst, const defn_token& src, bool keep_uses) {
  const gender_token_part* from = gender_token_part_of(src);
  gender_token_part* to = gender_token_part_of(dst);
  if (!from || !to) return 0;
  to->stop = from->stop;
  try {
    if (fault_hit()) throw std::bad_alloc();
    to->categories = from->categories;
    // Room for the source's entries is taken up front, so that push_back below cannot throw after
    // a use has been added. This counts on dst starting with no regexlib entries, because the loop
    // appends.
    to->regexlibs.reserve(from->regexlibs.size());
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  for (const gender_match_regexlib& e : from->regexlibs) {
    gender_match_regexlib copy;
    try {
      if (fault_hit()) throw std::bad_alloc();
      // The strings are copied before the use is taken: running out of memory here leaves no use
      // without an entry.
      copy = e;
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
    if (!keep_uses)
      if (int rc = library_use_add(s, lib_kind::regexlib, e.index); rc < 0) return rc;
    to->regexlibs.push_back(std::move(copy));  // room reserved
  }
  return 0;
}

int gender_defn_token_part_free(zx_session_info_& s, defn_token& t, bool keep_uses) {
  auto* tp = static_cast<gender_token_part*>(t.part);
  if (!tp) return 0;
  // The uses go back before the part is deleted, since its entries are what records the indices.
  regexlibs_release(s, tp->regexlibs, keep_uses);
  delete tp;
  t.part = nullptr;
  return 0;
}

}  // namespace zx
