// The generated adversarial expressions (tests/support/rx_generator.h) are
// what the per-call expression bound is measured on (bench/rx_adversarial)
// and fuzzed with (fuzz/rx_generated): each must be one the library takes,
// made the same again from its seed and index, with texts of at most 1024
// bytes of UTF-8; and together they must hold every construct they stand
// for, or the measure misses it; and the texts made of a construct's worst
// input must hold what their recipe names.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pcre_adapter.h"
#include "support/rx_charges.h"
#include "support/rx_texts.h"

TEST(RxGenerated, ExpressionsCompileAreMadeAgainTheSameAndHoldEveryConstruct) {
  // Spellings of the constructs, each to be found in some expression.
  const char* const constructs[] = {"|",
                                    "(?:",
                                    "(?>",
                                    "(?|",
                                    "(?<n",
                                    "(?=",
                                    "(?!",
                                    "(?<=",
                                    "(?<!",
                                    "(?*",
                                    "(?<*",
                                    "(*napla:",
                                    "(*naplb:",
                                    "(*nlb:",
                                    "[[:",
                                    "[:^",
                                    "[^\\p",
                                    "\\P{",
                                    "\\p{^",
                                    "\\N{U+",
                                    "\\x{",
                                    "\\o{",
                                    "\\g{-",
                                    "\\k<",
                                    "(?P=",
                                    "(?R)",
                                    "(?1)",
                                    "(?&",
                                    "(?-1)",
                                    "(?(DEFINE)",
                                    "(?(R)",
                                    "(?(1)",
                                    "(*UCP)",
                                    "(*NO_JIT)",
                                    "(*NO_START_OPT)",
                                    "(*NO_AUTO_POSSESS)",
                                    "(*LIMIT_MATCH=",
                                    "(*COMMIT)",
                                    "(*SKIP)",
                                    "(*THEN)",
                                    "(*PRUNE)",
                                    "(*ACCEPT)",
                                    "(*MARK:",
                                    "\\K",
                                    "\\X",
                                    "\\G",
                                    "(?i)",
                                    "(?x)",
                                    "*+",
                                    "+?",
                                    "{,3}",
                                    "\\Q",
                                    "(?C1)",
                                    "ſ",
                                    "\xE2\x84\xAA" /* U+212A */,
                                    "😀",
                                    "中",
                                    "(*sr:",
                                    "(*script_run:",
                                    "(*atomic_script_run:",
                                    "\\R",
                                    "\\b",
                                    "\\B",
                                    "(?=\\X*\\z)(?=\\X*\\z)",
                                    "(*BSR_ANYCRLF)",
                                    "(*CRLF)",
                                    "\\g{-1}",
                                    "(?i:(.+)\\g{-1})",
                                    "(*naplb:",
                                    "(*plb:",
                                    "(?:ss|\xC3\x9F)",
                                    "\xCF\x82" /* final sigma */};
  std::set<std::string> found, families;
  for (uint64_t i = 0; i < 3000; ++i) {
    const rxgen::generated g = rxgen::expression_at(7, i);
    ASSERT_EQ(g.text, rxgen::expression_at(7, i).text);
    EXPECT_LE(g.text.size(), 1000u);
    zx::rx::compile_error err;
    EXPECT_TRUE(zx::rx::compile(g.text.data(), g.text.size(), false, err))
        << i << ": " << err.text << " at " << err.offset << " in " << g.text;
    for (rxgen::subject_kind kind : rxgen::subject_kinds) {
      const std::string text = rxgen::subject(g, kind, i);
      EXPECT_FALSE(text.empty());
      EXPECT_LE(text.size(), 1024u);
      EXPECT_TRUE(zx::rx::utf8_valid(text.data(), text.size())) << i << " " << rxgen::subject_name(kind);
      EXPECT_EQ(text, rxgen::subject(g, kind, i));
    }
    families.insert(g.family);
    for (const char* c : constructs)
      if (g.text.find(c) != std::string::npos) found.insert(c);
  }
  EXPECT_EQ(families.size(), 16u);
  for (const char* c : constructs) EXPECT_TRUE(found.count(c)) << c;
}

namespace {

std::vector<uint32_t> code_points(const std::string& t) {
  std::vector<uint32_t> out;
  for (size_t at = 0; at < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[at]);
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
    for (size_t k = 1; k < len && at + k < t.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(t[at + k]) & 0x3Fu);
    out.push_back(cp);
    at += len;
  }
  return out;
}

bool in(uint32_t c, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  for (const auto& r : ranges)
    if (c >= r.first && c <= r.second) return true;
  return false;
}

}  // namespace

// Each recipe's texts are mostly of what it names, and some are one run of
// it nearly a kilobyte long: a recipe that made ordinary text would leave
// its construct's dear case unmeasured.
TEST(RxGenerated, WorstTextsHoldWhatTheirRecipeNames) {
  struct row {
    rxgen::recipe recipe;
    bool (*holds)(uint32_t);
  };
  const row rows[] = {
      {rxgen::recipe::regional, [](uint32_t c) { return in(c, {{0x1F1E6, 0x1F1FF}}); }},
      {rxgen::recipe::marks,
       [](uint32_t c) {
         return in(c, {{0x300, 0x36F}, {0x93F, 0x93F}, {0xE31, 0xE31}, {0x1AB0, 0x1AFF}, {0x200D, 0x200D},
                       {0x20D0, 0x20FF}, {0xFE0F, 0xFE0F}, {0xE0100, 0xE01EF}});
       }},
      {rxgen::recipe::hangul, [](uint32_t c) { return in(c, {{0x1100, 0x11FF}, {0xAC00, 0xD7A3}}); }},
      {rxgen::recipe::emoji,
       [](uint32_t c) { return in(c, {{0x1F300, 0x1FAFF}, {0x2764, 0x2764}, {0x200D, 0x200D}, {0xFE0F, 0xFE0F}}); }},
      {rxgen::recipe::digits,
       [](uint32_t c) {
         return in(c, {{'0', '9'}, {',', ','}, {0x660, 0x669}, {0x6F0, 0x6F9}, {0x966, 0x96F}, {0xFF10, 0xFF19},
                       {0x1D7CE, 0x1D7FF}});
       }},
      {rxgen::recipe::blanks,
       [](uint32_t c) {
         return in(c, {{' ', ' '}, {'\t', '\t'}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x202F, 0x202F},
                       {0x205F, 0x205F}, {0x3000, 0x3000}});
       }},
      {rxgen::recipe::line_ends,
       [](uint32_t c) { return in(c, {{'\n', '\r'}, {0x85, 0x85}, {0x2028, 0x2029}}); }},
      {rxgen::recipe::folds,
       [](uint32_t c) {
         return in(c, {{'f', 'f'}, {'F', 'F'}, {'k', 'k'}, {'K', 'K'}, {'s', 't'}, {'S', 'S'}, {0xB5, 0xB5},
                       {0xC5, 0xC5}, {0xDF, 0xDF}, {0xE5, 0xE5}, {0x130, 0x131}, {0x17F, 0x17F}, {0x1C4, 0x1C6},
                       {0x345, 0x345}, {0x398, 0x3F4}, {0x1E9E, 0x1E9E}, {0x1FBE, 0x1FBE}, {0x2126, 0x2126},
                       {0x212A, 0x212B}, {0xFB00, 0xFB06}});
       }},
  };
  for (const row& r : rows) {
    size_t texts = 0, longest = 0;
    for (uint64_t i = 0; i < 20000 && texts < 60; ++i) {
      const rxgen::generated g = rxgen::expression_at(3, i);
      if (rxgen::worst_recipe(g, i) != r.recipe) continue;
      ++texts;
      const std::string text = rxgen::subject(g, rxgen::subject_kind::worst, i);
      size_t held = 0, run = 0;
      for (uint32_t c : code_points(text)) {
        run = r.holds(c) ? run + rxgen::utf8(c).size() : 0;
        held += r.holds(c) ? rxgen::utf8(c).size() : 0;
        longest = std::max(longest, run);
      }
      EXPECT_GE(2 * held, text.size()) << rxgen::recipe_name(r.recipe) << " " << i;
    }
    EXPECT_EQ(texts, 60u) << rxgen::recipe_name(r.recipe);
    EXPECT_GE(longest, 900u) << rxgen::recipe_name(r.recipe);
  }
}

// The generator makes the same expressions and texts whatever the compiler
// (no two draws in one expression, whose order a compiler may choose): the
// rows measured in one build are the rows of every other.
TEST(RxGenerated, MadeTheSameInEveryBuild) { EXPECT_EQ(rxgen::generator_digest(), rxgen::generator_digest_made); }

// What a call is charged depends on the expression, the text and the
// settings only: the table's counts hold in every build (plain, under the
// sanitizers, and the fuzz stage's, which checks them too).
TEST(RxGenerated, ChargesAreTheSameInEveryBuild) {
  rxgen::trial t;
  ASSERT_TRUE(t.ok());
  const std::string differences = rxgen::charge_differences(t);
  EXPECT_TRUE(differences.empty()) << differences;
}
