// Standardization definitions: the file part read and written, the case and
// separator settings through the zx_stdzn_defn_* exports, the copy fix-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "defn_fixture.h"
#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_token.h"
#include "engine/defn/locl_load.h"
#include "engine/run/case/case.h"
#include "engine/run/stdzn/stdzn_defn.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;

// Pastes the value in without escaping, so callers pass text free of markup characters such as &
// and <.
std::string prop(const std::string& name, const std::string& value) {
  return "<property name=\"" + name + "\">" + value + "</property>";
}

// Puts the Name property ahead of the body, which is a run of prop() strings; an empty body gives
// a token that has just its name.
std::string token(const std::string& name, const std::string& body) {
  return "<include name=\"Token\"><file type=\"Token\" version=\"7.0\">" + prop("Name", name) + body +
         "</file></include>";
}

// The body holds the definition's own properties first and its token() elements after them. The
// datatype is fixed to "Name" so that a test spells out just the settings it checks.
std::string definition(const std::string& name, const std::string& body) {
  return "<include name=\"Reraverezad\"><file type=\"Reraverezad\" version=\"7.0\">" + prop("Name", name) +
         prop("Datatype", "Name") + body + "</file></include>";
}

// The fixture with two case definitions: "Proper Name" (target proper) and
// "Plain" (target none).
class StdznKb : public SettingsKb {
 public:
  // The order matters: tests below rely on "Proper Name" being case definition 0 and "Plain" being
  // 1.
  StdznKb() {
    case_part_of(defn(DK_CASE, add_defn(DK_CASE, "Proper Name")))->target = CASE_PROPER;
    case_part_of(defn(DK_CASE, add_defn(DK_CASE, "Plain")))->target = CASE_NONE;
  }
  // Gives the status of defn_read_all, or -1 when the text itself does not parse. The container is
  // freed on return, so tests look at the loaded records and not at the XML.
  int read(const std::string& definitions) {
    xml_ptr loc(zxtest::parse_container(s(), "<file type=\"Locale\" version=\"7.0\">" + definitions + "</file>"));
    return loc ? defn_read_all(s(), zxtest::ENUSA, DK_STDZN, loc.get()) : -1;
  }
  defn_record& stdzn(int32_t i) { return defn(DK_STDZN, i); }
  stdzn_defn_part& part(int32_t i) { return *stdzn_defn_part_of(stdzn(i)); }
  // The token index is not checked here, so the token must exist by then; the file test asserts
  // the count first.
  stdzn_token_part& token_part(int32_t i, size_t t) { return *stdzn_token_part_of(stdzn(i).tokens[t]); }
  // Hands raw to the smart pointer at once, so the container is freed on each path, and the caller
  // owns the result. Case definitions are not written, just the standardization table. The checks
  // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  xml_ptr write_all() {
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(xml_file_create(s(), "Locale", "7.0", &raw), 0);
    xml_ptr loc(raw);
    for (const defn_record& r : locale_defs_of(locale()).tables[DK_STDZN].records)
      EXPECT_EQ(locale_defn_write(*s(), *loc, r), 0) << session().last_error_text();
    return loc;
  }
  // Empties the standardization table and leaves the case table alone, so a second read starts at
  // index 0 and can still find the case definitions by name.
  void free_all() { defn_table_free(*s(), locale_defs_of(locale()).tables[DK_STDZN]); }
};

// ---- the file part ----

struct FileCase {
  const char* what;
  std::string defn_props;
  std::string token_props;
  // Sets two expectations: true wants status 0 and the valid flag 1, false wants W_DEFN_PROBLEMS
  // and the flag 0.
  bool valid;
  // Cases are numbered 0 none, 1 upper, 2 lower and 3 proper, as the rows show.
  uint32_t output_case;
  int own_case;
  uint32_t token_case;  // effective
  int use_separator;
  const char* separator;
};

TEST(StdznDefnFile, ReadsCaseAndSeparatorSettings) {
  // Under a definition of Upper, a token's None gives own_case 1 and effective case 0, so None is
  // a choice and not the same as a missing Case. A rejected name leaves the default in place:
  // "lower" still reads as 1. An empty Separator turns back into one blank, while Use Separator No
  // without a Separator leaves the text empty.
  const std::vector<FileCase> cases = {
      {"no Case reads upper", "", "", true, 1, 0, 1, 1, " "},
      {"Lower", prop("Case", "Lower"), "", true, 2, 0, 2, 1, " "},
      {"lower is no case name", prop("Case", "lower"), "", false, 1, 0, 1, 1, " "},
      {"Propercase reads proper on the definition", prop("Case", "Propercase"), prop("Case", "Propercase"), true, 3,
       0, 3, 1, " "},
      {"token with its own case", "", prop("Case", "Lower"), true, 1, 1, 2, 1, " "},
      {"token None is an own case", prop("Case", "Upper"), prop("Case", "None"), true, 1, 1, 0, 1, " "},
      {"empty separator without Use Separator", "", prop("Separator", ""), true, 1, 0, 1, 1, " "},
      {"Use Separator No without Separator", "", prop("Use Separator", "No"), true, 1, 0, 1, 0, ""},
      {"Use Separator Yes keeps the separator", "", prop("Use Separator", "Yes") + prop("Separator", ", "), true, 1,
       0, 1, 1, ", "},
      {"unknown case definition", prop("Vevivevazi", "Nowhere"), "", false, 1, 0, 1, 1, " "},
      {"unknown token case definition", "", prop("Vevivevazi", "Nowhere"), false, 1, 0, 1, 1, " "},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh knowledge base for each row keeps the definition at index 0.
    StdznKb kb;
    const int rc = kb.read(definition("D", c.defn_props + token("Given", c.token_props)));
    EXPECT_EQ(rc, c.valid ? 0 : W_DEFN_PROBLEMS) << kb.session().last_error_text();
    // Holds for the invalid rows as well: a definition with a problem is kept along with its
    // token. ASSERT, because the checks below index token 0.
    ASSERT_EQ(kb.stdzn(0).tokens.size(), 1u);
    EXPECT_EQ(kb.stdzn(0).valid, c.valid ? 1u : 0u);
    EXPECT_EQ(kb.part(0).output_case, c.output_case);
    EXPECT_EQ(kb.token_part(0, 0).own_case, c.own_case);
    // 99 is no case number, so a getter that leaves the value unwritten fails the comparison.
    unsigned effective = 99;
    EXPECT_EQ(zx_stdzn_defn_token_case_get(kb.s(), 0, 0, &effective), 0);
    EXPECT_EQ(effective, c.token_case);
    EXPECT_EQ(kb.token_part(0, 0).use_separator, c.use_separator);
    EXPECT_STREQ(kb.token_part(0, 0).separator, c.separator);
  }
}

TEST(StdznDefnFile, LowerCaseNameReportsMessage90) {
  StdznKb kb;
  EXPECT_EQ(kb.read(definition("Names", prop("Case", "lower"))), W_DEFN_PROBLEMS);
  bool found = false;
  // Searches the whole list, so other messages may stand before or after it. The text has to quote
  // both the rejected value and the definition's name.
  for (const auto& [code, text] : zxtest::listed_errors(kb.s()))
    if (code == E_STDZN_CONTENT && text.find("\"lower\"") != std::string::npos &&
        text.find("'Names'") != std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

TEST(StdznDefnFile, WriteAndReadBackKeepsEverySetting) {
  StdznKb kb;
  // "Given" has no case of its own and keeps a separator whose use is off; "Family" stores none,
  // with a case definition that also targets none.
  ASSERT_EQ(kb.read(definition("D", prop("Case", "Proper") + prop("Vevivevazi", "Proper Name") +
                                        token("Given", prop("Separator", "-") + prop("Use Separator", "No")) +
                                        token("Family", prop("Case", "None") + prop("Vevivevazi", "Plain")))),
            0)
      << kb.session().last_error_text();
  zx_session_info_* s = kb.s();
  // A stored case outside the table is written as "None".
  kb.token_part(0, 0).own_case = 1;
  kb.token_part(0, 0).case_type = 5;
  xml_ptr written = kb.write_all();
  // Without this the checks below could be reading the records from before the write.
  kb.free_all();
  ASSERT_EQ(defn_read_all(s, zxtest::ENUSA, DK_STDZN, written.get()), 0) << kb.session().last_error_text();
  EXPECT_EQ(kb.part(0).output_case, 3u);
  char name[DEFN_NAME_MAX + 1] = {0};
  EXPECT_EQ(zx_stdzn_defn_case_defn_name_get(s, 0, name), 0);
  EXPECT_STREQ(name, "Proper Name");
  EXPECT_EQ(kb.token_part(0, 0).use_separator, 0);
  EXPECT_STREQ(kb.token_part(0, 0).separator, "-");
  EXPECT_EQ(kb.token_part(0, 0).own_case, 1);
  // The 5 set above came back as 0 while own_case stayed 1, so the token reads as an explicit None
  // and does not fall back to the definition's proper.
  EXPECT_EQ(kb.token_part(0, 0).case_type, 0u);
  EXPECT_EQ(kb.token_part(0, 1).own_case, 1);
  int cd = -2;
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_get(s, 0, 1, &cd), 0);
  EXPECT_EQ(cd, 1);
}

// ---- the exports ----

TEST(StdznDefnApi, CaseSettersCheckTheirValues) {
  StdznKb kb;
  zx_session_info_* s = kb.s();
  int d = -1, t = -1;
  ASSERT_EQ(zx_aaaanh(s, "Names", &d), 0) << kb.session().last_error_text();
  ASSERT_EQ(zx_aaaanf(s, d, &t), 0);
  unsigned c = 0;
  EXPECT_EQ(zx_aaaaso(s, d, &c), 0);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(zx_aaaasp(s, d, 4), E_CASE_TYPE);
  EXPECT_EQ(zx_aaaasp(s, d, 2), 0);
  EXPECT_EQ(zx_stdzn_defn_token_case_get(s, d, t, &c), 0);
  EXPECT_EQ(c, 2u);  // no own case: the definition's
  EXPECT_EQ(zx_stdzn_defn_token_case_set(s, d, t, 5), E_CASE_TYPE);
  // The refused set must not leave the token marked as having its own case.
  EXPECT_EQ(kb.token_part(d, 0).own_case, 0);
  EXPECT_EQ(zx_aaaasp(s, 99, 1), E_STDZN_DEFN);
  EXPECT_EQ(zx_aaaaso(s, 99, &c), E_STDZN_DEFN);

  char name[DEFN_NAME_MAX + 1];
  EXPECT_EQ(zx_stdzn_defn_case_defn_name_get(s, d, name), E_CASE_DEFN_NAME);
  // With both the session and the buffer missing, the buffer is what gets reported.
  EXPECT_EQ(zx_stdzn_defn_case_defn_name_get(nullptr, d, nullptr), E_ARG);
  EXPECT_EQ(zx_aaaast(s, d, 7), E_INDEX);
  // The definition's case is lower by now and case definition 0 targets proper, yet this is
  // accepted; the token setter below does compare the two.
  EXPECT_EQ(zx_aaaast(s, d, 0), 0);
  EXPECT_EQ(zx_stdzn_defn_case_defn_name_get(s, d, name), 0);
  EXPECT_STREQ(name, "Proper Name");

  // A token's case definition must aim at the token's stored case (0 here).
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_set(s, d, t, 0), E_ARG);
  // "Plain" targets none, which matches the token's stored 0. Index 0 is accepted further down
  // once the stored case has become 3.
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_set(s, d, t, 1), 0);
  ASSERT_EQ(zx_stdzn_defn_token_case_set(s, d, t, 3), 0);
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_set(s, d, t, 0), 0);
  int cd = -2;
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_get(s, d, t, &cd), 0);
  EXPECT_EQ(cd, 0);
  EXPECT_EQ(zx_stdzn_defn_token_case_defn_index_get(s, d, t, nullptr), E_ARG);
}

TEST(StdznDefnApi, SeparatorIsCutAtACharacterBoundary) {
  StdznKb kb;
  zx_session_info_* s = kb.s();
  int d = -1, t = -1;
  ASSERT_EQ(zx_aaaanh(s, "Names", &d), 0);
  ASSERT_EQ(zx_aaaanf(s, d, &t), 0);
  int flag = -1;
  EXPECT_EQ(zx_aaaayl(s, d, t, &flag), 0);
  EXPECT_EQ(flag, 1);
  char out[32];
  EXPECT_EQ(zx_aaaauy(s, d, t, out), 0);
  EXPECT_STREQ(out, " ");
  // Fifteen bytes and a two-byte character: the character does not fit.
  const std::string text = std::string(15, 'x') + "\xc3\xa9";
  // Seventeen bytes go in and fifteen come back, so no half character is left at the end. The
  // status may be positive and is not pinned to 0.
  EXPECT_GE(zx_aaaavo(s, d, t, text.c_str()), 0);
  EXPECT_EQ(zx_aaaauy(s, d, t, out), 0);
  EXPECT_EQ(std::string(out), std::string(15, 'x'));
  EXPECT_EQ(zx_aaaauy(s, d, t, nullptr), E_ARG);
  // A nonzero flag is normalized: 7 goes in and 1 is read back.
  EXPECT_EQ(zx_aaaaym(s, d, t, 7), 0);
  EXPECT_EQ(zx_aaaayl(s, d, t, &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST(StdznDefnApi, CopyFixupRebasesCaseDefinitions) {
  StdznKb kb;
  const int32_t d = kb.add_defn(DK_STDZN, "Names");
  zx_session_info_& s = *kb.s();
  defn_record& r = kb.stdzn(d);
  int32_t t = -1;
  ASSERT_EQ(defn_token_add(&s, DK_STDZN, d, &t), 0);
  // Written straight into the parts, past the setters' checks. The two indices differ, so a fix-up
  // that mixed up the definition's and the token's would show.
  kb.part(d).case_defn = 1;
  kb.token_part(d, 0).case_defn = 0;
  defn_record copy;
  ASSERT_EQ(defn_record_init(s, copy, DK_STDZN), 0);
  ASSERT_EQ(defn_record_copy(s, r, copy, false), 0);
  // A source one level up the chain: its indices move one level too.
  const int32_t source = 256;
  // Guards the comparisons below: if rebasing left 1 unchanged, a fix-up that did nothing would
  // pass for the definition.
  ASSERT_NE(defn_index_rebase(source, 1), 1);
  ASSERT_EQ(stdzn_defn_copy_fixup(s, copy, source), 0);
  EXPECT_EQ(stdzn_defn_part_of(copy)->case_defn, defn_index_rebase(source, 1));
  EXPECT_EQ(stdzn_token_part_of(copy.tokens[0])->case_defn, defn_index_rebase(source, 0));
  // The copy sits in no table, so the test has to free it itself.
  defn_record_free(s, copy, false);
}

}  // namespace


namespace {

// A definition of the parent copied into the child through the export: its
// case definition and its token's keep naming the parent's "Proper", which
// the child sees past its own "Own".
TEST(StdznDefnCopy, IntoAChildLevelKeepsItsCaseDefinitions) {
  zxtest::LocaleChain chain;
  zx::locale_record& parent = chain.add_locale(29000);
  chain.add_datatype(parent, "Name", {"Given"});
  case_part_of(chain.add_defn(parent, DK_CASE, "Proper"))->target = CASE_PROPER;
  chain.add_defn(parent, DK_STDZN, "N");
  zx_session_info_* s = chain.session();
  int32_t t = -1;
  ASSERT_EQ(defn_token_add(s, DK_STDZN, 0, &t), 0);
  // The case comes before the case definition, because the setter refuses one whose target differs
  // from the token's stored case.
  ASSERT_EQ(zx_stdzn_defn_token_case_set(s, 0, t, CASE_PROPER), 0);
  ASSERT_EQ(zx_stdzn_defn_token_case_defn_index_set(s, 0, t, 0), 0);
  ASSERT_EQ(zx_aaaast(s, 0, 0), 0);
  zx::locale_record& child = chain.add_locale(29840, 29000);
  // Takes index 0 in the child, the number "Proper" has in the parent. An index copied without
  // being moved would therefore name "Own".
  case_part_of(chain.add_defn(child, DK_CASE, "Own"))->target = CASE_PROPER;
  chain.build_inherited({&parent, &child});

  int copy = -1;
  ASSERT_EQ(zx_aaaapm(s, "N", "Mine", &copy), 0) << chain.errors().last_error_text();
  char name[ZX_DEFN_NAME_SIZE];
  ASSERT_EQ(zx_stdzn_defn_case_defn_name_get(s, copy, name), 0);
  EXPECT_STREQ(name, "Proper");
  int cd = -1;
  ASSERT_EQ(zx_stdzn_defn_token_case_defn_index_get(s, copy, 0, &cd), 0);
  // Resolves the index to a record and compares names, so the check does not depend on how
  // inherited indices are numbered.
  defn_record* r = nullptr;
  ASSERT_EQ(defn_record_get(s, DK_CASE, cd, &r), 0);
  EXPECT_EQ(r->name, "Proper");
}

}  // namespace
