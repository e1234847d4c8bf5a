// Hostile knowledge-base content with an ordinary text: each call ends at the
// engine's per-call bounds with its status and warning, and the session
// works on afterwards.  The constructions are those that made one call run
// for seconds or minutes, at a small size; timing is for the benchmarks
// (bench/bounds_bench.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/library.h"
#include "engine/library/scheme/sch_match.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/extract/extr_run.h"
#include "engine/run/ident/enty_run.h"
#include "engine/run/parse/lr_auto.h"
#include "engine/run/parse/lr_pars.h"
#include "engine/run/parse/pars.h"
#include "engine/run/parse/pars_share.h"
#include "support/hostile_content.h"
#include "support/kb_fixture.h"
#include "support/rulesub_reference.h"
#include "support/rx_generator.h"
#include "support/scheme_runs.h"
#include "support/similar_oracle.h"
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
// The text names what stopped the rewriting: the steps of the call.
const char* const STEPS_SPENT =
    "Phonetics rules applied with a problem: Rewriting spent the steps one call may take; the rest of the text was "
    "left as it stands.";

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

// The first of the expressions nested_repeats(0), (1), ... whose code
// takes what they hold together past what one library may hold, counted
// apart.
int64_t first_past_library_bound() {
  size_t code = 0, machine = 0;
  for (int64_t i = 0;; ++i) {
    const std::string x = hostile::nested_repeats(i);
    zx::rx::compile_error err;
    const zx::rx::pattern_ptr p = zx::rx::compile(x.data(), x.size(), true, err);
    if (!p) return i;
    code += zx::rx::bytes_of(*p).code;
    machine += zx::rx::bytes_of(*p).machine;
    if (code > zx::regexlib_code_max || machine > zx::regexlib_machine_max) return i;
  }
}

// The bound, as messages state it.
std::string library_bound_text() {
  return std::to_string(zx::regexlib_code_max) + " bytes of code or " + std::to_string(zx::regexlib_machine_max) +
         " of machine code.";
}

// The message of that load: the element past the bound.
std::string large_regexlib_text() {
  const int64_t i = first_past_library_bound();
  return "Regexlib large.rgx is not loaded: with element " + std::to_string(i + 1) + " ('" +
         hostile::nested_repeats(i) + "') its expressions compile to more than " + library_bound_text();
}

// A chopper large.chp of n rules that each compile to some 50 KB of code,
// added through the exports: the status of the first add that fails.
int large_chopper_make(zx_session_info_* s, size_t n, int* chopper) {
  if (int rc = zx_chopper_create(s, "large.chp", chopper)) return rc;
  for (size_t i = 0; i < n; ++i) {
    int id = -1;
    const std::string x = hostile::nested_repeats(static_cast<int64_t>(i));
    if (int rc = zx_chopper_regex_rule_add(s, *chopper, x.c_str(), nullptr, nullptr, 3, nullptr, &id)) return rc;
  }
  return 0;
}

// The message of that chopper's refusal: the rule past the bound (rules
// are numbered from 0).
std::string large_chopper_text() {
  const int64_t i = first_past_library_bound();
  return "Chopper large.chp does not take rule " + std::to_string(i) + " ('" + hostile::nested_repeats(i) +
         "'): with it its expressions would compile to more than " + library_bound_text();
}

// Proper-casing of text by the demonstration's "Proper Name", its known
// patterns a regexlib of the expressions along the session's path (dir).
int known_patterns_case(zx_session_info_* s, const TempDir& dir, const std::vector<std::string>& expressions,
                        const std::string& text) {
  std::vector<hostile::element> elements;
  for (const std::string& x : expressions) elements.push_back({x, "x"});
  hostile::regexlib_file_write(dir.file("known.rgx.xml"), elements, "ENUSA", "English (United States)", ENUSA);
  EXPECT_EQ(zx_path_set(s, dir.path().c_str()), 0);
  int index = -1;
  EXPECT_EQ(zx_case_defn_index_get_by_name(s, "Proper Name", &index), 0);
  EXPECT_GE(zx_case_defn_known_patrn_rgx_name_set(s, index, "known.rgx"), 0);
  char out[ZX_CASE_TEXT_SIZE];
  return zx_propercase_by_index(s, index, text.c_str(), out, -1);
}

// ---- grammar patterns ----

std::string parse_limit_text(const std::string& grammar) {
  return "Parsing with grammar '" + grammar + "' reached the limit of " + std::to_string(zx::CALL_PARSE_STEPS) +
         " parse steps of one call; this and further parses were taken as finding nothing.";
}

std::string lr_too_large_text(const std::string& grammar, const std::string& root,
                              uint64_t bound = zx::LR_AUTOMATON_BYTES_MAX) {
  return "Grammar '" + grammar + "' with root '" + root + "' would make an LR automaton of more than " +
         std::to_string(bound) + " bytes; no LR parser can be made with it.";
}

const std::string contact_text = hostile::contact_words(1005);

// The parse steps the last run of identify_with or extract_with charged.
uint64_t run_steps = 0;

// "Contact Field" given the patterns, run on text: the value, and with a
// record every identity with its hits (root, sought, words, the scores of
// the solutions).
std::string identify_with(zx_session_info_* s, const std::vector<hostile::grammar_pattern>& patterns,
                          const std::string& text, bool record, int* status) {
  int d = -1;
  EXPECT_EQ(zx_identification_defn_index_get_by_name(s, "Contact Field", &d), 0);
  EXPECT_EQ(hostile::ident_patterns_add(s, d, patterns), 0);
  zx_ident_info* info = nullptr;
  if (record) {
    EXPECT_EQ(zx_aaaati(&info), 0);
  }
  char value[ZX_IDENT_TEXT_SIZE] = {0};
  *status = zx_aaaatp(s, "Contact Field", text.c_str(), value, info);
  run_steps = zx::CALL_PARSE_STEPS - s->call.parse_steps;
  std::string out = value;
  int ids = 0;
  if (info) {
    EXPECT_EQ(zx_aaaayv(info, &ids), 0);
  }
  char a[ZX_IDENT_TEXT_SIZE], b[ZX_IDENT_TEXT_SIZE], words[ZX_IDENT_TEXT_SIZE];
  for (int i = 0; i < ids; ++i) {
    int score = 0, hits = 0;
    zx_aaaazl(s, info, i, a);
    zx_aaaazj(info, i, &score);
    zx_aaaayw(info, i, &hits);
    out += std::string("|") + a + " " + std::to_string(score) + ":";
    for (int h = 0; h < hits; ++h) {
      int solutions = 0;
      zx_aaaazf(s, info, i, h, a);
      zx_aaabzz(s, info, i, h, b);
      zx_aaaazh(s, info, i, h, words);
      zx_aaaayx(info, i, h, &solutions);
      out += std::string(" ") + a + "/" + b + "[" + words + "]";
      for (int k = 0; k < solutions; ++k) {
        int sc = 0;
        zx_aaabab(info, i, h, k, &sc);
        out += " " + std::to_string(sc);
      }
    }
  }
  zx_aaaatj(info);
  return out;
}

// Extraction "Contact" given the patterns, run on text: the tokens, and
// with a record what the last pattern found in each cluster.
std::string extract_with(zx_session_info_* s, const std::vector<hostile::grammar_pattern>& patterns,
                         const std::string& text, bool record, int* status) {
  int d = -1;
  EXPECT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
  EXPECT_EQ(hostile::extract_patterns_add(s, d, patterns), 0);
  zx_extract_info* info = nullptr;
  if (record) {
    EXPECT_EQ(zx_extract_info_init(&info), 0);
  }
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int n = 0;
  *status = zx_extract_by_index_with_info(s, d, text.c_str(), tokens, &n, info);
  run_steps = zx::CALL_PARSE_STEPS - s->call.parse_steps;
  std::string out;
  for (int t = 0; t < n; ++t) out += std::string(tokens[t].value) + "|";
  int clusters = 0, last = 0;
  if (info) {
    EXPECT_EQ(zx_extract_info_cluster_count_get(s, info, &clusters), 0);
  }
  EXPECT_EQ(zx_extraction_defn_pattern_count_get(s, d, &last), 0);
  --last;
  char matched[ZX_EXTRACT_INFO_TEXT_SIZE];
  for (int q = 0; q < clusters; ++q) {
    int solutions = 0;
    matched[0] = 0;
    zx_extract_info_pattern_matched_string_get(s, info, q, last, matched);
    zx_extract_info_pattern_parse_solution_count_get(s, info, q, last, &solutions);
    out += std::string(" [") + matched + "]";
    for (int k = 0; k < solutions; ++k) {
      int sc = 0;
      zx_extract_info_pattern_parse_solution_score_get(s, info, q, last, k, &sc);
      out += " " + std::to_string(sc);
    }
  }
  zx_extract_info_free(info);
  return out;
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
       8002, 8002, STEPS_SPENT},
      {"phonetics: 2,000 rules, each with a set of its own, none REWIND",
       [&](zx_session_info_* s) {
         std::vector<phx_rule> rules;
         // A and three others of 34 letters and digits: sets that differ.
         const std::string others = "CDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
         for (size_t x = 0; x < others.size() && rules.size() < 2000; ++x)
           for (size_t y = x + 1; y < others.size() && rules.size() < 2000; ++y)
             for (size_t z = y + 1; z < others.size() && rules.size() < 2000; ++z)
               rules.push_back({std::string("[A") + others[x] + others[y] + others[z] + "]B", "X", 50, 0});
         return phonetics_apply(s, rules, upper_a);
       },
       8002, 8002, STEPS_SPENT},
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
       // Each rule's steps are weighed by the run of letters they can read:
       // some twelve rules spend the budget, the thirteenth is refused.
       0, 4101, limit_text(scanning(12))},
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
      {"case: ten known patterns of sixteen calls of such a group of 1,000 properties",
       [&](zx_session_info_* s) {
         TempDir dir;
         return known_patterns_case(s, dir, copies(10, hostile::group_calls(1000)), a1024);
       },
       0, 4101, limit_text(hostile::group_calls(1000))},
      // Grammar patterns that share no parser, each parsing every range of
      // the names and streets its grammar's shape lets through: the call's
      // parse steps run out.
      {"identification: 1,080 patterns of the demonstration's grammars that share no parser",
       [&](zx_session_info_* s) {
         int rc = 0;
         identify_with(s, hostile::distinct_patterns(1080), contact_text, false, &rc);
         return rc;
       },
       0, 4102, parse_limit_text("names.gmr")},
      // One LR pattern whose grammar chains 400 categories, each deriving a
      // word and the next one on either side: every span parses, each in
      // many ways, over an automaton of some 240,000 items.
      {"extraction: one LR pattern of a chain of 400 categories (first call)",
       [&](zx_session_info_* s) {
         EXPECT_EQ(hostile::chain_grammar(s, "chain.gmr", 400, hostile::chain_shape::both), 0);
         int rc = 0;
         extract_with(s, {{"chain.gmr", "C0", "NONE", 5, 1}}, contact_text, false, &rc);
         return rc;
       },
       0, 4102, parse_limit_text("chain.gmr")},
      // The same chain of 1,000 categories would make an automaton of some
      // 1.5 million items: no LR parser is made with it.
      {"extraction: one LR pattern of a chain of 1,000 categories",
       [&](zx_session_info_* s) {
         EXPECT_EQ(hostile::chain_grammar(s, "chain.gmr", 1000, hostile::chain_shape::both), 0);
         int rc = 0;
         extract_with(s, {{"chain.gmr", "C0", "NONE", 5, 1}}, contact_text, false, &rc);
         return rc;
       },
       -1, -1, lr_too_large_text("chain.gmr", "C0")},
      {"extraction: 251 patterns (256 in all) of a grammar whose roots each derive any run of the words",
       [&](zx_session_info_* s) {
         EXPECT_EQ(hostile::any_words_grammar(s, "anywords.gmr", 251), 0);
         int rc = 0;
         extract_with(s, hostile::any_words_patterns("anywords.gmr", 251), contact_text, false, &rc);
         return rc;
       },
       0, 4102, parse_limit_text("anywords.gmr")},
      // Elements that compile large: the load stops where the library
      // would hold more than it may, and a chopper takes no rule past it.
      {"regexlib load: elements of 50 KB of code each",
       [&](zx_session_info_* s) {
         TempDir dir;
         return large_regexlib_load(s, dir, 2000);
       },
       -302, -302, large_regexlib_text()},
      {"chopper: 100 vocabulary rules over 1,000 words A..AB, each prefix of the text read",
       [&](zx_session_info_* s) {
         std::vector<std::string> words;
         for (size_t k = 1; k <= 1000; ++k) words.push_back(std::string(k, 'A') + "B");
         EXPECT_EQ(hostile::family_words_replace(s, words), 0);
         int c = -1, id = -1;
         EXPECT_EQ(zx_chopper_create(s, "vocabulary.chp", &c), 0);
         for (int i = 0; i < 100; ++i)
           EXPECT_EQ(zx_chopper_vocab_rule_add(s, c, "family_names.vcb", nullptr, nullptr, nullptr, 3, nullptr, &id), 0);
         EXPECT_EQ(zx_chopper_rules_enabled_set(s, c, 1), 0);
         static char words_out[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
         int count = ZX_CHOP_TEXT_MAX + 1;
         return zx_aaaaxb(s, c, a1024.c_str(), words_out, &count);
       },
       0, 4101,
       "A chopper's rule of the vocabulary 'family_names.vcb' reached the match limit; it and further matches were "
       "taken as not matching."},
      {"chopper: rules of 50 KB of code each",
       [&](zx_session_info_* s) {
         int c = -1;
         return large_chopper_make(s, 2000, &c);
       },
       -4100, -4100, large_chopper_text()},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB, true);  // choppers and patterns are made in an edit session
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    EXPECT_EQ(r.call(s), r.status) << r.name;
    EXPECT_TRUE(zxtest::error_listed(s, r.warning, r.text)) << r.name << ": " << s.last_error_text();
    // The next call has its whole budget again: an ordinary chop works.
    EXPECT_EQ(chop(s, {"b+"}, "abba"), 0) << r.name;
    EXPECT_EQ(s.last_error_code(), r.warning) << r.name << ": nothing new is reported";
  }
}

// Families of expressions whose work the reader of expressions once took
// for less than it is, generated members of each on 1,024 letters a:
// neighbouring groups whose ways the machine code does not count (captures,
// named, told apart, with look-aheads; 14 to 26 of them); a class once read
// as a POSIX class and a non-atomic look-behind once read as a group's
// name, either running on to what followed (over classes of numbers,
// symbols, capitals or Greek letters, repeated possessively, greedily or
// counted); negated
// classes of items whose ASCII part was guessed, or of the universal-name
// property weighed as a table property; neighbouring look-aheads each
// rereading the run; negative look-behinds side by side, each stepping back
// over its length (on letters a or on emoji); case-blind back
// references.  Each call ends within its bound with warning 4101 for one of
// its expressions, and the next call has its budget whole.
TEST(HostileContent, ExpressionsOnceChargedBelowTheirWorkEndAtTheBound) {
  const std::string a1024(1024, 'a');
  auto made = [](size_t n, const std::function<std::string(size_t)>& make) {
    std::vector<std::string> x;
    for (size_t i = 0; i < n; ++i) x.push_back(make(i));
    return x;
  };
  struct Row {
    std::string name;
    std::vector<std::string> expressions;
    bool regexlib;  // applied as a regexlib, else chopper rules
    std::string text = std::string(1024, 'a');
  };
  std::vector<Row> rows;
  const int groups[][2] = {{0, 14}, {1, 20}, {2, 26}, {3, 20}, {0, 24}};
  for (const auto& g : groups)
    for (bool regexlib : {false, true})
      rows.push_back({"uncounted groups of kind " + std::to_string(g[0]) + ", " + std::to_string(g[1]) + " of them",
                      made(regexlib ? 1 : 3, [&](size_t i) { return hostile::uncounted_groups(g[1], g[0], int64_t(i)); }),
                      regexlib});
  const char* kinds[] = {"\\pN", "\\pS", "\\p{Lu}", "\\p{Greek}"};
  const char* repeats[] = {"*+", "*", "{0,2000}"};
  for (size_t k = 0; k < 4; ++k) {
    // As many as a chopper rule's 1,024 bytes hold.
    const std::string items = [&] {
      std::string x;
      while (x.size() + std::strlen(kinds[k]) <= 900) x += kinds[k];
      return x;
    }();
    const std::string repeat = repeats[k % 3];
    rows.push_back({std::string("a class once read as POSIX, of ") + kinds[k] + repeat,
                    made(40, [&](size_t) { return "[[:a](?=a)[^" + items + "]" + repeat + "[\\x01:]"; }), false});
    rows.push_back({std::string("a non-atomic look-behind, of ") + kinds[k] + repeat,
                    made(40, [&](size_t) { return "(?<*a|)(?=a)[^" + items + "]" + repeat + "(?:>\\x01|\\x02)"; }),
                    false});
  }
  for (const char* kind :
       {"\\pS", "\\pP", "\\pZ", "\\p{Lu}", "[:punct:]", "[:upper:]", "[:cntrl:]", "\\N{U+1F600}"}) {
    const bool posix = kind[0] == '[';  // a property under (*UCP), else one byte table
    rows.push_back({std::string("a negated class of ") + kind,
                    made(40, [&](size_t i) {
                      return hostile::guessed_scan(980 / std::strlen(kind), int64_t(i), kind, posix);
                    }),
                    false});
  }
  // The universal-name property, which the machine code tests by a chain
  // of ranges: one rule reads to the bound.
  for (bool ucp : {false, true})
    for (size_t n : {1, 10})
      rows.push_back({"a negated class of \\p{Xuc}" + std::string(ucp ? " under (*UCP), " : ", ") + std::to_string(n) +
                          " rules",
                      made(n, [&](size_t i) { return hostile::guessed_scan(130, int64_t(i), "\\p{Xuc}", ucp); }),
                      false});
  // Neighbouring look-aheads that each reread the run to its end (as many
  // as a regexlib element holds, or a chopper rule in each of four rules).
  for (const char* unit : {"(?=a*$)", "(?=[a-z]*$)", "(?=.*$)", "(?=\\w*\\z)"})
    for (bool regexlib : {false, true}) {
      std::string x;
      while (x.size() + std::strlen(unit) + 2 <= (regexlib ? 3000 : 1000)) x += unit;
      rows.push_back({std::string("neighbouring look-aheads ") + unit, copies(regexlib ? 1 : 4, x + "\\d"), regexlib});
    }
  // Negative look-behinds side by side, each stepping back over its length
  // before it reads, where stepping back short of the start makes it hold
  // at once: what follows steps back again with no step counted between.
  const std::string emoji = [] {
    std::string x;
    while (x.size() + 4 <= 1024) x += "\xF0\x9F\x98\x80";
    return x;
  }();
  const char* behind_opens[] = {"(?<!", "(*nlb:", "(*negative_lookbehind:"};
  const char* behind_items[] = {"[^!]", "\\w", "\\p{L}"};
  // Past the characters before most positions: 1,024 letters, 256 emoji.
  const int behind_lengths[][3] = {{898, 760, 1020}, {349, 898, 260}};
  for (size_t k = 0; k < 9; ++k)
    for (bool regexlib : {false, true}) {
      const std::string one = std::string(behind_opens[k % 3]) + behind_items[k / 3] + "{" +
                              std::to_string(behind_lengths[k % 2][(k + regexlib) % 3]) + "})";
      std::string x = k % 2 ? "(*UCP)(?i).\xF0\x9F\x98\x80*" : "";
      while (x.size() + one.size() + 8 <= (regexlib ? 3000 : 1000)) x += one;
      rows.push_back({"negative look-behinds side by side " + one, {x + (k % 2 ? "\\w(?!)" : ".\\d")}, regexlib,
                      k % 2 ? emoji : a1024});
    }
  rows.push_back({"sixteen calls of a group reading a negated class of mixed properties",
                  made(10, [](size_t) { return hostile::guessed_calls(1000); }), true});
  rows.push_back({"case-blind back references",
                  made(40, [](size_t i) { return hostile::caseless_reference(int64_t(i)); }), false});
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
    EXPECT_EQ(r.regexlib ? regexlib_apply(s, r.expressions, r.text) : chop(s, r.expressions, r.text), 0) << r.name;
    bool named = false;
    for (const std::string& x : r.expressions) named = named || zxtest::error_listed(s, 4101, limit_text(x));
    EXPECT_TRUE(named) << r.name << ": " << s.last_error_text();
    EXPECT_EQ(chop(s, {"b+"}, "abba"), 0) << r.name;
    EXPECT_EQ(s.last_error_code(), 4101) << r.name << ": nothing new is reported";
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

// Every test a run makes of expressions is charged to its call, those that
// rule an element out before any match too: a call that tests a text
// against more elements is charged more.
TEST(ExpressionCharges, GrowWithTheElementsARunTests) {
  auto ruled_out = [](size_t n) {
    std::vector<std::string> x;
    for (size_t i = 0; i < n; ++i) x.push_back("zq" + std::to_string(i));
    return x;
  };
  auto charged = [](zx_session_info_* s) { return zx::CALL_EXPRESSION_STEPS - s->call.expressions.left; };
  struct Row {
    const char* name;
    std::function<uint64_t(size_t elements)> steps;
  };
  const std::vector<Row> rows = {
      {"case: known patterns whose first letters no word holds",
       [&](size_t n) {
         Session s(TARVEX_DEMO_KB, true);
         EXPECT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES | ZX_LOAD_CASE), 0) << s.last_error_text();
         TempDir dir;
         EXPECT_EQ(known_patterns_case(s, dir, ruled_out(n), "henry the eighth of england"), 0);
         return charged(s);
       }},
      {"language guess: known patterns of plain words on a short text",
       [&](size_t n) {
         TempDir kb;
         EXPECT_EQ(hostile::langrun_kb_write(kb.path(), ruled_out(n)), 0);
         Session s(kb.path().c_str());
         EXPECT_GE(zx_zem_locale_load(s, L1, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS), 0) << s.last_error_text();
         int score = -1;
         EXPECT_EQ(zx_language_guess_score(s, "Letters", "hello world", &score), 0);
         return charged(s);
       }},
  };
  for (const Row& r : rows) EXPECT_GT(r.steps(200), r.steps(100)) << r.name;
}

// What a chopper's rules hold follows them: a rule replaced or cleared
// away gives its room back.
TEST(ChopperBound, RoomComesBackWithRulesReplacedOrCleared) {
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
  int c = -1;
  ASSERT_EQ(large_chopper_make(s, 2000, &c), -4100);
  const std::string next = hostile::nested_repeats(first_past_library_bound());
  auto add = [&](const std::string& x) {
    int id = -1;
    return zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id);
  };
  EXPECT_EQ(add(next), -4100);
  // The last rule made small: the refused one fits.
  int count = 0;
  ASSERT_EQ(zx_chopper_rules_list_count(s, c, &count), 0);
  std::vector<int> ids(static_cast<size_t>(count));
  ASSERT_EQ(zx_chopper_rules_list_get(s, c, ids.data()), 0);
  EXPECT_EQ(zx_chopper_rule_regex_set(s, c, ids.back(), "b+"), 0);
  EXPECT_EQ(add(next), 0);
  EXPECT_EQ(add(next), -4100);
  // A rule that becomes a vocabulary rule holds nothing.
  zx_chopper_rule_method_vocab_set(s, c, ids.front(), "nosuch", nullptr);  // not found: the rule says so
  int method = -1;
  EXPECT_EQ(zx_chopper_rule_method_get(s, c, ids.front(), &method), 0);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(add(next), 0);
  // A replacement past the bound leaves the rule as it was.
  EXPECT_EQ(zx_chopper_rule_regex_set(s, c, ids.back(), next.c_str()), -4100);
  char expression[ZX_CHOPPER_TEXT_SIZE] = {0};
  EXPECT_EQ(zx_chopper_rule_regex_get(s, c, ids.back(), expression), 0);
  EXPECT_STREQ(expression, "b+");
  // Cleared, every rule fits again.
  ASSERT_EQ(zx_chopper_rules_list_clear(s, c), 0);
  EXPECT_EQ(add(next), 0);
}

// Hostile similar-word content in place of the demonstration's family
// names, parsed at threshold 0 with 1 KB of words near none of it: long
// words of two letters (each compared whole), accented words whose index
// the call must make after a change of the word table, and case variants
// the call must sort.  Each call ends at the bound with one warning, the
// words past it counting as not found; the next call has its steps again
// (and, where the index can never be paid for, ends at the bound again).
TEST(HostileContent, SimilarWordLookupsEndAtTheirBound) {
  const std::vector<std::string> accented = hostile::letters_of("\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7");
  struct Row {
    const char* name;
    std::vector<std::string> words, queries;
    bool changed;  // the word table changes before the call
  };
  const Row rows[] = {
      {"20,000 words of 200 letters A and B", hostile::drawn_words(20000, "S", {"A", "B"}, 199, 199, 1),
       hostile::drawn_words(5, "S", {"A", "B"}, 199, 199, 2), false},
      {"20,000 accented words of 200 letters", hostile::drawn_words(20000, "S", accented, 200, 200, 3),
       hostile::drawn_words(20, "S", accented, 40, 40, 4), true},
      {"150,000 case variants", hostile::drawn_words(150000, "S", {"a", "A", "b", "B", "_"}, 12, 12, 5),
       hostile::drawn_words(60, "S", {"A", "B"}, 12, 12, 6), true},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    int name = -1, family = -1;
    ASSERT_EQ(hostile::family_names_replace(s, r.words, 0, &name), 0) << s.last_error_text();
    ASSERT_GE(zx_vocabulary_load(s, "family_names.vcb", nullptr, &family), 0);
    if (r.changed) {  // a word set to itself again
      char first[ZX_VOCAB_WORD_SIZE];
      int count = 0;
      ASSERT_EQ(zx_aaaaok(s, family, 0, first, &count), 0);
      ASSERT_EQ(zx_aaaaoq(s, family, 0, first, 1), 0);
    }
    zx_errors_clear(s);
    zx_token_ tokens[ZX_TOKENS_MAX];
    int count = 0;
    const std::string text = hostile::joined(r.queries, 1020);
    EXPECT_GE(zx_parse_by_index(s, name, text.c_str(), tokens, &count), 0) << s.last_error_text();
    EXPECT_EQ(s.get()->call.similar_steps, 0u) << r.name;
    auto warnings = [&] {
      std::vector<std::string> out;
      for (const auto& [code, message] : zxtest::listed_errors(s))
        if (code == zx::W_SIMILAR_SPENT) out.push_back(message);
      return out;
    };
    ASSERT_EQ(warnings().size(), 1u) << r.name;
    const std::string start =
        "Similar-word lookups spent " + std::to_string(zx::CALL_SIMILAR_STEPS) + " steps in one call at the word '";
    EXPECT_EQ(warnings()[0].substr(0, start.size()), start);
    EXPECT_GE(zx_parse_by_index(s, name, "ZORRO", tokens, &count), 0) << s.last_error_text();
    if (r.changed) {
      EXPECT_EQ(warnings().size(), 2u) << r.name << ": the next call cannot pay either, and says so once";
    } else {
      EXPECT_GT(s.get()->call.similar_steps, 0u) << r.name << ": the next call has its steps again";
      EXPECT_EQ(warnings().size(), 1u) << r.name;
    }
  }
}

// One extraction spends the expression, similar-word and parse steps of
// its call one after the other: each ends at its bound with its warning,
// the call gives its tokens, and the next call does the same.
// Schemes whose entries share one key, with a standard each.  Caseless runs
// of 1, 1,000 and 100,000 entries of one 100-letter word: a lookup equal to
// the key, or to it but for case, picks the first entry (as the walk over
// every entry did) for the same similar-word steps whatever the run, through
// phrase, element and several-output application.  A lookup padded with
// blanks compares the standards, each paid for: the long run ends at the
// bound (4103, not found) and the next call has its steps again.  A run keyed
// by a match code of 100,000 case variants pays for each data text it
// compares: the exact one at its end is found, a case variant of none ends
// at the bound.
int keyed_one_code(zx_session_info_*, int32_t, int32_t, const char*, char* out, size_t size) {
  std::snprintf(out, size, "K");
  return 0;
}

TEST(SchemeRuns, APickPaysForTheDataTextsItComparesAndEndsAtTheSimilarWordBound) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  const auto letters = scheme_runs::ascii_letters(100);
  const std::string lower = scheme_runs::case_variant(letters, 0);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  const std::string mixed = scheme_runs::case_variant(letters, 0x5555);
  const std::string tail(96, 'q');  // standards of about 100 bytes
  const std::string spent = "Similar-word lookups spent 16000000 steps in one call at the word '  " + lower +
                            " '; it and further similar lookups were taken as not found.";
  auto spent_steps = [&] { return zx::CALL_SIMILAR_STEPS - static_cast<zx_session_info_*>(s)->call.similar_steps; };
  char out[1100];
  int found = 0;
  std::vector<uint64_t> steps_of_one;  // of each lookup in a run of 1,000
  for (size_t n : {size_t{1}, size_t{1000}, size_t{100000}}) {
    int phrase = -1, element = -1;
    const auto rows = scheme_runs::one_key(lower, n, tail);
    ASSERT_EQ(scheme_runs::make(s, ("phrase" + std::to_string(n)).c_str(), ZX_SCHEME_CASELESS, rows, &phrase), 0);
    ASSERT_EQ(scheme_runs::make(s, ("element" + std::to_string(n)).c_str(), ZX_SCHEME_CASELESS | ZX_SCHEME_ELEMENT,
                                rows, &element),
              0);
    const std::string s0 = "S0" + tail;
    struct Look {
      int scheme;
      std::string text, out;
    };
    const Look looks[] = {{phrase, upper, s0},
                          {phrase, lower, s0},
                          {phrase, mixed, s0},
                          {element, "a " + lower + " " + upper + " " + mixed, "a " + s0 + " " + s0 + " " + s0}};
    size_t k = 0;
    for (const Look& l : looks) {
      ASSERT_EQ(zx_transf_scheme_apply(s, l.scheme, l.text.c_str(), out, sizeof out, &found), 0) << n;
      EXPECT_EQ(out, l.out) << n << " " << l.text;
      // A run pays what one data text costs, whatever its length.
      if (n == 1000) steps_of_one.push_back(spent_steps());
      if (n > 1) {
        EXPECT_EQ(spent_steps(), steps_of_one[k++]) << n << " " << l.text;
      }
      EXPECT_LE(spent_steps(), 2000u) << n << " " << l.text;
    }
    // Every entry counts where duplicates are kept: those without an output
    // ("%") are passed over, the first of them all before the two last.
    auto dup_rows = scheme_runs::one_key(lower, n + 1, tail);
    for (size_t i = 0; i + 2 < dup_rows.size(); ++i) dup_rows[i].second = "%";
    int dups = -1;
    ASSERT_EQ(scheme_runs::make(s, ("dups" + std::to_string(n)).c_str(), ZX_SCHEME_CASELESS | ZX_SCHEME_DUPLICATES,
                                dup_rows, &dups),
              0);
    char a[1100], b[1100], c[1100];
    char* outs[3] = {a, b, c};
    int count = 0;
    ASSERT_EQ(zx_transf_scheme_apply_mult_out(s, dups, mixed.c_str(), 3, sizeof a, outs, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(a, dup_rows[n - 1].second);
    EXPECT_EQ(b, dup_rows[n].second);
    EXPECT_EQ(spent_steps(), 0u) << n;

    const std::string padded = "  " + lower + " ";
    ASSERT_EQ(zx_transf_scheme_apply(s, phrase, padded.c_str(), out, sizeof out, &found), 0);
    EXPECT_EQ(found, n < 100000 ? 1 : 0) << n;
    if (n == 1000) {
      EXPECT_GE(spent_steps(), 1000 * (100 + 100 + 8)) << "each standard compared is paid";
    }
    if (n == 100000) {
      EXPECT_EQ(out, padded);
      EXPECT_EQ(spent_steps(), zx::CALL_SIMILAR_STEPS);
      EXPECT_TRUE(zxtest::error_listed(s, 4103, spent));
      ASSERT_EQ(zx_transf_scheme_apply(s, phrase, lower.c_str(), out, sizeof out, &found), 0);
      EXPECT_EQ(out, s0);
    }
  }

  // Keyed by one code: every data text of the run differs, in byte order.
  int32_t name = -1;
  ASSERT_EQ(zx::scheme_match_defn_find(s, "Name", &name), 0);
  zx::scheme_matchcode_override one_code(keyed_one_code);
  int keyed = -1;
  const size_t n = 100000;
  ASSERT_EQ(scheme_runs::make(s, "keyed", ZX_SCHEME_MATCH_CODE, scheme_runs::case_variants(letters, n), &keyed, name),
            0)
      << s.last_error_text();
  // In byte order the lower-case variant is the last of the run.
  ASSERT_EQ(zx_transf_scheme_apply(s, keyed, lower.c_str(), out, sizeof out, &found), 0);
  EXPECT_EQ(out, std::string("S0"));
  EXPECT_LT(spent_steps(), zx::CALL_SIMILAR_STEPS);
  EXPECT_GE(spent_steps(), n * 8) << "each data text compared is paid";
  ASSERT_EQ(zx_transf_scheme_apply(s, keyed, upper.c_str(), out, sizeof out, &found), 0);
  EXPECT_EQ(out, upper);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(spent_steps(), zx::CALL_SIMILAR_STEPS);
  EXPECT_EQ(s.last_error_code(), 4103);
}

TEST(HostileContent, OneCallSpendsEveryBudgetInTurn) {
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  int d = -1;
  std::string text;
  ASSERT_EQ(hostile::every_budget_extraction(s, &d, &text), 0) << s.last_error_text();
  static zx_token_ tokens[ZX_TOKENS_MAX];
  for (int call = 0; call < 2; ++call) {
    zx_errors_clear(s);
    int n = 0;
    EXPECT_EQ(zx_extract_by_index(s, d, text.c_str(), tokens, &n), 0) << s.last_error_text();
    EXPECT_GT(n, 0);
    const zx::call_budget& left = s.get()->call;
    EXPECT_TRUE(left.expressions.spent) << "call " << call;
    EXPECT_EQ(left.similar_steps, 0u) << "call " << call;
    EXPECT_EQ(left.parse_steps, 0u) << "call " << call;
    std::vector<int> warned;
    for (const auto& [code, message] : zxtest::listed_errors(s))
      if (code == 4101 || code == 4102 || code == 4103) warned.push_back(code);
    for (int code : {4101, 4102, 4103})
      EXPECT_NE(std::find(warned.begin(), warned.end(), code), warned.end()) << code << ", call " << call;
  }
}

namespace {

// Whether a call on s met a bound: a match refused for want of steps,
// phonetics rewriting stopped, or parses refused.
bool bound_met(zx_session_info_* s) {
  for (const auto& [code, text] : zxtest::listed_errors(s))
    if (code == 4101 || code == 8002 || code == 4102 || code == 4103) return true;
  return false;
}

using PatternRun = std::function<std::string(zx_session_info_*, const std::vector<hostile::grammar_pattern>&,
                                      const std::string&, bool, int*)>;

}  // namespace

namespace {

// The code points in turn, as many whole characters as 1,024 bytes hold.
std::string kilobyte_of(const std::vector<uint32_t>& cps) {
  std::string text;
  for (size_t k = 0;; ++k) {
    const std::string c = rxgen::utf8(cps[k % cps.size()]);
    if (text.size() + c.size() > ZX_CHOP_TEXT_MAX) return text;
    text += c;
  }
}

// The demonstration's calls through which an expression of its knowledge
// base runs: the first rule of names.chp in parse "Name", of contact.chp in
// extraction "Contact", the first element of shape.rgx in pattern analysis
// "Shape"; and a chopper or regexlib of the expression alone.
enum class through { name_parse, contact_extraction, shape_analysis, chopper, regexlib };
constexpr through throughs[] = {through::name_parse, through::contact_extraction, through::shape_analysis,
                                through::chopper, through::regexlib};
const char* through_name(through t) {
  switch (t) {
    case through::name_parse: return "parse \"Name\" (names.chp)";
    case through::contact_extraction: return "extraction \"Contact\" (contact.chp)";
    case through::shape_analysis: return "pattern analysis \"Shape\" (shape.rgx)";
    case through::chopper: return "a chopper rule";
    case through::regexlib: return "a regexlib element";
  }
  return "";
}

struct demo_outcome {
  int status = 0;
  bool met = false;          // a per-call bound was met
  uint64_t charged = 0;      // expression steps the call charged
  std::string result;
};

int first_rule_set(zx_session_info_* s, const char* chopper, const std::string& x) {
  int c = -1, ids[64] = {0};
  if (int rc = zx_chopper_index_get_by_name(s, chopper, &c)) return rc;
  if (int rc = zx_chopper_rules_list_get(s, c, ids)) return rc;
  return zx_chopper_rule_regex_set(s, c, ids[0], x.c_str());
}

// One call on text through t, with expression x in the place t names, in
// a session of the demonstration loaded for editing (the place is set
// again by each call: one session serves calls one after another).
demo_outcome through_demo(Session& s, through t, const std::string& x, const std::string& text) {
  demo_outcome out;
  zx_errors_clear(s);
  if (!x.empty() && t == through::name_parse) {
    EXPECT_EQ(first_rule_set(s, "names.chp", x), 0);
  }
  if (!x.empty() && t == through::contact_extraction) {
    EXPECT_EQ(first_rule_set(s, "contact.chp", x), 0);
  }
  if (!x.empty() && t == through::shape_analysis) {
    int32_t index = -1;
    zx_regexlib* shape = nullptr;
    EXPECT_EQ(zx_aaaalj(s, "shape", &index), 0);
    EXPECT_EQ(zx::regexlib_get_by_index(s, index, &shape), 0);
    EXPECT_EQ(zx_aaaald(s, shape, 0, x.c_str(), "X", ""), 0);
  }
  static zx_token_ tokens[ZX_TOKENS_MAX];
  int n = 0;
  char out_text[ZX_PATTERN_SIZE] = {0};
  switch (t) {
    case through::name_parse:
      out.status = zx_parse(s, "Name", text.c_str(), tokens, &n);
      break;
    case through::contact_extraction:
      out.status = zx_extract(s, "Contact", text.c_str(), tokens, &n);
      break;
    case through::shape_analysis:
      out.status = zx_pattern_analyze(s, "Shape", text.c_str(), out_text);
      out.result = out_text;
      break;
    case through::chopper:
      out.status = chop(s, {x}, text);
      break;
    case through::regexlib: {
      int32_t index = -1;
      zx_regexlib* lib = nullptr;
      EXPECT_EQ(hostile::regexlib_make(s, {x}, &index, &lib), 0);
      out.status = zx_aaaali(s, lib, text.c_str(), out_text);
      out.result = out_text;
      break;
    }
  }
  for (int k = 0; k < n; ++k) out.result += std::string(tokens[k].value) + "|";
  out.charged = zx::CALL_EXPRESSION_STEPS - s.get()->call.expressions.left;
  out.met = bound_met(s);
  return out;
}

}  // namespace

// Expressions whose matcher reads far in ways a step once did not weigh,
// generated members of each family on its own worst text, through the
// demonstration's definitions and as a chopper rule or regexlib element
// alone: grapheme clusters over regional indicators, each of which walks
// back over the indicators before it (look-aheads side by side, each
// reading to the end; counts, wrappers, code points); script runs rechecked
// over all they took at every character given back (greedy and lazy,
// nested, in a look-ahead; letters of one script); a long look-behind after
// a repeat that gives back a character at a time.  Each call ends with
// warning 4101, and its charge stays within the budget.
TEST(HostileContent, FarReadsOfClustersScriptRunsAndLookBehindsEndAtTheBound) {
  struct Row {
    std::string what, expression, text;
    std::vector<through> ways;
  };
  std::vector<Row> rows;
  size_t member = 0;
  // Each member one way, the ways in turn.
  auto next_way = [&] { return std::vector<through>{throughs[member % 5]}; };
  const char* const wrappers[] = {"(?=\\X*\\z)", "(*pla:\\X*\\z)", "(?=\\X+$)", "(?*\\X*\\z)"};
  const size_t counts[] = {32, 64, 110};
  const std::vector<uint32_t> regional[] = {{0x1F1E6}, {0x1F1FF}, {0x1F1FA, 0x1F1F8}};
  for (const char* wrapper : wrappers)
    for (size_t count : counts) {
      std::string x;
      // As many as a chopper rule holds.
      for (size_t k = 0; k < count && x.size() + std::strlen(wrapper) <= 1000; ++k) x += wrapper;
      rows.push_back({std::string(wrapper) + " x" + std::to_string(count), x, kilobyte_of(regional[member % 3]),
                      next_way()});
      ++member;
    }
  const char* const bodies[] = {"(?:.)*", ".*", "(?:.)*?", ".*?", "(?:\\w|\\W)*"};
  const char* const runs[] = {"(*sr:%)\\d", "(*script_run:%)\\d", "(?=(*sr:%)\\d)", "(*sr:(*sr:%))\\d"};
  const std::vector<uint32_t> scripts[] = {{'a'}, {0x430}, {0x3B1}};  // Latin, Cyrillic, Greek
  for (size_t k = 0; k < 8; ++k) {
    std::string x = runs[k % 4];
    x.replace(x.find('%'), 1, bodies[k % 5]);
    rows.push_back({x, x, kilobyte_of(scripts[k % 3]), {throughs[k % 5]}});
  }
  for (size_t length : {160, 563})
    rows.push_back({"a look-behind of " + std::to_string(length) + " after .+",
                    "(?s:.)+(*plb:\\s{" + std::to_string(length) + "})(?!)", std::string(1024, 'a'),
                    {throughs[length % 5]}});
  std::unique_ptr<Session> sessions[5];
  for (const Row& r : rows)
    for (through t : r.ways) {
      std::unique_ptr<Session>& s = sessions[static_cast<int>(t)];
      if (!s) {
        s = std::make_unique<Session>(TARVEX_DEMO_KB, true);
        ASSERT_GE(zx_zem_locale_load(*s, ENUSA, ZX_LOAD_ALL), 0) << s->last_error_text();
      }
      const demo_outcome o = through_demo(*s, t, r.expression, r.text);
      EXPECT_GE(o.status, 0) << r.what << " through " << through_name(t);
      EXPECT_TRUE(o.met) << r.what << " through " << through_name(t) << ": charged " << o.charged;
      EXPECT_LE(o.charged, zx::CALL_EXPRESSION_STEPS) << r.what;
    }
}

// The demonstration's own expressions on ordinary runs as long as its
// definitions take (digits, blanks, letters, with and without a letter
// after the digits), through parse, match code, standardization and gender
// of "Name", extraction "Contact" and pattern analysis "Shape": no bound is
// met, at most a tenth of the expression steps is charged, and the names
// rule still splits digits from the letters after them.
TEST(OrdinaryContent, DemonstrationRulesOnLongRunsStayFarFromTheBound) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (size_t digits : {300, 560, 1000}) {
    texts.push_back({std::to_string(digits) + " digits", std::string(digits, '7')});
    texts.push_back({std::to_string(digits) + " digits and a name", std::string(digits, '7') + "Smith"});
  }
  texts.push_back({"blanks", "Ann" + std::string(1000, ' ') + "Lee"});
  texts.push_back({"letters", std::string(1020, 'm')});
  texts.push_back({"names", hostile::names_text(TARVEX_SOURCE_KB)});
  auto charged = [](zx_session_info_* s) { return zx::CALL_EXPRESSION_STEPS - s->call.expressions.left; };
  for (const auto& entry : texts) {
    // Named copies of the pair's halves: the calls below capture them.
    const std::string& what = entry.first;
    const std::string& text = entry.second;
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    static zx_token_ tokens[ZX_TOKENS_MAX];
    static char out[ZX_TOKEN_VALUE_SIZE * 2];
    int n = 0;
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"parse", [&] { return zx_parse(s, "Name", text.c_str(), tokens, &n); }},
        {"match code", [&] { return zx_match(s, "Name", 85, text.c_str(), out); }},
        {"standardization", [&] { return zx_standardize(s, "Name", text.c_str(), out); }},
        {"gender", [&] { return zx_gender_determine(s, "Name", text.c_str(), out); }},
        {"extraction", [&] { return zx_extract(s, "Contact", text.c_str(), tokens, &n); }},
        {"pattern analysis", [&] { return zx_pattern_analyze(s, "Shape", text.c_str(), out); }},
    };
    for (const auto& [call, run] : calls) {
      run();
      EXPECT_FALSE(bound_met(s)) << call << " on " << what << ": " << s.last_error_text();
      EXPECT_LE(charged(s), zx::CALL_EXPRESSION_STEPS / 10) << call << " on " << what;
    }
    if (what.find("and a name") == std::string::npos) continue;
    int c = -1;
    ASSERT_EQ(zx_chopper_index_get_by_name(s, "names.chp", &c), 0);
    static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
    int count = ZX_CHOP_TEXT_MAX + 1;
    ASSERT_EQ(zx_aaaaxb(s, c, text.c_str(), words, &count), 0);
    ASSERT_EQ(count, 2) << what;
    EXPECT_EQ(std::string(words[1]), "Smith") << what;
  }
}

// Copies of one pattern search as it does: whatever their number, a call
// gives the same result for the work of one.
TEST(GrammarPatterns, CopiesOfOnePatternCostWhatOneCosts) {
  struct Row {
    const char* name;
    PatternRun run;
    size_t copies;
  };
  const Row rows[] = {
      {"identification, 300 copies", identify_with, 300},
      {"identification, 2,000 copies", identify_with, 2000},
      {"extraction, 251 copies (256 patterns)", extract_with, 251},
  };
  for (const Row& r : rows)
    for (bool record : {false, true}) {
      uint64_t steps[2] = {0, 0};
      std::string result[2];
      for (int large = 0; large < 2; ++large) {
        Session s(TARVEX_DEMO_KB, true);
        ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
        int rc = -1;
        result[large] = r.run(s, hostile::name_copies(large ? r.copies : 1), contact_text, record, &rc);
        steps[large] = run_steps;
        EXPECT_EQ(rc, 0) << r.name;
        EXPECT_FALSE(bound_met(s)) << r.name << ": " << s.last_error_text();
      }
      EXPECT_EQ(result[1], result[0]) << r.name << " record " << record;
      EXPECT_GT(steps[0], 0u) << r.name;
      EXPECT_LE(steps[1], steps[0] + r.copies * zx::PARSE_KEPT_STEPS) << r.name << " record " << record;
    }
}

// Grammars of categories chained in every shape (each deriving a word and
// the next category after it, before it, on both sides, twice, alone or
// beside an empty one), of several lengths, under either parser: the first
// call, which makes what the grammar needs, and the next one each end at
// the call's parse steps with the warning, and a call after an edit of the
// grammar does so again, each giving what the first gave.  Where the LR
// automaton would take more than its bound (from 1,000 categories on both
// sides, in pairs or beside units: a million items and more), every call
// gives the refusal instead.
TEST(GrammarPatterns, ChainedCategoriesOfEveryShapeEndAtTheBound) {
  using hostile::chain_shape;
  const chain_shape shapes[] = {chain_shape::both,  chain_shape::right, chain_shape::left,
                                chain_shape::pairs, chain_shape::units, chain_shape::empties};
  for (int categories : {400, 1000, 2500})
    for (chain_shape shape : shapes)
      for (int length : {0, 1}) {
        const std::string what = std::to_string(categories) + " categories, shape " +
                                 std::to_string(static_cast<int>(shape)) + ", length " + std::to_string(length);
        const bool refused = length == 1 && categories >= 1000 &&
                             (shape == chain_shape::both || shape == chain_shape::pairs || shape == chain_shape::units);
        Session s(TARVEX_DEMO_KB, true);
        ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
        int g = -1;
        ASSERT_EQ(hostile::chain_grammar(s, "chain.gmr", categories, shape, &g), 0) << what;
        int d = -1;
        ASSERT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
        ASSERT_EQ(hostile::extract_patterns_add(s, d, {{"chain.gmr", "C0", "NONE", 5, length}}), 0) << what;
        static zx_token_ tokens[ZX_TOKENS_MAX];
        std::string first;
        for (int call = 0; call < 3; ++call) {
          if (call == 2) {
            ASSERT_EQ(zx_aaaacm(s, g, "EDITED", "edited"), 0);
          }
          zx_errors_clear(s);
          int n = 0;
          const int rc = zx_extract_by_index(s, d, contact_text.c_str(), tokens, &n);
          std::string got;
          for (int t = 0; t < n; ++t) got += std::string(tokens[t].value) + "|";
          if (call == 0) first = got;
          EXPECT_EQ(got, first) << what << ", call " << call;
          if (refused) {
            EXPECT_EQ(rc, -1) << what << ", call " << call;
            EXPECT_TRUE(zxtest::error_listed(s, -1, lr_too_large_text("chain.gmr", "C0"))) << what << ", call " << call;
            continue;
          }
          EXPECT_EQ(rc, 0) << what;
          EXPECT_EQ(s.get()->call.parse_steps, 0u) << what << ", call " << call;
          EXPECT_TRUE(zxtest::error_listed(s, 4102, parse_limit_text("chain.gmr"))) << what << ", call " << call;
        }
        // The steps bound the memory too: a byte of the arena past its
        // first block costs at least 6 steps per 64.
        if (length == 1 && !refused) {
          const parse_arena* a = zx::parse_arena_of(*s.get(), zx::PARSER_LR);
          ASSERT_NE(a, nullptr);
          EXPECT_LE(a->block.blocks.size() * a->block.block_size,
                    a->block.block_size + zx::CALL_PARSE_STEPS / 6 * 64) << what;
        }
      }
}

// A grammar as large as a user makes (500 rules over 100 categories, an LR
// automaton of some 300,000 items) has its automaton built when its
// pattern's parser is made, outside the call's parse steps: every call
// parses a short text with it alike, as a call with no bound on them does.
TEST(GrammarPatterns, ALargeAutomatonIsBuiltOutsideTheCallsThatParseWithIt) {
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  ASSERT_EQ(hostile::dense_grammar(s, "dense.gmr"), 0);
  const std::string text = "Mary Smith";
  std::string first;
  uint64_t steps = 0;
  for (int call = 0; call < 3; ++call) {
    int rc = -1;
    // The pattern is added once; a record shows what it found.
    const std::string got =
        extract_with(s, call ? std::vector<hostile::grammar_pattern>{} : std::vector<hostile::grammar_pattern>{{"dense.gmr", "N80", "N80", 5, 1}},
                     text, true, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(bound_met(s)) << s.last_error_text();
    if (call == 0) {
      first = got;
      steps = run_steps;
      EXPECT_NE(first.find("[Smith]"), std::string::npos) << first;
    }
    EXPECT_EQ(got, first) << "call " << call;
    EXPECT_EQ(run_steps, steps) << "call " << call;
  }
  zx_session_info_& w = *s.get();
  int d = -1;
  zx::defn_record* record = nullptr;
  ASSERT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
  ASSERT_EQ(zx::defn_record_get(&w, zx::DK_EXTRACT, d, &record), 0);
  const zx::extraction_defn_part& p = *zx::extraction_defn_part_of(*record);
  const zx::lr_built& b = *zx::lr_parser_of(*p.patterns.back().parser->parts[zx::PARSER_LR])->shared;
  EXPECT_GT(b.automaton.parse.items.size(), 250000u);
}

namespace {

// The LR part's automaton of extraction "Contact"'s last pattern.
const zx::lr_built* last_pattern_automaton(zx_session_info_* s) {
  int d = -1;
  zx::defn_record* record = nullptr;
  if (zx_extraction_defn_index_get_by_name(s, "Contact", &d) || zx::defn_record_get(s, zx::DK_EXTRACT, d, &record))
    return nullptr;
  const zx::extraction_defn_part* p = zx::extraction_defn_part_of(*record);
  const parser_object* parser = p && !p->patterns.empty() ? p->patterns.back().parser : nullptr;
  const zx::lr_parser* lr = parser ? zx::lr_parser_of(*parser->parts[zx::PARSER_LR]) : nullptr;
  return lr ? lr->shared : nullptr;
}

}  // namespace

// An automaton past the bound of what one may take is refused wherever it
// would be made, with the status and message of that operation, and so
// again every time: when a parser for long inputs is made (a definition
// bound), at the first run that needs it (a parser for short inputs under a
// session's override), and at an edit of its grammar, which is taken back.
// Every call gives what the first gave.
TEST(GrammarPatterns, AnAutomatonPastItsBoundIsRefusedWhereItWouldBeMade) {
  constexpr uint64_t bound = 1 << 20;
  const std::string text = "Mary Smith Street John";
  for (int length : {1, 0}) {
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    zx::lr_automata_bound_set(*s.get(), bound);
    // Some 16,000 items.
    ASSERT_EQ(hostile::chain_grammar(s, "chain.gmr", 100, hostile::chain_shape::both), 0);
    if (length == 0) {
      ASSERT_EQ(zx_parse_opt_params_input_length_override_set(s, 1), 0);
    }
    std::string first;
    for (int call = 0; call < 3; ++call) {
      int rc = 0;
      const std::string got = extract_with(
          s, call ? std::vector<hostile::grammar_pattern>{} : std::vector<hostile::grammar_pattern>{{"chain.gmr", "C0", "NONE", 5, length}},
          text, false, &rc);
      if (call == 0) first = got;
      EXPECT_EQ(got, first) << "length " << length << ", call " << call;
      EXPECT_EQ(rc, -1) << "length " << length << ", call " << call;
      EXPECT_TRUE(zxtest::error_listed(s, -1, lr_too_large_text("chain.gmr", "C0", bound)))
          << "length " << length << ", call " << call << ": " << s.last_error_text();
      zx_errors_clear(s);
    }
  }
  // The bound just what a chain of 100 takes: an edit that adds to it is
  // refused and taken back; what was built stays, for the grammar as it is
  // again, and calls parse as before.  A category added changes nothing.
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  int g = -1;
  ASSERT_EQ(hostile::chain_grammar(s, "chain.gmr", 100, hostile::chain_shape::both, &g), 0);
  int rc = -1;
  const std::string before = extract_with(s, {{"chain.gmr", "C0", "NONE", 5, 1}}, text, false, &rc);
  ASSERT_EQ(rc, 0);
  const uint64_t steps = run_steps;
  const zx::lr_built* b = last_pattern_automaton(s);
  ASSERT_NE(b, nullptr);
  const size_t items = b->automaton.parse.items.size();
  const uint64_t taken = b->bytes;
  zx::lr_automata_bound_set(*s.get(), taken);
  int rules = 0;
  char abbr[1100], name[1100];
  ASSERT_EQ(zx_aaaaci(s, g, 7, abbr, name, &rules), 0);
  ASSERT_STREQ(abbr, "C0");
  EXPECT_EQ(zx_aaaacn(s, g, 7, 50), -304);
  EXPECT_TRUE(zxtest::error_listed(
      s, -304, "Grammar 'chain.gmr' does not take the edit: with it, its LR automaton for root 'C0' would take more than " +
                   std::to_string(taken) + " bytes."))
      << s.last_error_text();
  int now = 0;
  ASSERT_EQ(zx_aaaaci(s, g, 7, abbr, name, &now), 0);
  EXPECT_EQ(now, rules);
  EXPECT_EQ(zx_aaaaco(s, g, 7, 0, "W"), -304);
  ASSERT_EQ(zx_aaaacm(s, g, "EDITED", "edited"), 0);
  grammar* gr = s.get()->zem->grammars.at(g)->lib.get();
  EXPECT_EQ(b->built.load(), uint64_t{gr->edits} + 1);
  EXPECT_EQ(b->automaton.parse.items.size(), items);
  EXPECT_EQ(extract_with(s, {}, text, false, &rc), before);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(run_steps, steps);
  // With room again, an edit builds at once: the next call does not.
  zx::lr_automata_bound_set(*s.get(), zx::LR_AUTOMATON_BYTES_MAX);
  ASSERT_EQ(zx_aaaaco(s, g, 7, 0, "W"), 0);
  EXPECT_EQ(b->built.load(), uint64_t{gr->edits} + 1);
  EXPECT_GT(b->automaton.parse.items.size(), items);
}

// Each identification is a call of its own, with or without a record: many
// in one session, together far past one call's parse steps, each give what
// the first gives.
TEST(GrammarPatterns, EachIdentificationHasTheWholeBudget) {
  Session s(TARVEX_DEMO_KB);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  char first[ZX_IDENT_TEXT_SIZE], value[ZX_IDENT_TEXT_SIZE];
  ASSERT_EQ(zx_identify(s, "Contact Field", contact_text.c_str(), first), 0);
  const uint64_t steps = zx::CALL_PARSE_STEPS - s.get()->call.parse_steps;
  ASSERT_GT(steps, 0u);
  for (uint64_t spent = 0; spent <= 2 * zx::CALL_PARSE_STEPS; spent += steps) {
    ASSERT_EQ(zx_identify(s, "Contact Field", contact_text.c_str(), value), 0);
    ASSERT_STREQ(value, first);
  }
  EXPECT_FALSE(bound_met(s)) << s.last_error_text();
}

// A pattern whose parses another pattern of its parser made first finds
// what it finds alone, also in a result record, which shows every solution;
// with the chart parser and the LR parser.
TEST(GrammarPatterns, PatternsOfOneParserFindWhatEachFindsAlone) {
  const std::string text = "Mary Smith John Jones Street Linda Garcia Avenue David Miller";
  for (int length : {0, 1})
    for (const PatternRun& run : {PatternRun(identify_with), PatternRun(extract_with)})
      for (bool record : {false, true}) {
        const hostile::grammar_pattern probe{"names.gmr", "GIVEN_PART", "FIRST", 5, length};
        const hostile::grammar_pattern before{"names.gmr", "GIVEN_PART", "SUFFIX", 5, length};
        std::string result[2];
        for (int shared = 0; shared < 2; ++shared) {
          Session s(TARVEX_DEMO_KB, true);
          ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
          int rc = -1;
          result[shared] = run(s, shared ? std::vector{before, probe} : std::vector{probe}, text, record, &rc);
          EXPECT_EQ(rc, 0);
        }
        EXPECT_EQ(result[1], result[0]) << "length " << length << " record " << record;
        if (record) {
          EXPECT_NE(result[0].find("[Mary"), std::string::npos) << "the probe finds nothing: " << result[0];
        }
      }
}

namespace {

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

// Thousands of the expressions users write of surnames (to cut names
// apart or mark them), as chopper rules (300, 2,000) and as the elements of
// a pattern analysis's regexlib (1,000, 5,000), on 1 KB of names or of
// prose: each call charges at most a tenth of its expression steps, meets
// no bound, and gives what the expressions of the surnames the text holds
// give alone.
TEST(OrdinaryContent, SurnameExpressionsAtScaleStayFarFromTheBound) {
  const std::string texts[] = {hostile::names_text(TARVEX_SOURCE_KB), hostile::prose_text(TARVEX_SOURCE_KB)};
  const std::vector<std::string> surnames = hostile::capitalised_surnames(TARVEX_SOURCE_KB, 5000);
  ASSERT_EQ(surnames.size(), 5000u);
  auto charged = [](zx_session_info_* s) { return zx::CALL_EXPRESSION_STEPS - s->call.expressions.left; };
  // The words of a chop by the rules (then b+).
  auto chopped = [&](const std::vector<std::string>& rules, const std::string& text, uint64_t& steps, bool& met) {
    Session s(TARVEX_DEMO_KB, true);
    EXPECT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
    const std::string words = chop_words(s, rules, text);
    steps = charged(s);
    met = bound_met(s);
    return words;
  };
  // The shape of the text by a regexlib of the elements (each to X).
  auto shaped = [&](const std::vector<std::string>& expressions, const std::string& text, uint64_t& steps, bool& met) {
    TempDir dir;
    std::vector<hostile::element> elements;
    for (const std::string& x : expressions) elements.push_back({x, "X"});
    hostile::regexlib_file_write(dir.file("shape.rgx.xml"), elements, "L2", "ISO-8859-2 (Latin-2)", 800001);
    zxtest::LocaleKb kb(800001, {{"locale/l2.loc.xml", "locale/l2.loc"}},
                        dir.path() + ";" + TARVEX_TEST_KB + "/regexlib", false);
    EXPECT_GE(kb.load_rc(), 0) << kb.session().last_error_text();
    char out[ZX_PATTERN_SIZE] = {0};
    EXPECT_EQ(zx_pattern_analyze(kb.s(), "Shape", text.c_str(), out), 0) << kb.session().last_error_text();
    steps = charged(kb.s());
    met = bound_met(kb.s());
    return std::string(out);
  };
  for (int family = 0; family < hostile::surname_families; ++family)
    for (const std::string& text : texts) {
      std::vector<std::string> all;
      std::vector<size_t> held;  // where the surnames the text holds stand
      for (const std::string& name : surnames) {
        if (text.find(name) != std::string::npos) held.push_back(all.size());
        all.push_back(hostile::surname_rule(family, name));
      }
      ASSERT_GT(held.size(), 10u);
      // The first n of them, or those of the first n the text holds.
      auto first = [&](size_t n, bool only_held) {
        std::vector<std::string> out;
        if (!only_held) return std::vector<std::string>(all.begin(), all.begin() + long(n));
        for (size_t k : held)
          if (k < n) out.push_back(all[k]);
        return out;
      };
      for (const auto& size : {std::pair<size_t, size_t>{300, 1000}, std::pair<size_t, size_t>{2000, 5000}}) {
        const std::string what = all[0] + " on " + text.substr(0, 20) + ", " + std::to_string(size.first) + " rules";
        uint64_t steps = 0, small_steps = 0;
        bool met = true, small_met = true;
        EXPECT_EQ(chopped(first(size.first, false), text, steps, met),
                  chopped(first(size.first, true), text, small_steps, small_met))
            << what;
        EXPECT_FALSE(met || small_met) << what;
        EXPECT_LE(steps, zx::CALL_EXPRESSION_STEPS / 10) << what;
        EXPECT_EQ(shaped(first(size.second, false), text, steps, met),
                  shaped(first(size.second, true), text, small_steps, small_met))
            << what;
        EXPECT_FALSE(met || small_met) << what;
        EXPECT_LE(steps, zx::CALL_EXPRESSION_STEPS / 10) << what;
      }
    }
}

// The demonstration's grammars with tens of patterns added as a user adds
// them, on 1 KB of names and streets: a call spends at most a tenth of its
// parse steps and gives what the same run gives with no bound on them.
TEST(OrdinaryContent, TensOfGrammarPatternsSpendATenthOfTheParseSteps) {
  struct Row {
    const char* name;
    bool identify;
    std::vector<hostile::grammar_pattern> patterns;
  };
  const Row rows[] = {
      {"identification, 30 patterns of its grammars' roots", true, hostile::ordinary_patterns(30)},
      {"identification, 40 patterns of the person-name parser", true, hostile::sought_variants(40)},
      {"extraction, 30 patterns of its grammars' roots", false, hostile::ordinary_patterns(30)},
      {"extraction, 40 patterns of the person-name parser", false, hostile::sought_variants(40)},
      {"identification, 10 patterns of its grammars' roots that share no parser", true, hostile::distinct_patterns(10)},
      {"extraction, 10 patterns of its grammars' roots that share no parser", false, hostile::distinct_patterns(10)},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    int rc = -1;
    const std::string got = (r.identify ? identify_with : extract_with)(s, r.patterns, contact_text, false, &rc);
    EXPECT_EQ(rc, 0) << r.name;
    EXPECT_FALSE(bound_met(s)) << r.name << ": " << s.last_error_text();
    EXPECT_LE(run_steps, zx::CALL_PARSE_STEPS / 10) << r.name;
    // The same definition run again inside a call whose parse steps have no
    // bound.
    zx_session_info_& w = *s.get();
    int d = -1;
    zx::defn_record* record = nullptr;
    if (r.identify) {
      ASSERT_EQ(zx_identification_defn_index_get_by_name(s, "Contact Field", &d), 0);
      ASSERT_EQ(zx::defn_record_get(&w, zx::DK_IDENT, d, &record), 0);
    } else {
      ASSERT_EQ(zx_extraction_defn_index_get_by_name(s, "Contact", &d), 0);
      ASSERT_EQ(zx::defn_record_get(&w, zx::DK_EXTRACT, d, &record), 0);
    }
    zx::call_begin(w);
    w.call.parse_steps = UINT64_MAX;
    std::string unbounded;
    if (r.identify) {
      char value[ZX_IDENT_TEXT_SIZE] = {0};
      ASSERT_EQ(zx::ident_run(w, *record, contact_text.c_str(), value, nullptr), 0) << r.name;
      unbounded = value;
    } else {
      zx_token_ tokens[ZX_TOKENS_MAX];
      int32_t n = 0;
      ASSERT_EQ(zx::extract_run(w, *record, contact_text.c_str(), tokens, &n, nullptr), 0) << r.name;
      for (int32_t t = 0; t < n; ++t) unbounded += std::string(tokens[t].value) + "|";
    }
    EXPECT_EQ(got, unbounded) << r.name;
  }
}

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
  // The demonstration's definition with ten patterns more, none of which
  // finds its sought category, or as it stands.
  auto grammar_row = [&](const PatternRun& run, bool large, bool& met) {
    Session s(TARVEX_DEMO_KB, true);
    EXPECT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    int rc = -1;
    const std::string result = run(s, hostile::distinct_patterns(large ? 10 : 0), contact_text, false, &rc);
    EXPECT_EQ(rc, 0);
    met = bound_met(s);
    return result;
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
      {"identification: Contact Field and ten patterns of its grammars on 1 KB of names and streets",
       [&](bool large, bool& met) { return grammar_row(identify_with, large, met); }},
      {"extraction: Contact and ten patterns of its grammars on 1 KB of names and streets",
       [&](bool large, bool& met) { return grammar_row(extract_with, large, met); }},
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

// Ordinary similar-word content at scale: 500,000 surname-like words in
// place of the family names (all beginning with S, or of twenty onsets),
// and generated members of the family (other seeds, a first syllable all
// share, longer names), parsed with 1 KB of those words each one letter off
// at thresholds from 0 to 80: no call meets a bound, the lookups spend at
// most a tenth of their steps, and they answer as the plain scan does.
// A chopper whose vocabulary rule reads 500,000 surnames, on 1 KB of them:
// its lookups spend a tenth of the expression steps or less, and each name
// is a word of its own.
TEST(OrdinaryContent, AVocabularyRuleOverManyWordsStaysFarFromTheBound) {
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  const std::vector<std::string> words = hostile::surnames(500000, false);
  ASSERT_EQ(hostile::family_words_replace(s, words), 0) << s.last_error_text();
  int c = -1, id = -1;
  ASSERT_EQ(zx_chopper_create(s, "surname_words.chp", &c), 0);
  ASSERT_EQ(zx_chopper_vocab_rule_add(s, c, "family_names.vcb", nullptr, nullptr, nullptr, 3, nullptr, &id), 0);
  ASSERT_EQ(zx_chopper_rules_enabled_set(s, c, 1), 0);
  const std::string text = hostile::joined(words, 1020);
  static char out[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
  int count = ZX_CHOP_TEXT_MAX + 1;
  zx_errors_clear(s);
  ASSERT_EQ(zx_aaaaxb(s, c, text.c_str(), out, &count), 0) << s.last_error_text();
  EXPECT_FALSE(bound_met(s)) << s.last_error_text();
  EXPECT_LE(zx::CALL_EXPRESSION_STEPS - s.get()->call.expressions.left, zx::CALL_EXPRESSION_STEPS / 10);
  std::istringstream in(text);
  std::string first;
  in >> first;
  ASSERT_GE(count, 1);
  EXPECT_EQ(out[0], first);
}

TEST(OrdinaryContent, SimilarWordLookupsAtScaleStayFarBelowTheirBound) {
  struct Row {
    const char* name;
    size_t words;
    bool one_first;
    uint32_t seed;
    const char* prefix;
    uint32_t extra;  // syllables more than two to four
    int threshold;
  };
  const Row rows[] = {
      {"500,000 surnames all beginning with S", 500000, true, 500000, "", 0, 80},
      {"500,000 surnames of twenty onsets", 500000, false, 500000, "", 0, 80},
      {"100,000 surnames all beginning with MC, at 0", 100000, true, 17, "MC", 0, 0},
      {"100,000 longer surnames, at 50", 100000, false, 23, "", 2, 50},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
    const std::vector<std::string> words = hostile::surnames(r.words, r.one_first, r.seed, r.prefix, r.extra);
    int name = -1, family = -1;
    ASSERT_EQ(hostile::family_names_replace(s, words, r.threshold, &name), 0) << s.last_error_text();
    zx_errors_clear(s);
    zx_token_ tokens[ZX_TOKENS_MAX];
    int count = 0;
    const std::string text = hostile::one_letter_off(words, 1020);
    EXPECT_GE(zx_parse_by_index(s, name, text.c_str(), tokens, &count), 0) << s.last_error_text();
    EXPECT_FALSE(bound_met(s)) << r.name << ": " << s.last_error_text();
    EXPECT_LE(zx::CALL_SIMILAR_STEPS - s.get()->call.similar_steps, zx::CALL_SIMILAR_STEPS / 10) << r.name;
    // A few of the lookups beside the plain scan.
    vocabulary* v = nullptr;
    ASSERT_GE(zx_vocabulary_load(s, "family_names.vcb", nullptr, &family), 0);
    ASSERT_EQ(zx::vocab_get_by_index(s, family, &v), 0);
    std::istringstream in(text);
    std::string word;
    for (int k = 0; k < 3 && in >> word; ++k) {
      zx::call_begin(*s.get());
      int32_t at = -1;
      ASSERT_EQ(zx::vocab_word_similar_index(s, *v, word.c_str(), r.threshold, at), 0);
      const zxtest::similar_answer want = zxtest::similar_oracle(s, *v, word.c_str(), r.threshold);
      ASSERT_EQ(at >= 0, want.found == 1) << r.name << ": " << word;
      if (at >= 0) {
        EXPECT_STREQ(zx::vocab_word_text(*v, v->words[static_cast<size_t>(at)]), want.word) << word;
      }
    }
  }
}

namespace {

// These tests are of the counters alone, on content that spends them whole,
// which a loaded machine may take longer for than the time backstop allows
// (backstop_test checks the backstop).
struct counters_alone : ::testing::Environment {
  void SetUp() override { zx::fault_backstop_set(UINT64_MAX); }
  void TearDown() override { zx::fault_backstop_set(0); }
};
::testing::Environment* const counters_alone_env = ::testing::AddGlobalTestEnvironment(new counters_alone);

uint64_t charged_steps(zx_session_info_* s) { return zx::CALL_EXPRESSION_STEPS - s->call.expressions.left; }

}  // namespace

// Rules that a search cannot stand for (a backtracking verb, \G, \K,
// (*NOTEMPTY_ATSTART)), with and without a repeat first, 1, 100 and 4,000
// of one shape in a chopper, on their worst text of 256 and 1,024 bytes:
// each rule is matched anchored at every position of the run, a repeat
// reading the rest of the run from each.  The charge grows with that work:
// a try at each position (the pass's own work and the library's call, some
// 40 ns at the least) and, where a repeat comes first, a read of the rest
// of the run from each position (a quarter of a ns a byte at the least);
// 100 rules pay at least 100 times what one pays; 4,000 rules end at 4101
// within the budget.  Rules whose held bytes the text lacks are ruled out
// at every position by one scan of the text: they pay that scan (once
// they paid a try at each position, and their scans from every position
// went uncharged: 4,000 of them took a second).
TEST(HostileContent, RulesASearchCannotStandForPayTheWorkOfEachRule) {
  const uint64_t budget = zx::CALL_EXPRESSION_STEPS;
  for (const rxgen::rule_shape& shape : rxgen::rule_shapes) {
    const bool repeat = std::string(shape.name).find("no repeat") == std::string::npos;
    const bool lacking = std::string(shape.name).find("lacking") != std::string::npos;
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
    uint64_t one[2] = {0, 0};  // what one rule is charged on each text
    for (size_t count : {1, 100, 4000}) {
      int c = -1;
      ASSERT_EQ(hostile::chopper_make(s, rxgen::shape_rules(shape, count), &c), 0) << shape.name;
      for (size_t t = 0; t < 2; ++t) {
        const size_t bytes = t == 0 ? 256 : 1024;
        const std::string text = rxgen::rule_shape_text(bytes);
        const uint64_t n = bytes - 2;  // the run
        // What one rule does at the least: a try at each position of the
        // run, reading the rest of it from each where a repeat comes first.
        const uint64_t work = repeat ? n * n / 32 : n * 6;
        const std::string what = std::string(shape.name) + ", " + std::to_string(count) + " rules, " +
                                 std::to_string(bytes) + " bytes";
        zx_errors_clear(s);
        static char words[ZX_CHOP_TEXT_MAX + 1][ZX_CHOP_WORD_SIZE];
        int words_count = ZX_CHOP_TEXT_MAX + 1;
        EXPECT_EQ(zx_aaaaxb(s, c, text.c_str(), words, &words_count), 0) << what;
        const uint64_t steps = charged_steps(s);
        EXPECT_LE(steps, budget) << what;
        if (lacking) {
          EXPECT_LE(steps, count * (bytes / 4 + 64)) << what;
          EXPECT_FALSE(bound_met(s)) << what;
          continue;
        }
        EXPECT_GE(steps, std::min(count * work, budget)) << what;
        if (count == 1) one[t] = steps;
        if (count == 100) {
          EXPECT_GE(steps, std::min(100 * one[t], budget)) << what;
        }
        if (count == 4000) {
          EXPECT_TRUE(bound_met(s)) << what << ": charged " << steps;
        }
      }
    }
  }
}

// 4,000 such rules of every shape in the demonstration's choppers (after
// their own rules) and as the elements of pattern analysis "Shape"'s
// regexlib, on the worst text: every export that chops or applies them
// ends at 4101 within the budget.
TEST(HostileContent, ManyRulesASearchCannotStandForEndAtTheBoundInEveryExport) {
  const std::vector<std::string> rules = rxgen::mixed_shape_rules(4000);
  const std::string text = rxgen::rule_shape_text(1024);
  Session s(TARVEX_DEMO_KB, true);
  ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_ALL), 0) << s.last_error_text();
  for (const char* name : {"names.chp", "contact.chp"}) {
    int c = -1, id = -1;
    ASSERT_EQ(zx_chopper_index_get_by_name(s, name, &c), 0) << name;
    for (const std::string& x : rules)
      ASSERT_EQ(zx_chopper_regex_rule_add(s, c, x.c_str(), nullptr, nullptr, 3, nullptr, &id), 0) << x;
  }
  int32_t index = -1;
  zx_regexlib* shape = nullptr;
  ASSERT_EQ(zx_aaaalj(s, "shape", &index), 0);
  ASSERT_EQ(zx::regexlib_get_by_index(s, index, &shape), 0);
  ASSERT_EQ(zx_aaaalc(s, shape, static_cast<int>(rules.size())), 0);
  for (size_t i = 0; i < rules.size(); ++i)
    ASSERT_EQ(zx_aaaald(s, shape, static_cast<int>(i), rules[i].c_str(), "X", ""), 0) << rules[i];
  static zx_token_ tokens[ZX_TOKENS_MAX];
  static char out[ZX_TOKEN_VALUE_SIZE * 2];
  int n = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"parse", [&] { return zx_parse(s, "Name", text.c_str(), tokens, &n); }},
      {"match code", [&] { return zx_match(s, "Name", 85, text.c_str(), out); }},
      {"standardization", [&] { return zx_standardize(s, "Name", text.c_str(), out); }},
      {"gender", [&] { return zx_gender_determine(s, "Name", text.c_str(), out); }},
      {"extraction", [&] { return zx_extract(s, "Contact", text.c_str(), tokens, &n); }},
      {"identification", [&] { return zx_aaaatp(s, "Contact Field", text.c_str(), out, nullptr); }},
      {"pattern analysis", [&] { return zx_pattern_analyze(s, "Shape", text.c_str(), out); }},
  };
  for (const auto& [call, run] : calls) {
    zx_errors_clear(s);
    EXPECT_GE(run(), 0) << call << ": " << s.last_error_text();
    EXPECT_TRUE(bound_met(s)) << call << ": charged " << charged_steps(s);
    EXPECT_LE(charged_steps(s), zx::CALL_EXPRESSION_STEPS) << call;
  }
}

// Ordinary many-rule choppers on 1 KB of names: 4,000 literal rules, and
// rules matched anchored at each position that read a character (100) or
// a word (50) there and fail (a word read at each position of 1 KB by 100
// rules takes some 12 ms, a tenth of what the budget stands for): each
// gives the words its last rule gives alone, meets no bound and charges at
// most a tenth of the budget.
TEST(OrdinaryContent, ManyRuleChoppersGiveTheWordsOfTheirLastRule) {
  const std::string names = hostile::names_text(TARVEX_SOURCE_KB);
  auto rare = [](size_t i) { return "[#\\x{" + rxgen::hex(static_cast<uint32_t>(0x4E00 + i)) + "}]"; };
  struct Row {
    const char* what;
    std::vector<std::string> rules;
  };
  const Row rows[] = {
      {"4,000 literal rules", made(4000, [](size_t i) { return "Zq" + std::to_string(i) + "x"; })},
      {"4,000 literal rules, caseless", made(4000, [](size_t i) { return "(?i)qz" + std::to_string(i) + "k"; })},
      {"100 rules that read a character", made(100, [&](size_t i) { return "(*COMMIT)\\p{Lu}" + rare(i); })},
      {"50 rules that read a word", made(50, [&](size_t i) { return "\\G\\w+" + rare(i); })},
      {"50 rules that read a word past a reset start", made(50, [&](size_t i) { return "\\w+\\K" + rare(i); })},
  };
  for (const Row& r : rows) {
    Session s(TARVEX_DEMO_KB, true);
    ASSERT_GE(zx_zem_locale_load(s, ENUSA, ZX_LOAD_DATATYPES), 0) << s.last_error_text();
    const std::string alone = chop_words(s, {}, names);
    zx_errors_clear(s);
    EXPECT_EQ(chop_words(s, r.rules, names), alone) << r.what;
    EXPECT_FALSE(bound_met(s)) << r.what << ": " << s.last_error_text();
    EXPECT_LE(charged_steps(s), zx::CALL_EXPRESSION_STEPS / 10) << r.what;
  }
}
