// The zx_identification_defn_* exports and their opaque-named members: the
// operations every kind has (one table of rows forwarding to the generic
// definition layer with kind 3) and the identification part's own.
//
// "Touch": a successful edit makes the definition version 8 (a version-5
// definition first moves its normalization list, which holds its
// preprocessing regexlibs, into the preprocessing list) and clears the
// compiled flag; "clear" only clears the flag.
#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/optp.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/ident/enty_defn.h"

using namespace zx;

namespace {

// Gives the host its access to identification definitions, with the definition picked by its index
// in the current locale. Operations that every kind has go through forwarding rows, with
// ident_edit around those that change what compiling uses. The others go through with_part, which
// finds the record, puts the touch around a small lambda and returns the lambda's status. Setters
// take the host's texts in and check them before they change a list. Patterns and known identities
// store an entity value by its index, so setters look the text up on the way in and getters turn
// the index back into text.
constexpr uint32_t KIND = DK_IDENT;
constexpr size_t LIBRARY_NAME_MAX = 4096;

// What a forwarding row does around its generic edit: a touch (version 8,
// the older lists moved first; a failed edit puts them back) or a clear.
template <bool Touch>
class ident_edit {
 public:
  ident_edit(zx_session_info_* s, uint32_t kind, int index) noexcept {
    // A quiet look: the generic operation reports a missing definition.
    const uint64_t mark = errors_mark(*s);
    // Any nonzero status leaves r_ null, and both halves of the edit then do nothing.
    if (defn_record_get(s, kind, index, &r_) != 0) r_ = nullptr;
    errors_drop_since(*s, mark);
    // The move has to come before the generic edit, which works on the record's lists by name.
    // Otherwise a normalization regexlib added to a version-5 definition would land among its
    // preprocessing regexlibs.
    if (r_ && Touch) ident_touch_begin(*r_, memo_);
  }
  // Takes the generic operation's status and passes it back unchanged, after the touch has been
  // completed or undone.
  int operator()(int rc) noexcept {
    if (r_ && Touch) ident_touch_end(*r_, rc, memo_);
    // A clear leaves the version and the lists alone, and a failed edit keeps the compiled flag
    // too, as nothing it was compiled from has changed.
    if (r_ && !Touch && rc >= 0) ident_clear(*r_);
    return rc;
  }

 private:
  defn_record* r_ = nullptr;
  ident_touch_memo memo_;
};
using ident_touched = ident_edit<true>;
using ident_cleared = ident_edit<false>;

// What with_part does around its operation. Getters pass none, which leaves the version and the
// compiled flag as they are; touch brackets the operation with ident_touch_begin and
// ident_touch_end.
enum class effect { none, clear, touch };

// Runs op(record, part) on definition index of the current locale with the
// effect around it.  A definition that was unloaded has no part (-2001).
template <class Op>
int with_part(zx_session_info_* s, int index, effect e, Op&& op) {
  return boundary([&] {
    defn_record* r = nullptr;
    // Any nonzero status ends the call here, a positive one included, so op runs on a plain
    // success alone.
    if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
    identification_defn_part* p = ident_part(*r);
    if (!p) return E_INDEX;
    ident_touch_memo memo;
    // op has to see the lists in the newer form, so the move comes first. The memo keeps the old
    // version and the number of moved regexlibs, which ident_touch_end needs to put them back when
    // op fails.
    if (e == effect::touch) ident_touch_begin(*r, memo);
    const int rc = op(*r, *p);
    // A positive rc is a warning and counts as success: an edit whose text drew one still leaves
    // the definition at version 8 and no longer compiled.
    if (e == effect::touch) ident_touch_end(*r, rc, memo);
    if (e == effect::clear && rc >= 0) ident_clear(*r);
    return rc;
  });
}

template <class T>
bool in_range(int i, const std::vector<T>& list) {
  return i >= 0 && static_cast<size_t>(i) < list.size();
}

std::string value_text(const identification_defn_part& p, int32_t i) {
  // An index of -1, left by an unknown text or by deleting the values, reads as an empty text and
  // not as an error.
  return (i >= 0 && static_cast<size_t>(i) < p.values.size()) ? p.values[static_cast<size_t>(i)].value : "";
}

// The texts of a pattern setter taken in.
struct pattern_texts {
  std::string grammar, root, sought, value;
};

int pattern_texts_in(zx_session_info_* s, const char* grammar, const char* root, const char* sought,
                     const char* value, pattern_texts& t, int& warning) {
  // The exports that set a whole pattern leave grammar out of their argument lists, so a null one
  // arrives here and gets the same status as an empty one.
  if (!grammar || !*grammar) return E_GRAMMAR_NOT_LOADED;
  if (int rc = api_name_in(s, grammar, LIBRARY_NAME_MAX, 1, "library name", t.grammar)) return rc;
  if (int rc = api_text_in_kept(s, root, IDENT_VALUE_MAX, t.root, warning)) return rc;
  if (int rc = api_text_in_kept(s, sought, IDENT_VALUE_MAX, t.sought, warning)) return rc;
  return api_text_in_kept(s, value, IDENT_VALUE_MAX, t.value, warning);
}

int pattern_set(zx_session_info_* s, int index, int i, const char* grammar, const char* root, const char* sought,
                unsigned options, const char* value, int weight, int stop) {
  return with_part(s, index, effect::touch, [&](defn_record& r, identification_defn_part& p) {
    // A negative i stands for a new pattern and passes. With three patterns, 0 to 2 replace one
    // and 3 is refused before any text is taken in.
    if (i >= 0 && !in_range(i, p.patterns)) return E_INDEX;
    int warning = 0;
    pattern_texts t;
    if (int rc = pattern_texts_in(s, grammar, root, sought, value, t, warning)) return rc;
    ident_pattern_args a;
    // The arguments point into t, so t has to live until ident_pattern_set returns.
    a.grammar = t.grammar.c_str();
    a.root = t.root.c_str();
    a.sought = t.sought.c_str();
    a.options = options;
    a.value = t.value.c_str();
    a.weight = weight;
    a.stop = stop ? 1 : 0;
    return status_join(warning, ident_pattern_set(*s, r, i, a));
  });
}

// Pattern i's optimisation parameters.
template <class Op>
int with_opt(zx_session_info_* s, int index, int i, effect e, Op&& op) {
  return with_part(s, index, e, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    // op gets a reference into the pattern itself, so what a setter writes is stored at once and
    // needs no copying back.
    return op(p.patterns[static_cast<size_t>(i)].opt);
  });
}

// A setter of one optimisation value: checked, then the override switched
// on (from the session defaults when it was off) and the value stored.
int opt_value_set(zx_session_info_* s, int index, int i, int32_t opt_params::*field, int32_t value,
                  int (*check)(zx_session_info_*, int32_t)) {
  // The value is checked before the definition is looked up, so a bad one neither touches the
  // definition nor switches the override on. With both a bad value and a bad index, the value is
  // what gets reported.
  if (int rc = check(s, value)) return rc;
  return with_opt(s, index, i, effect::touch, [&](opt_params& o) {
    // This has to come before the store: switching the override on fills the parameters from the
    // session defaults, which would overwrite a value stored earlier. The parameters not being set
    // start from those defaults.
    opt_params_override_set(*s, o, 1);
    o.*field = value;
    return 0;
  });
}

int opt_value_get(zx_session_info_* s, int index, int i, int32_t (*effective)(const zx_session_info_&, const opt_params&),
                  int* out) {
  // The answer is worked out from the session and the pattern's parameters together, so it need
  // not equal the number stored in the pattern.
  return with_opt(s, index, i, effect::none, [&](opt_params& o) {
    *out = effective(*s, o);
    return 0;
  });
}

}  // namespace

// ---- the operations every kind has ------------------------------------------------

// Plain forwards, touching ones and clearing ones.
ZX_DEFN_FORWARD(KIND, zx_identification_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaarx, add, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaug, copy, any)
ZX_DEFN_FORWARD(KIND, zx_aaaauj, unload, any)
ZX_DEFN_FORWARD_QUIET(KIND, zx_aaaaun, name_set, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_comments_set, comments_set, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_layouts_set, layouts_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaadp, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaasi, valid_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaws, valid_info_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaawt, valid_info_set, any, ident_touched)
ZX_DEFN_FORWARD(KIND, zx_aaaaro, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_datatype_index_set, datatype_set, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_datatype_index_set_no_upcast, datatype_set, any, ident_cleared)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_automatic_uppercasing_get, auto_upper_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_automatic_uppercasing_set, auto_upper_set, any, ident_cleared)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_chopper_name_set, chopper_set, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_normalization_regexlib_name_set_by_index, norm_name_set, any,
                        ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_normalization_regexlib_add, norm_add, needed, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_normalization_regexlib_delete_all, norm_clear, needed,
                        ident_touched)
ZX_DEFN_FORWARD(KIND, zx_aaaarp, norm_first_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaasa, norm_only_set, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_preprocessing_regexlib_name_set_by_index, preproc_name_set, any,
                        ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_preprocessing_regexlib_add, preproc_add, needed, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_preprocessing_regexlib_delete_all, preproc_clear, needed,
                        ident_touched)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_vocabulary_count_get, vocab_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_vocabulary_info_get_by_index, vocab_info_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_vocabulary_info_set_by_index, vocab_info_set, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_vocabulary_add, vocab_add, needed, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_identification_defn_vocabulary_delete_all, vocab_clear, needed, ident_touched)
ZX_DEFN_FORWARD(KIND, zx_aaaarq, vocab_single_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaasb, vocab_single_set, any, ident_touched)
ZX_DEFN_FORWARD(KIND, zx_aaaazx, default_cat_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaazp, default_cat_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaazq, default_cat_set, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaazn, default_cat_add, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaazo, default_cat_delete, any, ident_touched)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_aaaazm, default_cat_clear, any, ident_touched)
ZX_DEFN_FORWARD(KIND, zx_identification_defn_write, write, needed)

// The regexlib lists as the definition's version reads them: below 6 the
// normalization list holds the preprocessing regexlibs (the first one
// answers for any index) and there are no normalization regexlibs.

ZX_EXPORT int zx_identification_defn_preprocessing_regexlib_count_get(zx_session_info_* session, int index,
                                                                      int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, effect::none, [&](defn_record& r, identification_defn_part& p) {
    // A version-5 definition with normalization {4, 9} and an empty preprocessing list reports two
    // regexlibs here. After a touch both sit in the preprocessing list and the count is still two,
    // so the host sees no change.
    const auto& list = ident_legacy_lists(p.version) ? r.norm_regexlibs : r.preproc_regexlibs;
    *count = static_cast<int>(list.size());
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_preprocessing_regexlib_name_get_by_index(zx_session_info_* session, int index,
                                                                              int i, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Emptied before the lookup, so a bad definition or regexlib index leaves the caller an empty
  // name and not the buffer's old content.
  name[0] = '\0';
  return with_part(session, index, effect::none, [&](defn_record& r, identification_defn_part& p) {
    const bool legacy = ident_legacy_lists(p.version);
    const auto& list = legacy ? r.norm_regexlibs : r.preproc_regexlibs;
    const int at = legacy ? 0 : i;
    // For the older form this tests index 0, so an empty list is still an index error whatever i
    // was.
    if (!in_range(at, list)) return E_INDEX;
    int warning = 0;
    const std::string lib = library_name(*session, lib_kind::regexlib, list[static_cast<size_t>(at)]);
    if (int rc = api_text_out_kept(session, lib, name, LIBRARY_NAME_MAX, warning))
      return rc;
    return warning;
  });
}

ZX_EXPORT int zx_identification_defn_normalization_regexlib_count_get(zx_session_info_* session, int index,
                                                                      int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, effect::none, [&](defn_record& r, identification_defn_part& p) {
    *count = ident_legacy_lists(p.version) ? 0 : static_cast<int>(r.norm_regexlibs.size());
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_normalization_regexlib_name_get_by_index(zx_session_info_* session, int index,
                                                                              int i, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = '\0';
  return with_part(session, index, effect::none, [&](defn_record& r, identification_defn_part& p) {
    // In the older form each i is an index error, in step with the count of 0 that the count
    // export gives for it.
    if (ident_legacy_lists(p.version) || !in_range(i, r.norm_regexlibs)) return E_INDEX;
    int warning = 0;
    const std::string lib = library_name(*session, lib_kind::regexlib, r.norm_regexlibs[static_cast<size_t>(i)]);
    if (int rc = api_text_out_kept(session, lib, name, LIBRARY_NAME_MAX, warning))
      return rc;
    return warning;
  });
}

// ---- version ----------------------------------------------------------------------

ZX_EXPORT int zx_identification_defn_version_get(zx_session_info_* session, int index, unsigned* version) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(version));
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    *version = p.version;
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_touch(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  // The operation itself does nothing, so what remains is the touch: older lists are moved, the
  // version becomes 8 and the compiled flag is cleared.
  return with_part(session, index, effect::touch, [](defn_record&, identification_defn_part&) { return 0; });
}

// ---- entity values ------------------------------------------------------------------

ZX_EXPORT int zx_identification_defn_value_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  const int rc = with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    *count = static_cast<int>(p.values.size());
    return 0;
  });
  // Failures other than a memory shortage come back as E_INDEX, with the count still at the 0 set
  // above.
  return rc < 0 && rc != E_NO_MEMORY ? E_INDEX : rc;
}

ZX_EXPORT int zx_identification_defn_value_info_get(zx_session_info_* session, int index, int i, char* value,
                                                   char* description, int* is_default) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value), ZX_ARG(description), ZX_ARG(is_default));
  // The outputs are set before the lookup, so an error leaves empty texts and a default flag of 0.
  // The flag gets its real value after both texts are out, so a failed copy leaves it at 0 as
  // well.
  value[0] = description[0] = '\0';
  *is_default = 0;
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(i, p.values)) return E_INDEX;
    const identification_value& v = p.values[static_cast<size_t>(i)];
    int warning = 0;
    if (int rc = api_text_out_kept(session, v.value, value, IDENT_VALUE_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, v.description, description, IDENT_DESCRIPTION_MAX, warning)) return rc;
    *is_default = static_cast<int>(v.is_default);
    return warning;
  });
}

ZX_EXPORT int zx_aaaasd(zx_session_info_* session, int index, const char* value, const char* description,
                        int is_default) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value), ZX_ARG(description));
  return with_part(session, index, effect::touch, [&](defn_record& r, identification_defn_part& p) {
    int warning = 0;
    // The new value is built in a local and joins the list at the very end, so each refusal on the
    // way leaves the list as it was and the touch is undone.
    identification_value v;
    if (int rc = api_text_in_kept(session, value, IDENT_VALUE_MAX, v.value, warning)) return rc;
    // The value text is required, because patterns and known identities are matched to an entity
    // value by it; the description may be empty.
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "value", v.value.c_str())) return rc;
    if (int rc = api_text_in_kept(session, description, IDENT_DESCRIPTION_MAX, v.description, warning)) return rc;
    // Stored as 0 or 1, so a flag of 5 from the host reads back as 1.
    v.is_default = is_default ? 1 : 0;
    // The reader refuses a second default, so the editor does too.
    if (v.is_default)
      for (const identification_value& other : p.values)
        if (other.is_default) {
          ZX_REPORT(session, E_ARG, MSG_IDENT_TWO_DEFAULTS, r.name.c_str());
          return E_ARG;
        }
    // New values go at the end, so the indices that patterns and known identities already hold
    // keep their meaning.
    p.values.push_back(v);
    return warning;
  });
}

ZX_EXPORT int zx_aaaasc(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    p.values.clear();
    // Their value indices named the list that is gone.
    for (known_identity& k : p.known) k.value = -1;
    // The patterns themselves stay, but with -1 the run skips them. Adding a value with the same
    // text later does not connect them again; each has to be set once more.
    for (identification_pattern& pattern : p.patterns) pattern.value = -1;
    return 0;
  });
}

// ---- known identities ----------------------------------------------------------------

ZX_EXPORT int zx_aaaart(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    *count = static_cast<int>(p.known.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaaru(zx_session_info_* session, int index, int i, char* scheme, unsigned* options, char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(scheme), ZX_ARG(options), ZX_ARG(value));
  // Both texts start out empty, so a bad index leaves nothing stale in them. The options word is
  // written last, once both texts have gone out.
  scheme[0] = value[0] = '\0';
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(i, p.known)) return E_INDEX;
    const known_identity& k = p.known[static_cast<size_t>(i)];
    int warning = 0;
    const std::string lib = library_name(*session, lib_kind::scheme, k.scheme);
    if (int rc = api_text_out_kept(session, lib, scheme, LIBRARY_NAME_MAX, warning))
      return rc;
    if (int rc = api_text_out_kept(session, value_text(p, k.value), value, IDENT_VALUE_MAX, warning)) return rc;
    *options = k.options;
    return warning;
  });
}

namespace {

// Scheme name and value text of a known-identity setter, both non-empty.
int known_texts_in(zx_session_info_* s, const char* scheme, const char* value, std::string& scheme_in,
                   std::string& value_in, int& warning) {
  if (int rc = api_name_in(s, scheme, LIBRARY_NAME_MAX, 1, "library name", scheme_in)) return rc;
  // This check is separate from taking the name in, and it comes before the value is read, so an
  // empty scheme name is reported ahead of a problem with the value.
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "scheme", scheme_in.c_str())) return rc;
  if (int rc = api_text_in_kept(s, value, IDENT_VALUE_MAX, value_in, warning)) return rc;
  // A status of 0 means that both texts are in and neither is empty. A warning about the value
  // travels in the warning argument, so callers can leave on any nonzero status.
  return check_not_empty(s, ZX_UNIT, __LINE__, "value", value_in.c_str());
}

}  // namespace

ZX_EXPORT int zx_aaaasf(zx_session_info_* session, int index, const char* scheme, unsigned options,
                        const char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(scheme), ZX_ARG(value));
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    int warning = 0;
    std::string scheme_in, value_in;
    // Both texts are checked before the scheme is loaded, so a refusal here leaves no scheme use
    // to give back.
    if (int rc = known_texts_in(session, scheme, value, scheme_in, value_in, warning)) return rc;
    known_identity k;
    k.options = options;
    // The host's option word chooses only what a token's may.
    const int load =
        scheme_load(session, scheme_in.c_str(), options & SCHEME_OPTION_BITS, -1, 0, nullptr, 0, &k.scheme);
    if (load < 0) return load;
    // The text is looked up once, at this point. If no entity value has it the entry is stored
    // with -1 and the run skips it, and adding that value later does not change the entry.
    k.value = ident_value_find(p, value_in.c_str());
    try {
      p.known.push_back(k);
    } catch (...) {
      // The entry did not reach the list, so nothing would ever give back the use scheme_load
      // took. It is released before the exception goes on.
      library_use_release(*session, lib_kind::scheme, k.scheme);
      throw;
    }
    // A text warning goes ahead of a positive status from scheme_load, which reaches the host when
    // there is no warning. zx_identification_defn_known_identity_info_set drops such load codes.
    return warning ? warning : load;
  });
}

ZX_EXPORT int zx_identification_defn_known_identity_info_set(zx_session_info_* session, int index, int i,
                                                             const char* scheme, unsigned options, const char* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(scheme), ZX_ARG(value));
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    // Unlike the pattern setter, a negative i does not append here; a new entry is made through
    // zx_aaaasf.
    if (!in_range(i, p.known)) return E_INDEX;
    int warning = 0;
    std::string scheme_in, value_in;
    if (int rc = known_texts_in(session, scheme, value, scheme_in, value_in, warning)) return rc;
    known_identity& k = p.known[static_cast<size_t>(i)];
    // A new name, or new options for the same scheme, loads afresh; the old
    // scheme goes only once the new one is there.
    if (library_name(*session, lib_kind::scheme, k.scheme) != scheme_in || k.options != options) {
      // The host's whole option word was compared, while loading uses just the bits in
      // SCHEME_OPTION_BITS. A change in any other bit therefore loads the scheme again as well.
      int32_t fresh = -1;
      if (int rc = ident_scheme_load(*session, scheme_in.c_str(), options, &fresh)) return rc;
      library_use_release(*session, lib_kind::scheme, k.scheme);
      k.scheme = fresh;
      k.options = options;
    }
    // The value is set even when the scheme is kept. A text that matches no entity value stores -1
    // and is not an error, so the entry is then skipped by the run.
    k.value = ident_value_find(p, value_in.c_str());
    return warning;
  });
}

ZX_EXPORT int zx_aaaase(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    // With keep_uses false each scheme's use is given back, since the entries that held them are
    // going away for good.
    ident_known_clear(*session, p, false);
    return 0;
  });
}

// ---- entity patterns ---------------------------------------------------------------------

ZX_EXPORT int zx_aaaazu(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    *count = static_cast<int>(p.patterns.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaazv(zx_session_info_* session, int index, int i, char* root, char* sought, unsigned* options,
                        char* value, int* weight, int* stop) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(root), ZX_ARG(sought), ZX_ARG(options), ZX_ARG(value), ZX_ARG(weight),
           ZX_ARG(stop));
  root[0] = sought[0] = value[0] = '\0';
  // The category names go out as they were stored, without a lookup in the grammar. The grammar's
  // own name is not among the outputs; zx_aaaazr gives it.
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    const identification_pattern& pattern = p.patterns[static_cast<size_t>(i)];
    int warning = 0;
    if (int rc = api_text_out_kept(session, pattern.root.name, root, IDENT_VALUE_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, pattern.sought.name, sought, IDENT_VALUE_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, value_text(p, pattern.value), value, IDENT_VALUE_MAX, warning)) return rc;
    *options = pattern.options;
    *weight = pattern.weight;
    *stop = static_cast<int>(pattern.stop);
    return warning;
  });
}

ZX_EXPORT int zx_aaaazr(zx_session_info_* session, int index, int i, char* grammar) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(grammar));
  grammar[0] = '\0';
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    int warning = 0;
    const std::string name = library_name(*session, lib_kind::grammar, p.patterns[static_cast<size_t>(i)].grammar);
    if (int rc = api_text_out_kept(session, name, grammar, LIBRARY_NAME_MAX, warning)) return rc;
    return warning;
  });
}

ZX_EXPORT int zx_aaaazt(zx_session_info_* session, int index, const char* grammar, const char* root,
                        const char* sought, unsigned options, const char* value, int weight, int stop) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(root), ZX_ARG(sought), ZX_ARG(value));
  // The -1 asks for a new pattern at the end of the list, which starts with parameters from
  // opt_params_init and no parser.
  return pattern_set(session, index, -1, grammar, root, sought, options, value, weight, stop);
}

ZX_EXPORT int zx_identification_defn_pattern_info_set(zx_session_info_* session, int index, int i,
                                                      const char* grammar, const char* root, const char* sought,
                                                      unsigned options, const char* value, int weight, int stop) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(root), ZX_ARG(sought), ZX_ARG(value));
  // Without this test a negative i would go through pattern_set as a request to append, and a
  // faulty replacement would add a pattern.
  if (i < 0) return E_INDEX;
  return pattern_set(session, index, i, grammar, root, sought, options, value, weight, stop);
}

ZX_EXPORT int zx_aaaazs(zx_session_info_* session, int index, int i, const char* grammar) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(grammar));
  return with_part(session, index, effect::touch, [&](defn_record& r, identification_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    std::string name;
    if (int rc = api_name_in(session, grammar, LIBRARY_NAME_MAX, 1, "library name", name)) return rc;
    // The pattern keeps its options, value, weight, stop flag and optimisation parameters. If the
    // new grammar lacks the root or the sought category the swap fails, and the touch around it
    // puts older lists and the version back.
    return ident_pattern_grammar_swap(*session, r, static_cast<size_t>(i), name.c_str());
  });
}

ZX_EXPORT int zx_aaaazw(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  const int rc = with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    // With keep_uses false each pattern gives back its grammar's use as well as its parser
    // reference.
    ident_patterns_clear(*session, p, false);
    return 0;
  });
  // This export has its own status for a definition that is not there: the -2001 of an unloaded
  // one comes back as -1111. A memory shortage keeps its code, so the host can tell the two apart.
  return rc == E_NO_MEMORY ? rc : rc < 0 ? E_IDENT_NO_DEFN : rc;
}

// ---- pattern optimisation parameters ------------------------------------------------------

ZX_EXPORT int zx_identification_defn_opt_params_override_get(zx_session_info_* session, int index, int i,
                                                             int* flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return with_opt(session, index, i, effect::none, [&](opt_params& o) {
    *flag = o.override_flag;
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_opt_params_resource_limit_get(zx_session_info_* session, int index, int i,
                                                                   int* limit) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(limit));
  return opt_value_get(session, index, i, opt_params_resource_limit_effective, limit);
}

ZX_EXPORT int zx_identification_defn_opt_params_scoring_levels_get(zx_session_info_* session, int index, int i,
                                                                   int* levels) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(levels));
  return opt_value_get(session, index, i, opt_params_scoring_levels_effective, levels);
}

ZX_EXPORT int zx_identification_defn_opt_params_input_length_get(zx_session_info_* session, int index, int i,
                                                                 int* length) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(length));
  return opt_value_get(session, index, i, opt_params_input_length_effective, length);
}

ZX_EXPORT int zx_identification_defn_opt_params_override_set(zx_session_info_* session, int index, int i, int flag) {
  ZX_ENTRY(session, edit_rule::any);
  return with_opt(session, index, i, effect::touch, [&](opt_params& o) {
    // Any nonzero flag counts as on. A host need not call this before setting a single value,
    // because opt_value_set switches the override on by itself.
    opt_params_override_set(*session, o, flag ? 1 : 0);
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_opt_params_resource_limit_set(zx_session_info_* session, int index, int i,
                                                                   int limit) {
  ZX_ENTRY(session, edit_rule::any);
  // The three setters differ in the member they store to and the check they run; opt_value_set
  // does the rest, so a new parameter needs just those two.
  return opt_value_set(session, index, i, &opt_params::resource_limit, limit, opt_limit_check);
}

ZX_EXPORT int zx_identification_defn_opt_params_scoring_levels_set(zx_session_info_* session, int index, int i,
                                                                   int levels) {
  ZX_ENTRY(session, edit_rule::any);
  return opt_value_set(session, index, i, &opt_params::levels, levels, opt_levels_check);
}

ZX_EXPORT int zx_identification_defn_opt_params_input_length_set(zx_session_info_* session, int index, int i,
                                                                 int length) {
  ZX_ENTRY(session, edit_rule::any);
  return opt_value_set(session, index, i, &opt_params::input_length, length, opt_length_check);
}

// ---- fuzzy lookup ----------------------------------------------------------------------------

ZX_EXPORT int zx_identification_defn_fuzzy_vocab_lookup_params_get(zx_session_info_* session, int index,
                                                                   unsigned* enabled, int* threshold) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled), ZX_ARG(threshold));
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    fuzzy_params_get(p.fuzzy, enabled, threshold);
    return 0;
  });
}

ZX_EXPORT int zx_identification_defn_fuzzy_vocab_lookup_params_set(zx_session_info_* session, int index,
                                                                   unsigned enabled, int threshold) {
  ZX_ENTRY(session, edit_rule::any);
  // The reader takes 0 to 100 only: a file this writes must read back.
  if (enabled && (threshold < 0 || threshold > FUZZY_THRESHOLD_MAX)) {
    // Refused before with_part, so the definition is neither touched nor made stale. A threshold
    // of 100 passes and 101 does not; with enabled 0 the range is not tested, so lookups can be
    // switched off whatever threshold comes along.
    ZX_REPORT(session, E_ARG, 57, "'threshold' is outside 0 to 100.");
    return E_ARG;
  }
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    fuzzy_params_set(p.fuzzy, enabled ? 1 : 0, threshold);
    return 0;
  });
}

// ---- categorization regexlibs ---------------------------------------------------------------

ZX_EXPORT int zx_aaaawe(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    *count = static_cast<int>(p.cat_regexlibs.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaawf(zx_session_info_* session, int index, int k, char* category, int* likelihood,
                        char* regexlib) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category), ZX_ARG(likelihood), ZX_ARG(regexlib));
  // The outputs have defined content even when the lookup fails: two empty texts here and the
  // default likelihood below.
  category[0] = regexlib[0] = '\0';
  *likelihood = LIKELIHOOD_DEFAULT;
  return with_part(session, index, effect::none, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs)) return E_INDEX;
    return cat_regexlib_info_get(session, p.cat_regexlibs[static_cast<size_t>(k)], category, regexlib, likelihood,
                                 NAME_CONVERT);
  });
}

namespace {

// A categorization-regexlib entry made from the host's texts; the caller
// owns it (cat_regexlib_free) whatever the status.
int cat_entry_make(zx_session_info_* s, const char* category, int likelihood, const char* regexlib, cat_regexlib& e) {
  return cat_regexlib_info_set(s, e, category, -1, likelihood, regexlib, NAME_CONVERT);
}

}  // namespace

ZX_EXPORT int zx_identification_defn_cat_regexlib_info_set(zx_session_info_* session, int index, int k,
                                                           const char* category, int likelihood,
                                                           const char* regexlib) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category), ZX_ARG(regexlib));
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs)) return E_INDEX;
    // The new entry first: a failure keeps the old one.
    cat_regexlib made;
    const int rc = cat_entry_make(session, category, likelihood, regexlib, made);
    if (rc < 0) {
      // The entry may have taken hold of something before it failed, so it is freed even then. The
      // one in the list has not been looked at yet and stays as it was.
      cat_regexlib_free(session, made, false);
      return rc;
    }
    cat_regexlib& slot = p.cat_regexlibs[static_cast<size_t>(k)];
    // The old entry gives its regexlib's use back before it is overwritten, as a plain assignment
    // would lose track of it.
    cat_regexlib_free(session, slot, false);
    // The list's entry takes over the use that made holds. That is why made is not freed
    // afterwards: it would give the same use back twice.
    slot = made;
    return rc;
  });
}

ZX_EXPORT int zx_aaaawh(zx_session_info_* session, int index, const char* category, int likelihood,
                        const char* regexlib) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(category), ZX_ARG(regexlib));
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    cat_regexlib made;
    const int rc = cat_entry_make(session, category, likelihood, regexlib, made);
    if (rc < 0) {
      // A failed entry never joins the list, so this is the last chance to give back what it
      // holds.
      cat_regexlib_free(session, made, false);
      return rc;
    }
    try {
      p.cat_regexlibs.push_back(made);
    } catch (...) {
      // The list did not take the entry, so its use is given back before the exception goes on.
      // After a successful push the list owns that use and made is left alone.
      cat_regexlib_free(session, made, false);
      throw;
    }
    // A positive status from making the entry is passed on, so the host learns of a warning
    // although the entry was added.
    return rc;
  });
}

ZX_EXPORT int zx_aaaawg(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, effect::touch, [&](defn_record&, identification_defn_part& p) {
    // Clearing the vector alone would not give back the regexlib uses, so each entry is freed
    // first.
    for (cat_regexlib& e : p.cat_regexlibs) cat_regexlib_free(session, e, false);
    p.cat_regexlibs.clear();
    return 0;
  });
}
