// The zx_extraction_defn_* exports: those every kind has, as rows forwarded
// to the generic definition layer with kind 8, and the extraction part's own.
#include <cstring>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_pattern.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/cat.h"
#include "engine/run/extract/extr_defn.h"
#include "engine/run/parse/pars.h"

using namespace zx;

namespace {

// Lets a caller read and change extraction definitions through exported functions that return an
// integer status. Operations shared with other kinds pass straight to the generic layer; the rest
// vet their arguments, find the record and its extraction part through part_at, and run a small
// body within boundary. Schemes and grammars are counted uses, so a body that loads one must
// either store it in an entry or release it before it returns. A change to something the
// preparation binds calls extraction_defn_stale, which makes the next run prepare again. A
// negative status is a failure, while a positive one is a warning returned although the change was
// made.
constexpr uint32_t KIND = DK_EXTRACT;
constexpr size_t LIBRARY_NAME_IN = 4096;
// One less than the caller's buffer, which leaves room for the terminating zero; the next two
// limits are formed the same way.
constexpr size_t LIBRARY_NAME_OUT = ZX_EXTRACTION_LIBRARY_NAME_SIZE - 1;
constexpr size_t CATEGORY_OUT = ZX_EXTRACTION_CATEGORY_SIZE - 1;
constexpr size_t SEPARATOR_OUT = ZX_EXTRACTION_SEPARATOR_SIZE - 1;

// The record and extraction part of definition index of the current locale.
int part_at(zx_session_info_* s, int index, defn_record** r, extraction_defn_part** p) {
  // Any nonzero status ends the lookup here, so *r is read below only after a successful one.
  if (int rc = defn_record_get(s, KIND, index, r)) return rc;
  *p = extraction_defn_part_of(**r);
  // A record that carries no extraction part is answered like an index that does not exist, so
  // callers can use *p without testing it.
  return *p ? 0 : E_INDEX;
}

// Finds the part, then hands it to body, whose return value becomes the export's status. Both
// steps run inside boundary, so an exception thrown by a body, such as the std::bad_alloc of
// zx_extraction_defn_cat_regexlib_add, reaches boundary before it can reach the caller. The
// references are good for this one call and must not be stored.
template <class F>
int with_part(zx_session_info_* s, int index, F&& body) {
  return boundary([&] {
    defn_record* r = nullptr;
    extraction_defn_part* p = nullptr;
    if (int rc = part_at(s, index, &r, &p)) return rc;
    return body(*r, *p);
  });
}

// With a count of 3, indices 0 to 2 pass while -1 and 3 fail; with a count of 0 nothing passes.
// Callers test with this before they cast the index to size_t.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// The pattern at position, or -2001.
template <class F>
int with_pattern(zx_session_info_* s, int index, int pattern, F&& body) {
  // The definition is looked up before the pattern position is judged, so with both wrong the
  // caller gets the status for the definition.
  return with_part(s, index, [&](defn_record& r, extraction_defn_part& p) {
    if (!in_range(pattern, p.patterns.size())) return E_INDEX;
    return body(r, p, p.patterns[static_cast<size_t>(pattern)]);
  });
}

// Notes whether the definition is prepared, and after the call puts the flag
// back: for a change the preparation does not use.
class keeps_prepared {
 public:
  // Remembers the part and its flag before the operation runs. It must be built before the generic
  // call: built afterwards, it would see a flag already cleared and restore nothing.
  keeps_prepared(zx_session_info_* s, int32_t index) {
    // Without a session there is nowhere to look, so part_ stays null and the later call only
    // passes the status through.
    if (!s) return;
    defn_record* r = nullptr;
    // The mark is taken before the lookup, so dropping back to it removes just the errors this
    // extra lookup adds and keeps the earlier ones.
    const uint64_t mark = errors_mark(*s);
    if (part_at(s, index, &r, &part_) != 0) part_ = nullptr;
    errors_drop_since(*s, mark);  // the call itself reports a failed lookup
    // Stays false when the lookup failed or the definition was not prepared, so operator() can
    // never mark as prepared something that was not.
    was_ = part_ && part_->prepared;
  }
  // Receives the status of the finished operation and returns it unchanged. On failure the flag
  // stays as the operation left it. On success, warnings included, it is set again only if it was
  // set before. part_ is used across the call, so this suits only operations that leave the part
  // where it is.
  int operator()(int rc) const {
    if (was_ && rc >= 0) part_->prepared = 1;
    return rc;
  }

 private:
  extraction_defn_part* part_ = nullptr;
  bool was_ = false;
};

// Reports the text and returns E_ARG, so a check can refuse a value in a single return statement.
int bad_value(zx_session_info_* s, const char* what) {
  ZX_REPORT(s, E_ARG, 57, what);
  return E_ARG;
}

// Mode 0 or 1, and a positive limit of matches (negative ones read back as 1).
int pattern_values_check(zx_session_info_* s, int mode, int max_matches) {
  if (mode != 0 && mode != 1) return bad_value(s, "'mode' is neither 0 (Element) nor 1 (Phrase).");
  if (max_matches <= 0) return bad_value(s, "'max_matches' is not above 0.");
  return 0;
}

// A definition without a datatype counts as having 0 tokens, which makes token_index_check refuse
// every index for it.
int datatype_tokens(zx_session_info_& s, const defn_record& r) {
  const datatype_record* d = extraction_datatype(s, r);
  return d ? static_cast<int>(d->tokens.size()) : 0;
}

// Shared by the scheme and grammar getters, so both apply the same size limit and the same way of
// handing out text.
int library_name_out(zx_session_info_* s, lib_kind kind, int32_t slot, char* out) {
  return api_text_out(s, library_name(*s, kind, slot).c_str(), out, LIBRARY_NAME_OUT, 1);
}

// The grammar's name is read from its slot for the message, so a caller that is about to release
// the grammar must call this first.
int category_missing(zx_session_info_& s, const defn_record& r, const char* category, int32_t grammar) {
  ZX_REPORT(&s, E_ARG, MSG_PATTERN_CATEGORY, category, library_name(s, lib_kind::grammar, grammar).c_str(),
            defn_type_name(r.kind), r.name.c_str());
  return E_ARG;
}

// One body for the three setters: Field picks the member to write and check is the range test
// belonging to it. The value is checked before the definition is looked up, so a bad value is
// reported even when the index is bad too.
template <int32_t opt_params::*Field>
int opt_value_set(zx_session_info_* session, int index, int pattern, int value,
                  int (*check)(zx_session_info_*, int32_t)) {
  ZX_ENTRY(session, edit_rule::any);
  if (int rc = check(session, value)) return rc;
  return with_pattern(session, index, pattern, [&](defn_record& r, extraction_defn_part&, extraction_pattern& pat) {
    // Storing a value implies that the pattern overrides the session, so the flag is switched on
    // here. It comes before the write below, so nothing this call does to the block can replace
    // the new value.
    opt_params_override_set(*session, pat.opt, 1);
    pat.opt.*Field = value;
    // The parser is bound with these parameters, so a parser bound earlier no longer matches the
    // pattern.
    extraction_defn_stale(r);
    return 0;
  });
}

// One body for the three getters, with Get choosing the value. The argument's name is passed in
// because out is called something different in each export, and a message about it should use the
// export's word.
template <int32_t (*Get)(const zx_session_info_&, const opt_params&)>
int opt_value_get(zx_session_info_* session, int index, int pattern, int* out, const char* name) {
  ZX_ENTRY(session, edit_rule::any, required_arg{name, out});
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    *out = Get(*session, pat.opt);  // its own while overridden, else the session's
    return 0;
  });
}

}  // namespace

// ---- the exports every kind has ------------------------------------------------

ZX_DEFN_FORWARD(KIND, zx_extraction_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_name_set, name_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_add, add, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_copy, copy, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_unload, unload, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_write, write, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_names_get, token_names_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_name_get, token_name_get, any)
ZX_EXPORT_ALIAS(zx_extraction_defn_token_name_get_by_key, zx_extraction_defn_token_name_get);
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_key_get_by_name, token_key_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_count_get, token_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_name_set, token_name_set, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_token_delete, token_delete, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_comments_set, comments_set, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_layouts_set, layouts_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_valid_get, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_valid_set, valid_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_valid_flag_info_get, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_valid_flag_info_set, valid_info_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_editable_flag_get, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_automatic_uppercasing_get, auto_upper_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_automatic_uppercasing_set, auto_upper_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_chopper_name_set, chopper_set, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_normalization_regexlib_count_get, norm_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_normalization_regexlib_name_get_by_index, norm_name_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_normalization_regexlib_name_set_by_index, norm_name_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_normalization_regexlib_delete_all, norm_clear, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_vocabulary_count_get, vocab_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_vocabulary_info_get_by_index, vocab_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_vocabulary_info_set_by_index, vocab_info_set, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_vocabulary_add, vocab_add, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_vocabulary_delete_all, vocab_clear, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_category_count_get, default_cat_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_category_info_get, default_cat_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_category_info_set, default_cat_set, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_category_add, default_cat_add, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_category_delete, default_cat_delete, needed)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_default_categories_delete_all, default_cat_clear, needed)

// The preprocessing regexlibs are no part of what the preparation binds, yet
// the generic layer marks every change of a library list stale: these rows
// restore the prepared flag.  Their finish object is made before the call
// (the callee of a call is sequenced before its argument) and so sees the
// flag as it was.
#define ZX_EXTRACTION_KEEPS_PREPARED_(name, op, rule) ZX_DEFN_OP_##op(KIND, name, rule, (keeps_prepared(session, index)))
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_preprocessing_regexlib_count_get, preproc_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_extraction_defn_preprocessing_regexlib_name_get_by_index, preproc_name_get, any)
ZX_EXTRACTION_KEEPS_PREPARED_(zx_extraction_defn_preprocessing_regexlib_name_set_by_index, preproc_name_set, any)
ZX_EXTRACTION_KEEPS_PREPARED_(zx_extraction_defn_preprocessing_regexlib_add, preproc_add, needed)
ZX_EXTRACTION_KEEPS_PREPARED_(zx_extraction_defn_preprocessing_regexlib_delete_all, preproc_clear, needed)
#undef ZX_EXTRACTION_KEEPS_PREPARED_

// Unlike the generic add, an empty name is refused rather than clearing the list.
ZX_EXPORT int zx_extraction_defn_normalization_regexlib_add(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "name", name)) return rc;
  // There is no call to extraction_defn_stale here because the generic layer itself marks a
  // changed library list stale.
  return boundary([&] { return defn_norm_regexlib_add(session, KIND, index, name, NAME_CONVERT); });
}

// ---- tokens and datatype ---------------------------------------------------------

ZX_EXPORT int zx_extraction_defn_token_add(zx_session_info_* session, int index, const char* name, int* tok_idx) {
  // Works in two generic steps, adding a token and then naming it. If the naming fails, the token
  // is taken out again, so a refused name leaves no unnamed token behind.
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(tok_idx));
  *tok_idx = -1;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part&) {
    // Tested before anything is added: with 31 tokens one more is allowed, with 32 the call is
    // refused and the list is unchanged.
    if (r.tokens.size() >= EXTRACTION_TOKENS_MAX) return E_EXTRACTION_FULL;
    int32_t at = -1;
    if (int rc = defn_token_add(session, KIND, index, &at)) return rc;
    const int rc = defn_token_name_set(session, KIND, index, at, name, NAME_CONVERT);
    // Only a negative status undoes the addition. A positive one is a warning: the token stays,
    // *tok_idx is set and the warning is returned.
    if (rc < 0) {
      // The status of this removal is not looked at, so the caller learns why the naming failed.
      defn_token_delete(session, KIND, index, at);
      return rc;
    }
    *tok_idx = at;
    return rc;
  });
}

// Replaces the definition's own token list as well as the datatype. A scheme or sought category
// whose token name is absent from the new datatype gets token -1, and the info getters then return
// that -1.
ZX_EXPORT int zx_extraction_defn_datatype_index_set(zx_session_info_* session, int index, int dtype_index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record& r, extraction_defn_part&) {
    return extraction_defn_datatype_set(*session, r, dtype_index);
  });
}

// ---- parser flag, separator, fuzzy lookup ---------------------------------------

ZX_EXPORT int zx_extraction_defn_parser_enabled_get(zx_session_info_* session, int index, int* flag) {
  // The flag is written only after a successful lookup, so on failure the caller's variable keeps
  // what it held.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    *flag = static_cast<int>(p.use_parser);
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_parser_enabled_set(zx_session_info_* session, int index, int flag) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    // Stored as given and not reduced to 0 or 1: a flag of 5 reads back as 5. The preparation does
    // not depend on it, so prepared is left alone.
    p.use_parser = static_cast<uint32_t>(flag);
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_separator_get(zx_session_info_* session, int index, char* separator) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(separator));
  // Emptied before the lookup, so a failed call leaves a readable empty string in the buffer.
  separator[0] = '\0';
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    return api_text_out(session, p.separator.c_str(), separator, SEPARATOR_OUT, 1);
  });
}

ZX_EXPORT int zx_extraction_defn_separator_set(zx_session_info_* session, int index, const char* separator) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(separator));
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    int warning = 0;
    // The text goes into a local buffer first, so a failure in take returns with the stored
    // separator untouched.
    host_text_in<EXTRACTION_SEPARATOR_MAX> in;
    if (int rc = in.take(session, separator, warning)) return rc;
    p.separator = in.c_str();
    // The separator has been stored by now, so a positive value here means done with a warning.
    // The run can use the new separator without preparing again.
    return warning;
  });
}

ZX_EXPORT int zx_extraction_defn_fuzzy_vocab_lookup_params_get(zx_session_info_* session, int index, int* enabled,
                                                              int* threshold) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled), ZX_ARG(threshold));
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    // The parameters hold an unsigned flag while the caller passes an int, so the flag goes
    // through a local. The threshold is written straight into the caller's variable.
    uint32_t on = 0;
    fuzzy_params_get(p.fuzzy, &on, threshold);
    *enabled = static_cast<int>(on);
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_fuzzy_vocab_lookup_params_set(zx_session_info_* session, int index, int enabled,
                                                              int threshold) {
  ZX_ENTRY(session, edit_rule::any);
  // A threshold the reader would refuse is not stored.
  if (enabled && (threshold < 0 || threshold > FUZZY_THRESHOLD_MAX))
    return bad_value(session, "'threshold' is outside 0 to 100.");
  // The threshold range is tested only when the lookup is being enabled: enabled 1 with 100 passes
  // and with 101 is refused, while enabled 0 with 101 comes through to here.
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    fuzzy_params_set(p.fuzzy, static_cast<uint32_t>(enabled), threshold);
    extraction_defn_stale(r);
    return 0;
  });
}

// ---- known-word schemes --------------------------------------------------------

ZX_EXPORT int zx_extraction_defn_scheme_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  // The count was set to 0 before this lookup, so a caller that loops up to it does nothing when
  // the definition cannot be found.
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    *count = static_cast<int>(p.schemes.size());
    return 0;
  });
}

// Case sensitivity is not kept in the entry but read from the flags of the loaded scheme. The
// outputs are first set to token -1, an empty name and case-sensitive, and those values stand when
// the definition or position is not found.
ZX_EXPORT int zx_extraction_defn_scheme_info_get(zx_session_info_* session, int index, int k, int* tok_index,
                                                char* sch_name, int* case_sens) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(tok_index), ZX_ARG(sch_name), ZX_ARG(case_sens));
  *tok_index = -1;
  sch_name[0] = '\0';
  *case_sens = 1;
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    if (!in_range(k, p.schemes.size())) return E_INDEX;
    const extraction_scheme_entry& e = p.schemes[static_cast<size_t>(k)];
    scheme* sch = nullptr;
    // An entry without a usable scheme keeps the preset 1. Otherwise the flag is turned round,
    // since the scheme records caseless and the caller asks for case-sensitive.
    if (e.scheme >= 0 && scheme_get_by_index(session, e.scheme, &sch) == 0)
      *case_sens = (sch->flags & SCH_CASELESS) ? 0 : 1;
    *tok_index = e.token;
    return library_name_out(session, lib_kind::scheme, e.scheme, sch_name);
  });
}

namespace {

// A scheme name taken in whole: not empty.
int scheme_name_in(zx_session_info_* s, const char* name, host_name_in<LIBRARY_NAME_IN>& in) {
  // An empty name is turned away before take, so it is reported under the argument's own name.
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "sch_name", name)) return rc;
  return in.take(s, name, "library name");
}

// The range is that of the datatype's tokens, not of the definition's own list. With a datatype of
// 3 tokens, 0 to 2 pass and 3 is refused, even if zx_extraction_defn_token_add has given the
// definition a fourth.
int token_index_check(zx_session_info_& s, const defn_record& r, int token) {
  return in_range(token, static_cast<size_t>(datatype_tokens(s, r))) ? 0 : E_INDEX;
}

}  // namespace

// Checks run from cheap to costly: name, definition, token, and only then the load. A refusal
// before the load therefore has no scheme use to give back. The same scheme may be listed more
// than once, as no duplicates are looked for.
ZX_EXPORT int zx_extraction_defn_scheme_add(zx_session_info_* session, int index, int tok_index, const char* sch_name,
                                           int case_sens) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(sch_name));
  host_name_in<LIBRARY_NAME_IN> in;
  if (int rc = scheme_name_in(session, sch_name, in)) return rc;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    if (int rc = token_index_check(*session, r, tok_index)) return rc;
    extraction_scheme_entry e;
    e.token = tok_index;
    // On success e.scheme holds one use, which belongs to this function until the entry is in the
    // list.
    if (int rc = extraction_scheme_load(*session, r, in.c_str(), case_sens != 0, &e.scheme)) return rc;
    try {
      // Takes the same way out as a failed push_back, so the release below can be exercised
      // without running out of memory.
      if (fault_hit()) throw std::bad_alloc();
      p.schemes.push_back(e);
    } catch (const std::bad_alloc&) {
      // The entry never reached the list, so nothing else would give this use back.
      library_use_release(*session, lib_kind::scheme, e.scheme);
      return E_NO_MEMORY;
    }
    return 0;
  });
}

// Changes an entry in place. The scheme is loaded again only if its name or case sensitivity
// differs, so a call that changes just the token touches no library.
ZX_EXPORT int zx_extraction_defn_scheme_info_set(zx_session_info_* session, int index, int k, int tok_index,
                                                const char* sch_name, int case_sens) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(sch_name));
  host_name_in<LIBRARY_NAME_IN> in;
  if (int rc = scheme_name_in(session, sch_name, in)) return rc;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    if (!in_range(k, p.schemes.size())) return E_INDEX;
    if (int rc = token_index_check(*session, r, tok_index)) return rc;
    extraction_scheme_entry& e = p.schemes[static_cast<size_t>(k)];
    const uint32_t options = extraction_scheme_options(case_sens != 0);
    scheme* sch = nullptr;
    // Only the element and caseless bits are compared, because those are the ones the options
    // decide; other flags of the scheme do not matter. The same name with the other case setting
    // counts as different and leads to a new load.
    const bool same = e.scheme >= 0 && scheme_get_by_index(session, e.scheme, &sch) == 0 &&
                      (sch->flags & (SCH_ELEMENT | SCH_CASELESS)) == options &&
                      library_name(*session, lib_kind::scheme, e.scheme) == in.c_str();
    if (!same) {
      // The new scheme is loaded first, so a failed load keeps the entry as it was.
      int32_t made = -1;
      if (int rc = extraction_scheme_load(*session, r, in.c_str(), case_sens != 0, &made)) return rc;
      // The old use goes back only now that the new scheme is held. Releasing first would leave
      // the entry without a scheme if the load then failed.
      library_use_release(*session, lib_kind::scheme, e.scheme);
      e.scheme = made;
    }
    // Written after the last possible refusal, so token and scheme change together or not at all.
    e.token = tok_index;
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_schemes_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    // The slots are read from the entries, so the uses must be given back before the list is
    // cleared. Each entry holds its own use, so a scheme listed twice is released twice.
    for (const extraction_scheme_entry& e : p.schemes) library_use_release(*session, lib_kind::scheme, e.scheme);
    p.schemes.clear();
    return 0;
  });
}

// ---- categorization regexlibs ----------------------------------------------------

ZX_EXPORT int zx_extraction_defn_cat_regexlib_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    *count = static_cast<int>(p.cat_regexlibs.size());
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_cat_regexlib_info_get(zx_session_info_* session, int index, int k, char* abbrev,
                                                      int* likelihood, char* rlib_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rlib_name), ZX_ARG(abbrev), ZX_ARG(likelihood));
  abbrev[0] = '\0';
  rlib_name[0] = '\0';
  *likelihood = LIKELIHOOD_DEFAULT;
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    // The helper takes abbreviation, library name and likelihood in that order, while the export
    // puts the likelihood in the middle.
    return cat_regexlib_info_get(session, p.cat_regexlibs[static_cast<size_t>(k)], abbrev, rlib_name, likelihood,
                                 NAME_CONVERT);
  });
}

namespace {

// Both ends are allowed: 10 and 90 pass, 9 and 91 are refused. A value outside is never moved to
// the nearest limit.
int likelihood_check(zx_session_info_* s, int likelihood) {
  if (likelihood >= LIKELIHOOD_MIN && likelihood <= LIKELIHOOD_MAX) return 0;
  return bad_value(s, "'likelihood' is outside 10 to 90.");
}

}  // namespace

// Builds the new entry in place at the end of the list and fills it there. A failed fill removes
// that entry again, so the count is the same as before the call.
ZX_EXPORT int zx_extraction_defn_cat_regexlib_add(zx_session_info_* session, int index, const char* cat_abbr,
                                                 int likelihood, const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name), ZX_ARG(cat_abbr));
  if (int rc = likelihood_check(session, likelihood)) return rc;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    // No local catch is needed, unlike in zx_extraction_defn_scheme_add: nothing has been acquired
    // yet, so the exception may go straight to boundary.
    if (fault_hit()) throw std::bad_alloc();
    p.cat_regexlibs.emplace_back();
    const int rc = cat_regexlib_info_set(session, p.cat_regexlibs.back(), cat_abbr, -1, likelihood, rlib_name,
                                         NAME_CONVERT);
    if (rc < 0) {
      // A failed fill may have got part of the way, so whatever the entry holds is given back
      // before pop_back discards it.
      cat_regexlib_free(session, p.cat_regexlibs.back(), false);
      p.cat_regexlibs.pop_back();
      return rc;
    }
    // The settings block was filled without this entry, so the definition has to be prepared again
    // before a run can use it.
    extraction_defn_stale(r);
    return rc;
  });
}

ZX_EXPORT int zx_extraction_defn_cat_regexlib_info_set(zx_session_info_* session, int index, int k,
                                                      const char* cat_abbr, int likelihood, const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name), ZX_ARG(cat_abbr));
  if (int rc = likelihood_check(session, likelihood)) return rc;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    // Tested before the definition is marked stale, so a wrong position does not cost a new
    // preparation.
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    // The entry changes whatever comes of it: the settings block must not keep pointing at the old one.
    extraction_defn_stale(r);
    return cat_regexlib_info_set(session, p.cat_regexlibs[static_cast<size_t>(k)], cat_abbr, -1, likelihood,
                                 rlib_name, NAME_CONVERT);
  });
}

// Removes one entry and closes the gap: of three entries, deleting position 1 turns the former
// position 2 into 1. A caller deleting several by position should go from the highest down.
ZX_EXPORT int zx_extraction_defn_cat_regexlib_delete(zx_session_info_* session, int index, int k) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    // Must come before the erase, which would otherwise discard the entry with its regexlib use
    // still counted.
    cat_regexlib_free(session, p.cat_regexlibs[static_cast<size_t>(k)], false);
    p.cat_regexlibs.erase(p.cat_regexlibs.begin() + k);
    // Once the last entry has gone, the vector is asked to give up its storage as well, as in the
    // delete-all call.
    if (p.cat_regexlibs.empty()) p.cat_regexlibs.shrink_to_fit();
    extraction_defn_stale(r);
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_cat_regexlib_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    // The entries are taken by reference because freeing works on the stored entry itself, not on
    // a copy.
    for (cat_regexlib& e : p.cat_regexlibs) cat_regexlib_free(session, e, false);
    p.cat_regexlibs.clear();
    p.cat_regexlibs.shrink_to_fit();
    extraction_defn_stale(r);
    return 0;
  });
}

// ---- patterns --------------------------------------------------------------------

ZX_EXPORT int zx_extraction_defn_pattern_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, [&](defn_record&, extraction_defn_part& p) {
    *count = static_cast<int>(p.patterns.size());
    return 0;
  });
}

// The pattern is completed in a local and joins the list only when its grammar is loaded and its
// root found there. Until then the grammar use belongs to this function, so each exit after the
// load must release it. Sought categories start empty and are added by separate calls.
ZX_EXPORT int zx_extraction_defn_pattern_add(zx_session_info_* session, int index, const char* root_cat,
                                            const char* grammar, int mode, int weight, int max_matches,
                                            int* position) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(root_cat), ZX_ARG(grammar), ZX_ARG(position));
  *position = -1;
  if (int rc = pattern_values_check(session, mode, max_matches)) return rc;
  return with_part(session, index, [&](defn_record& r, extraction_defn_part& p) {
    // The 256th pattern is accepted when 255 are present; the next one is refused before any text
    // is taken or grammar loaded.
    if (p.patterns.size() >= EXTRACTION_PATTERNS_MAX) return E_EXTRACTION_FULL;
    int warning = 0;
    host_text_in<CATEGORY_NAME_MAX> root;
    host_name_in<LIBRARY_NAME_IN> name;
    if (int rc = root.take(session, root_cat, warning)) return rc;
    if (int rc = name.take(session, grammar, "library name")) return rc;
    extraction_pattern pat;
    extraction_pattern_init(*session, pat);
    // Only a negative status stops the call, so a load that ends with a warning still counts as a
    // loaded grammar.
    if (int rc = library_load(*session, lib_kind::grammar, name.c_str(), 0, LIBRARY_NAME_IN, &pat.grammar); rc < 0)
      return rc;
    pat.root = root.c_str();
    // The index has meaning only within this grammar, so the lookup has to follow the load.
    pat.root_id = pattern_category_index(*session, pat.grammar, pat.root.c_str());
    if (pat.root_id < 0) {
      // Reported before the release on the next line, because the message needs the grammar's name
      // from its slot.
      const int rc = category_missing(*session, r, pat.root.c_str(), pat.grammar);
      library_use_release(*session, lib_kind::grammar, pat.grammar);
      return rc;
    }
    pat.mode = static_cast<uint32_t>(mode);
    pat.weight = weight;
    pat.max_matches = max_matches;
    // Equal to the position returned below, since the pattern goes to the end: the third one gets
    // 2.
    pat.pattern_index = static_cast<uint32_t>(p.patterns.size());
    try {
      if (fault_hit()) throw std::bad_alloc();
      p.patterns.push_back(std::move(pat));
    } catch (const std::bad_alloc&) {
      // pat is still readable although it was passed with std::move: growing the vector fails
      // before the element is moved, and an integer member keeps its value in any case.
      library_use_release(*session, lib_kind::grammar, pat.grammar);
      return E_NO_MEMORY;
    }
    *position = static_cast<int>(p.patterns.size() - 1);
    // The new pattern has no parser yet; the next preparation binds one.
    extraction_defn_stale(r);
    return warning;
  });
}

ZX_EXPORT int zx_extraction_defn_pattern_info_get(zx_session_info_* session, int index, int pattern, char* root_cat,
                                                 int* mode, int* weight, int* max_matches) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(root_cat), ZX_ARG(mode), ZX_ARG(weight), ZX_ARG(max_matches));
  root_cat[0] = '\0';
  // Only root_cat is given a value before this lookup, so mode, weight and max_matches stay as the
  // caller had them if the definition or pattern is not found.
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    *mode = static_cast<int>(pat.mode);
    *weight = pat.weight;
    *max_matches = pat.max_matches;
    return api_text_out(session, pat.root.c_str(), root_cat, CATEGORY_OUT, 1);
  });
}

// Resets the root, grammar, mode, weight and match limit together. The pattern keeps its
// pattern_index and its optimisation parameters.
ZX_EXPORT int zx_extraction_defn_pattern_info_set(zx_session_info_* session, int index, int pattern,
                                                 const char* root_cat, const char* grammar, int mode, int weight,
                                                 int max_matches) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(root_cat), ZX_ARG(grammar));
  if (int rc = pattern_values_check(session, mode, max_matches)) return rc;
  return with_pattern(session, index, pattern, [&](defn_record& r, extraction_defn_part&, extraction_pattern& pat) {
    int warning = 0;
    host_text_in<CATEGORY_NAME_MAX> root;
    host_name_in<LIBRARY_NAME_IN> name;
    if (int rc = root.take(session, root_cat, warning)) return rc;
    if (int rc = name.take(session, grammar, "library name")) return rc;
    // The named grammar is loaded (or reused) and checked before the
    // pattern changes, so a refused call leaves it as it was.
    int32_t slot = pat.grammar;
    // Grammars are compared by name. With an equal name slot remains the pattern's own and no
    // further use is taken, and later steps rely on other to tell whether slot carries a use of
    // its own.
    const bool other = library_name(*session, lib_kind::grammar, pat.grammar) != name.c_str();
    if (other)
      if (int rc = library_load(*session, lib_kind::grammar, name.c_str(), 0, LIBRARY_NAME_IN, &slot); rc < 0)
        return rc;
    const int32_t root_id = pattern_category_index(*session, slot, root.c_str());
    if (root_id < 0) {
      const int rc = category_missing(*session, r, root.c_str(), slot);
      // Only a newly loaded grammar is released. With the same grammar, slot is the use the
      // pattern holds, and releasing it would leave the pattern pointing at a grammar it no longer
      // owns.
      if (other) library_use_release(*session, lib_kind::grammar, slot);
      return rc;
    }
    // Sought categories survive only if both grammar and root stay the same, so changing just the
    // weight keeps them. After any other change the caller must add them again;
    // zx_extraction_defn_grammar_name_set is the call that carries them over to another grammar.
    if (other || pat.root != root.c_str()) pat.sought.clear();
    if (other) {
      // The use taken by the load passes to the pattern, and the one it held before is given back,
      // so the pattern still holds exactly one.
      library_use_release(*session, lib_kind::grammar, pat.grammar);
      pat.grammar = slot;
    }
    pat.root = root.c_str();
    pat.root_id = root_id;
    pat.mode = static_cast<uint32_t>(mode);
    pat.weight = weight;
    pat.max_matches = max_matches;
    extraction_defn_stale(r);
    return warning;
  });
}

ZX_EXPORT int zx_extraction_defn_grammar_name_get(zx_session_info_* session, int index, int pattern, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = '\0';
  // The name is read from the library slot at each call, as the pattern stores no grammar name of
  // its own.
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    return library_name_out(session, lib_kind::grammar, pat.grammar, name);
  });
}

ZX_EXPORT int zx_extraction_defn_grammar_name_set(zx_session_info_* session, int index, int pattern,
                                                 const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return with_pattern(session, index, pattern, [&](defn_record& r, extraction_defn_part&, extraction_pattern& pat) {
    host_name_in<LIBRARY_NAME_IN> in;
    if (int rc = in.take(session, name, "library name")) return rc;
    // The root and every sought category are looked up again by name: the
    // old indices name another grammar's categories.
    std::vector<pattern_category_ref> refs{{&pat.root, &pat.root_id}};
    // refs holds the addresses of the pattern's own names and indices, so pat.sought must not grow
    // or shrink while refs is in use.
    for (extraction_sought_cat& c : pat.sought) refs.push_back({&c.abbreviation, &c.category});
    if (int rc = pattern_grammar_swap(*session, r, pat.grammar, in.c_str(), refs)) return rc;
    extraction_defn_stale(r);
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_pattern_sought_cat_count_get(zx_session_info_* session, int index, int pattern,
                                                             int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    *count = static_cast<int>(pat.sought.size());
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_pattern_sought_cat_info_get(zx_session_info_* session, int index, int pattern,
                                                            int k, char* cat_abbr, int* tok_idx) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(cat_abbr), ZX_ARG(tok_idx));
  cat_abbr[0] = '\0';
  *tok_idx = -1;
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    // Sought categories are numbered within their pattern, so the same k means something else in
    // another pattern.
    if (!in_range(k, pat.sought.size())) return E_INDEX;
    const extraction_sought_cat& c = pat.sought[static_cast<size_t>(k)];
    *tok_idx = c.token;
    return api_text_out(session, c.abbreviation.c_str(), cat_abbr, CATEGORY_OUT, 1);
  });
}

// Ties a category of this pattern's grammar to a datatype token. The abbreviation is resolved to
// an index at once, so an unknown category is refused here and not found out in a run. Repeats are
// not looked for: one category may be added twice, with the same token or another.
ZX_EXPORT int zx_extraction_defn_pattern_sought_cat_add(zx_session_info_* session, int index, int pattern,
                                                       const char* cat_abbr, int tok_idx) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(cat_abbr));
  return with_pattern(session, index, pattern, [&](defn_record& r, extraction_defn_part&, extraction_pattern& pat) {
    if (int rc = token_index_check(*session, r, tok_idx)) return rc;
    if (pat.sought.size() >= EXTRACTION_SOUGHT_MAX) return E_EXTRACTION_FULL;
    int warning = 0;
    host_text_in<CATEGORY_NAME_MAX> in;
    if (int rc = in.take(session, cat_abbr, warning)) return rc;
    extraction_sought_cat c;
    c.abbreviation = in.c_str();
    c.category = pattern_category_index(*session, pat.grammar, in.c_str());
    // Nothing has been stored or acquired at this point, so the refusal has nothing to undo.
    if (c.category < 0) return category_missing(*session, r, in.c_str(), pat.grammar);
    c.token = tok_idx;
    // c holds no library use, so the exception can leave through boundary without any release.
    if (fault_hit()) throw std::bad_alloc();
    // The definition stays prepared, because the parser is bound without regard to the sought
    // categories.
    pat.sought.push_back(std::move(c));
    return warning;
  });
}

ZX_EXPORT int zx_extraction_defn_pattern_sought_cats_clear(zx_session_info_* session, int index, int pattern) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    // The entries hold only text and positions, so clearing the list is enough and no library use
    // has to be given back.
    pat.sought.clear();
    return 0;
  });
}

// Calls part_at itself instead of using with_part, because it answers a failed lookup with a
// status of its own.
ZX_EXPORT int zx_extraction_defn_patterns_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return boundary([&] {
    defn_record* r = nullptr;
    extraction_defn_part* p = nullptr;
    // Whatever the reason for the failure, the caller receives this one status and not the one
    // part_at returned.
    if (part_at(session, index, &r, &p) != 0) return E_EXTRACTION_NO_DEFN;
    // Each pattern's parser reference and grammar use are given back while the pattern still
    // exists; clearing the list first would lose track of both.
    for (extraction_pattern& pat : p->patterns) extraction_pattern_free(*session, pat, false);
    p->patterns.clear();
    p->patterns.shrink_to_fit();
    extraction_defn_stale(*r);
    return 0;
  });
}

// ---- optimisation parameters of a pattern -----------------------------------------

ZX_EXPORT int zx_extraction_defn_opt_params_override_get(zx_session_info_* session, int index, int pattern,
                                                        int* override_flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(override_flag));
  // This is the stored flag itself, whereas the three getters that follow return the value in
  // force, which may be the session's.
  return with_pattern(session, index, pattern, [&](defn_record&, extraction_defn_part&, extraction_pattern& pat) {
    *override_flag = pat.opt.override_flag;
    return 0;
  });
}

ZX_EXPORT int zx_extraction_defn_opt_params_resource_limit_get(zx_session_info_* session, int index, int pattern,
                                                              int* limit) {
  return opt_value_get<opt_params_resource_limit_effective>(session, index, pattern, limit, "limit");
}

ZX_EXPORT int zx_extraction_defn_opt_params_scoring_levels_get(zx_session_info_* session, int index, int pattern,
                                                              int* levels) {
  return opt_value_get<opt_params_scoring_levels_effective>(session, index, pattern, levels, "levels");
}

ZX_EXPORT int zx_extraction_defn_opt_params_input_length_get(zx_session_info_* session, int index, int pattern,
                                                            int* length) {
  return opt_value_get<opt_params_input_length_effective>(session, index, pattern, length, "length");
}

// Switches between the pattern's own parameters and the session's without taking a value. The
// definition is marked stale even if the flag does not change.
ZX_EXPORT int zx_extraction_defn_opt_params_override_set(zx_session_info_* session, int index, int pattern,
                                                        int override_flag) {
  ZX_ENTRY(session, edit_rule::any);
  return with_pattern(session, index, pattern, [&](defn_record& r, extraction_defn_part&, extraction_pattern& pat) {
    opt_params_override_set(*session, pat.opt, override_flag);
    extraction_defn_stale(r);
    return 0;
  });
}

// A pattern has one override flag for its three values. Setting only the limit therefore also
// makes the scoring levels and input length come from the pattern instead of the session.
ZX_EXPORT int zx_extraction_defn_opt_params_resource_limit_set(zx_session_info_* session, int index, int pattern,
                                                              int limit) {
  return opt_value_set<&opt_params::resource_limit>(session, index, pattern, limit, opt_limit_check);
}

ZX_EXPORT int zx_extraction_defn_opt_params_scoring_levels_set(zx_session_info_* session, int index, int pattern,
                                                              int levels) {
  // The member and its check are chosen separately, and the compiler would accept another value's
  // check here, so the two must be kept matched by hand.
  return opt_value_set<&opt_params::levels>(session, index, pattern, levels, opt_levels_check);
}

ZX_EXPORT int zx_extraction_defn_opt_params_input_length_set(zx_session_info_* session, int index, int pattern,
                                                            int length) {
  // Like the other two setters, this marks the definition stale even when the new length equals
  // the old one.
  return opt_value_set<&opt_params::input_length>(session, index, pattern, length, opt_length_check);
}
