// Locale-aware case mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/casemap.h"
#include "engine/core/sess.h"
#include "platform/uchar.h"
#include "support/test_support.h"

using zxtest::Session;
using namespace zx;

TEST(CaseMap, LanguageTagTable) {
  struct Case {
    int32_t code;
    const char* tag;
  } cases[] = {{123000, "tr"}, {123792, "tr"}, {800005, "tr"}, {800430, "az"}, {800440, "az"},
               {803220, "lt"}, {803230, "lt"}, {29840, nullptr}, {0, nullptr}};
  for (const Case& c : cases) {
    const char* tag = case_locale_lang_tag_get(c.code);
    if (c.tag)
      EXPECT_STREQ(tag, c.tag) << c.code;
    else
      EXPECT_EQ(tag, nullptr) << c.code;
  }
}

TEST(CaseMap, RulesByLocale) {
  enum { UP, LOW };
  const int32_t TR = 123792, AZ = 800430, LT = 803230, EN = 29840;
  struct Case {
    int dir;
    int32_t code;
    const char* in;
    const char* out;
  } cases[] = {
      {UP, TR, "i", "\xC4\xB0"},   {UP, AZ, "i", "\xC4\xB0"},   {UP, EN, "i", "I"},   {UP, LT, "i", "I"},
      {LOW, TR, "I", "\xC4\xB1"},  {LOW, AZ, "I", "\xC4\xB1"},  {LOW, EN, "I", "i"},  {LOW, LT, "I", "i"},
      {LOW, TR, "\xC4\xB0", "i"},  {LOW, EN, "\xC4\xB0", "i\xCC\x87"},
      // Lithuanian: the dot above an i goes away in upper case and comes back
      // in lower case where an accent sits on the i.
      {UP, LT, "i\xCC\x87", "I"},  {UP, EN, "i\xCC\x87", "I\xCC\x87"},
      {LOW, LT, "\xC3\x8C", "i\xCC\x87\xCC\x80"}, {LOW, EN, "\xC3\x8C", "\xC3\xAC"},
      {UP, EN, "stra\xC3\x9F" "e", "STRASSE"},
      {UP, 0, "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
  };
  Session s;
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, c.in);
    if (c.dir == UP)
      locale_uppercase_by_code(s, text, c.code, sizeof text);
    else
      locale_lowercase_by_code(s, text, c.code, sizeof text);
    EXPECT_STREQ(text, c.out) << c.in << " under " << c.code;
  }
}

TEST(CaseMap, ResultIsCutAtACharacterBoundary) {
  Session s;
  struct Case {
    const char* in;
    size_t size;
    const char* out;
  } cases[] = {
      {"\xC3\x9F", 3, "SS"},           // ß fits as SS
      {"\xC3\x9F", 2, "S"},            // one S and the terminator
      {"a\xC3\x9F", 3, "AS"},
      {"\xC3\xA9\xC3\xA9", 4, "\xC3\x89"},  // no half É
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    char text[16];
    std::memset(text, 'Z', sizeof text);
    std::strcpy(text, c.in);
    locale_uppercase_by_code(s, text, 0, c.size);
    EXPECT_STREQ(text, c.out) << c.in << " in " << c.size;
  }
  // Nothing is written past the size given.
  char text[8] = "\xC3\x9F";
  text[3] = 'Q';
  locale_uppercase_by_code(s, text, 0, 3);
  EXPECT_EQ(text[3], 'Q');
}

// ASCII and Latin-1 are cased without the library where the general rules
// apply; the library's own answer is had by adding a character beyond
// Latin-1 (U+0100, whose cases are two bytes each) and taking it off again.
TEST(CaseMap, Latin1AgreesWithTheLibrary) {
  std::vector<std::string> texts;
  for (unsigned cp = 1; cp < 0x100; ++cp) {
    std::string t;
    if (cp < 0x80) {
      t += static_cast<char>(cp);
    } else {
      t += static_cast<char>(0xC0 | (cp >> 6));
      t += static_cast<char>(0x80 | (cp & 0x3F));
    }
    texts.push_back(t);
  }
  texts.push_back("M\xC3\xBCller \xC3\x98YSTEIN \xC3\x9F \xC3\xBF \xC2\xB5 \xC3\xB7\xC3\x97 Jos\xC3\xA9");
  for (const char* tag : {static_cast<const char*>(nullptr), "tr", "lt"}) {
    for (const std::string& t : texts) {
      for (bool upper : {true, false}) {
        char fast[64], slow[64];
        const std::string longer = t + "\xC4\x80";
        const size_t n = upper ? uchar_upper_cs(tag, t.c_str(), fast, sizeof fast)
                               : uchar_lower_cs(tag, t.c_str(), fast, sizeof fast);
        const size_t m = upper ? uchar_upper_cs(tag, longer.c_str(), slow, sizeof slow)
                               : uchar_lower_cs(tag, longer.c_str(), slow, sizeof slow);
        ASSERT_GE(m, 2u);
        EXPECT_EQ(std::string(fast, n), std::string(slow, m - 2)) << t << (upper ? " up" : " low");
        // In place, and cut at a character boundary.
        char same[64];
        std::strcpy(same, t.c_str());
        upper ? uchar_upper_cs(tag, same, same, sizeof same) : uchar_lower_cs(tag, same, same, sizeof same);
        EXPECT_STREQ(same, fast);
      }
    }
  }
  char cut[4];
  bool was_cut = false;
  EXPECT_EQ(uchar_lower_cs(nullptr, "\xC3\x89\xC3\x89", cut, sizeof cut, &was_cut), 2u);
  EXPECT_STREQ(cut, "\xC3\xA9");
  EXPECT_TRUE(was_cut);
}

TEST(CaseMap, LongAndNullTexts) {
  Session s;
  std::string text(1500, 'a');
  text.resize(2000, '\0');
  locale_uppercase(s, &text[0], text.size());
  EXPECT_EQ(std::string(text.c_str()), std::string(1024, 'A'));  // cased from its first 1024 bytes
  locale_uppercase(s, nullptr, 10);
  locale_lowercase_by_code(s, nullptr, 123792, 10);
  locale_uppercase(nullptr, nullptr, 0);
}

TEST(CaseMap, NoCurrentLocaleMeansTheGeneralRules) {
  Session s;
  EXPECT_EQ(current_locale_code(s), 0);
  EXPECT_EQ(current_locale_code(nullptr), 0);
  char text[8] = "i";
  locale_uppercase(s, text, sizeof text);
  EXPECT_STREQ(text, "I");
  std::strcpy(text, "I");
  locale_lowercase(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "i");
}
