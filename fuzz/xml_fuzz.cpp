// Fuzzes the container reader in both storage forms.  A leading byte 1 reads
// the rest as an enciphered file as it is (damaged lines, bad base64); 2
// enciphers the rest first, so that the reader behind the cipher sees
// well-formed lines; anything else is a plain document.  Whatever reads must
// write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/store/xml.h"
#include "fuzz_support.h"
#include "tarvex82.h"

namespace {

struct string_sink : zx::xml_sink {
  std::string out;
  bool put(const char* d, size_t n) override {
    out.append(d, n);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx_session_info_* s = fuzz::input_begin();
  int flags = 0;
  std::string text;
  if (size > 0 && (data[0] == 1 || data[0] == 2)) {
    flags = ZX_XML_ENCIPHERED;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 1) {
      text = rest;
    } else {
      string_sink lines;
      zx::xml_cipher_sink cipher(s, lines);
      cipher.put(rest.data(), rest.size());
      cipher.flush();
      text = lines.out;
    }
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  zx_xml_file* f = nullptr;
  if (zx::xml_document_parse(s, text.data(), text.size(), "fuzz", flags, &f) != 0) {
    if (f) __builtin_trap();  // a failed read hands out nothing
    return 0;
  }
  // Round trip: what was read writes, and that text reads back to itself.
  std::string once, twice;
  if (zx::xml_document_build(s, *f, 0, once) != 0) __builtin_trap();
  zx_xml_file* g = nullptr;
  if (zx::xml_document_parse(s, once.data(), once.size(), "again", 0, &g) != 0) __builtin_trap();
  if (zx::xml_document_build(s, *g, 0, twice) != 0 || once != twice) __builtin_trap();
  zx::xml_file_free(s, f);
  zx::xml_file_free(s, g);
  return 0;
}
