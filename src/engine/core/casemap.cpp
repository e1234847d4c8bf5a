// Locale-aware case mapping.
#include "engine/core/casemap.h"

#include <cstring>
#include <iterator>

#include "engine/core/sess.h"
#include "platform/uchar.h"

namespace zx {

namespace {

struct lang_tag_row {
  int32_t locale_code;
  const char* tag;
};

// In ascending order of code.
const lang_tag_row lang_tags[] = {
    {123000, "tr"}, {123792, "tr"}, {800005, "tr"},
    {800430, "az"}, {800440, "az"},
    {803220, "lt"}, {803230, "lt"},
};

// Plain ASCII text under the general rules is cased letter by letter in
// place, cut where the character layer would cut it; locales with rules of
// their own keep the character layer.  False when the text is not such text
// (nothing changed then).
bool ascii_case_in_place(bool upper, char* text, const char* tag, size_t size) {
  if (tag) return false;
  size_t len = 0;
  for (; text[len]; ++len)
    if (static_cast<unsigned char>(text[len]) >= 0x80) return false;
  size_t n = len < LOCALE_CASE_MAX ? len : LOCALE_CASE_MAX;
  if (n > size - 1) n = size - 1;
  if (upper) {
    for (size_t i = 0; i < n; ++i)
      if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
  } else {
    for (size_t i = 0; i < n; ++i)
      if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
  }
  text[n] = 0;
  return true;
}

void case_in_place(bool upper, char* text, int32_t locale_code, size_t size) {
  if (!text || size == 0) return;
  const char* tag = case_locale_lang_tag_get(locale_code);
  if (ascii_case_in_place(upper, text, tag, size)) return;
  // Case from a bounded copy: the result may be longer than the source.
  char copy[LOCALE_CASE_MAX + 1];
  uchar_bufcopy(text, copy, sizeof copy);
  if (upper)
    uchar_upper_cs(tag, copy, text, size);
  else
    uchar_lower_cs(tag, copy, text, size);
}

}  // namespace

bool ascii_upper_in_place(const char* tag, char* text) {
  const bool dotted_i = tag && (std::strcmp(tag, "tr") == 0 || std::strcmp(tag, "az") == 0);
  size_t n = 0;
  for (; text[n]; ++n) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    if (c >= 0x80 || (dotted_i && c == 'i')) return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  return true;
}

const char* case_locale_lang_tag_get(int32_t locale_code) {
  // Most locales have no rules of their own: codes outside the table's
  // range are answered at once.
  if (locale_code < lang_tags[0].locale_code || locale_code > lang_tags[std::size(lang_tags) - 1].locale_code)
    return nullptr;
  for (const lang_tag_row& row : lang_tags)
    if (row.locale_code == locale_code) return row.tag;
  return nullptr;
}

void locale_uppercase_by_code(zx_session_info_*, char* text, int32_t locale_code, size_t size) {
  case_in_place(true, text, locale_code, size);
}

void locale_lowercase_by_code(zx_session_info_*, char* text, int32_t locale_code, size_t size) {
  case_in_place(false, text, locale_code, size);
}

void locale_uppercase(zx_session_info_* s, char* text, size_t size) {
  locale_uppercase_by_code(s, text, current_locale_code(s), size);
}

void locale_lowercase(zx_session_info_* s, char* text, size_t size) {
  locale_lowercase_by_code(s, text, current_locale_code(s), size);
}

}  // namespace zx
