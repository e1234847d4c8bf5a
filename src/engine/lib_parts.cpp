// What libraries need from the layers above them: schemes keyed by match
// codes find their match definitions through the generic definition tables
// and compute codes with the match-code run (internal text in and out, at
// the scheme's sensitivity); a grammar edited through the exports has its
// LR automata made again.
#include "engine/library/scheme/sch_match.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/run/parse/lr_pars.h"

#include "engine/defn/defn_locale.h"
#include "engine/core/errs.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/run/match/match_run.h"

namespace zx {

namespace {
constexpr uint32_t MATCH_KIND = 4;
constexpr int FIND_UNSURFACED = 2;  // internal text, surfaced or not

bool has_current_locale(zx_session_info_* s) {
  return s && s->current_locale >= 0 && locale_record_at(*s, s->current_locale);
}
}  // namespace

int scheme_match_defn_find(zx_session_info_* s, const char* name, int32_t* index) {
  *index = -1;
  if (!has_current_locale(s)) return E_LOCALE_NOT_LOADED;
  int rc = defn_index_get_by_name(s, MATCH_KIND, name, FIND_UNSURFACED, index);
  if (rc < 0 || *index < 0) {
    *index = -1;
    return E_NAME;
  }
  return 0;
}

int scheme_match_defn_name_get(zx_session_info_* s, int32_t index, std::string& name) {
  name.clear();
  if (int rc = scheme_match_defn_check(s, index)) return rc;
  char buf[1100] = {0};
  if (defn_name_get_by_index(s, MATCH_KIND, index, FIND_UNSURFACED, buf) < 0) return E_INDEX;
  name = buf;
  return 0;
}

int scheme_match_defn_check(zx_session_info_* s, int32_t index) {
  if (!has_current_locale(s)) return E_LOCALE_NOT_LOADED;
  int32_t count = 0;
  if (defn_count_get(s, MATCH_KIND, &count) < 0) return E_INDEX;
  if (index < 0 || index >= count) return E_INDEX;
  return 0;
}

namespace {
thread_local scheme_matchcode_fn matchcode_override = nullptr;
}  // namespace

int scheme_matchcode_compute(zx_session_info_* s, int32_t match_defn, int32_t sensitivity, const char* text,
                             char* out, size_t size) {
  if (matchcode_override) return matchcode_override(s, match_defn, sensitivity, text, out, size);
  if (!s) return E_NO_SESSION;
  if (!text || !out || size == 0) return E_ARG;
  out[0] = 0;
  const uint32_t sens = static_cast<uint32_t>(sensitivity);
  char* codes[1] = {out};
  return boundary([&] { return matchcode_run_by_index(*s, match_defn, &sens, 1, text, 0, codes, size - 1, nullptr); });
}

scheme_matchcode_override::scheme_matchcode_override(scheme_matchcode_fn compute) : previous_(matchcode_override) {
  matchcode_override = compute;
}

scheme_matchcode_override::~scheme_matchcode_override() { matchcode_override = previous_; }

int grammar_made_renew(zx_session_info_* s, int32_t index, uint32_t before, bool stamp_only) {
  return s ? lr_automata_renew(*s, index, before, stamp_only) : 0;
}

}  // namespace zx
