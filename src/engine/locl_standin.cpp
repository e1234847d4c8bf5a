// STAND-IN for the loaded locale records until the locale unit lands.
#include "engine/locl_standin.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/errs.h"
#include "engine/sess.h"

namespace zx {

namespace {
// Keeps the loaded locale records of each session in a per-thread map keyed by the session's zem
// pointer. A record's position in its vector is its index, which is also what current_locale and
// parent hold, so a code is first searched for and then turned into a record. The unique_ptr
// elements let record pointers survive later appends; they end with locale_standin_clear.
thread_local std::map<const void*, std::vector<std::unique_ptr<locale_record>>> stores;
std::vector<std::unique_ptr<locale_record>>& store(const zx_session_info_& s) { return stores[s.zem]; }
}  // namespace

int locale_record_count(const zx_session_info_& s) { return static_cast<int>(store(s).size()); }

locale_record* locale_record_at(const zx_session_info_& s, int32_t index) {
  auto& v = store(s);
  if (index < 0 || index >= static_cast<int32_t>(v.size())) return nullptr;
  return v[static_cast<size_t>(index)].get();
}

int locale_record_index_by_code(zx_session_info_* s, int32_t code, int32_t* out) {
  *out = -1;
  if (!s) return E_NO_SESSION;
  auto& v = store(*s);
  // A record fresh from locale_record_new still has code -1, so a search for -1 matches none and
  // ends in E_LOCALE_NOT_LOADED like an unknown code.
  for (size_t i = 0; i < v.size(); ++i)
    if (code != -1 && v[i]->code == code) {
      *out = static_cast<int32_t>(i);
      return 0;
    }
  ZX_REPORT(s, E_LOCALE_NOT_LOADED, 144, code);
  return E_LOCALE_NOT_LOADED;
}

int locale_record_get_by_code(zx_session_info_* s, int32_t code, locale_record** out) {
  *out = nullptr;
  int32_t i = -1;
  if (int rc = locale_record_index_by_code(s, code, &i)) return rc;
  *out = locale_record_at(*s, i);
  return 0;
}

int locale_record_new(zx_session_info_& s, int32_t* index) {
  store(s).push_back(std::make_unique<locale_record>());
  *index = locale_record_count(s) - 1;
  return 0;
}

int locale_current_record_get(zx_session_info_* s, locale_record** out) {
  *out = nullptr;
  locale_record* r = s ? locale_record_at(*s, s->current_locale) : nullptr;
  if (!r || r->code == -1) {
    ZX_REPORT(s, E_LOCALE_NOT_LOADED, 1464);
    return E_LOCALE_NOT_LOADED;
  }
  *out = r;
  return 0;
}

int locale_current_set(zx_session_info_* s, int32_t code) {
  int32_t i = -1;
  if (int rc = locale_record_index_by_code(s, code, &i)) return rc;
  s->current_locale = i;
  return 0;
}

void locale_standin_clear(zx_session_info_& s) {
  // Definitions are released through the session first, because the erase destroys the records
  // that hold them.
  for (auto& r : store(s)) locale_defs_free(s, r->defs);
  stores.erase(s.zem);
}

}  // namespace zx
