// Match codes: levels and windows, placing, the token stages, exact codes,
// the runs' checks and statuses, schemes keyed by match codes, the result
// record, the scramble and the golden codes of the demonstration names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/sess.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/match/match_run.h"
#include "engine/run/parse/pars_defn.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;

constexpr int ENUSA = ZX_LOCALE_ENUSA;
// A passed zx_token_ reaches a definition's token by its key. define_on ties each definition to
// the datatype Name, so key 1 feeds the token "Given Name" and key 3 feeds "Family Name".
constexpr int KEY_GIVEN = 1;   // keys of the datatype Name
constexpr int KEY_FAMILY = 3;

// The expected code is built by running the production scramble on clear text. The buffer starts
// as zeros and strncpy copies at most sizeof buf - 1 bytes, so the text stays terminated even when
// it is cut. The frozen literals further down check the scramble itself.
std::string scrambled(std::string text) {
  char buf[zx::MATCH_TEXT_ROOM] = {0};
  std::strncpy(buf, text.c_str(), sizeof buf - 1);
  zx::matchcode_scramble(buf, sizeof buf);
  return buf;
}

// Owns one result record from construction to destruction. Copying is deleted because two owners
// would free the same record. The constructor uses EXPECT because gtest's ASSERT macros return
// from the function and cannot be used in a constructor.
struct Record {
  zx_match_info_* info = nullptr;
  Record() { EXPECT_EQ(zx_aaaagk(&info), 0); }
  ~Record() { zx_aaaagl(info); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

// What one run produced: its return code, the scrambled code as a host gets it, and the
// unscrambled text read from the record. The clear text stays empty when the run was given no
// record.
struct coded {
  int rc = 0;
  std::string code;
  std::string clear;
};

// A valid definition over the datatype Name with tokens of those names,
// every level's window {start, end} as given per token.
int define_on(zx_session_info_* s, const char* name,
              const std::vector<std::pair<const char*, std::pair<int, int>>>& tokens) {
  // Failures here are reported with EXPECT since the function returns a value, which gtest's
  // ASSERT does not allow. The -1 start values keep a failed lookup from passing as index 0.
  int d = -1, datatype = -1;
  EXPECT_EQ(zx_aaaaeo(s, name, &d), 0);
  EXPECT_EQ(zx_datatype_index_get_by_name(s, "Name", &datatype), 0);
  EXPECT_EQ(zx_aaaaew(s, d, datatype), 0);
  for (const auto& [token, window] : tokens) {
    int t = -1;
    EXPECT_EQ(zx_aaaafb(s, d, &t), 0);
    EXPECT_EQ(zx_aaaaff(s, d, t, token), 0);
    // All ten levels get the same window, so the sensitivity does not affect placing unless a test
    // sets other windows afterwards, as TheLevelOfTheSensitivityChoosesTheWindow does.
    for (int level = 0; level < 10; ++level) EXPECT_EQ(zx_aaaagb(s, d, t, level, window.first, window.second), 0);
  }
  // The valid mark comes last, once the tokens and windows are in place. A run on a definition
  // marked 0 is refused with -411.
  EXPECT_EQ(zx_aaaaou(s, d, 1), 0);
  return d;
}

// A session on the demonstration knowledge base with ENUSA loaded.
class MatchRun : public ::testing::Test {
 protected:
  Session s{TARVEX_DEMO_KB};
  // Looked up once in SetUp. Adding a definition to the locale can move the indexes of others, so
  // tests use this index before they define anything of their own.
  int name_defn = -1;  // the demonstration definition "Name"

  void SetUp() override {
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    ASSERT_EQ(zx_match_defn_index_get_by_name(s, "Name", &name_defn), 0);
  }

  int define(const char* name, const std::vector<std::pair<const char*, std::pair<int, int>>>& tokens) {
    return define_on(s, name, tokens);
  }

  // Turns key and text pairs into host tokens. The vector's elements start zeroed and at most
  // sizeof value - 1 bytes are copied, so these values always end in a terminator. A test that
  // needs an unterminated value calls parsed_tokens directly.
  coded parsed(int d, unsigned sens, const std::vector<std::pair<int, std::string>>& values) {
    std::vector<zx_token_> tokens(values.size());
    for (size_t j = 0; j < values.size(); ++j) {
      tokens[j].key = values[j].first;
      std::strncpy(tokens[j].value, values[j].second.c_str(), sizeof tokens[j].value - 1);
    }
    return parsed_tokens(d, sens, tokens);
  }

  coded parsed_tokens(int d, unsigned sens, const std::vector<zx_token_>& tokens) {
    // The parsed run that takes a record is called by name, so the index is first turned back into
    // the definition's name.
    char name[ZX_DEFN_NAME_SIZE] = {0};
    EXPECT_EQ(zx_match_defn_name_get_by_index(s, d, name), 0);
    Record r;
    coded c;
    char code[4200] = {0};
    char clear[1100] = {0};
    // The return code is handed back rather than checked, so that callers can assert it
    // themselves. The clear text must be read after the run, because the run fills the record.
    c.rc = zx_aaaaoz(s, name, sens, tokens.data(), static_cast<int>(tokens.size()), code, r.info);
    zx_aaaavr(s, r.info, clear);
    c.code = code;
    c.clear = clear;
    return c;
  }

  // Runs unparsed text by index. The record is optional: without one there is nowhere to read the
  // clear text from, so only rc and code are filled.
  coded unparsed(int d, unsigned sens, const char* text, zx_match_info_* info = nullptr) {
    coded c;
    char code[4200] = {0};
    c.rc = zx_aaaagf(s, d, sens, text, code, info);
    c.code = code;
    if (info) {
      char clear[1100] = {0};
      zx_aaaavr(s, info, clear);
      c.clear = clear;
    }
    return c;
  }

  // Runs on parsed input answer -4002 until this option is set; ParsedInputChecks relies on the
  // option being off at first.
  void allow_parsed() { zx_options_set(s, 1u | ZX_OPT_ALL_PARSED_INPUT); }
};

// ---- levels, windows and placing ----

TEST(MatchLevels, SensitivityPicksTheFirstLevelNotAboveIt) {
  // The levels go from 95 down to 50 in steps of 5, at indexes 0 to 9. 94 is below 95, so the
  // first level not above it is 90, index 1; 54 falls to 50, index 9. Values under 50 stay at the
  // last index, and 100 takes the first.
  const std::pair<unsigned, size_t> rows[] = {{100, 0}, {95, 0}, {94, 1}, {90, 1}, {55, 8}, {54, 9}, {50, 9}, {49, 9}, {0, 9}};
  for (const auto& [sens, level] : rows) EXPECT_EQ(zx::sens_level_index(sens), level) << sens;
}

TEST(MatchLevels, WindowsBecomeSlots) {
  // Windows count from 1 and include both ends, slots count from 0: {1, 5} becomes 0 to 4. A
  // position of 0 or above 256 gives -1 for its own end only, so {1, 300} keeps its first slot. A
  // reversed window such as {6, 5} loses both. 0x10001 keeps its low 16 bits, 1, which is slot 0.
  struct row {
    int32_t start, end, first, last;
  } rows[] = {
      {0, 0, -1, -1}, {1, 5, 0, 4}, {1, 256, 0, 255}, {1, 300, 0, -1}, {300, 301, -1, -1}, {6, 5, -1, -1},
      {0x10001, 0x10003, 0, 2},  // only the low 16 bits take part
  };
  for (const row& r : rows) {
    // No row expects 7, so an output that the call leaves unwritten fails the comparison.
    int32_t first = 7, last = 7;
    zx::sens_level_positions_get(r.start, r.end, &first, &last);
    EXPECT_EQ(first, r.first) << r.start << "-" << r.end;
    EXPECT_EQ(last, r.last) << r.start << "-" << r.end;
  }
}

// A token is placed only if the first slot of its window is free. With windows {1, 5} and {3, 8},
// "AB" fills slots 0 and 1 and "CDE" starts at slot 2. "ABCD" fills slots 0 to 3, so "CDE" is
// dropped whole, though slot 4 is free. Codes here are padded with blanks to 15 even when the
// windows end earlier.
TEST_F(MatchRun, TokensArePlacedInDefinitionOrderAndEarlierTokensWin) {
  allow_parsed();
  struct row {
    std::pair<int, int> a, b;
    const char *va, *vb;
    std::string clear;
  } rows[] = {
      {{1, 5}, {6, 10}, "SMITH", "JOHN", "SMITHJOHN      "},
      {{1, 5}, {3, 8}, "AB", "CDE", "ABCDE          "},   // slot 2 is still free after AB
      {{1, 5}, {3, 8}, "ABCD", "CDE", "ABCD           "},  // slot 2 is taken: CDE places nothing
      {{0, 0}, {1, 3}, "SMITH", "JOHN", "JOH            "},  // {0,0} places nothing
      {{1, 300}, {1, 3}, "SMITH", "JOHN", "JOH" + std::string(252, ' ')},  // end above 256: nothing; code of 255
  };
  int n = 0;
  for (const row& r : rows) {
    // Each row adds its own definition, so each needs a name not yet used in the session.
    const std::string name = "Placing" + std::to_string(n++);
    const int d = define(name.c_str(), {{"Given Name", r.a}, {"Family Name", r.b}});
    const coded c = parsed(d, 95, {{KEY_GIVEN, r.va}, {KEY_FAMILY, r.vb}});
    EXPECT_EQ(c.rc, 0) << name;
    EXPECT_EQ(c.clear, r.clear) << name;
    // The code a host receives must be exactly the scramble of the record's clear text, blanks
    // included.
    EXPECT_EQ(c.code, scrambled(r.clear)) << name;
  }
}

TEST_F(MatchRun, TheLevelOfTheSensitivityChoosesTheWindow) {
  allow_parsed();
  const int d = define("Levels", {{"Given Name", {1, 10}}});
  // Replaces the equal windows from define with shrinking ones: level 0 gets 1 to 10, level 8 gets
  // 1 to 2 and level 9 gets 1 to 1. Sensitivity 55 picks level 8 and therefore places "AB".
  for (int level = 0; level < 10; ++level) ASSERT_EQ(zx_aaaagb(s, d, 0, level, 1, 10 - level), 0);
  const std::pair<unsigned, const char*> rows[] = {{100, "ABCDEFGHIJ"}, {95, "ABCDEFGHIJ"}, {94, "ABCDEFGHI"},
                                                   {55, "AB"},          {50, "A"},          {49, "A"},
                                                   {0, "A"}};
  for (const auto& [sens, placed] : rows) {
    const coded c = parsed(d, sens, {{KEY_GIVEN, "abcdefghij"}});
    // Pads the expected letters generously and then cuts to 15, the length of this definition's
    // code, so one expression serves placed texts of any length up to 10.
    EXPECT_EQ(c.clear, (placed + std::string(15, ' ')).substr(0, 15)) << sens;
  }
}

TEST_F(MatchRun, CodesEndAt255CodePoints) {
  allow_parsed();
  // Both windows reach past 255, and the 300 letters would fill more than that too. The code still
  // stops at 255 characters, one less than the highest position a window accepts.
  const int d = define("Long", {{"Given Name", {1, 256}}, {"Family Name", {1, 300}}});
  const coded c = parsed(d, 95, {{KEY_GIVEN, std::string(300, 'x')}});
  EXPECT_EQ(c.clear, std::string(255, 'X'));
  EXPECT_EQ(c.code.size(), 255u);
}

// ---- the stages ----

TEST_F(MatchRun, NoiseVocabulariesDropWordsButNeverAWholeValue) {
  allow_parsed();
  const int d = define("Noise", {{"Given Name", {1, 100}}});
  // The last two arguments are the upper and lower end of the sensitivity range, so this
  // vocabulary runs at every sensitivity from 0 to 100.
  ASSERT_EQ(zx_aaaafq(s, d, 0, "name_affixes.vcb", 100, 0), 0) << s.last_error_text();
  std::string seventy;
  // Builds "W1 W2 ... W70". No word of it is noise, yet only the first 64 words come out of the
  // stage; the last six are lost without counting as removed.
  for (int i = 1; i <= 70; ++i) seventy += (i > 1 ? " W" : "W") + std::to_string(i);
  std::string sixty_four;
  for (int i = 1; i <= 64; ++i) sixty_four += (i > 1 ? " W" : "W") + std::to_string(i);
  struct row {
    std::string in, after;
    int removed, restored;
  } rows[] = {
      {"Dr John Jr Sr", "JOHN", 3, 0},
      {"Dr Jr", "DR JR", 2, 1},  // only noise: the whole value survives
      {seventy, sixty_four, 0, 0},
  };
  for (const row& r : rows) {
    char name[ZX_DEFN_NAME_SIZE] = {0};
    zx_match_defn_name_get_by_index(s, d, name);
    zx_token_ token{};
    token.key = KEY_GIVEN;
    std::strncpy(token.value, r.in.c_str(), sizeof token.value - 1);
    Record rec;
    char code[4200];
    ASSERT_EQ(zx_aaaaoz(s, name, 95, &token, 1, code, rec.info), 0);
    char text[1028];
    ASSERT_EQ(zx_aaaagu(s, rec.info, 0, text), 0);
    EXPECT_EQ(text, r.after) << r.in;
    int count = -1, flag = -1;
    // The count tells how many words the vocabulary matched, even when the value was restored
    // afterwards: "Dr Jr" reports 2 removed words and still yields "DR JR".
    ASSERT_EQ(zx_match_info_filtered_word_count_get_per_vocab(rec.info, 0, 0, &count), 0);
    EXPECT_EQ(count, r.removed) << r.in;
    // Word indexes run from 0 to count - 1, so asking for index count must answer -2001. With
    // three removed words, 3 is the first index out of range.
    EXPECT_EQ(zx_match_info_filtered_word_get_per_vocab(s, rec.info, 0, 0, count, text), -2001);
    ASSERT_EQ(zx_aaaaxm(rec.info, 0, &flag), 0);
    EXPECT_EQ(flag, r.restored) << r.in;
    ASSERT_EQ(zx_match_info_token_all_noise_flag_get_per_vocab(rec.info, 0, 0, &flag), 0);
    EXPECT_EQ(flag, r.restored) << r.in;
  }
}

TEST_F(MatchRun, AStopSchemeThatMatchedStopsThePhoneticsOfItsToken) {
  allow_parsed();
  struct row {
    unsigned stop;
    const char* in;
    const char* after;
    int changed;
  } rows[] = {
      {1, "Bill", "WILLIAM", 0},  // matched with stop: no phonetics
      {0, "Phelps", "FELPS", 1},  // no nickname: the phonetics apply
      {1, "Phelps", "FELPS", 1},  // stop only counts when its scheme matched
  };
  int n = 0;
  for (const row& r : rows) {
    const std::string name = "Stop" + std::to_string(n++);
    const int d = define(name.c_str(), {{"Given Name", {1, 20}}});
    // r.stop is the only thing that differs between the two "Phelps" rows. Both give "FELPS", so a
    // stop flag on a scheme that found nothing leaves the phonetics running.
    ASSERT_GE(zx_aaaafu(s, d, 0, "nicknames", ZX_SCHEME_ELEMENT | 0x2u, r.stop, 100, 0), 0) << s.last_error_text();
    ASSERT_GE(zx_aaaafy(s, d, 0, "names.phx", 100, 0), 0) << s.last_error_text();
    zx_token_ token{};
    token.key = KEY_GIVEN;
    std::strcpy(token.value, r.in);
    Record rec;
    char code[4200], text[1028];
    ASSERT_EQ(zx_aaaaoz(s, name.c_str(), 95, &token, 1, code, rec.info), 0);
    ASSERT_EQ(zx_aaaagw(s, rec.info, 0, text), 0);
    EXPECT_EQ(std::string(text), r.after) << name;
    int flag = -1;
    // The text alone would not show whether the phonetics ran on "WILLIAM" without changing it, so
    // the flag is checked as well.
    ASSERT_EQ(zx_match_info_any_snvx_matched_per_token_get(s, rec.info, 0, &flag), 0);
    EXPECT_EQ(flag, r.changed) << name;
  }
}

TEST_F(MatchRun, LibrariesRunOnlyInsideTheirRange) {
  allow_parsed();
  const int d = define("Range", {{"Given Name", {1, 15}}});
  // The range is compared with the requested sensitivity itself, not with the level it falls on.
  // At 96 the window of level 95 still applies, but this library, whose upper end is 95, is
  // skipped and the three blanks stay.
  ASSERT_EQ(zx_aaaafm(s, d, 0, "blanks.rgx", 95, 0), 0) << s.last_error_text();
  // 95 and 96 share level 95; only 95 is inside the regexlib's range.
  EXPECT_EQ(parsed(d, 95, {{KEY_GIVEN, "a   b"}}).clear, "A B            ");
  EXPECT_EQ(parsed(d, 96, {{KEY_GIVEN, "a   b"}}).clear, "A   B          ");
}

// ---- exact codes ----

TEST_F(MatchRun, ExactCodes) {
  char code[1100];
  struct row {
    std::string in;
    int length;
    bool pad;
    int rc;
    std::string clear;
  } rows[] = {
      {"  ab c ", 5, true, 0, "ABC  "},
      {"  ab c ", 5, false, 0, "ABC"},
      {"abcdef", 3, true, 0, "ABC"},
      {"x", 0, true, -7000, ""},
      {"x", -1, true, -7000, ""},
      {std::string(300, 'a'), 300, true, 0, std::string(256, 'A')},
  };
  // An exact code drops the blanks, upper-cases the rest and cuts to the length: "  ab c " becomes
  // "ABC", padded to "ABC  " for length 5, or left at three characters by the variant without
  // padding. Lengths of 0 or less are refused. A length of 300 is capped at 256, one more than the
  // 255 of a token code.
  for (const row& r : rows) {
    std::memset(code, 0, sizeof code);
    const char* in = r.in.c_str();
    const int rc = r.pad ? zx_match_exact(s, in, r.length, code) : zx_match_exact_no_pad(s, in, r.length, code);
    EXPECT_EQ(rc, r.rc) << r.in << r.length;
    if (rc == 0) {
      EXPECT_EQ(code, scrambled(r.clear)) << r.in << r.length;
    }
  }
  // Frozen: codes kept by hosts were made with this table.
  ASSERT_EQ(zx_match_exact(s, "  ab c ", 5, code), 0);
  // A literal rather than scrambled(), so a changed table fails here. Read by character, A gives
  // p, B gives C, C gives V, and each padding blank gives U.
  EXPECT_STREQ(code, "pCVUU");
  EXPECT_EQ(zx_match_exact(s, nullptr, 5, code), -7000);
  EXPECT_EQ(zx_match_exact(nullptr, "x", 5, code), -101);
}

// ---- the runs ----

TEST_F(MatchRun, ANotValidDefinitionGivesMinus411AndWritesNothing) {
  allow_parsed();
  const int d = define("Invalid", {{"Given Name", {1, 5}}});
  ASSERT_EQ(zx_aaaaou(s, d, 0), 0);
  char code[100];
  // The marker text shows whether a refused run touched the caller's buffer; every refusal below
  // must leave it as it is.
  std::strcpy(code, "untouched");
  EXPECT_EQ(zx_match_by_index(s, d, 95, "John", code), -411);
  EXPECT_STREQ(code, "untouched");
  zx_token_ token{};
  token.key = KEY_GIVEN;
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, &token, 1, code), -411);
  EXPECT_STREQ(code, "untouched");

  // A definition still being read is refused the same way.
  ASSERT_EQ(zx_aaaaou(s, d, 1), 0);
  zx::defn_record* r = nullptr;
  // Kind 4 selects match definitions; NoParseGivesTheExactCode uses 5 for parse definitions. The
  // record is the session's own, so setting its reading field acts on the next run directly.
  ASSERT_EQ(zx::defn_record_get(s, 4, d, &r), 0);
  r->reading = 1;
  EXPECT_EQ(zx_match_by_index(s, d, 95, "John", code), -411);
  EXPECT_STREQ(code, "untouched");
  // Clearing the field makes the same call succeed, which shows that reading alone caused the
  // refusal.
  r->reading = 0;
  EXPECT_EQ(zx_match_by_index(s, d, 95, "John", code), 0);
}

TEST_F(MatchRun, ParsedInputChecks) {
  const int d = define("Parsed", {{"Given Name", {1, 5}}});
  char code[100] = {0};
  // One token more than the accepted 32, so the same array serves both sides of the limit. Key -1
  // belongs to no token of the definition, and such tokens are passed over without an error.
  std::vector<zx_token_> tokens(33);
  for (zx_token_& t : tokens) t.key = -1;
  // Must run before allow_parsed, since it checks the refusal while the option is still off.
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, tokens.data(), 1, code), -4002);
  allow_parsed();
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, tokens.data(), 1, code), 0);
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, tokens.data(), 32, code), 0);
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, tokens.data(), 33, code), -7000);
  EXPECT_EQ(zx_match_parsed_by_index(s, d, 95, tokens.data(), -1, code), -7000);
  EXPECT_EQ(zx_match_parsed(s, nullptr, 95, tokens.data(), 1, code), -7000);
  // A value without terminator is read no further than its 1028 bytes.
  std::memset(tokens[0].value, 'a', sizeof tokens[0].value);
  tokens[0].key = KEY_GIVEN;
  // The struct is copied whole, so the value arrives without a terminator. parsed() could not be
  // used, because it always leaves one.
  const coded c = parsed_tokens(d, 95, {tokens[0]});
  EXPECT_EQ(c.rc, 0);
  EXPECT_EQ(c.clear, "AAAAA" + std::string(10, ' '));
}

// Each run is a call of its own: what the session's last call spent of its
// budgets is whole again, by name and by index alike.
TEST_F(MatchRun, EachRunBeginsWithTheWholeBudget) {
  allow_parsed();
  const int d = define("Budget", {{"Given Name", {1, 5}}});
  zx_token_ token{};
  token.key = KEY_GIVEN;
  std::strcpy(token.value, "JOHN");
  char code[100] = {0};
  // The names serve only to tell failures apart. The lambdas hold token and code by reference, so
  // both must outlive the loop.
  const std::pair<const char*, std::function<int()>> runs[] = {
      {"zx_match_parsed", [&] { return zx_match_parsed(s, "Budget", 95, &token, 1, code); }},
      {"zx_match_parsed_by_index", [&] { return zx_match_parsed_by_index(s, d, 95, &token, 1, code); }},
      {"zx_match_exact", [&] { return zx_match_exact(s, "JOHN", 5, code); }},
  };
  for (const auto& [name, run] : runs) {
    zx_session_info_& info = *s.get();
    // Puts the live session into the state of a call that used up everything: expressions marked
    // spent, no phonetics steps and no keyed runs left. The run must refill all three, so the
    // values checked after it are above zero.
    info.call.expressions = {0, true};
    info.call.phonetics_steps = 0;
    info.call.keyed_runs = 0;
    EXPECT_EQ(run(), 0) << name;
    EXPECT_FALSE(info.call.expressions.spent) << name;
    EXPECT_GT(info.call.phonetics_steps, 0u) << name;
    EXPECT_GT(info.call.keyed_runs, 0) << name;
  }
}

TEST_F(MatchRun, EveryCodeBufferIsCheckedBeforeAnyIsWritten) {
  char first[200];
  std::strcpy(first, "untouched");
  // The first buffer is good and the second is null. If buffers were checked one at a time while
  // writing, the first would already hold a code when the call fails.
  char* codes[2] = {first, nullptr};
  const unsigned sens[2] = {95, 50};
  EXPECT_EQ(zx_match_multiple_sens_by_index(s, name_defn, sens, 2, "John Smith", codes), -7000);
  EXPECT_STREQ(first, "untouched");
  EXPECT_TRUE(zxtest::error_listed(s, -7000, "'matchcodes[1]' is null.")) << s.last_error_text();
  EXPECT_EQ(zx_match_multiple_sens(s, "Name", nullptr, 2, "John Smith", codes), -7000);
  EXPECT_TRUE(zxtest::error_listed(s, -7000, "'sensitivities' is null."));
  EXPECT_EQ(zx_match(s, "Name", 95, "John", nullptr), -7000);
  EXPECT_EQ(zx_match(nullptr, "Name", 95, "John", first), -101);
}

// The demonstration names: several sensitivities in one run give the codes
// of single runs, at every level.
TEST_F(MatchRun, MultipleSensitivitiesEqualSingleRuns) {
  const char* names[] = {"Dr. Mary Ann Jones-Smith, Jr.", "  mr   john q. public ", "WILLIAM SMITHJR",
                         "JONES, MARY ANN", "Bill Phillips", "J. Smith"};
  // Levels that run the same stages share them within a call: in any order.
  const std::vector<std::vector<unsigned>> orders = {{95, 90, 85, 80, 75, 70, 65, 60, 55, 50},
                                                     {50, 95, 80, 95, 85, 100, 0}};
  // The second order is unsorted and repeats 95. It also holds 100 and 0, which fall on the same
  // levels as 95 and 50. Work shared between levels must not depend on order or on a level
  // appearing once.
  for (const auto& sens : orders)
    for (const char* name : names) {
      const int n = static_cast<int>(sens.size());
      // Ten rows cover the longest order above. A longer list of sensitivities needs more rows
      // here and more pointers in codes.
      char buf[10][200];
      char* codes[10];
      for (int i = 0; i < n; ++i) codes[i] = buf[i];
      const int rc = zx_match_multiple_sens(s, "Name", sens.data(), n, name, codes);
      EXPECT_GE(rc, 0) << name;
      for (int i = 0; i < n; ++i) {
        char one[200];
        // The return code must agree too: the one code of the combined run has to equal that of
        // every single run.
        EXPECT_EQ(zx_match(s, "Name", sens[i], name, one), rc) << name;
        EXPECT_STREQ(one, buf[i]) << name << " at " << sens[i];
      }
    }
}

// Frozen: the codes of the demonstration names.
TEST_F(MatchRun, GoldenDemonstrationCodes) {
  // The codes can be read letter by letter: S, M, I, T, H give y, I, ), b, 8 and a blank gives U.
  // For "WILLIAM SMITHJR", 95 places SMITH at slot 0 and WILLIAM at slot 14; 85 places SMITH and
  // WILLIA, the latter at slot 10; 50 places SMIT and W. At 85 and 50, "Bill Phillips" and
  // "William Filips" share their codes, while at 95 they differ.
  struct row {
    const char* name;
    unsigned sens;
    int rc;
    const char* code;
  } rows[] = {
      {"Dr. Mary Ann Jones-Smith, Jr.", 95, 0, "a]\"3ylyI)b8UUUIpLdUUUUUU"},
      {"Dr. Mary Ann Jones-Smith, Jr.", 85, 0, "a]\"3yUyI)bIpLdUUUUUUUUUU"},
      {"Dr. Mary Ann Jones-Smith, Jr.", 50, 0, "a]\"3IUUUUUUUUUUUUUUUUUUU"},
      {"  mr   john q. public ", 95, 0, "/=C`)VUUUUUUUUa]8\"UUUUUU"},
      {"  mr   john q. public ", 85, 0, "/=C`)RUUUUa]8\"UUUUUUUUUU"},
      {"  mr   john q. public ", 50, 0, "/=C`aUUUUUUUUUUUUUUUUUUU"},
      {"WILLIAM SMITHJR", 95, 0, "yI)b8UUUUUUUUU%)``)pIUUU"},
      {"WILLIAM SMITHJR", 85, 0, "yI)b8UUUUU%)``)pUUUUUUUU"},
      {"WILLIAM SMITHJR", 50, 0, "yI)b%UUUUUUUUUUUUUUUUUUU"},
      {"JONES, MARY ANN", 95, 0, "a]\"3yUUUUUUUUUIpLdUUUUUU"},
      {"JONES, MARY ANN", 85, 0, "a]\"3yUUUUUIpLdUUUUUUUUUU"},
      {"JONES, MARY ANN", 50, 0, "a]\"3IUUUUUUUUUUUUUUUUUUU"},
      {"Bob Smith", 95, 0, "yI)b8UUUUUUUUUC]CUUUUUUU"},
      {"Bob Smith", 85, 0, "yI)b8UUUUUL]C3LbUUUUUUUU"},
      {"Bob Smith", 50, 0, "yI)bLUUUUUUUUUUUUUUUUUUU"},
      {"Robert Smith", 95, 0, "yI)b8UUUUUUUUUL]C3LbUUUU"},
      {"Robert Smith", 85, 0, "yI)b8UUUUUL]C3LbUUUUUUUU"},
      {"Robert Smith", 50, 0, "yI)bLUUUUUUUUUUUUUUUUUUU"},
      {"Dr. Robert Smyth", 95, 0, "yIdb8UUUUUUUUUL]C3LbUUUU"},
      {"Dr. Robert Smyth", 85, 0, "yI)b8UUUUUL]C3LbUUUUUUUU"},
      {"Dr. Robert Smyth", 50, 0, "yI)bLUUUUUUUUUUUUUUUUUUU"},
      {"Bill Phillips", 95, 0, "/8)``)/yUUUUUUC)``UUUUUU"},
      {"Bill Phillips", 85, 0, "v)`)/yUUUU%)``)pUUUUUUUU"},
      {"Bill Phillips", 50, 0, "v)`)%UUUUUUUUUUUUUUUUUUU"},
      {"William Filips", 95, 0, "v)`)/yUUUUUUUU%)``)pIUUU"},
      {"William Filips", 85, 0, "v)`)/yUUUU%)``)pUUUUUUUU"},
      {"William Filips", 50, 0, "v)`)%UUUUUUUUUUUUUUUUUUU"},
  };
  for (const row& r : rows) {
    char code[200] = {0};
    EXPECT_EQ(zx_match(s, "Name", r.sens, r.name, code), r.rc) << r.name;
    EXPECT_STREQ(code, r.code) << r.name << " at " << r.sens;
  }
}

TEST_F(MatchRun, EmbeddedParseFeedsTheTokens) {
  Record rec;
  const coded c = unparsed(name_defn, 95, "Dr. Mary Ann Jones-Smith, Jr.", rec.info);
  EXPECT_EQ(c.rc, 0);
  int count = 0;
  // Two different counts are read here: five tokens came out of the parse, but only two belong to
  // the match definition. Index 3 below therefore counts parse tokens, whereas index 0 further
  // down is the definition's given name.
  ASSERT_EQ(zx_aaaagn(rec.info, &count), 0);
  EXPECT_EQ(count, 5);
  char text[1028];
  ASSERT_EQ(zx_aaaago(s, rec.info, 3, text), 0);
  EXPECT_STREQ(text, "Family Name");
  ASSERT_EQ(zx_aaaagp(s, rec.info, 3, text), 0);
  EXPECT_STREQ(text, "Jones-Smith");
  ASSERT_EQ(zx_aaaagq(rec.info, &count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(zx_aaaags(s, rec.info, 0, text), 0);
  EXPECT_STREQ(text, "Mary");
  ASSERT_EQ(zx_match_info_uppercased_token_value_get(s, rec.info, 0, text), 0);
  EXPECT_STREQ(text, "MARY");
}

// Without a solution and without no-solution tokens: the exact code of the
// input at every sensitivity, and 201.
TEST_F(MatchRun, NoParseGivesTheExactCode) {
  int parse = -1;
  ASSERT_EQ(zx_parse_defn_index_get_by_name(s, "Name", &parse), 0);
  zx::defn_record* p = nullptr;
  ASSERT_EQ(zx::defn_record_get(s, 5, parse, &p), 0);
  // This is the parse definition in use by the session, not a copy, so the change made to it below
  // takes effect on the next run and has to be undone.
  zx::parse_defn_part* part = zx::parse_defn_part_of(*p);
  ASSERT_NE(part, nullptr);
  unsigned size = 0;
  ASSERT_EQ(zx_match_defn_matchcode_length_get(s, name_defn, &size), 0);
  // The reported size holds four bytes for each code character plus a terminator. The
  // demonstration codes have 24 characters, so the size is 97 and (97 - 1) / 4 gives 24 back.
  const int length = static_cast<int>((size - 1) / 4);
  char exact[200];
  ASSERT_EQ(zx_match_exact(s, "SMITH JONES", length, exact), 0);
  char with_tokens[200];
  EXPECT_EQ(zx_match(s, "Name", 95, "Smith Jones", with_tokens), 201);  // two family names, no given one
  EXPECT_STRNE(with_tokens, exact);  // the no-solution tokens are coded
  // Without its no-solution tokens the demonstration parse has no fallback.
  const uint32_t saved = part->nosol_entries;
  // Takes the fallback away, so the run has no tokens to code. The loop below uses EXPECT, not
  // ASSERT, because an early return would skip the line that restores the saved count.
  part->nosol_entries = 0;
  for (unsigned sens : {95u, 70u, 50u}) {
    char code[200];
    EXPECT_EQ(zx_match(s, "Name", sens, "Smith Jones", code), 201) << sens;
    EXPECT_STREQ(code, exact) << sens;
  }
  part->nosol_entries = saved;
}

// Once warm, a run without a record takes nothing from the heap.
TEST_F(MatchRun, AWarmRunAllocatesNothing) {
  allow_parsed();
  const char* names[] = {"Dr. Mary Ann Jones-Smith, Jr.", "Bill Phillips", "JONES, MARY ANN", "Bob Smith"};
  const unsigned sens[10] = {95, 90, 85, 80, 75, 70, 65, 60, 55, 50};
  char buf[10][200];
  char* codes[10];
  for (int i = 0; i < 10; ++i) codes[i] = buf[i];
  zx_token_ tokens[2] = {};
  tokens[0].key = KEY_GIVEN;
  std::strcpy(tokens[0].value, "Bill");
  tokens[1].key = KEY_FAMILY;
  std::strcpy(tokens[1].value, "Phillips");
  // The lambda returns nothing, as ASSERT requires. A failing ASSERT leaves only the lambda, not
  // the test.
  auto all = [&] {
    for (const char* name : names) {
      ASSERT_GE(zx_match_multiple_sens(s, "Name", sens, 10, name, codes), 0);
      ASSERT_GE(zx_match(s, "Name", 85, name, buf[0]), 0);
    }
    ASSERT_EQ(zx_match_multiple_sens_parsed(s, "Name", sens, 10, tokens, 2, codes), 0);
    ASSERT_EQ(zx_match_exact(s, names[0], 20, buf[0]), 0);
  };
  // The first pass lets the session grow the buffers these inputs need. The counter is created
  // after it, and the second pass repeats the very same calls, so any allocation counted belongs
  // to a repeated run.
  all();
  zxtest::AllocCounter counter;
  all();
  EXPECT_EQ(counter.count(), 0);
}

// ---- the record ----

TEST_F(MatchRun, AFreshRecordReadsEmpty) {
  Record rec;
  // The outputs start at 9 and "x", so a call that returns 0 without writing its result does not
  // pass as an empty record.
  unsigned preproc = 9;
  int count = 9, flag = 9;
  char text[1028] = "x";
  EXPECT_EQ(zx_match_info_preproc_scheme_count_get(rec.info, &preproc), 0);
  EXPECT_EQ(preproc, 0u);
  EXPECT_EQ(zx_aaaagn(rec.info, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_aaaagq(rec.info, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zx_aaaagm(s, rec.info, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_aaaavr(s, rec.info, text), 0);
  EXPECT_EQ(zx_match_info_any_preproc_scheme_matched_get(s, rec.info, &flag), 0);
  EXPECT_EQ(flag, 0);
  // In a record that has held no run, even index 0 is out of range. Counts and the record-wide
  // flag read as 0, but every read by index answers -2001.
  EXPECT_EQ(zx_match_info_preproc_string_get_per_scheme(s, rec.info, 0, &flag, text), -2001);
  EXPECT_EQ(zx_aaaago(s, rec.info, 0, text), -2001);
  EXPECT_EQ(zx_aaaagr(s, rec.info, 0, text), -2001);
  EXPECT_EQ(zx_aaaagt(s, rec.info, 0, text), -2001);
  EXPECT_EQ(zx_match_info_token_vocab_count_get(rec.info, 0, &count), -2001);
  EXPECT_EQ(zx_match_info_any_regex_matched_per_token_get(s, rec.info, 0, &flag), -2001);
  EXPECT_EQ(zx_match_info_stdz_token_value_get_per_scheme(s, rec.info, 0, 0, &flag, text), -2001);
  EXPECT_EQ(zx_aaaaxm(rec.info, 0, &flag), -2001);
  // A null record gives 0 and empty outputs.
  std::strcpy(text, "x");
  EXPECT_EQ(zx_aaaags(s, nullptr, 0, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(zx_match_info_preproc_scheme_count_get(nullptr, &preproc), 0);
  // The two null arguments are treated differently: a null record gives an empty result and 0, a
  // null session gives -101.
  EXPECT_EQ(zx_aaaagm(nullptr, rec.info, text), -101);
  EXPECT_EQ(zx_aaaagl(nullptr), 0);
}

TEST_F(MatchRun, ARecordTracesEveryStageAndServesOneRunAtATime) {
  const int d = define("Traced", {{"Given Name", {1, 10}}, {"Family Name", {11, 20}}});
  // This scheme belongs to the definition, not to a token, so it works on the whole input before
  // the parse: "Bill Phillips" becomes "William Phillips" and only then is split into tokens.
  ASSERT_GE(zx_aaaadt(s, d, "nicknames", ZX_SCHEME_ELEMENT | 0x2u), 0) << s.last_error_text();
  int parse = -1;
  ASSERT_EQ(zx_parse_defn_index_get_by_name(s, "Name", &parse), 0);
  ASSERT_EQ(zx_aaaaey(s, d, parse), 0);
  // Only token 1, the family name, gets the phonetics. That is why FILIPS changes while WILLIAM
  // does not.
  ASSERT_GE(zx_aaaafy(s, d, 1, "names.phx", 100, 0), 0);
  Record rec;
  char text[1028];
  int count = 0, flag = 0;
  unsigned preproc = 0;
  const unsigned sens[2] = {95, 50};
  char buf[2][200];
  char* codes[2] = {buf[0], buf[1]};
  ASSERT_EQ(zx_match_multiple_sens_by_index(s, d, sens, 2, "Bill Phillips", codes), 0);
  ASSERT_EQ(zx_aaaagf(s, d, 50, "Bill Phillips", buf[0], rec.info), 0);
  // buf[1] still holds the code for 50 from the combined run, and buf[0] was overwritten by the
  // single run at 50. The two must agree, record or no record.
  EXPECT_STREQ(buf[0], buf[1]);
  ASSERT_EQ(zx_match_info_preproc_scheme_count_get(rec.info, &preproc), 0);
  EXPECT_EQ(preproc, 1u);
  ASSERT_EQ(zx_match_info_preproc_string_get_per_scheme(s, rec.info, 0, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(text, "William Phillips");
  ASSERT_EQ(zx_aaaagm(s, rec.info, text), 0);
  EXPECT_STREQ(text, "William Phillips");
  ASSERT_EQ(zx_aaaagq(rec.info, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_aaaagr(s, rec.info, 2, text), -2001);
  ASSERT_EQ(zx_aaaagr(s, rec.info, 1, text), 0);
  EXPECT_STREQ(text, "Family Name");
  ASSERT_EQ(zx_match_info_token_sonvex_count_get(rec.info, 1, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(zx_match_info_snvx_token_value_get_per_sonvex(s, rec.info, 1, 0, &flag, text), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(text, "FILIPS");
  EXPECT_EQ(zx_match_info_snvx_token_value_get_per_sonvex(s, rec.info, 1, 1, &flag, text), -2001);
  ASSERT_EQ(zx_aaaavr(s, rec.info, text), 0);
  // WILLIAM fills 7 of the 10 slots of the first window, which leaves three blanks. FILIPS starts
  // at slot 10 and leaves four blanks up to slot 19.
  EXPECT_EQ(std::string(text), "WILLIAM   FILIPS" + std::string(4, ' '));  // the last sensitivity's

  // The same record given to a run of another definition holds that run only.
  const int other = define("Other", {{"Given Name", {1, 5}}});
  // "Other" has one token, no scheme and no embedded parse, and its input counts as a single
  // parsed token. Counts or indexes left from the two-token run before would show up in the checks
  // below.
  ASSERT_EQ(zx_aaaagf(s, other, 95, "Jo", buf[0], rec.info), 0);
  ASSERT_EQ(zx_match_info_preproc_scheme_count_get(rec.info, &preproc), 0);
  EXPECT_EQ(preproc, 0u);
  ASSERT_EQ(zx_aaaagq(rec.info, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(zx_aaaagn(rec.info, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(zx_aaaags(s, rec.info, 0, text), 0);
  EXPECT_STREQ(text, "Jo");
  EXPECT_EQ(zx_match_info_token_sonvex_count_get(rec.info, 1, &count), -2001);
}

// ---- the scramble ----

TEST(MatchScramble, TheTableKeepsItsClasses) {
  const int32_t* t = zx::match_scramble_table;
  std::vector<int> seen(zx::MATCH_SCRAMBLE_SIZE, 0);
  // The classes keep a scrambled code usable as text. Only NUL maps to NUL, so no terminator
  // appears inside a code. Values under 128 stay under 128 and the others stay at two UTF-8 bytes,
  // so the byte length does not change either. Staying within 160 to 255 keeps Latin-1 characters
  // in Latin-1.
  auto cls = [](int32_t c) {
    if (c == 0) return 0;
    if (c < 32 || c == 127) return 1;
    if (c < 128) return 2;
    if (c < 160) return 3;
    if (c < 256) return 4;
    return 5;
  };
  for (int32_t c = 0; c < static_cast<int32_t>(zx::MATCH_SCRAMBLE_SIZE); ++c) {
    // The range checks are ASSERTs because the value is used as an index into seen straight after.
    ASSERT_GE(t[c], 0);
    ASSERT_LT(t[c], static_cast<int32_t>(zx::MATCH_SCRAMBLE_SIZE));
    ++seen[static_cast<size_t>(t[c])];
    EXPECT_EQ(cls(t[c]), cls(c)) << c;  // NUL, controls, printable, one or two UTF-8 bytes, Latin-1 range
  }
  for (int n : seen) EXPECT_EQ(n, 1);  // a permutation
  // Frozen: a hash of every entry.
  uint32_t h = 2166136261u;
  // FNV-1a over the four bytes of each entry, lowest byte first. The bytes are taken by shifting,
  // so the result does not depend on the machine's byte order.
  for (size_t c = 0; c < zx::MATCH_SCRAMBLE_SIZE; ++c)
    for (int b = 0; b < 4; ++b) {
      h ^= (static_cast<uint32_t>(t[c]) >> (8 * b)) & 0xFFu;
      h *= 16777619u;
    }
  EXPECT_EQ(h, 0xaf29cd09u);
}

TEST(MatchScramble, GoldenImages) {
  // Each character is replaced on its own, whatever its position: four dollar signs give four
  // equal images. U+00C4 goes to U+00B2 inside Latin-1, and U+0141 goes to U+0148 above it, still
  // two bytes long.
  const std::pair<std::string, std::string> rows[] = {
      {"SMITHJOHN      ", "yI)b8a]8\"UUUUUU"},
      {"$$$$", "&&&&"},
      {"\xC3\x84\xC3\x9F\xC5\x81", "\xC2\xB2\xC3\xB0\xC5\x88"},  // within Latin-1, above it
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                           // 384 and above pass unchanged
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(scrambled(in), out) << in;
  zx::matchcode_scramble(nullptr, 10);  // does nothing
}

// A Latin-1 session gets every code of Latin-1 input whole.
TEST_F(MatchRun, Latin1SessionsGetWholeCodes) {
  zx_options_set(s, 1u | ZX_OPT_TRUNCATE_WARNING);
  char code[200];
  // A hex escape takes in every hex digit that follows it, so when adding names, split the literal
  // if the next letter is one of A to F.
  for (const char* name : {"J\xD6RG M\xDCLLER", "Fran\xE7ois L\xE9vesque", "\xC5SA \xD8STERG\xC5RD"}) {
    EXPECT_EQ(zx_match(s, "Name", 85, name, code), 0) << name;
    unsigned size = 0;
    ASSERT_EQ(zx_match_defn_matchcode_length_get(s, name_defn, &size), 0);
    EXPECT_EQ(std::strlen(code), (size - 1) / 4) << name;  // one byte per code point
  }
  // Upper-casing can leave Latin-1 (y with diaeresis becomes U+0178): the
  // code is cut, and the run says so.
  const int d = define("Wide", {{"Given Name", {1, 5}}});
  // With the warning option the run still succeeds in part and answers 9002. With the error option
  // set below, the same cut gives -9002.
  EXPECT_EQ(zx_match_by_index(s, d, 95, "\xFF", code), 9002);
  zx_options_set(s, 1u | ZX_OPT_TRUNCATE_ERROR);
  EXPECT_EQ(zx_match_by_index(s, d, 95, "\xFF", code), -9002);
}

// ---- schemes keyed by match codes ----

void token_scheme_put(zx_session_info_* s, int d, size_t t, int index);

// Works on a knowledge base with its own keyed scheme, next to the demonstration directories that
// supply the rest. Loading happens while the fixture is built, so each test begins by checking
// load_rc.
class KeyedMatch : public ::testing::Test {
 protected:
  // The definition "Self", whose given-name scheme is keyed by the
  // definition itself: each lookup runs the definition again.
  void self_keyed() {
    zx_options_set(s, 1u | ZX_OPT_ALL_PARSED_INPUT);
    // The definition must exist before the scheme is loaded, because the scheme receives its
    // index. self_keyed itself uses ASSERT, and a failure there ends only the helper, so tests
    // call it inside ASSERT_NO_FATAL_FAILURE.
    const int d = define_on(s, "Self", {{"Given Name", {1, 10}}, {"Family Name", {11, 20}}});
    int keyed = -1;
    ASSERT_EQ(zx_transf_scheme_load(s, "keyed", ZX_SCHEME_MATCH_CODE, d, 85, &keyed), 0)
        << kb.session().last_error_text();
    token_scheme_put(s, d, 0, keyed);
  }

  zxtest::LocaleKb kb{ENUSA,
                      {{"scheme/keyed.sch.xml", "keyed.sch.zem"}},
                      std::string(TARVEX_DEMO_KB) + "/locale;" + TARVEX_DEMO_KB + "/scheme;" + TARVEX_DEMO_KB +
                          "/vocab;" + TARVEX_DEMO_KB + "/regexlib;" + TARVEX_DEMO_KB + "/grammar;" +
                          TARVEX_DEMO_KB + "/chopinfo;" + TARVEX_DEMO_KB + "/sonvex",
                      false};
  // Borrowed from kb, which must stay declared above it: members are initialized in the order of
  // their declaration.
  zx_session_info_* s = kb.s();
};

TEST_F(KeyedMatch, AVariantSpellingIsFoundByItsCode) {
  ASSERT_GE(kb.load_rc(), 0);
  int keyed = -1;
  // Here -1 and 0 stand where self_keyed passes a definition and a sensitivity. With
  // ZX_SCHEME_FROM_FILE the scheme does not take them from the caller.
  ASSERT_EQ(zx_transf_scheme_load(s, "keyed", ZX_SCHEME_FROM_FILE, -1, 0, &keyed), 0) << kb.session().last_error_text();
  char out[ZX_SCHEME_TEXT_SIZE];
  int found = 0;
  // At 85 a given name and its familiar forms take the formal name's code.
  const struct {
    const char* in;
    int found;
    const char* out;
  } rows[] = {{"Jonathon", 1, "Jonathan"}, {"Rob", 1, "Robert"}, {"BOB", 1, "Robert"}, {"Bobby", 0, "Bobby"}};
  for (const auto& r : rows) {
    // A value that is not found is no error: "Bobby" returns 0 with found at 0 and comes back
    // unchanged.
    ASSERT_EQ(zx_transf_scheme_apply(s, keyed, r.in, out, sizeof out, &found), 0) << r.in;
    EXPECT_EQ(found, r.found) << r.in;
    EXPECT_STREQ(out, r.out) << r.in;
  }
  // Another locale current: the codes are still the ENUSA definition's.
  ASSERT_GE(zx_zem_locale_load(s, 800000, ZX_LOAD_ALL), 0);
  ASSERT_EQ(zx_locale_set(s, 800000), 0);
  ASSERT_EQ(zx_transf_scheme_apply(s, keyed, "Jonathon", out, sizeof out, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(out, "Jonathan");
}

}  // namespace

namespace {

// Gives token t of definition d the loaded scheme at index, for the whole
// range, as only a host can (definitions load their token schemes unkeyed).
void token_scheme_put(zx_session_info_* s, int d, size_t t, int index) {
  zx::defn_record* r = nullptr;
  ASSERT_EQ(zx::defn_record_get(s, 4, d, &r), 0);
  zx::defn_token& token = r->tokens[t];
  token.schemes.push_back(index);  // the definition takes over the caller's use
  // The three lists run in parallel, one entry per scheme at the same position, so they must
  // always grow together.
  token.scheme_ranges.push_back({0, 100});
  token.scheme_flags.push_back(0);
}

// Runs both names as parsed input and returns the unscrambled code. The session must already allow
// parsed input, and since the values are copied without a length check, each must fit a token's
// value with its terminator.
std::string clear_code(zx_session_info_* s, const char* defn, const char* given, const char* family) {
  zx_token_ tokens[2] = {};
  tokens[0].key = KEY_GIVEN;
  std::strcpy(tokens[0].value, given);
  tokens[1].key = KEY_FAMILY;
  std::strcpy(tokens[1].value, family);
  Record rec;
  char code[200] = {0}, clear[1100] = {0};
  EXPECT_EQ(zx_aaaaoz(s, defn, 95, tokens, 2, code, rec.info), 0);
  zx_aaaavr(s, rec.info, clear);
  return clear;
}

}  // namespace

// A token scheme keyed by match codes runs a match-code run inside the run;
// the outer run's tokens stay as they were.
TEST_F(KeyedMatch, ANestedRunLeavesTheOuterTokensIntact) {
  ASSERT_GE(kb.load_rc(), 0);
  zx_options_set(s, 1u | ZX_OPT_ALL_PARSED_INPUT);
  // Defined first: the scheme holds its definition by index, which a new
  // definition of the locale would move.
  const int d = define_on(s, "Outer", {{"Given Name", {1, 10}}, {"Family Name", {11, 20}}});
  int keyed = -1;
  ASSERT_EQ(zx_transf_scheme_load(s, "keyed", ZX_SCHEME_FROM_FILE, -1, 0, &keyed), 0);
  token_scheme_put(s, d, 0, keyed);
  // Looking up "Jonathon" starts another run that has tokens of its own. If it wrote over the
  // outer run's tokens, "SMITH" would be missing or replaced in the second window.
  EXPECT_EQ(clear_code(s, "Outer", "Jonathon", "Smith"), "JONATHAN  SMITH     ") << kb.session().last_error_text();
  EXPECT_EQ(kb.session().error_count(), 0);
  EXPECT_EQ(clear_code(s, "Outer", "Bobby", "Jones"), "BOBBY     JONES     ");
}

// A definition whose token scheme is keyed by the definition itself would
// run without end: the nesting stops at three runs, reported, and the
// session's runs go on working.
TEST_F(KeyedMatch, ASelfKeyedDefinitionFailsCleanly) {
  ASSERT_GE(kb.load_rc(), 0);
  ASSERT_NO_FATAL_FAILURE(self_keyed());
  // Each lookup of "Jon" runs "Self" again, which looks up "Jon" again. The lookup that would go
  // beyond three levels is refused and counts as not found, so the name stays "JON" and the outer
  // run still returns 0.
  EXPECT_EQ(clear_code(s, "Self", "Jon", "Smith"), "JON       SMITH     ");
  EXPECT_TRUE(zxtest::error_listed(s, -7000, "Match definition 'Self' is run through schemes keyed by match codes "
                                             "more than 3 levels deep."))
      << kb.session().last_error_text();
  EXPECT_EQ(clear_code(s, "Self", "Jon", "Smith"), "JON       SMITH     ");
  // The depth must be back at 0 after the refusal. Any remainder would use up levels of later runs
  // until they were refused too.
  EXPECT_EQ(zx::match_workspace_of(*s)->depth, 0);
}

// The same definition on a value of 64 words: each phrase of words is a
// keyed lookup at each of the three levels.  The lookups of one call stop
// at the call's keyed runs, with one warning; the later lookups count as
// not found, and the next call has its keyed runs again.
TEST_F(KeyedMatch, KeyedLookupsOfOneCallAreBounded) {
  ASSERT_GE(kb.load_rc(), 0);
  ASSERT_NO_FATAL_FAILURE(self_keyed());
  std::string words;
  for (int i = 0; i < 64; ++i) words += (i ? " J" : "J") + std::to_string(i);
  // The expected text is built from the constant, so changing the limit does not break the test,
  // while changing the wording does.
  const std::string warning = "Match definition 'Self' was run through schemes keyed by match codes " +
                              std::to_string(zx::CALL_KEYED_RUNS) +
                              " times in one call; further keyed lookups were taken as not found.";
  for (int call = 0; call < 2; ++call) {
    // Clearing the list lets each pass count its own warning. The second pass shows that the
    // budget is refilled: it must again reach the limit and report it exactly once.
    zx_errors_clear(s);
    // The given name's window holds ten characters, so only the start of the 64 words shows. The
    // words are unchanged because no lookup found a replacement.
    EXPECT_EQ(clear_code(s, "Self", words.c_str(), "Smith").substr(0, 10), "J0 J1 J2 J") << call;
    int reported = 0;
    for (const auto& [code, text] : zxtest::listed_errors(s)) reported += code == 4101 && text == warning;
    EXPECT_EQ(reported, 1) << call << ": " << kb.session().last_error_text();
    EXPECT_EQ(zx::match_workspace_of(*s)->depth, 0);
  }
}
