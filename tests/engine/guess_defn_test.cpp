// Locale-guess definitions: both file forms read and written through both
// writers, the old form's conversion, the library uses the part holds,
// compiling, the editing exports with their version and compiled rules, the
// entry checks, and three fixture locales loaded, written and copied from.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/defn/optp.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/run/guess/guess_defn.h"
#include "engine/run/parse/pars.h"
#include "support/kb_fixture.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Fixture paths are built as this string, a slash and a relative name, for example KB +
// "/guess/guess.loc.xml", so the value needs no trailing slash.
const std::string KB(TARVEX_TEST_KB);

// The name and value go into the XML as they are, with no escaping, so a caller must not pass text
// holding & or <. The same holds for the cells given to table().
std::string prop(const std::string& name, const std::string& value) {
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// An embedded table of that type with text columns (a leading '#' marks an
// integer column), included under name (the type when empty).
std::string table(const std::string& type, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows, const std::string& name = "") {
  // The include name and the file type can differ: patterns() passes the type "Guess Pattern" with
  // the name "Patterns". Tests later tell the two apart with include_named() and table_typed().
  // The data length is taken from the rows, so it cannot drift from the records written below.
  std::string out = "<include name=\"" + (name.empty() ? type : name) + "\"><file type=\"" + type +
                    "\" version=\"7.0\"><data length=\"" + std::to_string(rows.size()) + "\">";
  std::vector<std::string> names;
  // Without columns there is no layout element, and names stays empty. The record loop takes that
  // as the sign to write plain values instead of named fields.
  if (!columns.empty()) {
    out += "<layout width=\"" + std::to_string(columns.size()) + "\">";
    for (const std::string& c : columns) {
      // The '#' is cut off before the name is stored, so "#Resource Limit" becomes an int column
      // called "Resource Limit", and the fields below refer to it by that shorter name.
      const bool number = c[0] == '#';
      names.push_back(number ? c.substr(1) : c);
      out += std::string("<column type=\"") + (number ? "int" : "string") + "\">" + names.back() + "</column>";
    }
    out += "</layout>";
  }
  for (const auto& row : rows) {
    out += "<record key=\"\">";
    // In the layout-free form just the first cell counts, so a row must have at least one:
    // {"none.rgx"} becomes a record with the single value none.rgx.
    if (names.empty()) out += "<value>" + row[0] + "</value>";
    // Cells pair with columns by position. A row shorter than the column list simply leaves its
    // last fields out, and surplus cells are dropped.
    for (size_t i = 0; i < names.size() && i < row.size(); ++i)
      out += "<field column=\"" + names[i] + "\">" + row[i] + "</field>";
    out += "</record>";
  }
  return out + "</data></file></include>";
}

// Rows are matched to this list by position, so its order is the order in which the cells of each
// pattern row must be written. The last four entries are the ones patterns() fills in itself.
const std::vector<std::string> PATTERN_COLUMNS = {"Category",   "Sought Category",    "Grammar",
                                                  "Mode",       "Likelihood",         "Stop Flag",
                                                  "Opt Param Override", "#Levels To Score", "#Resource Limit",
                                                  "Input Length"};

// Rows of the six pattern values; the optimisation columns are added unset.
std::string patterns(std::vector<std::vector<std::string>> rows,
                     const std::vector<std::string>& columns = PATTERN_COLUMNS) {
  // The rows come in by value, so the caller's data is not changed. With the ten standard columns,
  // six given cells plus these four make ten. A case that passes its own columns, such as the five
  // without Mode, has to supply complete rows. The test is on the number of columns, not their
  // names, so a custom list must not have ten.
  for (auto& row : rows)
    if (columns.size() == PATTERN_COLUMNS.size()) row.insert(row.end(), {"No", "0", "0", ""});
  return table("Guess Pattern", columns, rows, "Patterns");
}

// Building this reads PATTERN_COLUMNS through the default argument of patterns(). Both are
// namespace-scope constants initialised in the order they stand here, so this one has to stay
// below the column list.
const std::string ONE_PATTERN = patterns({{"ADDR", "STREET", "addr.gmr", "Element", "Medium", "No"}});
// The datatype is given by a property of its own, so cases built on this do not depend on the
// default that is otherwise taken from the definition's name. DefaultDatatypeByExactName leaves
// the property out for that reason.
const std::string BASE = prop("Name", "G") + prop("Datatype", "Name");

// The include is named "Guessorithm" for either form. It is the type of the embedded file that
// selects the form: "Guessorithm" reads as version 0 and "Guessorithm V8" as version 8.
std::string locale_file(const std::string& type, const std::string& body) {
  return "<file type=\"Locale\" version=\"7.0\"><include name=\"Guessorithm\"><file type=\"" + type +
         "\" version=\"7.0\">" + body + "</file></include></file>";
}

// The settings fixture with the identification grammar and vocabulary and a
// language-guess definition "English".
class GuessKb : public SettingsKb {
 public:
  // The order of the two language-guess definitions matters: French gets index 0 and English index
  // 1. Tests compare lang_defn with 1 and use 0 as another valid index, so a further definition
  // should go after these two.
  GuessKb() {
    put_enciphered("ident.gmr", "ident/ident.gmr.xml");
    EXPECT_EQ(zx_aaaaof(s(), 0, (KB + "/ident/ident.vcb.xml").c_str(), "ident.vcb"), 0) << session().last_error_text();
    add_defn(DK_LANG, "French");
    add_defn(DK_LANG, "English");
  }

  // A container that does not parse gives -1, which none of the expected statuses uses, so a slip
  // in the test's own XML shows up as a mismatch. The container is released on return; afterwards
  // the tests look at the definition table alone.
  int read(const std::string& locale_text) {
    xml_ptr loc(zxtest::parse_container(s(), locale_text));
    return loc ? defn_read_all(s(), zxtest::ENUSA, DK_GUESS, loc.get()) : -1;
  }
  // Fills the table with two definitions that the tests address by index: 0 is the version 8 one,
  // named Address, and 1 is the old form. The raw pointer gets an owner once the read has
  // succeeded; a failing read returns its status first.
  int read_fixture() {
    zx_xml_file* raw = nullptr;
    int rc = zx_xml_read(s(), (KB + "/guess/guess.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw);
    if (rc) return rc;
    xml_ptr loc(raw);
    return defn_read_all(s(), zxtest::ENUSA, DK_GUESS, loc.get());
  }
  defn_record& guess(int32_t i) { return defn(DK_GUESS, i); }
  guess_defn_part& part(int32_t i) { return *guess_part(guess(i)); }
  size_t count() { return locale_defs_of(locale()).tables[DK_GUESS].count(); }

  // A locale container holding definition i as the locale writer writes it.
  xml_ptr write(int32_t i) {
    // The new container holds nothing but this one definition, which is why round_trip() can take
    // it as includes[0].
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    EXPECT_EQ(locale_defn_write(*s(), *loc, guess(i)), 0) << session().last_error_text();
    return loc;
  }
  xml_ptr write_export(int32_t i) {
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    // The export refuses to run outside edit mode with -902, so the mode is switched on just for
    // the call. The caller's mode is put back afterwards, so that a test running outside an edit
    // session stays there.
    const uint32_t edit = s()->edit;
    s()->edit = 1;
    EXPECT_EQ(zx_guess_defn_write(s(), loc.get(), i), 0) << session().last_error_text();
    s()->edit = edit;
    return loc;
  }
  // Definition i written by the locale writer and read back as the last one.
  guess_defn_part& round_trip(int32_t i) {
    // The written definition is renamed before it is read, for example from "Address" to "Address
    // back", so that original and copy stand in the table under different names. Reading appends,
    // hence the last index is the copy. Each call leaves the table one definition longer.
    xml_ptr loc = write(i);
    zx_xml_file* c = loc->includes[0].file;
    EXPECT_EQ(xml_property_set(s(), *c, "Name", (guess(i).name + " back").c_str()), 0);
    EXPECT_EQ(defn_read_all(s(), zxtest::ENUSA, DK_GUESS, loc.get()), 0) << session().last_error_text();
    return part(static_cast<int32_t>(count() - 1));
  }
  // Frees the guess table alone. Comparing held() with a figure taken before the first read then
  // shows whether the definitions gave back what they had taken.
  void free_all() { defn_table_free(*s(), locale_defs_of(locale()).tables[DK_GUESS]); }

  // Loaded libraries and cached parsers: what definitions hold.
  int held() {
    // The result is one total: cached parsers plus the use counts of loaded grammars, regexlibs
    // and vocabularies. Equal totals before and after a step mean that as many uses were returned
    // as taken. Which library is held has to be checked separately with name_of().
    int n = parser_cache_count(s()->zem->parsers);
    auto count_in = [&](const auto& t) {
      // The library tables are walked by slot, and a slot can be out of use; such slots are
      // skipped so that they add nothing to the total.
      for (int32_t i = 0; i < t.size(); ++i)
        if (t.at(i)->in_use()) n += t.at(i)->uses;
    };
    count_in(s()->zem->grammars);
    count_in(s()->zem->regexlibs);
    count_in(s()->zem->vocabularies);
    return n;
  }
  std::string name_of(lib_kind kind, int32_t slot) { return library_name(*s(), kind, slot); }

 private:
  // Stores the library in the fixture folder under the plain name that definitions use, such as
  // "ident.gmr". ASSERT_EQ leaves this helper but not the test, so a fixture that cannot be read
  // is reported here and the write below is not attempted with a null container.
  void put_enciphered(const std::string& name, const std::string& fixture) {
    zx_xml_file* f = nullptr;
    ASSERT_EQ(zx_xml_read(s(), (KB + "/" + fixture).c_str(), ZX_XML_NAME_AS_IS, &f), 0);
    EXPECT_EQ(zx_aaaaxd(s(), 0, (folder() + "/" + name).c_str(), ZX_XML_ENCIPHERED, f), 0);
    zx_aaaaxj(s(), f);
  }
};

// Searches by the name given to the include and returns the first match, or null when there is
// none. The file still belongs to its container, so the xml_ptr it came from must outlive the
// result.
const zx_xml_file* include_named(const zx_xml_file& f, const char* name) {
  for (int i = 0; i < f.include_count; ++i)
    if (!std::strcmp(f.includes[i].name, name)) return f.includes[i].file;
  return nullptr;
}

// Searches by the type of the embedded file, whatever the include is called. Includes without a
// file are passed over. As with include_named(), the result lives as long as the container.
const zx_xml_file* table_typed(const zx_xml_file& f, const char* type) {
  for (int i = 0; i < f.include_count; ++i)
    if (f.includes[i].file && !std::strcmp(f.includes[i].file->type, type)) return f.includes[i].file;
  return nullptr;
}

// ---- reading ----

TEST(GuessDefnFile, TheFixtureReadsBothForms) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  ASSERT_EQ(kb.count(), 2u);

  // Definition 0 is the version 8 one. The values expected here come from guess.loc.xml, so a
  // change to that fixture has to be followed here and in the round-trip test.
  const guess_defn_part& v8 = kb.part(0);
  EXPECT_EQ(v8.version, 8u);
  EXPECT_EQ(v8.word_analysis, 1u);
  EXPECT_EQ(v8.force_choice, 0u);
  // Index 1 is English, because the GuessKb constructor adds French first.
  EXPECT_EQ(v8.lang_defn, 1);
  EXPECT_EQ(v8.fuzzy.enabled, 1u);
  EXPECT_EQ(v8.fuzzy.threshold, 85);
  ASSERT_EQ(v8.known.size(), 2u);
  EXPECT_EQ(kb.name_of(lib_kind::regexlib, v8.known[0].regexlib), "names.rgx");
  EXPECT_EQ(v8.known[0].likelihood, 1u);
  EXPECT_EQ(v8.known[1].likelihood, 5u);
  ASSERT_EQ(v8.cat_regexlibs.size(), 1u);
  ASSERT_EQ(v8.patterns.size(), 2u);
  const guess_pattern& first = v8.patterns[0];
  EXPECT_EQ(kb.name_of(lib_kind::grammar, first.grammar), "addr.gmr");
  EXPECT_EQ(first.sought.name, "STREET");
  // A category is held as name and index. The index is checked just for being resolved, so that
  // the test does not depend on how the grammar numbers its categories; -1 would mean unresolved.
  EXPECT_GE(first.sought.index, 0);
  EXPECT_EQ(first.mode, GUESS_MODE_PHRASE);
  EXPECT_EQ(first.likelihood, 1u);
  EXPECT_EQ(first.stop, 1u);
  EXPECT_EQ(first.opt.override_flag, 1);
  EXPECT_EQ(first.opt.levels, 7);
  EXPECT_EQ(v8.patterns[1].likelihood, 6u);
  EXPECT_EQ(kb.name_of(lib_kind::grammar, v8.patterns[1].grammar), "ident.gmr");
  // Reading compiles as well: both patterns have their parser before any test asks for a compile,
  // and the definition is marked compiled and valid.
  for (const guess_pattern& p : v8.patterns) EXPECT_NE(p.parser, nullptr);
  EXPECT_EQ(v8.compiled, 1u);
  EXPECT_EQ(kb.guess(0).valid, 1u);

  // The old form: its pattern table is not read; its known-word
  // vocabularies join the parse vocabularies, the one already there once.
  const guess_defn_part& old = kb.part(1);
  const defn_record& r = kb.guess(1);
  EXPECT_EQ(old.version, 0u);
  EXPECT_EQ(r.valid, 1u);
  // There are two known-word vocabularies, and one of them, small.vcb, is already a parse
  // vocabulary. Merging gives two parse vocabularies rather than three: small.vcb keeps its first
  // place and ident.vcb is appended with its stop flag at 0.
  ASSERT_EQ(old.known_vocabs.size(), 2u);
  ASSERT_EQ(r.vocabs.size(), 2u);
  EXPECT_EQ(kb.name_of(lib_kind::vocabulary, r.vocabs[0].index), "small.vcb");
  EXPECT_EQ(kb.name_of(lib_kind::vocabulary, r.vocabs[1].index), "ident.vcb");
  EXPECT_EQ(r.vocabs[1].stop, 0u);
  // The old form ends up with one default pattern that has no grammar: mode Element, likelihood
  // Medium and no stop. A grammar of -1 does not keep the definition from counting as compiled
  // further down.
  ASSERT_EQ(old.patterns.size(), 1u);
  EXPECT_EQ(old.patterns[0].grammar, -1);
  EXPECT_EQ(old.patterns[0].root.name, "");
  EXPECT_EQ(old.patterns[0].mode, GUESS_MODE_ELEMENT);
  EXPECT_EQ(old.patterns[0].likelihood, GUESS_PATTERN_MEDIUM);
  EXPECT_EQ(old.patterns[0].stop, 0u);
  EXPECT_EQ(old.word_analysis, 1u);
  EXPECT_EQ(old.force_choice, 1u);
  ASSERT_EQ(old.known.size(), 1u);
  // The old form lists its known-pattern regexlibs as bare names, with no likelihood beside them,
  // so the entry gets the Medium value.
  EXPECT_EQ(old.known[0].likelihood, GUESS_KNOWN_MEDIUM);
  ASSERT_EQ(r.norm_regexlibs.size(), 1u);
  EXPECT_EQ(kb.name_of(lib_kind::regexlib, r.norm_regexlibs[0]), "morph_norm.rgx");
  EXPECT_EQ(old.compiled, 1u);
}

// One definition text and what reading it must give. The checker runs last, on a fixture whose
// table holds that definition at index 0; a null one means that status and message say enough.
struct ReadCase {
  const char* what;
  std::string type;
  std::string body;
  int status;
  int message;       // its number (0: none looked for)
  const char* text;  // in that message's text
  std::function<void(GuessKb&)> check;
};

TEST(GuessDefnFile, FormsAndBrokenContent) {
  // A definition that fails to read is still added to the table, with its valid flag at 0, and the
  // read returns 520. Bad cells in a table are looked for as message 1351, a bad flag property or
  // a missing column as 200, a category absent from its grammar as 177, and libraries that do not
  // load as 106, 108 or 190.
  const std::vector<ReadCase> cases = {
      {"vertical types read as version 8", "Guessorithm V8 -- Vertical", BASE + ONE_PATTERN, 0, 0, nullptr,
       [](GuessKb& kb) { EXPECT_EQ(kb.part(0).version, 8u); }},
      {"an unknown type name", "Guessorithm V9", BASE + ONE_PATTERN, 520, 0, nullptr,
       [](GuessKb& kb) { EXPECT_EQ(kb.guess(0).valid, 0u); }},
      {"a missing Enable Word Analysis reads as Yes", "Guessorithm V8", BASE + ONE_PATTERN, 0, 0, nullptr,
       [](GuessKb& kb) { EXPECT_EQ(kb.part(0).word_analysis, 1u); }},
      {"Enable Word Analysis Y is accepted", "Guessorithm V8",
       BASE + prop("Enable Word Analysis", "Y") + ONE_PATTERN, 0, 0, nullptr,
       [](GuessKb& kb) { EXPECT_EQ(kb.part(0).word_analysis, 1u); }},
      {"a flag that is no Yes or No", "Guessorithm V8", BASE + prop("Force Guess Choice", "Maybe") + ONE_PATTERN,
       520, 200, "Force Guess Choice", nullptr},
      {"Stop Flag Y is refused", "Guessorithm V8",
       BASE + patterns({{"ADDR", "STREET", "addr.gmr", "Element", "Medium", "Y"}}), 520, 1351, "Stop Flag",
       [](GuessKb& kb) { EXPECT_EQ(kb.guess(0).valid, 0u); }},
      {"a bad mode", "Guessorithm V8", BASE + patterns({{"ADDR", "STREET", "addr.gmr", "Sideways", "Medium", "No"}}),
       520, 1351, "Mode", nullptr},
      {"a bad pattern likelihood", "Guessorithm V8",
       BASE + patterns({{"ADDR", "STREET", "addr.gmr", "Element", "Sometimes", "No"}}), 520, 1351, "Likelihood",
       nullptr},
      {"a missing pattern column", "Guessorithm V8",
       BASE + patterns({{"ADDR", "STREET", "addr.gmr", "Medium", "No"}},
                       {"Category", "Sought Category", "Grammar", "Likelihood", "Stop Flag"}),
       520, 200, "Mode", nullptr},
      {"a category the grammar lacks", "Guessorithm V8",
       BASE + patterns({{"ADDR", "PERSON", "addr.gmr", "Element", "Medium", "No"}}), 520, 177, "PERSON", nullptr},
      {"an empty grammar keeps the category name without an index", "Guessorithm V8",
       BASE + patterns({{"ADDR", "STREET", "", "Element", "Medium", "No"}}), 0, 0, nullptr,
       [](GuessKb& kb) {
         // Without a grammar there is nothing to look the category up in. The name is kept, the
         // index stays at -1 and the read still succeeds.
         const guess_pattern& p = kb.part(0).patterns[0];
         EXPECT_EQ(p.grammar, -1);
         EXPECT_EQ(p.root.name, "ADDR");
         EXPECT_EQ(p.root.index, -1);
       }},
      {"a language-guess definition that is not there", "Guessorithm V8",
       BASE + prop("Language Guess Definition", "Klingon") + ONE_PATTERN, 520, 0, nullptr,
       [](GuessKb& kb) {
         // A name that cannot be resolved leaves the index at -1, the same value as having no
         // language-guess definition. The listed error is therefore what tells the two apart.
         EXPECT_EQ(kb.part(0).lang_defn, -1);
         bool listed = false;
         // Other errors can be listed along with this one, so the full text is searched for
         // through the whole list instead of being compared with the last error.
         for (const auto& e : zxtest::listed_errors(kb.s()))
           listed = listed || e.second == "Key \"Language Guess Definition\" of the Locale Guess definition 'G' names 'Klingon', which is no "
             "language-guess definition of the locale.";
         EXPECT_TRUE(listed) << kb.session().last_error_text();
       }},
      {"a bad known-pattern likelihood", "Guessorithm V8",
       BASE + table("Known Pattern Regexlibs", {"Regexlib", "Likelihood"}, {{"names.rgx", "Always"}}), 520, 1351,
       "Likelihood", nullptr},
      {"a grammar that cannot be loaded", "Guessorithm V8",
       BASE + patterns({{"ADDR", "STREET", "none.gmr", "Element", "Medium", "No"}}), 520, 190,
       "Unable to load grammar 'none.gmr'", [](GuessKb& kb) { EXPECT_EQ(kb.part(0).patterns[0].grammar, -1); }},
      {"an old-form known-pattern regexlib that cannot be loaded", "Guessorithm",
       BASE + table("Guess Regexlib", {}, {{"none.rgx"}, {"names.rgx"}}), 520, 108,
       "known-pattern regexlib 'none.rgx'", [](GuessKb& kb) { EXPECT_EQ(kb.part(0).known.size(), 1u); }},
      {"a known-word vocabulary that cannot be loaded", "Guessorithm",
       BASE + table("Guess Vocab", {}, {{"none.vcb"}}), 520, 106, "known-word vocabulary 'none.vcb'",
       [](GuessKb& kb) {
         // A vocabulary that fails to load keeps its place in the list as -1 and is not merged
         // into the parse vocabularies. This differs from the regexlib case above, where the
         // failed entry is dropped and one of the two rows remains.
         ASSERT_EQ(kb.part(0).known_vocabs.size(), 1u);
         EXPECT_EQ(kb.part(0).known_vocabs[0], -1);
         EXPECT_TRUE(kb.guess(0).vocabs.empty());
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own fixture, so errors listed by one case cannot satisfy the search of
    // the next, and the definition is at index 0 every time.
    GuessKb kb;
    EXPECT_EQ(kb.read(locale_file(c.type, c.body)), c.status) << kb.session().last_error_text();
    // This has to hold for the failing cases too, since the checkers use index 0 without looking
    // at the table's size.
    ASSERT_EQ(kb.count(), 1u);
    if (c.message) {
      // Bad content is listed as -320, a library that cannot be loaded with
      // its loader's code.
      const bool content = c.message == 177 || c.message == 200 || c.message == 1351;
      bool found = false;
      for (const auto& [code, text] : zxtest::listed_errors(kb.s()))
        found = found || ((content ? code == -320 : code < 0) && text.find(c.text) != std::string::npos);
      EXPECT_TRUE(found) << kb.session().last_error_text();
    }
    if (c.check) c.check(kb);
  }
}

TEST(GuessDefnFile, DefaultDatatypeByExactName) {
  // The index tells which datatype was found: Name is the fixture's own at 0, the one added below
  // comes next at 1, and -1 means none. "Postal Code" finds the added datatype although that has a
  // longer name, while "postal code" does not, because case counts.
  for (const auto& [name, datatype] : std::vector<std::pair<std::string, int>>{
           {"Postal Code", 1}, {"postal code", -1}, {"Name", 0}, {"Country", -1}}) {
    SCOPED_TRACE(name);
    GuessKb kb;
    kb.add_datatype("City - State/Province - Postal Code", {"City", "State", "Postal Code"});
    // The text has no Datatype property, so the name alone decides. The status of the read is left
    // unchecked; what matters is the index the definition ends up with.
    kb.read(locale_file("Guessorithm V8", prop("Name", name) + ONE_PATTERN));
    ASSERT_EQ(kb.count(), 1u);
    EXPECT_EQ(kb.guess(0).datatype, datatype);
  }
  char out[321];
  zx_session_info_* none = nullptr;
  (void)none;
  GuessKb kb;
  // The status is 0 for all three names, so the answer lies in the text written to out. It need
  // not be the name asked about: "Locale Code" gives "Text".
  EXPECT_EQ(guess_defn_datatype_default(*kb.s(), "E-mail", out), 0);
  EXPECT_STREQ(out, "E-mail");
  EXPECT_EQ(guess_defn_datatype_default(*kb.s(), "Locale Code", out), 0);
  EXPECT_STREQ(out, "Text");
  EXPECT_EQ(guess_defn_datatype_default(*kb.s(), "E-Mail", out), 0);
  EXPECT_STREQ(out, "");
}

// ---- writing ----

TEST(GuessDefnFile, WrittenFormsReadBack) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();

  // Both writers name the same type.
  for (int i : {0, 1}) {
    // The locale writer and the export must agree on the form for both definitions. The files
    // compared are owned by a and b, which therefore have to stay alive for the whole loop body.
    xml_ptr a = kb.write(i), b = kb.write_export(i);
    const zx_xml_file* fa = include_named(*a, "Guessorithm");
    const zx_xml_file* fb = include_named(*b, "Guessorithm");
    ASSERT_TRUE(fa && fb);
    EXPECT_STREQ(fa->type, i == 0 ? "Guessorithm V8" : "Guessorithm");
    EXPECT_STREQ(fb->type, fa->type);
  }

  // The old form keeps its old tables and writes its pattern table, which
  // reading does not take: one default pattern again.
  {
    xml_ptr loc = kb.write(1);
    const zx_xml_file* c = include_named(*loc, "Guessorithm");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(table_typed(*c, "Guess Vocab"), nullptr);
    // Both known-word vocabularies go back into the old table, including small.vcb, which is also
    // a parse vocabulary. Reading merges them again, and the duplicate is dropped again.
    EXPECT_EQ(table_typed(*c, "Guess Vocab")->record_count, 2);
    ASSERT_NE(table_typed(*c, "Guess Regexlib"), nullptr);
    EXPECT_NE(include_named(*c, "Patterns"), nullptr);
    EXPECT_EQ(table_typed(*c, "Known Pattern Regexlibs"), nullptr);
    EXPECT_STREQ(xml_property_get(s, *c, "Normalization Regexlib"), "morph_norm.rgx");
    // This adds a third definition to the table, so indices 0 and 1 still mean the two from the
    // fixture in the steps below.
    const guess_defn_part& back = kb.round_trip(1);
    EXPECT_EQ(back.version, 0u);
    EXPECT_EQ(back.patterns.size(), 1u);
    EXPECT_EQ(back.known_vocabs.size(), 2u);
    EXPECT_EQ(back.known.size(), 1u);
  }

  // An edited old definition is written in the new form.
  s->edit = 1;
  // Changing word analysis turns the definition from version 0 into version 8, and the writers
  // choose the type by version. The step has to come after the old-form checks above, because
  // definition 1 is no longer in the old form from here on.
  EXPECT_EQ(zx_guess_defn_word_analysis_enabled_set(s, 1, 0), 0);
  EXPECT_EQ(kb.part(1).version, 8u);
  {
    xml_ptr loc = kb.write_export(1);
    EXPECT_STREQ(include_named(*loc, "Guessorithm")->type, "Guessorithm V8");
  }
  s->edit = 0;

  // Version 8 keeps its lists and patterns through a write and a read.
  {
    // The expected values are those the fixture was first read with. The language-guess definition
    // has to resolve to index 1 again.
    const guess_defn_part& back = kb.round_trip(0);
    EXPECT_EQ(back.version, 8u);
    EXPECT_EQ(back.lang_defn, 1);
    EXPECT_EQ(back.force_choice, 0u);
    ASSERT_EQ(back.known.size(), 2u);
    EXPECT_EQ(back.known[1].likelihood, 5u);
    EXPECT_EQ(back.cat_regexlibs.size(), 1u);
    ASSERT_EQ(back.patterns.size(), 2u);
    EXPECT_EQ(back.patterns[0].sought.name, "STREET");
    EXPECT_EQ(back.patterns[0].mode, GUESS_MODE_PHRASE);
    EXPECT_EQ(back.patterns[0].stop, 1u);
    EXPECT_EQ(back.patterns[0].opt.levels, 7);
    EXPECT_EQ(back.patterns[1].likelihood, 6u);
  }
}

TEST(GuessDefnFile, EmptyListsAndOutOfRangeLikelihoods) {
  GuessKb kb;
  ASSERT_EQ(kb.read(locale_file("Guessorithm V8", BASE + ONE_PATTERN)), 0) << kb.session().last_error_text();
  // The value is put straight into the part, past the setters. 9 stands for no likelihood, and the
  // definition must still be written as one that reads back, here as Medium.
  kb.part(0).patterns[0].likelihood = 9;
  xml_ptr loc = kb.write(0);
  const zx_xml_file* c = include_named(*loc, "Guessorithm");
  ASSERT_NE(c, nullptr);
  // The two empty lists are treated differently: the categorization table is left out altogether,
  // while the known-pattern table is written with no records. Code that reads the file must cope
  // with both.
  EXPECT_EQ(table_typed(*c, "Categorization Regexlibs"), nullptr);
  ASSERT_NE(table_typed(*c, "Known Pattern Regexlibs"), nullptr);
  EXPECT_EQ(table_typed(*c, "Known Pattern Regexlibs")->record_count, 0);
  EXPECT_STREQ(xml_property_get(kb.s(), *c, "Language Guess Definition"), "");
  EXPECT_EQ(kb.round_trip(0).patterns[0].likelihood, GUESS_PATTERN_MEDIUM);
}

// ---- the model ----

TEST(GuessDefnModel, VersionsAndFlags) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // The starting value is one the call cannot return, so a getter that succeeds without writing
  // its result is noticed. The lang variable below starts at 5 for the same reason.
  unsigned version = 9;
  EXPECT_EQ(zx_guess_defn_version_get(s, 1, &version), 0);
  EXPECT_EQ(version, 0u);

  // Force guess choice works outside an edit session and touches nothing.
  EXPECT_EQ(zx_guess_defn_force_guess_choice_set(s, 1, 0), 0);
  // Other setters convert an old definition to version 8 or clear its compiled flag. This one does
  // neither: the definition stays at version 0 and keeps its compiled state.
  EXPECT_EQ(kb.part(1).force_choice, 0u);
  EXPECT_EQ(kb.part(1).version, 0u);
  EXPECT_EQ(kb.part(1).compiled, 1u);

  s->edit = 1;
  int index = -1;
  // A new definition starts in the current form, with force guess choice on and no language-guess
  // definition, whatever form the others in the table have.
  ASSERT_EQ(zx_guess_defn_add(s, "Fresh", &index), 0) << kb.session().last_error_text();
  EXPECT_EQ(zx_guess_defn_version_get(s, index, &version), 0);
  EXPECT_EQ(version, 8u);
  EXPECT_EQ(kb.part(index).force_choice, 1u);
  EXPECT_EQ(kb.part(index).lang_defn, -1);

  // Touching an old definition is enough to convert it; no value has to change.
  EXPECT_EQ(zx_guess_defn_touch(s, 1), 0);
  EXPECT_EQ(kb.part(1).version, 8u);

  // The language-guess index: -1 or a definition of the locale.
  EXPECT_EQ(zx_guess_defn_lang_defn_index_set(s, 0, 7), -2001);
  // Index 7 is refused because the locale has just two language-guess definitions. The refused
  // call leaves both the old index and the compiled flag alone; an accepted one, below, clears the
  // flag.
  EXPECT_EQ(kb.part(0).lang_defn, 1);
  EXPECT_EQ(kb.part(0).compiled, 1u);
  EXPECT_EQ(zx_guess_defn_lang_defn_index_set(s, 0, 0), 0);
  EXPECT_EQ(kb.part(0).compiled, 0u);
  // -1 is a legal value here, meaning no language-guess definition, and must not be refused as out
  // of range.
  EXPECT_EQ(zx_guess_defn_lang_defn_index_set(s, 0, -1), 0);
  int lang = 5;
  EXPECT_EQ(zx_guess_defn_lang_defn_index_get(s, 0, &lang), 0);
  EXPECT_EQ(lang, -1);
  s->edit = 0;
}

TEST(GuessDefnModel, KnownWordVocabularyRenameToItsOwnName) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // Setting the name already in use must balance the use taken with the use given back, and keep
  // the same slot. The total is recorded first to show that.
  const int before = kb.held();
  const int32_t slot = kb.part(1).known_vocabs[1];
  EXPECT_EQ(zx_guess_defn_known_word_vocab_name_set(s, 1, 1, "ident.vcb"), 0);
  EXPECT_EQ(kb.part(1).known_vocabs[1], slot);
  EXPECT_EQ(kb.held(), before);
  // The compiled flag is cleared even though the name is the same. The version stays at 0, so this
  // setter does not convert the definition, and it runs without edit mode.
  EXPECT_EQ(kb.part(1).compiled, 0u);
  EXPECT_EQ(kb.part(1).version, 0u);
  // The list has two entries, 0 and 1, so index 2 is the first one refused.
  EXPECT_EQ(zx_guess_defn_known_word_vocab_name_set(s, 1, 2, "ident.vcb"), -2001);
}

// A library that does not load leaves the entry as it was, as the other
// library setters of the unit do; a good one replaces it and the old use goes.
TEST(GuessDefnModel, AFailedLibraryLoadKeepsTheEntry) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  s->edit = 1;
  const int before = kb.held();
  // This is a copy and not a reference, so the comparison after the failed calls is with the state
  // before them.
  const guess_known_regexlib known = kb.part(0).known[0];
  const int32_t vocab = kb.part(1).known_vocabs[0];
  struct Case {
    const char* what;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"known-pattern regexlib", [&] { return zx_guess_defn_known_ptrn_rgx_info_set(s, 0, 0, "missing.rgx", 4); }},
      {"known-word vocabulary", [&] { return zx_guess_defn_known_word_vocab_name_set(s, 1, 0, "missing.vcb"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code comes from the library's loader, so it is just required to be negative. The
    // regexlib call also passes likelihood 4 while the entry holds 1, which would reveal an entry
    // that was changed halfway.
    EXPECT_LT(c.call(), 0);
    EXPECT_EQ(kb.part(0).known[0].regexlib, known.regexlib);
    EXPECT_EQ(kb.part(0).known[0].likelihood, known.likelihood);
    EXPECT_EQ(kb.name_of(lib_kind::regexlib, kb.part(0).known[0].regexlib), "names.rgx");
    EXPECT_EQ(kb.part(1).known_vocabs[0], vocab);
    EXPECT_EQ(kb.name_of(lib_kind::vocabulary, kb.part(1).known_vocabs[0]), "small.vcb");
    EXPECT_EQ(kb.held(), before);
  }
  // A library that loads takes the entry's place, likelihood included.
  EXPECT_EQ(zx_guess_defn_known_ptrn_rgx_info_set(s, 0, 0, "shape.rgx", 4), 0) << kb.session().last_error_text();
  EXPECT_EQ(kb.name_of(lib_kind::regexlib, kb.part(0).known[0].regexlib), "shape.rgx");
  EXPECT_EQ(kb.part(0).known[0].likelihood, 4u);
  // The total is unchanged because one use of shape.rgx was taken and one of names.rgx was given
  // back.
  EXPECT_EQ(kb.held(), before);
  s->edit = 0;
}

TEST(GuessDefnModel, PatternsAndGrammars) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  s->edit = 1;
  const int start = kb.held();

  // A sought category the grammar lacks: refused, nothing held.
  EXPECT_EQ(zx_guess_defn_pattern_add(s, 0, "addr.gmr", "ADDR", "PERSON", 0, 3, 0), -7000);
  // The grammar itself is a good one and the category is what fails. The total must therefore be
  // back at its earlier value, with no use of addr.gmr left behind. The next call fails in the
  // same way because 2 is not a mode.
  EXPECT_EQ(kb.part(0).patterns.size(), 2u);
  EXPECT_EQ(kb.held(), start);
  EXPECT_EQ(zx_guess_defn_pattern_add(s, 0, "addr.gmr", "ADDR", "STREET", 2, 3, 0), -7000);

  // Adding clears the compiled flag: the new pattern has no parser yet.
  ASSERT_EQ(kb.part(0).compiled, 1u);
  // The last three arguments are mode 1, likelihood 2 and stop 1. They are read back below, each
  // from a variable that starts at -1.
  ASSERT_EQ(zx_guess_defn_pattern_add(s, 0, "ident.gmr", "PERSON", "PERSON", 1, 2, 1), 0);
  ASSERT_EQ(kb.part(0).patterns.size(), 3u);
  EXPECT_EQ(kb.part(0).compiled, 0u);
  char root[ZX_GUESS_CATEGORY_SIZE], sought[ZX_GUESS_CATEGORY_SIZE], grammar[1028];
  int mode = -1, likelihood = -1, stop = -1;
  EXPECT_EQ(zx_guess_defn_pattern_info_get(s, 0, 2, root, sought, &mode, &likelihood, &stop), 0);
  EXPECT_STREQ(sought, "PERSON");
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(likelihood, 2);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(zx_guess_defn_pattern_info_get(s, 0, 3, root, sought, &mode, &likelihood, &stop), -2001);

  // A grammar swap looks the categories up by name in the new grammar.
  EXPECT_EQ(zx_guess_defn_grammar_name_set(s, 0, 0, "ident.gmr"), -7000);
  EXPECT_TRUE(zxtest::error_listed(s, -7000, "Category 'ADDR' is not in grammar 'ident.gmr' (Locale Guess definition "
                                              "'Address')."))
      << kb.session().last_error_text();
  // The failed swap leaves the pattern with its earlier grammar. Pattern 1 already uses ident.gmr,
  // so its categories are found there and the same call succeeds for it.
  EXPECT_EQ(zx_guess_defn_grammar_name_get(s, 0, 0, grammar), 0);
  EXPECT_STREQ(grammar, "addr.gmr");
  EXPECT_EQ(zx_guess_defn_grammar_name_set(s, 0, 1, "ident.gmr"), 0);

  // Replacing a pattern moves it to the named grammar with new categories.
  EXPECT_EQ(zx_guess_defn_pattern_info_set(s, 0, 1, "addr.gmr", "ADDR", "NUM", 0, 4, 0), 0);
  // The replacement takes effect as a whole or not at all. ADDR is in addr.gmr but not in
  // ident.gmr, so the second call fails and the pattern stays with addr.gmr.
  EXPECT_EQ(kb.name_of(lib_kind::grammar, kb.part(0).patterns[1].grammar), "addr.gmr");
  EXPECT_GE(kb.part(0).patterns[1].sought.index, 0);
  EXPECT_EQ(zx_guess_defn_pattern_info_set(s, 0, 1, "ident.gmr", "ADDR", "NUM", 0, 4, 0), -7000);
  EXPECT_EQ(kb.name_of(lib_kind::grammar, kb.part(0).patterns[1].grammar), "addr.gmr");

  // The edits above left the definition uncompiled. Compiling gives a parser to each of the three
  // patterns, including the added one.
  ASSERT_EQ(guess_defn_compile(*s, kb.guess(0)), 0) << kb.session().last_error_text();
  for (const guess_pattern& p : kb.part(0).patterns) EXPECT_NE(p.parser, nullptr);
  EXPECT_EQ(zx_guess_defn_patterns_delete_all(s, 0), 0);
  EXPECT_TRUE(kb.part(0).patterns.empty());
  s->edit = 0;
}

TEST(GuessDefnModel, OptimisationAndFuzzyParameters) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // Pattern 1 has no override: setting one value switches it on with the
  // session defaults for the others.
  const opt_params& o = kb.part(0).patterns[1].opt;
  ASSERT_EQ(o.override_flag, 0);
  // While the override is off, these getters return the session defaults. They have to be recorded
  // before the resource limit is set, because the set switches the override on and copies them
  // into the pattern.
  int levels_default = -1, length_default = -1;
  EXPECT_EQ(zx_guess_defn_opt_params_scoring_levels_get(s, 0, 1, &levels_default), 0);
  EXPECT_EQ(zx_guess_defn_opt_params_input_length_get(s, 0, 1, &length_default), 0);
  EXPECT_EQ(zx_guess_defn_opt_params_resource_limit_set(s, 0, 1, 7000), 0);
  int flag = 0, value = 0;
  EXPECT_EQ(zx_guess_defn_opt_params_override_get(s, 0, 1, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_guess_defn_opt_params_resource_limit_get(s, 0, 1, &value), 0);
  EXPECT_EQ(value, 7000);
  EXPECT_EQ(zx_guess_defn_opt_params_scoring_levels_get(s, 0, 1, &value), 0);
  EXPECT_EQ(value, levels_default);
  EXPECT_EQ(zx_guess_defn_opt_params_input_length_get(s, 0, 1, &value), 0);
  EXPECT_EQ(value, length_default);
  // Parsers depend on these parameters, so the change calls for a new compile.
  EXPECT_EQ(kb.part(0).compiled, 0u);
  EXPECT_EQ(zx_guess_defn_opt_params_resource_limit_set(s, 0, 2, 7000), -2001);

  EXPECT_EQ(zx_guess_defn_fuzzy_vocab_lookup_params_set(s, 0, 1, 66), 0);
  unsigned enabled = 0;
  int threshold = 0;
  EXPECT_EQ(zx_guess_defn_fuzzy_vocab_lookup_params_get(s, 0, &enabled, &threshold), 0);
  EXPECT_EQ(enabled, 1u);
  EXPECT_EQ(threshold, 66);
  // The fuzzy values are stored in the definition first. Compiling carries them into its settings,
  // which is why 66 is looked for there after this call.
  ASSERT_EQ(guess_defn_compile(*s, kb.guess(0)), 0);
  EXPECT_EQ(kb.part(0).settings->fuzzy.threshold, 66);
  EXPECT_EQ(kb.part(0).settings->fuzzy.enabled, 1u);
}

TEST(GuessDefnModel, UsesReturnAfterAddCopyAndUnload) {
  GuessKb kb;
  // Two levels are recorded: this one before anything is read, and another once the fixture is
  // loaded. Unloading a copy must return to the second, and freeing the table to the first.
  const int start = kb.held();
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  s->edit = 1;
  const int loaded = kb.held();
  int copy = -1;
  ASSERT_EQ(zx_guess_defn_copy(s, "Address", "Address 2", &copy), 0) << kb.session().last_error_text();
  EXPECT_EQ(kb.part(copy).version, 8u);
  // The copy takes its own uses of the libraries, so the total rises, but it is not compiled yet
  // and has to be compiled before its patterns have parsers.
  EXPECT_EQ(kb.part(copy).compiled, 0u);
  EXPECT_EQ(kb.part(copy).lang_defn, 1);
  EXPECT_GT(kb.held(), loaded);
  EXPECT_EQ(zx_guess_defn_known_ptrn_rgx_add(s, copy, 1, "names.rgx"), 0);
  EXPECT_EQ(zx_guess_defn_cat_regexlib_add(s, copy, "NAMEWORD", 60, "names.rgx"), 0);
  EXPECT_EQ(zx_guess_defn_known_word_vocab_add(s, copy, "small.vcb"), 0);
  // Unloading must give back the uses taken by the copy itself and also those added to it in the
  // three calls before.
  EXPECT_EQ(zx_guess_defn_unload(s, copy), 0);
  EXPECT_EQ(kb.held(), loaded);
  int added = -1;
  ASSERT_EQ(zx_guess_defn_add(s, "New", &added), 0);
  EXPECT_EQ(zx_guess_defn_pattern_add(s, added, "addr.gmr", "ADDR", "STREET", 0, 3, 0), 0);
  EXPECT_EQ(zx_guess_defn_unload(s, added), 0);
  EXPECT_EQ(kb.held(), loaded);
  s->edit = 0;
  // The copy and the new definition have already given up what they held, so this returns what the
  // two fixture definitions took.
  kb.free_all();
  EXPECT_EQ(kb.held(), start);
}

TEST(GuessDefnModel, CopyFromAParentRebasesTheLanguageGuessIndex) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  defn_record& r = kb.guess(0);
  // Seen from a child one level down, the parent's definitions carry one hop.
  const int32_t source = (1 << 8) | 0;
  // The source is 256: one hop in the bits above the low eight, and position 0 within them. The
  // stored index 1 counts from the parent's locale, so it must be changed before the child can use
  // it.
  EXPECT_EQ(guess_defn_copy_rebase(*kb.s(), r, source), 0);
  EXPECT_EQ(kb.part(0).lang_defn, defn_index_rebase(source, 1));
  EXPECT_NE(kb.part(0).lang_defn, 1);
  // Having no language-guess definition must survive the rebase. Treating -1 as a position would
  // make it point at something in the parent.
  kb.part(0).lang_defn = -1;
  EXPECT_EQ(guess_defn_copy_rebase(*kb.s(), r, source), 0);
  EXPECT_EQ(kb.part(0).lang_defn, -1);
}

// ---- locale files ----

constexpr int32_t EN = 29000, FR = 35000, DE = 39000, ENUSA = 29840;

// tests/kb/guess: EN, FR and DE under L1, each with a language-guess
// definition and a locale-guess definition "Text" naming it (FR's in the old
// form), and ENUSA under EN with none; enciphered into a temporary folder with
// the libraries they name, as the loader reads them.
class GuessLocales {
 public:
  GuessLocales() {
    // The locale files go into a subfolder, which has to exist before the first of them is
    // written. The libraries go into the folder above it.
    std::filesystem::create_directories(dir_.file("locale"));
    zxtest::Session writer;
    for (const char* iso : {"l1", "en", "fr", "de", "enusa"})
      encipher(writer, std::string("guess/") + iso + ".loc.xml", std::string("locale/") + iso + ".loc");
    for (const char* name : {"names.rgx", "shape.rgx", "morph_norm.rgx"})
      encipher(writer, std::string("regexlib/") + name + ".xml", name);
    encipher(writer, "grammar/addr.gmr.xml", "addr.gmr");
    EXPECT_EQ(zx_aaaaof(writer, 0, (KB + "/vocab/small.vcb.xml").c_str(), dir_.file("small.vcb").c_str()), 0);
    EXPECT_EQ(zx_aaaaof(writer, 0, (KB + "/ident/ident.vcb.xml").c_str(), dir_.file("ident.vcb").c_str()), 0);
  }
  // A session on the folder; UTF-8 at the interface.
  std::unique_ptr<zxtest::Session> open(bool edit) const {
    // Each call gives a separate session, so a test can write with one and read with another that
    // knows just the files. The folder belongs to this object, which should outlive the sessions
    // opened on it.
    auto s = std::make_unique<zxtest::Session>(nullptr, edit);
    // Both folders are needed on the path: the first holds the locale files and the second the
    // libraries that the definitions in them name.
    EXPECT_EQ(zx_path_set(*s, (dir_.file("locale") + ";" + dir_.path()).c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(*s, 13), 0);
    return s;
  }

 private:
  void encipher(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zx_xml_file* c = nullptr;
    ASSERT_EQ(zx_xml_read(writer, (KB + "/" + from).c_str(), ZX_XML_NAME_AS_IS, &c), 0) << from;
    EXPECT_EQ(zx_aaaaxd(writer, 0, dir_.file(to).c_str(), ZX_XML_ENCIPHERED, c), 0) << to;
    zx_aaaaxj(writer, c);
  }
  zxtest::TempDir dir_;
};

// What the interface tells of the locale-guess definition "Text" of the
// current locale.
struct TextDefn {
  // The starting values lie outside what the getters can report. For lang and dtype that means -2,
  // because -1 is a real answer there: none.
  int index = -1, valid = -1, lang = -2, dtype = -2, patterns = -1, known = -1, cats = -1, vocabs = -1,
      known_vocabs = -1;
  unsigned version = 99;
  std::string lang_name, dtype_name, last_known;
  int last_known_likelihood = -1;
  // Everything is read here, for the locale that is current at this moment. The locale must be set
  // beforehand, and later changes to the definition do not show in this object.
  explicit TextDefn(zx_session_info_* s, const char* name = "Text") {
    EXPECT_EQ(zx_guess_defn_index_get_by_name(s, name, &index), 0) << name;
    EXPECT_EQ(zx_aaaavf(s, index, &valid), 0);
    EXPECT_EQ(zx_guess_defn_version_get(s, index, &version), 0);
    EXPECT_EQ(zx_guess_defn_lang_defn_index_get(s, index, &lang), 0);
    char text[ZX_DEFN_NAME_SIZE] = "";
    // The name is looked up because an index alone says little across locales: it counts from the
    // current locale and can carry a hop to a parent.
    if (lang >= 0 && zx_lang_defn_name_get_by_index(s, lang, text) == 0) lang_name = text;
    EXPECT_EQ(zx_guess_defn_datatype_index_get(s, index, &dtype), 0);
    text[0] = '\0';
    if (dtype >= 0 && zx_datatype_name_get_by_index(s, dtype, text) == 0) dtype_name = text;
    EXPECT_EQ(zx_guess_defn_pattern_count_get(s, index, &patterns), 0);
    EXPECT_EQ(zx_guess_defn_known_ptrn_rgx_count_get(s, index, &known), 0);
    EXPECT_EQ(zx_guess_defn_cat_regexlib_count_get(s, index, &cats), 0);
    EXPECT_EQ(zx_guess_defn_parse_vocab_count_get(s, index, &vocabs), 0);
    EXPECT_EQ(zx_guess_defn_known_word_vocab_count_get(s, index, &known_vocabs), 0);
    char rlib[4096] = "";
    // The last entry is the one an add has just appended. With an empty list there is no such
    // entry, and the likelihood stays at -1.
    if (known > 0 && zx_guess_defn_known_ptrn_rgx_info_get(s, index, known - 1, rlib, &last_known_likelihood) == 0)
      last_known = rlib;
  }
};

TEST(GuessDefnLocales, EachLocaleNamesItsOwnLanguageGuessDefinition) {
  GuessLocales kb;
  auto s = kb.open(false);
  // Only the locale-guess flag: the language-guess definitions come with it.
  for (int32_t code : {EN, FR, DE})
    ASSERT_EQ(zx_zem_locale_load(*s, code, ZX_LOAD_DATATYPES | ZX_LOAD_LOCALE_GUESS), 0) << s->last_error_text();
  struct Row {
    int32_t code;
    const char* lang;
    unsigned version;
    int patterns, known, vocabs, known_vocabs;
  };
  const Row rows[] = {
      {EN, "English", 8, 1, 1, 0, 0},
      // The old form: one default pattern; ident.vcb joins small.vcb.
      {FR, "French", 0, 1, 1, 2, 2},
      {DE, "German", 8, 1, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lang);
    // The three locales are all loaded by now, so a definition tied to the wrong one would show
    // another locale's language name here.
    ASSERT_EQ(zx_locale_set(*s, r.code), 0);
    const TextDefn d(*s);
    EXPECT_EQ(d.valid, 1);
    EXPECT_EQ(d.lang_name, r.lang);
    EXPECT_EQ(d.version, r.version);
    EXPECT_EQ(d.dtype_name, "Text");  // by the definition's name
    EXPECT_EQ(d.patterns, r.patterns);
    EXPECT_EQ(d.known, r.known);
    EXPECT_EQ(d.vocabs, r.vocabs);
    EXPECT_EQ(d.known_vocabs, r.known_vocabs);
  }
}

TEST(GuessDefnLocales, DefinitionsSurviveALocaleWriteAndReload) {
  GuessLocales kb;
  {
    // The editing session ends with this block. The session opened after it can then see just what
    // was written to disk.
    auto s = kb.open(true);
    zx_lock* lock = nullptr;
    ASSERT_EQ(zx_lock_init(*s, &lock), 0);
    for (int32_t code : {EN, FR}) ASSERT_EQ(zx_zem_locale_load_edit(*s, code, ZX_LOAD_ALL, lock), 0);
    ASSERT_EQ(zx_locale_set(*s, EN), 0);
    // The index is fetched while EN is current and used at once. FR is loaded and written too but
    // never edited, so that its old form can be checked afterwards.
    const int text = TextDefn(*s).index;
    EXPECT_EQ(zx_guess_defn_known_ptrn_rgx_add(*s, text, 4, "shape.rgx"), 0) << s->last_error_text();
    for (int32_t code : {EN, FR}) EXPECT_EQ(zx_aaaaeg(*s, code, lock), 0) << s->last_error_text();
    // Unloading follows the writes, since the edited definitions are gone once their locale is
    // unloaded. The lock is freed last, after both locales have been given back with it.
    for (int32_t code : {EN, FR}) EXPECT_EQ(zx_zem_locale_unload_edit(*s, code, lock), 0);
    zx_lock_free(*s, lock);
  }
  auto s = kb.open(false);
  for (int32_t code : {EN, FR}) ASSERT_EQ(zx_zem_locale_load(*s, code, ZX_LOAD_ALL), 0) << s->last_error_text();
  ASSERT_EQ(zx_locale_set(*s, EN), 0);
  const TextDefn en(*s);
  EXPECT_EQ(en.valid, 1);
  EXPECT_EQ(en.version, 8u);
  EXPECT_EQ(en.lang_name, "English");
  // One regexlib comes from the fixture and one was added before the write. The added one must
  // come last, with its likelihood of 4.
  EXPECT_EQ(en.known, 2);
  EXPECT_EQ(en.last_known, "shape.rgx");
  EXPECT_EQ(en.last_known_likelihood, 4);
  EXPECT_EQ(en.cats, 1);
  EXPECT_EQ(en.patterns, 1);
  char root[ZX_GUESS_CATEGORY_SIZE], sought[ZX_GUESS_CATEGORY_SIZE];
  int mode = -1, likelihood = -1, stop = -1;
  EXPECT_EQ(zx_guess_defn_pattern_info_get(*s, en.index, 0, root, sought, &mode, &likelihood, &stop), 0);
  EXPECT_STREQ(sought, "STREET");
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(stop, 1);
  // The unedited old form is written in the old form again; reading it back
  // merges no vocabulary twice.
  ASSERT_EQ(zx_locale_set(*s, FR), 0);
  const TextDefn fr(*s);
  EXPECT_EQ(fr.valid, 1);
  EXPECT_EQ(fr.version, 0u);
  EXPECT_EQ(fr.patterns, 1);
  EXPECT_EQ(fr.vocabs, 2);
  EXPECT_EQ(fr.known_vocabs, 2);
  EXPECT_EQ(fr.lang_name, "French");
}

TEST(GuessDefnLocales, ACopyFromTheParentNamesTheParentsLanguageGuessDefinition) {
  GuessLocales kb;
  auto s = kb.open(true);
  zx_lock* lock = nullptr;
  ASSERT_EQ(zx_lock_init(*s, &lock), 0);
  // ENUSA has no guess definition of its own, so the copy below takes "Text" from the parent EN
  // and puts the result into ENUSA.
  ASSERT_EQ(zx_zem_locale_load_edit(*s, ENUSA, ZX_LOAD_ALL, lock), 0) << s->last_error_text();
  ASSERT_EQ(zx_locale_set(*s, ENUSA), 0);
  int copy = -1;
  ASSERT_EQ(zx_guess_defn_copy(*s, "Text", "Text here", &copy), 0) << s->last_error_text();
  const TextDefn d(*s, "Text here");
  EXPECT_EQ(d.index, copy);
  // English is defined in EN and not in ENUSA. Getting its name here shows that the copied index
  // was rebased to reach the parent.
  EXPECT_EQ(d.lang_name, "English");
  EXPECT_EQ(d.patterns, 1);
  // Written with the parent's definition's name, which the reader finds
  // from the child again.
  EXPECT_EQ(zx_aaaaeg(*s, ENUSA, lock), 0) << s->last_error_text();
  EXPECT_EQ(zx_zem_locale_unload_edit(*s, ENUSA, lock), 0);
  zx_lock_free(*s, lock);
  // A fresh session without edit mode reads the written file, so the link to the parent's
  // definition has to be found again from the file.
  auto reader = kb.open(false);
  ASSERT_EQ(zx_zem_locale_load(*reader, ENUSA, ZX_LOAD_ALL), 0) << reader->last_error_text();
  ASSERT_EQ(zx_locale_set(*reader, ENUSA), 0);
  const TextDefn back(*reader, "Text here");
  EXPECT_EQ(back.valid, 1);
  EXPECT_EQ(back.lang_name, "English");
}

// ---- entry checks ----

TEST(GuessDefnApi, EditModeAndNullArguments) {
  GuessKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  char buf[4096];
  int n = 0;
  unsigned u = 0;
  struct Case {
    const char* what;
    int edit;  // session mode the call runs in
    std::function<int()> call;
    int status;
  };
  // -902 means the call needs edit mode, -7000 a bad argument and -2001 an index out of range.
  // Edit mode is checked first: the write with a null container gives -902 outside it and -7000
  // inside. The cases share one fixture, and the three that succeed change definition 0, so a new
  // case should not count on its original values.
  const std::vector<Case> cases = {
      {"version null", 0, [&] { return zx_guess_defn_version_get(s, 0, nullptr); }, -7000},
      {"touch outside edit", 0, [&] { return zx_guess_defn_touch(s, 0); }, -902},
      {"word analysis set outside edit", 0, [&] { return zx_guess_defn_word_analysis_enabled_set(s, 0, 1); }, -902},
      {"word analysis get null", 0, [&] { return zx_guess_defn_word_analysis_enabled_get(s, 0, nullptr); }, -7000},
      {"lang index set outside edit", 0, [&] { return zx_guess_defn_lang_defn_index_set(s, 0, -1); }, -902},
      {"known regexlib add outside edit", 0, [&] { return zx_guess_defn_known_ptrn_rgx_add(s, 0, 1, "x"); }, -902},
      {"known regexlib add null", 1, [&] { return zx_guess_defn_known_ptrn_rgx_add(s, 0, 1, nullptr); }, -7000},
      {"known regexlib info out of range", 0,
       [&] { return zx_guess_defn_known_ptrn_rgx_info_get(s, 0, 2, buf, &n); }, -2001},
      {"known vocab rename null", 0, [&] { return zx_guess_defn_known_word_vocab_name_set(s, 1, 0, nullptr); },
       -7000},
      {"known vocab add outside edit", 0, [&] { return zx_guess_defn_known_word_vocab_add(s, 1, "x"); }, -902},
      {"cat regexlib info null name", 0,
       [&] { return zx_guess_defn_cat_regexlib_info_get(s, 0, 0, buf, &n, nullptr); }, -7000},
      {"cat regexlib likelihood out of range", 1,
       [&] { return zx_guess_defn_cat_regexlib_add(s, 0, "NAMEWORD", 95, "names.rgx"); }, -7000},
      {"pattern add outside edit", 0,
       [&] { return zx_guess_defn_pattern_add(s, 0, "addr.gmr", "ADDR", "STREET", 0, 3, 0); }, -902},
      {"pattern add null sought", 1,
       [&] { return zx_guess_defn_pattern_add(s, 0, "addr.gmr", "ADDR", nullptr, 0, 3, 0); }, -7000},
      {"patterns delete outside edit", 0, [&] { return zx_guess_defn_patterns_delete_all(s, 0); }, -902},
      {"fuzzy set outside edit is allowed", 0, [&] { return zx_guess_defn_fuzzy_vocab_lookup_params_set(s, 0, 0, 80); },
       0},
      {"fuzzy threshold the reader would refuse", 0,
       [&] { return zx_guess_defn_fuzzy_vocab_lookup_params_set(s, 0, 1, 101); }, -7000},
      {"fuzzy get null", 0, [&] { return zx_guess_defn_fuzzy_vocab_lookup_params_get(s, 0, &u, nullptr); }, -7000},
      {"auto uppercase set outside edit is allowed", 0,
       [&] { return zx_guess_defn_automatic_uppercasing_set(s, 0, 1); }, 0},
      {"opt override set outside edit is allowed", 0, [&] { return zx_guess_defn_opt_params_override_set(s, 0, 0, 1); },
       0},
      {"write outside edit", 0, [&] { return zx_guess_defn_write(s, nullptr, 0); }, -902},
      {"write null", 1, [&] { return zx_guess_defn_write(s, nullptr, 0); }, -7000},
      {"valid flag null", 0, [&] { return zx_aaaavf(s, 0, nullptr); }, -7000},
      {"add outside edit", 0, [&] { return zx_guess_defn_add(s, "X", &n); }, -902},
      {"definition out of range", 0, [&] { return zx_guess_defn_pattern_count_get(s, 7, &n); }, -2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode is set anew before each call, so the cases do not depend on their order for it.
    s->edit = static_cast<uint32_t>(c.edit);
    EXPECT_EQ(c.call(), c.status);
  }
  s->edit = 0;
  // The null session is tried apart from the table, whose calls use the fixture's live session.
  EXPECT_EQ(zx_guess_defn_pattern_count_get(nullptr, 0, &n), -101);
}

}  // namespace
