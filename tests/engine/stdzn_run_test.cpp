// The standardization run's pieces: the work area and the joining of token
// values behind their separators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "defn_settings_fixture.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_common.h"
#include "engine/defn/defn_locale.h"
#include "engine/defn/locl_load.h"
#include "engine/store/xml.h"
#include "engine/defn/defn_token.h"
#include "engine/run/stdzn/stdzn_defn.h"
#include "engine/run/stdzn/stdzn_run.h"
#include "support/alloc_count.h"

namespace {

using namespace zx;
using zxtest::SettingsKb;

// One token's value together with the settings that decide what goes in front of it.
struct JoinTok {
  std::string value;
  int use_separator;
  std::string separator;
};

struct JoinCase {
  const char* what;
  std::vector<JoinTok> tokens;
  std::string expected;
};

// Builds a definition whose token j carries the settings of toks[j], fills entry j with its value
// and joins them directly, with no parse involved. The table's count goes into the name, so
// repeated calls on one knowledge base do not collide. There may be no more than ZX_TOKENS_MAX
// tokens.
std::string joined(SettingsKb& kb, const std::vector<JoinTok>& toks) {
  zx_session_info_* s = kb.s();
  const int32_t d = kb.add_defn(DK_STDZN, "J" + std::to_string(locale_defs_of(kb.locale()).tables[DK_STDZN].count()));
  std::vector<zx_token_> entries(ZX_TOKENS_MAX);
  for (size_t j = 0; j < toks.size(); ++j) {
    int32_t t = -1;
    EXPECT_EQ(defn_token_add(s, DK_STDZN, d, &t), 0);
    stdzn_token_part* tp = stdzn_token_part_of(kb.defn(DK_STDZN, d).tokens[j]);
    tp->use_separator = toks[j].use_separator;
    // Goes through the engine's own store function, so a separator is held the way the setters
    // would leave it.
    stdzn_separator_store(*tp, toks[j].separator.c_str());
    // Key and position are the same number here, so entry j belongs to token j.
    entries[j].key = static_cast<int32_t>(j);
    std::strncpy(entries[j].value, toks[j].value.c_str(), ZX_TOKEN_VALUE_SIZE - 1);
    // strncpy writes no terminator when the text fills the space it is given.
    entries[j].value[ZX_TOKEN_VALUE_SIZE - 1] = '\0';
  }
  char out[STDZN_TEXT_ROOM];
  stdzn_tokens_join(entries.data(), static_cast<int32_t>(toks.size()), kb.defn(DK_STDZN, d), out);
  return out;
}

// Walks the text one character at a time by lead byte and checks that each has its continuation
// bytes. An empty string passes.
bool valid_utf8(const std::string& t) {
  for (size_t i = 0; i < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0xA9 matches no pattern and gives 0, which fails below.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Also catches a character whose last bytes were cut off at the end of the text.
    if (n == 0 || i + n > t.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(StdznJoin, SeparatorsEmptyValuesAndTheLimit) {
  // Leaves four bytes to the limit of 1024. A separator of four blanks would reach it, so the
  // output ends before the separator and "B" is dropped. With one blank the text stands at 1021
  // and three bytes of the value still fit, hence "BCD". A value may thus fill the last byte while
  // a separator may not.
  const std::string long1020(1020, 'a');
  // The separator belongs to the token behind it: in "A, B" the ", " comes from B, and the "+" of
  // the empty token is not written.
  const std::vector<JoinCase> cases = {
      {"two tokens behind a blank", {{"JOHN", 1, " "}, {"SMITH", 1, " "}}, "JOHN SMITH"},
      {"the first value never gets a separator", {{"", 1, "-"}, {"A", 1, "-"}, {"B", 1, "-"}}, "A-B"},
      {"an empty value adds no separator", {{"A", 1, " "}, {"", 1, "+"}, {"B", 1, ", "}}, "A, B"},
      {"use-separator off glues", {{"SMITH", 1, " "}, {"JR", 0, " "}}, "SMITHJR"},
      {"an empty separator is a blank", {{"A", 1, ""}, {"B", 1, ""}}, "A B"},
      {"a separator reaching 1024 ends the output", {{long1020, 1, " "}, {"B", 1, "    "}}, long1020},
      {"a value is cut at 1024", {{long1020, 1, " "}, {"BCDEFG", 1, " "}}, long1020 + " BCD"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsKb kb;
    EXPECT_EQ(joined(kb, c.tokens), c.expected);
  }
}

TEST(StdznJoin, MultiByteTextCutAtTheLimitStaysValid) {
  SettingsKb kb;
  // 1021 bytes, then a value of two-byte characters: only one fits whole.
  const std::string head(1021, 'a');
  std::string tail;
  for (int i = 0; i < 4; ++i) tail += "\xc3\xa9";
  const std::string out = joined(kb, {{head, 1, " "}, {tail, 1, " "}});
  EXPECT_TRUE(valid_utf8(out));
  EXPECT_EQ(out, head + " " + "\xc3\xa9");
  EXPECT_LE(out.size(), STDZN_TEXT_MAX);
}

TEST(StdznWorkspace, BuffersMadeOnFirstUseWithEmptyEntries) {
  SettingsKb kb;
  auto* ws = static_cast<stdzn_workspace*>(zx::session_part_use(*kb.s(), SP_STDZN_WS));
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->buffers, nullptr);  // an idle session keeps only the head
  stdzn_buffers* b = stdzn_buffers_get(*kb.s());
  ASSERT_NE(b, nullptr);
  // A second call hands back the same block, so callers may fetch it again without losing what it
  // holds.
  EXPECT_EQ(stdzn_buffers_get(*kb.s()), b);
  for (size_t i = 0; i < ZX_TOKENS_MAX; ++i) {
    // Keys count from 0, so a zeroed entry would look like the first token; -1 marks it as unused.
    EXPECT_EQ(b->tokens[i].key, -1);
    EXPECT_EQ(b->parse_tokens[i].value[0], '\0');
  }
}

}  // namespace

namespace {

// Stored cases and case definitions of the tokens; the input back cased or as it was.
struct WholeCase {
  const char* what;
  std::vector<std::pair<uint32_t, int32_t>> tokens;  // stored case, case definition
  std::string expected;
};

TEST(StdznWholeInput, CasedOnlyWhenEveryTokenStoresTheSameCase) {
  // The tokens must agree before the input is cased: upper and lower together give a plain copy,
  // as does an empty token list. In the last row the single token agrees with itself, but 5 is no
  // case in the table, so the output is empty and not a copy.
  const std::vector<WholeCase> cases = {
      {"no tokens copy", {}, "mr John smith"},
      {"all stored none copy", {{0, -1}, {0, -1}}, "mr John smith"},
      {"all upper", {{1, -1}, {1, -1}}, "MR JOHN SMITH"},
      {"all lower", {{2, -1}, {2, -1}}, "mr john smith"},
      {"differing cases copy", {{1, -1}, {2, -1}}, "mr John smith"},
      {"a case outside the table leaves nothing", {{5, -1}}, ""},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.what);
    zxtest::SettingsKb kb;
    const int32_t d = kb.add_defn(zx::DK_STDZN, "W");
    for (size_t j = 0; j < c.tokens.size(); ++j) {
      int32_t t = -1;
      ASSERT_EQ(zx::defn_token_add(kb.s(), zx::DK_STDZN, d, &t), 0);
      zx::stdzn_token_part* tp = zx::stdzn_token_part_of(kb.defn(zx::DK_STDZN, d).tokens[j]);
      // Set directly, because the setter refuses a case such as 5. The own_case flag is not
      // touched: the stored case is what this function goes by.
      tp->case_type = c.tokens[j].first;
      tp->case_defn = c.tokens[j].second;
    }
    // Starts out non-empty, so the row that expects "" proves the buffer was written.
    char out[zx::STDZN_TEXT_ROOM] = "x";
    EXPECT_GE(zx::stdzn_whole_input_case(*kb.s(), "mr John smith", out, &kb.defn(zx::DK_STDZN, d)), 0)
        << kb.session().last_error_text();
    EXPECT_EQ(std::string(out), c.expected);
  }
  zxtest::SettingsKb kb;
  char out[zx::STDZN_TEXT_ROOM];
  // A missing definition is an argument error, unlike a definition without tokens, which copies
  // the input.
  EXPECT_EQ(zx::stdzn_whole_input_case(*kb.s(), "a", out, nullptr), E_ARG);
}

}  // namespace

// ---- runs on the demonstration knowledge base ----

namespace {

using zxtest::Session;

constexpr int ENUSA = ZX_LOCALE_ENUSA;

// Owns one run record for the length of a scope. Copying is disabled because two owners would free
// the same record twice.
struct StandInfo {
  zx_stand_info_* info = nullptr;
  // If creation fails, info may stay null, and run() then takes its path without a record.
  StandInfo() { EXPECT_EQ(zx_aaaanm(&info), 0); }
  ~StandInfo() { zx_aaaann(info); }
  StandInfo(const StandInfo&) = delete;
  StandInfo& operator=(const StandInfo&) = delete;
};

struct Result {
  int rc = 0;
  std::string standard;
};

// The defaults let a row give just a name: one blank in front, and the definition's case.
struct TokenSpec {
  const char* name;
  int use_separator = 1;
  const char* separator = " ";
  // 0 cannot stand for "not set", since it is the case none and a valid choice for a token.
  int own_case = -1;  // -1: none of its own
};

// gtest builds a new fixture object for each test, so each one works in its own session.
class StdznRun : public ::testing::Test {
 protected:
  Session s{TARVEX_DEMO_KB};
  int name_parse = -1;

  void SetUp() override {
    // The locale has to be loaded before the parse definition can be looked up by name. A positive
    // status is accepted as success.
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    ASSERT_EQ(zx_parse_defn_index_get_by_name(s, "Name", &name_parse), 0);
  }

  // A valid definition over the datatype Name, on the parse definition
  // "Name" unless parse is -1, with the output case given.
  int define(const char* name, unsigned output_case, const std::vector<TokenSpec>& tokens, bool parse = true) {
    int d = -1, datatype = -1;
    EXPECT_EQ(zx_aaaanh(s, name, &d), 0) << s.last_error_text();
    EXPECT_EQ(zx_datatype_index_get_by_name(s, "Name", &datatype), 0);
    EXPECT_EQ(zx_aaaamr(s, d, datatype), 0);
    if (parse) {
      EXPECT_EQ(zx_aaaamt(s, d, name_parse), 0);
    }
    EXPECT_EQ(zx_aaaasp(s, d, output_case), 0);
    for (const TokenSpec& spec : tokens) {
      int t = -1;
      EXPECT_EQ(zx_aaaanf(s, d, &t), 0);
      EXPECT_EQ(zx_aaaamw(s, d, t, spec.name), 0) << s.last_error_text();
      EXPECT_EQ(zx_aaaaym(s, d, t, spec.use_separator), 0);
      EXPECT_EQ(zx_aaaavo(s, d, t, spec.separator), 0);
      // Skipped for -1, so the token keeps following the definition's output case. Calling the
      // setter with 0 instead would give it an own case of none.
      if (spec.own_case >= 0) {
        EXPECT_EQ(zx_stdzn_defn_token_case_set(s, d, t, static_cast<unsigned>(spec.own_case)), 0);
      }
    }
    // Comes last, when the definition is complete: both kinds of run answer E_STDZN_DEFN_INVALID
    // while the flag is off.
    EXPECT_EQ(zx_aaaamn(s, d, 1), 0);
    return d;
  }

  // The presence of a record chooses the export, so one helper serves both kinds of run.
  Result run(int d, const std::string& input, zx_stand_info_* info = nullptr) {
    Result r;
    // A known text, so that a run which leaves the buffer alone shows up as "stale" in the result.
    char out[ZX_TOKEN_VALUE_SIZE] = "stale";
    r.rc = info ? zx_aaaanp(s, d, input.c_str(), out, info) : zx_standardize_by_index(s, d, input.c_str(), out);
    r.standard = out;
    return r;
  }

  // Standardizes values that are already split, as pairs of token key and text, so no parse takes
  // place. An empty list is passed on as count 0.
  Result parsed(int d, const std::vector<std::pair<int, std::string>>& values, zx_stand_info_* info = nullptr) {
    std::vector<zx_token_> tokens(values.size());
    for (size_t j = 0; j < values.size(); ++j) {
      tokens[j].key = values[j].first;
      std::strncpy(tokens[j].value, values[j].second.c_str(), sizeof tokens[j].value - 1);
      tokens[j].value[sizeof tokens[j].value - 1] = '\0';
    }
    // The parsed exports take the definition by name while the tests hold its index, so the name
    // is looked up first.
    char name[ZX_DEFN_NAME_SIZE] = {0};
    EXPECT_EQ(zx_stdzn_defn_name_get_by_index(s, d, name), 0);
    Result r;
    char out[ZX_TOKEN_VALUE_SIZE] = "stale";
    const int count = static_cast<int>(tokens.size());
    r.rc = info ? zx_aaaaqr(s, name, tokens.data(), count, out, info)
                : zx_standardize_parsed(s, name, tokens.data(), count, out);
    r.standard = out;
    return r;
  }
};

// Token keys of the demonstration "Name" tokens. The last test of the fixture confirms 1 for
// "Given Name" and finds "Family Name" at index 3.
constexpr int KEY_PREFIX = 0, KEY_GIVEN = 1, KEY_FAMILY = 3;

// Status 251 tells the caller that the standard form equals the input; the first row differs from
// it in case and blanks and so gives 0. In the third row the prefix is empty, so "John" becomes
// the first value written and its "+" is dropped. In the last row the given name's own 2 wins over
// the definition's 1.
TEST_F(StdznRun, ParsedTokensJoinedBehindTheirSeparators) {
  struct row {
    const char* what;
    std::vector<TokenSpec> tokens;
    const char* input;
    int rc;
    const char* standard;
  } rows[] = {
      {"upper-cased and joined by one blank", {{"Given Name"}, {"Family Name"}}, "john   SMITH", 0, "JOHN SMITH"},
      {"251 when the standard form is the input", {{"Given Name"}, {"Family Name"}}, "JOHN SMITH", 251, "JOHN SMITH"},
      {"an empty token adds no separator", {{"Name Prefix", 1, "-"}, {"Given Name", 1, "+"}, {"Family Name"}},
       "john smith", 0, "JOHN SMITH"},
      {"use-separator off glues", {{"Given Name"}, {"Family Name", 0}}, "john smith", 0, "JOHNSMITH"},
      {"a token's own case", {{"Given Name", 1, " ", 2}, {"Family Name"}}, "John Smith", 0, "john SMITH"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one session, so each definition needs a name of its own: T0, T1 and so on.
    const int d = define(("T" + std::to_string(n++)).c_str(), 1, r.tokens);
    const Result got = run(d, r.input);
    EXPECT_EQ(got.rc, r.rc) << s.last_error_text();
    EXPECT_EQ(got.standard, r.standard);
  }
}

TEST_F(StdznRun, OutputCaseNoneLeavesTokensAsTheyAre) {
  // Automatic upper-casing is on, but a token whose case is none keeps its own.
  const int d = define("None", 0, {{"Given Name"}, {"Family Name"}});
  const Result got = run(d, "john Smith");
  // The joined tokens equal the input byte for byte, hence 251 and not 0.
  EXPECT_EQ(got.rc, 251);
  EXPECT_EQ(got.standard, "john Smith");
}

TEST_F(StdznRun, DefinitionCaseDefinitionServesEveryTokenWithoutItsOwn) {
  const int d = define("Proper", 3, {{"Given Name"}, {"Family Name"}});
  // Proper casing without a case definition capitalizes just the first letter, which gives
  // "Mcdonald".
  EXPECT_EQ(run(d, "john mcdonald").standard, "John Mcdonald");
  int proper_name = -1;
  ASSERT_EQ(zx_case_defn_index_get_by_name(s, "Proper Name", &proper_name), 0);
  // Changes a definition that has already run; the next run has to pick up the new setting.
  ASSERT_EQ(zx_aaaast(s, d, proper_name), 0);
  EXPECT_EQ(run(d, "john mcdonald").standard, "John McDonald");
}

TEST_F(StdznRun, UnparsedInputComesBackWholeWithTheParseStatus) {
  // "SMITH JONES" (two family names) has no parse (201): the whole input, cased only when
  // every token stores the same case.  Unchanged, it answers 251 without a record and the
  // parse's 201 with one; changed, 201.
  const int plain = define("Plain", 1, {{"Given Name"}, {"Family Name"}});
  // The definition says upper and both tokens store lower. The lower-cased result below shows that
  // the tokens' stored case decides for unparsed input.
  const int lower = define("Lower", 1, {{"Given Name", 1, " ", 2}, {"Family Name", 1, " ", 2}});
  // Stored cases 2 and 1 differ, so the input is copied as it is.
  const int mixed = define("Mixed", 1, {{"Given Name", 1, " ", 2}, {"Family Name", 1, " ", 1}});
  StandInfo rec;
  EXPECT_EQ(run(plain, "SMITH JONES").rc, 251);
  EXPECT_EQ(run(lower, "SMITH JONES").rc, 201);
  const Result with_record = run(plain, "SMITH JONES", rec.info);
  EXPECT_EQ(with_record.rc, 201);
  EXPECT_EQ(with_record.standard, "SMITH JONES");
  EXPECT_EQ(run(lower, "SMITH JONES").standard, "smith jones");
  EXPECT_EQ(run(mixed, "SMITH JONES").standard, "SMITH JONES");
}

TEST_F(StdznRun, ParsedInputChecks) {
  const int d = define("P", 1, {{"Given Name"}, {"Family Name"}});
  // Refused until zx_aaaavc turns parsed input on for the definition, which the next line does.
  EXPECT_EQ(parsed(d, {{KEY_GIVEN, "john"}, {KEY_FAMILY, "smith"}}).rc, E_PARSED_INPUT);
  ASSERT_EQ(zx_aaaavc(s, d, 1), 0);
  Result ok = parsed(d, {{KEY_GIVEN, "JOHN"}, {KEY_FAMILY, "SMITH"}});
  EXPECT_EQ(ok.rc, 0);  // never 251 for parsed input
  EXPECT_EQ(ok.standard, "JOHN SMITH");
  // 33 entries are over the limit and are refused as a bad argument.
  EXPECT_EQ(parsed(d, std::vector<std::pair<int, std::string>>(33, {KEY_PREFIX, "x"})).rc, E_ARG);
  // Clears the valid flag again. It stops a run from raw text just as it stops one from parsed
  // tokens.
  ASSERT_EQ(zx_aaaamn(s, d, 0), 0);
  EXPECT_EQ(parsed(d, {{KEY_GIVEN, "john"}}).rc, E_STDZN_DEFN_INVALID);
  EXPECT_EQ(run(d, "john smith").rc, E_STDZN_DEFN_INVALID);
}

// The same missing definition gives different codes: E_STDZN_DEFN_NAME from the exports that take
// a name and no record, and E_STDZN_DEFN from the one with a record and from the lookup by index.
TEST_F(StdznRun, DefinitionNotFound) {
  char out[ZX_TOKEN_VALUE_SIZE] = "stale";
  StandInfo rec;
  EXPECT_EQ(zx_standardize(s, "Nothing", "a", out), E_STDZN_DEFN_NAME);
  // The buffer is cleared even though the run failed, so a caller does not see old text.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(zx_aaaano(s, "Nothing", "a", out, rec.info), E_STDZN_DEFN);
  EXPECT_EQ(zx_standardize_by_index(s, 999, "a", out), E_STDZN_DEFN);
  zx_token_ t{};
  EXPECT_EQ(zx_standardize_parsed(s, "Nothing", &t, 1, out), E_STDZN_DEFN_NAME);
  EXPECT_EQ(zx_standardize(s, "Name", nullptr, out), E_ARG);
  EXPECT_EQ(zx_standardize(nullptr, "Name", "a", out), E_NO_SESSION);
}

TEST_F(StdznRun, LongParsedValuesStopAtTheLimitOnACharacterBoundary) {
  // Output case 0 keeps casing out of the comparison. The four blanks bring 1020 bytes to exactly
  // 1024.
  const int d = define("Long", 0, {{"Given Name"}, {"Family Name", 1, "    "}});
  ASSERT_EQ(zx_aaaavc(s, d, 1), 0);
  const std::string a1020(1020, 'a');
  EXPECT_EQ(parsed(d, {{KEY_GIVEN, a1020}, {KEY_FAMILY, "B"}}).standard, a1020);  // the separator would reach 1024
  // Set after the first half, which needs no multi-byte text, and before the second, whose values
  // contain two-byte characters.
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);  // UTF-8
  std::string tail;
  for (int i = 0; i < 4; ++i) tail += "\xc3\xa9";
  const int u = define("Utf", 0, {{"Given Name"}, {"Family Name"}});
  ASSERT_EQ(zx_aaaavc(s, u, 1), 0);
  const std::string head(1021, 'a');
  // 1021 bytes and the blank leave room for two more, so one of the four characters is kept.
  EXPECT_EQ(parsed(u, {{KEY_GIVEN, head}, {KEY_FAMILY, tail}}).standard, head + " \xc3\xa9");
}

// Follows one input through the stages the record keeps: as given, upper-cased, after each scheme,
// cased, and the final whole. A null record answers 0 with empty results, whereas an index outside
// a real record is E_INDEX.
TEST_F(StdznRun, RecordTracesEveryStep) {
  int address = -1;
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Address", &address), 0);
  StandInfo rec;
  // "Address" has no parse definition, so the whole input runs as a single token, which the record
  // calls "Text". The double blank is there to show at which stage it disappears.
  const Result got = run(address, "1600  north main street", rec.info);
  EXPECT_EQ(got.rc, 0) << s.last_error_text();
  EXPECT_EQ(got.standard, "1600 N MAIN ST");
  // Starts at a wrong value, so the 1 below must come from the call.
  unsigned count = 9;
  EXPECT_EQ(zx_aaaanq(rec.info, &count), 0);
  EXPECT_EQ(count, 1u);
  char text[ZX_TOKEN_VALUE_SIZE];
  // These getters share one signature, so the helper takes the one to call and reads token 0. It
  // writes into the shared text buffer and returns a copy that later calls cannot change.
  auto token_text = [&](int (*get)(zx_session_info_*, zx_stand_info_*, int, char*)) {
    EXPECT_EQ(get(s, rec.info, 0, text), 0);
    return std::string(text);
  };
  EXPECT_EQ(token_text(zx_aaaanr), "Text");
  EXPECT_EQ(token_text(zx_aaaans), "1600  north main street");
  EXPECT_EQ(token_text(zx_stand_info_uppercased_token_get), "1600  NORTH MAIN STREET");
  EXPECT_EQ(token_text(zx_aaaant), "1600  NORTH MAIN STREET");
  // The upper-cased text still has both blanks; they are gone in the first scheme's result.
  int schemes = 0, flag = 9;
  EXPECT_EQ(zx_stand_info_scheme_count_get(rec.info, 0, &schemes), 0);
  ASSERT_EQ(schemes, 3);  // directions, street types, unit designators
  EXPECT_EQ(zx_stand_info_stdz_token_get_per_scheme(s, rec.info, 0, 0, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  // The first scheme turned NORTH into N and left STREET; after the later ones the token reads
  // "1600 N MAIN ST".
  EXPECT_STREQ(text, "1600 N MAIN STREET");
  EXPECT_EQ(zx_stand_info_stdz_token_get_per_scheme(s, rec.info, 0, 1, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(token_text(zx_aaaanu), "1600 N MAIN ST");
  EXPECT_EQ(zx_stand_info_cased_token_get(s, rec.info, 0, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(text, "1600 N MAIN ST");
  EXPECT_EQ(zx_aaaarn(s, rec.info, text), 0);
  EXPECT_STREQ(text, "1600 N MAIN ST");
  // Out of range: token at the count, entry at the token's count; a null record gives 0.
  EXPECT_EQ(zx_aaaanr(s, rec.info, 1, text), E_INDEX);
  EXPECT_EQ(zx_aaaanr(s, rec.info, -1, text), E_INDEX);
  // Three schemes have indices 0 to 2, so 3 is the first one outside.
  EXPECT_EQ(zx_stand_info_stdz_token_get_per_scheme(s, rec.info, 0, 3, &flag, text), E_INDEX);
  // Even index 0 is out of range, because no regular expression library was applied to this token.
  EXPECT_EQ(zx_stand_info_norm_token_get_per_regexlib(s, rec.info, 0, 0, &flag, text), E_INDEX);
  EXPECT_EQ(zx_aaaanr(s, nullptr, 0, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_aaaanq(nullptr, &count), 0);
  EXPECT_EQ(count, 0u);
}

// Runs from five tokens to one and then to none, so leftovers of a longer run would show up in the
// count or behind the last valid index.
TEST_F(StdznRun, ReusedRecordHoldsTheLastRunOnly) {
  int name = -1, address = -1;
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Name", &name), 0);
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Address", &address), 0);
  StandInfo rec;
  unsigned count = 0;
  EXPECT_GE(run(name, "mr john smith jr", rec.info).rc, 0);
  EXPECT_EQ(zx_aaaanq(rec.info, &count), 0);
  // Four words give five entries: tokens that the parse leaves empty are recorded too.
  EXPECT_EQ(count, 5u);
  EXPECT_GE(run(address, "1 main street", rec.info).rc, 0);
  EXPECT_EQ(zx_aaaanq(rec.info, &count), 0);
  EXPECT_EQ(count, 1u);
  char text[ZX_TOKEN_VALUE_SIZE];
  // Index 1 was filled by the run before, and must be out of reach now.
  EXPECT_EQ(zx_aaaanr(s, rec.info, 1, text), E_INDEX);
  // A run whose parse fails keeps no token trace.
  EXPECT_EQ(run(name, "SMITH JONES", rec.info).rc, 201);
  EXPECT_EQ(zx_aaaanq(rec.info, &count), 0);
  EXPECT_EQ(count, 0u);
  // The token trace is empty, but the whole standard form is still there.
  EXPECT_EQ(zx_aaaarn(s, rec.info, text), 0);
  EXPECT_STREQ(text, "SMITH JONES");
}

TEST_F(StdznRun, DemonstrationDefinitions) {
  char out[ZX_TOKEN_VALUE_SIZE];
  // The comma in the first result is the separator of "Name Suffix", so it appears just when a
  // suffix is present.
  const std::pair<const char*, const char*> names[] = {
      {"mr  john smith jr", "Mr John Smith, Jr"},
      {"1600 north main street", "1600 N MAIN ST"},
  };
  EXPECT_EQ(zx_standardize(s, "Name", names[0].first, out), 0) << s.last_error_text();
  EXPECT_STREQ(out, names[0].second);
  EXPECT_EQ(zx_standardize(s, "Address", names[1].first, out), 0) << s.last_error_text();
  EXPECT_STREQ(out, names[1].second);
}

TEST_F(StdznRun, WarmRunsWithoutARecordTakeNothingFromTheHeap) {
  // "SMITH JONES" has no parse, so the path that returns the whole input is measured along with
  // the normal one.
  const char* const inputs[][2] = {{"Name", "mr  john smith jr"}, {"Name", "henry mcdonald iii"},
                                   {"Name", "SMITH JONES"},       {"Address", "1600 north main street"}};
  char out[ZX_TOKEN_VALUE_SIZE];
  auto all = [&] {
    // ASSERT leaves just the lambda, not the test. The limit is 0 because 201 and 251 are ordinary
    // outcomes here.
    for (const auto& in : inputs) ASSERT_GE(zx_standardize(s, in[0], in[1], out), 0) << in[1];
  };
  // The first pass lets buffers that are made on first use come into being. The counter starts
  // after it, so it sees the repeated runs alone.
  all();
  zxtest::AllocCounter counter;
  all();
  EXPECT_EQ(counter.count(), 0);
}

// Written out and read back, the demonstration definitions keep their
// settings and give the same standard forms.
TEST_F(StdznRun, DemonstrationDefinitionsRoundTrip) {
  const std::pair<const char*, const char*> samples[] = {
      {"Name", "mr  john smith jr"}, {"Name", "henry mcdonald iii"}, {"Address", "12 south west boulevard"}};
  // Called before and after the round trip, so both sets of results are produced in the same way.
  auto forms = [&] {
    std::vector<std::string> out;
    for (const auto& [defn, text] : samples) {
      char standard[ZX_TOKEN_VALUE_SIZE];
      EXPECT_GE(zx_standardize(s, defn, text, standard), 0) << s.last_error_text();
      out.emplace_back(standard);
    }
    return out;
  };
  const std::vector<std::string> before = forms();
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(zx::xml_file_create(s, "Locale", "7.0", &raw), 0);
  std::unique_ptr<zx_xml_file, zx::xml_file_deleter> loc(raw);
  // Each record is written out before zx_aaaapl is called on it. The index is fetched by name in
  // each round and not carried over from the one before.
  for (const char* name : {"Name", "Address"}) {
    int d = -1;
    ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, name, &d), 0);
    zx::defn_record* r = nullptr;
    ASSERT_EQ(zx::defn_record_get(s, zx::DK_STDZN, d, &r), 0);
    ASSERT_EQ(zx::locale_defn_write(*s.get(), *loc, *r), 0) << s.last_error_text();
    ASSERT_EQ(zx_aaaapl(s, d), 0);
  }
  ASSERT_EQ(zx::defn_read_all(s, ENUSA, zx::DK_STDZN, loc.get()), 0) << s.last_error_text();
  // Equal forms show that the settings work after reading; the checks below look at two of them
  // directly.
  EXPECT_EQ(forms(), before);
  int d = -1;
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Name", &d), 0);
  char text[ZX_DEFN_NAME_SIZE];
  ASSERT_EQ(zx_stdzn_defn_case_defn_name_get(s, d, text), 0);
  EXPECT_STREQ(text, "Proper Name");
  // Finds the token by name, so the test does not depend on its position; suffix stays -1 if no
  // name matches.
  int suffix = -1, count = 0;
  ASSERT_EQ(zx_aaaamu(s, d, &count), 0);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(zx_aaaamv(s, d, i, text), 0);
    if (std::string(text) == "Name Suffix") suffix = i;
  }
  ASSERT_EQ(zx_aaaauy(s, d, suffix, text), 0);
  EXPECT_STREQ(text, ", ");
}

// The shared row over the embedded parse definition's tokens; a missing
// standardization definition is -1117.
TEST_F(StdznRun, EmbeddedParseDefinitionTokens) {
  int name = -1, address = -1, count = 0, key = -1;
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Name", &name), 0);
  ASSERT_EQ(zx_stdzn_defn_index_get_by_name(s, "Address", &address), 0);
  char text[ZX_DEFN_NAME_SIZE];
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_count_get(s, name, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_name_get(s, name, 3, text), 0);
  EXPECT_STREQ(text, "Family Name");
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_key_get_by_name(s, name, "Given Name", &key), 0);
  EXPECT_EQ(key, KEY_GIVEN);
  // "Address" exists but embeds no parse definition, which is a different error from a missing
  // standardization definition.
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_count_get(s, address, &count), E_PARSE_DEFN_NAME);
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_name_get(s, 999, 0, text), E_STDZN_DEFN);
  EXPECT_EQ(zx_stdzn_defn_parse_defn_token_key_get_by_name(s, 999, "Given Name", &key), E_STDZN_DEFN);
  // The key still held 1 from the successful lookup, so the failed one must have reset it.
  EXPECT_EQ(key, -1);
}

}  // namespace
