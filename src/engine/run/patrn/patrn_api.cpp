// The pattern-analysis exports: its definitions (thin forwards to the
// generic definition operations with kind 6), its regexlib, the run and its
// result record.
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/run/patrn/patrn.h"

using namespace zx;

namespace {

constexpr uint32_t KIND = DK_PATTERN;

// Takes the input in, runs, hands the pattern out: the first warning of the
// input, the run (a cut pattern) and the output.
int analyze(zx_session_info_& s, int index, const char* input, char* output, zx_patrn_info* info) {
  int warning = 0;
  host_text_in<PATTERN_MAX> in;
  if (int rc = in.take(&s, input, warning)) return rc;
  char pattern[PATTERN_MAX + 1];
  if (int rc = warning_keep(pattern_analyze_run_with_info(s, index, in.c_str(), pattern, info), warning)) return rc;
  return status_join(warning, api_text_out_1028(&s, pattern, output, 1));
}

}  // namespace

// ---- definitions ----

ZX_EXPORT int zx_patrn_defn_count_get(zx_session_info_* session, int* count) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(count));
  return defn_count_get(session, KIND, count);
}

ZX_EXPORT int zx_patrn_defn_index_get_by_name(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(index));
  return boundary([&] { return defn_index_get_by_name(session, KIND, name, NAME_CONVERT, index); });
}

ZX_EXPORT int zx_patrn_defn_name_get_by_index(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  return defn_name_get_by_index(session, KIND, index, NAME_CONVERT, name);
}

ZX_EXPORT int zx_patrn_defn_datatype_index_get(zx_session_info_* session, int index, int* datatype) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(datatype));
  return boundary([&] { return defn_datatype_index_get(session, KIND, index, datatype); });
}

ZX_EXPORT int zx_aaaavv(zx_session_info_* session, int index, int datatype) {
  ZX_ENTRY(session, edit_rule::needed);
  return defn_datatype_index_set(session, KIND, index, datatype);
}

ZX_EXPORT int zx_patrn_defn_comments_get(zx_session_info_* session, int index, zx_xml_file** block) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(block));
  return defn_comments_get(session, KIND, index, block);
}

ZX_EXPORT int zx_patrn_defn_comments_set(zx_session_info_* session, int index, zx_xml_file* block) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(block));
  return defn_comments_set(session, KIND, index, block);
}

ZX_EXPORT int zx_patrn_defn_layouts_get(zx_session_info_* session, int index, zx_xml_file** block) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(block));
  return defn_layouts_get(session, KIND, index, block);
}

ZX_EXPORT int zx_patrn_defn_layouts_set(zx_session_info_* session, int index, zx_xml_file* block) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(block));
  return defn_layouts_set(session, KIND, index, block);
}

ZX_EXPORT int zx_aaaavk(zx_session_info_* session, int index, int* valid) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(valid));
  return defn_valid_get(session, KIND, index, valid);
}

ZX_EXPORT int zx_aaaavt(zx_session_info_* session, int index, int valid) {
  ZX_ENTRY(session, edit_rule::needed);
  return defn_valid_set(session, KIND, index, valid);
}

ZX_EXPORT int zx_aaaaww(zx_session_info_* session, int index, uint32_t* valid_info) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(valid_info));
  return defn_valid_info_get(session, KIND, index, valid_info);
}

ZX_EXPORT int zx_aaaawx(zx_session_info_* session, int index, uint32_t valid_info) {
  ZX_ENTRY(session, edit_rule::needed);
  return defn_valid_info_set(session, KIND, index, valid_info);
}

ZX_EXPORT int zx_aaaavw(zx_session_info_* session, int index, int* flag) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(flag));
  return defn_editable_get(session, KIND, index, flag);
}

ZX_EXPORT int zx_aaaavs(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return boundary([&] { return defn_name_set(session, KIND, index, name, NAME_CONVERT); });
}

ZX_EXPORT int zx_aaaavz(zx_session_info_* session, const char* name, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name), ZX_ARG(index));
  return boundary([&] { return defn_add(session, KIND, name, NAME_CONVERT, nullptr, index); });
}

ZX_EXPORT int zx_aaaawa(zx_session_info_* session, const char* source, const char* dest, int* index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(source), ZX_ARG(dest), ZX_ARG(index));
  return boundary([&] { return defn_copy(session, KIND, source, dest, NAME_CONVERT, index); });
}

ZX_EXPORT int zx_aaaawb(zx_session_info_* session, int index) {
  ZX_ENTRY(session, edit_rule::any);
  return defn_unload(session, KIND, index);
}

ZX_EXPORT int zx_patrn_defn_write(zx_session_info_* session, zx_xml_file* xml, int index) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(xml));
  defn_record* r = nullptr;
  if (int rc = defn_record_get(session, KIND, index, &r)) return rc;
  return locale_defn_write(*session, *xml, *r);
}

// ---- the regexlib ----

ZX_EXPORT int zx_aaaavx(zx_session_info_* session, int index, char* name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name));
  name[0] = 0;
  return boundary([&] {
    char internal[PATRN_REGEXLIB_NAME_MAX + 1];
    if (int rc = patrn_regexlib_name_get(*session, index, internal)) return rc;
    return api_text_out_4096(session, internal, name, 1);
  });
}

ZX_EXPORT int zx_aaaavy(zx_session_info_* session, int index, const char* name) {
  ZX_ENTRY(session, edit_rule::needed, ZX_ARG(name));
  return boundary([&] {
    int warning = 0;
    host_text_in<PATRN_REGEXLIB_NAME_MAX> in;
    if (int rc = in.take(session, name, warning)) return rc;
    return status_join(warning, patrn_regexlib_set(*session, index, in.c_str()));
  });
}

// ---- the result record ----

ZX_EXPORT int zx_patrn_info_init(zx_patrn_info** info) {
  if (!info) return E_ARG;
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_patrn_info{0};
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_patrn_info_free(zx_patrn_info* info) {
  delete info;
  return 0;
}

// ---- the run ----

ZX_EXPORT int zx_pattern_analyze_by_index(zx_session_info_* session, int index, const char* input, char* pattern) {
  return zx_pattern_analyze_by_index_with_info(session, index, input, pattern, nullptr);
}

ZX_EXPORT int zx_pattern_analyze_by_index_with_info(zx_session_info_* session, int index, const char* input,
                                                    char* pattern, zx_patrn_info* info) {
  // A missing text is refused before the session is looked at.
  if (!session && (!input || !pattern)) return E_ARG;
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(input), ZX_ARG(pattern));
  return boundary([&] { return analyze(*session, index, input, pattern, info); });
}

ZX_EXPORT int zx_pattern_analyze(zx_session_info_* session, const char* name, const char* input, char* pattern) {
  if (!session && (!name || !input || !pattern)) return E_ARG;
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(input), ZX_ARG(pattern));
  return boundary([&] {
    int warning = 0;
    int32_t index = -1;
    if (int rc = warning_keep(defn_index_get_by_name(session, KIND, name, NAME_CONVERT, &index), warning)) return rc;
    return status_join(warning, analyze(*session, index, input, pattern, nullptr));
  });
}
