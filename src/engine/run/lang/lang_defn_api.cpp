// The zx_lang_defn_* exports: the definition functions every kind has
// (forwarded to the generic definition layer with kind 10) and the
// language-guess settings.
#include <memory>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/lang/lang_defn.h"
#include "engine/store/xml.h"

using namespace zx;

namespace {

// Lets a host read and edit language-guess definitions through C calls that return status codes.
// The exports written out below pass ZX_ENTRY with their session, edit rule and pointer arguments,
// then turn the index into a defn_record, usually through with_part, which hands them its
// lang_defn_part. Training and writing look up the record themselves because their helpers take it
// whole. Setters change the part in place or pass the work to the lang_* helpers. A change to an
// input of the profile does not rebuild it; zx_lang_defn_train does that on request.
constexpr uint32_t KIND = DK_LANG;
constexpr const char* TABLE_NAME = "Rerovadove";

// Drops positive statuses and keeps errors: 1 becomes 0, while -2001 stays -2001.
int positive_to_zero(int rc) { return rc > 0 ? 0 : rc; }

// The language-guess part of definition index of the current locale; an
// unloaded definition has none (-2001).
int part_get(zx_session_info_* s, int index, lang_defn_part** p) {
  *p = nullptr;
  defn_record* r = nullptr;
  if (int rc = defn_record_get(s, KIND, index, &r)) return rc;
  *p = lang_part(*r);
  return *p ? 0 : E_INDEX;
}

// Tests the sign before the cast, so only a non-negative value is converted to size_t. With two
// entries, 0 and 1 pass, and -1 and 2 fail; an empty list has no valid index.
bool in_range(int i, size_t count) { return i >= 0 && static_cast<size_t>(i) < count; }

// Runs op(part) on the definition's part inside the boundary.
template <class Op>
int with_part(zx_session_info_* s, int index, Op&& op) {
  // The lambda's return type is deduced from both returns, so op must return int exactly, like rc.
  // op does not run when the lookup fails, so outputs must get their failure values before this
  // call.
  return boundary([&] {
    lang_defn_part* p = nullptr;
    if (int rc = part_get(s, index, &p)) return rc;
    return op(*p);
  });
}

// A library name taken in whole (limit bytes), which must not be empty.
template <size_t Limit>
int name_in(zx_session_info_* s, const char* host, const char* arg, host_name_in<Limit>& out) {
  // host is the text and arg is the parameter's name, used by the emptiness check. The check reads
  // out, so it tests the text as taken in, not the host's pointer.
  if (int rc = out.take(s, host, "library name")) return rc;
  return check_not_empty(s, ZX_UNIT, __LINE__, arg, out.c_str());
}

}  // namespace

// ---- the functions every kind has ----------------------------------------------

ZX_DEFN_FORWARD(KIND, zx_lang_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_name_set, name_set, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_add, add, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_copy, copy, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_unload, unload, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_comments_set, comments_set, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_layouts_set, layouts_set, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_valid_get, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_valid_set, valid_set, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_valid_flag_info_get, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_valid_flag_info_set, valid_info_set, needed)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_datatype_index_set, datatype_set, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_editable_flag_get, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_preprocessing_regexlib_count_get, preproc_count_get, any)
ZX_DEFN_FORWARD(KIND, zx_lang_defn_preprocessing_regexlib_name_get_by_index, preproc_name_get, any)
ZX_DEFN_FORWARD_QUIET(KIND, zx_lang_defn_preprocessing_regexlib_name_set_by_index, preproc_name_set, needed)
ZX_DEFN_FORWARD_QUIET(KIND, zx_lang_defn_preprocessing_regexlib_add, preproc_add, needed)
ZX_DEFN_FORWARD_QUIET(KIND, zx_lang_defn_preprocessing_regexlib_delete_all, preproc_clear, needed)

// ---- training schemes ------------------------------------------------------------

ZX_EXPORT int zx_lang_defn_training_scheme_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  // Counts the schemes the part still holds. A definition read outside an edit session has
  // released them after training, so it gives 0 although its profile is built.
  return with_part(session, index, [&](lang_defn_part& p) {
    *count = static_cast<int>(p.training_schemes.size());
    return 0;
  });
}

// Gives the name of training scheme i, looked up from the library index the part holds.
ZX_EXPORT int zx_lang_defn_training_scheme_info_get(zx_session_info_* session, int index, int i, char* sch_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(sch_name));
  // Cleared before the lookup, so a bad definition or scheme index leaves an empty string and not
  // the caller's old text.
  sch_name[0] = 0;
  return with_part(session, index, [&](lang_defn_part& p) {
    if (!in_range(i, p.training_schemes.size())) return E_INDEX;
    const std::string name = library_name(*session, lib_kind::scheme, p.training_schemes[static_cast<size_t>(i)]);
    // Only an error from the copy reaches the host; a positive status is reported as success.
    return positive_to_zero(api_text_out(session, name.c_str(), sch_name, LANG_LIBRARY_NAME_OUT_MAX, 1));
  });
}

// Replaces training scheme i. The name is taken in and checked before the definition is looked up,
// so an empty name is reported even when the index is bad as well.
ZX_EXPORT int zx_lang_defn_training_scheme_info_set(zx_session_info_* session, int index, int i,
                                                    const char* sch_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(sch_name));
  return boundary([&] {
    // The holder is created outside the inner lambda and outlives it, so c_str() stays valid for
    // the whole reload.
    auto name = std::make_unique<host_name_in<LANG_SCHEME_NAME_MAX>>();
    if (int rc = name_in(session, sch_name, "sch_name", *name)) return rc;
    return with_part(session, index, [&](lang_defn_part& p) {
      if (!in_range(i, p.training_schemes.size())) return E_INDEX;
      return lang_training_scheme_reload(*session, p, static_cast<size_t>(i), name->c_str());
    });
  });
}

// Adds a scheme after the existing ones, with the same name checks as the setter. It needs no
// range check because it addresses no existing entry.
ZX_EXPORT int zx_lang_defn_training_scheme_add(zx_session_info_* session, int index, const char* sch_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(sch_name));
  return boundary([&] {
    auto name = std::make_unique<host_name_in<LANG_SCHEME_NAME_MAX>>();
    if (int rc = name_in(session, sch_name, "sch_name", *name)) return rc;
    return with_part(session, index, [&](lang_defn_part& p) {
      return lang_training_scheme_append(*session, p, name->c_str());
    });
  });
}

ZX_EXPORT int zx_lang_defn_training_schemes_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](lang_defn_part& p) {
    lang_training_schemes_release(*session, p);
    // The profile was built from the schemes just released, so it no longer matches the part. The
    // flag is cleared here, by the caller, because the file reader uses the same release after
    // training and goes on using its profile.
    p.trained = 0;
    return 0;
  });
}

// Rebuilds the profile from the current schemes, window and options. It works on the record
// because lang_defn_profile_train takes one, so it repeats the check with_part would make for an
// unloaded definition.
ZX_EXPORT int zx_lang_defn_train(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return boundary([&] {
    defn_record* r = nullptr;
    if (int rc = defn_record_get(session, KIND, index, &r)) return rc;
    if (!lang_part(*r)) return E_INDEX;
    // A positive training status becomes 0, so the host sees either success or an error.
    return positive_to_zero(lang_defn_profile_train(*session, *r));
  });
}

// ---- known-pattern regexlibs -----------------------------------------------------

ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_count_get(zx_session_info_* session, int index, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  *count = 0;
  // The count is already 0 here, which is what the caller sees when the lookup fails.
  return with_part(session, index, [&](lang_defn_part& p) {
    *count = static_cast<int>(p.known.size());
    return 0;
  });
}

// Gives both settings of known regexlib i. On a bad index the host gets an empty name and the
// Medium likelihood along with the error.
ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_info_get(zx_session_info_* session, int index, int i, int* likelihood,
                                                   char* rlib_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(likelihood), ZX_ARG(rlib_name));
  rlib_name[0] = 0;
  *likelihood = static_cast<int>(LANG_LIKELIHOOD_MEDIUM);
  return with_part(session, index, [&](lang_defn_part& p) {
    if (!in_range(i, p.known.size())) return E_INDEX;
    // A reference into the vector, good only while the list is not changed; nothing in this lambda
    // changes it.
    const lang_known_regexlib& e = p.known[static_cast<size_t>(i)];
    *likelihood = static_cast<int>(e.likelihood);
    const std::string name = library_name(*session, lib_kind::regexlib, e.regexlib);
    // The status is returned as it is, so a positive one reaches the host here, unlike in the
    // training scheme getter.
    return api_text_out(session, name.c_str(), rlib_name, LANG_LIBRARY_NAME_OUT_MAX, 1);
  });
}

// Leaves the trained flag alone, as do the other known-regexlib edits here: the profile is built
// from training schemes, window and options only.
ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_delete(zx_session_info_* session, int index, int i) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](lang_defn_part& p) {
    if (!in_range(i, p.known.size())) return E_INDEX;
    lang_known_regexlib_delete(*session, p, static_cast<size_t>(i));
    return 0;
  });
}

ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_delete_all(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](lang_defn_part& p) {
    lang_known_regexlibs_release(*session, p);
    return 0;
  });
}

// Replaces both the library and the likelihood of entry i. The checks run in the order definition,
// name, entry index, so an overlong name is met before a bad i.
ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_info_set(zx_session_info_* session, int index, int i, int likelihood,
                                                   const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name));
  return with_part(session, index, [&](lang_defn_part& p) {
    auto name = std::make_unique<host_name_in<LANG_REGEXLIB_NAME_IN_MAX>>();
    if (int rc = name->take(session, rlib_name, "library name")) return rc;
    if (!in_range(i, p.known.size())) return E_INDEX;
    // The likelihood is passed on without a range check; a value outside 0..5 is kept as given and
    // gets the name Medium when written.
    return lang_known_regexlib_replace(*session, p, static_cast<size_t>(i), static_cast<uint32_t>(likelihood),
                                       name->c_str());
  });
}

ZX_EXPORT int zx_lang_defn_known_ptrn_rgx_add(zx_session_info_* session, int index, int likelihood,
                                              const char* rlib_name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(rlib_name));
  // The definition is looked up before the name is read, the reverse of the order used for
  // training schemes.
  return with_part(session, index, [&](lang_defn_part& p) {
    auto name = std::make_unique<host_name_in<LANG_REGEXLIB_NAME_IN_MAX>>();
    if (int rc = name->take(session, rlib_name, "library name")) return rc;
    return lang_known_regexlib_append(*session, p, static_cast<uint32_t>(likelihood), name->c_str());
  });
}

// ---- window, bias, options ---------------------------------------------------------

ZX_EXPORT int zx_lang_defn_window_size_get(zx_session_info_* session, int index, int* size) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(size));
  return with_part(session, index, [&](lang_defn_part& p) {
    *size = p.window;
    return 0;
  });
}

ZX_EXPORT int zx_lang_defn_window_size_set(zx_session_info_* session, int index, int size) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](lang_defn_part& p) {
    // Sizes 2, 3 and 4 pass; 1 or 5 gives E_ARG before anything is changed, so the old window and
    // its profile stay usable. The file reader has its own, different limits.
    if (size < LANG_WINDOW_SET_MIN || size > LANG_WINDOW_SET_MAX) return E_ARG;
    p.window = size;
    // Cleared even when the size is the one already set, so each successful call asks for a new
    // training.
    p.trained = 0;
    return 0;
  });
}

ZX_EXPORT int zx_lang_defn_scoring_bias_get(zx_session_info_* session, int index, int* bias) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(bias));
  return with_part(session, index, [&](lang_defn_part& p) {
    *bias = static_cast<int>(p.bias);
    return 0;
  });
}

// The bias weighs the scores of a run; the profile does not depend on it.
ZX_EXPORT int zx_lang_defn_scoring_bias_set(zx_session_info_* session, int index, int bias) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index, [&](lang_defn_part& p) {
    // Stored without a range check. A bias of 9 is kept and returned as 9, but has no name of its
    // own, so it is written to the file as Equal.
    p.bias = static_cast<uint32_t>(bias);
    return 0;
  });
}

ZX_EXPORT int zx_lang_defn_options_get(zx_session_info_* session, int index, int* options) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(options));
  return with_part(session, index, [&](lang_defn_part& p) {
    *options = static_cast<int>(p.options);
    return 0;
  });
}

// Passes the whole option word on, replacing the old one rather than adding bits to it. A changed
// Case Sensitive bit can therefore fail on a scheme that does not load again.
ZX_EXPORT int zx_lang_defn_options_set(zx_session_info_* session, int index, int options) {
  ZX_ENTRY(session, edit_rule::needed);
  return with_part(session, index,
                   [&](lang_defn_part& p) { return lang_options_change(*session, p, static_cast<uint32_t>(options)); });
}

// Builds the definition as a document of its own and then embeds it in xml. The caller's file is
// first touched by the embedding call, so a failure before that leaves it as it was.
ZX_EXPORT int zx_lang_defn_write(zx_session_info_* session, int index, zx_xml_file* xml) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(xml));
  return boundary([&] {
    defn_record* r = nullptr;
    if (int rc = defn_record_get(session, KIND, index, &r)) return rc;
    zx_xml_file* made = nullptr;
    if (int rc = xml_file_create(session, TABLE_NAME, "7.0", &made)) return rc;
    // Owns the new document until it is embedded, so the error returns below free it.
    std::unique_ptr<zx_xml_file, xml_file_deleter> d(made);
    // Only negative statuses stop the write here and at the embedding; a positive one is dropped
    // and the host gets 0.
    if (int rc = defn_write_common(session, d.get(), r); rc < 0) return rc;
    if (int rc = xml_include_add(session, *xml, TABLE_NAME, ZX_XML_INCLUDE_EMBEDDED, d.get()); rc < 0) return rc;
    // xml owns the document from here on; without the release it would be freed twice.
    d.release();
    return 0;
  });
}
