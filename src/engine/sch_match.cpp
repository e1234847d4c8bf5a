// Match definitions and match codes as schemes see them.  The definition
// records carry no names the engine can read yet, and no match-code run
// exists: the definitions and match-code units replace these bodies.
#include "engine/sch_match.h"

#include "engine/errs.h"
#include "engine/locl.h"
#include "engine/sess.h"

namespace zx {

namespace {
constexpr int MATCH_KIND = 4;
}

int scheme_match_defn_find(zx_session_info_* s, const char*, int32_t* index) {
  *index = -1;
  if (!s || s->current_locale < 0 || !locale_record_at(*s, s->current_locale)) return E_LOCALE_NOT_LOADED;
  return E_NAME;
}

int scheme_match_defn_name_get(zx_session_info_* s, int32_t index, std::string& name) {
  name.clear();
  if (int rc = scheme_match_defn_check(s, index)) return rc;
  return E_INDEX;
}

int scheme_match_defn_check(zx_session_info_* s, int32_t index) {
  locale_record* l = s && s->current_locale >= 0 ? locale_record_at(*s, s->current_locale) : nullptr;
  if (!l) return E_LOCALE_NOT_LOADED;
  if (index < 0 || index >= l->defn_counts[MATCH_KIND]) return E_INDEX;
  return 0;
}

int scheme_matchcode_compute(zx_session_info_*, int32_t, int32_t, const char*, char* out, size_t size) {
  if (out && size) out[0] = 0;
  return E_MATCH_CODE_UNAVAILABLE;
}

}  // namespace zx
