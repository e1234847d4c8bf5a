// The generated adversarial expressions (tests/support/rx_generator.h) are
// what the per-call expression bound is measured on (bench/rx_adversarial)
// and fuzzed with (fuzz/rx_generated): each must be one the library takes,
// made the same again from its seed and index, with texts of at most 1024
// bytes of UTF-8; and together they must hold every construct they stand
// for, or the measure misses it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pcre_adapter.h"
#include "support/rx_generator.h"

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
                                    "中"};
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
  EXPECT_EQ(families.size(), 8u);
  for (const char* c : constructs) EXPECT_TRUE(found.count(c)) << c;
}
