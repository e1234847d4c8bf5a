// Session-level parse-optimisation exports and the older exports kept for
// compatibility, which forward to the current ones.
#include "engine/core/errs.h"
#include "engine/defn/optp.h"
#include "engine/core/sess.h"

using zx::edit_rule;

namespace zx {

namespace {

// One of the three session parameters: its default, its override value and
// the override's set flag, and the check its setters apply.
struct opt_field {
  // The same member pointer is applied to both opt_defaults and opt_overrides, so one row reaches
  // a parameter's default and its override.
  int32_t opt_params::*value;
  int32_t zx_session_info_::*set_flag;
  // A nonzero answer stops the setter before it stores anything and becomes the setter's own
  // result.
  int (*check)(zx_session_info_*, int32_t);
};

// The value pointers of the three rows share one type, and so do the flag pointers and the checks.
// A row that mixes two parameters would therefore still compile; keep the three entries of a row
// on the same parameter.
const opt_field levels_field{&opt_params::levels, &zx_session_info_::opt_levels_set, opt_levels_check};
const opt_field limit_field{&opt_params::resource_limit, &zx_session_info_::opt_limit_set, opt_limit_check};
const opt_field length_field{&opt_params::input_length, &zx_session_info_::opt_length_set, opt_length_check};

// Checks first and stores second, so a refused value leaves the earlier default in place.
// Overrides and their flags are not touched.
int default_set(zx_session_info_& s, const opt_field& f, int value) {
  if (int rc = f.check(&s, value)) return rc;
  s.opt_defaults.*f.value = value;
  return 0;
}

// Leaves *value as the caller had it when no override is set, so a caller has to look at *is_set
// before using it.
void override_get(const zx_session_info_& s, const opt_field& f, int* is_set, int* value) {
  *is_set = s.*f.set_flag;
  if (*is_set) *value = s.opt_overrides.*f.value;
}

// The flag goes up only after the check has passed and the value is stored. A refused value leaves
// an earlier override, or its absence, as it was.
int override_set(zx_session_info_& s, const opt_field& f, int value) {
  if (int rc = f.check(&s, value)) return rc;
  s.opt_overrides.*f.value = value;
  s.*f.set_flag = 1;
  return 0;
}

// Maps a positive status to 0 for older exports that answer only 0 or a failure: 105 becomes 0, -7
// stays -7.
int positive_to_zero(int rc) { return rc > 0 ? 0 : rc; }

}  // namespace

// The locale-guess runs' hooks live with their exports (run/guess); the
// parse-definition parameters' hooks live with those exports (run/parse).

}  // namespace zx

using namespace zx;

// Makes five exports for one parameter: what is pasted into their names, field is the opt_field
// row, and out names the getters' result pointer. Since .* and ->* bind looser than a plain dot,
// session->opt_defaults.*field.value takes field.value first and then applies it to opt_defaults.
// The remove export lowers only the flag; the old number stays in opt_overrides, where
// override_get does not read it until a new set raises the flag.
#define ZX_OPT_EXPORTS(what, field, out)                                                              \
  ZX_EXPORT int zx_parse_opt_params_##what##_default_get(zx_session_info_* session, int* out) {      \
    ZX_ENTRY(session, edit_rule::any, ZX_ARG(out));                                                   \
    *out = session->opt_defaults.*field.value;                                                        \
    return 0;                                                                                         \
  }                                                                                                   \
  ZX_EXPORT int zx_parse_opt_params_##what##_default_set(zx_session_info_* session, int value) {     \
    ZX_ENTRY(session, edit_rule::any);                                                                \
    return default_set(*session, field, value);                                                       \
  }                                                                                                   \
  ZX_EXPORT int zx_parse_opt_params_##what##_override_get(zx_session_info_* session, int* is_set,    \
                                                          int* out) {                                 \
    ZX_ENTRY(session, edit_rule::any, ZX_ARG(is_set), ZX_ARG(out));                                   \
    override_get(*session, field, is_set, out);                                                       \
    return 0;                                                                                         \
  }                                                                                                   \
  ZX_EXPORT int zx_parse_opt_params_##what##_override_set(zx_session_info_* session, int value) {    \
    ZX_ENTRY(session, edit_rule::any);                                                                \
    return override_set(*session, field, value);                                                      \
  }                                                                                                   \
  ZX_EXPORT int zx_parse_opt_params_##what##_override_remove(zx_session_info_* session) {            \
    ZX_ENTRY(session, edit_rule::any);                                                                \
    session->*field.set_flag = 0;                                                                     \
    return 0;                                                                                         \
  }

// The first argument becomes part of exported names, for example
// zx_parse_opt_params_scoring_levels_default_get, so changing it renames functions that callers
// link to.
ZX_OPT_EXPORTS(scoring_levels, levels_field, levels)
ZX_OPT_EXPORTS(resource_limit, limit_field, limit)
ZX_OPT_EXPORTS(input_length, length_field, length)

#undef ZX_OPT_EXPORTS

ZX_EXPORT int zx_parse_opt_params_override_remove_all(zx_session_info_* session) {
  ZX_ENTRY(session, edit_rule::any);
  // Lowers the flags directly and not through the opt_field rows, so a further parameter needs its
  // flag added to this chain.
  session->opt_levels_set = session->opt_limit_set = session->opt_length_set = 0;
  return 0;
}

// ---- compatibility ----------------------------------------------------------

ZX_EXPORT int zx_locale_guess(zx_session_info_* session, const char* name, const char* data, const int* locales,
                              int count, int* guessed) {
  // By name, the definition is given as the name with -1 and false; the by-index export below
  // passes a null name with the index and true. The rest of the two calls is the same.
  return boundary([&] { return guess_locale_forward(session, name, -1, false, data, locales, nullptr, count, guessed); });
}

ZX_EXPORT int zx_locale_guess_by_index(zx_session_info_* session, int index, const char* data, const int* locales,
                                       int count, int* guessed) {
  return boundary([&] { return guess_locale_forward(session, nullptr, index, true, data, locales, nullptr, count, guessed); });
}

ZX_EXPORT int zx_locale_score(zx_session_info_* session, const char* name, const char* data, int locale_code,
                              double* score) {
  return boundary([&] {
    // Uses the same name or index convention as the guess exports, with one locale code in place
    // of a list and its count.
    return guess_locale_score_forward(session, name, -1, false, data, locale_code, score);
  });
}

ZX_EXPORT int zx_locale_score_by_index(zx_session_info_* session, int index, const char* data, int locale_code,
                                       double* score) {
  return boundary([&] {
    return guess_locale_score_forward(session, nullptr, index, true, data, locale_code, score);
  });
}

// Answers 1 for any definition and locale.  A null out pointer is refused
// rather than written through.
ZX_EXPORT int zx_guess_defn_implemented_for_locale(zx_session_info_*, int, int, int* flag) {
  // The session is not looked at, so a null one gets the same answer.
  if (!flag) return E_ARG;
  *flag = 1;
  return 0;
}

// Reads levels first; when that fails, limit is not written. The input length has no place in this
// older pair and is read through its own export.
ZX_EXPORT int zx_parse_optimization_params_default_get(zx_session_info_* session, int* levels, int* limit) {
  int rc = zx_parse_opt_params_scoring_levels_default_get(session, levels);
  if (rc < 0) return rc;
  return zx_parse_opt_params_resource_limit_default_get(session, limit);
}

// The two defaults are set one after the other with no undo: if levels is accepted and limit
// refused, the call fails and the new levels default stays.
ZX_EXPORT int zx_parse_optimization_params_default_set(zx_session_info_* session, int levels, int limit) {
  int rc = zx_parse_opt_params_scoring_levels_default_set(session, levels);
  if (rc < 0) return rc;
  // A positive status counts as success for both halves: the test above lets it pass for levels,
  // and this mapping turns it into 0 for limit.
  return positive_to_zero(zx_parse_opt_params_resource_limit_default_set(session, limit));
}

ZX_EXPORT int zx_parse_optimization_params_user_get(zx_session_info_* session, int* levels_set, int* levels,
                                                    int* limit_set, int* limit) {
  int rc = zx_parse_opt_params_scoring_levels_override_get(session, levels_set, levels);
  if (rc < 0) return rc;
  rc = zx_parse_opt_params_resource_limit_override_get(session, limit_set, limit);
  // The override getter leaves *limit alone when no override is set, so it is given 0 here. The rc
  // test comes first because after a failure *limit_set may hold nothing this call wrote.
  if (rc == 0 && !*limit_set) *limit = 0;
  return rc;
}

ZX_EXPORT int zx_parse_optimization_params_user_set(zx_session_info_* session, int set_levels, int levels,
                                                    int set_limit, int limit) {
  // Checked here because with both set flags 0 no forwarded call runs, and a null session would
  // otherwise come back as success.
  if (!session) return E_NO_SESSION;
  int rc = 0;
  // A zero set_levels or set_limit leaves that override as it is; it does not remove it.
  if (set_levels) rc = zx_parse_opt_params_scoring_levels_override_set(session, levels);
  if (rc < 0) return rc;
  if (set_limit) rc = zx_parse_opt_params_resource_limit_override_set(session, limit);
  return rc;
}

ZX_EXPORT int zx_parse_optimization_params_user_remove(zx_session_info_* session, int remove_levels,
                                                       int remove_limit) {
  // As in the setter above, this covers the call that selects nothing and so reaches no forwarded
  // export.
  if (!session) return E_NO_SESSION;
  int rc = 0;
  // Only the selected overrides are removed. An input length override stays until its own remove
  // export or the remove-all export clears it.
  if (remove_levels) rc = zx_parse_opt_params_scoring_levels_override_remove(session);
  if (rc < 0) return rc;
  if (remove_limit) rc = zx_parse_opt_params_resource_limit_override_remove(session);
  return rc;
}

ZX_EXPORT int zx_parse_defn_optimization_params_get(zx_session_info_* session, const char* name, int* override_flag,
                                                    int* levels, int* limit) {
  // The forward's status is passed on as it is, unlike in the set and remove exports below, which
  // turn positive ones into 0.
  return boundary([&] { return parse_defn_opt_params_forward_get(session, name, override_flag, levels, limit); });
}

ZX_EXPORT int zx_parse_defn_optimization_params_set(zx_session_info_* session, const char* name, int levels,
                                                    int limit) {
  // The mapping sits inside the lambda, so it applies to the forward's answer and not to a status
  // that boundary itself returns.
  return boundary([&] { return positive_to_zero(parse_defn_opt_params_forward_set(session, name, levels, limit)); });
}

ZX_EXPORT int zx_parse_defn_optimization_params_remove(zx_session_info_* session, const char* name) {
  return boundary([&] { return positive_to_zero(parse_defn_opt_params_forward_remove(session, name)); });
}
