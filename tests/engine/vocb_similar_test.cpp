// The similar-word index: its search against the plain scan on generated
// vocabularies of every shape the index treats apart, and who pays for
// making it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "engine/core/call_budget.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/chop_test_util.h"
#include "engine/core/strutil.h"
#include "engine/library/vocabulary/vocb.h"
#include "engine/library/vocabulary/vocb_api.h"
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

// Thresholds for a query whose best similarity is best: both ends, either
// side of where it stops being found, and one drawn.
std::vector<int> thresholds_around(std::mt19937& rng, double best) {
  const int at = static_cast<int>(best * 100.0);
  std::vector<int> out = {0, 100, at, static_cast<int>(rng() % 101)};
  if (at < 100) out.push_back(at + 1);
  if (at > 0) out.push_back(at - 1);
  return out;
}

// The engine's answer for query at each threshold (none given: around the
// best similarity) against the plain scan's, which is looked for once (its
// best word does not depend on the threshold); each disagreement is
// described in out.
void compare_with_scan(zx_session_info_* s, const vocabulary& v, const std::string& query, std::vector<int> thresholds,
                       std::mt19937& rng, const std::string& label, std::vector<std::string>& out) {
  const zxtest::similar_answer want = zxtest::similar_oracle(s, v, query.c_str(), 0);
  if (thresholds.empty()) thresholds = thresholds_around(rng, want.similarity);
  for (const int threshold : thresholds) {
    call_begin(*s);
    vocab_hit hit;
    int found = -1;
    const int rc = vocab_word_find_similar(s, v, query.c_str(), threshold, found, &hit);
    const int want_found = want.found && static_cast<int>(want.similarity * 100.0) >= threshold;
    if (rc == 0 && !s->call.similar_reported && found == want_found &&
        (!found || std::strcmp(hit.word, want.word) == 0))
      continue;
    out.push_back(label + ": '" + query + "' at " + std::to_string(threshold) + " gives " +
                  (rc ? "status " + std::to_string(rc) : found ? std::string(hit.word) : "nothing") +
                  (s->call.similar_reported ? " (spent)" : "") + ", the scan " + (want_found ? want.word : "nothing"));
  }
}

// The first disagreements, for a failure message.
std::string first_of(const std::vector<std::string>& lines, size_t n = 12) {
  std::string text = std::to_string(lines.size()) + " answers differ:";
  for (size_t i = 0; i < lines.size() && i < n; ++i) text += "\n  " + lines[i];
  return text;
}

// The word with one to two edits of the kinds a typist makes: two
// neighbouring letters swapped, one dropped, one put in, one changed;
// mostly past the first letter, which picks the words compared.
std::string typed(std::mt19937& rng, const std::string& word, const letters& alphabet) {
  letters p = hostile::letters_of(word);
  for (int edits = 1 + static_cast<int>(rng() % 2); edits > 0; --edits) {
    const size_t from = rng() % 10 == 0 ? 0 : 1;
    if (p.size() <= from) break;
    const size_t at = from + rng() % (p.size() - from);
    const std::string& letter = alphabet[rng() % alphabet.size()];
    switch (rng() % 4) {
      case 0:
        if (at + 1 < p.size()) std::swap(p[at], p[at + 1]);
        break;
      case 1:
        if (p.size() > 1) p.erase(p.begin() + static_cast<long>(at));
        break;
      case 2:
        p.insert(p.begin() + static_cast<long>(at), letter);
        break;
      default:
        p[at] = letter;
    }
  }
  std::string out;
  for (const std::string& l : p) out += l;
  return out;
}

// ---- near ties ----

// A similarity exactly: (m1 / na + m2 / nb) / 2 as (m1 nb + m2 na) / (2 na nb).
struct exact_ratio {
  uint64_t num = 0, den = 1;
  bool operator==(const exact_ratio& o) const { return num * o.den == o.num * den; }
  bool operator<(const exact_ratio& o) const { return num * o.den < o.num * den; }
};

std::vector<int32_t> form_of(const std::string& text) {
  int32_t cps[SIMILARITY_CODEPOINTS];
  return std::vector<int32_t>(cps, cps + similarity_form(nullptr, text.c_str(), cps));
}

exact_ratio exact_similarity(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  if (a.empty() || b.empty()) return {};
  const uint64_t m1 = similarity_pass(a.data(), a.size(), b.data(), b.size());
  const uint64_t m2 = similarity_pass(b.data(), b.size(), a.data(), a.size());
  return {m1 * b.size() + m2 * a.size(), 2 * a.size() * b.size()};
}

// One vocabulary of the near-tie family and its query.
struct near_tie {
  std::string query;
  std::vector<std::string> words;
};

// A query of n letters drawn from near, and a vocabulary of its edits in
// which the best words tie exactly and differ in doubles (no query when
// none was found); beside them words that share their prefixes (so that the
// search meets them under prefixes many words share) and words of the
// same first letter that are far from the query, in a number drawn (so
// that the scan's starting place, which decides ties, moves).  far holds
// letters the query never has.
near_tie near_tie_make(std::mt19937& rng, size_t n, const letters& near, const letters& far) {
  near_tie out;
  for (int attempt = 0; attempt < 200; ++attempt) {
    letters q = {near[rng() % near.size()]};
    while (q.size() < n) q.push_back(near[rng() % near.size()]);
    std::string query;
    for (const std::string& l : q) query += l;
    const std::vector<int32_t> a = form_of(query);
    // Edits of the query: letters changed, dropped, put in, swapped, and
    // the query cut or drawn out.
    std::set<std::string> edits;
    for (int k = 0; k < 400; ++k) {
      letters p = q;
      for (int e = 1 + static_cast<int>(rng() % 4); e > 0 && p.size() > 1; --e) {
        const size_t at = 1 + rng() % (p.size() - 1);
        const letters& from = rng() % 2 ? near : far;
        const std::string& letter = from[rng() % from.size()];
        switch (rng() % 6) {
          case 0: p[at] = letter; break;
          case 1: p.erase(p.begin() + static_cast<long>(at)); break;
          case 2: p.insert(p.begin() + static_cast<long>(at), letter); break;
          case 3: if (at + 1 < p.size()) std::swap(p[at], p[at + 1]); break;
          case 4: p.resize(at); break;
          default: p.push_back(letter);
        }
      }
      std::string w;
      for (const std::string& l : p) w += l;
      if (w != query) edits.insert(w);
    }
    std::vector<std::pair<exact_ratio, std::string>> scored;
    for (const std::string& w : edits) scored.push_back({exact_similarity(a, form_of(w)), w});
    std::sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return y.first < x.first; });
    // The best group of two or more exactly equal words whose doubles differ.
    for (size_t i = 0; i < scored.size();) {
      size_t j = i + 1;
      while (j < scored.size() && scored[j].first == scored[i].first) ++j;
      std::set<double> doubles;
      for (size_t k = i; k < j; ++k) {
        const std::vector<int32_t> b = form_of(scored[k].second);
        doubles.insert(codepoint_similarity(a.data(), a.size(), b.data(), b.size()));
      }
      const bool apart = doubles.size() > 1;
      if (j - i < 2 || !apart) {
        i = j;
        continue;
      }
      const exact_ratio top = scored[i].first;
      std::set<std::string> words;
      for (size_t k = i; k < scored.size(); ++k) words.insert(scored[k].second);
      for (size_t k = i; k < j; ++k) {
        const letters t = hostile::letters_of(scored[k].second);
        // Words under a prefix of the tied word, of a length drawn.
        std::string prefix;
        for (size_t d = 0, depth = 1 + rng() % t.size(); d < depth && d < t.size(); ++d) prefix += t[d];
        for (int f = 0; f < 40; ++f) {
          std::string w = prefix;
          for (size_t m = 1 + rng() % 5; m > 0; --m) w += far[rng() % far.size()];
          if (exact_similarity(a, form_of(w)) < top) words.insert(w);
        }
      }
      for (size_t f = rng() % 80; f > 0; --f) {
        std::string w = q[0];
        for (size_t m = 1 + rng() % 8; m > 0; --m) w += far[rng() % far.size()];
        if (exact_similarity(a, form_of(w)) < top) words.insert(w);
      }
      out.query = query;
      out.words.assign(words.begin(), words.end());
      return out;
    }
  }
  return out;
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

// Queries that tie two of the words exactly: a word w of n letters and a
// word l of n - 2 that differs from w's first n - 2 in one letter past the
// first; l followed by w's last two letters is one letter from w and two
// short of l, (n - 1) / n from both (PIEKCE from PIERCE and PIEK).  Drawn,
// at most count of them, among the words of the first letters of eight
// words drawn.
std::vector<std::string> exact_tie_queries(const vocabulary& v, size_t count, std::mt19937& rng) {
  bool first[256] = {};
  for (int k = 0; k < 8; ++k) first[static_cast<unsigned char>(vocab_word_text(v, v.words[rng() % v.words.size()])[0])] = true;
  std::vector<std::string> words;
  for (const vocab_word& w : v.words)
    if (first[static_cast<unsigned char>(vocab_word_text(v, w)[0])]) words.push_back(vocab_word_text(v, w));
  // Every word's first m letters, with the letter at p left out, by hash:
  // the sum of letter i times 31 to the i, less the letter left out's.
  auto sum = [](const std::string& w, size_t m) {
    uint64_t h = 0, f = 1;
    for (size_t i = 0; i < m; ++i, f *= 31) h += static_cast<unsigned char>(w[i]) * f;
    return h;
  };
  auto blanked = [](uint64_t h, const std::string& w, size_t m, size_t p) {
    uint64_t f = 1;
    for (size_t i = 0; i < p; ++i) f *= 31;
    return (h - static_cast<unsigned char>(w[p]) * f) * 64 + m;
  };
  struct key {
    uint64_t hash;
    uint32_t word, place;
    bool operator<(const key& o) const { return hash < o.hash; }
  };
  std::vector<key> keys;
  for (uint32_t i = 0; i < words.size(); ++i) {
    const uint64_t h = sum(words[i], words[i].size());
    for (uint32_t p = 1; p < words[i].size(); ++p) keys.push_back({blanked(h, words[i], words[i].size(), p), i, p});
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // w, l
  for (uint32_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 4) continue;
    const size_t m = w.size() - 2;
    const uint64_t h = sum(w, m);
    for (size_t p = 1; p < m; ++p)
      for (auto it = std::lower_bound(keys.begin(), keys.end(), key{blanked(h, w, m, p), 0, 0});
           it != keys.end() && it->hash == blanked(h, w, m, p); ++it) {
        const std::string& l = words[it->word];
        if (it->place == p && l.size() == m && l[p] != w[p] && l.compare(0, p, w, 0, p) == 0 &&
            l.compare(p + 1, m - p - 1, w, p + 1, m - p - 1) == 0)
          pairs.emplace_back(i, it->word);
      }
  }
  std::shuffle(pairs.begin(), pairs.end(), rng);
  std::vector<std::string> out;
  for (size_t k = 0; k < pairs.size() && k < count; ++k) {
    const std::string& w = words[pairs[k].first];
    out.push_back(words[pairs[k].second] + w.substr(w.size() - 2));
  }
  return out;
}

// The demonstration's own name lists, with queries a typist makes of their
// words and queries that tie two of them exactly, at thresholds over the
// whole range: the indexed search answers as the plain scan does.
TEST(SimilarIndex, TheDemonstrationsNameListsAnswerAsThePlainScan) {
  Session s(TARVEX_DEMO_KB);
  const letters upper = hostile::letters_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  struct list {
    const char* file;
    int typed, tied;
  };
  for (const list& l : {list{"family_names.vcb", 400, 300}, list{"given_names.vcb", 300, 150}}) {
    int index = -1;
    ASSERT_GE(zx_vocabulary_load(s, l.file, nullptr, &index), 0) << s.last_error_text();
    vocabulary* v = nullptr;
    ASSERT_EQ(vocab_get_by_index(s, index, &v), 0);
    ASSERT_GT(v->words.size(), 1000u);
    std::mt19937 rng(1190);
    std::vector<std::string> queries = exact_tie_queries(*v, static_cast<size_t>(l.tied), rng);
    for (int q = 0; q < l.typed; ++q) {
      std::string query = typed(rng, vocab_word_text(*v, v->words[rng() % v->words.size()]), upper);
      if (q % 5 == 0)  // as typed in small letters, cased by the rules compared with
        for (char& c : query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      queries.push_back(query);
    }
    std::vector<std::string> wrong;
    for (const std::string& query : queries) compare_with_scan(s, *v, query, {}, rng, l.file, wrong);
    EXPECT_TRUE(wrong.empty()) << first_of(wrong);
  }
}

// Words made so that the best two or more tie exactly (5/6, 3/5, 7/9 and
// the like) while their doubles differ by an ulp or so, for queries of 3
// to 30 letters, ASCII and wide: the search takes the word the scan takes,
// wherever the words sit beneath shared prefixes and wherever the scan
// starts.
TEST(SimilarIndex, NearTiesAnswerAsThePlainScan) {
  Session s;
  // Wide letters of two and of four bytes (U+10400's low byte is zero).
  const letters ascii_near = hostile::letters_of("ABCDEFGHIJKLMNOP"), ascii_far = hostile::letters_of("QRSTUVWXYZ");
  const letters wide_near = hostile::letters_of(
      "\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94\xD0\x95\xF0\x90\x90\x80\xF0\x90\x90\x81\xF0\x90\x90\x82\xC4\x80");
  const letters wide_far = hostile::letters_of("\xCE\x91\xCE\x92\xCE\x93\xF0\x90\x90\x90\xD0\xAF");
  struct alphabet {
    const char* name;
    const letters& near;
    const letters& far;
  };
  std::vector<std::string> wrong, missing;
  for (const alphabet& al : {alphabet{"ASCII", ascii_near, ascii_far}, alphabet{"wide", wide_near, wide_far}})
    for (size_t n = 3; n <= 30; ++n)
      for (uint32_t seed = 1; seed <= 2; ++seed) {
        std::mt19937 rng(static_cast<uint32_t>(n * 1000 + seed));
        const near_tie t = near_tie_make(rng, n, al.near, al.far);
        const std::string label =
            std::string(al.name) + " length " + std::to_string(n) + " seed " + std::to_string(seed);
        if (t.query.empty()) {
          missing.push_back(label);
          continue;
        }
        vocabulary v = make_vocab(s, t.words);
        compare_with_scan(s, v, t.query, {}, rng, label, wrong);
      }
  EXPECT_TRUE(missing.empty()) << "no near tie made for " << missing.size() << " cases, the first " << missing[0];
  EXPECT_TRUE(wrong.empty()) << first_of(wrong);
}

// Words as long as the columns' lengths can say, beside which a block of
// sixteen is bounded: each kept when it may win, so that the answer is
// the scan's.  A word of 200 to 257 letters close to a short query at a
// threshold near 1/2 (its limit took more than 16 bits), and two words of
// 255 to 257 letters that tie, the one the scan prefers sixteen places
// after the other (its length kept as 255).
TEST(SimilarIndex, WordsAsLongAsTheColumnsSayAreBoundedAsTheyAre) {
  Session s;
  // Letters no two of which near each other are alike.
  auto pattern = [](size_t n) {
    std::string out = "S";
    while (out.size() < n) out += static_cast<char>('A' + (out.size() - 1) % 18);
    return out;
  };
  std::mt19937 rng(257);
  std::vector<std::string> wrong;
  for (const size_t length : {200, 240, 255, 256, 257}) {
    const std::string query = pattern(31);
    std::string word = query;
    for (const size_t at : {2, 5, 8}) word[at] = '0';
    word.resize(length, '1');
    const vocabulary v = make_vocab(s, {word, "S1", "S2Z"});
    std::vector<int> thresholds;
    for (int t = 40; t <= 55; ++t) thresholds.push_back(t);
    compare_with_scan(s, v, query, thresholds, rng, "a word of " + std::to_string(length), wrong);
  }
  for (const size_t length : {255, 256, 257}) {
    const std::string query = pattern(length);
    std::string first = query, second = query;
    for (size_t at = 1; at <= 15; ++at) {
      first[at] = 'Y';
      second[at] = 'Z';
    }
    // Sixteen words between them, two after them and the T words place
    // the scan's start after the second, which then ranks first.
    std::vector<std::string> words = {first, second, std::string(17, 'Z') + "1", std::string(17, 'Z') + "2"};
    words[2][0] = words[3][0] = 'S';
    for (int k = 0; k < 16; ++k) words.push_back("SYZ" + std::to_string(k));
    for (int k = 0; k < 17; ++k) words.push_back("T" + std::to_string(k));
    const vocabulary v = make_vocab(s, words);
    compare_with_scan(s, v, query, {90, 93, 94}, rng, "two words of " + std::to_string(length), wrong);
  }
  EXPECT_TRUE(wrong.empty()) << first_of(wrong);
}
