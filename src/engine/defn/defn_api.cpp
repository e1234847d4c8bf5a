// The exports every definition kind has, generated from the kinds list: each
// forwards to the generic operation with its kind.
#include <memory>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"
#include "engine/locale/locl.h"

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
  zx_session_info_* owner = nullptr;  // whose libraries the token holds uses of
  uint32_t kind = 0;
  uint64_t serial = 0;  // the definition it was taken from
  defn_token token;
};

namespace {

// A token is kept and put back under the rule of its kind's token delete:
// 0, -902 (as the delete gives), or -7000 for a kind without one.
int kept_token_rule(zx_session_info_* s, int kind) {
  const defn_kind_info* info = defn_kind_valid(static_cast<uint32_t>(kind))
                                   ? defn_kind_info_get(static_cast<uint32_t>(kind))
                                   : nullptr;
  if (!info || !info->token_delete) {
    ZX_REPORT(s, E_ARG, 57, ("Definitions of kind " + std::to_string(kind) + " have no token to set aside.").c_str());
    return E_ARG;
  }
  return check_edit_mode(*s, info->token_delete_in_edit ? edit_rule::needed : edit_rule::any);
}

int kept_refused(zx_session_info_* s, const char* why) {
  ZX_REPORT(s, E_ARG, 57, (std::string("The kept token ") + why + "; it stays the caller's.").c_str());
  return E_ARG;
}

// Only the session that kept a token holds what it names.
int kept_owner_check(zx_session_info_* s, const zx_defn_token_kept& kept) {
  return kept.owner == s ? 0 : kept_refused(s, "belongs to another session");
}

// The definition a token is kept from or put back into.  The lookup leaves
// some indices out of range unreported (a negative one, say); here every
// refusal is in the error list.
int kept_definition_get(zx_session_info_* s, int kind, int index, defn_record** out) {
  const uint64_t mark = errors_mark(*s);
  const int rc = defn_record_get(s, static_cast<uint32_t>(kind), index, out);
  if (rc < 0 && errors_mark(*s) == mark) {
    int32_t code = -1;
    locale_current_code_get(s, &code);
    ZX_REPORT(s, rc, 172, index, code, static_cast<long long>(kind));
  }
  return rc;
}

}  // namespace

ZX_EXPORT int zx_defn_token_set_aside(zx_session_info_* session, int kind, int index, int t,
                                      zx_defn_token_kept** kept) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(kept));
  *kept = nullptr;
  if (int rc = kept_token_rule(session, kind)) return rc;
  return boundary([&] {
    defn_record* from = nullptr;
    if (int rc = kept_definition_get(session, kind, index, &from)) return rc;
    std::unique_ptr<zx_defn_token_kept> held;
    try {
      if (fault_hit()) throw std::bad_alloc();
      held.reset(new zx_defn_token_kept());
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
    held->owner = session;
    held->kind = static_cast<uint32_t>(kind);
    held->serial = from->serial;
    if (int rc = defn_token_set_aside(session, held->kind, index, t, &held->token)) return rc;
    *kept = held.release();
    return 0;
  });
}

ZX_EXPORT int zx_defn_token_put_back(zx_session_info_* session, int kind, int index, int t,
                                     zx_defn_token_kept* kept) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(kept));
  if (int rc = kept_token_rule(session, kind)) return rc;
  if (int rc = kept_owner_check(session, *kept)) return rc;
  return boundary([&] {
    defn_record* into = nullptr;
    if (int rc = kept_definition_get(session, kind, index, &into)) return rc;
    // An emptied record has serial 0; a record made since has another.
    if (into->serial != kept->serial || into->kind != kept->kind)
      return kept_refused(session, into->kind == 0 ? "was taken from a definition that is no longer loaded"
                                                   : "was taken from another definition");
    if (int rc = defn_token_put_back(session, kept->kind, index, t, kept->token)) return rc;
    delete kept;
    return 0;
  });
}

ZX_EXPORT int zx_defn_token_kept_free(zx_session_info_* session, zx_defn_token_kept* kept) {
  if (int rc = check_session(session)) return rc;
  if (!kept) return 0;
  if (int rc = kept_owner_check(session, *kept)) return rc;
  defn_token_free(*session, kept->token, false);
  delete kept;
  return 0;
}
