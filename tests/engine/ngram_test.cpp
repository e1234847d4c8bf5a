// N-gram profiles: cutting texts by the options and window, counting,
// finalising into log values, the iterator and the entry checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "defn_fixture.h"
#include "engine/core/fault.h"
#include "engine/run/lang/ngram.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using zxtest::Session;

const std::string S = "\x02";  // start marker
const std::string E = "\x03";  // end marker
constexpr double TOLERANCE = 1e-12;

// A profile of the session, freed at scope end.
struct Profile {
  zx_session_info_* s;
  zx_ngram_profile* p = nullptr;
  explicit Profile(zx_session_info_* session, uint32_t options = 6, int window = 3) : s(session) {
    EXPECT_EQ(zx_ngram_profile_create(s, &p), 0);
    EXPECT_EQ(zx_ngram_profile_options_set(s, p, options), 0);
    EXPECT_EQ(zx_ngram_profile_window_size_set(s, p, window), 0);
  }
  ~Profile() { zx_ngram_profile_free(s, p); }
  uint32_t total() const {
    uint32_t n = 0;
    EXPECT_EQ(zx_ngram_profile_total_count_get(s, p, &n), 0);
    return n;
  }
  uint32_t unique() const {
    uint32_t n = 0;
    EXPECT_EQ(zx_ngram_profile_unique_count_get(s, p, &n), 0);
    return n;
  }
  // Every n-gram with its count, walked through the iterator.
  std::map<std::string, uint32_t> counts() const {
    std::map<std::string, uint32_t> out;
    zx_ngram_iterator it;
    EXPECT_EQ(zx_ngram_iterator_init(s, p, &it), 0);
    int done = 0;
    while (zx_ngram_iterator_done(s, &it, &done) == 0 && !done) {
      char text[ZX_NGRAM_TEXT_SIZE] = {0};
      unsigned char value[ZX_NGRAM_VALUE_SIZE] = {0};
      EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, value), 0);
      uint32_t count = 0;
      std::memcpy(&count, value, sizeof count);
      out[text] = count;
    }
    return out;
  }
  std::map<std::string, double> logs() const {
    std::map<std::string, double> out;
    zx_ngram_iterator it;
    EXPECT_EQ(zx_ngram_iterator_init(s, p, &it), 0);
    char text[ZX_NGRAM_TEXT_SIZE];
    double value = 0;
    while (zx_ngram_iterator_next(s, &it, text, &value) == 0) out[text] = value;
    return out;
  }
};

class NgramTest : public ::testing::Test {
 protected:
  Session owner;
  zx_session_info_* s = owner.get();
  void SetUp() override { ASSERT_EQ(zx_session_encoding_set(s, 13), 0); }
};

// The n-gram of text (at most the profile's window of code points) for the
// internal functions.
std::vector<int32_t> cps(const std::u32string& text) { return std::vector<int32_t>(text.begin(), text.end()); }

void add(zx_ngram_profile& p, const std::u32string& ngram, uint32_t weight) {
  ASSERT_EQ(zx::ngram_profile_count_add(p, cps(ngram).data(), weight), 0);
}

}  // namespace

TEST_F(NgramTest, TextsAreCutByOptionsAndWindow) {
  struct Case {
    const char* text;
    uint32_t options;
    int window;
    std::map<std::string, uint32_t> ngrams;
    uint32_t total;
  };
  const Case cases[] = {
      {"ab  c", 6, 3, {{S + "AB", 1}, {"AB ", 1}, {"B C", 1}, {" C" + E, 1}}, 4},
      {"a", 6, 3, {{S + "A" + E, 1}}, 1},
      {"a", 4, 3, {}, 0},
      {"a\tb", 4, 3, {{"A B", 1}}, 1},
      {"a\tb", 0, 3, {{"A\tB", 1}}, 1},
      {"aBc", 1, 2, {{"aB", 1}, {"Bc", 1}}, 2},
      {" \t a ", 6, 2, {{S + " ", 1}, {" A", 1}, {"A ", 1}, {" " + E, 1}}, 4},
      {"abab", 4, 2, {{"AB", 2}, {"BA", 1}}, 3},
      {"", 6, 2, {{S + E, 1}}, 1},
      {"", 6, 3, {}, 0},
      {"straße", 4, 7, {{"STRASSE", 1}}, 1},
  };
  for (const Case& c : cases) {
    Profile p(s, c.options, c.window);
    EXPECT_EQ(zx_ngram_profile_update(s, p.p, c.text, 1), 0) << c.text;
    EXPECT_EQ(p.counts(), c.ngrams) << c.text << " options " << c.options;
    EXPECT_EQ(p.total(), c.total) << c.text;
    EXPECT_EQ(p.unique(), c.ngrams.size()) << c.text;
  }
}

TEST_F(NgramTest, OnlyTheFirst256CodePointsAreCut) {
  Profile p(s, 4, 3);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, (std::string(256, 'a') + std::string(44, 'b')).c_str(), 1), 0);
  EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"AAA", 254}}));
  // Dropped white space does not count towards the 256.
  Profile q(s, 4, 3);
  ASSERT_EQ(zx_ngram_profile_update(s, q.p, (std::string(254, 'a') + "    b" + std::string(44, 'c')).c_str(), 1), 0);
  EXPECT_EQ(q.total(), 254u);
  EXPECT_EQ(q.counts().count("A B"), 1u);
  EXPECT_EQ(q.counts().count(" BC"), 0u);
}

TEST_F(NgramTest, WeightsAddUpAndEachAdditionCountsOnce) {
  Profile p(s, 4, 3);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abc", 5), 0);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abc", 1), 0);
  EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"ABC", 6}}));
  EXPECT_EQ(p.total(), 2u);
  // Counts saturate instead of wrapping round to small numbers.
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abc", UINT32_MAX), 0);
  EXPECT_EQ(p.counts()["ABC"], UINT32_MAX);
}

TEST_F(NgramTest, IllFormedTextAddsNothing) {
  Profile p(s, 4, 2);
  EXPECT_EQ(zx::ngram_profile_text_add(s, *p.p, "ab\xFF" "cd", 1), -9002);
  EXPECT_EQ(zx::ngram_profile_text_add(s, *p.p, "ab\xC3", 1), -9002);
  EXPECT_EQ(p.total(), 0u);
  EXPECT_EQ(p.unique(), 0u);
  // Through the export the converter decides first: with cut text an error,
  // nothing is added either.
  zx_options_set(s, ZX_OPT_TRUNCATE_ERROR);
  EXPECT_EQ(zx_ngram_profile_update(s, p.p, "ab\xFF" "cd", 1), -9002);
  EXPECT_EQ(p.unique(), 0u);
}

TEST(Ngram, UpperCasingFollowsTheCurrentLocale) {
  zxtest::LocaleChain chain;
  zx_session_info_* s = chain.session();
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  chain.add_locale(29840);
  {
    Profile p(s, 4, 1);
    ASSERT_EQ(zx_ngram_profile_update(s, p.p, "i", 1), 0);
    EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"I", 1}}));
  }
  chain.add_locale(123792);  // Turkish (Turkey)
  Profile p(s, 4, 1);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "i", 1), 0);
  EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"\xC4\xB0", 1}}));  // İ
}

TEST_F(NgramTest, FinalisingGivesSmoothedLogsAndTheMeanOfTheTopValues) {
  Profile p(s);
  add(*p.p, U"ABC", 5);
  add(*p.p, U"ABD", 1);
  add(*p.p, U"XYZ", 2);
  ASSERT_EQ(zx::ngram_profile_finalise(*p.p), 0);
  EXPECT_EQ(p.p->value_kind, 1u);
  std::map<std::string, double> logs = p.logs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_NEAR(logs["ABC"], std::log(6.0 / 258.0), TOLERANCE);
  EXPECT_NEAR(logs["ABD"], std::log(2.0 / 258.0), TOLERANCE);
  EXPECT_NEAR(logs["XYZ"], std::log(3.0 / 257.0), TOLERANCE);
  EXPECT_NEAR(p.p->best, std::log(6.0 / 258.0), TOLERANCE);
  zx::ngram_value v;
  ASSERT_EQ(zx::ngram_profile_lookup(*p.p, cps(U"ABD").data(), &v), 0);
  EXPECT_TRUE(v.found);
  EXPECT_NEAR(v.log, std::log(2.0 / 258.0), TOLERANCE);

  // Finalising again changes nothing.
  ASSERT_EQ(zx::ngram_profile_finalise(*p.p), 0);
  EXPECT_EQ(p.logs(), logs);
  EXPECT_NEAR(p.p->best, std::log(6.0 / 258.0), TOLERANCE);
  // A finalised profile takes no more counts.
  EXPECT_EQ(zx::ngram_profile_count_add(*p.p, cps(U"QQQ").data(), 1), -1);
  EXPECT_EQ(p.unique(), 3u);
}

TEST_F(NgramTest, TheBestValueAveragesOneTopValuePerThousandNgrams) {
  // Every n-gram has a prefix of its own, so each value is log((count + 1) / 257).
  for (int distinct : {2500, 999, 0}) {
    Profile p(s);
    for (int i = 0; i < distinct; ++i)
      add(*p.p, {static_cast<char32_t>(0x4E00 + i), U'A', U'B'}, i == 0 ? 9 : i == 1 ? 4 : 1);
    ASSERT_EQ(zx::ngram_profile_finalise(*p.p), 0);
    double expected = distinct == 2500  ? (std::log(10.0 / 257.0) + std::log(5.0 / 257.0)) / 2
                      : distinct == 999 ? std::log(10.0 / 257.0)
                                        : -9999999.0;
    EXPECT_NEAR(p.p->best, expected, TOLERANCE) << distinct;
  }
}

TEST_F(NgramTest, FinalisingOutOfMemoryKeepsTheCounts) {
  // Each allocation step of finalising fails in turn, until none is left.
  for (int n = 1;; ++n) {
    Profile q(s);
    add(*q.p, U"ABC", 5);
    add(*q.p, U"XYZ", 2);
    zx::fault_arm(n);
    int rc = zx::ngram_profile_finalise(*q.p);
    zx::fault_disarm();
    if (rc == 0) {
      EXPECT_GT(n, 3);
      break;
    }
    EXPECT_EQ(rc, -1001) << n;
    EXPECT_EQ(q.p->value_kind, 0u) << n;
    EXPECT_EQ(q.counts(), (std::map<std::string, uint32_t>{{"ABC", 5}, {"XYZ", 2}})) << n;
    EXPECT_EQ(q.p->best, -9999999.0) << n;
  }
}

TEST_F(NgramTest, ClearingKeepsOptionsWindowAndBest) {
  Profile p(s, 5, 2);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abc", 1), 0);
  ASSERT_EQ(zx::ngram_profile_finalise(*p.p), 0);
  const double best = p.p->best;
  ASSERT_EQ(zx_ngram_profile_clear(s, p.p), 0);
  EXPECT_EQ(p.total(), 0u);
  EXPECT_EQ(p.unique(), 0u);
  EXPECT_EQ(p.p->value_kind, 0u);
  EXPECT_EQ(p.p->window, 2u);
  EXPECT_EQ(p.p->best, best);
  uint32_t options = 0;
  ASSERT_EQ(zx_ngram_profile_options_get(s, p.p, &options), 0);
  EXPECT_EQ(options, 5u);
  // A cleared profile counts again.
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "ab", 1), 0);
  EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"ab", 1}}));
}

TEST_F(NgramTest, WindowsOutsideOneTo256AreRefused) {
  Profile p(s);
  for (int size : {0, -1, 257}) {
    EXPECT_EQ(zx_ngram_profile_window_size_set(s, p.p, size), -7000) << size;
    EXPECT_EQ(p.p->window, 3u);
  }
  EXPECT_EQ(zx_ngram_profile_window_size_set(s, p.p, 256), 0);
  EXPECT_EQ(zx_ngram_profile_window_size_set(s, p.p, 1), 0);
}

TEST_F(NgramTest, AChangedWindowNeverReadsPastAKey) {
  Profile p(s, 4, 4);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abcd", 1), 0);
  ASSERT_EQ(zx_ngram_profile_window_size_set(s, p.p, 2), 0);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "ab", 1), 0);
  zx::ngram_value v;
  ASSERT_EQ(zx::ngram_profile_lookup(*p.p, cps(U"AB").data(), &v), 0);
  EXPECT_EQ(v.count, 1u);  // not the 4-character key that begins the same
  EXPECT_EQ(p.counts(), (std::map<std::string, uint32_t>{{"ABCD", 1}, {"AB", 1}}));
  ASSERT_EQ(zx_ngram_profile_window_size_set(s, p.p, 8), 0);
  EXPECT_EQ(zx::ngram_profile_finalise(*p.p), 0);
}

TEST_F(NgramTest, TheIteratorStopsAtTheEndAndWhenTheProfileChanges) {
  Profile p(s, 4, 2);
  ASSERT_EQ(zx_ngram_profile_update(s, p.p, "abc", 1), 0);
  zx_ngram_iterator it;
  ASSERT_EQ(zx_ngram_iterator_init(s, p.p, &it), 0);
  char text[ZX_NGRAM_TEXT_SIZE];
  double value = 0;
  EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, &value), 0);
  EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, &value), 0);
  int done = 0;
  EXPECT_EQ(zx_ngram_iterator_done(s, &it, &done), 0);
  EXPECT_EQ(done, 1);
  const int errors = owner.error_count();
  EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, &value), -1);
  EXPECT_EQ(owner.error_count(), errors);  // the end is no error

  // A walk over a profile that was cleared (or grew) ends instead of
  // following entries that are gone.
  for (bool grow : {false, true}) {
    ASSERT_EQ(zx_ngram_iterator_init(s, p.p, &it), 0);
    if (grow)
      ASSERT_EQ(zx_ngram_profile_update(s, p.p, "xyz", 1), 0);
    else
      ASSERT_EQ(zx_ngram_profile_clear(s, p.p), 0);
    EXPECT_EQ(zx_ngram_iterator_done(s, &it, &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, &value), -1);
    EXPECT_EQ(owner.last_error_code(), -1);
  }
}

TEST_F(NgramTest, EntryChecksComeFirst) {
  Profile p(s);
  zx_ngram_profile* made = nullptr;
  uint32_t n = 0;
  zx_ngram_iterator it{};
  char text[ZX_NGRAM_TEXT_SIZE];
  double value;
  int done;
  EXPECT_EQ(zx_ngram_profile_create(nullptr, &made), -101);
  EXPECT_EQ(zx_ngram_profile_create(s, nullptr), -7000);
  EXPECT_EQ(zx_ngram_profile_free(s, nullptr), -7000);
  EXPECT_EQ(zx_ngram_profile_clear(nullptr, p.p), -101);
  EXPECT_EQ(zx_ngram_profile_total_count_get(s, p.p, nullptr), -7000);
  EXPECT_EQ(owner.last_error_text(), "'count' is null.");
  EXPECT_EQ(zx_ngram_profile_unique_count_get(s, nullptr, &n), -7000);
  EXPECT_EQ(owner.last_error_text(), "'profile' is null.");
  EXPECT_EQ(zx_ngram_profile_update(s, p.p, nullptr, 1), -7000);
  EXPECT_EQ(zx_ngram_iterator_init(s, p.p, nullptr), -7000);
  EXPECT_EQ(zx_ngram_iterator_next(s, &it, nullptr, &value), -7000);
  EXPECT_EQ(zx_ngram_iterator_next(s, &it, text, nullptr), -7000);
  EXPECT_EQ(zx_ngram_iterator_done(nullptr, &it, &done), -101);
}

namespace {

// Fills a window-3 profile with the n-grams of words (weight 1 + position)
// and finalises it.
void train(zx_ngram_profile& p, const std::vector<std::u32string>& words) {
  zx::ngram_profile_clear(p);
  uint32_t weight = 1;
  for (const std::u32string& w : words)
    for (size_t at = 0; at + 3 <= w.size(); ++at) add(p, w.substr(at, 3), weight++);
  ASSERT_EQ(zx::ngram_profile_finalise(p), 0);
  ASSERT_TRUE(zx::ngram_profile_packed_ready(p, 3));
}

// Every probe n-gram's value through column c equals the profile's own.
void expect_column_answers(const zx::ngram_joint& j, int c, const zx_ngram_profile& p,
                           const std::vector<std::u32string>& probes) {
  ASSERT_GE(c, 0);
  for (const std::u32string& g : probes) {
    uint64_t key = 0;
    ASSERT_TRUE(zx::ngram_pack(cps(g).data(), 3, &key));
    zx::ngram_value own;
    ASSERT_EQ(zx::ngram_profile_lookup(p, cps(g).data(), &own), 0);
    double joint = 0.0;
    const bool found =
        zx::ngram_joint_value(j, zx::ngram_joint_find(j, key, zx::ngram_key_hash(key)), static_cast<size_t>(c), &joint);
    EXPECT_EQ(found, own.found) << c;
    if (found && own.found) {
      EXPECT_EQ(joint, own.log) << c;
    }
  }
}

}  // namespace

TEST_F(NgramTest, TheJointTableAnswersAsEachProfileAndDropsRetrainedOnes) {
  const std::vector<std::u32string> probes = {U"THE", U"HEX", U"DER", U"ERS", U"ÜBE", U"QQQ", U"ABC", U"BCD"};
  Profile a(s), b(s), c(s);
  train(*a.p, {U"THEX", U"OTHER", U"ABCD"});
  train(*b.p, {U"DERSÜBER", U"THE"});
  train(*c.p, {U"QQQQ"});
  zx::ngram_joint j;
  const int ca = zx::ngram_joint_column(j, *a.p, 3), cb = zx::ngram_joint_column(j, *b.p, 3),
            cc = zx::ngram_joint_column(j, *c.p, 3);
  EXPECT_TRUE(ca != cb && cb != cc && ca != cc);
  EXPECT_EQ(zx::ngram_joint_column(j, *a.p, 3), ca);  // found again, not joined twice
  expect_column_answers(j, ca, *a.p, probes);
  expect_column_answers(j, cb, *b.p, probes);
  expect_column_answers(j, cc, *c.p, probes);
  // Another window needs its own table; a profile without an index has none.
  Profile w4(s, 6, 4);
  add(*w4.p, U"ABCD", 1);
  ASSERT_EQ(zx::ngram_profile_finalise(*w4.p), 0);
  EXPECT_EQ(zx::ngram_joint_column(j, *w4.p, 4), -1);
  Profile counted(s);
  add(*counted.p, U"ABC", 1);
  EXPECT_EQ(zx::ngram_joint_column(j, *counted.p, 3), -1);

  // Retrained at the same address: a new column, the old one never read.
  const uint64_t old_serial = a.p->serial;
  train(*a.p, {U"ABCDEF", U"XYZ"});
  EXPECT_NE(a.p->serial, old_serial);
  const int retrained = zx::ngram_joint_column(j, *a.p, 3);
  EXPECT_NE(retrained, ca);
  expect_column_answers(j, retrained, *a.p, probes);
  expect_column_answers(j, cb, *b.p, probes);
}

TEST_F(NgramTest, TheJointTableGivesAColumnAwayOnlyOnceItIsIdle) {
  std::vector<std::unique_ptr<Profile>> profiles;
  zx::ngram_joint j;
  for (size_t i = 0; i <= zx::ngram_joint::COLUMNS; ++i) {
    profiles.push_back(std::make_unique<Profile>(s));
    const std::u32string word = {U'A', static_cast<char32_t>(U'B' + i), U'C', U'D'};
    train(*profiles.back()->p, {word});
  }
  for (size_t i = 0; i < zx::ngram_joint::COLUMNS; ++i) EXPECT_EQ(zx::ngram_joint_column(j, *profiles[i]->p, 3), int(i));
  zx_ngram_profile& extra = *profiles.back()->p;
  EXPECT_EQ(zx::ngram_joint_column(j, extra, 3), -1);  // every column in use
  // Column 0 alone stays in use; the least recently used of the idle ones goes.
  for (int n = 0; n < 5000; ++n) ASSERT_EQ(zx::ngram_joint_column(j, *profiles[0]->p, 3), 0);
  EXPECT_EQ(zx::ngram_joint_column(j, extra, 3), 1);
  expect_column_answers(j, 1, extra, {U"AJC", U"JCD", U"ACD", U"ABC"});
  expect_column_answers(j, 0, *profiles[0]->p, {U"AJC", U"ABC", U"BCD"});
  EXPECT_EQ(zx::ngram_joint_column(j, *profiles[1]->p, 3), 2);  // the next idle one
}

namespace {

// n-grams of window code points drawn from a small alphabet (markers and
// letters beyond the basic plane among them), with their weights; some
// repeat, one weight saturates.
std::vector<std::pair<std::vector<int32_t>, uint32_t>> drawn_ngrams(uint32_t window, size_t count) {
  const std::vector<int32_t> alphabet = [window] {
    std::vector<int32_t> a = {2, 3, ' ', 0xE9, 0x3B1, 0x4E2D, 0xFFFE};
    for (int32_t c = 'A'; c <= 'Z'; ++c) a.push_back(c);
    for (int32_t c = 0x430; c < 0x450; ++c) a.push_back(c);
    if (window <= 3) a.push_back(0x1F600);  // does not pack under a window of 4
    return a;
  }();
  std::vector<std::pair<std::vector<int32_t>, uint32_t>> out;
  uint32_t x = 12345;
  auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (size_t i = 0; i < count; ++i) {
    std::vector<int32_t> g;
    for (uint32_t k = 0; k < window; ++k) g.push_back(alphabet[next() % alphabet.size()]);
    out.push_back({g, 1 + next() % 20});
    if (i % 7 == 0) out.push_back({g, 3});  // the same n-gram again
  }
  if (!out.empty()) out.push_back({out.front().first, UINT32_MAX});
  return out;
}

}  // namespace

// Training counted straight into the index gives the profile that the table
// gives: every n-gram's count, then its log value, best, total and lookups
// bit for bit.
TEST_F(NgramTest, CountingStraightIntoTheIndexGivesTheTableProfile) {
  struct sample {
    uint32_t window;
    size_t count;
    size_t most_extra;  // room asked for beyond the additions
  };
  for (const sample& c : {sample{1, 40, 0}, sample{2, 900, 0}, sample{3, 3000, 0}, sample{3, 3000, 50000},
                          sample{4, 2500, 7}, sample{3, 0, 100}}) {
    SCOPED_TRACE(testing::Message() << "window " << c.window << ", " << c.count << " n-grams");
    const auto ngrams = drawn_ngrams(c.window, c.count);
    Profile table(s, 6, static_cast<int>(c.window)), packed(s, 6, 3);
    ASSERT_EQ(zx::ngram_packed_start(*packed.p, c.window, ngrams.size() + c.most_extra), 0);
    for (const auto& g : ngrams) {
      ASSERT_EQ(zx::ngram_profile_count_add(*table.p, g.first.data(), g.second), 0);
      ASSERT_EQ(zx::ngram_packed_add(*packed.p, g.first.data(), g.second), 0);
    }
    EXPECT_EQ(packed.counts(), table.counts());
    ASSERT_EQ(zx::ngram_profile_finalise(*table.p), 0);
    ASSERT_EQ(zx::ngram_packed_finalise(*packed.p), 0);
    EXPECT_EQ(packed.total(), table.total());
    EXPECT_EQ(packed.unique(), table.unique());
    EXPECT_EQ(packed.logs(), table.logs());  // exact
    EXPECT_EQ(packed.p->best, table.p->best);
    EXPECT_EQ(packed.p->index.size(), table.p->index.size());
    ASSERT_TRUE(zx::ngram_profile_packed_ready(*packed.p, c.window));
    std::vector<int32_t> absent(c.window, 'Q');
    absent[0] = 0x2603;
    for (const auto& g : ngrams) {
      zx::ngram_value a, b;
      ASSERT_EQ(zx::ngram_profile_lookup(*packed.p, g.first.data(), &a), 0);
      ASSERT_EQ(zx::ngram_profile_lookup(*table.p, g.first.data(), &b), 0);
      EXPECT_TRUE(a.found);
      EXPECT_EQ(a.log, b.log);
    }
    zx::ngram_value none;
    ASSERT_EQ(zx::ngram_profile_lookup(*packed.p, absent.data(), &none), 0);
    EXPECT_FALSE(none.found);
  }
}

// What the index cannot hold is handed back (1) for the table to count, and
// a failed allocation leaves the counts as they were.
TEST_F(NgramTest, CountingStraightIntoTheIndexDeclinesWhatItCannotHold) {
  Profile q(s);
  EXPECT_EQ(zx::ngram_packed_start(*q.p, 5, 10), 1);  // windows up to 4 pack
  EXPECT_EQ(zx::ngram_packed_start(*q.p, 0, 10), 1);
  ASSERT_EQ(zx::ngram_packed_start(*q.p, 4, 10), 0);
  const int32_t wide[] = {'A', 0x10000, 'B', 'C'};  // beyond 16 bits
  EXPECT_EQ(zx::ngram_packed_add(*q.p, wide, 1), 1);
  ASSERT_EQ(zx::ngram_packed_start(*q.p, 3, 2), 0);  // 16 slots: room for 11 at most 3/4 full
  int32_t g[] = {'A', 'B', 'C'};
  for (int i = 0; i < 11; ++i, ++g[2]) ASSERT_EQ(zx::ngram_packed_add(*q.p, g, 1), 0);
  EXPECT_EQ(zx::ngram_packed_add(*q.p, g, 1), 1);
  ASSERT_EQ(zx::ngram_packed_finalise(*q.p), 0);
  EXPECT_EQ(zx::ngram_packed_add(*q.p, g, 1), 1);  // finalised: read only
  EXPECT_EQ(zx::ngram_packed_finalise(*q.p), 1);
  zx::ngram_profile_clear(*q.p);
  EXPECT_EQ(zx::ngram_packed_finalise(*q.p), 1);  // counted through the table

  zx::fault_arm(1);
  EXPECT_EQ(zx::ngram_packed_start(*q.p, 3, 10), -1001);
  zx::fault_disarm();
  for (int n = 1;; ++n) {
    ASSERT_EQ(zx::ngram_packed_start(*q.p, 3, 100), 0);
    const int32_t abc[] = {'A', 'B', 'C'}, xyz[] = {'X', 'Y', 'Z'};
    ASSERT_EQ(zx::ngram_packed_add(*q.p, abc, 5), 0);
    ASSERT_EQ(zx::ngram_packed_add(*q.p, xyz, 2), 0);
    zx::fault_arm(n);
    const int rc = zx::ngram_packed_finalise(*q.p);
    zx::fault_disarm();
    if (rc == 0) break;
    EXPECT_EQ(rc, -1001) << n;
    EXPECT_EQ(q.p->value_kind, 0u) << n;
    EXPECT_EQ(q.counts(), (std::map<std::string, uint32_t>{{"ABC", 5}, {"XYZ", 2}})) << n;
  }
}

// A profile made with its table for later gets the table's node pool with
// its first entry; a failure to make it changes nothing.
TEST_F(NgramTest, ATableMadeLaterCountsAsAnyOther) {
  zx_ngram_profile* p = nullptr;
  ASSERT_EQ(zx::ngram_profile_create(&p, true), 0);
  EXPECT_EQ(p->ngrams.pool, nullptr);
  const int32_t abc[] = {'A', 'B', 'C'};
  zx::fault_arm(1);
  EXPECT_EQ(zx::ngram_profile_count_add(*p, abc, 2), -1001);
  zx::fault_disarm();
  EXPECT_EQ(p->total, 0u);
  EXPECT_EQ(zx::ngram_profile_unique(*p), 0u);
  ASSERT_EQ(zx::ngram_profile_count_add(*p, abc, 2), 0);
  ASSERT_EQ(zx::ngram_profile_count_add(*p, abc, 3), 0);
  EXPECT_NE(p->ngrams.pool, nullptr);
  zx::ngram_value v;
  ASSERT_EQ(zx::ngram_profile_lookup(*p, abc, &v), 0);
  EXPECT_TRUE(v.found);
  EXPECT_EQ(v.count, 5u);
  EXPECT_EQ(p->total, 2u);
  zx::ngram_profile_free(p);
}
