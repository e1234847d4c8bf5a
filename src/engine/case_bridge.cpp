// Locale-aware casing on ICU with the language tags of the engine's case
// rules (Turkish and Azeri dotted/dotless i, Lithuanian dot above).
#include "engine/case_bridge.h"

#include <unicode/ustring.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/locl.h"

namespace zx {

namespace {

// The empty tag selects ICU's root rules; a null one would select the process's default locale and
// make results depend on the host's settings.
const char* lang_tag(int32_t code) {
  switch (code) {
    case 123000: case 123792: case 800005: return "tr";
    case 800430: case 800440: return "az";
    case 803220: case 803230: return "lt";
    default: return "";
  }
}

// Works on copies and writes to text only at the end, so a failed conversion leaves it as it was.
// Malformed UTF-8 becomes U+FFFD instead of failing.
void case_map(char* text, size_t size, int32_t code, bool upper) {
  if (!text || size == 0) return;
  std::string src(text, strnlen(text, 1024));
  UErrorCode err = U_ZERO_ERROR;
  int32_t n16 = 0;
  std::vector<UChar> in(src.size() + 1);
  u_strFromUTF8WithSub(in.data(), static_cast<int32_t>(in.size()), &n16, src.data(),
                       static_cast<int32_t>(src.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return;
  // Full case mapping can lengthen text: one unit may become three, as U+0390 does in upper case.
  std::vector<UChar> out(static_cast<size_t>(n16) * 3 + 4);
  err = U_ZERO_ERROR;
  int32_t m16 = upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), in.data(), n16, lang_tag(code), &err)
                      : u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(), n16, lang_tag(code), &err);
  if (U_FAILURE(err)) return;
  std::vector<char> u8(static_cast<size_t>(m16) * 3 + 1);
  int32_t n8 = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(u8.data(), static_cast<int32_t>(u8.size()), &n8, out.data(), m16, &err);
  if (U_FAILURE(err)) return;
  size_t keep = static_cast<size_t>(n8);
  // Cuts at a character boundary. U+0390 upper-cased takes 6 bytes; with size 4, keep starts at 3,
  // where a continuation byte stands, and steps back to 2, leaving one whole letter.
  if (keep > size - 1) {
    keep = size - 1;
    while (keep > 0 && (static_cast<unsigned char>(u8[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(text, u8.data(), keep);
  text[keep] = 0;
}

}  // namespace

void bridge_uppercase(zx_session_info_* s, char* text, size_t size) {
  case_map(text, size, current_locale_code(s), true);
}

void bridge_lowercase_by_code(zx_session_info_*, char* text, int32_t code, size_t size) {
  case_map(text, size, code, false);
}

}  // namespace zx
