// Match definitions: the kind part and token part read, written and read
// back; the "Sensitivities" rules; windows and the code size; library uses
// across editing, copying and unloading; the zx_match_defn_* exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_hooks.h"
#include "engine/defn/defn_token.h"
#include "engine/defn/locl_load.h"
#include "engine/run/match/match_defn.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// The sources sit in subfolders of this directory (regexlib, scheme, sonvex, vocab and defn), so
// paths are built by appending "/scheme" and the like to it.
const std::string KB = TARVEX_TEST_KB;

// ---- building definition files ----

std::string prop(const std::string& name, const std::string& value) {
  // Name and value go into the text unescaped, so callers must pass strings that are already valid
  // XML content.
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// The one type string serves both as the name of the include and as the type of the nested file.
// Lookups in the tests go by the include name.
std::string include(const std::string& type, const std::string& body) {
  return "<include name=\"" + type + "\"><file type=\"" + type + "\" version=\"7.0\">" + body + "</file></include>";
}

// A table: int columns (or string ones with a "s:" prefix), then rows of
// fields and a value each ("" for none).
std::string table(const std::vector<std::string>& columns,
                  const std::vector<std::pair<std::vector<std::string>, std::string>>& rows) {
  // The declared length and width are taken from the arguments, so they agree with the content. A
  // table with eight rows is well formed and says eight, which lets the record count tests reach
  // the rule about levels and not a malformed table.
  std::string out = "<data length=\"" + std::to_string(rows.size()) + "\"><layout width=\"" +
                    std::to_string(columns.size()) + "\">";
  std::vector<std::string> names;
  for (const std::string& c : columns) {
    // A column given as "s:Scheme Type" becomes a string column called "Scheme Type". The bare
    // name is kept in names, because each field refers to its column by that name.
    const bool text = c.rfind("s:", 0) == 0;
    names.push_back(text ? c.substr(2) : c);
    out += std::string("<column type=\"") + (text ? "string" : "int") + "\">" + names.back() + "</column>";
  }
  out += "</layout>";
  for (const auto& [fields, value] : rows) {
    out += "<record>";
    // Fields are matched to columns by position. A row may hold fewer fields than there are
    // columns, but not more, since names would then be read past its end.
    for (size_t i = 0; i < fields.size(); ++i)
      out += "<field column=\"" + names[i] + "\">" + fields[i] + "</field>";
    // An empty value leaves the element out altogether. The window rows rely on this, as they
    // carry only fields.
    if (!value.empty()) out += "<value>" + value + "</value>";
    out += "</record>";
  }
  return out + "</data>";
}

using sens_rows = std::vector<std::pair<std::vector<std::string>, std::string>>;

// Nine records for the levels 90..50, all with the window {start, end}.
sens_rows nine(int start, int end) {
  sens_rows rows;
  // The steps 90, 85, ... 50 give nine rows, and level 95 gets none. Row 0 is level 90, row 7 is
  // level 55 and row 8 is level 50, so a row's position is one less than the index of its level in
  // the ten levels of a token.
  for (int level = 90; level >= 50; level -= 5)
    rows.push_back({{std::to_string(level), std::to_string(start), std::to_string(end)}, ""});
  return rows;
}

// The extra text lands before the table inside the same file element. The tests use it for the
// "Sens 95" properties, which set the level that has no row.
std::string sensitivities(const sens_rows& rows, const std::string& extra = "") {
  return include("Sensitivities", extra + table({"Sensitivity", "Start pos", "End pos"}, rows));
}

// The body is a run of includes joined as strings (schemes, libraries, windows), and their order
// in the string is their order in the file.
std::string token(const std::string& name, const std::string& body) {
  return "<include name=\"Token\"><file type=\"Token\" version=\"7.0\">" + prop("Name", name) + body +
         "</file></include>";
}

// Every definition built here has the datatype "Name". An empty body would give a definition
// without tokens; the tests put any "PreProc Schemes" include before the token.
std::string definition(const std::string& name, const std::string& body) {
  return "<include name=\"Rirarerodod\"><file type=\"Rirarerodod\" version=\"7.0\">" + prop("Name", name) +
         prop("Datatype", "Name") + body + "</file></include>";
}

std::string locale_file(const std::string& definitions) {
  return "<file type=\"Locale\" version=\"7.0\">" + definitions + "</file>";
}

// ---- the fixture ----

bool reported(zx_session_info_* s, int code, const char* text) {
  // Code 0 matches a report with any code. The text is searched as a substring, so a test can name
  // just the part of the message that matters. It must not be null.
  for (const auto& [c, t] : zxtest::listed_errors(s))
    if ((code == 0 || c == code) && t.find(text) != std::string::npos) return true;
  return false;
}

// Net library uses taken through the definition layer, by kind and slot.
struct UseCount : library_use_observer {
  // The count is the difference between uses taken and given back since this object was created. A
  // release of a use taken earlier would show up as a negative number, so the object has to exist
  // before the definitions under test take their libraries.
  std::map<std::pair<int, int32_t>, int> net;
  void added(lib_kind kind, int32_t index) override { ++net[{static_cast<int>(kind), index}]; }
  void released(lib_kind kind, int32_t index) override { --net[{static_cast<int>(kind), index}]; }
  int of(lib_kind kind, int32_t index) const {
    // A lookup by find keeps this const and adds no entry for a slot that was never used; such a
    // slot simply counts 0.
    auto it = net.find({static_cast<int>(kind), index});
    return it == net.end() ? 0 : it->second;
  }
  // Schemes load through their own loader, which this does not watch:
  // their uses are counted in their slots.
  bool balanced() const {
    // Any nonzero net count fails, whether a use was kept too long (positive) or given back twice
    // (negative).
    for (const auto& [key, n] : net)
      if (n != 0 && key.first != static_cast<int>(lib_kind::scheme)) return false;
    return true;
  }
};

// The settings fixture with phonetics libraries on the path, the scheme
// "caseless" and a second vocabulary in its folder.
class MatchKb : public SettingsKb {
 public:
  // The path is set first. Then the scheme and the vocabulary are made from their XML sources, so
  // that definitions can name them simply as "caseless" and "turkish.vcb". The checks are EXPECT
  // because googletest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  MatchKb() {
    const std::string path = folder() + ";" + KB + "/regexlib;" + KB + "/scheme;" + KB + "/sonvex";
    EXPECT_EQ(zx_path_set(s(), path.c_str()), 0);
    zx_xml_file* sch = nullptr;
    EXPECT_EQ(zx_xml_read(s(), (KB + "/scheme/caseless.sch.xml").c_str(), ZX_XML_NAME_AS_IS, &sch), 0);
    EXPECT_EQ(zx_aaaaxd(s(), 0, (folder() + "/caseless.sch").c_str(), ZX_XML_ENCIPHERED, sch), 0);
    zx_aaaaxj(s(), sch);
    EXPECT_EQ(zx_aaaaof(s(), 0, (KB + "/vocab/turkish.vcb.xml").c_str(), "turkish.vcb"), 0)
        << session().last_error_text();
  }
  // Returns -1 when the text does not parse as a container, which differs from both results the
  // tests look for: 0 for a clean read and 520 when something in the definitions was refused.
  int read(const std::string& locale_text) {
    xml_ptr loc(zxtest::parse_container(s(), locale_text));
    return loc ? defn_read_all(s(), zxtest::ENUSA, DK_MATCH, loc.get()) : -1;
  }
  // A failure to read the XML file is returned as it is, before any definition is touched. After
  // that the container is owned by the smart pointer, so it is released once the definitions have
  // been read from it.
  int read_fixture() {
    zx_xml_file* raw = nullptr;
    if (int rc = zx_xml_read(s(), (KB + "/defn/match.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw)) return rc;
    xml_ptr loc(raw);
    return defn_read_all(s(), zxtest::ENUSA, DK_MATCH, loc.get());
  }
  defn_record& match(int32_t i) { return defn(DK_MATCH, i); }
  // Both accessors dereference without a check, so the definition and the token must exist. Tests
  // therefore assert the read or the add before they use them.
  match_defn_part& part(int32_t i) { return *match_defn_part_of(match(i)); }
  match_token_part& token_part(int32_t i, size_t t) { return *match_token_part_of(match(i).tokens[t]); }
  // A locale container holding every match definition as the locale writer writes them.
  xml_ptr write_all() {
    // The container is handed to its owner before any definition is written, so it is released
    // even when a write fails. Records are written in table order, which is why the nth include of
    // the result is the nth definition.
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    for (const defn_record& r : locale_defs_of(locale()).tables[DK_MATCH].records)
      EXPECT_EQ(locale_defn_write(*s(), *loc, r), 0) << session().last_error_text();
    return loc;
  }
  // Empties the table so that the next read starts again at index 0. Tests that read twice depend
  // on this, since they go on to address match(0).
  void free_all() { defn_table_free(*s(), locale_defs_of(locale()).tables[DK_MATCH]); }
  int32_t slot_of(lib_kind kind, const char* name) {
    // Only the first 64 slots are searched, which is ample for the few libraries a test loads. The
    // result is -1 when no slot has the name.
    for (int32_t i = 0; i < 64; ++i)
      if (library_name(*s(), kind, i) == name) return i;
    return -1;
  }
};

const zx_xml_file* include_named(const zx_xml_file& f, const char* name, int nth = 0) {
  // The counter nth goes down only on an include whose name matches, because the right side of the
  // && runs only then. So nth is a zero-based position among the includes of that name, and 1
  // finds the second definition even with other includes in between. Calls are nested in the
  // tests, and a null from the inner call would be dereferenced.
  for (int i = 0; i < f.include_count; ++i)
    if (!std::strcmp(f.includes[i].name, name) && nth-- == 0) return f.includes[i].file;
  return nullptr;
}

// The level is the sensitivity value itself (95 down to 50), not its index. A window of 0 to 0 is
// how an unset level reads.
struct Window {
  unsigned level;
  int start, end;
  bool operator==(const Window& o) const { return level == o.level && start == o.start && end == o.end; }
};

Window window_of(zx_session_info_* s, int d, int t, int level) {
  // The positions start at -1 so that a getter that stored nothing cannot be mistaken for an unset
  // window, which is 0 to 0. The level argument is an index: 0 is level 95 and 9 is level 50.
  Window w{0, -1, -1};
  EXPECT_EQ(zx_aaaaga(s, d, t, level, &w.level, &w.start, &w.end), 0);
  return w;
}

// ---- reading and writing ----

TEST(MatchDefnFile, ReadWriteReadGivesTheSameDefinitions) {
  // The writer's output is compared with a second output made from reading the first, and not with
  // the source file. The writer spells out things a source may omit, such as the level 95
  // properties, so a comparison with the source would fail without any loss.
  MatchKb kb;
  ASSERT_EQ(kb.read_fixture(), 0) << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  ASSERT_EQ(kb.match(0).valid, 1u);

  int count = -1;
  unsigned flags = 0;
  char name[4097] = {0};
  EXPECT_EQ(zx_aaaaez(s, 0, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_aaaadr(s, 0, 0, name, &flags), 0);
  EXPECT_STREQ(name, "streets");
  // Only the two low bits are compared. Going by the defaults test below, 0x1 marks an element
  // scheme and 0x2 a case-insensitive one, so "streets" is an element scheme that minds case and
  // "caseless" is a phrase scheme that does not.
  EXPECT_EQ(flags & 0x3u, 0x1u);
  EXPECT_EQ(zx_aaaadr(s, 0, 1, name, &flags), 0);
  EXPECT_STREQ(name, "caseless");
  EXPECT_EQ(flags & 0x3u, 0x2u);

  int high = 0, low = 0, stop = -1;
  EXPECT_EQ(zx_aaaafl(s, 0, 0, 0, name, &high, &low), 0);
  EXPECT_EQ(std::make_pair(std::string(name), std::make_pair(high, low)),
            std::make_pair(std::string("names.rgx"), std::make_pair(100, 60)));
  EXPECT_EQ(zx_aaaaft(s, 0, 0, 0, name, &flags, &stop, &high, &low), 0);
  EXPECT_STREQ(name, "streets");
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(90, 50));
  EXPECT_EQ(zx_aaaafp(s, 0, 0, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "small.vcb");
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(95, 60));
  // The phonetics library belongs to token 1, while the regexlib, scheme and vocabulary above
  // belong to token 0, so a getter that ignored its token argument would fail here.
  EXPECT_EQ(zx_aaaafx(s, 0, 1, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "names.phx");
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(85, 0));

  // Windows that differ by level, level 95 from its properties.
  EXPECT_EQ(window_of(s, 0, 0, 0), (Window{95, 1, 12}));
  EXPECT_EQ(window_of(s, 0, 0, 3), (Window{80, 1, 6}));
  EXPECT_EQ(window_of(s, 0, 0, 9), (Window{50, 0, 0}));
  EXPECT_EQ(window_of(s, 0, 1, 0), (Window{95, 13, 30}));
  EXPECT_EQ(window_of(s, 0, 1, 1), (Window{90, 11, 24}));
  unsigned size = 0;
  EXPECT_EQ(zx_match_defn_matchcode_length_get(s, 0, &size), 0);
  // The code must hold the furthest window end of any token at any level. That is 30, from token 1
  // at level 95, so the size is 30 * 4 = 120 bytes and 1 for the terminator.
  EXPECT_EQ(size, 30u * 4 + 1);
  // No "Sens 95" properties: level 95 is level 90.
  EXPECT_EQ(window_of(s, 1, 0, 0), (Window{95, 1, 15}));

  xml_ptr first = kb.write_all();
  // Position 1 picks the second definition, the one whose source has no "Sens 95" properties. The
  // properties found below were therefore added by the writer from the values that level 95 took
  // over from level 90.
  const zx_xml_file* twin = include_named(*first, "Rirarerodod", 1);
  ASSERT_NE(twin, nullptr);
  const zx_xml_file* sens = include_named(*include_named(*twin, "Token"), "Sensitivities");
  ASSERT_NE(sens, nullptr);
  EXPECT_STREQ(xml_property_get(s, *sens, "Sens 95 Start pos"), "1");
  EXPECT_STREQ(xml_property_get(s, *sens, "Sens 95 End pos"), "15");
  // Each list is written, empty or not.
  for (const char* list : {"Noise Vocabs", "Sonvex Libs"})
    EXPECT_NE(include_named(*include_named(*twin, "Token"), list), nullptr) << list;
  EXPECT_NE(include_named(*twin, "PreProc Schemes"), nullptr);

  // With the table emptied, the second container can hold only what was read back from the first.
  kb.free_all();
  ASSERT_EQ(defn_read_all(s, zxtest::ENUSA, DK_MATCH, first.get()), 0) << kb.session().last_error_text();
  xml_ptr second = kb.write_all();
  xmltest::expect_equal(*first, *second);
}

// An empty windows list stands for ten unset levels, which is what a refusal of the whole
// "Sensitivities" block leaves. When only one record is refused, the list has the other nine
// levels still set.
struct SensCase {
  const char* what;
  std::string token_body;
  int code;             // the report looked for (0: none)
  const char* message;  // in that report's text
  std::vector<Window> windows;  // expected levels 0..9 of the token (empty: all unset)
};

// One window for each of the ten levels, in index order. all(0, 0) is the picture of a token with
// no windows, as the level values are reported even then.
std::vector<Window> all(int start, int end) {
  std::vector<Window> w;
  for (unsigned level : match_level_values) w.push_back({level, start, end});
  return w;
}

TEST(MatchDefnFile, SensitivitiesAreCheckedRecordByRecord) {
  // Exactly nine records are required, so one fewer and one more are both tried. The tenth is a
  // record for 95, a level that belongs in the properties.
  sens_rows eight = nine(1, 10);
  eight.pop_back();
  sens_rows ten = nine(1, 10);
  ten.push_back({{"95", "1", "10"}, ""});
  // Replaces the fields of one row: position 7 is the record for level 55 and position 8 the one
  // for level 50.
  auto with = [](size_t at, const std::vector<std::string>& fields) {
    sens_rows rows = nine(1, 10);
    rows[at].first = fields;
    return rows;
  };
  sens_rows two_columns = nine(1, 10);
  for (auto& row : two_columns) row.first.pop_back();
  // This takes a level index, not a row position, and so is one higher than the row that was
  // spoiled: spoiling row 7 (level 55) clears index 8, and row 8 (level 50) clears index 9.
  auto unset_at = [](size_t level) {
    std::vector<Window> w = all(1, 10);
    w[level].start = w[level].end = 0;
    return w;
  };
  // Two kinds of refusal are told apart. A wrong number of records or a missing column leaves
  // every level unset, while a record with a bad level or window loses only its own level. Bad
  // level 95 properties count as the second kind: level 95 stays unset and does not fall back to
  // level 90.
  const std::vector<SensCase> cases = {
      {"8 records", sensitivities(eight), -312, "needs windows for its 10 sensitivities; 8 records", {}},
      {"10 records", sensitivities(ten), -312, "10 records found", {}},
      {"no container", "", -312, "0 records found", {}},
      // The record for 55 names 52: level 55 stays unset.
      {"level 52", sensitivities(with(7, {"52", "1", "10"})), -312, "Sensitivity 52 of token 'Family'",
       unset_at(8)},
      {"start above end", sensitivities(with(8, {"50", "5", "3"})), -312, "Window 5 to 3", unset_at(9)},
      {"end 1025", sensitivities(with(8, {"50", "1", "1025"})), -312, "Window 1 to 1025", unset_at(9)},
      {"end 70000", sensitivities(with(8, {"50", "1", "70000"})), -312, "Window 1 to 70000", unset_at(9)},
      // Cut to 16 bits this would read as 5.
      {"end 65541", sensitivities(with(8, {"50", "1", "65541"})), -312, "Window 1 to 65541", unset_at(9)},
      {"a negative start", sensitivities(with(8, {"50", "-1", "3"})), -312, "Window -1 to 3", unset_at(9)},
      {"missing column", include("Sensitivities", table({"Sensitivity", "Start pos"}, two_columns)), -312,
       "Column \"End pos\"", {}},
      {"bad level 95 properties",
       sensitivities(nine(1, 10), prop("Sens 95 Start pos", "5") + prop("Sens 95 End pos", "3")), -312,
       "Window 5 to 3", unset_at(0)},
      {"end 1024 is accepted", sensitivities(nine(1, 1024)), 0, nullptr, all(1, 1024)},
      {"level 95 from its properties",
       sensitivities(nine(1, 10), prop("Sens 95 Start pos", "2") + prop("Sens 95 End pos", "20")), 0, nullptr,
       [] {
         // The nine records give 1 to 10 everywhere, and the properties then replace only index 0.
         // End 20 is also the furthest end, so the code length for this case is 20.
         std::vector<Window> w = all(1, 10);
         w[0] = {95, 2, 20};
         return w;
       }()},
      {"a later record for a level wins; one named nowhere stays unset",
       sensitivities(with(8, {"90", "3", "4"})), 0, nullptr,
       [] {
         // The last record, normally for 50, names 90 again with 3 to 4. Level 90 takes the later
         // window, level 95 follows it because there are no properties, and level 50 has no record
         // left and stays 0 to 0. The count is still nine, so the file is accepted.
         std::vector<Window> w = all(1, 10);
         w[0] = w[1] = {0, 3, 4};
         w[0].level = 95;
         w[1].level = 90;
         w[9].start = w[9].end = 0;
         return w;
       }()},
  };
  for (const SensCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh session, so a report listed by an earlier case cannot satisfy the
    // search for this one's message.
    MatchKb kb;
    const int rc = kb.read(locale_file(definition("M", token("Family", c.token_body))));
    // A refused definition is still kept in the table, only marked as not valid. The ASSERT guards
    // the accesses to definition 0 that follow.
    ASSERT_EQ(locale_defs_of(kb.locale()).tables[DK_MATCH].count(), 1u);
    // The reader's own result is the general 520; the particular reason, such as -312, is found
    // only in the list of reports.
    EXPECT_EQ(rc, c.code ? 520 : 0) << kb.session().last_error_text();
    EXPECT_EQ(kb.match(0).valid, c.code ? 0u : 1u);
    // Accepted cases have a null message, which must not reach the substring search.
    if (c.message) {
      EXPECT_TRUE(reported(kb.s(), c.code, c.message)) << kb.session().last_error_text();
    }
    const std::vector<Window> expected = c.windows.empty() ? all(0, 0) : c.windows;
    // The minimum is the starting point because short windows do not shrink the code below it.
    // With all ends at 10 the minimum stands, and with ends at 1024 the length is 1024.
    uint32_t longest = MATCH_CODE_LENGTH_MIN;
    for (int level = 0; level < 10; ++level) {
      EXPECT_EQ(window_of(kb.s(), 0, 0, level), expected[static_cast<size_t>(level)]) << level;
      longest = std::max(longest, static_cast<uint32_t>(expected[static_cast<size_t>(level)].end));
    }
    EXPECT_EQ(kb.part(0).code_length, longest);
  }
}

TEST(MatchDefnFile, DefaultsOfAbsentColumnsAndProperties) {
  MatchKb kb;
  const std::string preproc = include(
      "PreProc Schemes", table({"s:Scheme Type"}, {{{"phrase"}, "streets"}, {{"Phrase"}, "caseless"}}));
  // Written by hand without a layout, so there are no range columns at all and the entry must take
  // the default range.
  const std::string noise = include("Noise Vocabs", "<data length=\"1\"><record><value>small.vcb</value></record></data>");
  ASSERT_EQ(kb.read(locale_file(definition("M", preproc + token("Family", noise + sensitivities(nine(2, 9)))))), 0)
      << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // "phrase" in lower case is not "Phrase": an element scheme.  Without the
  // "Case Insensitive" column every entry is case-insensitive.
  const std::vector<uint32_t> expected = {0x3, 0x2};
  for (int k = 0; k < 2; ++k) {
    char name[4097];
    unsigned flags = 0;
    EXPECT_EQ(zx_aaaadr(s, 0, k, name, &flags), 0);
    EXPECT_EQ(flags & 0x3u, expected[static_cast<size_t>(k)]) << k;
  }
  // Both values start away from the expected 100 and 0, so the defaults are seen only if the
  // getter really stores them.
  int high = 0, low = -1;
  char name[4097];
  EXPECT_EQ(zx_aaaafp(s, 0, 0, 0, name, &high, &low), 0);
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(100, 0));
  EXPECT_EQ(window_of(s, 0, 0, 0), (Window{95, 2, 9}));

  xml_ptr out = kb.write_all();
  const zx_xml_file* d = include_named(*out, "Rirarerodod");
  const zx_xml_file* pre = include_named(*d, "PreProc Schemes");
  ASSERT_NE(pre, nullptr);
  ASSERT_EQ(pre->record_count, 2);
  // Writing makes the defaults explicit: the type "phrase" that was not recognised comes back as
  // "Element", and the absent case column comes back as "Yes". Field 0 is the scheme type and
  // field 1 the case setting.
  EXPECT_STREQ(xml_field_text(pre->records[0].fields[0]), "Element");
  EXPECT_STREQ(xml_field_text(pre->records[1].fields[1]), "Yes");
  const zx_xml_file* sens = include_named(*include_named(*d, "Token"), "Sensitivities");
  EXPECT_STREQ(xml_property_get(s, *sens, "Sens 95 Start pos"), "2");
  EXPECT_STREQ(xml_property_get(s, *sens, "Sens 95 End pos"), "9");
}

// The scheme type has a default for an unknown text, but not for a missing column. The whole list
// is then refused, so no entry is kept, and the definition stays in the table as not valid.
TEST(MatchDefnFile, PreprocessingWithoutTheSchemeTypeColumnIsRefused) {
  MatchKb kb;
  const std::string preproc = include("PreProc Schemes", table({"s:Case Insensitive"}, {{{"Yes"}, "streets"}}));
  EXPECT_EQ(kb.read(locale_file(definition("M", preproc + token("Family", sensitivities(nine(1, 5)))))), 520);
  EXPECT_TRUE(reported(kb.s(), -312, "Column \"Scheme Type\" is missing"));
  EXPECT_EQ(kb.part(0).preproc.size(), 0u);
  EXPECT_EQ(kb.match(0).valid, 0u);
}

// A library missing at load time: the entry keeps its name and is written
// back under it; once the file is there the same file loads valid.
TEST(MatchDefnFile, MissingLibrariesAreKeptByName) {
  MatchKb kb;
  const std::string preproc =
      include("PreProc Schemes", table({"s:Scheme Type", "s:Case Insensitive"}, {{{"Element", "No"}, "absent"}}));
  const std::string phx = include("Sonvex Libs", table({"Sens Range High", "Sens Range Low"}, {{{"85", "10"}, "late.phx"}}));
  const std::string text = locale_file(definition("M", preproc + token("Family", phx + sensitivities(nine(1, 5)))));
  ASSERT_EQ(kb.read(text), 520);
  EXPECT_EQ(kb.match(0).valid, 0u);
  EXPECT_TRUE(reported(kb.s(), 0, "Unable to load phonetics library 'late.phx' for token 'Family'"));
  EXPECT_TRUE(reported(kb.s(), 0, "Unable to load preprocessing scheme 'absent'"));
  // The name starts as "x" so that the empty result proves the getter wrote to it.
  char name[4097] = "x";
  int high = 0, low = 0;
  EXPECT_EQ(zx_aaaafx(kb.s(), 0, 0, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "");
  // For an entry whose library is not loaded the getter answers an empty name and the range 100 to
  // 0. The entry itself still holds 85 to 10, as the written record shows further down.
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(100, 0));

  // Marked valid by its editor, it saves without loss.
  kb.match(0).valid = 1;
  xml_ptr out = kb.write_all();
  // The writer takes name and range from the entry and not from a loaded library, which is why
  // "late.phx" and 85 survive although the getter showed neither.
  const zx_xml_file* d = include_named(*out, "Rirarerodod");
  const zx_xml_file* libs = include_named(*include_named(*d, "Token"), "Sonvex Libs");
  ASSERT_EQ(libs->record_count, 1);
  EXPECT_STREQ(libs->records[0].value, "late.phx");
  EXPECT_EQ(libs->records[0].fields[0].value.number, 85);
  EXPECT_STREQ(include_named(*d, "PreProc Schemes")->records[0].value, "absent");

  // The definition goes first and the file is put in the fixture's folder, which is on the search
  // path. The second text leaves out the preprocessing list, because the scheme "absent" is still
  // not there and would make the read fail again.
  kb.free_all();
  std::filesystem::copy_file(KB + "/sonvex/names.phx.xml", kb.folder() + "/late.phx.xml");
  const std::string present = locale_file(definition("M", token("Family", phx + sensitivities(nine(1, 5)))));
  ASSERT_EQ(kb.read(present), 0) << kb.session().last_error_text();
  EXPECT_EQ(kb.match(0).valid, 1u);
  EXPECT_GE(kb.token_part(0, 0).phonetics[0].index, 0);
}

// A token whose regexlib cannot be loaded still has its windows read: a
// save of the definition keeps them.
TEST(MatchDefnFile, AFailedRegexlibRowKeepsTheTokensWindows) {
  MatchKb kb;
  // A regexlib record names its library in the key attribute, unlike the vocabulary and phonetics
  // records, which use the value. The include stands before the windows, so the reader has to go
  // on after the failure to reach them.
  const std::string rx = include("Regexlibs", "<data length=\"1\"><record key=\"missing.rgx\"/></data>");
  ASSERT_EQ(kb.read(locale_file(definition("M", token("Family", rx + sensitivities(nine(2, 7)))))), 520);
  EXPECT_TRUE(reported(kb.s(), 0, "Unable to load regexlib 'missing.rgx' for token 'Family'"));
  EXPECT_EQ(window_of(kb.s(), 0, 0, 0), (Window{95, 2, 7}));
  EXPECT_EQ(window_of(kb.s(), 0, 0, 9), (Window{50, 2, 7}));
}

// ---- windows and the code size ----

TEST(MatchDefnEdit, WindowsSetTheCodeLength) {
  MatchKb kb;
  zx_session_info_* s = kb.s();
  int d = -1, t = -1;
  ASSERT_EQ(zx_aaaaeo(s, "New", &d), 0);
  ASSERT_EQ(zx_aaaafb(s, d, &t), 0);
  unsigned size = 0;
  // Refreshes size and turns it back into code points: 61 gives (61 - 1) / 4 = 15. The formula
  // assumes a one-byte terminator, so the UCS-2 check at the end looks at size directly.
  auto length = [&] {
    EXPECT_EQ(zx_match_defn_matchcode_length_get(s, d, &size), 0);
    return (size - 1) / 4;
  };
  EXPECT_EQ(length(), 15u);
  EXPECT_EQ(size, 61u);
  // Index 4 is level 75. An end of 20 passes the minimum of 15 and becomes the length.
  EXPECT_EQ(zx_aaaagb(s, d, t, 4, 1, 20), 0);
  EXPECT_EQ(length(), 20u);
  // The length is worked out again from all windows, so it can go down as well as up: with 10 as
  // the furthest end the minimum of 15 applies.
  EXPECT_EQ(zx_aaaagb(s, d, t, 4, 1, 10), 0);
  EXPECT_EQ(length(), 15u);
  // 1024 is the largest end accepted, and a start of 0 is allowed. Setting 0 to 0 afterwards
  // clears the level, so the length can return to 15.
  EXPECT_EQ(zx_aaaagb(s, d, t, 9, 0, 1024), 0);
  EXPECT_EQ(length(), 1024u);
  EXPECT_EQ(zx_aaaagb(s, d, t, 9, 0, 0), 0);

  // These are a start above the end, an end just past the limit, and a negative number on either
  // side. After each refusal the window of 1 to 10 set earlier has to be unchanged.
  const int refused[][2] = {{5, 3}, {1, 1025}, {1, -1}, {-1, 3}};
  for (const auto& w : refused) {
    EXPECT_EQ(zx_aaaagb(s, d, t, 4, w[0], w[1]), -7000) << w[0] << "," << w[1];
    EXPECT_EQ(window_of(s, d, t, 4), (Window{75, 1, 10}));
  }
  EXPECT_TRUE(reported(s, -7000, "Window 1 to -1"));
  EXPECT_EQ(length(), 15u);
  unsigned level = 0;
  int start = 0, end = 0;
  // Level indexes run from 0 to 9; one beyond either end is an index error (-2001) and not a bad
  // window (-7000).
  EXPECT_EQ(zx_aaaaga(s, d, t, 10, &level, &start, &end), -2001);
  EXPECT_EQ(zx_aaaagb(s, d, t, 10, 1, 2), -2001);
  EXPECT_EQ(zx_aaaagb(s, d, t, -1, 1, 2), -2001);

  // Four bytes per code point and the encoding's terminator.
  ASSERT_EQ(zx_session_encoding_set(s, 14), 0);  // UCS-2
  EXPECT_EQ(zx_match_defn_matchcode_length_get(s, d, &size), 0);
  // The length is still 15 code points, so 15 * 4 = 60 bytes, and the UCS-2 terminator takes 2
  // instead of 1.
  EXPECT_EQ(size, 62u);
}

// ---- library uses ----

TEST(MatchDefnUses, EditingCopyingAndUnloadingGiveEveryUseBack) {
  MatchKb kb;
  zx_session_info_* s = kb.s();
  // Created after the fixture, so only uses taken by the definitions below are counted.
  UseCount uses;
  int d = -1, t = -1;
  ASSERT_EQ(zx_aaaaeo(s, "Uses", &d), 0);
  ASSERT_EQ(zx_aaaafb(s, d, &t), 0);
  ASSERT_EQ(zx_aaaafq(s, d, t, "small.vcb", 90, 10), 0);
  ASSERT_EQ(zx_aaaafy(s, d, t, "names.phx", 85, 0), 0);
  // The vocabulary's slot is found by name and the phonetics slot is read from the token's entry;
  // later counts are asked for by these numbers.
  const int32_t small = kb.slot_of(lib_kind::vocabulary, "small.vcb");
  const int32_t names = kb.token_part(d, 0).phonetics[0].index;
  EXPECT_EQ(uses.of(lib_kind::vocabulary, small), 1);
  EXPECT_EQ(uses.of(lib_kind::phonetics, names), 1);

  // The same name: only the range changes.
  EXPECT_EQ(zx_match_defn_token_noise_vocab_info_set(s, d, t, 0, "small.vcb", 70, 20), 0);
  EXPECT_EQ(uses.of(lib_kind::vocabulary, small), 1);
  char name[4097];
  int high = 0, low = 0;
  EXPECT_EQ(zx_aaaafp(s, d, t, 0, name, &high, &low), 0);
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(70, 20));
  // Another name: the old one's use goes back.
  EXPECT_EQ(zx_match_defn_token_noise_vocab_info_set(s, d, t, 0, "turkish.vcb", 60, 30), 0);
  EXPECT_EQ(uses.of(lib_kind::vocabulary, small), 0);
  EXPECT_EQ(zx_aaaafp(s, d, t, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "turkish.vcb");
  // A failed replace keeps the old entry, range and all.
  EXPECT_LT(zx_match_defn_token_sonvex_lib_info_set(s, d, t, 0, "missing.phx", 10, 5), 0);
  EXPECT_EQ(zx_aaaafx(s, d, t, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "names.phx");
  EXPECT_EQ(std::make_pair(high, low), std::make_pair(85, 0));
  EXPECT_EQ(uses.of(lib_kind::phonetics, names), 1);
  EXPECT_LT(zx_match_defn_token_noise_vocab_info_set(s, d, t, 0, "missing.vcb", 10, 5), 0);
  EXPECT_TRUE(reported(s, 0, "Unable to load noise vocabulary 'missing.vcb' for token"));
  // A failed add must not leave an entry behind, so the count of noise vocabularies is still 1
  // afterwards.
  EXPECT_LT(zx_aaaafq(s, d, t, "missing.vcb", 10, 5), 0);
  int count = -1;
  EXPECT_EQ(zx_aaaafo(s, d, t, &count), 0);
  EXPECT_EQ(count, 1);

  // Preprocessing schemes count in their slots.
  ASSERT_EQ(zx_aaaadt(s, d, "streets", 0x1), 0);
  const int32_t streets = kb.scheme_slot("streets");
  // The count is noted and later compared as a difference, so the test does not depend on how many
  // uses the slot already has.
  const int before = kb.scheme_uses(streets);

  // A copy takes a use of everything; unloading it gives them back.
  int copy = -1;
  // The copy shares the loaded libraries and takes its own use of each, so the phonetics count
  // goes from 1 to 2. Without that, unloading the copy would take away the use the original still
  // needs.
  ASSERT_EQ(zx_aaaapa(s, "Uses", "Copy", &copy), 0);
  EXPECT_EQ(uses.of(lib_kind::phonetics, names), 2);
  EXPECT_EQ(kb.scheme_uses(streets), before + 1);
  EXPECT_EQ(zx_aaaafx(s, copy, 0, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "names.phx");
  EXPECT_EQ(zx_aaaapk(s, copy), 0);
  EXPECT_EQ(uses.of(lib_kind::phonetics, names), 1);
  EXPECT_EQ(kb.scheme_uses(streets), before);

  // Removing gives back; unloading the locale's definitions gives back the rest.
  EXPECT_EQ(zx_aaaafz(s, d, t), 0);
  EXPECT_EQ(uses.of(lib_kind::phonetics, names), 0);
  EXPECT_EQ(zx_aaaafw(s, d, t, &count), 0);
  EXPECT_EQ(count, 0);
  // The library is added again and a second copy made, so that two definitions hold live uses when
  // the locale is emptied. An empty token would prove nothing here.
  ASSERT_EQ(zx_aaaafy(s, d, t, "names.phx", 85, 0), 0);
  ASSERT_EQ(zx_aaaapa(s, "Uses", "Copy 2", &copy), 0);
  locale_defs_free(*s, locale_defs_of(kb.locale()));
  // This covers libraries such as "turkish.vcb" whose slots were not followed one by one. Schemes
  // are left out of it, hence the separate check of the scheme's slot.
  EXPECT_TRUE(uses.balanced());
  EXPECT_EQ(kb.scheme_uses(streets), 0);
}

TEST(MatchDefnEdit, PreprocessingSchemes) {
  MatchKb kb;
  zx_session_info_* s = kb.s();
  int d = -1;
  ASSERT_EQ(zx_aaaaeo(s, "Pre", &d), 0);
  ASSERT_EQ(zx_aaaadt(s, d, "streets", 0x1), 0);
  const int32_t streets = kb.scheme_slot("streets");
  EXPECT_EQ(kb.scheme_uses(streets), 1);
  // A second entry of the same scheme and flags shares its record (100).
  EXPECT_EQ(zx_aaaadt(s, d, "streets", 0x1), 100);
  EXPECT_EQ(kb.scheme_uses(streets), 2);
  EXPECT_LT(zx_aaaadt(s, d, "absent", 0), 0);

  char name[4097];
  unsigned flags = 0;
  // The entry's own name changes nothing, not even its flags.
  EXPECT_EQ(zx_match_defn_scheme_info_set(s, d, 1, "streets", 0x2), 0);
  EXPECT_EQ(zx_aaaadr(s, d, 1, name, &flags), 0);
  EXPECT_EQ(flags & 0x3u, 0x1u);
  // Another name loads first; a failed load keeps the entry.
  EXPECT_LT(zx_match_defn_scheme_info_set(s, d, 1, "absent", 0x2), 0);
  EXPECT_EQ(zx_aaaadr(s, d, 1, name, &flags), 0);
  EXPECT_STREQ(name, "streets");
  EXPECT_EQ(kb.scheme_uses(streets), 2);
  // The new scheme is loaded before the old one's use is given back. Entry 1 moves to "caseless",
  // so "streets" falls from 2 uses to 1, the one held by entry 0.
  EXPECT_EQ(zx_match_defn_scheme_info_set(s, d, 1, "caseless", 0x2), 0);
  EXPECT_EQ(kb.scheme_uses(streets), 1);
  EXPECT_EQ(zx_aaaadr(s, d, 1, name, &flags), 0);
  EXPECT_STREQ(name, "caseless");
  EXPECT_EQ(flags & 0x3u, 0x2u);
  // There are two entries, 0 and 1, so 2 is just past the end for both the getter and the setter.
  EXPECT_EQ(zx_aaaadr(s, d, 2, name, &flags), -2001);
  EXPECT_EQ(zx_match_defn_scheme_info_set(s, d, 2, "streets", 0), -2001);

  EXPECT_EQ(zx_aaaads(s, d), 0);
  int count = -1;
  EXPECT_EQ(zx_aaaaez(s, d, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(kb.scheme_uses(streets), 0);
}

// ---- the exports: entry checks ----

TEST(MatchDefnExports, EntryChecksInTheirOrder) {
  MatchKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  int n = 0;
  unsigned u = 0;
  char name[4097];
  // A call is stored as a function and run later in the loop, so the table can mix entry points
  // with different arguments.
  struct Row {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  // Rows with two faults at once show which check comes first. For a null session with a null
  // output, the count answers -7000 but the entry getter answers -101. An index out of range is
  // -2001.
  const std::vector<Row> rows = {
      // The count and the code size test their pointer before the session.
      {"count: null out, null session", [] { return zx_aaaaez(nullptr, 0, nullptr); }, -7000},
      {"count: null session", [&] { return zx_aaaaez(nullptr, 0, &n); }, -101},
      {"size: null out, null session", [] { return zx_match_defn_matchcode_length_get(nullptr, 0, nullptr); }, -7000},
      {"entry: null session first", [] { return zx_aaaadr(nullptr, 0, 0, nullptr, nullptr); }, -101},
      {"entry: null out", [&] { return zx_aaaadr(s, 0, 0, name, nullptr); }, -7000},
      {"window: every out is required", [&] { return zx_aaaaga(s, 0, 0, 0, &u, &n, nullptr); }, -7000},
      {"noise count: null session", [&] { return zx_aaaafo(nullptr, 0, 0, &n); }, -101},
      {"phonetics entry: null range", [&] { return zx_aaaafx(s, 0, 1, 0, name, &n, nullptr); }, -7000},
      {"phonetics entry: k out of range", [&] { return zx_aaaafx(s, 0, 1, 1, name, &n, &n); }, -2001},
      {"noise add: token out of range", [&] { return zx_aaaafq(s, 0, 7, "small.vcb", 100, 0); }, -2001},
      {"definition out of range", [&] { return zx_aaaafw(s, 9, 0, &n); }, -2001},
      {"write: normal session", [&] { return zx_match_defn_write(s, nullptr, 0); }, -902},
  };
  for (const Row& r : rows) EXPECT_EQ(r.call(), r.expected) << r.what;
  EXPECT_EQ(zx_match_defn_parse_defn_surfaced_get(s, 0, nullptr), -7000);
  EXPECT_TRUE(reported(s, -7000, "'surfaced' is null."));

  // The write export answers -902 unless the session is in edit mode, so the flag is raised before
  // its other checks can be reached.
  s->edit = 1;
  EXPECT_EQ(zx_match_defn_write(s, nullptr, 0), -7000);
  EXPECT_TRUE(reported(s, -7000, "'xml' is null."));
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(xml_file_create(s, "Locale", "7.0", &raw), 0);
  xml_ptr out(raw);
  EXPECT_EQ(zx_match_defn_write(s, out.get(), 1), 0);
  ASSERT_NE(include_named(*out, "Rirarerodod"), nullptr);
  EXPECT_STREQ(xml_property_get(s, *include_named(*out, "Rirarerodod"), "Name"), "Twin Match");
  // Clears the valid mark of definition 1, so the same write that just succeeded is now refused
  // with -2110.
  EXPECT_EQ(zx_aaaaou(s, 1, 0), 0);  // bare forwards work in any session
  EXPECT_EQ(zx_match_defn_write(s, out.get(), 1), -2110);
  // Edit mode is switched off again before the fixture is torn down.
  s->edit = 0;
}

// ---- the exports: one row per family of forwards ----

TEST(MatchDefnExports, ForwardsReachTheGenericLayerWithKindFour) {
  MatchKb kb;
  ASSERT_EQ(kb.read_fixture(), 0);
  zx_session_info_* s = kb.s();
  struct Row {
    const char* family;
    std::function<void()> check;
  };
  // The rows share one knowledge base and run in this order. The first expects the two definitions
  // of the file, so it must stay ahead of the row that adds more; later rows work on definitions 0
  // and 1 and remove the tokens and entries they add to them.
  const std::vector<Row> rows = {
      {"names and counts",
       [&] {
         int n = -1, i = -1;
         char name[ZX_DEFN_NAME_SIZE];
         EXPECT_EQ(zx_match_defn_count_get(s, &n), 0);
         EXPECT_EQ(n, 2);
         EXPECT_EQ(zx_match_defn_count_get_by_locale(s, zxtest::ENUSA, &n), 0);
         EXPECT_EQ(n, 2);
         EXPECT_EQ(zx_match_defn_name_get_by_index(s, 1, name), 0);
         EXPECT_STREQ(name, "Twin Match");
         EXPECT_EQ(zx_match_defn_index_get_by_name(s, "twin match", &i), 0);
         EXPECT_EQ(i, 1);
         EXPECT_EQ(zx_match_defn_count_get(nullptr, &n), -101);
       }},
      {"add, copy, rename, unload",
       [&] {
         int i = -1, n = -1;
         char name[ZX_DEFN_NAME_SIZE];
         EXPECT_EQ(zx_aaaaeo(s, "Added", &i), 0);
         // New definitions go after the existing ones, so with two read from the file this one is
         // index 2 and the copy below is index 3.
         EXPECT_EQ(i, 2);
         EXPECT_EQ(kb.part(2).code_length, 15u);
         EXPECT_EQ(zx_aaaapa(s, "Full Match", "Copied", &i), 0);
         EXPECT_EQ(i, 3);
         // The copy carries the kind part along: both preprocessing entries and the code length of
         // 30. The added definition above started from the minimum of 15 instead.
         EXPECT_EQ(kb.part(3).preproc.size(), 2u);
         EXPECT_EQ(kb.part(3).code_length, 30u);
         EXPECT_EQ(zx_aaaaer(s, 3, "Renamed"), 0);
         EXPECT_EQ(zx_match_defn_name_get_by_index(s, 3, name), 0);
         EXPECT_STREQ(name, "Renamed");
         EXPECT_EQ(zx_aaaapk(s, 3), 0);
         EXPECT_EQ(zx_match_defn_count_get(s, &n), 0);
         // Unloading leaves the slot in place, so the count is still 4 and the indexes of other
         // definitions do not move.
         EXPECT_EQ(n, 4);
         EXPECT_EQ(zx_aaaafw(s, 3, 0, &n), -2001);  // an unloaded definition has no token
       }},
      {"validity and editability",
       [&] {
         int flag = -1;
         unsigned word = 7;
         EXPECT_EQ(zx_aaaaou(s, 1, 0), 0);
         EXPECT_EQ(zx_aaaaes(s, 1, &flag), 0);
         EXPECT_EQ(flag, 0);
         EXPECT_EQ(zx_aaaawp(s, 1, 4), 0);
         EXPECT_EQ(zx_aaaawo(s, 1, &word), 0);
         EXPECT_EQ(word, 4u);
         EXPECT_EQ(zx_aaaapg(s, 0, &flag), 0);
         EXPECT_EQ(flag, 1);
       }},
      {"datatype, parse definition, parsed input",
       [&] {
         // Starts at -5, a value no getter here is expected to give, since -1 is a real answer
         // meaning that no parse definition is set.
         int v = -5;
         char name[ZX_DEFN_NAME_SIZE];
         EXPECT_EQ(zx_match_defn_datatype_index_get(s, 0, &v), 0);
         EXPECT_EQ(v, 0);
         EXPECT_EQ(zx_aaaaew(s, 1, 0), 0);
         EXPECT_EQ(zx_aaaaex(s, 0, &v), 0);
         EXPECT_EQ(v, -1);
         // Without a parse definition the index getter succeeds with -1, while asking for its name
         // is an error.
         EXPECT_EQ(zx_match_defn_parse_defn_name_get(s, 0, name), -1107);
         EXPECT_EQ(zx_aaaaey(s, 0, -1), 0);
         EXPECT_EQ(zx_aaaaet(s, 0, 1), 0);
         EXPECT_EQ(zx_match_defn_parsed_input_flag_get(s, 0, &v), 0);
         EXPECT_EQ(v, 1);
       }},
      {"comments and layouts",
       [&] {
         // The pointer starts as a dummy that is not null and is never dereferenced, so a null
         // afterwards shows that the getter stored it.
         zx_xml_file* block = reinterpret_cast<zx_xml_file*>(1);
         EXPECT_EQ(zx_match_defn_comments_get(s, 0, &block), 0);
         EXPECT_EQ(block, nullptr);
         EXPECT_EQ(zx_match_defn_layouts_get(s, 0, &block), 0);
         EXPECT_EQ(block, nullptr);
         zx_xml_file* empty = nullptr;
         ASSERT_EQ(xml_file_create(s, "Comments", "1.0", &empty), 0);
         xml_ptr keep(empty);  // without an include it stays the caller's
         EXPECT_EQ(zx_match_defn_comments_set(s, 0, empty), 0);
         EXPECT_EQ(zx_match_defn_layouts_set(s, 0, empty), 0);
       }},
      {"tokens",
       [&] {
         int n = -1, key = -1, t = -1;
         char name[ZX_DEFN_NAME_SIZE], other[ZX_DEFN_NAME_SIZE];
         // The caller supplies an array of name buffers and the getter fills one for each token.
         // Thirty-two are provided and two are used.
         std::vector<std::vector<char>> bufs(32, std::vector<char>(ZX_DEFN_NAME_SIZE));
         std::vector<char*> names;
         for (auto& b : bufs) names.push_back(b.data());
         EXPECT_EQ(zx_aaaaqi(s, 0, &n), 0);
         EXPECT_EQ(n, 2);
         EXPECT_EQ(zx_aaaaqc(s, "Full Match", names.data(), &n), 0);
         EXPECT_EQ(n, 2);
         EXPECT_STREQ(names[1], "Family");
         EXPECT_EQ(zx_aaaaqj(s, 0, 1, name), 0);
         EXPECT_EQ(zx_aaaaem(s, 0, 1, other), 0);
         EXPECT_STREQ(name, "Family");
         EXPECT_STREQ(other, name);
         EXPECT_EQ(zx_match_defn_token_key_get_by_name(s, 0, "family", &key), 0);
         // The key is not the index: "Family" is token 1 but has key 2. The lookup also ignores
         // case.
         EXPECT_EQ(key, 2);
         EXPECT_EQ(zx_match_defn_token_key_get_by_name(s, 0, "Nick", &key), -1119);
         EXPECT_EQ(zx_aaaafb(s, 1, &t), 0);
         EXPECT_EQ(zx_aaaaff(s, 1, t, "Middle"), 0);
         EXPECT_EQ(zx_match_defn_automatic_uppercasing_set(s, 1, t, 0), 0);
         EXPECT_EQ(zx_match_defn_automatic_uppercasing_get(s, 1, t, &n), 0);
         EXPECT_EQ(n, 0);
         // The token added above is removed again, which puts definition 1 back to its single
         // token for the rows that follow.
         EXPECT_EQ(zx_aaaafc(s, 1, t), 0);
         EXPECT_EQ(zx_aaaaqi(s, 1, &n), 0);
         EXPECT_EQ(n, 1);
       }},
      {"token regexlibs",
       [&] {
         int n = -1, high = 0, low = 0;
         char name[4097];
         EXPECT_EQ(zx_aaaafm(s, 1, 0, "names.rgx", 80, 20), 0);
         EXPECT_EQ(zx_aaaafk(s, 1, 0, &n), 0);
         EXPECT_EQ(n, 1);
         // The same library name with a new range updates the entry in place, so there is still
         // just one to clear below.
         EXPECT_EQ(zx_match_defn_token_regexlib_set(s, 1, 0, 0, "names.rgx", 70, 30), 0);
         EXPECT_EQ(zx_aaaafl(s, 1, 0, 0, name, &high, &low), 0);
         EXPECT_EQ(std::make_pair(high, low), std::make_pair(70, 30));
         EXPECT_EQ(zx_aaaafn(s, 1, 0), 0);
         EXPECT_EQ(zx_aaaafk(s, 1, 0, &n), 0);
         EXPECT_EQ(n, 0);
         EXPECT_EQ(zx_aaaafl(s, 1, 0, 0, name, &high, &low), -2001);
       }},
      {"token schemes with their stop flag",
       [&] {
         int n = -1, stop = -1, high = 0, low = 0;
         unsigned flags = 0;
         char name[4097];
         EXPECT_GE(zx_aaaafu(s, 1, 0, "streets", 0x1, 1, 90, 40), 0);  // 100: loaded already
         EXPECT_EQ(zx_aaaafs(s, 1, 0, &n), 0);
         EXPECT_EQ(n, 1);
         // Here the same scheme name does not stop the update: the stop flag goes from 1 to 0 and
         // the range becomes 95 to 45. The setter for preprocessing schemes behaves differently
         // and leaves an entry with the same name alone.
         EXPECT_EQ(zx_match_defn_token_stdz_scheme_info_set(s, 1, 0, 0, "streets", 0x1, 0, 95, 45), 0);
         EXPECT_EQ(zx_aaaaft(s, 1, 0, 0, name, &flags, &stop, &high, &low), 0);
         EXPECT_STREQ(name, "streets");
         EXPECT_EQ(stop, 0);
         EXPECT_EQ(std::make_pair(high, low), std::make_pair(95, 45));
         EXPECT_EQ(zx_aaaafv(s, 1, 0), 0);
         EXPECT_EQ(zx_aaaafs(s, 1, 0, &n), 0);
         EXPECT_EQ(n, 0);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family);
    r.check();
  }
}

// ---- the embedded parse definition, seen from the match definition's locale ----

TEST(MatchDefnExports, EmbeddedParseDefinitionIsLookedUpInTheOwningLocale) {
  MatchKb kb;
  zx_session_info_* s = kb.s();
  // The parent locale (current) owns a parse definition with two tokens,
  // hidden, and a match definition embedding it.
  const int32_t p = kb.add_defn(DK_PARSE, "Parse");
  defn_record& parse = kb.defn(DK_PARSE, p);
  parse.surface = 0;
  for (const char* n : {"Given", "Family"}) {
    int32_t t = -1;
    ASSERT_EQ(defn_token_add(s, DK_PARSE, p, &t), 0);
    ASSERT_EQ(defn_token_name_apply(*s, parse, parse.tokens[static_cast<size_t>(t)], n), 0);
  }
  const int32_t m = kb.add_defn(DK_MATCH, "Match");
  // The match definition stores only an index, and an index has meaning only within one locale's
  // table. The child below also has a parse definition 0, so looking in the wrong table would find
  // something plausible.
  kb.defn(DK_MATCH, m).parse_defn = p;
  const int32_t plain = kb.add_defn(DK_MATCH, "No Parse");

  // A child locale without definitions of its own sees them as inherited;
  // its own parse definition 0 is surfaced.
  int32_t parent_slot = -1;
  ASSERT_EQ(locale_record_index_by_code(s, zxtest::ENUSA, &parent_slot), 0);
  locale_record& child = kb.add_locale(29000);
  // The parent link is set before the inherited definitions are built, because the build has to
  // know where to take them from.
  child.parent = parent_slot;
  ASSERT_EQ(defn_inherited_build(*s, child, DK_MATCH), 0);
  zxtest::defn_build(*s, locale_defs_of(child).tables[DK_PARSE], DK_PARSE, 29000, "Own Parse");
  // Adding the child made it the current locale. Its slot is remembered to check that the calls
  // below leave it current.
  const int32_t child_slot = s->current_locale;
  ASSERT_NE(child_slot, parent_slot);

  int flag = -1, n = -1, key = -1;
  char name[ZX_DEFN_NAME_SIZE];
  EXPECT_EQ(zx_match_defn_parse_defn_surfaced_get(s, m, &flag), 0);
  EXPECT_EQ(flag, 0);  // the parent's parse definition 0, not the child's
  // Looking into the owning locale must not leave that locale selected. The same is checked after
  // the failing call that follows.
  EXPECT_EQ(s->current_locale, child_slot);
  EXPECT_EQ(zx_match_defn_parse_defn_surfaced_get(s, plain, &flag), -2200);
  EXPECT_EQ(s->current_locale, child_slot);
  EXPECT_EQ(zx_match_defn_parse_defn_token_count_get(s, m, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_match_defn_parse_defn_token_name_get(s, m, 1, name), 0);
  EXPECT_STREQ(name, "Family");
  EXPECT_EQ(zx_match_defn_parse_defn_token_key_get_by_name(s, m, "family", &key), 0);
  EXPECT_EQ(key, 2);
  // The unary plus turns each lambda into a plain function pointer, giving the three one common
  // type for the loop. Each has its own throwaway output, so only the missing parse definition can
  // cause the error. These forwards answer -1107, whereas the surfaced flag answered -2200.
  for (auto call : {+[](zx_session_info_* ss, int i) { int c; return zx_match_defn_parse_defn_token_count_get(ss, i, &c); },
                    +[](zx_session_info_* ss, int i) { char b[ZX_DEFN_NAME_SIZE]; return zx_match_defn_parse_defn_token_name_get(ss, i, 0, b); },
                    +[](zx_session_info_* ss, int i) { int k; return zx_match_defn_parse_defn_token_key_get_by_name(ss, i, "Given", &k); }})
    EXPECT_EQ(call(s, plain), -1107);
}

}  // namespace

namespace {

// The demonstration definition loads valid: the given name shrinks to its
// initial at 75 and below while the family name keeps its first letters.
TEST(DemoKnowledgeBase, MatchDefinitionName) {
  zxtest::Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_zem_locale_load(s, 29840, ZX_LOAD_ALL), 0) << s.last_error_text();
  int d = -1, valid = 0, t = -1;
  ASSERT_EQ(zx_match_defn_index_get_by_name(s, "Name", &d), 0);
  EXPECT_EQ(zx_aaaaes(s, d, &valid), 0);
  EXPECT_EQ(valid, 1);
  // This gives a key, not an index, so it only proves that the token exists. The index needed by
  // the window getter is found by comparing names below.
  ASSERT_EQ(zx_match_defn_token_key_get_by_name(s, d, "Given Name", &t), 0);
  int given = -1;
  char name[ZX_DEFN_NAME_SIZE];
  for (int i = 0; i < 2; ++i)
    if (zx_aaaaqj(s, d, i, name) == 0 && !std::strcmp(name, "Given Name")) given = i;
  ASSERT_GE(given, 0);
  for (int level = 0; level < 10; ++level) {
    const Window w = window_of(s, d, given, level);
    // Equal start and end mean a window of one character. The comparison holds both ways: each
    // level at 75 or below has such a window, and each level above 75 has a longer one.
    EXPECT_EQ(w.end == w.start, w.level <= 75) << w.level;
  }
  int stop = 0, high = 0, low = 0;
  unsigned flags = 0;
  EXPECT_EQ(zx_aaaaft(s, d, given, 0, name, &flags, &stop, &high, &low), 0);
  EXPECT_STREQ(name, "nicknames");
  EXPECT_EQ(stop, 1);
  // The definition is taken to have two tokens, so 1 - given is the index of the other one, the
  // family name.
  EXPECT_EQ(zx_aaaafx(s, d, 1 - given, 0, name, &high, &low), 0);
  EXPECT_STREQ(name, "names.phx");
  // The pair is written as low, then high here, the reverse of the other tests: the range is 85
  // down to 0.
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 85));
}

}  // namespace
