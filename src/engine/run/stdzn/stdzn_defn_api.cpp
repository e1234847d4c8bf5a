// The zx_stdzn_defn_* exports: the definition functions every kind has,
// forwarded to the generic definition layer, and the standardization part's
// own (output case, case definitions, separators, write).
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"
#include "engine/run/case/case.h"
#include "engine/run/stdzn/stdzn_defn.h"

using namespace zx;

// ---- forwards to the generic definition layer ----------------------------------

ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_count_get, count_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_name_get_by_index, name_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_index_get_by_name, index_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaanh, add, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaapm, copy, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaapl, unload, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaaml, name_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamm, valid_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamn, valid_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaawm, valid_info_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaawn, valid_info_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaaph, editable_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_datatype_index_get, datatype_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamr, datatype_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaams, parse_defn_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamt, parse_defn_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_parse_defn_name_get, parse_defn_name_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_parsed_input_flag_get, parsed_input_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaavc, parsed_input_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_comments_get, comments_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_comments_set, comments_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_layouts_get, layouts_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_layouts_set, layouts_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamu, token_count_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamv, token_name_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamw, token_name_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaavd, token_key_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaanf, token_append, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaang, token_delete, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_automatic_uppercasing_get, token_auto_upper_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_automatic_uppercasing_set, token_auto_upper_set, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamx, token_regexlib_count_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaamz, token_regexlib_clear, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaanb, token_scheme_count_get, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_aaaand, token_scheme_clear, bare)
ZX_DEFN_FORWARD(DK_STDZN, zx_stdzn_defn_write, write, needed)

// ---- the standardization part's own exports -------------------------------------

namespace {

// Passed to the generic layer with each index, because a definition index counts within one kind
// only.
constexpr uint32_t KIND = DK_STDZN;

// The session is tested before the pointers, so a bad session wins over a null argument. Callers
// without pointer arguments pass an empty list.
int checks(zx_session_info_* s, std::initializer_list<const void*> pointers) {
  if (int rc = check_session(s)) return rc;
  for (const void* p : pointers)
    if (!p) return E_ARG;
  return 0;
}

// Runs op on the definition at index and its part, inside boundary like the other exports here.
// Any failed lookup becomes E_STDZN_DEFN, so op can rely on both references.
template <class Op>
int with_part(zx_session_info_* s, int index, Op&& op) {
  return boundary([&] {
    defn_record* r = nullptr;
    if (defn_record_get(s, KIND, index, &r) != 0 || !r) return E_STDZN_DEFN;
    stdzn_defn_part* p = stdzn_defn_part_of(*r);
    if (!p) return E_STDZN_DEFN;
    return op(*r, *p);
  });
}

// Token t with its part; the token lookup's error unchanged.
template <class Op>
int with_token(zx_session_info_* s, int index, int t, Op&& op) {
  return boundary([&] {
    defn_token* token = nullptr;
    // The token is looked up before the definition, so a bad definition index is reported with the
    // token lookup's own code and not as E_STDZN_DEFN.
    if (int rc = defn_token_get(s, KIND, index, t, &token)) return rc;
    defn_record* r = nullptr;
    if (defn_record_get(s, KIND, index, &r) != 0 || !r) return E_STDZN_DEFN;
    stdzn_defn_part* p = stdzn_defn_part_of(*r);
    stdzn_token_part* tp = stdzn_token_part_of(*token);
    // A token or definition without a standardization part counts as a bad index.
    if (!p || !tp) return E_INDEX;
    return op(*r, *p, *token, *tp);
  });
}

// The case definition at index of the current locale, or its lookup error.
int case_defn_get(zx_session_info_* s, int32_t index, defn_record** out) {
  return defn_record_get(s, DK_CASE, index, out);
}

}  // namespace

// Regexlibs and schemes appended here carry the range {0, 0} and stop flag
// 0: standardization uses neither.  Replacing one keeps its range and stop flag.
ZX_EXPORT int zx_aaaamy(zx_session_info_* session, int index, int t, int k, char* name) {
  return boundary([&] { return defn_token_regexlib_name_get(session, KIND, index, t, k, NAME_CONVERT, name); });
}

// Replaces the name of the regexlib at position k. The caller's text goes through the same
// NAME_CONVERT handling as in the other name functions of this group.
ZX_EXPORT int zx_stdzn_defn_token_regexlib_name_set(zx_session_info_* session, int index, int t, int k,
                                                    const char* name) {
  return boundary([&] { return defn_token_regexlib_name_set(session, KIND, index, t, k, NAME_CONVERT, name); });
}

ZX_EXPORT int zx_aaaana(zx_session_info_* session, int index, int t, const char* name) {
  // The two zeros are the range mentioned above; a regexlib takes no stop flag.
  return boundary([&] { return defn_token_regexlib_add(session, KIND, index, t, name, 0, 0, NAME_CONVERT); });
}

ZX_EXPORT int zx_aaaanc(zx_session_info_* session, int index, int t, int k, char* name, unsigned* flags) {
  return boundary([&] { return defn_token_scheme_info_get(session, KIND, index, t, k, NAME_CONVERT, name, flags); });
}

ZX_EXPORT int zx_stdzn_defn_token_scheme_info_set(zx_session_info_* session, int index, int t, int k,
                                                  const char* name, unsigned flags) {
  return boundary([&] {
    // The three UINT32_MAX values stand where the add function passes its zeros, and mean that the
    // entry's range and stop flag stay as they are.
    return defn_token_scheme_info_set(session, KIND, index, t, k, name, flags, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                      NAME_CONVERT);
  });
}

ZX_EXPORT int zx_aaaane(zx_session_info_* session, int index, int t, const char* name, unsigned flags) {
  // The flags come from the caller, while range and stop flag are fixed at 0. During a run the
  // flags stored with the scheme itself are used, not these.
  return boundary([&] { return defn_token_scheme_add(session, KIND, index, t, name, flags, 0, 0, 0, NAME_CONVERT); });
}

ZX_EXPORT int zx_stdzn_defn_token_rearrange(zx_session_info_* session, int index, const int* order, int count) {
  return boundary([&] { return defn_token_rearrange(session, KIND, index, order, count); });
}

// ---- the embedded parse definition's tokens ----

// A definition that cannot be found gives -1117.
ZX_DEFN_FORWARD_PARSE_TOKENS(KIND, E_STDZN_DEFN, zx_stdzn_defn_parse_defn_token_count_get,
                             zx_stdzn_defn_parse_defn_token_name_get, zx_stdzn_defn_parse_defn_token_key_get_by_name)

// ---- the definition's case ----

ZX_EXPORT int zx_aaaaso(zx_session_info_* session, int index, unsigned* out_case) {
  // The result is preset to Upper after the argument checks, so a failed definition lookup leaves
  // Upper in the caller's variable.
  if (int rc = checks(session, {out_case})) return rc;
  *out_case = CASE_UPPER;
  return with_part(session, index, [&](defn_record&, stdzn_defn_part& p) {
    *out_case = p.output_case;
    return 0;
  });
}

ZX_EXPORT int zx_aaaasp(zx_session_info_* session, int index, unsigned value) {
  if (int rc = checks(session, {})) return rc;
  return with_part(session, index, [&](defn_record&, stdzn_defn_part& p) {
    // Tested inside the lookup, so an unknown definition is reported before a bad case.
    // CASE_PROPER is the highest code: 3 is stored, 4 is refused, and a negative number passed as
    // unsigned is refused as well.
    if (value > CASE_PROPER) return E_CASE_TYPE;
    p.output_case = value;
    return 0;
  });
}

// A result of -1 with return code 0 means that no case definition is set. After a failed lookup
// the variable also holds -1, so the return code has to be tested.
ZX_EXPORT int zx_aaaass(zx_session_info_* session, int index, int* case_defn) {
  if (int rc = checks(session, {case_defn})) return rc;
  *case_defn = -1;
  return with_part(session, index, [&](defn_record&, stdzn_defn_part& p) {
    *case_defn = p.case_defn;
    return 0;
  });
}

ZX_EXPORT int zx_aaaast(zx_session_info_* session, int index, int case_defn) {
  if (int rc = checks(session, {})) return rc;
  return with_part(session, index, [&](defn_record&, stdzn_defn_part& p) {
    // -1 removes the case definition and needs no lookup. Any other index must resolve for the
    // session first; when it does not, the stored index is left alone.
    if (case_defn != -1) {
      defn_record* cd = nullptr;
      if (int rc = case_defn_get(session, case_defn, &cd)) return rc;
    }
    p.case_defn = case_defn;
    return 0;
  });
}

ZX_EXPORT int zx_stdzn_defn_case_defn_name_get(zx_session_info_* session, int index, char* name) {
  // The buffer is emptied before the session is tested, so the caller has an ended string to read
  // after every error except a null name.
  if (!name) return E_ARG;
  name[0] = '\0';
  if (int rc = check_session(session)) return rc;
  return with_part(session, index, [&](defn_record& r, stdzn_defn_part& p) {
    // Having no case definition is an error here, whereas the index getter reports it as -1 with
    // success.
    if (p.case_defn == -1) return E_CASE_DEFN_NAME;
    defn_record* cd = nullptr;
    // Looked up by the definition's own locale code, because the stored index counts from there.
    // The session's current locale could give the same number to another case definition.
    if (defn_record_get_by_locale(session, DK_CASE, r.locale_code, p.case_defn, &cd) != 0 || !cd)
      return E_CASE_DEFN_NAME;
    return api_text_out(session, cd->name.c_str(), name, DEFN_NAME_MAX, 1);
  });
}

// ---- tokens ----

ZX_EXPORT int zx_aaaayl(zx_session_info_* session, int index, int t, int* flag) {
  if (int rc = checks(session, {flag})) return rc;
  *flag = 0;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    *flag = tp.use_separator;
    return 0;
  });
}

ZX_EXPORT int zx_aaaaym(zx_session_info_* session, int index, int t, int flag) {
  if (int rc = checks(session, {})) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    // Any nonzero flag is stored as 1, so the getter returns 0 or 1 for a value set here.
    tp.use_separator = flag ? 1 : 0;
    return 0;
  });
}

ZX_EXPORT int zx_aaaauy(zx_session_info_* session, int index, int t, char* text) {
  if (!text) return E_ARG;
  text[0] = '\0';
  if (int rc = check_session(session)) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    // Gives the text as stored, even when it is empty or the separator is off. A run joins with
    // one space in place of an empty text, so the result can differ from what a run writes.
    return api_text_out(session, tp.separator, text, STDZN_SEPARATOR_MAX, 1);
  });
}

ZX_EXPORT int zx_aaaavo(zx_session_info_* session, int index, int t, const char* text) {
  if (int rc = checks(session, {text})) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    std::string internal;
    // Converted into a separate string first: a negative result returns with the old separator
    // still in place. A warning does not stop the store and is handed on to the caller.
    const int conv = defn_text_in(session, text, internal, STDZN_SEPARATOR_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    stdzn_separator_store(tp, internal.c_str());
    return conv;
  });
}

// Returns the effective case, not the stored one: with the definition at Upper and own_case 0 the
// answer is 1. A failed lookup leaves 0.
ZX_EXPORT int zx_stdzn_defn_token_case_get(zx_session_info_* session, int index, int t, unsigned* out_case) {
  if (int rc = checks(session, {out_case})) return rc;
  *out_case = 0;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part& p, defn_token&, stdzn_token_part& tp) {
    *out_case = stdzn_token_case(p, tp);
    return 0;
  });
}

// Checked, unlike the definition file's reader allows: a stored case
// outside the table would leave a run without a casing rule.
ZX_EXPORT int zx_stdzn_defn_token_case_set(zx_session_info_* session, int index, int t, unsigned value) {
  if (int rc = checks(session, {})) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    if (value > CASE_PROPER) return E_CASE_TYPE;
    tp.case_type = value;
    // From here on the token stops following the definition's case. That also holds for value 0,
    // which makes "none" the token's own case.
    tp.own_case = 1;
    return 0;
  });
}

// Answers with the effective index, so a token without its own case reports the definition's. The
// preset -1 is what remains after a failed lookup.
ZX_EXPORT int zx_stdzn_defn_token_case_defn_index_get(zx_session_info_* session, int index, int t, int* case_defn) {
  if (!case_defn) return E_ARG;
  *case_defn = -1;
  if (int rc = check_session(session)) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part& p, defn_token&, stdzn_token_part& tp) {
    *case_defn = stdzn_token_case_defn(p, tp);
    return 0;
  });
}

ZX_EXPORT int zx_stdzn_defn_token_case_defn_index_set(zx_session_info_* session, int index, int t, int case_defn) {
  if (int rc = checks(session, {})) return rc;
  return with_token(session, index, t, [&](defn_record&, stdzn_defn_part&, defn_token&, stdzn_token_part& tp) {
    if (case_defn != -1) {
      defn_record* cd = nullptr;
      if (int rc = case_defn_get(session, case_defn, &cd)) return rc;
      const case_defn_part* cp = cd ? case_part_of(*cd) : nullptr;
      // The case definition has to be made for the case stored in the token, so the case must be
      // set before this call: with case_type 2, only a case definition whose target is 2 is
      // accepted. A mismatch changes nothing.
      if (!cp || cp->target != tp.case_type) return E_ARG;
    }
    tp.case_defn = case_defn;
    return 0;
  });
}
