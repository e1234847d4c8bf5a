// The locale header every knowledge-base file carries: three properties of
// its root container, "Locale Code", "Locale ISO Code" and "Locale Description".
#pragma once

#include <cstdint>

#include "engine/locale/locl.h"
#include "tarvex82_xml.h"

struct zx_session_info_;

struct locale_header {
  int32_t code = -1;
  char iso[zx::LOCALE_ISO_MAX + 1] = {0};
  char description[zx::LOCALE_DESCRIPTION_MAX + 1] = {0};
};

namespace zx {

// Checks the three property texts in order and fills the header:
// an empty code -1101 (message 142), a code the built-in table lacks -1101
// (message 144) before the ISO code is looked at, an empty ISO code -1102
// (message 143), an empty description -1103 (message 145).  Null texts count
// as empty.  The header is changed only when every check passes.
int locale_header_from_properties(zx_session_info_* s, const char* code_text, const char* iso,
                                  const char* description, locale_header& out);

// Reads the header from a container's "Locale Code", "Locale ISO Code" and
// "Locale Description" properties with the checks above.  Entry checks:
// session, then "xml" (the container) and "props" (the out header).
int locale_header_read(zx_session_info_* s, const zx_xml_file* xml, locale_header* props);

}  // namespace zx
