// Library uses held by definitions, tokens and entries, and the blocks.
// Every library kind goes through its own unit's load and release.
#include "engine/defn/defn_hooks.h"

#include <string>

#include "engine/library/chopper/chop.h"
#include "engine/core/errs.h"
#include "engine/store/file.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/scheme/sch.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/store/xml.h"
#include "engine/locale/zem.h"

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
  int rc = 0;
  switch (kind) {
    case lib_kind::regexlib: rc = s.zem->regexlibs.hold(index); break;
    case lib_kind::scheme: rc = s.zem->schemes.hold(index); break;
    case lib_kind::chopper: rc = s.zem->choppers.hold(index); break;
    case lib_kind::vocabulary: rc = vocab_use_add(&s, index); break;
  }
  // A record copied by a test holds slots nobody loaded; only a real slot counts.
  return rc == E_INDEX ? 0 : rc;
}

int library_use_release(zx_session_info_& s, lib_kind kind, int32_t index) {
  if (index < 0) return 0;
  if (observer) observer->released(kind, index);
  if (!s.zem) return 0;
  switch (kind) {
    case lib_kind::regexlib: return regexlib_release(&s, index);
    case lib_kind::scheme: return scheme_release(&s, index);
    case lib_kind::chopper: return chopper_release(&s, index);
    case lib_kind::vocabulary: return vocab_release(&s, index);
  }
  return 0;
}

int library_load(zx_session_info_& s, lib_kind kind, const char* name, int convert, size_t limit, int32_t* index) {
  *index = -1;
  if (!name) return E_ARG;
  std::string buf(limit + 1, '\0');
  int conv = api_text_in(&s, name, &buf[0], limit, convert ? 1 : 0);
  if (conv < 0) return conv;
  std::string internal(buf.c_str());
  if (int rc = kb_name_check(&s, internal.c_str())) return rc;
  int rc = E_ARG;
  switch (kind) {
    case lib_kind::regexlib:
      rc = regexlib_load_by_name(&s, internal.c_str(), nullptr, index, 0);
      break;
    case lib_kind::chopper:
      rc = chopper_load_by_name(&s, internal.c_str(), nullptr, index);
      break;
    case lib_kind::vocabulary: {
      int vi = -1;
      rc = vocab_load_by_name(&s, internal.c_str(), &vi);
      *index = vi;
      break;
    }
    case lib_kind::scheme:
      rc = scheme_load(&s, internal.c_str(), 0, -1, 0, nullptr, 0, index);
      break;
  }
  if (rc < 0) {
    *index = -1;
    return rc;
  }
  if (observer) observer->added(kind, *index);
  return conv > 0 ? conv : 0;
}

std::string library_name(zx_session_info_& s, lib_kind kind, int32_t index) {
  if (index < 0 || !s.zem) return std::string();
  const std::string* n = nullptr;
  auto pick = [&](auto& table) {
    auto* sl = table.at(index);
    if (sl && sl->in_use()) n = &sl->name;
  };
  switch (kind) {
    case lib_kind::regexlib: pick(s.zem->regexlibs); break;
    case lib_kind::scheme: pick(s.zem->schemes); break;
    case lib_kind::chopper: pick(s.zem->choppers); break;
    case lib_kind::vocabulary: pick(s.zem->vocabularies); break;
  }
  return n ? *n : std::string();
}

void block_free(zx_xml_file* block) { xml_file_free(nullptr, block); }

}  // namespace zx
