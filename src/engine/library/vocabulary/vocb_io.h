// Vocabulary files on disk: the vault form and the container form, and the
// mapping between a container and a vocabulary file's content.
#pragma once

#include <memory>
#include <string>

#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_vault.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum vocab_form : int { VOCAB_FORM_CONTAINER = 0, VOCAB_FORM_VAULT = 1 };

// The name without a known extension (".tvd", ".xml", ".tvv", ".zmv").
std::string vocab_name_strip(const char* name);

// Container <-> file content.  Reading: -1 without a "Category" include,
// -305 (message 85) for a missing column.  Writing: 0.
int vocab_file_from_container(zx_session_info_* s, const zx_xml_file& root, const char* name, vocab_file& out);
int vocab_file_to_container(zx_session_info_* s, const vocab_file& f, zx_xml_file** out);

// The full path of an existing vault (kind 8, else kind 6); mark 8 or 7.
int vault_path_find(zx_session_info_* s, const char* name, std::string& path, int& mark);
// Where a vault write of name goes: the file found, a name with a folder part
// as it is, else the "vocab" folder of the search path (the first folder when
// there is none).
int vault_target_path(zx_session_info_* s, const char* name, std::string& path);

// Reads a vault file (message 97 when none exists).
int vault_read(zx_session_info_* s, const char* name, int flags, vocab_file& out, int& encoding);
// Writes a vault file whole or not at all; name may be a full path.
int vault_write(zx_session_info_* s, const vocab_file& f, const char* name, int flags);
int vault_object_read(zx_session_info_* s, const char* name, std::unique_ptr<vault_object>& out);
int vault_object_write(vault_object& obj);

// A record from a file of the given form; on failure the record is cleared.
int vocab_file_read(zx_session_info_* s, vocabulary& v, const char* name, int form);
// A record to a file of the given form (sorted words, 7000 when duplicate
// entries were dropped); name may be a full path.
int vocab_file_write(zx_session_info_* s, const vocabulary& v, const char* name, int form);

}  // namespace zx
