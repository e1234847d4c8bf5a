// The forwarding exports' entry checks, and the few operations they forward
// to that the generic layer does not hold as one call.
#include "engine/defn/defn_forward.h"

#include <string>

#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/locl_load.h"

namespace zx {

// Gates the exports generated from the header's macro rows and supplies the compound operations
// those rows call. The macro runs the entry check first and reaches an operation only when that
// gives 0. The operations here resolve a kind and index to a record, or combine several generic
// calls, and pass a failing status up. The parse-token lookups at the end have their own pointer
// check and share one step that turns a definition into a locale code and parse index.
int forward_checks(zx_session_info_* s, const char* unit, int line, forward_rule rule,
                   std::initializer_list<required_arg> args) {
  switch (rule) {
    case forward_rule::bare:
      // Not even the session is checked here, so the generic operation receives the arguments
      // exactly as the caller passed them.
      return 0;
    case forward_rule::forbidden:
      return entry_checks(s, unit, line, edit_rule::forbidden, args);
    case forward_rule::needed:
      return entry_checks(s, unit, line, edit_rule::needed, args);
    case forward_rule::any:
      break;
  }
  return entry_checks(s, unit, line, edit_rule::any, args);
}

int defn_write(zx_session_info_* s, uint32_t kind, zx_xml_file* xml, int32_t index) {
  if (!xml) return E_ARG;
  defn_record* r = nullptr;
  // A nonzero lookup status ends the call before r is dereferenced.
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  return locale_defn_write(*s, *xml, *r);
}

int defn_surface_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag) {
  if (!flag) return E_ARG;
  *flag = 0;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  *flag = static_cast<int32_t>(r->surface);
  return 0;
}

int defn_surface_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag) {
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, kind, index, &r)) return rc;
  r->surface = flag ? 1 : 0;
  return 0;
}

namespace {

// Visits the surfaced definitions of the current locale as it sees them,
// in index order, until visit answers true.
template <class F>
int surfaced_each(zx_session_info_* s, uint32_t kind, F&& visit) {
  int32_t count = 0;
  if (int rc = defn_count_get(s, kind, &count)) return rc;
  for (int32_t i = 0; i < count; ++i) {
    defn_record* r = nullptr;
    // An index whose lookup fails is skipped rather than ending the walk, so one unreadable entry
    // does not fail a count or name search.
    if (defn_record_get(s, kind, i, &r) == 0 && r->kind == kind && defn_surfaced_effective(*s, *r))
      if (visit(i)) break;
  }
  return 0;
}

}  // namespace

int defn_surfaced_count_get(zx_session_info_* s, uint32_t kind, int32_t* count) {
  if (!count) return E_ARG;
  *count = 0;
  // The comma expression counts the definition and then yields false, which keeps the walk going
  // to the end.
  return surfaced_each(s, kind, [&](int32_t) { return ++*count, false; });
}

int defn_surfaced_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t* count) {
  if (!count) return E_ARG;
  *count = 0;
  int32_t own = 0;
  if (int rc = defn_count_get_by_locale(s, kind, code, &own)) return rc;
  for (int32_t i = 0; i < own; ++i) {
    defn_record* r = nullptr;
    // The index i counts within the given locale, but the surfaced test still takes the whole
    // session.
    if (defn_record_get_by_locale(s, kind, code, i, &r) == 0 && r->kind == kind && defn_surfaced_effective(*s, *r))
      ++*count;
  }
  return 0;
}

int defn_surfaced_name_get(zx_session_info_* s, uint32_t kind, int32_t surfaced_index, char* name) {
  if (!name) return E_ARG;
  name[0] = 0;
  int32_t seen = 0, found = -1;
  if (int rc = surfaced_each(s, kind, [&](int32_t i) {
        // Counts surfaced definitions only. If indexes 0, 2 and 5 are surfaced, asking for 1
        // passes over 0 and stops with found = 2. A negative request matches nothing and ends as
        // E_INDEX.
        if (seen++ != surfaced_index) return false;
        found = i;
        return true;
      }))
    return rc;
  if (surfaced_index < 0 || found < 0) return E_INDEX;
  return defn_name_get_by_index(s, kind, found, NAME_ANY, name);
}

int defn_norm_regexlib_first_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name) {
  if (!name) return E_ARG;
  name[0] = 0;
  int32_t count = 0;
  if (int rc = defn_norm_regexlib_count_get(s, kind, index, &count)) return rc;
  // An empty list is a success with an empty name, so position 0 is never requested from it.
  return count > 0 ? defn_norm_regexlib_name_get(s, kind, index, 0, flags, name) : 0;
}

int defn_norm_regexlib_only_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags) {
  if (!name) return E_ARG;
  // The add runs only after a successful clear; if the add then fails, the former entries are not
  // put back.
  if (int rc = defn_norm_regexlibs_clear(s, kind, index)) return rc;
  return defn_norm_regexlib_add(s, kind, index, name, flags);
}

int defn_token_add_named(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags,
                         int32_t* out_position) {
  if (!name || !out_position) return E_ARG;
  int32_t position = -1;
  if (int rc = defn_token_add(s, kind, index, &position)) {
    *out_position = -1;
    return rc;
  }
  int rc = defn_token_name_set(s, kind, index, position, name, flags);
  // Only a negative status undoes the append. A positive one keeps the token, reports its position
  // and reaches the caller.
  if (rc < 0) {
    // The status of the delete is dropped so that the caller sees why the naming failed.
    defn_token_delete(s, kind, index, position);
    *out_position = -1;
    return rc;
  }
  *out_position = position;
  return rc;
}

namespace {

// The embedded parse definition of the definition at index, as an index seen
// from the definition's owning locale.
int embedded_parse_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, int32_t* code,
                       int32_t* parse_defn) {
  defn_record* r = nullptr;
  // A nonzero missing replaces whatever the lookup returned. With missing 0, the lookup's status
  // is used, or E_ARG if it gave 0 but no record.
  if (int rc = defn_record_get(s, kind, index, &r); rc || !r) return missing ? missing : (rc ? rc : E_ARG);
  if (r->parse_defn == -1) return E_PARSE_DEFN_NAME;
  *code = r->locale_code;
  *parse_defn = r->parse_defn;
  return 0;
}

}  // namespace

int forward_pointers(zx_session_info_* s, std::initializer_list<const void*> pointers) {
  // The session is tested first, so its status wins when a pointer is null as well.
  if (int rc = check_session(s)) return rc;
  for (const void* p : pointers)
    if (!p) return E_ARG;
  return 0;
}

int defn_parse_token_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, int* count) {
  *count = 0;
  int32_t code = -1, parse_defn = -1;
  if (int rc = embedded_parse_get(s, kind, index, missing, &code, &parse_defn)) return rc;
  // The parse index is only meaningful in the owning locale, which may differ from the current one
  // for an inherited definition, hence the by-locale call with DK_PARSE instead of kind.
  return defn_token_count_get_by_locale(s, DK_PARSE, code, parse_defn, count);
}

int defn_parse_token_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, int t, char* name) {
  // Written before any lookup, so name must already have passed forward_pointers, as the generated
  // export ensures.
  name[0] = '\0';
  int32_t code = -1, parse_defn = -1;
  if (int rc = embedded_parse_get(s, kind, index, missing, &code, &parse_defn)) return rc;
  return defn_token_name_get_by_locale(s, DK_PARSE, code, parse_defn, t, NAME_CONVERT, name);
}

int defn_parse_token_key_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, const char* token,
                             int* key) {
  *key = -1;
  int32_t code = -1, parse_defn = -1;
  if (int rc = embedded_parse_get(s, kind, index, missing, &code, &parse_defn)) return rc;
  return defn_token_key_get_by_name_in_locale(s, DK_PARSE, code, parse_defn, token, NAME_CONVERT, key);
}

}  // namespace zx
