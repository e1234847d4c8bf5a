// The notes block every library record carries (choppers, grammars,
// phonetics libraries, regexlibs, schemes, vocabularies): the "Vault Object
// Name" and "Description" of its file.
#pragma once

#include <cstddef>

struct zx_xml_file;
struct zx_session_info_;

namespace zx {

constexpr size_t NOTE_TEXT_MAX = 1024;

struct notes_block {
  char vault_name[NOTE_TEXT_MAX + 1] = {0};
  char description[NOTE_TEXT_MAX + 1] = {0};
};

// Both texts from the container's properties (absent: empty), each cut to
// 1024 bytes at a character boundary.
int notes_block_read(zx_session_info_* s, const zx_xml_file& f, notes_block& b);
// Adds "Vault Object Name" and "Description" in that order; the first
// failure is returned.
int notes_block_write(zx_session_info_* s, zx_xml_file& f, const notes_block& b);
void notes_block_clear(notes_block& b);
// Copies both (null counts as empty), each cut to 1024 bytes at a character
// boundary.
void notes_block_set(notes_block& b, const char* name, const char* description);

}  // namespace zx
