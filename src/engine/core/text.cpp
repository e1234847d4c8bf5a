// Text encodings and the interface text converters.  Every export moves text
// across the interface through api_text_in / api_text_out.
#include "engine/core/text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "platform/uchar.h"

namespace zx {

const encoding_row encoding_table[ENCODING_COUNT] = {
    {0, "ISO-8859-1 (Latin 1)", CS_ISO_8859_1},
    {1, "IBM 1047 (EBCDIC)", CS_IBM_1047},
    {2, "ISO-8859-2 (Latin 2)", CS_ISO_8859_2},
    {3, "ISO-8859-7 (Latin Greek)", CS_ISO_8859_7},
    {4, "ISO-8859-11 (Latin Thai)", CS_ISO_8859_11},
    {5, "ISO-8859-5 (Latin Cyrillic)", CS_ISO_8859_5},
    {6, "ISO-8859-9 (Latin 5)", CS_ISO_8859_9},
    {7, "CP1252 (WinLatin-1)", CS_CP1252},
    {8, "CP1250 (WinLatin-2)", CS_CP1250},
    {9, "CP1253 (WinGreek)", CS_CP1253},
    {10, "CP874 (WinThai)", CS_CP874},
    {11, "CP1251 (WinCyrillic)", CS_CP1251},
    {12, "CP1254 (WinTurkish)", CS_CP1254},
    {13, "UTF-8", CS_UTF8},
    {14, "UCS-2 Big Endian", CS_UCS2_BE},
    {15, "UCS-2 Little Endian", CS_UCS2_LE},
};

namespace {

const encoding_row* row_of(int32_t id) {
  if (id < 0 || id >= ENCODING_COUNT) return nullptr;
  return &encoding_table[id];
}

// The conversion mode handed to the character layer on interface conversions.
int interface_mode(const zx_session_info_& s, const encoding_row& row) {
  int mode = row.charset + UCHAR_MODE_INTERFACE;
  if (s.options & ZX_OPT_TRUNCATE_ERROR) mode += UCHAR_MODE_CUT_IS_ERROR;
  return mode;
}

// The truncation policy of the options word for a cut or failed conversion.
int cut_status(const zx_session_info_& s) {
  if (s.options & ZX_OPT_TRUNCATE_ERROR) return E_TRUNCATED;
  if (s.options & ZX_OPT_TRUNCATE_WARNING) return W_TRUNCATED;
  return 0;
}

// Unconverted copy: internal text is already what it should be, so only the
// bound applies.  The copy never exceeds limit bytes of text, whatever the
// session's encoding, and never ends in half a character.
int copy_unconverted(const zx_session_info_& s, const char* src, char* dst, size_t limit) {
  int size = 0;
  if (int rc = encoding_char_size_min(s, s.encoding, &size); rc < 0) {
    dst[0] = 0;
    return rc;
  }
  uchar_bufcopy(src, dst, limit + 1);
  return 0;
}

// Whether p[0, n) is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as the character layer reads it.
bool utf8_well_formed(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t k;
    unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
      k = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      k = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      k = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (k > n - i || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t j = 2; j < k; ++j)
      if ((p[i + j] & 0xC0) != 0x80) return false;
    i += k;
  }
  return true;
}

// Text that reads the same on both sides (UTF-8 there, or ASCII in a set
// whose low half is ASCII) and fits within limit bytes is copied as it is,
// which is what the character layer makes of it.  False when the text is
// anything else (the character layer then converts it from the start, so a
// partial copy does no harm).
bool plain_copy(const char* text, size_t len, char* out, size_t limit, bool utf8) {
  // Up to the terminator, which must lie within the room and within len;
  // without one the text ends at len, which must fit the room.
  const size_t span = limit >= len ? len : limit + 1;
  const size_t n = strnlen(text, span);
  if (n == span && len > limit) return false;  // longer than the room: cut by the character layer
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    high |= word;
  }
  for (; i < n; ++i) high |= static_cast<unsigned char>(text[i]);
  if ((high & 0x8080808080808080ull) &&
      (!utf8 || !utf8_well_formed(reinterpret_cast<const unsigned char*>(text), n)))
    return false;
  std::memcpy(out, text, n);
  out[n] = 0;
  return true;
}

}  // namespace

int encoding_id_get_by_name(const char* name, int32_t* id) {
  for (const encoding_row& row : encoding_table) {
    if (name && std::strcmp(row.name, name) == 0) {
      if (id) *id = row.id;
      return 0;
    }
  }
  if (id) *id = -1;
  return -1;
}

int encoding_name_get_by_id(int32_t id, char* out) {
  const encoding_row* row = row_of(id);
  if (!row) {
    out[0] = 0;
    return -1;
  }
  uchar_bufcopy(row->name, out, ENCODING_NAME_MAX + 1);
  return 0;
}

int encoding_id_known(int32_t id) { return row_of(id) ? 1 : 0; }

int encoding_char_size_min(const zx_session_info_&, int32_t id, int* size) {
  const encoding_row* row = row_of(id);
  if (!row) return E_ENCODING;
  int n = uchar_chsize_min(row->charset);
  if (n < 0) return E_ENCODING;
  if (size) *size = n;
  return 0;
}

int encoding_text_to_internal(const zx_session_info_& s, int32_t id, const char* text, char* out, size_t limit) {
  return encoding_bytes_to_internal(s, id, text, SIZE_MAX, out, limit);
}

namespace {

// encoding_bytes_to_internal with the character layer's own result: OK, CUT,
// INVALID, or UNKNOWN for an id outside the table too.
int bytes_to_internal(const zx_session_info_& s, int32_t id, const char* text, size_t len, char* out,
                      size_t limit) {
  const encoding_row* row = row_of(id);
  if (!row) {
    out[0] = 0;
    return UCHAR_UNKNOWN;
  }
  const bool utf8 = row->charset == CS_UTF8;
  if ((utf8 || uchar_ascii_same(row->charset)) && plain_copy(text, len, out, limit, utf8)) return UCHAR_OK;
  return uchar_encode_n(interface_mode(s, *row), text, len, out, limit + 1);
}

}  // namespace

int encoding_bytes_to_internal(const zx_session_info_& s, int32_t id, const char* text, size_t len, char* out,
                               size_t limit) {
  const int rc = bytes_to_internal(s, id, text, len, out, limit);
  if (rc == UCHAR_UNKNOWN) return E_ENCODING;
  return rc == UCHAR_OK ? 0 : E_TRUNCATED;
}

int encoding_internal_to_text(const zx_session_info_& s, int32_t id, const char* text, char* out, size_t limit) {
  const encoding_row* row = row_of(id);
  if (!row) {
    out[0] = 0;
    return E_ENCODING;
  }
  const bool utf8 = row->charset == CS_UTF8;
  if ((utf8 || uchar_ascii_same(row->charset)) && plain_copy(text, SIZE_MAX, out, limit, utf8)) return 0;
  int size = uchar_chsize_min(row->charset);
  if (size < 0) {
    out[0] = 0;
    return E_ENCODING;
  }
  int rc = uchar_decode(interface_mode(s, *row), text, out, limit + static_cast<size_t>(size));
  if (rc == UCHAR_UNKNOWN) return E_ENCODING;
  return rc == UCHAR_OK ? 0 : cut_status(s);
}

int32_t encoding_char_to_codepoint(unsigned char byte, int32_t id) {
  const encoding_row* row = row_of(id);
  if (!row || byte == 0) return -1;
  char src[4] = {static_cast<char>(byte), 0, 0, 0};  // room for a UCS-2 terminator
  if (row->charset == CS_UCS2_BE) {
    src[0] = 0;
    src[1] = static_cast<char>(byte);
  }
  char internal[4];
  if (uchar_encode(row->charset, src, internal, sizeof internal) != UCHAR_OK || !internal[0]) return -1;
  int n = 0;
  int32_t cp = uchar_toint(internal, &n);
  return cp < 0 ? -1 : cp;
}

namespace {

// The argument checks and the unconverted copy both directions share;
// converted runs only with convert bit 0 set.
template <class Converted>
int text_cross(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert, Converted&& converted) {
  if (!s) return E_NO_SESSION;
  if (!dst) return E_ARG;
  if (!src) {
    dst[0] = 0;
    return E_ARG;
  }
  if (!(convert & 1)) return copy_unconverted(*s, src, dst, limit);
  return converted(*s);
}

}  // namespace

int api_text_in(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert) {
  return text_cross(s, src, dst, limit, convert, [&](zx_session_info_& ss) {
    int rc = encoding_text_to_internal(ss, ss.encoding, src, dst, limit);
    if (rc >= 0) return 0;
    if (rc == E_ENCODING) return rc;
    return cut_status(ss);
  });
}

int api_text_in_n(zx_session_info_* s, const char* src, size_t len, char* dst, size_t limit, int convert) {
  if (s && dst && src && !(convert & 1)) {
    int size = 0;
    if (int rc = encoding_char_size_min(*s, s->encoding, &size); rc < 0) {
      dst[0] = 0;
      return rc;
    }
    const size_t n = uchar_cut_length(src, strnlen(src, len), limit);
    std::memmove(dst, src, n);
    dst[n] = 0;
    return 0;
  }
  return text_cross(s, src, dst, limit, convert, [&](zx_session_info_& ss) {
    int rc = encoding_bytes_to_internal(ss, ss.encoding, src, len, dst, limit);
    if (rc >= 0) return 0;
    if (rc == E_ENCODING) return rc;
    return cut_status(ss);
  });
}

int api_text_out(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert) {
  return text_cross(s, src, dst, limit, convert, [&](zx_session_info_& ss) {
    // encoding_internal_to_text has applied the options word already.
    return encoding_internal_to_text(ss, ss.encoding, src, dst, limit);
  });
}

int api_name_in(zx_session_info_* s, const char* src, char* dst, size_t limit, int convert, const char* what) {
  if (!s) return E_NO_SESSION;
  if (!dst) return E_ARG;
  dst[0] = 0;
  if (!src) return E_ARG;
  int rc = UCHAR_OK;
  if (convert & 1) {
    rc = bytes_to_internal(*s, s->encoding, src, SIZE_MAX, dst, limit);
    if (rc == UCHAR_UNKNOWN) {
      dst[0] = 0;
      return E_ENCODING;
    }
  } else {
    int size = 0;
    if (int e = encoding_char_size_min(*s, s->encoding, &size); e < 0) return e;
    if (strnlen(src, limit + 1) > limit) {
      rc = UCHAR_CUT;
      std::memcpy(dst, src, uchar_cut_length(src, limit, limit));
      dst[uchar_cut_length(src, limit, limit)] = 0;
    } else {
      uchar_bufcopy(src, dst, limit + 1);
    }
  }
  if (rc == UCHAR_OK) return 0;
  // What came in before the refusal, enough to tell which text it was.
  constexpr size_t SHOWN = 64;
  const std::string head(dst, uchar_cut_length(dst, std::strlen(dst), SHOWN));
  const std::string text =
      std::string("The ") + (what ? what : "name") + " '" + head + "...' " +
      (rc == UCHAR_CUT ? "is longer than the limit of " + std::to_string(limit) + " bytes"
                       : std::string("is not a whole text of the session's encoding")) +
      "; a name or path is never cut, so it was refused and nothing was done.";
  dst[0] = 0;
  ZX_REPORT(s, E_TRUNCATED, 57, text.c_str());
  return E_TRUNCATED;
}

int api_name_in(zx_session_info_* s, const char* src, size_t limit, int convert, const char* what, std::string& out) {
  std::string buf(limit + 1, '\0');
  const int rc = api_name_in(s, src, &buf[0], limit, convert, what);
  out = buf.c_str();
  return rc;
}

int api_text_in_kept(zx_session_info_* s, const char* host, size_t limit, std::string& out, int& warning) {
  std::string buf(limit + 1, '\0');
  const int rc = api_text_in(s, host, &buf[0], limit, 1);
  out = buf.c_str();
  return warning_keep(rc, warning);
}

int api_text_out_kept(zx_session_info_* s, const std::string& text, char* out, size_t limit, int& warning) {
  return warning_keep(api_text_out(s, text.c_str(), out, limit, 1), warning);
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_session_encoding_get(zx_session_info_* session, int* encoding) {
  if (!session) return E_NO_SESSION;
  if (!encoding) return E_ARG;
  *encoding = session->encoding;
  return 0;
}

ZX_EXPORT int zx_session_encoding_set(zx_session_info_* session, int encoding) {
  if (!session) return E_NO_SESSION;
  if (!encoding_id_known(encoding)) return E_ARG;
  session->encoding = encoding;
  return 0;
}

ZX_EXPORT int zx_session_encoding_name_get(zx_session_info_* session, char* name) {
  if (!name) return E_ARG;
  name[0] = 0;
  if (!session) return E_NO_SESSION;
  char internal[ENCODING_NAME_MAX + 1];
  encoding_name_get_by_id(session->encoding, internal);
  return api_text_out(session, internal, name, ENCODING_NAME_MAX, 1);
}

ZX_EXPORT int zx_aaaayk(zx_session_info_* session, const char* name, int* encoding) {
  if (!session) return E_NO_SESSION;
  if (!encoding) return E_ARG;
  *encoding = -1;
  if (!name) return E_ARG;
  char internal[ENCODING_NAME_MAX + 1];
  int conv = api_text_in(session, name, internal, ENCODING_NAME_MAX, 1);
  if (conv < 0) return conv;
  int32_t id = -1;
  if (encoding_id_get_by_name(internal, &id) != 0) return -1;
  *encoding = id;
  return conv;
}
