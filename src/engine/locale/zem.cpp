// The loaded knowledge base: creation, sharing and teardown; file kinds by
// extension; whether a file is loaded; the version file and product modules.
#include "engine/locale/zem.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "platform/lex.h"
#include "platform/uchar.h"

namespace zx {

int zem_resources_create(zx_session_info_* s, zem_resources** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<zem_resources> z(new (std::nothrow) zem_resources());
  if (!z) return E_NO_MEMORY;
  if (int rc = category_registry_init(s, z->categories)) return rc;
  if (int rc = parser_cache_create(s, &z->parsers)) return rc;
  *out = z.release();
  return 0;
}

int zem_resources_create(zem_resources** out) { return zem_resources_create(nullptr, out); }

void zem_resources_hold(zem_resources* z) {
  if (z) ++z->refs;
}

int zem_resources_free(zx_session_info_* s, zem_resources* z) {
  if (!z) return 0;
  if (--z->refs > 0) return 0;
  // Every step runs even when an earlier one failed, so nothing is leaked;
  // the first failure is the result.  The releases below look the records up
  // through the session, so point it at the record being torn down.
  int first = 0;
  auto keep = [&](int rc) {
    if (rc < 0 && first == 0) first = rc;
  };
  zx_session_info_ scratch;
  scratch.messages_allowed = 0;  // it has no error list to keep
  zx_session_info_* owner = s ? s : &scratch;
  zem_resources* previous = owner->zem;
  int32_t previous_current = owner->current_locale;
  owner->zem = z;
  for (int32_t i = 0; i < static_cast<int32_t>(z->locales.size()); ++i) keep(locale_record_release(owner, i));
  // Records still held (uses above one) have their contents freed too.
  for (auto& rec : z->locales)
    if (rec && rec->code != -1) keep(locale_record_contents_free(owner, *rec));
  z->locales.clear();
  // Parsers hold uses of their grammars and name their categories: they go
  // before the libraries.
  keep(parser_cache_free(owner, z->parsers));
  z->parsers = nullptr;
  for_each_library_kind([&](auto kind) { keep(z->slots<decltype(kind)>().release_all(owner)); },
                        library_teardown_order{});
  category_registry_free(owner, z->categories);
  if (owner == s) {
    s->zem = previous == z ? nullptr : previous;
    if (previous != z) s->current_locale = previous_current;
  } else {
    // The scratch session must not free what it never owned.
    scratch.zem = nullptr;
  }
  delete z;
  return first;
}

int zem_resources_free(zem_resources* z) { return zem_resources_free(nullptr, z); }

namespace {

bool ext_is(const char* p, const char* ext) {
  for (int i = 0; i < 3; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// The storage form's extension outside a kind's extension.
enum class outer { none, container, vault };

// The kind a three-character extension names inside that storage form: a
// container holds no vault kind, a vault nothing else.
int inner_kind(const char* ext, outer form) {
  for (int k = 0; k < LIBRARY_KIND_COUNT; ++k) {
    const bool vault = library_rows[k].form == library_form::vault;
    if ((form == outer::container && vault) || (form == outer::vault && !vault)) continue;
    if (ext_is(ext, library_rows[k].extension)) return k;
  }
  return form != outer::vault && ext_is(ext, "loc") ? ZK_LOCALE : ZK_NONE;
}

// The extensions of a container file's forms: enciphered, older enciphered, plain.
bool container_ext(const char* ext) { return ext_is(ext, "zem") || ext_is(ext, "tvd") || ext_is(ext, "xml"); }

}  // namespace

int zem_file_kind_get(const char* name) {
  if (!name) return ZK_NONE;
  size_t n = std::strlen(name);
  if (n < 5 || name[n - 4] != '.') return ZK_NONE;
  const char* ext = name + n - 3;
  const outer form = container_ext(ext)                        ? outer::container
                     : (ext_is(ext, "zmv") || ext_is(ext, "tvv")) ? outer::vault
                                                                  : outer::none;
  if (form == outer::none) return inner_kind(ext, form);
  if (n < 8 || name[n - 8] != '.') return ZK_NONE;
  return inner_kind(name + n - 7, form);
}

int zem_file_is_loaded(zx_session_info_* s, const char* name) {
  if (!s || !s->zem || !name) return -1;
  zem_resources& z = *s->zem;
  const int kind = zem_file_kind_get(name);
  if (kind < LIBRARY_KIND_COUNT)
    return with_library_kind(static_cast<library_kind>(kind), -1, [&](auto k) {
      using Kind = decltype(k);
      return z.slots<Kind>().find_if([&](const typename slot_table<Kind>::slot& sl) {
               return library_names_agree(sl.name, name);
             }) >= 0
                 ? 0
                 : -1;
    });
  if (kind != ZK_LOCALE) return -1;
  // The storage-form extension goes first: enusa.loc.zem names ENUSA.
  std::string file(name);
  size_t n = file.size();
  if (n > 4 && file[n - 4] == '.' && container_ext(&file[n - 3])) file.resize(n - 4);
  char iso[LOCALE_ISO_MAX + 1];
  locale_iso_from_file_name(file.c_str(), iso, sizeof iso);
  const locale_table_row* row = locale_table_row_by_iso(iso);
  return row && locale_is_loaded(s, row->code) ? 0 : -1;
}

namespace {

// Knowledge-base product modules: none are defined for this engine, so every
// lookup answers "not found".
struct product_module {
  const char* name;
  const char* abbrev;
  int32_t code;
};
const product_module* const product_modules = nullptr;
constexpr size_t product_module_count = 0;

int product_code_by(const char* text, bool by_abbrev, int32_t* code) {
  *code = -1;
  for (size_t i = 0; i < product_module_count; ++i) {
    const product_module& m = product_modules[i];
    if (std::strcmp(by_abbrev ? m.abbrev : m.name, text) == 0) {
      *code = m.code;
      return 0;
    }
  }
  return -1;
}

constexpr int VERSION_NOT_FOUND = 1000;
constexpr size_t VERSION_TEXT_MAX = 5;

void version_not_found(zx_zem_version_info& info) {
  info.product_code = -1;
  std::memcpy(info.version, "0000X", 6);
}

// Reads the "description" line of the version file into info.
int version_file_read(zx_session_info_* s, const std::string& path, zx_zem_version_info& info) {
  line_lexer lex;
  if (lex.open(path.c_str()) < 0) {
    ZX_REPORT(s, -1, 109, lex.message());
    return -1;
  }
  for (;;) {
    int rc = lex.next_line();
    if (rc > 0) return VERSION_NOT_FOUND;
    if (rc < 0) {
      ZX_REPORT(s, -1, 109, lex.message());
      return -1;
    }
    lex_line_kind kind;
    if (lex.split(&kind) < 0 || kind != LEX_LIST) return VERSION_NOT_FOUND;
    const std::vector<std::string>& f = lex.fields();
    if (f[0] != "description") continue;
    // The last "-" marks the version, the one before it the product module.
    long version_mark = -1, product_mark = -1;
    for (long i = static_cast<long>(f.size()) - 2; i >= 0 && product_mark < 0; --i) {
      if (f[static_cast<size_t>(i)] != "-") continue;
      if (version_mark < 0)
        version_mark = i;
      else
        product_mark = i;
    }
    if (version_mark < 0) return VERSION_NOT_FOUND;
    const std::string& v = f[static_cast<size_t>(version_mark + 1)];
    size_t keep = uchar_cut_length(v.data(), v.size(), VERSION_TEXT_MAX);
    std::memcpy(info.version, v.data(), keep);
    info.version[keep] = 0;
    info.product_code = 0;
    if (product_mark < 0) return 0;
    const std::string& abbrev = f[static_cast<size_t>(product_mark + 1)];
    int32_t code = -1;
    int found = product_code_by(abbrev.c_str(), true, &code);
    info.product_code = code;
    if (found < 0) {
      std::string detail = "unknown product module \"" + abbrev + "\"";
      ZX_REPORT(s, found, 109, detail.c_str());
      return found;
    }
    return 0;
  }
}

}  // namespace

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_zem_file_is_loaded(zx_session_info_* session, const char* file_name) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(file_name));
  return boundary([&] {
    std::vector<char> name(4097);
    if (int rc = api_name_in(session, file_name, name.data(), 4096, 1, "file name")) return rc;
    return zem_file_is_loaded(session, name.data());
  });
}

ZX_EXPORT int zx_zem_version_info_get(zx_session_info_* session, zx_zem_version_info* info) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(info));
  version_not_found(*info);
  // Without a knowledge-base root there is no version file to read (the
  // working folder is not the knowledge base).
  if (!session->root || session->root->empty()) return VERSION_NOT_FOUND;
  return boundary([&] {
    std::string path = *session->root;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += "zxx.meta";
    int rc = version_file_read(session, path, *info);
    if (rc == VERSION_NOT_FOUND) version_not_found(*info);
    return rc;
  });
}

ZX_EXPORT int zx_zem_product_code_get_by_name(zx_session_info_* session, const char* name, int* code) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(name), ZX_ARG(code));
  *code = -1;
  char text[8];
  int conv = api_text_in(session, name, text, 7, 1);
  if (conv < 0) return conv;
  int32_t found = -1;
  int rc = product_code_by(text, false, &found);
  *code = found;
  return rc < 0 ? rc : conv;
}

ZX_EXPORT int zx_zem_product_code_get_by_abbrev(zx_session_info_* session, const char* abbrev, int* code) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(abbrev), ZX_ARG(code));
  *code = -1;
  char text[3];
  int conv = api_text_in(session, abbrev, text, 2, 1);
  if (conv < 0) return conv;
  int32_t found = -1;
  int rc = product_code_by(text, true, &found);
  *code = found;
  return rc < 0 ? rc : conv;
}
