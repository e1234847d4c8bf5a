// Engine string utilities.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "platform/uchar.h"
#include "support/test_support.h"

using zxtest::Session;
using namespace zx;

// The two copies count differently: str_copy_bounded returns the full length of the source, so 6
// comes back whether or not "abcdef" fitted, while text_buffer_copy returns the bytes it kept.
// Both sizes include the terminator.
TEST(StrUtil, BoundedCopyAndDuplicate) {
  char buf[8];
  // The fill makes a stray write show: with size 4 the copy may touch bytes 0 to 3, "abc" and its
  // zero, so buf[4] must still hold 'Z'.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(str_copy_bounded(buf, "abcdef", 4), 6u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'Z');
  EXPECT_EQ(str_copy_bounded(buf, "abcdef", 7), 6u);
  EXPECT_STREQ(buf, "abcdef");
  buf[0] = 'Q';
  EXPECT_EQ(str_copy_bounded(buf, "abc", 0), 3u);
  EXPECT_EQ(buf[0], 'Q');  // size 0 writes nothing

  EXPECT_EQ(text_buffer_copy(buf, "ab\xC3\xA9", 4), 2u);  // é would be split
  EXPECT_STREQ(buf, "ab");

  // The duplicate is the caller's to release with free. Null in gives null out.
  char* dup = str_duplicate("k\xC3\xA9y");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "k\xC3\xA9y");
  std::free(dup);
  EXPECT_EQ(str_duplicate(nullptr), nullptr);
}

TEST(StrUtil, IntToText) {
  struct Case {
    int32_t value;
    // INT_MIN has a row of its own because its magnitude does not fit in int32_t, so negating it
    // first would overflow.
    const char* text;
  } cases[] = {{0, "0"}, {-45, "-45"}, {7, "7"}, {INT_MAX, "2147483647"}, {-INT_MAX, "-2147483647"},
               {INT_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    // Twelve bytes is the exact need of the longest case: "-2147483648" has 11 characters, plus
    // the terminator.
    char buf[12];
    EXPECT_STREQ(int_to_text(c.value, buf), c.text);
  }
}

TEST(StrUtil, NamesCommasAndDots) {
  EXPECT_EQ(text_has_comma("a,b"), -1);
  EXPECT_EQ(text_has_comma("ab"), 0);
  // Two names are equal when both reach a dot, or both end, at the same place. "ab.c" and "ab.c.d"
  // agree up to the first dot; "abc" ends where "abc.x" has its dot, so those differ.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"enusa.loc", "ENUSA.xml", false}, {"abc.x", "abc.y", true}, {"abc", "abc", true},
               {"abc", "abc.x", false},           {"", ".x", false},         {"ab.c", "ab.c.d", true}};
  for (const Case& c : cases) EXPECT_EQ(name_compare_to_dot(c.a, c.b) == 0, c.equal) << c.a << " " << c.b;
  EXPECT_LT(name_compare_to_dot("abc", "abd"), 0);
  // Library names: a bare stem names the library loaded with its extension.
  struct Stem {
    const char* a;
    const char* b;
    bool same;
  } stems[] = {{"basic", "basic.chp", true}, {"basic.chp", "basic.x", true}, {"basic", "basics", false},
               {"Basic", "basic", false},    {"", ".chp", true},            {"a.b", "a", true}};
  // Here the end of a text closes the stem just as a dot does, so "basic" matches "basic.chp", a
  // pairing that name_compare_to_dot keeps apart. Case still counts.
  for (const Stem& c : stems) EXPECT_EQ(name_same_stem(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(StrUtil, TrimUsesTheSameWhiteSpaceAsIsSpace) {
  char text[] = "\t\xC2\xA0 two words\xE3\x80\x80 \n";
  text_trim(text);
  EXPECT_STREQ(text, "two words");
  EXPECT_TRUE(codepoint_is_space(0xA0));
  EXPECT_TRUE(codepoint_is_space(0x3000));
  EXPECT_FALSE(codepoint_is_space('x'));
  // A long text is trimmed whole, not cut.
  std::string long_text = "  " + std::string(2000, 'x') + "  ";
  // The trim works in place and the std::string keeps its size of 2004, so the result has to be
  // measured up to the new terminator with strlen.
  text_trim(&long_text[0]);
  EXPECT_EQ(std::strlen(long_text.c_str()), 2000u);
  char empty[] = "   ";
  text_trim(empty);
  EXPECT_STREQ(empty, "");
}

TEST(StrUtil, CodepointStepping) {
  // Offsets: "a" at 0, a lone lead byte at 1, "(" at 2, the euro sign at 3 to 5, the terminator at
  // 6.
  const char* text = "a\xC3(\xE2\x82\xAC";
  const char* p = text;
  int32_t cp = -5;
  EXPECT_EQ(codepoint_next(&p, &cp), 0);
  EXPECT_EQ(cp, 'a');
  // The error still yields a code point, '?' (63), and steps over the bad byte alone; taking two
  // bytes would lose the "(" behind it.
  EXPECT_EQ(codepoint_next(&p, &cp), -9002);  // broken sequence
  EXPECT_EQ(cp, 63);
  EXPECT_EQ(codepoint_next(&p, &cp), 0);  // moved on to "("
  EXPECT_EQ(cp, '(');
  EXPECT_EQ(codepoint_next(&p, &cp), 0);
  EXPECT_EQ(cp, 0x20AC);
  EXPECT_EQ(codepoint_next(&p, &cp), 0);
  EXPECT_EQ(cp, 0);
  EXPECT_EQ(p, text + 6);  // the terminator does not move the cursor

  int32_t cps[8];
  EXPECT_EQ(text_to_codepoints("a\xC3\xA9z", cps, 8), 3u);
  EXPECT_EQ(cps[1], 0xE9);
  EXPECT_EQ(text_to_codepoints("abcdef", cps, 2), 2u);

  char buf[16];
  char* cursor = buf;
  // Three bytes are just enough for the euro sign, which shows that codepoint_put adds no
  // terminator. With no space left it returns 0 and leaves the cursor where it was.
  size_t space = 3;
  EXPECT_EQ(codepoint_put(0x20AC, &cursor, &space), 3);
  EXPECT_EQ(space, 0u);
  EXPECT_EQ(codepoint_put('a', &cursor, &space), 0);
  EXPECT_EQ(cursor, buf + 3);
}

TEST(StrUtil, CodepointsToTextStopsAtTheFirstThatDoesNotFit) {
  const int32_t cps[] = {'a', 0x20AC, 'b', 0};
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  // Limit 4 keeps one byte for the terminator: "a" fits, € (3 bytes) does
  // not, and "b" is not written after the gap.
  EXPECT_EQ(codepoints_to_text(cps, buf, 4), 1u);
  EXPECT_STREQ(buf, "a");
  // The text needs 1 + 3 + 1 bytes and a terminator, so 6 is the smallest limit that takes all of
  // it.
  EXPECT_EQ(codepoints_to_text(cps, buf, 6), 5u);
  EXPECT_STREQ(buf, "a\xE2\x82\xAC" "b");
  EXPECT_EQ(codepoints_to_text(cps, buf, 0), 0u);
}

TEST(StrUtil, TextIsEmpty) {
  Session s;
  EXPECT_EQ(text_is_empty(s, nullptr, 1), 1);
  EXPECT_EQ(text_is_empty(s, "", 1), 1);
  EXPECT_EQ(text_is_empty(s, "a long text that is cut", 1), 0);
  EXPECT_EQ(text_is_empty(nullptr, "", 1), 0);
  // Encoding 14 has two-byte units, so emptiness is judged by a whole zero unit: "\0a" begins with
  // a zero byte and is still a letter.
  zx_session_encoding_set(s, 14);
  EXPECT_EQ(text_is_empty(s, std::string("\0\0", 2).data(), 1), 1);
  EXPECT_EQ(text_is_empty(s, std::string("\0a\0\0", 4).data(), 1), 0);
}

TEST(StrUtil, TextSimilarity) {
  Session s;
  // The score is the mean of the matched shares in both directions. For "ABC" and "AC", one of
  // three letters matches one way (1/3) and two of two the other way (1.0), giving 2/3.
  struct Case {
    int case_flag;
    const char* a;
    const char* b;
    double expected;
  } cases[] = {
      {1, "SMITH", "SMITH", 1.0}, {1, "AB", "BA", 0.5},    {1, "", "AB", 0.0},   {1, "AB", "", 0.0},
      {1, "ab", "AB", 0.0},       {0, "ab", "AB", 1.0},    {1, "ABC", "AC", (1.0 / 3 + 1.0) * 0.5},
      {0, "stra\xC3\x9F" "e", "STRASSE", 1.0},  // ß upper-cases to SS first
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(text_similarity(s, c.case_flag, c.a, c.b), c.expected) << c.a << " / " << c.b;
  // Only the first 257 code points count.
  std::string a(300, 'x'), b = std::string(257, 'x') + std::string(43, 'y');
  EXPECT_DOUBLE_EQ(text_similarity(s, 1, a.c_str(), b.c_str()), 1.0);
}

// One pass of the similarity as first written, with a table of the places
// of b already matched: the pass the engine runs keeps only what that table
// can still change.
static size_t pass_with_table(const int32_t* a, size_t na, const int32_t* b, size_t nb) {
  // A place in b serves one match only. With a = "AA" and b = "xA", the first A takes b[1] and the
  // second finds it used, so the count is 1.
  std::vector<bool> used(nb, false);
  size_t matches = 0;
  for (size_t i = 0; i < na; ++i)
    for (size_t j = i; j < i + 2 && j < nb; ++j)
      if (!used[j] && b[j] == a[i]) {
        used[j] = true;
        ++matches;
        break;
      }
  return matches;
}

TEST(StrUtil, SimilarityPassMatchesAsWithATableOfUsedPlaces) {
  std::mt19937 rng(257);
  for (int trial = 0; trial < 20000; ++trial) {
    // Lengths from 0 to 11 include empty and unequal texts, and an alphabet of one to three
    // letters forces the repeats that make used places matter.
    const size_t na = rng() % 12, nb = rng() % 12, letters = 1 + rng() % 3;
    int32_t a[12], b[12];
    for (size_t i = 0; i < na; ++i) a[i] = static_cast<int32_t>('A' + rng() % letters);
    for (size_t i = 0; i < nb; ++i) b[i] = static_cast<int32_t>('A' + rng() % letters);
    ASSERT_EQ(similarity_pass(a, na, b, nb), pass_with_table(a, na, b, nb)) << "trial " << trial;
  }
}

// The compared form of ASCII text (cased letter by letter) is the form the
// character library's upper-casing gives, under every rule set.
TEST(StrUtil, SimilarityFormOfAsciiTextAsTheCharacterLibraryCasesIt) {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  // The letter i is cased by language: Turkish and Azeri give it a dotted capital, and Lithuanian
  // drops a combining dot above that follows it.
  const std::string texts[] = {all, "istanbul", std::string(300, 'i') + "\xC3\xA9", "ab\xC3\x9F" "c",
                               "i\xCC\x87x"};
  for (const char* tag : {static_cast<const char*>(nullptr), "tr", "az", "lt"}) {
    for (const std::string& t : texts) {
      char upper[1025];
      uchar_upper_cs(tag, t.c_str(), upper, sizeof upper);
      int32_t want[SIMILARITY_CODEPOINTS], got[SIMILARITY_CODEPOINTS];
      const size_t nw = text_to_codepoints(upper, want, SIMILARITY_CODEPOINTS);
      const size_t ng = similarity_form(tag, t.c_str(), got);
      // The counts must agree before the loop, which reads got up to nw.
      ASSERT_EQ(ng, nw) << (tag ? tag : "general") << " " << t;
      for (size_t i = 0; i < nw; ++i) EXPECT_EQ(got[i], want[i]) << (tag ? tag : "general") << " at " << i;
    }
  }
}

TEST(StrUtil, ClearOutPointer) {
  Session s;
  int x = 0;
  // The pointer refers to a local variable, so the call may clear it but must not free what it
  // points to.
  void* p = &x;
  EXPECT_EQ(zx_aaaasy(s, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(zx_aaaasy(s, nullptr), -7000);
  EXPECT_EQ(s.error_count(), 0);
}
