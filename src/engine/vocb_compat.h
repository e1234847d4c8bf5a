// Stand-ins the vocabulary units use until the shared pieces they call land
// (the category record and its registration, the built-in locale facts a
// vault needs), and small text helpers over the shared text layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct zx_session_info_;

#if __has_include("engine/cat.h")
#include "engine/cat.h"
#define ZX_VOCB_SHARED_LOCALES 1
#else
// A category: upper-case name, description and registry id (-1 unregistered).
struct category_record {
  char name[129] = {0};
  char description[257] = {0};
  int32_t id = -1;
};
namespace zx {
// Name upper-cased (at most 128 bytes), description copied (at most 256).
int category_register(zx_session_info_* s, category_record& rec, const char* name, const char* description);
void category_record_copy(zx_session_info_* s, const category_record& src, category_record& dst);
}  // namespace zx
#endif

namespace zx {

// First code point of internal text (63 for a broken sequence, 0 for empty).
int32_t vocb_first_codepoint(const char* text);

// Length of text cut to at most limit bytes without splitting a character.
size_t vocb_cut_at_char(const char* text, size_t len, size_t limit);

// Text stored in a vault in encoding enc into internal text of at most limit
// bytes.  0, or a negative code when the encoding cannot be converted.
int vocb_text_from_encoding(zx_session_info_* s, int enc, const char* src, size_t len, std::string& out, size_t limit);

// The locale header of a vocabulary file: -1101 (empty or unknown code),
// -1102 (empty ISO code), -1103 (empty description), each reported.
int vocb_locale_header_read(zx_session_info_* s, const std::string& code, const std::string& iso,
                            const std::string& description, int32_t& code_out);

// The default encoding of a locale code, 13 when the code is unknown.
int vocb_locale_default_encoding(int32_t code);
// The built-in description of a locale code; empty when unknown.
std::string vocb_locale_description(int32_t code);

}  // namespace zx
