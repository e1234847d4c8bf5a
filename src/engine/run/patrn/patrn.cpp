// Pattern analysis: the kind part of its definitions, their file part, and
// the run.
#include "engine/run/patrn/patrn.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/store/xml.h"
#include "platform/uchar.h"
#include "tarvex82.h"

namespace zx {

namespace {

// Reading and writing share this name, so changing it would leave the regexlib of existing locale
// files unfound.
constexpr const char* REGEXLIB_PROPERTY = "Regexlib";

// Unchecked: only for a record of this kind whose part has been made. Elsewhere patrn_part_of does
// the testing.
patrn_defn_part& part_ref(defn_record& r) { return *static_cast<patrn_defn_part*>(r.part); }

// The kind part of the definition at index of the current locale; null for
// an unloaded definition, which keeps its index but has no part.
int patrn_part_at(zx_session_info_& s, int32_t index, defn_record** r, patrn_defn_part** part) {
  *part = nullptr;
  // A 0 from here does not promise a part, so callers test *part as well as the status.
  if (int rc = defn_record_get(&s, DK_PATTERN, index, r)) return rc;
  *part = patrn_part_of(**r);
  return 0;
}

// Null means that the work area could not be had. The runs of a session share it, so what a run
// leaves in rx, such as the cut flag, must be read before the next run.
patrn_workspace* workspace_of(zx_session_info_& s) {
  return static_cast<patrn_workspace*>(session_part_use(s, SP_PATRN_WS));
}

}  // namespace

// The entries are matched by position, so their order must follow the members of
// defn_kind_callbacks.
const defn_kind_callbacks patrn_defn_callbacks = {
    patrn_defn_part_init, patrn_defn_part_read, patrn_defn_part_write, patrn_defn_part_copy, patrn_defn_part_free,
    nullptr,              nullptr,              nullptr,               nullptr,              nullptr,
    nullptr,              nullptr,              nullptr,
    nullptr,  // binding_stale: no binding
};

// r.part is untyped, so the kind is tested before the cast; another kind's part would otherwise be
// read as this one.
patrn_defn_part* patrn_part_of(const defn_record& r) {
  return r.kind == DK_PATTERN ? static_cast<patrn_defn_part*>(r.part) : nullptr;
}

// ---- the kind part ----------------------------------------------------------

int patrn_defn_part_init(zx_session_info_&, defn_record& r) {
  // An existing part is kept and only its index reset. No use is given back here, so a part that
  // comes in must not hold one.
  if (!r.part) {
    if (fault_hit()) return E_NO_MEMORY;
    r.part = new (std::nothrow) patrn_defn_part;
    if (!r.part) return E_NO_MEMORY;
  }
  part_ref(r).regexlib = -1;
  return 0;
}

int patrn_defn_part_read(zx_session_info_& s, zx_xml_file& container, defn_record& r) {
  if (int rc = patrn_defn_part_init(s, r)) return rc;
  int holder = 0;
  int step = 0;
  const char* value = xml_property_get(&s, container, REGEXLIB_PROPERTY);
  // Cut at a character boundary, so that an overlong name does not end in half a character.
  std::string name(value, uchar_cut_length(value, std::strlen(value), PATRN_REGEXLIB_NAME_MAX));
  if (name.empty()) {
    ZX_REPORT(&s, E_PATRN_NO_REGEXLIB, MSG_PATRN_NO_REGEXLIB, r.name.c_str());
    step = E_PATRN_NO_REGEXLIB;
  } else {
    // The slot goes into the part only after a successful load; on failure the part keeps the -1
    // from patrn_defn_part_init.
    int32_t index = -1;
    step = library_load(s, lib_kind::regexlib, name.c_str(), 0, PATRN_REGEXLIB_NAME_MAX, &index);
    if (step < 0)
      ZX_REPORT(&s, step, MSG_PATRN_REGEXLIB_LOAD, name.c_str(), defn_type_name(DK_PATTERN), r.name.c_str());
    else
      part_ref(r).regexlib = index;
  }
  // A missing or unloadable regexlib is not returned directly: defn_load_status_note decides
  // whether it ends the load. If it does not, the definition stays with regexlib -1 and the caller
  // gets W_DEFN_PROBLEMS when holder was set.
  if (int stop = defn_load_status_note(&s, &r, step, &holder)) return stop;
  return holder ? W_DEFN_PROBLEMS : 0;
}

int patrn_defn_part_write(zx_session_info_& s, zx_xml_file& container, const defn_record& r) {
  const patrn_defn_part* part = patrn_part_of(r);
  if (!part || part->regexlib < 0) return 0;
  regexlib* lib = nullptr;
  // lib itself is not used; the lookup makes a slot that no longer resolves fail before its name
  // is written.
  if (int rc = regexlib_get_by_index(&s, part->regexlib, &lib)) return rc;
  return xml_property_add(&s, container, REGEXLIB_PROPERTY,
                          library_name(s, lib_kind::regexlib, part->regexlib).c_str());
}

int patrn_defn_part_copy(zx_session_info_& s, const defn_record& src, defn_record& dst, bool keep_uses) {
  const patrn_defn_part* from = patrn_part_of(src);
  patrn_defn_part* to = static_cast<patrn_defn_part*>(dst.part);
  // The copy makes no part of its own, so dst must have been through patrn_defn_part_init.
  if (!from || !to) return E_ARG;
  to->regexlib = from->regexlib;
  // With keep_uses the index moves over without a new use, so source and copy share one and only
  // one of them may release it. Without it, a library with 1 use goes to 2, and each part later
  // gives back its own.
  if (keep_uses || to->regexlib < 0) return 0;
  if (int rc = library_use_add(s, lib_kind::regexlib, to->regexlib); rc < 0) {
    // No use was taken, so the index is dropped; otherwise freeing dst would release a use that
    // belongs to another holder.
    to->regexlib = -1;
    return rc;
  }
  return 0;
}

int patrn_defn_part_free(zx_session_info_& s, defn_record& r, bool keep_uses) {
  auto* part = static_cast<patrn_defn_part*>(r.part);
  if (!part) return 0;
  if (!keep_uses) library_use_release(s, lib_kind::regexlib, part->regexlib);
  delete part;
  // Clearing the pointer makes a second free return at the null test above and lets patrn_part_of
  // show the record as emptied.
  r.part = nullptr;
  return 0;
}

// ---- the work area ------------------------------------------------------------

int patrn_workspace_create(zx_session_info_&, void** slot) {
  *slot = new (std::nothrow) patrn_workspace();
  return *slot ? 0 : E_NO_MEMORY;
}

void patrn_workspace_free(zx_session_info_&, void* slot) { delete static_cast<patrn_workspace*>(slot); }

// ---- the regexlib ---------------------------------------------------------------

int patrn_regexlib_name_get(zx_session_info_& s, int32_t index, char* name) {
  // Terminated first, so that each early return leaves an empty name. An unloaded definition gives
  // that with 0, whereas patrn_regexlib_set refuses it.
  name[0] = 0;
  defn_record* r = nullptr;
  patrn_defn_part* part = nullptr;
  if (int rc = patrn_part_at(s, index, &r, &part)) return rc;
  if (!part) return 0;
  const std::string held = library_name(s, lib_kind::regexlib, part->regexlib);
  // n is at most PATRN_REGEXLIB_NAME_MAX, so the terminator still fits in a buffer of one byte
  // more.
  const size_t n = uchar_cut_length(held.c_str(), held.size(), PATRN_REGEXLIB_NAME_MAX);
  std::memcpy(name, held.data(), n);
  name[n] = 0;
  return 0;
}

int patrn_regexlib_set(zx_session_info_& s, int32_t index, const char* name) {
  defn_record* r = nullptr;
  patrn_defn_part* part = nullptr;
  if (int rc = patrn_part_at(s, index, &r, &part)) return rc;
  if (!part) return E_INDEX;  // an unloaded definition takes nothing
  return defn_library_replace(s, lib_kind::regexlib, part->regexlib, name, PATRN_REGEXLIB_NAME_MAX);
}

// ---- the run ----------------------------------------------------------------------

int pattern_analyze_run_with_info(zx_session_info_& s, int32_t index, const char* input, char* pattern,
                                  zx_patrn_info* info) {
  pattern[0] = 0;
  defn_record* r = nullptr;
  patrn_defn_part* part = nullptr;
  if (patrn_part_at(s, index, &r, &part) != 0) return E_DEFN_NOT_AT_INDEX;
  // Tested before the regexlib, so an invalid definition that has none gives this error and not an
  // empty pattern.
  if (!r->valid) return E_PATRN_DEFN_INVALID;
  if (!part || part->regexlib < 0) return 0;
  regexlib* lib = nullptr;
  if (int rc = regexlib_get_by_index(&s, part->regexlib, &lib)) return rc;
  patrn_workspace* ws = workspace_of(s);
  if (!ws) return E_NO_MEMORY;
  // Negative is a failure, 0 no match and above 0 a match. A failure may come after part of the
  // pattern was written, hence the clearing below.
  const int matched = regexlib_apply_text(&s, *lib, input, pattern, ws->rx);
  if (matched < 0) {
    pattern[0] = 0;
    return matched;
  }
  // A cut pattern is cut text: the options word says what that gives.
  if (ws->rx.cut && (s.options & ZX_OPT_TRUNCATE_ERROR)) return E_TRUNCATED;
  // Reached only when a cut is not an error: under ZX_OPT_TRUNCATE_ERROR info stays untouched
  // although the pattern is filled.
  if (info) info->matched = static_cast<uint32_t>(matched);
  // The error option was tested earlier and wins when both are set; with neither set, a cut
  // pattern gives plain 0.
  return (ws->rx.cut && (s.options & ZX_OPT_TRUNCATE_WARNING)) ? W_TRUNCATED : 0;
}

int pattern_analyze_run(zx_session_info_& s, int32_t index, const char* input, char* pattern) {
  return pattern_analyze_run_with_info(s, index, input, pattern, nullptr);
}

}  // namespace zx
