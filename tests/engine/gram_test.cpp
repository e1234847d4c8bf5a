// Grammars: the record and its edits, the ".gmr" file, the registry and its exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/grammar/gram.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/store/xml.h"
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
      // c lasts for one pass of the loop only, which is enough because grammar_category_add stores
      // a copy.
      EXPECT_EQ(grammar_category_init(session, c, n, (std::string("about ") + n).c_str(), nullptr), 0);
      EXPECT_EQ(grammar_category_add(session, g, c), 0);
    }
  }
  // Adds a rule of the named elements to category cat.
  int rule(const char* cat, std::vector<const char*> elements, int priority = 50) {
    // An unknown element gives -9999, apart from the library's codes, so a typo in a test cannot
    // pass for a refusal. An unknown cat reaches grammar_rule_add as null, which answers -1.
    grammar_rule r;
    grammar_rule_init(r, priority);
    for (const char* e : elements) {
      grammar_category* c = grammar_category_find(g, e);
      if (!c) return -9999;
      r.elements.push_back(c);
    }
    return grammar_rule_add(g, grammar_category_find(g, cat), r);
  }
  // Puts a bar after each name, the form the Rule column has in the file; an empty rule gives "".
  // i is the position within the category, not the rule's id, and the category must have rules,
  // since its list is null otherwise.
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
  // The index is the position in the order of adding, and lookup ignores case: "Street" finds
  // STREET at 1. An unknown name gives -1.
  EXPECT_EQ(grammar_category_index_get(b.g, "Street"), 1);
  EXPECT_EQ(grammar_category_index_get(b.g, "addr"), 2);
  EXPECT_EQ(grammar_category_index_get(b.g, "CITY"), -1);
  EXPECT_EQ(grammar_category_find(b.g, nullptr), nullptr);
  EXPECT_FALSE(grammar_category_has_rules(*b.g.categories[0]));
  // A category without rules has a null list, not an empty one, so code must test the pointer
  // before reading it.
  EXPECT_EQ(b.g.categories[0]->rules, nullptr);
}

TEST(GrammarRecord, DuplicateOrNamelessCategoryIsRefused) {
  built_grammar b({"NUM"});
  grammar_category c;
  grammar_category_init(b.session, c, "num", "again", nullptr);
  EXPECT_EQ(grammar_category_add(b.session, b.g, c), E_GRAMMAR);
  grammar_category nameless;
  // A category that was never initialised has no name and gets -1, which tells it apart from the
  // E_GRAMMAR of a refused name.
  EXPECT_EQ(grammar_category_add(b.session, b.g, nameless), -1);
  // A bar would split the name when the rules are read back.
  grammar_category barred;
  grammar_category_init(b.session, barred, "A|B", "", nullptr);
  EXPECT_EQ(grammar_category_add(b.session, b.g, barred), E_GRAMMAR);
  EXPECT_EQ(b.g.categories.size(), 1u);
}

// One counter numbers the rules of the whole grammar. ADDR's rules at positions 0 and 1 therefore
// have ids 0 and 2, as STREET's rule took 1 in between.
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
  // The five refusals above used up no id, so the counter stands at the two rules stored.
  EXPECT_EQ(b.g.next_rule_id, 2);
  // The same elements under another category are accepted.
  EXPECT_EQ(b.rule("STREET", {"NUM", "WORD"}), 0);
}

// A rule may be built from another grammar's categories if the target has ones of the same name.
// grammar_rule_add stores pointers to the target's own categories, so b does not depend on a
// staying alive.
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
  // An unknown name is E_GRAMMAR; a rule or category position out of range is E_INDEX. ADDR has
  // rules 0 and 1 and the grammar has categories 0 to 2, so 2 and 3 are the first beyond each.
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 0, "CITY"), E_GRAMMAR);
  EXPECT_EQ(grammar_rule_element_add(b.g, addr, 2, "NUM"), E_INDEX);
  EXPECT_EQ(grammar_rule_element_add(b.g, 0, 0, "NUM"), E_INDEX);  // terminal category
  EXPECT_EQ(grammar_rule_element_add(b.g, 3, 0, "NUM"), E_INDEX);
  EXPECT_EQ(b.rule_text("ADDR", 0), "NUM|");
}

TEST(GrammarRecord, CategoryWithRulesIsCopiedInWithFreshIds) {
  built_grammar b({"NUM", "WORD"});
  // Takes id 0, so the ids 1 and 2 checked below show that the copied rules get theirs from the
  // grammar's counter.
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
  // The rule of self names self, which is not in the grammar while it is being added, so the add
  // is refused. A recursive category has to go in first and get such a rule afterwards.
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

// What the exports return where the functions above return E_GRAMMAR.
constexpr int GRAMMAR_ERR = -304;

// An edit session with one new grammar holding NUM, WORD and ADDR.
struct edited {
  // The second argument opens the session for editing; without it the edit exports answer -902, as
  // EntryChecks shows.
  zxtest::Session s{nullptr, true};
  int g = -1;
  // The order of adding fixes the indices the tests use: 0 is NUM, 1 is WORD and 2 is ADDR. The
  // grammar itself gets index 0 as the session's first.
  edited() {
    EXPECT_EQ(zx_aaaacl(s, "addr.gmr", &g), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "NUM", "Number"), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "word", "Word"), 0);
    EXPECT_EQ(zx_aaaacm(s, g, "Addr", "Address"), 0);
  }
  // Returns the element's name, or "#" and the code on failure, so that an error such as "#-2001"
  // cannot be mistaken for a name. "junk" stays visible if the call succeeds without writing.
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
  // A rule is made in two steps: zx_aaaacn adds it empty with its priority, then zx_aaaaco appends
  // elements one at a time. Each step has to leave the category's rules distinct, so a rule must
  // get an element before the next one is added.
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
  // The range is 10 to 90, both ends included. The two accepted rows use different categories
  // because each adds an empty rule, and a second one in the same category would be refused with
  // -304.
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
  // The calls run while the array is being filled, in the order written; the loop only compares
  // the codes. text serves for several outputs at once because its content is not read here.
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
  // The right to edit is checked before the index: this session has no grammar 0, and still the
  // answer is -902, not -2001.
  EXPECT_EQ(zx_aaaacm(plain, 0, "X", "x"), -902);
  edited e;
  EXPECT_EQ(zx_aaaacl(e.s, nullptr, &i), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'name' is null.");
  EXPECT_EQ(zx_aaaach(e.s, e.g, nullptr), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'count' is null.");
  // Category 0 has no rules, yet the null pointer is reported rather than the index: arguments are
  // checked for null first.
  EXPECT_EQ(zx_aaaaco(e.s, e.g, 0, 0, nullptr), -7000);
  EXPECT_EQ(e.s.last_error_text(), "'abbrev' is null.");
}

TEST(GrammarExports, ReleasedSlotCountsNoCategories) {
  edited e;
  int count = -1;
  // A released slot stays in the table. zx_aaaacr accepts it and counts 0, while zx_aaaach treats
  // it as out of range; an index past the table fails in both.
  EXPECT_EQ(zx_aaaacf(e.s, e.g), 0);
  EXPECT_EQ(zx_aaaacr(e.s, e.g, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_aaaach(e.s, e.g, &count), -2001);
  EXPECT_EQ(zx_aaaacr(e.s, e.g + 1, &count), -2001);  // beyond the table
}

TEST(GrammarExports, CutTextIsAWarningOrAnErrorByTheOptions) {
  edited e;
  const std::string long_name(200, 'K');
  // With cutting as an error the code is negative and the edit is not made.
  zx_options_set(e.s, 1 | ZX_OPT_TRUNCATE_ERROR);
  EXPECT_EQ(zx_aaaacm(e.s, e.g, long_name.c_str(), "d"), -9002);
  int count = 0;
  EXPECT_EQ(zx_aaaach(e.s, e.g, &count), 0);
  EXPECT_EQ(count, 3);  // nothing added
  // With cutting as a warning the code is positive and the category is stored, its name cut from
  // 200 to 128 characters. A caller that takes every non-zero code for failure would miss that the
  // edit was made.
  zx_options_set(e.s, 1 | ZX_OPT_TRUNCATE_WARNING);
  EXPECT_EQ(zx_aaaacm(e.s, e.g, long_name.c_str(), "d"), 9002);
  char abbr[140];
  EXPECT_EQ(zx_aaaact(e.s, e.g, 3, abbr), 0);
  EXPECT_EQ(std::string(abbr), long_name.substr(0, 128));
}

}  // namespace

// ---- grammar files ----

namespace {

std::string fixture() { return zxtest::read_file(std::string(TARVEX_TEST_KB) + "/grammar/addr.gmr.xml"); }

// Replaces the first occurrence of from (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to, bool all = false) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  while (at != std::string::npos) {
    text.replace(at, from.size(), to);
    // Goes on after the inserted text, so a replacement that contains from is not replaced again
    // and the loop ends.
    at = all ? text.find(from, at + to.size()) : std::string::npos;
  }
  return text;
}

// A knowledge base in a temporary folder whose "grammar" folder holds
// enciphered grammar files made from plain container text.
struct kb_folder {
  zxtest::TempDir dir;
  kb_folder() { std::filesystem::create_directories(grammar_dir()); }
  std::string grammar_dir() const { return dir.path() + "/grammar"; }
  // Parses plain in a session of its own, which keeps any messages out of the error list of the
  // session under test, then writes it enciphered. A failed parse leaves only this function; the
  // calling test runs on.
  void put(const std::string& name, const std::string& plain) {
    zxtest::Session s;
    zx_xml_file* f = nullptr;
    ASSERT_EQ(xml_document_parse(s, plain.data(), plain.size(), name.c_str(), 0, &f), 0);
    std::string path = grammar_dir() + "/" + name;
    EXPECT_EQ(xml_file_write(s, 0, path.c_str(), ZX_XML_ENCIPHERED, *f), 0);
    xml_file_free(s, f);
  }
  bool has_lock_files() const {
    for (const auto& e : std::filesystem::directory_iterator(grammar_dir()))
      if (e.path().extension() == ".lck") return true;
    return false;
  }
};

// Everything the exports tell about a grammar, as one text.
std::string dump(zx_session_info_* s, int g) {
  int cats = 0;
  EXPECT_EQ(zx_aaaach(s, g, &cats), 0);
  std::string out;
  for (int c = 0; c < cats; ++c) {
    char abbrev[1032], desc[1032];
    int rules = 0;
    EXPECT_EQ(zx_aaaaci(s, g, c, abbrev, desc, &rules), 0);
    out += std::string(abbrev) + "(" + desc + ")";
    for (int r = 0; r < rules; ++r) {
      int priority = 0, n = 0;
      EXPECT_EQ(zx_aaaacj(s, g, c, r, &priority, &n), 0);
      out += " " + std::to_string(priority) + ":";
      for (int e = 0; e < n; ++e) {
        char el[1032];
        EXPECT_EQ(zx_aaaack(s, g, c, r, e, el), 0);
        out += std::string(e ? "," : "") + el;
      }
    }
    out += "; ";
  }
  return out;
}

const char* const addr_dump =
    "ADDR(Address) 70:NUM,STREET 30:STREET 10:; NUM(Number); STREET(Street name) 50:WORD,WORD 90:WORD; "
    "WORD(Word); ";

// Reaches the grammar behind an export index, for what the exports do not tell, such as rule ids.
// Give it only an index from a successful load: the check does not stop the dereference.
grammar& loaded(zx_session_info_* s, int index) {
  grammar_slot* slot = nullptr;
  EXPECT_EQ(grammar_slot_get(s, index, &slot), 0);
  return *slot->lib;
}

TEST(GrammarFile, ReadsCategoriesRulesAndHeader) {
  kb_folder kb;
  kb.put("addr.gmr", fixture());
  zxtest::Session s(kb.dir.path().c_str());
  int g = -1;
  ASSERT_EQ(zx_aaaacv(s, "addr.gmr", &g), 0) << s.last_error_text();
  EXPECT_EQ(dump(s, g), addr_dump);
  // Rule ids follow the file's record order across categories.
  grammar& gr = loaded(s, g);
  const grammar_category& addr = *grammar_category_find(gr, "ADDR");
  const grammar_category& street = *grammar_category_find(gr, "STREET");
  EXPECT_EQ((*addr.rules)[0]->id, 0);
  EXPECT_EQ((*street.rules)[0]->id, 1);
  EXPECT_EQ((*addr.rules)[1]->id, 2);
  EXPECT_EQ((*street.rules)[1]->id, 3);
  EXPECT_EQ((*addr.rules)[2]->id, 4);
  // Category ids come from the shared registry: NUM is built in as 0.
  EXPECT_EQ(grammar_category_find(gr, "NUM")->record.id, 0);
  // A category's id is not its index: NUM stands second in the grammar, at index 1, but has id 0.
  EXPECT_EQ(addr.record.id, 1);
  EXPECT_EQ(grammar_category_find(gr, "WORD")->record.id, 3);
  char iso[32], desc[400];
  int code = 0;
  EXPECT_EQ(zx_aaaacw(s, g, iso, desc, &code, nullptr), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_EQ(code, 29840);
  EXPECT_STREQ(gr.head.notes.description, "Street addresses");
}

TEST(GrammarFile, RoundTripKeepsEverythingAndRuleOrder) {
  kb_folder kb;
  kb.put("addr.gmr", fixture());
  zxtest::Session s(kb.dir.path().c_str());
  int g = -1;
  ASSERT_EQ(zx_aaaacv(s, "addr.gmr", &g), 0);
  std::string copy = kb.grammar_dir() + "/copy.gmr.zem";
  ASSERT_EQ(grammar_file_write(s, loaded(s, g), copy.c_str()), 0);
  int again = -1;
  ASSERT_EQ(zx_aaaacv(s, "copy.gmr", &again), 0) << s.last_error_text();
  EXPECT_NE(again, g);
  EXPECT_EQ(dump(s, again), addr_dump);
  // The header travels with the grammar: the copy keeps the vault name "addr", though its file is
  // called copy.gmr.
  EXPECT_STREQ(loaded(s, again).head.notes.vault_name, "addr");

  // On disk: records sorted by key, a category's rules in their order,
  // CategoryPreference written as 0.
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(xml_file_read(s, "copy.gmr", ZX_XML_ENCIPHERED, &raw), 0);
  std::unique_ptr<zx_xml_file, xml_file_deleter> f(raw);
  std::string order;
  for (int i = 0; i < f->record_count; ++i)
    order += std::string(f->records[i].key) + "/" + std::to_string(f->records[i].fields[0].value.number) + " ";
  // In memory the rules were interleaved, ADDR with ids 0, 2, 4 and STREET with 1, 3. Sorted by
  // key, they are numbered 0 to 2 and 3 to 4 on reading back, so rule ids do not survive a round
  // trip; the order within a category does.
  EXPECT_EQ(order, "ADDR/70 ADDR/30 ADDR/10 STREET/50 STREET/90 ");
  EXPECT_STREQ(f->records[0].fields[2].value.text, "NUM|STREET|");
  // The fields are Priority, CategoryQty and Rule, in that order. Record 2 is ADDR's empty rule,
  // stored as a count of 0 and an empty text.
  EXPECT_EQ(f->records[2].fields[1].value.number, 0);
  EXPECT_STREQ(f->records[2].fields[2].value.text, "");
  // The categories are in an included container of their own, so terminals are kept too, although
  // no rule record has them as its key.
  ASSERT_EQ(f->include_count, 1);
  const zx_xml_file& cats = *f->includes[0].file;
  EXPECT_STREQ(cats.type, "Category");
  ASSERT_EQ(cats.record_count, 4);
  for (int i = 0; i < cats.record_count; ++i) EXPECT_EQ(cats.records[i].fields[0].value.number, 0);
}

TEST(GrammarFile, BadFilesAreRefusedWithoutSlotOrLockLeft) {
  const std::string good = fixture();
  // Each case changes one thing in the good text. A renamed column changes in its declaration and
  // its fields alike, so the file stays consistent. In "duplicate rule" the count 2 becomes 1, so
  // WORD,WORD is read as WORD alone and equals the rule of priority 90.
  const struct {
    const char* what;
    std::string text;
    int rc;
    const char* message;  // expected in the error list
  } cases[] = {
      {"no CategoryName", replaced(good, "CategoryName", "CatName", true), -304,
       "Column 'CategoryName' missing from grammar file 'bad.gmr'."},
      {"no Priority", replaced(replaced(good, "\"Priority\"", "\"Prio\"", true), ">Priority<", ">Prio<"),
       -304, "Column 'Priority' missing"},
      {"no CategoryQty", replaced(replaced(good, "\"CategoryQty\"", "\"Qty\"", true), ">CategoryQty<", ">Qty<"),
       -304, "Column 'CategoryQty' missing"},
      {"no Rule", replaced(replaced(good, "\"Rule\"", "\"R\"", true), ">Rule<", ">R<"), -304,
       "Column 'Rule' missing"},
      {"Priority as text", replaced(good, "<column type=\"int\">Priority", "<column type=\"string\">Priority"),
       -304, "Column 'Priority' missing"},
      {"no Category include",
       good.substr(0, good.find("        <include")) + good.substr(good.find("        </include>") + 19), -304,
       "Column 'CategoryName' missing"},
      {"unknown element", replaced(good, ">STREET|</field>", ">AVENUE|</field>"), -304, "Unable to load grammar"},
      {"unknown producer", replaced(good, "<record key=\"street\">", "<record key=\"avenue\">"), -304,
       "Unable to load grammar"},
      {"duplicate rule",
       replaced(good, "<field column=\"CategoryQty\">2</field>\n                <field column=\"Rule\">word|",
                "<field column=\"CategoryQty\">1</field>\n                <field column=\"Rule\">word|"),
       -304, "Unable to load grammar"},
      {"duplicate category", replaced(good, "<record key=\"WORD\">", "<record key=\"num\">"), -304,
       "Unable to load grammar"},
      {"negative count", replaced(good, "<field column=\"CategoryQty\">1</field>", "<field column=\"CategoryQty\">-1</field>"),
       -304, "Unable to load grammar"},
      {"unknown locale code", replaced(good, ">29840<", ">12<"), -1101,
       "Bad locale header in grammar file 'bad.gmr'."},
      {"no ISO code", replaced(good, ">ENUSA<", "><"), -1102, "Bad locale header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kb_folder kb;
    kb.put("bad.gmr", c.text);
    zxtest::Session s(kb.dir.path().c_str(), true);
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(s, &lock), 0);
    int g = 7;
    EXPECT_EQ(zx_aaaace(s, "bad.gmr", lock, &g), c.rc);
    EXPECT_EQ(g, -1);  // set to -1 first, as zx_aaaacv does
    int count = -1;
    EXPECT_EQ(zx_aaaach(s, 0, &count), -2001);  // no grammar kept
    EXPECT_FALSE(kb.has_lock_files());
    // Searches the whole error list, because the message that names the cause need not be the last
    // one.
    bool found = false;
    int n = s.error_count();
    for (int i = 0; i < n; ++i) {
      int code = 0;
      char text[4200];
      zx_error_info_get_by_index(s, i, &code, text);
      if (std::string(text).find(c.message) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << s.last_error_text();
    EXPECT_EQ(zx_lock_free(s, lock), 0);
  }
}

// Reading a rule stops at the end of its text: a count past the names
// keeps the rule with the names it has, and says so.
TEST(GrammarFile, ACountPastTheNamesKeepsTheRuleAndIsReported) {
  kb_folder kb;
  kb.put("short.gmr", replaced(fixture(), "<field column=\"CategoryQty\">2</field>\n                <field column=\"Rule\">word|",
                               "<field column=\"CategoryQty\">3</field>\n                <field column=\"Rule\">word|"));
  zxtest::Session s(kb.dir.path().c_str());
  int g = -1;
  ASSERT_EQ(zx_aaaacv(s, "short.gmr", &g), 0) << s.last_error_text();
  EXPECT_EQ(dump(s, g), addr_dump);
  // The load returns 0 and still leaves a text in the error list, so a message alone does not mean
  // failure.
  EXPECT_EQ(s.last_error_text(),
            "The rule of 'STREET' in grammar file 'short.gmr' names 2 categories where its CategoryQty says 3; "
            "the rule keeps the 2.");
}

TEST(GrammarRegistry, CreateEditWriteReload) {
  kb_folder kb;
  {
    // The inner block ends this session before the reload, so what is checked afterwards comes
    // from the file.
    zxtest::Session s(kb.dir.path().c_str(), true);
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(s, &lock), 0);
    // zx_aaaacq puts the file on disk and zx_aaaacl makes a grammar of the same name in memory;
    // zx_aaaacp below writes the edited grammar out under the same lock.
    ASSERT_EQ(zx_aaaacq(s, kb.grammar_dir().c_str(), "made.gmr", lock), 0) << s.last_error_text();
    EXPECT_TRUE(std::filesystem::exists(kb.grammar_dir() + "/made.gmr.zem"));
    int g = -1;
    ASSERT_EQ(zx_aaaacl(s, "made.gmr", &g), 0);
    // Added in alphabetical order, so the indices 0 and 2 in the rules table mean ADDR and STREET
    // both here and after the reload.
    for (const char* c : {"ADDR", "NUM", "STREET", "WORD"}) ASSERT_EQ(zx_aaaacm(s, g, c, ""), 0);
    ASSERT_EQ(zx_aaaacm(s, g, "ADDR", "x"), -304);
    EXPECT_EQ(zx_aaaacx(s, g, "ENUSA", "English (United States)", 29840, 0), 0);
    EXPECT_EQ(zx_aaabaf(s, g, "made", "Made here"), 0);
    // WORD,WORD has to come before WORD: grown one element at a time, it would otherwise pass
    // through WORD and be refused as a duplicate. ADDR's empty rule comes last for a like reason,
    // since each new rule starts out empty.
    const struct { int cat, priority; std::vector<const char*> elements; } rules[] = {
        {0, 70, {"NUM", "STREET"}}, {0, 30, {"STREET"}}, {0, 10, {}}, {2, 50, {"WORD", "WORD"}}, {2, 90, {"WORD"}},
    };
    // made[c] counts the rules category c already has, which is the position of the one just
    // added. For the last row made[2] is 1, so WORD goes to STREET's rule 1.
    int made[4] = {0, 0, 0, 0};
    for (const auto& r : rules) {
      ASSERT_EQ(zx_aaaacn(s, g, r.cat, r.priority), 0);
      for (const char* e : r.elements) ASSERT_EQ(zx_aaaaco(s, g, r.cat, made[r.cat], e), 0);
      ++made[r.cat];
    }
    ASSERT_EQ(zx_aaaacp(s, g, lock), 0) << s.last_error_text();
    EXPECT_EQ(zx_aaaacf(s, g), 0);
    // From here on no lock file may be left in the folder, although the lock object itself is
    // freed only afterwards.
    EXPECT_EQ(zx_aaaacg(s, lock), 0);
    EXPECT_FALSE(kb.has_lock_files());
    zx_lock_free(s, lock);
  }
  zxtest::Session s(kb.dir.path().c_str());
  int g = -1;
  ASSERT_EQ(zx_aaaacv(s, "made.gmr", &g), 0) << s.last_error_text();
  EXPECT_EQ(dump(s, g), "ADDR() 70:NUM,STREET 30:STREET 10:; NUM(); STREET() 50:WORD,WORD 90:WORD; WORD(); ");
  EXPECT_STREQ(loaded(s, g).head.notes.description, "Made here");
}

}  // namespace
