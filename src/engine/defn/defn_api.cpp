// The exports every definition kind has, generated from the kinds list: each
// forwards to the generic operation with its kind.
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"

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
