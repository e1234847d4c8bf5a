// Library uses held by definitions, tokens and entries, and the blocks.
// Every library kind goes through the one library protocol, by its kind.
#include "engine/defn/defn_hooks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/library/library.h"
#include "engine/locale/zem.h"
#include "engine/store/file.h"
#include "engine/store/xml.h"

namespace zx {

namespace {
thread_local library_use_observer* observer = nullptr;
}

library_use_observer::library_use_observer() : previous_(observer) { observer = this; }
library_use_observer::~library_use_observer() { observer = previous_; }

int library_use_add(zx_session_info_& s, lib_kind kind, int32_t index) {
  if (index < 0) return 0;
  if (observer) observer->added(kind, index);
  if (!s.zem) return 0;
  int rc = with_library_kind(kind, 0, [&](auto k) { return library_slots<decltype(k)>(s).hold(index); });
  // A record copied by a test holds slots nobody loaded; only a real slot counts.
  return rc == E_INDEX ? 0 : rc;
}

int library_use_release(zx_session_info_& s, lib_kind kind, int32_t index) {
  if (index < 0) return 0;
  if (observer) observer->released(kind, index);
  if (!s.zem) return 0;
  return with_library_kind(kind, 0, [&](auto k) { return library_slots<decltype(k)>(s).release(&s, index); });
}

int library_load(zx_session_info_& s, lib_kind kind, const char* name, int convert, size_t limit, int32_t* index) {
  *index = -1;
  if (!name) return E_ARG;
  // A name taken unconverted is copied at most whole: no larger buffer.
  if (!convert) limit = std::min(limit, std::strlen(name) + 1);
  std::string internal;
  if (int rc = api_name_in(&s, name, limit, convert ? 1 : 0, "library name", internal)) return rc;
  if (int rc = kb_name_check(&s, internal.c_str())) return rc;
  load_request request;
  request.name = internal.c_str();
  int32_t at = -1;
  int rc = with_library_kind(kind, static_cast<int>(E_ARG), [&](auto k) {
    return boundary([&] { return zx::library_load<decltype(k)>(s, request, at); });
  });
  if (rc < 0) return rc;
  *index = at;
  if (observer) observer->added(kind, *index);
  return 0;
}

std::string library_name(zx_session_info_& s, lib_kind kind, int32_t index) {
  if (index < 0 || !s.zem) return std::string();
  std::string name;
  with_library_kind(kind, 0, [&](auto k) {
    name = zx::library_name<decltype(k)>(s, index);
    return 0;
  });
  return name;
}

void block_free(zx_xml_file* block) { xml_file_free(nullptr, block); }

}  // namespace zx
