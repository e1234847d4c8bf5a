// Default categories and categorization-regexlib entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/library/grammar/gram_reg.h"

using namespace zx;
using zxtest::SettingsKb;

namespace {

using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

TEST(DefaultCategories, SetChecksAndUpperCases) {
  SettingsKb kb;
  int32_t d = kb.add_defn(DK_PARSE, "P");
  int32_t e = -1;
  ASSERT_EQ(defn_default_category_add(kb.s(), DK_PARSE, d, &e), 0);
  EXPECT_EQ(e, 0);
  // Filled with junk so that the empty name of a new entry is seen to be written. A new entry
  // starts with likelihood 50.
  char name[200] = "junk";
  int32_t like = 0;
  ASSERT_EQ(defn_default_category_info_get(kb.s(), DK_PARSE, d, 0, 0, name, &like), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(like, 50);
  struct Case {
    const char* name;
    int32_t likelihood;
    int rc;
  };
  // The refused cases come first and the accepted one last, so the values read back below can only
  // stem from the last. Likelihood 90 passes while 95 and 9 do not; an empty or null name is
  // refused as well.
  const Case cases[] = {{"noun", 95, -7000}, {"noun", 9, -7000}, {"", 50, -7000}, {nullptr, 50, -7000}, {"noun", 90, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(defn_default_category_info_set(kb.s(), DK_PARSE, d, 0, c.name, c.likelihood, 0), c.rc) << c.likelihood;
  ASSERT_EQ(defn_default_category_info_get(kb.s(), DK_PARSE, d, 0, 0, name, &like), 0);
  EXPECT_STREQ(name, "NOUN");
  EXPECT_EQ(like, 90);
  EXPECT_EQ(defn_default_category_info_get(kb.s(), DK_PARSE, d, 1, 0, name, &like), -2001);
  // A failed read also resets the output: like held 90 from the call before and is now 50.
  EXPECT_EQ(like, 50);
  EXPECT_EQ(defn_default_category_delete(kb.s(), DK_PARSE, d, 3), -2001);
  ASSERT_EQ(defn_default_category_delete(kb.s(), DK_PARSE, d, 0), 0);
  int32_t count = -1;
  ASSERT_EQ(defn_default_category_count_get(kb.s(), DK_PARSE, d, &count), 0);
  EXPECT_EQ(count, 0);

  // Upper-casing follows the current locale: Turkish dotted i.
  kb.add_locale(zxtest::TRTUR);
  default_category* tr = nullptr;
  ASSERT_EQ(default_category_init(*kb.s(), &tr, "istanbul", 70), 0);
  EXPECT_STREQ(tr->category->name, "\xC4\xB0STANBUL");
  EXPECT_GE(tr->category->id, 0);
  default_category_free(tr);
}

TEST(DefaultCategories, TableRoundTripKeepsUncheckedLikelihoodAndEmptyKeys) {
  SettingsKb kb;
  zx_xml_file* made = nullptr;
  ASSERT_EQ(xml_file_create(kb.s(), "Zivivuruvu", "7.0", &made), 0);
  // From here on the pointer frees the container, also when a failed ASSERT leaves the test early.
  xml_ptr c(made);
  std::vector<default_category*> list, back;
  // 95 is outside what defn_default_category_info_set accepts. default_category_init takes it
  // without complaint, so the value can travel through writing and reading.
  for (auto [n, l] : std::vector<std::pair<const char*, uint32_t>>{{"NOUN", 95}, {"VERB", 10}}) {
    default_category* e = nullptr;
    ASSERT_EQ(default_category_init(*kb.s(), &e, n, l), 0);
    list.push_back(e);
  }
  ASSERT_EQ(defn_default_categories_write(*kb.s(), *c, list), 0);
  // The list goes in as one included file of its own, holding a record per category; the container
  // itself gets no records.
  ASSERT_EQ(c->include_count, 1);
  const zx_xml_file* t = c->includes[0].file;
  EXPECT_STREQ(t->type, "Deflt Cat List");
  ASSERT_EQ(t->record_count, 2);
  EXPECT_TRUE(!t->records[0].key || !*t->records[0].key);  // rows carry no key

  // through the text form and back
  std::string text;
  ASSERT_EQ(xml_document_build(kb.s(), *c, 0, text), 0);
  zx_xml_file* reread = nullptr;
  ASSERT_EQ(xml_document_parse(kb.s(), text.data(), text.size(), "t", 0, &reread), 0);
  xml_ptr r(reread);
  ASSERT_EQ(defn_default_categories_read(*kb.s(), *r, back), 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_STREQ(back[0]->category->name, "NOUN");
  EXPECT_EQ(back[0]->likelihood, 95u);  // no range check when reading
  EXPECT_EQ(back[1]->likelihood, 10u);
  // The vectors hold plain pointers, so both lists are released explicitly. The entries read back
  // are separate objects from the ones written.
  default_categories_release(*kb.s(), list, false);
  default_categories_release(*kb.s(), back, false);

  xml_ptr bad(zxtest::parse_container(kb.s(), R"(<file type="Zivivuruvu" version="7.0">
    <include name="Deflt Cat List"><file type="Deflt Cat List" version="7.0">
      <data length="1"><layout width="1"><column type="string">Category</column></layout>
        <record><field column="Category">X</field></record></data>
    </file></include></file>)"));
  // A table with just the Category column is refused with -320. The regexlib rows further down are
  // more lenient: there a missing likelihood column gives 50.
  EXPECT_EQ(defn_default_categories_read(*kb.s(), *bad, back), -320);
}

TEST(CatRegexlib, GrammarOwnedVersusPrivate) {
  SettingsKb kb;
  int32_t g = -1;
  ASSERT_GE(grammar_load_by_name(kb.s(), "addr.gmr", &g), 0) << kb.session().last_error_text();
  cat_regexlib shared, priv;
  // The grammar knows NUM, so the entry borrows the grammar's category and grammar_owned is 1. For
  // a name it lacks, the entry gets a category of its own and the flag is 0.
  ASSERT_EQ(cat_regexlib_set(kb.s(), shared, "NUM", g, 70, "names.rgx"), 0) << kb.session().last_error_text();
  EXPECT_EQ(shared.grammar_owned, 1u);
  ASSERT_NE(shared.category, nullptr);
  ASSERT_EQ(cat_regexlib_set(kb.s(), priv, "Nosuch", g, 70, "names.rgx"), 0);
  EXPECT_EQ(priv.grammar_owned, 0u);
  ASSERT_NE(priv.category, nullptr);
  // Registered by name, as a file row without a grammar is (below): the same
  // category before and after a save.
  EXPECT_GE(priv.category->id, 0);
  cat_regexlib unbound;
  ASSERT_EQ(cat_regexlib_set(kb.s(), unbound, "nosuch", -1, 70, "names.rgx"), 0);
  EXPECT_EQ(unbound.grammar_owned, 0u);
  // "Nosuch" with a grammar and "nosuch" without one get the same id, so case plays no part in
  // registering a name.
  EXPECT_EQ(unbound.category->id, priv.category->id);
  EXPECT_EQ(cat_regexlib_set(kb.s(), priv, "Nosuch", g, 95, "names.rgx"), -7000);
  EXPECT_EQ(priv.likelihood, 70);  // unchanged

  // read from a file, a category the grammar lacks gives no record at all
  xml_ptr rows(zxtest::parse_container(kb.s(), R"(<file type="Categorization Regexlibs" version="7.0">
    <data length="1"><layout width="2"><column type="string">Category</column><column type="string">Regexlib</column></layout>
      <record><field column="Category">nosuch</field><field column="Regexlib">names.rgx</field></record>
    </data></file>)"));
  cat_regexlib from_file;
  // Reading differs from setting: the same unknown name succeeds here but leaves category null
  // with grammar_owned at 1. Check the pointer before using a category that was read with a
  // grammar.
  ASSERT_EQ(cat_regexlib_row_read(kb.s(), *rows, 0, from_file, g), 0);
  EXPECT_EQ(from_file.category, nullptr);
  EXPECT_EQ(from_file.grammar_owned, 1u);
  cat_regexlib_free(kb.s(), from_file, false);
  cat_regexlib unbound_from_file;
  ASSERT_EQ(cat_regexlib_row_read(kb.s(), *rows, 0, unbound_from_file, -1), 0);
  EXPECT_EQ(unbound_from_file.category->id, unbound.category->id);
  cat_regexlib_free(kb.s(), unbound_from_file, false);
  cat_regexlib_free(kb.s(), unbound, false);

  int32_t rx = kb.regexlib_slot("names");
  // Just shared and priv hold the library now. The refused set and the three entries already freed
  // have left no use behind.
  EXPECT_EQ(kb.regexlib_uses(rx), 2);
  cat_regexlib copy, kept;
  // The plain copy points to the same category and adds a use, 2 + 1 = 3. The deep copy below
  // makes its own category and leaves the count at 3.
  ASSERT_EQ(cat_regexlib_copy(kb.s(), shared, copy, false), 0);
  EXPECT_EQ(copy.grammar_owned, 1u);
  EXPECT_EQ(copy.category, shared.category);
  EXPECT_EQ(kb.regexlib_uses(rx), 3);
  ASSERT_EQ(cat_regexlib_copy(kb.s(), shared, kept, true), 0);
  EXPECT_EQ(kept.grammar_owned, 0u);  // deep copy
  EXPECT_NE(kept.category, shared.category);
  EXPECT_EQ(kb.regexlib_uses(rx), 3);
  // The flag must match the one given to the copy. The deep copy took no use, so freeing it gives
  // none back; the other three then bring the count from 3 to 0.
  cat_regexlib_free(kb.s(), kept, true);
  cat_regexlib_free(kb.s(), copy, false);
  cat_regexlib_free(kb.s(), priv, false);
  cat_regexlib_free(kb.s(), shared, false);
  EXPECT_EQ(kb.regexlib_uses(rx), 0);
  grammar_slot* sl = nullptr;
  ASSERT_EQ(grammar_slot_get(kb.s(), g, &sl), 0);
  // Released last, since shared and its plain copy pointed to a category that belongs to this
  // grammar.
  grammar_slot_release(kb.s(), sl);
}

TEST(CatRegexlib, RowsReadAndWrite) {
  SettingsKb kb;
  xml_ptr t(zxtest::parse_container(kb.s(), R"(<file type="Categorization Regexlibs" version="7.0">
    <data length="2"><layout width="2"><column type="string">Category</column><column type="string">Regexlib</column></layout>
      <record><field column="Category">word</field><field column="Regexlib">names.rgx</field></record>
      <record><field column="Category">num</field><field column="Regexlib"></field></record>
    </data></file>)"));
  cat_regexlib a, b;
  ASSERT_EQ(cat_regexlib_row_read(kb.s(), *t, 0, a, -1), 0) << kb.session().last_error_text();
  EXPECT_EQ(a.likelihood, 50);  // no "Likelihood" column
  EXPECT_EQ(a.name, "WORD");
  EXPECT_GE(a.category->id, 0);  // registered
  // An empty library name fails the row, yet b stays in a state that can be queried and freed: the
  // calls below read an empty library and likelihood 50 from it.
  EXPECT_EQ(cat_regexlib_row_read(kb.s(), *t, 1, b, -1), -320);

  char cat[200], lib[16400];
  int32_t like = 0;
  ASSERT_EQ(cat_regexlib_info_get(kb.s(), b, cat, lib, &like, 0), 0);
  EXPECT_STREQ(lib, "");  // no library
  EXPECT_EQ(like, 50);

  zx_xml_file* made = nullptr;
  ASSERT_EQ(xml_file_create(kb.s(), "Categorization Regexlibs", "7.0", &made), 0);
  xml_ptr out(made);
  std::vector<int32_t> types;
  int added = 0;
  ASSERT_EQ(cat_regexlib_columns_add(kb.s(), *out, 0, types, &added), 0);
  // Three columns are written although the rows read above had two; likelihood is the extra one,
  // so the default 50 becomes an explicit value in the output.
  EXPECT_EQ(added, 3);
  zx_xml_field fields[3];
  // Handed to row_fill along with the fields; it stays in scope until xml_record_add has taken the
  // row.
  std::string libname;
  ASSERT_EQ(cat_regexlib_row_fill(kb.s(), a, fields, 0, libname), 0);
  ASSERT_EQ(xml_record_add(kb.s(), *out, nullptr, nullptr, fields), 0);
  cat_regexlib c;
  ASSERT_EQ(cat_regexlib_row_read(kb.s(), *out, 0, c, -1), 0);
  // The row read back resolves to the same library index, so the written name leads to the library
  // already in use.
  EXPECT_EQ(c.regexlib, a.regexlib);
  EXPECT_EQ(c.likelihood, 50);
  cat_regexlib_free(kb.s(), a, false);
  cat_regexlib_free(kb.s(), b, false);
  cat_regexlib_free(kb.s(), c, false);

  // a library name with a folder part is refused
  cat_regexlib d;
  EXPECT_EQ(cat_regexlib_set(kb.s(), d, "X", -1, 50, "../regexlib/names.rgx"), -7000);
  // Entries are freed after a refused set too, as b was after its failed read.
  cat_regexlib_free(kb.s(), d, false);
}

}  // namespace
