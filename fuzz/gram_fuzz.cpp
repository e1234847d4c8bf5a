// Fuzzes the grammar reader behind the container reader: any document that
// reads as a grammar must write and read back to the same grammar.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/library/grammar/gram.h"
#include "engine/store/xml.h"
#include "fuzz_support.h"
#include "tarvex82.h"

namespace {

using xml_ptr = fuzz::container;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  xml_ptr f = fuzz::parse(s, data, size);
  if (!f) return 0;
  grammar g;
  if (zx::grammar_container_read(s, g, *f, "fuzz") != 0) return 0;
  zx_xml_file* raw = nullptr;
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
