// The pattern-analysis exports: its definitions (thin forwards to the
// generic definition operations with kind 6), its regexlib, the run and its
// result record.
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_forward.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/run/patrn/patrn.h"
#include "engine/run/run_record.h"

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

// The record's layout is public with matched first, so its kind word comes
// second.  A freed record holds its own mark there; a record of another type
// shows its kind word where matched is.
constexpr uint32_t PATRN_FREED = ~uint32_t{RECORD_PATTERN};

bool made_by_init(const zx_patrn_info& info) { return info.kind == RECORD_PATTERN; }

// What a run takes: a record from zx_patrn_info_init, or one the host made
// itself and zeroed.
bool run_takes(const zx_patrn_info* info) {
  return !info || made_by_init(*info) || (info->kind == 0 && !record_kind_word(info->matched));
}

}  // namespace

// ---- definitions ----

ZX_DEFN_FORWARD(KIND, zx_patrn_defn_count_get, count_get, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_index_get_by_name, index_get, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_name_get_by_index, name_get, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_datatype_index_get, datatype_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaavv, datatype_set, needed)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_comments_get, comments_get, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_comments_set, comments_set, needed)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_layouts_get, layouts_get, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_layouts_set, layouts_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaavk, valid_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaavt, valid_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaaww, valid_info_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaawx, valid_info_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaavw, editable_get, any)
ZX_DEFN_FORWARD(KIND, zx_aaaavs, name_set, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaavz, add, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaawa, copy, needed)
ZX_DEFN_FORWARD(KIND, zx_aaaawb, unload, any)
ZX_DEFN_FORWARD(KIND, zx_patrn_defn_write, write, needed)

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
    host_name_in<PATRN_REGEXLIB_NAME_MAX> in;
    if (int rc = in.take(session, name, "library name")) return rc;
    return patrn_regexlib_set(*session, index, in.c_str());
  });
}

// ---- the result record ----

ZX_EXPORT int zx_patrn_info_init(zx_patrn_info** info) {
  if (!info) return E_ARG;
  *info = fault_hit() ? nullptr : new (std::nothrow) zx_patrn_info{0, RECORD_PATTERN};
  return *info ? 0 : E_NO_MEMORY;
}

ZX_EXPORT int zx_patrn_info_free(zx_patrn_info* info) {
  if (!info) return 0;
  if (!made_by_init(*info)) return E_ARG;
  // A volatile store, so that it is not dropped as dead before the delete.
  *static_cast<volatile uint32_t*>(&info->kind) = PATRN_FREED;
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
  if (session && !run_takes(info)) return E_ARG;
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
