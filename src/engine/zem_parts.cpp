// Hooks of the loaded knowledge base that later units own: the phonetics
// kind's hooks of the library protocol.  The unit replaces its rows here with
// its own definitions when it lands; until then no record of the kind can
// exist, so a phonetics library cannot be read or written.  The parser cache
// is defined by the parse unit (run/parse/pars.cpp).
#include "engine/library/library.h"
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"
#include "engine/locale/zem_kinds.h"

namespace zx {

void phonetics_kind::destroy(library*) noexcept {}
int phonetics_kind::release_hook(zx_session_info_*, library&) { return 0; }
int phonetics_kind::read(zx_session_info_&, const load_request&, zx_lock*, pointer&) { return E_ARG; }
int phonetics_kind::write(zx_session_info_&, library&, const std::string&, const std::string&, zx_lock*) {
  return E_ARG;
}

}  // namespace zx
