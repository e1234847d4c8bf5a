/*
 * Moves a notes block between its two fixed-size texts and two named properties of a container.
 * Reading and writing must use the same property names.
 */
#include "engine/gram_stub.h"

#include "engine/strutil.h"
#include "engine/xml.h"

namespace zx {

int notes_block_read(zx_session_info_* s, const zx_xml_file& f, notes_block& b) {
  str_copy_bounded(b.vault_name, xml_property_get(s, f, "Vault Object Name"), sizeof b.vault_name);
  str_copy_bounded(b.description, xml_property_get(s, f, "Description"), sizeof b.description);
  return 0;
}

int notes_block_write(zx_session_info_* s, zx_xml_file& f, const notes_block& b) {
  // A failure here leaves the description unwritten.
  if (int rc = xml_property_add(s, f, "Vault Object Name", b.vault_name)) return rc;
  return xml_property_add(s, f, "Description", b.description);
}

void notes_block_set(notes_block& b, const char* name, const char* description) {
  // Null text is stored as an empty string.
  str_copy_bounded(b.vault_name, name ? name : "", sizeof b.vault_name);
  str_copy_bounded(b.description, description ? description : "", sizeof b.description);
}

}  // namespace zx
