// Hostile knowledge-base content with an ordinary text: each call ends at the
// engine's per-call bounds with its status and warning, and the session
// works on afterwards.  The constructions are those that made one call run
// for seconds or minutes, at a small size; timing is for the benchmarks
// (bench/bounds_bench.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/library.h"
#include "support/hostile_content.h"
#include "support/kb_fixture.h"
#include "support/rulesub_reference.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;

constexpr int ENUSA = 29840;
constexpr int L1 = 800000;

using hostile::expression;
using hostile::phx_rule;
using hostile::scanning;
using hostile::with_others;

std::string limit_text(const std::string& expression) {
  return "The regular expression '" + expression + "' reached a match limit; it was taken as not matching.";
}

const char* const CIRCULAR = "Phonetics rules applied with a problem: Rules with REWIND flag caused circular replacement.";

// Builds a phonetics library through the exports and applies it to text.
int phonetics_apply(zx_session_info_* s, const std::vector<phx_rule>& rules, const std::string& text) {
  int32_t index = -1;
  EXPECT_EQ(hostile::phonetics_make(s, rules, &index), 0);
  char out[1029];
  const int rc = zx_aaaaiq(s, index, text.c_str(), out, 1024);
  zx_aaaaik(s, index);
  return rc;
}

int chop(zx_session_info_* s, const std::vector<std::string>& expressions, const std::string& text) {
  int c = -1;
  EXPECT_EQ(hostile::chopper_make(s, expressions, &c), 0);
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int count = ZX_CHOP_TEXT_MAX + 1;
  return zx_aaaaxb(s, c, text.c_str(), words, &count);
}

int regexlib_apply(zx_session_info_* s, const std::vector<std::string>& expressions, const std::string& text) {
  int32_t index = -1;
  zx_regexlib* lib = nullptr;
  EXPECT_EQ(hostile::regexlib_make(s, expressions, &index, &lib), 0);
  char out[ZX_REGEXLIB_OUTPUT_SIZE];
  const int rc = zx_aaaali(s, lib, text.c_str(), out);
  zx_aaaala(s, index);
  return rc;
}

}  // namespace

TEST(HostileContent, EachCallEndsAtItsBoundWithItsStatusAndWarning) {
  const std::string a1024(1024, 'a'), upper_a(1024, 'A');
  std::string ab;
  while (ab.size() < 1024) ab += "AB";
  struct Row {
    const char* name;
    std::function<int(zx_session_info_*)> call;
    int status;
    int warning;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"phonetics: REWIND A -> A beside 100 rules",
       [&](zx_session_info_* s) { return phonetics_apply(s, with_others({{"A", "A", 90, 2}}, 100, "Z"), upper_a); },
       8002, 8002, CIRCULAR},
      {"phonetics: REWIND A -> A beside its continuations A0 .. A99",
       [&](zx_session_info_* s) { return phonetics_apply(s, with_others({{"A", "A", 90, 2}}, 100, "A"), upper_a); },
       8002, 8002, CIRCULAR},
      {"phonetics: REWIND A -> A beside long searches of its letter and priority",
       [&](zx_session_info_* s) {
         std::vector<phx_rule> rules = {{"A", "A", 90, 2}};
         for (int i = 0; i < 100; ++i)
           rules.push_back({std::string(static_cast<size_t>(2 + i), 'A') + "B" + std::to_string(i), "X", 90, 0});
         return phonetics_apply(s, rules, upper_a);
       },
       8002, 8002, CIRCULAR},
      {"phonetics: the REWIND pair AB -> BA, BA -> AB",
       [&](zx_session_info_* s) {
         return phonetics_apply(s, with_others({{"AB", "BA", 90, 2}, {"BA", "AB", 90, 2}}, 100, "Z"), ab);
       },
       8002, 8002, CIRCULAR},
      {"chopper: one hostile expression rule",
       [&](zx_session_info_* s) { return chop(s, {expression(19, 0)}, a1024); }, 0, 4101, limit_text(expression(19, 0))},
      {"chopper: two hostile expression rules",
       [&](zx_session_info_* s) { return chop(s, {expression(19, 0), expression(19, 1)}, a1024); }, 0, 4101,
       limit_text(expression(19, 0))},
      {"chopper: forty rules whose every step reads the rest of the text under the first step limit",
       [&](zx_session_info_* s) {
         std::vector<std::string> rules;
         for (int i = 0; i < 40; ++i) rules.push_back(scanning(i));
         return chop(s, rules, a1024);
       },
       // Each search is weighed by the text's length: the budget pays for
       // 29 of them, and the 30th rule is the one refused.
       0, 4101, limit_text(scanning(29))},
      {"regexlib apply: four hostile elements",
       [&](zx_session_info_* s) {
         return regexlib_apply(s, {expression(18, 0), expression(18, 1), expression(18, 2), expression(18, 3)}, a1024);
       },
       0, 4101, limit_text(expression(18, 0))},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB, true);  // choppers are made in an edit session
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
    EXPECT_EQ(r.call(s), r.status) << r.name;
    EXPECT_TRUE(zxtest::error_listed(s, r.warning, r.text)) << r.name << ": " << s.last_error_text();
    // The next call has its whole budget again: an ordinary chop works.
    EXPECT_EQ(chop(s, {"b+"}, "abba"), 0) << r.name;
    EXPECT_EQ(s.last_error_code(), r.warning) << r.name << ": nothing new is reported";
  }
}

TEST(HostileContent, LanguageGuessWithHostileKnownPatternsEndsAtTheBound) {
  std::vector<std::string> expressions;
  for (int i = 0; i < 4; ++i) expressions.push_back(expression(18, i, true));
  TempDir kb;
  ASSERT_EQ(hostile::langrun_kb_write(kb.path(), expressions), 0);
  Session s(kb.path().c_str());
  ASSERT_GE(zx_zem_locale_load(s, L1, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS), 0) << s.last_error_text();
  int score = -1;
  EXPECT_EQ(zx_language_guess_score(s, "Letters", std::string(1024, 'a').c_str(), &score), 0);
  EXPECT_TRUE(zxtest::error_listed(s, 4101, limit_text(expressions[0]))) << s.last_error_text();
}

// Ordinary content on the largest texts gives what the same content gives
// small, and never ends at a bound: an ordinary phonetics library of 2,000
// letter groups and a negated set on 1 KB of family names gives the names
// rewritten one by one; on one word of 849 letters, the run as stated
// (tests/support/rulesub_reference.h), whose steps never run out.
TEST(OrdinaryContent, PhoneticsOnTheLargestTextsAsOnSmallOnes) {
  Session s(TARVEX_DEMO_KB, true);
  const std::string names = hostile::family_names(TARVEX_SOURCE_KB, 1020);
  const std::string word = hostile::family_names(TARVEX_SOURCE_KB, 850, "");
  char out[1029];
  auto apply = [&](int32_t index, const std::string& text) {
    EXPECT_EQ(zx_aaaaiq(s, index, text.c_str(), out, 1024), 0) << s.last_error_text();
    return std::string(out);
  };
  auto word_by_word = [&](int32_t index, const std::string& text) {
    std::string joined, w;
    std::istringstream in(text);
    while (in >> w) joined += (joined.empty() ? "" : " ") + apply(index, w);
    return joined;
  };
  auto as_stated = [&](int32_t index, const std::string& text) {
    rulesub* r = nullptr;
    EXPECT_EQ(zx::library_at<zx::phonetics_kind>(*s.get(), index, r), 0);
    const zxtest::rulesub_answer a = zxtest::rulesub_reference(*r, text, 1024);
    EXPECT_EQ(a.result, 0);
    return a.out;
  };
  struct Row {
    const char* name;
    bool set_rule;
    const std::string& text;
    std::function<std::string(int32_t, const std::string&)> small;
  };
  const Row rows[] = {
      {"phonetics: 2,000 letter groups and [^AEIOU]Y on 1 KB of names", true, names, word_by_word},
      {"phonetics: 2,000 letter groups and [^AEIOU]Y on one word of 849 letters", true, word, as_stated},
      {"phonetics: 2,000 letter groups on one word of 849 letters", false, word, as_stated},
  };
  ASSERT_GT(names.size(), 1000u);
  ASSERT_EQ(word.size(), 849u);
  for (const Row& r : rows) {
    int32_t index = -1;
    const std::vector<phx_rule> rules = hostile::letter_groups(TARVEX_SOURCE_KB, r.set_rule);
    ASSERT_GT(rules.size(), 2000u);
    ASSERT_EQ(hostile::phonetics_make(s, rules, &index), 0) << s.last_error_text();
    zx_errors_clear(s);
    EXPECT_EQ(apply(index, r.text), r.small(index, r.text)) << r.name;
    EXPECT_FALSE(zxtest::error_listed(s, 8002, CIRCULAR)) << r.name;
    zx_aaaaik(s, index);
  }
}
