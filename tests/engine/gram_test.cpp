// Grammars: the record and its edits, the ".gmr" file, the registry and its exports.
#include <gtest/gtest.h>

#include <cstring>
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

// ---- the exports, on grammars built in memory ----

namespace {

constexpr int GRAMMAR_ERR = -304;

// An edit session with one new grammar holding NUM, WORD and ADDR.
struct edited {
  zxtest::Session s{nullptr, true};
  int g = -1;
  edited() {
    EXPECT_EQ(zx_aaaacl(s, "addr.gmr", &g), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "NUM", "Number"), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "word", "Word"), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "Addr", "Address"), 0);
  }
  std::string element(int cat, int rule, int el) {
    char out[1028 + 4] = "junk";
    int rc = zx_aaaack(s, g, cat, rule, el, out);
    return rc < 0 ? "#" + std::to_string(rc) : out;
  }
};

TEST(GrammarExports, BuildAndListAGrammar) {
  edited e;
  ASSERT_EQ(e.g, 0);
  EXPECT_EQ(zx_aaaacm(e.s, e.g, "addr", "again"), GRAMMAR_ERR);
  EXPECT_EQ(zx_aaaacn(e.s, e.g, 2, 70), 0);
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 2, 0, "num"), 0);
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 2, 0, "WORD"), 0);
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 2, 0, "CITY"), GRAMMAR_ERR);
  EXPECT_EQ(zx_aaaacn(e.s, e.g, 2, 30), 0);
  EXPECT_EQ(zx_aaaacn(e.s, e.g, 2, 40), GRAMMAR_ERR);  // a second empty rule
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 2, 1, "NUM"), 0);
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 2, 1, "WORD"), GRAMMAR_ERR);  // would equal rule 0

  int count = -1;
  EXPECT_EQ(zx_aaaach(e.s, e.g, &count), 0);
  EXPECT_EQ(count, 3);
  char abbrev[1032], name[1032];
  int rules = -1, derived = -1;
  EXPECT_EQ(zx_aaaaci(e.s, e.g, 2, abbrev, name, &rules), 0);
  EXPECT_STREQ(abbrev, "ADDR");
  EXPECT_STREQ(name, "Address");
  EXPECT_EQ(rules, 2);
  EXPECT_EQ(zx_aaaacs(e.s, e.g, 2, abbrev, &derived), 0);
  EXPECT_EQ(derived, 1);
  EXPECT_EQ(zx_aaaacs(e.s, e.g, 0, abbrev, &derived), 0);
  EXPECT_EQ(derived, 0);
  EXPECT_EQ(zx_aaaact(e.s, e.g, 1, abbrev), 0);
  EXPECT_STREQ(abbrev, "WORD");
  EXPECT_EQ(zx_aaaacu(e.s, e.g, 1, name), 0);
  EXPECT_STREQ(name, "Word");
  int priority = -1, elements = -1;
  EXPECT_EQ(zx_aaaacj(e.s, e.g, 2, 0, &priority, &elements), 0);
  EXPECT_EQ(priority, 70);
  EXPECT_EQ(elements, 2);
  EXPECT_EQ(zx_aaaacj(e.s, e.g, 2, 1, &priority, &elements), 0);
  EXPECT_EQ(priority, 30);
  EXPECT_EQ(elements, 1);
  EXPECT_EQ(e.element(2, 0, 0), "NUM");
  EXPECT_EQ(e.element(2, 0, 1), "WORD");
  EXPECT_EQ(e.element(2, 1, 0), "NUM");
}

TEST(GrammarExports, PriorityRange) {
  edited e;
  const struct { int cat, priority, rc; } cases[] = {
      {0, 9, -7000}, {0, 91, -7000}, {0, 10, 0}, {1, 90, 0}, {2, -50, -7000},
  };
  for (const auto& c : cases) EXPECT_EQ(zx_aaaacn(e.s, e.g, c.cat, c.priority), c.rc) << c.priority;
  // The priority is checked before the category index.
  EXPECT_EQ(zx_aaaacn(e.s, e.g, 7, 95), -7000);
  EXPECT_EQ(zx_aaaacn(e.s, e.g, 7, 50), -2001);
}

TEST(GrammarExports, IndicesOutOfRange) {
  edited e;
  ASSERT_EQ(zx_aaaacn(e.s, e.g, 2, 50), 0);
  ASSERT_EQ(zx_aaaaco(e.s, e.g, 2, 0, "NUM"), 0);
  int a = 0, b = 0;
  char text[1032];
  const struct { const char* what; int rc; } cases[] = {
      {"grammar -1", zx_aaaach(e.s, -1, &a)},
      {"grammar 1", zx_aaaach(e.s, 1, &a)},
      {"category 3", zx_aaaaci(e.s, e.g, 3, text, text, &a)},
      {"category -1", zx_aaaact(e.s, e.g, -1, text)},
      {"rule of terminal", zx_aaaacj(e.s, e.g, 0, 0, &a, &b)},
      {"element of terminal", zx_aaaack(e.s, e.g, 1, 0, 0, text)},
      {"rule 1", zx_aaaacj(e.s, e.g, 2, 1, &a, &b)},
      {"element 1", zx_aaaack(e.s, e.g, 2, 0, 1, text)},
      {"element add to terminal", zx_aaaaco(e.s, e.g, 0, 0, "NUM")},
      {"element add rule 1", zx_aaaaco(e.s, e.g, 2, 1, "NUM")},
      {"header", zx_aaaacw(e.s, 4, text, text, &a, nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, -2001) << c.what;
  // String outputs are emptied before the index checks.
  std::strcpy(text, "junk");
  EXPECT_EQ(zx_aaaacu(e.s, e.g, 9, text), -2001);
  EXPECT_STREQ(text, "");
}

TEST(GrammarExports, EntryChecks) {
  zxtest::Session plain;
  int i = 0;
  EXPECT_EQ(zx_aaaacl(nullptr, "x", &i), -101);
  EXPECT_EQ(zx_aaaacl(plain, "x", &i), -902);
  EXPECT_EQ(zx_aaaacm(plain, 0, "X", "x"), -902);
  edited e;
  EXPECT_EQ(zx_aaaacl(e.s, nullptr, &i), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'name' is null.");
  EXPECT_EQ(zx_aaaach(e.s, e.g, nullptr), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'count' is null.");
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 0, 0, nullptr), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'abbrev' is null.");
}

TEST(GrammarExports, ReleasedSlotIsReusedAndOthersKeepTheirIndex) {
  edited e;
  int second = -1, third = -1, count = -1;
  ASSERT_EQ(zx_aaaacl(e.s, "other", &second), 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(zx_aaaacf(e.s, e.g), 0);
  EXPECT_EQ(zx_aaaacf(e.s, e.g), -2001);  // nothing left to give back
  EXPECT_EQ(zx_aaaacr(e.s, e.g, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_aaaach(e.s, e.g, &count), -2001);
  ASSERT_EQ(zx_aaaacl(e.s, "third", &third), 0);
  EXPECT_EQ(third, 0);
  EXPECT_EQ(zx_aaaacr(e.s, third, &count), 0);
  EXPECT_EQ(count, 0);  // a fresh grammar, not the released one
  EXPECT_EQ(zx_aaaacr(e.s, second, &count), 0);
  EXPECT_EQ(zx_aaaacf(e.s, 2), -2001);
}

TEST(GrammarExports, LoadedNamesAgreeUpToTheFirstDot) {
  edited e;  // "addr.gmr" is in slot 0
  int i = -5;
  EXPECT_EQ(zx_aaaacv(e.s, "addr", &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(zx_aaaacv(e.s, "addr.gmr", &i), 0);
  EXPECT_EQ(i, 0);
  // Lookup adds no use: one release frees the grammar.
  EXPECT_EQ(zx_aaaacf(e.s, 0), 0);
  int count = -1;
  EXPECT_EQ(zx_aaaach(e.s, 0, &count), -2001);
  // A name that is loaded nowhere and has no file.
  EXPECT_EQ(zx_aaaacv(e.s, "addr", &i), -1130);
  EXPECT_EQ(i, -1);
}

TEST(GrammarExports, LocaleHeaderAndNotes) {
  edited e;
  EXPECT_EQ(zx_aaaacx(e.s, e.g, "ENUSA", "English (United States)", 123456, 7), 0);
  char iso[32] = "junk", desc[400] = "junk";
  int code = 0, fourth = 9;
  EXPECT_EQ(zx_aaaacw(e.s, e.g, iso, desc, &code, &fourth), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_STREQ(desc, "English (United States)");
  EXPECT_EQ(code, 123456);
  EXPECT_EQ(fourth, 0);
  EXPECT_EQ(zx_aaabaf(e.s, e.g, "Address grammar", "Streets and numbers"), 0);
  EXPECT_EQ(zx_aaabaf(e.s, e.g, nullptr, "x"), -7000);
}

}  // namespace
