// Locale-aware case mapping of internal text: the language-tag table that
// picks the Turkish, Azeri or Lithuanian rules by locale code, and the
// in-place casing that the engine uses wherever it cases text outside a case
// definition (names, keys, words under analysis, file names).
#pragma once

#include <cstddef>
#include <cstdint>

struct zx_session_info_;

namespace zx {

// Texts longer than this are cased from their first bytes only.
constexpr size_t LOCALE_CASE_MAX = 1024;

// The language tag of a locale code ("tr", "az", "lt"), or null for the
// general rules.
const char* case_locale_lang_tag_get(int32_t locale_code);

// Upper-cases text in place when it is plain ASCII that the rules of tag
// (a tag from case_locale_lang_tag_get, null for the general rules) case
// letter by letter: every rule set but the Turkish and Azeri ones, which
// give "i" a dot.  False, text unchanged, otherwise.  The text does not grow.
bool ascii_upper_in_place(const char* tag, char* text);

// The locale code of the session's current locale, 0 when there is none (or
// no session); defined with the locale records (locl.cpp).
int32_t current_locale_code(const zx_session_info_* s);

// Cases text in place by the rules of locale_code; size is the size of the
// text's buffer (terminator included).  At most its first 1024 bytes are
// cased; the result is cut at a character boundary to fit size and always
// terminated.  A null text (or size 0) is left alone.
void locale_uppercase_by_code(zx_session_info_* s, char* text, int32_t locale_code, size_t size);
void locale_lowercase_by_code(zx_session_info_* s, char* text, int32_t locale_code, size_t size);
// The same by the rules of the session's current locale.
void locale_uppercase(zx_session_info_* s, char* text, size_t size);
void locale_lowercase(zx_session_info_* s, char* text, size_t size);

// Upper-cases text in place as the engine's upper-case run does without a
// case definition, for the layers below the runs (category names); defined
// with the casing runs (run/case).  Without a session: locale_uppercase.
void text_uppercase(zx_session_info_* s, char* text, size_t size);

}  // namespace zx
