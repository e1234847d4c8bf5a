// Stand-ins for shared pieces the vocabulary units call (see vocb_compat.h).
#include "engine/vocb_compat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/errs.h"
#ifdef ZX_VOCB_SHARED_LOCALES
#include "engine/locl.h"
#include "engine/locl_hdr.h"
#endif
#include "engine/sess.h"
#include "engine/strutil.h"
#include "engine/text.h"

namespace zx {

// Returns a byte count, not a character count. The loop tests text[n], the first byte to be
// dropped: if that is a continuation byte, the cut falls inside a character. With "abc" plus the
// two bytes C3 A9 and a limit of 4, text[4] is A9, so n drops to 3 and the whole character goes.
size_t vocb_cut_at_char(const char* text, size_t len, size_t limit) {
  if (len <= limit) return len;
  size_t n = limit;
  // Back off continuation bytes so no character is split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

#ifndef ZX_VOCB_SHARED_LOCALES
// dst must hold limit + 1 bytes. Only a to z change, so multi-byte characters pass through intact
// and the length stays the same.
static void ascii_upper_copy(char* dst, const char* src, size_t limit) {
  size_t n = vocb_cut_at_char(src, std::strlen(src), limit);
  for (size_t i = 0; i < n; ++i) {
    char c = src[i];
    dst[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  dst[n] = 0;
}

int category_register(zx_session_info_*, category_record& rec, const char* name, const char* description) {
  ascii_upper_copy(rec.name, name ? name : "", 128);
  const char* d = description ? description : "";
  size_t n = vocb_cut_at_char(d, std::strlen(d), 256);
  std::memcpy(rec.description, d, n);
  rec.description[n] = 0;
  // Replaces the default of -1, which marks a record as unregistered.
  rec.id = 0;
  return 0;
}

void category_record_copy(zx_session_info_*, const category_record& src, category_record& dst) { dst = src; }

#endif

int32_t vocb_first_codepoint(const char* text) {
  const char* p = text ? text : "";
  int32_t cp = 0;
  codepoint_next(&p, &cp);
  return cp;
}

// out is cleared first, so it stays empty on every error return. UTF-8 input is handled before the
// session check and therefore works with a null session.
int vocb_text_from_encoding(zx_session_info_* s, int enc, const char* src, size_t len, std::string& out,
                            size_t limit) {
  out.clear();
  if (enc == ENCODING_UTF8) {
    out.assign(src, vocb_cut_at_char(src, len, limit));
    return 0;
  }
  if (!s) return E_NO_SESSION;
  std::string in(src, len);  // the converter reads up to a terminator
  std::string buf(limit + 1, '\0');
  int rc = encoding_text_to_internal(*s, enc, in.c_str(), &buf[0], limit);
  if (rc < 0 && rc != E_TRUNCATED) return rc;  // a cut at the limit keeps whole characters
  // Assigning from c_str() stops at the terminator, which leaves the zero padding of buf out of
  // the result.
  out.assign(buf.c_str());
  return 0;
}

#ifdef ZX_VOCB_SHARED_LOCALES

int vocb_locale_header_read(zx_session_info_* s, const std::string& code, const std::string& iso,
                            const std::string& description, int32_t& code_out) {
  locale_header h;
  int rc = locale_header_from_properties(s, code.c_str(), iso.c_str(), description.c_str(), h);
  if (rc == 0) code_out = h.code;
  return rc;
}

int vocb_locale_default_encoding(int32_t code) {
  int32_t enc = 13;
  // A failed lookup returns the literal 13, so nothing depends on what the call left in enc.
  if (locale_table_encoding_get(code, &enc) != 0) return 13;
  return enc;
}

std::string vocb_locale_description(int32_t code) {
  char d[LOCALE_DESCRIPTION_MAX + 1] = {0};
  if (locale_table_description_get(code, d) != 0) return "";
  return d;
}

#else

int vocb_locale_header_read(zx_session_info_* s, const std::string& code, const std::string& iso,
                            const std::string& description, int32_t& code_out) {
  // The comma operator reports the message first and then yields the code to return.
  if (code.empty()) return ZX_REPORT(s, -1101, 142), -1101;
  char* end = nullptr;
  long v = std::strtol(code.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "29840x" leaves end on the x and is
  // refused.
  if (*end != 0) return ZX_REPORT(s, -1101, 144, code.c_str()), -1101;
  if (iso.empty()) return ZX_REPORT(s, -1102, 143), -1102;
  if (description.empty()) return ZX_REPORT(s, -1103, 145), -1103;
  // Written only after all checks pass; on an error the caller's value is untouched.
  code_out = static_cast<int32_t>(v);
  return 0;
}

int vocb_locale_default_encoding(int32_t code) { return code == 29840 ? 0 : 13; }

std::string vocb_locale_description(int32_t code) {
  if (code == 29840) return "English (United States)";
  if (code == 29000) return "English";
  return "";
}

#endif

}  // namespace zx
