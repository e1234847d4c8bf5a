// Grammars: categories and the rules that combine them, in memory and in
// their ".gmr" container file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/library/head.h"
#include "engine/locale/cat.h"

struct zx_session_info_;
struct zx_xml_file;

namespace zx {

// Status of an edit that would break a grammar's invariants (duplicate
// category or rule, unknown element) and of a bad grammar file.

struct grammar_category;

struct grammar_rule {
  int32_t id = -1;  // set when the rule joins a grammar
  int32_t priority = 50;
  std::vector<grammar_category*> elements;  // right-hand side, not owned
  // Work fields of the LR automaton builder: the least number of words the
  // rule covers (-1 unknown) and the attempts made to find it.
  int32_t min_length = -1;
  int32_t min_attempts = 0;
};

using grammar_rule_list = std::vector<std::unique_ptr<grammar_rule>>;

struct grammar_category {
  category_record record;                    // upper-case name, description, registry id
  std::unique_ptr<grammar_rule_list> rules;  // null for a terminal category
  int32_t min_length = -1;                   // filled by the LR automaton builder
  int32_t index = -1;                        // its place in its grammar's categories, set when added
};


}  // namespace zx

namespace zx {
// A number no other grammar of the process has had (never 0).
uint64_t grammar_serial_next();
}  // namespace zx

// One loaded grammar (the library of a grammar slot).
struct grammar {
  // The index of a category here is its category index within the grammar;
  // records are separately owned so element pointers stay valid as it grows.
  std::vector<std::unique_ptr<zx::grammar_category>> categories;
  std::unordered_map<std::string, int32_t> name_index;  // ASCII-folded name -> index
  zx::library_head head;
  int32_t next_rule_id = 0;
  // Raised by every edit of categories or rules, so that what was compiled
  // from the grammar (the LR automaton) knows when it is stale.
  uint32_t edits = 0;
  // With edits, what run-time tables made from the grammar are keyed by: an
  // address may be reused by the next grammar, a serial is not.
  uint64_t serial = zx::grammar_serial_next();
};

namespace zx {

// Lookups.  Names are matched without regard to ASCII case.
int32_t grammar_category_index_get(const grammar& g, const char* name);
grammar_category* grammar_category_get(grammar& g, int32_t index);
grammar_category* grammar_category_find(grammar& g, const char* name);
inline bool grammar_category_has_rules(const grammar_category& c) { return c.rules && !c.rules->empty(); }
inline size_t grammar_category_rule_count(const grammar_category& c) { return c.rules ? c.rules->size() : 0; }

// Names and registers the category (the name upper-cased, cut to 128 bytes;
// the description cut to 256) and installs the rule list, which may be null.
int grammar_category_init(zx_session_info_* s, grammar_category& c, const char* name, const char* description,
                          std::unique_ptr<grammar_rule_list> rules);
void grammar_category_rules_set(grammar_category& c, std::unique_ptr<grammar_rule_list> rules);
void grammar_category_rules_free(grammar_category& c);

// Adds a copy of the category: -1 without a name, -304 when the name is
// taken or holds "|", when a rule names a category the grammar lacks or two of its rules
// are equal.  Rules it brings get the grammar's next rule ids.
int grammar_category_add(zx_session_info_* s, grammar& g, const grammar_category& c);

void grammar_rule_init(grammar_rule& r, int32_t priority);
void grammar_rule_copy(grammar_rule& target, const grammar_rule& source);
// Same number of elements and equal names, byte for byte.
bool grammar_rule_equal(const grammar_rule& a, const grammar_rule& b);
bool grammar_rule_elements_known(grammar& g, const grammar_rule& r);
bool grammar_rule_list_known(grammar& g, const grammar_rule_list& rules);

// Adds a copy of the template rule to the category of that name in the
// grammar, with the next rule id: -1 without a category, -304 when the
// category or an element is not in the grammar or the category already has
// an equal rule.  The stored elements are the grammar's own categories.
int grammar_rule_add(grammar& g, const grammar_category* category, const grammar_rule& rule);

// Appends the category named element to rule rule_index of category
// cat_index: -2001 for a bad index (also when the category has no rules),
// -304 when the grammar has no such category or the longer rule would equal
// another rule of the same category.  Nothing changes on failure.
int grammar_rule_element_add(grammar& g, uint32_t cat_index, uint32_t rule_index, const char* element);

// Take back the last edit of each kind, for an edit that what is made from
// the grammar refused (gram_reg.h): the rule the category got last (its
// rule list dropped again when the rule made it, had_list false), and the
// element the rule got last.  Each counts as an edit.
void grammar_rule_take_back(grammar& g, grammar_category& c, bool had_list);
void grammar_rule_element_take_back(grammar& g, grammar_rule& r);

// The ".gmr" container file (enciphered form).  The reader fills g as far
// as it got; the caller frees a grammar whose reading failed.
int grammar_file_read(zx_session_info_* s, grammar& g, const char* file_name);
int grammar_file_write(zx_session_info_* s, const grammar& g, const char* file_name);
// The same on a container in memory; file_name only names it in messages.
int grammar_container_read(zx_session_info_* s, grammar& g, const zx_xml_file& f, const char* file_name);
// The "Grammar" container of g (records sorted), handed to *out.
int grammar_container_build(zx_session_info_* s, const grammar& g, zx_xml_file** out);

}  // namespace zx
