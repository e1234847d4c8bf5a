// Hooks of the loaded knowledge base that later units own: how each library
// kind frees its record and what it does when its last use goes, and the
// contents of a locale record.  Each unit replaces its rows here with its own
// definitions when it lands; until then no record of the kind can exist, so
// the rows have nothing to do.  The parser cache is defined by the parse unit
// (run/parse/pars.cpp).
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"
#include "engine/locale/zem_kinds.h"

namespace zx {

#define ZX_KIND_PLACEHOLDER(kind_name)                                    \
  void kind_name::destroy(library*) noexcept {}                           \
  int kind_name::release_hook(zx_session_info_*, library&) { return 0; }

ZX_KIND_PLACEHOLDER(phonetics_kind)

#undef ZX_KIND_PLACEHOLDER

}  // namespace zx
