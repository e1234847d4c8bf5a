// Stand-ins for shared pieces the vocabulary units call (see vocb_compat.h).
#include "engine/vocb_compat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/errs.h"
#include "engine/sess.h"

namespace zx {

size_t vocb_cut_at_char(const char* text, size_t len, size_t limit) {
  if (len <= limit) return len;
  size_t n = limit;
  // Back off continuation bytes so no character is split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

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
  rec.id = 0;
  return 0;
}

void category_record_copy(zx_session_info_*, const category_record& src, category_record& dst) { dst = src; }

static int32_t decode_one(const unsigned char*& p) {
  unsigned c = *p;
  if (c == 0) return 0;
  if (c < 0x80) {
    ++p;
    return static_cast<int32_t>(c);
  }
  int len = (c >= 0xF0 && c < 0xF8) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 0;
  if (len == 0) {
    ++p;
    return 63;
  }
  int32_t cp = static_cast<int32_t>(c & (0x7F >> len));
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      p += i;
      return 63;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += len;
  return cp;
}

int32_t vocb_first_codepoint(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  return decode_one(p);
}

double vocb_text_similarity(zx_session_info_*, int case_flag, const char* a, const char* b) {
  char ua[1025], ub[1025];
  if (case_flag == 0) {
    ascii_upper_copy(ua, a, 1024);
    ascii_upper_copy(ub, b, 1024);
    a = ua;
    b = ub;
  }
  int32_t A[257], B[257];
  int na = 0, nb = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  while (*p && na < 257) A[na++] = decode_one(p);
  p = reinterpret_cast<const unsigned char*>(b);
  while (*p && nb < 257) B[nb++] = decode_one(p);
  if (na == 0 || nb == 0) return 0.0;
  bool used[257];
  int m1 = 0, m2 = 0;
  std::memset(used, 0, sizeof used);
  for (int i = 0; i < na; ++i)
    for (int j = i; j < std::min(i + 2, nb); ++j)
      if (!used[j] && B[j] == A[i]) {
        used[j] = true;
        ++m1;
        break;
      }
  std::memset(used, 0, sizeof used);
  for (int i = 0; i < nb; ++i)
    for (int j = i; j < std::min(i + 2, na); ++j)
      if (!used[j] && A[j] == B[i]) {
        used[j] = true;
        ++m2;
        break;
      }
  return (static_cast<double>(m1) / na + static_cast<double>(m2) / nb) * 0.5;
}

int vocb_text_from_encoding(int enc, const char* src, size_t len, std::string& out, size_t limit) {
  out.clear();
  if (enc == 13) {
    out.assign(src, vocb_cut_at_char(src, len, limit));
    return 0;
  }
  if (enc == 0) {  // ISO-8859-1
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(src[i]);
      size_t add = c < 0x80 ? 1 : 2;
      if (out.size() + add > limit) break;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return 0;
  }
  return E_ENCODING;
}

int vocb_locale_header_read(zx_session_info_* s, const std::string& code, const std::string& iso,
                            const std::string& description, int32_t& code_out) {
  if (code.empty()) return ZX_REPORT(s, -1101, 142), -1101;
  char* end = nullptr;
  long v = std::strtol(code.c_str(), &end, 10);
  if (*end != 0) return ZX_REPORT(s, -1101, 144, code.c_str()), -1101;
  if (iso.empty()) return ZX_REPORT(s, -1102, 143), -1102;
  if (description.empty()) return ZX_REPORT(s, -1103, 145), -1103;
  code_out = static_cast<int32_t>(v);
  return 0;
}

int vocb_locale_default_encoding(int32_t code) { return code == 29840 ? 0 : 13; }

std::string vocb_locale_description(int32_t code) {
  if (code == 29840) return "English (United States)";
  if (code == 29000) return "English";
  return "";
}

}  // namespace zx
