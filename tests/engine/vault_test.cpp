// Vault form of vocabulary files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/vocb.h"
#include "engine/vocb_vault.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

vocab_file sample() {
  vocab_file f;
  f.categories = {{"NOUN", "a noun"}, {"VERB", "a verb"}};
  f.words = {{"RUN", 70, "NOUN"}, {"RUN", 90, "VERB"}, {"TREE", 50, "NOUN"}};
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  f.vault_object_name = "Sample";
  f.description = "Sample words";
  return f;
}

int parse(Session& s, const std::string& bytes, vocab_file& out, int& enc, int flags = VAULT_CODED) {
  return vault_parse(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), flags, out, enc);
}

void expect_same(const vocab_file& a, const vocab_file& b) {
  ASSERT_EQ(a.categories.size(), b.categories.size());
  for (size_t i = 0; i < a.categories.size(); ++i) {
    EXPECT_EQ(a.categories[i].name, b.categories[i].name);
    EXPECT_EQ(a.categories[i].description, b.categories[i].description);
  }
  ASSERT_EQ(a.words.size(), b.words.size());
  for (size_t i = 0; i < a.words.size(); ++i) {
    EXPECT_EQ(a.words[i].word, b.words[i].word);
    EXPECT_EQ(a.words[i].likelihood, b.words[i].likelihood);
    EXPECT_EQ(a.words[i].category, b.words[i].category);
  }
  EXPECT_EQ(a.locale_code, b.locale_code);
  EXPECT_EQ(a.locale_iso, b.locale_iso);
  EXPECT_EQ(a.vault_object_name, b.vault_object_name);
  EXPECT_EQ(a.description, b.description);
}

}  // namespace

TEST(VaultForm, LayoutOfTwoCategoriesAndThreeWords) {
  std::string bytes;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, bytes), 0);
  // a = 4 ("NOUN"), b = 6 ("a noun"), w = 4 ("TREE")
  const size_t w1 = 4 * (4 + 6) / 3 + 8, w2 = 4 * (4 + 4) / 3 + 16;
  EXPECT_EQ(bytes.substr(0, 32), "0000000200000003000000150000001A");
  EXPECT_EQ(bytes.size(), 32 + 2 * w1 + 3 * w2 + 8 + 8 + 87 + 8 + 1024 + 1024);
  // The first category record: base64 of "NOUN" and "a noun", spaces after.
  std::string rec = bytes.substr(32, w1);
  EXPECT_EQ(rec, std::string("Tk9VTg==\0YSBub3Vu\0", 18) + std::string(w1 - 18, ' '));
  const size_t trailer = 32 + 2 * w1 + 3 * w2;
  EXPECT_EQ(bytes.substr(trailer, 16), "0000749000000000");
  EXPECT_EQ(bytes.substr(trailer + 16 + 87, 8), "0000000D");
}

TEST(VaultForm, RoundTripIncludingLongestTexts) {
  Session s;
  vocab_file f = sample();
  std::string name128(126, 'C');
  name128 += "\xC3\x89";  // 128 bytes, ending in a two-byte character
  std::string word1024(1022, 'w');
  word1024 += "\xC3\xA9";
  f.categories.push_back({name128, std::string(1024, 'd')});
  f.words.push_back({word1024, 30, name128});
  for (int flags : {0, VAULT_CODED}) {
    std::string bytes;
    ASSERT_EQ(vault_format(f, flags, bytes), 0);
    vocab_file back;
    int enc = -1;
    ASSERT_EQ(parse(s, bytes, back, enc, flags), 0);
    EXPECT_EQ(enc, 13);
    expect_same(f, back);
    EXPECT_EQ(back.locale_description, "English (United States)");
  }
}

TEST(VaultForm, HexFieldsReadOnlyUpperCaseDigits) {
  const unsigned char upper[] = "0000001A", lower[] = "0000001a", junk[] = "  -+1 zF";
  EXPECT_EQ(hex_field_get(upper), 0x1Au);
  EXPECT_EQ(hex_field_get(lower), 0x10u);
  EXPECT_EQ(hex_field_get(junk), 0x100Fu);
}

TEST(VaultForm, OldVaultWithoutTrailerUsesLocaleEncoding) {
  Session s;
  vocab_file f = sample();
  std::string bytes;
  ASSERT_EQ(vault_format(f, 0, bytes), 0);
  bytes.resize(bytes.size() - 8 - 2048);  // ends after the ISO field
  vocab_file back;
  int enc = -1;
  ASSERT_EQ(parse(s, bytes, back, enc, 0), 0);
  EXPECT_EQ(enc, vocb_locale_default_encoding(29840));
  EXPECT_EQ(back.vault_object_name, "");
  EXPECT_EQ(back.description, "");
  EXPECT_EQ(back.words.size(), 3u);
  EXPECT_EQ(back.locale_iso, "ENUSA");
}

// Damaged vaults: every one refused with its code, never read past its end
// (the sanitizer build runs each from an exact-size heap copy).
TEST(VaultForm, DamagedVaultsAreRefused) {
  Session s;
  std::string good;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, good), 0);
  const size_t w1 = 21, w2 = 26, body = 32 + 2 * w1 + 3 * w2;
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  std::string no_zero_cat = good;
  std::fill(no_zero_cat.begin() + 32, no_zero_cat.begin() + 32 + w1, 'A');
  std::string no_second_zero = good;
  no_second_zero[32 + 17] = 'x';  // the description's zero of the first record
  std::string no_zero_word = good;
  std::fill(no_zero_word.begin() + 32 + 2 * w1 + 8, no_zero_word.begin() + 32 + 2 * w1 + w2, 'B');
  struct bad {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty", "", -305},
      {"truncated header", good.substr(0, 31), -305},
      {"truncated category records", good.substr(0, 32 + w1 + 3), -305},
      {"truncated word records", good.substr(0, body - 1), -305},
      {"no locale code", good.substr(0, body + 7), -105},
      {"no reserved field", good.substr(0, body + 15), -105},
      {"truncated ISO field", good.substr(0, body + 16 + 86), -105},
      {"huge category count", with(0, "FFFFFFFF"), -305},
      {"huge word count", with(8, "7FFFFFFF"), -305},
      {"huge width", with(16, "FFFFFFFF"), -305},
      {"zero width, huge count", with(0, "FFFFFFFF00000003000000000000001A"), -305},
      {"word width below its likelihood", with(0, "00000000000000010000000000000009").substr(0, 32 + 9), -305},
      {"unterminated category name", no_zero_cat, -305},
      {"unterminated description", no_second_zero, -305},
      {"unterminated word text", no_zero_word, -305},
  };
  for (auto& c : cases) {
    std::vector<unsigned char> exact(c.bytes.begin(), c.bytes.end());
    vocab_file out;
    int enc = -1;
    EXPECT_EQ(vault_parse(s, exact.empty() ? nullptr : exact.data(), exact.size(), VAULT_CODED, out, enc), c.code)
        << c.what;
    EXPECT_TRUE(out.words.empty() && out.categories.empty()) << c.what;
    vault_object obj;
    int orc = vault_object_parse(exact.empty() ? nullptr : exact.data(), exact.size(), obj);
    if (std::string(c.what).find("unterminated") == std::string::npos) {
      EXPECT_EQ(orc, c.code) << "raw " << c.what;
    }
  }
  // A truncated note is read as empty text.
  vocab_file out;
  int enc;
  std::string cut = good.substr(0, good.size() - 1);
  ASSERT_EQ(parse(s, cut, out, enc), 0);
  EXPECT_EQ(out.vault_object_name, "Sample");
  EXPECT_EQ(out.description, "");
}

TEST(VaultForm, RawObjectRenameKeepsBodyBytes) {
  std::string bytes;
  ASSERT_EQ(vault_format(sample(), VAULT_CODED, bytes), 0);
  vault_object obj;
  ASSERT_EQ(vault_object_parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), obj), 0);
  EXPECT_STREQ(obj.vault_object_name, "Sample");
  std::string same;
  vault_object_format(obj, same);
  EXPECT_EQ(same, bytes);
  std::snprintf(obj.vault_object_name, sizeof obj.vault_object_name, "Renamed");
  std::string renamed;
  vault_object_format(obj, renamed);
  const size_t notes = bytes.size() - 2048;
  EXPECT_EQ(renamed.substr(0, notes), bytes.substr(0, notes));
  EXPECT_EQ(renamed.substr(notes, 8), std::string("Renamed\0", 8));
  EXPECT_EQ(renamed.substr(notes + 1024), bytes.substr(notes + 1024));
}

TEST(VaultForm, ByteMapsRefuseUnknownEncodings) {
  std::string t = "abc";
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 0, t), 0);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 12, t), 0);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 1, t), -9001);
  EXPECT_EQ(vocab_bytemap_apply(nullptr, 13, t), -9001);
  EXPECT_EQ(t, "abc");
}
