// The exports every definition kind has, generated from the kinds list: each
// forwards to the generic operation with its kind.
#include <memory>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"

using namespace zx;

// zx_<kind>_defn_count_get_by_locale: the own count of a loaded locale.  A
// kind whose row says bare_forwards adds no entry checks: the generic
// count's own checks apply (count, then session, no message).
#define ZX_DEFN_COUNT_BY_LOCALE_EXPORT_(kind, number, prefix)                                                  \
  ZX_EXPORT int zx_##prefix##_defn_count_get_by_locale(zx_session_info_* session, int locale_code, int* count) { \
    if (!defn_kind_info_get(kind)->bare_forwards) ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));           \
    return boundary([&] { return defn_count_get_by_locale(session, kind, locale_code, count); });             \
  }
ZX_DEFN_KINDS(ZX_DEFN_COUNT_BY_LOCALE_EXPORT_)
#undef ZX_DEFN_COUNT_BY_LOCALE_EXPORT_

// ---- a token taken out and put back (undo of a removal) ----

struct zx_defn_token_kept {
  uint32_t kind = 0;
  defn_token token;
};

ZX_EXPORT int zx_defn_token_set_aside(zx_session_info_* session, int kind, int index, int t,
                                      zx_defn_token_kept** kept) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(kept));
  *kept = nullptr;
  if (!defn_kind_valid(static_cast<uint32_t>(kind))) return E_ARG;
  return boundary([&] {
    std::unique_ptr<zx_defn_token_kept> held;
    try {
      if (fault_hit()) throw std::bad_alloc();
      held.reset(new zx_defn_token_kept());
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
    held->kind = static_cast<uint32_t>(kind);
    if (int rc = defn_token_set_aside(session, held->kind, index, t, &held->token)) return rc;
    *kept = held.release();
    return 0;
  });
}

ZX_EXPORT int zx_defn_token_put_back(zx_session_info_* session, int kind, int index, int t,
                                     zx_defn_token_kept* kept) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(kept));
  if (kept->kind != static_cast<uint32_t>(kind)) return E_ARG;
  return boundary([&] {
    if (int rc = defn_token_put_back(session, kept->kind, index, t, kept->token)) return rc;
    delete kept;
    return 0;
  });
}

ZX_EXPORT int zx_defn_token_kept_free(zx_session_info_* session, zx_defn_token_kept* kept) {
  if (int rc = check_session(session)) return rc;
  if (!kept) return 0;
  defn_token_free(*session, kept->token, false);
  delete kept;
  return 0;
}
