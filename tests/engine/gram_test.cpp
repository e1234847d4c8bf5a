// Grammars: the record and its edits, the ".gmr" file, the registry and its exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/errs.h"
#include "engine/gram.h"
#include "support/test_support.h"

namespace {

using namespace zx;

// A grammar with the categories of names, each without rules.
struct built_grammar {
  grammar g;
  zxtest::Session session;
  explicit built_grammar(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      grammar_category c;
      EXPECT_EQ(grammar_category_init(session, c, n, (std::string("about ") + n).c_str(), nullptr), 0);
      EXPECT_EQ(grammar_category_add(session, g, c), 0);
    }
  }
  // Adds a rule of the named elements to category cat.
  int rule(const char* cat, std::vector<const char*> elements, int priority = 50) {
    grammar_rule r;
    grammar_rule_init(r, priority);
    for (const char* e : elements) {
      grammar_category* c = grammar_category_find(g, e);
      if (!c) return -9999;
      r.elements.push_back(c);
    }
    return grammar_rule_add(g, grammar_category_find(g, cat), r);
  }
  std::string rule_text(const char* cat, size_t i) {
    const grammar_rule& r = *(*grammar_category_find(g, cat)->rules)[i];
    std::string t;
    for (const grammar_category* e : r.elements) t += std::string(e->record.name) + "|";
    return t;
  }
};

TEST(GrammarRecord, CategoriesAreUpperCaseAndFoundWithoutRegardToCase) {
  built_grammar b({"Num", "street", "ADDR"});
  ASSERT_EQ(b.g.categories.size(), 3u);
  EXPECT_STREQ(b.g.categories[0]->record.name, "NUM");
  EXPECT_STREQ(b.g.categories[1]->record.description, "about street");
  EXPECT_EQ(grammar_category_index_get(b.g, "Street"), 1);
  EXPECT_EQ(grammar_category_index_get(b.g, "addr"), 2);
  EXPECT_EQ(grammar_category_index_get(b.g, "CITY"), -1);
  EXPECT_EQ(grammar_category_find(b.g, nullptr), nullptr);
  EXPECT_FALSE(grammar_category_has_rules(*b.g.categories[0]));
  EXPECT_EQ(b.g.categories[0]->rules, nullptr);
}

TEST(GrammarRecord, DuplicateOrNamelessCategoryIsRefused) {
  built_grammar b({"NUM"});
  grammar_category c;
  grammar_category_init(b.session, c, "num", "again", nullptr);
  EXPECT_EQ(grammar_category_add(b.session, b.g, c), E_GRAMMAR);
  grammar_category nameless;
  EXPECT_EQ(grammar_category_add(b.session, b.g, nameless), -1);
  EXPECT_EQ(b.g.categories.size(), 1u);
}

TEST(GrammarRecord, RuleIdsFollowTheOrderOfAddingAcrossCategories) {
  built_grammar b({"NUM", "WORD", "ADDR", "STREET"});
  EXPECT_EQ(b.rule("ADDR", {"NUM", "STREET"}), 0);
  EXPECT_EQ(b.rule("STREET", {"WORD"}), 0);
  EXPECT_EQ(b.rule("ADDR", {"STREET"}), 0);
  const grammar_category& addr = *grammar_category_find(b.g, "ADDR");
  const grammar_category& street = *grammar_category_find(b.g, "STREET");
  EXPECT_EQ((*addr.rules)[0]->id, 0);
  EXPECT_EQ((*street.rules)[0]->id, 1);
  EXPECT_EQ((*addr.rules)[1]->id, 2);
  EXPECT_TRUE(grammar_category_has_rules(addr));
  EXPECT_EQ(b.rule_text("ADDR", 0), "NUM|STREET|");
}

TEST(GrammarRecord, RuleAddRefusalsLeaveTheGrammarAsItWas) {
  built_grammar b({"NUM", "WORD", "ADDR", "STREET"});
  ASSERT_EQ(b.rule("ADDR", {"NUM", "WORD"}, 30), 0);
  ASSERT_EQ(b.rule("ADDR", {}, 40), 0);
  // The same elements again, whatever the priority; a second empty rule.
  EXPECT_EQ(b.rule("ADDR", {"NUM", "WORD"}, 70), E_GRAMMAR);
  EXPECT_EQ(b.rule("ADDR", {}, 60), E_GRAMMAR);
  // An element from another grammar is unknown here.
  built_grammar other({"CITY"});
  grammar_rule foreign;
  grammar_rule_init(foreign, 50);
  foreign.elements.push_back(grammar_category_find(other.g, "CITY"));
  EXPECT_EQ(grammar_rule_add(b.g, grammar_category_find(b.g, "ADDR"), foreign), E_GRAMMAR);
  // A producing category that the grammar lacks; none at all.
  grammar_rule plain;
  grammar_rule_init(plain, 50);
  EXPECT_EQ(grammar_rule_add(b.g, grammar_category_find(other.g, "CITY"), plain), E_GRAMMAR);
  EXPECT_EQ(grammar_rule_add(b.g, nullptr, plain), -1);

  const grammar_category& addr = *grammar_category_find(b.g, "ADDR");
  ASSERT_EQ(addr.rules->size(), 2u);
  EXPECT_EQ((*addr.rules)[0]->priority, 30);
  EXPECT_EQ((*addr.rules)[1]->priority, 40);
  EXPECT_EQ(b.g.next_rule_id, 2);
  // The same elements under another category are accepted.
  EXPECT_EQ(b.rule("STREET", {"NUM", "WORD"}), 0);
}

TEST(GrammarRecord, StoredRulesPointAtTheGrammarsOwnCategories) {
  built_grammar a({"NUM", "ADDR"});
  built_grammar b({"NUM", "ADDR"});
  grammar_rule r;
  grammar_rule_init(r, 50);
  r.elements.push_back(grammar_category_find(a.g, "NUM"));
  ASSERT_EQ(grammar_rule_add(b.g, grammar_category_find(a.g, "ADDR"), r), 0);
  const grammar_category& addr = *grammar_category_find(b.g, "ADDR");
  EXPECT_EQ((*addr.rules)[0]->elements[0], grammar_category_find(b.g, "NUM"));
  EXPECT_FALSE(grammar_category_has_rules(*grammar_category_find(a.g, "ADDR")));
}

TEST(GrammarRecord, ElementAddKeepsRulesOfACategoryDistinct) {
  built_grammar b({"NUM", "WORD", "ADDR"});
  ASSERT_EQ(b.rule("ADDR", {"NUM"}), 0);
  ASSERT_EQ(b.rule("ADDR", {}), 0);
  uint32_t addr = static_cast<uint32_t>(grammar_category_index_get(b.g, "ADDR"));
  // The empty rule would become NUM, which the category has.
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 1, "num"), E_GRAMMAR);
  EXPECT_EQ(b.rule_text("ADDR", 1), "");
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 1, "WORD"), 0);
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 1, "WORD"), 0);  // repeats are fine
  EXPECT_EQ(b.rule_text("ADDR", 1), "WORD|WORD|");
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 0, "CITY"), E_GRAMMAR);
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 2, "NUM"), E_INDEX);
  EXPECT_EQ(grammar_rule_element_add(b.g, 0, 0, "NUM"), E_INDEX);  // terminal category
  EXPECT_EQ(grammar_rule_element_add(b.g, 3, 0, "NUM"), E_INDEX);
  EXPECT_EQ(b.rule_text("ADDR", 0), "NUM|");
}

TEST(GrammarRecord, CategoryWithRulesIsCopiedInWithFreshIds) {
  built_grammar b({"NUM", "WORD"});
  ASSERT_EQ(b.rule("WORD", {"NUM"}), 0);
  auto rules = std::make_unique<grammar_rule_list>();
  for (const char* e : {"NUM", "WORD"}) {
    auto r = std::make_unique<grammar_rule>();
    grammar_rule_init(*r, 20);
    r->elements.push_back(grammar_category_find(b.g, e));
    rules->push_back(std::move(r));
  }
  grammar_category c;
  grammar_category_init(b.session, c, "ADDR", "address", std::move(rules));
  ASSERT_EQ(grammar_category_add(b.session, b.g, c), 0);
  const grammar_category& addr = *grammar_category_find(b.g, "ADDR");
  ASSERT_EQ(addr.rules->size(), 2u);
  EXPECT_EQ((*addr.rules)[0]->id, 1);
  EXPECT_EQ((*addr.rules)[1]->id, 2);
  EXPECT_NE(addr.rules.get(), c.rules.get());

  // Two equal rules, or an element the grammar lacks, are refused.
  grammar_category twice;
  auto dup = std::make_unique<grammar_rule_list>();
  for (int i = 0; i < 2; ++i) {
    dup->push_back(std::make_unique<grammar_rule>());
    dup->back()->elements.push_back(grammar_category_find(b.g, "NUM"));
  }
  grammar_category_init(b.session, twice, "TWICE", "", std::move(dup));
  EXPECT_EQ(grammar_category_add(b.session, b.g, twice), E_GRAMMAR);
  grammar_category self;
  auto own = std::make_unique<grammar_rule_list>();
  own->push_back(std::make_unique<grammar_rule>());
  grammar_category_init(b.session, self, "SELF", "", std::move(own));
  own = std::make_unique<grammar_rule_list>();
  own->push_back(std::make_unique<grammar_rule>());
  own->back()->elements.push_back(&self);
  grammar_category_rules_set(self, std::move(own));
  EXPECT_EQ(grammar_category_add(b.session, b.g, self), E_GRAMMAR);
  EXPECT_EQ(b.g.categories.size(), 3u);
  EXPECT_EQ(b.g.next_rule_id, 3);
}

}  // namespace
