// What the kinds whose patterns carry a grammar of their own share
// (extraction now; identification and locale guess have the same shape):
// lookups of a pattern's categories by name in its grammar, the move of a
// pattern to another grammar with its categories looked up again by name,
// and the "Categorization Regexlibs" table of categories a definition adds
// to word analysis (private categories, no grammar).
//
// Grammar slots are indices of the loaded knowledge base; -1 names none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

enum pattern_message : int {
  MSG_PATTERN_CATEGORY = 177,  // a category its grammar does not have
  MSG_PATTERN_GRAMMAR = 190,   // a grammar that cannot be loaded
  MSG_PATTERN_COLUMN = 200,    // a table without one of its columns
};

// Index of the category of that name (ASCII case ignored) in the grammar of
// slot; -1 when the slot holds no grammar or the grammar lacks it.
int32_t pattern_category_index(zx_session_info_& s, int32_t grammar, const char* name);

// A category a pattern names: its text and where its index goes.
struct pattern_category_ref {
  const std::string* name;
  int32_t* index;
};

// Moves a pattern to the grammar named internal (a bare name, loaded or
// reused): every category of refs must be in the new grammar; then the old
// grammar's use is given back, slot names the new one and each ref takes its
// new index.  A category the new grammar lacks refuses the move (-7000,
// message 177 naming it) and a failed load returns its status: either way
// nothing changes.
int pattern_grammar_swap(zx_session_info_& s, const defn_record& r, int32_t& slot, const char* internal,
                         const std::vector<pattern_category_ref>& refs);

// Message 29 with detail (a format with one %s, the definition's name); -1001.
int defn_no_memory(zx_session_info_& s, const defn_record& r, const char* detail);

// The rows of the first include whose container has the type "Categorization
// Regexlibs" into list, one private-category entry each (as without a
// grammar).  Each failing row is left out and its status noted on r; the
// last such status is returned unless a critical one ended the reading.
// The details name the kind in the out-of-memory messages.
int cat_regexlibs_table_read(zx_session_info_& s, const zx_xml_file& container, defn_record& r,
                             std::vector<cat_regexlib>& list, const char* array_detail, const char* entry_detail);
// An include "Categorization Regexlibs" of that type, version "7.0", one row
// per entry; nothing when the list is empty.
int cat_regexlibs_table_write(zx_session_info_& s, zx_xml_file& container, const std::vector<cat_regexlib>& list);

// The column of that name in a table, or -1 after message 200 (column,
// table type, kind name, definition name).
int pattern_table_column(zx_session_info_& s, const zx_xml_file& table, const defn_record& r, const char* column);

}  // namespace zx
