// Engine string utilities.
#include "engine/core/strutil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/core/text.h"
#include "platform/uchar.h"

namespace zx {

namespace {
constexpr size_t SIMILARITY_TEXT_MAX = 1024;
}  // namespace

size_t similarity_pass(const int32_t* a, size_t na, const int32_t* b, size_t nb) {
  // a[i] may take b[i] or b[i + 1], whichever is still unused, so only
  // a[i - 1] can have used b[i] before a[i] looks: one flag says whether it
  // did, where a table of every place used to.
  size_t matches = 0;
  bool taken = false;  // b[i] went to a[i - 1]
  const size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {  // without branches on the letters, which no predictor guesses
    const int32_t after = i + 1 < nb ? b[i + 1] : -1;  // no code point is -1
    const bool here = !taken & (b[i] == a[i]);
    taken = !here & (after == a[i]);
    matches += here | taken;
  }
  return matches;
}

size_t similarity_form(const char* tag, const char* text, int32_t* out) {
  // Text that is ASCII as far as it is compared cases letter by letter, the
  // same as below (no upper-case rule looks back): only "i" differs, under
  // the Turkish and Azeri rules.
  const bool dotted_i = tag && (std::strcmp(tag, "tr") == 0 || std::strcmp(tag, "az") == 0);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  for (; n < SIMILARITY_CODEPOINTS && p[n] && p[n] < 0x80; ++n) {
    const int32_t c = p[n];
    out[n] = c >= 'a' && c <= 'z' ? (dotted_i && c == 'i' ? 0x130 : c - 32) : c;
  }
  if (n == SIMILARITY_CODEPOINTS || p[n] == 0) return n;
  // Upper-cased as the upper-case run without a case definition does: one
  // whole-text casing by the rules of the tag (the run's own fast path, so
  // searches over many words keep its cost without a session at hand).
  char copy[SIMILARITY_TEXT_MAX + 1], upper[SIMILARITY_TEXT_MAX + 1];
  uchar_bufcopy(text, copy, sizeof copy);
  uchar_upper_cs(tag, copy, upper, sizeof upper);
  return text_to_codepoints(upper, out, SIMILARITY_CODEPOINTS);
}

double codepoint_similarity(const int32_t* a, size_t na, const int32_t* b, size_t nb) {
  if (na == 0 || nb == 0) return 0.0;
  return similarity_of_matches(similarity_pass(a, na, b, nb), na, similarity_pass(b, nb, a, na), nb);
}
size_t str_copy_bounded(char* dst, const char* src, size_t size) {
  size_t len = std::strlen(src);
  if (size == 0) return len;
  size_t n = len < size - 1 ? len : size - 1;
  std::memmove(dst, src, n);
  dst[n] = 0;
  return len;
}

char* str_duplicate(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

char* int_to_text(int32_t value, char* dst) {
  // Work in 64 bits so that the most negative value has a magnitude too.
  int64_t v = value;
  bool negative = v < 0;
  uint64_t m = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  char* p = dst;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return dst;
}

int text_has_comma(const char* text) { return text && std::strchr(text, ',') ? -1 : 0; }

int name_compare_to_dot(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    if (*x != *y) return static_cast<int>(*x) - static_cast<int>(*y);
    if (*x == 0 || *x == '.') return 0;
  }
}

bool name_same_stem(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const bool a_end = *a == 0 || *a == '.';
    const bool b_end = *b == 0 || *b == '.';
    if (a_end || b_end) return a_end && b_end;
    if (*a != *b) return false;
  }
}

namespace {

// White space among the ASCII bytes, by the same definition as every
// other character (the table is made from it once).
bool ascii_space(unsigned char b) {
  static const struct table {
    bool space[128];
    table() : space() {
      for (int c = 1; c < 128; ++c) space[c] = uchar_isspace(c) != 0;
    }
  } t;
  return t.space[b];
}

}  // namespace

void text_trim(char* text) {
  if (!text) return;
  // Plain ASCII, the usual case, is trimmed byte by byte; anything else goes
  // through the character layer.  Trimming only shortens, so the whole text
  // is trimmed in place.
  size_t start = 0, end = 0, i = 0;
  for (; text[i]; ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      uchar_trim(text, text, i + std::strlen(text + i) + 1);
      return;
    }
    if (ascii_space(b)) {
      if (start == i) ++start;
    } else {
      end = i + 1;
    }
  }
  if (start == 0 && end == i) return;
  const size_t len = end > start ? end - start : 0;
  std::memmove(text, text + start, len);
  text[len] = 0;
}

size_t text_buffer_copy(char* dst, const char* src, size_t capacity) { return uchar_bufcopy(src, dst, capacity); }

int codepoint_next(const char** cursor, int32_t* cp) {
  const unsigned char b = static_cast<unsigned char>(**cursor);
  if (b < 0x80) {
    *cp = b;
    if (b) ++*cursor;
    return 0;
  }
  int n = 0;
  int32_t c = uchar_toint(*cursor, &n);
  *cursor += n;
  if (c < 0) {
    *cp = '?';
    return E_TRUNCATED;
  }
  *cp = c;
  return 0;
}

int codepoint_put(int32_t cp, char** cursor, size_t* space) {
  if (cp > 0 && cp < 0x80) {
    if (*space == 0) return 0;
    *(*cursor)++ = static_cast<char>(cp);
    --*space;
    return 1;
  }
  int n = uchar_intcopy(cp, *cursor, *space);
  if (n > 0) {
    *cursor += n;
    *space -= static_cast<size_t>(n);
  }
  return n;
}

size_t text_to_codepoints(const char* text, int32_t* out, size_t max) {
  size_t count = 0;
  while (count < max && *text) codepoint_next(&text, &out[count++]);
  return count;
}

size_t codepoints_to_text(const int32_t* cps, char* dst, size_t limit) {
  if (limit == 0) return 0;
  char* cursor = dst;
  size_t space = limit - 1;  // the terminator's byte
  for (; *cps; ++cps)
    if (codepoint_put(*cps, &cursor, &space) == 0) break;
  *cursor = 0;
  return static_cast<size_t>(cursor - dst);
}

int codepoint_is_space(int32_t cp) { return uchar_isspace(cp); }

int text_is_empty(zx_session_info_* s, const char* text, int convert) {
  if (!text) return 1;
  if (!s) return 0;
  char first[4 + 1];
  int rc = api_text_in(s, text, first, 4, convert);
  if (rc < 0 && rc != E_TRUNCATED) return 0;
  return first[0] == 0 ? 1 : 0;
}

double text_similarity(zx_session_info_* s, int case_flag, const char* a, const char* b) {
  if (!a || !b) return 0.0;
  int32_t ca[SIMILARITY_CODEPOINTS], cb[SIMILARITY_CODEPOINTS];
  size_t na, nb;
  if (case_flag == 0) {
    const char* tag = case_locale_lang_tag_get(current_locale_code(s));
    na = similarity_form(tag, a, ca);
    nb = similarity_form(tag, b, cb);
  } else {
    na = text_to_codepoints(a, ca, SIMILARITY_CODEPOINTS);
    nb = text_to_codepoints(b, cb, SIMILARITY_CODEPOINTS);
  }
  return codepoint_similarity(ca, na, cb, nb);
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_aaaasy(zx_session_info_* session, void* out) {
  if (!session) return E_NO_SESSION;
  if (!out) return E_ARG;
  std::memset(out, 0, sizeof(void*));
  return 0;
}
