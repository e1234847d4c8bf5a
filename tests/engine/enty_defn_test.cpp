// Identification definitions: the three file versions read and written
// through both writers, the library uses they hold, compiling, the editing
// exports with their touch and clear rules, and the entry checks of every
// export.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/library/scheme/sch.h"
#include "engine/run/ident/enty_defn.h"
#include "engine/run/parse/pars.h"
#include "support/kb_fixture.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// The macro is set by the build and names the folder of test files; the tests add "/ident/..." to
// it, so it carries no trailing slash.
const std::string KB(TARVEX_TEST_KB);

// ---- building definition files ----

std::string prop(const std::string& name, const std::string& value) {
  // The name and value go in unescaped, so a caller must not pass characters that mean something
  // in XML, such as an ampersand or an angle bracket.
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// An embedded table of that type with text columns (a leading '#' marks an
// integer column) and rows of fields.
std::string table(const std::string& type, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
  // The declared length and width are counted from the arguments, so a table agrees with its own
  // header even when it is empty. The default values() gives length 2 and width 3, and values({})
  // gives length 0 with the three columns still declared.
  std::string out = "<include name=\"" + type + "\"><file type=\"" + type + "\" version=\"7.0\"><data length=\"" +
                    std::to_string(rows.size()) + "\"><layout width=\"" + std::to_string(columns.size()) + "\">";
  std::vector<std::string> names;
  for (const std::string& c : columns) {
    // The mark is stripped before the name is stored, because the fields below refer to their
    // column by the bare name: "#Default" declares an int column "Default" and its fields say
    // column="Default".
    const bool number = c[0] == '#';
    names.push_back(number ? c.substr(1) : c);
    out += std::string("<column type=\"") + (number ? "int" : "string") + "\">" + names.back() + "</column>";
  }
  out += "</layout>";
  for (const auto& row : rows) {
    out += "<record key=\"\">";
    // Fields are matched to columns by position, so a row may be shorter than the column list but
    // must not be longer: names[i] is not range checked.
    for (size_t i = 0; i < row.size(); ++i) out += "<field column=\"" + names[i] + "\">" + row[i] + "</field>";
    out += "</record>";
  }
  return out + "</data></file></include>";
}

// The default rows place PERSON at index 0 and ORGANIZATION, the default value, at index 1.
// Patterns and known entities refer to values by such an index once read, so reordering these rows
// changes what the checks see.
std::string values(const std::vector<std::vector<std::string>>& rows = {{"A person", "PERSON", "0"},
                                                                        {"An organisation", "ORGANIZATION", "1"}}) {
  return table("Entity Values", {"Description", "Value", "#Default"}, rows);
}

// The default columns leave out the grammar and optimisation columns. That is enough for versions
// 5 and 7, which take both from the definition, but a version-8 table built this way is refused;
// use V8_PATTERNS where a version-8 read has to succeed.
std::string patterns(const std::vector<std::vector<std::string>>& rows = {{"PERSON", "PERSON", "50"}},
                     const std::vector<std::string>& columns = {"Category", "Entity", "#Weight"}) {
  return table("Entity Categories", columns, rows);
}

// A version-8 pattern table: its own grammar and optimisation columns.
const std::string V8_PATTERNS =
    patterns({{"PERSON", "PERSON", "50", "ident.gmr", "No", "0", "0", ""}},
             {"Category", "Entity", "#Weight", "Grammar", "Opt Param Override", "#Levels To Score", "#Resource Limit",
              "Input Length"});

// The properties that come before every table body in the cases below. The grammar named here is
// what a version-5 or version-7 pattern resolves its categories in, as its record has none of its
// own that counts.
const std::string BASE = prop("Name", "I") + prop("Vocabulary", "ident.vcb") + prop("Grammar", "ident.gmr");

// Both the container and the definition always say version 7.0 and the include name is fixed, so
// the type string alone decides which definition version is read. That is why the cases vary only
// the type and the body.
std::string locale_file(const std::string& type, const std::string& body) {
  return "<file type=\"Locale\" version=\"7.0\"><include name=\"Vuderereriz\"><file type=\"" + type +
         "\" version=\"7.0\">" + body + "</file></include></file>";
}

// ---- the knowledge base ----

// The settings fixture with the identification grammar (two roots), its
// vocabulary and the known-organisation scheme, and a second copy of the
// grammar under another name.
class IdentKb : public SettingsKb {
 public:
  // Every library the definitions name has to be in the session's folder before the first read,
  // because reading a definition loads its libraries. One grammar file is stored under two names
  // so that a swap between them keeps all categories but shows in the library name.
  IdentKb() {
    put_enciphered("ident.gmr", "ident.gmr.xml");
    put_enciphered("ident_copy.gmr", "ident.gmr.xml");
    put_enciphered("known_orgs.sch", "known_orgs.sch.xml");
    EXPECT_EQ(zx_aaaaof(s(), 0, (KB + "/ident/ident.vcb.xml").c_str(), "ident.vcb"), 0) << session().last_error_text();
  }

  // Text that does not parse gives -1, which no case expects, so a typing mistake in a test's XML
  // cannot pass for a status of the reader. The container is freed on return, and later checks see
  // just what the reader kept.
  int read(const std::string& locale_text) {
    xml_ptr loc(zxtest::parse_container(s(), locale_text));
    return loc ? defn_read_all(s(), zxtest::ENUSA, DK_IDENT, loc.get()) : -1;
  }
  // Reads the three-definition fixture: version 8 at index 0, version 7 at index 1, version 5 at
  // index 2. Most tests use these indexes directly, so they depend on this order and on an empty
  // table beforehand.
  int read_fixture() {
    zx_xml_file* raw = nullptr;
    int rc = zx_xml_read(s(), (KB + "/ident/ident.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw);
    if (rc) return rc;
    xml_ptr loc(raw);
    return defn_read_all(s(), zxtest::ENUSA, DK_IDENT, loc.get());
  }
  // The reference points into the session's own table, so it must be fetched anew after free_all
  // or another read. The same holds for part(), which also requires that the definition has an
  // identification part.
  defn_record& ident(int32_t i) { return defn(DK_IDENT, i); }
  identification_defn_part& part(int32_t i) { return *ident_part(ident(i)); }
  size_t count() { return locale_defs_of(locale()).tables[DK_IDENT].count(); }

  // A locale container holding definition i as the locale writer writes it.
  xml_ptr write(int32_t i) {
    // The raw pointer is handed to the owner right after creation, so the container is released by
    // whoever holds the result, also when a later expectation fails.
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    EXPECT_EQ(locale_defn_write(*s(), *loc, ident(i)), 0) << session().last_error_text();
    return loc;
  }
  // The same through the kind's export.
  xml_ptr write_export(int32_t i) {
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    // The write export belongs to those that are refused with -902 outside edit mode. The flag is
    // put back to 0 because many tests rely on starting outside edit mode.
    s()->edit = 1;
    EXPECT_EQ(zx_identification_defn_write(s(), loc.get(), i), 0) << session().last_error_text();
    s()->edit = 0;
    return loc;
  }
  // Empties the identification table alone. Indexes start at 0 again with the next read, and every
  // library use and parser the definitions took must be given back here, which the uses test
  // checks through held().
  void free_all() { defn_table_free(*s(), locale_defs_of(locale()).tables[DK_IDENT]); }

  // Loaded libraries and cached parsers: what definitions hold.
  int held() {
    // One number stands for all that can leak: cached parsers plus the use count of each occupied
    // library slot. Two cached parsers, a grammar used three times and a vocabulary used once give
    // 2 + 3 + 1 = 6. Slots not in use are skipped, so a stale count in a free slot does not
    // matter.
    int n = parser_cache_count(s()->zem->parsers);
    auto count_in = [&](const auto& t) {
      for (int32_t i = 0; i < t.size(); ++i)
        if (t.at(i)->in_use()) n += t.at(i)->uses;
    };
    count_in(s()->zem->grammars);
    count_in(s()->zem->schemes);
    count_in(s()->zem->regexlibs);
    count_in(s()->zem->vocabularies);
    return n;
  }
  std::string grammar_name(int32_t slot) { return library_name(*s(), lib_kind::grammar, slot); }

 private:
  // This is a separate void method because a fatal gtest assertion cannot stand in a constructor.
  // A failed read leaves this method before the null file is used, but the constructor goes on to
  // the next library.
  void put_enciphered(const std::string& name, const std::string& fixture) {
    zx_xml_file* f = nullptr;
    ASSERT_EQ(zx_xml_read(s(), (KB + "/ident/" + fixture).c_str(), ZX_XML_NAME_AS_IS, &f), 0);
    EXPECT_EQ(zx_aaaaxd(s(), 0, (folder() + "/" + name).c_str(), ZX_XML_ENCIPHERED, f), 0);
    zx_aaaaxj(s(), f);
  }
};

// Gives the first include of that name, or null if there is none. The result belongs to f and is
// valid just as long as f is.
const zx_xml_file* include_named(const zx_xml_file& f, const char* name) {
  for (int i = 0; i < f.include_count; ++i)
    if (!std::strcmp(f.includes[i].name, name)) return f.includes[i].file;
  return nullptr;
}

// The count starts at -1 so that a getter which reports success without writing its result is told
// apart from one that found an empty list.
int count_of(int (*get)(zx_session_info_*, int, int*), zx_session_info_* s, int index) {
  int n = -1;
  EXPECT_EQ(get(s, index, &n), 0);
  return n;
}

// ---- reading ----

TEST(IdentDefnFile, TheFixtureReadsOneDefinitionPerVersion) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  // The checks below index definitions 0 to 2 directly, so a wrong count has to end the test here.
  ASSERT_EQ(kb.count(), 3u);
  EXPECT_EQ(kb.part(0).version, 8u);
  EXPECT_EQ(kb.part(1).version, 7u);
  EXPECT_EQ(kb.part(2).version, 5u);
  // Reading also compiles, so compiled is 1 straight after a read. The editing tests use this as
  // their starting point when they check that an edit clears it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kb.ident(i).valid, 1u) << i;
    EXPECT_EQ(kb.part(i).compiled, 1u) << i;
  }

  // Version 8: each pattern its own grammar and parameters.
  const identification_defn_part& v8 = kb.part(0);
  ASSERT_EQ(v8.patterns.size(), 3u);
  EXPECT_EQ(kb.grammar_name(v8.patterns[0].grammar), "ident.gmr");
  // The third pattern names another grammar than the first, which shows that version 8 resolves
  // each pattern in its own grammar: STREET is looked up in addr.gmr and gets an index there.
  EXPECT_EQ(kb.grammar_name(v8.patterns[2].grammar), "addr.gmr");
  EXPECT_EQ(v8.patterns[2].sought.name, "STREET");
  EXPECT_GE(v8.patterns[2].sought.index, 0);
  EXPECT_EQ(v8.patterns[0].opt.override_flag, 1);
  EXPECT_EQ(v8.patterns[0].opt.levels, 7);
  EXPECT_EQ(v8.patterns[0].opt.input_length, 1);
  EXPECT_EQ(v8.patterns[1].opt.override_flag, 0);
  EXPECT_EQ(v8.patterns[1].options, IDENT_PHRASE);
  EXPECT_EQ(v8.patterns[1].stop, 1u);
  // A pattern's value is a position in the definition's values, not a name. Here 1 leads to
  // values[1], the default one checked below; -1 stands for no value.
  EXPECT_EQ(v8.patterns[1].value, 1);
  // Compiling gives each pattern its parser, so a null here would mean that the compiled flag was
  // set without the work being done.
  for (const identification_pattern& p : v8.patterns) EXPECT_NE(p.parser, nullptr);
  ASSERT_EQ(v8.values.size(), 3u);
  EXPECT_EQ(v8.values[1].is_default, 1u);
  ASSERT_EQ(v8.known.size(), 1u);
  EXPECT_EQ(v8.known[0].options, IDENT_CASELESS);
  EXPECT_EQ(v8.known[0].value, 1);
  EXPECT_GE(v8.known[0].scheme, 0);
  ASSERT_EQ(v8.cat_regexlibs.size(), 1u);
  // The threshold is stored beside the switch, so both have to come through the read; 85 is the
  // fixture's own figure.
  EXPECT_EQ(v8.fuzzy.enabled, 1u);
  EXPECT_EQ(v8.fuzzy.threshold, 85);

  // Version 7: the records name addr.gmr, the definition ident.gmr; the
  // definition's grammar and parameters serve every pattern.
  const identification_defn_part& v7 = kb.part(1);
  for (const identification_pattern& p : v7.patterns) {
    EXPECT_EQ(kb.grammar_name(p.grammar), "ident.gmr");
    EXPECT_GE(p.root.index, 0);
    EXPECT_EQ(p.opt.levels, 8);
    EXPECT_EQ(p.opt.override_flag, 1);
  }

  // Version 5 without "Datatype1" takes the datatype "Name"; its
  // normalization list holds its preprocessing regexlib.
  zx_session_info_* s = kb.s();
  EXPECT_EQ(kb.ident(2).datatype, 0);
  // The library sits in the definition's normalization list, yet the getters present it as
  // preprocessing for version 5. That is why the count is 1 here and 0 for normalization, although
  // the stored lists are the other way round.
  EXPECT_EQ(count_of(zx_identification_defn_preprocessing_regexlib_count_get, s, 2), 1);
  EXPECT_EQ(count_of(zx_identification_defn_normalization_regexlib_count_get, s, 2), 0);
  char name[ZX_IDENT_LIBRARY_NAME_SIZE];
  // Index 5 is far beyond the count of 1 and still succeeds: for a version-5 definition the getter
  // gives its single library whatever the index. The normalization getter below refuses even index
  // 0 with -2001, as its visible list is empty.
  EXPECT_EQ(zx_identification_defn_preprocessing_regexlib_name_get_by_index(s, 2, 5, name), 0);
  EXPECT_STREQ(name, "shape.rgx");
  EXPECT_EQ(zx_identification_defn_normalization_regexlib_name_get_by_index(s, 2, 0, name), -2001);
  // Version 8 keeps both lists where they are.
  EXPECT_EQ(count_of(zx_identification_defn_preprocessing_regexlib_count_get, s, 0), 1);
  EXPECT_EQ(count_of(zx_identification_defn_normalization_regexlib_count_get, s, 0), 1);
}

// One definition file and what reading it must give. The check runs on definition 0 for failing
// rows as well, since a broken definition stays in the table and is merely marked as not valid.
struct ReadCase {
  const char* what;
  std::string type;
  std::string body;
  int status;
  int code;             // the status of the report looked for (0: any)
  int message;          // its message number, for the reader of the table
  const char* text;     // in that report's text (null: none looked for)
  std::function<void(IdentKb&)> check;
};

TEST(IdentDefnFile, VersionsAndBrokenTables) {
  // The second row shows that a version-8 pattern table without the optimisation columns gives 520
  // by itself. The later version-8 rows use such tables too, so their status alone does not tie
  // them to the fault they are named for; the expected report text or the row's own check does.
  // The version-7 rows need no such columns.
  const std::vector<ReadCase> cases = {
      {"a vertical table reads as version 8", "Vuderereriz -- Vertical", BASE + values() + V8_PATTERNS, 0, 0, 0,
       nullptr, [](IdentKb& kb) { EXPECT_EQ(kb.part(0).version, 8u); }},
      {"version 8 needs the optimisation columns", "Vuderereriz V8", BASE + values() + patterns(), 520, 0, 0, nullptr,
       nullptr},
      {"the plain table reads as version 5", "Vuderereriz", BASE + values() + patterns(), 0, 0, 0, nullptr,
       [](IdentKb& kb) {
         // The pattern record has no grammar column, so the root checked next can have been found
         // only through the grammar property in BASE.
         EXPECT_EQ(kb.part(0).version, 5u);
         EXPECT_GE(kb.part(0).patterns[0].root.index, 0);
       }},
      {"an unknown version", "Vuderereriz V9", BASE + values() + patterns(), 520, 0, 0, nullptr, nullptr},
      {"two defaults", "Vuderereriz V8",
       BASE + values({{"a", "PERSON", "1"}, {"b", "ORGANIZATION", "1"}}) + patterns(), 520, -320, 150, "more than one",
       [](IdentKb& kb) {
         // Both values are kept, and it is the second default mark that is dropped. The definition
         // therefore never holds two defaults in memory, even though the file is reported and the
         // definition is not valid.
         EXPECT_EQ(kb.part(0).values.size(), 2u);
         EXPECT_EQ(kb.part(0).values[1].is_default, 0u);
       }},
      {"entity values without Default", "Vuderereriz V8",
       BASE + table("Entity Values", {"Description", "Value"}, {{"a", "PERSON"}}) + patterns(), 520, -320, 149,
       "\"Default\"", nullptr},
      {"known entities without Scheme", "Vuderereriz V8",
       BASE + values() + table("Known Entities", {"Entity"}, {{"PERSON"}}) + patterns(), 520, -320, 147,
       "\"Scheme\"", nullptr},
      {"patterns without Weight", "Vuderereriz V8",
       BASE + values() + patterns({{"PERSON", "PERSON"}}, {"Category", "Entity"}), 520, -320, 200, "\"Weight\"",
       [](IdentKb& kb) { EXPECT_TRUE(kb.part(0).patterns.empty()); }},
      {"an empty Entity Values table", "Vuderereriz V8", BASE + values({}) + patterns(), 520, -320, 146,
       "no records", nullptr},
      {"an entity that is no value", "Vuderereriz V7", BASE + values() + patterns({{"PERSON", "NOBODY", "50"}}), 520,
       -320, 57, "names the entity value 'NOBODY', which the definition does not have",
       [](IdentKb& kb) { EXPECT_EQ(kb.part(0).patterns[0].value, -1); }},
      {"a known-entity scheme that cannot be loaded", "Vuderereriz V8",
       BASE + values() + table("Known Entities", {"Scheme", "Entity"}, {{"missing.sch", "PERSON"}}) + patterns(), 520,
       0, 148, "missing.sch", nullptr},
      {"a pattern grammar that cannot be loaded", "Vuderereriz V8",
       BASE + values() + patterns({{"PERSON", "PERSON", "50", "missing.gmr"}}, {"Category", "Entity", "#Weight", "Grammar"}),
       520, 0, 190, "missing.gmr", nullptr},
      {"a root the grammar lacks cannot be compiled", "Vuderereriz V7",
       BASE + values() + patterns({{"NOWHERE", "PERSON", "50"}}), 520, 0, 0, nullptr,
       [](IdentKb& kb) { EXPECT_EQ(kb.part(0).compiled, 0u); }},
  };
  IdentKb kb;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // One knowledge base serves all rows, so the previous row's definition has to go first;
    // otherwise the new one would not be number 0 and the count below would not be 1.
    kb.free_all();
    // A fatal assertion here ends the whole test, not just the row, because the steps after it
    // read definition 0.
    ASSERT_EQ(kb.read(locale_file(c.type, c.body)), c.status) << kb.session().last_error_text();
    ASSERT_EQ(kb.count(), 1u);
    // The valid mark must agree with the status: a file that gives 520 leaves a definition that
    // can be looked at but is marked 0.
    EXPECT_EQ(kb.ident(0).valid, c.status == 0 ? 1u : 0u);
    if (c.text) {
      const std::string text = c.text;
      bool found = false;
      // A faulty file may produce several reports, so any one with the right text is enough. A
      // code of 0 in the row accepts every status; otherwise status and text must belong to the
      // same report, not to two different ones.
      for (const auto& [code, t] : zxtest::listed_errors(kb.s()))
        if ((c.code == 0 || code == c.code) && t.find(text) != std::string::npos)
          found = true;
      EXPECT_TRUE(found) << kb.session().last_error_text();
    }
    if (c.check) c.check(kb);
  }
}

// ---- writing ----

TEST(IdentDefnFile, BothWritersGiveBackWhatWasRead) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The locale writer and the export are two ways to the same output. Comparing them per
    // definition catches a field that one of them writes and the other forgets.
    xml_ptr by_locale = kb.write(i);
    xml_ptr by_export = kb.write_export(i);
    xmltest::expect_equal(*by_locale, *by_export);
    const zx_xml_file* d = include_named(*by_locale, "Vuderereriz");
    ASSERT_NE(d, nullptr);
    // The version goes back into the type string, which is the sole place the reader takes it
    // from. Version 5 is written as the plain type without a suffix.
    EXPECT_STREQ(d->type, i == 0 ? "Vuderereriz V8" : i == 1 ? "Vuderereriz V7" : "Vuderereriz");
  }
  // All three are written before the table is emptied, since free_all destroys what write() reads
  // from.
  xml_ptr first[3] = {kb.write(0), kb.write(1), kb.write(2)};
  kb.free_all();
  // Each container holds one definition and each read appends it, so after three reads the indexes
  // are the same as before: 0 for version 8, 1 for version 7 and 2 for version 5.
  for (auto& f : first) ASSERT_EQ(defn_read_all(kb.s(), zxtest::ENUSA, DK_IDENT, f.get()), 0);
  // The version-8 definition keeps its per-pattern grammars and parameters.
  const identification_defn_part& v8 = kb.part(0);
  EXPECT_EQ(v8.version, 8u);
  EXPECT_EQ(kb.grammar_name(v8.patterns[2].grammar), "addr.gmr");
  EXPECT_EQ(v8.patterns[0].opt.resource_limit, 7000);
  EXPECT_EQ(kb.part(1).version, 7u);
  EXPECT_EQ(kb.part(2).version, 5u);
  // Written, read and written again, a definition must give the same file. Together with the field
  // checks above this shows that nothing is lost on the way: a field dropped by both reader and
  // writer would still compare equal here.
  for (int32_t i = 0; i < 3; ++i) {
    xml_ptr second = kb.write(i);
    xmltest::expect_equal(*first[i], *second);
  }
}

TEST(IdentDefnFile, ATouchedVersion5ReturnsAsVersion8WithItsPreprocessingKept) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // The datatype is already 0 in the fixture, so the value does not change. The rise from version
  // 5 to 8 comes from the call itself.
  ASSERT_EQ(zx_identification_defn_datatype_index_set(s, 2, 0), 0);
  EXPECT_EQ(kb.part(2).version, 8u);
  xml_ptr loc = kb.write(2);
  EXPECT_STREQ(include_named(*loc, "Vuderereriz")->type, "Vuderereriz V8");
  kb.free_all();
  // The container holds this one definition, so what was number 2 is now number 0.
  ASSERT_EQ(defn_read_all(s, zxtest::ENUSA, DK_IDENT, loc.get()), 0) << kb.session().last_error_text();
  EXPECT_EQ(kb.part(0).version, 8u);
  char name[ZX_IDENT_LIBRARY_NAME_SIZE];
  // A version-8 read leaves both lists as they are written and does not present one as the other.
  // The library can therefore appear here as preprocessing only if the touch moved it to that list
  // before the write.
  EXPECT_EQ(count_of(zx_identification_defn_preprocessing_regexlib_count_get, s, 0), 1);
  EXPECT_EQ(zx_identification_defn_preprocessing_regexlib_name_get_by_index(s, 0, 0, name), 0);
  EXPECT_STREQ(name, "shape.rgx");
  EXPECT_EQ(count_of(zx_identification_defn_normalization_regexlib_count_get, s, 0), 0);
  // Its patterns each hold the grammar the definition shared.
  for (const identification_pattern& p : kb.part(0).patterns) EXPECT_EQ(kb.grammar_name(p.grammar), "ident.gmr");
}

// ---- library uses ----

TEST(IdentDefnUses, EveryOperationGivesBackWhatItTook) {
  // One sequence of work whose library uses are balanced afterwards. A fatal assertion inside run
  // leaves only that function, so the balance is still checked after a failed step.
  struct Op {
    const char* what;
    std::function<void(IdentKb&)> run;
    bool holds = true;  // the definitions still hold uses after run
  };
  const std::vector<Op> ops = {
      {"read and free", [](IdentKb& kb) { ASSERT_EQ(kb.read_fixture(), 0); }},
      {"copy, compile the copy", [](IdentKb& kb) {
         ASSERT_EQ(kb.read_fixture(), 0);
         int32_t copy = -1;
         ASSERT_EQ(defn_copy(kb.s(), DK_IDENT, "Entity V8", "Copy", 0, &copy), 0) << kb.session().last_error_text();
         // Compiling the copy must find the parsers already made for the source instead of
         // building its own, which the pointer comparison below shows. Each pattern's own index
         // has to survive the copy as well.
         ASSERT_EQ(identification_defn_compile(*kb.s(), kb.ident(copy)), 0);
         const identification_defn_part& from = kb.part(0);
         const identification_defn_part& to = kb.part(copy);
         ASSERT_EQ(to.patterns.size(), from.patterns.size());
         for (size_t i = 0; i < to.patterns.size(); ++i) {
           EXPECT_EQ(to.patterns[i].own_index, from.patterns[i].own_index);
           EXPECT_EQ(to.patterns[i].parser, from.patterns[i].parser);  // one cached parser
         }
       }},
      {"copy, then unload the source", [](IdentKb& kb) {
         ASSERT_EQ(kb.read_fixture(), 0);
         int32_t copy = -1;
         ASSERT_EQ(zx_aaaaug(kb.s(), "Entity V5", "Copy", &copy), 0);
         // The copy must hold its own uses: unloading its source may not take the libraries away
         // from it. Its index still reaches it afterwards, although a definition before it has
         // gone.
         ASSERT_EQ(zx_aaaauj(kb.s(), 2), 0);
         EXPECT_EQ(kb.part(copy).version, 5u);
       }},
      {"a definition built through the exports, unloaded", [](IdentKb& kb) {
         zx_session_info_* s = kb.s();
         int32_t i = -1;
         ASSERT_EQ(zx_aaaarx(s, "Built", &i), 0);
         ASSERT_EQ(zx_aaaasd(s, i, "PERSON", "", 0), 0);
         ASSERT_EQ(zx_aaaazt(s, i, "ident.gmr", "PERSON", "PERSON", 0, "PERSON", 10, 0), 0);
         ASSERT_EQ(zx_aaaazt(s, i, "addr.gmr", "ADDR", "STREET", 0, "PERSON", 10, 0), 0);
         // Pattern 0 was added with ident.gmr, so the swap has to release that use and take one of
         // ident_copy.gmr. The known-identity and categorization setters further down replace an
         // entry in the same way, and a release they forgot would show as a surplus in the final
         // count.
         ASSERT_EQ(zx_aaaazs(s, i, 0, "ident_copy.gmr"), 0);
         ASSERT_EQ(zx_aaaasf(s, i, "known_orgs.sch", 0, "PERSON"), 0);
         ASSERT_EQ(zx_identification_defn_known_identity_info_set(s, i, 0, "known_orgs.sch", 2, "PERSON"), 0);
         ASSERT_EQ(zx_aaaawh(s, i, "NAMEWORD", 50, "names.rgx"), 0);
         ASSERT_EQ(zx_identification_defn_cat_regexlib_info_set(s, i, 0, "ORGTYPE", 60, "shape.rgx"), 0);
         // Adding a vocabulary needs edit mode and gives -902 without it, and a refused add may
         // not leave a use behind. The next call sets the single vocabulary and works outside edit
         // mode.
         ASSERT_EQ(zx_identification_defn_vocabulary_add(s, i, "ident.vcb", 0), -902);
         ASSERT_EQ(zx_aaaasb(s, i, "ident.vcb"), 0);
         ASSERT_EQ(identification_defn_compile(*s, kb.ident(i)), 0) << kb.session().last_error_text();
         // The unload comes last in this sequence, so the definition's hold has to be checked
         // here; the row then says that nothing is held after it.
         EXPECT_GT(kb.held(), 0);
         ASSERT_EQ(zx_aaaauj(s, i), 0);
       }, false},
      {"removing everything the part holds", [](IdentKb& kb) {
         ASSERT_EQ(kb.read_fixture(), 0);
         zx_session_info_* s = kb.s();
         // These three calls clear the known identities, the patterns and the categorization
         // regexlibs of definition 0. The other two definitions are left alone, so the knowledge
         // base still holds more than at the start. A definition index that does not exist gives
         // -1111 in the last call.
         ASSERT_EQ(zx_aaaase(s, 0), 0);
         ASSERT_EQ(zx_aaaazw(s, 0), 0);
         ASSERT_EQ(zx_aaaawg(s, 0), 0);
         EXPECT_EQ(zx_aaaazw(s, 9), -1111);
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    // Each row gets a fresh knowledge base, so a leak in one sequence cannot shift the starting
    // count of the next.
    IdentKb kb;
    // The starting count is measured and not taken to be zero. What counts is that the sequence
    // and free_all together come back to it, with a higher number meaning a leak and a lower one a
    // release too many.
    const int start = kb.held();
    op.run(kb);
    if (op.holds) {
      EXPECT_GT(kb.held(), start);
    }
    kb.free_all();
    EXPECT_EQ(kb.held(), start);
  }
}

// ---- editing ----

TEST(IdentDefnEdit, PatternSetting) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  const size_t before = kb.part(0).patterns.size();
  // The argument checks differ by kind: an empty grammar name gives -1130, while a root or sought
  // category that the grammar lacks gives -7000.
  EXPECT_EQ(zx_aaaazt(s, 0, "", "PERSON", "PERSON", 0, "PERSON", 1, 0), -1130);
  EXPECT_EQ(zx_aaaazt(s, 0, "ident.gmr", "NOWHERE", "PERSON", 0, "PERSON", 1, 0), -7000);
  EXPECT_EQ(zx_aaaazt(s, 0, "ident.gmr", "PERSON", "NOWHERE", 0, "PERSON", 1, 0), -7000);
  // The index equals the pattern count, 3 in the fixture, which is one past the last pattern.
  // Replacing does not append, so it is refused with -2001.
  EXPECT_EQ(zx_identification_defn_pattern_info_set(s, 0, static_cast<int>(before), "ident.gmr", "PERSON", "PERSON", 0,
                                                    "PERSON", 1, 0),
            -2001);
  EXPECT_EQ(kb.part(0).patterns.size(), before);
  EXPECT_EQ(kb.part(0).compiled, 1u);  // nothing was changed

  // Replacing keeps the own index and the parameters; the grammar changes by name.
  ASSERT_EQ(zx_identification_defn_pattern_info_set(s, 0, 2, "ident.gmr", "ORG", "ORG", 1, "ORGANIZATION", 9, 5), 0);
  // The reference is taken after the replacement and stays good because nothing below adds or
  // removes patterns.
  const identification_pattern& p = kb.part(0).patterns[2];
  EXPECT_EQ(p.own_index, 2u);
  EXPECT_EQ(kb.grammar_name(p.grammar), "ident.gmr");
  // The last argument was 5 and reads back as 1, so any nonzero number is stored as a plain flag.
  // The entity name ORGANIZATION likewise becomes its position, 1, in the values.
  EXPECT_EQ(p.stop, 1u);
  EXPECT_EQ(p.value, 1);
  EXPECT_EQ(kb.part(0).compiled, 0u);

  // An optimisation setter switches the override on from the session defaults.
  ASSERT_EQ(zx_parse_opt_params_scoring_levels_default_set(s, 9), 0);
  ASSERT_EQ(zx_identification_defn_opt_params_resource_limit_set(s, 0, 1, 25000), 0);
  int flag = 0, levels = 0, limit = 0;
  EXPECT_EQ(zx_identification_defn_opt_params_override_get(s, 0, 1, &flag), 0);
  EXPECT_EQ(zx_identification_defn_opt_params_scoring_levels_get(s, 0, 1, &levels), 0);
  EXPECT_EQ(zx_identification_defn_opt_params_resource_limit_get(s, 0, 1, &limit), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(levels, 9);
  EXPECT_EQ(limit, 25000);
  // The limit has a lower bound that 3000 falls under. The next line uses 6, which is an
  // acceptable number of levels, so its -2001 comes from pattern index 7 and not from the value.
  EXPECT_EQ(zx_identification_defn_opt_params_resource_limit_set(s, 0, 1, 3000), -7000);
  EXPECT_EQ(zx_identification_defn_opt_params_scoring_levels_set(s, 0, 7, 6), -2001);
}

// All rows edit definition 2, the version-5 one, as a version-8 definition could not show a rise.
// Every edit clears compiled; a touching edit also takes the version from 5 to 8.
TEST(IdentDefnEdit, TouchingRaisesTheVersionClearingOnlyClearsCompiled) {
  struct Edit {
    const char* what;
    std::function<int(zx_session_info_*)> run;
    bool touches;
  };
  const std::vector<Edit> edits = {
      {"datatype", [](zx_session_info_* s) { return zx_identification_defn_datatype_index_set(s, 2, 0); }, true},
      {"datatype, no upcast",
       [](zx_session_info_* s) { return zx_identification_defn_datatype_index_set_no_upcast(s, 2, 0); }, false},
      {"automatic uppercasing",
       [](zx_session_info_* s) { return zx_identification_defn_automatic_uppercasing_set(s, 2, 0); }, false},
      {"a default category", [](zx_session_info_* s) { int k; return zx_aaaazn(s, 2, &k); }, true},
      {"a value", [](zx_session_info_* s) { return zx_aaaasd(s, 2, "OTHER", "", 0); }, true},
      {"fuzzy lookup", [](zx_session_info_* s) { return zx_identification_defn_fuzzy_vocab_lookup_params_set(s, 2, 1, 70); },
       true},
      {"the valid-info word", [](zx_session_info_* s) { return zx_aaaawt(s, 2, 0); }, true},
      {"the chopper", [](zx_session_info_* s) { return zx_identification_defn_chopper_name_set(s, 2, "basic.chp"); },
       true},
  };
  IdentKb kb;
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    // The fixture is read anew for each row, because a definition touched once is at version 8 and
    // would hide whether the next edit touches.
    kb.free_all();
    ASSERT_EQ(kb.read_fixture(), 0);
    ASSERT_EQ(e.run(kb.s()), 0) << kb.session().last_error_text();
    EXPECT_EQ(kb.part(2).version, e.touches ? 8u : 5u);
    EXPECT_EQ(kb.part(2).compiled, 0u);
    // A touched version 5 keeps its preprocessing regexlib as one.
    EXPECT_EQ(count_of(zx_identification_defn_preprocessing_regexlib_count_get, kb.s(), 2), 1);
  }
}

TEST(IdentDefnEdit, AFailedTouchingEditLeavesVersionAndListsAlone) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  // Without edit mode the add would be refused with -902, which is also below zero. The mode is
  // switched on so that the failure comes from the missing library.
  kb.s()->edit = 1;
  EXPECT_LT(zx_identification_defn_preprocessing_regexlib_add(s, 2, "missing.rgx"), 0);
  kb.s()->edit = 0;
  EXPECT_EQ(kb.part(2).version, 5u);
  // The move of the version-5 library from the normalization to the preprocessing list must not
  // happen for an edit that fails. These two lines look at the stored lists and not through the
  // getters, which would show the same either way.
  EXPECT_EQ(kb.ident(2).norm_regexlibs.size(), 1u);
  EXPECT_TRUE(kb.ident(2).preproc_regexlibs.empty());
  // Replacing the version-5 preprocessing regexlib works on what the getter shows.
  ASSERT_EQ(zx_identification_defn_preprocessing_regexlib_name_set_by_index(s, 2, 0, "names.rgx"), 0);
  char name[ZX_IDENT_LIBRARY_NAME_SIZE];
  EXPECT_EQ(zx_identification_defn_preprocessing_regexlib_name_get_by_index(s, 2, 0, name), 0);
  EXPECT_STREQ(name, "names.rgx");
  EXPECT_EQ(count_of(zx_identification_defn_normalization_regexlib_count_get, s, 2), 0);
}

TEST(IdentDefnEdit, ValuesDefaultsAndKnownIdentities) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  // A second default would not read back.
  EXPECT_EQ(zx_aaaasd(s, 0, "OTHER", "", 1), -7000);
  EXPECT_TRUE(
      zxtest::error_listed(s, -7000, "Identification definition 'Entity V8' has more than one default entity value."));
  EXPECT_EQ(count_of(zx_identification_defn_value_count_get, s, 0), 3);
  EXPECT_EQ(kb.part(0).version, 8u);
  EXPECT_EQ(zx_aaaasd(s, 0, "", "", 0), -7000);
  int n = 0;
  EXPECT_EQ(zx_identification_defn_value_count_get(s, 42, &n), -2001);

  // Removing the values leaves nothing naming the old list.
  ASSERT_EQ(zx_aaaasc(s, 0), 0);
  for (const known_identity& k : kb.part(0).known) EXPECT_EQ(k.value, -1);
  for (const identification_pattern& p : kb.part(0).patterns) EXPECT_EQ(p.value, -1);
  char value[ZX_IDENT_VALUE_SIZE], scheme[ZX_IDENT_LIBRARY_NAME_SIZE];
  unsigned options = 9;
  // An entry without a value is still readable: the entity comes back as an empty string and the
  // scheme name is unaffected.
  ASSERT_EQ(zx_aaaaru(s, 0, 0, scheme, &options, value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_STREQ(scheme, "known_orgs.sch");

  // New options alone load the scheme afresh; a scheme that cannot be
  // loaded appends nothing.
  const int32_t old_slot = kb.part(0).known[0].scheme;
  // The fixture's entry is caseless and this one has no options, so the scheme already loaded does
  // not fit and another slot is expected under the same name. The entity X names no value, which
  // the setter accepts.
  ASSERT_EQ(zx_identification_defn_known_identity_info_set(s, 0, 0, "known_orgs.sch", 0, "X"), 0);
  EXPECT_NE(kb.part(0).known[0].scheme, old_slot);
  EXPECT_EQ(kb.part(0).known[0].options, 0u);
  EXPECT_LT(zx_aaaasf(s, 0, "missing.sch", 0, "X"), 0);
  EXPECT_EQ(kb.part(0).known.size(), 1u);
  EXPECT_EQ(zx_aaaasf(s, 0, "", 0, "X"), -7000);

  // The host's option word chooses only what a token's may: a scheme keyed
  // by match codes (or edited, or the host's own) is not its to ask for.
  for (unsigned options : {ZX_SCHEME_MATCH_CODE, ZX_SCHEME_EDITABLE | ZX_SCHEME_HOST}) {
    // Both rounds add the caseless option, which is allowed, to options that are not. The call
    // must succeed and not refuse, with the unwanted bits dropped on the way.
    ASSERT_GE(zx_aaaasf(s, 0, "known_orgs.sch", options | ZX_SCHEME_CASELESS, "X"), 0)
        << options << ": " << kb.session().last_error_text();
    ::scheme* r = nullptr;
    ASSERT_EQ(zx::scheme_get_by_index(s, kb.part(0).known.back().scheme, &r), 0);
    // The mask takes the four bits of interest from the scheme just appended, and of these only
    // the caseless one may be set. Other flags the loader may set are left out of the comparison.
    EXPECT_EQ(r->flags & (ZX_SCHEME_MATCH_CODE | ZX_SCHEME_EDITABLE | ZX_SCHEME_HOST | ZX_SCHEME_CASELESS),
              ZX_SCHEME_CASELESS)
        << options;
  }

  // A categorization regexlib that cannot be loaded keeps the old entry.
  EXPECT_LT(zx_identification_defn_cat_regexlib_info_set(s, 0, 0, "ORG", 50, "missing.rgx"), 0);
  char category[ZX_IDENT_VALUE_SIZE], regexlib[ZX_IDENT_REGEXLIB_NAME_SIZE];
  int likelihood = 0;
  ASSERT_EQ(zx_aaaawf(s, 0, 0, category, &likelihood, regexlib), 0);
  EXPECT_STREQ(category, "NAMEWORD");
  EXPECT_STREQ(regexlib, "names.rgx");
  EXPECT_EQ(likelihood, 70);
}

TEST(IdentDefnEdit, AGrammarSwapFindsTheCategoriesByName) {
  IdentKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  // The reference stays good through the test, as a swap changes the pattern in place and no
  // pattern is added or removed.
  const identification_pattern& p = kb.part(0).patterns[0];
  const int32_t old_grammar = p.grammar;
  // addr.gmr has no PERSON: refused, nothing changed.
  EXPECT_EQ(zx_aaaazs(s, 0, 0, "addr.gmr"), -7000);
  EXPECT_TRUE(zxtest::error_listed(
      s, -7000, "Category 'PERSON' is not in grammar 'addr.gmr' (Identification Analysis definition 'Entity V8')."));
  EXPECT_EQ(p.grammar, old_grammar);
  // The refused swap must also leave the parser, since a pattern that lost it could no longer be
  // used although its definition still counts as compiled.
  EXPECT_NE(p.parser, nullptr);
  ASSERT_EQ(zx_aaaazs(s, 0, 0, "ident_copy.gmr"), 0);
  EXPECT_EQ(kb.grammar_name(p.grammar), "ident_copy.gmr");
  // Category indexes belong to one grammar, so the root is looked up again by name in the new one.
  // Keeping the old number would work here, with two equal files, but not between grammars that
  // order their categories differently.
  EXPECT_GE(p.root.index, 0);
  char grammar[ZX_IDENT_LIBRARY_NAME_SIZE];
  ASSERT_EQ(zx_aaaazr(s, 0, 0, grammar), 0);
  EXPECT_STREQ(grammar, "ident_copy.gmr");
  EXPECT_EQ(kb.part(0).compiled, 0u);
  ASSERT_EQ(identification_defn_compile(*s, kb.ident(0)), 0);
  // After the swap, compiling must fetch a parser made for the new grammar; one kept from before
  // would still carry the old grammar's slot.
  EXPECT_EQ(p.parser->grammar, p.grammar);
}

// ---- entry checks of every export ----

TEST(IdentDefnExports, SessionEditModeAndNullArguments) {
  // One export and its two calls. An empty function means that the call is left out: with_null for
  // exports that have no pointer to leave out, plain where a success is not tested here.
  struct Row {
    const char* what;
    // True for exports that refuse to work outside edit mode with -902.
    bool needs_edit;
    // The export on definition 0 with one required pointer left null (none:
    // the export takes no pointer but the session).
    std::function<int(zx_session_info_*)> with_null;
    // A complete and correct call, which gives 0, or -902 for an export that needs edit mode.
    std::function<int(zx_session_info_*)> plain;
  };
  // Scratch results shared by all rows. The lambdas hold them by reference and their contents are
  // not looked at; a row with two text results passes a second buffer of its own where both are
  // written.
  char b[ZX_IDENT_REGEXLIB_NAME_SIZE];
  int n = 0;
  unsigned u = 0;
  zx_xml_file* x = nullptr;
  using S = zx_session_info_*;
  // clang-format off
  const std::vector<Row> rows = {
      {"count", false, [&](S s) { return zx_identification_defn_count_get(s, nullptr); }, [&](S s) { return zx_identification_defn_count_get(s, &n); }},
      {"name", false, [&](S s) { return zx_identification_defn_name_get_by_index(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_name_get_by_index(s, 0, b); }},
      {"index", false, [&](S s) { return zx_identification_defn_index_get_by_name(s, nullptr, &n); }, [&](S s) { return zx_identification_defn_index_get_by_name(s, "Entity V8", &n); }},
      {"add", false, [&](S s) { return zx_aaaarx(s, nullptr, &n); }, nullptr},
      {"copy", false, [&](S s) { return zx_aaaaug(s, "Entity V8", nullptr, &n); }, nullptr},
      {"rename", false, [&](S s) { return zx_aaaaun(s, 0, nullptr); }, nullptr},
      {"comments", false, [&](S s) { return zx_identification_defn_comments_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_comments_get(s, 0, &x); }},
      {"comments set", false, [&](S s) { return zx_identification_defn_comments_set(s, 0, nullptr); }, nullptr},
      {"layouts", false, [&](S s) { return zx_identification_defn_layouts_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_layouts_get(s, 0, &x); }},
      {"layouts set", false, [&](S s) { return zx_identification_defn_layouts_set(s, 0, nullptr); }, nullptr},
      {"valid", false, [&](S s) { return zx_aaaadp(s, 0, nullptr); }, [&](S s) { return zx_aaaadp(s, 0, &n); }},
      {"valid set", false, nullptr, [&](S s) { return zx_aaaasi(s, 0, 1); }},
      {"valid info", false, [&](S s) { return zx_aaaaws(s, 0, nullptr); }, [&](S s) { return zx_aaaaws(s, 0, &u); }},
      {"valid info set", false, nullptr, [&](S s) { return zx_aaaawt(s, 0, 0); }},
      {"editable", false, [&](S s) { return zx_aaaaro(s, 0, nullptr); }, [&](S s) { return zx_aaaaro(s, 0, &n); }},
      {"datatype", false, [&](S s) { return zx_identification_defn_datatype_index_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_datatype_index_get(s, 0, &n); }},
      {"datatype set", false, nullptr, [&](S s) { return zx_identification_defn_datatype_index_set(s, 0, 0); }},
      {"datatype set no upcast", false, nullptr, [&](S s) { return zx_identification_defn_datatype_index_set_no_upcast(s, 0, 0); }},
      {"uppercasing", false, [&](S s) { return zx_identification_defn_automatic_uppercasing_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_automatic_uppercasing_get(s, 0, &n); }},
      {"uppercasing set", false, nullptr, [&](S s) { return zx_identification_defn_automatic_uppercasing_set(s, 0, 1); }},
      {"chopper", false, [&](S s) { return zx_identification_defn_chopper_name_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_chopper_name_get(s, 0, b); }},
      {"chopper set", false, [&](S s) { return zx_identification_defn_chopper_name_set(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_chopper_name_set(s, 0, ""); }},
      {"norm count", false, [&](S s) { return zx_identification_defn_normalization_regexlib_count_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_normalization_regexlib_count_get(s, 0, &n); }},
      {"norm name", false, [&](S s) { return zx_identification_defn_normalization_regexlib_name_get_by_index(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_normalization_regexlib_name_get_by_index(s, 0, 0, b); }},
      {"norm name set", false, [&](S s) { return zx_identification_defn_normalization_regexlib_name_set_by_index(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_normalization_regexlib_name_set_by_index(s, 0, 0, "morph_norm.rgx"); }},
      {"norm add", true, [&](S s) { return zx_identification_defn_normalization_regexlib_add(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_normalization_regexlib_add(s, 0, "names.rgx"); }},
      {"norm delete all", true, nullptr, [&](S s) { return zx_identification_defn_normalization_regexlib_delete_all(s, 0); }},
      {"norm first", false, [&](S s) { return zx_aaaarp(s, 0, nullptr); }, [&](S s) { return zx_aaaarp(s, 0, b); }},
      {"norm only", false, [&](S s) { return zx_aaaasa(s, 0, nullptr); }, [&](S s) { return zx_aaaasa(s, 0, "names.rgx"); }},
      {"pre count", false, [&](S s) { return zx_identification_defn_preprocessing_regexlib_count_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_preprocessing_regexlib_count_get(s, 0, &n); }},
      {"pre name", false, [&](S s) { return zx_identification_defn_preprocessing_regexlib_name_get_by_index(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_preprocessing_regexlib_name_get_by_index(s, 0, 0, b); }},
      {"pre name set", false, [&](S s) { return zx_identification_defn_preprocessing_regexlib_name_set_by_index(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_preprocessing_regexlib_name_set_by_index(s, 0, 0, "shape.rgx"); }},
      {"pre add", true, [&](S s) { return zx_identification_defn_preprocessing_regexlib_add(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_preprocessing_regexlib_add(s, 0, "names.rgx"); }},
      {"pre delete all", true, nullptr, [&](S s) { return zx_identification_defn_preprocessing_regexlib_delete_all(s, 0); }},
      {"vocab count", false, [&](S s) { return zx_identification_defn_vocabulary_count_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_vocabulary_count_get(s, 0, &n); }},
      {"vocab info", false, [&](S s) { return zx_identification_defn_vocabulary_info_get_by_index(s, 0, 0, b, nullptr); }, [&](S s) { return zx_identification_defn_vocabulary_info_get_by_index(s, 0, 0, b, &n); }},
      {"vocab info set", false, [&](S s) { return zx_identification_defn_vocabulary_info_set_by_index(s, 0, 0, nullptr, 0); }, [&](S s) { return zx_identification_defn_vocabulary_info_set_by_index(s, 0, 0, "ident.vcb", 1); }},
      {"vocab add", true, [&](S s) { return zx_identification_defn_vocabulary_add(s, 0, nullptr, 0); }, [&](S s) { return zx_identification_defn_vocabulary_add(s, 0, "ident.vcb", 0); }},
      {"vocab delete all", true, nullptr, [&](S s) { return zx_identification_defn_vocabulary_delete_all(s, 0); }},
      {"vocab single", false, [&](S s) { return zx_aaaarq(s, 0, nullptr); }, [&](S s) { return zx_aaaarq(s, 0, b); }},
      {"vocab single set", false, [&](S s) { return zx_aaaasb(s, 0, nullptr); }, [&](S s) { return zx_aaaasb(s, 0, "ident.vcb"); }},
      {"default count", false, [&](S s) { return zx_aaaazx(s, 0, nullptr); }, [&](S s) { return zx_aaaazx(s, 0, &n); }},
      {"default add", false, [&](S s) { return zx_aaaazn(s, 0, nullptr); }, [&](S s) { return zx_aaaazn(s, 0, &n); }},
      {"default info", false, [&](S s) { return zx_aaaazp(s, 0, 0, nullptr, &n); }, nullptr},
      {"default info set", false, [&](S s) { return zx_aaaazq(s, 0, 0, nullptr, 50); }, nullptr},
      {"default clear", false, nullptr, [&](S s) { return zx_aaaazm(s, 0); }},
      {"version", false, [&](S s) { return zx_identification_defn_version_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_version_get(s, 0, &u); }},
      {"touch", true, nullptr, [&](S s) { return zx_identification_defn_touch(s, 0); }},
      {"write", true, [&](S s) { return zx_identification_defn_write(s, nullptr, 0); }, nullptr},
      {"value count", false, [&](S s) { return zx_identification_defn_value_count_get(s, 0, nullptr); }, [&](S s) { return zx_identification_defn_value_count_get(s, 0, &n); }},
      {"value info", false, [&](S s) { return zx_identification_defn_value_info_get(s, 0, 0, b, nullptr, &n); }, [&](S s) { char d[ZX_IDENT_DESCRIPTION_SIZE]; return zx_identification_defn_value_info_get(s, 0, 0, b, d, &n); }},
      {"value add", false, [&](S s) { return zx_aaaasd(s, 0, nullptr, "", 0); }, [&](S s) { return zx_aaaasd(s, 0, "MORE", "", 0); }},
      {"values clear", false, nullptr, [&](S s) { return zx_aaaasc(s, 0); }},
      {"known count", false, [&](S s) { return zx_aaaart(s, 0, nullptr); }, [&](S s) { return zx_aaaart(s, 0, &n); }},
      {"known info", false, [&](S s) { return zx_aaaaru(s, 0, 0, b, nullptr, b); }, nullptr},
      {"known add", false, [&](S s) { return zx_aaaasf(s, 0, nullptr, 0, "X"); }, nullptr},
      {"known set", false, [&](S s) { return zx_identification_defn_known_identity_info_set(s, 0, 0, "known_orgs.sch", 0, nullptr); }, nullptr},
      {"known clear", false, nullptr, [&](S s) { return zx_aaaase(s, 0); }},
      {"pattern count", false, [&](S s) { return zx_aaaazu(s, 0, nullptr); }, [&](S s) { return zx_aaaazu(s, 0, &n); }},
      {"pattern info", false, [&](S s) { return zx_aaaazv(s, 0, 0, b, b, &u, b, &n, nullptr); }, nullptr},
      {"pattern grammar", false, [&](S s) { return zx_aaaazr(s, 0, 0, nullptr); }, [&](S s) { return zx_aaaazr(s, 0, 0, b); }},
      {"pattern add", false, [&](S s) { return zx_aaaazt(s, 0, "ident.gmr", nullptr, "ORG", 0, "X", 1, 0); }, [&](S s) { return zx_aaaazt(s, 0, "ident.gmr", "ORG", "ORG", 0, "X", 1, 0); }},
      {"pattern set", false, [&](S s) { return zx_identification_defn_pattern_info_set(s, 0, 0, "ident.gmr", "ORG", "ORG", 0, nullptr, 1, 0); }, nullptr},
      {"pattern swap", false, [&](S s) { return zx_aaaazs(s, 0, 0, nullptr); }, [&](S s) { return zx_aaaazs(s, 0, 0, "ident_copy.gmr"); }},
      {"patterns clear", false, nullptr, [&](S s) { return zx_aaaazw(s, 0); }},
      {"override", false, [&](S s) { return zx_identification_defn_opt_params_override_get(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_opt_params_override_get(s, 0, 0, &n); }},
      {"limit", false, [&](S s) { return zx_identification_defn_opt_params_resource_limit_get(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_opt_params_resource_limit_get(s, 0, 0, &n); }},
      {"levels", false, [&](S s) { return zx_identification_defn_opt_params_scoring_levels_get(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_opt_params_scoring_levels_get(s, 0, 0, &n); }},
      {"length", false, [&](S s) { return zx_identification_defn_opt_params_input_length_get(s, 0, 0, nullptr); }, [&](S s) { return zx_identification_defn_opt_params_input_length_get(s, 0, 0, &n); }},
      {"override set", false, nullptr, [&](S s) { return zx_identification_defn_opt_params_override_set(s, 0, 0, 1); }},
      {"limit set", false, nullptr, [&](S s) { return zx_identification_defn_opt_params_resource_limit_set(s, 0, 0, 7000); }},
      {"levels set", false, nullptr, [&](S s) { return zx_identification_defn_opt_params_scoring_levels_set(s, 0, 0, 6); }},
      {"length set", false, nullptr, [&](S s) { return zx_identification_defn_opt_params_input_length_set(s, 0, 0, 2); }},
      {"fuzzy", false, [&](S s) { return zx_identification_defn_fuzzy_vocab_lookup_params_get(s, 0, nullptr, &n); }, [&](S s) { return zx_identification_defn_fuzzy_vocab_lookup_params_get(s, 0, &u, &n); }},
      {"fuzzy set", false, nullptr, [&](S s) { return zx_identification_defn_fuzzy_vocab_lookup_params_set(s, 0, 1, 90); }},
      {"cat count", false, [&](S s) { return zx_aaaawe(s, 0, nullptr); }, [&](S s) { return zx_aaaawe(s, 0, &n); }},
      {"cat info", false, [&](S s) { return zx_aaaawf(s, 0, 0, b, nullptr, b); }, [&](S s) { char c[ZX_IDENT_VALUE_SIZE]; return zx_aaaawf(s, 0, 0, c, &n, b); }},
      {"cat set", false, [&](S s) { return zx_identification_defn_cat_regexlib_info_set(s, 0, 0, nullptr, 50, "names.rgx"); }, nullptr},
      {"cat add", false, [&](S s) { return zx_aaaawh(s, 0, "ORG", 50, nullptr); }, [&](S s) { return zx_aaaawh(s, 0, "ORG", 50, "names.rgx"); }},
      {"cat clear", false, nullptr, [&](S s) { return zx_aaaawg(s, 0); }},
  };
  // clang-format on
  IdentKb kb;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kb.free_all();
    // Many rows change or empty parts of definition 0, so each needs the full fixture again.
    ASSERT_EQ(kb.read_fixture(), 0);
    if (row.with_null) {
      // Both the session and the required pointer are null here, and -101 is expected: the session
      // is checked first.
      EXPECT_EQ(row.with_null(nullptr), -101);
      // The edit-mode check would answer -902 before the pointer is looked at, so exports that
      // need the mode get it here. The others run without it, which shows at the same time that
      // they do not need it.
      kb.s()->edit = row.needs_edit ? 1 : 0;
      EXPECT_EQ(row.with_null(kb.s()), -7000);
    }
    if (row.plain) {
      // The mode is switched off again, as the call before may have left it on, and an export that
      // needs it must now answer -902. The null session still comes first with -101.
      kb.s()->edit = 0;
      EXPECT_EQ(row.plain(nullptr), -101);
      EXPECT_EQ(row.plain(kb.s()), row.needs_edit ? -902 : 0) << kb.session().last_error_text();
    }
  }
  // These two take no pointer besides the session, and here they are checked for a null session
  // alone. A successful unload through the first is part of the library-use test.
  EXPECT_EQ(zx_aaaauj(nullptr, 0), -101);
  EXPECT_EQ(zx_aaaazo(nullptr, 0, 0), -101);
}

}  // namespace
