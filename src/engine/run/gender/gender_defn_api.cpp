// The zx_gender_defn_* exports and their opaque-named members: the
// operations every kind has, as rows forwarding to the generic definition
// layer with kind 2, and the gender part's own (gender values, fuzzy lookup,
// each token's match regexlibs, substring categories and stop flag).
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"
#include "engine/defn/optp.h"
#include "engine/run/gender/gender_defn.h"

using namespace zx;

// ---- forwards to the generic definition layer ----------------------------------
// Readers check the session and their pointers, editors an edit session
// first; unloading needs only the session.  Comments, layouts, the per-token
// automatic uppercasing and the count by locale (defn_api.cpp) add no
// checks of their own.

ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_parse_defn_name_get, parse_defn_name_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_parsed_input_flag_get, parsed_input_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaayj, parsed_input_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqx, add, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaauh, copy, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaauk, unload, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaum, name_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_comments_get, comments_get, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_comments_set, comments_set, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_layouts_get, layouts_get, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_layouts_set, layouts_set, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaade, valid_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaark, valid_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaawq, valid_info_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaawr, valid_info_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqv, editable_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_chopper_name_set, chopper_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqb, token_names_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqf, token_name_get, any)
ZX_EXPORT_ALIAS(zx_aaaaqn, zx_aaaaqf)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_token_key_get_by_name, token_key_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqm, token_count_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaapx, token_name_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaare, token_append, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaapy, token_delete, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaadf, parse_defn_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqz, parse_defn_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqy, datatype_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_automatic_uppercasing_get, token_auto_upper_get, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_automatic_uppercasing_set, token_auto_upper_set, bare)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_normalization_regexlib_count_get, norm_count_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_normalization_regexlib_name_get_by_index, norm_name_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_normalization_regexlib_name_set_by_index, norm_name_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_normalization_regexlib_add, norm_add, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_normalization_regexlib_delete_all, norm_clear, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqo, norm_first_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaara, norm_only_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_vocabulary_count_get, vocab_count_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_vocabulary_info_get_by_index, vocab_info_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_vocabulary_info_set_by_index, vocab_info_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_vocabulary_add, vocab_add, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_vocabulary_delete_all, vocab_clear, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaaqp, vocab_single_get, any)
ZX_DEFN_FORWARD(DK_GENDER, zx_aaaarb, vocab_single_set, needed)
ZX_DEFN_FORWARD(DK_GENDER, zx_gender_defn_write, write, needed)

// ---- the gender part's own exports ----------------------------------------------

namespace {

// Lets a caller read and edit the gender-specific settings of a definition by index, and of one of
// its tokens by position. Most exports check their arguments, blank their outputs when they read
// lists or flags, and then hand a lambda to with_part or with_token, which find the record or
// token and its gender part and return the lambda's status. Texts are converted on the way in and
// out, and a cut is returned as a warning after the work is done. Regexlib entries need extra care
// in the order of steps, because each loaded one owns a use of a shared library.
constexpr uint32_t KIND = DK_GENDER;

// The upper bound is exclusive: with 2 entries, 0 and 1 pass and 2 does not, and an empty list
// admits no position. The sign is tested before the conversion to an unsigned type.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// Runs op(record, part) on the definition at index of the current locale;
// an emptied record has no part (-2001).
template <class Op>
int with_part(zx_session_info_* s, int index, Op&& op) {
  // The lookup and op both run inside boundary, and op's status is returned as it is, so a lambda
  // can hand back a warning as well as a failure. The references op receives point into the live
  // record, so edits take effect at once.
  return boundary([&] {
    defn_record* r = nullptr;
    if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
    gender_defn_part* p = gender_defn_part_of(*r);
    if (!p) return E_INDEX;
    return op(*r, *p);
  });
}

// The same on token t with its part.
template <class Op>
int with_token(zx_session_info_* s, int index, int t, Op&& op) {
  return boundary([&] {
    defn_token* token = nullptr;
    // A nonzero status from the lookup ends the call before op runs, so a lambda may rely on
    // having a token with a gender part.
    if (int rc = defn_token_get(s, KIND, index, t, &token)) return rc;
    gender_token_part* tp = gender_token_part_of(*token);
    if (!tp) return E_INDEX;
    return op(*token, *tp);
  });
}

int empty_arg(zx_session_info_* s, const char* name) {
  // Passing "" makes the shared check see an empty argument, which yields the same kind of status
  // as the other checks; callers come here only once they know the text is empty. The argument's
  // name is what tells the callers apart.
  return check_not_empty(s, ZX_UNIT, __LINE__, name, "");
}

int pointers(zx_session_info_* s, std::initializer_list<const void*> list) {
  // The session is checked before the pointers, so a bad session decides the status even when a
  // pointer is null too.
  if (int rc = check_session(s)) return rc;
  for (const void* p : list)
    if (!p) return E_ARG;
  return 0;
}

}  // namespace

// ---- lookups ----

ZX_EXPORT int zx_gender_defn_index_get_default(zx_session_info_* session, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(index));
  return boundary([&] {
    int32_t found = -1;
    int rc = defn_index_get_by_name(session, KIND, "Name", 0, &found);
    // "Gender" is tried only when "Name" is not known; another failure of the first lookup is
    // returned as it stands.
    if (rc == E_NAME) rc = defn_index_get_by_name(session, KIND, "Gender", 0, &found);
    // The output is written only on success, so after a failed lookup the caller's variable keeps
    // what it held.
    if (rc >= 0) *index = found;
    return rc;
  });
}

ZX_DEFN_FORWARD_PARSE_TOKENS(KIND, 0, zx_gender_defn_parse_defn_token_count_get, zx_gender_defn_parse_defn_token_name_get,
                             zx_gender_defn_parse_defn_token_key_get_by_name)

// order holds count old positions; count must be the token count.
ZX_EXPORT int zx_gender_defn_token_rearrange(zx_session_info_* session, int index, const int* order, int count) {
  // Only the session and the order array are checked here; index and count go on to the generic
  // layer as given.
  if (int rc = pointers(session, {order})) return rc;
  return boundary([&] { return defn_token_rearrange(session, KIND, index, order, count); });
}

// ---- gender values ----

ZX_EXPORT int zx_aaaarc(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record&, gender_defn_part& p) {
    // Only the list of values is emptied. The fuzzy parameters stay, and so do the values named by
    // the tokens' categories and regexlib entries, which are separate strings.
    p.values.clear();
    p.values.shrink_to_fit();
    return 0;
  });
}

// A value whose first byte another value has already is refused: the two
// would always tie.
ZX_EXPORT int zx_aaaard(zx_session_info_* session, int index, const char* value, const char* desc, int dflt) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(value), ZX_ARG(desc));
  // Catches an empty argument before the definition is looked up, so this status comes first even
  // when the index is wrong too.
  if (!*value) return empty_arg(session, "value");
  return with_part(session, index, [&](defn_record& r, gender_defn_part& p) {
    int value_warning = 0, desc_warning = 0;
    gender_value v;
    // The value is taken in under the wide description limit and shortened to 4 bytes afterwards.
    // A value between those limits is thus cut without setting value_warning: "Female" is stored
    // as "Fema" and the call can still return 0.
    if (int rc = api_text_in_kept(session, value, GENDER_DESC_MAX, v.value, value_warning)) return rc;
    if (int rc = api_text_in_kept(session, desc, GENDER_DESC_MAX, v.description, desc_warning)) return rc;
    text_cut(v.value, GENDER_VALUE_MAX);
    // Tested again on the converted and cut text, because that is what gets stored, and the clash
    // test treats an empty value as having no clash.
    if (v.value.empty()) return empty_arg(session, "value");
    // The clash is looked for after the cut, so the comparison uses the value as it will be
    // stored. With "M" present, "MA" is refused and the message names both; an exact duplicate is
    // refused in the same way.
    if (const gender_value* other = gender_value_clash(p, v.value)) {
      const std::string text = "Gender value '" + v.value + "' shares its first byte with '" + other->value +
                               "' in gender analysis definition '" + r.name + "'.";
      ZX_REPORT(session, E_ARG, 57, text.c_str());
      return E_ARG;
    }
    // Any nonzero number counts as flagged. Earlier flags are not cleared, so several values can
    // be defaults at once, and their order in the list then decides which is the first and which
    // the last.
    v.dflt = static_cast<uint32_t>(dflt);
    p.values.push_back(std::move(v));
    // The value's warning takes precedence over the description's; either way the entry has been
    // added.
    return value_warning ? value_warning : desc_warning;
  });
}

ZX_EXPORT int zx_aaaadg(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, [&](defn_record&, gender_defn_part& p) {
    *count = static_cast<int>(p.values.size());
    return 0;
  });
}

// value: ZX_GENDER_VALUE_SIZE bytes, desc: ZX_GENDER_DESC_SIZE.
ZX_EXPORT int zx_aaaadi(zx_session_info_* session, int index, int i, char* value, char* desc, int* dflt_flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value), ZX_ARG(desc), ZX_ARG(dflt_flag));
  // Outputs are blanked before the lookup, so a wrong index or position leaves empty texts and a 0
  // flag instead of the caller's old contents.
  value[0] = desc[0] = '\0';
  *dflt_flag = 0;
  return with_part(session, index, [&](defn_record&, gender_defn_part& p) {
    if (!in_range(i, p.values.size())) return E_INDEX;
    const gender_value& v = p.values[static_cast<size_t>(i)];
    int warning = 0;
    // The texts go out one after the other, so a failure on the description can leave the value
    // already filled in. The flag is written last, only when both succeeded.
    if (int rc = api_text_out_kept(session, v.value, value, GENDER_VALUE_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, v.description, desc, GENDER_DESC_MAX, warning)) return rc;
    *dflt_flag = static_cast<int>(v.dflt);
    return warning;
  });
}

// ---- fuzzy vocabulary lookup ----

ZX_EXPORT int zx_gender_defn_fuzzy_vocab_lookup_params_get(zx_session_info_* session, int index, unsigned* enabled,
                                                           int* threshold) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled), ZX_ARG(threshold));
  return with_part(session, index, [&](defn_record&, gender_defn_part& p) {
    // Nothing is blanked beforehand here: when the definition is not found, both outputs keep what
    // the caller had in them.
    fuzzy_params_get(p.fuzzy, enabled, threshold);
    return 0;
  });
}

ZX_EXPORT int zx_gender_defn_fuzzy_vocab_lookup_params_set(zx_session_info_* session, int index, unsigned enabled,
                                                           int threshold) {
  ZX_ENTRY(session, edit_rule::any);
  // The reader takes 0 to 100 only: a file this writes must read back.
  if (enabled && (threshold < 0 || threshold > FUZZY_THRESHOLD_MAX)) {
    // This test comes before the lookup and applies only when enabling: 0 and 100 pass, while -1
    // and 101 are refused. With enabled at 0 any threshold gets through to fuzzy_params_set.
    ZX_REPORT(session, E_ARG, 57, "'threshold' is outside 0 to 100.");
    return E_ARG;
  }
  return with_part(session, index, [&](defn_record&, gender_defn_part& p) {
    // The flag is reduced to 0 or 1, so an argument of 7 is stored the same way as 1.
    fuzzy_params_set(p.fuzzy, enabled ? 1 : 0, threshold);
    return 0;
  });
}

// ---- match regexlibs of a token ----

ZX_EXPORT int zx_aaaaqq(zx_session_info_* session, int index, int t, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    *count = static_cast<int>(tp.regexlibs.size());
    return 0;
  });
}

// name: ZX_GENDER_REGEXLIB_NAME_SIZE bytes; an entry whose regexlib did not
// load gives the name it was given.
ZX_EXPORT int zx_aaaauq(zx_session_info_* session, int index, int t, int k, char* name, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(value));
  name[0] = value[0] = '\0';
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    if (!in_range(k, tp.regexlibs.size())) return E_INDEX;
    const gender_match_regexlib& e = tp.regexlibs[static_cast<size_t>(k)];
    int warning = 0;
    if (int rc = api_text_out_kept(session, e.name, name, GENDER_REGEXLIB_NAME_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, e.value, value, GENDER_VALUE_MAX, warning)) return rc;
    return warning;
  });
}

ZX_EXPORT int zx_aaaarj(zx_session_info_* session, int index, int t, const char* name, const char* value) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(value));
  if (!*name) return empty_arg(session, "name");
  if (!*value) return empty_arg(session, "value");
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    int value_warning = 0;
    gender_match_regexlib e;
    // Both texts are converted before anything is loaded, so a bad name or value ends the call
    // with no use taken.
    if (int rc = api_name_in(session, name, GENDER_REGEXLIB_NAME_MAX, 1, "library name", e.name)) return rc;
    if (int rc = api_text_in_kept(session, value, GENDER_VALUE_MAX, e.value, value_warning)) return rc;
    tp.regexlibs.reserve(tp.regexlibs.size() + 1);  // before the load: nothing to give back when it throws
    // A successful load leaves one use with e.index, and the push below moves it into the token's
    // list, where it stays until the entry is renamed or freed. On failure the local entry is
    // dropped and the list is as long as before.
    if (int rc = gender_regexlib_load(*session, e.name, &e.index); rc < 0) return rc;
    tp.regexlibs.push_back(std::move(e));
    return value_warning;
  });
}

// A new name loads its regexlib first and only then gives the old one's use
// back; a failed load changes nothing and returns the load's status.
ZX_EXPORT int zx_gender_defn_token_regexlib_info_set(zx_session_info_* session, int index, int t, int k,
                                                     const char* name, const char* value) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(value));
  if (!*name) return empty_arg(session, "name");
  if (!*value) return empty_arg(session, "value");
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    int warning = 0;
    std::string internal, gender;
    if (int rc = api_name_in(session, name, GENDER_REGEXLIB_NAME_MAX, 1, "library name", internal)) return rc;
    if (int rc = api_text_in_kept(session, value, GENDER_VALUE_MAX, gender, warning)) return rc;
    // The position is checked after the texts, so a bad text is reported ahead of a bad position.
    if (!in_range(k, tp.regexlibs.size())) return E_INDEX;
    gender_match_regexlib& e = tp.regexlibs[static_cast<size_t>(k)];
    // The new regexlib is loaded before the old one is given back, so a name
    // that does not load leaves the whole entry as it was.
    if (e.index < 0 || library_name(*session, lib_kind::regexlib, e.index) != internal) {
      int loaded = -1;
      if (int rc = gender_regexlib_load(*session, internal, &loaded); rc < 0) return rc;
      library_use_release(*session, lib_kind::regexlib, e.index);
      e.index = loaded;
      // Swapping strings allocates nothing, so once the new regexlib is loaded the name and value
      // are replaced without a chance of running out of memory halfway.
      e.name.swap(internal);
    }
    e.value.swap(gender);
    return warning;
  });
}

ZX_EXPORT int zx_aaaari(zx_session_info_* session, int index, int t) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    // The uses must be given back while the entries still exist, since the indices are lost with
    // the clear.
    for (const gender_match_regexlib& e : tp.regexlibs) library_use_release(*session, lib_kind::regexlib, e.index);
    tp.regexlibs.clear();
    tp.regexlibs.shrink_to_fit();
    return 0;
  });
}

// ---- stop flag ----

ZX_EXPORT int zx_aaaaqs(zx_session_info_* session, int index, int t, int* stop_flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(stop_flag));
  *stop_flag = 0;
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    *stop_flag = static_cast<int>(tp.stop);
    return 0;
  });
}

ZX_EXPORT int zx_aaaarf(zx_session_info_* session, int index, int t, int stop_flag) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    // The number is stored without a range check or reduction to 0 or 1, and the getter returns
    // what was set.
    tp.stop = static_cast<uint32_t>(stop_flag);
    return 0;
  });
}

// ---- substring categories ----

ZX_EXPORT int zx_aaaaqt(zx_session_info_* session, int index, int t, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    *count = static_cast<int>(tp.categories.size());
    return 0;
  });
}

// abbrev: ZX_GENDER_ABBREV_SIZE bytes, value: ZX_GENDER_VALUE_SIZE.
ZX_EXPORT int zx_aaaaqu(zx_session_info_* session, int index, int t, int k, char* abbrev, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev), ZX_ARG(value));
  abbrev[0] = value[0] = '\0';
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    // A position equal to the count is already out of range, and both outputs are then still the
    // empty texts set above.
    if (!in_range(k, tp.categories.size())) return E_INDEX;
    const gender_substring_category& c = tp.categories[static_cast<size_t>(k)];
    int warning = 0;
    if (int rc = api_text_out_kept(session, c.abbreviation, abbrev, GENDER_ABBREV_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, c.value, value, GENDER_VALUE_MAX, warning)) return rc;
    return warning;
  });
}

ZX_EXPORT int zx_aaaarh(zx_session_info_* session, int index, int t, const char* abbrev, const char* value) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(abbrev), ZX_ARG(value));
  if (!*abbrev) return empty_arg(session, "abbrev");
  if (!*value) return empty_arg(session, "value");
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    int warning = 0;
    gender_substring_category c;
    // The abbreviation is kept as text: no vocabulary is searched for it here, and the value is
    // not compared with the definition's gender values. Repeated pairs are not filtered either, so
    // adding the same one twice stores two entries.
    if (int rc = api_text_in_kept(session, abbrev, GENDER_ABBREV_MAX, c.abbreviation, warning)) return rc;
    if (int rc = api_text_in_kept(session, value, GENDER_VALUE_MAX, c.value, warning)) return rc;
    tp.categories.push_back(std::move(c));
    return warning;
  });
}

ZX_EXPORT int zx_aaaarg(zx_session_info_* session, int index, int t) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_token(session, index, t, [&](defn_token&, gender_token_part& tp) {
    // Categories hold only strings and no library uses, so unlike the regexlib list they can be
    // dropped without releasing anything first.
    tp.categories.clear();
    tp.categories.shrink_to_fit();
    return 0;
  });
}
