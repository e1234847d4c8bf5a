// Hooks of the loaded knowledge base that later units own: the parser
// cache.  Each unit replaces its rows here with its own definitions when it
// lands.
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"

namespace zx {

int parser_cache_create(zx_session_info_*, parser_cache** out) {
  *out = nullptr;
  return 0;
}

int parser_cache_free(zx_session_info_*, parser_cache*) { return 0; }

}  // namespace zx
