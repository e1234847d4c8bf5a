// The per-session parts that later units own: work areas, parser arenas and
// the built-in choppers.  A unit fills its row with its create and free
// functions; an empty row leaves its slot null.  The work area of each
// definition kind's run is a field of that kind's row (defn_kinds.h).
#include "engine/core/sess.h"

#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/phonetics/phx.h"
#include "engine/library/regexlib/regx.h"
#include "engine/locale/zem.h"
#include "engine/store/lock.h"
#include "engine/store/save_journal.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph.h"
#include "engine/run/parse/pars.h"
#include "engine/run/scheme/sch_apply.h"

namespace zx {

namespace {
struct part_row {
  session_part_id id;
  session_part part;
};
// The parts that are no definition kind's work area.
const part_row parts[] = {
    {SP_MORPH_WS, {"word-analysis work area", morph_workspace_create, morph_workspace_free}},
    {SP_ARENA_0, {"parser arena 0", parse_arena_part_create<PARSER_CHART>, parse_arena_part_free}},
    {SP_ARENA_1, {"parser arena 1", parse_arena_part_create<PARSER_LR>, parse_arena_part_free}},
    {SP_ARENA_2, {"parser arena 2", parse_arena_part_create<PARSER_SINGLE_WORD>, parse_arena_part_free}},
    {SP_SCHEME_WS, {"scheme work area", scheme_workspace_create, scheme_workspace_free}},
    {SP_CHOP_WS, {"chop work area", chop_workspace_create, chop_workspace_free}},
    {SP_CHOPPER_BUILTIN_2, {"built-in chopper -2", chopper_builtin_create_2, chopper_free}},
    {SP_CHOPPER_BUILTIN_3, {"built-in chopper -3", chopper_builtin_create_3, chopper_free}},
    {SP_PHONETICS_WS, {"phonetics work area", phonetics_workspace_create, phonetics_workspace_free}},
    {SP_DEFN_NAMES, {"definition lookups by name", defn_name_cache_create, defn_name_cache_free}},
    {SP_REGEXLIB_WS, {"regexlib work area", regexlib_workspace_create, regexlib_workspace_free}},
};
const session_part no_part{"", nullptr, nullptr};
}  // namespace

const session_part& session_part_get(session_part_id id) {
  for (uint32_t k = DEFN_KIND_FIRST; k <= DEFN_KIND_LAST; ++k)
    if (const defn_kind_info* info = defn_kind_info_get(k); info->work_area == id) return info->work_area_part;
  for (const part_row& r : parts)
    if (r.id == id) return r.part;
  return no_part;
}

int session_locks_create(zx_session_info_& s) { return lock_registry_create(s); }
void session_locks_free(zx_session_info_& s) { lock_registry_free(s); }
bool session_saves_end(zx_session_info_& s) { return save_journals_end(s); }

int session_zem_create(zx_session_info_& s) { return zem_resources_create(&s.zem); }

void session_zem_release(zx_session_info_& s) {
  if (!s.zem) return;
  zem_resources_free(&s, s.zem);
  s.zem = nullptr;
}

void session_zem_share(zx_session_info_& clone, zx_session_info_& source) {
  session_zem_release(clone);
  clone.zem = source.zem;
  zem_resources_hold(clone.zem);
}

}  // namespace zx
