// Stand-ins for shared pieces the vocabulary units call (see vocb_util.h).
#include "engine/library/vocabulary/vocb_util.h"

#include <cstring>

#include "engine/core/errs.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/core/text.h"
#include "platform/uchar.h"

namespace zx {

// Puts the shared text and locale calls into the form the vocabulary units use. The locale lookups
// turn a failure into a plain default, encoding 13 or an empty description, so their callers have
// no error to check. Only the conversion of stored text reports failures, as codes.
size_t vocb_cut_at_char(const char* text, size_t len, size_t limit) {
  return uchar_cut_length(text, len, limit);
}

// A null text reads as an empty one.
int32_t vocb_first_codepoint(const char* text) {
  const char* p = text ? text : "";
  int32_t cp = 0;
  codepoint_next(&p, &cp);
  return cp;
}

int vocb_text_from_encoding(zx_session_info_* s, int enc, const char* src, size_t len, std::string& out,
                            size_t limit) {
  out.clear();
  if (enc == ENCODING_UTF8) {
    out.assign(src, vocb_cut_at_char(src, len, limit));
    return 0;
  }
  if (!s) return E_NO_SESSION;
  // The extra byte leaves room for the zero that ends a text as long as the limit.
  std::string buf(limit + 1, '\0');
  int rc = encoding_bytes_to_internal(*s, enc, src, len, &buf[0], limit);
  if (rc < 0 && rc != E_TRUNCATED) return rc;  // a cut at the limit keeps whole characters
  out.assign(buf.c_str());
  return 0;
}

int vocb_locale_default_encoding(int32_t code) {
  int32_t enc = 13;
  if (locale_table_encoding_get(code, &enc) != 0) return 13;
  return enc;
}

std::string vocb_locale_description(int32_t code) {
  char d[LOCALE_DESCRIPTION_MAX + 1] = {0};
  if (locale_table_description_get(code, d) != 0) return "";
  return d;
}

}  // namespace zx
