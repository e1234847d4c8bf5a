// Pattern analysis: its definitions read from and written to locale files,
// their regexlib, the run through the exports, and the heap once warm.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/core/fault.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/patrn/patrn.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;

constexpr int L2 = 800001;
// The fixture's definitions in file order.
enum { SHAPE, GROW, HIDDEN, EMPTY, MISSING, FIXTURE_COUNT };

// Preloaded into output buffers before a run, so a call that leaves its output alone can be told
// from one that writes an empty pattern.
const char* const UNTOUCHED = "untouched";
// Differs from the 0 and 1 that the runs below store in matched, so finding it again means the
// info was not written.
constexpr uint32_t INFO_UNTOUCHED = 77;

// A session on a knowledge base whose locale L2 (tests/kb/locale/l2.loc.xml,
// enciphered as the loader reads it) holds pattern-analysis definitions over
// the fixture regexlibs; UTF-8 at the interface.
class PatrnKb : public zxtest::LocaleKb {
 public:
  // Without edit the setters answer -902 and definitions can be counted; with it the setters work
  // and zx_patrn_defn_count_get answers -901. Tests that change definitions therefore pass true.
  explicit PatrnKb(bool edit = false)
      : LocaleKb(L2, {{"locale/l2.loc.xml", "locale/l2.loc"}}, std::string(TARVEX_TEST_KB) + "/regexlib", edit) {}
};

using zxtest::error_listed;

std::string regexlib_of(zx_session_info_* s, int index) {
  // Starts as "x" so that an empty result proves the export wrote an empty name.
  char name[ZX_PATRN_REGEXLIB_NAME_SIZE] = "x";
  EXPECT_EQ(zx_aaaavx(s, index, name), 0);
  return name;
}

struct Result {
  int rc;
  std::string pattern;
  uint32_t matched;
};

// Runs by index with both outputs preloaded, so one Result shows the status and whether pattern
// and info were written. The input goes through c_str(), so an embedded NUL would end it early.
Result analyze(zx_session_info_* s, int index, const std::string& input) {
  char pattern[ZX_PATTERN_SIZE];
  std::strcpy(pattern, UNTOUCHED);
  zx_patrn_info info{INFO_UNTOUCHED, 0};
  int rc = zx_pattern_analyze_by_index_with_info(s, index, input.c_str(), pattern, &info);
  return {rc, pattern, info.matched};
}

// A locale container holding one pattern-analysis definition.
zx_xml_file* locale_with(zx_session_info_* s, const char* name, const char* regexlib) {
  zx_xml_file* loc = nullptr;
  zx_xml_file* d = nullptr;
  EXPECT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &loc), 0);
  EXPECT_EQ(zx_aaaaxe(s, "Pattern Analysis Def", "7.0", &d), 0);
  EXPECT_EQ(zx_aaaaxf(s, d, "Name", name), 0);
  EXPECT_EQ(zx_aaaaxf(s, d, "Datatype", "Text"), 0);
  EXPECT_EQ(zx_aaaaxf(s, d, "Regexlib", regexlib), 0);
  // From here loc holds d. Callers pass just the returned container to zx_aaaaxj, and d is not
  // released separately.
  EXPECT_EQ(zx_aaaaxg(s, loc, "Pattern Analysis Def", ZX_XML_INCLUDE_EMBEDDED, d), 0);
  return loc;
}

TEST(PatternAnalysisDefn, ReadingMarksDefinitionsWithoutAUsableRegexlibInvalid) {
  PatrnKb kb;
  zx_session_info_* s = kb.s();
  // The load gives 500 rather than 0, yet all five definitions get an index, the two invalid ones
  // included; the count below relies on that.
  EXPECT_EQ(kb.load_rc(), 500);
  int count = 0;
  ASSERT_EQ(zx_patrn_defn_count_get(s, &count), 0);
  ASSERT_EQ(count, FIXTURE_COUNT);
  struct Row {
    int index;
    int valid;
    const char* regexlib;
  } rows[] = {{SHAPE, 1, "shape.rgx"}, {GROW, 1, "grow.rgx"}, {HIDDEN, 1, "shape.rgx"}, {EMPTY, 0, ""},
              {MISSING, 0, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    int valid = -1;
    uint32_t info = 99;
    EXPECT_EQ(zx_aaaavk(s, r.index, &valid), 0);
    EXPECT_EQ(valid, r.valid);
    EXPECT_EQ(zx_aaaaww(s, r.index, &info), 0);
    // Bit 0 is the inverse of the valid flag: valid 1 gives 0 and valid 0 gives 1. The other bits
    // are masked out and not checked.
    EXPECT_EQ(info & 1u, r.valid ? 0u : 1u);
    // The getter tells what is loaded, not what the locale file names: 'Missing' names nosuch.rgx
    // there but gives an empty string here.
    EXPECT_EQ(regexlib_of(s, r.index), r.regexlib);
  }
  // The two causes keep separate codes: no regexlib named gives -318, a named one that cannot be
  // loaded gives -801.
  EXPECT_TRUE(error_listed(s, -318, "Pattern Analysis definition 'Empty' names no regexlib."));
  EXPECT_TRUE(error_listed(s, -801, "Unable to load regexlib 'nosuch.rgx' for Pattern Analysis definition 'Missing'."));

  // The kind's reading gives 520 for an empty "Regexlib".
  zx_xml_file* loc = locale_with(s, "Fresh", "");
  EXPECT_EQ(zx_locale_import(s, loc), 520);
  EXPECT_EQ(kb.session().last_error_code(), -318);
  zx_aaaaxj(s, loc);
  int fresh = -1, valid = -1;
  // In spite of the 520 the definition was added and can be found by name; it is merely marked
  // invalid.
  ASSERT_EQ(zx_patrn_defn_index_get_by_name(s, "Fresh", &fresh), 0);
  EXPECT_EQ(zx_aaaavk(s, fresh, &valid), 0);
  EXPECT_EQ(valid, 0);
}

TEST(PatternAnalysis, OneTableOfRuns) {
  PatrnKb kb;
  zx_session_info_* s = kb.s();
  // A row with a name goes through the name form and its index is ignored. By name, a definition
  // that exists but is not surfaced gives -2001 and an unknown one -2002. By index, an invalid
  // definition gives -415, and an index just outside either end (-1 or 5) gives -1122. In these
  // refusals the output stays as it was.
  struct Case {
    const char* name;  // null: by index
    int index;
    const char* input;
    int rc;
    const char* pattern;  // UNTOUCHED when the output is left alone
    uint32_t matched;     // INFO_UNTOUCHED likewise (the name form takes no info)
  } cases[] = {
      {"Shape", 0, "Dr. Mary Ann Jones-Smith, Jr.", 0, "Aa. Aaaa Aaa Aaaaa-Aaaaa, Aa.", INFO_UNTOUCHED},
      {"shape", 0, "12B Elm Street #5", 0, "99A Aaa Aaaaaa #9", INFO_UNTOUCHED},  // names match without case
      {nullptr, SHAPE, "(217) 555-0123 x45", 0, "(999) 999-9999 a99", 1},
      {nullptr, SHAPE, "Éva Ødegård 12", 0, "Aaa Aaaaaaa 99", 1},
      {nullptr, SHAPE, "+-./ ()", 0, "+-./ ()", 0},  // nothing matched: the input itself
      {nullptr, SHAPE, "", 0, "", 0},
      {nullptr, HIDDEN, "ab", 0, "aa", 1},  // by index a definition need not be surfaced
      {"Hidden", 0, "ab", -2001, UNTOUCHED, INFO_UNTOUCHED},
      {"Nope", 0, "ab", -2002, UNTOUCHED, INFO_UNTOUCHED},
      {"", 0, "ab", -2002, UNTOUCHED, INFO_UNTOUCHED},
      {nullptr, EMPTY, "ab", -415, UNTOUCHED, INFO_UNTOUCHED},
      {nullptr, MISSING, "ab", -415, UNTOUCHED, INFO_UNTOUCHED},
      {nullptr, FIXTURE_COUNT, "ab", -1122, UNTOUCHED, INFO_UNTOUCHED},
      {nullptr, -1, "ab", -1122, UNTOUCHED, INFO_UNTOUCHED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "#" + std::to_string(c.index)) + " " + c.input);
    if (c.name) {
      char pattern[ZX_PATTERN_SIZE];
      std::strcpy(pattern, UNTOUCHED);
      EXPECT_EQ(zx_pattern_analyze(s, c.name, c.input, pattern), c.rc) << kb.session().last_error_text();
      EXPECT_STREQ(pattern, c.pattern);
    } else {
      Result r = analyze(s, c.index, c.input);
      EXPECT_EQ(r.rc, c.rc) << kb.session().last_error_text();
      EXPECT_EQ(r.pattern, c.pattern);
      EXPECT_EQ(r.matched, c.matched);
      // The form without info must agree with the one with info in status and text, also where
      // both leave the buffer untouched.
      char plain[ZX_PATTERN_SIZE];
      std::strcpy(plain, UNTOUCHED);
      EXPECT_EQ(zx_pattern_analyze_by_index(s, c.index, c.input, plain), c.rc);
      EXPECT_EQ(plain, r.pattern);
    }
  }
}

TEST(PatternAnalysis, LongTextsAreCutOnACharacterBoundary) {
  PatrnKb kb;
  zx_session_info_* s = kb.s();
  // 1024 bytes whose pattern doubles: the cut would fall inside an "é".
  Result r = analyze(s, GROW, "a" + std::string(1023, 'x'));
  EXPECT_EQ(r.rc, 0);
  std::string expected = "a";
  for (int i = 0; i < 511; ++i) expected += "é";
  EXPECT_EQ(r.pattern, expected);
  EXPECT_EQ(r.matched, 1u);
  // The call replaces the whole options word, so the 1 is passed again with each flag. With the
  // warning flag the cut text comes with 9002 instead of 0.
  zx_options_set(s, ZX_OPT_TRUNCATE_WARNING | 1);
  EXPECT_EQ(analyze(s, GROW, "a" + std::string(1023, 'x')).rc, 9002);
  // With the error flag the run is refused, and neither the pattern nor the info is written.
  zx_options_set(s, ZX_OPT_TRUNCATE_ERROR | 1);
  r = analyze(s, GROW, "a" + std::string(1023, 'x'));
  EXPECT_EQ(r.rc, -9002);
  EXPECT_EQ(r.pattern, UNTOUCHED);
  EXPECT_EQ(r.matched, INFO_UNTOUCHED);
  // Run while the error flag is still set, so a single byte cut from the pattern would show as
  // -9002.
  EXPECT_EQ(analyze(s, GROW, std::string(512, 'x')).rc, 0);  // exactly 1024 bytes: nothing cut
  // Clears the error flag; with it still set the next run would leave the buffer untouched instead
  // of giving 1024 letters.
  zx_options_set(s, 1);

  // An input longer than 1024 bytes is analysed up to there; the options
  // word says what the cut input gives.
  const std::string long_input(2000, 'b');
  EXPECT_EQ(analyze(s, SHAPE, long_input).pattern, std::string(1024, 'a'));
  zx_options_set(s, ZX_OPT_TRUNCATE_WARNING | 1);
  // Here the pattern is as long as the text analysed, so 1024 bytes fit exactly. The 9002 comes
  // from the 2000-byte input being cut, not from the output.
  r = analyze(s, SHAPE, long_input);
  EXPECT_EQ(r.rc, 9002);
  EXPECT_EQ(r.pattern, std::string(1024, 'a'));
  zx_options_set(s, ZX_OPT_TRUNCATE_ERROR | 1);
  EXPECT_EQ(analyze(s, SHAPE, long_input).rc, -9002);
  EXPECT_EQ(analyze(s, SHAPE, long_input).pattern, UNTOUCHED);
}

TEST(PatternAnalysis, EntryChecks) {
  PatrnKb kb;
  zx_session_info_* s = kb.s();
  char out[ZX_PATTERN_SIZE] = {0};
  // A missing text is refused before the session is looked at.
  EXPECT_EQ(zx_pattern_analyze_by_index(nullptr, 0, nullptr, out), -7000);
  // A null pattern is also refused ahead of the null session. With the arguments in order, the
  // next call gets as far as the session and gives -101.
  EXPECT_EQ(zx_pattern_analyze_by_index_with_info(nullptr, 0, "a", nullptr, nullptr), -7000);
  EXPECT_EQ(zx_pattern_analyze_by_index(nullptr, 0, "a", out), -101);
  EXPECT_EQ(zx_pattern_analyze_by_index(s, 0, "a", nullptr), -7000);
  EXPECT_EQ(kb.session().last_error_text(), "'pattern' is null.");
  EXPECT_EQ(zx_pattern_analyze(s, nullptr, "a", out), -7000);
  EXPECT_EQ(zx_pattern_analyze(nullptr, "Shape", nullptr, out), -7000);
  EXPECT_EQ(zx_pattern_analyze(nullptr, "Shape", "a", out), -101);

  EXPECT_EQ(zx_patrn_info_init(nullptr), -7000);
  zx_patrn_info* info = nullptr;
  ASSERT_EQ(zx_patrn_info_init(&info), 0);
  EXPECT_EQ(info->matched, 0u);
  EXPECT_EQ(zx_patrn_info_free(info), 0);
  EXPECT_EQ(zx_patrn_info_free(nullptr), 0);
  // Makes the allocation in the next init fail, which gives -1001.
  zx::fault_arm(1);
  // Any non-null address will do, as it is not dereferenced; the null afterwards shows that a
  // failed init clears the caller's pointer.
  info = reinterpret_cast<zx_patrn_info*>(&out);
  EXPECT_EQ(zx_patrn_info_init(&info), -1001);
  EXPECT_EQ(info, nullptr);
  // Disarmed here so that no armed fault carries over into the calls below.
  zx::fault_disarm();

  // Setters need an edit session; the count is refused in one.
  int index = -1;
  EXPECT_EQ(zx_aaaavy(s, SHAPE, "grow.rgx"), -902);
  EXPECT_EQ(zx_aaaavt(s, SHAPE, 0), -902);
  EXPECT_EQ(zx_aaaawx(s, SHAPE, 0), -902);
  EXPECT_EQ(zx_aaaavv(s, SHAPE, 0), -902);
  EXPECT_EQ(zx_aaaavs(s, SHAPE, "Form"), -902);
  EXPECT_EQ(zx_aaaavz(s, "New", &index), -902);
  EXPECT_EQ(zx_aaaawa(s, "Shape", "New", &index), -902);
  // The refused zx_aaaavy above must not have changed the definition on its way to -902.
  EXPECT_EQ(regexlib_of(s, SHAPE), "shape.rgx");
  PatrnKb edit(true);
  int count = 0;
  EXPECT_EQ(zx_patrn_defn_count_get(edit.s(), &count), -901);
}

TEST(PatternAnalysisEdit, FailedSetKeepsTheOldRegexlibAndWritesBackValid) {
  PatrnKb kb(true);
  zx_session_info_* s = kb.s();
  ASSERT_EQ(kb.load_rc(), 500) << kb.session().last_error_text();

  // A new definition has no regexlib; set valid it gives an empty pattern.
  int blank = -1;
  ASSERT_EQ(zx_aaaavz(s, "Blank", &blank), 0);
  ASSERT_EQ(zx_aaaavv(s, blank, 0), 0);
  int editable = 0;
  // Reads 1 after zx_aaaavv was given 0, so the value set and the value read must not be taken for
  // the same flag.
  EXPECT_EQ(zx_aaaavw(s, blank, &editable), 0);
  EXPECT_EQ(editable, 1);
  // A new definition starts out invalid, so it is refused like one whose regexlib failed to load.
  EXPECT_EQ(analyze(s, blank, "Ab1").rc, -415);
  // The valid flag can be set without a regexlib. The run then succeeds with an empty pattern.
  ASSERT_EQ(zx_aaaavt(s, blank, 1), 0);
  Result r = analyze(s, blank, "Ab1");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.pattern, "");
  // Without a regexlib the info is not written, unlike a run on an empty text with one, which sets
  // matched to 0.
  EXPECT_EQ(r.matched, INFO_UNTOUCHED);
  EXPECT_EQ(regexlib_of(s, blank), "");

  // Written without a regexlib, it reads back invalid.
  zx_xml_file* loc = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &loc), 0);
  ASSERT_EQ(zx_patrn_defn_write(s, loc, blank), 0);
  ASSERT_EQ(loc->include_count, 1);
  // Points into loc, so it must not be used once loc has gone to zx_aaaaxj.
  zx_xml_file* written = loc->includes[0].file;
  EXPECT_STREQ(loc->includes[0].name, "Pattern Analysis Def");
  EXPECT_STREQ(written->type, "Pattern Analysis Def");
  char value[ZX_XML_VALUE_SIZE] = {0};
  EXPECT_EQ(zx_aaaaxh(s, written, "Regexlib", value), 0);
  EXPECT_STREQ(value, "");
  // Renamed so that the imported definition does not meet "Blank", which is still loaded in this
  // session.
  ASSERT_EQ(zx_aaaaxi(s, written, "Name", "Blank Back"), 0);
  EXPECT_EQ(zx_locale_import(s, loc), 520);
  EXPECT_EQ(kb.session().last_error_code(), -318);
  zx_aaaaxj(s, loc);

  // Setting a regexlib that loads makes the definition usable: "Ab1" gives "Aa9", where it gave an
  // empty pattern before.
  ASSERT_EQ(zx_aaaavy(s, blank, "shape.rgx"), 0);
  EXPECT_EQ(analyze(s, blank, "Ab1").pattern, "Aa9");
  // Names that cannot be loaded leave the regexlib in place.
  EXPECT_EQ(zx_aaaavy(s, blank, "nosuch.rgx"), -801);
  // A plain grow.rgx can be loaded, so it is the path in the name that is refused. This and the
  // empty name count as bad arguments (-7000), not as failed loads (-801).
  EXPECT_EQ(zx_aaaavy(s, blank, "../regexlib/grow.rgx"), -7000);
  EXPECT_EQ(zx_aaaavy(s, blank, ""), -7000);
  EXPECT_EQ(regexlib_of(s, blank), "shape.rgx");
  EXPECT_EQ(analyze(s, blank, "Ab1").pattern, "Aa9");

  // ... so the definition writes its regexlib and reads back valid.
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &loc), 0);
  ASSERT_EQ(zx_patrn_defn_write(s, loc, blank), 0);
  // An invalid definition is not written: the call gives -2110 and the container still holds the
  // one include from the call before.
  EXPECT_EQ(zx_patrn_defn_write(s, loc, EMPTY), -2110);
  ASSERT_EQ(loc->include_count, 1);
  written = loc->includes[0].file;
  EXPECT_EQ(zx_aaaaxh(s, written, "Regexlib", value), 0);
  EXPECT_STREQ(value, "shape.rgx");
  ASSERT_EQ(zx_aaaaxi(s, written, "Name", "Blank Read"), 0);
  EXPECT_EQ(zx_locale_import(s, loc), 0) << kb.session().last_error_text();
  zx_aaaaxj(s, loc);
  int back = -1, valid = 0;
  ASSERT_EQ(zx_patrn_defn_index_get_by_name(s, "Blank Read", &back), 0);
  EXPECT_EQ(zx_aaaavk(s, back, &valid), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(analyze(s, back, "Ab1").pattern, "Aa9");

  // A copy holds the same regexlib; renaming and unloading keep indices.
  int copy = -1;
  ASSERT_EQ(zx_aaaawa(s, "Blank", "Blank Copy", &copy), 0);
  EXPECT_EQ(regexlib_of(s, copy), "shape.rgx");
  // Blanks around the new name are trimmed, so the name read back is "Blank Two".
  ASSERT_EQ(zx_aaaavs(s, copy, "  Blank Two "), 0);
  char name[ZX_DEFN_NAME_SIZE] = {0};
  EXPECT_EQ(zx_patrn_defn_name_get_by_index(s, copy, name), 0);
  EXPECT_STREQ(name, "Blank Two");
  // The slot stays after the unload: the index still answers, with an empty regexlib name, and a
  // run gives -415.
  EXPECT_EQ(zx_aaaawb(s, copy), 0);
  EXPECT_EQ(regexlib_of(s, copy), "");
  EXPECT_EQ(analyze(s, copy, "Ab1").rc, -415);
  EXPECT_EQ(analyze(s, blank, "Ab1").pattern, "Aa9");  // the original keeps its regexlib
  int datatype = -1;
  EXPECT_EQ(zx_patrn_defn_datatype_index_get(s, blank, &datatype), 0);
  EXPECT_EQ(datatype, 0);

  // The comments block moves into the definition.
  zx_xml_file* notes = nullptr;
  zx_xml_file* note = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Comments", "1.0", &notes), 0);
  ASSERT_EQ(zx_aaaaxe(s, "Note", "1.0", &note), 0);
  ASSERT_EQ(zx_aaaaxg(s, notes, "Note", ZX_XML_INCLUDE_EMBEDDED, note), 0);
  ASSERT_EQ(zx_patrn_defn_comments_set(s, blank, notes), 0);
  zx_xml_file* held = nullptr;
  EXPECT_EQ(zx_patrn_defn_comments_get(s, blank, &held), 0);
  // The same pointer comes back, so the definition now holds the block itself and this test must
  // not free it.
  EXPECT_EQ(held, notes);
  // held still points to notes from the call above, so the null shows that the getter writes its
  // output when there are no layouts.
  EXPECT_EQ(zx_patrn_defn_layouts_get(s, blank, &held), 0);
  EXPECT_EQ(held, nullptr);
}

// Use counts are not visible through the interface.
TEST(PatternAnalysisDefn, RegexlibUsesFollowCopyFreeAndReplace) {
  zxtest::SettingsKb kb;
  zx_session_info_& s = *kb.s();
  const int32_t d = kb.add_defn(zx::DK_PATTERN, "P");
  ASSERT_EQ(zx::patrn_regexlib_set(s, d, "names.rgx"), 0);
  // The slot is looked up without the extension although the setter was given "names.rgx".
  const int32_t rx = kb.regexlib_slot("names");
  EXPECT_EQ(kb.regexlib_uses(rx), 1);
  // Setting the regexlib already in place must balance out. A use taken without giving one back
  // would leave 2, and the slot could not empty later.
  EXPECT_EQ(zx::patrn_regexlib_set(s, d, "names.rgx"), 0);  // the same one again
  EXPECT_EQ(kb.regexlib_uses(rx), 1);
  EXPECT_LT(zx::patrn_regexlib_set(s, d, "nosuch.rgx"), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 1);

  int32_t copy = -1;
  // The copy shares the slot instead of loading the file again, and takes a use of its own: 1
  // becomes 2.
  ASSERT_EQ(zx::defn_copy(&s, zx::DK_PATTERN, "P", "Q", 0, &copy), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 2);
  ASSERT_EQ(zx::defn_unload(&s, zx::DK_PATTERN, copy), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 1);
  EXPECT_EQ(kb.defn(zx::DK_PATTERN, copy).part, nullptr);

  zx::defn_record kept;
  ASSERT_EQ(zx::defn_record_init(s, kept, zx::DK_PATTERN), 0);
  // With true the copy refers to the slot without taking a use: the count stays 1, where defn_copy
  // raised it to 2. The free below passes true as well and gives none back, so the two calls must
  // agree.
  ASSERT_EQ(zx::defn_record_copy(s, kb.defn(zx::DK_PATTERN, d), kept, true), 0);
  EXPECT_EQ(zx::patrn_part_of(kept)->regexlib, rx);
  EXPECT_EQ(kb.regexlib_uses(rx), 1);
  EXPECT_EQ(zx::defn_record_free(s, kept, true), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 1);

  ASSERT_EQ(zx::patrn_regexlib_set(s, d, "grow.rgx"), 0);
  EXPECT_EQ(kb.regexlib_uses(rx), 0);  // the old one was given back
}

TEST(PatternAnalysis, WarmRunTakesNothingFromTheHeap) {
  PatrnKb kb;
  zx_session_info_* s = kb.s();
  // The 1500-byte text takes the path that cuts its input at 1024 bytes, and the empty one the
  // shortest path. The strings are built before the counter starts, so they are not counted.
  const std::string inputs[] = {"Dr. Mary Ann Jones-Smith, Jr.", "(217) 555-0123", std::string(1500, 'Q'), ""};
  zx_patrn_info info{};
  char pattern[ZX_PATTERN_SIZE];
  // A failing ASSERT_EQ in the lambda leaves just that call of it, not the test.
  auto run_all = [&] {
    for (const std::string& in : inputs) {
      ASSERT_EQ(zx_pattern_analyze_by_index_with_info(s, SHAPE, in.c_str(), pattern, &info), 0);
      ASSERT_EQ(zx_pattern_analyze(s, "Shape", in.c_str(), pattern), 0);
    }
  };
  run_all();  // sizes the work area's match data
  {
    // Counts within this block, over 10 rounds of 4 texts in 2 forms, or 80 runs. One allocation
    // in any of them fails the test.
    zxtest::AllocCounter counter;
    for (int i = 0; i < 10; ++i) run_all();
    EXPECT_EQ(counter.count(), 0);
  }
  // A clone runs in a work area of its own.
  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(s, &clone), 0);
  // The locale is set on the clone itself before it looks up a definition by name.
  EXPECT_EQ(zx_locale_set(clone, L2), 0);
  EXPECT_EQ(zx_pattern_analyze(clone, "Shape", "Ab1", pattern), 0);
  EXPECT_STREQ(pattern, "Aa9");
  zx_close(clone);
}

TEST(DemoKnowledgeBase, ShapesOfTheSamples) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_zem_locale_load(s, 29840, ZX_LOAD_ALL), 0) << s.last_error_text();
  // Case is kept per letter, so "COM" gives "AAA" while "Mary" gives "Aaaa". Punctuation and the
  // blanks at both ends come through unchanged.
  struct Sample {
    const char* text;
    const char* shape;
  } samples[] = {
      {"WILLIAM SMITHJR", "AAAAAAA AAAAAAA"},
      {"1600 N Main Street Apt 4", "9999 A Aaaa Aaaaaa Aaa 9"},
      {"+1 (217) 555-0123 ext. 45", "+9 (999) 999-9999 aaa. 99"},
      {" Mary.Jones@Example.COM ", " Aaaa.Aaaaa@Aaaaaaa.AAA "},
  };
  for (const Sample& sample : samples) {
    char shape[ZX_PATTERN_SIZE] = {0};
    EXPECT_EQ(zx_pattern_analyze(s, "Shape", sample.text, shape), 0) << s.last_error_text();
    EXPECT_STREQ(shape, sample.shape);
  }
}

}  // namespace
