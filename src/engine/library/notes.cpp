// The notes block of library records.
#include "engine/library/notes.h"

#include "engine/core/strutil.h"
#include "engine/store/xml.h"

namespace zx {

// Both lookups go through notes_block_set, which overwrites the two texts, so nothing of an
// earlier block survives a read.
int notes_block_read(zx_session_info_* s, const zx_xml_file& f, notes_block& b) {
  notes_block_set(b, xml_property_get(s, f, "Vault Object Name"), xml_property_get(s, f, "Description"));
  return 0;
}

// A failure on the description leaves the name property already added to f.
int notes_block_write(zx_session_info_* s, zx_xml_file& f, const notes_block& b) {
  if (int rc = xml_property_add(s, f, "Vault Object Name", b.vault_name)) return rc;
  return xml_property_add(s, f, "Description", b.description);
}

void notes_block_clear(notes_block& b) {
  b.vault_name[0] = 0;
  b.description[0] = 0;
}

void notes_block_set(notes_block& b, const char* name, const char* description) {
  // The size covers the terminator: 1025 bytes hold 1024 of text.
  text_buffer_copy(b.vault_name, name ? name : "", sizeof b.vault_name);
  text_buffer_copy(b.description, description ? description : "", sizeof b.description);
}

}  // namespace zx
