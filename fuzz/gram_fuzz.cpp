// Fuzzes the grammar reader behind the container reader: any document that
// reads as a grammar must write and read back to the same grammar.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/gram.h"
#include "engine/xml.h"
#include "tarvex82.h"

namespace {

zx_session_info_* session() {
  static zx_session_info_* s = [] {
    zx_session_info_* p = nullptr;
    zx_init(&p, nullptr);
    return p;
  }();
  return s;
}

using xml_ptr = std::unique_ptr<zx_xml_file, zx::xml_file_deleter>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = session();
  zx_errors_clear(s);
  zx_xml_file* raw = nullptr;
  if (zx::xml_document_parse(s, reinterpret_cast<const char*>(data), size, "fuzz", 0, &raw) != 0) return 0;
  xml_ptr f(raw);
  grammar g;
  if (zx::grammar_container_read(s, g, *f, "fuzz") != 0) return 0;
  if (zx::grammar_container_build(s, g, &raw) != 0) __builtin_trap();
  xml_ptr written(raw);
  grammar again;
  if (zx::grammar_container_read(s, again, *written, "fuzz") != 0) __builtin_trap();
  // Categories come back in sorted order; compare rule by rule per category.
  for (const auto& c : g.categories) {
    const zx::grammar_category* back = zx::grammar_category_find(again, c->record.name);
    if (!back || zx::grammar_category_rule_count(*back) != zx::grammar_category_rule_count(*c)) __builtin_trap();
    for (size_t i = 0; i < zx::grammar_category_rule_count(*c); ++i)
      if (!zx::grammar_rule_equal(*(*c->rules)[i], *(*back->rules)[i]) ||
          (*c->rules)[i]->priority != (*back->rules)[i]->priority)
        __builtin_trap();
  }
  if (g.categories.size() != again.categories.size()) __builtin_trap();
  return 0;
}
