// Hostile knowledge-base content with an ordinary text: each call ends at the
// engine's per-call bounds with its status and warning, and the session
// works on afterwards.  The constructions are those that made one call run
// for seconds or minutes, at a small size; timing is for the benchmarks
// (bench/bounds_bench.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/library/regexlib/regx.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;
using zxtest::TempDir;

constexpr int ENUSA = 29840;
constexpr int L1 = 800000;

std::string hostile(int repeats, int i, bool caseless = false) {
  return std::string(caseless ? "(?i)" : "") + "(?:a|a){" + std::to_string(repeats) + "}(?:a|a|a)b|c" +
         std::to_string(i);
}

// A look-ahead over the rest of the text, fifteen times a position.
std::string scanning(int i) { return "(?:a(?=[a-z]*$)){15}b|c" + std::to_string(i); }

std::string limit_text(const std::string& expression) {
  return "The regular expression '" + expression + "' reached a match limit; it was taken as not matching.";
}

const char* const CIRCULAR = "Phonetics rules applied with a problem: Rules with REWIND flag caused circular replacement.";

struct phx_rule {
  std::string search, replacement;
  int priority, flags;
};

// Builds a phonetics library through the exports and applies it to text.
int phonetics_apply(zx_session_info_* s, const std::vector<phx_rule>& rules, const std::string& text) {
  int32_t index = -1, rule = -1;
  EXPECT_EQ(zx_aaaaim(s, "hostile", &index), 0);
  for (const phx_rule& r : rules)
    EXPECT_EQ(zx_aaaain(s, index, r.search.c_str(), r.replacement.c_str(), r.priority, r.flags, &rule), 0);
  EXPECT_EQ(zx_aaaaio(s, index), 0);
  char out[1029];
  const int rc = zx_aaaaiq(s, index, text.c_str(), out, 1024);
  zx_aaaaik(s, index);
  return rc;
}

std::vector<phx_rule> with_others(std::vector<phx_rule> rules, int n, const char* first) {
  for (int i = 0; i < n; ++i) rules.push_back({first + std::to_string(i), "X", 50, 0});
  return rules;
}

int chop(zx_session_info_* s, const std::vector<std::string>& expressions, const std::string& text) {
  static int serial = 0;
  const std::string name = "hostile" + std::to_string(serial++) + ".chp";
  int c = -1, id = -1;
  EXPECT_EQ(zx_chopper_create(s, name.c_str(), &c), 0);
  for (const std::string& x : expressions)
    EXPECT_EQ(zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id), 0) << x;
  zx_chopper_rules_enabled_set(s, c, 1);
  static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int count = ZX_CHOP_TEXT_MAX + 1;
  return zx_aaaaxb(s, c, text.c_str(), words, &count);
}

int regexlib_apply(zx_session_info_* s, const std::vector<std::string>& expressions, const std::string& text) {
  int32_t index = -1;
  EXPECT_EQ(zx_aaaalg(s, &index), 0);
  zx_regexlib* lib = nullptr;
  EXPECT_EQ(zx::regexlib_get_by_index(s, index, &lib), 0);
  EXPECT_EQ(zx_aaaalc(s, lib, static_cast<int>(expressions.size())), 0);
  for (size_t i = 0; i < expressions.size(); ++i)
    EXPECT_EQ(zx_aaaald(s, lib, static_cast<int>(i), expressions[i].c_str(), "x", ""), 0);
  char out[ZX_REGEXLIB_OUTPUT_SIZE];
  const int rc = zx_aaaali(s, lib, text.c_str(), out);
  zx_aaaala(s, index);
  return rc;
}

// The language-guess fixture (tests/kb/langrun) with its definition
// "Letters" given a known-pattern regexlib of hostile expressions.
class HostileLangKb {
 public:
  explicit HostileLangKb(const std::vector<std::string>& expressions) {
    Session writer;
    install(writer, std::string(TARVEX_TEST_KB) + "/langrun/l1.loc.xml", "locale/l1.loc");
    for (const char* name : {"run_one", "run_two"})
      install(writer, std::string(TARVEX_TEST_KB) + "/langrun/" + name + ".sch.xml", std::string("scheme/") + name + ".sch");
    std::string records;
    for (const std::string& x : expressions)
      records += "<record><field column=\"Regex\">" + x +
                 "</field><field column=\"Substitution\"></field><field column=\"Options\">1</field></record>\n";
    const std::string plain = dir_.file("run_letters.rgx.xml");
    zxtest::write_file(plain,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tvxml SYSTEM \"tvxml.dtd\">\n<tvxml>\n"
                       "<file type=\"Regexlib\" version=\"7.0\">\n"
                       "<property name=\"Locale ISO Code\">L1</property>\n"
                       "<property name=\"Locale Description\">ISO-8859-1 (Latin-1)</property>\n"
                       "<property name=\"Locale Code\">800000</property>\n"
                       "<data length=\"" + std::to_string(expressions.size()) + "\"><layout width=\"3\">"
                       "<column type=\"string\">Regex</column><column type=\"string\">Substitution</column>"
                       "<column type=\"int\">Options</column></layout>\n" + records + "</data></file></tvxml>\n");
    install(writer, plain, "regexlib/run_letters.rgx");
  }
  const char* root() const { return dir_.path().c_str(); }

 private:
  void install(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zxtest::encipher_fixture(writer, from, dir_.file(to));
  }
  TempDir dir_;
};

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
       [&](zx_session_info_* s) { return chop(s, {hostile(19, 0)}, a1024); }, 0, 4101, limit_text(hostile(19, 0))},
      {"chopper: two hostile expression rules",
       [&](zx_session_info_* s) { return chop(s, {hostile(19, 0), hostile(19, 1)}, a1024); }, 0, 4101,
       limit_text(hostile(19, 0))},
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
         return regexlib_apply(s, {hostile(18, 0), hostile(18, 1), hostile(18, 2), hostile(18, 3)}, a1024);
       },
       0, 4101, limit_text(hostile(18, 0))},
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
  for (int i = 0; i < 4; ++i) expressions.push_back(hostile(18, i, true));
  HostileLangKb kb(expressions);
  Session s(kb.root());
  ASSERT_GE(zx_zem_locale_load(s, L1, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS), 0) << s.last_error_text();
  int score = -1;
  EXPECT_EQ(zx_language_guess_score(s, "Letters", std::string(1024, 'a').c_str(), &score), 0);
  EXPECT_TRUE(zxtest::error_listed(s, 4101, limit_text(expressions[0]))) << s.last_error_text();
}
