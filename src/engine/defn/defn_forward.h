// The exports a definition kind forwards to the generic definition layer,
// written once.  A kind lists its forwards as rows
//
//   X(operation, export name, edit rule, wrap)
//
// and expands each row with ZX_DEFN_FORWARD_ROW for its kind number.  Each
// operation below is one export shape: its arguments, the pointers it
// checks after the session and the edit rule (any, needed, forbidden), and
// the generic call with the kind.  wrap names a type whose call operator
// runs the generic call, wrap{}(session, definition index, body); index is
// -1 for the operations that name no single definition.  defn_forward_plain
// only keeps exceptions inside the boundary; a kind's own wrap may add what
// the kind does around a generic change (say, keep a binding the change
// does not touch).
#pragma once

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_token.h"

struct zx_xml_file;

namespace zx {

struct defn_forward_plain {
  template <class F>
  int operator()(zx_session_info_*, int32_t, F&& body) const {
    return boundary(body);
  }
};

}  // namespace zx

// One row of a kind's list, for kind number K.
#define ZX_DEFN_FORWARD_ROW(K, op, fn, rule, wrap) ZX_DEFN_FWD_##op(K, fn, ::zx::edit_rule::rule, wrap)

#define ZX_DEFN_FWD_CALL_(wrap, index, expr) \
  return wrap{}(session, (index), [&]() -> int { return (expr); })

// ---- definitions of the current locale ----

#define ZX_DEFN_FWD_count_get(K, FN, RULE, WRAP)                      \
  ZX_EXPORT int FN(zx_session_info_* session, int* count) {           \
    ZX_ENTRY(session, RULE, ZX_ARG(count));                           \
    ZX_DEFN_FWD_CALL_(WRAP, -1, ::zx::defn_count_get(session, K, count)); \
  }

#define ZX_DEFN_FWD_name_get_by_index(K, FN, RULE, WRAP)                                         \
  ZX_EXPORT int FN(zx_session_info_* session, int index, char* name) {                          \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                       \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                               \
                      ::zx::defn_name_get_by_index(session, K, index, ::zx::NAME_CONVERT, name)); \
  }

#define ZX_DEFN_FWD_index_get_by_name(K, FN, RULE, WRAP)                                          \
  ZX_EXPORT int FN(zx_session_info_* session, const char* name, int* index) {                    \
    ZX_ENTRY(session, RULE, ZX_ARG(name), ZX_ARG(index));                                         \
    ZX_DEFN_FWD_CALL_(WRAP, -1, ::zx::defn_index_get_by_name(session, K, name, ::zx::NAME_CONVERT, index)); \
  }

#define ZX_DEFN_FWD_name_set(K, FN, RULE, WRAP)                                          \
  ZX_EXPORT int FN(zx_session_info_* session, int index, const char* name) {            \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                               \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_name_set(session, K, index, name, ::zx::NAME_CONVERT)); \
  }

#define ZX_DEFN_FWD_add(K, FN, RULE, WRAP)                                                          \
  ZX_EXPORT int FN(zx_session_info_* session, const char* name, int* index) {                      \
    ZX_ENTRY(session, RULE, ZX_ARG(name), ZX_ARG(index));                                           \
    ZX_DEFN_FWD_CALL_(WRAP, -1, ::zx::defn_add(session, K, name, ::zx::NAME_CONVERT, nullptr, index)); \
  }

#define ZX_DEFN_FWD_copy(K, FN, RULE, WRAP)                                                          \
  ZX_EXPORT int FN(zx_session_info_* session, const char* sname, const char* dname, int* index) {   \
    ZX_ENTRY(session, RULE, ZX_ARG(sname), ZX_ARG(dname), ZX_ARG(index));                            \
    ZX_DEFN_FWD_CALL_(WRAP, -1, ::zx::defn_copy(session, K, sname, dname, ::zx::NAME_CONVERT, index)); \
  }

#define ZX_DEFN_FWD_unload(K, FN, RULE, WRAP)                          \
  ZX_EXPORT int FN(zx_session_info_* session, int index) {             \
    ZX_ENTRY(session, RULE);                                           \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_unload(session, K, index)); \
  }

// ---- flags, blocks, datatype ----

#define ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, type, out, call)           \
  ZX_EXPORT int FN(zx_session_info_* session, int index, type out) { \
    ZX_ENTRY(session, RULE, ZX_ARG(out));                            \
    ZX_DEFN_FWD_CALL_(WRAP, index, call);                            \
  }
#define ZX_DEFN_FWD_IN_(FN, RULE, WRAP, type, in, call)            \
  ZX_EXPORT int FN(zx_session_info_* session, int index, type in) { \
    ZX_ENTRY(session, RULE);                                        \
    ZX_DEFN_FWD_CALL_(WRAP, index, call);                           \
  }

#define ZX_DEFN_FWD_comments_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, zx_xml_file**, comments, ::zx::defn_comments_get(session, K, index, comments))
#define ZX_DEFN_FWD_layouts_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, zx_xml_file**, layouts, ::zx::defn_layouts_get(session, K, index, layouts))
#define ZX_DEFN_FWD_comments_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, zx_xml_file*, comments, ::zx::defn_comments_set(session, K, index, comments))
#define ZX_DEFN_FWD_layouts_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, zx_xml_file*, layouts, ::zx::defn_layouts_set(session, K, index, layouts))
#define ZX_DEFN_FWD_valid_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, valid, ::zx::defn_valid_get(session, K, index, valid))
#define ZX_DEFN_FWD_valid_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_IN_(FN, RULE, WRAP, int, valid, ::zx::defn_valid_set(session, K, index, valid))
#define ZX_DEFN_FWD_valid_info_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, unsigned*, valid_info, ::zx::defn_valid_info_get(session, K, index, valid_info))
#define ZX_DEFN_FWD_valid_info_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_IN_(FN, RULE, WRAP, unsigned, valid_info, ::zx::defn_valid_info_set(session, K, index, valid_info))
#define ZX_DEFN_FWD_editable_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, flag, ::zx::defn_editable_get(session, K, index, flag))
#define ZX_DEFN_FWD_datatype_index_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, dtype_index, ::zx::defn_datatype_index_get(session, K, index, dtype_index))
#define ZX_DEFN_FWD_auto_uppercase_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, flag, ::zx::defn_auto_uppercase_get(session, K, index, flag))
#define ZX_DEFN_FWD_auto_uppercase_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_IN_(FN, RULE, WRAP, int, flag, ::zx::defn_auto_uppercase_set(session, K, index, flag))
#define ZX_DEFN_FWD_chopper_name_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, char*, name,         \
                   ::zx::defn_chopper_name_get(session, K, index, ::zx::NAME_CONVERT, name))
#define ZX_DEFN_FWD_chopper_name_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, const char*, name,   \
                   ::zx::defn_chopper_name_set(session, K, index, name, ::zx::NAME_CONVERT))

// ---- tokens ----

#define ZX_DEFN_FWD_token_count_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, count, ::zx::defn_token_count_get(session, K, index, count))

#define ZX_DEFN_FWD_token_names_get(K, FN, RULE, WRAP)                                             \
  ZX_EXPORT int FN(zx_session_info_* session, const char* name, char** names, int* num_names) {   \
    ZX_ENTRY(session, RULE, ZX_ARG(name), ZX_ARG(names), ZX_ARG(num_names));                       \
    ZX_DEFN_FWD_CALL_(WRAP, -1,                                                                    \
                      ::zx::defn_token_names_get(session, K, name, ::zx::NAME_CONVERT, names, num_names)); \
  }

#define ZX_DEFN_FWD_token_name_get(K, FN, RULE, WRAP)                                                 \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int token, char* name) {                    \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                            \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                    \
                      ::zx::defn_token_name_get(session, K, index, token, ::zx::NAME_CONVERT, name)); \
  }

#define ZX_DEFN_FWD_token_name_set(K, FN, RULE, WRAP)                                                 \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int token, const char* name) {              \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                            \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                    \
                      ::zx::defn_token_name_set(session, K, index, token, name, ::zx::NAME_CONVERT)); \
  }

#define ZX_DEFN_FWD_token_key_get_by_name(K, FN, RULE, WRAP)                                              \
  ZX_EXPORT int FN(zx_session_info_* session, int index, const char* name, int* key) {                   \
    ZX_ENTRY(session, RULE, ZX_ARG(name), ZX_ARG(key));                                                   \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                        \
                      ::zx::defn_token_key_get_by_name(session, K, index, name, ::zx::NAME_CONVERT, key)); \
  }

#define ZX_DEFN_FWD_token_delete(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_IN_(FN, RULE, WRAP, int, token, ::zx::defn_token_delete(session, K, index, token))

// ---- library lists ----

#define ZX_DEFN_FWD_regexlib_count_get_(K, FN, RULE, WRAP, which) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, count, ::zx::defn_regexlib_count_get(session, K, index, which, count))

#define ZX_DEFN_FWD_regexlib_name_get_(K, FN, RULE, WRAP, which)                                           \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, char* name) {                      \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                                 \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                         \
                      ::zx::defn_regexlib_name_get(session, K, index, which, position, ::zx::NAME_CONVERT, name)); \
  }

#define ZX_DEFN_FWD_regexlib_name_set_(K, FN, RULE, WRAP, which)                                           \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, const char* name) {                \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                                 \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                         \
                      ::zx::defn_regexlib_name_set(session, K, index, which, position, ::zx::NAME_CONVERT, name)); \
  }

// nonempty: an empty name is refused (-7000) instead of clearing the list.
#define ZX_DEFN_FWD_regexlib_add_(K, FN, RULE, WRAP, which, nonempty)                                \
  ZX_EXPORT int FN(zx_session_info_* session, int index, const char* name) {                        \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                           \
    if (nonempty)                                                                                    \
      if (int zx_empty_rc_ = ::zx::check_not_empty(session, ZX_UNIT, __LINE__, "name", name))        \
        return zx_empty_rc_;                                                                         \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_regexlib_add(session, K, index, which, name, ::zx::NAME_CONVERT)); \
  }

#define ZX_DEFN_FWD_regexlibs_clear_(K, FN, RULE, WRAP, which)                \
  ZX_EXPORT int FN(zx_session_info_* session, int index) {                    \
    ZX_ENTRY(session, RULE);                                                  \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_regexlibs_clear(session, K, index, which)); \
  }

#define ZX_DEFN_PREPROC_ ::zx::regexlib_list::preproc
#define ZX_DEFN_NORM_ ::zx::regexlib_list::norm
#define ZX_DEFN_FWD_preproc_regexlib_count_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_count_get_(K, FN, RULE, WRAP, ZX_DEFN_PREPROC_)
#define ZX_DEFN_FWD_preproc_regexlib_name_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_name_get_(K, FN, RULE, WRAP, ZX_DEFN_PREPROC_)
#define ZX_DEFN_FWD_preproc_regexlib_name_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_name_set_(K, FN, RULE, WRAP, ZX_DEFN_PREPROC_)
#define ZX_DEFN_FWD_preproc_regexlib_add(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_add_(K, FN, RULE, WRAP, ZX_DEFN_PREPROC_, false)
#define ZX_DEFN_FWD_preproc_regexlibs_clear(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlibs_clear_(K, FN, RULE, WRAP, ZX_DEFN_PREPROC_)
#define ZX_DEFN_FWD_norm_regexlib_count_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_count_get_(K, FN, RULE, WRAP, ZX_DEFN_NORM_)
#define ZX_DEFN_FWD_norm_regexlib_name_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_name_get_(K, FN, RULE, WRAP, ZX_DEFN_NORM_)
#define ZX_DEFN_FWD_norm_regexlib_name_set(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_name_set_(K, FN, RULE, WRAP, ZX_DEFN_NORM_)
// An empty name clears the list.
#define ZX_DEFN_FWD_norm_regexlib_add(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_add_(K, FN, RULE, WRAP, ZX_DEFN_NORM_, false)
// An empty name is refused.
#define ZX_DEFN_FWD_norm_regexlib_add_nonempty(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlib_add_(K, FN, RULE, WRAP, ZX_DEFN_NORM_, true)
#define ZX_DEFN_FWD_norm_regexlibs_clear(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_regexlibs_clear_(K, FN, RULE, WRAP, ZX_DEFN_NORM_)

#define ZX_DEFN_FWD_vocab_count_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, count, ::zx::defn_vocab_count_get(session, K, index, count))

#define ZX_DEFN_FWD_vocab_info_get(K, FN, RULE, WRAP)                                                   \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, char* name, int* stop) {        \
    ZX_ENTRY(session, RULE, ZX_ARG(name), ZX_ARG(stop));                                                \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                      \
                      ::zx::defn_vocab_info_get(session, K, index, position, ::zx::NAME_CONVERT, name, stop)); \
  }

#define ZX_DEFN_FWD_vocab_info_set(K, FN, RULE, WRAP)                                                   \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, const char* name, int stop) {   \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                              \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                      \
                      ::zx::defn_vocab_info_set(session, K, index, position, ::zx::NAME_CONVERT, name, stop)); \
  }

#define ZX_DEFN_FWD_vocab_add(K, FN, RULE, WRAP)                                                          \
  ZX_EXPORT int FN(zx_session_info_* session, int index, const char* name, int stop) {                   \
    ZX_ENTRY(session, RULE, ZX_ARG(name));                                                                \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_vocab_add(session, K, index, name, stop, ::zx::NAME_CONVERT)); \
  }

#define ZX_DEFN_FWD_vocabs_clear(K, FN, RULE, WRAP)                          \
  ZX_EXPORT int FN(zx_session_info_* session, int index) {                   \
    ZX_ENTRY(session, RULE);                                                 \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_vocabs_clear(session, K, index)); \
  }

// ---- default categories ----

#define ZX_DEFN_FWD_default_category_count_get(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, count, ::zx::defn_default_category_count_get(session, K, index, count))

#define ZX_DEFN_FWD_default_category_info_get(K, FN, RULE, WRAP)                                               \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, char* category, int* likelihood) {     \
    ZX_ENTRY(session, RULE, ZX_ARG(category), ZX_ARG(likelihood));                                             \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                             \
                      ::zx::defn_default_category_info_get(session, K, index, position, ::zx::NAME_CONVERT,    \
                                                           category, likelihood));                             \
  }

#define ZX_DEFN_FWD_default_category_info_set(K, FN, RULE, WRAP)                                                 \
  ZX_EXPORT int FN(zx_session_info_* session, int index, int position, const char* category, int likelihood) {  \
    ZX_ENTRY(session, RULE, ZX_ARG(category));                                                                   \
    ZX_DEFN_FWD_CALL_(WRAP, index,                                                                               \
                      ::zx::defn_default_category_info_set(session, K, index, position, category, likelihood,    \
                                                           ::zx::NAME_CONVERT));                                 \
  }

#define ZX_DEFN_FWD_default_category_add(K, FN, RULE, WRAP)                                              \
  ZX_DEFN_FWD_OUT_(FN, RULE, WRAP, int*, cat_index,                                                      \
                   ::zx::defn_default_category_add(session, K, index, cat_index))
#define ZX_DEFN_FWD_default_category_delete(K, FN, RULE, WRAP) \
  ZX_DEFN_FWD_IN_(FN, RULE, WRAP, int, position, ::zx::defn_default_category_delete(session, K, index, position))

#define ZX_DEFN_FWD_default_categories_clear(K, FN, RULE, WRAP)                          \
  ZX_EXPORT int FN(zx_session_info_* session, int index) {                               \
    ZX_ENTRY(session, RULE);                                                             \
    ZX_DEFN_FWD_CALL_(WRAP, index, ::zx::defn_default_categories_clear(session, K, index)); \
  }
