// The similar-word index: its search against the plain scan on generated
// vocabularies of every shape the index treats apart, and who pays for
// making it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/chop_test_util.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/locale/locl.h"
#include "support/hostile_content.h"
#include "support/similar_oracle.h"
#include "support/test_support.h"

using namespace zx;
using zxtest::Session;

namespace {

vocabulary make_vocab(zx_session_info_* s, const std::vector<std::string>& words) {
  vocab_file f;
  f.categories = {{"W", "words"}};
  for (const std::string& w : words) f.words.push_back({w, 50, "W"});
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  vocabulary v;
  EXPECT_EQ(vocab_from_file(s, v, f, "t"), 0);
  return v;
}

// Makes locale code current (0: none).
void locale_now(zx_session_info_* s, int32_t code) {
  if (!code)
    s->current_locale = -1;
  else if (locale_current_set(s, code) != 0)
    choptest::current_locale(s, code);
}

// The steps a similar-word search for word spends in a call of its own.
uint64_t search_cost(zx_session_info_* s, const vocabulary& v, const char* word, int threshold, int32_t& at) {
  call_begin(*s);
  EXPECT_EQ(vocab_word_similar_index(s, v, word, threshold, at), 0);
  return CALL_SIMILAR_STEPS - s->call.similar_steps;
}

using letters = std::vector<std::string>;

// A family of vocabularies: its words for a seed, and the letters its
// queries are made of.
struct family {
  const char* name;
  std::function<std::vector<std::string>(std::mt19937&)> words;
  letters alphabet;
};

std::string pick_word(std::mt19937& rng, const std::vector<std::string>& words) { return words[rng() % words.size()]; }

// A query near a word of the vocabulary (a letter changed, put in or taken
// out, past the first), a word itself, or a word of the family's letters.
std::string query_of(std::mt19937& rng, const std::vector<std::string>& words, const letters& alphabet) {
  std::string q = pick_word(rng, words);
  const letters parts = hostile::letters_of(q);
  switch (rng() % 4) {
    case 0:
      return q;
    case 1:
    case 2: {
      letters p = parts;
      for (int edits = 1 + rng() % 2; edits > 0 && p.size() > 1; --edits) {
        const size_t at = 1 + rng() % (p.size() - 1);
        const std::string& letter = alphabet[rng() % alphabet.size()];
        if (rng() % 3 == 0)
          p.insert(p.begin() + static_cast<long>(at), letter);
        else if (rng() % 2)
          p.erase(p.begin() + static_cast<long>(at));
        else
          p[at] = letter;
      }
      std::string out;
      for (const std::string& l : p) out += l;
      return out;
    }
    default: {
      std::string out = parts[0];
      for (size_t n = rng() % 30; n > 0; --n) out += alphabet[rng() % alphabet.size()];
      return out;
    }
  }
}

}  // namespace

// Generated members of each family the index treats apart, at every
// threshold and under each set of casing rules: the indexed search answers
// as the plain scan does, word for word and score for score, and within its
// steps.
TEST(SimilarIndex, GeneratedVocabulariesAnswerAsThePlainScan) {
  Session s;
  const letters abc = hostile::letters_of("ABC"), upper = hostile::letters_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Letters that case apart or not at all, past one byte (their low bytes
  // alike), past two (U+10400, whose small form is U+10428), and between
  // the upper and lower ASCII letters.
  const letters wide = hostile::letters_of("A\xC4\x80\xC8\x80\xD0\x80\xD4\x80" "b\xF0\x90\x90\x80\xF0\x90\x90\xA8");
  const letters cased = hostile::letters_of("aAbB_`iI");
  const std::vector<family> families = {
      {"long prefixes shared by many words",
       [&](std::mt19937& rng) {
         std::set<std::string> out;
         for (int stem = 0; stem < 6; ++stem) {
           const std::string prefix = hostile::drawn_words(1, "S", abc, 20, 60, rng())[0];
           for (const std::string& w : hostile::drawn_words(300, prefix, abc, 0, 6, rng())) out.insert(w);
         }
         return std::vector<std::string>(out.begin(), out.end());
       },
       abc},
      {"words past the column places", [&](std::mt19937& rng) { return hostile::drawn_words(800, "S", abc, 14, 80, rng()); },
       abc},
      {"many texts of one form, and their neighbours",
       [&](std::mt19937& rng) {
         std::set<std::string> out;
         for (const std::string& stem : hostile::drawn_words(40, "T", hostile::letters_of("ab"), 6, 9, rng()))
           for (int k = 0; k < 40; ++k) {
             std::string w = stem;
             for (size_t i = 1; i < w.size(); ++i)
               if (rng() % 2) w[i] = static_cast<char>(w[i] - 32);
             out.insert(w);
           }
         return std::vector<std::string>(out.begin(), out.end());
       },
       hostile::letters_of("ABab")},
      {"wide letters", [&](std::mt19937& rng) { return hostile::drawn_words(1500, "S", wide, 1, 20, rng()); }, wide},
      {"forms sorted apart from their texts",
       [&](std::mt19937& rng) { return hostile::drawn_words(1500, "S", cased, 1, 14, rng()); }, cased},
      {"large runs of several first letters",
       [&](std::mt19937& rng) {
         std::vector<std::string> out;
         for (const char* first : {"R", "S", "T"})
           for (const std::string& w : hostile::drawn_words(1200, first, upper, 0, 12, rng())) out.push_back(w);
         return out;
       },
       upper},
  };
  const int thresholds[] = {0, 1, 30, 50, 70, 80, 90, 100};
  const int32_t locales[] = {0, 123000, 803220};
  for (const family& f : families)
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      std::mt19937 rng(seed * 7919);
      const std::vector<std::string> words = f.words(rng);
      vocabulary v = make_vocab(s, words);
      for (int q = 0; q < 150; ++q) {
        const std::string query = query_of(rng, words, f.alphabet);
        const int threshold = thresholds[rng() % 8];
        locale_now(s, locales[q % 3]);
        call_begin(*s.get());
        vocab_hit hit;
        int found = -1;
        ASSERT_EQ(vocab_word_find_similar(s, v, query.c_str(), threshold, found, &hit), 0);
        ASSERT_FALSE(s.get()->call.similar_reported) << f.name << ": '" << query << "'";
        const zxtest::similar_answer want = zxtest::similar_oracle(s, v, query.c_str(), threshold);
        ASSERT_EQ(found, want.found) << f.name << " seed " << seed << ": '" << query << "' at " << threshold;
        if (found) {
          ASSERT_STREQ(hit.word, want.word) << f.name << " seed " << seed << ": '" << query << "' at " << threshold;
        }
      }
    }
}

// A search after a change of the word table makes the index and pays for
// it in its call; the next searches find it made.  A sort makes it as a
// load does, for no call.  An index the call cannot pay for is not kept:
// the search finds nothing (4103), exact lookups answer, and a later call
// that can pay makes it.
TEST(SimilarIndex, ASearchAfterAChangePaysForTheIndexItMakes) {
  Session s;
  std::vector<std::string> words = hostile::surnames(6000, true);
  vocabulary v = make_vocab(s, words);
  const std::string query = hostile::one_letter_off(words, 16);
  int32_t at = -1;
  const uint64_t search = search_cost(s, v, query.c_str(), 80, at);
  ASSERT_GE(at, 0);
  const int32_t answer = at;
  size_t letters = 0;
  for (const std::string& w : words) letters += w.size();

  ASSERT_EQ(vocab_word_fill(v, 0, vocab_word_text(v, v.words[0]), 1), 0);  // the same word again: a change
  EXPECT_FALSE(v.similar);
  EXPECT_GE(search_cost(s, v, query.c_str(), 80, at), search + letters) << "the call pays for every letter";
  EXPECT_EQ(at, answer);
  EXPECT_EQ(search_cost(s, v, query.c_str(), 80, at), search) << "and the next call finds it made";

  ASSERT_EQ(vocab_word_fill(v, 0, vocab_word_text(v, v.words[0]), 1), 0);
  vocab_sort(v);
  EXPECT_EQ(search_cost(s, v, query.c_str(), 80, at), search) << "a sort makes it";

  ASSERT_EQ(vocab_word_fill(v, 0, vocab_word_text(v, v.words[0]), 1), 0);
  call_begin(*s.get());
  s.get()->call.similar_steps = letters / 2;  // what is left of a call that spent the rest
  ASSERT_EQ(vocab_word_similar_index(s, v, query.c_str(), 80, at), 0);
  EXPECT_EQ(at, -1);
  EXPECT_TRUE(s.get()->call.similar_reported);
  EXPECT_EQ(s.get()->call.similar_steps, 0u);
  EXPECT_FALSE(v.similar) << "nothing made is kept";
  int found = 0;
  ASSERT_EQ(vocab_word_lookup(s, v, words[7].c_str(), 1, 80, found, nullptr), 0);
  EXPECT_EQ(found, 1) << "an exact lookup answers";
  EXPECT_GE(search_cost(s, v, query.c_str(), 80, at), search + letters);
  EXPECT_EQ(at, answer);
}

// The forms are made once for every set of casing rules that cases the
// words alike: upper-case ASCII names serve the Turkish rules with no
// making, while words with a small "i" are made again, once, for them.
TEST(SimilarIndex, RuleSetsThatCaseTheWordsAlikeShareTheirForms) {
  Session s;
  const std::vector<std::string> upper = hostile::surnames(3000, true);
  std::vector<std::string> small;
  for (std::string w : upper) {
    for (char& c : w) c = static_cast<char>(c + 32);
    small.push_back(w);
  }
  for (const std::vector<std::string>* words : {&upper, static_cast<const std::vector<std::string>*>(&small)}) {
    vocabulary v = make_vocab(s, *words);
    const std::string query = hostile::one_letter_off(*words, 16);
    int32_t at = -1;
    locale_now(s, 0);
    const uint64_t general = search_cost(s, v, query.c_str(), 50, at);
    locale_now(s, 123000);  // tr
    const uint64_t first = search_cost(s, v, query.c_str(), 50, at);
    const uint64_t again = search_cost(s, v, query.c_str(), 50, at);
    if (words == &upper) {
      EXPECT_EQ(first, general);
    } else {
      EXPECT_GT(first, again + words->size()) << "the forms of the Turkish rules are made, and paid for";
    }
    EXPECT_EQ(search_cost(s, v, query.c_str(), 50, at), again);
  }
}

// Words chosen so that their hashes share the exact table's slots would
// make building it grow with the square of the words: it is given up, and
// exact lookups search the sorted table instead.
TEST(SimilarIndex, WordsThatShareTheirHashSlotsLeaveTheTableForTheHalvingSearch) {
  Session s;
  std::vector<std::string> words;
  for (uint32_t i = 0; words.size() < 1500; ++i) {
    std::string w = "W";
    for (uint32_t k = i; k; k /= 26) w += static_cast<char>('A' + k % 26);
    if ((vocab_word_hash(w.c_str()) & 2047) == 0) words.push_back(w);  // 1,500 words fill 2,048 slots
  }
  vocabulary v = make_vocab(s, words);
  EXPECT_EQ(vocab_lookup_serial(v), 0u) << "no table";
  for (const std::string& w : words) {
    int found = 0;
    vocab_word_find(v, w.c_str(), found, nullptr);
    ASSERT_EQ(found, 1) << w;
  }
  int32_t at = -1;
  search_cost(s, v, words[5].c_str(), 100, at);
  EXPECT_STREQ(vocab_word_text(v, v.words[static_cast<size_t>(at)]), words[5].c_str());
}
