// The zx_match_defn_* exports: the definition functions every kind has,
// forwarded to the generic definition layer as rows of the shared forwarding
// mechanism (defn_forward.h), and the
// match part's own (preprocessing schemes, noise vocabularies, phonetics
// libraries, windows, the code size, the embedded parse definition, write).
#include <cstring>
#include <initializer_list>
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
#include "engine/defn/locl_load.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/locl.h"
#include "engine/run/match/match_defn.h"

using namespace zx;

// ---- forwards to the generic definition layer ----------------------------------
// Bare: only the generic operation's own checks apply.  The count by locale
// is generated for every kind with the kinds list (defn_api.cpp).

ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_count_get, count_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_name_get_by_index, name_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_index_get_by_name, index_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaeo, add, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaapa, copy, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaapk, unload, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaer, name_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaes, valid_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaou, valid_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaawo, valid_info_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaawp, valid_info_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaapg, editable_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_datatype_index_get, datatype_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaew, datatype_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaex, parse_defn_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaey, parse_defn_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_parse_defn_name_get, parse_defn_name_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_parsed_input_flag_get, parsed_input_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaet, parsed_input_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_comments_get, comments_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_comments_set, comments_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_layouts_get, layouts_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_layouts_set, layouts_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaqi, token_count_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaqc, token_names_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaqj, token_name_get, bare)
ZX_EXPORT_ALIAS(zx_aaaaem, zx_aaaaqj)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_token_key_get_by_name, token_key_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafb, token_append, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaaff, token_name_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafc, token_delete, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_automatic_uppercasing_get, token_auto_upper_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_automatic_uppercasing_set, token_auto_upper_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafk, token_regexlib_count_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafm, token_regexlib_add, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_token_regexlib_set, token_regexlib_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafn, token_regexlib_clear, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafs, token_scheme_count_get, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafu, token_scheme_add, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_token_stdz_scheme_info_set, token_scheme_set, bare)
ZX_DEFN_FORWARD(DK_MATCH, zx_aaaafv, token_scheme_clear, bare)

// ---- the match part's own exports ----------------------------------------------

namespace {

// The kind handed to the generic definition functions, which serve other kinds too.
constexpr uint32_t KIND = DK_MATCH;


// The definition and its part at index of the current locale; an emptied
// record has no part (-2001).
int part_get(zx_session_info_* s, int index, defn_record** r, match_defn_part** p) {
  *p = nullptr;
  // Any nonzero status ends the lookup, so r may be followed only after this line.
  if (int rc = defn_record_get(s, KIND, index, r)) return rc;
  *p = match_defn_part_of(**r);
  return *p ? 0 : E_INDEX;
}

// Token t of the definition at index with its part.
int token_part_get(zx_session_info_* s, int index, int t, defn_record** r, defn_token** token,
                   match_token_part** tp) {
  *tp = nullptr;
  // The token is looked up before the record, so an error about the token's position or the
  // definition's index comes from this call first.
  if (int rc = defn_token_get(s, KIND, index, t, token)) return rc;
  if (int rc = defn_record_get(s, KIND, index, r)) return rc;
  *tp = match_token_part_of(**token);
  return *tp ? 0 : E_INDEX;
}

// The sign is tested before the cast, since -1 as size_t would be a huge number. With a count of 3
// the positions 0, 1 and 2 pass; with a count of 0 none does.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// Runs op on the definition and its match part, both found inside boundary. op receives references
// and needs no null test, because a failed lookup or a missing part returns before it is called.
// op's own status becomes the result of the export.
template <class Op>
int with_part(zx_session_info_* s, int index, Op&& op) {
  return boundary([&] {
    defn_record* r = nullptr;
    match_defn_part* p = nullptr;
    if (int rc = part_get(s, index, &r, &p)) return rc;
    return op(*r, *p);
  });
}

// The token counterpart of with_part: op runs only when the record, the token and the token's
// match part were all found. The record is passed along because some operations need more than the
// token, such as the kind for a report or the whole definition for its code length.
template <class Op>
int with_token(zx_session_info_* s, int index, int t, Op&& op) {
  return boundary([&] {
    defn_record* r = nullptr;
    defn_token* token = nullptr;
    match_token_part* tp = nullptr;
    if (int rc = token_part_get(s, index, t, &r, &token, &tp)) return rc;
    return op(*r, *token, *tp);
  });
}

// ---- noise vocabularies and phonetics libraries: one list, two rows ----

int list_count_get(zx_session_info_* s, int index, int t, int* count, const match_lib_list& list) {
  // The pointer test must come before the zero is written. After that, a failed lookup leaves the
  // caller with a count of 0.
  if (int rc = check_session_and_pointers(s, {count})) return rc;
  *count = 0;
  return with_token(s, index, t, [&](defn_record&, defn_token&, match_token_part& tp) {
    *count = static_cast<int>((tp.*list.entries).size());
    return 0;
  });
}

// An entry holding no library gives an empty name and the range 100, 0.
int list_entry_get(zx_session_info_* s, int index, int t, int k, char* name, int* high, int* low,
                   const match_lib_list& list) {
  // The defaults below are written once the pointers are known to be usable, and before the
  // lookup, so a bad index or token leaves the caller with them as well.
  if (int rc = check_session_and_pointers(s, {name, high, low})) return rc;
  name[0] = '\0';
  *high = 100;
  *low = 0;
  return with_token(s, index, t, [&](defn_record&, defn_token&, match_token_part& tp) {
    const std::vector<match_lib_entry>& entries = tp.*list.entries;
    // A position outside the list is an error, while an entry whose library is not loaded gives
    // status 0 with the defaults.
    if (!in_range(k, entries.size())) return E_INDEX;
    const match_lib_entry& e = entries[static_cast<size_t>(k)];
    // The name such an entry keeps for writing back to a file is not handed out here.
    if (e.index < 0) return 0;
    *high = static_cast<int>(e.range.high);
    *low = static_cast<int>(e.range.low);
    return api_text_out(s, e.name.c_str(), name, MATCH_LIB_NAME_MAX, 1);
  });
}

// Loads a library named by a host for token t: 0 or the conversion's warning
// and the entry, or the failure (reported for the kinds that say so).
int list_load(zx_session_info_& s, const defn_record& r, const defn_token& t, const match_lib_list& list,
              const std::string& internal, int32_t* index) {
  // Callers test this status only for failure; on success they return the status of the name
  // conversion instead.
  int rc = library_load(s, list.kind, internal.c_str(), 0, MATCH_LIB_NAME_MAX, index);
  // The row decides whether a failure is reported: vocabularies are, phonetics libraries are not.
  // The status goes back either way.
  if (rc < 0 && list.report_edit_load)
    ZX_REPORT(&s, rc, list.load_message, internal.c_str(), t.name.c_str(), defn_type_name(r.kind));
  return rc;
}

// Appends one library to the token's list. The entry is built as a local and joins the list only
// after its library has loaded, so a bad name or a failed load leaves the list's contents as they
// were.
int list_add(zx_session_info_* s, int index, int t, const char* lib, unsigned high, unsigned low,
             const match_lib_list& list) {
  if (int rc = check_session_and_pointers(s, {lib})) return rc;
  return with_token(s, index, t, [&](defn_record& r, defn_token& token, match_token_part& tp) {
    std::string internal;
    // conv is kept to the end: a positive value is a warning about the name, and the caller should
    // still get it when the add succeeds.
    const int conv = defn_library_name_in(s, lib, internal, MATCH_LIB_NAME_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    std::vector<match_lib_entry>& entries = tp.*list.entries;
    entries.reserve(entries.size() + 1);  // before the load: nothing to give back when it throws
    match_lib_entry e;
    // Copied and not moved, because the load and its report still read internal.
    e.name = internal;
    // The arguments arrive high first, but the range takes low first: high 95 and low 60 become
    // {60, 95}.
    e.range = sens_range{low, high};
    if (int rc = list_load(*s, r, token, list, internal, &e.index); rc < 0) return rc;
    // The room was reserved above, so this cannot throw and lose track of the use the load has
    // just taken.
    entries.push_back(std::move(e));
    return conv;
  });
}

// The new library is loaded before the old one's use goes back; a failed
// load leaves the entry as it was.  The range is set in either case of
// success, also when the name is the entry's own.
int list_set(zx_session_info_* s, int index, int t, int k, const char* lib, unsigned high, unsigned low,
             const match_lib_list& list) {
  if (int rc = check_session_and_pointers(s, {lib})) return rc;
  return with_token(s, index, t, [&](defn_record& r, defn_token& token, match_token_part& tp) {
    std::vector<match_lib_entry>& entries = tp.*list.entries;
    // The position is checked before the name is converted or anything is loaded, so a wrong k
    // costs no library use.
    if (!in_range(k, entries.size())) return E_INDEX;
    std::string internal;
    const int conv = defn_library_name_in(s, lib, internal, MATCH_LIB_NAME_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    // The reference stays good to the end, as nothing below resizes the list.
    match_lib_entry& e = entries[static_cast<size_t>(k)];
    // An entry without a library is tried again even under its old name, which lets a host repair
    // it once the library can be loaded. A loaded entry under the same name skips the load and
    // gets only the new range.
    if (e.index < 0 || e.name != internal) {
      std::string name = internal;  // before the load: nothing to give back when it throws
      int32_t fresh = -1;
      // The index lands in a local, so the entry still holds its old library when the load fails.
      if (int rc = list_load(*s, r, token, list, internal, &fresh); rc < 0) return rc;
      // Giving the old use back only now means a library reached by both names keeps at least one
      // use throughout.
      library_use_release(*s, list.kind, e.index);
      e.index = fresh;
      // The swap cannot throw, so index and name change together.
      e.name.swap(name);
    }
    e.range = sens_range{low, high};
    return conv;
  });
}

int list_clear(zx_session_info_* s, int index, int t, const match_lib_list& list) {
  // There are no result pointers to test, so the list is empty and only the session is checked.
  if (int rc = check_session_and_pointers(s, {})) return rc;
  return with_token(s, index, t, [&](defn_record&, defn_token&, match_token_part& tp) {
    std::vector<match_lib_entry>& entries = tp.*list.entries;
    // The uses must go back before the entries are cleared, because the entries hold the indexes
    // needed to release them.
    for (const match_lib_entry& e : entries) library_use_release(*s, list.kind, e.index);
    entries.clear();
    entries.shrink_to_fit();
    return 0;
  });
}

// The embedded parse definition of the match definition at index, as an
// index seen from the match definition's owning locale.
int embedded_parse_get(zx_session_info_* s, int index, int32_t* code, int32_t* parse_defn) {
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
  // -1 marks a definition without an embedded parse definition. The results are written only past
  // this point, so callers must not read them after a nonzero status.
  if (r->parse_defn == -1) return E_PARSE_DEFN_NAME;
  *code = r->locale_code;
  *parse_defn = r->parse_defn;
  return 0;
}

}  // namespace

// ---- preprocessing schemes ----

ZX_EXPORT int zx_aaaaez(zx_session_info_* session, int index, int* count) {
  // The pointer is tested on its own, ahead of the session, so the count is already 0 when the
  // session turns out to be unusable.
  if (!count) return E_ARG;
  *count = 0;
  if (int rc = check_session(session)) return rc;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    *count = static_cast<int>(p.preproc.size());
    return 0;
  });
}

ZX_EXPORT int zx_aaaadr(zx_session_info_* session, int index, int k, char* name, unsigned* flags) {
  // Pointers first, then the empty results, then the lookup: a failure after this line leaves an
  // empty name and flags of 0.
  if (int rc = check_session_and_pointers(session, {name, flags})) return rc;
  name[0] = '\0';
  *flags = 0;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    if (!in_range(k, p.preproc.size())) return E_INDEX;
    const match_scheme_entry& e = p.preproc[static_cast<size_t>(k)];
    *flags = match_preproc_flags(*session, e);
    // The name is returned even when the scheme is not loaded, unlike list_entry_get, which leaves
    // it empty in that case.
    return api_text_out(session, e.name.c_str(), name, MATCH_LIB_NAME_MAX, 1);
  });
}

// Replaces the scheme of an existing entry. The new scheme is loaded before the old one's use goes
// back, so a failure at any step leaves the entry holding what it held.
ZX_EXPORT int zx_match_defn_scheme_info_set(zx_session_info_* session, int index, int k, const char* name,
                                            unsigned flags) {
  if (int rc = check_session_and_pointers(session, {name})) return rc;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    if (!in_range(k, p.preproc.size())) return E_INDEX;
    std::string internal;
    const int conv = defn_library_name_in(session, name, internal, MATCH_LIB_NAME_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    // An entry with index -1 does not stop here: giving it the same name again retries the load.
    match_scheme_entry& e = p.preproc[static_cast<size_t>(k)];
    // The same name changes nothing, not even the flags.
    if (e.index >= 0 && e.name == internal) return conv;
    // Copied before the load, because the copy may throw and at this point there is no new use to
    // give back.
    std::string fresh_name = internal;
    int32_t fresh = -1;
    const int rc = match_preproc_load(*session, internal.c_str(), flags, &fresh);
    if (rc < 0) return rc;
    // From here on nothing can fail, so the old use is released and the three fields change as one
    // step.
    library_use_release(*session, lib_kind::scheme, e.index);
    e.index = fresh;
    e.name.swap(fresh_name);
    // The full word is kept, although match_preproc_load passes only two of its bits to the
    // loader.
    e.flags = flags;
    // The load's status counts too, since it can be 100 for a scheme that was loaded already;
    // list_set returns only the conversion's.
    return status_join(conv, rc);
  });
}

ZX_EXPORT int zx_aaaadt(zx_session_info_* session, int index, const char* name, unsigned flags) {
  if (int rc = check_session_and_pointers(session, {name})) return rc;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    std::string internal;
    const int conv = defn_library_name_in(session, name, internal, MATCH_LIB_NAME_MAX, NAME_CONVERT);
    if (conv < 0) return conv;
    // Growing the list may throw, so it is done while no use is held yet. The push after the load
    // then needs no memory.
    p.preproc.reserve(p.preproc.size() + 1);
    match_scheme_entry e;
    e.name = internal;
    e.flags = flags;
    // On failure the entry is a local that goes away, and the list still holds just what it did
    // before.
    const int rc = match_preproc_load(*session, internal.c_str(), flags, &e.index);
    if (rc < 0) return rc;
    p.preproc.push_back(std::move(e));
    return status_join(conv, rc);
  });
}

ZX_EXPORT int zx_aaaads(zx_session_info_* session, int index) {
  if (int rc = check_session_and_pointers(session, {})) return rc;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    // Each entry's use is given back while its index is still at hand. The code length is left
    // alone, since it comes from the tokens' windows and not from these schemes.
    for (const match_scheme_entry& e : p.preproc) library_use_release(*session, lib_kind::scheme, e.index);
    p.preproc.clear();
    p.preproc.shrink_to_fit();
    return 0;
  });
}

// ---- the token's common lists, read with their match ranges and stop flags ----

ZX_EXPORT int zx_aaaafl(zx_session_info_* session, int index, int t, int k, char* name, int* high, int* low) {
  if (int rc = check_session_and_pointers(session, {name, high, low})) return rc;
  *high = 100;
  *low = 0;
  return boundary([&] {
    // This call also vouches for k: the range is read by the same position below without another
    // test, so the failure return must stay between the two.
    const int rc = defn_token_regexlib_name_get(session, KIND, index, t, k, NAME_CONVERT, name);
    if (rc < 0) return rc;
    defn_token* token = nullptr;
    // A separate name for this status keeps rc, which may carry a warning from the name
    // conversion, for the final return.
    if (int trc = defn_token_get(session, KIND, index, t, &token)) return trc;
    *high = static_cast<int>(token->regexlib_ranges[static_cast<size_t>(k)].high);
    *low = static_cast<int>(token->regexlib_ranges[static_cast<size_t>(k)].low);
    return rc;
  });
}

ZX_EXPORT int zx_aaaaft(zx_session_info_* session, int index, int t, int k, char* name, unsigned* flags, int* stop,
                        int* high, int* low) {
  if (int rc = check_session_and_pointers(session, {name, flags, stop, high, low})) return rc;
  *stop = 0;
  *high = 100;
  *low = 0;
  return boundary([&] {
    // The generic call fills both the name and the scheme's flags, and its success is what makes k
    // usable as a position below.
    int rc = defn_token_scheme_info_get(session, KIND, index, t, k, NAME_CONVERT, name, flags);
    if (rc < 0) return rc;
    defn_token* token = nullptr;
    // The stop flag and the range are not part of the generic result, so they are read from the
    // token itself, at the same position k.
    if (int trc = defn_token_get(session, KIND, index, t, &token)) return trc;
    *stop = static_cast<int>(match_scheme_stop(*token, static_cast<size_t>(k)));
    *high = static_cast<int>(token->scheme_ranges[static_cast<size_t>(k)].high);
    *low = static_cast<int>(token->scheme_ranges[static_cast<size_t>(k)].low);
    return rc;
  });
}

// ---- noise vocabularies ----

ZX_EXPORT int zx_aaaafo(zx_session_info_* session, int index, int t, int* count) {
  return list_count_get(session, index, t, count, match_noise_list);
}
ZX_EXPORT int zx_aaaafp(zx_session_info_* session, int index, int t, int k, char* name, int* high, int* low) {
  return list_entry_get(session, index, t, k, name, high, low, match_noise_list);
}
// The five noise exports differ from the phonetics ones only in the row they pass, so a change to
// the shared list functions reaches both groups. high comes before low in the arguments.
ZX_EXPORT int zx_match_defn_token_noise_vocab_info_set(zx_session_info_* session, int index, int t, int k,
                                                       const char* name, unsigned high, unsigned low) {
  return list_set(session, index, t, k, name, high, low, match_noise_list);
}
ZX_EXPORT int zx_aaaafq(zx_session_info_* session, int index, int t, const char* name, unsigned high, unsigned low) {
  return list_add(session, index, t, name, high, low, match_noise_list);
}
ZX_EXPORT int zx_aaaafr(zx_session_info_* session, int index, int t) {
  return list_clear(session, index, t, match_noise_list);
}

// ---- phonetics libraries ----

ZX_EXPORT int zx_aaaafw(zx_session_info_* session, int index, int t, int* count) {
  return list_count_get(session, index, t, count, match_phonetics_list);
}
ZX_EXPORT int zx_aaaafx(zx_session_info_* session, int index, int t, int k, char* name, int* high, int* low) {
  return list_entry_get(session, index, t, k, name, high, low, match_phonetics_list);
}
// Works as the noise setter does, except that this row has a failed load returned without a
// report.
ZX_EXPORT int zx_match_defn_token_sonvex_lib_info_set(zx_session_info_* session, int index, int t, int k,
                                                      const char* name, unsigned high, unsigned low) {
  return list_set(session, index, t, k, name, high, low, match_phonetics_list);
}
ZX_EXPORT int zx_aaaafy(zx_session_info_* session, int index, int t, const char* name, unsigned high, unsigned low) {
  return list_add(session, index, t, name, high, low, match_phonetics_list);
}
// Clears the phonetics list only; the token's noise vocabularies and windows stay.
ZX_EXPORT int zx_aaaafz(zx_session_info_* session, int index, int t) {
  return list_clear(session, index, t, match_phonetics_list);
}

// ---- windows and the code size ----

ZX_EXPORT int zx_aaaaga(zx_session_info_* session, int index, int t, int level, unsigned* sensitivity, int* start,
                        int* end) {
  // A sensitivity of 0 is none of the ten level values, so a caller can tell an untouched result
  // from a real level.
  if (int rc = check_session_and_pointers(session, {sensitivity, start, end})) return rc;
  *sensitivity = 0;
  *start = *end = 0;
  return with_token(session, index, t, [&](defn_record&, defn_token&, match_token_part& tp) {
    // level is a position and not a sensitivity: 0 stands for 95, 2 for 85 and 9 for 50, while
    // passing 95 itself is refused.
    if (!in_range(level, MATCH_LEVELS)) return E_INDEX;
    *sensitivity = match_level_values[level];
    *start = tp.windows[level].start;
    *end = tp.windows[level].end;
    return 0;
  });
}

// Windows are checked as files are: a window past 1024 would ask the run for
// a code of that length.
ZX_EXPORT int zx_aaaagb(zx_session_info_* session, int index, int t, int level, int start, int end) {
  if (int rc = check_session_and_pointers(session, {})) return rc;
  return with_token(session, index, t, [&](defn_record& r, defn_token& token, match_token_part& tp) {
    if (!in_range(level, MATCH_LEVELS)) return E_INDEX;
    // 0, 0 is accepted and unsets the window; 1, 1024 is the widest one allowed. 5, 3 is refused
    // because it ends before it starts, and 1, 1025 because it passes the maximum.
    if (!(0 <= start && start <= end && end <= MATCH_WINDOW_MAX)) {
      ZX_REPORT(session, E_ARG, MSG_MATCH_WINDOW, token.name.c_str(), start, end);
      return E_ARG;
    }
    // Stored before the length is computed, because the computation reads the windows back from
    // the tokens.
    tp.windows[level] = match_window{start, end};
    // The stored length has to follow every window change, as the size export relies on it. If the
    // only window end above 15 goes from 30 to 12, the length falls from 30 back to 15.
    if (match_defn_part* p = match_defn_part_of(r)) p->code_length = match_code_length_compute(r);
    return 0;
  });
}

// The bytes a code of this definition needs: four per code point, and the
// session encoding's terminator.
ZX_EXPORT int zx_match_defn_matchcode_length_get(zx_session_info_* session, int index, unsigned* size) {
  // As with the scheme count, the size is set to 0 before the session is checked.
  if (!size) return E_ARG;
  *size = 0;
  if (int rc = check_session(session)) return rc;
  return with_part(session, index, [&](defn_record&, match_defn_part& p) {
    int terminator = 1;
    // The terminator's width depends on the session's encoding, so the same definition may need a
    // different size in another session.
    if (int rc = encoding_char_size_min(*session, session->encoding, &terminator)) return rc;
    // A length of 15 with a one-byte terminator gives 15 * 4 + 1 = 61 bytes; with a two-byte
    // terminator it gives 62.
    const size_t bytes = static_cast<size_t>(p.code_length) * 4 + static_cast<size_t>(terminator);
    *size = static_cast<unsigned>(bytes);
    return 0;
  });
}

// ---- the embedded parse definition, seen from the owning locale ----

ZX_EXPORT int zx_match_defn_parse_defn_surfaced_get(zx_session_info_* session, int index, int* surfaced) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(surfaced));
  *surfaced = 0;
  return boundary([&] {
    int32_t code = -1, parse_defn = -1;
    // The shared lookup answers with the general parse definition status; this export has its own
    // status for a match definition without one, and passes other failures through.
    if (int rc = embedded_parse_get(session, index, &code, &parse_defn))
      return rc == E_PARSE_DEFN_NAME ? E_MATCH_NO_PARSE_DEFN : rc;
    int32_t slot = -1;
    // The record keeps a locale code, but the session's current locale is a slot, so the code is
    // turned into a slot first.
    if (int rc = locale_record_index_by_code(session, code, &slot)) return rc;
    // The owning locale is current for the lookup only, whatever way it ends.
    struct restore {
      zx_session_info_& s;
      int32_t saved;
      // Being a destructor, this also runs on the early return below and when the lookup throws,
      // so the session does not stay on the other locale.
      ~restore() { s.current_locale = saved; }
    } restore_current{*session, session->current_locale};
    // The switch must come after embedded_parse_get, which reads index in the caller's locale, and
    // after the old slot was saved. The parse definition's index counts only in the owning locale.
    session->current_locale = slot;
    uint32_t flag = 0;
    // The flag goes through a local, so surfaced keeps its 0 when the lookup fails.
    if (int rc = defn_surfaced_get(session, DK_PARSE, parse_defn, &flag)) return rc;
    *surfaced = static_cast<int>(flag);
    return 0;
  });
}

// One row makes the three token exports of the embedded parse definition: the count, the name and
// the key by name.
ZX_DEFN_FORWARD_PARSE_TOKENS(DK_MATCH, 0, zx_match_defn_parse_defn_token_count_get, zx_match_defn_parse_defn_token_name_get,
                             zx_match_defn_parse_defn_token_key_get_by_name)

// ---- writing ----

ZX_DEFN_FORWARD(DK_MATCH, zx_match_defn_write, write, needed)
