// Vocabulary records and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/locale/locl.h"
#include "engine/core/sess.h"
#include "engine/chop_test_util.h"
#include "support/similar_oracle.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

// Builds the content of a vocabulary file in memory, with a fixed locale. Categories and words go
// in as given, in the given order and with no check, so a test can pass unsorted, repeated or
// invalid content on to vocab_from_file. The locale code is text here; loading turns it into the
// number 29840.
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
  // A function that returns a value can't use ASSERT_EQ, which leaves with a plain return. A
  // failed load is therefore reported here, but the calling test goes on with the vocabulary as it
  // stands.
  EXPECT_EQ(vocab_from_file(s, v, f, "t"), 0);
  return v;
}

}  // namespace

TEST(VocabRecord, FileContentBuildsSortedTables) {
  Session s;
  // Both lists are out of order and ROAD comes twice. Three rows must become two words: ROAD with
  // two entries, then TREE with one.
  vocab_file f = make_file({{"ZED", "last"}, {"ABC", "first"}},
                           {{"TREE", 70, "ZED"}, {"ROAD", 90, "ABC"}, {"ROAD", 10, "ZED"}});
  vocabulary v;
  ASSERT_EQ(vocab_from_file(s, v, f, "fx"), 0);
  EXPECT_EQ(v.head.locale.code, 29840);
  ASSERT_EQ(v.categories.size(), 2u);
  EXPECT_STREQ(v.categories[0].name, "ABC");
  EXPECT_STREQ(v.categories[1].name, "ZED");
  ASSERT_EQ(v.words.size(), 2u);
  EXPECT_STREQ(vocab_word_text(v, v.words[0]), "ROAD");
  ASSERT_EQ(vocab_word_category_count(v, v.words[0]), 2);
  // An entry's category is an index into the sorted category table, not into the file's list. ABC
  // was declared second but is index 0, so ROAD's entries come back as ABC with 90 and then ZED
  // with 10.
  EXPECT_EQ(vocab_word_entry(v, v.words[0], 0).category, 0);
  EXPECT_EQ(vocab_word_entry(v, v.words[0], 0).likelihood, 90);
  EXPECT_EQ(vocab_word_entry(v, v.words[0], 1).category, 1);
  EXPECT_EQ(vocab_word_entry(v, v.words[0], 1).likelihood, 10);
  EXPECT_STREQ(vocab_word_text(v, v.words[1]), "TREE");
  EXPECT_EQ(vocab_word_entry(v, v.words[1], 0).category, 1);
}

TEST(VocabRecord, BadContentIsRefusedAndLeavesRecordClear) {
  Session s;
  std::vector<vocab_file_word> many;
  // 256 rows of one word make a single word with 256 entries, one more than a word may have. The
  // last check of this test drops one row, and the remaining 255 load, even though they all name
  // the same category.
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
  // A new record for each case, so that the check for empty tables shows what the refused load
  // itself left behind. The last case is refused although the file declares "a": the category
  // named by a word row is not folded to upper case to find a match.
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
  // With both counts zero the record starts without tables, which are then allocated one at a
  // time. A table can be allocated once: the second call for the categories returns -1 and the
  // three fills below still work.
  ASSERT_EQ(vocab_record_init(v, 0, 0), 0);
  ASSERT_EQ(vocab_category_table_alloc(v, 3), 0);
  EXPECT_EQ(vocab_category_table_alloc(v, 3), -1);
  // Category names are upper-cased when filled. That is why the entry below can refer to "ALPHA",
  // and why the names are in order already: ALPHA, BETA, GAMMA.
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
  // Word 1 has room for two entries, so entry 2 is an index error, while an unknown category name
  // is -1. Neither refusal may touch what is there: entry 0 of this word must still be ALPHA at
  // the end.
  EXPECT_EQ(vocab_entry_fill(v, 1, 2, "BETA", 90), E_INDEX);
  EXPECT_EQ(vocab_entry_fill(v, 1, 0, "NONE", 90), -1);
  // Swapping the first and last category leaves the indices in the entries pointing at the wrong
  // names. The loop repairs them with 2 - index, so 0 and 2 change places and 1 stays. ZULU's
  // GAMMA goes from 2 to 0, and the record is consistent again but unsorted.
  std::swap(v.categories[0], v.categories[2]);
  for (auto& w : v.words)
    for (int e = 0; e < vocab_word_category_count(v, w); ++e) {
      vocab_entry en = vocab_word_entry(v, w, e);
      en.category = 2 - en.category;
      vocab_word_entry_set(v, w, e, en);
    }
  // Sorting moves the categories, so it must also rewrite the index in each entry. If it moved
  // just the table, ZULU's entry would stay at 0 and turn from GAMMA into ALPHA.
  vocab_sort(v);
  // Reads the category's name through the entry's index, so the checks hold whatever the index is.
  // Words have moved too: ALPHA was filled as word 1 and is word 0 after the sort.
  auto category_of = [&](size_t w, int e) { return v.categories[vocab_word_entry(v, v.words[w], e).category].name; };
  EXPECT_STREQ(v.categories[0].name, "ALPHA");
  EXPECT_STREQ(vocab_word_text(v, v.words[0]), "ALPHA");
  EXPECT_STREQ(category_of(0, 0), "ALPHA");
  EXPECT_STREQ(category_of(0, 1), "BETA");
  EXPECT_STREQ(category_of(1, 0), "GAMMA");
}

// Words hold one entry themselves and keep any other count in the entry
// store; a held entry whose category no longer fits moves out, and every
// text keeps its bytes however the stores fill (chunk ends, a text longer
// than a chunk).
TEST(VocabRecord, WordsReadBackWhateverTheirStorage) {
  struct entries_case {
    const char* what;
    std::vector<vocab_entry> entries;
  };
  // One more than the largest category index that fits in the word itself, so a single entry with
  // this value has to go to the entry store.
  const int32_t big = VOCAB_HELD_CATEGORY_MAX + 1;
  std::vector<vocab_entry> many;
  // The categories are spread widely (-1, 7918, 15837 and so on), so that an entry read from a
  // neighbour's place shows up as a wrong value. The first one equals an unfilled entry.
  for (int32_t k = 0; k < VOCAB_MAX_WORD_CATS; ++k) many.push_back({k * 7919 - 1, static_cast<uint8_t>(k)});
  const std::vector<entries_case> cases = {
      {"none", {}},
      {"one held", {{3, 90}}},
      {"one unfilled", {{-1, 0}}},
      {"one at the held limit", {{VOCAB_HELD_CATEGORY_MAX, 255}}},
      {"one past it", {{big, 10}}},
      {"one negative", {{-2, 10}}},
      {"two", {{0, 10}, {big, 70}}},
      {"the most", many},
  };
  vocabulary v;
  std::vector<std::string> texts;
  std::mt19937 rng(86);
  for (int round = 0; round < 300; ++round) {
    // The eight cases take turns, so word i has the entries of case i % 8. The loop that reads
    // back relies on the same rule to know what to expect.
    const entries_case& c = cases[static_cast<size_t>(round) % cases.size()];
    // Texts are 0 to 699 bytes long, so the empty text can occur and texts meet the chunk ends at
    // varying places. Round 150 alone makes a text three chunks long.
    std::string text(round == 150 ? 3 * chunk_store::CHUNK : rng() % 700, 'a');
    for (char& ch : text) ch = static_cast<char>('a' + rng() % 26);
    texts.push_back(text);
    v.words.emplace_back();
    vocab_word_set(v, v.words.back(), text.data(), text.size(), c.entries.empty() ? nullptr : c.entries.data(),
                   static_cast<int32_t>(c.entries.size()));
  }
  // Reading starts after the last word has been written. A store that moved or overwrote earlier
  // bytes while it grew would give a wrong text here, which a check straight after each write
  // could miss.
  for (size_t i = 0; i < v.words.size(); ++i) {
    const entries_case& c = cases[i % cases.size()];
    const vocab_word& w = v.words[i];
    ASSERT_EQ(vocab_word_text(v, w), texts[i]) << i;
    ASSERT_EQ(vocab_word_category_count(v, w), static_cast<int32_t>(c.entries.size())) << c.what;
    for (size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(vocab_word_entry(v, w, static_cast<int32_t>(k)).category, c.entries[k].category) << c.what;
      EXPECT_EQ(vocab_word_entry(v, w, static_cast<int32_t>(k)).likelihood, c.entries[k].likelihood) << c.what;
    }
  }
  // Unfilled, then set past the held range and back; the others untouched.
  vocab_word w;
  // A null entry pointer with a count of 1 makes room for one entry and leaves it unfilled, which
  // reads as category -1.
  vocab_word_set(v, w, "X", 1, nullptr, 1);
  EXPECT_EQ(vocab_word_entry(v, w, 0).category, -1);
  for (const vocab_entry e : {vocab_entry{big, 30}, vocab_entry{5, 50}, vocab_entry{INT32_MAX, 90}}) {
    vocab_word_entry_set(v, w, 0, e);
    EXPECT_EQ(vocab_word_category_count(v, w), 1);
    EXPECT_EQ(vocab_word_entry(v, w, 0).category, e.category);
    EXPECT_EQ(vocab_word_entry(v, w, 0).likelihood, e.likelihood);
  }
  EXPECT_STREQ(vocab_word_text(v, w), "X");
  // A word that was never set has a null text, not an empty one, and no entries. Code that prints
  // words must allow for that.
  EXPECT_EQ(vocab_word_text(v, vocab_word{}), nullptr);
  EXPECT_EQ(vocab_word_category_count(v, vocab_word{}), 0);
  for (size_t i = 0; i < v.words.size(); ++i) ASSERT_EQ(vocab_word_text(v, v.words[i]), texts[i]) << i;
}

TEST(VocabRecord, WritingDropsRepeatedCategoryOfAWord) {
  Session s;
  vocabulary v;
  // One word and two categories, allocated in one call. The fills that follow are not checked one
  // by one; a failure among them would show in the rows written below.
  ASSERT_EQ(vocab_record_init(v, 1, 2), 0);
  vocab_category_fill(s, v, 0, "A", "");
  vocab_category_fill(s, v, 1, "B", "");
  vocab_word_fill(v, 0, "W", 3);
  vocab_entry_fill(v, 0, 0, "A", 10);
  vocab_entry_fill(v, 0, 1, "B", 30);
  vocab_entry_fill(v, 0, 2, "A", 50);  // not next to the first "A"
  vocab_file f;
  // The result is a warning, and the file content is still filled in. Of A 10, B 30, A 50 the
  // first A is kept and the later one dropped, so two rows remain. The repeat must be found even
  // though B stands between the two.
  EXPECT_EQ(vocab_to_file(v, f), W_DUPLICATES);
  ASSERT_EQ(f.words.size(), 2u);
  EXPECT_EQ(f.words[0].category, "A");
  EXPECT_EQ(f.words[0].likelihood, 10);
  EXPECT_EQ(f.words[1].category, "B");
}

TEST(VocabRecord, LikelihoodLevels) {
  EXPECT_STREQ(likelihood_name(10), "Very Low");
  EXPECT_STREQ(likelihood_name(90), "Very High");
  // Values are not rounded to the nearest level, so 95 has no name and gives null. Names are
  // matched with their case, and an unknown one gives 0, which is not the value of a level.
  EXPECT_EQ(likelihood_name(95), nullptr);
  EXPECT_EQ(likelihood_value("High"), 70);
  EXPECT_EQ(likelihood_value("very low"), 0);
}

// ---- lookups ----

TEST(VocabLookup, ExactHitAndMiss) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "ROAM", "TREE"});
  vocab_hit hit;
  // Starts at -1, a value that neither a hit nor a miss gives, so a lookup that forgot to write it
  // would fail the check.
  int found = -1;
  vocab_word_find(v, "ROAM", found, &hit);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAM");
  ASSERT_EQ(hit.category_count, 1);
  EXPECT_STREQ(hit.items[0].category->name, "W");
  EXPECT_EQ(hit.items[0].likelihood, 50);
  // "ROA" begins two of the words but is not a word itself, so an exact lookup misses it.
  vocab_word_find(v, "ROA", found, &hit);
  EXPECT_EQ(found, 0);
}

TEST(VocabLookup, SimilarWordThresholds) {
  Session s;
  vocabulary v = make_vocab(s, {"ABCD", "ROAD", "ROAM", "TREE"});
  vocab_hit hit;
  int found = -1;
  // ROAD and ROAM are both one letter longer than the query, so they are equally similar and the
  // earlier word in the sorted table wins. With a threshold of 100 just below, neither is close
  // enough and the result is a normal "not found" with code 0.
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
  // A threshold outside 0 to 100 and an empty query are argument errors, unlike a search that
  // finds nothing.
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROA", -1, found, &hit), -7000);
  EXPECT_EQ(vocab_word_find_similar(s, v, "ROA", 101, found, &hit), -7000);
  EXPECT_EQ(vocab_word_find_similar(s, v, "", 50, found, &hit), -7000);
  // Without a session there is nowhere to record the error, so the code comes back as the result
  // alone. The session used before still shows -7000 as its last error.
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
  // The fourth argument allows the similar search. ROAX differs from ROAD in one letter of four,
  // enough for a threshold of 50, so the flag alone decides between the two results. No hit is
  // asked for, and null is accepted for it.
  EXPECT_EQ(vocab_word_lookup(s, v, "ROAX", 0, 50, found, nullptr), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(vocab_word_lookup(s, v, "ROAX", 1, 50, found, nullptr), 0);
  EXPECT_EQ(found, 1);
}

// ---- the indexed similar-word search against the plain scan ----

namespace {

// One query with the threshold and locale it is asked under. The query pointer is borrowed, so the
// string behind it has to stay alive and unchanged until the comparison is done.
struct similar_case {
  const char* query;
  int threshold;
  int32_t locale;  // 0: none current
};

// The engine's answer and the plain scan's for one query, side by side.
void expect_as_oracle(zx_session_info_* s, const vocabulary& v, const similar_case& c) {
  if (!c.locale)
    s->current_locale = -1;
  else if (zx::locale_current_set(s, c.locale) != 0)
    choptest::current_locale(s, c.locale);
  vocab_hit hit;
  int found = -1;
  // This also renews the step budget. Without it, thousands of queries would draw on the budget of
  // a single call, and once that was spent the engine would answer "not found" where the plain
  // scan finds a word.
  zx::call_begin(*s);  // each search a call of its own, as an export's
  ASSERT_EQ(vocab_word_find_similar(s, v, c.query, c.threshold, found, &hit), 0) << c.query;
  zxtest::similar_answer want = zxtest::similar_oracle(s, v, c.query, c.threshold);
  ASSERT_EQ(found, want.found) << "'" << c.query << "' at " << c.threshold << " locale " << c.locale;
  if (found) {
    EXPECT_STREQ(hit.word, want.word) << "'" << c.query << "' at " << c.threshold << " locale " << c.locale;
  }
}

}  // namespace

TEST(VocabSimilar, IndexedSearchAnswersAsThePlainScan) {
  Session s;
  // Pieces whose upper-casing differs between the rule sets, grows ("ß"),
  // shrinks or is already upper case, and a few broken sequences.
  const std::vector<std::string> pieces = {"A", "B", "C", "D", "E", "I", "L", "N", "O", "R", "S", "T", "a", "e", "i",
                                           "n", "r", "\xC4\xB1", "\xC4\xB0", "\xC3\xA9", "\xC3\x89", "\xC3\x9F",
                                           "i\xCC\x87", "\xCE\xA3", "\xCF\x83", "\xC5\xBF"};
  // R and S are repeated to make them likelier, three and two draws in ten. This gives long runs
  // of words with the same first character, and those runs are what a query is compared with.
  const std::vector<std::string> firsts = {"R", "R", "R", "S", "S", "i", "I", "\xC3\xA9", "\xC3\x9F", "a"};
  std::mt19937 rng(2024);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  // The length counts pieces, not bytes or characters: up to max_len pieces follow the first one,
  // and a piece can be several bytes long.
  auto random_word = [&](int max_len) {
    std::string w = pick(firsts);
    for (int n = std::uniform_int_distribution<int>(0, max_len)(rng); n > 0; --n) w += pick(pieces);
    return w;
  };
  // A set gives distinct words, and the loop runs until there are 3000 of them however many draws
  // repeat.
  std::set<std::string> words;
  while (words.size() < 3000) words.insert(random_word(9));
  words.insert(std::string("R") + std::string(300, 'E'));  // past the 257 code points compared
  // Broken sequences give "?" as first code point: a second run of "?" sorts
  // far from the words that start with "?" itself.
  for (const char* w : {"?RE", "?", "\xFFRE", "\xFFR\x80", "R\xC3"}) words.insert(w);
  vocabulary v = make_vocab(s, std::vector<std::string>(words.begin(), words.end()));
  ASSERT_TRUE(v.similar) << "the general forms are kept from the load";

  // Chosen edges: the lowest and highest threshold on a single letter, queries that start with "?"
  // or a broken byte, a query far from the words at 0 and at 1, and words with forms of i under
  // several locales.
  const std::vector<similar_case> table = {
      {"ROA", 0, 0},         {"R", 0, 0},           {"R", 100, 0},        {"?RF", 50, 0},
      {"\xFFRE", 60, 0},     {"RZZZZZZZZ", 0, 0},   {"RZZZZZZZZ", 1, 0},  {"iEN", 80, 123000},
      {"iEN", 80, 0},        {"IEN", 80, 800430},   {"i\xCC\x87RE", 70, 803220},
  };
  for (const similar_case& c : table) expect_as_oracle(s, v, c);
  // The query is 282 characters long and its X comes last, past the 257 code points compared, so
  // it probes the cut in the query as the long word above does in the vocabulary.
  std::string long_query = "R" + std::string(280, 'E') + "X";
  expect_as_oracle(s, v, {long_query.c_str(), 90, 0});

  const std::vector<std::string> list(words.begin(), words.end());
  const int thresholds[] = {0, 1, 40, 50, 60, 75, 80, 85, 90, 99, 100};
  const int32_t locales[] = {0, 123000, 800430, 803220};
  // The kind of query goes by q % 3 and the locale by q % 4. As 3 and 4 share no factor, each kind
  // meets each locale within twelve queries.
  for (int q = 0; q < 2000; ++q) {
    std::string query;
    switch (q % 3) {
      case 0:  // a word of the vocabulary
        query = pick(list);
        break;
      case 1: {  // one changed with an edit or two
        query = pick(list);
        // The position is a byte offset of at least 1, so the first byte stays. An edit may land
        // inside a character of several bytes and break it, which adds malformed queries. The size
        // check keeps an erase from being tried on a single byte.
        for (int e = std::uniform_int_distribution<int>(1, 2)(rng); e > 0 && query.size() > 1; --e) {
          const size_t at = std::uniform_int_distribution<size_t>(1, query.size() - 1)(rng);
          if (rng() % 2)
            query.insert(at, pick(pieces));
          else
            query.erase(at, 1);
        }
        break;
      }
      default:
        query = random_word(10);
    }
    // An empty query would be refused with -7000 instead of answered, so there would be nothing to
    // compare.
    if (query.empty()) continue;
    similar_case c{query.c_str(), thresholds[rng() % 11], locales[q % 4]};
    expect_as_oracle(s, v, c);
    if (HasFatalFailure()) return;
  }

  // Words that are their own forms (upper-case lists) keep no form of their
  // own; the search reads their texts.
  std::set<std::string> upper;
  // Keeps the words made of A to Z alone. Upper-casing leaves these as they are, so the second
  // vocabulary takes the path that reads the texts directly.
  for (const std::string& w : list)
    if (std::all_of(w.begin(), w.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; })) upper.insert(w);
  // Makes sure that the random words left enough plain ones; with a handful the second part would
  // test little.
  ASSERT_GT(upper.size(), 100u);
  vocabulary u = make_vocab(s, std::vector<std::string>(upper.begin(), upper.end()));
  const std::vector<std::string> upper_list(upper.begin(), upper.end());
  for (int q = 0; q < 300; ++q) {
    std::string query = pick(upper_list);
    // Odd queries get one piece put in after the first letter, possibly at the very end. It may be
    // lower case or accented, so the query needs upper-casing even though the words don't. Even
    // queries are words of the list.
    if (q % 2) query.insert(std::uniform_int_distribution<size_t>(1, query.size())(rng), pick(pieces));
    similar_case c{query.c_str(), thresholds[rng() % 11], locales[q % 4]};
    expect_as_oracle(s, u, c);
    if (HasFatalFailure()) return;
  }
}

// Many small vocabularies of a few letters, where equal similarities are
// the rule and the best word is often met late, at every threshold: the
// search that raises its bound as it finds better words answers as the
// plain scan, word for word and score for score.
TEST(VocabSimilar, PrunedSearchAnswersAsThePlainScanOnRandomVocabularies) {
  Session s;
  // Begun once for all 6000 searches, unlike in the test above. They share one step budget, and
  // the check after the loops confirms that it lasted, as otherwise some answers would be "not
  // found" for want of steps.
  call_begin(*s.get());
  std::mt19937 rng(113);
  auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const std::string letters = "ABCDE";
  const int thresholds[] = {0, 10, 20, 40, 50, 60, 70, 80, 90, 100};
  for (int trial = 0; trial < 300; ++trial) {
    // Words of one to three first letters and of up to 4 + trial % 9 more.
    const size_t alphabet = 2 + below(4), firsts = 1 + below(3), longest = 4 + trial % 9;
    auto word_of = [&] {
      std::string w(1, letters[below(firsts)]);
      for (size_t n = below(longest + 1); n > 0; --n) w += letters[below(alphabet)];
      return w;
    };
    size_t distinct = 0;  // words there are to make
    // Counts the words that can be formed: firsts of length one, then alphabet times as many for
    // each further letter. With one first letter, two letters and up to four more, that is 1 + 2 +
    // 4 + 8 + 16 = 31. Counting may end at 1200, since no vocabulary here asks for more than 600
    // words.
    for (size_t l = 0, p = firsts; l <= longest && distinct < 1200; ++l, p *= alphabet) distinct += p;
    std::set<std::string> words;
    // Capped at about half the words that exist, so the loop can't wait for words that can't be
    // made and doesn't crawl near the end. With 31 possible words the cap is 31 / 2 + 1 = 16.
    // Every third trial may have up to 600 words, the others up to 60.
    for (size_t n = std::min(1 + below(trial % 3 ? 60 : 600), distinct / 2 + 1); words.size() < n;)
      words.insert(word_of());
    vocabulary v = make_vocab(s, std::vector<std::string>(words.begin(), words.end()));
    for (int q = 0; q < 20; ++q) {
      std::string query = word_of();
      if (q % 2) {  // one letter off a word of the vocabulary
        query = *std::next(words.begin(), static_cast<long>(below(words.size())));
        // The first letter is kept, since a word with another one would not be considered. The new
        // letter may equal the old one, which leaves an exact word, or lie outside this
        // vocabulary's letters.
        if (query.size() > 1) query[1 + below(query.size() - 1)] = letters[below(letters.size())];
      }
      const int threshold = thresholds[below(10)];
      vocab_hit hit;
      int found = -1;
      ASSERT_EQ(vocab_word_find_similar(s, v, query.c_str(), threshold, found, &hit), 0);
      const zxtest::similar_answer want = zxtest::similar_oracle(s, v, query.c_str(), threshold);
      ASSERT_EQ(found, want.found) << "'" << query << "' at " << threshold << ", trial " << trial;
      if (!found) continue;
      ASSERT_STREQ(hit.word, want.word) << "'" << query << "' at " << threshold << ", trial " << trial;
      // The score is worked out again from the word the engine chose and must equal the plain
      // scan's exactly, not just nearly.
      EXPECT_EQ(text_similarity(s, 0, query.c_str(), hit.word), want.similarity) << query;
    }
  }
  EXPECT_EQ(s.error_count(), 0) << "no search ran out of steps: " << s.last_error_text();
}

namespace {

// Picks the warnings about spent steps out of the session's error list, so other entries don't
// disturb the count.
std::vector<std::pair<int, std::string>> similar_warnings(zx_session_info_* s) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& e : zxtest::listed_errors(s))
    if (e.first == W_SIMILAR_SPENT) out.push_back(e);
  return out;
}

}  // namespace

// The similar-word searches of one call spend its steps: the search that
// finds them spent is taken as not found, and so is every later one of the
// call, with one warning; exact lookups still answer, and the next call
// searches again.
TEST(VocabSimilar, SearchesSpendTheStepsOfTheirCall) {
  Session s;
  // Words of A and B after an S: a query with none of its letters past the
  // first compares every word of the run at threshold 0.
  std::vector<std::string> words;
  // Writes the low 16 bits of i as letters, lowest bit first, A for 1 and B for 0. The bit set at
  // 0x10000 marks the end, so each word has 16 letters after the S: i = 0 gives S and sixteen Bs,
  // i = 1 gives SA and fifteen Bs. As i stays below 65536, no word repeats.
  for (uint32_t i = 0; words.size() < 20000; ++i) {
    std::string w = "S";
    for (uint32_t b = i | 0x10000; b > 1; b /= 2) w += b % 2 ? 'A' : 'B';
    words.push_back(w);
  }
  vocabulary v = make_vocab(s, words);
  call_begin(*s.get());
  int found = -1;
  vocab_hit hit;
  ASSERT_EQ(vocab_word_find_similar(s, v, "SXYZXYZXYZ", 0, found, &hit), 0);
  ASSERT_EQ(found, 1);
  const std::string first = hit.word;
  // The counter runs down from CALL_SIMILAR_STEPS, which call_begin has just restored, so the
  // difference is what one search costs. It must exceed the number of words, or the query did not
  // compare the whole run.
  const uint64_t cost = CALL_SIMILAR_STEPS - s.get()->call.similar_steps;
  ASSERT_GT(cost, 20000u);
  // Whole searches that fit in the budget. The one above is the first of them, so the loop starts
  // at 1. With a budget of 10 and a cost of 3, three searches succeed and the fourth finds 1 step
  // left, which is too few.
  const uint64_t paid = CALL_SIMILAR_STEPS / cost;  // searches the call pays for
  for (uint64_t i = 1; i < paid; ++i) {
    ASSERT_EQ(vocab_word_find_similar(s, v, "SXYZXYZXYZ", 0, found, &hit), 0);
    ASSERT_EQ(found, 1) << i;
  }
  EXPECT_TRUE(similar_warnings(s).empty());
  ASSERT_EQ(vocab_word_find_similar(s, v, "SXYZXYZXYZ", 0, found, &hit), 0);
  EXPECT_EQ(found, 0) << "the search that runs out";
  // The steps left over are given up, not kept for a cheaper search. This makes the outcome for
  // later searches of the call plain: not found, even for a word that is in the table.
  EXPECT_EQ(s.get()->call.similar_steps, 0u);
  ASSERT_EQ(vocab_word_find_similar(s, v, words[7].c_str(), 100, found, &hit), 0);
  EXPECT_EQ(found, 0) << "a later search, however cheap";
  // The same word and threshold as the search just refused, but the lookup tries the exact match
  // first and needs no steps for it.
  ASSERT_EQ(vocab_word_lookup(s, v, words[7].c_str(), 1, 100, found, &hit), 0);
  EXPECT_EQ(found, 1) << "an exact lookup";
  const auto warned = similar_warnings(s);
  // Two searches have failed by now, and they share one warning. It names the word of the search
  // that ran out, not of the later one.
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].second, "Similar-word lookups spent " + std::to_string(CALL_SIMILAR_STEPS) +
                                  " steps in one call at the word 'SXYZXYZXYZ'; it and further similar lookups were "
                                  "taken as not found.");
  call_begin(*s.get());
  ASSERT_EQ(vocab_word_find_similar(s, v, "SXYZXYZXYZ", 0, found, &hit), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(hit.word, first);
  // The same search costs the same in the new call, so the budget was fully restored and the count
  // of paid searches above rests on a steady price.
  EXPECT_EQ(CALL_SIMILAR_STEPS - s.get()->call.similar_steps, cost);
}

TEST(VocabSimilar, AChangedWordTableIsSearchedAsItIsNow) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "TREE"});
  vocab_hit hit;
  int found = -1;
  ASSERT_EQ(vocab_word_find_similar(s, v, "ROAM", 70, found, &hit), 0);
  ASSERT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAD");
  // Overwrites ROAD in place after a search has already run. A threshold of 100 can be met by the
  // new text alone, so an answer from forms kept at the load would come out as not found.
  ASSERT_EQ(vocab_word_fill(v, 0, "ROAM", 0), 0);
  ASSERT_EQ(vocab_word_find_similar(s, v, "ROAM", 100, found, &hit), 0);
  ASSERT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "ROAM");
  ASSERT_EQ(vocab_word_fill(v, 1, "RIVER", 0), 0);
  // The table now reads ROAM, RIVER and is out of order. Searches rely on sorted words, so it must
  // be sorted before the next one.
  vocab_sort(v);
  ASSERT_EQ(vocab_word_find_similar(s, v, "RIVERS", 80, found, &hit), 0);
  ASSERT_EQ(found, 1);
  EXPECT_STREQ(hit.word, "RIVER");
}

TEST(VocabLookup, PrefixStepsFindTreeAtFourthStep) {
  Session s;
  vocabulary v = make_vocab(s, {"ROAD", "ROAM", "TREE"});
  vocab_prefix_range r;
  // The range starts as the whole table and is carried from one step to the next. It belongs to
  // one text: the steps must be prefixes of that text in growing length, and a new text needs a
  // new range.
  vocab_prefix_range_init(v, r);
  const char* steps[] = {"T", "TR", "TRE", "TREE"};
  vocab_hit hit;
  for (int i = 0; i < 4; ++i) {
    int found = -1, stop = -1;
    vocab_prefix_lookup(v, r, steps[i], found, stop, &hit);
    // T, TR and TRE are not words, but TREE still lies ahead, so they neither match nor stop. The
    // fourth step matches, and it stops as well because no longer word begins with TREE.
    EXPECT_EQ(found, i == 3 ? 1 : 0) << steps[i];
    EXPECT_EQ(stop, i == 3 ? 1 : 0) << steps[i];
  }
  EXPECT_STREQ(hit.word, "TREE");
  // The result is 0 when the word begins with the prefix. Otherwise it tells on which side the
  // prefix sorts: TREES comes after TREE and gives 1, TA comes before it and gives -1.
  EXPECT_EQ(vocab_prefix_compare("TR", "TREE"), 0);
  EXPECT_EQ(vocab_prefix_compare("TREES", "TREE"), 1);
  EXPECT_EQ(vocab_prefix_compare("TA", "TREE"), -1);
}

// The longest prefix that the stepwise search finds equals the longest prefix
// of the text that is a word, on random sorted vocabularies.
TEST(VocabLookup, LongestPrefixMatchesBruteForce) {
  Session s;
  std::mt19937 rng(7);
  // Four letters and short words make it common that one word is the beginning of another, which
  // is the case of interest. A count of 0 also brings in the empty vocabulary.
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
      // The plain answer: every prefix is looked up in the set and the longest one that is a word
      // stays.
      for (size_t n = 1; n <= text.size(); ++n)
        if (words.count(text.substr(0, n))) expect = n;
      vocab_prefix_range r;
      vocab_prefix_range_init(v, r);
      size_t got = 0;
      for (size_t n = 1; n <= text.size(); ++n) {
        int found = 0, stop = 0;
        vocab_prefix_lookup(v, r, text.substr(0, n).c_str(), found, stop, nullptr);
        // A longer match replaces a shorter one, so the search must go on after a hit until it
        // says stop. A stop that came too early would leave this length below the expected one.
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
  // The record has room for 259 bytes of text. After 258 As just one byte of the next character
  // would fit, so the whole character is left out. The hit itself still has the full 262 bytes.
  ASSERT_EQ(word_cat_record_build(s, arena, hit, rec), 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::string(rec->word), std::string(258, 'A'));  // 259 would split a character
  word = std::string(257, 'A') + "\xC3\xA9";
  ASSERT_EQ(word.size(), 259u);
  // Only the text of the hit is replaced; its category items still come from the lookup, which is
  // why the record's list still has one entry with 50. The pointer is taken again after each
  // change of the string, since an assignment can move its bytes. This text is exactly 259 bytes
  // and is kept whole.
  hit.word = word.c_str();
  ASSERT_EQ(word_cat_record_build(s, arena, hit, rec), 0);
  EXPECT_EQ(std::string(rec->word), word);
  ASSERT_EQ(word_cat_record_list_get(*rec)->size(), 1u);
  EXPECT_EQ((*rec->list)[0]->likelihood, 50);
  word = std::string(300, 'B');  // a 300-byte word: cut, never overrun
  hit.word = word.c_str();
  ASSERT_EQ(word_cat_record_build(s, arena, hit, rec), 0);
  EXPECT_EQ(std::string(rec->word), std::string(259, 'B'));
}

TEST(VocabLookup, DeepCopyOutlivesSource) {
  Session s;
  category_record rec;
  // Registering upper-cases the name, so the record holds NOUN from here on.
  category_register(s, rec, "noun", "a noun");
  cat_like src, shallow, deep;
  cat_like_set(&rec, 70, src);
  // The last argument chooses the kind of copy: 0 shares the source's category record, 1 makes a
  // record of its own. That difference is what the pointer checks below look at.
  ASSERT_EQ(cat_like_copy(s, src, shallow, 0), 0);
  ASSERT_EQ(cat_like_copy(s, src, deep, 1), 0);
  EXPECT_EQ(shallow.category, &rec);
  EXPECT_NE(deep.category, &rec);
  // Changes the shared record in place and then clears the source. The deep copy must show neither
  // change, while the shallow one still points at this record.
  std::snprintf(rec.name, sizeof rec.name, "CHANGED");
  cat_like_clear(s, src);
  EXPECT_STREQ(deep.category->name, "NOUN");
  EXPECT_EQ(cat_like_likelihood_get(deep), 70);
  cat_like_list list{&shallow, &deep, &shallow};
  // Removes by address and takes out both places where the pointer occurs, not just the first. The
  // copies themselves are left alone.
  cat_like_list_remove(list, &shallow);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], &deep);
  // The deep copy has its own category record and so needs a clear of its own; the shallow one
  // merely borrows.
  cat_like_clear(s, deep);
}

// ---- vocabularies in the loaded knowledge base, through the exports ----


#include <filesystem>

#include "engine/library/vocabulary/vocb_api.h"
#include "engine/library/vocabulary/vocb_io.h"
#include "engine/library/vocabulary/vocb_vault.h"
#include "engine/store/xml.h"

namespace {

const std::string KB = std::string(TARVEX_TEST_KB) + "/vocab/";

// A session whose search path is one temporary folder.
struct kb_session {
  // Declared before the session on purpose of order: members are destroyed in reverse, so the
  // session closes while its folder still exists.
  zxtest::TempDir dir;
  Session s;
  kb_session() { EXPECT_EQ(zx_path_set(s, dir.path().c_str()), 0); }
  // The fixture container converted to a vault in the folder.
  void vault_from(const char* fixture, const char* name) {
    // A failed ASSERT ends this helper but not the test that called it; such a test then fails at
    // its own load.
    ASSERT_EQ(zx_aaaaof(s, 0, (KB + fixture).c_str(), name), 0) << s.last_error_text();
  }
  bool has_lock_files() const {
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().extension() == ".lck") return true;
    return false;
  }
  int slots_in_use() {
    int used = 0;
    // Looks at slots 0 to 7, counting those with at least one use.
    for (int i = 0; i < 8; ++i) used += vocab_use_count(s, i) > 0;
    return used;
  }
};

// Owns a lock for the length of a scope, so it is freed even when an ASSERT leaves the test early.
// It must be declared after the session it uses, so that it goes first.
struct lock_holder {
  zx_session_info_* s;
  zx_lock* lock = nullptr;
  explicit lock_holder(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_lock_init(s, &lock), 0); }
  ~lock_holder() { zx_lock_free(s, lock); }
};

std::string word_of(zx_session_info_* s, int v, int w, int* cats) {
  char text[ZX_VOCAB_WORD_SIZE];
  EXPECT_EQ(zx_aaaaok(s, v, w, text, cats), 0);
  return text;
}

std::string entry_of(zx_session_info_* s, int v, int w, int e, int* like) {
  char text[ZX_VOCAB_CATEGORY_SIZE];
  EXPECT_EQ(zx_aaaaol(s, v, w, e, text, like), 0);
  return std::string(text) + ":" + std::to_string(*like);
}

// Every entry of every word as "WORD CAT:LIKELIHOOD", sorted.
std::multiset<std::string> entries_of(zx_session_info_* s, int v) {
  // A multiset keeps repeated entries and ignores the order of words and entries, so two
  // vocabularies can be compared by content even when their tables were filled differently.
  std::multiset<std::string> out;
  int words = 0, cats = 0, like = 0;
  zx_aaaaoi(s, v, &words);
  for (int w = 0; w < words; ++w) {
    std::string word = word_of(s, v, w, &cats);
    for (int e = 0; e < cats; ++e) out.insert(word + " " + entry_of(s, v, w, e, &like));
  }
  return out;
}

}  // namespace

TEST(VocabSlots, FixtureLoadsWordsAndCategories) {
  kb_session k;
  k.vault_from("small.vcb.xml", "small.vcb");
  int a = -1, n = 0;
  ASSERT_EQ(zx_vocabulary_load(k.s, "small.vcb", nullptr, &a), 0) << k.s.last_error_text();
  EXPECT_EQ(zx_aaaaoi(k.s, a, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zx_aaaaoj(k.s, a, &n), 0);
  EXPECT_EQ(n, 2);
  char name[ZX_VOCAB_CATEGORY_SIZE], desc[ZX_VOCAB_CATEGORY_DESC_SIZE];
  // The description buffer comes before the name buffer in this call, and the two differ in size,
  // so mixing them up matters.
  ASSERT_EQ(zx_aaaaom(k.s, a, 0, desc, name), 0);
  EXPECT_STREQ(name, "NOUN");
  EXPECT_STREQ(desc, "a noun");
  EXPECT_EQ(zx_aaaaom(k.s, a, 2, desc, name), -1);
  EXPECT_EQ(entries_of(k.s, a), (std::multiset<std::string>{"RUN NOUN:30", "RUN VERB:70", "TREE NOUN:90"}));
}

TEST(VocabSlots, BadFilesLeaveNoSlotAndNoLock) {
  kb_session k;
  std::vector<vocab_file_word> many;
  for (int i = 0; i < 256; ++i) many.push_back({"X", 50, "A"});
  // Writes the content straight into vault form without the checks of a load, which is how invalid
  // words get into a file for the loader to refuse.
  auto vault = [&](std::vector<vocab_file_word> words) {
    vocab_file f;
    f.categories = {{"A", ""}};
    f.words = std::move(words);
    f.locale_code = "29840";
    f.locale_iso = "ENUSA";
    std::string bytes;
    EXPECT_EQ(vault_format(f, VAULT_CODED, bytes), 0);
    return bytes;
  };
  struct bad {
    const char* what;
    const char* fixture;  // a container converted by zx_aaaaof, or
    std::string vault;    // a vault loaded by zx_vocabulary_load under a lock
    int code;
    const char* text;
  } cases[] = {
      {"no Category include", "no_category.vcb.xml", "", -1, nullptr},
      {"no CategoryName", "no_category_name.vcb.xml", "", -305, "has no 'CategoryName' field"},
      {"unknown category", "unknown_category.vcb.xml", "", -305, "unknown category 'ADJ'"},
      {"256 categories", nullptr, vault(many), -305, "more than 255 categories"},
      {"unknown category in a vault", nullptr, vault({{"X", 50, "B"}}), -305, "unknown category 'B'"},
      {"damaged vault", nullptr, vault({{"X", 50, "A"}}).substr(0, 40), -305, nullptr},
  };
  for (auto& c : cases) {
    // A value that a failed load must replace with -1.
    int index = 7;
    if (c.fixture) {
      EXPECT_EQ(zx_aaaaof(k.s, 0, (KB + c.fixture).c_str(), "out.vcb"), c.code) << c.what;
      EXPECT_FALSE(std::filesystem::exists(k.dir.file("out.vcb.zmv"))) << c.what;
    } else {
      zxtest::write_file(k.dir.file("bad.vcb.zmv"), c.vault);
      // The lock lives until the end of this block, so the checks for slots and lock files below
      // see the folder after it has been freed.
      lock_holder lock(k.s);
      EXPECT_EQ(zx_vocabulary_load(k.s, "bad.vcb", lock.lock, &index), c.code) << c.what;
      EXPECT_EQ(index, -1) << c.what;
    }
    if (c.text) {
      EXPECT_NE(k.s.last_error_text().find(c.text), std::string::npos) << c.what << ": " << k.s.last_error_text();
    }
    EXPECT_EQ(k.slots_in_use(), 0) << c.what;
    EXPECT_FALSE(k.has_lock_files()) << c.what;
  }
}

TEST(VocabSlots, BuildSaveUnderLockAndReload) {
  kb_session k;
  int v = -1;
  ASSERT_EQ(zx_aaaany(k.s, &v), 0);
  ASSERT_EQ(zx_aaaaoe(k.s, v, "ENUSA", "English (United States)", 29840, 0), 0);
  ASSERT_EQ(zx_aaabag(k.s, v, "Built", "made by a test"), 0);
  ASSERT_EQ(zx_aaaaon(k.s, v, 3), 0);
  // A second allocation is refused and the first table stays, as the fills that follow show.
  EXPECT_EQ(zx_aaaaon(k.s, v, 3), -1);
  ASSERT_EQ(zx_aaaaop(k.s, v, 0, "mid", "m"), 0);  // upper-cased on the way in
  ASSERT_EQ(zx_aaaaop(k.s, v, 1, "ALPHA", "a"), 0);
  ASSERT_EQ(zx_aaaaop(k.s, v, 2, "ZED", "z"), 0);
  ASSERT_EQ(zx_aaaaos(k.s, v), 0);  // entries are looked up by halving
  ASSERT_EQ(zx_aaaaoo(k.s, v, 2), 0);
  // The last argument is the number of entries the word has room for; they are filled one by one
  // afterwards and must stay below it.
  ASSERT_EQ(zx_aaaaoq(k.s, v, 0, "TREE", 2), 0);
  ASSERT_EQ(zx_aaaaoq(k.s, v, 1, "OAK", 1), 0);
  ASSERT_EQ(zx_aaaaor(k.s, v, 0, 0, "ALPHA", 10), 0);
  ASSERT_EQ(zx_aaaaor(k.s, v, 0, 1, "MID", 90), 0);
  ASSERT_EQ(zx_aaaaor(k.s, v, 1, 0, "ZED", 50), 0);
  // Renaming a category moves it on the next sort; its entries move with it.
  ASSERT_EQ(zx_aaaaop(k.s, v, 0, "ZULU", "was alpha"), 0);
  lock_holder lock(k.s);
  // The lock is taken on the name before any such vault exists. The save below gets no name of its
  // own: it writes to the one the lock stands for.
  ASSERT_EQ(zx_aaabal(k.s, nullptr, "built.vcb", lock.lock), 0);
  EXPECT_TRUE(k.has_lock_files());
  ASSERT_EQ(zx_vocab_save(k.s, v, lock.lock), 0) << k.s.last_error_text();
  ASSERT_EQ(zx_aaaanx(k.s, lock.lock), 0);
  EXPECT_FALSE(k.has_lock_files());
  // TREE was given ALPHA, which is now called ZULU and sorts last instead of first. Its entry must
  // follow from index 0 to index 2, or it would come out as MID.
  const std::multiset<std::string> expect{"OAK ZED:50", "TREE ZULU:10", "TREE MID:90"};
  EXPECT_EQ(entries_of(k.s, v), expect);
  int r = -1;
  ASSERT_EQ(zx_vocabulary_load(k.s, "built.vcb", nullptr, &r), 0) << k.s.last_error_text();
  EXPECT_NE(r, v);
  EXPECT_EQ(entries_of(k.s, r), expect);
  char iso[ZX_VOCAB_ISO_SIZE], desc[ZX_VOCAB_LOCALE_DESC_SIZE];
  // Starts at 5 so that the 0 written by the call can be seen.
  int code = 0, reserved = 5;
  ASSERT_EQ(zx_aaaaod(k.s, r, iso, desc, &code, &reserved), 0);
  EXPECT_STREQ(iso, "ENUSA");
  EXPECT_EQ(code, 29840);
  EXPECT_EQ(reserved, 0);
}

TEST(VocabSlots, BadArgumentsWriteNothing) {
  kb_session k;
  int v = -1, n = 0, like = 0;
  ASSERT_EQ(zx_aaaany(k.s, &v), 0);
  ASSERT_EQ(zx_aaaaon(k.s, v, 1), 0);
  ASSERT_EQ(zx_aaaaop(k.s, v, 0, "A", ""), 0);
  ASSERT_EQ(zx_aaaaoo(k.s, v, 1), 0);
  ASSERT_EQ(zx_aaaaoq(k.s, v, 0, "W", 1), 0);
  ASSERT_EQ(zx_aaaaor(k.s, v, 0, 0, "A", 30), 0);
  // The calls run while the table is being built, from top to bottom, and the loop afterwards just
  // compares the results. The content is checked once at the end, so a refused call that wrote
  // something would show there.
  struct call {
    const char* what;
    int rc;
    int expect;
  } calls[] = {
      {"likelihood 9", zx_aaaaor(k.s, v, 0, 0, "A", 9), -7000},
      {"likelihood 95", zx_aaaaor(k.s, v, 0, 0, "A", 95), -7000},
      {"entry 1 of 1", zx_aaaaor(k.s, v, 0, 1, "A", 50), -2001},
      {"word 1 of 1", zx_aaaaor(k.s, v, 1, 0, "A", 50), -2001},
      {"unknown category", zx_aaaaor(k.s, v, 0, 0, "B", 50), -1},
      {"category 1 of 1", zx_aaaaop(k.s, v, 1, "B", ""), -2001},
      {"category -1", zx_aaaaop(k.s, v, -1, "B", ""), -2001},
      {"word -1", zx_aaaaoq(k.s, v, -1, "X", 1), -2001},
      {"256 categories", zx_aaaaoq(k.s, v, 0, "X", ZX_VOCAB_WORD_CATEGORIES_MAX + 1), -7000},
      {"category table above its maximum", zx_aaaaon(k.s, v, ZX_VOCAB_CATEGORIES_MAX + 1), -7000},
      {"category table of INT_MAX", zx_aaaaon(k.s, v, INT_MAX), -7000},
      {"word table above its maximum", zx_aaaaoo(k.s, v, ZX_VOCAB_WORDS_MAX + 1), -7000},
      {"word table of INT_MAX", zx_aaaaoo(k.s, v, INT_MAX), -7000},
      {"vocabulary 99", zx_aaaaoi(k.s, 99, &n), -2001},
      {"vocabulary -1", zx_aaaaoj(k.s, -1, &n), -2001},
      {"null session", zx_aaaaoi(nullptr, v, &n), -101},
      {"null out", zx_aaaaoi(k.s, v, nullptr), -7000},
      {"reader word 5", zx_aaaaok(k.s, v, 5, nullptr, &n), -7000},
  };
  // Some calls break two rules, and the result tells which is checked first: a table size above
  // the maximum is -7000 although the table exists already, and a null text buffer is -7000
  // although word 5 doesn't exist either.
  for (auto& c : calls) EXPECT_EQ(c.rc, c.expect) << c.what;
  char word[ZX_VOCAB_WORD_SIZE];
  // With a proper buffer the same reader gives -1 for a word past the end, where the calls that
  // write give -2001.
  EXPECT_EQ(zx_aaaaok(k.s, v, 5, word, &n), -1);
  EXPECT_EQ(entries_of(k.s, v), (std::multiset<std::string>{"W A:30"}));
  EXPECT_EQ(zx_aaaaol(k.s, v, 0, 3, word, &like), -1);
  EXPECT_EQ(like, -1);
}

TEST(VocabSlots, LikelihoodLevelExports) {
  Session s;
  int n = 0, value = 0;
  char name[ZX_VOCAB_LEVEL_NAME_SIZE];
  EXPECT_EQ(zx_aaaanz(s, &n), 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(zx_aaaaoa(s, 4, name, &value), 0);
  EXPECT_STREQ(name, "Very High");
  EXPECT_EQ(value, 90);
  // Five levels have the indices 0 to 4. A refused index still clears both outputs, so old values
  // are not mistaken for an answer.
  EXPECT_EQ(zx_aaaaoa(s, 5, name, &value), -7000);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(value, 0);
  EXPECT_EQ(zx_aaaaob(s, 30, name), 0);
  EXPECT_STREQ(name, "Low");
  EXPECT_EQ(zx_aaaaob(s, 95, name), -7000);
  EXPECT_EQ(zx_aaaaoc(s, "Medium", &value), 0);
  EXPECT_EQ(value, 50);
  // An unknown level name is not an error: the call succeeds and the value 0 says that there is no
  // such level.
  EXPECT_EQ(zx_aaaaoc(s, "very low", &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(VocabSlots, DefinitionListRowsWriteAndReadBack) {
  kb_session k;
  k.vault_from("small.vcb.xml", "small.vcb");
  int v = -1;
  ASSERT_EQ(zx_vocabulary_load(k.s, "small.vcb", nullptr, &v), 0);
  zx_xml_file* raw = nullptr;
  ASSERT_EQ(xml_file_create(k.s, "Vocabularies", "7.0", &raw), 0);
  std::unique_ptr<zx_xml_file, xml_file_deleter> table(raw);
  std::vector<int32_t> types;
  int added = 0;
  ASSERT_EQ(vocab_list_columns_add(k.s, *table, types, &added), 0);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(types, (std::vector<int32_t>{ZX_XML_TYPE_TEXT, ZX_XML_TYPE_INT}));
  zx_xml_field fields[2];
  vocab_list_fields_set(k.s, vocab_list_entry{v, 1}, 0, fields);
  ASSERT_EQ(xml_record_add(k.s, *table, "1", nullptr, fields), 0);
  // An entry with index -1 stands for no vocabulary. It can be written as a row, but reading that
  // row back is refused with -320.
  vocab_list_fields_set(k.s, vocab_list_entry{-1, 0}, 0, fields);
  ASSERT_EQ(xml_record_add(k.s, *table, "2", nullptr, fields), 0);
  // Reuses the fields of the previous row and swaps in a name that has no file. The cast is needed
  // because the field takes a pointer to writable text.
  fields[0].value.text = const_cast<char*>("missing.vcb");
  ASSERT_EQ(xml_record_add(k.s, *table, "3", nullptr, fields), 0);

  vocab_list_entry e;
  ASSERT_EQ(vocab_list_row_read(k.s, "Parse", "NAME", *table, 0, e), 0);
  EXPECT_EQ(e.index, v);
  EXPECT_EQ(e.stop, 1);
  // One use from the load above and one from the entry. The row's name led to the vocabulary
  // already loaded, so no second copy took another slot.
  EXPECT_EQ(vocab_use_count(k.s, v), 2);  // the entry holds a use
  EXPECT_EQ(vocab_list_row_read(k.s, "Parse", "NAME", *table, 1, e), -320);
  EXPECT_LT(vocab_list_row_read(k.s, "Parse", "NAME", *table, 2, e), 0);
  EXPECT_EQ(e.index, -1);
  EXPECT_NE(k.s.last_error_text().find("'missing.vcb' for Parse NAME"), std::string::npos) << k.s.last_error_text();
  EXPECT_EQ(vocab_list_row_read(k.s, "Parse", "NAME", *table, 9, e), -2001);
}

// The disk refusing any step of a save leaves the saved file whole.
TEST(VocabSlots, FailuresAtEveryStepOfASaveLeaveTheFileWhole) {
  kb_session k;
  k.vault_from("small.vcb.xml", "small.vcb");
  int v = -1;
  ASSERT_EQ(zx_vocabulary_load(k.s, "small.vcb", nullptr, &v), 0);
  const std::string before = zxtest::read_file(k.dir.file("small.vcb.zmv"));
  ASSERT_EQ(zx_aaabag(k.s, v, "changed", "changed"), 0);
  lock_holder lock(k.s);
  ASSERT_EQ(zx_vocabulary_load(k.s, "small.vcb", lock.lock, &v), 0);
  // A step number far out of reach makes nothing fail but still counts the disk steps of a full
  // save. That count sets the length of the loop below.
  io_fault_arm(1 << 30);
  ASSERT_EQ(zx_vocab_save(k.s, v, lock.lock), 0);
  const int io_steps = io_fault_steps_seen();
  io_fault_disarm();
  ASSERT_GT(io_steps, 1);
  const std::string saved = zxtest::read_file(k.dir.file("small.vcb.zmv"));
  for (int i = 1; i <= io_steps; ++i) {
    // Puts the old bytes back first, since the counting save has replaced them. Then step i fails,
    // and the file must be the old one to the byte, even when i is the very last step.
    zxtest::write_file(k.dir.file("small.vcb.zmv"), before);
    io_fault_arm(i);
    int rc = zx_vocab_save(k.s, v, lock.lock);
    io_fault_disarm();
    EXPECT_EQ(rc, -6001) << "step " << i;  // as every writer of the knowledge base
    EXPECT_EQ(zxtest::read_file(k.dir.file("small.vcb.zmv")), before) << "step " << i;
  }
  // The complete save did change the file. If both contents were equal, the comparisons in the
  // loop would prove nothing.
  EXPECT_NE(saved, before);
}
