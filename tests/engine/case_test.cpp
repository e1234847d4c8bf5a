// Casing: case definitions read, edited and written, the casing engine with
// its record, and the upper, lower and proper casing exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_locale.h"
#include "engine/locale/locl.h"
#include "engine/run/case/case.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;

constexpr int L2 = 800001;
// The fixture's definitions in file order (tests/kb/case/l2.loc.xml).
enum { NAMES, NAMES_UPPER, PLAIN, PROPER_X, BAD_CASE, YES_LOWER, SHORT, HIDDEN, POST, FIXTURE_COUNT };

// A session on tests/kb/case: the locale L2 with the case definitions, its
// schemes enciphered as the loader reads them; UTF-8 at the interface.
class CaseKb : public zxtest::LocaleKb {
 public:
  explicit CaseKb(bool edit = false)
      : LocaleKb(L2,
                 {{"case/l2.loc.xml", "locale/l2.loc"},
                  {"case/known.sch.xml", "known.sch"},
                  {"case/short.sch.xml", "short.sch"}},
                 std::string(TARVEX_TEST_KB) + "/case/", edit) {}
  // Makes the current locale's code another, so that its case rules apply.
  void rules_of(int32_t code) { zx::locale_record_at(*s(), s()->current_locale)->code = code; }
};

using zxtest::error_listed;

std::string regexlib_of(zx_session_info_* s, int index) {
  char name[ZX_CASE_LIBRARY_NAME_SIZE] = "x";
  EXPECT_EQ(zx_case_defn_known_patrn_rgx_name_get(s, index, name), 0);
  return name;
}

std::string scheme_of(zx_session_info_* s, int index, int* options = nullptr) {
  char name[ZX_CASE_LIBRARY_NAME_SIZE] = "x";
  int flags = -1;
  EXPECT_EQ(zx_aaaasq(s, index, name, &flags), 0);
  if (options) *options = flags;
  return name;
}

enum Mode { UP, LOW, PROP };

struct Cased {
  int rc;
  std::string text;
};

// A run by index (-1: no definition) with a record.
Cased run(zx_session_info_* s, Mode mode, int index, const std::string& in, zx_case_info* info = nullptr,
          int max_len = -1) {
  char out[ZX_CASE_TEXT_SIZE] = "untouched";
  std::string name;
  if (index >= 0) {
    char n[ZX_DEFN_NAME_SIZE] = {0};
    EXPECT_EQ(zx_case_defn_name_get_by_index_ex(s, index, n), 0);
    name = n;
  }
  const char* nm = index >= 0 ? name.c_str() : nullptr;
  int rc = mode == UP    ? zx_uppercase_with_info_nonsurfaced(s, nm, in.c_str(), out, max_len, info)
           : mode == LOW ? zx_lowercase_with_info_nonsurfaced(s, nm, in.c_str(), out, max_len, info)
                         : zx_propercase_with_info_nonsurfaced(s, nm, in.c_str(), out, max_len, info);
  // The by-index form agrees whenever no record is asked for.
  if (!info) {
    char again[ZX_CASE_TEXT_SIZE] = "untouched";
    int rc2 = mode == UP    ? zx_uppercase_by_index(s, index, in.c_str(), again, max_len)
              : mode == LOW ? zx_lowercase_by_index(s, index, in.c_str(), again, max_len)
                            : zx_propercase_by_index(s, index, in.c_str(), again, max_len);
    EXPECT_EQ(rc2, rc);
    EXPECT_STREQ(again, out);
  }
  return {rc, out};
}

// n copies of word, one blank apart.
std::string repeated(const std::string& word, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

TEST(CaseDefn, ReadingOneTable) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  EXPECT_EQ(kb.load_rc(), 500);
  int count = 0;
  ASSERT_EQ(zx_case_defn_count_get(s, &count), 0);
  ASSERT_EQ(count, FIXTURE_COUNT);
  struct Row {
    int index;
    int valid, target, skip;
    const char* scheme;
    int options;
    const char* regexlib;
  } rows[] = {
      {NAMES, 1, ZX_CASE_PROPER, 1, "known", 2, "roman.rgx"},
      {NAMES_UPPER, 1, ZX_CASE_UPPER, 0, "known", 2, "roman.rgx"},
      {PLAIN, 1, ZX_CASE_PROPER, 0, "", 0, ""},      // no "Case": proper case
      {PROPER_X, 1, ZX_CASE_PROPER, 0, "", 0, ""},   // "Propercase" begins with "Proper"
      {BAD_CASE, 0, ZX_CASE_NONE, 0, "", 0, ""},     // "upper" is no case type
      {YES_LOWER, 1, ZX_CASE_LOWER, 0, "", 0, ""},   // "yes" is not "Yes"
      {SHORT, 0, ZX_CASE_PROPER, 0, "", 0, ""},      // a standard one character short
      {HIDDEN, 1, ZX_CASE_UPPER, 0, "", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    int valid = -1, target = -1, skip = -1, options = -1;
    EXPECT_EQ(zx_aaaabh(s, r.index, &valid), 0);
    EXPECT_EQ(valid, r.valid);
    EXPECT_EQ(zx_case_defn_target_case_get(s, r.index, &target), 0);
    EXPECT_EQ(target, r.target);
    EXPECT_EQ(zx_case_defn_skip_regexlib_flag_get(s, r.index, &skip), 0);
    EXPECT_EQ(skip, r.skip);
    EXPECT_EQ(scheme_of(s, r.index, &options), r.scheme);
    EXPECT_EQ(options, r.options);
    EXPECT_EQ(regexlib_of(s, r.index), r.regexlib);
  }
  EXPECT_TRUE(error_listed(s, -313, "\"upper\" is not a case type (None, Upper, Lower, Proper) in the Case definition "
                                    "'BadCase'."));
  EXPECT_TRUE(error_listed(s, -313, "Entry 'OBRIEN' of scheme 'short' has a standard of another length than its key, "
                                    "so case definition 'Short' cannot use it."));
  char name[ZX_CASE_LIBRARY_NAME_SIZE];
  EXPECT_EQ(zx_aaaaxk(s, POST, name), 0);
  EXPECT_STREQ(name, "dashes.rgx");
  EXPECT_EQ(zx_aaaasm(s, POST, name), 0);
  EXPECT_STREQ(name, "tidy.rgx");
}

TEST(CaseDefnEdit, NewDefinitionsSettersAndTheFilePart) {
  CaseKb kb(true);
  zx_session_info_* s = kb.s();
  ASSERT_EQ(kb.load_rc(), 500) << kb.session().last_error_text();

  // A new definition has no target case, which no run accepts.
  int fresh = -1, target = -1;
  ASSERT_EQ(zx_aaaasv(s, "Fresh", &fresh), 0);
  ASSERT_EQ(zx_aaaask(s, fresh, 0), 0);
  ASSERT_EQ(zx_aaaasu(s, fresh, 1), 0);
  EXPECT_EQ(zx_case_defn_target_case_get(s, fresh, &target), 0);
  EXPECT_EQ(target, ZX_CASE_NONE);
  EXPECT_EQ(run(s, UP, fresh, "abc").rc, -313);
  EXPECT_EQ(zx_aaaaup(s, fresh, 4), -7000);
  ASSERT_EQ(zx_aaaaup(s, fresh, ZX_CASE_UPPER), 0);
  EXPECT_EQ(run(s, UP, fresh, "abc").text, "ABC");

  // Written without libraries: the kind part is "Case" and the skip flag.
  zx_xml_file* loc = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &loc), 0);
  ASSERT_EQ(zx_case_defn_write(s, loc, fresh), 0);
  ASSERT_EQ(loc->include_count, 1);
  EXPECT_STREQ(loc->includes[0].name, "Vevivevazi");
  zx_xml_file* written = loc->includes[0].file;
  std::vector<std::string> props;
  for (int i = 0; i < written->property_count; ++i) props.push_back(written->properties[i].name);
  const std::vector<std::string> common = {"Name", "Editable", "Surface", "Datatype"};
  std::vector<std::string> own;
  for (const std::string& p : props)
    if (std::find(common.begin(), common.end(), p) == common.end()) own.push_back(p);
  EXPECT_EQ(own, (std::vector<std::string>{"Case", "Skip Regexlib On Scheme Xform"}));
  char value[ZX_XML_VALUE_SIZE] = {0};
  EXPECT_EQ(zx_aaaaxh(s, written, "Case", value), 0);
  EXPECT_STREQ(value, "Upper");
  zx_aaaaxj(s, loc);

  // Setters load the new library first: a failure keeps the old one.
  EXPECT_EQ(zx_case_defn_known_patrn_rgx_name_set(s, NAMES, "nosuch"), -1132);
  EXPECT_EQ(regexlib_of(s, NAMES), "roman.rgx");
  EXPECT_EQ(zx_aaaasr(s, NAMES, "nosuch", 2), -1133);
  EXPECT_EQ(scheme_of(s, NAMES), "known");
  EXPECT_EQ(zx_case_defn_known_patrn_rgx_name_set(s, fresh, "roman.rgx"), 101);  // loaded already
  EXPECT_EQ(zx_aaaasr(s, fresh, "known", 2), 100);
  EXPECT_EQ(zx_case_defn_known_patrn_rgx_name_set(s, fresh, ""), 0);
  EXPECT_EQ(regexlib_of(s, fresh), "");
  EXPECT_EQ(zx_aaaasr(s, fresh, "short", 2), 0);  // the setter does not check lengths
  EXPECT_EQ(scheme_of(s, fresh), "short");

  // Round trip: the written definition reads back with its libraries.
  ASSERT_EQ(zx_case_defn_skip_regexlib_flag_set(s, NAMES, 0), 0);
  ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &loc), 0);
  ASSERT_EQ(zx_case_defn_write(s, loc, NAMES), 0);
  EXPECT_EQ(zx_case_defn_write(s, loc, BAD_CASE), -2110);
  ASSERT_EQ(zx_aaaaxi(s, loc->includes[0].file, "Name", "Names Back"), 0);
  EXPECT_EQ(zx_locale_import(s, loc), 0) << kb.session().last_error_text();
  zx_aaaaxj(s, loc);
  int back = -1, valid = 0, skip = -1, options = 0;
  ASSERT_EQ(zx_case_defn_index_get_by_name(s, "Names Back", &back), 0);
  EXPECT_EQ(zx_aaaabh(s, back, &valid), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(zx_case_defn_target_case_get(s, back, &target), 0);
  EXPECT_EQ(target, ZX_CASE_PROPER);
  EXPECT_EQ(zx_case_defn_skip_regexlib_flag_get(s, back, &skip), 0);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(scheme_of(s, back, &options), "known");
  EXPECT_EQ(options, 2);
  EXPECT_EQ(regexlib_of(s, back), "roman.rgx");
  EXPECT_EQ(run(s, PROP, back, "o'neil mcdonald iv").text, "O'Neil McDonald IV");

  // Surfaced lookups are refused in an edit session.
  int n = 0;
  EXPECT_EQ(zx_surfaced_case_defn_count_get(s, &n), -901);
}

TEST(CaseDefn, SurfacedNames) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  // Only the first and the third stay surfaced.
  for (int i = 0; i < FIXTURE_COUNT; ++i) ASSERT_EQ(zx_case_defn_surface_flag_set(s, i, i == NAMES || i == PLAIN), 0);
  int count = -1, flag = -1;
  EXPECT_EQ(zx_surfaced_case_defn_count_get(s, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_surfaced_case_defn_count_get_by_locale(s, L2, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_case_defn_surface_flag_get(s, NAMES_UPPER, &flag), 0);
  EXPECT_EQ(flag, 0);
  char name[ZX_DEFN_NAME_SIZE] = "x";
  EXPECT_EQ(zx_surfaced_case_defn_name_get(s, 1, name), 0);
  EXPECT_STREQ(name, "Plain");
  EXPECT_EQ(zx_surfaced_case_defn_name_get(s, 2, name), -2001);
  EXPECT_STREQ(name, "");
}

TEST(CaseEngine, OneTable) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  const char* const I_DOT = "\xC4\xB0";  // İ
  struct Case {
    int index;  // -1: no definition
    Mode mode;
    int32_t rules;  // locale code whose case rules apply
    std::string in, out;
  } cases[] = {
      {NAMES, PROP, L2, "o'neil mcdonald", "O'Neil McDonald"},
      {NAMES, PROP, L2, "MULLER", "Müller"},  // the whole standard, by character
      {NAMES, PROP, L2, "istanbul", std::string(I_DOT) + "stanbul"},
      {NAMES, PROP, L2, "louis xiv vi", "Louis Xiv Vi"},         // skip on: the scheme's spelling stays
      {NAMES, PROP, L2, "henry viii", "Henry VIII"},             // the regexlib's
      {NAMES_UPPER, UP, L2, "van der berg", "van der Berg"},     // the longest run wins
      {NAMES_UPPER, UP, L2, "de la cruz", "de la CRUZ"},
      {NAMES_UPPER, UP, L2, "de  la", "DE  LA"},                 // two blanks are another text
      {PLAIN, PROP, L2, " o'neil-SMITH\tJONES ", " O'neil-smith\tJones "},  // white space alone splits
      {PLAIN, PROP, L2, "\xC3\x89MILE ZOLA", "\xC3\x89mile Zola"},
      {PLAIN, PROP, 123000, "I\xC5\x9EIK \xC4\xB0NCE izmir", "I\xC5\x9F\xC4\xB1k \xC4\xB0nce \xC4\xB0zmir"},
      {PLAIN, PROP, 800440, "IRMAK", "Irmak"},
      {PLAIN, PROP, 800440, "ilham", "\xC4\xB0lham"},
      {PLAIN, PROP, 803220, "J\xC3\x8C", "Ji\xCC\x87\xCC\x80"},  // the dot comes back under an accent
      {PLAIN, PROP, L2, "J\xC3\x8C", "J\xC3\xAC"},
      {PLAIN, PROP, L2, "\xCE\x9F\xCE\xA3 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCF\x82 \xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82"},
      {POST, UP, L2, "  jones-smith ", "JONES - SMITH"},
      {-1, PROP, L2, "mary-ann  o'neil", "Mary-ann  O'neil"},
      {-1, UP, 123000, "istanbul", I_DOT + std::string("STANBUL")},
      {NAMES, PROP, L2, "", ""},
      // Runs of more words than a few buffers hold, and than one array.
      {NAMES, PROP, L2, "una dos tres cuatro cinco seis siete ocho nueve diez x",
       "una Dos tres Cuatro cinco Seis siete Ocho nueve Diez X"},
      {NAMES, PROP, L2, repeated("ab", 37), repeated("aB", 36) + " Ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.in);
    kb.rules_of(c.rules);
    Cased r = run(s, c.mode, c.index, c.in);
    EXPECT_EQ(r.rc, 0) << kb.session().last_error_text();
    EXPECT_EQ(r.text, c.out);
  }
}

TEST(CaseEngine, SkipFlagAndTheRecord) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  zx_case_info* info = nullptr;
  ASSERT_EQ(zx_case_info_init(&info), 0);
  char value[ZX_CASE_TEXT_SIZE], standard[ZX_CASE_TEXT_SIZE], regexed[ZX_CASE_TEXT_SIZE];
  auto entry = [&](int i) {
    EXPECT_EQ(zx_case_info_word_info_get(s, info, i, value, standard, regexed), 0);
    return std::string(value) + "|" + standard + "|" + regexed;
  };

  // Skip clear: the regexlib sees the scheme's spelling and replaces it.
  EXPECT_EQ(run(s, UP, NAMES_UPPER, "vi", info).text, "VI");
  EXPECT_EQ(entry(0), "vi|Vi|VI");
  // Skip set: it does not.
  EXPECT_EQ(run(s, PROP, NAMES, "vi", info).text, "Vi");
  EXPECT_EQ(entry(0), "vi|Vi|");

  // A three-word run with a two-word entry: two entries.
  EXPECT_EQ(run(s, UP, NAMES_UPPER, "de la cruz", info).text, "de la CRUZ");
  int count = -1, flag = -1;
  EXPECT_EQ(zx_case_info_word_count_get(info, &count), 0);
  EXPECT_EQ(count, 2);  // the earlier runs' entries are gone
  EXPECT_EQ(zx_ucase_info_word_count_get(info, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entry(0), "de la|de la|");
  EXPECT_EQ(entry(1), "cruz||");
  char text[ZX_CASE_TEXT_SIZE];
  EXPECT_EQ(zx_case_info_known_word_scheme_word_get(s, info, 1, text), 0);
  EXPECT_STREQ(text, "cruz");  // unchanged by the scheme: the chopped text
  EXPECT_EQ(zx_case_info_known_word_scheme_word_matched_get(s, info, 0, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_lcase_info_known_word_scheme_word_matched_get(s, info, 1, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(zx_case_info_known_word_scheme_matched_get(s, info, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_case_info_known_pattern_regex_matched_get(s, info, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(zx_case_info_concat_string_get(s, info, text), 0);
  EXPECT_STREQ(text, "de la CRUZ");
  std::strcpy(text, "x");
  EXPECT_EQ(zx_case_info_chop_word_get(s, info, 2, text), -2001);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_case_info_known_pattern_regex_word_get(s, info, 2, text), -2001);
  EXPECT_EQ(zx_case_info_known_word_scheme_word_matched_get(s, info, -1, &flag), -2001);

  // A run of ten words: one entry, the scheme's text split back over them.
  EXPECT_EQ(run(s, PROP, NAMES, "una  dos tres cuatro cinco seis siete ocho nueve diez", info).text,
            "Una  Dos Tres Cuatro Cinco Seis Siete Ocho Nueve Diez");  // two blanks: no key
  EXPECT_EQ(run(s, PROP, NAMES, "una dos tres cuatro cinco seis siete ocho nueve diez", info).text,
            "una Dos tres Cuatro cinco Seis siete Ocho nueve Diez");
  EXPECT_EQ(zx_case_info_word_count_get(info, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(entry(0), "una dos tres cuatro cinco seis siete ocho nueve diez|"
                      "una Dos tres Cuatro cinco Seis siete Ocho nueve Diez|");

  // Pre- and postprocessing.
  EXPECT_EQ(run(s, UP, POST, "  jones-smith ", info).text, "JONES - SMITH");
  int matched = -1;
  EXPECT_EQ(zx_case_info_preprocessed_info_get(s, info, text, &matched), 0);
  EXPECT_STREQ(text, "jones-smith");
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(zx_case_info_concat_string_get(s, info, text), 0);
  EXPECT_STREQ(text, "JONES-SMITH");
  EXPECT_EQ(zx_case_info_postprocessed_matched_get(s, info, &flag), 0);
  EXPECT_EQ(flag, 1);

  // An empty input leaves the record alone.
  EXPECT_EQ(run(s, UP, POST, "", info).rc, 0);
  EXPECT_EQ(zx_aaaatu(s, info, text), 0);
  EXPECT_STREQ(text, "jones-smith");
  EXPECT_EQ(zx_aaaatt(info), 0);

  // A null record reads as empty.
  count = 7;
  EXPECT_EQ(zx_case_info_word_count_get(nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_case_info_chop_word_get(s, nullptr, 0, text), 0);
  EXPECT_STREQ(text, "");
}

TEST(Casing, InterfaceTable) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  char out[ZX_CASE_TEXT_SIZE];

  std::strcpy(out, "x");
  EXPECT_EQ(zx_uppercase(nullptr, nullptr, "a", nullptr, 10), -7000);
  EXPECT_EQ(zx_uppercase(nullptr, nullptr, "a", out, 10), -101);
  EXPECT_STREQ(out, "x");  // untouched
  EXPECT_EQ(zx_lowercase(nullptr, nullptr, "a", out, 10), -101);
  EXPECT_STREQ(out, "");   // cleared
  EXPECT_EQ(zx_uppercase_nonsurfaced(nullptr, nullptr, nullptr, nullptr, 10), -101);
  EXPECT_EQ(zx_propercase_nonsurfaced(s, nullptr, "a", nullptr, 10), -7000);
  EXPECT_EQ(kb.session().last_error_text(), "'pr_str' is null.");
  EXPECT_EQ(zx_lowercase(s, nullptr, "a", out, 0), -7000);
  EXPECT_EQ(kb.session().last_error_text(), "'max_len' is 0.");

  // Maximum lengths: negative means the run's limit.
  const std::string long_in(1100, 'a');
  EXPECT_EQ(run(s, UP, -1, long_in, nullptr, -5).text, std::string(1028, 'A'));
  EXPECT_EQ(run(s, LOW, -1, long_in, nullptr, -5).text, std::string(1024, 'a'));
  EXPECT_EQ(run(s, PROP, -1, long_in, nullptr, -5).text, "A" + std::string(1023, 'a'));
  // A positive maximum counts the terminator: a buffer of that size is
  // never written past, by any of the three.
  for (int mode : {UP, LOW, PROP}) {
    for (int max_len : {1, 2, 3, 1024, 1028}) {
      char buf[1100];
      std::memset(buf, '#', sizeof buf);
      const int rc = mode == UP    ? zx_uppercase(s, nullptr, long_in.c_str(), buf, max_len)
                     : mode == LOW ? zx_lowercase(s, nullptr, long_in.c_str(), buf, max_len)
                                   : zx_propercase(s, nullptr, long_in.c_str(), buf, max_len);
      EXPECT_EQ(rc, 0) << mode << " " << max_len;
      EXPECT_EQ(buf[max_len], '#') << mode << " " << max_len;
      EXPECT_EQ(std::strlen(buf), std::min<size_t>(max_len - 1, mode == UP ? 1028 : 1024)) << mode << " " << max_len;
    }
  }
  EXPECT_EQ(run(s, UP, -1, "abcdef", nullptr, 3).text, "AB");
  zx_options_set(s, ZX_OPT_TRUNCATE_WARNING | 1);
  EXPECT_EQ(run(s, UP, -1, long_in, nullptr, 1028).rc, 9002);
  zx_options_set(s, ZX_OPT_TRUNCATE_ERROR | 1);
  EXPECT_EQ(run(s, UP, -1, long_in, nullptr, 1028).rc, -9002);
  zx_options_set(s, 1);

  // Definitions of another case, and not valid.
  EXPECT_EQ(run(s, PROP, NAMES_UPPER, "ab").rc, -313);
  EXPECT_EQ(kb.session().last_error_text(), "Case definition 'NamesUpper' does not give proper case.");
  EXPECT_EQ(run(s, PROP, NAMES_UPPER, "").rc, 0);  // an empty input comes first
  EXPECT_EQ(run(s, UP, NAMES, "ab").rc, -313);
  EXPECT_EQ(zx_lowercase(s, "Names", "ab", out, 10), -313);
  EXPECT_EQ(kb.session().last_error_text(), "Case definition 'Names' does not give lower case.");
  EXPECT_EQ(zx_lowercase(s, "BadCase", "ab", out, 10), -412);
  EXPECT_EQ(run(s, LOW, BAD_CASE, "ab").rc, -412);

  // Hidden definitions only through the _nonsurfaced forms.
  EXPECT_LT(zx_uppercase(s, "Hidden", "ab", out, 10), 0);
  EXPECT_EQ(zx_uppercase_nonsurfaced(s, "Hidden", "ab", out, 10), 0);
  EXPECT_STREQ(out, "AB");
  EXPECT_EQ(zx_uppercase(s, "", "ab", out, 10), 0);  // an empty name: no definition
  EXPECT_STREQ(out, "AB");
  EXPECT_EQ(zx_propercase(s, "Names", "o'neil", out, 10), 0);
  EXPECT_STREQ(out, "O'Neil");
  EXPECT_EQ(zx_aaaauf(s, "Nope", "ab", out, 10, nullptr), -2002);
}

// Without a definition, upper and lower case take the whole text at once;
// cased word by word after a white-space chop (as a run with a record does)
// they come out the same.
TEST(Casing, WholeTextEqualsWordByWord) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  std::string long_text;
  while (long_text.size() < 1000) long_text += "Stra\xC3\x9F" "e i\xCC\x87 \xCE\xA3\xCE\xB9\xCF\x83 Ab\t";
  long_text.resize(1024, 'z');
  struct Text {
    int32_t rules;
    std::string text;
  } texts[] = {
      {L2, "Mary-Ann  O'Neil, Jr.\t"},
      {L2, "\xC3\x85ngstr\xC3\xB6m \xC3\x89T\xC3\x89 stra\xC3\x9F" "e \xC3\xBF"},
      {123000, "istanbul I\xC5\x9EIK \xC4\xB0zmir"},
      {803220, "J\xC3\x8C \xC4\xAE\xC4\x96JO i\xCC\x87\xCC\x80"},
      {L2, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91\xCE\xA3 \xCF\x83\xCE\xB1\xCF\x82"},
      {L2, long_text},
  };
  zx_case_info* info = nullptr;
  ASSERT_EQ(zx_case_info_init(&info), 0);
  for (const Text& t : texts) {
    kb.rules_of(t.rules);
    for (Mode m : {UP, LOW}) {
      SCOPED_TRACE(t.text.substr(0, 40) + (m == UP ? " up" : " low"));
      Cased whole = run(s, m, -1, t.text);
      Cased words = run(s, m, -1, t.text, info);
      EXPECT_EQ(whole.rc, 0);
      EXPECT_EQ(words.rc, 0);
      EXPECT_EQ(whole.text, words.text);
    }
  }
  zx_case_info_free(info);
}

TEST(Casing, WarmRunTakesNothingFromTheHeap) {
  CaseKb kb;
  zx_session_info_* s = kb.s();
  const std::string inputs[] = {"o'neil mcdonald de la cruz iv", "MULLER van der berg", "\xC3\x89MILE ZOLA", "",
                                 "una dos tres cuatro cinco seis siete ocho nueve diez", repeated("ab", 37)};
  auto run_all = [&] {
    char out[ZX_CASE_TEXT_SIZE];
    for (const std::string& in : inputs) {
      ASSERT_EQ(zx_propercase_by_index(s, NAMES, in.c_str(), out, -1), 0);
      ASSERT_EQ(zx_propercase_by_index(s, -1, in.c_str(), out, -1), 0);
      ASSERT_EQ(zx_uppercase_by_index(s, NAMES_UPPER, in.c_str(), out, -1), 0);
      ASSERT_EQ(zx_lowercase(s, nullptr, in.c_str(), out, -1), 0);
    }
  };
  run_all();
  zxtest::AllocCounter counter;
  for (int i = 0; i < 5; ++i) run_all();
  EXPECT_EQ(counter.count(), 0);
}

TEST(DemoKnowledgeBase, ProperNames) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_zem_locale_load(s, 29840, ZX_LOAD_ALL), 0) << s.last_error_text();
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);  // UTF-8 at the interface
  struct Sample {
    const char* in;
    const char* with;     // by "Proper Name"
    const char* without;  // no definition
  } samples[] = {
      {"o'neil mcdonald", "O'Neil McDonald", "O'neil Mcdonald"},
      {"MARIA DE LA CRUZ", "Maria de la Cruz", "Maria De La Cruz"},
      {"henry viii", "Henry VIII", "Henry Viii"},
      // Words that only begin like a known word, and words beyond ASCII.
      {"vanessa mcdonaldson", "Vanessa Mcdonaldson", "Vanessa Mcdonaldson"},
      {"VAN DERBERG", "van Derberg", "Van Derberg"},
      {"zo\xc3\xab o'neil", "Zo\xc3\xab O'Neil", "Zo\xc3\xab O'neil"},
      {"\xc3\x98YSTEIN M\xc3\x9cLLER", "\xc3\x98ystein M\xc3\xbcller", "\xc3\x98ystein M\xc3\xbcller"},
  };
  for (const Sample& x : samples) {
    char out[ZX_CASE_TEXT_SIZE];
    EXPECT_EQ(zx_propercase(s, "Proper Name", x.in, out, -1), 0) << s.last_error_text();
    EXPECT_STREQ(out, x.with);
    EXPECT_EQ(zx_propercase(s, nullptr, x.in, out, -1), 0);
    EXPECT_STREQ(out, x.without);
  }
}

}  // namespace
