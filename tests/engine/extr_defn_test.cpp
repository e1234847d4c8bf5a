// Extraction definitions: reading the kind's part from a locale file, its
// checks against the datatype, writing and reading back through both
// writers, library uses across copy and unload, the exports with their
// limits and the prepared flag, and the entry checks of every export.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/defn_pattern.h"
#include "engine/locale/locl.h"
#include "engine/locale/zem.h"
#include "engine/run/extract/extr_defn.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"
#include "engine/store/xml.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Session;
using zxtest::TempDir;

// Runs extraction definitions from file to export and back on a small knowledge base built in a
// temporary folder. KbDir writes the enciphered files, Kb opens a session on them and loads the
// locale, and the tests compare three views of the result: the exports, the internal definition
// part and the use counts of the loaded libraries. Definitions are addressed by position, so the
// enum has to follow the order of the fixture file. Tests that edit need Kb(true), which holds a
// lock from the load until its destructor has unloaded the locale.
constexpr int L2 = 800001;

// The fixture's definitions in file order (tests/kb/xtrac/l2.loc.xml).
enum { FULL, NO_PARSER, MAX_MATCHES, LOWER_YES, BAD_TOKEN, THREE_TOKENS, BAD_ROOT, BAD_MODE, NO_TOKEN_COLUMN };
// The definitions that load with their valid flag at 0. They stay in the session and keep their
// positions, so a test that wants a locale without complaints has to unload them first.
const std::vector<int> INVALID = {LOWER_YES, BAD_TOKEN, THREE_TOKENS, BAD_ROOT, BAD_MODE, NO_TOKEN_COLUMN};

// A knowledge base in a temporary folder: the extraction locale and the
// libraries it names, in the forms the loader reads.
class KbDir {
 public:
  // locale_text: the locale file in place of the fixture's, when given.
  explicit KbDir(const std::string& locale_text = "") {
    // This session serves just to encipher and convert the files; it ends with the constructor,
    // before a Kb opens its own session on the folder.
    Session writer;
    if (locale_text.empty()) {
      install(writer, "l2.loc.xml", "locale/l2.loc");
    } else {
      // encipher_fixture works from a file, so the given text is first stored in plain form. The
      // stream is a temporary: it is flushed and closed at the end of its statement, before the
      // next line reads the file.
      const std::string plain = dir_.file("l2.loc.xml");
      std::ofstream(plain) << locale_text;
      zxtest::encipher_fixture(writer, plain, dir_.file("locale/l2.loc"));
    }
    install(writer, "xtrac.gmr.xml", "grammar/xtrac.gmr");
    install(writer, "swap.gmr.xml", "grammar/swap.gmr");
    install(writer, "states.sch.xml", "scheme/states.sch");
    install(writer, "../regexlib/names.rgx.xml", "regexlib/names.rgx");
    // The vocabulary is made by a different call from the other libraries, and its folder is
    // created here beforehand. The result is checked with EXPECT because the ASSERT macros return
    // from the function, which a constructor does not allow.
    fs::create_directories(dir_.file("vocab"));
    EXPECT_EQ(zx_aaaaof(writer, 0, (src() + "xtrac.vcb.xml").c_str(), dir_.file("vocab/xtrac.vcb").c_str()), 0)
        << writer.last_error_text();
  }
  const std::string& root() const { return dir_.path(); }

 private:
  static std::string src() { return std::string(TARVEX_TEST_KB) + "/xtrac/"; }
  void install(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zxtest::encipher_fixture(writer, src() + from, dir_.file(to));
  }
  TempDir dir_;
};

// A session on a knowledge base with L2 loaded (under a lock when editing).
class Kb {
 public:
  // Without a shared folder the object uses its own. With one, several Kb objects can follow each
  // other on the same files, so that one session reads what an earlier one saved. own_ is built in
  // both cases and is simply left unused when a folder is shared.
  explicit Kb(bool edit = false, const KbDir* shared = nullptr, int flags = ZX_LOAD_ALL)
      : dir_(shared ? shared : &own_), s_(nullptr, edit) {
    // The path has to be set before the load, which finds the locale and its libraries below it.
    // The load result is kept and not checked here, because the plain fixture gives 500 and a
    // cleaned one 0; the tests decide which they expect.
    EXPECT_EQ(zx_zem_path_set(s_, dir_->root().c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(s_, 13), 0);
    if (edit) {
      // The lock taken here goes into the load and must be the same one at unload, so it is kept
      // in the object.
      EXPECT_EQ(zx_lock_init(s_, &lock_), 0);
      load_rc_ = zx_zem_locale_load_edit(s_, L2, flags, lock_);
    } else {
      load_rc_ = zx_zem_locale_load(s_, L2, flags);
    }
  }
  ~Kb() {
    // Runs before the members are destroyed, so the session is still open. The unload needs the
    // lock and therefore comes before the lock is freed. In a session without editing lock_ stays
    // null and nothing is done here.
    if (lock_) {
      zx_zem_locale_unload_edit(s_, L2, lock_);
      zx_lock_free(s_, lock_);
    }
  }
  zx_session_info_* s() const { return s_.get(); }
  zx_lock* lock() const { return lock_; }
  int load_rc() const { return load_rc_; }
  const KbDir& dir() const { return *dir_; }

  zx::defn_record& record(int index) const {
    // The index must belong to a loaded definition: a failed lookup is noted without stopping the
    // test, and the pointer is dereferenced right after.
    zx::defn_record* r = nullptr;
    EXPECT_EQ(zx::defn_record_get(s_.get(), 8, index, &r), 0);
    return *r;
  }
  zx::extraction_defn_part& part(int index) const { return *zx::extraction_defn_part_of(record(index)); }

  // Uses of the loaded library of that name (0 when not loaded).
  int grammar_uses(const char* name) const { return uses(s_.get()->zem->grammars, name); }
  int scheme_uses(const char* name) const { return uses(s_.get()->zem->schemes, name); }
  int regexlib_uses(const char* name) const { return uses(s_.get()->zem->regexlibs, name); }
  int vocab_uses(const char* name) const { return uses(s_.get()->zem->vocabularies, name); }

 private:
  template <class T>
  static int uses(const T& table, const char* name) {
    // Compares the start of the name, so "xtrac" finds "xtrac.gmr". Free slots are passed over and
    // the first match decides, so the given prefix must fit one library of the table. A loaded
    // library without uses also gives 0.
    for (int32_t i = 0; i < table.size(); ++i)
      if (table.at(i)->in_use() && table.at(i)->name.rfind(name, 0) == 0) return table.at(i)->uses;
    return 0;
  }
  // The order of these members matters: s_ is declared after own_ and so is destroyed first, which
  // closes the session before its folder object goes.
  KbDir own_;
  const KbDir* dir_;
  Session s_;
  zx_lock* lock_ = nullptr;
  int load_rc_ = 0;
};

// One entry must carry the code and all the fragments together; fragments spread over several
// entries do not count. Matching pieces instead of the full text leaves the wording free while
// still requiring the names that help a user. With no fragments the code alone decides.
bool error_listed(zx_session_info_* s, int code, const std::vector<const char*>& fragments) {
  for (const auto& [c, t] : zxtest::listed_errors(s)) {
    bool all = c == code;
    for (const char* f : fragments) all = all && t.find(f) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Wraps the body in the document element that the parser is given elsewhere by the files. The
// container belongs to the caller, who gives it back with zx_aaaaxj.
zx_xml_file* parse_xml(zx_session_info_* s, const std::string& body) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvxml>\n" + body + "\n</tvxml>\n";
  zx_xml_file* f = nullptr;
  EXPECT_EQ(zx::xml_document_parse(s, doc.data(), doc.size(), "test", 0, &f), 0);
  return f;
}

int index_of(zx_session_info_* s, const char* name) {
  int index = -1;
  EXPECT_EQ(zx_extraction_defn_index_get_by_name(s, name, &index), 0) << name;
  return index;
}

// Everything the exports show of a definition, as one text.
std::string describe(zx_session_info_* s, int d) {
  // Flattens a definition into lines of key=value, so that two definitions can be compared as
  // strings. The name comes first, which lets callers cut it off or use the start as a key.
  // Preprocessing and normalization libraries, default categories, the chopper, comments, layouts
  // and the valid flag do not enter the text, so equal texts say nothing about those.
  std::string out;
  auto add = [&](const std::string& k, const std::string& v) { out += k + "=" + v + "\n"; };
  // Two scratch buffers serve all the string getters below. Each value is copied into the result
  // before the next getter overwrites the buffer.
  char name[ZX_EXTRACTION_CAT_REGEXLIB_NAME_SIZE];
  char other[ZX_EXTRACTION_LIBRARY_NAME_SIZE];
  int a = 0, b = 0, c = 0, n = 0;
  EXPECT_EQ(zx_extraction_defn_name_get_by_index(s, d, name), 0);
  add("name", name);
  EXPECT_EQ(zx_extraction_defn_token_count_get(s, d, &n), 0);
  for (int t = 0; t < n; ++t) {
    zx_extraction_defn_token_name_get(s, d, t, name);
    add("token", name);
  }
  zx_extraction_defn_parser_enabled_get(s, d, &a);
  add("parser", std::to_string(a));
  zx_extraction_defn_separator_get(s, d, name);
  // The brackets make blanks at the ends visible: Full's separator shows as "[ + ]", and an empty
  // one would show as "[]".
  add("separator", std::string("[") + name + "]");
  // a still holds the parser flag at this point. Clearing both keeps that old value out of the
  // fuzzy line if the getter writes nothing.
  a = b = 0;
  zx_extraction_defn_fuzzy_vocab_lookup_params_get(s, d, &a, &b);
  add("fuzzy", std::to_string(a) + "/" + std::to_string(b));
  zx_extraction_defn_automatic_uppercasing_get(s, d, &a);
  add("upper", std::to_string(a));
  zx_extraction_defn_vocabulary_count_get(s, d, &n);
  for (int i = 0; i < n; ++i) {
    zx_extraction_defn_vocabulary_info_get_by_index(s, d, i, name, &a);
    add("vocab", std::string(name) + "/" + std::to_string(a));
  }
  zx_extraction_defn_scheme_count_get(s, d, &n);
  for (int i = 0; i < n; ++i) {
    zx_extraction_defn_scheme_info_get(s, d, i, &a, name, &b);
    add("scheme", std::string(name) + "/" + std::to_string(a) + "/" + std::to_string(b));
  }
  zx_extraction_defn_cat_regexlib_count_get(s, d, &n);
  for (int i = 0; i < n; ++i) {
    zx_extraction_defn_cat_regexlib_info_get(s, d, i, other, &a, name);
    add("catrx", std::string(other) + "/" + std::to_string(a) + "/" + name);
  }
  zx_extraction_defn_pattern_count_get(s, d, &n);
  for (int p = 0; p < n; ++p) {
    int mode = 0, weight = 0, most = 0, k = 0;
    zx_extraction_defn_pattern_info_get(s, d, p, name, &mode, &weight, &most);
    zx_extraction_defn_grammar_name_get(s, d, p, other);
    add("pattern", std::string(name) + "/" + other + "/" + std::to_string(mode) + "/" + std::to_string(weight) +
                       "/" + std::to_string(most));
    zx_extraction_defn_opt_params_override_get(s, d, p, &a);
    zx_extraction_defn_opt_params_scoring_levels_get(s, d, p, &b);
    zx_extraction_defn_opt_params_resource_limit_get(s, d, p, &c);
    int length = 0;
    zx_extraction_defn_opt_params_input_length_get(s, d, p, &length);
    // The order is override, scoring levels, resource limit, input length. Thus "opt=1/8/7000/1"
    // means overridden, 8 levels, a limit of 7000 and input length on.
    add("opt", std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c) + "/" + std::to_string(length));
    zx_extraction_defn_pattern_sought_cat_count_get(s, d, p, &k);
    for (int i = 0; i < k; ++i) {
      zx_extraction_defn_pattern_sought_cat_info_get(s, d, p, i, name, &a);
      add("sought", std::string(name) + "/" + std::to_string(a));
    }
  }
  return out;
}

// ---- reading ---------------------------------------------------------------------

TEST(ExtractionRead, EachFixtureDefinitionLoadsValidOrWithItsMessage) {
  Kb kb;
  // The load goes through with 500 although six definitions are bad: they are kept, marked as not
  // valid and reported, and the count below still includes them.
  ASSERT_EQ(kb.load_rc(), 500);
  zx_session_info_* s = kb.s();
  int count = 0;
  ASSERT_EQ(zx_extraction_defn_count_get(s, &count), 0);
  ASSERT_EQ(count, 9);
  struct Row {
    int index;
    int code;  // 0: valid
    std::vector<const char*> text;
  };
  const Row rows[] = {
      {FULL, 0, {}},
      {NO_PARSER, 0, {}},
      {MAX_MATCHES, 0, {}},
      {LOWER_YES, -320, {"Case Insensitive", "LowerYes", "'yes'"}},
      {BAD_TOKEN, -320, {"County", "Address", "Extraction"}},
      {THREE_TOKENS, -319, {"Extraction", "ThreeTokens", "Address"}},
      {BAD_ROOT, -320, {"NOPE", "xtrac.gmr", "BadRoot"}},
      {BAD_MODE, -320, {"Mode", "BadMode", "'Word'"}},
      {NO_TOKEN_COLUMN, -320, {"Token", "Extraction Pattern Sought Cats", "NoTokenColumn"}},
  };
  for (const Row& row : rows) {
    // -1 is neither answer of the getter, so a call that left the value unwritten would fail the
    // comparison for valid and invalid rows alike.
    int valid = -1;
    ASSERT_EQ(zx_extraction_defn_valid_get(s, row.index, &valid), 0);
    EXPECT_EQ(valid, row.code == 0 ? 1 : 0) << row.index;
    if (row.code) {
      EXPECT_TRUE(error_listed(s, row.code, row.text)) << row.index;
    }
  }
  // A sought row naming no pattern is ignored: reported with the file and
  // the row, while its definition stays valid and runs.
  EXPECT_TRUE(error_listed(s, -320, {"Row 2 of the sought categories", "'MaxMatches'", "l2.loc", "names pattern 7",
                                     "ignored"}));
  // n starts as the size of the array. The call has to succeed on the very definition whose stray
  // row was reported, which shows that the row does not block a run.
  zx_token_ tokens[ZX_TOKENS_MAX];
  int n = ZX_TOKENS_MAX;
  EXPECT_GE(zx_extract_by_index(s, MAX_MATCHES, "12 Main Street Springfield", tokens, &n), 0);
}

// A locale whose one problem is a stray sought row loads with the warning,
// every definition valid.
TEST(ExtractionRead, AStraySoughtRowAloneLeavesTheLoadAWarning) {
  const std::string fixture = zxtest::read_file(std::string(TARVEX_TEST_KB) + "/xtrac/l2.loc.xml");
  // The first three definitions (up to LowerYes) and the file's end.
  size_t cut = fixture.find("<include name=\"Zererazivovur\">");
  // The first search stops at definition 1; the three steps move on to the starts of definitions
  // 2, 3 and 4. Adding 1 keeps a step from finding its own position again, and searching with the
  // indentation puts the cut at the beginning of LowerYes's line. What remains is Full, the one
  // without parser, and MaxMatches.
  for (int k = 0; k < 3; ++k) cut = fixture.find("        <include name=\"Zererazivovur", cut + 1);
  // The cut removed the end of the document, so the two elements still open are closed by hand.
  KbDir dir(fixture.substr(0, cut) + "    </file>\n</tvxml>\n");
  Kb kb(false, &dir);
  // The same 500 as for the full fixture, yet all three definitions are valid. The code alone
  // therefore does not tell a warning from a bad definition; the valid flag does.
  EXPECT_EQ(kb.load_rc(), 500);
  int count = 0;
  ASSERT_EQ(zx_extraction_defn_count_get(kb.s(), &count), 0);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < count; ++i) {
    int valid = -1;
    ASSERT_EQ(zx_extraction_defn_valid_get(kb.s(), i, &valid), 0);
    EXPECT_EQ(valid, 1) << i;
  }
}

// A thousand stray sought rows in one definition are one notice with their
// count, so that they push no other report out of the error list.
TEST(ExtractionRead, StraySoughtRowsAreOneNoticePerDefinitionWithTheirCount) {
  std::string fixture = zxtest::read_file(std::string(TARVEX_TEST_KB) + "/xtrac/l2.loc.xml");
  const std::string stray =
      "<record><field column=\"Pattern Index\">7</field><field column=\"Name\">CITY</field><field "
      "column=\"Token\">City</field></record>";
  const size_t at = fixture.find(stray);
  ASSERT_NE(at, std::string::npos);
  std::string many;
  for (int i = 0; i < 999; ++i) many += stray;
  // The copies go in front of the existing stray row, which gives 1000 strays after the one good
  // row. Text before the insertion point does not move, so the position stays usable for the
  // search that follows.
  fixture.insert(at, many);
  // Searching backwards from the stray row finds the nearest table start above it, which is the
  // table that holds the row.
  const size_t length = fixture.rfind("<data length=\"2\">", at);
  ASSERT_NE(length, std::string::npos);
  // The declared length has to match the rows: 1 good row and 1000 strays make 1001. The 17 is the
  // number of characters in the old tag.
  fixture.replace(length, 17, "<data length=\"1001\">");
  KbDir dir(fixture);
  Kb kb(false, &dir);
  int notices = 0;
  for (const auto& e : zxtest::listed_errors(kb.s()))
    if (e.second.find("of the sought categories") != std::string::npos) {
      ++notices;
      // Rows count from 1: the good row is row 1, so the first stray is row 2. That one row stands
      // as the example for all the others.
      EXPECT_NE(e.second.find("1000 rows of the sought categories of Extraction definition 'MaxMatches' in l2.loc "
                              "name patterns it does not have (the first, row 2, names pattern 7)"),
                std::string::npos)
          << e.second;
    }
  EXPECT_EQ(notices, 1);
  EXPECT_LT(zxtest::listed_errors(kb.s()).size(), 100u);
}

TEST(ExtractionRead, FullDefinitionAndItsPreparation) {
  Kb kb;
  zx_session_info_* s = kb.s();
  // Compares the whole text at once, so a change in any described setting shows up. The second
  // pattern's 2147483647 is INT_MAX, the largest count an int can hold, and its opt line differs
  // from the first because it overrides the parameters.
  EXPECT_EQ(describe(s, FULL),
            "name=Full\ntoken=Street\ntoken=City\ntoken=State\ntoken=Zip\nparser=1\nseparator=[ + ]\n"
            "fuzzy=1/85\nupper=1\nvocab=xtrac.vcb/0\nscheme=states/2/0\ncatrx=ZIP/70/names.rgx\n"
            "pattern=ADDR/xtrac.gmr/0/10/1\nopt=0/6/2800/0\nsought=STREET/0\n"
            "pattern=CITY/xtrac.gmr/1/5/2147483647\nopt=1/8/7000/1\nsought=CITY/1\n");
  const zx::extraction_defn_part& p = kb.part(FULL);
  // The load itself has already prepared the definition; no test code asks for it here.
  EXPECT_EQ(p.prepared, 1u);
  ASSERT_EQ(p.patterns.size(), 2u);
  EXPECT_NE(p.patterns[0].parser, nullptr);
  EXPECT_NE(p.patterns[0].parser, p.patterns[1].parser);  // another root and other settings
  EXPECT_EQ(p.settings->cat_regexlib_count, 1);
  EXPECT_EQ(p.settings->vocab_count, 1);
}

TEST(ExtractionRead, LimitsAndDefaultsOfTheFile) {
  // Adding a definition and importing one both happen below, so this needs an edit session.
  Kb kb(true);
  zx_session_info_* s = kb.s();
  // Maximum matches 0 and -5 read as 1; the sought row of pattern 7 names no
  // pattern: ignored.
  EXPECT_EQ(describe(s, MAX_MATCHES).substr(describe(s, MAX_MATCHES).find("pattern=")),
            "pattern=ADDR/xtrac.gmr/0/10/1\nopt=0/6/2800/0\nsought=STREET/0\n"
            "pattern=CITY/xtrac.gmr/0/10/1\nopt=0/6/2800/0\n");
  // No "Separator" reads as empty, while a new definition has one blank.
  char sep[ZX_EXTRACTION_SEPARATOR_SIZE] = "x";
  // The buffer starts as "x", so an empty string afterwards proves that the getter wrote it.
  ASSERT_EQ(zx_extraction_defn_separator_get(s, NO_PARSER, sep), 0);
  EXPECT_STREQ(sep, "");
  int fresh = -1;
  ASSERT_EQ(zx_extraction_defn_add(s, "Fresh", &fresh), 0);
  ASSERT_EQ(zx_extraction_defn_separator_get(s, fresh, sep), 0);
  EXPECT_STREQ(sep, " ");

  // 300 pattern rows load the first 256 without a message.
  std::string rows, body;
  for (int i = 0; i < 300; ++i)
    rows += "<record><field column=\"Category\">ADDR</field><field column=\"Grammar\">xtrac.gmr</field>"
            "<field column=\"Mode\">Element</field><field column=\"Weight\">1</field><field column=\"Maximum "
            "Matches\">1</field><field column=\"Opt Param Override\">No</field><field column=\"Levels To "
            "Score\">0</field><field column=\"Resource Limit\">0</field><field column=\"Input Length\"></field>"
            "</record>";
  // The definition lists all four tokens of its datatype Address, in order. ThreeTokens in the
  // fixture is reported for leaving one out, and this test must see no message at all.
  body = "<file type=\"Locale Settings\" version=\"7.0\"><include name=\"Zererazivovur\"><file "
         "type=\"Zererazivovur\" version=\"7.0\"><property name=\"Name\">Many</property><property "
         "name=\"Datatype\">Address</property><include name=\"Patterns\"><file type=\"Extraction Pattern\" "
         "version=\"7.0\"><data length=\"300\"><layout width=\"9\"><column type=\"string\">Category</column><column "
         "type=\"string\">Grammar</column><column type=\"string\">Mode</column><column "
         "type=\"int\">Weight</column><column type=\"int\">Maximum Matches</column><column type=\"string\">Opt "
         "Param Override</column><column type=\"int\">Levels To Score</column><column type=\"int\">Resource "
         "Limit</column><column type=\"string\">Input Length</column></layout>" +
         rows +
         "</data></file></include><include name=\"Pattern Sought Categories\"><file type=\"Extraction Pattern "
         "Sought Cats\" version=\"7.0\"><data length=\"0\"><layout width=\"3\"><column type=\"int\">Pattern "
         "Index</column><column type=\"string\">Name</column><column "
         "type=\"string\">Token</column></layout></data></file></include>"
         "<include name=\"Token\"><file type=\"Token\" version=\"7.0\"><property name=\"Name\">Street</property>"
         "</file></include><include name=\"Token\"><file type=\"Token\" version=\"7.0\"><property "
         "name=\"Name\">City</property></file></include><include name=\"Token\"><file type=\"Token\" "
         "version=\"7.0\"><property name=\"Name\">State</property></file></include><include "
         "name=\"Token\"><file type=\"Token\" version=\"7.0\"><property name=\"Name\">Zip</property></file>"
         "</include></file></include></file>";
  zx_xml_file* c = parse_xml(s, body);
  ASSERT_NE(c, nullptr);
  // The load left the fixture's own reports in the list. They are cleared so that the check after
  // the import sees only what the import added.
  ASSERT_EQ(zx_errors_clear(s), 0);
  ASSERT_EQ(zx_locale_import(s, c), 0) << zxtest::listed_errors(s).size();
  // The container is given back before the new definition is read, so the import must not leave
  // the definition pointing into it.
  zx_aaaaxj(s, c);
  EXPECT_TRUE(zxtest::listed_errors(s).empty());
  int many = index_of(s, "Many"), patterns = 0;
  ASSERT_EQ(zx_extraction_defn_pattern_count_get(s, many, &patterns), 0);
  EXPECT_EQ(patterns, 256);
}

// ---- writing ---------------------------------------------------------------------

// The embedded container of the include of that name, or null.
const zx_xml_file* include_named(const zx_xml_file& c, const char* name) {
  // The name must match exactly and the first hit is returned. The result points into the given
  // container and is gone once that is freed.
  for (int i = 0; i < c.include_count; ++i)
    if (!std::strcmp(c.includes[i].name, name)) return c.includes[i].file;
  return nullptr;
}

TEST(ExtractionWrite, SchemesTableAlwaysCategorizationTableOnlyWhenThere) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  struct Row {
    int index;
    int schemes;
    bool cat_regexlibs;
  } rows[] = {{NO_PARSER, 0, false}, {FULL, 1, true}};
  for (const Row& row : rows) {
    zx_xml_file* loc = nullptr;
    // Every round gets a fresh container, so that the search by name finds the definition just
    // written and not the one of an earlier round.
    ASSERT_EQ(zx_locale_file_xml_create(s, &loc), 0);
    ASSERT_EQ(zx_extraction_defn_write(s, loc, row.index), 0);
    const zx_xml_file* d = include_named(*loc, "Zererazivovur");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->type, "Zererazivovur");
    const zx_xml_file* schemes = include_named(*d, "Known Word Schemes");
    ASSERT_NE(schemes, nullptr) << row.index;
    EXPECT_STREQ(schemes->type, "Known Word Scheme");
    // The scheme table is there even with 0 records, whereas the categorization table is left out
    // altogether when it would be empty. A reader of the file has to accept both forms.
    EXPECT_EQ(schemes->record_count, row.schemes);
    EXPECT_EQ(include_named(*d, "Categorization Regexlibs") != nullptr, row.cat_regexlibs) << row.index;
    ASSERT_NE(include_named(*d, "Patterns"), nullptr);
    ASSERT_NE(include_named(*d, "Pattern Sought Categories"), nullptr);
    zx_aaaaxj(s, loc);
  }
}

TEST(ExtractionWrite, ExportAndLocaleWriterReadBackTheSameDefinitions) {
  KbDir dir;
  std::map<std::string, std::string> before;
  // Declared outside the blocks because it outlives the session that fills it: the first session
  // exports into it and the third one imports from it and frees it.
  zx_xml_file* exported = nullptr;
  {
    Kb kb(true, &dir);
    zx_session_info_* s = kb.s();
    // The first 20 characters serve as key. For Full these are "name=Full", the line break and
    // "token=Stre", so the name is inside and keeps the entries apart. Looking up an unknown key
    // later gives an empty text, which makes a lost or changed name fail.
    for (int i : {FULL, NO_PARSER, MAX_MATCHES}) before[describe(s, i).substr(0, 20)] = describe(s, i);
    ASSERT_EQ(zx_locale_file_xml_create(s, &exported), 0);
    ASSERT_EQ(zx_extraction_defn_write(s, exported, FULL), 0);
    // Ascending positions can be used one after the other because an unload does not move the
    // definitions behind it.
    for (int i : INVALID) ASSERT_EQ(zx_extraction_defn_unload(s, i), 0);
    // Saves into the shared folder in place of the fixture's locale. The end of the block then
    // unloads and frees the lock, before the next session opens the same files.
    ASSERT_EQ(zx_aaaaeg(s, L2, kb.lock()), 0) << zxtest::listed_errors(s).size();
  }
  {
    Kb kb(false, &dir);
    // 0 where the fixture gave 500: the bad definitions were unloaded before saving, and the stray
    // sought row of MaxMatches was dropped on reading, so it was not written back.
    ASSERT_EQ(kb.load_rc(), 0);
    int count = 0;
    ASSERT_EQ(zx_extraction_defn_count_get(kb.s(), &count), 0);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
      const std::string now = describe(kb.s(), i);
      EXPECT_EQ(now, before[now.substr(0, 20)]);
    }
  }
  {
    // Loading just the datatypes gives the import the Address it refers to but no definitions, so
    // the imported one lands at position 0.
    Kb kb(true, &dir, ZX_LOAD_DATATYPES);
    ASSERT_EQ(zx_locale_import(kb.s(), exported), 0);
    EXPECT_EQ(describe(kb.s(), 0), before[describe(kb.s(), 0).substr(0, 20)]);
    zx_aaaaxj(kb.s(), exported);
  }
}

// ---- library uses ----------------------------------------------------------------

TEST(ExtractionUses, CopyAndUnloadGiveBackWhatTheyTook) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  auto uses = [&] {
    return std::vector<int>{kb.grammar_uses("xtrac"), kb.scheme_uses("states"), kb.regexlib_uses("names"),
                            kb.vocab_uses("xtrac")};
  };
  // The counts are measured and not assumed, because several fixture definitions hold the same
  // libraries. The following checks look at differences from this starting point.
  const std::vector<int> start = uses();
  ASSERT_GT(start[0], 0);
  int copy = -1;
  ASSERT_EQ(zx_extraction_defn_copy(s, "Full", "Copied", &copy), 0);
  // Each of its two patterns holds the grammar; its scheme, entry and vocabulary one use each.
  EXPECT_EQ(uses(), (std::vector<int>{start[0] + 2, start[1] + 1, start[2] + 1, start[3] + 1}));
  // Drops the first line, since the name is the one thing that must differ between a copy and its
  // source.
  auto unnamed = [&](int d) {
    const std::string all = describe(s, d);
    return all.substr(all.find('\n'));
  };
  EXPECT_EQ(unnamed(copy), unnamed(FULL));
  // The source was prepared when it was loaded, but a copy starts unprepared and has to be
  // prepared for itself.
  EXPECT_EQ(kb.part(copy).prepared, 0u);
  ASSERT_EQ(zx_extraction_defn_unload(s, copy), 0);
  EXPECT_EQ(uses(), start);
  // A definition whose grammar another one loaded (and whose one parser it
  // shares) gives its pattern's use back on unload.
  ASSERT_EQ(zx_extraction_defn_unload(s, BAD_TOKEN), 0);
  // A definition that is not valid holds uses like any other, and gives back one here for its one
  // pattern. A larger drop would take the grammar away from definitions that still need it.
  EXPECT_EQ(kb.grammar_uses("xtrac"), start[0] - 1);
}

TEST(ExtractionUses, CopyTakesTheRecordItIsGivenWhateverLocaleIsCurrent) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  zx::defn_record& src = kb.record(FULL);
  // Another locale current: the copy does not look its source up there.
  int32_t slot = -1;
  // A bare record with a code of its own is enough to move the current locale away from L2. If the
  // copy searched for its source by position in the current locale, it would not find it there.
  ASSERT_EQ(zx::locale_record_new(*s, &slot), 0);
  zx::locale_record_at(*s, slot)->code = 800000;
  ASSERT_EQ(zx::locale_current_set(s, 800000), 0);
  // This record belongs to no locale, so no unload will release it; the test frees it itself,
  // which also gives back the library uses that the copy took.
  zx::defn_record dst;
  ASSERT_EQ(zx::defn_record_init(*s, dst, 8), 0);
  ASSERT_EQ(zx::defn_record_copy(*s, src, dst, false), 0);
  ASSERT_NE(zx::extraction_defn_part_of(dst), nullptr);
  EXPECT_EQ(zx::extraction_defn_part_of(dst)->patterns.size(), 2u);
  EXPECT_EQ(zx::extraction_defn_part_of(dst)->patterns[1].max_matches, INT_MAX);
  zx::defn_record_free(*s, dst, false);
  // L2 is made current again before Kb's destructor unloads it.
  ASSERT_EQ(zx::locale_current_set(s, L2), 0);
}

// ---- exports ---------------------------------------------------------------------

TEST(ExtractionExports, PatternAndSoughtCategoryLimits) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  int d = -1, at = -1, count = 0;
  ASSERT_EQ(zx_extraction_defn_add(s, "Limits", &d), 0);
  // The datatype supplies the four tokens that the sought categories below refer to by position,
  // so it has to be set before them.
  ASSERT_EQ(zx_extraction_defn_datatype_index_set(s, d, 0), 0);
  // The exports are stricter than the file reader: maximum matches of 0 and -5 are refused here,
  // while the same values in a file read as 1. Mode 2 is refused as well; the accepted modes in
  // these tests are 0 and 1.
  struct Row {
    const char* root;
    int mode, most, rc;
  } rows[] = {{"ADDR", 0, 0, -7000}, {"ADDR", 0, -5, -7000}, {"ADDR", 2, 1, -7000}, {"NOPE", 0, 1, -7000}};
  const int before = kb.grammar_uses("xtrac");
  for (const Row& row : rows) {
    EXPECT_EQ(zx_extraction_defn_pattern_add(s, d, row.root, "xtrac.gmr", row.mode, 1, row.most, &at), row.rc);
    ASSERT_EQ(zx_extraction_defn_pattern_count_get(s, d, &count), 0);
    EXPECT_EQ(count, 0) << row.root;
  }
  EXPECT_TRUE(error_listed(s, -7000, {"NOPE", "xtrac.gmr", "Limits"}));
  EXPECT_EQ(kb.grammar_uses("xtrac"), before);  // a refused add keeps no use
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(zx_extraction_defn_pattern_add(s, d, "CITY", "xtrac.gmr", 1, i, 3, &at), 0);
  // The index returned for the 256th pattern; the next add finds the list full and gets -1002.
  EXPECT_EQ(at, 255);
  EXPECT_EQ(zx_extraction_defn_pattern_add(s, d, "CITY", "xtrac.gmr", 1, 1, 3, &at), -1002);
  EXPECT_EQ(kb.grammar_uses("xtrac"), before + 256);
  // i % 4 stays within the tokens 0 to 3, and the last round, i = 31, stores 31 % 4 = 3, which is
  // read back below. The lower-case "city" is found in the grammar although its category is CITY,
  // and the same category may be added repeatedly.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_add(s, d, 0, "city", i % 4), 0);
  EXPECT_EQ(zx_extraction_defn_pattern_sought_cat_add(s, d, 0, "CITY", 0), -1002);
  EXPECT_EQ(zx_extraction_defn_pattern_sought_cat_add(s, d, 1, "NOPE", 0), -7000);
  // With four tokens, 4 is the first position past the end.
  EXPECT_EQ(zx_extraction_defn_pattern_sought_cat_add(s, d, 1, "CITY", 4), -2001);
  char abbr[ZX_EXTRACTION_CATEGORY_SIZE];
  int token = -1;
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_info_get(s, d, 0, 31, abbr, &token), 0);
  EXPECT_STREQ(abbr, "city");  // stored as given
  EXPECT_EQ(token, 3);
  EXPECT_EQ(zx_extraction_defn_patterns_delete_all(s, d), 0);
  EXPECT_EQ(zx_extraction_defn_patterns_delete_all(s, 99), -1124);
}

TEST(ExtractionExports, PatternInfoSetKeepsSoughtCategoriesOnlyForTheSameGrammarAndRoot) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  int sought = 0;
  // Grammar and root stay the same while mode, weight and maximum matches change from 0, 10 and 1
  // to 1, 3 and 4, so the sought category survives.
  ASSERT_EQ(zx_extraction_defn_pattern_info_set(s, FULL, 0, "ADDR", "xtrac.gmr", 1, 3, 4), 0);
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_count_get(s, FULL, 0, &sought), 0);
  EXPECT_EQ(sought, 1);
  char root[ZX_EXTRACTION_CATEGORY_SIZE];
  int mode = 0, weight = 0, most = 0;
  ASSERT_EQ(zx_extraction_defn_pattern_info_get(s, FULL, 0, root, &mode, &weight, &most), 0);
  EXPECT_EQ(std::vector<int>({mode, weight, most}), std::vector<int>({1, 3, 4}));
  // A root the grammar lacks changes nothing.
  EXPECT_EQ(zx_extraction_defn_pattern_info_set(s, FULL, 0, "NOPE", "xtrac.gmr", 0, 1, 1), -7000);
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_count_get(s, FULL, 0, &sought), 0);
  EXPECT_EQ(sought, 1);
  // The grammar is unchanged, but the new root alone is enough to clear the list. A caller that
  // changes the root has to add its sought categories again.
  ASSERT_EQ(zx_extraction_defn_pattern_info_set(s, FULL, 0, "STREET", "xtrac.gmr", 0, 1, 1), 0);
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_count_get(s, FULL, 0, &sought), 0);
  EXPECT_EQ(sought, 0);
  // Another grammar clears them too.
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_add(s, FULL, 0, "STREET", 0), 0);
  ASSERT_EQ(zx_extraction_defn_pattern_info_set(s, FULL, 0, "STREET", "swap.gmr", 0, 1, 1), 0);
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_count_get(s, FULL, 0, &sought), 0);
  EXPECT_EQ(sought, 0);
  EXPECT_EQ(kb.part(FULL).patterns[0].root_id, kb.part(FULL).patterns[0].root_id);
}

TEST(ExtractionExports, GrammarSwapLooksCategoriesUpByName) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  // These references point into the definition's pattern list and are read again after the calls,
  // so they rely on the exports changing a pattern in place and not adding or removing one in
  // between.
  const zx::extraction_pattern& addr = kb.part(FULL).patterns[0];
  const zx::extraction_pattern& city = kb.part(FULL).patterns[1];
  const int32_t root_before = city.root_id, grammar_before = city.grammar;
  // The new grammar has no CITY: refused, nothing changed.
  EXPECT_EQ(zx_extraction_defn_grammar_name_set(s, FULL, 1, "swap.gmr"), -7000);
  EXPECT_TRUE(error_listed(s, -7000, {"CITY", "swap.gmr", "Full"}));
  EXPECT_EQ(city.grammar, grammar_before);
  EXPECT_EQ(city.root_id, root_before);
  // The refused call had to load swap.gmr to look for CITY; the count of 0 shows that it gave its
  // use back.
  EXPECT_EQ(kb.grammar_uses("swap"), 0);
  // It has ADDR and STREET: their indices are the new grammar's.
  ASSERT_EQ(zx_extraction_defn_grammar_name_set(s, FULL, 0, "swap.gmr"), 0);
  // A pattern stores category positions, and positions differ between grammars. Keeping the old
  // number would silently select another category, so root and sought categories are both found
  // again by name.
  EXPECT_EQ(addr.root_id, zx::pattern_category_index(*s, addr.grammar, "ADDR"));
  EXPECT_EQ(addr.sought[0].category, zx::pattern_category_index(*s, addr.grammar, "STREET"));
  // Makes the check above meaningful: STREET sits at different positions in the two grammars, so
  // an index carried over unchanged would be noticed. The old grammar can still be asked because
  // the second pattern uses it.
  EXPECT_NE(addr.sought[0].category, zx::pattern_category_index(*s, grammar_before, "STREET"));
  char name[ZX_EXTRACTION_LIBRARY_NAME_SIZE];
  ASSERT_EQ(zx_extraction_defn_grammar_name_get(s, FULL, 0, name), 0);
  EXPECT_STREQ(name, "swap.gmr");
}

TEST(ExtractionExports, SchemeInfoSetWithTheSameSchemeOnlyMovesTheToken) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  const int32_t slot = kb.part(FULL).schemes[0].scheme;
  const int before = kb.scheme_uses("states");
  // The arguments after the entry's position are the token, the scheme and the case sensitivity.
  // Name and sensitivity equal the present ones, so the loaded scheme is kept: same slot, same use
  // count, and just the token goes from 2 to 3.
  ASSERT_EQ(zx_extraction_defn_scheme_info_set(s, FULL, 0, 3, "states", 0), 0);
  EXPECT_EQ(kb.part(FULL).schemes[0].scheme, slot);
  EXPECT_EQ(kb.part(FULL).schemes[0].token, 3);
  EXPECT_EQ(kb.scheme_uses("states"), before);
  // Another case sensitivity loads the scheme again with its options.
  ASSERT_EQ(zx_extraction_defn_scheme_info_set(s, FULL, 0, 3, "states", 1), 0);
  int token = -1, sens = -1;
  char name[ZX_EXTRACTION_LIBRARY_NAME_SIZE];
  ASSERT_EQ(zx_extraction_defn_scheme_info_get(s, FULL, 0, &token, name, &sens), 0);
  EXPECT_EQ(sens, 1);
  // A scheme that does not load keeps the entry as it was.
  EXPECT_LT(zx_extraction_defn_scheme_info_set(s, FULL, 0, 1, "missing", 1), 0);
  ASSERT_EQ(zx_extraction_defn_scheme_info_get(s, FULL, 0, &token, name, &sens), 0);
  // The failed call asked for token 1 and another scheme. Both old values are still there, so the
  // new scheme has to load before the entry is touched.
  EXPECT_EQ(std::string(name) + "/" + std::to_string(token), "states/3");
  EXPECT_EQ(zx_extraction_defn_scheme_add(s, FULL, 4, "states", 1), -2001);
  EXPECT_EQ(zx_extraction_defn_scheme_add(s, FULL, 0, "", 1), -7000);
}

// Every export that changes what the preparation uses clears prepared, and only those.
TEST(ExtractionExports, PreparedFlagMatrix) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  struct Row {
    const char* what;
    std::function<int()> call;
    uint32_t prepared;
  };
  // The last column is the flag expected after the call. The rows share one definition and their
  // changes add up, so their order counts: "cat regexlib" removes Full's one entry at position 0
  // and could not run twice. Setting the grammar to the one already in place still clears the
  // flag.
  const Row rows[] = {
      {"normalization delete all", [&] { return zx_extraction_defn_normalization_regexlib_delete_all(s, FULL); }, 0},
      {"normalization add", [&] { return zx_extraction_defn_normalization_regexlib_add(s, FULL, "names.rgx"); }, 0},
      {"vocabulary add", [&] { return zx_extraction_defn_vocabulary_add(s, FULL, "xtrac.vcb", 1); }, 0},
      {"uppercasing", [&] { return zx_extraction_defn_automatic_uppercasing_set(s, FULL, 0); }, 0},
      {"chopper", [&] { return zx_extraction_defn_chopper_name_set(s, FULL, ""); }, 0},
      {"default category", [&] { int i; return zx_extraction_defn_default_category_add(s, FULL, &i); }, 0},
      {"cat regexlib", [&] { return zx_extraction_defn_cat_regexlib_delete(s, FULL, 0); }, 0},
      {"fuzzy", [&] { return zx_extraction_defn_fuzzy_vocab_lookup_params_set(s, FULL, 0, 0); }, 0},
      {"pattern info", [&] { return zx_extraction_defn_pattern_info_set(s, FULL, 1, "CITY", "xtrac.gmr", 0, 1, 1); }, 0},
      {"opt levels", [&] { return zx_extraction_defn_opt_params_scoring_levels_set(s, FULL, 0, 9); }, 0},
      {"grammar", [&] { return zx_extraction_defn_grammar_name_set(s, FULL, 0, "xtrac.gmr"); }, 0},
      {"separator", [&] { return zx_extraction_defn_separator_set(s, FULL, "; "); }, 1},
      {"parser flag", [&] { return zx_extraction_defn_parser_enabled_set(s, FULL, 0); }, 1},
      {"scheme add", [&] { return zx_extraction_defn_scheme_add(s, FULL, 1, "states", 1); }, 1},
      {"preprocessing add", [&] { return zx_extraction_defn_preprocessing_regexlib_add(s, FULL, "names.rgx"); }, 1},
      {"preprocessing clear", [&] { return zx_extraction_defn_preprocessing_regexlib_delete_all(s, FULL); }, 1},
      {"sought clear", [&] { return zx_extraction_defn_pattern_sought_cats_clear(s, FULL, 0); }, 1},
      {"token delete", [&] { return zx_extraction_defn_token_delete(s, FULL, 3); }, 1},
  };
  for (const Row& row : rows) {
    // Preparing again before every row sets the flag back to 1. Without it, the first row would
    // leave 0 behind and the rows that expect 1 could not show that their call left the flag
    // alone.
    ASSERT_EQ(zx::extraction_defn_prepare(*s, kb.record(FULL)), 0) << row.what;
    EXPECT_GE(row.call(), 0) << row.what << ": " << zxtest::listed_errors(s).size();
    EXPECT_EQ(kb.part(FULL).prepared, row.prepared) << row.what;
  }
}

// ---- decisions -------------------------------------------------------------------

TEST(ExtractionDecisions, TokensAtMost32AndDatatypeChangeReplacesThem) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  int at = -1, count = 0;
  // A name the datatype lacks adds nothing.
  EXPECT_EQ(zx_extraction_defn_token_add(s, FULL, "County", &at), -320);
  ASSERT_EQ(zx_extraction_defn_token_count_get(s, FULL, &count), 0);
  EXPECT_EQ(count, 4);
  // Full starts with 4 tokens, so 28 adds fill the list. The same name may be added again and
  // again, which makes one valid name enough to reach the limit.
  while (count < 32) {
    ASSERT_EQ(zx_extraction_defn_token_add(s, FULL, "Zip", &at), 0);
    ++count;
  }
  EXPECT_EQ(zx_extraction_defn_token_add(s, FULL, "Zip", &at), -1002);
  // The datatype "Place" (Zip, City, Country): its tokens replace the 32,
  // and references are found again by name.
  int place = -1;
  ASSERT_EQ(zx_datatype_index_get_by_name(s, "Place", &place), 0);
  ASSERT_EQ(zx_extraction_defn_datatype_index_set(s, FULL, place), 0);
  char names[3][ZX_DEFN_NAME_SIZE];
  // Three entries point at buffers and the other 29 are null, which is enough because Place has
  // three tokens. A datatype with more tokens would need more buffers here.
  char* list[32] = {names[0], names[1], names[2]};
  ASSERT_EQ(zx_extraction_defn_token_names_get(s, "Full", list, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::string(names[0]) + names[1] + names[2], "ZipCityCountry");
  const zx::extraction_defn_part& p = kb.part(FULL);
  // Positions alone would have looked valid: State was 2 and Street 0, and Place has tokens at
  // both places, Country and Zip. Since references are matched by name, those two become -1, while
  // City is found at 1.
  EXPECT_EQ(p.schemes[0].token, -1);           // State
  EXPECT_EQ(p.patterns[0].sought[0].token, -1);  // Street
  EXPECT_EQ(p.patterns[1].sought[0].token, 1);   // City
}

TEST(ExtractionDecisions, RemovedDatatypeTokenShiftsThePartsTokens) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  // Address: Street, City, State, Zip; remove City.
  ASSERT_EQ(zx_aaaabs(s, 0, 1), 0);
  const zx::extraction_defn_part& p = kb.part(FULL);
  // Removing position 1 moves higher references down by one (State 2 to 1), leaves lower ones
  // alone (Street 0) and sets a reference to the removed token to -1. Without the shift the scheme
  // would deliver Zip in place of State.
  EXPECT_EQ(p.schemes[0].token, 1);              // State moved down
  EXPECT_EQ(p.patterns[0].sought[0].token, 0);   // Street stays
  EXPECT_EQ(p.patterns[1].sought[0].token, -1);  // City is gone
}

TEST(ExtractionDecisions, SeparatorIsCutAtACharacterBoundary) {
  Kb kb(true);
  zx_session_info_* s = kb.s();
  // The text is 33 bytes: 30 dashes, two bytes for the accented letter and the x. Cutting after 31
  // bytes would keep half of the letter, so the whole letter goes and 30 bytes remain.
  const std::string text = std::string(30, '-') + "\xC3\xA9" + "x";  // é straddles byte 31
  // Accepts any code from 0 up, since a shortened separator is still stored.
  EXPECT_GE(zx_extraction_defn_separator_set(s, FULL, text.c_str()), 0);
  EXPECT_EQ(kb.part(FULL).separator, std::string(30, '-'));
}

// ---- entry checks of every export ----------------------------------------------

TEST(ExtractionExports, SessionEditModeAndNullChecksOfEveryExport) {
  // Two sessions on separate folders: the one without editing shows the refusals of the edit
  // exports, and the other takes the changes.
  Kb plain(false);
  Kb edit(true);
  char buf[ZX_EXTRACTION_CAT_REGEXLIB_NAME_SIZE];
  static char token_names[32][ZX_DEFN_NAME_SIZE];
  char* names[32];
  // The token name getter writes through a list of pointers, so all 32 entries are given a buffer
  // here.
  for (int i = 0; i < 32; ++i) names[i] = token_names[i];
  // Lists the getters and setters below reach by position 0.
  for (int d : {int{FULL}, 7}) {
    ASSERT_EQ(zx_extraction_defn_preprocessing_regexlib_add(edit.s(), d, "names.rgx"), 0);
    ASSERT_EQ(zx_extraction_defn_normalization_regexlib_add(edit.s(), d, "names.rgx"), 0);
    int at = -1;
    ASSERT_EQ(zx_extraction_defn_default_category_add(edit.s(), d, &at), 0);
  }
  int n = 0;
  unsigned u = 0;
  zx_xml_file* block = nullptr;  // an empty block stays the caller's
  ASSERT_EQ(zx_aaaaxe(edit.s(), "Comments", "7.0", &block), 0);
  zx_xml_file* got = nullptr;
  zx_xml_file* xml = nullptr;
  ASSERT_EQ(zx_locale_file_xml_create(edit.s(), &xml), 0);
  // Each row: the export called with the session and a flag asking for its
  // pointers to be null; the session it needs; whether it takes pointers.
  enum { ANY, EDIT, NORMAL };
  struct Row {
    const char* name;
    int mode;
    bool pointers;
    std::function<int(zx_session_info_*, bool)> call;
  };
// Swaps a pointer for null when the row is called with its flag set. All the pointers of a row
// become null together, so a row shows that null is refused, not which argument was noticed.
#define P(p) (null ? nullptr : (p))
// Builds a row with the export's name as text for the failure output, and a lambda that makes the
// call. The lambda captures by reference, so the buffers and containers above must live as long as
// the rows. The cast to void covers exports that take no pointer and so do not use the flag.
#define ROW(name, edit, pointers, ...) {#name, edit, pointers, [&](zx_session_info_* s, bool null) { \
    (void)null; return name(s, __VA_ARGS__); }}
  // The rows run from top to bottom and some need the ones before them: token add appends a fifth
  // token to definition 0, at position 4, which token delete then removes. Reads mostly use
  // definition 0 and changes mostly definition 7, while 5 is renamed and 8 unloaded because no
  // other row needs them. A new row should keep positions 0 and 7 filled for its successors.
  const Row rows[] = {
      ROW(zx_extraction_defn_count_get, NORMAL, true, P(&n)),
      ROW(zx_extraction_defn_count_get_by_locale, ANY, true, L2, P(&n)),
      ROW(zx_extraction_defn_name_get_by_index, ANY, true, 0, P(buf)),
      ROW(zx_extraction_defn_index_get_by_name, ANY, true, P("Full"), P(&n)),
      ROW(zx_extraction_defn_name_set, ANY, true, 5, P("Renamed")),
      ROW(zx_extraction_defn_add, EDIT, true, P("Added"), P(&n)),
      ROW(zx_extraction_defn_copy, EDIT, true, P("Full"), P("Copy"), P(&n)),
      ROW(zx_extraction_defn_unload, ANY, false, 8),
      ROW(zx_extraction_defn_token_names_get, ANY, true, P("Full"), P(names), P(&n)),
      ROW(zx_extraction_defn_token_name_get, ANY, true, 0, 0, P(buf)),
      ROW(zx_extraction_defn_token_name_get_by_key, ANY, true, 0, 0, P(buf)),
      ROW(zx_extraction_defn_token_key_get_by_name, ANY, true, 0, P("City"), P(&n)),
      ROW(zx_extraction_defn_token_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_token_name_set, EDIT, true, 0, 0, P("Street")),
      ROW(zx_extraction_defn_token_add, EDIT, true, 0, P("Zip"), P(&n)),
      ROW(zx_extraction_defn_token_delete, EDIT, false, 0, 4),
      ROW(zx_extraction_defn_comments_get, ANY, true, 0, P(&got)),
      ROW(zx_extraction_defn_comments_set, EDIT, true, 7, P(block)),
      ROW(zx_extraction_defn_layouts_get, ANY, true, 0, P(&got)),
      ROW(zx_extraction_defn_layouts_set, ANY, true, 7, P(block)),
      ROW(zx_extraction_defn_valid_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_valid_set, ANY, false, 7, 0),
      ROW(zx_extraction_defn_valid_flag_info_get, ANY, true, 0, P(&u)),
      ROW(zx_extraction_defn_valid_flag_info_set, ANY, false, 7, 1u),
      ROW(zx_extraction_defn_editable_flag_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_datatype_index_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_datatype_index_set, ANY, false, 7, 0),
      ROW(zx_extraction_defn_automatic_uppercasing_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_automatic_uppercasing_set, ANY, false, 7, 1),
      ROW(zx_extraction_defn_chopper_name_get, ANY, true, 0, P(buf)),
      ROW(zx_extraction_defn_chopper_name_set, EDIT, true, 7, P("")),
      ROW(zx_extraction_defn_preprocessing_regexlib_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_preprocessing_regexlib_name_get_by_index, ANY, true, 0, 0, P(buf)),
      ROW(zx_extraction_defn_preprocessing_regexlib_name_set_by_index, ANY, true, 7, 0, P("names.rgx")),
      ROW(zx_extraction_defn_preprocessing_regexlib_add, EDIT, true, 7, P("names.rgx")),
      ROW(zx_extraction_defn_preprocessing_regexlib_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_normalization_regexlib_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_normalization_regexlib_name_get_by_index, ANY, true, 0, 0, P(buf)),
      ROW(zx_extraction_defn_normalization_regexlib_name_set_by_index, ANY, true, 7, 0, P("names.rgx")),
      ROW(zx_extraction_defn_normalization_regexlib_add, EDIT, true, 7, P("names.rgx")),
      ROW(zx_extraction_defn_normalization_regexlib_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_vocabulary_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_vocabulary_info_get_by_index, ANY, true, 0, 0, P(buf), P(&n)),
      ROW(zx_extraction_defn_vocabulary_info_set_by_index, ANY, true, 7, 0, P("xtrac.vcb"), 0),
      ROW(zx_extraction_defn_vocabulary_add, EDIT, true, 7, P("xtrac.vcb"), 0),
      ROW(zx_extraction_defn_vocabulary_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_default_category_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_default_category_info_get, ANY, true, 0, 0, P(buf), P(&n)),
      ROW(zx_extraction_defn_default_category_info_set, EDIT, true, 7, 0, P("WORD"), 50),
      ROW(zx_extraction_defn_default_category_add, EDIT, true, 7, P(&n)),
      ROW(zx_extraction_defn_default_category_delete, EDIT, false, 7, 0),
      ROW(zx_extraction_defn_default_categories_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_parser_enabled_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_parser_enabled_set, EDIT, false, 7, 1),
      ROW(zx_extraction_defn_separator_get, ANY, true, 0, P(buf)),
      ROW(zx_extraction_defn_separator_set, EDIT, true, 7, P(",")),
      ROW(zx_extraction_defn_fuzzy_vocab_lookup_params_get, ANY, true, 0, P(&n), P(&n)),
      ROW(zx_extraction_defn_fuzzy_vocab_lookup_params_set, ANY, false, 7, 1, 90),
      ROW(zx_extraction_defn_scheme_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_scheme_info_get, ANY, true, 0, 0, P(&n), P(buf), P(&n)),
      ROW(zx_extraction_defn_scheme_add, EDIT, true, 7, 0, P("states"), 0),
      ROW(zx_extraction_defn_scheme_info_set, EDIT, true, 0, 0, 2, P("states"), 0),
      ROW(zx_extraction_defn_schemes_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_cat_regexlib_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_cat_regexlib_info_get, ANY, true, 0, 0, P(buf), P(&n), P(buf)),
      ROW(zx_extraction_defn_cat_regexlib_add, EDIT, true, 7, P("ZIP"), 70, P("names.rgx")),
      ROW(zx_extraction_defn_cat_regexlib_info_set, EDIT, true, 0, 0, P("ZIP"), 70, P("names.rgx")),
      ROW(zx_extraction_defn_cat_regexlib_delete, EDIT, false, 7, 0),
      ROW(zx_extraction_defn_cat_regexlib_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_pattern_count_get, ANY, true, 0, P(&n)),
      ROW(zx_extraction_defn_pattern_add, EDIT, true, 7, P("ADDR"), P("xtrac.gmr"), 0, 1, 1, P(&n)),
      ROW(zx_extraction_defn_pattern_info_get, ANY, true, 0, 0, P(buf), P(&n), P(&n), P(&n)),
      ROW(zx_extraction_defn_pattern_info_set, EDIT, true, 0, 0, P("ADDR"), P("xtrac.gmr"), 0, 10, 1),
      ROW(zx_extraction_defn_grammar_name_get, ANY, true, 0, 0, P(buf)),
      ROW(zx_extraction_defn_grammar_name_set, EDIT, true, 0, 0, P("xtrac.gmr")),
      ROW(zx_extraction_defn_pattern_sought_cat_count_get, ANY, true, 0, 0, P(&n)),
      ROW(zx_extraction_defn_pattern_sought_cat_info_get, ANY, true, 0, 0, 0, P(buf), P(&n)),
      ROW(zx_extraction_defn_pattern_sought_cat_add, EDIT, true, 0, 1, P("CITY"), 1),
      ROW(zx_extraction_defn_pattern_sought_cats_clear, EDIT, false, 7, 0),
      ROW(zx_extraction_defn_patterns_delete_all, EDIT, false, 7),
      ROW(zx_extraction_defn_opt_params_override_get, ANY, true, 0, 0, P(&n)),
      ROW(zx_extraction_defn_opt_params_resource_limit_get, ANY, true, 0, 0, P(&n)),
      ROW(zx_extraction_defn_opt_params_scoring_levels_get, ANY, true, 0, 0, P(&n)),
      ROW(zx_extraction_defn_opt_params_input_length_get, ANY, true, 0, 0, P(&n)),
      ROW(zx_extraction_defn_opt_params_override_set, ANY, false, 0, 0, 0),
      ROW(zx_extraction_defn_opt_params_resource_limit_set, ANY, false, 0, 0, 7000),
      ROW(zx_extraction_defn_opt_params_scoring_levels_set, ANY, false, 0, 0, 7),
      ROW(zx_extraction_defn_opt_params_input_length_set, ANY, false, 0, 0, 1),
      ROW(zx_extraction_defn_write, EDIT, true, P(xml), 0),
  };
#undef ROW
#undef P
  // The refused calls come first and the successful one last, because success may change or remove
  // what the row refers to, as the unload does.
  for (const Row& row : rows) {
    // The other arguments are in order here, so -101 can come from the session alone.
    EXPECT_EQ(row.call(nullptr, false), -101) << row.name;
    if (row.pointers) {
      EXPECT_EQ(row.call(edit.s(), true), -7000) << row.name;
    }
    if (row.mode == EDIT) {
      // The pointers are valid in this call, which leaves the missing edit mode as the reason for
      // -902.
      EXPECT_EQ(row.call(plain.s(), false), -902) << row.name;
    }
    if (row.mode == NORMAL) {
      EXPECT_EQ(row.call(edit.s(), false), -901) << row.name;
    }
    // With everything in place the call goes through.
    EXPECT_GE(row.call(row.mode == NORMAL ? plain.s() : edit.s(), false), 0) << row.name;
  }
  // The write filled xml and the setters were given block, but both stay with the test and are
  // given back in the session that made them.
  zx_aaaaxj(edit.s(), xml);
  zx_aaaaxj(edit.s(), block);
}

}  // namespace
