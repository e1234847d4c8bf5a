// The loaded knowledge base, shared by a session and its clones: the loaded
// locales, the six library kinds, the category registry and the parser cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/locale/cat.h"
#include "engine/locale/locl.h"
#include "engine/locale/zem_kinds.h"

struct zx_session_info_;
struct parser_cache;

struct zem_resources {
  std::vector<std::unique_ptr<zx::locale_record>> locales;
#define ZX_KIND_SLOTS(kind, record, member) zx::slot_table<zx::kind##_kind> member;
  ZX_LIBRARY_KINDS(ZX_KIND_SLOTS)
#undef ZX_KIND_SLOTS
  zx::category_registry categories;
  parser_cache* parsers = nullptr;
  int32_t refs = 1;

  // The slot table of a library kind.
  template <class Kind>
  zx::slot_table<Kind>& slots();
};

#define ZX_KIND_SLOTS(kind, record, member)                                                              \
  template <>                                                                                           \
  inline zx::slot_table<zx::kind##_kind>& zem_resources::slots<zx::kind##_kind>() { return member; }
ZX_LIBRARY_KINDS(ZX_KIND_SLOTS)
#undef ZX_KIND_SLOTS

namespace zx {

// Knowledge-base file kinds by extension: the library kinds by their numbers
// (library_kind, 0 to 5), then locale files, then none.
enum zem_file_kind : int {
  ZK_LOCALE = LIBRARY_KIND_COUNT,
  ZK_NONE = LIBRARY_KIND_COUNT + 1,
};

int zem_resources_create(zem_resources** out);
int zem_resources_create(zx_session_info_* s, zem_resources** out);
void zem_resources_hold(zem_resources* z);
// Drops one reference; the last holder unloads every locale and library, in
// a fixed order, going on past a failing step; the first failure is returned.
int zem_resources_free(zem_resources* z);
int zem_resources_free(zx_session_info_* s, zem_resources* z);

int zem_file_kind_get(const char* name);
// 0 when a loaded item of the file's kind has the file's name, else -1.
int zem_file_is_loaded(zx_session_info_* s, const char* name);

// The parser cache, defined by the parse unit (run/parse/pars.cpp).  Freeing
// it comes before the libraries: its parsers hold uses of their grammars.
int parser_cache_create(zx_session_info_* s, parser_cache** out);
int parser_cache_free(zx_session_info_* s, parser_cache* cache);

}  // namespace zx
