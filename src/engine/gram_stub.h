// The notes block of library records, until the vocabulary unit that owns it
// lands (its reader and writer then replace these).
#pragma once

struct zx_xml_file;
struct zx_session_info_;

namespace zx {

struct notes_block {
  char vault_name[1025] = {0};
  char description[1025] = {0};
};

int notes_block_read(zx_session_info_* s, const zx_xml_file& f, notes_block& b);
int notes_block_write(zx_session_info_* s, zx_xml_file& f, const notes_block& b);
void notes_block_set(notes_block& b, const char* name, const char* description);

}  // namespace zx
