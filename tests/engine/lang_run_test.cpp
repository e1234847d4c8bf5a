// Language-guess runs: the score's arithmetic, the n-gram and regex scores
// of a hand-computed fixture, the result record and its accessors, training
// on the fly, repeatability and the cost of a warm run, and the
// demonstration knowledge base's seven languages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/defn/defn_locale.h"
#include "engine/run/lang/lang_defn.h"
#include "engine/run/lang/lang_run.h"
#include "support/alloc_count.h"
#include "support/kb_fixture.h"
#include "support/demo_sentences.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Session;
using zxtest::TempDir;

constexpr int L1 = 800000;
constexpr int FLAGS = ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS;

// The fixture knowledge base (tests/kb/langrun) enciphered into a temporary
// folder, as the loader reads it.
class RunKb {
 public:
  // The writer session is opened without a knowledge base, serves to encipher the files and closes
  // when the constructor ends, so the folder is complete before a test opens its own session on
  // root().
  RunKb() {
    Session writer;
    install(writer, "l1.loc.xml", "locale/l1.loc");
    for (const char* name : {"run_one", "run_two"})
      install(writer, std::string(name) + ".sch.xml", std::string("scheme/") + name + ".sch");
    for (const char* name : {"run_letters", "run_a_to_b", "run_b_to_c"})
      install(writer, std::string(name) + ".rgx.xml", std::string("regexlib/") + name + ".rgx");
  }
  const char* root() const { return dir_.path().c_str(); }

 private:
  // Maps a plain fixture under TARVEX_TEST_KB/langrun to its place in the temporary folder, so
  // "l1.loc.xml" becomes "locale/l1.loc". A new fixture file has to be added to the constructor's
  // lists to reach the tests.
  void install(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zxtest::encipher_fixture(writer, std::string(TARVEX_TEST_KB) + "/langrun/" + from, dir_.file(to));
  }
  // Owns the folder that root() names. The tests declare the RunKb before their session, so the
  // session is destroyed first and the folder outlives it.
  TempDir dir_;
};

// An edit session holding the fixture locale under a lock.
struct EditSession {
  Session s;
  zx_lock* lock = nullptr;
  // A constructor cannot use ASSERT, which returns from the function, so a failed lock or load is
  // reported here and the test body still runs.
  explicit EditSession(const RunKb& kb) : s(kb.root(), true) {
    EXPECT_EQ(zx_lock_init(s, &lock), 0);
    EXPECT_EQ(zx_zem_locale_load_edit(s, L1, FLAGS, lock), 0);
  }
  // The body of a destructor runs before the members are destroyed, so the lock is freed while its
  // session is still open.
  ~EditSession() { zx_lock_free(s, lock); }
};

// Returns a value, which rules out ASSERT: on a failed lookup the test is marked failed and the
// caller goes on with -1, unless the call wrote something else.
int index_of(zx_session_info_* s, const char* name) {
  int index = -1;
  EXPECT_EQ(zx_lang_defn_index_get_by_name(s, name, &index), 0) << name;
  return index;
}

// A record freed at scope end.
struct Info {
  // Borrowed, not owned. The destructor needs it to free the record, so an Info must be declared
  // after its session; copying an Info would free the same record twice.
  zx_session_info_* s;
  zx_lang_info* p = nullptr;
  explicit Info(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_language_guess_info_init(s, &p), 0); }
  ~Info() { zx_language_guess_info_free(s, p); }
  // Lets an Info stand directly as the record argument of the scoring calls and of the accessors.
  operator zx_lang_info*() const { return p; }
  // Takes the accessor as a function pointer, so one helper serves the accessors that yield a
  // double; count() does the same for those that yield an int. The -1 start value makes an output
  // left unwritten visible.
  double get(int (*getter)(zx_session_info_*, zx_lang_info*, double*)) const {
    double v = -1;
    EXPECT_EQ(getter(s, p, &v), 0);
    return v;
  }
  int count(int (*getter)(zx_session_info_*, zx_lang_info*, int*)) const {
    int v = -1;
    EXPECT_EQ(getter(s, p, &v), 0);
    return v;
  }
  struct Ngram {
    std::string text;
    int first = -1, frequency = -1, weight = -1;
  };
  // Copies the recorded n-grams out in record order, so a test can still compare them after the
  // record has been filled by another run.
  std::vector<Ngram> ngrams() const {
    std::vector<Ngram> out;
    for (int i = 0; i < count(zx_language_guess_info_ngram_count_get); ++i) {
      Ngram g;
      char text[ZX_LANG_TEXT_SIZE] = {0};
      EXPECT_EQ(zx_language_guess_info_input_ngram_info_get(s, p, i, text, &g.first, &g.frequency, &g.weight), 0);
      g.text = text;
      out.push_back(g);
    }
    return out;
  }
};

// The fixture's trained values (hand-computed): ABC counted 3 + 2, BCD 1,
// XYZ 1; every prefix has one n-gram; four additions.
const double ABC = std::log(6.0 / 257.0);
// A count plus one over 257: BCD was counted once, giving 2, where ABC with its count of 5 gives
// 6.
const double BCD = std::log(2.0 / 257.0);
// The value of an n-gram that training did not see: half a count over the four additions.
const double FL = std::log(0.5 / 4.0);
// ABC has the highest count of the fixture, so its value is the one that scores 1000.
const double BEST = ABC;
// Places a sum of t n-gram values on a line where t times FL is 0 and t times BEST is 1000.
// Repeats count towards t. With t = 0 this would be 0/0, so the row for a text without n-grams
// states 0.0 itself.
double n_of(double sum, double t) { return 1000.0 * (sum - FL * t) / (BEST * t - FL * t); }

}  // namespace

// Checks the blend of n-gram score n and regex score r under a bias, then its limits of 0 and
// 1000. For bias 1, 600 * 5/6 + 300 * 1/6 = 500 + 50 = 550.
TEST(LangRunScore, TotalClampAndTruncation) {
  struct Row {
    uint32_t bias;
    double n, r, total;
    int score;
  } rows[] = {
      {3, 801.4, 0.0, 400.7, 400},    // "Equal" without regexlibs halves N
      {0, 999.99, 0.0, 999.99, 999},  // truncated, not rounded
      {0, 1250.0, 0.0, 1000.0, 1000}, // clamped above
      {6, 0.0, -4000.0, 0.0, 0},      // clamped below
      {1, 600.0, 300.0, 550.0, 550},  // "Scheme Most": 5/6 and 1/6
      {9, 800.0, 200.0, 500.0, 500},  // a bias outside the table weighs as "Equal"
      {3, std::nan(""), 0.0, 0.0, 0}, // no NaN reaches the truncation
  };
  for (const Row& r : rows) {
    const double total = zx::lang_score_total(r.bias, r.n, r.r);
    EXPECT_NEAR(total, r.total, 1e-9) << r.bias << " " << r.n;
    // The cast drops the fraction. Converting a NaN to int is undefined in C++, so the total has
    // to be a real number before this point, which the last row checks.
    EXPECT_EQ(static_cast<int>(total), r.score);
  }
  EXPECT_EQ(zx::lang_likelihood_weight(7), 1.0);  // outside the table: "Medium"
}

TEST(LangRunScore, NgramScoreOfTheHandComputedFixture) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  // n is the raw score before any limit; ngrams counts distinct n-grams, so "abcabc" has four
  // windows but three entries: ABC, BCA and CAB.
  struct Row {
    const char* text;
    double n;
    int ngrams;
  } rows[] = {
      {"abcd", n_of(ABC + BCD, 2), 2},
      {"abcabc", 500.0, 3},  // ABC twice: (2 best + 2 fl - 4 fl) / (4 best - 4 fl)
      {"abc", 1000.0, 1},    // every n-gram at the best value
      {"qqqq", 0.0, 1},      // no n-gram known (QQQ twice)
      {"ab", 0.0, 0},        // shorter than the window
  };
  for (const Row& r : rows) {
    Info info(s);
    int score = -1;
    ASSERT_EQ(zx_language_guess_score_with_info(s, "Plain", r.text, &score, info), 0) << r.text;
    // The raw score is compared without limits. For "abcd" the formula gives about 1327, since
    // BCD's value lies further from FL than BEST does.
    EXPECT_NEAR(info.get(zx_language_guess_info_ngram_raw_score_get), r.n, 1e-9) << r.text;
    // The same limits and truncation as the total: the 1327 of "abcd" becomes a score of 1000.
    EXPECT_EQ(score, static_cast<int>(std::min(1000.0, std::max(0.0, r.n)))) << r.text;
    EXPECT_EQ(info.count(zx_language_guess_info_ngram_count_get), r.ngrams) << r.text;
    EXPECT_EQ(info.count(zx_language_guess_info_known_regexlib_count_get), 0) << r.text;  // "Scheme Only"
  }
}

// "Marked" sets \x02 before and \x03 after the text, so "abcab" makes seven characters and five
// windows of three, where the unmarked "Plain" would make three.
TEST(LangRunScore, RecordOfARunWithBookends) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  Info info(s);
  int score = -1;
  ASSERT_EQ(zx_language_guess_score_with_info(s, "Marked", "abcab", &score, info), 0);
  char cased[ZX_LANG_TEXT_SIZE] = {0};
  EXPECT_EQ(zx_language_guess_info_cased_string_get(s, info, cased), 0);
  EXPECT_STREQ(cased, "ABCAB");
  // In the order the text yields them; weights are 0 outside an edit session.
  const std::vector<std::pair<std::string, int>> want = {
      {"\x02" "AB", 0}, {"ABC", 1}, {"BCA", 2}, {"CAB", 3}, {"AB\x03", 3}};
  // The start mark holds position 0, which puts ABC at 1. The n-gram with the end mark is the
  // exception: it reports 5 - 3 + 1 = 3, the same position as CAB, not 4.
  const auto got = info.ngrams();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // The first expected text is written as two literals because A and B are hex digits: joined to
    // \x02 they would be read as part of the escape.
    EXPECT_EQ(got[i].text, want[i].first);
    EXPECT_EQ(got[i].first, want[i].second) << i;
    EXPECT_EQ(got[i].frequency, 1);
    EXPECT_EQ(got[i].weight, 0);
  }
  // Too short for its n-grams: [2 A B] reports 0, [A B 3] count - length + 1.
  ASSERT_EQ(zx_language_guess_score_with_info(s, "Marked", "ab", &score, info), 0);
  const auto shorter = info.ngrams();
  ASSERT_EQ(shorter.size(), 2u);  // the record was emptied first
  EXPECT_EQ(shorter[0].first, 0);
  EXPECT_EQ(shorter[1].first, 0);
  // An empty text with bookends gives 2 3 alone: no n-gram at window 3.
  ASSERT_EQ(zx_language_guess_score_with_info(s, "Marked", "", &score, info), 0);
  EXPECT_EQ(info.count(zx_language_guess_info_ngram_count_get), 0);
  // A run without n-grams has nothing to divide by, yet must give exactly 0, not a NaN.
  EXPECT_EQ(info.get(zx_language_guess_info_ngram_raw_score_get), 0.0);
  EXPECT_EQ(score, 0);
}

// One definition is changed between runs of the same edit session, so each row also checks that a
// run takes up the settings made just before it.
TEST(LangRunScore, RegexScoreAndBias) {
  RunKb kb;
  EditSession e(kb);
  zx_session_info_* s = e.s;
  const int letters = index_of(s, "Letters");
  struct Row {
    int bias, likelihood;
    const char* text;
    double r, term;
    int score, ngrams, regexlibs;
  } rows[] = {
      // "High" covering half: term 1.0, R 1000.
      {6, 1, "ab12", 1000.0, 1000.0, 1000, 0, 1},
      // "Never" covering all: R -4000, score 0.
      {6, 5, "abcd", -4000.0, -4000.0, 0, 0, 1},
      // "Scheme Only" records no regexlib result.
      {0, 1, "abc", 0.0, 0.0, 1000, 1, 0},
  };
  for (const Row& r : rows) {
    // Bias 6 lets the regexlibs alone decide and records no n-grams; bias 0 does the reverse. That
    // is why the last row scores 1000 from the single n-gram ABC although its regexlib is set to
    // "High".
    ASSERT_EQ(zx_lang_defn_scoring_bias_set(s, letters, r.bias), 0);
    ASSERT_EQ(zx_lang_defn_known_ptrn_rgx_info_set(s, letters, 0, r.likelihood, "run_letters.rgx"), 0);
    Info info(s);
    int score = -1;
    ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, letters, r.text, &score, info), 0) << r.text;
    EXPECT_EQ(score, r.score) << r.text;
    // Exact comparison is possible because half and full coverage lead to values a double holds
    // without rounding.
    EXPECT_EQ(info.get(zx_language_guess_info_regex_raw_score_get), r.r) << r.text;
    EXPECT_EQ(info.count(zx_language_guess_info_ngram_count_get), r.ngrams) << r.text;
    ASSERT_EQ(info.count(zx_language_guess_info_known_regexlib_count_get), r.regexlibs) << r.text;
    // With no regexlib recorded, index 0 is already out of range, so the entry is read just for
    // the rows that expect one.
    if (r.regexlibs) {
      char name[ZX_LANG_TEXT_SIZE] = {0};
      int likelihood = -1, covered = -1;
      double term = 0;
      ASSERT_EQ(zx_language_guess_info_known_regexlib_info_get(s, info, 0, name, &likelihood, &covered, &term), 0);
      EXPECT_STREQ(name, "run_letters.rgx");
      EXPECT_EQ(likelihood, r.likelihood);
      EXPECT_EQ(term, r.term);
    }
  }
}

TEST(LangRunScore, PreprocessingChainsAndIsRecorded) {
  RunKb kb;
  EditSession e(kb);
  zx_session_info_* s = e.s;
  const int plain = index_of(s, "Plain");
  // The order of adding is the order of running. The second library finds its b only in the output
  // of the first.
  ASSERT_EQ(zx_lang_defn_preprocessing_regexlib_add(s, plain, "run_a_to_b.rgx"), 0);
  ASSERT_EQ(zx_lang_defn_preprocessing_regexlib_add(s, plain, "run_b_to_c.rgx"), 0);
  Info info(s);
  int score = -1;
  ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, plain, "xa", &score, info), 0);
  ASSERT_EQ(info.count(zx_language_guess_info_preproc_regexlibs_count_get), 2);
  // The text after each step. Had the second library been given the original "xa", it would have
  // found nothing to change and the second entry would not be "xc".
  const char* want[] = {"xb", "xc"};
  for (int i = 0; i < 2; ++i) {
    char text[ZX_LANG_TEXT_SIZE] = {0};
    int matched = -1;
    EXPECT_EQ(zx_language_guess_info_preproc_info_get(s, info, i, text, &matched), 0);
    EXPECT_STREQ(text, want[i]);
    EXPECT_EQ(matched, 1);
  }
  EXPECT_EQ(info.count(zx_language_guess_info_any_preproc_regexlib_matched_get), 1);
  char cased[ZX_LANG_TEXT_SIZE] = {0};
  EXPECT_EQ(zx_language_guess_info_cased_string_get(s, info, cased), 0);
  // Casing follows preprocessing: the cased string comes from "xc", not from the text passed in.
  EXPECT_STREQ(cased, "XC");
}

TEST(LangRunTraining, UntrainedOutsideAndInsideAnEditSession) {
  RunKb kb;
  {
    Session s(kb.root());
    ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
    const int plain = index_of(s, "Plain");
    zx::defn_record* r = nullptr;
    ASSERT_EQ(zx::defn_record_get(s, 10, plain, &r), 0);
    // Clears the flag directly in the loaded record. Outside an edit session the run does not
    // train the definition itself but fails with -12000.
    zx::lang_part(*r)->trained = 0;  // as after a training that failed part-way
    int score = 7;
    EXPECT_EQ(zx_language_guess_score_by_index(s, plain, "abc", &score), -12000);
    EXPECT_EQ(score, 7);  // not written on failure
  }
  {
    EditSession e(kb);
    zx_session_info_* s = e.s;
    const int marked = index_of(s, "Marked");
    // Window 2 leaves the definition untrained; the run trains it (AB alone).
    ASSERT_EQ(zx_lang_defn_window_size_set(s, marked, 2), 0);
    Info info(s);
    int score = -1;
    ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, marked, "", &score, info), 0);
    const auto got = info.ngrams();
    ASSERT_EQ(got.size(), 1u);
    // Two marks around an empty text just fill a window of 2; at window 3 the same text gives no
    // n-gram.
    EXPECT_EQ(got[0].text, "\x02\x03");
    // The training weight of an n-gram: the standards it finds in the schemes.
    ASSERT_EQ(zx_lang_defn_window_size_set(s, marked, 3), 0);
    // Marked "abcd" has six characters, hence four n-grams. ABC weighs 3 + 2 = 5, the counts
    // behind the constant ABC above; outside an edit session these weights read 0.
    ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, marked, "abcd", &score, info), 0);
    const auto weighed = info.ngrams();
    ASSERT_EQ(weighed.size(), 4u);
    EXPECT_EQ(weighed[1].text, "ABC");
    EXPECT_EQ(weighed[1].weight, 5);
    EXPECT_EQ(weighed[2].weight, 1);  // BCD
    EXPECT_EQ(weighed[3].weight, 0);  // CD + end marker
  }
}

TEST(LangRunCost, RepeatableAndNoHeapOnceWarm) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  const int marked = index_of(s, "Marked");
  const int plain = index_of(s, "Plain");
  // Each call uses a record of its own, so what could carry over from one run to the next lies in
  // the session or the definition, not in the record.
  auto raw = [&](int index, const char* text) {
    Info info(s);
    int score = -1;
    EXPECT_EQ(zx_language_guess_score_by_index_with_info(s, index, text, &score, info), 0);
    return info.get(zx_language_guess_info_ngram_raw_score_get);
  };
  const char* text = "abcab bcd xyz qabc";
  const double cold = raw(marked, text);
  const double warm = raw(marked, text);
  // Runs of another definition and another text come between, so the last comparison fails if they
  // leave anything behind that changes a score.
  raw(plain, "zzz abc zzz");
  raw(marked, "bcdbcd abc");
  const double after = raw(marked, text);
  // Compares the bits, which is stricter than ==: 0.0 and -0.0 would differ here.
  EXPECT_EQ(std::memcmp(&cold, &warm, sizeof cold), 0);
  EXPECT_EQ(std::memcmp(&cold, &after, sizeof cold), 0);

  int score = -1;
  // Warms the session with each text, including the longest, before counting starts. The entry
  // point without a record is used because raw() makes a new record on every call.
  for (const char* t : {text, "bcdbcd abc", "another text of more n-grams than before"})
    ASSERT_EQ(zx_language_guess_score_by_index(s, marked, t, &score), 0);
  zxtest::AllocCounter counter;
  for (const char* t : {text, "bcdbcd abc", "another text of more n-grams than before"}) {
    zx_language_guess_score_by_index(s, marked, t, &score);
    // "Plain" has not met the two longer texts before the counter starts, so a count of 0 also
    // requires that it needs no heap of its own for them.
    zx_language_guess_score_by_index(s, plain, t, &score);
  }
  EXPECT_EQ(counter.count(), 0);
}

// What a first run would build for a definition is made when the locale is
// read: a batch's first texts cost what later ones do.
TEST(LangRunCost, FirstRunsAfterALoadTakeNoHeap) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  const int marked = index_of(s, "Marked");
  const int plain = index_of(s, "Plain");
  int score = -1;
  // Starts after the load and the lookups, whose allocations are not at issue, and before any run,
  // so there is no warm-up to hide a first-run cost.
  zxtest::AllocCounter counter;
  for (const char* t : {"abcab bcd xyz qabc", "bcdbcd abc"}) {
    EXPECT_EQ(zx_language_guess_score_by_index(s, marked, t, &score), 0);
    EXPECT_EQ(zx_language_guess_score_by_index(s, plain, t, &score), 0);
  }
  EXPECT_EQ(counter.count(), 0);
}

// A record given again is filled in place: once it has held as much, its
// runs take nothing from the heap, and it shows only the last run.
TEST(LangRunCost, ARecordGivenAgainTakesNoHeapOnceWarm) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  const int letters = index_of(s, "Letters");
  const int marked = index_of(s, "Marked");
  Info info(s);
  int score = -1;
  // The longest text comes first and the shortest last, so the record has to shrink again without
  // showing entries left from earlier runs.
  const char* texts[] = {"another text of more n-grams than before", "abcab bcd", "ab12"};
  for (const char* t : texts)
    for (int index : {letters, marked})
      ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, index, t, &score, info), 0);
  zxtest::AllocCounter counter;
  for (const char* t : texts) {
    zx_language_guess_score_by_index_with_info(s, letters, t, &score, info);
    zx_language_guess_score_by_index_with_info(s, marked, t, &score, info);
  }
  EXPECT_EQ(counter.count(), 0);
  // Made after the count was checked, since a new record may allocate. It shows what the last
  // counted run, "Marked" on "ab12", should have left in the reused record.
  Info fresh(s);
  ASSERT_EQ(zx_language_guess_score_by_index_with_info(s, marked, "ab12", &score, fresh), 0);
  const auto kept = info.ngrams(), made = fresh.ngrams();
  ASSERT_EQ(kept.size(), made.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].text, made[i].text);
    EXPECT_EQ(kept[i].first, made[i].first);
    EXPECT_EQ(kept[i].frequency, made[i].frequency);
  }
  // The "Letters" runs put a regexlib in this record; the "Marked" run after them has to clear it.
  EXPECT_EQ(info.count(zx_language_guess_info_known_regexlib_count_get), 0);
}

TEST(LangRunRecord, ChecksAndBounds) {
  RunKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  // Freeing a null record is accepted and reports success.
  EXPECT_EQ(zx_language_guess_info_free(s, nullptr), 0);
  Info info(s);
  int score = -1;
  ASSERT_EQ(zx_language_guess_score_with_info(s, "Letters", "ab12", &score, info), 0);
  // The outputs start with non-zero values so that the clearing done by a failed call can be seen.
  char text[ZX_LANG_TEXT_SIZE] = "x";
  int a = 1, b = 1, c = 1;
  double d = 0;
  EXPECT_EQ(zx_language_guess_info_preproc_info_get(s, info, 0, text, &a), -2001);
  EXPECT_EQ(text[0], 0);  // cleared first
  EXPECT_EQ(a, 0);
  // "ab12" has two n-grams here, AB1 and B12, so index 2 is the first one past the end. Likewise
  // the one recorded regexlib makes index 1 too high below.
  EXPECT_EQ(zx_language_guess_info_input_ngram_info_get(s, info, 2, text, &a, &b, &c), -2001);
  EXPECT_EQ(zx_language_guess_info_input_ngram_info_get(s, info, -1, text, &a, &b, &c), -2001);
  EXPECT_EQ(zx_language_guess_info_known_regexlib_info_get(s, info, 1, text, &a, &b, &d), -2001);
  EXPECT_EQ(zx_language_guess_info_ngram_bias_get(s, info, &d), 0);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(zx_language_guess_info_regex_final_score_get(s, info, &d), 0);
  // The final score is the blend of both parts: half the n-gram score plus half of the regex score
  // of 1000 that "ab12" earns.
  EXPECT_NEAR(d, 0.5 * info.get(zx_language_guess_info_ngram_raw_score_get) + 500.0, 1e-9);
  // Entry checks: session, record, outputs; an unknown name or index.
  EXPECT_EQ(zx_language_guess_info_ngram_raw_score_get(nullptr, info, &d), -101);
  // A missing session has its own code, -101, while a missing record, output or text gives -7000.
  EXPECT_EQ(zx_language_guess_info_ngram_raw_score_get(s, nullptr, &d), -7000);
  EXPECT_EQ(zx_language_guess_info_preproc_info_get(s, info, 0, text, nullptr), -7000);
  EXPECT_EQ(zx_language_guess_score(s, "Letters", nullptr, &score), -7000);
  // For an unknown name or index the test fixes just the sign of the result, not the code.
  EXPECT_LT(zx_language_guess_score(s, "Nobody", "ab", &score), 0);
  EXPECT_LT(zx_language_guess_score_by_index(s, 99, "ab", &score), 0);
}

TEST(LangRunDemo, EachLanguageScoresItsOwnSentencesHighest) {
  using Row = zxtest::DemoSentences;
  const auto& rows = zxtest::demo_sentences;
  Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  // Loads the languages side by side into one session. Here a positive result also passes, unlike
  // the fixture loads, which must return 0.
  for (const Row& r : rows) ASSERT_GE(zx_zem_locale_load(s, r.locale, FLAGS), 0) << r.locale;
  auto score = [&](int locale, const char* text) {
    // The definition has the same name, "Language", in each locale, so the session's current
    // locale decides which one is scored. It stays set after the call and must be set again before
    // each score.
    EXPECT_EQ(zx_locale_set(s, locale), 0);
    int value = -1;
    EXPECT_EQ(zx_language_guess_score(s, "Language", text, &value), 0) << locale;
    return value;
  };
  for (const Row& own : rows)
    for (const char* text : own.sentences) {
      const int mine = score(own.locale, text);
      for (const Row& other : rows)
        if (other.locale != own.locale) {
          // A tie fails too. The scores are whole numbers, so two languages less than a point
          // apart may come out equal.
          EXPECT_GT(mine, score(other.locale, text)) << text << " " << other.locale;
        }
    }
}

// The n-gram scores of the demonstration definitions, fixed: the run may
// find n-grams another way, never score them differently.  Beside the
// demonstration sentences: code points beyond what a packed key holds,
// one n-gram many times, and the empty text.
TEST(LangRunDemo, NgramScoresStayExactlyTheSame) {
  // The order of these locales is the order of the columns in the expected table.
  const int locales[7] = {29000, 39000, 109000, 35000, 55000, 28000, 88000};
  std::vector<const char*> texts;
  // Rows of the table follow this order: the demonstration sentences first, then the three texts
  // added below. Adding, removing or moving a sentence in the shared list shifts the rows.
  for (const auto& r : zxtest::demo_sentences)
    for (const char* text : r.sentences) texts.push_back(text);
  texts.push_back("\xF0\x9F\x98\x80\xF0\x9F\x98\x80 ok \xF0\x9F\x98\x80 la la la la");
  texts.push_back("aaaa aaaa aaaa   aaaa");
  texts.push_back("");
  // Written with enough digits to give back the same double. The values of about 1.6e-13 for the
  // "aaaa" text are rounding residue where exact arithmetic would cancel to 0, so even adding the
  // terms in another order can change them; the negative one shows that the raw score is not
  // limited at 0.
  const double expected[][7] = {
    {403.37077222424233, 231.07074294042837, 127.39152310787487, 188.67349435065381, 142.19464073815078, 236.05035076039547, 135.8693574201501},
    {504.20927283220067, 318.42359580440024, 185.36139446075742, 439.62410243976643, 365.20196535181964, 339.1647936110673, 171.13317324931529},
    {247.27566146737564, 439.60680649581167, 102.27098287310938, 156.10376502106723, 149.86483237855421, 308.51339587968948, 44.378087958074751},
    {167.75042526229944, 407.52902849909145, 170.05170263042081, 193.86741963940693, 139.53055115907966, 178.79637617790732, 174.36248595859576},
    {204.17815594964853, 206.78830853436753, 417.78481146042287, 180.13628784851483, 284.13993320541334, 167.12327327767534, 230.4357951564121},
    {141.16106554856114, 220.07865231833912, 528.70644536291832, 274.79362019785395, 273.46063638787979, 235.95150919386916, 390.13586693651268},
    {293.16194117736472, 194.95876785371652, 129.13460863695636, 506.63639551726857, 160.39199131442973, 185.72450225460369, 131.33143360843346},
    {321.67772447434902, 224.96269875730829, 272.92884314643067, 522.14225599251779, 337.88837270036589, 259.45353640868353, 187.8746876947491},
    {204.07264563345214, 120.16243469955194, 217.84589703326381, 243.91166259682097, 455.02017782939885, 173.26873312802945, 239.28174504421145},
    {203.62797985659876, 112.37728170804715, 260.97576271574201, 203.33591313015677, 512.99601447001703, 140.69962923499835, 252.20316383888223},
    {142.93956939545822, 232.75573919089879, 67.676537674629429, 152.14813864087802, 179.67358405247592, 501.38109997020712, 92.361572624553688},
    {166.12084532311556, 317.93764556536411, 150.5442008083912, 272.05156960181665, 160.3519103538066, 493.5693966460297, 179.19262486066759},
    {198.5652005695685, 183.91291404005901, 323.11773981457907, 282.52422637159003, 174.11924686268898, 215.11657217501818, 608.81682474697266},
    {154.45857426178736, 185.67365028318852, 455.1828676063746, 362.29559238611421, 391.76305799535385, 251.84528098434569, 625.40352850273587},
    {94.520770651335781, 30.286853605600157, 424.24852646218477, 383.90620837918141, 370.19330253131199, 0, 85.819063279516016},
    {1.6895675940410833e-13, 0, 1.6484562000727252e-13, 1.6831800647910509e-13, 0, 1.6513959597784852e-13, -1.6469864162253665e-13},
    {0, 0, 0, 0, 0, 0, 0},
  };
  // Must stop the test on a mismatch, because the loops below index the table by text.
  ASSERT_EQ(texts.size(), sizeof expected / sizeof *expected);
  Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  for (int locale : locales) ASSERT_GE(zx_zem_locale_load(s, locale, FLAGS), 0) << locale;
  for (size_t i = 0; i < texts.size(); ++i)
    for (int l = 0; l < 7; ++l) {
      zx_lang_info* info = nullptr;
      ASSERT_EQ(zx_language_guess_info_init(s, &info), 0);
      ASSERT_EQ(zx_locale_set(s, locales[l]), 0);
      int score = 0;
      double n = -1;
      EXPECT_EQ(zx_language_guess_score_with_info(s, "Language", texts[i], &score, info), 0);
      EXPECT_EQ(zx_language_guess_info_ngram_raw_score_get(s, info, &n), 0);
      // Exact equality instead of a tolerance: a change in the last bit counts as a different
      // score.
      EXPECT_EQ(n, expected[i][l]) << texts[i] << " " << locales[l];
      zx_language_guess_info_free(s, info);
    }
}
