// Fuzzes phonetics libraries: an input that reads as a container is read as
// a "sonvex" file (rules added and prepared), written back and read again
// unchanged; any other input is taken as rule lines ("search<TAB>replacement")
// for the rule compiler.  Every prepared library then rewrites a few texts
// (its own searches and the input among them) within the output limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/sess.h"
#include "engine/library/phonetics/phx.h"
#include "engine/store/xml.h"
#include "fuzz_support.h"
#include "tarvex82.h"

namespace {

using fuzz::container;

// Rule lines: priority and flags from the line's number.
bool from_lines(const uint8_t* data, size_t size, rulesub& lib) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t line = 0;
  while (!text.empty() && line < 32) {
    size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t tab = row.find('\t');
    std::string search(row.substr(0, tab));
    std::string replacement(tab == std::string_view::npos ? std::string_view() : row.substr(tab + 1));
    zx::rulesub_rule_add(lib, search.c_str(), replacement.c_str(), static_cast<int32_t>(10 + (line * 7) % 81),
                         static_cast<int32_t>(line % 8));
    ++line;
  }
  return zx::rulesub_prepare(lib) == 0;
}

void same_rules_or_trap(const rulesub& a, const rulesub& b) {
  if (a.rules.size() != b.rules.size()) __builtin_trap();
  for (size_t i = 0; i < a.rules.size(); ++i) {
    const zx::rulesub_rule &x = a.rules[i], &y = b.rules[i];
    if (x.search != y.search || x.replacement != y.replacement || x.priority != y.priority || x.flags != y.flags)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  rulesub lib;
  container f = fuzz::parse(s, data, size);
  if (f) {
    if (zx::phonetics_from_container(*s, "fuzz", *f, lib) != 0) return 0;
    // Round trip through the file form.
    container again;
    if (zx::phonetics_container_build(*s, lib, again) != 0) __builtin_trap();
    std::string text;
    if (zx::xml_document_build(s, *again, 0, text) != 0) __builtin_trap();
    zx_xml_file* back_raw = nullptr;
    if (zx::xml_document_parse(s, text.data(), text.size(), "again", 0, &back_raw) != 0) __builtin_trap();
    container back(back_raw);
    rulesub copy;
    if (zx::phonetics_from_container(*s, "again", *back, copy) != 0) __builtin_trap();
    same_rules_or_trap(lib, copy);
  } else if (!from_lines(data, size, lib)) {
    return 0;
  }

  // Texts as long as the engine's largest (runs are never given more).
  std::string subjects[] = {"", "KNIGHT PHILLIPS-SMYTHE",
                            std::string(reinterpret_cast<const char*>(data), size < 1024 ? size : 1024)};
  char out[zx::PHONETICS_OUTPUT_MAX + 1];
  auto check = [&](const std::string& subject) {
    int rc = zx::sonvex_lib_apply(*s, lib, subject.c_str(), out);
    if (rc != 0 && rc != zx::W_PHONETICS_TRUNCATED && rc != zx::W_PHONETICS_CIRCULAR) __builtin_trap();
    if (std::strlen(out) > zx::PHONETICS_OUTPUT_MAX) __builtin_trap();
  };
  for (const std::string& subject : subjects) check(subject);
  for (size_t i = 0; i < lib.rules.size() && i < 8; ++i)
    check(zx::codepoints_text(lib.rules[i].search) + " " + zx::codepoints_text(lib.rules[i].replacement));
  return 0;
}
