// The zx_parse_defn_* exports: the functions every kind has (forwarded to
// the generic definition layer with kind 5), and the parse part's own:
// surfacing, optimisation and fuzzy parameters, grammar and root category,
// token categories, categorization regexlibs, no-solution data, the
// datatype-shaped new definition and the writer.  Edits of what the binding
// is made from mark it stale; token-category and no-solution edits do not,
// as the run reads those from the record each time.
#include <cstring>
#include <string>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/optp.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/run/parse/pars_defn.h"

using namespace zx;

namespace {

// Goes into the forwarding macros and the record and token lookups below, so an index or name
// given to these exports is resolved among definitions of kind 5.
constexpr uint32_t KIND = DK_PARSE;

}  // namespace

// ---- the functions every kind has ----
// zx_parse_defn_count_get_by_locale comes with every kind's (defn_api.cpp).

ZX_DEFN_FORWARD(KIND, zx_parse_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaavj, name_get_any, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaix, index_get_any, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_token_names_get, token_names_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_token_name_get, token_name_get, any)
ZX_EXPORT_ALIAS(zx_parse_defn_token_name_get_by_key, zx_parse_defn_token_name_get)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_token_key_get_by_name, token_key_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_token_count_get, token_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapu, token_add, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapv, token_delete, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapw, token_name_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaajd, name_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapd, copy, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapj, unload, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_comments_set, comments_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_layouts_set, layouts_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaje, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaoy, valid_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaawk, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaawl, valid_info_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaapf, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaju, datatype_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_chopper_name_set, chopper_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_preprocessing_regexlib_count_get, preproc_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_preprocessing_regexlib_name_get_by_index, preproc_name_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_preprocessing_regexlib_name_set_by_index, preproc_name_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_preprocessing_regexlib_add, preproc_add, needed)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_preprocessing_regexlib_delete_all, preproc_clear, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaajg, preproc_single_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaajh, preproc_single_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_normalization_regexlib_count_get, norm_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_normalization_regexlib_name_get_by_index, norm_name_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_normalization_regexlib_name_set_by_index, norm_name_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_normalization_regexlib_add, norm_add, needed)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_normalization_regexlib_delete_all, norm_clear, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaaow, norm_first_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaox, norm_only_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_vocabulary_count_get, vocab_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_vocabulary_info_get_by_index, vocab_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_vocabulary_info_set_by_index, vocab_info_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_vocabulary_add, vocab_add, needed)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_vocabulary_delete_all, vocab_clear, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaajk, vocab_single_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaajl, vocab_single_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_automatic_uppercasing_get, auto_upper_get, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_automatic_uppercasing_set, auto_upper_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaakg, default_cat_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaakh, default_cat_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaki, default_cat_set, any)
ZX_DEFN_FORWARD(KIND, zx_aaaakj, default_cat_add, any)
ZX_DEFN_FORWARD(KIND, zx_aaaakk, default_cat_delete, any)
ZX_DEFN_FORWARD(KIND, zx_aaaakl, default_cat_clear, any)

// ---- surfacing and writing, shaped as every kind's ----

ZX_DEFN_FORWARD(KIND, zx_surfaced_parse_defn_count_get, surfaced_count_get, forbidden)
ZX_DEFN_FORWARD(KIND, zx_surfaced_parse_defn_count_get_by_locale, surfaced_count_get_by_locale, any)
ZX_DEFN_FORWARD(KIND, zx_surfaced_parse_defn_name_get, surfaced_name_get, forbidden)
ZX_DEFN_FORWARD(KIND, zx_aaaajq, surface_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaajr, surface_set, any)
ZX_DEFN_FORWARD(KIND, zx_parse_defn_write, write, needed)

namespace {

// The parse part of definition index of the current locale; an unloaded
// definition has none (-2001).
template <class F>
int with_part(zx_session_info_* s, int index, F&& body) {
  // The lookup and the body both run inside boundary, and a nonzero status from the lookup ends
  // the call before the body sees a record. The references handed to the body belong to the
  // session's record, so edits made through them are in place at once and are not rolled back when
  // the body later returns an error.
  return boundary([&]() -> int {
    defn_record* r = nullptr;
    if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
    parse_defn_part* p = parse_defn_part_of(*r);
    if (!p) return E_INDEX;
    return body(*r, *p);
  });
}

// The same for an edit of what the binding is made from: marked stale when
// the edit succeeded.
template <class F>
int with_part_stale(zx_session_info_* s, int index, F&& body) {
  return with_part(s, index, [&](defn_record& r, parse_defn_part& p) {
    int rc = body(r, p);
    // Zero and positive statuses both count as success here: a positive one is a conversion
    // warning, and the edit was still made. A negative status leaves parser_bound alone, so a body
    // used with this helper must not change anything that the binding depends on and then return
    // an error.
    if (rc >= 0) parse_defn_binding_stale(r);
    return rc;
  });
}

// Gives a borrowed pointer that the grammar slot goes on owning. A negative slot index, a failed
// lookup, an empty slot and a slot not in use all come back as null, so a caller has one test for
// "no grammar loaded" and can fall back to the stored names.
grammar* grammar_of(zx_session_info_& s, int32_t slot_index) {
  grammar_slot* slot = nullptr;
  if (slot_index < 0 || grammar_slot_get(&s, slot_index, &slot) != 0 || !slot || !slot->in_use()) return nullptr;
  return slot->lib.get();
}

int likelihood_check(zx_session_info_* s, int likelihood) {
  // Both bounds are accepted: by the message below, 10 and 90 pass while 9 and 91 are refused with
  // a report. The callers run this before they look up the definition, so a refused value marks no
  // binding stale.
  if (likelihood >= LIKELIHOOD_MIN && likelihood <= LIKELIHOOD_MAX) return 0;
  ZX_REPORT(s, E_ARG, 57, "The likelihood is outside 10 to 90.");
  return E_ARG;
}

// With a count of 3 the indexes 0 to 2 pass and -1 and 3 fail; a count of 0 refuses every index.
// The sign is tested before the conversion to size_t, which would turn -1 into a huge number.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// A category taken in from the interface: converted, cut to 128 bytes and
// upper-cased by the current locale's rules, as reading a file does, so that
// it compares with the upper-case names of grammars and word analysis.
int category_in(zx_session_info_* s, const char* text, char (&out)[CATEGORY_NAME_MAX + 1]) {
  int rc = api_text_in(s, text, out, CATEGORY_NAME_MAX, 1);
  if (rc < 0) return rc;
  // Because out is a reference to the whole array, sizeof gives its full size including the
  // terminator's byte; with a plain pointer parameter it would give the size of the pointer. The
  // conversion status is returned afterwards, so callers can still pass a warning on.
  locale_uppercase(s, out, sizeof out);
  return rc;
}

int category_out(zx_session_info_* s, const char* text, char* out) {
  return api_text_out(s, text, out, CATEGORY_NAME_MAX, 1);
}

// Position of the definition's token of that name (compared as token keys
// are looked up, regardless of case), or -1119 for an empty or unknown name.
// -1119, with a text naming the token and the definition.
int token_refused(zx_session_info_* s, const defn_record& r, const std::string& internal) {
  const std::string text = "Parse definition '" + r.name + "': " +
                           (internal.empty() ? std::string("no token name was given.")
                                             : "'" + internal + "' is not one of its tokens.");
  ZX_REPORT(s, E_TOKEN_KEY, 57, text.c_str());
  return E_TOKEN_KEY;
}

// The result comes back in two parts: the return value is the status of converting the name, which
// may be a positive warning, and the token's place goes to position. Callers therefore test for a
// negative status and then use position, which is a valid index whenever the status is not
// negative.
int token_by_name(zx_session_info_* s, const defn_record& r, const char* name, int32_t* position) {
  *position = -1;
  std::string internal;
  int rc = defn_text_in(s, name, internal, DEFN_NAME_MAX, NAME_CONVERT);
  if (rc < 0) return rc;
  // The test for an empty name sits in the loop condition, so an empty name matches no token and
  // falls through to the refusal. When several names match, the first in token order wins.
  for (size_t i = 0; !internal.empty() && i < r.tokens.size(); ++i)
    if (text_iequal(r.tokens[i].name, internal)) {
      *position = static_cast<int32_t>(i);
      return rc;
    }
  return token_refused(s, r, internal);
}

// Expects a position already known to be valid, such as one from a successful token_by_name or
// from a loop over the tokens. Neither the index nor the part pointer is tested here.
parse_token_part& token_part(defn_record& r, int32_t position) {
  return *parse_token_part_of(r.tokens[static_cast<size_t>(position)]);
}

// Makes the no-solution entries exist: one empty entry per token.
void nosol_create(defn_record& r, parse_defn_part& p) {
  // Entries that already exist are kept, so callers can run this before each edit without losing
  // data. On the first creation the tokens' lists are emptied, which is why callers add or mark
  // after this call and not before it. The unknown flag is left alone, so an unknown token chosen
  // earlier survives.
  if (p.nosol_entries) return;
  for (defn_token& t : r.tokens)
    if (parse_token_part* tp = parse_token_part_of(t)) {
      tp->nosol_marked = 0;
      tp->nosol.clear();
    }
  p.nosol_entries = 1;
}

// Drops every no-solution entry and the unknown token (the excluded
// categories stay).
void nosol_reset(defn_record& r, parse_defn_part& p) {
  // Besides emptying the lists this clears nosol_entries, after which nosol_entry answers -1120
  // for any index and the entry count is 0. Unlike nosol_create it also clears the unknown flags,
  // so the token that took the unassigned words has to be chosen again.
  for (defn_token& t : r.tokens)
    if (parse_token_part* tp = parse_token_part_of(t)) {
      tp->nosol_marked = 0;
      tp->nosol.clear();
      tp->nosol.shrink_to_fit();
      tp->unknown = 0;
    }
  p.nosol_entries = 0;
}

// The no-solution entry at i, or -1120.
int nosol_entry(defn_record& r, const parse_defn_part& p, int i, parse_token_part** tp) {
  // The flag is tested as well as the index, because the tokens exist even when the definition has
  // no no-solution entries. With 4 tokens and the flag at 0, index 2 gives -1120; once the flag is
  // 1 it succeeds. tp is not written when this first test fails.
  if (!p.nosol_entries || !in_range(i, r.tokens.size())) return E_NOSOL_ENTRY;
  *tp = parse_token_part_of(r.tokens[static_cast<size_t>(i)]);
  return *tp ? 0 : E_NOSOL_ENTRY;
}

// The optimisation parameters, one row each.
struct opt_field {
  // A pointer to member, so that one getter and one setter can serve the different parameters: the
  // row picks the field and the functions that go with it. The check function refuses a value by
  // returning a nonzero status.
  int32_t opt_params::*value;
  int32_t (*effective)(const zx_session_info_&, const opt_params&);
  int (*check)(zx_session_info_*, int32_t);
};

const opt_field levels_field{&opt_params::levels, opt_params_scoring_levels_effective, opt_levels_check};
const opt_field limit_field{&opt_params::resource_limit, opt_params_resource_limit_effective, opt_limit_check};
const opt_field length_field{&opt_params::input_length, opt_params_input_length_effective, opt_length_check};

// Reports what the row's effective function works out from the session and the definition's
// parameters, not the raw field. A caller that needs to know whether the value is the definition's
// own has to read the override flag too.
int opt_get(zx_session_info_* s, int index, const opt_field& f, int* value) {
  return with_part(s, index, [&](defn_record&, parse_defn_part& p) {
    *value = f.effective(*s, p.opt);
    return 0;
  });
}

// A value of the definition's own: the override goes on (from the session's
// defaults when it was off), then the value is stored.
int opt_set(zx_session_info_* s, int index, const opt_field& f, int value) {
  // Runs before the definition is looked up, so a refused value changes neither the field nor the
  // override flag, and the binding stays usable.
  if (int rc = f.check(s, value)) return rc;
  return with_part_stale(s, index, [&](defn_record&, parse_defn_part& p) {
    // The override must go on before the value is stored, since switching it on takes over the
    // session's defaults. Setting a resource limit with the override off first gives the
    // definition those defaults and then replaces the limit; in the opposite order the new limit
    // could be overwritten by the default.
    opt_params_override_set(*s, p.opt, 1);
    p.opt.*f.value = value;
    return 0;
  });
}

}  // namespace

// ---- optimisation and fuzzy parameters ----

ZX_EXPORT int zx_parse_defn_opt_params_override_get(zx_session_info_* session, int index, int* flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    *flag = static_cast<int>(p.opt.override_flag);
    return 0;
  });
}

ZX_EXPORT int zx_parse_defn_opt_params_override_set(zx_session_info_* session, int index, int flag) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    // Any nonzero flag is stored as 1, so -5 and 1 have the same effect. The edit goes through
    // with_part_stale because the composite parser is taken for the effective parameters, which
    // depend on this flag.
    opt_params_override_set(*session, p.opt, flag ? 1 : 0);
    return 0;
  });
}

// Makes a getter and a setter from one row. The first argument is pasted into the function names:
// scoring_levels gives zx_parse_defn_opt_params_scoring_levels_get and the matching _set, which
// the hooks at the end of the file call by name. The last argument names the parameter, a pointer
// in the getter and a plain int in the setter.
#define ZX_PARSE_OPT_EXPORTS_(what, field, out)                                                        \
  ZX_EXPORT int zx_parse_defn_opt_params_##what##_get(zx_session_info_* session, int index, int* out) { \
    ZX_ENTRY(session, edit_rule::any, ZX_ARG(out));                                                    \
    return opt_get(session, index, field, out);                                                        \
  }                                                                                                    \
  ZX_EXPORT int zx_parse_defn_opt_params_##what##_set(zx_session_info_* session, int index, int out) {  \
    ZX_ENTRY(session, edit_rule::any);                                                                 \
    return opt_set(session, index, field, out);                                                        \
  }
ZX_PARSE_OPT_EXPORTS_(scoring_levels, levels_field, levels)
ZX_PARSE_OPT_EXPORTS_(resource_limit, limit_field, limit)
ZX_PARSE_OPT_EXPORTS_(input_length, length_field, length)
#undef ZX_PARSE_OPT_EXPORTS_

ZX_EXPORT int zx_parse_defn_fuzzy_vocab_lookup_params_get(zx_session_info_* session, int index, unsigned* enabled,
                                                          int* threshold) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled), ZX_ARG(threshold));
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    fuzzy_params_get(p.fuzzy, enabled, threshold);
    return 0;
  });
}

ZX_EXPORT int zx_parse_defn_fuzzy_vocab_lookup_params_set(zx_session_info_* session, int index, unsigned enabled,
                                                          int threshold) {
  ZX_ENTRY(session, edit_rule::any);
  // The threshold is a percentage of similarity, as files may hold it.
  if (enabled && (threshold < 0 || threshold > FUZZY_THRESHOLD_MAX)) {
    // Reached only when lookup is being enabled; a call that turns it off does not have its
    // threshold tested. By the message 0 and 100 pass and 101 is refused. The refusal comes before
    // the definition is looked up, so the old parameters and the binding remain.
    ZX_REPORT(session, E_ARG, 57, "The fuzzy lookup threshold is outside 0 to 100.");
    return E_ARG;
  }
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    fuzzy_params_set(p.fuzzy, enabled ? 1 : 0, threshold);
    return 0;
  });
}

// ---- grammar and root category ----

ZX_EXPORT int zx_aaaaji(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Cleared ahead of the lookup, so that a caller that reads the buffer after a bad index or an
  // unloaded definition finds an empty string and not its old contents.
  name[0] = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    // A held slot gives the name the library knows the grammar by. Without one, the name kept from
    // reading is given, so a definition whose grammar could not be loaded still reports which
    // grammar it asked for. If neither exists the result is empty.
    const std::string held = p.grammar >= 0 ? library_name(*session, lib_kind::grammar, p.grammar) : p.grammar_name;
    return api_text_out_4096(session, held.c_str(), name, 1);
  });
}

ZX_EXPORT int zx_aaaajj(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  return with_part(session, index, [&](defn_record& r, parse_defn_part&) {
    host_name_in<4096> in;
    if (int rc = in.take(session, name, "library name")) return rc;
    // Tested after the conversion, on the text that would be looked up. An empty name is refused
    // here, before parse_defn_grammar_set, so this export cannot be used to take the grammar away
    // from a definition.
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "name", in.c_str())) return rc;
    // Marks the binding stale itself; a failed load keeps grammar and binding.
    return parse_defn_grammar_set(*session, r, in.c_str());
  });
}

ZX_EXPORT int zx_aaaajo(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    // The name kept from reading counts only while no grammar is loaded. With a loaded grammar it
    // is replaced by the name of the category at root_category, or by an empty string when there
    // is no such category, as after a change to a grammar that lacks the old root.
    std::string root = p.root_name;
    if (grammar* g = grammar_of(*session, p.grammar)) {
      const grammar_category* c = grammar_category_get(*g, p.root_category);
      root = c ? c->record.name : "";
    }
    return category_out(session, root.c_str(), name);
  });
}

ZX_EXPORT int zx_aaaajp(zx_session_info_* session, int index, unsigned root) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    grammar_slot* slot = nullptr;
    if (int rc = grammar_slot_get(session, p.grammar, &slot)) return rc;
    grammar* g = slot && slot->in_use() ? slot->lib.get() : nullptr;
    if (!g) return E_INDEX;
    // The root is an index into the loaded grammar's categories: with 40 of them 0 to 39 pass and
    // 40 is refused. A caller's -1 arrives as a very large unsigned number and fails the same
    // test, so this export cannot unset the root.
    if (root >= g->categories.size()) return E_INDEX;
    p.root_category = static_cast<int32_t>(root);
    // The index now decides the root, so a name kept from reading must not outlive it. The binding
    // is marked stale after all the checks have passed, and a refused root leaves the bound parser
    // as it was.
    p.root_name.clear();
    parse_defn_binding_stale(r);
    return 0;
  });
}

// ---- token categories ----

ZX_EXPORT int zx_aaaaqe(zx_session_info_* session, int index, int i, char* name, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(count));
  name[0] = 0;
  *count = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part&) {
    defn_token* t = nullptr;
    // The token is looked up again through the session by definition index, which tests i; count
    // and name were given their empty values above and keep them if this fails.
    if (int rc = defn_token_get(session, KIND, index, i, &t)) return rc;
    *count = static_cast<int>(parse_token_part_of(*t)->count);
    return api_text_out(session, t->name.c_str(), name, DEFN_NAME_MAX, 1);
  });
}

ZX_EXPORT int zx_aaaajx(zx_session_info_* session, int index, int i, int k, char* abbrev) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev));
  abbrev[0] = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part&) {
    defn_token* t = nullptr;
    if (int rc = defn_token_get(session, KIND, index, i, &t)) return rc;
    const parse_token_part& tp = *parse_token_part_of(*t);
    // Bounded by the number of categories in use and not by the size of the array: with 3
    // categories, index 3 is refused although the array has an element there.
    if (!in_range(k, tp.count)) return E_INDEX;
    return category_out(session, tp.categories[k].abbreviation, abbrev);
  });
}

ZX_EXPORT int zx_aaaajz(zx_session_info_* session, int index, int i, const char* abbrev) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev));
  return with_part(session, index, [&](defn_record&, parse_defn_part&) {
    defn_token* t = nullptr;
    if (int rc = defn_token_get(session, KIND, index, i, &t)) return rc;
    char category[CATEGORY_NAME_MAX + 1];
    const int conv = category_in(session, abbrev, category);
    if (conv < 0) return conv;
    // Made on the converted text, since that is what would be stored. The conversion status is
    // kept in conv and returned at the end, so a warning still reaches the caller after a
    // successful add.
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "abbrev", category)) return rc;
    parse_token_part& tp = *parse_token_part_of(*t);
    // The array has 32 places. With a count of 31 the new category goes to index 31 and the count
    // becomes 32; the next add is refused before anything is written. Duplicates are not looked
    // for, so adding the same abbreviation twice takes two places.
    if (tp.count >= TOKEN_CATEGORIES_MAX) return E_CATEGORIES_FULL;
    token_category_entry_set(tp.categories[tp.count++], category, 0);
    return conv;
  });
}

ZX_EXPORT int zx_aaaajy(zx_session_info_* session, int index, int i) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record&, parse_defn_part&) {
    defn_token* t = nullptr;
    if (int rc = defn_token_get(session, KIND, index, i, &t)) return rc;
    parse_token_part& tp = *parse_token_part_of(*t);
    // All 32 elements are reset, not just those in use, so no old abbreviation stays behind the
    // new count of 0. The token's no-solution entry and unknown flag are separate and are not
    // touched.
    for (token_category_entry& e : tp.categories) e = token_category_entry();
    tp.count = 0;
    return 0;
  });
}

// ---- categorization regexlibs ----

ZX_EXPORT int zx_aaaaka(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    *count = static_cast<int>(p.cat_regexlibs.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaakb(zx_session_info_* session, int index, int k, char* regexlib, char* category,
                        int* likelihood) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(regexlib), ZX_ARG(category), ZX_ARG(likelihood));
  regexlib[0] = category[0] = 0;
  *likelihood = LIKELIHOOD_DEFAULT;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    const cat_regexlib& e = p.cat_regexlibs[static_cast<size_t>(k)];
    int rc = cat_regexlib_info_get(session, e, category, regexlib, likelihood, 1);
    // A likelihood of 0 lies outside the range the setters accept, so it is shown as the default.
    // The entry itself keeps its 0; the substitution is made in the caller's variable alone.
    if (rc >= 0 && *likelihood == 0) *likelihood = LIKELIHOOD_DEFAULT;
    return rc;
  });
}

ZX_EXPORT int zx_aaaakc(zx_session_info_* session, int index, int k, const char* regexlib, const char* category,
                        int likelihood) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(regexlib), ZX_ARG(category));
  // Checked first: a refused likelihood leaves the entry as it was.
  if (int rc = likelihood_check(session, likelihood)) return rc;
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    // The category name is resolved against the definition's present grammar slot, so the grammar
    // should be set before entries that name its categories. When the grammar changes later,
    // parse_defn_grammar_set looks those entries up again.
    return cat_regexlib_info_set(session, p.cat_regexlibs[static_cast<size_t>(k)], category, p.grammar, likelihood,
                                 regexlib, 1);
  });
}

ZX_EXPORT int zx_aaaakd(zx_session_info_* session, int index, const char* regexlib, int likelihood,
                        const char* category) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(regexlib), ZX_ARG(category));
  if (int rc = likelihood_check(session, likelihood)) return rc;
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    // Built as a local first, so the list never shows an entry that is half filled in. Until the
    // push succeeds this function is responsible for whatever the entry holds, which is why both
    // failure paths below free it.
    cat_regexlib made;
    int rc = cat_regexlib_info_set(session, made, category, p.grammar, likelihood, regexlib, 1);
    if (rc < 0) {
      cat_regexlib_free(session, made, false);
      return rc;
    }
    try {
      // Growing the vector can throw, and the regexlib use would then be lost with the local
      // entry. The handler gives it back and rethrows. After a successful push the list's entry
      // holds the use, so the local must not be freed on the normal path.
      p.cat_regexlibs.push_back(std::move(made));
    } catch (...) {
      cat_regexlib_free(session, made, false);
      throw;
    }
    return rc;
  });
}

ZX_EXPORT int zx_aaaake(zx_session_info_* session, int index, int k) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    if (!in_range(k, p.cat_regexlibs.size())) return E_INDEX;
    // The use is given back while the entry is still in the list, because erasing it loses the
    // handle to it. Later entries then move down: after deleting index 1 of 3, the former index 2
    // is at 1, so a caller that deletes several should go from the highest index down.
    cat_regexlib_free(session, p.cat_regexlibs[static_cast<size_t>(k)], false);
    p.cat_regexlibs.erase(p.cat_regexlibs.begin() + k);
    if (p.cat_regexlibs.empty()) p.cat_regexlibs.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_aaaakf(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part_stale(session, index, [&](defn_record&, parse_defn_part& p) {
    // Each entry gives back its regexlib use before the list is emptied. The binding is marked
    // stale by the wrapper, since the settings block points into this list.
    for (cat_regexlib& e : p.cat_regexlibs) cat_regexlib_free(session, e, false);
    p.cat_regexlibs.clear();
    p.cat_regexlibs.shrink_to_fit();
    return 0;
  });
}

// ---- no-solution data ----

ZX_EXPORT int zx_aaaaxu(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  // Counts places, not filled entries: with 5 tokens and a single one marked the answer is 5.
  // Callers go through all of them with zx_aaaaxw, which gives an empty name for the unmarked
  // ones.
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    *count = p.nosol_entries ? static_cast<int>(r.tokens.size()) : 0;
    return 0;
  });
}

ZX_EXPORT int zx_aaaaxw(zx_session_info_* session, int index, int i, char* name, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(count));
  name[0] = 0;
  *count = 0;
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    parse_token_part* tp = nullptr;
    if (int rc = nosol_entry(r, p, i, &tp)) return rc;
    // An unmarked entry is not an error. The call succeeds with the empty name and the count of 0
    // set above, which lets a caller step over it.
    if (!tp->nosol_marked) return 0;
    *count = static_cast<int>(tp->nosol.size());
    return api_text_out(session, r.tokens[static_cast<size_t>(i)].name.c_str(), name, DEFN_NAME_MAX, 1);
  });
}

ZX_EXPORT int zx_aaaaxt(zx_session_info_* session, int index, int i, int k, char* abbrev, int* max_words) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev), ZX_ARG(max_words));
  abbrev[0] = 0;
  *max_words = 0;
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    parse_token_part* tp = nullptr;
    if (int rc = nosol_entry(r, p, i, &tp)) return rc;
    // A bad category index gives E_INDEX, while a bad token index or a definition without entries
    // gave -1120 just above, so the status tells the caller which index was wrong.
    if (!in_range(k, tp->nosol.size())) return E_INDEX;
    const token_category_entry& e = tp->nosol[static_cast<size_t>(k)];
    *max_words = e.max_words;
    return category_out(session, e.abbreviation, abbrev);
  });
}

ZX_EXPORT int zx_aaaaxs(zx_session_info_* session, int index, const char* token, int* position) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(token), ZX_ARG(position));
  *position = -1;
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    int32_t at = -1;
    const int conv = token_by_name(session, r, token, &at);
    if (conv < 0) return conv;
    // Done after the name was resolved, so an unknown token name does not bring the entries into
    // being. If the token already had an entry, the clear below drops its categories and the entry
    // starts afresh; the other tokens keep theirs.
    nosol_create(r, p);
    parse_token_part& tp = token_part(r, at);
    tp.nosol_marked = 1;
    tp.nosol.clear();
    *position = at;
    return conv;
  });
}

ZX_EXPORT int zx_aaaaxp(zx_session_info_* session, int index, const char* token, const char* abbrev, int max_words,
                        int* position) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(token), ZX_ARG(abbrev), ZX_ARG(position));
  *position = -1;
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    int32_t at = -1;
    int warning = 0;
    // Collects positive statuses in warning and returns at once on a failure, so a warning from
    // the token name or from the category is still reported at the end, after the add has gone
    // through.
    if (int rc = warning_keep(token_by_name(session, r, token, &at), warning)) return rc;
    char category[CATEGORY_NAME_MAX + 1];
    if (int rc = warning_keep(category_in(session, abbrev, category), warning)) return rc;
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "abbrev", category)) return rc;
    parse_token_part& tp = token_part(r, at);
    // The limit is tested only when entries exist, because otherwise nosol_create below empties
    // the list first. With 32 categories the next one is refused before anything changes.
    if (p.nosol_entries && tp.nosol.size() >= TOKEN_CATEGORIES_MAX) return E_CATEGORIES_FULL;
    token_category_entry e;
    token_category_entry_set(e, category, max_words);
    nosol_create(r, p);
    // Must follow nosol_create, which would wipe the new category if it ran afterwards. The
    // position reported is the category's place within this token's entry, so the first one added
    // gives 0 whatever the token's own position.
    tp.nosol.push_back(e);
    tp.nosol_marked = 1;
    *position = static_cast<int>(tp.nosol.size() - 1);
    return warning;
  });
}

ZX_EXPORT int zx_aaaaxq(zx_session_info_* session, int index, const char* token, int k) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(token));
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    int32_t at = -1;
    const int conv = token_by_name(session, r, token, &at);
    if (conv < 0) return conv;
    parse_token_part& tp = token_part(r, at);
    if (!p.nosol_entries || !in_range(k, tp.nosol.size())) return E_INDEX;
    // Later categories move down by one. The token stays marked even when its last category goes,
    // so zx_aaaaxw still gives its name, now with a count of 0; zx_aaaaxv is the call that unmarks
    // it.
    tp.nosol.erase(tp.nosol.begin() + k);
    return conv;
  });
}

ZX_EXPORT int zx_aaaaxv(zx_session_info_* session, int index, const char* token) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(token));
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    std::string internal;
    const int conv = defn_text_in(session, token, internal, DEFN_NAME_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    if (internal.empty()) return token_refused(session, r, internal);
    // With no entries at all there is nothing to remove, and the call succeeds without looking
    // whether the name belongs to a token. Once entries exist, an unknown name is refused further
    // down.
    if (!p.nosol_entries) return conv;
    int32_t at = -1;
    for (size_t i = 0; at < 0 && i < r.tokens.size(); ++i)
      if (text_iequal(r.tokens[i].name, internal)) at = static_cast<int32_t>(i);
    bool others = false;
    // Looks for categories in the entries of the other tokens, which decides between dropping one
    // entry and dropping them all. If only B of A, B and C has categories, removing B resets
    // everything, including the unknown token; if C has some too, B alone is unmarked and emptied
    // and nosol_entries stays 1.
    for (size_t i = 0; i < r.tokens.size(); ++i)
      if (static_cast<int32_t>(i) != at && !token_part(r, static_cast<int32_t>(i)).nosol.empty()) others = true;
    if (at >= 0 && !token_part(r, at).nosol.empty() && !others) {
      // The only entry with categories: the no-solution data goes altogether.
      nosol_reset(r, p);
      return conv;
    }
    if (at < 0) return token_refused(session, r, internal);
    token_part(r, at).nosol_marked = 0;
    token_part(r, at).nosol.clear();
    return conv;
  });
}

ZX_EXPORT int zx_aaaaxr(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record& r, parse_defn_part& p) {
    // The excluded categories need their own clearing below, as nosol_reset leaves them in place
    // for zx_aaaaxv, which removes entries but is not meant to touch that list.
    nosol_reset(r, p);
    p.excluded.clear();
    p.excluded.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_aaaaxx(zx_session_info_* session, int index, char* name, int* position) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(position));
  name[0] = 0;
  *position = 0;
  return with_part(session, index, [&](defn_record& r, parse_defn_part&) {
    const int32_t at = parse_defn_unknown_token(r);
    // Having no unknown token is a success, with position 0 and an empty name. Since 0 is also the
    // place of the first token, a caller has to look at the name to tell the two answers apart.
    if (at < 0) return 0;
    *position = at;
    return api_text_out(session, r.tokens[static_cast<size_t>(at)].name.c_str(), name, DEFN_NAME_MAX, 1);
  });
}

ZX_EXPORT int zx_aaaaxy(zx_session_info_* session, int index, const char* token, int* position) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(token), ZX_ARG(position));
  *position = -1;
  return with_part(session, index, [&](defn_record& r, parse_defn_part&) {
    int32_t at = -1;
    const int conv = token_by_name(session, r, token, &at);
    if (conv < 0) return conv;
    // Every flag is cleared before one is set, which keeps at most one unknown token per
    // definition. The name was resolved first, so a refused name leaves the earlier choice
    // standing. No entries are created here: the unknown token can be chosen before or after them.
    for (size_t i = 0; i < r.tokens.size(); ++i) token_part(r, static_cast<int32_t>(i)).unknown = 0;
    token_part(r, at).unknown = 1;
    *position = at;
    return conv;
  });
}

// ---- excluded categories ----

ZX_EXPORT int zx_aaaaya(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    *count = static_cast<int>(p.excluded.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaayd(zx_session_info_* session, int index, int k, char* abbrev) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev));
  abbrev[0] = 0;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    // A bad index gives -1120 here, whereas deleting with the same index through zx_aaaayb gives
    // E_INDEX; callers that compare statuses need to know both.
    if (!in_range(k, p.excluded.size())) return E_NOSOL_ENTRY;
    return category_out(session, p.excluded[static_cast<size_t>(k)].abbreviation, abbrev);
  });
}

ZX_EXPORT int zx_aaaaxz(zx_session_info_* session, int index, const char* abbrev, int* position) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev), ZX_ARG(position));
  *position = -1;
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    char category[CATEGORY_NAME_MAX + 1];
    const int conv = category_in(session, abbrev, category);
    if (conv < 0) return conv;
    if (int rc = check_not_empty(session, ZX_UNIT, __LINE__, "abbrev", category)) return rc;
    token_category_entry e;
    token_category_entry_set(e, category, 0);
    // Appended without a search for duplicates and without the limit of 32 that a token's lists
    // have. The word limit is stored as 0, meaning none. Position receives the index that
    // zx_aaaayd and zx_aaaayb take, valid until an earlier entry is deleted.
    p.excluded.push_back(e);
    *position = static_cast<int>(p.excluded.size() - 1);
    return conv;
  });
}

ZX_EXPORT int zx_aaaayb(zx_session_info_* session, int index, int k) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    if (!in_range(k, p.excluded.size())) return E_INDEX;
    // Entries after k move down by one, so positions handed out earlier for them are no longer
    // right.
    p.excluded.erase(p.excluded.begin() + k);
    if (p.excluded.empty()) p.excluded.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_aaaayc(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, [&](defn_record&, parse_defn_part& p) {
    p.excluded.clear();
    p.excluded.shrink_to_fit();
    return 0;
  });
}

// ---- a new definition shaped by a datatype ----

ZX_EXPORT int zx_aaaakm(zx_session_info_* session, const char* name, int datatype, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  *index = -1;
  return boundary([&]() -> int {
    // The datatype is checked before anything is added.
    datatype_record* d = nullptr;
    if (int rc = datatype_record_get(session, datatype, &d)) return rc;
    std::vector<std::string> tokens;
    // The token values are copied out before the definition is added, so nothing below reads
    // through the datatype pointer while the records are being changed.
    for (const datatype_token& t : d->tokens) tokens.push_back(t.value);
    int32_t made = -1;
    const int conv = defn_add(session, KIND, name, NAME_CONVERT, nullptr, &made);
    if (conv < 0) return conv;
    int rc = defn_datatype_index_set(session, KIND, made, datatype);
    for (size_t i = 0; rc == 0 && i < tokens.size(); ++i) {
      int32_t position = -1;
      rc = defn_token_add_named(session, KIND, made, tokens[i].c_str(), 0, &position);
      // The loop goes on only while rc is 0, so a warning about one token name is reset to keep
      // the remaining tokens coming. A negative status stops it and leads to the clean-up below,
      // with index still at -1. The warning that is returned in the end is the one for the
      // definition's name.
      if (rc > 0) rc = 0;
    }
    if (rc < 0) {
      // Emptied in place, as unloading does: its index stays taken.
      defn_unload(session, KIND, made);
      return rc;
    }
    *index = made;
    return conv;
  });
}

// ---- the compatibility exports' hooks (optp.h) ----

namespace zx {

namespace {

int index_by_name(zx_session_info_* s, const char* name, int32_t* index) {
  // These hooks do not start with ZX_ENTRY, so session and name are checked here, the session
  // first because the later steps use it. The lookup may return a positive warning, which is why
  // the callers test for a negative status and not for nonzero.
  if (int rc = check_session(s)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "name", name)) return rc;
  return defn_index_get_by_name(s, KIND, name, NAME_CONVERT, index);
}

}  // namespace

// Resolves the name once and then reads through the exports by index, so levels and limit are the
// effective values. It stops at the first failure; outputs written before that keep their new
// values.
int parse_defn_opt_params_forward_get(zx_session_info_* s, const char* name, int* override_flag, int* levels,
                                      int* limit) {
  int32_t index = -1;
  if (int rc = index_by_name(s, name, &index); rc < 0) return rc;
  int rc = zx_parse_defn_opt_params_override_get(s, index, override_flag);
  if (rc < 0) return rc;
  rc = zx_parse_defn_opt_params_scoring_levels_get(s, index, levels);
  if (rc < 0) return rc;
  return zx_parse_defn_opt_params_resource_limit_get(s, index, limit);
}

// Either setter switches the override on by itself, so no separate step is needed. The two values
// are checked and stored one after the other: if the limit is refused, the levels have already
// been stored and the override is already on.
int parse_defn_opt_params_forward_set(zx_session_info_* s, const char* name, int levels, int limit) {
  int32_t index = -1;
  if (int rc = index_by_name(s, name, &index); rc < 0) return rc;
  int rc = zx_parse_defn_opt_params_scoring_levels_set(s, index, levels);
  if (rc < 0) return rc;
  return zx_parse_defn_opt_params_resource_limit_set(s, index, limit);
}

int parse_defn_opt_params_forward_remove(zx_session_info_* s, const char* name) {
  int32_t index = -1;
  if (int rc = index_by_name(s, name, &index); rc < 0) return rc;
  // Removing the parameters means switching the override off; the definition itself stays. Going
  // through the export also marks the binding stale, so the next run takes a parser for the
  // parameters then in effect.
  return zx_parse_defn_opt_params_override_set(s, index, 0);
}

}  // namespace zx
