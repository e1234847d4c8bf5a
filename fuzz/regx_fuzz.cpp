// Fuzzes regexlib files: the container is read as a regexlib with its
// expressions compiled, every element is applied to a few subjects (its own
// expressions among them), and the library writes and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/library/regexlib/regx.h"
#include "engine/store/xml.h"
#include "fuzz_support.h"
#include "tarvex82.h"

namespace {

using fuzz::container;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  container f = fuzz::parse(s, data, size);
  if (!f) return 0;
  zx_regexlib lib;
  if (zx::regexlib_from_container(s, "fuzz", *f, true, lib) != 0) return 0;

  std::string subjects[] = {"", "john smith", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"};
  for (const zx::regexlib_element& e : lib.elements)
    for (const std::string& subject : {std::string(subjects[0]), e.expression, e.substitution}) {
      std::string out;
      zx::regexlib_apply_text(s, lib, subject, out);
      if (out.size() > zx::substitution_max && out != subject) __builtin_trap();
      int count = 0, covered = 0, length = 0;
      zx::regexlib_match_count(s, &lib, subject.c_str(), &count, &covered, &length);
      if (covered > length) __builtin_trap();
    }
  for (const std::string& subject : subjects) {
    std::string out;
    zx::regexlib_apply_text(s, lib, subject, out);
  }

  // Round trip through the file form.
  container again;
  if (zx::regexlib_container_build(s, lib, again) != 0) __builtin_trap();
  std::string text;
  if (zx::xml_document_build(s, *again, 0, text) != 0) __builtin_trap();
  zx_xml_file* back_raw = nullptr;
  if (zx::xml_document_parse(s, text.data(), text.size(), "again", 0, &back_raw) != 0) __builtin_trap();
  container back(back_raw);
  zx_regexlib copy;
  if (zx::regexlib_from_container(s, "again", *back, false, copy) != 0) __builtin_trap();
  if (copy.elements.size() != lib.elements.size()) __builtin_trap();
  for (size_t i = 0; i < lib.elements.size(); ++i) {
    const zx::regexlib_element &a = lib.elements[i], &b = copy.elements[i];
    if (a.expression != b.expression || a.substitution != b.substitution || a.notes != b.notes ||
        a.options != b.options)
      __builtin_trap();
  }
  return 0;
}
