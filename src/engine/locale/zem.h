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
  zx::slot_table<zx::scheme_kind> schemes;
  zx::slot_table<zx::regexlib_kind> regexlibs;
  zx::slot_table<zx::vocabulary_kind> vocabularies;
  zx::slot_table<zx::grammar_kind> grammars;
  zx::slot_table<zx::phonetics_kind> phonetics;
  zx::slot_table<zx::chopper_kind> choppers;
  zx::category_registry categories;
  parser_cache* parsers = nullptr;
  int32_t refs = 1;
};

namespace zx {

// Knowledge-base file kinds by extension.
enum zem_file_kind : int {
  ZK_CHOPPER = 0,
  ZK_GRAMMAR = 1,
  ZK_PHONETICS = 2,
  ZK_REGEXLIB = 3,
  ZK_SCHEME = 4,
  ZK_VOCABULARY = 5,
  ZK_LOCALE = 6,
  ZK_NONE = 7,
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
