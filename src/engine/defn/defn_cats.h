// Default categories of a definition, and categorization-regexlib entries (a
// category with a likelihood and a regexlib that recognises its words) that
// the parsing kinds keep in their "Categorization Regexlibs" tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/locale/cat.h"

struct zx_session_info_;
struct zx_xml_file;
struct zx_xml_field;

// An entry of a definition's default-category list: a likelihood and a
// private, registered category record (null while the entry has none).
struct default_category {
  uint32_t likelihood = 50;
  category_record* category = nullptr;  // owned
};

struct cat_regexlib {
  std::string name;                     // at most 128 bytes
  int32_t likelihood = 0;
  category_record* category = nullptr;  // a grammar's (not owned) or a private one (owned)
  int32_t regexlib = -1;                // holds one use
  uint32_t grammar_owned = 0;
};

namespace zx {

constexpr int32_t LIKELIHOOD_MIN = 10;
constexpr int32_t LIKELIHOOD_MAX = 90;
constexpr int32_t LIKELIHOOD_DEFAULT = 50;

enum cats_message : int { MSG_DEFAULT_CATEGORY_INDEX = 179 };

// A new entry {likelihood, no category}; with a name, a category record
// registered under the name upper-cased by the current locale's rules.
int default_category_init(zx_session_info_& s, default_category** out, const char* name, uint32_t likelihood);
void default_category_free(default_category* e);

// Default categories of definition index of the kind in the current locale.
int defn_default_category_count_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out);
int defn_default_category_add(zx_session_info_* s, uint32_t kind, int32_t index, int32_t* out_index);
int defn_default_category_delete(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry);
int defn_default_categories_clear(zx_session_info_* s, uint32_t kind, int32_t index);
// name: 128 bytes plus terminator; "" for an entry without category.
int defn_default_category_info_get(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry, int flags,
                                   char* name, int32_t* likelihood);
// Likelihood 10..90 and a non-empty name, else -7000.
int defn_default_category_info_set(zx_session_info_* s, uint32_t kind, int32_t index, int32_t entry,
                                   const char* name, int32_t likelihood, int flags);

// The "Deflt Cat List" table of a definition container (written only when
// there are entries; read from the first include of that name).
int defn_default_categories_write(zx_session_info_& s, zx_xml_file& container,
                                  const std::vector<default_category*>& list);
int defn_default_categories_read(zx_session_info_& s, const zx_xml_file& container,
                                 std::vector<default_category*>& list);

// ---- categorization-regexlib entries ----

// grammar: a grammar slot index or -1.
int cat_regexlib_set(zx_session_info_* s, cat_regexlib& e, const char* category, int32_t grammar, int32_t likelihood,
                     const char* regexlib);
int cat_regexlib_info_set(zx_session_info_* s, cat_regexlib& e, const char* category, int32_t grammar,
                          int32_t likelihood, const char* regexlib, int flags);
// category: 128 bytes plus terminator; regexlib: 16384 bytes plus terminator.
int cat_regexlib_info_get(zx_session_info_* s, const cat_regexlib& e, char* category, char* regexlib,
                          int32_t* likelihood, int flags);
void cat_regexlib_free(zx_session_info_* s, cat_regexlib& e, bool keep_uses);
int cat_regexlib_copy(zx_session_info_* s, const cat_regexlib& src, cat_regexlib& dst, bool keep_uses);
// "Category" (text), "Regexlib" (text), "Likelihood" (integer) from column first.
int cat_regexlib_columns_add(zx_session_info_* s, zx_xml_file& table, int first, std::vector<int32_t>& column_types,
                             int* added);
// Fields first..first+2; the texts stay valid while the entry and s live.
int cat_regexlib_row_fill(zx_session_info_* s, const cat_regexlib& e, zx_xml_field* fields, int first,
                          std::string& regexlib_name);
int cat_regexlib_row_read(zx_session_info_* s, const zx_xml_file& table, int row, cat_regexlib& e, int32_t grammar);

// Hook into the grammars: the category record of that name in grammar slot
// index, or null.
category_record* grammar_category_record_find(zx_session_info_* s, int32_t grammar, const char* name);

}  // namespace zx
