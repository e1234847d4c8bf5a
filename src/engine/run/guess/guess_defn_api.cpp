// The zx_guess_defn_* exports and their opaque-named member: the operations
// every kind has (rows forwarding to the generic definition layer with kind
// 9) and the locale-guess part's own.
//
// "Touch" raises an old-format definition to version 8, so that an edited
// definition is written in the new form; "clear" clears the compiled flag.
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
#include "engine/run/guess/guess_defn.h"
#include "engine/run/parse/pars.h"

using namespace zx;

namespace {

// The kind handed to the forwarding rows and to with_part, so an index given to these exports is
// looked up among the locale-guess definitions.
constexpr uint32_t KIND = DK_GUESS;
constexpr size_t NAME_OUT_MAX = 4096;
constexpr size_t NAME_IN_MAX = 4096;
// Longest regexlib text taken in. Adding a known-word vocabulary uses this limit too, while
// renaming one uses NAME_IN_MAX.
constexpr size_t REGEXLIB_IN_MAX = 16384;
// Applies when a pattern is added. Replacing a pattern or swapping its grammar takes names up to
// NAME_IN_MAX.
constexpr size_t GRAMMAR_IN_MAX = 1024;
constexpr size_t GRAMMAR_OUT_MAX = 1028;

// Bits of what a setter does after a successful edit.
enum effect : unsigned { NONE = 0, CLEAR = 1, TOUCH = 2, BOTH = CLEAR | TOUCH };

// Around a forwarded generic edit.
template <unsigned Effect>
class guess_edit {
 public:
  // Looks the record up before the edit's status is known and keeps a bare pointer to it. The
  // guard therefore suits edits that leave the record where it is, not ones that could move or
  // remove it.
  guess_edit(zx_session_info_* s, uint32_t kind, int index) noexcept {
    // A quiet look: the generic operation reports a missing definition.
    const uint64_t mark = errors_mark(*s);
    // A failed lookup leaves r_ null, and operator() then hands the edit's status through without
    // touching a part.
    if (defn_record_get(s, kind, index, &r_) != 0) r_ = nullptr;
    // Drops the messages added since the mark, so a missing definition is not reported twice, once
    // here and once by the generic operation.
    errors_drop_since(*s, mark);
  }
  // Takes the status of the forwarded edit and returns it unchanged. The part is fetched here,
  // after the edit, and a record without a locale-guess part is left alone.
  int operator()(int rc) noexcept {
    guess_defn_part* p = r_ ? guess_part(*r_) : nullptr;
    // Zero and positive statuses both count as success: an edit that went through with a warning
    // still clears or touches. A negative status leaves the version and the compiled flag as they
    // were.
    if (p && rc >= 0) {
      if (Effect & CLEAR) p->compiled = 0;
      if (Effect & TOUCH) guess_touch(*p);
    }
    return rc;
  }

 private:
  defn_record* r_ = nullptr;
};
using guess_both = guess_edit<BOTH>;
using guess_touched = guess_edit<TOUCH>;
using guess_cleared = guess_edit<CLEAR>;

// Runs op(record, part) on definition index of the current locale with the
// effect after a successful op.
template <class Op>
int with_part(zx_session_info_* s, int index, unsigned e, Op&& op) {
  // The common path of the part's own getters and setters: find the record, fetch its part, run
  // op, then apply the effect. op runs inside boundary, so an exception thrown in it, such as one
  // rethrown after a failed push_back, ends there and does not reach the exported function.
  return boundary([&] {
    defn_record* r = nullptr;
    // A non-zero lookup status goes straight out, so op can rely on a valid record and part.
    if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
    guess_defn_part* p = guess_part(*r);
    if (!p) return E_INDEX;
    const int rc = op(*r, *p);
    // The effect follows success, not change: setting a value to what it already was still clears
    // the flag or raises the version. With BOTH on a version 0 definition, a status of 0 or a
    // positive warning ends with version 8 and compiled 0, and a negative one ends with neither.
    if (rc >= 0) {
      if (e & CLEAR) p->compiled = 0;
      if (e & TOUCH) guess_touch(*p);
    }
    return rc;
  });
}

// Guards the cast of a caller's int to size_t. With three entries 0 to 2 pass while -1 and 3 fail,
// and an empty list refuses whatever index is given. Callers index the list after this test, not
// before.
template <class T>
bool in_range(int i, const std::vector<T>& list) {
  return i >= 0 && static_cast<size_t>(i) < list.size();
}

// A library name out; a 9002 warning is passed up, other positives dropped.
int library_out(zx_session_info_* s, lib_kind kind, int32_t index, char* out) {
  // Kept apart from the helper's own status: a non-zero status ends the call at once, while a
  // warning travels in this variable and becomes the result once the text is out.
  int warning = 0;
  if (int rc = api_text_out_kept(s, library_name(*s, kind, index), out, NAME_OUT_MAX, warning)) return rc;
  return warning;
}

// Owns the converted texts of a pattern. guess_pattern_args carries bare char pointers into these
// strings, so the object must outlive the call that takes the args and must not be changed in
// between.
struct pattern_texts {
  std::string grammar, root, sought;
};

// Converts the three texts before anything in the definition is edited, so a bad text leaves the
// pattern list as it was. The grammar's limit is a parameter because the callers differ: 1024 when
// adding, 4096 when replacing.
int pattern_texts_in(zx_session_info_* s, const char* grammar, const char* root, const char* sought,
                     size_t grammar_max, pattern_texts& t, int& warning) {
  if (int rc = api_text_in_kept(s, root, GUESS_CATEGORY_MAX, t.root, warning)) return rc;
  if (int rc = api_text_in_kept(s, sought, GUESS_CATEGORY_MAX, t.sought, warning)) return rc;
  // The grammar is not among the ZX_ARG arguments of the exports that call this, so a null pointer
  // can arrive here and is read as an empty name.
  return api_name_in(s, grammar ? grammar : "", grammar_max, 1, "library name", t.grammar);
}

// Runs op on the optimisation parameters of pattern i, with the definition lookup and the effect
// left to with_part. A pattern index out of range returns before op runs.
template <class Op>
int with_opt(zx_session_info_* s, int index, int i, unsigned e, Op&& op) {
  return with_part(s, index, e, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    return op(p.patterns[static_cast<size_t>(i)].opt);
  });
}

// Shared by the three numeric setters, which differ in the member pointer and the check they pass.
// Clearing the compiled flag makes the next run compile again with the new value; the version is
// not raised.
int opt_value_set(zx_session_info_* s, int index, int i, int32_t opt_params::*field, int32_t value,
                  int (*check)(zx_session_info_*, int32_t)) {
  // Tested before the definition is looked up, so with a bad value and a bad index together the
  // caller gets the status for the value.
  if (int rc = check(s, value)) return rc;
  return with_opt(s, index, i, CLEAR, [&](opt_params& o) {
    // Giving one value also switches the pattern's own parameters on. The field is written after
    // this call, so whatever switching does to the parameters, the caller's value is the one that
    // stays.
    opt_params_override_set(*s, o, 1);
    o.*field = value;
    return 0;
  });
}

// Reports the effective value worked out from the session and the pattern, not the bare field, so
// the result can differ from what is stored in the pattern.
int opt_value_get(zx_session_info_* s, int index, int i,
                  int32_t (*effective)(const zx_session_info_&, const opt_params&), int* out) {
  return with_opt(s, index, i, NONE, [&](opt_params& o) {
    *out = effective(*s, o);
    return 0;
  });
}

}  // namespace

// ---- the operations every kind has ------------------------------------------------

ZX_DEFN_FORWARD(KIND, zx_guess_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_name_set, name_set, needed)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_comments_set, comments_set, needed)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_layouts_set, layouts_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaavf, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_valid_set, valid_set, needed)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_valid_flag_info_get, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_valid_flag_info_set, valid_info_set, needed)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_datatype_index_set, datatype_set, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_editable_flag_get, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_copy, copy, needed)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_unload, unload, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_chopper_name_get, chopper_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_chopper_name_set, chopper_set, needed, guess_both)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_norm_rgx_name_get, norm_first_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_norm_rgx_count_get, norm_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_norm_rgx_name_get_by_index, norm_name_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_norm_rgx_name_set, norm_only_set, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_norm_rgx_name_set_by_index, norm_name_set, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_norm_rgx_add, norm_add, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_norm_rgx_delete_all, norm_clear, needed, guess_cleared)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_parse_vocab_count_get, vocab_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_parse_vocab_info_get, vocab_info_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_parse_vocab_info_set, vocab_info_set, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_parse_vocab_add, vocab_add, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_parse_vocab_delete_all, vocab_clear, needed, guess_both)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_default_category_count_get, default_cat_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_default_category_info_get, default_cat_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_default_category_info_set, default_cat_set, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_default_category_add, default_cat_add, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_default_category_delete, default_cat_delete, needed, guess_both)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_default_categories_delete_all, default_cat_clear, needed, guess_both)
ZX_DEFN_FORWARD(KIND, zx_guess_defn_automatic_uppercasing_get, auto_upper_get, any)
ZX_DEFN_FORWARD_GUARDED(KIND, zx_guess_defn_automatic_uppercasing_set, auto_upper_set, any, guess_cleared)

ZX_EXPORT int zx_guess_defn_add(zx_session_info_* session, const char* name, int* index) {
  // A new part starts at version 0, which stands for a definition read from the old container.
  // Creation therefore has to set version 8, or the new definition would be taken for an old one
  // and written in that form.
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  return boundary([&] {
    const int rc = defn_add(session, KIND, name, NAME_CONVERT, nullptr, index);
    defn_record* r = nullptr;
    // *index is read after defn_add has succeeded, as it is the new definition's position. A
    // positive status is still success, so the version is set then too.
    if (rc >= 0 && defn_record_get(session, KIND, *index, &r) == 0)
      if (guess_defn_part* p = guess_part(*r)) p->version = GUESS_VERSION_8;
    return rc;
  });
}

// The container of a definition of either version, embedded as "Guessorithm".
ZX_EXPORT int zx_guess_defn_write(zx_session_info_* session, zx_xml_file* xml, int index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(xml));
  const int rc = boundary([&] { return defn_write(session, KIND, xml, index); });
  // Positive statuses are flattened to 0; a negative one goes out as it is.
  return rc < 0 ? rc : 0;
}

// ---- version and flags -------------------------------------------------------------

ZX_EXPORT int zx_guess_defn_version_get(zx_session_info_* session, int index, unsigned* value) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(value));
  *value = 0;
  // Reads through with_part with NONE, the pattern the getters here follow: looking at a
  // definition neither raises its version nor forces a new compile.
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *value = p.version;
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_touch(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  // The op does nothing; the TOUCH effect is the whole job. The compiled flag stays as it is,
  // since raising the version changes nothing that compiling uses.
  return with_part(session, index, TOUCH, [](defn_record&, guess_defn_part&) { return 0; });
}

ZX_EXPORT int zx_guess_defn_word_analysis_enabled_get(zx_session_info_* session, int index, int* enabled) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(enabled));
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *enabled = static_cast<int>(p.word_analysis);
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_word_analysis_enabled_set(zx_session_info_* session, int index, int flag) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    // Stored as 0 or 1 whatever non-zero value comes in, so a flag of 5 reads back as 1. The
    // compiled flag is cleared with it because the word-analysis settings are filled by compiling.
    p.word_analysis = flag ? 1 : 0;
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_force_guess_choice_get(zx_session_info_* session, int index, int* force) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(force));
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *force = static_cast<int>(p.force_choice);
    return 0;
  });
}

// Any session; neither the version nor the compiled flag changes.
ZX_EXPORT int zx_guess_defn_force_guess_choice_set(zx_session_info_* session, int index, int flag) {
  ZX_ENTRY(session, edit_rule::any);
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    // Also reduced to 0 or 1, so the getter does not return the caller's original number.
    p.force_choice = flag ? 1 : 0;
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_lang_defn_index_get(zx_session_info_* session, int index, int* lang_idx) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(lang_idx));
  // The result is -1 when no language-guess definition is named, so callers must test for that
  // before using it as an index.
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *lang_idx = p.lang_defn;
    return 0;
  });
}

// -1 names none; any other index must name a language-guess definition of
// the current locale, so a run never meets a dangling one.
ZX_EXPORT int zx_guess_defn_lang_defn_index_set(zx_session_info_* session, int index, int lang_idx) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    if (lang_idx != -1) {
      defn_record* lang = nullptr;
      // The lookup is a test, not an operation of its own: its messages are dropped and a miss
      // comes back as E_INDEX. lang_defn is assigned after the test, so a refused index leaves the
      // earlier choice in place.
      const uint64_t mark = errors_mark(*session);
      const int found = defn_record_get(session, DK_LANG, lang_idx, &lang);
      errors_drop_since(*session, mark);
      if (found != 0 || !lang) return E_INDEX;
    }
    p.lang_defn = lang_idx;
    return 0;
  });
}

// ---- known-pattern regexlibs -----------------------------------------------------------

ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *count = static_cast<int>(p.known.size());
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_info_get(zx_session_info_* session, int index, int i, char* rlib_name,
                                                   int* likelihood) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rlib_name), ZX_ARG(likelihood));
  // Emptied before the lookup, so a call that fails on the definition or entry index leaves an
  // empty string and not old buffer contents. The likelihood is written before the name, so it is
  // set even when the name cannot be delivered.
  rlib_name[0] = '\0';
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known)) return E_INDEX;
    const guess_known_regexlib& e = p.known[static_cast<size_t>(i)];
    *likelihood = static_cast<int>(e.likelihood);
    return library_out(session, lib_kind::regexlib, e.regexlib, rlib_name);
  });
}

ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_info_set(zx_session_info_* session, int index, int i,
                                                   const char* rlib_name, int likelihood) {
  // Replaces both the regexlib and the likelihood of an entry; there is no way here to keep one of
  // them, so a caller changing just the likelihood passes the present name again.
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name));
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known)) return E_INDEX;
    guess_known_regexlib& e = p.known[static_cast<size_t>(i)];
    // The new regexlib first: a failed load keeps the entry as it was.
    int32_t loaded = -1;
    const int rc = library_load(*session, lib_kind::regexlib, rlib_name, 1, REGEXLIB_IN_MAX, &loaded);
    if (rc < 0) return rc;
    // Released after the new use is held. When the caller names the same regexlib again, its uses
    // go up by one and back down, and the entry's use is not given up in between.
    library_use_release(*session, lib_kind::regexlib, e.regexlib);
    e.regexlib = loaded;
    // Not checked against the named likelihoods 0 to 5. The cast keeps the bits: -1 is stored as
    // 4294967295 and the getter casts it back to -1, while guess_known_likelihood_name gives
    // "Medium" for it.
    e.likelihood = static_cast<uint32_t>(likelihood);
    return rc;
  });
}

// The likelihood comes before the name here, the reverse of the info setter's order. The entry
// goes to the end of the list, so the indexes of the existing ones do not change.
ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_add(zx_session_info_* session, int index, int likelihood,
                                              const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name));
  return with_part(session, index, TOUCH, [&](defn_record&, guess_defn_part& p) {
    guess_known_regexlib e;
    e.likelihood = static_cast<uint32_t>(likelihood);
    // The use is taken straight into the local entry. On failure nothing has been appended; a
    // positive status still appends and is passed up as a warning.
    const int rc = library_load(*session, lib_kind::regexlib, rlib_name, 1, REGEXLIB_IN_MAX, &e.regexlib);
    if (rc < 0) return rc;
    // push_back can fail for lack of memory, and the use just taken would then have no entry
    // holding it. It is given back before the exception goes on to boundary.
    try {
      p.known.push_back(e);
    } catch (...) {
      library_use_release(*session, lib_kind::regexlib, e.regexlib);
      throw;
    }
    return rc;
  });
}

ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_delete(zx_session_info_* session, int index, int i) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, TOUCH, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known)) return E_INDEX;
    // The release must come before the erase, which destroys the entry's index and with it the
    // means to give the use back.
    library_use_release(*session, lib_kind::regexlib, p.known[static_cast<size_t>(i)].regexlib);
    // Later entries move down by one: after deleting entry 1 of three, the old entry 2 answers to
    // index 1. A caller deleting several by index should go from the highest down.
    p.known.erase(p.known.begin() + i);
    if (p.known.empty()) p.known.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_ptrn_rgx_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, TOUCH, [&](defn_record&, guess_defn_part& p) {
    // With keep_uses false the entries' library uses are given back along with the list, as the
    // entries that held them are gone.
    guess_known_clear(*session, p, false);
    return 0;
  });
}

// ---- known-word vocabularies (old format) ----------------------------------------------

ZX_EXPORT int zx_guess_defn_known_word_vocab_count_get(zx_session_info_* session, int index, int* count) {
  // Counts slots, not loaded vocabularies: one left at -1 by a failed load is included, so indexes
  // agree with the name getter and the deleting call.
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *count = static_cast<int>(p.known_vocabs.size());
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_word_vocab_name_get(zx_session_info_* session, int index, int i, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = '\0';
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known_vocabs)) return E_INDEX;
    return library_out(session, lib_kind::vocabulary, p.known_vocabs[static_cast<size_t>(i)], name);
  });
}

ZX_EXPORT int zx_guess_defn_known_word_vocab_name_set(zx_session_info_* session, int index, int i,
                                                     const char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  // Clears without touching, so an old definition keeps version 0 and its known-word vocabularies
  // are still written back in the old form.
  return with_part(session, index, CLEAR, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known_vocabs)) return E_INDEX;
    std::string internal;
    if (int rc = api_name_in(session, name, NAME_IN_MAX, 1, "library name", internal)) return rc;
    int32_t& slot = p.known_vocabs[static_cast<size_t>(i)];
    // Compared in internal text, which is why the caller's name is converted first. An equal name
    // skips the load and the release, so the library uses stay balanced, though the compiled flag
    // is still cleared.
    if (library_name(*session, lib_kind::vocabulary, slot) != internal) {
      // The new vocabulary first: a failed load keeps the old one.
      int32_t loaded = -1;
      // The name has already been converted by api_name_in, hence 0 here where the adding call
      // passes 1 with the caller's own text.
      if (int rc = library_load(*session, lib_kind::vocabulary, internal.c_str(), 0, NAME_IN_MAX, &loaded); rc < 0)
        return rc;
      library_use_release(*session, lib_kind::vocabulary, slot);
      slot = loaded;
    }
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_word_vocab_delete(zx_session_info_* session, int index, int i) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.known_vocabs)) return E_INDEX;
    // Gives back the slot's use while its index is still known; the erase then shifts the later
    // slots down by one.
    library_use_release(*session, lib_kind::vocabulary, p.known_vocabs[static_cast<size_t>(i)]);
    p.known_vocabs.erase(p.known_vocabs.begin() + i);
    if (p.known_vocabs.empty()) p.known_vocabs.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_word_vocab_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    // Empties the list and gives the uses back. The touch then raises an old definition to version
    // 8, whose form no longer carries these vocabularies.
    guess_known_vocabs_clear(*session, p, false);
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_known_word_vocab_add(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    int32_t slot = -1;
    const int rc = library_load(*session, lib_kind::vocabulary, name, 1, REGEXLIB_IN_MAX, &slot);
    if (rc < 0) return rc;
    // Until push_back succeeds the new use belongs to this function, so a failed append has to
    // release it before the exception leaves.
    try {
      p.known_vocabs.push_back(slot);
    } catch (...) {
      library_use_release(*session, lib_kind::vocabulary, slot);
      throw;
    }
    return rc;
  });
}

// ---- fuzzy lookup ----------------------------------------------------------------------

ZX_EXPORT int zx_guess_defn_fuzzy_vocab_lookup_params_get(zx_session_info_* session, int index, unsigned* flag,
                                                         int* thresh) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag), ZX_ARG(thresh));
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    // Both outputs are filled by one call, so the flag and the threshold come from the same state
    // of the part.
    fuzzy_params_get(p.fuzzy, flag, thresh);
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_fuzzy_vocab_lookup_params_set(zx_session_info_* session, int index, unsigned enabled,
                                                         int threshold) {
  ZX_ENTRY(session, edit_rule::any);
  // The reader takes 0 to 100 only: a file this writes must read back.
  if (enabled && (threshold < 0 || threshold > FUZZY_THRESHOLD_MAX)) {
    // Reported before the definition is looked up, so nothing has changed at this point. With
    // lookup enabled, 0 and 100 pass while -1 and 101 end here.
    ZX_REPORT(session, E_ARG, 57, "'threshold' is outside 0 to 100.");
    return E_ARG;
  }
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    // The flag is stored as 0 or 1. BOTH then makes the next run compile again, so the fuzzy
    // settings are not left as an earlier compile saw them.
    fuzzy_params_set(p.fuzzy, enabled ? 1 : 0, threshold);
    return 0;
  });
}

// ---- categorization regexlibs -----------------------------------------------------------

ZX_EXPORT int zx_guess_defn_cat_regexlib_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *count = static_cast<int>(p.cat_regexlibs.size());
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_cat_regexlib_info_get(zx_session_info_* session, int index, int i, char* abbrev,
                                                 int* likelihood, char* rlib_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(rlib_name), ZX_ARG(abbrev), ZX_ARG(likelihood));
  // Both texts start empty and the likelihood at its default, so a call with a bad index still
  // leaves readable outputs.
  abbrev[0] = rlib_name[0] = '\0';
  *likelihood = LIKELIHOOD_DEFAULT;
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.cat_regexlibs)) return E_INDEX;
    return cat_regexlib_info_get(session, p.cat_regexlibs[static_cast<size_t>(i)], abbrev, rlib_name, likelihood,
                                 NAME_CONVERT);
  });
}

ZX_EXPORT int zx_guess_defn_cat_regexlib_info_set(zx_session_info_* session, int index, int i, const char* cat_abbr,
                                                 int likelihood, const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name), ZX_ARG(cat_abbr));
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.cat_regexlibs)) return E_INDEX;
    // The new entry first: a failure keeps the old one.
    cat_regexlib made;
    // Fills a separate entry, so the one in the list stays usable while the category and the
    // regexlib name are being checked and loaded.
    const int rc = cat_regexlib_info_set(session, made, cat_abbr, -1, likelihood, rlib_name, NAME_CONVERT);
    if (rc < 0) {
      // The setter may have failed after taking a library use, so the half-made entry is freed as
      // well and not merely dropped.
      cat_regexlib_free(session, made, false);
      return rc;
    }
    cat_regexlib& slot = p.cat_regexlibs[static_cast<size_t>(i)];
    // Frees the old entry after the new one is complete. If both name the same regexlib, the new
    // use is already held when the old one goes.
    cat_regexlib_free(session, slot, false);
    // The assignment hands what made holds over to the list. made must not be freed after this, or
    // the list would refer to a use already given back.
    slot = made;
    return rc;
  });
}

ZX_EXPORT int zx_guess_defn_cat_regexlib_add(zx_session_info_* session, int index, const char* cat_abbr,
                                            int likelihood, const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name), ZX_ARG(cat_abbr));
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    cat_regexlib made;
    // The same making step as in the info setter, but the result is appended. A negative status
    // frees the partial entry and leaves the list unchanged.
    const int rc = cat_regexlib_info_set(session, made, cat_abbr, -1, likelihood, rlib_name, NAME_CONVERT);
    if (rc < 0) {
      cat_regexlib_free(session, made, false);
      return rc;
    }
    // Ownership passes to the list when push_back returns; if it throws, made still holds its use
    // and has to be freed here.
    try {
      p.cat_regexlibs.push_back(made);
    } catch (...) {
      cat_regexlib_free(session, made, false);
      throw;
    }
    return rc;
  });
}

ZX_EXPORT int zx_guess_defn_cat_regexlib_delete(zx_session_info_* session, int index, int i) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.cat_regexlibs)) return E_INDEX;
    // Frees the entry in place before the erase. Doing it afterwards would free the entry that had
    // moved into position i, or read past the end when i was the last.
    cat_regexlib_free(session, p.cat_regexlibs[static_cast<size_t>(i)], false);
    p.cat_regexlibs.erase(p.cat_regexlibs.begin() + i);
    if (p.cat_regexlibs.empty()) p.cat_regexlibs.shrink_to_fit();
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_cat_regexlib_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, BOTH, [&](defn_record&, guess_defn_part& p) {
    // Clearing the vector does not by itself give library uses back, so the entries are freed
    // first. They are visited by reference, so the stored entries are freed and not copies.
    for (cat_regexlib& e : p.cat_regexlibs) cat_regexlib_free(session, e, false);
    p.cat_regexlibs.clear();
    return 0;
  });
}

// ---- guess patterns -------------------------------------------------------------------------

ZX_EXPORT int zx_guess_defn_pattern_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    *count = static_cast<int>(p.patterns.size());
    return 0;
  });
}

// Category names go out through buffers of 129 bytes.
ZX_EXPORT int zx_guess_defn_pattern_info_get(zx_session_info_* session, int index, int i, char* root_cat,
                                            char* sought_cat, int* mode, int* likelihood, int* stop) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(root_cat), ZX_ARG(sought_cat), ZX_ARG(mode), ZX_ARG(likelihood),
           ZX_ARG(stop));
  // The names are emptied and the likelihood preset before the lookup. mode and stop have no
  // preset: they are written once both names are out, so callers should check the status before
  // reading them.
  root_cat[0] = sought_cat[0] = '\0';
  *likelihood = static_cast<int>(GUESS_PATTERN_MEDIUM);
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    const guess_pattern& pattern = p.patterns[static_cast<size_t>(i)];
    int warning = 0;
    // Both names share one warning variable, so a warning from either reaches the caller in a
    // single status. A hard failure on the root name skips the sought name.
    if (int rc = api_text_out_kept(session, pattern.root.name, root_cat, GUESS_CATEGORY_MAX, warning)) return rc;
    if (int rc = api_text_out_kept(session, pattern.sought.name, sought_cat, GUESS_CATEGORY_MAX, warning)) return rc;
    *mode = static_cast<int>(pattern.mode);
    *likelihood = static_cast<int>(pattern.likelihood);
    *stop = static_cast<int>(pattern.stop);
    return warning;
  });
}

ZX_EXPORT int zx_guess_defn_grammar_name_get(zx_session_info_* session, int index, int i, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = '\0';
  return with_part(session, index, NONE, [&](defn_record&, guess_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    int warning = 0;
    // Goes its own way instead of through library_out because the limit differs: 1028 for a
    // grammar name against 4096 for other library names.
    const std::string grammar = library_name(*session, lib_kind::grammar, p.patterns[static_cast<size_t>(i)].grammar);
    if (int rc = api_text_out_kept(session, grammar, name, GRAMMAR_OUT_MAX, warning)) return rc;
    return warning;
  });
}

// A new pattern has no parser yet and would match almost anything, so the
// definition compiles again before its next run.
ZX_EXPORT int zx_guess_defn_pattern_add(zx_session_info_* session, int index, const char* grammar,
                                       const char* root_cat, const char* sought_cat, int mode, int likelihood,
                                       int stop) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(root_cat), ZX_ARG(sought_cat));
  // 0 seeks an element and 1 a phrase, as the GUESS_MODE constants name them. The mode is the one
  // number refused here; the likelihood is stored as given and stop becomes 0 or 1.
  if (mode != 0 && mode != 1) return E_ARG;
  // guess_pattern_add leaves the compiled flag alone, so BOTH has to clear it. If a category is
  // missing from the grammar the add returns -7000, nothing is appended, and neither the flag nor
  // the version changes.
  return with_part(session, index, BOTH, [&](defn_record& r, guess_defn_part&) {
    int warning = 0;
    pattern_texts t;
    if (int rc = pattern_texts_in(session, grammar, root_cat, sought_cat, GRAMMAR_IN_MAX, t, warning)) return rc;
    guess_pattern_args a;
    // These pointers look into t, which lives until the lambda returns and so outlasts the call
    // that uses them.
    a.grammar = t.grammar.c_str();
    a.root = t.root.c_str();
    a.sought = t.sought.c_str();
    a.mode = static_cast<uint32_t>(mode);
    a.likelihood = static_cast<uint32_t>(likelihood);
    a.stop = stop ? 1 : 0;
    // Joins the warning from converting the texts with the status of the add, so a name taken in
    // with a warning is not reported as plain success.
    return status_join(warning, guess_pattern_add(*session, r, a));
  });
}

ZX_EXPORT int zx_guess_defn_pattern_info_set(zx_session_info_* session, int index, int i, const char* grammar,
                                            const char* root_cat, const char* sought_cat, int mode, int likelihood,
                                            int stop) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(root_cat), ZX_ARG(sought_cat));
  if (mode != 0 && mode != 1) return E_ARG;
  return with_part(session, index, BOTH, [&](defn_record& r, guess_defn_part& p) {
    // Checked before the texts are converted, so a bad pattern index is answered before a bad
    // name. The index is then valid for the cast in the call below.
    if (!in_range(i, p.patterns)) return E_INDEX;
    int warning = 0;
    pattern_texts t;
    if (int rc = pattern_texts_in(session, grammar, root_cat, sought_cat, NAME_IN_MAX, t, warning)) return rc;
    guess_pattern_args a;
    a.grammar = t.grammar.c_str();
    a.root = t.root.c_str();
    a.sought = t.sought.c_str();
    a.mode = static_cast<uint32_t>(mode);
    a.likelihood = static_cast<uint32_t>(likelihood);
    a.stop = stop ? 1 : 0;
    // Swaps the grammar when its name differs, then looks both categories up again, since a
    // category index is meaningful in one grammar alone. The pattern keeps its place in the list,
    // and the parser is made anew by the next compile.
    return status_join(warning, guess_pattern_replace(*session, r, static_cast<size_t>(i), a));
  });
}

ZX_EXPORT int zx_guess_defn_grammar_name_set(zx_session_info_* session, int index, int i, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return with_part(session, index, BOTH, [&](defn_record& r, guess_defn_part& p) {
    if (!in_range(i, p.patterns)) return E_INDEX;
    std::string internal;
    // The swap compares and loads by internal text, so the caller's name is converted first; a
    // name that cannot be converted ends the call with the pattern untouched.
    if (int rc = api_name_in(session, name, NAME_IN_MAX, 1, "library name", internal)) return rc;
    // Keeps the category names and renews their indexes. A root stored as index 4 may sit at 9 in
    // the new grammar, so keeping the old number would point at another category. A name the new
    // grammar lacks gives -7000 and the old grammar stays.
    return guess_pattern_grammar_swap(*session, r, static_cast<size_t>(i), internal.c_str());
  });
}

ZX_EXPORT int zx_guess_defn_patterns_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, TOUCH, [&](defn_record&, guess_defn_part& p) {
    // The patterns hold grammar uses and parser references besides their own storage, so the list
    // is emptied through this helper and not by a bare clear().
    guess_patterns_clear(*session, p, false);
    return 0;
  });
}

// ---- pattern optimisation parameters ------------------------------------------------------

ZX_EXPORT int zx_guess_defn_opt_params_override_get(zx_session_info_* session, int index, int i, int* override) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(override));
  // Gives the stored flag itself, unlike the three value getters below, which give effective
  // values. Reading it tells whether a value comes from the pattern's own settings.
  return with_opt(session, index, i, NONE, [&](opt_params& o) {
    *override = o.override_flag;
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_opt_params_resource_limit_get(zx_session_info_* session, int index, int i, int* limit) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(limit));
  return opt_value_get(session, index, i, opt_params_resource_limit_effective, limit);
}

ZX_EXPORT int zx_guess_defn_opt_params_scoring_levels_get(zx_session_info_* session, int index, int i, int* levels) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(levels));
  return opt_value_get(session, index, i, opt_params_scoring_levels_effective, levels);
}

ZX_EXPORT int zx_guess_defn_opt_params_input_length_get(zx_session_info_* session, int index, int i, int* length) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(length));
  return opt_value_get(session, index, i, opt_params_input_length_effective, length);
}

ZX_EXPORT int zx_guess_defn_opt_params_override_set(zx_session_info_* session, int index, int i, int flag) {
  ZX_ENTRY(session, edit_rule::any);
  return with_opt(session, index, i, CLEAR, [&](opt_params& o) {
    // Turns the pattern's own parameters on or off without a new value, with flag reduced to 0 or
    // 1. The numeric setters make the same call with 1, so turning the override on first is not
    // needed before them.
    opt_params_override_set(*session, o, flag ? 1 : 0);
    return 0;
  });
}

ZX_EXPORT int zx_guess_defn_opt_params_resource_limit_set(zx_session_info_* session, int index, int i, int limit) {
  ZX_ENTRY(session, edit_rule::any);
  // The check and the field must belong together, since opt_value_set cannot tell a mismatched
  // pair: both are plain int32_t. The same holds for the two setters that follow.
  return opt_value_set(session, index, i, &opt_params::resource_limit, limit, opt_limit_check);
}

ZX_EXPORT int zx_guess_defn_opt_params_scoring_levels_set(zx_session_info_* session, int index, int i, int levels) {
  ZX_ENTRY(session, edit_rule::any);
  // A refused number of levels returns before the override is switched on, so a failed call does
  // not leave the pattern with its own parameters half set.
  return opt_value_set(session, index, i, &opt_params::levels, levels, opt_levels_check);
}

ZX_EXPORT int zx_guess_defn_opt_params_input_length_set(zx_session_info_* session, int index, int i, int length) {
  ZX_ENTRY(session, edit_rule::any);
  // Like the other two, this switches the override on for the whole pattern and not for the length
  // alone, so setting one value can also change what the other getters report.
  return opt_value_set(session, index, i, &opt_params::input_length, length, opt_length_check);
}
