// Vocabulary records and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/errs.h"
#include "engine/vocb.h"
#include "engine/vocb_find.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

vocab_file make_file(const std::vector<std::pair<std::string, std::string>>& cats,
                     const std::vector<vocab_file_word>& words) {
  vocab_file f;
  for (auto& c : cats) f.categories.push_back({c.first, c.second});
  f.words = words;
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  return f;
}

// A vocabulary holding the given words, each in category "W" with 50.
vocabulary make_vocab(zx_session_info_* s, const std::vector<std::string>& words) {
  std::vector<vocab_file_word> w;
  for (auto& t : words) w.push_back({t, 50, "W"});
  vocab_file f = make_file({{"W", "words"}}, w);
  vocabulary v;
  EXPECT_EQ(vocab_from_file(s, v, f, "t"), 0);
  return v;
}

}  // namespace

TEST(VocabRecord, FileContentBuildsSortedTables) {
  Session s;
  vocab_file f = make_file({{"ZED", "last"}, {"ABC", "first"}},
                           {{"TREE", 70, "ZED"}, {"ROAD", 90, "ABC"}, {"ROAD", 10, "ZED"}});
  vocabulary v;
  ASSERT_EQ(vocab_from_file(s, v, f, "fx"), 0);
  EXPECT_EQ(v.locale_code, 29840);
  ASSERT_EQ(v.categories.size(), 2u);
  EXPECT_STREQ(v.categories[0].name, "ABC");
  EXPECT_STREQ(v.categories[1].name, "ZED");
  ASSERT_EQ(v.words.size(), 2u);
  EXPECT_STREQ(v.words[0].text, "ROAD");
  ASSERT_EQ(v.words[0].category_count, 2);
  EXPECT_EQ(v.words[0].entries[0].category, 0);
  EXPECT_EQ(v.words[0].entries[0].likelihood, 90);
  EXPECT_EQ(v.words[0].entries[1].category, 1);
  EXPECT_EQ(v.words[0].entries[1].likelihood, 10);
  EXPECT_STREQ(v.words[1].text, "TREE");
  EXPECT_EQ(v.words[1].entries[0].category, 1);
}

TEST(VocabRecord, BadContentIsRefusedAndLeavesRecordClear) {
  Session s;
  std::vector<vocab_file_word> many;
  for (int i = 0; i < 256; ++i) many.push_back({"X", 50, "A"});
  struct bad {
    const char* what;
    vocab_file f;
    int code;
  } cases[] = {
      {"256 categories", make_file({{"A", ""}}, many), -305},
      {"unknown category", make_file({{"A", ""}}, {{"X", 50, "B"}}), -305},
      {"lower-case reference", make_file({{"a", ""}}, {{"X", 50, "a"}}), -305},
  };
  for (auto& c : cases) {
    vocabulary v;
    EXPECT_EQ(vocab_from_file(s, v, c.f, "fx"), c.code) << c.what;
    EXPECT_TRUE(v.words.empty() && v.categories.empty()) << c.what;
  }
  vocab_file ok = make_file({{"A", ""}}, std::vector<vocab_file_word>(many.begin(), many.end() - 1));
  vocabulary v;
  EXPECT_EQ(vocab_from_file(s, v, ok, "fx"), 0);
}

TEST(VocabRecord, ResortRemapsEntryCategories) {
  Session s;
  vocabulary v;
  ASSERT_EQ(vocab_record_init(v, 0, 0), 0);
  ASSERT_EQ(vocab_category_table_alloc(v, 3), 0);
  EXPECT_EQ(vocab_category_table_alloc(v, 3), -1);
  ASSERT_EQ(vocab_category_fill(s, v, 0, "alpha", ""), 0);
  ASSERT_EQ(vocab_category_fill(s, v, 1, "BETA", ""), 0);
  ASSERT_EQ(vocab_category_fill(s, v, 2, "GAMMA", ""), 0);
  ASSERT_EQ(vocab_word_table_alloc(v, 2), 0);
  ASSERT_EQ(vocab_word_fill(v, 0, "ZULU", 1), 0);
  ASSERT_EQ(vocab_word_fill(v, 1, "ALPHA", 2), 0);
  // The table is sorted already here; fill entries, then disturb the order
  // as a builder adding categories in its own order would.
  ASSERT_EQ(vocab_entry_fill(v, 0, 0, "GAMMA", 30), 0);
  ASSERT_EQ(vocab_entry_fill(v, 1, 0, "ALPHA", 70), 0);
  ASSERT_EQ(vocab_entry_fill(v, 1, 1, "BETA", 90), 0);
  EXPECT_EQ(vocab_entry_fill(v, 1, 2, "BETA", 90), E_INDEX);
  EXPECT_EQ(vocab_entry_fill(v, 1, 0, "NONE", 90), -1);
  std::swap(v.categories[0], v.categories[2]);
  for (auto& w : v.words)
    for (int e = 0; e < w.category_count; ++e) w.entries[e].category = 2 - w.entries[e].category;
  vocab_sort(v);
  EXPECT_STREQ(v.categories[0].name, "ALPHA");
  EXPECT_STREQ(v.words[0].text, "ALPHA");
  EXPECT_STREQ(v.categories[v.words[0].entries[0].category].name, "ALPHA");
  EXPECT_STREQ(v.categories[v.words[0].entries[1].category].name, "BETA");
  EXPECT_STREQ(v.categories[v.words[1].entries[0].category].name, "GAMMA");
}

TEST(VocabRecord, WritingDropsRepeatedCategoryOfAWord) {
  Session s;
  vocabulary v;
  ASSERT_EQ(vocab_record_init(v, 1, 2), 0);
  vocab_category_fill(s, v, 0, "A", "");
  vocab_category_fill(s, v, 1, "B", "");
  vocab_word_fill(v, 0, "W", 3);
  vocab_entry_fill(v, 0, 0, "A", 10);
  vocab_entry_fill(v, 0, 1, "B", 30);
  vocab_entry_fill(v, 0, 2, "A", 50);  // not next to the first "A"
  vocab_file f;
  EXPECT_EQ(vocab_to_file(v, f), W_DUPLICATES);
  ASSERT_EQ(f.words.size(), 2u);
  EXPECT_EQ(f.words[0].category, "A");
  EXPECT_EQ(f.words[0].likelihood, 10);
  EXPECT_EQ(f.words[1].category, "B");
}

TEST(VocabRecord, LikelihoodLevels) {
  EXPECT_STREQ(likelihood_name(10), "Very Low");
  EXPECT_STREQ(likelihood_name(90), "Very High");
  EXPECT_EQ(likelihood_name(95), nullptr);
  EXPECT_EQ(likelihood_value("High"), 70);
  EXPECT_EQ(likelihood_value("very low"), 0);
}

// ---- lookups ----

TEST(VocabLookup, ExactHitAndMiss) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "ROAM", "TREE"});
  vocab_hit hit;
  int found = -1;
  vocab_word_find(v, "ROAM", found, &hit);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAM");
  ASSERT_EQ(hit.category_count, 1);
  EXPECT_STREQ(hit.items[0].category->name, "W");
  EXPECT_EQ(hit.items[0].likelihood, 50);
  vocab_word_find(v, "ROA", found, &hit);
  EXPECT_EQ(found, 0);
}

TEST(VocabLookup, SimilarWordThresholds) {
  Session s;
  vocabulary v = make_vocab(s, {"ABCD", "ROAD", "ROAM", "TREE"});
  vocab_hit hit;
  int found = -1;
  ASSERT_EQ(vocab_word_find_similar(s, v, "ROA", 0, found, &hit), 0);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAD");  // equal similarity: the first one scanned
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROA", 100, found, &hit), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROAM", 100, found, &hit), 0);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAM");
  // Similarity ignores case, but the first characters are matched as they are.
  EXPECT_EQ(vocab_word_find_similar(s, v, "RoaM", 100, found, &hit), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(vocab_word_find_similar(s, v, "roam", 0, found, &hit), 0);
  EXPECT_EQ(found, 0);
  // "ABXY" against "ABCD" is exactly 0.5.
  EXPECT_EQ(vocab_word_find_similar(s, v, "ABXY", 50, found, &hit), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(vocab_word_find_similar(s, v, "ABXY", 51, found, &hit), 0);
  EXPECT_EQ(found, 0);
  // No word starts with "X", whatever the threshold.
  EXPECT_EQ(vocab_word_find_similar(s, v, "XRAY", 0, found, &hit), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROA", -1, found, &hit), -7000);
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROA", 101, found, &hit), -7000);
  EXPECT_EQ(vocab_word_find_similar(s, v, "", 50, found, &hit), -7000);
  EXPECT_EQ(vocab_word_find_similar(nullptr, v, "ROA", 50, found, &hit), -101);
  EXPECT_EQ(s.last_error_code(), -7000);
  vocabulary empty;
  EXPECT_EQ(vocab_word_find_similar(s, empty, "ROA", 0, found, &hit), 0);
  EXPECT_EQ(found, 0);
}

TEST(VocabLookup, LookupFallsBackToSimilarOnlyWhenAllowed) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "TREE"});
  int found = -1;
  EXPECT_EQ(vocab_word_lookup(s, v, "ROAX", 0, 50, found, nullptr), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(vocab_word_lookup(s, v, "ROAX", 1, 50, found, nullptr), 0);
  EXPECT_EQ(found, 1);
}

TEST(VocabLookup, PrefixStepsFindTreeAtFourthStep) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "ROAM", "TREE"});
  vocab_prefix_range r;
  vocab_prefix_range_init(v, r);
  const char* steps[] = {"T", "TR", "TRE", "TREE"};
  vocab_hit hit;
  for (int i = 0; i < 4; ++i) {
    int found = -1, stop = -1;
    vocab_prefix_lookup(v, r, steps[i], found, stop, &hit);
    EXPECT_EQ(found, i == 3 ? 1 : 0) << steps[i];
    EXPECT_EQ(stop, i == 3 ? 1 : 0) << steps[i];
  }
  EXPECT_STREQ(hit.word, "TREE");
  EXPECT_EQ(vocab_prefix_compare("TR", "TREE"), 0);
  EXPECT_EQ(vocab_prefix_compare("TREES", "TREE"), 1);
  EXPECT_EQ(vocab_prefix_compare("TA", "TREE"), -1);
}

// The longest prefix that the stepwise search finds equals the longest prefix
// of the text that is a word, on random sorted vocabularies.
TEST(VocabLookup, LongestPrefixMatchesBruteForce) {
  Session s;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> letter(0, 3), len(1, 6), count(0, 60);
  auto random_word = [&] {
    std::string w(len(rng), 'A');
    for (auto& c : w) c = static_cast<char>('A' + letter(rng));
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    std::set<std::string> words;
    for (int i = count(rng); i > 0; --i) words.insert(random_word());
    vocabulary v = make_vocab(s, std::vector<std::string>(words.begin(), words.end()));
    for (int q = 0; q < 20; ++q) {
      std::string text = random_word() + random_word();
      size_t expect = 0;
      for (size_t n = 1; n <= text.size(); ++n)
        if (words.count(text.substr(0, n))) expect = n;
      vocab_prefix_range r;
      vocab_prefix_range_init(v, r);
      size_t got = 0;
      for (size_t n = 1; n <= text.size(); ++n) {
        int found = 0, stop = 0;
        vocab_prefix_lookup(v, r, text.substr(0, n).c_str(), found, stop, nullptr);
        if (found) got = n;
        if (stop) break;
      }
      ASSERT_EQ(got, expect) << "text " << text << " round " << round;
    }
  }
}

TEST(VocabLookup, WordCatRecordCutsLongWordAtCharacter) {
  Session s;
  std::string word(258, 'A');
  word += "\xC3\xA9\xC3\xA9";  // 262 bytes, a two-byte character across the cut
  vocabulary v = make_vocab(s, {word});
  vocab_hit hit;
  int found = 0;
  vocab_word_find(v, word.c_str(), found, &hit);
  ASSERT_EQ(found, 1);
  word_cat_arena arena;
  word_cat_record* rec = nullptr;
  ASSERT_EQ(word_cat_record_build(s, arena, hit, rec), 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::string(rec->word), std::string(258, 'A'));  // 259 would split a character
  word = std::string(257, 'A') + "\xC3\xA9";
  ASSERT_EQ(word.size(), 259u);
  hit.word = word.c_str();
  ASSERT_EQ(word_cat_record_build(s, arena, hit, rec), 0);
  EXPECT_EQ(std::string(rec->word), word);
  ASSERT_EQ(word_cat_record_list_get(*rec)->size(), 1u);
  EXPECT_EQ((*rec->list)[0]->likelihood, 50);
}

TEST(VocabLookup, DeepCopyOutlivesSource) {
  Session s;
  category_record rec;
  category_register(s, rec, "noun", "a noun");
  cat_like src, shallow, deep;
  cat_like_set(&rec, 70, src);
  ASSERT_EQ(cat_like_copy(s, src, shallow, 0), 0);
  ASSERT_EQ(cat_like_copy(s, src, deep, 1), 0);
  EXPECT_EQ(shallow.category, &rec);
  EXPECT_NE(deep.category, &rec);
  std::snprintf(rec.name, sizeof rec.name, "CHANGED");
  cat_like_clear(s, src);
  EXPECT_STREQ(deep.category->name, "NOUN");
  EXPECT_EQ(cat_like_likelihood_get(deep), 70);
  cat_like_list list{&shallow, &deep, &shallow};
  cat_like_list_remove(list, &shallow);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], &deep);
  cat_like_clear(s, deep);
}
