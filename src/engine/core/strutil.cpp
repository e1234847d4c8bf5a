// Engine string utilities.
#include "engine/core/strutil.h"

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
constexpr size_t SIMILARITY_CODEPOINTS = 257;

// Upper-cases a text for text_similarity.  Stands in for the casing
// interface's upper-case run without a case definition, which applies the same
// whole-text rules of the current locale; that run replaces this call.
void similarity_uppercase(zx_session_info_* s, char* text, size_t size) { locale_uppercase(s, text, size); }

// One pass: the share of a's code points that match an unused equal code
// point of b at the same or the next position.
double similarity_pass(const int32_t* a, size_t na, const int32_t* b, size_t nb) {
  bool used[SIMILARITY_CODEPOINTS] = {};
  size_t matches = 0;
  for (size_t i = 0; i < na; ++i) {
    size_t end = i + 2 < nb ? i + 2 : nb;
    for (size_t j = i; j < end; ++j) {
      if (!used[j] && b[j] == a[i]) {
        used[j] = true;
        ++matches;
        break;
      }
    }
  }
  return static_cast<double>(matches) / static_cast<double>(na);
}

}  // namespace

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

void text_trim(char* text) {
  if (!text) return;
  // Trimming only shortens, so the whole text is trimmed in place.
  uchar_trim(text, text, std::strlen(text) + 1);
}

size_t text_buffer_copy(char* dst, const char* src, size_t capacity) { return uchar_bufcopy(src, dst, capacity); }

int codepoint_next(const char** cursor, int32_t* cp) {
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
  char ua[SIMILARITY_TEXT_MAX + 1], ub[SIMILARITY_TEXT_MAX + 1];
  if (case_flag == 0) {
    uchar_bufcopy(a, ua, sizeof ua);
    uchar_bufcopy(b, ub, sizeof ub);
    similarity_uppercase(s, ua, sizeof ua);
    similarity_uppercase(s, ub, sizeof ub);
    a = ua;
    b = ub;
  }
  int32_t ca[SIMILARITY_CODEPOINTS], cb[SIMILARITY_CODEPOINTS];
  size_t na = text_to_codepoints(a, ca, SIMILARITY_CODEPOINTS);
  size_t nb = text_to_codepoints(b, cb, SIMILARITY_CODEPOINTS);
  if (na == 0 || nb == 0) return 0.0;
  return (similarity_pass(ca, na, cb, nb) + similarity_pass(cb, nb, ca, na)) * 0.5;
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_aaaasy(zx_session_info_*, void* out) {
  if (!out) return E_ARG;
  std::memset(out, 0, sizeof(void*));
  return 0;
}
