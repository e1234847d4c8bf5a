// The casing exports: case definitions (thin forwards to the generic
// definition operations with kind 1, and the case part's own), the case
// result record, and the upper, lower and proper casing runs.
#include <cstring>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/case/case.h"
#include "engine/run/run_record.h"

using namespace zx;

namespace {

// Gives hosts the calls for case definitions, casing result records and the casing runs. Calls on
// the part common to definitions are forwards with kind DK_CASE, while those on the case part
// reach it through with_part in the current locale. The casing exports come from one macro; they
// differ in how they find the definition and what they check first, and all end in the run
// function of a casing_export with convert 1. A run given a record fills it, and the accessors
// then hand out its internal texts and flags.
constexpr uint32_t KIND = DK_CASE;
// The nonsurfaced runs look names up with both bits, while with_info passes NAME_CONVERT alone;
// that bit is the whole difference between the two lookups.
constexpr int ANY_NAME = NAME_CONVERT | NAME_NONSURFACED;

// The case part at index of the current locale, or the lookup's status.
template <class F>
int with_part(zx_session_info_* s, int index, F&& body) {
  // The session is dereferenced without a test, so callers go through ZX_ENTRY first. When the
  // lookup fails the body does not run, and outputs keep whatever the caller put in them
  // beforehand.
  return boundary([&] {
    defn_record* r = nullptr;
    case_defn_part* part = nullptr;
    if (int rc = case_part_at(*s, index, &r, &part)) return rc;
    return body(*r, *part);
  });
}

// A library name handed out (4096 bytes), "" when none.
int library_name_out(zx_session_info_* s, lib_kind kind, int32_t slot, char* name) {
  const std::string held = library_name(*s, kind, slot);
  return api_text_out_4096(s, held.c_str(), name, 1);
}

}  // namespace

// ---- definitions: the generic operations ----

ZX_DEFN_FORWARD(KIND, zx_case_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_name_get_by_index_ex, name_get_any, bare)
ZX_DEFN_FORWARD(KIND, zx_case_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_nonsurfaced_case_defn_index_get_by_name, index_get_any, bare)
ZX_DEFN_FORWARD(KIND, zx_aaaauo, name_set, needed)
ZX_DEFN_FORWARD(KIND, zx_case_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_comments_set, comments_set, needed)
ZX_DEFN_FORWARD(KIND, zx_case_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_layouts_set, layouts_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaabh, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaasu, valid_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaawu, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaawv, valid_info_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaasl, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaask, datatype_set, needed)
ZX_DEFN_FORWARD(KIND, zx_case_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_chopper_name_set, chopper_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaasm, preproc_single_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaasn, preproc_single_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaaxk, postproc_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaaxl, postproc_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaasv, add, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaaui, copy, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaaul, unload, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_write, write, needed)

// ---- definitions: surfaced ones ----

ZX_DEFN_FORWARD(KIND, zx_surfaced_case_defn_count_get, surfaced_count_get, forbidden)
ZX_DEFN_FORWARD(KIND, zx_surfaced_case_defn_count_get_by_locale, surfaced_count_get_by_locale, forbidden)
ZX_DEFN_FORWARD(KIND, zx_surfaced_case_defn_name_get, surfaced_name_get, forbidden)
ZX_DEFN_FORWARD(KIND, zx_case_defn_surface_flag_get, surface_get, any)
ZX_DEFN_FORWARD(KIND, zx_case_defn_surface_flag_set, surface_set, any)

// ---- definitions: the case part ----

ZX_EXPORT int zx_case_defn_target_case_get(zx_session_info_* session, int index, int* target_case) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(target_case));
  *target_case = 0;
  // A failed lookup leaves the 0 (CASE_NONE) written above.
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    *target_case = static_cast<int>(part.target);
    return 0;
  });
}

ZX_EXPORT int zx_aaaaup(zx_session_info_* session, int index, int target_case) {
  ZX_ENTRY(session, edit_rule::needed);
  // Checked ahead of the lookup, so an id outside the case-type table gives E_ARG even with a bad
  // index, and the part keeps its old target.
  if (!case_type_id_is_valid(target_case)) return E_ARG;
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    part.target = static_cast<uint32_t>(target_case);
    return 0;
  });
}

ZX_EXPORT int zx_case_defn_skip_regexlib_flag_get(zx_session_info_* session, int index, int* skip_regexlib_flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(skip_regexlib_flag));
  // Nothing is cleared beforehand here, so after a failed lookup the host's flag still has its
  // former value.
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    *skip_regexlib_flag = static_cast<int>(part.skip);
    return 0;
  });
}

ZX_EXPORT int zx_case_defn_skip_regexlib_flag_set(zx_session_info_* session, int index, int skip_regexlib_flag) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    // Stored as given and not reduced to 0 or 1: a host that sets 5 reads 5 back, and -1 is held
    // as 4294967295 and comes back as -1.
    part.skip = static_cast<uint32_t>(skip_regexlib_flag);
    return 0;
  });
}

ZX_EXPORT int zx_case_defn_known_patrn_rgx_name_get(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Cleared before the lookup, so a bad index leaves the host an empty name.
  name[0] = 0;
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    return library_name_out(session, lib_kind::regexlib, part.regexlib, name);
  });
}

ZX_EXPORT int zx_case_defn_known_patrn_rgx_name_set(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    // The setter works on internal names, so the host's name is taken into this buffer first. If
    // that fails the call returns before the held library is touched. The setter's own status goes
    // back to the host, including 101 for a regexlib that was loaded already.
    host_name_in<CASE_LIBRARY_NAME_MAX> in;
    if (int rc = in.take(session, name, "library name")) return rc;
    return case_regexlib_set(*session, part, in.c_str());
  });
}

ZX_EXPORT int zx_aaaasq(zx_session_info_* session, int index, char* name, int* options) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(options));
  name[0] = 0;
  *options = 0;
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    scheme* sch = nullptr;
    // The part keeps only the scheme's slot, so the options are read from the loaded scheme's
    // flags. With no scheme (slot -1), or a slot that does not resolve, options stays 0 and the
    // status of this inner lookup is dropped; the name is still handed out below.
    if (part.scheme >= 0 && scheme_get_by_index(session, part.scheme, &sch) == 0)
      *options = static_cast<int>(sch->flags);
    return library_name_out(session, lib_kind::scheme, part.scheme, name);
  });
}

ZX_EXPORT int zx_aaaasr(zx_session_info_* session, int index, const char* name, int options) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return with_part(session, index, [&](defn_record&, case_defn_part& part) {
    host_name_in<CASE_LIBRARY_NAME_MAX> in;
    if (int rc = in.take(session, name, "library name")) return rc;
    // The options are passed on as scheme flags and are not kept in the part. As with the
    // regexlib, a failed load keeps the old scheme, and status 100 tells the host that the scheme
    // was loaded already.
    return case_scheme_set(*session, part, in.c_str(), static_cast<uint32_t>(options));
  });
}

// ---- the result record ----

namespace {

// Record texts are internal: at most 1027 bytes for the two whole-text ones and 1024 for an
// entry's, so none is longer than the limit passed here.
int info_text_out(zx_session_info_* s, const char* text, char* out) {
  return api_text_out(s, text, out, CASE_TEXT_MAX, 1);
}

// The entry at i, or -2001.
int entry_at(zx_case_info& info, int i, const case_info_entry** e) {
  // With 3 entries, 0 to 2 pass, while -1 and 3 give E_INDEX and leave *e as it was.
  if (i < 0 || static_cast<size_t>(i) >= info.entries.size()) return E_INDEX;
  *e = &info.entries[static_cast<size_t>(i)];
  return 0;
}

// The accessors of one entry's text: the session, the text cleared, then the
// entry's text, or its chopped text when that one is empty.
int entry_text_get(zx_session_info_* s, zx_case_info* info, int i, char* text,
                   std::unique_ptr<char[]> case_info_entry::*which) {
  ZX_ENTRY(s, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  // A null record is no error: the host gets an empty text and 0, whatever the index.
  if (!info) return 0;
  const case_info_entry* e = nullptr;
  if (int rc = entry_at(*info, i, &e)) return rc;
  // This reads the first byte through the unique_ptr, so an entry must own all three buffers even
  // when a text is empty. For a word chopped as "smith" that the scheme did not change, the scheme
  // text is empty and the host gets "smith".
  const char* t = (e->*which)[0] ? (e->*which).get() : e->chopped.get();
  return info_text_out(s, t, text);
}

int flag_get(zx_session_info_* s, zx_case_info* info, int* flag, uint32_t zx_case_info::*which) {
  ZX_ENTRY(s, edit_rule::any, ZX_ARG(flag));
  // Without a record the host's flag is not written, and the status is still 0.
  if (info) *flag = static_cast<int>(info->*which);
  return 0;
}

}  // namespace

ZX_EXPORT int zx_case_info_init(zx_case_info** info) {
  if (!info) return E_ARG;
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_case_info;
  // A hit from fault_hit takes the same path as a failed allocation: the host's pointer is null
  // and the status is E_NO_MEMORY.
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_case_info_free(zx_case_info* info) {
  // The kind check depends on kind being the first member of zx_case_info. It has to precede the
  // delete, which would otherwise run this type's destructor on a record of another kind.
  ZX_RECORD_KINDS(info);
  delete info;
  return 0;
}

// Needs no session, since no text is converted. A null record counts 0 words, just as an emptied
// one does.
ZX_EXPORT int zx_case_info_word_count_get(zx_case_info* info, int* count) {
  ZX_RECORD_KINDS(info);
  if (!count) return E_ARG;
  *count = info ? static_cast<int>(info->entries.size()) : 0;
  return 0;
}

ZX_EXPORT int zx_case_info_preprocessed_info_get(zx_session_info_* session, zx_case_info* info, char* text,
                                                 int* matched) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text), ZX_ARG(matched));
  text[0] = 0;
  // Without a record the text is empty and matched keeps the host's value.
  if (!info) return 0;
  *matched = static_cast<int>(info->preprocessing_matched);
  return info_text_out(session, info->preprocessed, text);
}

// Hands out the same text as zx_case_info_preprocessed_info_get, without the flag.
ZX_EXPORT int zx_aaaatu(zx_session_info_* session, zx_case_info* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  return info ? info_text_out(session, info->preprocessed, text) : 0;
}

ZX_EXPORT int zx_case_info_concat_string_get(zx_session_info_* session, zx_case_info* info, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(text));
  text[0] = 0;
  return info ? info_text_out(session, info->joined, text) : 0;
}

ZX_EXPORT int zx_case_info_chop_word_get(zx_session_info_* session, zx_case_info* info, int i, char* text) {
  ZX_RECORD_KINDS_S(session, info);
  // For this member the fallback is the chopped text itself, so an empty one stays empty.
  return entry_text_get(session, info, i, text, &case_info_entry::chopped);
}

ZX_EXPORT int zx_case_info_known_word_scheme_matched_get(zx_session_info_* session, zx_case_info* info, int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  // This is the record's flag for the whole run; the next export reads the member of the same name
  // in a single entry.
  return flag_get(session, info, flag, &zx_case_info::scheme_matched);
}

ZX_EXPORT int zx_case_info_known_word_scheme_word_matched_get(zx_session_info_* session, zx_case_info* info, int i,
                                                              int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  // Tested before the index, so any index gives 0 on a null record and the flag is left alone.
  if (!info) return 0;
  const case_info_entry* e = nullptr;
  if (int rc = entry_at(*info, i, &e)) return rc;
  *flag = static_cast<int>(e->scheme_matched);
  return 0;
}

ZX_EXPORT int zx_case_info_known_word_scheme_word_get(zx_session_info_* session, zx_case_info* info, int i,
                                                      char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return entry_text_get(session, info, i, text, &case_info_entry::scheme);
}

ZX_EXPORT int zx_case_info_known_pattern_regex_matched_get(zx_session_info_* session, zx_case_info* info,
                                                           int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  return flag_get(session, info, flag, &zx_case_info::regex_matched);
}

ZX_EXPORT int zx_case_info_known_pattern_regex_word_get(zx_session_info_* session, zx_case_info* info, int i,
                                                        char* text) {
  ZX_RECORD_KINDS_S(session, info);
  return entry_text_get(session, info, i, text, &case_info_entry::regex);
}

// Hands out an entry's three texts without the fallback of the single getters: an empty standard
// or regexed text means that the scheme or the regexlib did not change the word. For an unchanged
// "smith", value is "smith" and standard is empty.
ZX_EXPORT int zx_case_info_word_info_get(zx_session_info_* session, zx_case_info* info, int i, char* value,
                                         char* standard, char* regexed) {
  ZX_RECORD_KINDS_S(session, info);
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value), ZX_ARG(standard), ZX_ARG(regexed));
  value[0] = standard[0] = regexed[0] = 0;
  if (!info) return 0;
  const case_info_entry* e = nullptr;
  if (int rc = entry_at(*info, i, &e)) return rc;
  // A conversion warning is held here so that the remaining texts are still written, and is
  // returned at the end. A non-zero result from warning_keep ends the call at once, with the later
  // texts still empty from the clearing above.
  int warning = 0;
  if (int rc = warning_keep(info_text_out(session, e->chopped.get(), value), warning)) return rc;
  if (int rc = warning_keep(info_text_out(session, e->scheme.get(), standard), warning)) return rc;
  if (int rc = warning_keep(info_text_out(session, e->regex.get(), regexed), warning)) return rc;
  return warning;
}

ZX_EXPORT int zx_case_info_postprocessed_matched_get(zx_session_info_* session, zx_case_info* info, int* flag) {
  ZX_RECORD_KINDS_S(session, info);
  return flag_get(session, info, flag, &zx_case_info::postprocessing_matched);
}

// Further names of the same functions.
ZX_EXPORT_ALIAS(zx_aaaats, zx_case_info_init)
ZX_EXPORT_ALIAS(zx_aaaatw, zx_case_info_init)
ZX_EXPORT_ALIAS(zx_aaaatt, zx_case_info_free)
ZX_EXPORT_ALIAS(zx_aaaatx, zx_case_info_free)
ZX_EXPORT_ALIAS(zx_aaaaty, zx_aaaatu)
#define ZX_CASE_INFO_ALIAS_DEF_(what, params)                \
  ZX_EXPORT_ALIAS(zx_lcase_info_##what, zx_case_info_##what) \
  ZX_EXPORT_ALIAS(zx_ucase_info_##what, zx_case_info_##what)
ZX_CASE_INFO_ALIASES_(ZX_CASE_INFO_ALIAS_DEF_)
#undef ZX_CASE_INFO_ALIAS_DEF_

// ---- casing ----

namespace {

using casing_fn = int (*)(zx_session_info_*, const defn_record*, const char*, char*, int, int, zx_case_info*);

// What sets one casing direction apart for the shared helpers below, so that each helper is
// written once for all three.
struct casing_export {
  casing_fn run;
  const char* out_name;
  bool clears_first;  // the by-name forms clear the output before the session check
};

// The names of these three objects are also the first argument of ZX_CASING_EXPORTS_, which pastes
// them into export names, so renaming one renames exports. Only upper leaves the output alone when
// a by-name call has no session; lower and proper hand back an empty text.
const casing_export upper{uppercase_run, "up_str", false};
const casing_export lower{lowercase_run, "lo_str", true};
const casing_export proper{propercase_run, "pr_str", true};

// The definition of a name (none for a null or empty one), then the run.
int by_name(const casing_export& x, zx_session_info_* s, const char* name, int flags, const char* in, char* out,
            int max_len, zx_case_info* info) {
  return boundary([&] {
    int warning = 0;
    defn_record* d = nullptr;
    // With a null or empty name d stays null, and the run cases the text without a definition.
    if (!text_is_empty(s, name, 1)) {
      int32_t index = -1;
      // A warning from the lookup is set aside and the run still takes place; a failure ends the
      // call before the output is written here.
      if (int rc = warning_keep(defn_index_get_by_name(s, KIND, name, flags, &index), warning)) return rc;
      if (int rc = defn_record_get(s, KIND, index, &d)) return rc;
    }
    // The definition's validity and its target case are not looked at in this helper; the run
    // answers those with -412 and -313. The lookup's warning is then joined with the run's status.
    return status_join(warning, x.run(s, d, in, out, max_len, 1, info));
  });
}

int with_info(const casing_export& x, zx_session_info_* s, const char* name, const char* in, char* out, int max_len,
              zx_case_info* info) {
  // The with-info exports come here without checking their texts, so out can be null; plain has
  // already ruled that out. The clearing has to stay ahead of the session check for lower and
  // proper to return an empty text with E_NO_SESSION.
  if (x.clears_first && out) out[0] = 0;
  if (!s) return E_NO_SESSION;
  return by_name(x, s, name, NAME_CONVERT, in, out, max_len, info);
}

int plain(const casing_export& x, zx_session_info_* s, const char* name, const char* in, char* out, int max_len) {
  // Both texts go through check_not_null before the return, so a call with two nulls has each of
  // them examined. A null text gives E_ARG even when the session is null too, because with_info
  // tests the session later.
  if (!in || !out) {
    check_not_null(s, ZX_UNIT, __LINE__, "in_str", in);
    check_not_null(s, ZX_UNIT, __LINE__, x.out_name, out);
    return E_ARG;
  }
  return with_info(x, s, name, in, out, max_len, nullptr);
}

int nonsurfaced(const casing_export& x, zx_session_info_* s, const char* name, const char* in, char* out,
                int max_len, zx_case_info* info) {
  // The output argument is built by hand so that it carries the export's own parameter name, such
  // as up_str, and not the name it has in this helper.
  ZX_ENTRY(s, edit_rule::any, ZX_ARG(in), required_arg{x.out_name, out});
  // Goes to by_name directly, bypassing with_info, so clears_first plays no part in the
  // nonsurfaced forms.
  return by_name(x, s, name, ANY_NAME, in, out, max_len, info);
}

int by_index(const casing_export& x, zx_session_info_* s, int index, const char* in, char* out, int max_len) {
  if (!in || !out) {
    check_not_null(s, ZX_UNIT, __LINE__, "in_str", in);
    check_not_null(s, ZX_UNIT, __LINE__, x.out_name, out);
    return E_ARG;
  }
  // Unlike the by-name forms, no direction clears its output before this check.
  if (!s) return E_NO_SESSION;
  return boundary([&] {
    defn_record* d = nullptr;
    // Index -1 asks for casing without a definition, as an empty name does in by_name. Every other
    // value, negative ones included, goes to the lookup, and its failure ends the call.
    if (index != -1)
      if (int rc = defn_record_get(s, KIND, index, &d)) return rc;
    return x.run(s, d, in, out, max_len, 1, nullptr);
  });
}

}  // namespace

// Makes the five exports of one direction. mode serves twice, as part of the export names and as
// the casing_export object handed to the helpers; out is just the parameter's name, and
// by_name_info is the full name of the export that takes a record. The forms with a record check
// its kind before anything else.
#define ZX_CASING_EXPORTS_(mode, out, by_name_info)                                                                 \
  ZX_EXPORT int zx_##mode##case(zx_session_info_* session, const char* name, const char* in_str, char* out,         \
                                int max_len) {                                                                      \
    return plain(mode, session, name, in_str, out, max_len);                                                        \
  }                                                                                                                 \
  ZX_EXPORT int by_name_info(zx_session_info_* session, const char* name, const char* in_str, char* out, int max_len, \
                             zx_case_info* info) {                                                                \
    ZX_RECORD_KINDS_S(session, info);                                                                               \
    return with_info(mode, session, name, in_str, out, max_len, info);                                              \
  }                                                                                                                 \
  ZX_EXPORT int zx_##mode##case_nonsurfaced(zx_session_info_* session, const char* name, const char* in_str,        \
                                            char* out, int max_len) {                                               \
    return nonsurfaced(mode, session, name, in_str, out, max_len, nullptr);                                         \
  }                                                                                                                 \
  ZX_EXPORT int zx_##mode##case_with_info_nonsurfaced(zx_session_info_* session, const char* name,                  \
                                                      const char* in_str, char* out, int max_len,                   \
                                                      zx_case_info* info) {                                         \
    ZX_RECORD_KINDS_S(session, info);                                                                               \
    return nonsurfaced(mode, session, name, in_str, out, max_len, info);                                            \
  }                                                                                                                 \
  ZX_EXPORT int zx_##mode##case_by_index(zx_session_info_* session, int index, const char* in_str, char* out,       \
                                         int max_len) {                                                             \
    return by_index(mode, session, index, in_str, out, max_len);                                                    \
  }

// This line yields zx_uppercase, zx_aaaatv, zx_uppercase_nonsurfaced,
// zx_uppercase_with_info_nonsurfaced and zx_uppercase_by_index. The second argument repeats the
// object's out_name, so keep the two alike: null checks name the parameter by out_name.
ZX_CASING_EXPORTS_(upper, up_str, zx_aaaatv)
ZX_CASING_EXPORTS_(lower, lo_str, zx_aaaatz)
ZX_CASING_EXPORTS_(proper, pr_str, zx_aaaauf)
#undef ZX_CASING_EXPORTS_
