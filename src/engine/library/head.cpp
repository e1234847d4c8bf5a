// The head of library records: locale header and notes block.
#include "engine/library/head.h"

#include <string>

#include "engine/core/strutil.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// A text cut at a character boundary to at most max bytes.
std::string cut(const char* text, size_t max) {
  // The buffer has one byte more than max for the closing zero, so a limit of 20 gives 21 bytes.
  // The copied length then trims the padding, and null text gives an empty string.
  std::string out(max + 1, '\0');
  out.resize(text_buffer_copy(&out[0], text ? text : "", max + 1));
  return out;
}

}  // namespace

// The code text is passed on uncut. The ISO code and description are cut first, so the header
// check sees them at the length that can be kept.
int library_head_from_texts(zx_session_info_& s, const char* code, const char* iso, const char* description,
                     const char* vault_name, const char* notes, library_head& h) {
  const std::string i = cut(iso, LOCALE_ISO_MAX);
  const std::string d = cut(description, LOCALE_DESCRIPTION_MAX);
  // This is the one step that can refuse, so it runs before the notes are touched.
  if (int rc = locale_header_from_properties(&s, code, i.c_str(), d.c_str(), h.locale)) return rc;
  notes_block_set(h.notes, vault_name, notes);
  return 0;
}

int library_head_read(zx_session_info_& s, const zx_xml_file& f, library_head& h) {
  // "Locale Description" belongs to the locale header, while plain "Description" is the notes
  // text.
  return library_head_from_texts(s, xml_property_get(&s, f, "Locale Code"), xml_property_get(&s, f, "Locale ISO Code"),
                          xml_property_get(&s, f, "Locale Description"), xml_property_get(&s, f, "Vault Object Name"),
                          xml_property_get(&s, f, "Description"), h);
}

int locale_header_write(zx_session_info_& s, zx_xml_file& f, const locale_header& h) {
  // The longest 32-bit value, -2147483648, takes 11 characters and a closing zero, so 16 bytes are
  // enough.
  char code[16];
  // Nothing is taken back on failure: if a later property fails, those added before it stay in f.
  if (int rc = xml_property_add(&s, f, "Locale ISO Code", h.iso)) return rc;
  if (int rc = xml_property_add(&s, f, "Locale Description", h.description)) return rc;
  return xml_property_add(&s, f, "Locale Code", int_to_text(h.code, code));
}

// Nothing is checked here, so a caller must have checked the code already, as
// library_locale_info_set does.
void locale_header_set(locale_header& h, int32_t code, const char* iso, const char* description) {
  h.code = code;
  text_buffer_copy(h.iso, iso ? iso : "", sizeof h.iso);
  text_buffer_copy(h.description, description ? description : "", sizeof h.description);
}

}  // namespace zx
