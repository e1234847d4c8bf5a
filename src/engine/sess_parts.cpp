// The per-session parts that later units own: work areas, parser arenas and
// the built-in choppers.  A unit fills its row with its create and free
// functions; an empty row leaves its slot null.
#include "engine/core/sess.h"

#include "engine/library/chopper/chop.h"
#include "engine/locale/zem.h"
#include "engine/store/lock.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph.h"

namespace zx {

namespace {
const session_part parts[SP_COUNT] = {
    {"parse work area", nullptr, nullptr},
    {"case work area", nullptr, nullptr},
    {"standardization work area", nullptr, nullptr},
    {"identification work area", nullptr, nullptr},
    {"match work area", nullptr, nullptr},
    {"gender work area", nullptr, nullptr},
    {"extraction work area", nullptr, nullptr},
    {"locale-guess work area", nullptr, nullptr},
    {"language-guess work profile", nullptr, nullptr},
    {"word-analysis work area", morph_workspace_create, morph_workspace_free},
    {"parser arena 0", nullptr, nullptr},
    {"parser arena 1", nullptr, nullptr},
    {"parser arena 2", nullptr, nullptr},
    {"scheme work area", nullptr, nullptr},
    {"chop work area", chop_workspace_create, chop_workspace_free},
    {"built-in chopper -2", chopper_builtin_create_2, chopper_free},
    {"built-in chopper -3", chopper_builtin_create_3, chopper_free},
};
}  // namespace

const session_part& session_part_get(session_part_id id) { return parts[id]; }

int session_locks_create(zx_session_info_& s) { return lock_registry_create(s); }
void session_locks_free(zx_session_info_& s) { lock_registry_free(s); }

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
