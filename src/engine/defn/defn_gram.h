// Grammar categories that definition patterns (identification and
// extraction patterns, locale-guess patterns) hold by name and by their index
// in the pattern's grammar, and the change of a pattern's grammar that keeps
// them pointing at the same categories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zx_session_info_;

namespace zx {

// Message of a category the new grammar lacks.
enum defn_gram_message : int { MSG_GRAMMAR_CATEGORY_MISSING = 177 };

// A category named as written and its index in the pattern's grammar
// (-1: unknown, or no grammar).
struct grammar_category_ref {
  std::string name;
  int32_t index = -1;
};

// The index of the category of that name (ASCII case ignored) in grammar
// slot grammar; -1 without a grammar there or without such a category.
int32_t grammar_category_index_in(zx_session_info_& s, int32_t grammar, const char* name);
// The name of category index of grammar slot grammar; "" when none.
std::string grammar_category_name_in(zx_session_info_& s, int32_t grammar, int32_t index);
// Looks each ref's name up in grammar slot grammar (empty names stay -1).
void grammar_category_refs_resolve(zx_session_info_& s, int32_t grammar, const std::vector<grammar_category_ref*>& refs);

// Makes the grammar named name (internal text, a bare name) the pattern's in
// place of the one in slot: the new grammar is loaded first and every
// non-empty ref looked up in it by name.  All found: the old grammar's use
// is given back, slot names the new one and each ref holds its index there;
// 0.  A category missing: -7000 with message 177 (the category, the grammar,
// kind_name, defn_name) and nothing changes.  A failed load: its status,
// nothing changes.
int grammar_swap_by_names(zx_session_info_& s, int32_t& slot, const char* name,
                          const std::vector<grammar_category_ref*>& refs, const char* kind_name,
                          const char* defn_name);

}  // namespace zx
