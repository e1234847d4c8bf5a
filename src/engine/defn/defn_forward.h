// The exports of a definition kind that only forward to the generic
// definition operations, made from a table instead of written out one by
// one.  A kind lists its forwarding exports as rows
//
//   X(operation, export name, edit rule, flags)
//
// and expands it with a row macro that names its kind and effects:
//
//   #define ROW(op, fn, edit, flags) ZX_DEFN_FORWARD(op, fn, DK_x, x_effects, edit, flags)
//   X_FORWARDS(ROW)
//
// The operation names one of the ZX_DEFN_FWD_<operation> shapes below (its
// arguments, entry checks and generic call); the edit rule is `any`,
// `needed` or `forbidden`; flags combine:
//   FWD_TOUCH       the edit raises the kind's format version (the kind's
//                   effects decide what that means for it);
//   FWD_CLEAR       the edit leaves what the kind prepared for runs stale;
//   FWD_NO_WARNING  a positive status becomes 0.
// Each export opens with the entry checks (session, edit rule, required
// pointers) and runs the generic operation inside the no-exception boundary.
//
// effects is a type with
//   struct memo;                       what begin hands to end
//   static void begin(zx_session_info_&, defn_record&, unsigned flags, memo&);
//   static void end(zx_session_info_&, defn_record&, unsigned flags, int rc, memo&);
// called around an edit whose row has FWD_TOUCH or FWD_CLEAR, when the
// definition exists (a failed lookup is left to the generic operation,
// which reports it).  defn_fwd_no_effects does nothing.
#pragma once

#include <cstdint>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"

namespace zx {

enum defn_fwd_flag : unsigned {
  FWD_NONE = 0,
  FWD_TOUCH = 0x1,
  FWD_CLEAR = 0x2,
  FWD_NO_WARNING = 0x4,
};

struct defn_fwd_no_effects {
  struct memo {};
  static void begin(zx_session_info_&, defn_record&, unsigned, memo&) {}
  static void end(zx_session_info_&, defn_record&, unsigned, int, memo&) {}
};

// Runs op (the generic call) for definition index of the kind, with the
// kind's effects around it when the row asks for them.
template <class Effects, class Op>
int defn_fwd_run(zx_session_info_* s, uint32_t kind, int32_t index, unsigned flags, Op&& op) {
  return boundary([&] {
    defn_record* r = nullptr;
    if (flags & (FWD_TOUCH | FWD_CLEAR)) {
      // A quiet look: the generic operation reports a missing definition.
      const uint64_t mark = errors_mark(*s);
      if (defn_record_get(s, kind, index, &r) != 0) r = nullptr;
      errors_drop_since(*s, mark);
    }
    typename Effects::memo memo{};
    if (r) Effects::begin(*s, *r, flags, memo);
    int rc = op();
    if (r) Effects::end(*s, *r, flags, rc, memo);
    if ((flags & FWD_NO_WARNING) && rc > 0) rc = 0;
    return rc;
  });
}

// The first normalization regexlib's name ("" when there is none), and the
// list made of the named one alone (an empty name leaves it empty).
inline int defn_norm_regexlib_first_get(zx_session_info_* s, uint32_t kind, int32_t index, char* name) {
  int32_t count = 0;
  if (int rc = defn_norm_regexlib_count_get(s, kind, index, &count)) return rc;
  return count > 0 ? defn_norm_regexlib_name_get(s, kind, index, 0, NAME_CONVERT, name) : 0;
}
inline int defn_norm_regexlib_only_set(zx_session_info_* s, uint32_t kind, int32_t index, const char* name) {
  if (int rc = defn_norm_regexlibs_clear(s, kind, index)) return rc;
  return defn_norm_regexlib_add(s, kind, index, name, NAME_CONVERT);
}

// A call that names no definition by index.
template <class Op>
int defn_fwd_plain(unsigned flags, Op&& op) {
  return boundary([&] {
    int rc = op();
    return ((flags & FWD_NO_WARNING) && rc > 0) ? 0 : rc;
  });
}

}  // namespace zx

// ---- the shapes, one per generic operation ----
// Each takes (export name, kind, effects, edit rule, flags).

#define ZX_DEFN_FWD_ENTRY_(edit, ...) ZX_ENTRY(session, ::zx::edit_rule::edit, __VA_ARGS__)
#define ZX_DEFN_FWD_RUN_(K, FX, flags, call) \
  return ::zx::defn_fwd_run<FX>(session, (K), index, (flags), [&] { return (call); })
#define ZX_DEFN_FWD_PLAIN_(flags, call) return ::zx::defn_fwd_plain((flags), [&] { return (call); })

// Names, indices, counts, editing of the definition itself.
#define ZX_DEFN_FWD_count_get(fn, K, FX, edit, flags)                     \
  ZX_EXPORT int fn(zx_session_info_* session, int* count) {               \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(count));                              \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_count_get(session, (K), count)); \
  }
#define ZX_DEFN_FWD_name_get_by_index(fn, K, FX, edit, flags)                                           \
  ZX_EXPORT int fn(zx_session_info_* session, int index, char* name) {                                  \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                             \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_name_get_by_index(session, (K), index, ::zx::NAME_CONVERT, name)); \
  }
#define ZX_DEFN_FWD_index_get_by_name(fn, K, FX, edit, flags)                                           \
  ZX_EXPORT int fn(zx_session_info_* session, const char* name, int* index) {                           \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name), ZX_ARG(index));                                              \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_index_get_by_name(session, (K), name, ::zx::NAME_CONVERT, index)); \
  }
#define ZX_DEFN_FWD_add(fn, K, FX, edit, flags)                                                          \
  ZX_EXPORT int fn(zx_session_info_* session, const char* name, int* index) {                            \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name), ZX_ARG(index));                                               \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_add(session, (K), name, ::zx::NAME_CONVERT, nullptr, index));   \
  }
#define ZX_DEFN_FWD_copy(fn, K, FX, edit, flags)                                                          \
  ZX_EXPORT int fn(zx_session_info_* session, const char* sname, const char* dname, int* index) {         \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(sname), ZX_ARG(dname), ZX_ARG(index));                                \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_copy(session, (K), sname, dname, ::zx::NAME_CONVERT, index));    \
  }
#define ZX_DEFN_FWD_unload(fn, K, FX, edit, flags)                 \
  ZX_EXPORT int fn(zx_session_info_* session, int index) {         \
    ZX_DEFN_FWD_ENTRY_(edit);                                      \
    ZX_DEFN_FWD_PLAIN_(flags, ::zx::defn_unload(session, (K), index)); \
  }
#define ZX_DEFN_FWD_name_set(fn, K, FX, edit, flags)                                                       \
  ZX_EXPORT int fn(zx_session_info_* session, int index, const char* name) {                               \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_name_set(session, (K), index, name, ::zx::NAME_CONVERT));    \
  }

// Comments and layouts blocks.
#define ZX_DEFN_FWD_BLOCK_GET_(fn, K, FX, edit, flags, generic)            \
  ZX_EXPORT int fn(zx_session_info_* session, int index, zx_xml_file** block) { \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(block));                                \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, block)); \
  }
#define ZX_DEFN_FWD_BLOCK_SET_(fn, K, FX, edit, flags, generic)            \
  ZX_EXPORT int fn(zx_session_info_* session, int index, zx_xml_file* block) { \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(block));                                \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, block)); \
  }
#define ZX_DEFN_FWD_comments_get(fn, K, FX, edit, flags) ZX_DEFN_FWD_BLOCK_GET_(fn, K, FX, edit, flags, defn_comments_get)
#define ZX_DEFN_FWD_comments_set(fn, K, FX, edit, flags) ZX_DEFN_FWD_BLOCK_SET_(fn, K, FX, edit, flags, defn_comments_set)
#define ZX_DEFN_FWD_layouts_get(fn, K, FX, edit, flags) ZX_DEFN_FWD_BLOCK_GET_(fn, K, FX, edit, flags, defn_layouts_get)
#define ZX_DEFN_FWD_layouts_set(fn, K, FX, edit, flags) ZX_DEFN_FWD_BLOCK_SET_(fn, K, FX, edit, flags, defn_layouts_set)

// Flags and words of the record (out: int or unsigned; in: the same).
#define ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, type, generic)           \
  ZX_EXPORT int fn(zx_session_info_* session, int index, type* value) {         \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(value));                                    \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, value));  \
  }
#define ZX_DEFN_FWD_VALUE_SET_(fn, K, FX, edit, flags, type, generic)           \
  ZX_EXPORT int fn(zx_session_info_* session, int index, type value) {          \
    ZX_DEFN_FWD_ENTRY_(edit);                                                   \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, value));  \
  }
#define ZX_DEFN_FWD_valid_get(fn, K, FX, edit, flags) ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, int, defn_valid_get)
#define ZX_DEFN_FWD_valid_set(fn, K, FX, edit, flags) ZX_DEFN_FWD_VALUE_SET_(fn, K, FX, edit, flags, int, defn_valid_set)
#define ZX_DEFN_FWD_valid_info_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, unsigned, defn_valid_info_get)
#define ZX_DEFN_FWD_valid_info_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_SET_(fn, K, FX, edit, flags, unsigned, defn_valid_info_set)
#define ZX_DEFN_FWD_editable_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, int, defn_editable_get)
#define ZX_DEFN_FWD_datatype_index_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, int, defn_datatype_index_get)
#define ZX_DEFN_FWD_datatype_index_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_SET_(fn, K, FX, edit, flags, int, defn_datatype_index_set)
#define ZX_DEFN_FWD_auto_uppercase_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_GET_(fn, K, FX, edit, flags, int, defn_auto_uppercase_get)
#define ZX_DEFN_FWD_auto_uppercase_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_VALUE_SET_(fn, K, FX, edit, flags, int, defn_auto_uppercase_set)

// One library named by the record (the chopper).
#define ZX_DEFN_FWD_NAME_GET_(fn, K, FX, edit, flags, generic)                                      \
  ZX_EXPORT int fn(zx_session_info_* session, int index, char* name) {                              \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                         \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, ::zx::NAME_CONVERT, name));   \
  }
#define ZX_DEFN_FWD_NAME_SET_(fn, K, FX, edit, flags, generic)                                      \
  ZX_EXPORT int fn(zx_session_info_* session, int index, const char* name) {                        \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                         \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::generic(session, (K), index, name, ::zx::NAME_CONVERT));   \
  }
#define ZX_DEFN_FWD_chopper_name_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_GET_(fn, K, FX, edit, flags, defn_chopper_name_get)
#define ZX_DEFN_FWD_chopper_name_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_SET_(fn, K, FX, edit, flags, defn_chopper_name_set)
#define ZX_DEFN_FWD_preproc_regexlib_single_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_GET_(fn, K, FX, edit, flags, defn_preproc_regexlib_single_get)
#define ZX_DEFN_FWD_preproc_regexlib_single_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_SET_(fn, K, FX, edit, flags, defn_preproc_regexlib_single_set)
#define ZX_DEFN_FWD_vocab_single_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_GET_(fn, K, FX, edit, flags, defn_vocab_single_get)
#define ZX_DEFN_FWD_vocab_single_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_NAME_SET_(fn, K, FX, edit, flags, defn_vocab_single_set)

// Regexlib lists: preprocessing (preproc) and normalization (norm).
#define ZX_DEFN_FWD_LIST_COUNT_(fn, K, FX, edit, flags, list)                                              \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int* count) {                                     \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(count));                                                               \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_regexlib_count_get(session, (K), index, ::zx::regexlib_list::list, count)); \
  }
#define ZX_DEFN_FWD_LIST_NAME_GET_(fn, K, FX, edit, flags, list)                                                \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int i, char* name) {                                   \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                     \
    ZX_DEFN_FWD_RUN_(K, FX, flags,                                                                              \
                     ::zx::defn_regexlib_name_get(session, (K), index, ::zx::regexlib_list::list, i,            \
                                                  ::zx::NAME_CONVERT, name));                                   \
  }
#define ZX_DEFN_FWD_LIST_NAME_SET_(fn, K, FX, edit, flags, list)                                                \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int i, const char* name) {                             \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                     \
    ZX_DEFN_FWD_RUN_(K, FX, flags,                                                                              \
                     ::zx::defn_regexlib_name_set(session, (K), index, ::zx::regexlib_list::list, i,            \
                                                  ::zx::NAME_CONVERT, name));                                   \
  }
#define ZX_DEFN_FWD_LIST_ADD_(fn, K, FX, edit, flags, list)                                                     \
  ZX_EXPORT int fn(zx_session_info_* session, int index, const char* name) {                                    \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                     \
    ZX_DEFN_FWD_RUN_(K, FX, flags,                                                                              \
                     ::zx::defn_regexlib_add(session, (K), index, ::zx::regexlib_list::list, name, ::zx::NAME_CONVERT)); \
  }
#define ZX_DEFN_FWD_LIST_CLEAR_(fn, K, FX, edit, flags, list)                                                   \
  ZX_EXPORT int fn(zx_session_info_* session, int index) {                                                      \
    ZX_DEFN_FWD_ENTRY_(edit);                                                                                   \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_regexlibs_clear(session, (K), index, ::zx::regexlib_list::list)); \
  }
#define ZX_DEFN_FWD_preproc_regexlib_count_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_COUNT_(fn, K, FX, edit, flags, preproc)
#define ZX_DEFN_FWD_preproc_regexlib_name_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_NAME_GET_(fn, K, FX, edit, flags, preproc)
#define ZX_DEFN_FWD_preproc_regexlib_name_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_NAME_SET_(fn, K, FX, edit, flags, preproc)
#define ZX_DEFN_FWD_preproc_regexlib_add(fn, K, FX, edit, flags) ZX_DEFN_FWD_LIST_ADD_(fn, K, FX, edit, flags, preproc)
#define ZX_DEFN_FWD_preproc_regexlibs_clear(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_CLEAR_(fn, K, FX, edit, flags, preproc)
#define ZX_DEFN_FWD_norm_regexlib_count_get(fn, K, FX, edit, flags) ZX_DEFN_FWD_LIST_COUNT_(fn, K, FX, edit, flags, norm)
#define ZX_DEFN_FWD_norm_regexlib_name_get(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_NAME_GET_(fn, K, FX, edit, flags, norm)
#define ZX_DEFN_FWD_norm_regexlib_name_set(fn, K, FX, edit, flags) \
  ZX_DEFN_FWD_LIST_NAME_SET_(fn, K, FX, edit, flags, norm)
#define ZX_DEFN_FWD_norm_regexlib_add(fn, K, FX, edit, flags) ZX_DEFN_FWD_LIST_ADD_(fn, K, FX, edit, flags, norm)
#define ZX_DEFN_FWD_norm_regexlibs_clear(fn, K, FX, edit, flags) ZX_DEFN_FWD_LIST_CLEAR_(fn, K, FX, edit, flags, norm)
// The first normalization regexlib ("" when none), and the list made of the
// named one alone.
#define ZX_DEFN_FWD_norm_regexlib_first_get(fn, K, FX, edit, flags)                                           \
  ZX_EXPORT int fn(zx_session_info_* session, int index, char* name) {                                        \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                   \
    name[0] = '\0';                                                                                           \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_norm_regexlib_first_get(session, (K), index, name));            \
  }
#define ZX_DEFN_FWD_norm_regexlib_only_set(fn, K, FX, edit, flags)                                            \
  ZX_EXPORT int fn(zx_session_info_* session, int index, const char* name) {                                  \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                   \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_norm_regexlib_only_set(session, (K), index, name));             \
  }

// Vocabularies with stop flags.
#define ZX_DEFN_FWD_vocab_count_get(fn, K, FX, edit, flags)                        \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int* count) {             \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(count));                                       \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_vocab_count_get(session, (K), index, count)); \
  }
#define ZX_DEFN_FWD_vocab_info_get(fn, K, FX, edit, flags)                                                    \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int i, char* name, int* stop) {                      \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name), ZX_ARG(stop));                                                     \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_vocab_info_get(session, (K), index, i, ::zx::NAME_CONVERT, name, stop)); \
  }
#define ZX_DEFN_FWD_vocab_info_set(fn, K, FX, edit, flags)                                                    \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int i, const char* name, int stop) {                 \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                   \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_vocab_info_set(session, (K), index, i, ::zx::NAME_CONVERT, name, stop)); \
  }
#define ZX_DEFN_FWD_vocab_add(fn, K, FX, edit, flags)                                                         \
  ZX_EXPORT int fn(zx_session_info_* session, int index, const char* name, int stop) {                        \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                   \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_vocab_add(session, (K), index, name, stop, ::zx::NAME_CONVERT)); \
  }
#define ZX_DEFN_FWD_vocabs_clear(fn, K, FX, edit, flags)                                     \
  ZX_EXPORT int fn(zx_session_info_* session, int index) {                                   \
    ZX_DEFN_FWD_ENTRY_(edit);                                                                \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_vocabs_clear(session, (K), index));            \
  }

// Default categories.
#define ZX_DEFN_FWD_default_category_count_get(fn, K, FX, edit, flags)                                 \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int* count) {                                 \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(count));                                                           \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_default_category_count_get(session, (K), index, count)); \
  }
#define ZX_DEFN_FWD_default_category_info_get(fn, K, FX, edit, flags)                                            \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int k, char* name, int* likelihood) {                   \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name), ZX_ARG(likelihood));                                                  \
    ZX_DEFN_FWD_RUN_(K, FX, flags,                                                                               \
                     ::zx::defn_default_category_info_get(session, (K), index, k, ::zx::NAME_CONVERT, name, likelihood)); \
  }
#define ZX_DEFN_FWD_default_category_info_set(fn, K, FX, edit, flags)                                            \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int k, const char* name, int likelihood) {              \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(name));                                                                      \
    ZX_DEFN_FWD_RUN_(K, FX, flags,                                                                               \
                     ::zx::defn_default_category_info_set(session, (K), index, k, name, likelihood, ::zx::NAME_CONVERT)); \
  }
#define ZX_DEFN_FWD_default_category_add(fn, K, FX, edit, flags)                                     \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int* k) {                                   \
    ZX_DEFN_FWD_ENTRY_(edit, ZX_ARG(k));                                                             \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_default_category_add(session, (K), index, k));         \
  }
#define ZX_DEFN_FWD_default_category_delete(fn, K, FX, edit, flags)                                  \
  ZX_EXPORT int fn(zx_session_info_* session, int index, int k) {                                    \
    ZX_DEFN_FWD_ENTRY_(edit);                                                                        \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_default_category_delete(session, (K), index, k));      \
  }
#define ZX_DEFN_FWD_default_categories_clear(fn, K, FX, edit, flags)                                 \
  ZX_EXPORT int fn(zx_session_info_* session, int index) {                                           \
    ZX_DEFN_FWD_ENTRY_(edit);                                                                        \
    ZX_DEFN_FWD_RUN_(K, FX, flags, ::zx::defn_default_categories_clear(session, (K), index));        \
  }

// One row of a kind's table: the export fn of shape op for kind K.
#define ZX_DEFN_FORWARD(op, fn, K, FX, edit, flags) ZX_DEFN_FWD_##op(fn, K, FX, edit, flags)
