// Word analysis: the analysis of chopped words, per-word category lists and
// the word-list operations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/chop_test_util.h"
#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_cats.h"
#include "engine/library/chopper/chop.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_api.h"
#include "engine/run/morph/morph.h"
#include "engine/run/morph/morph_info.h"
#include "support/test_support.h"

// The heap allocations counted while armed (this program's operator new).
#include "support/alloc_count.h"

namespace {
// Both names refer to the counters that operator new in alloc_count.h uses, so setting them here
// changes what is counted across the whole program. The two warm-run tests zero the count first,
// arm it around the repeated runs, and disarm it before comparing, so whatever the checks
// themselves allocate is not counted.
std::atomic<bool>& counting = zxtest::alloc_counting;
std::atomic<long>& allocations = zxtest::alloc_count;
}  // namespace

namespace {

using namespace zx;
using strings = std::vector<std::string>;
using entries = std::vector<std::pair<std::string, int>>;

// A vocabulary made from its words in a new slot of the session's knowledge base.
int vocab_slot(zx_session_info_* s, const std::vector<std::pair<std::string, std::string>>& categories,
               const std::vector<vocab_file_word>& words) {
  // The helper returns a value, and gtest's ASSERT macros only work in functions returning void,
  // so failures are recorded with EXPECT and the work goes on. The index returned is the caller's
  // to hand to vocab_release.
  int index = -1;
  EXPECT_EQ(vocab_new(s, &index), 0);
  vocabulary* v = nullptr;
  EXPECT_EQ(vocab_get_by_index(s, index, &v), 0);
  vocab_file f;
  // The first string of each pair is the abbreviation that the word rows refer to, the second its
  // description. A word row such as MAIN, 30, NAME joins a text, a likelihood and one of these
  // abbreviations.
  for (const auto& c : categories) f.categories.push_back({c.first, c.second});
  f.words = words;
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  EXPECT_EQ(vocab_from_file(s, *v, f, "fixture"), 0);
  return index;
}

// Two vocabularies that both know NAME (each with a record of its own), a
// normalization regexlib that drops a trailing full stop, a categorization
// regexlib for ordinals written "12.", and one default category.
struct morph_kb {
  // Declared first so that it is built before everything made in it and destroyed after the
  // destructor body below has released the vocabularies, regexlibs and default categories through
  // it.
  zxtest::Session s{TARVEX_TEST_KB};
  int names = -1, streets = -1;
  // These vectors are what set() passes on. A test that changes one, or a stop flag inside vocabs,
  // calls set() again before it analyses. The destructor releases what it finds in them, so a test
  // that takes an entry out must either put it back or release it itself.
  std::vector<int32_t> norms;
  std::vector<vocab_ref> vocabs;
  std::vector<cat_regexlib> cats;
  std::vector<default_category*> defaults;
  morph_analyzer_defn d;

  morph_kb() {
    // The order of the rows matters to the expected results: JOHN gives GIVEN 90 before NAME 50.
    // MAIN has NAME 30 here and NAME 50 in the streets vocabulary, so a merged result shows which
    // of the two likelihoods won.
    names = vocab_slot(s, {{"NAME", "a name"}, {"GIVEN", "a given name"}},
                       {{"MAIN", 30, "NAME"}, {"JOHN", 90, "GIVEN"}, {"JOHN", 50, "NAME"}});
    streets = vocab_slot(s, {{"STREET", "a street"}, {"NAME", "a name"}, {"TYPE", "a street type"}, {"CITY", "a city"}},
                         {{"MAIN", 70, "STREET"},
                          {"MAIN", 50, "NAME"},
                          {"STREET", 90, "TYPE"},
                          {"\xC4\xB0STANBUL", 70, "CITY"}});  // İSTANBUL
    int32_t norm = -1;
    EXPECT_EQ(regexlib_load_by_name(s, "morph_norm.rgx", nullptr, &norm, 0), 0) << s.last_error_text();
    norms = {norm};
    cats.resize(1);
    // A word matched by this regexlib gets category ORD with likelihood 70, which is the value the
    // expected lists below contain for "12.".
    EXPECT_EQ(cat_regexlib_set(s, cats[0], "ORD", -1, 70, "morph_ord.rgx"), 0) << s.last_error_text();
    default_category* unknown = nullptr;
    EXPECT_EQ(default_category_init(*s.get(), &unknown, "UNK", 10), 0);
    defaults = {unknown};
    // Each entry is a vocabulary slot and its stop flag, in lookup order. Names comes first, so
    // stop 1 on it keeps streets from being asked about a word that names knows.
    vocabs = {{names, 0}, {streets, 0}};
    set();
  }
  // The body runs while the session member still exists, which each of these releases needs. After
  // the loops have run, nothing made by the constructor or pushed onto the vectors by a test is
  // left for the session to hold.
  ~morph_kb() {
    for (cat_regexlib& c : cats) cat_regexlib_free(s, c, false);
    for (default_category* c : defaults) default_category_free(c);
    for (int32_t r : norms) regexlib_release(s, r);
    vocab_release(s, names);
    vocab_release(s, streets);
  }
  // The settings with every list, number check and uppercase on, fuzzy off.
  void set(bool with_cats = true, int32_t number_check = 1, int32_t uppercase = 1, fuzzy_params fuzzy = {},
           int32_t chopper = -1) {
    // Starting from initialised settings on every call means that nothing from an earlier set()
    // carries over. The assertion sits in this void function because ASSERT cannot be used in a
    // constructor; on failure it leaves set() only, and the calling test carries on.
    morph_analyzer_defn_init(s, d);
    ASSERT_EQ(morph_analyzer_defn_set(s, d, static_cast<int32_t>(norms.size()), norms.data(), cats.data(),
                                      with_cats ? 1 : 0, &defaults, number_check, uppercase, chopper,
                                      static_cast<int32_t>(vocabs.size()), vocabs.data(), fuzzy),
              0);
  }
};

// A plain copy of everything one analysis produced, so that a test can compare it after the word
// list has been released and further analyses have run.
struct analysed {
  int rc = 0;
  strings words;               // the word list after the analysis
  std::vector<entries> cats;   // per kept word: category and likelihood
  strings texts;               // the normalized texts kept with the lists
};

// Reads the list of word k by its reported count and turns each entry into a name and likelihood
// pair. Comparing names instead of record addresses makes equal categories from different
// vocabularies, or from a deep copy, compare as equal.
entries entries_of(const word_categories& l, int32_t k) {
  entries out;
  int32_t n = -1;
  EXPECT_EQ(word_categories_count_get(l, k, &n), 0);
  for (int32_t j = 0; j < n; ++j) {
    const cat_like* e = nullptr;
    EXPECT_EQ(word_categories_entry_get(l, k, j, &e), 0);
    out.emplace_back(e->category->name, e->likelihood);
  }
  return out;
}

// Chops, analyses, and copies the outcome before releasing the word list. The chopper argument
// here governs only the chopping; the chopper in the settings is a separate value, and some tests
// let the two differ.
analysed analyse(zx_session_info_* s, const morph_analyzer_defn& d, const std::string& text, int chopper = -1,
                 int32_t flags = MORPH_KEEP_TEXT) {
  analysed r;
  word_list wl;
  EXPECT_EQ(chop_text(s, chopper, text.c_str(), wl), 0);
  word_categories* lists = nullptr;
  r.rc = morph_analyze_word_list(s, d, wl, flags, &lists, nullptr);
  // Read after the analysis on purpose: the analysis removes words that normalize to nothing, so
  // words and cats should have the same length and the same order when it succeeds.
  for (int32_t i = 0; i < word_list_count(wl); ++i) r.words.push_back(word_list_word(wl, i)->text);
  // The pointer began as null, so an analysis that is refused before it gives any lists leaves
  // cats and texts empty, and the tests of refusals rely on that.
  if (lists) {
    for (int32_t k = 0; k < word_categories_word_count(*lists); ++k) {
      r.cats.push_back(entries_of(*lists, k));
      const char* t = word_categories_text_get(*lists, k);
      // A null text cannot go into a std::string, so it is shown as "(none)", which also keeps it
      // apart from an empty text.
      r.texts.push_back(t ? t : "(none)");
    }
  }
  word_list_release(wl);
  return r;
}

// ---- the analysis ----

TEST(MorphAnalyze, CategoriesOfEachStep) {
  // One knowledge base serves all the rows, so each row sets every input it depends on: stop
  // flags, settings and locale. The rows show the order of the steps: upper-casing, normalization,
  // vocabulary lookup, then categorization, the number check and the defaults for words still
  // without a category.
  morph_kb k;
  // The first value turns fuzzy lookup on, the second is the similarity threshold. At 80, STREEET
  // finds STREET and takes its TYPE 90.
  const fuzzy_params off{}, on{1, 80};
  struct row {
    const char* what;
    const char* text;
    std::vector<uint32_t> stops;  // per vocabulary
    fuzzy_params fuzzy;
    bool with_cats;
    int32_t number_check;
    int32_t uppercase;
    int32_t locale;  // 0: none current
    // The kept words stay as they were chopped, while texts holds the upper-cased and normalized
    // form. For "12." the word remains "12." and the text is "12".
    strings words;
    std::vector<entries> cats;
    strings texts;
  } rows[] = {
      {"stop 0 merges by id: the later likelihood in the first place", "MAIN", {0, 0}, off, true, 1, 1, 0,
       {"MAIN"}, {{{"NAME", 50}, {"STREET", 70}}}, {"MAIN"}},
      {"stop 1 ends the lookup", "MAIN", {1, 0}, off, true, 1, 1, 0, {"MAIN"}, {{{"NAME", 30}}}, {"MAIN"}},
      {"upper-cased before the lookup", "john", {0, 0}, off, true, 1, 1, 0, {"john"},
       {{{"GIVEN", 90}, {"NAME", 50}}}, {"JOHN"}},
      {"not upper-cased", "john", {0, 0}, off, true, 1, 0, 0, {"john"}, {{{"UNK", 10}}}, {"john"}},
      {"misspelt, fuzzy on", "STREEET", {0, 0}, on, true, 1, 1, 0, {"STREEET"}, {{{"TYPE", 90}}}, {"STREEET"}},
      {"misspelt, fuzzy off", "STREEET", {0, 0}, off, true, 1, 1, 0, {"STREEET"}, {{{"UNK", 10}}}, {"STREEET"}},
      {"categorization sees the word as chopped", "12.", {0, 0}, off, true, 1, 1, 0, {"12."}, {{{"ORD", 70}}},
       {"12"}},
      {"so does the number check", "12.", {0, 0}, off, false, 1, 1, 0, {"12."}, {{{"UNK", 10}}}, {"12"}},
      {"digits only: exactly NUM 50", "42", {0, 0}, off, true, 1, 1, 0, {"42"}, {{{"NUM", 50}}}, {"42"}},
      {"number check off: the defaults", "42", {0, 0}, off, true, 0, 1, 0, {"42"}, {{{"UNK", 10}}}, {"42"}},
      {"normalized to nothing: gone", "JOHN . MAIN", {0, 0}, off, true, 1, 1, 0, {"JOHN", "MAIN"},
       {{{"GIVEN", 90}, {"NAME", 50}}, {{"NAME", 50}, {"STREET", 70}}}, {"JOHN", "MAIN"}},
      {"Turkish upper-casing", "istanbul", {0, 0}, off, true, 1, 1, 123000, {"istanbul"}, {{{"CITY", 70}}},
       {"\xC4\xB0STANBUL"}},
      {"general upper-casing", "istanbul", {0, 0}, off, true, 1, 1, 0, {"istanbul"}, {{{"UNK", 10}}},
       {"ISTANBUL"}},
  };
  // Worked through for MAIN with both stops 0: names gives NAME 30, then streets gives STREET 70
  // and NAME 50. NAME keeps its first place but takes the later 50, giving NAME 50, STREET 70.
  // With stop 1 on names the lookup ends at NAME 30.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (size_t j = 0; j < r.stops.size(); ++j) k.vocabs[j].stop = r.stops[j];
    k.set(r.with_cats, r.number_check, r.uppercase, r.fuzzy);
    // The current locale stays in the session from row to row, so it has to be cleared explicitly.
    // Without this the last row would still upper-case by the Turkish rules of the row before it
    // and would find CITY instead of UNK.
    if (r.locale == 0)
      k.s.get()->current_locale = -1;
    else if (locale_current_set(k.s, r.locale) != 0)
      choptest::current_locale(k.s, r.locale);
    analysed a = analyse(k.s, k.d, r.text);
    ASSERT_EQ(a.rc, 0) << k.s.last_error_text();
    EXPECT_EQ(a.words, r.words);
    EXPECT_EQ(a.cats, r.cats);
    EXPECT_EQ(a.texts, r.texts);
  }
}

// A range analysed where it was chopped gives the lists (and the normalized
// slots) that its slice analysed as a list of its own gives, and leaves the
// chopped list as it was.
// Exact lookups are kept per word between analyses: a vocabulary read again,
// or freed and another made in its place, is asked afresh.
TEST(MorphAnalyze, KeptLookupsFollowVocabularyChanges) {
  morph_kb k;
  const std::vector<entries> before = {{{"GIVEN", 90}, {"NAME", 50}}, {{"UNK", 10}}};
  // The first pass does the lookups, and the second repeats them when their answers may already be
  // kept. Expecting the same lists from both shows that keeping an answer does not alter it, for a
  // word that is found (john) as well as for one that is not (zed).
  for (int i = 0; i < 2; ++i) EXPECT_EQ(analyse(k.s, k.d, "john zed").cats, before) << i;

  vocabulary* v = nullptr;
  ASSERT_EQ(vocab_get_by_index(k.s, k.names, &v), 0);
  // Read into the vocabulary object already in the slot, so neither the index nor the settings
  // change. JOHN disappears and ZED appears, which exposes a stale answer in both directions: a
  // kept hit for john and a kept miss for zed.
  vocab_file f;
  f.categories = {{"NAME", "a name"}};
  f.words = {{"ZED", 40, "NAME"}};
  f.locale_code = "29840";
  f.locale_iso = "ENUSA";
  f.locale_description = "English (United States)";
  ASSERT_EQ(vocab_from_file(k.s, *v, f, "fixture"), 0);
  const std::vector<entries> reread = {{{"UNK", 10}}, {{"NAME", 40}}};
  for (int i = 0; i < 2; ++i) EXPECT_EQ(analyse(k.s, k.d, "john zed").cats, reread) << i;

  vocab_release(k.s, k.names);
  // The new vocabulary may be given the index just released, so an index alone cannot tell the old
  // from the new. Here john must become GIVEN 60 and zed must fall back to UNK; a leftover answer
  // would still show NAME 40 for zed.
  k.names = vocab_slot(k.s, {{"GIVEN", "a given name"}}, {{"JOHN", 60, "GIVEN"}});
  // The settings were made with the old index, so the entry is updated and set() is run again
  // before the next analysis.
  k.vocabs[0].index = k.names;
  k.set();
  const std::vector<entries> remade = {{{"GIVEN", 60}}, {{"UNK", 10}}};
  for (int i = 0; i < 2; ++i) EXPECT_EQ(analyse(k.s, k.d, "john zed").cats, remade) << i;
}

// With fuzzy lookup each word text of a call is searched for similar words
// once, however often it comes and in however many analyses: the call
// spends the steps of one search.  The answers are kept for that call only
// (the next searches again), for its threshold, and in the session's own
// work area (a clone searches for itself).
TEST(MorphAnalyze, FuzzyLookupsSearchEachWordOnceACall) {
  morph_kb k;
  k.set(true, 1, 1, fuzzy_params{1, 80});
  // The call starts with CALL_SIMILAR_STEPS, and the searches count similar_steps down from there,
  // so the difference is what has been used since the last call_begin.
  auto spent = [](zx_session_info_* s) { return CALL_SIMILAR_STEPS - s->call.similar_steps; };
  const entries type = {{"TYPE", 90}};
  call_begin(*k.s.get());
  EXPECT_EQ(analyse(k.s, k.d, "streeet").cats, std::vector<entries>{type});
  // The cost of a single search for STREEET is the yardstick for the rest of the test. It must be
  // above zero, since otherwise the later comparisons would hold even if no search were ever
  // counted.
  const uint64_t one = spent(k.s);
  ASSERT_GT(one, 0u);

  // Starting a new call restores the steps and ends the life of the kept answers, so the total
  // below belongs to these two analyses alone. STREEET comes four times in them and is paid for
  // once; MAIN is found exactly and adds nothing.
  call_begin(*k.s.get());
  EXPECT_EQ(analyse(k.s, k.d, "streeet main streeet streeet").cats,
            (std::vector<entries>{type, {{"NAME", 50}, {"STREET", 70}}, type, type}));
  EXPECT_EQ(analyse(k.s, k.d, "streeet").cats, std::vector<entries>{type});
  EXPECT_EQ(spent(k.s), one) << "one search for the call";

  call_begin(*k.s.get());
  EXPECT_EQ(analyse(k.s, k.d, "streeet").cats, std::vector<entries>{type});
  EXPECT_EQ(spent(k.s), one) << "the next call searches again";
  // Still in the same call, where an answer for threshold 80 is already kept. Using that answer
  // would give TYPE 90 again; at 100 the misspelt word must find nothing, and the steps must rise
  // above those of one search.
  k.set(true, 1, 1, fuzzy_params{1, 100});
  EXPECT_EQ(analyse(k.s, k.d, "streeet").cats, (std::vector<entries>{{{"UNK", 10}}}));
  EXPECT_GT(spent(k.s), one) << "another threshold searches again";

  zx_session_info_* clone = nullptr;
  ASSERT_EQ(zx_clone(k.s, &clone), 0);
  // Back to the threshold that gave the yardstick. The settings were made through the first
  // session and are used here with the clone, whose own step count must show one whole search even
  // though the first session has already answered the same word.
  k.set(true, 1, 1, fuzzy_params{1, 80});
  EXPECT_EQ(analyse(clone, k.d, "streeet").cats, std::vector<entries>{type});
  EXPECT_EQ(spent(clone), one);
  zx_close(clone);
}

// Every range of each text is analysed twice, first as a slice and then in place, and the two
// outcomes are compared. Both ends of a range are inclusive here, so a list of six words has 21
// ranges, down to single words that normalize to nothing and leave no lists at all.
TEST(MorphAnalyze, ARangeInPlaceIsItsSliceAnalysed) {
  morph_kb kb;
  auto* mw = morph_workspace_of(kb.s);
  ASSERT_NE(mw, nullptr);
  // The texts put words that normalize to nothing at the start, in the middle and at the end,
  // where a mix-up between positions in the range and positions among the kept words would show.
  for (const char* text : {"JOHN . MAIN STREET 12. 42", ". . JOHN", "MAIN ST. 7 \xC4\xB0stanbul ."}) {
    word_list wl;
    ASSERT_EQ(chop_text(kb.s, -1, text, wl), 0);
    const int32_t n = word_list_count(wl);
    for (int32_t from = 0; from < n; ++from)
      for (int32_t to = from; to < n; ++to) {
        SCOPED_TRACE(std::string(text) + " " + std::to_string(from) + ".." + std::to_string(to));
        word_list slice;
        ASSERT_EQ(word_list_slice(kb.s, wl, from, to, slice), 0);
        word_categories* lists = nullptr;
        ASSERT_EQ(morph_analyze_word_list(kb.s, kb.d, slice, 0, &lists, nullptr), 0);
        std::vector<entries> want;
        // The expected entries are copied out now because the range analysis below is given the
        // same pointer and works in the same work area.
        for (int32_t k = 0; k < word_categories_word_count(*lists); ++k) want.push_back(entries_of(*lists, k));
        strings slots;
        // Slots are counted from the start of what was analysed, so word from of the full list
        // sits in slot 0 in both cases. They are copied because the next analysis writes over
        // them.
        for (int32_t k = from; k <= to; ++k) slots.push_back(mw->slots[k - from]);
        word_list_release(slice);
        ASSERT_EQ(morph_analyze_word_range(kb.s, kb.d, wl, from, to, &lists), 0);
        std::vector<entries> got;
        for (int32_t k = 0; k < word_categories_word_count(*lists); ++k) got.push_back(entries_of(*lists, k));
        EXPECT_EQ(got, want);
        for (int32_t k = from; k <= to; ++k) EXPECT_EQ(mw->slots[k - from], slots[static_cast<size_t>(k - from)]);
        // Analysing a list removes words from it; analysing a range must not, or the later ranges
        // of these loops would refer to other words.
        EXPECT_EQ(word_list_count(wl), n);
      }
    word_categories* lists = nullptr;
    // Since the end is inclusive, n is already one past the last word. The second call has both
    // indices inside the list, so it is refused for its order alone.
    EXPECT_EQ(morph_analyze_word_range(kb.s, kb.d, wl, 0, n, &lists), E_INDEX);
    EXPECT_EQ(morph_analyze_word_range(kb.s, kb.d, wl, 1, 0, &lists), E_INDEX);
    word_list_release(wl);
  }
}

TEST(MorphAnalyze, TextsAreKeptOnlyWhenAsked) {
  morph_kb k;
  // The flags are 0 instead of the helper's default MORPH_KEEP_TEXT. The categories are still
  // made; only the texts are null.
  analysed a = analyse(k.s, k.d, "MAIN 42", -1, 0);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.texts, (strings{"(none)", "(none)"}));
}

TEST(MorphAnalyze, SettingsNotSetAndAChopperNamingNothing) {
  morph_kb k;
  // Initialised but never set: the number category and the threshold already have their defaults,
  // yet an analysis with these settings is refused with -1200. The "." is still in the list
  // afterwards, so the refusal comes before any word is removed.
  morph_analyzer_defn unset;
  morph_analyzer_defn_init(k.s, unset);
  EXPECT_STREQ(unset.number_category.name, "NUM");
  EXPECT_EQ(unset.number_category.id, 0);
  EXPECT_EQ(unset.fuzzy.threshold, 80);
  analysed a = analyse(k.s, unset, "MAIN .");
  EXPECT_EQ(a.rc, -1200);
  EXPECT_EQ(k.s.last_error_code(), -1200);
  EXPECT_EQ(a.words, (strings{"MAIN", "."}));

  // Chopper 7 is only in the settings, while the text itself is chopped with -1. The chopping
  // therefore succeeds, and the failure comes from the analysis.
  k.set(true, 1, 1, {}, 7);
  a = analyse(k.s, k.d, "MAIN .");
  EXPECT_EQ(a.rc, -2001);
  EXPECT_EQ(k.s.last_error_code(), -2001);
  EXPECT_EQ(a.words, (strings{"MAIN", "."}));  // nothing analysed, nothing removed
  EXPECT_TRUE(a.cats.empty());

  // The second built-in chopper's table asks the number check too.
  k.set(true, 1, 1, {}, -3);
  a = analyse(k.s, k.d, "42");
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.cats, (std::vector<entries>{{{"NUM", 50}}}));

  // One normalization regexlib is announced but the array is null, so the call is refused and the
  // settings stay marked as not set.
  morph_analyzer_defn bad;
  EXPECT_EQ(morph_analyzer_defn_set(k.s, bad, 1, nullptr, nullptr, 0, nullptr, 1, 1, -1, 0, nullptr, fuzzy_params{}),
            -7000);
  EXPECT_EQ(bad.set, 0);
}


TEST(MorphAnalyze, WordsPastTheHundredTwentyEighthLeaveTheList) {
  morph_kb k;
  std::string text;
  // The word that normalizes to nothing is placed at index 5, among the first 128. It uses up one
  // of the 128 places although it is removed: 130 words, less two past the limit, less this one,
  // leave 127.
  for (int i = 0; i < 130; ++i) text += (i == 5 ? ". " : "w ");
  analysed a = analyse(k.s, k.d, text);
  ASSERT_EQ(a.rc, 0);
  // 130 words; one of the first 128 normalizes to nothing, two lie past them.
  EXPECT_EQ(a.words.size(), 127u);
  EXPECT_EQ(a.cats.size(), 127u);

  text.clear();
  for (int i = 0; i < 130; ++i) text += "w ";
  a = analyse(k.s, k.d, text);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.words.size(), 128u);
  EXPECT_EQ(a.cats.size(), 128u);
}

// The defaults are paid from the call's expression steps as they are given:
// a few on 128 unknown words spend next to nothing and give what they gave;
// 20,000 (of generated names) on the same words end at the bound, the words
// past it given none, with warning 4101 once.
TEST(MorphAnalyze, DefaultCategoriesOfEveryUnknownWordEndAtTheBound) {
  std::string text;
  for (int i = 0; i < 128; ++i) text += "w ";
  struct row {
    const char* what;
    // The knowledge base brings UNK itself, so 19,999 more make the 20,000. For 128 words that
    // would be 2,560,000 entries, which is far more than the call may spend.
    size_t defaults;  // beside UNK
    bool spent;
  } rows[] = {{"ten defaults", 9, false}, {"20,000 defaults", 19999, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    morph_kb k;
    // Defaults are expected in the order they were added, UNK first. Their likelihoods run from 0
    // to 99 and start again, so D100 has 0 like D0.
    entries expected = {{"UNK", 10}};
    for (size_t j = 0; j < r.defaults; ++j) {
      const std::string name = "D" + std::to_string(j);
      default_category* c = nullptr;
      ASSERT_EQ(default_category_init(*k.s.get(), &c, name.c_str(), static_cast<uint32_t>(j % 100)), 0);
      // Handing the category to the vector makes the destructor of morph_kb free it, also when a
      // later assertion ends the test.
      k.defaults.push_back(c);
      expected.emplace_back(name, static_cast<int>(j % 100));
    }
    k.set();
    // Started after the settings are made, so the budget checked below covers only the chopping
    // and the analysis.
    call_begin(*k.s.get());
    const analysed a = analyse(k.s, k.d, text);
    ASSERT_EQ(a.rc, 0) << k.s.last_error_text();
    ASSERT_EQ(a.cats.size(), 128u);
    const rx::step_budget& budget = k.s.get()->call.expressions;
    EXPECT_EQ(budget.spent, r.spent);
    int warnings = 0;
    // Matching the message as well as the code keeps a 4101 raised about something else out of the
    // count.
    for (const auto& [code, said] : zxtest::listed_errors(k.s))
      if (code == 4101 && said.find("default categories") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, r.spent ? 1 : 0);
    if (!r.spent) {
      for (const entries& e : a.cats) EXPECT_EQ(e, expected);
      EXPECT_LT(CALL_EXPRESSION_STEPS - budget.left, CALL_EXPRESSION_STEPS / 10);
      continue;
    }
    // The words before the bound have every default, those after none.
    size_t given = 0;
    while (given < a.cats.size() && a.cats[given] == expected) ++given;
    EXPECT_GT(given, 0u);
    EXPECT_LT(given, a.cats.size());
    for (size_t i = given; i < a.cats.size(); ++i) EXPECT_TRUE(a.cats[i].empty()) << i;
  }
}

// Heap copies that own their category records stay readable after the
// vocabularies, the settings and the work area's arena have moved on.
TEST(MorphAnalyze, DeepHeapCopiesOutliveTheirVocabularies) {
  // Held by pointer so that the test can destroy the whole knowledge base, session included, while
  // the deep copy is still in use.
  auto k = std::make_unique<morph_kb>();
  word_list wl;
  ASSERT_EQ(chop_text(k->s, -1, "JOHN MAIN 42 x", wl), 0);
  word_categories* lists = nullptr;
  ASSERT_EQ(morph_analyze_word_list(k->s, k->d, wl, MORPH_KEEP_TEXT, &lists, nullptr), 0);
  word_categories* deep = nullptr;
  word_categories* shallow = nullptr;
  // The null arena puts both copies on the heap, and the last argument chooses between owning the
  // category records (1) and referring to the existing ones (0).
  ASSERT_EQ(word_categories_copy(k->s, nullptr, *lists, &deep, 1), 0);
  ASSERT_EQ(word_categories_copy(k->s, nullptr, *lists, &shallow, 0), 0);
  word_list_release(wl);
  // The copies, shallow or deep, find entries by category id.
  EXPECT_EQ(word_category_entry_find(k->s, *shallow, 0, k->d.number_category.id), nullptr);
  // Word 2 is "42" and 0 is the id of the built-in NUM category, so this finds NUM 50. The same id
  // looked up for JOHN in the shallow copy gave null, because that word's list has no such entry.
  const cat_like* num = word_category_entry_find(k->s, *deep, 2, 0);
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(num->likelihood, 50);
  // Must come before the reset below, since its entries point at records that go away with the
  // knowledge base.
  word_categories_free(k->s, shallow);  // refers to records still alive

  k.reset();  // the vocabularies, regexlibs, default categories, settings and session go
  ASSERT_EQ(deep->count, 4);
  EXPECT_EQ(entries_of(*deep, 0), (entries{{"GIVEN", 90}, {"NAME", 50}}));
  EXPECT_EQ(entries_of(*deep, 1), (entries{{"NAME", 50}, {"STREET", 70}}));
  EXPECT_EQ(entries_of(*deep, 2), (entries{{"NUM", 50}}));
  EXPECT_EQ(entries_of(*deep, 3), (entries{{"UNK", 10}}));
  EXPECT_STREQ(word_categories_text_get(*deep, 1), "MAIN");
  // The session no longer exists by now, so the copy is freed without one.
  word_categories_free(nullptr, deep);
}

TEST(MorphAnalyze, AWarmWorkAreaAnalysesWithoutHeap) {
  morph_kb k;
  // The Turkish locale makes the words with an i take the locale's own upper-casing, so that path
  // is measured for heap use as well, along with fuzzy search for the misspelt words.
  choptest::current_locale(k.s, 123000);
  k.set(true, 1, 1, fuzzy_params{1, 80});
  morph_workspace* ws = morph_workspace_of(k.s);
  ASSERT_NE(ws, nullptr);
  // The piece is 40 characters with eight words, so the loop stops after 23 of them at 920
  // characters and 184 words. That is past the 128 that are analysed, which brings the removal of
  // surplus words into the measured runs too.
  std::string long_text;
  while (long_text.size() < 900) long_text += "john streeet 12. main 42 istanbul zzz . ";
  const std::string texts[] = {"JOHN Q. PUBLIC 12. MAIN STREEET", "istanbul 42", long_text};
  // Chopping lies inside the counted part as well, so it too has to manage without the heap. No
  // new call is begun between the runs.
  auto run_all = [&] {
    for (const std::string& t : texts) {
      word_list wl;
      ASSERT_EQ(chop_text(k.s, -1, t.c_str(), wl), 0);
      word_categories* lists = nullptr;
      ASSERT_EQ(morph_analyze_word_list(k.s, k.d, wl, MORPH_KEEP_TEXT, &lists, nullptr), 0);
      ASSERT_EQ(word_categories_word_count(*lists), word_list_count(wl));
      word_list_release(wl);
    }
  };
  run_all();  // warms the pools, the capture vector and the Turkish forms
  // The blocks are compared separately, so an arena that keeps growing is noticed even if its
  // blocks do not come through operator new.
  const size_t blocks = ws->work.blocks.size();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 10; ++i) run_all();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(ws->work.blocks.size(), blocks);
}

// ---- the result record ----

// One recorded analysis read through the exported accessors.  Settings: two
// normalization regexlibs (a trailing full stop goes; ST becomes STREET),
// the names vocabulary with stop flag 1 before the streets one, fuzzy
// lookup on, the ordinal categorization regexlib, the number check and the
// default UNK.
TEST(MorphInfo, OneRecordedAnalysisThroughTheAccessors) {
  morph_kb k;
  int32_t street = -1;
  ASSERT_EQ(regexlib_load_by_name(k.s, "morph_street.rgx", nullptr, &street, 0), 0) << k.s.last_error_text();
  // The order of this vector is the order of application: "St." becomes ST. by upper-casing, ST
  // once the first regexlib drops the full stop, and STREET through the second one. Only then does
  // the lookup find TYPE 90.
  k.norms.push_back(street);
  // With this flag the names vocabulary settles any word it knows, so main is recorded with NAME
  // 30 alone and the second vocabulary shows no results for it.
  k.vocabs[0].stop = 1;
  k.set(true, 1, 1, fuzzy_params{1, 80});
  zx_morph_analyzer_info* info = nullptr;
  ASSERT_EQ(morph_analyzer_info_create(&info), 0);
  word_list wl;
  ASSERT_EQ(chop_text(k.s, -1, "john St. . 42 12. zzz streeet main", wl), 0);
  word_categories* lists = nullptr;
  ASSERT_EQ(morph_analyze_word_list(k.s, k.d, wl, 0, &lists, info), 0) << k.s.last_error_text();
  EXPECT_EQ(word_list_count(wl), 7);  // "." is gone from the list, not from the record
  word_list_release(wl);
  zx_session_info_* s = k.s;

  // The record as a whole.
  struct whole {
    const char* what;
    // The accessors for the whole record share one signature, so they can be listed in a table and
    // called in one loop.
    int (*get)(zx_session_info_*, zx_morph_analyzer_info*, int*);
    int value;
  };
  const whole wholes[] = {
      {"words", zx_morph_analyzer_info_analyzed_word_list_count_get, 8},
      {"normalization regexlibs", zx_morph_analyzer_info_normalization_regexlib_count_get, 2},
      {"any normalization matched", zx_morph_analyzer_info_any_normalization_regexlib_matched_get, 1},
      {"fuzzy", zx_morph_analyzer_info_fuzzy_enabled_get, 1},
      {"vocabularies", zx_morph_analyzer_info_vocab_count_get, 2},
      {"any vocabulary found", zx_morph_analyzer_info_any_vocab_found_get, 1},
      {"categorization regexlibs", zx_morph_analyzer_info_categorization_regexlib_count_get, 1},
      {"any categorization matched", zx_morph_analyzer_info_any_categorization_regexlib_matched_get, 1},
  };
  for (const whole& w : wholes) {
    int v = -1;
    EXPECT_EQ(w.get(s, info, &v), 0) << w.what;
    EXPECT_EQ(v, w.value) << w.what;
  }

  // Per word: each text and category the record gives, "-" for -2001.
  char buf[ZX_MORPH_INFO_TEXT_SIZE];
  // Reads the shared buffer, so its result has to be taken before another accessor writes there.
  // An unexpected code is turned into text that can match no expected value, and so shows up in
  // the failure message.
  auto text = [&](int rc) { return rc == -2001 ? std::string("-") : rc == 0 ? std::string(buf) : "rc " + std::to_string(rc); };
  // Used with v = 0 to compare the answers of two accessors: 0 stays 0 and -2001 stays -2001,
  // while any other code becomes -9999. The abbreviation and the likelihood of one entry must
  // therefore be available, or refused, together.
  auto number = [&](int rc, int v) { return rc == -2001 ? -2001 : rc == 0 ? v : -9999; };
  // A word that did not match the regexlib answers with an empty text and likelihood 0, which
  // comes out as " 0". That differs from "-", which stands for an index that is refused.
  auto cat = [&](int rc, int like) { return rc == -2001 ? std::string("-") : std::string(buf) + " " + std::to_string(like); };
  struct word {
    int i;
    // The four stages of the text: as chopped, upper-cased, after the first normalization
    // regexlib, and after the second. A word that vanished, like ".", has empty texts from the
    // first regexlib on.
    std::string word, upper, norm, norm_r1;
    int matched_r1;
    strings vocab0, vocab1;  // abbreviation and likelihood of each result of each vocabulary
    // The vocabulary word that a fuzzy lookup settled on, overall and for the streets vocabulary.
    // Both are empty when the word was found exactly or not at all.
    std::string fuzzy, fuzzy_v1;
    std::string cat_r0, cat_by_name;
    int number_check;
    strings defaults;
    strings final_cats;
  };
  const word words[] = {
      {0, "john", "JOHN", "JOHN", "JOHN", 0, {"GIVEN 90", "NAME 50"}, {}, "", "", " 0", " 0", 0, {},
       {"GIVEN 90", "NAME 50"}},
      {1, "St.", "ST.", "ST", "STREET", 1, {}, {"TYPE 90"}, "", "", " 0", " 0", 0, {}, {"TYPE 90"}},
      {2, ".", ".", "", "", 0, {}, {}, "", "", " 0", " 0", 0, {}, {}},
      {3, "42", "42", "42", "42", 0, {}, {}, "", "", " 0", " 0", 1, {"NUM 50"}, {"NUM 50"}},
      {4, "12.", "12.", "12", "12", 0, {}, {}, "", "", "ORD 70", "ORD 70", 0, {}, {"ORD 70"}},
      {5, "zzz", "ZZZ", "ZZZ", "ZZZ", 0, {}, {}, "", "", " 0", " 0", 0, {"UNK 10"}, {"UNK 10"}},
      {6, "streeet", "STREEET", "STREEET", "STREEET", 0, {}, {"TYPE 90"}, "STREET", "STREET", " 0", " 0", 0, {},
       {"TYPE 90"}},
      {7, "main", "MAIN", "MAIN", "MAIN", 0, {"NAME 30"}, {}, "", "", " 0", " 0", 0, {}, {"NAME 30"}},
  };
  for (const word& w : words) {
    SCOPED_TRACE(w.word);
    const int i = w.i;
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_string_get(s, info, i, buf)), w.word);
    EXPECT_EQ(text(zx_morph_analyzer_info_uppercased_word_get(s, info, i, buf)), w.upper);
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_norm_get(s, info, i, buf)), w.norm);  // after the first
    int matched = -1;
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_norm_per_regexlib_get(s, info, i, 1, buf, &matched)),
              w.norm_r1);
    EXPECT_EQ(matched, w.matched_r1);
    const strings* per_vocab[] = {&w.vocab0, &w.vocab1};
    // The result index is bounded by the results of all vocabularies together, not by those of the
    // one asked about. For john this is 2: vocabulary 0 gives GIVEN 90 and NAME 50, vocabulary 1
    // gives nothing, and index 2 must be refused for both.
    const int all = static_cast<int>(w.vocab0.size() + w.vocab1.size());
    for (int v = 0; v < 2; ++v) {
      int n = -1;
      EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_cat_count_per_vocab_get(s, info, i, v, &n), 0);
      EXPECT_EQ(n, static_cast<int>(per_vocab[v]->size())) << v;
      strings got;
      for (int j = 0; j <= all; ++j) {
        int like = -1;
        const int rc = zx_morph_analyzer_info_analyzed_word_cat_abbr_per_vocab_get(s, info, i, v, j, buf);
        const std::string abbr = text(rc);
        EXPECT_EQ(rc, number(zx_morph_analyzer_info_analyzed_word_cat_like_per_vocab_get(s, info, i, v, j, &like),
                             0));
        // An index below the total may answer 0 with an empty abbreviation when it is no result of
        // this vocabulary; those answers are passed over.
        if (rc == 0 && !abbr.empty()) got.push_back(abbr + " " + std::to_string(like));
        if (j == all) {
          EXPECT_EQ(rc, -2001) << v;  // beyond all the word's results
        }
      }
      EXPECT_EQ(got, *per_vocab[v]) << v;
    }
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_fuzzy_get(s, info, i, buf)), w.fuzzy);
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get(s, info, i, 1, buf)), w.fuzzy_v1);
    EXPECT_EQ(text(zx_morph_analyzer_info_analyzed_word_fuzzy_per_vocab_get(s, info, i, 2, buf)), "-");
    int like = -1;
    int rc = zx_morph_analyzer_info_cat_regex_info_per_regexlib_get(s, info, i, 0, buf, &like);
    EXPECT_EQ(cat(rc, like), w.cat_r0);
    rc = zx_morph_analyzer_info_cat_regex_info_get(s, info, i, "morph_ord.rgx", buf, &like);
    EXPECT_EQ(cat(rc, like), w.cat_by_name);
    // The name is compared with regard to case. A name that matches no regexlib is not an error:
    // it answers like a regexlib that did not match, with an empty text and 0.
    rc = zx_morph_analyzer_info_cat_regex_info_get(s, info, i, "MORPH_ORD.RGX", buf, &like);
    EXPECT_EQ(cat(rc, like), " 0");
    int flag = -1;
    EXPECT_EQ(zx_morph_analyzer_info_num_check_flag_get(s, info, i, &flag), 0);
    EXPECT_EQ(flag, w.number_check);
    int n = -1;
    EXPECT_EQ(zx_morph_analyzer_info_default_cats_count_get(s, info, i, &n), 0);
    strings defaults;
    // Goes one step beyond the count on purpose, so that the refusal just past the end is checked
    // for each word, including words whose count is 0.
    for (int j = 0; j <= n; ++j) {
      rc = zx_morph_analyzer_info_default_cats_info_get(s, info, i, j, buf, &like);
      if (j == n) {
        EXPECT_EQ(rc, -2001);
      } else {
        defaults.push_back(cat(rc, like));
      }
    }
    EXPECT_EQ(defaults, w.defaults);
    EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_cat_count_get(s, info, i, &n), 0);
    strings finals;
    for (int j = 0; j <= n; ++j) {
      const int rc = zx_morph_analyzer_info_analyzed_word_cat_abbr_get(s, info, i, j, buf);
      const std::string abbr = text(rc);
      EXPECT_EQ(rc, number(zx_morph_analyzer_info_analyzed_word_cat_like_get(s, info, i, j, &like), 0));
      if (j == n) {
        EXPECT_EQ(rc, -2001);  // beyond the list, or any j of a removed word
      } else {
        finals.push_back(abbr + " " + std::to_string(like));
      }
    }
    EXPECT_EQ(finals, w.final_cats);
  }

  // Word indices past the words; the kept-word mappings.
  EXPECT_EQ(zx_morph_analyzer_info_uppercased_word_get(s, info, 8, buf), -2001);
  EXPECT_EQ(zx_morph_analyzer_info_uppercased_word_get(s, info, -1, buf), -2001);
  // The two mappings are inverses over the kept words. The removed "." was word 2, so it has no
  // kept index and every word after it moves down by one: word 7 is kept as 6, and kept word 2 is
  // word 3 of the record. With seven kept words, 7 is already out of range.
  EXPECT_EQ(morph_analyzer_info_kept_index_get(*info, 1), 1);
  EXPECT_EQ(morph_analyzer_info_kept_index_get(*info, 2), -1);
  EXPECT_EQ(morph_analyzer_info_kept_index_get(*info, 7), 6);
  EXPECT_EQ(morph_analyzer_info_word_position_get(*info, 2), 3);
  EXPECT_EQ(morph_analyzer_info_word_position_get(*info, 6), 7);
  EXPECT_EQ(morph_analyzer_info_word_position_get(*info, 7), -1);
  EXPECT_EQ(morph_analyzer_info_word_position_get(*info, -1), -1);

  // The checks: session, then the named arguments.
  int n = -1;
  // A missing session is reported by its own code before the other arguments are looked at. For
  // the rest the message names the parameter, and that name differs between accessors: 'info' in
  // one, 'ma_info' in another.
  EXPECT_EQ(zx_morph_analyzer_info_vocab_count_get(nullptr, info, &n), -101);
  EXPECT_EQ(zx_morph_analyzer_info_vocab_count_get(s, nullptr, &n), -7000);
  EXPECT_EQ(k.s.last_error_text(), "'info' is null.");
  EXPECT_EQ(zx_morph_analyzer_info_num_check_flag_get(s, nullptr, 0, &n), -7000);
  EXPECT_EQ(k.s.last_error_text(), "'ma_info' is null.");
  EXPECT_EQ(zx_morph_analyzer_info_cat_regex_info_get(s, info, 4, nullptr, buf, &n), -7000);
  EXPECT_EQ(k.s.last_error_text(), "'regex_name' is null.");
  // The buffer is filled beforehand to show that a call refused for the null likelihood pointer
  // has not touched it.
  std::strcpy(buf, "old");
  EXPECT_EQ(zx_morph_analyzer_info_cat_regex_info_per_regexlib_get(s, info, 4, 0, buf, nullptr), -7000);
  EXPECT_STREQ(buf, "old");  // cleared only once the arguments are there

  // 130 words: word 128 is past what was analysed though within the list.
  std::string text130;
  for (int j = 0; j < 130; ++j) text130 += "w ";
  ASSERT_EQ(chop_text(k.s, -1, text130.c_str(), wl), 0);
  // The same record is used again without being freed or cleared by the test, so the values below
  // also show that nothing of the eight earlier words remains in the way.
  ASSERT_EQ(morph_analyze_word_list(k.s, k.d, wl, 0, &lists, info), 0);
  word_list_release(wl);
  // This counts the words of the list as chopped, all 130, whereas details exist only for indices
  // 0 to 127. A caller looping up to this count must expect -2001 for the rest.
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_list_count_get(s, info, &n), 0);
  EXPECT_EQ(n, 130);
  EXPECT_EQ(zx_morph_analyzer_info_uppercased_word_get(s, info, 127, buf), 0);
  EXPECT_STREQ(buf, "W");
  EXPECT_EQ(zx_morph_analyzer_info_uppercased_word_get(s, info, 128, buf), -2001);
  EXPECT_EQ(zx_morph_analyzer_info_default_cats_count_get(s, info, 128, &n), -2001);
  EXPECT_EQ(zx_morph_analyzer_info_categorization_regexlib_count_get(s, info, &n), 0);
  EXPECT_EQ(n, 1);  // the second analysis starts from an empty record

  morph_analyzer_info_free(info);
  // Released by hand and taken out of the vector straight afterwards, because the destructor of
  // morph_kb would otherwise release the same regexlib a second time.
  regexlib_release(k.s, street);
  k.norms.pop_back();
}

// Without normalization regexlibs the normalized text is the uppercased one,
// every word is kept, and the categorization count stays 0 when no word
// reaches that step.
TEST(MorphInfo, WithoutNormalizationOrFallbacks) {
  morph_kb k;
  // Moving leaves the member vector empty, so the set() below passes a count of 0. The handles are
  // kept here and given back at the end, so that the destructor can release them.
  const std::vector<int32_t> norms = std::move(k.norms);
  k.set();
  zx_morph_analyzer_info* info = nullptr;
  ASSERT_EQ(morph_analyzer_info_create(&info), 0);
  word_list wl;
  ASSERT_EQ(chop_text(k.s, -1, "john main", wl), 0);
  word_categories* lists = nullptr;
  ASSERT_EQ(morph_analyze_word_list(k.s, k.d, wl, 0, &lists, info), 0);
  word_list_release(wl);
  char buf[ZX_MORPH_INFO_TEXT_SIZE];
  EXPECT_EQ(zx_morph_analyzer_info_analyzed_word_norm_get(k.s, info, 1, buf), 0);
  EXPECT_STREQ(buf, "MAIN");
  int n = -1;
  EXPECT_EQ(zx_morph_analyzer_info_categorization_regexlib_count_get(k.s, info, &n), 0);
  // Both words are found in a vocabulary, so the categorization step is never reached and the
  // record has no regexlib from it, although the settings contain one.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(morph_analyzer_info_kept_index_get(*info, 1), 1);
  EXPECT_EQ(morph_analyzer_info_word_position_get(*info, 1), 1);
  morph_analyzer_info_free(info);
  k.norms = norms;
}

// A record reused for warm analyses takes nothing from the heap, also when a
// categorization regexlib's name is too long to sit in a short string.
TEST(MorphInfo, AReusedRecordAnalysesWithoutHeapWhenWarm) {
  morph_kb k;
  // The old entry is freed before its place is filled again, and set() then makes the settings
  // from the new one.
  cat_regexlib_free(k.s, k.cats[0], false);
  // At 25 characters the name does not fit the in-place buffer of the common std::string
  // implementations, so storing it takes a heap block unless the record reuses the string it
  // already has.
  ASSERT_EQ(cat_regexlib_set(k.s, k.cats[0], "ORD", -1, 70, "morph_ordinal_numbers.rgx"), 0) << k.s.last_error_text();
  k.set();
  zx_morph_analyzer_info* info = nullptr;
  ASSERT_EQ(morph_analyzer_info_create(&info), 0);
  auto run = [&] {
    word_list wl;
    ASSERT_EQ(chop_text(k.s, -1, "12. john 42 zzz 7.", wl), 0);
    word_categories* lists = nullptr;
    ASSERT_EQ(morph_analyze_word_list(k.s, k.d, wl, 0, &lists, info), 0) << k.s.last_error_text();
    word_list_release(wl);
  };
  // The uncounted first run lets the record and the work area grow to the size that these five
  // words need. The counted runs repeat the same text, so they should find all that room already
  // there.
  run();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 5; ++i) run();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  ASSERT_EQ(info->per_word.size(), 5u);
  // Words 0 and 4 are "12." and "7.", the two ordinals. Checking the name after the reuse shows
  // that the saving is not made by leaving it out.
  for (size_t w : {size_t{0}, size_t{4}}) {
    ASSERT_EQ(info->per_word[w].cats.size(), 1u) << w;
    EXPECT_EQ(info->per_word[w].cats[0].regexlib, "morph_ordinal_numbers.rgx") << w;
  }
  morph_analyzer_info_free(info);
}

// ---- per-word category lists ----

TEST(WordCategories, ArenaAndHeapListsAndTheirBounds) {
  zxtest::Session s;
  category_record a, b;
  ASSERT_EQ(category_register(s, a, "alpha", ""), 0);
  ASSERT_EQ(category_register(s, b, "beta", ""), 0);
  arena work;
  ASSERT_EQ(arena_init(work, 1), 0);  // small blocks: lists grow across them
  arena_enable(&work, 1);
  // The same steps run once with lists in the arena and once on the heap, which the null pointer
  // selects, so both kinds must give identical results and bounds.
  for (arena* where : {&work, static_cast<arena*>(nullptr)}) {
    word_categories* l = nullptr;
    ASSERT_EQ(word_categories_create(s, where, &l), 0);
    for (int k = 0; k < MORPH_WORDS_MAX; ++k) {
      word_cat_list* one = nullptr;
      ASSERT_EQ(word_cat_list_create(where, &one), 0);
      // Entries alternate between the two categories with rising likelihoods: entry 0 is alpha 10,
      // entry 1 beta 11, up to entry 19 with 29. The expected values further down follow from
      // this.
      for (int j = 0; j < 20; ++j) ASSERT_EQ(word_cat_list_append(*one, 10 + j, j % 2 ? &b : &a), 0);
      // An accepted list belongs to the collection from here on and goes when that is freed, which
      // is why nothing frees it separately.
      ASSERT_EQ(word_categories_append(s, *l, k % 2 ? "text" : nullptr, one), 0);
    }
    // The collection is full at MORPH_WORDS_MAX, so this append is refused. A refused list stays
    // with the caller, who has to free it.
    word_cat_list* extra = nullptr;
    ASSERT_EQ(word_cat_list_create(where, &extra), 0);
    EXPECT_EQ(word_categories_append(s, *l, nullptr, extra), -2001);
    word_cat_list_free(s, extra);
    int32_t n = -1;
    const cat_like* e = nullptr;
    EXPECT_EQ(word_categories_count_get(*l, 127, &n), 0);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(word_categories_count_get(*l, 128, &n), -2001);
    EXPECT_EQ(word_categories_count_get(*l, -1, &n), -2001);
    EXPECT_EQ(word_categories_entry_get(*l, 3, 19, &e), 0);
    EXPECT_EQ(e->likelihood, 29);
    EXPECT_EQ(word_categories_entry_get(*l, 3, 20, &e), -2001);
    EXPECT_EQ(word_categories_entry_get(*l, 128, 0, &e), -2001);
    // Beta occurs ten times in this list, and the search returns the first occurrence, entry 1
    // with 11. An unknown id and a word index past the end both give null, with no error code to
    // tell them apart.
    EXPECT_EQ(word_category_entry_find(s, *l, 5, b.id)->likelihood, 11);
    EXPECT_EQ(word_category_entry_find(s, *l, 5, 999), nullptr);
    EXPECT_EQ(word_category_entry_find(s, *l, 200, a.id), nullptr);
    EXPECT_STREQ(word_categories_text_get(*l, 1), "text");
    EXPECT_EQ(word_categories_text_get(*l, 0), nullptr);
    word_categories_clear(s, *l);
    EXPECT_EQ(word_categories_word_count(*l), 0);
    word_categories_free(s, l);
  }
  // Only after the loop, since the lists of the first pass live in this arena until they are freed
  // there.
  arena_free(&work);
}

// ---- word lists ----

struct toks {
  // The texts and offsets of one run of tokens side by side, so that words, separators and
  // suppressed marks can each be checked with a single comparison.
  strings texts;
  std::vector<int32_t> offsets;
  bool operator==(const toks& o) const { return texts == o.texts && offsets == o.offsets; }
};

toks toks_of(const ptr_vector& v) {
  toks t;
  for (int32_t i = 0; i < v.count; ++i) {
    // The vector stores untyped pointers, so the cast is right only for the token vectors of a
    // word list: words, separators and suppressed.
    const auto* w = static_cast<const word_token*>(v.items[i]);
    t.texts.push_back(w->text);
    t.offsets.push_back(w->offset);
  }
  return t;
}

std::string whole(const word_list& l) {
  char b[CHOP_MARKS];
  EXPECT_EQ(word_list_text_get(b, sizeof b, l), 0);
  return b;
}

std::string range(const word_list& l, int32_t from, int32_t to) {
  char b[CHOP_MARKS];
  EXPECT_EQ(word_list_text_range_get(b, sizeof b, l, from, to), 0);
  return b;
}

// "words.chp" trims blanks into separators and suppresses hyphens.
TEST(WordList, RangesRemovalSlicesAndCopies) {
  zxtest::Session s{TARVEX_TEST_KB};
  int c = -1;
  ASSERT_EQ(zx_chopper_load(s, "words.chp", &c), 0) << s.last_error_text();
  word_list wl;
  //                          0123456789012345
  ASSERT_EQ(chop_text(s, c, " ab-cd  12 x-y ", wl), 0);
  // Offsets count in the text as it was given, so the hyphens hold their places 3 and 12 although
  // they are left out of the text that is put together from the runs.
  ASSERT_EQ(toks_of(wl.words), (toks{{"ab", "cd", "12", "x", "y"}, {1, 4, 8, 11, 13}}));
  ASSERT_EQ(toks_of(wl.separators), (toks{{" ", "  ", " ", " "}, {0, 6, 10, 14}}));
  ASSERT_EQ(toks_of(wl.suppressed), (toks{{"-", "-"}, {3, 12}}));

  struct range_row {
    int32_t from, to;
    const char* text;
  } ranges[] = {{0, 5, "abcd  12 xy"}, {1, 3, "cd  12"}, {2, 2, ""}, {4, 5, "y"}};
  // The end is exclusive here: 1 to 3 covers words 1 and 2 with the separator between them, and 2
  // to 2 is empty but allowed. The end may equal the word count, so 5 is accepted and 6 is not.
  for (const range_row& r : ranges) EXPECT_EQ(range(wl, r.from, r.to), r.text) << r.from << ".." << r.to;
  EXPECT_EQ(whole(wl), " abcd  12 xy ");
  char b[CHOP_MARKS];
  EXPECT_EQ(word_list_text_range_get(b, sizeof b, wl, 3, 6), -2001);
  EXPECT_EQ(word_list_text_range_get(b, sizeof b, wl, 3, 2), -2001);
  EXPECT_EQ(word_list_word_get(s, wl, 2, b), 0);
  EXPECT_STREQ(b, "12");
  EXPECT_EQ(word_list_word_get(s, wl, 5, b), -2001);
  EXPECT_EQ(s.last_error_code(), -2001);

  // A slice: words 1..3 with what lies in their span, from offset 0.
  word_list sl;
  // Unlike the text ranges above, a slice includes its last word. The span runs from offset 4 to
  // 11 and everything in it moves back by 4, so "12" goes from 8 to 4 and x from 11 to 7. The
  // hyphens at 3 and 12 lie just outside and are dropped.
  ASSERT_EQ(word_list_slice(s, wl, 1, 3, sl), 0);
  EXPECT_EQ(toks_of(sl.words), (toks{{"cd", "12", "x"}, {0, 4, 7}}));
  EXPECT_EQ(toks_of(sl.separators), (toks{{"  ", " "}, {2, 6}}));
  EXPECT_TRUE(toks_of(sl.suppressed).texts.empty());
  EXPECT_STREQ(sl.text, "cd  12 x");
  EXPECT_EQ(whole(sl), "cd  12 x");
  word_list_release(sl);
  // Reversed, one past the last word, and negative. With five words an end of 5 is refused here,
  // though a text range accepts it.
  for (auto [from, to] : {std::pair{2, 1}, std::pair{0, 5}, std::pair{-1, 0}}) {
    EXPECT_EQ(word_list_slice(s, wl, from, to, sl), -2001);
    word_list_release(sl);  // safe after a refusal
  }

  // A copy stands on its own.
  word_list copy;
  // Made before the removals, so that the checks at the end show whether the copy shares tokens or
  // text with the original.
  ASSERT_EQ(word_list_copy(s, wl, copy), 0);

  // Removing "cd" moves the later runs back by its length; the text stays.
  ASSERT_EQ(word_list_word_remove(s, wl, 1), 0);
  // Two characters go, so runs after "cd" lose 2 from their offsets: "12" moves from 8 to 6 and
  // the second hyphen from 12 to 10. The first hyphen, ahead of the removed word, stays at 3.
  EXPECT_EQ(toks_of(wl.words), (toks{{"ab", "12", "x", "y"}, {1, 6, 9, 11}}));
  EXPECT_EQ(toks_of(wl.separators), (toks{{" ", "  ", " ", " "}, {0, 4, 8, 12}}));
  EXPECT_EQ(toks_of(wl.suppressed), (toks{{"-", "-"}, {3, 10}}));
  EXPECT_STREQ(wl.text, " abcd  12 xy ");
  // Put together from the remaining runs, unlike the stored text field, which still contains "cd"
  // after the removal. Code that needs the current wording has to ask for it this way.
  EXPECT_EQ(whole(wl), " ab  12 xy ");
  EXPECT_EQ(range(wl, 0, 2), "ab  12");
  EXPECT_EQ(word_list_word_remove(s, wl, 4), -2001);
  // With the first word gone, the whole text keeps only the separator at
  // offset 0 before the first word left.
  ASSERT_EQ(word_list_word_remove(s, wl, 0), 0);
  EXPECT_EQ(toks_of(wl.separators), (toks{{" ", "  ", " ", " "}, {0, 2, 6, 10}}));
  // Both the separator at 0 and the one now at 2 come before "12", the first word left. Only the
  // one at offset 0 is used, so the text begins with one blank instead of three.
  EXPECT_EQ(whole(wl), " 12 xy ");
  word_list_release(wl);

  EXPECT_EQ(toks_of(copy.words), (toks{{"ab", "cd", "12", "x", "y"}, {1, 4, 8, 11, 13}}));
  EXPECT_EQ(toks_of(copy.suppressed), (toks{{"-", "-"}, {3, 12}}));
  EXPECT_STREQ(copy.text, " abcd  12 xy ");
  EXPECT_EQ(whole(copy), " abcd  12 xy ");
  word_list_release(copy);
  // The chopper is unloaded last, after every list chopped with it has been released.
  EXPECT_EQ(zx_chopper_unload(s, c), 0);
}

}  // namespace
