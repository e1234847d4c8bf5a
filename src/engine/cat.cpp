// Category records and the category registry of the loaded knowledge base.
#include "engine/cat.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/casemap.h"
#include "engine/errs.h"
#include "engine/strutil.h"
#include "engine/fault.h"
#include "engine/sess.h"
#include "engine/zem.h"

namespace zx {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Folds a-z before mixing, as category_key_equal does: keys that compare equal, such as "Num" and
// "NUM", must hash alike or lookups would miss them. Other bytes count as they are.
size_t category_key_hash::operator()(const std::string& k) const noexcept {
  size_t h = 1469598103934665603ull;
  for (char c : k) {
    h ^= static_cast<unsigned char>(ascii_upper(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool category_key_equal::operator()(const std::string& a, const std::string& b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// Gives NUM the id 0 that category_number_init writes without a lookup. On failure the registry is
// left empty.
int category_registry_init(zx_session_info_*, category_registry& r) {
  try {
    if (fault_hit()) throw std::bad_alloc();
    r.ids.clear();
    r.ids.emplace("NUM", 0);
    return 0;
  } catch (const std::bad_alloc&) {
    r.ids.clear();
    return E_NO_MEMORY;
  }
}

void category_registry_free(zx_session_info_*, category_registry& r) {
  decltype(r.ids) gone;
  // The swap also gives back the bucket array, which clear() may keep.
  gone.swap(r.ids);
}

int32_t category_registry_count(const category_registry& r) { return static_cast<int32_t>(r.ids.size()); }

void category_number_init(zx_session_info_*, category_record& rec) {
  str_copy_bounded(rec.name, "NUM", sizeof rec.name);
  str_copy_bounded(rec.description, "Number", sizeof rec.description);
  rec.id = 0;
}

void category_record_copy(zx_session_info_*, const category_record& src, category_record& dst) {
  if (&src == &dst) return;
  std::memcpy(dst.name, src.name, sizeof dst.name);
  std::memcpy(dst.description, src.description, sizeof dst.description);
  // Ends both strings even when the source arrays hold no terminator.
  dst.name[CATEGORY_NAME_MAX] = 0;
  dst.description[CATEGORY_DESCRIPTION_MAX] = 0;
  dst.id = src.id;
}

// The key is the name as cut and upper-cased in rec, so long names that agree in the part kept
// share an id. On failure rec keeps its texts, with id -1.
int category_register(zx_session_info_* s, category_record& rec, const char* name, const char* description) {
  str_copy_bounded(rec.name, name ? name : "", sizeof rec.name);
  locale_uppercase(s, rec.name, sizeof rec.name);
  str_copy_bounded(rec.description, description ? description : "", sizeof rec.description);
  rec.id = -1;
  if (!s || !s->zem) return E_ARG;
  category_registry& r = s->zem->categories;
  try {
    if (fault_hit()) throw std::bad_alloc();
    std::string key(rec.name);
    auto it = r.ids.find(key);
    // A known name keeps its id; a new one takes the count before insertion. After NUM the first
    // gets 1, the next 2. Ids stay unique only while no single entry is erased.
    if (it == r.ids.end()) it = r.ids.emplace(key, category_registry_count(r)).first;
    rec.id = it->second;
    return 0;
  } catch (const std::bad_alloc&) {
    rec.id = -1;
    return E_NO_MEMORY;
  }
}

}  // namespace zx
