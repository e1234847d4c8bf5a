// Grammar records: categories, rules and the checks that keep them sound.
#include "engine/library/grammar/gram.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"

namespace zx {

// Keeps a grammar's categories and rules consistent while they are looked up, added, extended and
// taken back. A name leads through name_key and name_index to a place in categories. A rule to be
// added may point into another grammar, so it is copied with its elements looked up again by name.
// The adding functions raise edits only on success, and the take-back functions raise it again as
// they undo the latest addition. Serials are counted atomically, so grammars made in different
// threads get different numbers, starting at 1.
uint64_t grammar_serial_next() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

namespace {

// Key of the name index: ASCII letters folded, like the engine's
// case-insensitive text keys; other bytes are compared as they are.
std::string name_key(const char* name) {
  std::string key(name);
  // "NP" and "Np" both become "np". Accented letters are not folded, so two names that differ only
  // in the case of such a letter are different keys.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// A fresh copy of a rule whose elements are this grammar's own categories
// of the same names; null when an element is unknown.
std::unique_ptr<grammar_rule> rule_copy_into(grammar& g, const grammar_rule& source) {
  auto copy = std::make_unique<grammar_rule>();
  grammar_rule_init(*copy, source.priority);
  copy->elements.reserve(source.elements.size());
  for (const grammar_category* e : source.elements) {
    grammar_category* own = e ? grammar_category_find(g, e->record.name) : nullptr;
    if (!own) return nullptr;
    copy->elements.push_back(own);
  }
  return copy;
}

}  // namespace

int32_t grammar_category_index_get(const grammar& g, const char* name) {
  if (!name) return -1;
  auto it = g.name_index.find(name_key(name));
  return it == g.name_index.end() ? -1 : it->second;
}

grammar_category* grammar_category_get(grammar& g, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g.categories.size()) return nullptr;
  return g.categories[index].get();
}

// Needs no check of its own: an unknown or null name gives index -1, which grammar_category_get
// turns into null.
grammar_category* grammar_category_find(grammar& g, const char* name) {
  return grammar_category_get(g, grammar_category_index_get(g, name));
}

int grammar_category_init(zx_session_info_* s, grammar_category& c, const char* name, const char* description,
                          std::unique_ptr<grammar_rule_list> rules) {
  // The rules are installed before registration, so c owns them even when category_register fails.
  c.rules = std::move(rules);
  c.min_length = -1;
  return category_register(s, c.record, name ? name : "", description ? description : "");
}

void grammar_category_rules_set(grammar_category& c, std::unique_ptr<grammar_rule_list> rules) {
  c.rules = std::move(rules);
}

void grammar_category_rules_free(grammar_category& c) { c.rules.reset(); }

void grammar_rule_init(grammar_rule& r, int32_t priority) {
  r.id = -1;
  r.priority = priority;
  r.elements.clear();
  r.min_length = -1;
  r.min_attempts = 0;
}

// Copies the element pointers as they are, so the target still points into the source's grammar.
// The target's id and work fields stay untouched.
void grammar_rule_copy(grammar_rule& target, const grammar_rule& source) {
  target.elements = source.elements;
  target.priority = source.priority;
}

// Priority is not compared: the same elements with another priority still make an equal rule, and
// two rules without elements are equal. Elements must not be null here.
bool grammar_rule_equal(const grammar_rule& a, const grammar_rule& b) {
  if (a.elements.size() != b.elements.size()) return false;
  for (size_t i = 0; i < a.elements.size(); ++i)
    if (std::strcmp(a.elements[i]->record.name, b.elements[i]->record.name) != 0) return false;
  return true;
}

bool grammar_rule_elements_known(grammar& g, const grammar_rule& r) {
  for (const grammar_category* e : r.elements)
    if (!e || !grammar_category_find(g, e->record.name)) return false;
  return true;
}

bool grammar_rule_list_known(grammar& g, const grammar_rule_list& rules) {
  for (const auto& r : rules)
    if (!r || !grammar_rule_elements_known(g, *r)) return false;
  return true;
}

int grammar_category_add(zx_session_info_* s, grammar& g, const grammar_category& c) {
  (void)s;
  if (!c.record.name[0]) return -1;
  if (grammar_category_index_get(g, c.record.name) >= 0) return E_GRAMMAR;
  // "|" ends an element name in the file's rule texts: such a name could be
  // written but never read back.
  if (std::strchr(c.record.name, '|')) return E_GRAMMAR;
  // The new category is not in the grammar yet, so a rule it brings cannot name the category
  // itself. Such a rule has to be added afterwards with grammar_rule_add.
  if (c.rules && !grammar_rule_list_known(g, *c.rules)) return E_GRAMMAR;
  return boundary([&]() -> int {
    if (fault_hit()) return E_NO_MEMORY;
    auto added = std::make_unique<grammar_category>();
    added->record = c.record;
    added->min_length = -1;
    added->index = static_cast<int32_t>(g.categories.size());
    if (c.rules) {
      auto rules = std::make_unique<grammar_rule_list>();
      rules->reserve(c.rules->size());
      for (const auto& r : *c.rules) {
        for (const auto& kept : *rules)
          if (grammar_rule_equal(*kept, *r)) return E_GRAMMAR;
        auto copy = rule_copy_into(g, *r);
        if (!copy) return E_GRAMMAR;
        rules->push_back(std::move(copy));
      }
      // The copies still have id -1. Ids are given out after the last step that can fail, so a
      // refused category uses up none: with next_rule_id at 5, three rules get 5, 6 and 7.
      added->rules = std::move(rules);
    }
    std::string key = name_key(added->record.name);
    // Makes room now so that the push_back below cannot fail. If it could, name_index might keep
    // an entry for a category that was never stored.
    g.categories.reserve(g.categories.size() + 1);
    g.name_index.emplace(std::move(key), static_cast<int32_t>(g.categories.size()));
    // Nothing below can fail: the grammar changes only now.
    if (added->rules)
      for (auto& r : *added->rules) r->id = g.next_rule_id++;
    g.categories.push_back(std::move(added));
    ++g.edits;
    return 0;
  });
}

int grammar_rule_add(grammar& g, const grammar_category* category, const grammar_rule& rule) {
  if (!category) return -1;
  grammar_category* own = grammar_category_find(g, category->record.name);
  if (!own || !grammar_rule_elements_known(g, rule)) return E_GRAMMAR;
  if (own->rules)
    for (const auto& r : *own->rules)
      if (grammar_rule_equal(*r, rule)) return E_GRAMMAR;
  return boundary([&]() -> int {
    if (fault_hit()) return E_NO_MEMORY;
    auto copy = rule_copy_into(g, rule);
    if (!copy) return E_GRAMMAR;
    // A first rule goes into a separate list that is installed only once it holds the rule. A
    // failure in between leaves the category with a null list, not an empty one.
    std::unique_ptr<grammar_rule_list> fresh;
    grammar_rule_list* list = own->rules.get();
    if (!list) {
      fresh = std::make_unique<grammar_rule_list>();
      list = fresh.get();
    }
    list->push_back(std::move(copy));
    list->back()->id = g.next_rule_id++;
    if (fresh) grammar_category_rules_set(*own, std::move(fresh));
    ++g.edits;
    return 0;
  });
}

int grammar_rule_element_add(grammar& g, uint32_t cat_index, uint32_t rule_index, const char* element) {
  if (cat_index >= g.categories.size()) return E_INDEX;
  grammar_category& c = *g.categories[cat_index];
  // A category without a list counts 0 rules, so c.rules is not null past this test.
  if (rule_index >= grammar_category_rule_count(c)) return E_INDEX;
  grammar_category* added = grammar_category_find(g, element);
  if (!added) return E_GRAMMAR;
  grammar_rule& rule = *(*c.rules)[rule_index];
  return boundary([&]() -> int {
    if (fault_hit()) return E_NO_MEMORY;
    // The element is appended first because the longer rule is what must be compared. With rules
    // "DET N" and "DET", adding N to the second makes them equal, so it is popped again.
    rule.elements.push_back(added);
    // A rule may not become equal to another rule of its category.
    for (uint32_t i = 0; i < c.rules->size(); ++i) {
      if (i != rule_index && grammar_rule_equal(*(*c.rules)[i], rule)) {
        rule.elements.pop_back();
        return E_GRAMMAR;
      }
    }
    ++g.edits;
    return 0;
  });
}

void grammar_rule_take_back(grammar& g, grammar_category& c, bool had_list) {
  if (!c.rules || c.rules->empty()) return;
  // Rule ids are handed out in order: the last one made goes back.
  if (c.rules->back()->id == g.next_rule_id - 1) --g.next_rule_id;
  c.rules->pop_back();
  if (!had_list && c.rules->empty()) c.rules.reset();
  // The count goes up rather than back, so anything built between the edit and its undoing is also
  // seen as stale.
  ++g.edits;
}

void grammar_rule_element_take_back(grammar& g, grammar_rule& r) {
  if (r.elements.empty()) return;
  r.elements.pop_back();
  ++g.edits;
}

}  // namespace zx
