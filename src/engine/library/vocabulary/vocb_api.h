// Vocabularies in the loaded knowledge base, for the units that use them
// (definitions, chopping rules, word analysis): find, load and release by
// slot index.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/library/vocabulary/vocb.h"

struct zx_session_info_;
struct zx_xml_file;
struct zx_xml_field;

namespace zx {

// The vocabulary in slot index: -7000 without out, -101 without session,
// -2001 for an index outside the table or a free slot (no message).
int vocab_get_by_index(zx_session_info_* s, int index, vocabulary** out);
// Uses of slot index (0 for a free slot or a bad index).
int vocab_use_count(zx_session_info_* s, int index);
// A loaded vocabulary of that name (library_names_agree) gains a use (102);
// else it is read from its vault file into a slot (0); a failed load leaves
// no slot in use.
int vocab_load_by_name(zx_session_info_* s, const char* name, int* index);
// Drops one use; the last frees the slot for reuse.
int vocab_release(zx_session_info_* s, int index);
// A new empty vocabulary with one use, found by no name.
int vocab_new(zx_session_info_* s, int* index);
// The name a vocabulary was loaded under ("" for a free slot or no index).
const char* vocab_name_get(zx_session_info_* s, int index);

// One vocabulary of a definition's list: its index (-1 or -2 for none) and
// stop flag.  The entry holds one use of the vocabulary.
struct vocab_list_entry {
  int32_t index = -1;
  int32_t stop = 0;
};

// Adds the columns "Name" (text) and "Stop Flag" (integer) to a list table
// and their types to field_types; added = 2.
int vocab_list_columns_add(zx_session_info_* s, zx_xml_file& f, std::vector<int32_t>& field_types, int* added);
// Fills the two fields at pos from the entry (the name stays valid while
// the vocabulary is loaded).
int vocab_list_fields_set(zx_session_info_* s, const vocab_list_entry& e, int pos, zx_xml_field* fields);
// Reads row record of a list table: both columns must exist, an empty name
// gives -320, the vocabulary is loaded (one use); a failed load is reported
// with message 192 (the name, what and whose) and returned.
int vocab_list_row_read(zx_session_info_* s, const char* what, const char* whose, const zx_xml_file& f, int record,
                        vocab_list_entry& out);

}  // namespace zx
