// The character layer on ICU.
//
// ICU converters carry conversion state, so one shared converter cannot serve
// several threads.  Instead each single-byte set's ICU converter is opened
// once, on first use, and read into a pair of immutable tables (byte to code
// point, and code point to byte for the round-trip mappings); conversions then
// only read those tables.  UTF-8 and UCS-2 need no tables.
#include "platform/uchar.h"

#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zx {

namespace {

constexpr int CHARSET_SLOTS = 27;

const char* icu_name(int cs) {
  switch (cs) {
    case CS_ISO_8859_1: return "ISO-8859-1";
    case CS_ISO_8859_2: return "ISO-8859-2";
    case CS_ISO_8859_5: return "ISO-8859-5";
    case CS_ISO_8859_7: return "ISO-8859-7";
    case CS_ISO_8859_9: return "ISO-8859-9";
    case CS_ISO_8859_11: return "ISO-8859-11";
    case CS_IBM_1047: return "ibm-1047";
    case CS_CP874: return "windows-874";
    case CS_CP1250: return "windows-1250";
    case CS_CP1251: return "windows-1251";
    case CS_CP1252: return "windows-1252";
    case CS_CP1253: return "windows-1253";
    case CS_CP1254: return "windows-1254";
    default: return nullptr;
  }
}

struct sbcs_table {
  bool ok = false;
  bool ascii_same = false;  // bytes below 0x80 are the ASCII characters, both ways
  int32_t to_u[256];                                  // -1: the byte is unmapped
  int16_t from_low[256];                              // code point < 256 to byte, -1: none
  std::vector<std::pair<uint32_t, uint8_t>> from_high;  // sorted by code point

  int byte_for(int32_t cp) const {
    if (cp < 256) return from_low[cp];
    auto it = std::lower_bound(from_high.begin(), from_high.end(), std::make_pair(static_cast<uint32_t>(cp), uint8_t{0}));
    if (it == from_high.end() || it->first != static_cast<uint32_t>(cp)) return -1;
    return it->second;
  }
};

void sbcs_build(sbcs_table& t, const char* name) {
  std::fill(std::begin(t.to_u), std::end(t.to_u), -1);
  std::fill(std::begin(t.from_low), std::end(t.from_low), int16_t{-1});
  UErrorCode ec = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> cnv(ucnv_open(name, &ec), ucnv_close);
  if (U_FAILURE(ec) || !cnv) return;
  if (ucnv_getMinCharSize(cnv.get()) != 1 || ucnv_getMaxCharSize(cnv.get()) != 1) return;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &ec);
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &ec);
  if (U_FAILURE(ec)) return;
  ucnv_setFallback(cnv.get(), false);
  t.to_u[0] = 0;
  t.from_low[0] = 0;
  for (int b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    UChar u[4];
    ec = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv.get(), u, 4, &in, 1, &ec);
    if (U_FAILURE(ec) || n < 1 || n > 2) continue;
    UChar32 c = u[0];
    if (n == 2) {
      if (!U16_IS_LEAD(u[0]) || !U16_IS_TRAIL(u[1])) continue;
      c = U16_GET_SUPPLEMENTARY(u[0], u[1]);
    } else if (U16_IS_SURROGATE(c)) {
      continue;
    }
    t.to_u[b] = c;
    // Only round-trip mappings go back: writing never picks a fallback.
    char out[8];
    ec = U_ZERO_ERROR;
    int32_t m = ucnv_fromUChars(cnv.get(), out, sizeof out, u, n, &ec);
    if (U_FAILURE(ec) || m != 1 || static_cast<unsigned char>(out[0]) != b) continue;
    if (c < 256)
      t.from_low[c] = static_cast<int16_t>(b);
    else
      t.from_high.emplace_back(static_cast<uint32_t>(c), static_cast<uint8_t>(b));
  }
  std::sort(t.from_high.begin(), t.from_high.end());
  t.ascii_same = true;
  for (int b = 1; b < 0x80; ++b)
    if (t.to_u[b] != b || t.from_low[b] != b) t.ascii_same = false;
  t.ok = true;
}

// The table of a single-byte set, built on first use; null when the set is
// not a single-byte set or ICU lacks its data.
const sbcs_table* sbcs_get(int cs) {
  static std::once_flag once[CHARSET_SLOTS];
  static sbcs_table tables[CHARSET_SLOTS];
  // Set once a table is built: every conversion after the first reads it
  // without going through the once flag (two calls per text crossing).
  static std::atomic<bool> built[CHARSET_SLOTS];
  if (cs < 0 || cs >= CHARSET_SLOTS) return nullptr;
  if (!built[cs].load(std::memory_order_acquire)) {
    const char* name = icu_name(cs);
    if (!name) return nullptr;
    std::call_once(once[cs], [&] {
      sbcs_build(tables[cs], name);
      built[cs].store(true, std::memory_order_release);
    });
  }
  return tables[cs].ok ? &tables[cs] : nullptr;
}

enum class set_kind { unknown, utf8, ucs2_be, ucs2_le, sbcs };

set_kind kind_of(int mode, const sbcs_table** table) {
  int cs = mode & ~(UCHAR_MODE_INTERFACE | UCHAR_MODE_CUT_IS_ERROR);
  *table = nullptr;
  if (cs == CS_UTF8) return set_kind::utf8;
  if (cs == CS_UCS2_BE) return set_kind::ucs2_be;
  if (cs == CS_UCS2_LE) return set_kind::ucs2_le;
  *table = sbcs_get(cs);
  return *table ? set_kind::sbcs : set_kind::unknown;
}

// UTF-8 bytes of a scalar value into out (4 bytes); 0 for a non-scalar.
inline int utf8_put(int32_t c, char* out) {
  if (c < 0 || c > 0x10FFFF || U_IS_SURROGATE(c)) return 0;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  int32_t i = 0;
  UBool err = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(out), i, 4, c, err);
  return err ? 0 : i;
}

// Next character of UTF-8 text s[i..len); c < 0 for an ill-formed part.
inline UChar32 utf8_next(const uint8_t* s, int32_t& i, int32_t len) {
  UChar32 c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  U8_NEXT(s, i, len, c);
  return c;
}

int32_t length_of(const char* text) {
  size_t n = std::strlen(text);
  return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Zero-fills what fits of a terminator of the given size.
int terminate_short(char* dst, size_t capacity, int term) {
  std::memset(dst, 0, std::min(capacity, static_cast<size_t>(term)));
  return UCHAR_CUT;
}

}  // namespace

int uchar_chsize_min(int mode) {
  const sbcs_table* t;
  switch (kind_of(mode, &t)) {
    case set_kind::unknown: return -1;
    case set_kind::ucs2_be:
    case set_kind::ucs2_le: return 2;
    default: return 1;
  }
}

bool uchar_ascii_same(int mode) {
  const sbcs_table* t;
  switch (kind_of(mode, &t)) {
    case set_kind::utf8: return true;
    case set_kind::sbcs: return t->ascii_same;
    default: return false;
  }
}

int uchar_encode(int mode, const char* text, char* dst, size_t capacity) {
  return uchar_encode_n(mode, text, SIZE_MAX, dst, capacity);
}

int uchar_encode_n(int mode, const char* text, size_t len, char* dst, size_t capacity) {
  const sbcs_table* t;
  set_kind k = kind_of(mode, &t);
  if (capacity == 0) return k == set_kind::unknown ? UCHAR_UNKNOWN : UCHAR_CUT;
  dst[0] = 0;
  if (k == set_kind::unknown) return UCHAR_UNKNOWN;
  const size_t room = capacity - 1;
  size_t w = 0;
  char buf[4];
  auto put = [&](int32_t c) -> int {
    int n = utf8_put(c, buf);
    if (n == 0) return UCHAR_INVALID;
    if (static_cast<size_t>(n) > room - w) return UCHAR_CUT;
    std::memcpy(dst + w, buf, n);
    w += n;
    return UCHAR_OK;
  };
  int rc = UCHAR_OK;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  switch (k) {
    case set_kind::sbcs:
      for (const uint8_t* end = s + strnlen(text, len); s < end && rc == UCHAR_OK; ++s) {
        if (*s < 0x80 && t->to_u[*s] == *s && w < room) {
          dst[w++] = static_cast<char>(*s);  // ASCII-compatible byte: the common case
          continue;
        }
        int32_t c = t->to_u[*s];
        rc = c < 0 ? UCHAR_INVALID : put(c);
      }
      break;
    case set_kind::ucs2_be:
    case set_kind::ucs2_le:
      for (size_t left = len;; s += 2, left -= 2) {
        if (left < 2) {
          rc = left ? UCHAR_INVALID : UCHAR_OK;  // half a unit at the end is no character
          break;
        }
        uint32_t unit = k == set_kind::ucs2_be ? (s[0] << 8 | s[1]) : (s[1] << 8 | s[0]);
        if (unit == 0) break;
        // UCS-2 has no surrogates: such a unit is not a character.
        rc = U16_IS_SURROGATE(unit) ? UCHAR_INVALID : put(static_cast<int32_t>(unit));
        if (rc != UCHAR_OK) break;
      }
      break;
    case set_kind::utf8: {
      size_t n = strnlen(text, len);
      int32_t end = n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n), i = 0;
      while (i < end) {
        int32_t start = i;
        UChar32 c = utf8_next(s, i, end);
        if (c < 0) {
          rc = UCHAR_INVALID;
          break;
        }
        size_t n = static_cast<size_t>(i - start);
        if (n > room - w) {
          rc = UCHAR_CUT;
          break;
        }
        std::memcpy(dst + w, text + start, n);
        w += n;
      }
      break;
    }
    default: break;
  }
  dst[w] = 0;
  return rc;
}

int uchar_decode(int mode, const char* text, char* dst, size_t capacity) {
  const sbcs_table* t;
  set_kind k = kind_of(mode, &t);
  if (k == set_kind::unknown) {
    if (capacity) dst[0] = 0;
    return UCHAR_UNKNOWN;
  }
  const int term = (k == set_kind::ucs2_be || k == set_kind::ucs2_le) ? 2 : 1;
  if (capacity < static_cast<size_t>(term)) return terminate_short(dst, capacity, term);
  const size_t room = capacity - term;
  size_t w = 0;
  int rc = UCHAR_OK;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int32_t len = length_of(text), i = 0;
  while (i < len) {
    int32_t start = i;
    UChar32 c = utf8_next(s, i, len);
    if (c < 0) {
      rc = UCHAR_INVALID;
      break;
    }
    if (k == set_kind::sbcs) {
      int b = t->byte_for(c);
      if (b < 0) {
        rc = UCHAR_INVALID;
        break;
      }
      if (w >= room) {
        rc = UCHAR_CUT;
        break;
      }
      dst[w++] = static_cast<char>(b);
    } else if (k == set_kind::utf8) {
      size_t n = static_cast<size_t>(i - start);
      if (n > room - w) {
        rc = UCHAR_CUT;
        break;
      }
      std::memcpy(dst + w, text + start, n);
      w += n;
    } else {
      if (c > 0xFFFF) {
        rc = UCHAR_INVALID;
        break;
      }
      if (room - w < 2) {
        rc = UCHAR_CUT;
        break;
      }
      uint8_t hi = static_cast<uint8_t>(c >> 8), lo = static_cast<uint8_t>(c);
      dst[w++] = static_cast<char>(k == set_kind::ucs2_be ? hi : lo);
      dst[w++] = static_cast<char>(k == set_kind::ucs2_be ? lo : hi);
    }
  }
  std::memset(dst + w, 0, term);
  return rc;
}

int32_t uchar_toint(const char* text, int* length) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  if (s[0] == 0) {
    if (length) *length = 0;
    return 0;
  }
  // Look at no more than one character's worth of bytes, stopping at the terminator.
  int32_t len = 1;
  while (len < 4 && s[len]) ++len;
  int32_t i = 0;
  UChar32 c = utf8_next(s, i, len);
  if (length) *length = i;
  return c < 0 ? -1 : c;
}

int uchar_intcopy(int32_t cp, char* dst, size_t space) {
  char buf[4];
  int n = utf8_put(cp, buf);
  if (n == 0 || static_cast<size_t>(n) > space) return 0;
  std::memcpy(dst, buf, n);
  return n;
}

size_t uchar_cut_length(const char* text, size_t len, size_t limit) {
  if (len <= limit) return len;
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

int32_t uchar_next(const char* text, size_t len, size_t* pos) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  // ICU steps with 32-bit offsets: step within a window that fits.
  size_t base = *pos;
  int32_t window = static_cast<int32_t>(len - base < 8 ? len - base : 8);
  int32_t i = 0;
  UChar32 c = utf8_next(s + base, i, window);
  *pos = base + static_cast<size_t>(i);
  return c < 0 ? -1 : c;
}

const char* uchar_seek(const char* text, size_t count) {
  for (; count > 0 && *text; --count) {
    int n = 0;
    uchar_toint(text, &n);
    text += n;
  }
  return text;
}

size_t uchar_length(const char* text) {
  size_t count = 0;
  while (*text) {
    int n = 0;
    uchar_toint(text, &n);
    text += n;
    ++count;
  }
  return count;
}

namespace {

// One case map per rule set, opened on first use and only read afterwards
// (ICU's UTF-8 case functions take the map as const).
struct case_maps {
  UCaseMap* maps[4] = {};
  case_maps() {
    static const char* const locales[4] = {"", "tr", "az", "lt"};
    for (int i = 0; i < 4; ++i) {
      UErrorCode ec = U_ZERO_ERROR;
      maps[i] = ucasemap_open(locales[i], 0, &ec);
      if (U_FAILURE(ec)) maps[i] = nullptr;
    }
  }
  ~case_maps() {
    for (UCaseMap* m : maps)
      if (m) ucasemap_close(m);
  }
};

const UCaseMap* case_map_for(const char* tag) {
  static const case_maps all;
  int i = 0;
  if (tag) {
    if (std::strcmp(tag, "tr") == 0) i = 1;
    else if (std::strcmp(tag, "az") == 0) i = 2;
    else if (std::strcmp(tag, "lt") == 0) i = 3;
  }
  return all.maps[i];
}

// Texts of up to this many bytes are cased in a buffer on the stack: every
// text of the engine fits (words, keys, names, substitution pieces), so
// casing takes nothing from the heap; longer ones take the heap path.
constexpr size_t CASE_STACK_SOURCE = 4096;
constexpr size_t CASE_STACK_BUFFER = 3 * CASE_STACK_SOURCE + 8;

// Cases src[0..len) into buf (capacity cap).  The length of the full result,
// or -1 when it does not fit or the mapping fails.
int32_t case_into_buffer(bool upper, const UCaseMap* map, const char* src, int32_t len, char* buf, size_t cap) {
  if (!map) {
    if (static_cast<size_t>(len) > cap) return -1;
    std::memcpy(buf, src, static_cast<size_t>(len));
    return len;
  }
  UErrorCode ec = U_ZERO_ERROR;
  int32_t c = cap > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(cap);
  int32_t n = upper ? ucasemap_utf8ToUpper(map, buf, c, src, len, &ec)
                    : ucasemap_utf8ToLower(map, buf, c, src, len, &ec);
  // A result that fills the buffer exactly leaves no room for ICU's
  // terminator and is reported as a warning, not a failure.
  if (U_FAILURE(ec) || n > c) return -1;
  return n;
}

// Cases src[0..len) into out; the full result, whatever its length.
bool case_into(bool upper, const UCaseMap* map, const char* src, int32_t len, std::string& out) {
  if (!map) {
    out.assign(src, static_cast<size_t>(len));
    return true;
  }
  // Full mappings grow UTF-8 text at most threefold; retry once if not.
  size_t guess = static_cast<size_t>(len) * 3 + 4;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(guess);
    UErrorCode ec = U_ZERO_ERROR;
    int32_t cap = guess > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(guess);
    int32_t n = upper ? ucasemap_utf8ToUpper(map, &out[0], cap, src, len, &ec)
                      : ucasemap_utf8ToLower(map, &out[0], cap, src, len, &ec);
    if (ec == U_BUFFER_OVERFLOW_ERROR) {
      guess = static_cast<size_t>(n) + 1;
      continue;
    }
    if (U_FAILURE(ec)) return false;
    out.resize(static_cast<size_t>(n));
    return true;
  }
  return false;
}

// The cased text of src[0..len) whole: in stack (when it fits there) or in
// heap (otherwise); the source itself when the mapping fails.
struct cased_text {
  char stack[CASE_STACK_BUFFER];
  std::string heap;
  const char* data = nullptr;
  size_t size = 0;
  cased_text(bool upper, const UCaseMap* map, const char* src, size_t len) {
    if (len <= CASE_STACK_SOURCE) {
      int32_t n = case_into_buffer(upper, map, src, static_cast<int32_t>(len), stack, sizeof stack);
      if (n >= 0) {
        data = stack;
        size = static_cast<size_t>(n);
        return;
      }
    }
    if (len > static_cast<size_t>(INT32_MAX)) len = INT32_MAX;
    if (!case_into(upper, map, src, static_cast<int32_t>(len), heap)) heap.assign(src, len);
    data = heap.data();
    size = heap.size();
  }
};

// Whether src[0, len) is ASCII and Latin-1 letters whose case the general
// rules map one to one within the block (same length, same lead byte): no
// sharp s, y with diaeresis or micro sign upper-casing out of the block.
bool latin1_one_to_one(bool upper, const unsigned char* p, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const unsigned c = p[i];
    if (c < 0x80) continue;
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= len) return false;
    const unsigned d = p[++i];
    if (d < 0x80 || d > 0xBF) return false;
    if (upper && ((c == 0xC2 && d == 0xB5) || (c == 0xC3 && (d == 0x9F || d == 0xBF)))) return false;
  }
  return true;
}

// Cases such a text under the general rules: ASCII letters, and U+00C0 to
// U+00DE (but U+00D7) against U+00E0 to U+00FE (but U+00F7).
void latin1_case(bool upper, const unsigned char* p, size_t len, char* dst) {
  for (size_t i = 0; i < len; ++i) {
    unsigned c = p[i];
    if (c < 0x80) {
      if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
    } else if (c == 0xC3 && i + 1 < len) {
      unsigned d = p[i + 1];
      if (upper ? (d >= 0xA0 && d <= 0xBE && d != 0xB7) : (d >= 0x80 && d <= 0x9E && d != 0x97)) d ^= 0x20;
      dst[i] = static_cast<char>(c);
      dst[++i] = static_cast<char>(d);
      continue;
    }
    dst[i] = static_cast<char>(c);
  }
}

size_t case_cs(bool upper, const char* tag, const char* src, char* dst, size_t capacity, bool* cut) {
  if (cut) *cut = false;
  if (capacity == 0) {
    if (cut) *cut = src && *src;
    return 0;
  }
  if (!src) {
    dst[0] = 0;
    return 0;
  }
  // Names are mostly ASCII and Latin-1: under the general rules those case
  // here, in place or into a separate buffer, as the library would.
  const UCaseMap* map = case_map_for(tag);
  if (map && map == case_map_for(nullptr)) {
    const size_t len = std::strlen(src);
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    const bool apart = dst == src || dst + capacity <= src || src + len < dst;
    if (apart && latin1_one_to_one(upper, p, len)) {
      const size_t n = uchar_cut_length(src, len, capacity - 1);
      latin1_case(upper, p, n, dst);
      dst[n] = 0;
      if (cut) *cut = n < len;
      return n;
    }
  }
  cased_text cased(upper, map, src, std::strlen(src));
  size_t n = uchar_cut_length(cased.data, cased.size, capacity - 1);
  if (cut) *cut = n < cased.size;
  std::memmove(dst, cased.data, n);
  dst[n] = 0;
  return n;
}

bool is_ascii_n(const char* t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80) return false;
  return true;
}

size_t case_plain(bool upper, const char* src, size_t src_len, char* dst, size_t capacity) {
  // Plain ASCII cases letter by letter under the general rules, in place or
  // into a separate buffer.
  const bool apart = dst == src || dst + capacity <= src || src + src_len <= dst;
  if (apart && is_ascii_n(src, src_len)) {
    const size_t n = std::min(src_len, capacity);
    const char from = upper ? 'a' : 'A';
    for (size_t i = 0; i < n; ++i) {
      const char c = src[i];
      dst[i] = c >= from && c <= from + 25 ? static_cast<char>(c ^ 0x20) : c;
    }
    return n;
  }
  cased_text cased(upper, case_map_for(nullptr), src, src_len);
  size_t n = uchar_cut_length(cased.data, cased.size, capacity);
  std::memmove(dst, cased.data, n);
  return n;
}

// UTF-8 into UTF-16; false for ill-formed text.
bool utf16_of(const char* text, std::u16string& out) {
  int32_t len = length_of(text);
  out.resize(static_cast<size_t>(len) + 1);
  UErrorCode ec = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &n, text, len, &ec);
  if (U_FAILURE(ec)) return false;
  out.resize(static_cast<size_t>(n));
  return true;
}

inline int ascii_fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

size_t uchar_upper_cs(const char* tag, const char* src, char* dst, size_t capacity, bool* cut) {
  return case_cs(true, tag, src, dst, capacity, cut);
}

size_t uchar_lower_cs(const char* tag, const char* src, char* dst, size_t capacity, bool* cut) {
  return case_cs(false, tag, src, dst, capacity, cut);
}

size_t uchar_upper(const char* src, size_t src_len, char* dst, size_t capacity) {
  return case_plain(true, src, src_len, dst, capacity);
}

size_t uchar_lower(const char* src, size_t src_len, char* dst, size_t capacity) {
  return case_plain(false, src, src_len, dst, capacity);
}

int uchar_icomp(const char* a, const char* b) {
  // Plain ASCII is the common case (names); folding there is lower-casing.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x < 0x80 && *y < 0x80; ++x, ++y) {
    int fx = ascii_fold(*x), fy = ascii_fold(*y);
    if (fx != fy) return fx < fy ? -1 : 1;
    if (*x == 0) return 0;
  }
  std::u16string ua, ub;
  // Ill-formed text has no case to ignore: such texts compare byte for byte,
  // so that two different broken names never count as equal.
  if (!utf16_of(a, ua) || !utf16_of(b, ub)) {
    int r = std::strcmp(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  UErrorCode ec = U_ZERO_ERROR;
  int32_t r = u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                               reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()),
                               U_FOLD_CASE_DEFAULT, &ec);
  if (U_FAILURE(ec)) r = std::strcmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int uchar_isupper(const char* text, int* length) {
  int32_t c = uchar_toint(text, length);
  return c > 0 && u_isUUppercase(c) ? 1 : 0;
}

int uchar_isspace(int32_t cp) {
  // The ASCII white space of the Unicode property, without asking ICU.
  if (cp >= 0 && cp < 0x80) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) ? 1 : 0;
  return cp >= 0 && cp <= 0x10FFFF && u_isUWhiteSpace(cp) ? 1 : 0;
}

size_t uchar_trim(const char* src, char* dst, size_t capacity) {
  if (capacity == 0) return 0;
  const char* p = src;
  int n = 0;
  for (int32_t c = uchar_toint(p, &n); *p && uchar_isspace(c); c = uchar_toint(p, &n)) p += n;
  const char* start = p;
  const char* end = p;
  while (*p) {
    int32_t c = uchar_toint(p, &n);
    p += n;
    if (!uchar_isspace(c)) end = p;
  }
  size_t len = uchar_cut_length(start, static_cast<size_t>(end - start), capacity - 1);
  std::memmove(dst, start, len);
  dst[len] = 0;
  return len;
}

size_t uchar_bufcopy(const char* src, char* dst, size_t capacity) {
  if (capacity == 0) return 0;
  size_t len = uchar_cut_length(src, std::strlen(src), capacity - 1);
  std::memmove(dst, src, len);
  dst[len] = 0;
  return len;
}

}  // namespace zx
