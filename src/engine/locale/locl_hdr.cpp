/*
 * Turns a file's three locale texts into a checked header; reading from a container only fetches
 * the texts and hands them to the same checks.
 */
#include "engine/locale/locl_hdr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/errs.h"
#include "engine/store/xml.h"
#include "engine/core/strutil.h"

namespace zx {

namespace {

bool empty(const char* t) { return !t || !t[0]; }

// A decimal 32-bit code, the whole text; false for anything else.
bool parse_code(const char* text, int32_t* out) {
  // strtoll signals overflow through errno but leaves it alone on success, so an old value would
  // reject a good code.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Text such as "12x" stops at the x and fails; 2147483648 parses as a long long but exceeds
  // INT32_MAX.
  if (errno != 0 || end == text || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int locale_header_from_properties(zx_session_info_* s, const char* code_text, const char* iso,
                                  const char* description, locale_header& out) {
  if (empty(code_text)) {
    ZX_REPORT(s, E_LOCALE_CODE, 142);
    return E_LOCALE_CODE;
  }
  int32_t code = -1;
  // Text that is no number gets the same status and message as an unknown code.
  if (!parse_code(code_text, &code) || !locale_table_code_known(code)) {
    ZX_REPORT(s, E_LOCALE_CODE, 144, code_text);
    return E_LOCALE_CODE;
  }
  if (empty(iso)) {
    ZX_REPORT(s, E_LOCALE_ISO, 143);
    return E_LOCALE_ISO;
  }
  if (empty(description)) {
    ZX_REPORT(s, E_LOCALE_DESCRIPTION, 145);
    return E_LOCALE_DESCRIPTION;
  }
  // The ISO code and description are not compared with the table's row for the code.
  out.code = code;
  str_copy_bounded(out.iso, iso, sizeof out.iso);
  str_copy_bounded(out.description, description, sizeof out.description);
  return 0;
}

int locale_header_read(zx_session_info_* s, const zx_xml_file* xml, locale_header* props) {
  ZX_CHECK_ARGS(s, ZX_ARG(xml), ZX_ARG(props));
  return locale_header_from_properties(s, xml_property_get(s, *xml, "Locale Code"),
                                       xml_property_get(s, *xml, "Locale ISO Code"),
                                       xml_property_get(s, *xml, "Locale Description"), *props);
}

}  // namespace zx
