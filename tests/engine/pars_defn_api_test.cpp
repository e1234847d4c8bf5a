// The zx_parse_defn_* exports over a two-definition fixture: which edits
// make the next run bind afresh, the no-solution and excluded-category
// rules, categorization regexlibs and the root, the optimisation parameters
// with their compatibility forms, one smoke row per forwarded family, the
// edit-mode rules, and a datatype-shaped definition written and read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/defn/defn_common.h"
#include "engine/library/grammar/gram_reg.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_defn.h"
#include "xml_test_util.h"

namespace {

using namespace zx;
using xml_ptr = std::unique_ptr<zx_xml_file, xml_file_deleter>;
using call = std::function<int(zx_session_info_*)>;

constexpr int FULL = 0;  // "Full Parse": grammar, root, categories, no-solution data
constexpr int TWIN = 1;  // "Twin Parse": grammar and root only

// Adds to the settings fixture a second grammar and the two parse definitions that FULL and TWIN
// index. Tests edit it freely, since each builds its own.
class ParseApiKb : public zxtest::SettingsKb {
 public:
  ParseApiKb() {
    // A second grammar like the first, so that a grammar change has a target.
    zx_xml_file* g = nullptr;
    EXPECT_EQ(zx_xml_read(s(), (std::string(TARVEX_TEST_KB) + "/grammar/addr.gmr.xml").c_str(), ZX_XML_NAME_AS_IS, &g),
              0);
    // Stores the grammar just read under a second name in the fixture's folder, where the grammar
    // tests reach it as "addr2.gmr".
    EXPECT_EQ(zx_aaaaxd(s(), 0, (folder() + "/addr2.gmr").c_str(), ZX_XML_ENCIPHERED, g), 0);
    zx_aaaaxj(s(), g);
    zx_xml_file* raw = nullptr;
    EXPECT_EQ(zx_xml_read(s(), (std::string(TARVEX_TEST_KB) + "/defn/parse.loc.xml").c_str(), ZX_XML_NAME_AS_IS, &raw),
              0);
    // Owned from here on, so the file object goes away when the constructor ends; the tests work
    // on what defn_read_all made of it.
    xml_ptr loc(raw);
    EXPECT_EQ(defn_read_all(s(), zxtest::ENUSA, DK_PARSE, loc.get()), 0) << session().last_error_text();
  }
  // Sets the session's edit field directly. Some exports refuse while it is on and others while it
  // is off, so a test has to choose the mode before its calls.
  void edit(bool on) { s()->edit = on ? 1 : 0; }
  defn_record& parse(int32_t i) { return defn(DK_PARSE, i); }
  // The index must name a definition that still has its parse part, because the pointer is
  // dereferenced at once.
  parse_defn_part& part(int32_t i) { return *parse_defn_part_of(parse(i)); }
};

// Runs a getter that fills a caller's buffer and returns the text. One buffer size serves library,
// category and token names alike, so a getter passed here must not write more than
// ZX_PARSE_CAT_REGEXLIB_NAME_SIZE characters. The zeroed buffer makes a getter that writes nothing
// come out as an empty text.
std::string text_of(const std::function<int(char*)>& get) {
  char buf[ZX_PARSE_CAT_REGEXLIB_NAME_SIZE] = {0};
  EXPECT_GE(get(buf), 0);
  return buf;
}

// Starts from a value that no test expects, so a getter that reports success without writing its
// output fails the comparison.
int int_of(const std::function<int(int*)>& get) {
  int v = -12345;
  EXPECT_GE(get(&v), 0);
  return v;
}

// ---- the binding ----

// Every export that changes what a run binds clears the binding, so the next
// bind takes a fresh settings block, and a new composite when grammar, root
// or the effective optimisation parameters changed; the others leave it.
TEST(ParseDefnApi, StaleMatrix) {
  // `stale` says whether the edit clears parser_bound. `new_parser` counts only when `stale` is
  // true, because the loop leaves a row whose binding stays before it would bind again.
  struct row {
    const char* what;
    call set;
    bool stale;
    bool new_parser;
  };
  // A new composite is due only if a value in effect changes, so the rows use numbers unlike the
  // fixture's: levels go from 8 to 9 and the limit from 7000 to 10000, and switching the override
  // off falls back to the session's defaults.
  const std::vector<row> rows = {
      {"override off", [](zx_session_info_* s) { return zx_parse_defn_opt_params_override_set(s, FULL, 0); }, true, true},
      {"levels", [](zx_session_info_* s) { return zx_parse_defn_opt_params_scoring_levels_set(s, FULL, 9); }, true, true},
      {"limit", [](zx_session_info_* s) { return zx_parse_defn_opt_params_resource_limit_set(s, FULL, 10000); }, true,
       true},
      {"input length", [](zx_session_info_* s) { return zx_parse_defn_opt_params_input_length_set(s, FULL, 0); }, true,
       true},
      {"fuzzy", [](zx_session_info_* s) { return zx_parse_defn_fuzzy_vocab_lookup_params_set(s, FULL, 1, 60); }, true,
       false},
      {"grammar", [](zx_session_info_* s) { return zx_aaaajj(s, FULL, "addr2.gmr"); }, true, true},
      {"root", [](zx_session_info_* s) { return zx_aaaajp(s, FULL, 1); }, true, true},
      {"categorization replace", [](zx_session_info_* s) { return zx_aaaakc(s, FULL, 0, "names.rgx", "NUM", 50); },
       true, false},
      {"categorization append", [](zx_session_info_* s) { return zx_aaaakd(s, FULL, "names.rgx", 90, "WORD"); }, true,
       false},
      {"categorization delete", [](zx_session_info_* s) { return zx_aaaake(s, FULL, 0); }, true, false},
      {"categorization delete all", [](zx_session_info_* s) { return zx_aaaakf(s, FULL); }, true, false},
      {"chopper", [](zx_session_info_* s) { return zx_parse_defn_chopper_name_set(s, FULL, ""); }, true, false},
      {"preprocessing", [](zx_session_info_* s) { return zx_parse_defn_preprocessing_regexlib_add(s, FULL, "names.rgx"); },
       true, false},
      {"normalization", [](zx_session_info_* s) { return zx_aaaaox(s, FULL, "names.rgx"); }, true, false},
      {"vocabulary", [](zx_session_info_* s) { return zx_aaaajl(s, FULL, "small.vcb"); }, true, false},
      {"vocabularies deleted", [](zx_session_info_* s) { return zx_parse_defn_vocabulary_delete_all(s, FULL); }, true,
       false},
      {"uppercasing", [](zx_session_info_* s) { return zx_parse_defn_automatic_uppercasing_set(s, FULL, 0); }, true,
       false},
      {"default category", [](zx_session_info_* s) {
         int at = -1;
         return zx_aaaakj(s, FULL, &at);
       }, true, false},
      {"token category", [](zx_session_info_* s) { return zx_aaaajz(s, FULL, 1, "NUM"); }, false, false},
      {"token categories cleared", [](zx_session_info_* s) { return zx_aaaajy(s, FULL, 0); }, false, false},
      {"no-solution token", [](zx_session_info_* s) {
         int at = -1;
         return zx_aaaaxp(s, FULL, "Family", "WORD", 1, &at);
       }, false, false},
      {"no-solution removed", [](zx_session_info_* s) { return zx_aaaaxv(s, FULL, "Given"); }, false, false},
      {"unknown token", [](zx_session_info_* s) {
         int at = -1;
         return zx_aaaaxy(s, FULL, "Family", &at);
       }, false, false},
      {"excluded category", [](zx_session_info_* s) {
         int at = -1;
         return zx_aaaaxz(s, FULL, "STREET", &at);
       }, false, false},
      {"all no-solution data", [](zx_session_info_* s) { return zx_aaaaxr(s, FULL); }, false, false},
      {"valid flag", [](zx_session_info_* s) { return zx_aaaaoy(s, FULL, 1); }, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh fixture for each row, since an edit that clears the binding or deletes entries would
    // change the starting point of the next row.
    ParseApiKb kb;
    kb.edit(true);  // the library lists' _add and _delete_all need it
    parse_defn_part& p = kb.part(FULL);
    ASSERT_EQ(p.parser_bound, 1u);
    // Keeps the addresses of composite and settings block from before the edit; identity is what
    // tells a reused object from a rebuilt one.
    const parser_object* before = p.parser;
    const morph_analyzer_defn* block = p.settings.get();
    ASSERT_GE(r.set(kb.s()), 0) << kb.session().last_error_text();
    EXPECT_EQ(p.parser_bound, r.stale ? 0u : 1u);
    // The binding was left alone, so there is nothing to bind again or compare.
    if (!r.stale) continue;
    ASSERT_EQ(parse_defn_parser_bind(*kb.s(), kb.parse(FULL)), 0) << kb.session().last_error_text();
    EXPECT_NE(p.settings.get(), block);
    // The settings block points into the definition's own vocabulary storage instead of holding a
    // copy, and it carries its own count of categorization regexlibs. Once such a list changes,
    // the old block no longer matches the definition, which is why these edits must clear the
    // binding.
    EXPECT_EQ(p.settings->vocabs, kb.parse(FULL).vocabs.data());
    EXPECT_EQ(p.settings->cat_regexlib_count, static_cast<int32_t>(p.cat_regexlibs.size()));
    if (r.new_parser) {
      EXPECT_NE(p.parser, before);
    } else {
      EXPECT_EQ(p.parser, before);
    }
  }
}

// A grammar that cannot be loaded keeps the grammar and the binding.
TEST(ParseDefnApi, FailedGrammarChangeKeepsGrammarAndBinding) {
  ParseApiKb kb;
  const int32_t grammar = kb.part(FULL).grammar;
  EXPECT_LT(zx_aaaajj(kb.s(), FULL, "missing.gmr"), 0);
  // An empty name is refused here, whereas the chopper setter takes it as a request to clear the
  // name.
  EXPECT_EQ(zx_aaaajj(kb.s(), FULL, ""), -7000);
  EXPECT_EQ(kb.part(FULL).grammar, grammar);
  EXPECT_EQ(kb.part(FULL).parser_bound, 1u);
  EXPECT_EQ(text_of([&](char* b) { return zx_aaaaji(kb.s(), FULL, b); }), "addr.gmr");
  EXPECT_EQ(text_of([&](char* b) { return zx_aaaajo(kb.s(), FULL, b); }), "ADDR");
}

// ---- no-solution data and excluded categories ----

TEST(ParseDefnApi, NoSolutionStatuses) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  int at = 0;
  // Thirty-two distinct names, C0 to C31, as many as one entry takes.
  const std::vector<std::string> many = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 32; ++i) v.push_back("C" + std::to_string(i));
    return v;
  }();
  // The rows share one fixture and run in order. The last row fills Family's entry and the checks
  // after the table rely on it, so no earlier row may add categories to Family. The bad indices
  // sit just outside the data: entry 3 of three, and category 2 of Given's two.
  const struct {
    const char* what;
    call run;
    int status;
  } cases[] = {
      {"empty token", [&](zx_session_info_* s) { return zx_aaaaxs(s, FULL, "", &at); }, -1119},
      {"unknown token", [&](zx_session_info_* s) { return zx_aaaaxs(s, FULL, "Nick", &at); }, -1119},
      {"unknown token, category", [&](zx_session_info_* s) { return zx_aaaaxp(s, FULL, "Nick", "WORD", 0, &at); },
       -1119},
      {"empty category", [&](zx_session_info_* s) { return zx_aaaaxp(s, FULL, "Given", "", 0, &at); }, -7000},
      {"null out", [&](zx_session_info_* s) { return zx_aaaaxp(s, FULL, "Given", "WORD", 0, nullptr); }, -7000},
      {"unknown token, unknown", [&](zx_session_info_* s) { return zx_aaaaxy(s, FULL, "Nick", &at); }, -1119},
      {"bad entry", [&](zx_session_info_* s) {
         char name[ZX_DEFN_NAME_SIZE];
         int n = 0;
         return zx_aaaaxw(s, FULL, 3, name, &n);
       }, -1120},
      {"bad entry, category", [&](zx_session_info_* s) {
         char c[ZX_PARSE_CATEGORY_NAME_SIZE];
         int n = 0;
         return zx_aaaaxt(s, FULL, -1, 0, c, &n);
       }, -1120},
      {"bad category", [&](zx_session_info_* s) {
         char c[ZX_PARSE_CATEGORY_NAME_SIZE];
         int n = 0;
         return zx_aaaaxt(s, FULL, 0, 2, c, &n);
       }, -2001},
      {"bad category removed", [&](zx_session_info_* s) { return zx_aaaaxq(s, FULL, "Given", 2); }, -2001},
      {"no excluded category there", [&](zx_session_info_* s) {
         // One category is excluded in the fixture, so index 1 is the first past it. Reading there
         // gives -1120, while removing at the same index gives -2001.
         char c[ZX_PARSE_CATEGORY_NAME_SIZE];
         return zx_aaaayd(s, FULL, 1, c);
       }, -1120},
      {"excluded category removed past them", [&](zx_session_info_* s) { return zx_aaaayb(s, FULL, 1); }, -2001},
      {"33rd category", [&](zx_session_info_* s) {
         // Stops at the first status that is not 0. If the limit came too early, the loop itself
         // would return -1121 and this row would still pass; the count of 32 checked at the end of
         // the test rules that out.
         for (const std::string& c : many)
           if (int rc = zx_aaaaxp(s, FULL, "Family", c.c_str(), 0, &at)) return rc;
         return zx_aaaaxp(s, FULL, "Family", "ONE MORE", 0, &at);
       }, -1121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(s), c.status) << kb.session().last_error_text();
  }
  // A token refused by name: the text names the token and the definition.
  ASSERT_EQ(zx_aaaaxs(s, FULL, "Given", &at), 0);
  const struct {
    const char* what;
    call run;
    const char* text;
  } named[] = {
      {"add", [&](zx_session_info_* s) { return zx_aaaaxs(s, FULL, "Nick", &at); }, "'Nick' is not one of its tokens"},
      {"add empty", [&](zx_session_info_* s) { return zx_aaaaxs(s, FULL, "", &at); }, "no token name was given"},
      {"remove", [&](zx_session_info_* s) { return zx_aaaaxv(s, FULL, "Nick"); }, "'Nick' is not one of its tokens"},
      {"remove empty", [&](zx_session_info_* s) { return zx_aaaaxv(s, FULL, ""); }, "no token name was given"},
      {"unknown", [&](zx_session_info_* s) { return zx_aaaaxy(s, FULL, "Nick", &at); }, "'Nick' is not one of its tokens"},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(s), -1119);
    EXPECT_EQ(kb.session().last_error_code(), -1119);
    const std::string text = kb.session().last_error_text();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_NE(text.find("Parse definition '"), std::string::npos) << text;
  }
  // Given's entry is emptied, but Family still has categories, so the entries stay and Family
  // keeps index 2. In the next test Given is the only one with categories, and removing it drops
  // them all.
  ASSERT_EQ(zx_aaaaxv(s, FULL, "Given"), 0);
  // The 32 categories went in before the 33rd was refused.
  char name[ZX_DEFN_NAME_SIZE];
  int count = 0;
  ASSERT_EQ(zx_aaaaxw(s, FULL, 2, name, &count), 0);
  EXPECT_EQ(count, 32);
  // A refused call resets its output to -1. The last call that took &at was the refused one for
  // "Nick" in the table above.
  EXPECT_EQ(at, -1);
}

// Takes FULL from the fixture's no-solution data down to none, then uses TWIN, which starts
// without any, to show how a first category brings the entries into being.
TEST(ParseDefnApi, NoSolutionEntriesAndExcludedCategories) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  char name[ZX_DEFN_NAME_SIZE];
  char cat[ZX_PARSE_CATEGORY_NAME_SIZE];
  int n = 0, at = 0;
  // The fixture: Given has {WORD 2, STREET -5}; the unknown token is Middle.
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaxu(s, FULL, v); }), 3);
  // There is one entry for each token, in token order. Index 0 is Given with its two categories;
  // index 1 is Middle's place and has an empty name because it holds no categories.
  ASSERT_EQ(zx_aaaaxw(s, FULL, 0, name, &n), 0);
  EXPECT_STREQ(name, "Given");
  EXPECT_EQ(n, 2);
  ASSERT_EQ(zx_aaaaxw(s, FULL, 1, name, &n), 0);  // no key: empty
  EXPECT_STREQ(name, "");
  EXPECT_EQ(n, 0);
  ASSERT_EQ(zx_aaaaxt(s, FULL, 0, 1, cat, &n), 0);
  EXPECT_STREQ(cat, "STREET");
  EXPECT_EQ(n, -5);
  // The unknown token is kept apart from the entries: Middle is reported here with key 1 although
  // entry 1 above came back empty.
  ASSERT_EQ(zx_aaaaxx(s, FULL, name, &at), 0);
  EXPECT_STREQ(name, "Middle");
  EXPECT_EQ(at, 1);

  // Removing an entry without categories leaves the others and the unknown token.
  ASSERT_EQ(zx_aaaaxs(s, FULL, "family", &at), 0);
  // The lower-case name found the token, and the index handed back is Family's place among the
  // entries.
  EXPECT_EQ(at, 2);
  ASSERT_EQ(zx_aaaaxv(s, FULL, "Family"), 0);
  ASSERT_EQ(zx_aaaaxw(s, FULL, 0, name, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(parse_defn_unknown_token(kb.parse(FULL)), 1);
  // Removing the only entry with categories clears the unknown token too and
  // keeps the excluded categories.
  ASSERT_EQ(zx_aaaaxv(s, FULL, "Given"), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaxu(s, FULL, v); }), 0);
  // Having no unknown token shows as an empty name. The 0 beside it is not a key, though Given's
  // key is also 0, so a caller has to look at the name. parse_defn_unknown_token, used further
  // down, gives -1 instead.
  ASSERT_EQ(zx_aaaaxx(s, FULL, name, &at), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(at, 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaya(s, FULL, v); }), 1);
  // Without entries, removing succeeds and changes nothing; a category
  // makes the entries again, upper-cased as the reader would.
  EXPECT_EQ(zx_aaaaxv(s, FULL, "Nick"), 0);
  // TWIN has no entries yet, so this first category makes all three. `at` is the position of the
  // category within Middle's entry, 0, and not the index of the entry, which is 1 in the read
  // below.
  ASSERT_EQ(zx_aaaaxp(s, TWIN, "Middle", "word", 3, &at), 0);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaxu(s, TWIN, v); }), 3);
  ASSERT_EQ(zx_aaaaxt(s, TWIN, 1, 0, cat, &n), 0);
  EXPECT_STREQ(cat, "WORD");
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(parse_defn_nosol_present(kb.parse(TWIN)));
  // Taking out the last category makes the definition count as having no no-solution data again.
  ASSERT_EQ(zx_aaaaxq(s, TWIN, "Middle", 0), 0);
  EXPECT_FALSE(parse_defn_nosol_present(kb.parse(TWIN)));

  // Excluded categories: removing the last of three leaves the first two.
  for (const char* c : {"num", "street", "word"}) ASSERT_EQ(zx_aaaaxz(s, TWIN, c, &at), 0);
  // `at` holds the index of the latest addition: num went to 0, street to 1 and word to 2.
  EXPECT_EQ(at, 2);
  ASSERT_EQ(zx_aaaayb(s, TWIN, 2), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaya(s, TWIN, v); }), 2);
  ASSERT_EQ(zx_aaaayd(s, TWIN, 1, cat), 0);
  EXPECT_STREQ(cat, "STREET");
  EXPECT_EQ(zx_aaaaxz(s, TWIN, "", &at), -7000);
  ASSERT_EQ(zx_aaaayc(s, TWIN), 0);
  EXPECT_EQ(zx_aaaayd(s, TWIN, 0, cat), -1120);

  // Everything at once: entries, unknown token and excluded categories.
  ASSERT_EQ(zx_aaaaxy(s, TWIN, "Given", &at), 0);
  ASSERT_EQ(zx_aaaaxz(s, TWIN, "NUM", &at), 0);
  ASSERT_EQ(zx_aaaaxr(s, TWIN), 0);
  EXPECT_EQ(parse_defn_unknown_token(kb.parse(TWIN)), -1);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaya(s, TWIN, v); }), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_aaaaxu(s, TWIN, v); }), 0);
}

// ---- token categories, categorization regexlibs, the root ----

TEST(ParseDefnApi, TokenCategories) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  char name[ZX_DEFN_NAME_SIZE];
  char cat[ZX_PARSE_CATEGORY_NAME_SIZE];
  int n = 0;
  // Family starts with two categories at 0 and 1, so the one added next lands at index 2, and
  // index 3 is the first to be refused.
  ASSERT_EQ(zx_aaaaqe(s, FULL, 2, name, &n), 0);
  EXPECT_STREQ(name, "Family");
  EXPECT_EQ(n, 2);
  ASSERT_EQ(zx_aaaajz(s, FULL, 2, "word"), 0);
  ASSERT_EQ(zx_aaaajx(s, FULL, 2, 2, cat), 0);
  EXPECT_STREQ(cat, "WORD");  // compares with the grammar's upper-case names
  EXPECT_EQ(zx_aaaajx(s, FULL, 2, 3, cat), -2001);
  EXPECT_EQ(zx_aaaaqe(s, FULL, 3, name, &n), -2001);
  // Three are in place, and i from 3 to 31 adds 29 more, which makes 32. Repeating "NUM" is
  // accepted, so what the call after the loop meets is the limit and not a check for duplicates.
  for (int i = 3; i < 32; ++i) ASSERT_EQ(zx_aaaajz(s, FULL, 2, "NUM"), 0);
  EXPECT_EQ(zx_aaaajz(s, FULL, 2, "NUM"), -1121);
  // Clearing empties the list but leaves the token: its name can still be read, with a count of 0.
  ASSERT_EQ(zx_aaaajy(s, FULL, 2), 0);
  ASSERT_EQ(zx_aaaaqe(s, FULL, 2, name, &n), 0);
  EXPECT_EQ(n, 0);
}

TEST(ParseDefnApi, CategorizationRegexlibsAndRoot) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  char lib[ZX_PARSE_CAT_REGEXLIB_NAME_SIZE];
  char cat[ZX_PARSE_CATEGORY_NAME_SIZE];
  int like = 0, n = 0;
  // The two calls order their arguments differently: zx_aaaakd has the number before the category,
  // zx_aaaakc after it. Both 5 and 95 are refused, while 90 is taken below. A refusal must leave
  // the binding in place as well as the list.
  EXPECT_EQ(zx_aaaakd(s, FULL, "names.rgx", 5, "WORD"), -7000);
  EXPECT_EQ(zx_aaaakc(s, FULL, 0, "names.rgx", "WORD", 95), -7000);
  EXPECT_EQ(kb.part(FULL).parser_bound, 1u);
  ASSERT_EQ(zx_aaaakb(s, FULL, 0, lib, cat, &like), 0);  // the refused replace left the entry
  EXPECT_STREQ(lib, "names.rgx");
  EXPECT_STREQ(cat, "WORD");
  EXPECT_EQ(like, 70);
  ASSERT_EQ(zx_aaaakd(s, FULL, "names.rgx", 90, "NUM"), 0);
  ASSERT_EQ(zx_aaaaka(s, FULL, &n), 0);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(zx_aaaakb(s, FULL, 2, lib, cat, &like), 0);
  EXPECT_STREQ(cat, "NUM");
  EXPECT_EQ(like, 90);
  EXPECT_EQ(zx_aaaakb(s, FULL, 3, lib, cat, &like), -2001);
  // Deleting closes the gap: the STREET entry moves from index 1 to 0, and with two entries left
  // index 2 is past the end.
  ASSERT_EQ(zx_aaaake(s, FULL, 0), 0);
  ASSERT_EQ(zx_aaaakb(s, FULL, 0, lib, cat, &like), 0);
  EXPECT_STREQ(cat, "STREET");
  EXPECT_EQ(zx_aaaake(s, FULL, 2), -2001);

  // The root: past the grammar's four categories -2001; without a grammar
  // the slot lookup's status.
  EXPECT_EQ(zx_aaaajp(s, FULL, 4), -2001);
  ASSERT_EQ(zx_aaaajp(s, FULL, 3), 0);
  EXPECT_EQ(text_of([&](char* b) { return zx_aaaajo(s, FULL, b); }), "WORD");
  int32_t fresh = -1;
  // Makes a definition that has no grammar. Its grammar and root names then read as empty with a
  // success status, while setting a root fails.
  ASSERT_EQ(defn_add(s, DK_PARSE, "Bare", NAME_CONVERT, nullptr, &fresh), 0);
  EXPECT_EQ(text_of([&](char* b) { return zx_aaaajo(s, fresh, b); }), "");
  EXPECT_EQ(text_of([&](char* b) { return zx_aaaaji(s, fresh, b); }), "");
  grammar_slot* none = nullptr;
  // Compares with the lookup's own status for slot -1 instead of a fixed number, so the test
  // follows that function. The next line is still needed, because two equal successes would pass
  // this one.
  EXPECT_EQ(zx_aaaajp(s, fresh, 0), grammar_slot_get(s, -1, &none));
  EXPECT_LT(zx_aaaajp(s, fresh, 0), 0);
}

// ---- optimisation parameters ----

TEST(ParseDefnApi, OptimisationParametersAndTheirCompatibilityForms) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  int made = -1;
  ASSERT_EQ(zx_aaaakm(s, "Plain", 0, &made), 0) << kb.session().last_error_text();
  // The default moves to 7, which neither a new session nor a new record starts with, so a 7 read
  // from the definition can only have come through the session.
  ASSERT_EQ(zx_parse_opt_params_scoring_levels_default_set(s, 7), 0);
  // Override off: the session's defaults, as they change.
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_override_get(s, made, v); }), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_scoring_levels_get(s, made, v); }), 7);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_resource_limit_get(s, made, v); }), 2800);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_input_length_get(s, made, v); }), 0);
  // A setter switches the override on from those defaults.
  EXPECT_EQ(zx_parse_defn_opt_params_resource_limit_set(s, made, 3000), -7000);
  // A refused setter must not switch the override on, or the definition would stop following the
  // session's defaults.
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_override_get(s, made, v); }), 0);
  ASSERT_EQ(zx_parse_defn_opt_params_input_length_set(s, made, 2), 0);
  // Moves the default after the override came on. The levels stay at the 7 that the input length
  // setter copied, whereas a definition without the override would now give 5.
  ASSERT_EQ(zx_parse_opt_params_scoring_levels_default_set(s, 5), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_override_get(s, made, v); }), 1);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_scoring_levels_get(s, made, v); }), 7);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_input_length_get(s, made, v); }), 2);

  // The compatibility forms reach the definition by name.
  int flag = -1, levels = -1, limit = -1;
  // Full Parse has its own override in the fixture, so 8 and 7000 come back and not the session's
  // 5 and 2800.
  ASSERT_EQ(zx_parse_defn_optimization_params_get(s, "Full Parse", &flag, &levels, &limit), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(levels, 8);
  EXPECT_EQ(limit, 7000);
  ASSERT_EQ(zx_parse_defn_optimization_params_set(s, "Plain", 9, 10000), 0);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_scoring_levels_get(s, made, v); }), 9);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_opt_params_resource_limit_get(s, made, v); }), 10000);
  // Removing switches the override off, so the getter falls back to the session: 5 in place of 9,
  // and 2800 in place of 10000.
  ASSERT_EQ(zx_parse_defn_optimization_params_remove(s, "Plain"), 0);
  ASSERT_EQ(zx_parse_defn_optimization_params_get(s, "Plain", &flag, &levels, &limit), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(levels, 5);
  EXPECT_EQ(limit, 2800);
  EXPECT_EQ(zx_parse_defn_optimization_params_get(s, "Nowhere", &flag, &levels, &limit), -2002);

  unsigned on = 9;
  int threshold = -1;
  ASSERT_EQ(zx_parse_defn_fuzzy_vocab_lookup_params_get(s, FULL, &on, &threshold), 0);
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(threshold, 75);
  EXPECT_EQ(zx_parse_defn_fuzzy_vocab_lookup_params_set(s, FULL, 1, 101), -7000);
  ASSERT_EQ(zx_parse_defn_fuzzy_vocab_lookup_params_set(s, FULL, 0, 101), 0);  // off: the threshold is not used
  // The getter leaves the threshold alone while the lookup is off. The reset makes that visible,
  // since the variable still held 75 from the first read.
  threshold = -1;
  ASSERT_EQ(zx_parse_defn_fuzzy_vocab_lookup_params_get(s, FULL, &on, &threshold), 0);
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(threshold, -1);
}

// ---- the forwarded families, one row each ----

TEST(ParseDefnApi, ForwardedFamilies) {
  // Each row tries one family of exports on a fixture of its own. The rows run with edit mode off:
  // the count exports among them would refuse otherwise.
  const struct {
    const char* what;
    std::function<void(ParseApiKb&)> check;
  } rows[] = {
      {"names and indices", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         // Takes Twin Parse off the surfaced list. From here the lookups part:
         // zx_parse_defn_name_get_by_index and zx_parse_defn_index_get_by_name return errors for
         // it, while zx_aaaavj and zx_aaaaix still find it. The plain counts stay 2 and the
         // surfaced counts drop to 1.
         ASSERT_EQ(zx_aaaajr(s, TWIN, 0), 0);
         char name[ZX_DEFN_NAME_SIZE];
         EXPECT_EQ(zx_parse_defn_name_get_by_index(s, TWIN, name), -1108);
         ASSERT_EQ(zx_aaaavj(s, TWIN, name), 0);
         EXPECT_STREQ(name, "Twin Parse");
         int at = -1;
         EXPECT_LT(zx_parse_defn_index_get_by_name(s, "twin parse", &at), 0);
         ASSERT_EQ(zx_aaaaix(s, "twin parse", &at), 0);
         EXPECT_EQ(at, TWIN);
         EXPECT_EQ(int_of([&](int* v) { return zx_aaaajq(s, TWIN, v); }), 0);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_count_get(s, v); }), 2);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_count_get_by_locale(s, zxtest::ENUSA, v); }), 2);
         EXPECT_EQ(int_of([&](int* v) { return zx_surfaced_parse_defn_count_get(s, v); }), 1);
         EXPECT_EQ(int_of([&](int* v) { return zx_surfaced_parse_defn_count_get_by_locale(s, zxtest::ENUSA, v); }), 1);
         ASSERT_EQ(zx_surfaced_parse_defn_name_get(s, 0, name), 0);
         EXPECT_STREQ(name, "Full Parse");
         EXPECT_EQ(zx_surfaced_parse_defn_name_get(s, 1, name), -2001);
       }},
      {"tokens", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         // The caller supplies the storage: 32 name buffers and an array of pointers to them,
         // which the export fills by token index.
         char bufs[32][ZX_DEFN_NAME_SIZE];
         char* names[32];
         for (int i = 0; i < 32; ++i) names[i] = bufs[i];
         int n = 0;
         ASSERT_EQ(zx_parse_defn_token_names_get(s, "Twin Parse", names, &n), 0);
         EXPECT_EQ(n, 3);
         EXPECT_STREQ(names[2], "Family");
         EXPECT_EQ(text_of([&](char* b) { return zx_parse_defn_token_name_get_by_key(s, FULL, 1, b); }), "Middle");
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_token_key_get_by_name(s, FULL, "family", v); }), 2);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_token_count_get(s, FULL, v); }), 3);
       }},
      {"token editing", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         int at = -1;
         // Once Middle is taken out, position and key no longer agree. Added again, it stands last
         // at position 2 but has key 1, because the key follows the datatype's token and not the
         // place in the list.
         ASSERT_EQ(zx_aaaapv(s, TWIN, 1), 0);
         EXPECT_EQ(zx_aaaapu(s, TWIN, "Nick", &at), -320);  // not a datatype token: no token added
         EXPECT_EQ(at, -1);
         ASSERT_EQ(zx_aaaapu(s, TWIN, "Middle", &at), 0);
         EXPECT_EQ(at, 2);
         EXPECT_EQ(kb.parse(TWIN).tokens[2].key, 1);
         // Putting another name at position 0 changes the key with it, from Given's 0 to Family's
         // 2.
         ASSERT_EQ(zx_aaaapw(s, TWIN, 0, "Family"), 0);
         EXPECT_EQ(kb.parse(TWIN).tokens[0].key, 2);
       }},
      {"definition editing", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         int at = -1;
         // The copy goes behind the two loaded definitions, hence index 2.
         ASSERT_EQ(zx_aaaapd(s, "Full Parse", "Copy", &at), 0);
         EXPECT_EQ(at, 2);
         ASSERT_EQ(zx_aaaajd(s, at, "Renamed"), 0);
         EXPECT_EQ(kb.parse(2).name, "Renamed");
         EXPECT_EQ(int_of([&](int* v) { return zx_aaaapf(s, at, v); }), 1);
         // The record stays in its slot with kind 0 after the unload, so the test can still look
         // at index 2.
         ASSERT_EQ(zx_aaaapj(s, at), 0);
         EXPECT_EQ(kb.parse(2).kind, 0u);
         char name[ZX_PARSE_CATEGORY_NAME_SIZE];
         EXPECT_EQ(zx_aaaajo(s, at, name), -2001);  // an unloaded definition has no parse part
       }},
      {"blocks", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         zx_xml_file* block = nullptr;
         ASSERT_EQ(zx_aaaaxe(s, "Comments", "1.0", &block), 0);
         zx_xml_file* inner = nullptr;
         ASSERT_EQ(zx_aaaaxe(s, "Note", "1.0", &inner), 0);
         ASSERT_EQ(zx_aaaaxg(s, block, "Note", 1, inner), 0);
         // The getter below returns the very pointer set here, so the definition holds the
         // caller's block itself and not a copy. The test accordingly wraps neither block in an
         // xml_ptr.
         ASSERT_EQ(zx_parse_defn_comments_set(s, FULL, block), 0);
         zx_xml_file* got = nullptr;
         ASSERT_EQ(zx_parse_defn_comments_get(s, FULL, &got), 0);
         EXPECT_EQ(got, block);
         // A block that was not set reads as null with status 0, yet passing null to the setter is
         // refused.
         ASSERT_EQ(zx_parse_defn_layouts_get(s, FULL, &got), 0);
         EXPECT_EQ(got, nullptr);
         EXPECT_EQ(zx_parse_defn_layouts_set(s, FULL, nullptr), -7000);
       }},
      {"validity and datatype", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         ASSERT_EQ(zx_aaaaoy(s, FULL, 0), 0);
         EXPECT_EQ(int_of([&](int* v) { return zx_aaaaje(s, FULL, v); }), 0);
         ASSERT_EQ(zx_aaaawl(s, FULL, 5), 0);
         uint32_t word = 0;
         ASSERT_EQ(zx_aaaawk(s, FULL, &word), 0);
         EXPECT_EQ(word, 5u);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_datatype_index_get(s, FULL, v); }), 0);
         // Only a datatype the locale has is stored.
         EXPECT_EQ(zx_aaaaju(s, FULL, 7), -2001);
         EXPECT_EQ(kb.parse(FULL).datatype, 0);
         ASSERT_EQ(zx_aaaaju(s, FULL, 0), 0);
       }},
      {"chopper", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         EXPECT_EQ(text_of([&](char* b) { return zx_parse_defn_chopper_name_get(s, FULL, b); }), "basic.chp");
         ASSERT_EQ(zx_parse_defn_chopper_name_set(s, FULL, ""), 0);
         EXPECT_EQ(text_of([&](char* b) { return zx_parse_defn_chopper_name_get(s, FULL, b); }), "");
       }},
      {"preprocessing regexlibs", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         ASSERT_EQ(zx_aaaajh(s, FULL, "names.rgx"), 0);
         EXPECT_EQ(text_of([&](char* b) { return zx_aaaajg(s, FULL, b); }), "names.rgx");
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_preprocessing_regexlib_count_get(s, FULL, v); }), 1);
         EXPECT_EQ(text_of([&](char* b) { return zx_parse_defn_preprocessing_regexlib_name_get_by_index(s, FULL, 0, b); }),
                   "names.rgx");
         // An empty name at an index removes the entry, so the count falls to 0 instead of staying
         // 1 with a blank name.
         ASSERT_EQ(zx_parse_defn_preprocessing_regexlib_name_set_by_index(s, FULL, 0, ""), 0);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_preprocessing_regexlib_count_get(s, FULL, v); }), 0);
       }},
      {"normalization regexlibs", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         EXPECT_EQ(text_of([&](char* b) { return zx_aaaaow(s, FULL, b); }), "");
         // Uppercasing is switched off first because setting a normalization regexlib switches it
         // on again: the getter below reports 1.
         ASSERT_EQ(zx_parse_defn_automatic_uppercasing_set(s, FULL, 0), 0);
         ASSERT_EQ(zx_aaaaox(s, FULL, "names.rgx"), 0);
         EXPECT_EQ(text_of([&](char* b) { return zx_aaaaow(s, FULL, b); }), "names.rgx");
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_automatic_uppercasing_get(s, FULL, v); }), 1);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_normalization_regexlib_count_get(s, FULL, v); }), 1);
         EXPECT_EQ(
             text_of([&](char* b) { return zx_parse_defn_normalization_regexlib_name_get_by_index(s, FULL, 0, b); }),
             "names.rgx");
         // One entry is present, so index 1 is just past it; setting there is refused and not
         // taken as an append.
         EXPECT_EQ(zx_parse_defn_normalization_regexlib_name_set_by_index(s, FULL, 1, "names.rgx"), -2001);
       }},
      {"vocabularies", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         EXPECT_EQ(text_of([&](char* b) { return zx_aaaajk(s, FULL, b); }), "small.vcb");
         // An existing entry can be changed by index outside edit mode, although
         // zx_parse_defn_vocabulary_add is refused there. The trailing 1 comes back as `stop`.
         ASSERT_EQ(zx_parse_defn_vocabulary_info_set_by_index(s, FULL, 0, "small.vcb", 1), 0);
         char name[ZX_PARSE_LIBRARY_NAME_SIZE];
         int stop = 0;
         ASSERT_EQ(zx_parse_defn_vocabulary_info_get_by_index(s, FULL, 0, name, &stop), 0);
         EXPECT_STREQ(name, "small.vcb");
         EXPECT_EQ(stop, 1);
         EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_vocabulary_count_get(s, FULL, v); }), 1);
       }},
      {"default categories", [](ParseApiKb& kb) {
         zx_session_info_* s = kb.s();
         int at = -1;
         ASSERT_EQ(zx_aaaakj(s, FULL, &at), 0);
         // 95 is refused and 30 taken, as with the categorization regexlibs. The name is stored
         // upper-cased, so "word" reads back as "WORD".
         EXPECT_EQ(zx_aaaaki(s, FULL, at, "word", 95), -7000);
         ASSERT_EQ(zx_aaaaki(s, FULL, at, "word", 30), 0);
         char name[ZX_PARSE_CATEGORY_NAME_SIZE];
         int like = 0;
         ASSERT_EQ(zx_aaaakh(s, FULL, at, name, &like), 0);
         EXPECT_STREQ(name, "WORD");
         EXPECT_EQ(like, 30);
         EXPECT_EQ(int_of([&](int* v) { return zx_aaaakg(s, FULL, v); }), 1);
         ASSERT_EQ(zx_aaaakk(s, FULL, 0), 0);
         // Adds an entry again so that zx_aaaakl has something to delete, zx_aaaakk having just
         // removed the former one.
         ASSERT_EQ(zx_aaaakj(s, FULL, &at), 0);
         ASSERT_EQ(zx_aaaakl(s, FULL), 0);
         EXPECT_EQ(int_of([&](int* v) { return zx_aaaakg(s, FULL, v); }), 0);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ParseApiKb kb;
    r.check(kb);
  }
}

// ---- edit-mode rules ----

TEST(ParseDefnApi, EditModeRules) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  int n = 0;
  char name[ZX_DEFN_NAME_SIZE];
  zx_xml_file* loc = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Locale", "7.0", &loc), 0);
  xml_ptr owned(loc);
  // Each row names the mode it runs in. The three surfaced and count readers refuse with -901
  // while editing is on; the list edits and the writer refuse with -902 while it is off. The last
  // two rows fail on their arguments.
  const struct {
    const char* what;
    bool edit;
    call run;
    int status;
  } cases[] = {
      {"count", true, [&](zx_session_info_* s) { return zx_parse_defn_count_get(s, &n); }, -901},
      {"surfaced count", true, [&](zx_session_info_* s) { return zx_surfaced_parse_defn_count_get(s, &n); }, -901},
      {"surfaced name", true, [&](zx_session_info_* s) { return zx_surfaced_parse_defn_name_get(s, 0, name); }, -901},
      {"preprocessing add", false,
       [&](zx_session_info_* s) { return zx_parse_defn_preprocessing_regexlib_add(s, FULL, "names.rgx"); }, -902},
      {"preprocessing delete all", false,
       [&](zx_session_info_* s) { return zx_parse_defn_preprocessing_regexlib_delete_all(s, FULL); }, -902},
      {"normalization add", false,
       [&](zx_session_info_* s) { return zx_parse_defn_normalization_regexlib_add(s, FULL, "names.rgx"); }, -902},
      {"normalization delete all", false,
       [&](zx_session_info_* s) { return zx_parse_defn_normalization_regexlib_delete_all(s, FULL); }, -902},
      {"vocabulary add", false, [&](zx_session_info_* s) { return zx_parse_defn_vocabulary_add(s, FULL, "small.vcb", 0); },
       -902},
      {"vocabulary delete all", false, [&](zx_session_info_* s) { return zx_parse_defn_vocabulary_delete_all(s, FULL); },
       -902},
      {"write", false, [&](zx_session_info_* s) { return zx_parse_defn_write(s, loc, FULL); }, -902},
      {"null session", false, [&](zx_session_info_*) { return zx_aaaaxu(nullptr, FULL, &n); }, -101},
      {"null out", false, [&](zx_session_info_* s) { return zx_parse_defn_token_count_get(s, FULL, nullptr); }, -7000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each row, so that a row's result does not hang on the mode left by the one
    // before it.
    kb.edit(c.edit);
    EXPECT_EQ(c.run(s), c.status);
  }
  kb.edit(false);
  // Repeats the null output case so that the text checked next belongs to this call; it names the
  // missing parameter.
  EXPECT_EQ(zx_parse_defn_token_count_get(s, FULL, nullptr), -7000);
  EXPECT_EQ(kb.session().last_error_text(), "'count' is null.");
}

// ---- a definition shaped by its datatype, written and read back ----

TEST(ParseDefnApi, DatatypeShapedDefinitionWrittenAndReadBack) {
  ParseApiKb kb;
  zx_session_info_* s = kb.s();
  int made = -1;
  // The locale has no datatype 9, so the call fails without leaving a half-made definition behind:
  // the count stays 2, and the next call gets index 2.
  EXPECT_EQ(zx_aaaakm(s, "Made", 9, &made), -2001);
  EXPECT_EQ(int_of([&](int* v) { return zx_parse_defn_count_get(s, v); }), 2);  // nothing added
  ASSERT_EQ(zx_aaaakm(s, "Made", 0, &made), 0) << kb.session().last_error_text();
  EXPECT_EQ(made, 2);
  const defn_record& r = kb.parse(made);
  ASSERT_EQ(r.tokens.size(), 3u);
  // The tokens come from the datatype, in its order, and their keys equal their positions until
  // the list is edited.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.tokens[static_cast<size_t>(i)].name, (std::vector<std::string>{"Given", "Middle", "Family"}[i]));
    EXPECT_EQ(r.tokens[static_cast<size_t>(i)].key, i);
  }
  EXPECT_EQ(r.datatype, 0);
  EXPECT_EQ(r.editable, 1u);

  // zx_parse_defn_write refuses unless edit mode is on. The count check above had to come earlier,
  // because that export refuses while it is on.
  kb.edit(true);
  // The grammar has to come before the root: setting a root looks up the definition's grammar and
  // fails when there is none.
  ASSERT_EQ(zx_aaaajj(s, made, "addr.gmr"), 0);
  ASSERT_EQ(zx_aaaajp(s, made, 0), 0);
  ASSERT_EQ(zx_aaaajl(s, made, "small.vcb"), 0);
  ASSERT_EQ(zx_aaaajz(s, made, 0, "word"), 0);
  int at = -1;
  ASSERT_EQ(zx_aaaaxp(s, made, "Family", "num", 2, &at), 0);
  ASSERT_EQ(zx_aaaaxy(s, made, "Middle", &at), 0);
  ASSERT_EQ(zx_aaaaxz(s, made, "street", &at), 0);
  ASSERT_EQ(zx_aaaakd(s, made, "names.rgx", 30, "STREET"), 0);
  // This also switches the override on, so the definition carries parameters of its own into the
  // file.
  ASSERT_EQ(zx_parse_defn_opt_params_scoring_levels_set(s, made, 9), 0);
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(zx_aaaaxe(s, "Locale", "7.0", &raw), 0);
  xml_ptr first(raw);
  // The refused write must leave `first` as it was, because the same container takes the next
  // write and is compared at the end.
  EXPECT_EQ(zx_parse_defn_write(s, first.get(), made), -2110);  // not marked valid
  ASSERT_EQ(zx_aaaaoy(s, made, 1), 0);
  ASSERT_EQ(zx_parse_defn_write(s, first.get(), made), 0) << kb.session().last_error_text();

  // A second fixture stands in for a new session. It brings its own two definitions, so the one
  // read from `first` lands at index 2.
  ParseApiKb other;
  ASSERT_EQ(defn_read_all(other.s(), zxtest::ENUSA, DK_PARSE, first.get()), 0) << other.session().last_error_text();
  const int32_t back = 2;
  EXPECT_EQ(other.parse(back).name, "Made");
  other.edit(true);
  ASSERT_EQ(zx_aaaaxe(other.s(), "Locale", "7.0", &raw), 0);
  xml_ptr second(raw);
  // Nothing marks the definition valid in this session; the write goes through because a
  // definition read from a file already counts as valid.
  ASSERT_EQ(zx_parse_defn_write(other.s(), second.get(), back), 0);
  // Compares the two files and not the records, so anything the writer puts out and the reader
  // loses shows up as a difference.
  xmltest::expect_equal(*first, *second);
}

}  // namespace
