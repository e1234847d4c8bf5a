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
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_api.h"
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

std::vector<std::string> copies(size_t n, const std::string& x) { return std::vector<std::string>(n, x); }

// A regexlib file of n elements that each compile to some 50 KB of code:
// loading it along the session's path gives the load's status.
int large_regexlib_load(zx_session_info_* s, const TempDir& dir, size_t n) {
  std::vector<hostile::element> elements;
  for (size_t i = 0; i < n; ++i) elements.push_back({hostile::nested_repeats(static_cast<int64_t>(i)), "x"});
  hostile::regexlib_file_write(dir.file("large.rgx.xml"), elements, "ENUSA", "English (United States)", ENUSA);
  EXPECT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  int32_t index = -1;
  return zx_aaaakv(s, "large.rgx", nullptr, &index);
}

// The message of that load: the first element whose code takes the
// library's past what one library may hold, counted apart.
std::string large_regexlib_text() {
  size_t code = 0;
  for (int64_t i = 0;; ++i) {
    const std::string x = hostile::nested_repeats(i);
    zx::rx::compile_error err;
    const zx::rx::pattern_ptr p = zx::rx::compile(x.data(), x.size(), true, err);
    code += p ? zx::rx::bytes_of(*p).code : 0;
    if (code > zx::regexlib_code_max || !p)
      return "Regexlib large.rgx is not loaded: with element " + std::to_string(i + 1) + " ('" + x +
             "') its expressions compile to more than " + std::to_string(zx::regexlib_code_max) + " bytes of code or " +
             std::to_string(zx::regexlib_machine_max) + " of machine code.";
  }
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
       // Each step is weighed by the run of letters it can read: the budget
       // pays for 16 of the searches, and the 17th rule is the one refused.
       0, 4101, limit_text(scanning(16))},
      {"regexlib apply: four hostile elements",
       [&](zx_session_info_* s) {
         return regexlib_apply(s, {expression(18, 0), expression(18, 1), expression(18, 2), expression(18, 3)}, a1024);
       },
       0, 4101, limit_text(expression(18, 0))},
      // A step that reads the rest of the text testing every character
      // against a class of hundreds of properties, at every position.
      {"chopper: twenty rules of a possessive repeat of a class of 330 properties",
       [&](zx_session_info_* s) { return chop(s, copies(20, hostile::property_scan(330)), a1024); }, 0, 4101,
       limit_text(hostile::property_scan(330))},
      {"chopper: three rules of sixteen calls of a group that reads so",
       [&](zx_session_info_* s) { return chop(s, copies(3, hostile::group_calls(300)), a1024); }, 0, 4101,
       limit_text(hostile::group_calls(300))},
      {"regexlib apply: ten elements of sixteen calls of such a group of 1,000 properties",
       [&](zx_session_info_* s) { return regexlib_apply(s, copies(10, hostile::group_calls(1000)), a1024); }, 0, 4101,
       limit_text(hostile::group_calls(1000))},
      // Elements that compile large: the load stops where the library
      // would hold more than it may.
      {"regexlib load: elements of 50 KB of code each",
       [&](zx_session_info_* s) {
         TempDir dir;
         return large_regexlib_load(s, dir, 2000);
       },
       -302, -302, large_regexlib_text()},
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

// 500,000 surname-like words that share their first letter in place of the
// demonstration's family names, and 1,020 bytes of them each one letter
// off parsed at threshold 0: the parse's similar-word searches spend the
// call's steps, the words after count as not found with one warning, and
// the next call has its steps again.
TEST(HostileContent, SimilarWordLookupsEndAtTheirBound) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  int name = -1, family = -1;
  ASSERT_GE(zx_parse_defn_index_get_by_name(s, "Name", &name), 0);
  ASSERT_GE(zx_vocabulary_load(s, "family_names.vcb", nullptr, &family), 0);
  vocabulary* v = nullptr;
  ASSERT_EQ(zx::vocab_get_by_index(s, family, &v), 0);
  const std::vector<std::string> words = hostile::surnames(500000, true);
  zx::vocab_file f;
  f.categories = {{"FAMILY", "family name"}};
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  for (const std::string& w : words) f.words.push_back({w, 50, "FAMILY"});
  ASSERT_EQ(zx::vocab_from_file(s, *v, f, "hostile"), 0);
  ASSERT_EQ(zx_parse_defn_fuzzy_vocab_lookup_params_set(s, name, 1, 0), 0);
  zx_errors_clear(s);
  zx_token_ tokens[ZX_TOKENS_MAX];
  int count = 0;
  const std::string text = hostile::one_letter_off(words, 1020);
  EXPECT_GE(zx_parse_by_index(s, name, text.c_str(), tokens, &count), 0) << s.last_error_text();
  EXPECT_EQ(s.get()->call.similar_steps, 0u);
  auto warnings = [&] {
    std::vector<std::string> out;
    for (const auto& [code, message] : zxtest::listed_errors(s))
      if (code == 4102) out.push_back(message);
    return out;
  };
  ASSERT_EQ(warnings().size(), 1u);
  const std::string start =
      "Similar-word lookups spent " + std::to_string(zx::CALL_SIMILAR_STEPS) + " steps in one call at the word '";
  EXPECT_EQ(warnings()[0].substr(0, start.size()), start);
  const std::string off = hostile::one_letter_off(words, 20);
  EXPECT_GE(zx_parse_by_index(s, name, off.c_str(), tokens, &count), 0) << s.last_error_text();
  EXPECT_GT(s.get()->call.similar_steps, 0u) << "the next call has its steps again";
  EXPECT_LT(s.get()->call.similar_steps, zx::CALL_SIMILAR_STEPS) << "and searches";
  EXPECT_EQ(warnings().size(), 1u);
}

namespace {

// Whether a call on s met a bound: a match refused for want of steps, or
// phonetics rewriting stopped.
bool bound_met(zx_session_info_* s) {
  for (const auto& [code, text] : zxtest::listed_errors(s))
    if (code == 4101 || code == 8002) return true;
  return false;
}

// The words of a chop of text by a chopper of the rules, then b+.
std::string chop_words(zx_session_info_* s, std::vector<std::string> rules, const std::string& text) {
  rules.push_back("b+");
  int c = -1;
  EXPECT_EQ(hostile::chopper_make(s, rules, &c), 0);
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int count = ZX_CHOP_TEXT_MAX + 1;
  EXPECT_EQ(zx_aaaaxb(s, c, text.c_str(), words, &count), 0);
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(words[i]) + "|";
  return out;
}

template <class Make>
std::vector<std::string> made(size_t n, Make&& make) {
  std::vector<std::string> x;
  for (size_t i = 0; i < n; ++i) x.push_back(make(i));
  return x;
}

}  // namespace

// Ordinary content at the largest sizes it comes in gives what the same
// content gives small, and no call meets a bound: the bounds measure work,
// and such content does little however much of it there is.
TEST(OrdinaryContent, AtItsLargestGivesWhatItGivesSmall) {
  std::string abba;
  while (abba.size() < 1024) abba += "abba";
  std::string hello;
  while (hello.size() + 12 <= 1019) hello += "hello world ";
  struct Row {
    const char* name;
    // The result of the call on the content, small or at its largest;
    // met: whether the call met a bound.
    std::function<std::string(bool large, bool& met)> run;
  };
  auto chopper_row = [&](size_t n, std::function<std::string(size_t)> rule) {
    return [=](bool large, bool& met) {
      Session s(TARVEX_DEMO_KB, true);  // choppers are made in an edit session
      EXPECT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
      const std::string words = chop_words(s, large ? made(n, rule) : std::vector<std::string>{}, abba);
      met = bound_met(s);
      return words;
    };
  };
  // Literals of the text's own letters that it does not hold (eleven
  // letters a and b; the text holds four such runs).
  auto unheld = [&](size_t i) {
    std::string x;
    for (size_t v = i * 4 + 2048; v > 1; v /= 2) x += v % 2 ? 'b' : 'a';
    return abba.find(x) == std::string::npos ? x : "zq" + x;
  };
  auto literal = [](size_t i) { return "zq" + std::to_string(i) + "b"; };
  // An ordinary phonetics library of 2,000 letter groups (with a negated
  // set, or without) applied to a text whole: small, the names rewritten
  // one by one, or the long word by the run as stated
  // (tests/support/rulesub_reference.h), whose steps never run out.
  const std::string names = hostile::family_names(TARVEX_SOURCE_KB, 1020);
  const std::string word = hostile::family_names(TARVEX_SOURCE_KB, 850, "");
  EXPECT_GT(names.size(), 1000u);
  EXPECT_EQ(word.size(), 849u);
  auto phonetics_row = [](bool set_rule, const std::string& text, bool by_word) {
    return [=](bool large, bool& met) {
      Session s(TARVEX_DEMO_KB, true);
      int32_t index = -1;
      const std::vector<phx_rule> rules = hostile::letter_groups(TARVEX_SOURCE_KB, set_rule);
      EXPECT_GT(rules.size(), 2000u);
      EXPECT_EQ(hostile::phonetics_make(s, rules, &index), 0) << s.last_error_text();
      zx_errors_clear(s);
      char out[1029];
      auto apply = [&](const std::string& t) {
        EXPECT_EQ(zx_aaaaiq(s, index, t.c_str(), out, 1024), 0) << s.last_error_text();
        return std::string(out);
      };
      std::string result;
      if (large) {
        result = apply(text);
      } else if (by_word) {
        std::string w;
        std::istringstream in(text);
        while (in >> w) result += (result.empty() ? "" : " ") + apply(w);
      } else {
        rulesub* r = nullptr;
        EXPECT_EQ(zx::library_at<zx::phonetics_kind>(*s.get(), index, r), 0);
        const zxtest::rulesub_answer a = zxtest::rulesub_reference(*r, text, 1024);
        EXPECT_EQ(a.result, 0);
        result = a.out;
      }
      met = bound_met(s);
      zx_aaaaik(s, index);
      return result;
    };
  };
  const std::vector<Row> rows = {
      {"chopper: 1,000 literal rules before a matching one", chopper_row(1000, literal)},
      {"chopper: 10,000 literal rules before a matching one", chopper_row(10000, literal)},
      {"chopper: 2,000 literal rules whose first letter stands all through the text", chopper_row(2000, unheld)},
      {"pattern analysis: 5,000 elements before one that matches, half their first letters all through the text",
       [&](bool large, bool& met) {
         TempDir dir;
         std::vector<hostile::element> elements;
         for (size_t i = 0; large && i < 5000; ++i)
           elements.push_back({i % 2 ? "q(?:zx|yw)" + std::to_string(i) + "o" : "\\bw" + std::to_string(i) + "orld\\b", "X"});
         elements.push_back({"hello", "HELLO"});
         hostile::regexlib_file_write(dir.file("shape.rgx.xml"), elements, "L2", "ISO-8859-2 (Latin-2)", 800001);
         zxtest::LocaleKb kb(800001, {{"locale/l2.loc.xml", "locale/l2.loc"}},
                             dir.path() + ";" + TARVEX_TEST_KB + "/regexlib", false);
         EXPECT_GE(kb.load_rc(), 0) << kb.session().last_error_text();
         char out[ZX_PATTERN_SIZE] = {0};
         EXPECT_EQ(zx_pattern_analyze(kb.s(), "Shape", hello.c_str(), out), 0) << kb.session().last_error_text();
         met = bound_met(kb.s());
         return std::string(out);
       }},
      {"phonetics: 2,000 letter groups and [^AEIOU]Y on 1 KB of names", phonetics_row(true, names, true)},
      {"phonetics: 2,000 letter groups and [^AEIOU]Y on one word of 849 letters", phonetics_row(true, word, false)},
      {"phonetics: 2,000 letter groups on one word of 849 letters", phonetics_row(false, word, false)},
  };
  for (const Row& r : rows) {
    bool small_met = true, large_met = true;
    const std::string small = r.run(false, small_met);
    EXPECT_FALSE(small_met) << r.name;
    EXPECT_EQ(r.run(true, large_met), small) << r.name;
    EXPECT_FALSE(large_met) << r.name;
  }
}
