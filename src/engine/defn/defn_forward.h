// The exports a definition kind hands straight to the generic definition
// layer, written once.  A kind's unit lists one row per export: its name, the
// generic operation it forwards to and its entry rule,
//
//   ZX_DEFN_FORWARD(DK_PARSE, zx_parse_defn_count_get, count_get, any)
//   ZX_DEFN_FORWARD(DK_PARSE, zx_parse_defn_vocabulary_add, vocab_add, needed)
//
// and each row expands into the export with the operation's C signature.
// Rules: any, forbidden, needed (the session, edit-mode and null checks every
// export opens with, naming the operation's pointer parameters), or bare (no
// checks of the export's own: those of the generic operation apply).
// ZX_DEFN_FORWARD_QUIET does the same and turns a positive status into 0.
//
// The operations (the column after the export name) and their parameters
// after the session:
//   count_get (int* count)                     name_get, name_get_any (int index, char* name)
//   index_get, index_get_any (const char* name, int* index)
//   name_set (int index, const char* name)     add (const char* name, int* index)
//   copy (const char* sname, const char* dname, int* index)          unload (int index)
//   write (zx_xml_file* xml, int index)        the definition into a locale container
//   comments_get, layouts_get (int index, zx_xml_file** comments / layouts)
//   comments_set, layouts_set (int index, zx_xml_file* comments / layouts)
//   valid_get (int index, int* valid)          valid_set (int index, int valid)
//   valid_info_get (int index, uint32_t* valid_info)  valid_info_set (int index, uint32_t valid_info)
//   editable_get (int index, int* flag)
//   datatype_get (int index, int* dtype_index) datatype_set (int index, int dtype_index)
//   surface_get (int index, int* flag)         surface_set (int index, int flag)
//   surfaced_count_get (int* count)            surfaced_count_get_by_locale (int locale_code, int* count)
//   surfaced_name_get (int surfaced_index, char* name)
//   chopper_get, postproc_get, preproc_single_get, vocab_single_get, norm_first_get (int index, char* name)
//   chopper_set, postproc_set, preproc_single_set, vocab_single_set, norm_only_set (int index, const char* name)
//   preproc_count_get, norm_count_get, vocab_count_get (int index, int* count)
//   preproc_name_get, norm_name_get (int index, int i, char* name)
//   preproc_name_set, norm_name_set (int index, int i, const char* name)
//   preproc_add, norm_add (int index, const char* name)   preproc_clear, norm_clear, vocab_clear (int index)
//   vocab_info_get (int index, int i, char* name, int* stop)
//   vocab_info_set (int index, int i, const char* name, int stop)   vocab_add (int index, const char* name, int stop)
//   auto_upper_get (int index, int* flag)      auto_upper_set (int index, int flag)
//   default_cat_count_get (int index, int* count)
//   default_cat_get (int index, int k, char* name, int* likelihood)
//   default_cat_set (int index, int k, const char* name, int likelihood)
//   default_cat_add (int index, int* new_index)   default_cat_delete (int index, int k)   default_cat_clear (int index)
//   token_count_get (int index, int* count)    token_name_get (int index, int i, char* name)
//   token_names_get (const char* name, char* const* names, int* count)
//   token_key_get (int index, const char* name, int* key)
//   token_add (int index, const char* name, int* position)    token_delete (int index, int i)
//   token_name_set (int index, int i, const char* name)
//   token_append (int index, int* position)   a token without a name yet
//   parse_defn_get (int index, int* parse_defn)   parse_defn_set (int index, int parse_defn)
//   parse_defn_name_get (int index, char* name)
//   parsed_input_get (int index, int* flag)    parsed_input_set (int index, int flag)
//   token_auto_upper_get (int index, int i, int* flag)   token_auto_upper_set (int index, int i, int flag)
//   token_regexlib_count_get, token_scheme_count_get (int index, int i, int* count)
//   token_regexlib_add (int index, int i, const char* name, uint32_t high, uint32_t low)
//   token_regexlib_set (int index, int i, int k, const char* name, uint32_t high, uint32_t low)
//   token_scheme_add (int index, int i, const char* name, uint32_t flags, uint32_t stop, uint32_t high, uint32_t low)
//   token_scheme_set (int index, int i, int k, const char* name, uint32_t flags, uint32_t stop, uint32_t high,
//                     uint32_t low)
//   token_regexlib_clear, token_scheme_clear (int index, int i)
// Names cross in the session encoding; the _any forms also find and name
// definitions that are not surfaced.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/errs.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum class forward_rule { any, forbidden, needed, bare };

// The entry checks of a forwarding export; 0 when they pass (always for bare).
int forward_checks(zx_session_info_* s, const char* unit, int line, forward_rule rule,
                   std::initializer_list<required_arg> args);

inline int forward_status(int rc) { return rc; }
inline int forward_quiet(int rc) { return rc > 0 ? 0 : rc; }

constexpr int NAME_ANY = NAME_CONVERT | NAME_NONSURFACED;

// ---- the operations the generic layer lacks as one call ----

// The definition into a locale container (edit session checked by the row).
int defn_write(zx_session_info_* s, uint32_t kind, zx_xml_file* xml, int32_t index);
int defn_surface_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* flag);
// Stored as 0 or 1.
int defn_surface_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t flag);
// Surfaced definitions of the current locale (as it sees them, inherited
// ones included) and of one loaded locale (its own).
int defn_surfaced_count_get(zx_session_info_* s, uint32_t kind, int32_t* count);
int defn_surfaced_count_get_by_locale(zx_session_info_* s, uint32_t kind, int32_t code, int32_t* count);
// The name of the surfaced_index-th surfaced definition; -2001 past them.
int defn_surfaced_name_get(zx_session_info_* s, uint32_t kind, int32_t surfaced_index, char* name);
// The first normalization regexlib's name, "" when there is none.
int defn_norm_regexlib_first_get(zx_session_info_* s, uint32_t kind, int32_t index, int flags, char* name);
// Clears the list (automatic uppercasing back to 1), then adds the named one.
int defn_norm_regexlib_only_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags);
// Appends a token and names it; a name the datatype lacks takes the token
// away again (out position -1) and returns the naming's status.
int defn_token_add_named(zx_session_info_* s, uint32_t kind, int32_t index, const char* name, int flags,
                         int32_t* out_position);

// Session, then each pointer (-7000, not reported).
int forward_pointers(zx_session_info_* s, std::initializer_list<const void*> pointers);
// The tokens of the embedded parse definition of the definition at index,
// looked up in the definition's owning locale; -1107 without one.  A
// definition that cannot be found gives missing (0: the lookup's own error).
// The outputs are cleared first.
int defn_parse_token_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, int* count);
int defn_parse_token_name_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, int t, char* name);
int defn_parse_token_key_get(zx_session_info_* s, uint32_t kind, int32_t index, int missing, const char* token,
                             int* key);

}  // namespace zx

#define ZX_DEFN_FWD_ARGS_(...) __VA_ARGS__

// One export: name, parameter list after the session, rule, result mapping,
// the pointer parameters to check (parenthesised) and the generic call.
#define ZX_DEFN_FWD_(name, params, rule, finish, required, call)                                                  \
  ZX_EXPORT int name(zx_session_info_* session ZX_DEFN_FWD_ARGS_ params) {                                         \
    if (int zx_fwd_rc_ = ::zx::forward_checks(session, ZX_UNIT, __LINE__, ::zx::forward_rule::rule,              \
                                              {ZX_DEFN_FWD_ARGS_ required}))                                       \
      return zx_fwd_rc_;                                                                                          \
    return finish(::zx::boundary([&]() -> int { return call; }));                                                  \
  }

// clang-format off
#define ZX_DEFN_OP_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int* count), r, f, (ZX_ARG(count)), ::zx::defn_count_get(session, k, count))
#define ZX_DEFN_OP_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_name_get_by_index(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_name_get_any(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_name_get_by_index(session, k, index, ::zx::NAME_ANY, name))
#define ZX_DEFN_OP_index_get(k, n, r, f) ZX_DEFN_FWD_(n, (, const char* name, int* index), r, f, (ZX_ARG(name), ZX_ARG(index)), ::zx::defn_index_get_by_name(session, k, name, ::zx::NAME_CONVERT, index))
#define ZX_DEFN_OP_index_get_any(k, n, r, f) ZX_DEFN_FWD_(n, (, const char* name, int* index), r, f, (ZX_ARG(name), ZX_ARG(index)), ::zx::defn_index_get_by_name(session, k, name, ::zx::NAME_ANY, index))
#define ZX_DEFN_OP_name_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_name_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_add(k, n, r, f) ZX_DEFN_FWD_(n, (, const char* name, int* index), r, f, (ZX_ARG(name), ZX_ARG(index)), ::zx::defn_add(session, k, name, ::zx::NAME_CONVERT, nullptr, index))
#define ZX_DEFN_OP_copy(k, n, r, f) ZX_DEFN_FWD_(n, (, const char* sname, const char* dname, int* index), r, f, (ZX_ARG(sname), ZX_ARG(dname), ZX_ARG(index)), ::zx::defn_copy(session, k, sname, dname, ::zx::NAME_CONVERT, index))
#define ZX_DEFN_OP_unload(k, n, r, f) ZX_DEFN_FWD_(n, (, int index), r, f, (), ::zx::defn_unload(session, k, index))
#define ZX_DEFN_OP_write(k, n, r, f) ZX_DEFN_FWD_(n, (, zx_xml_file* xml, int index), r, f, (ZX_ARG(xml)), ::zx::defn_write(session, k, xml, index))
#define ZX_DEFN_OP_comments_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, zx_xml_file** comments), r, f, (ZX_ARG(comments)), ::zx::defn_comments_get(session, k, index, comments))
#define ZX_DEFN_OP_comments_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, zx_xml_file* comments), r, f, (ZX_ARG(comments)), ::zx::defn_comments_set(session, k, index, comments))
#define ZX_DEFN_OP_layouts_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, zx_xml_file** layouts), r, f, (ZX_ARG(layouts)), ::zx::defn_layouts_get(session, k, index, layouts))
#define ZX_DEFN_OP_layouts_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, zx_xml_file* layouts), r, f, (ZX_ARG(layouts)), ::zx::defn_layouts_set(session, k, index, layouts))
#define ZX_DEFN_OP_valid_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* valid), r, f, (ZX_ARG(valid)), ::zx::defn_valid_get(session, k, index, valid))
#define ZX_DEFN_OP_valid_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int valid), r, f, (), ::zx::defn_valid_set(session, k, index, valid))
#define ZX_DEFN_OP_valid_info_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, uint32_t* valid_info), r, f, (ZX_ARG(valid_info)), ::zx::defn_valid_info_get(session, k, index, valid_info))
#define ZX_DEFN_OP_valid_info_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, uint32_t valid_info), r, f, (), ::zx::defn_valid_info_set(session, k, index, valid_info))
#define ZX_DEFN_OP_editable_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* flag), r, f, (ZX_ARG(flag)), ::zx::defn_editable_get(session, k, index, flag))
#define ZX_DEFN_OP_datatype_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* dtype_index), r, f, (ZX_ARG(dtype_index)), ::zx::defn_datatype_index_get(session, k, index, dtype_index))
#define ZX_DEFN_OP_datatype_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int dtype_index), r, f, (), ::zx::defn_datatype_index_set(session, k, index, dtype_index))
#define ZX_DEFN_OP_surface_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* flag), r, f, (ZX_ARG(flag)), ::zx::defn_surface_get(session, k, index, flag))
#define ZX_DEFN_OP_surface_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int flag), r, f, (), ::zx::defn_surface_set(session, k, index, flag))
#define ZX_DEFN_OP_surfaced_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int* count), r, f, (ZX_ARG(count)), ::zx::defn_surfaced_count_get(session, k, count))
#define ZX_DEFN_OP_surfaced_count_get_by_locale(k, n, r, f) ZX_DEFN_FWD_(n, (, int locale_code, int* count), r, f, (ZX_ARG(count)), ::zx::defn_surfaced_count_get_by_locale(session, k, locale_code, count))
#define ZX_DEFN_OP_surfaced_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int surfaced_index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_surfaced_name_get(session, k, surfaced_index, name))
#define ZX_DEFN_OP_chopper_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_chopper_name_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_chopper_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_chopper_name_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_postproc_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_postproc_regexlib_name_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_postproc_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_postproc_regexlib_name_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_preproc_single_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_preproc_regexlib_single_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_preproc_single_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_preproc_regexlib_single_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_preproc_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* count), r, f, (ZX_ARG(count)), ::zx::defn_preproc_regexlib_count_get(session, k, index, count))
#define ZX_DEFN_OP_preproc_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, char* name), r, f, (ZX_ARG(name)), ::zx::defn_preproc_regexlib_name_get(session, k, index, i, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_preproc_name_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_preproc_regexlib_name_set(session, k, index, i, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_preproc_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_preproc_regexlib_add(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_preproc_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index), r, f, (), ::zx::defn_preproc_regexlibs_clear(session, k, index))
#define ZX_DEFN_OP_norm_first_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_norm_regexlib_first_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_norm_only_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_norm_regexlib_only_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_norm_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* count), r, f, (ZX_ARG(count)), ::zx::defn_norm_regexlib_count_get(session, k, index, count))
#define ZX_DEFN_OP_norm_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, char* name), r, f, (ZX_ARG(name)), ::zx::defn_norm_regexlib_name_get(session, k, index, i, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_norm_name_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_norm_regexlib_name_set(session, k, index, i, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_norm_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_norm_regexlib_add(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_norm_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index), r, f, (), ::zx::defn_norm_regexlibs_clear(session, k, index))
#define ZX_DEFN_OP_vocab_single_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_vocab_single_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_vocab_single_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_vocab_single_set(session, k, index, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_vocab_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* count), r, f, (ZX_ARG(count)), ::zx::defn_vocab_count_get(session, k, index, count))
#define ZX_DEFN_OP_vocab_info_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, char* name, int* stop), r, f, (ZX_ARG(name), ZX_ARG(stop)), ::zx::defn_vocab_info_get(session, k, index, i, ::zx::NAME_CONVERT, name, stop))
#define ZX_DEFN_OP_vocab_info_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name, int stop), r, f, (ZX_ARG(name)), ::zx::defn_vocab_info_set(session, k, index, i, ::zx::NAME_CONVERT, name, stop))
#define ZX_DEFN_OP_vocab_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name, int stop), r, f, (ZX_ARG(name)), ::zx::defn_vocab_add(session, k, index, name, stop, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_vocab_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index), r, f, (), ::zx::defn_vocabs_clear(session, k, index))
#define ZX_DEFN_OP_auto_upper_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* flag), r, f, (ZX_ARG(flag)), ::zx::defn_auto_uppercase_get(session, k, index, flag))
#define ZX_DEFN_OP_auto_upper_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int flag), r, f, (), ::zx::defn_auto_uppercase_set(session, k, index, flag))
#define ZX_DEFN_OP_default_cat_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* count), r, f, (ZX_ARG(count)), ::zx::defn_default_category_count_get(session, k, index, count))
#define ZX_DEFN_OP_default_cat_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int k_, char* name, int* likelihood), r, f, (ZX_ARG(name), ZX_ARG(likelihood)), ::zx::defn_default_category_info_get(session, k, index, k_, ::zx::NAME_CONVERT, name, likelihood))
#define ZX_DEFN_OP_default_cat_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int k_, const char* name, int likelihood), r, f, (ZX_ARG(name)), ::zx::defn_default_category_info_set(session, k, index, k_, name, likelihood, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_default_cat_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* new_index), r, f, (ZX_ARG(new_index)), ::zx::defn_default_category_add(session, k, index, new_index))
#define ZX_DEFN_OP_default_cat_delete(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int k_), r, f, (), ::zx::defn_default_category_delete(session, k, index, k_))
#define ZX_DEFN_OP_default_cat_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index), r, f, (), ::zx::defn_default_categories_clear(session, k, index))
#define ZX_DEFN_OP_token_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* count), r, f, (ZX_ARG(count)), ::zx::defn_token_count_get(session, k, index, count))
#define ZX_DEFN_OP_token_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, char* name), r, f, (ZX_ARG(name)), ::zx::defn_token_name_get(session, k, index, i, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_token_names_get(k, n, r, f) ZX_DEFN_FWD_(n, (, const char* name, char* const* names, int* count), r, f, (ZX_ARG(name), ZX_ARG(names), ZX_ARG(count)), ::zx::defn_token_names_get(session, k, name, ::zx::NAME_CONVERT, names, count))
#define ZX_DEFN_OP_token_key_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name, int* key), r, f, (ZX_ARG(name), ZX_ARG(key)), ::zx::defn_token_key_get_by_name(session, k, index, name, ::zx::NAME_CONVERT, key))
#define ZX_DEFN_OP_token_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, const char* name, int* position), r, f, (ZX_ARG(name), ZX_ARG(position)), ::zx::defn_token_add_named(session, k, index, name, ::zx::NAME_CONVERT, position))
#define ZX_DEFN_OP_token_delete(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i), r, f, (), ::zx::defn_token_delete(session, k, index, i))
#define ZX_DEFN_OP_token_name_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name), r, f, (ZX_ARG(name)), ::zx::defn_token_name_set(session, k, index, i, name, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_token_append(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* position), r, f, (ZX_ARG(position)), ::zx::defn_token_add(session, k, index, position))
#define ZX_DEFN_OP_parse_defn_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* parse_defn), r, f, (ZX_ARG(parse_defn)), ::zx::defn_parse_defn_index_get(session, k, index, parse_defn))
#define ZX_DEFN_OP_parse_defn_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int parse_defn), r, f, (), ::zx::defn_parse_defn_index_set(session, k, index, parse_defn))
#define ZX_DEFN_OP_parse_defn_name_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, char* name), r, f, (ZX_ARG(name)), ::zx::defn_parse_defn_name_get(session, k, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_OP_parsed_input_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int* flag), r, f, (ZX_ARG(flag)), ::zx::defn_parsed_input_flag_get(session, k, index, flag))
#define ZX_DEFN_OP_parsed_input_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int flag), r, f, (), ::zx::defn_parsed_input_flag_set(session, k, index, flag))
#define ZX_DEFN_OP_token_auto_upper_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int* flag), r, f, (ZX_ARG(flag)), ::zx::defn_token_auto_uppercase_get(session, k, index, i, flag))
#define ZX_DEFN_OP_token_auto_upper_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int flag), r, f, (), ::zx::defn_token_auto_uppercase_set(session, k, index, i, flag))
#define ZX_DEFN_OP_token_regexlib_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int* count), r, f, (ZX_ARG(count)), ::zx::defn_token_regexlib_count_get(session, k, index, i, count))
#define ZX_DEFN_OP_token_regexlib_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name, uint32_t high, uint32_t low), r, f, (ZX_ARG(name)), ::zx::defn_token_regexlib_add(session, k, index, i, name, high, low, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_token_regexlib_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int k_, const char* name, uint32_t high, uint32_t low), r, f, (ZX_ARG(name)), ::zx::defn_token_regexlib_set(session, k, index, i, k_, name, high, low, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_token_regexlib_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i), r, f, (), ::zx::defn_token_regexlibs_clear(session, k, index, i))
#define ZX_DEFN_OP_token_scheme_count_get(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int* count), r, f, (ZX_ARG(count)), ::zx::defn_token_scheme_count_get(session, k, index, i, count))
#define ZX_DEFN_OP_token_scheme_add(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, const char* name, uint32_t flags, uint32_t stop, uint32_t high, uint32_t low), r, f, (ZX_ARG(name)), ::zx::defn_token_scheme_add(session, k, index, i, name, flags, stop, high, low, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_token_scheme_set(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i, int k_, const char* name, uint32_t flags, uint32_t stop, uint32_t high, uint32_t low), r, f, (ZX_ARG(name)), ::zx::defn_token_scheme_info_set(session, k, index, i, k_, name, flags, stop, high, low, ::zx::NAME_CONVERT))
#define ZX_DEFN_OP_token_scheme_clear(k, n, r, f) ZX_DEFN_FWD_(n, (, int index, int i), r, f, (), ::zx::defn_token_schemes_clear(session, k, index, i))
// clang-format on

// One row: the kind, the export's name, the operation and the entry rule.
#define ZX_DEFN_FORWARD(kind, name, op, rule) ZX_DEFN_OP_##op(kind, name, rule, ::zx::forward_status)
#define ZX_DEFN_FORWARD_QUIET(kind, name, op, rule) ZX_DEFN_OP_##op(kind, name, rule, ::zx::forward_quiet)
// A row whose kind acts around the edit (identification raises its format
// version): an object Guard(session, kind, index) is made after the entry
// checks and before the generic call (a call's function expression is
// sequenced before its arguments), then called with the call's status,
// which it returns.  It must not throw.  For operations on a definition
// index only.
#define ZX_DEFN_FORWARD_GUARDED(kind, name, op, rule, Guard) \
  ZX_DEFN_OP_##op(kind, name, rule, (Guard(session, kind, index)))

// The three exports over the embedded parse definition's tokens of a kind
// with one: its count, a token's name by position, a named token's key.
// missing: the status for a definition that cannot be found (0: the
// lookup's own).
#define ZX_DEFN_FORWARD_PARSE_TOKENS(kind, missing, count_name, name_name, key_name)                              \
  ZX_EXPORT int count_name(zx_session_info_* session, int index, int* count) {                                   \
    if (int zx_fwd_rc_ = ::zx::forward_pointers(session, {count})) return zx_fwd_rc_;                            \
    return ::zx::boundary([&] { return ::zx::defn_parse_token_count_get(session, kind, index, missing, count); }); \
  }                                                                                                              \
  ZX_EXPORT int name_name(zx_session_info_* session, int index, int t, char* name) {                             \
    if (int zx_fwd_rc_ = ::zx::forward_pointers(session, {name})) return zx_fwd_rc_;                             \
    return ::zx::boundary([&] { return ::zx::defn_parse_token_name_get(session, kind, index, missing, t, name); }); \
  }                                                                                                              \
  ZX_EXPORT int key_name(zx_session_info_* session, int index, const char* token, int* key) {                    \
    if (int zx_fwd_rc_ = ::zx::forward_pointers(session, {token, key})) return zx_fwd_rc_;                       \
    return ::zx::boundary(                                                                                       \
        [&] { return ::zx::defn_parse_token_key_get(session, kind, index, missing, token, key); });              \
  }
