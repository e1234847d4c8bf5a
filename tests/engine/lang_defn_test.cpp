// Language-guess definitions: reading "Rerovadove" from a locale file, the
// training of the profile, what outside an edit session keeps, editing and
// the trained flag, writing and reading back, copies and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_locale.h"
#include "engine/library/scheme/sch.h"
#include "engine/locale/zem.h"
#include "engine/run/lang/lang_defn.h"
#include "engine/run/lang/ngram.h"
#include "support/kb_fixture.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

namespace fs = std::filesystem;
using zxtest::Session;
using zxtest::TempDir;

constexpr int L1 = 800000;
constexpr int FLAGS = ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS;
// The logs are compared with a tolerance because the expected values are worked out separately in
// floating point and may differ in the last bits.
constexpr double TOLERANCE = 1e-12;

// A knowledge base in a temporary folder: the language-guess locale and the
// libraries it names, enciphered as the loader reads them.
class LangKb {
 public:
  // The fixtures are plain XML, so a session of its own enciphers each one into the folder layout
  // the loader expects. Tests declare the LangKb before their sessions, so that it is destroyed
  // after them.
  LangKb() {
    Session writer;
    install(writer, "lang/l1.loc.xml", "locale/l1.loc");
    for (const char* name : {"lang_english", "lang_weights", "lang_win7"})
      install(writer, std::string("scheme/") + name + ".sch.xml", std::string("scheme/") + name + ".sch");
    install(writer, "regexlib/names.rgx.xml", "regexlib/names.rgx");
  }
  const char* root() const { return dir_.path().c_str(); }

 private:
  void install(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zxtest::encipher_fixture(writer, std::string(TARVEX_TEST_KB) + "/" + from, dir_.file(to));
  }
  TempDir dir_;
};

// A missing name is reported without ending the test, and the caller goes on with the index the
// lookup left, so later failures may just follow from this one.
int index_of(zx_session_info_* s, const char* name) {
  int index = -1;
  EXPECT_EQ(zx_lang_defn_index_get_by_name(s, name, &index), 0) << name;
  return index;
}

// Returns a reference into the session's own record, so a test can hold it and watch fields such
// as trained change across API calls. The index must exist: a failed lookup is reported but does
// not stop the dereference below.
zx::lang_defn_part& part_of(zx_session_info_* s, int index) {
  zx::defn_record* r = nullptr;
  EXPECT_EQ(zx::defn_record_get(s, 10, index, &r), 0);
  return *zx::lang_part(*r);
}

// The error list entries of that code whose text holds every fragment.
bool error_listed(zx_session_info_* s, int code, std::initializer_list<const char*> fragments) {
  for (const auto& [c, t] : zxtest::listed_errors(s)) {
    bool all = c == code;
    for (const char* f : fragments) all = all && t.find(f) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Counts slots with a user, not slots in the table: a released scheme can leave its slot behind,
// so the table's size would say nothing about leaks.
int schemes_in_use(zx_session_info_* s) {
  int n = 0;
  for (int32_t i = 0; i < s->zem->schemes.size(); ++i) n += s->zem->schemes.at(i)->in_use() ? 1 : 0;
  return n;
}

// Use counts show whether each definition that holds a library took its own share and gave it
// back.
int scheme_uses(zx_session_info_* s, int32_t index) { return s->zem->schemes.at(index)->uses; }
int regexlib_uses(zx_session_info_* s, int32_t index) { return s->zem->regexlibs.at(index)->uses; }

// The lookup gets no length, so the n-gram must be as long as the profile's window: three code
// points for "Weights", seven for "Seven".
double log_of(const zx_ngram_profile& p, const std::u32string& ngram) {
  std::vector<int32_t> cps(ngram.begin(), ngram.end());
  zx::ngram_value v;
  EXPECT_EQ(zx::ngram_profile_lookup(p, cps.data(), &v), 0);
  EXPECT_TRUE(v.found);
  return v.log;
}

// Collects a profile into a map keyed by the n-gram's text, so two profiles can be compared
// whatever order their iterators run in. Any nonzero answer ends the walk.
std::map<std::string, double> logs(zx_session_info_* s, zx_ngram_profile* p) {
  std::map<std::string, double> out;
  zx_ngram_iterator it;
  EXPECT_EQ(zx_ngram_iterator_init(s, p, &it), 0);
  char text[ZX_NGRAM_TEXT_SIZE];
  double value = 0;
  while (zx_ngram_iterator_next(s, &it, text, &value) == 0) out[text] = value;
  return out;
}

// An edit session holding the locale under a lock.
struct EditSession {
  Session s;
  zx_lock* lock = nullptr;
  explicit EditSession(const LangKb& kb) : s(kb.root(), true) {
    EXPECT_EQ(zx_lock_init(s, &lock), 0);
    // 500 means loaded with problems: four of the eight definitions in the fixture are invalid.
    // Once those are removed, the same load answers 0.
    EXPECT_EQ(zx_zem_locale_load_edit(s, L1, FLAGS, lock), 500);
  }
  ~EditSession() { zx_lock_free(s, lock); }
};

}  // namespace

TEST(LangDefnRead, SettingsAndProblemsOfEachDefinition) {
  LangKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 500);
  int count = 0;
  ASSERT_EQ(zx_lang_defn_count_get(s, &count), 0);
  // Invalid definitions are counted and can be found by name like the others.
  EXPECT_EQ(count, 8);
  struct Row {
    const char* name;
    int valid, window, bias, options;
  };
  // The options are bits: 1 is Case Sensitive, 2 Use Bookends and 4 Squash Whitespace, so 6 is the
  // last two. A setting that could not be read keeps its default, which is why "Lower Bias" shows
  // bias 3 and "No Window" shows window 3. "Seven" shows that a window read from a file may lie
  // beyond what the setter accepts.
  const Row rows[] = {
      {"English", 1, 3, 1, 6},      {"Seven", 1, 7, 6, 0},           {"Weights", 1, 3, 3, 0},
      {"Untaught", 1, 2, 3, 1},     {"Lower Bias", 0, 3, 3, 0},      {"Lower Likelihood", 0, 3, 4, 0},
      {"No Window", 0, 3, 3, 0},    {"Missing Scheme", 0, 3, 3, 0},
  };
  for (const Row& row : rows) {
    const int i = index_of(s, row.name);
    int valid = -1, window = -1, bias = -1, options = -1;
    // Bit 0 is set exactly for the invalid rows. The start value 9 has that bit set, so a getter
    // that wrote nothing would fail on the valid ones.
    unsigned info = 9;
    EXPECT_EQ(zx_lang_defn_valid_get(s, i, &valid), 0);
    EXPECT_EQ(zx_lang_defn_valid_flag_info_get(s, i, &info), 0);
    EXPECT_EQ(zx_lang_defn_window_size_get(s, i, &window), 0);
    EXPECT_EQ(zx_lang_defn_scoring_bias_get(s, i, &bias), 0);
    EXPECT_EQ(zx_lang_defn_options_get(s, i, &options), 0);
    EXPECT_EQ(valid, row.valid) << row.name;
    EXPECT_EQ(info & 1u, row.valid ? 0u : 1u) << row.name;
    EXPECT_EQ(window, row.window) << row.name;
    EXPECT_EQ(bias, row.bias) << row.name;
    EXPECT_EQ(options, row.options) << row.name;
  }
  // Names match byte for byte; each problem names its key and definition.
  EXPECT_TRUE(error_listed(s, -320, {"\"Scoring Bias\"", "Rerovadove", "Language Guess", "'Lower Bias'"}));
  // The value is matched by case: 'medium' is refused although "Medium" is a known likelihood.
  EXPECT_TRUE(error_listed(s, -320, {"\"Likelihood\"", "'Lower Likelihood'", "'medium'"}));
  EXPECT_TRUE(error_listed(s, -320, {"\"Window Size\"", "'No Window'"}));
  EXPECT_TRUE(error_listed(s, -320, {"\"Use Bookends\"", "'Missing Scheme'"}));
  // A scheme that cannot be found has its own code, -801, while a bad or absent setting gives
  // -320.
  EXPECT_TRUE(error_listed(s, -801, {"'nosuch'", "'Missing Scheme'"}));
  zx_zem_locale_unload(s, L1);
}

TEST(LangDefnRead, TrainingTakesKeysOfTheWindowWeightedByTheirStandards) {
  LangKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 500);
  // Standards 0, empty and "x" weigh 1, 12 weighs 12; "abc" was upper-cased
  // by the case-insensitive load; "XY" is too short for the window.
  const zx::lang_defn_part& weights = part_of(s, index_of(s, "Weights"));
  EXPECT_EQ(weights.trained, 1u);
  // The total counts keys, not weights: three keys of weight 1 and one of weight 12 make 4, not
  // 15.
  EXPECT_EQ(weights.profile->total, 4u);
  EXPECT_EQ(zx::ngram_profile_unique(*weights.profile), 4u);
  // The expected value is (weight + 1) / (n-grams with the same first two code points + 256). "AB"
  // starts three of them, so each gets (1 + 1) / (3 + 256) = 2/259.
  for (const char32_t* ngram : {U"ABC", U"ABD", U"ABE"})
    EXPECT_NEAR(log_of(*weights.profile, ngram), std::log(2.0 / 259.0), TOLERANCE);
  // "XY" starts one n-gram, of weight 12: (12 + 1) / (1 + 256) = 13/257. The weight goes into the
  // upper number alone.
  EXPECT_NEAR(log_of(*weights.profile, U"XYZ"), std::log(13.0 / 257.0), TOLERANCE);
  // A window of 7 read as it is: only the key of exactly 7 code points counts.
  const zx::lang_defn_part& seven = part_of(s, index_of(s, "Seven"));
  EXPECT_EQ(zx::ngram_profile_unique(*seven.profile), 1u);
  // By the same rule 4/257 is a weight of 3 on the one n-gram with this beginning.
  EXPECT_NEAR(log_of(*seven.profile, U"ABCDEFG"), std::log(4.0 / 257.0), TOLERANCE);
  // No training schemes: trained, with an empty profile.
  const zx::lang_defn_part& untaught = part_of(s, index_of(s, "Untaught"));
  EXPECT_EQ(untaught.trained, 1u);
  EXPECT_EQ(untaught.profile->total, 0u);
  // With no n-gram to score, best stays at a floor far below any log a real n-gram could give.
  EXPECT_EQ(untaught.profile->best, -9999999.0);
}

// The generator of the training scheme cuts text with its own code: the
// profile trained from its scheme must be the profile the engine cuts from
// the same text.
TEST(LangDefnRead, TheTrainedProfileIsTheProfileOfTheSchemesText) {
  LangKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 500);
  zx_ngram_profile* trained = part_of(s, index_of(s, "English")).profile;

  // Create is given no window, so the comparison holds because a new profile cuts three code
  // points, as "English" does.
  zx_ngram_profile* cut = nullptr;
  ASSERT_EQ(zx_ngram_profile_create(s, &cut), 0);
  std::ifstream text(std::string(TARVEX_TEST_KB) + "/lang/english.txt");
  std::string line;
  int lines = 0;
  while (std::getline(text, line)) {
    ASSERT_EQ(zx_ngram_profile_update(s, cut, line.c_str(), 1), 0) << line;
    ++lines;
  }
  // A text file that did not open would give no lines and an empty profile; this catches it before
  // the comparison.
  ASSERT_GT(lines, 5);
  // Updates only gather counts; the logs that are compared below need this step. The loader has
  // already done it for the trained profile.
  ASSERT_EQ(zx::ngram_profile_finalise(*cut), 0);

  const std::map<std::string, double> expected = logs(s, cut), got = logs(s, trained);
  EXPECT_GT(expected.size(), 100u);
  // Equal sizes, together with every expected n-gram being found below, mean that the two sets of
  // n-grams are the same.
  EXPECT_EQ(got.size(), expected.size());
  for (const auto& kv : expected) {
    auto it = got.find(kv.first);
    ASSERT_NE(it, got.end()) << kv.first;
    EXPECT_NEAR(it->second, kv.second, TOLERANCE) << kv.first;
  }
  EXPECT_NEAR(trained->best, cut->best, TOLERANCE);
  // The markers came through the file: the n-gram that starts a text.
  EXPECT_EQ(got.count("\x02" "TH"), 1u);
  zx_ngram_profile_free(s, cut);
}

TEST(LangDefnRead, OutsideAnEditSessionOnlyTheTrainedProfileStays) {
  LangKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 500);
  const int english = index_of(s, "English");
  int count = -1;
  EXPECT_EQ(zx_lang_defn_training_scheme_count_get(s, english, &count), 0);
  // The schemes are needed just for training, so they are released once the profile is made, and
  // the definition then lists none.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(schemes_in_use(s), 0);  // every use went back
  EXPECT_GT(zx::ngram_profile_unique(*part_of(s, english).profile), 100u);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_count_get(s, english, &count), 0);
  // The regexlibs stay, unlike the training schemes: they are not folded into the profile.
  EXPECT_EQ(count, 1);
  char name[ZX_LANG_LIBRARY_NAME_SIZE];
  int likelihood = -1;
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, english, 0, &likelihood, name), 0);
  EXPECT_STREQ(name, "names.rgx");
  EXPECT_EQ(likelihood, 1);
  // Editing needs an edit session.
  EXPECT_EQ(zx_lang_defn_train(s, english), -902);
  EXPECT_EQ(zx_lang_defn_window_size_set(s, english, 3), -902);
  EXPECT_EQ(zx_lang_defn_training_scheme_add(s, english, "lang_weights"), -902);
  EXPECT_EQ(zx_zem_locale_unload(s, L1), 0);
}

TEST(LangDefnEdit, TheTrainedFlagFollowsWhatTheProfileIsMadeOf) {
  LangKb kb;
  EditSession e(kb);
  zx_session_info_* s = e.s;
  int count = -1;
  // The plain count is refused with -901 in an edit session, so the edit tests find their
  // definitions by name.
  EXPECT_EQ(zx_lang_defn_count_get(s, &count), -901);
  const int english = index_of(s, "English");
  zx::lang_defn_part& p = part_of(s, english);
  ASSERT_EQ(p.training_schemes.size(), 1u);
  EXPECT_EQ(p.trained, 1u);
  char name[ZX_LANG_LIBRARY_NAME_SIZE];
  EXPECT_EQ(zx_lang_defn_training_scheme_info_get(s, english, 0, name), 0);
  EXPECT_STREQ(name, "lang_english");

  // The bias is no part of what the profile is made from, so changing it leaves the training
  // valid.
  EXPECT_EQ(zx_lang_defn_scoring_bias_set(s, english, 5), 0);
  EXPECT_EQ(p.trained, 1u);
  // The window already is 3, yet setting it again clears the flag. This differs from the options,
  // where an unchanged value is left alone.
  EXPECT_EQ(zx_lang_defn_window_size_set(s, english, 3), 0);
  EXPECT_EQ(p.trained, 0u);
  EXPECT_EQ(zx_lang_defn_train(s, english), 0);
  EXPECT_EQ(p.trained, 1u);

  // Use Bookends alone: nothing reloaded.
  const int32_t before = p.training_schemes[0];
  // The scheme's slot and use count are noted so that the next step can show that no reload took
  // place, not even one that ended in the same slot.
  const int uses = scheme_uses(s, before);
  EXPECT_EQ(zx_lang_defn_options_set(s, english, 6 & ~2), 0);
  EXPECT_EQ(p.training_schemes[0], before);
  EXPECT_EQ(scheme_uses(s, before), uses);
  // Bit 2 of these flags goes with a case-insensitive load: 0x202 here, 0x200 after Case Sensitive
  // is set below.
  EXPECT_EQ(s->zem->schemes.at(before)->lib->flags, 0x202u);
  EXPECT_EQ(p.trained, 0u);
  // The same options again change nothing at all.
  ASSERT_EQ(zx_lang_defn_train(s, english), 0);
  // 6 & ~2 is 4, the value just stored, so this call has nothing to change and the new training
  // survives.
  EXPECT_EQ(zx_lang_defn_options_set(s, english, 4), 0);
  EXPECT_EQ(p.trained, 1u);
  // Case Sensitive, with other bits: every training scheme reloads case-sensitive.
  EXPECT_EQ(zx_lang_defn_options_set(s, english, 1 | 2), 0);
  EXPECT_EQ(p.trained, 0u);
  ASSERT_EQ(p.training_schemes.size(), 1u);
  EXPECT_EQ(s->zem->schemes.at(p.training_schemes[0])->lib->flags, 0x200u);
  EXPECT_FALSE(s->zem->schemes.at(before)->in_use());  // the case-insensitive one went
  // The reload swaps the scheme behind the entry but keeps its name and its place in the list.
  EXPECT_EQ(zx_lang_defn_training_scheme_info_get(s, english, 0, name), 0);
  EXPECT_STREQ(name, "lang_english");
  // Training schemes changed: untrained again.
  ASSERT_EQ(zx_lang_defn_train(s, english), 0);
  const int32_t now = p.training_schemes[0];
  EXPECT_EQ(zx_lang_defn_training_schemes_delete_all(s, english), 0);
  EXPECT_EQ(p.trained, 0u);
  EXPECT_FALSE(s->zem->schemes.at(now)->in_use());
  // Training with no schemes succeeds and replaces the old profile with an empty one, rather than
  // keeping the earlier n-grams.
  ASSERT_EQ(zx_lang_defn_train(s, english), 0);
  EXPECT_EQ(p.profile->total, 0u);
  EXPECT_EQ(zx_zem_locale_unload_edit(s, L1, e.lock), 0);
}

TEST(LangDefnEdit, TrainingSchemesAndKnownPatternRegexlibs) {
  LangKb kb;
  EditSession e(kb);
  zx_session_info_* s = e.s;
  int fresh = -1;
  ASSERT_EQ(zx_lang_defn_add(s, "Fresh", &fresh), 0);
  zx::lang_defn_part& p = part_of(s, fresh);
  int window = 0, bias = 0, options = -1, count = -1;
  EXPECT_EQ(zx_lang_defn_window_size_get(s, fresh, &window), 0);
  EXPECT_EQ(zx_lang_defn_scoring_bias_get(s, fresh, &bias), 0);
  EXPECT_EQ(zx_lang_defn_options_get(s, fresh, &options), 0);
  // Three settings are checked as one number: window 3, bias 3 and options 0 give 300 + 30 + 0 =
  // 330, the defaults of a new definition.
  EXPECT_EQ(window * 100 + bias * 10 + options, 330);
  EXPECT_EQ(p.trained, 0u);

  char name[ZX_LANG_LIBRARY_NAME_SIZE];
  EXPECT_EQ(zx_lang_defn_training_scheme_add(s, fresh, "lang_weights"), 0);
  EXPECT_EQ(zx_lang_defn_training_scheme_add(s, fresh, ""), -7000);
  EXPECT_LT(zx_lang_defn_training_scheme_add(s, fresh, "nosuch"), 0);
  EXPECT_EQ(zx_lang_defn_training_scheme_add(s, fresh, "../scheme/lang_weights"), -7000);  // bare names only
  EXPECT_EQ(zx_lang_defn_training_scheme_count_get(s, fresh, &count), 0);
  // Of the four adds just the first counts; the refused ones leave no empty entry behind.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(zx_lang_defn_training_scheme_info_set(s, fresh, 0, "lang_win7"), 0);
  EXPECT_LT(zx_lang_defn_training_scheme_info_set(s, fresh, 0, "nosuch"), 0);
  EXPECT_EQ(zx_lang_defn_training_scheme_info_get(s, fresh, 0, name), 0);
  EXPECT_STREQ(name, "lang_win7");  // a failed load keeps the old scheme
  EXPECT_EQ(zx_lang_defn_training_scheme_info_get(s, fresh, 1, name), -2001);
  // A refused get empties the name, so the caller cannot mistake the previous entry's name for an
  // answer.
  EXPECT_STREQ(name, "");
  EXPECT_EQ(zx_lang_defn_training_scheme_info_set(s, fresh, 1, "lang_win7"), -2001);
  EXPECT_EQ(zx_lang_defn_train(s, fresh), 0);
  EXPECT_EQ(p.profile->total, 1u);  // ABC of lang_win7 at window 3

  // 1 and 5 are refused before anything is stored: the window stays 3, and the trained flag
  // checked at the end of this test is not cleared either.
  EXPECT_EQ(zx_lang_defn_window_size_set(s, fresh, 1), -7000);
  EXPECT_EQ(zx_lang_defn_window_size_set(s, fresh, 5), -7000);
  EXPECT_EQ(zx_lang_defn_window_size_get(s, fresh, &window), 0);
  EXPECT_EQ(window, 3);

  int likelihood = -1;
  const int32_t rgx = part_of(s, index_of(s, "English")).known[0].regexlib;
  // The starting use count includes the hold of "English", so the checks below compare against it
  // instead of against zero.
  const int held = regexlib_uses(s, rgx);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_add(s, fresh, 0, "names.rgx"), 0);
  // A likelihood of 9 is out of range but accepted; the write test shows such an entry saved as
  // "Medium". Both adds share the library already loaded for "English", each with a use of its
  // own.
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_add(s, fresh, 9, "names.rgx"), 0);
  EXPECT_EQ(p.known[0].regexlib, rgx);
  EXPECT_EQ(regexlib_uses(s, rgx), held + 2);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_set(s, fresh, 1, 4, "names.rgx"), 0);
  // The new library is loaded before the entry is touched, so this failure leaves both the old
  // name and likelihood 4, not 5.
  EXPECT_LT(zx_lang_defn_known_ptrn_rgx_info_set(s, fresh, 1, 5, "nosuch.rgx"), 0);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, fresh, 1, &likelihood, name), 0);
  EXPECT_EQ(likelihood, 4);
  EXPECT_STREQ(name, "names.rgx");
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, fresh, 2, &likelihood, name), -2001);
  // A refused get still fills its outputs: 2, which is Medium, and an empty name.
  EXPECT_EQ(likelihood, 2);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_delete(s, fresh, 2), -2001);
  // The entries behind a deleted one move down, so the one with likelihood 4 is now at index 0.
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_delete(s, fresh, 0), 0);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, fresh, 0, &likelihood, name), 0);
  EXPECT_EQ(likelihood, 4);
  // Deleting the only entry frees the array; a later add starts a new one.
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_delete(s, fresh, 0), 0);
  EXPECT_EQ(p.known.capacity(), 0u);
  EXPECT_EQ(regexlib_uses(s, rgx), held);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_add(s, fresh, 3, "names.rgx"), 0);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_count_get(s, fresh, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_delete_all(s, fresh), 0);
  EXPECT_EQ(regexlib_uses(s, rgx), held);
  // The scoring bias and the regexlibs do not touch the trained profile.
  EXPECT_EQ(p.trained, 1u);
  EXPECT_EQ(zx_zem_locale_unload_edit(s, L1, e.lock), 0);
}

TEST(LangDefnEdit, ACopyHoldsTheSameLibrariesAndIsUntrained) {
  LangKb kb;
  EditSession e(kb);
  zx_session_info_* s = e.s;
  const int english = index_of(s, "English");
  const zx::lang_defn_part& src = part_of(s, english);
  // The indexes are copied out, so the checks after each copy and unload do not depend on the
  // source record.
  const int32_t sch = src.training_schemes[0], rgx = src.known[0].regexlib;
  const int sch_uses = scheme_uses(s, sch), rgx_uses = regexlib_uses(s, rgx);
  int copy = -1;
  ASSERT_EQ(zx_lang_defn_copy(s, "English", "English Copy", &copy), 0);
  const zx::lang_defn_part& p = part_of(s, copy);
  EXPECT_EQ(p.training_schemes, src.training_schemes);
  EXPECT_EQ(p.known.size(), 1u);
  // Window 3, bias 1 and options 6 pack to 300 + 10 + 6 = 316, the settings of "English".
  EXPECT_EQ(p.window * 100 + static_cast<int>(p.bias) * 10 + static_cast<int>(p.options), 316);
  EXPECT_EQ(p.trained, 0u);
  // The copy has its own empty profile. Sharing the pointer would let training or freeing one
  // definition change the other.
  EXPECT_NE(p.profile, src.profile);
  EXPECT_EQ(p.profile->total, 0u);
  EXPECT_EQ(scheme_uses(s, sch), sch_uses + 1);
  EXPECT_EQ(regexlib_uses(s, rgx), rgx_uses + 1);
  EXPECT_EQ(zx_lang_defn_unload(s, copy), 0);
  EXPECT_EQ(scheme_uses(s, sch), sch_uses);
  EXPECT_EQ(regexlib_uses(s, rgx), rgx_uses);

  // Every allocation of a copy failing in turn gives back what it took.
  for (int n = 1;; ++n) {
    zx::fault_arm(n);
    int rc = zx_lang_defn_copy(s, "English", "Copy Again", &copy);
    zx::fault_disarm();
    if (rc == 0) break;
    EXPECT_EQ(rc, -1001) << n;
    EXPECT_EQ(scheme_uses(s, sch), sch_uses) << n;
    EXPECT_EQ(regexlib_uses(s, rgx), rgx_uses) << n;
  }
  EXPECT_EQ(zx_zem_locale_unload_edit(s, L1, e.lock), 0);
}

TEST(LangDefnWrite, SettingsAndTablesSurviveWritingAndReading) {
  LangKb kb;
  {
    // This scope ends the edit session and frees its lock before a fresh session reads the locale
    // back from disk.
    EditSession e(kb);
    zx_session_info_* s = e.s;
    const int english = index_of(s, "English");
    // 9 is no known bias. It is written as "Equal" and comes back as 3, so what is checked is the
    // value after the round trip, not the one passed in.
    ASSERT_EQ(zx_lang_defn_scoring_bias_set(s, english, 9), 0);
    ASSERT_EQ(zx_lang_defn_known_ptrn_rgx_add(s, english, 9, "names.rgx"), 0);

    zx_xml_file* locale = nullptr;
    ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &locale), 0);
    ASSERT_EQ(zx_lang_defn_write(s, english, locale), 0);
    ASSERT_EQ(locale->include_count, 1);
    EXPECT_STREQ(locale->includes[0].name, "Rerovadove");
    // This block is reached through the locale file, so it is not freed by itself and not used
    // once the locale file has been freed below.
    zx_xml_file* d = locale->includes[0].file;
    char value[ZX_XML_VALUE_SIZE];
    for (auto kv : {std::make_pair("Name", "English"), std::make_pair("Window Size", "3"),
                    std::make_pair("Scoring Bias", "Equal"), std::make_pair("Case Sensitive", "No"),
                    std::make_pair("Use Bookends", "Yes"), std::make_pair("Squash Whitespace", "Yes")}) {
      EXPECT_EQ(zx_aaaaxh(s, d, kv.first, value), 0);
      EXPECT_STREQ(value, kv.second) << kv.first;
    }
    // Each table is flattened row by row under its include's name, so two regexlibs with two
    // columns become four strings in a row.
    std::map<std::string, std::vector<std::string>> tables;
    for (int i = 0; i < d->include_count; ++i) {
      const zx_xml_file* t = d->includes[i].file;
      for (int r = 0; r < t->record_count; ++r)
        for (int c = 0; c < t->column_count; ++c) tables[d->includes[i].name].push_back(t->records[r].fields[c].value.text);
    }
    EXPECT_EQ(tables["Training Schemes"], (std::vector<std::string>{"lang_english"}));
    EXPECT_EQ(tables["Known Pattern Regexlibs"],
              (std::vector<std::string>{"names.rgx", "High", "names.rgx", "Medium"}));
    zx_aaaaxj(s, locale);

    // An invalid definition is not written; the invalid ones go before the
    // locale is written back.
    const int broken = index_of(s, "No Window");
    zx_xml_file* other = nullptr;
    ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &other), 0);
    // The refusal must come before anything is attached, so the include count is still 0.
    EXPECT_EQ(zx_lang_defn_write(s, broken, other), -2110);
    EXPECT_EQ(other->include_count, 0);
    zx_aaaaxj(s, other);
    for (const char* name : {"Lower Bias", "Lower Likelihood", "No Window", "Missing Scheme"})
      ASSERT_EQ(zx_lang_defn_unload(s, index_of(s, name)), 0);
    ASSERT_EQ(zx_aaaaeg(s, L1, e.lock), 0);
    EXPECT_EQ(zx_zem_locale_unload_edit(s, L1, e.lock), 0);

    // The training scheme saved again keeps its keys with markers.
    int sch = -1;
    ASSERT_EQ(zx_scheme_load_edit(s, "lang_english", e.lock, &sch), 0);
    // The scheme file is rewritten as well, so the final load trains from keys that have gone
    // through the writer. The marker checks at the end depend on this.
    ASSERT_EQ(zx_scheme_write(s, sch, e.lock), 0);
    EXPECT_EQ(zx_scheme_unload_edit(s, sch, e.lock), 0);
  }
  Session s(kb.root());
  // The answer is now 0 instead of 500, as no invalid definition is left in the file.
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 0);
  const int english = index_of(s, "English");
  int bias = -1, likelihood = -1, count = -1;
  char name[ZX_LANG_LIBRARY_NAME_SIZE];
  EXPECT_EQ(zx_lang_defn_scoring_bias_get(s, english, &bias), 0);
  EXPECT_EQ(bias, 3);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_count_get(s, english, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, english, 1, &likelihood, name), 0);
  EXPECT_EQ(likelihood, 2);
  const zx_ngram_profile& trained = *part_of(s, english).profile;
  EXPECT_EQ(trained.total, 186u);
  // The iterator takes a non-const profile, hence the cast; logs just walks it. The markers are
  // \x02 for the start of a text and \x03 for its end, and both must survive the round trip.
  const std::map<std::string, double> got = logs(s, const_cast<zx_ngram_profile*>(&trained));
  EXPECT_EQ(got.count("\x02" "TH"), 1u);
  EXPECT_EQ(got.count("RE\x03"), 1u);
  EXPECT_EQ(zx::ngram_profile_unique(*part_of(s, index_of(s, "Seven")).profile), 1u);
}

TEST(LangDefnRead, EveryAllocationFailureWhileReadingLeavesNothingBehind) {
  LangKb kb;
  // Each pass opens a new session, so nothing from a failed load carries over, and opens it before
  // arming, so that only allocations of the load are counted. The loop ends at the first load that
  // needs fewer than n.
  for (int n = 1;; ++n) {
    Session s(kb.root());
    zx::fault_arm(n);
    int rc = zx_zem_locale_load(s, L1, FLAGS);
    zx::fault_disarm();
    if (rc >= 0) {
      EXPECT_EQ(rc, 500);
      EXPECT_EQ(zx_zem_locale_unload(s, L1), 0);
      EXPECT_EQ(schemes_in_use(s), 0);
      break;
    }
    EXPECT_EQ(rc, -1001) << n;
    // The return code alone would not show a leak: schemes loaded before the failing allocation
    // must have been released as well.
    EXPECT_EQ(schemes_in_use(s), 0) << n;
  }
}

TEST(LangDefnApi, EntryChecks) {
  LangKb kb;
  Session s(kb.root());
  ASSERT_EQ(zx_zem_locale_load(s, L1, FLAGS), 500);
  int out = 0;
  unsigned word = 0;
  char name[ZX_DEFN_NAME_SIZE];
  zx_xml_file* block = nullptr;
  EXPECT_EQ(zx_lang_defn_count_get(nullptr, &out), -101);
  EXPECT_EQ(zx_lang_defn_count_get(s, nullptr), -7000);
  // The message names the parameter that was null, so these checks also tie each text to its own
  // argument.
  EXPECT_EQ(s.last_error_text(), "'count' is null.");
  EXPECT_EQ(zx_lang_defn_valid_flag_info_get(s, 0, nullptr), -7000);
  EXPECT_EQ(s.last_error_text(), "'valid_info' is null.");
  EXPECT_EQ(zx_lang_defn_datatype_index_get(s, 0, nullptr), -7000);
  EXPECT_EQ(s.last_error_text(), "'dtype_index' is null.");
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_info_get(s, 0, 0, &out, nullptr), -7000);
  EXPECT_EQ(s.last_error_text(), "'rlib_name' is null.");
  EXPECT_EQ(zx_lang_defn_layouts_get(nullptr, 0, &block), -101);
  EXPECT_EQ(zx_lang_defn_layouts_set(s, 0, nullptr), -7000);
  // Good arguments are passed to these three, so -902 can come just from the session not being an
  // edit session.
  EXPECT_EQ(zx_lang_defn_add(s, "New", &out), -902);
  EXPECT_EQ(zx_lang_defn_name_set(s, 0, "Renamed"), -902);
  EXPECT_EQ(zx_lang_defn_valid_flag_info_set(s, 0, word), -902);
  EXPECT_EQ(zx_lang_defn_window_size_get(s, 99, &out), -2001);
  EXPECT_EQ(zx_lang_defn_known_ptrn_rgx_count_get(s, 99, &out), -2001);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(zx_lang_defn_name_get_by_index(s, 1, name), 0);
  EXPECT_STREQ(name, "Seven");
  int dtype = -1;
  EXPECT_EQ(zx_lang_defn_datatype_index_get(s, 1, &dtype), 0);
  EXPECT_EQ(dtype, 0);
  // The count by locale code agrees with the plain count and includes the four invalid
  // definitions.
  EXPECT_EQ(zx_lang_defn_count_get_by_locale(s, L1, &out), 0);
  EXPECT_EQ(out, 8);
}
