// Small helpers of the vocabulary units over the shared text layer and the
// built-in locale table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/locale/cat.h"

struct zx_session_info_;

namespace zx {

// First code point of internal text (63 for a broken sequence, 0 for empty).
int32_t vocb_first_codepoint(const char* text);

// Length of text cut to at most limit bytes without splitting a character.
size_t vocb_cut_at_char(const char* text, size_t len, size_t limit);

// Text stored in a vault in encoding enc into internal text of at most limit
// bytes.  0, or a negative code when the encoding cannot be converted.
int vocb_text_from_encoding(zx_session_info_* s, int enc, const char* src, size_t len, std::string& out, size_t limit);

// The default encoding of a locale code, 13 when the code is unknown.
int vocb_locale_default_encoding(int32_t code);
// The built-in description of a locale code; empty when unknown.
std::string vocb_locale_description(int32_t code);

}  // namespace zx
