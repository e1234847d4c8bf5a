// Locale-aware case mapping.
#include "engine/core/casemap.h"

#include "engine/core/sess.h"
#include "platform/uchar.h"

namespace zx {

namespace {

struct lang_tag_row {
  int32_t locale_code;
  const char* tag;
};

const lang_tag_row lang_tags[] = {
    {123000, "tr"}, {123792, "tr"}, {800005, "tr"},
    {800430, "az"}, {800440, "az"},
    {803220, "lt"}, {803230, "lt"},
};

void case_in_place(bool upper, char* text, int32_t locale_code, size_t size) {
  if (!text || size == 0) return;
  // Case from a bounded copy: the result may be longer than the source.
  char copy[LOCALE_CASE_MAX + 1];
  uchar_bufcopy(text, copy, sizeof copy);
  const char* tag = case_locale_lang_tag_get(locale_code);
  if (upper)
    uchar_upper_cs(tag, copy, text, size);
  else
    uchar_lower_cs(tag, copy, text, size);
}

}  // namespace

const char* case_locale_lang_tag_get(int32_t locale_code) {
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
