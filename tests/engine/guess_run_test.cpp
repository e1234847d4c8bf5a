// Locale-guess runs: how L, R and P combine, the choice among candidates
// (minimum scores, ties, the forced choice, candidates without the
// definition, inherited definitions), the current locale kept, the one-locale
// score, the compatibility forms and the entry checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/defn/defn_kinds.h"
#include "engine/defn/defn_locale.h"
#include "engine/run/guess/guess_defn.h"
#include "engine/run/guess/guess_run.h"
#include "engine/run/parse/pars_soln.h"
#include "support/alloc_count.h"
#include "support/demo_sentences.h"
#include "support/test_support.h"
#include "tarvex82.h"

namespace {

using namespace zx;

const std::string KB(TARVEX_TEST_KB);
constexpr int EN = 29000, FR = 35000, DE = 39000, ENUSA = 29840, L1 = 800000;

TEST(GuessRunScore, CombiningAndWeights) {
  struct Row {
    double l, r, p;
    int score;
  };
  const Row rows[] = {
      {600, 500, 0, 800},   {0, 0, 250, 250},  {0, 0, 0, 0},       {1000, 0, 0, 1000},
      {0, 500, -500, 250}, {0, 0, -250, 0},   {500, 0, -2000, 0}, {0, 333, 0, 333},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.l) + " " + std::to_string(row.r) + " " + std::to_string(row.p));
    EXPECT_EQ(static_cast<int>(guess_score_combine(row.l, row.r, row.p)), row.score);
  }
  EXPECT_EQ(guess_known_weight(0), 4.0);
  EXPECT_EQ(guess_known_weight(5), -4.0);
  EXPECT_EQ(guess_known_weight(6), 1.0);  // outside the table: "Medium"
  EXPECT_EQ(guess_pattern_weight(0), 8.0);
  EXPECT_EQ(guess_pattern_weight(6), -1.0);
  EXPECT_EQ(guess_pattern_weight(7), 1.0);
}

// tests/kb/guessrun: EN, FR and DE under L1, each with a definition "Text"
// whose only evidence is one known-pattern regexlib of weight 1 (EN: the
// letters A-D, forced choice on; FR and DE: A-G), and ENUSA under EN with
// no definition of its own.  L1 holds none.  Over "ABCDEFGHIJ" EN scores
// 400, FR and DE 700.  "Words" of EN and FR analyses words: one element
// pattern without a grammar takes every word the digits regexlib
// categorises, of weight 1 in EN and -1 ("Never") in FR; EN's also has
// EN's regexlib of the letters A-D.  EN's "Stops" and "Phrase" compare
// categories with a pattern's root (NUM, WORD: no rules in their grammar):
// lower-case words are WORD, numbers NUM.  "Stops": NUM with its stop
// flag, then WORD; "Phrase": NUM in the "Phrase" mode.  "Rules" and
// "Rules once" seek STREET under ADDR, which has rules, in the "Element" and
// "Phrase" modes.  "Words first" is "Stops" with WORD first and no stop flag.
// "Pruning" of EN, FR and DE: NUM (number check) then WORD (letters.rgx) of
// addr.gmr, "Medium" and "Very Low"; FR's normalizes digits to nothing, so
// its analysis drops number words.
class RunLocales {
 public:
  RunLocales() {
    std::filesystem::create_directories(dir_.file("locale"));
    zxtest::Session writer;
    for (const char* iso : {"l1", "en", "fr", "de", "enusa"})
      encipher(writer, std::string(iso) + ".loc.xml", std::string("locale/") + iso + ".loc");
    for (const char* name : {"a_to_d.rgx", "a_to_g.rgx", "digits.rgx", "letters.rgx"})
      encipher(writer, std::string(name) + ".xml", name);
    encipher(writer, "../grammar/addr.gmr.xml", "addr.gmr");
  }
  // A session with the locales loaded and EN current.
  std::unique_ptr<zxtest::Session> open() const {
    auto s = std::make_unique<zxtest::Session>(nullptr, false);
    EXPECT_EQ(zx_path_set(*s, (dir_.file("locale") + ";" + dir_.path()).c_str()), 0);
    EXPECT_EQ(zx_session_encoding_set(*s, 13), 0);
    for (int code : {L1, EN, FR, DE, ENUSA})
      EXPECT_EQ(zx_zem_locale_load(*s, code, ZX_LOAD_DATATYPES | ZX_LOAD_LOCALE_GUESS), 0) << s->last_error_text();
    EXPECT_EQ(zx_locale_set(*s, EN), 0);
    return s;
  }

 private:
  void encipher(zx_session_info_* writer, const std::string& from, const std::string& to) {
    zx_xml_file* c = nullptr;
    ASSERT_EQ(zx_xml_read(writer, (KB + "/guessrun/" + from).c_str(), ZX_XML_NAME_AS_IS, &c), 0) << from;
    EXPECT_EQ(zx_aaaaxd(writer, 0, dir_.file(to).c_str(), ZX_XML_ENCIPHERED, c), 0) << to;
    zx_aaaaxj(writer, c);
  }
  zxtest::TempDir dir_;
};

int current(zx_session_info_* s) {
  int code = -2;
  EXPECT_EQ(zx_locale_get(s, &code), 0);
  return code;
}

// Each candidate's score from one run over all of them: a minimum no score
// reaches keeps every other candidate from being chosen, so the best score is
// that candidate's.
std::vector<int> scores_in_one_run(zx_session_info_* s, const char* defn, const std::string& text,
                                   const std::vector<int>& codes) {
  defn_record* r = nullptr;
  EXPECT_EQ(defn_record_get_by_name(s, DK_GUESS, defn, 0, &r), 0);
  std::vector<int> scores;
  for (size_t k = 0; r && k < codes.size(); ++k) {
    std::vector<uint32_t> minimums(codes.size(), 1001);
    minimums[k] = 0;
    int32_t chosen = -2, best = -1;
    EXPECT_EQ(guess_locale_run(*s, *r, text.c_str(), codes.data(), minimums.data(), static_cast<int32_t>(codes.size()),
                               &chosen, &best, nullptr),
              0);
    EXPECT_EQ(chosen, best > 0 ? codes[k] : -1);
    scores.push_back(best);
  }
  return scores;
}

std::vector<int> scores_alone(zx_session_info_* s, const char* defn, const std::string& text,
                              const std::vector<int>& codes) {
  std::vector<int> scores;
  for (int code : codes) {
    int score = -1;
    EXPECT_EQ(zx_guess_locale_score(s, defn, text.c_str(), code, &score), 0);
    scores.push_back(score);
  }
  return scores;
}

TEST(GuessRunChoice, CandidatesMinimumsAndTheForcedChoice) {
  RunLocales kb;
  auto s = kb.open();
  struct Row {
    const char* what;
    int current;  // whose forced-choice flag applies
    const char* text;
    std::vector<int> codes;
    std::vector<unsigned> minimums;  // empty: none
    int guessed, score;
  };
  const Row rows[] = {
      {"ties keep the earlier", EN, "ABCDEFGHIJ", {EN, FR, DE}, {}, FR, 700},
      {"a minimum not reached", EN, "ABCDEFGHIJ", {EN, FR, DE}, {0, 800, 0}, DE, 700},
      {"a minimum reached exactly", EN, "ABCDEFGHIJ", {EN, FR, DE}, {0, 700, 0}, FR, 700},
      {"forced: the last code", EN, "xyz", {EN, FR, DE}, {}, DE, 0},
      {"forced, one lacks it", EN, "xyz", {EN, FR, DE, L1}, {}, -1, 0},
      {"forced, one not loaded", EN, "xyz", {EN, 12345}, {}, -1, 0},
      {"not forced", FR, "xyz", {EN, FR, DE}, {}, -1, 0},
      {"the lacking one skipped", FR, "ABCDEFGHIJ", {L1, EN}, {}, EN, 400},
      {"inherited: the candidate's code", FR, "ABCD", {ENUSA, FR}, {}, ENUSA, 1000},
      {"no candidates, forced", EN, "ABCD", {}, {}, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(zx_locale_set(*s, row.current), 0);
    int guessed = -7;
    const unsigned* minimums = row.minimums.empty() ? nullptr : row.minimums.data();
    const int count = static_cast<int>(row.codes.size());
    const int dummy = 0;
    const int* codes = count ? row.codes.data() : &dummy;
    ASSERT_EQ(zx_guess_locale(*s, "text", row.text, codes, minimums, count, &guessed), 0) << s->last_error_text();
    EXPECT_EQ(guessed, row.guessed);
    EXPECT_EQ(current(*s), row.current);
    // The best score, through the one-locale form.
    if (row.guessed > 0) {
      int score = -1;
      ASSERT_EQ(zx_guess_locale_score(*s, "Text", row.text, row.guessed, &score), 0);
      EXPECT_EQ(score, row.score);
    }
  }
}

TEST(GuessRunChoice, ScoresOfOneLocale) {
  RunLocales kb;
  auto s = kb.open();
  struct Row {
    int code;
    const char* text;
    int score;
  };
  const Row rows[] = {{EN, "ABCDEFGHIJ", 400}, {FR, "ABCDEFGHIJ", 700}, {ENUSA, "ABCDEFGHIJ", 400},
                      {L1, "ABCDEFGHIJ", 0},   {EN, "", 0},               {12345, "ABCD", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    int score = -1;
    ASSERT_EQ(zx_guess_locale_score(*s, "Text", row.text, row.code, &score), 0) << s->last_error_text();
    EXPECT_EQ(score, row.score);
    EXPECT_EQ(current(*s), EN);
  }
  int index = -1;
  ASSERT_EQ(zx_guess_defn_index_get_by_name(*s, "Text", &index), 0);
  int score = -1;
  ASSERT_EQ(zx_guess_locale_score_by_index(*s, index, "ABCDEFGHIJ", DE, &score), 0);
  EXPECT_EQ(score, 700);
  const int codes[] = {EN, FR};
  int guessed = -1;
  ASSERT_EQ(zx_guess_locale_by_index(*s, index, "ABCDEFGHIJ", codes, nullptr, 2, &guessed), 0);
  EXPECT_EQ(guessed, FR);
}

TEST(GuessRunPatterns, WordsSeenAndWeighed) {
  RunLocales kb;
  auto s = kb.open();
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += std::to_string(10 + i) + " ";
  std::string thirty_two_then_words;
  for (int i = 0; i < 32; ++i) thirty_two_then_words += "ab ";
  thirty_two_then_words += "12 34";
  struct Row {
    int code;
    std::string text;
    int score;
  };
  const Row rows[] = {
      {EN, "12 ab 34 cd", 500},  // two of four words
      {EN, "12 34", 1000},
      {EN, "ab cd", 0},            // no word matched: discarded
      {EN, "ABCD", 0},             // R 1000, but no word matched
      {EN, "ABCD 12", 785},        // R 4000 / 7, P 500
      {EN, forty, 800},            // 32 words seen, divided by 40
      {EN, thirty_two_then_words, 0},  // the matches lie past the 32nd word
      {FR, "12 ab 34 cd", 0},      // a "Never" pattern: P below 0, the score 0
      {DE, "12", 0},               // DE lacks "Words"
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + row.text);
    int score = -1;
    ASSERT_EQ(zx_guess_locale_score(*s, "Words", row.text.c_str(), row.code, &score), 0) << s->last_error_text();
    EXPECT_EQ(score, row.score);
  }
}

TEST(GuessRunPatterns, RootCategoriesStopFlagAndPhraseMode) {
  RunLocales kb;
  auto s = kb.open();
  struct Row {
    const char* defn;
    const char* text;
    int score;
  };
  const Row rows[] = {
      {"Stops", "12 ab", 500},    // NUM matched and stops: WORD not looked at
      {"Stops", "ab cd", 1000},   // no NUM, no stop
      {"Stops", "12 34", 1000},
      {"Stops", "AB", 0},         // upper case: no category asked for
      {"Phrase", "12", 1000},     // one word: compared as an element
      {"Phrase", "12 34", 0},     // more than one word: nothing
      // Parsed with the grammar's rules, STREET sought.
      {"Rules", "ab cd", 1000},
      {"Rules", "12 ab cd", 666},
      {"Rules", "ab 12", 500},         // "ab 12" does not parse; "ab" alone does
      {"Rules", "ab 12 cd", 666},      // and matching goes on past "12"
      {"Rules once", "ab cd", 1000},
      {"Rules once", "ab 12", 0},      // one parse in all, and it failed
      {"Rules once", "ab 12 cd", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.defn) + " " + row.text);
    int score = -1;
    ASSERT_EQ(zx_guess_locale_score(*s, row.defn, row.text, EN, &score), 0) << s->last_error_text();
    EXPECT_EQ(score, row.score);
  }
}

// The candidates of a run analyse one chop of the text.  FR's analysis
// shortens it, which must not reach a candidate normalizing otherwise, and
// the words past the 128 analysed leave it for every candidate.
TEST(GuessRunPatterns, OneChopScoresAsEachCandidateAlone) {
  RunLocales kb;
  auto s = kb.open();
  std::string long_text;  // 140 words
  for (int i = 0; i < 70; ++i) long_text += std::to_string(i) + " ab ";
  const std::string texts[] = {"12 ab 34 cd", "ab cd", "12 34", "", "AB 12 cd", long_text};
  const std::vector<int> orders[] = {{EN, FR, DE}, {FR, EN, DE}, {EN, DE, FR, ENUSA}, {FR, FR, EN, FR}};
  for (const std::vector<int>& codes : orders)
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(codes[0]) + " " + std::to_string(codes[1]) + ": " + text.substr(0, 20));
      EXPECT_EQ(scores_in_one_run(*s, "Pruning", text, codes), scores_alone(*s, "Pruning", text, codes));
      EXPECT_EQ(current(*s), EN);
    }
  // Two numbers and two words: NUM 500, WORD 125; FR sees only the words.
  EXPECT_EQ(scores_alone(*s, "Pruning", "12 ab 34 cd", {EN, FR, DE}), (std::vector<int>{625, 250, 625}));
}

TEST(GuessRunChoice, CompatibilityFormsAnswerAsTheCurrentOnes) {
  RunLocales kb;
  auto s = kb.open();
  int codes[] = {EN, FR, DE};
  int guessed = -1;
  ASSERT_EQ(zx_locale_guess(*s, "Text", "ABCDEFGHIJ", codes, 3, &guessed), 0);
  EXPECT_EQ(guessed, FR);
  int index = -1;
  ASSERT_EQ(zx_guess_defn_index_get_by_name(*s, "Text", &index), 0);
  ASSERT_EQ(zx_locale_guess_by_index(*s, index, "xyz", codes, 3, &guessed), 0);
  EXPECT_EQ(guessed, DE);
  double score = -1;
  ASSERT_EQ(zx_locale_score(*s, "Text", "ABCDEFGHIJ", FR, &score), 0);
  EXPECT_EQ(score, 700.0);
  ASSERT_EQ(zx_locale_score_by_index(*s, index, "ABCDEFGHIJ", EN, &score), 0);
  EXPECT_EQ(score, 400.0);
  score = 0.5;
  EXPECT_LT(zx_locale_score(*s, "Nothing", "ABCD", EN, &score), 0);
  EXPECT_EQ(score, 0.5);  // only on success
  EXPECT_EQ(zx_locale_score(*s, "Text", "ABCD", EN, nullptr), -7000);
}

TEST(GuessRunChoice, AFailingCandidateLeavesTheCurrentLocale) {
  RunLocales kb;
  auto s = kb.open();
  // FR's definition names a language-guess definition that is not there.
  int32_t index = -1;
  ASSERT_EQ(defn_index_get_by_name_in_locale(*s, DK_GUESS, "Text", FR, 0, &index), 0);
  defn_record* r = nullptr;
  ASSERT_EQ(defn_record_get_by_locale(*s, DK_GUESS, FR, index, &r), 0);
  guess_part(*r)->lang_defn = 99;
  const int codes[] = {EN, FR, DE};
  for (int caller : {EN, DE}) {
    SCOPED_TRACE(caller);
    ASSERT_EQ(zx_locale_set(*s, caller), 0);
    int guessed = -5;
    EXPECT_LT(zx_guess_locale(*s, "Text", "ABCDEFGHIJ", codes, nullptr, 3, &guessed), 0);
    EXPECT_EQ(guessed, -5);
    EXPECT_EQ(current(*s), caller);
  }
}

TEST(GuessRunChoice, EntryChecksAndFailures) {
  RunLocales kb;
  auto s = kb.open();
  const int codes[] = {EN};
  int guessed = -5, score = -5;
  EXPECT_EQ(zx_guess_locale(nullptr, "Text", "A", codes, nullptr, 1, &guessed), -101);
  EXPECT_EQ(zx_guess_locale(*s, nullptr, "A", codes, nullptr, 1, &guessed), -7000);
  EXPECT_EQ(zx_guess_locale(*s, "Text", nullptr, codes, nullptr, 1, &guessed), -7000);
  EXPECT_EQ(zx_guess_locale(*s, "Text", "A", nullptr, nullptr, 1, &guessed), -7000);
  EXPECT_EQ(zx_guess_locale(*s, "Text", "A", codes, nullptr, 1, nullptr), -7000);
  EXPECT_EQ(zx_guess_locale_score(*s, "Text", "A", EN, nullptr), -7000);
  EXPECT_EQ(guessed, -5);
  // An unknown name or index: the lookup's code, nothing written.
  EXPECT_LT(zx_guess_locale(*s, "Nothing", "A", codes, nullptr, 1, &guessed), 0);
  EXPECT_LT(zx_guess_locale_by_index(*s, 99, "A", codes, nullptr, 1, &guessed), 0);
  EXPECT_LT(zx_guess_locale_score_by_index(*s, -1, "A", EN, &score), 0);
  EXPECT_EQ(guessed, -5);
  EXPECT_EQ(score, -5);
  // A text longer than the run takes is cut, not refused.
  const std::string big(2000, 'A');
  EXPECT_EQ(zx_guess_locale(*s, "Text", big.c_str(), codes, nullptr, 1, &guessed), 0);
  EXPECT_EQ(guessed, EN);
  EXPECT_EQ(current(*s), EN);

  // A negative count is refused; an outsized list is read, and the work
  // area gives its memory back afterwards.
  EXPECT_EQ(zx_guess_locale(*s, "Text", "A", codes, nullptr, -1, &guessed), -7000);
  const std::vector<int> many(100000, EN);
  EXPECT_EQ(zx_guess_locale(*s, "Text", "A", many.data(), nullptr, static_cast<int>(many.size()), &guessed), 0);
  EXPECT_EQ(guessed, EN);
  const auto* ws = static_cast<const zx::guess_workspace*>(s->get()->parts[SP_GUESS_WS]);
  EXPECT_LE(ws->codes.capacity(), zx::GUESS_CANDIDATES_KEPT);

  // No current locale: -601.
  zxtest::Session bare;
  EXPECT_EQ(zx_guess_locale(bare, "Text", "A", codes, nullptr, 1, &guessed), -601);
}

// A result record the test owns.
struct Record {
  zx_session_info_* s;
  zx_guess_info* info = nullptr;
  explicit Record(zx_session_info_* session) : s(session) { EXPECT_EQ(zx_guess_info_init(s, &info), 0); }
  ~Record() { EXPECT_EQ(zx_guess_info_free(s, info), 0); }
  int count() const {
    int n = -1;
    EXPECT_EQ(zx_guess_info_pruned_locales_count_get(s, info, &n), 0);
    return n;
  }
  std::string word(int l, int w) const {
    char text[ZX_GUESS_TEXT_SIZE];
    EXPECT_EQ(zx_guess_info_chopped_word_get(s, info, l, w, text), 0);
    return text;
  }
  std::string phrase(int l, int p, int k) const {
    char text[ZX_GUESS_TEXT_SIZE];
    EXPECT_EQ(zx_guess_info_pattern_phrase_string_get(s, info, l, p, k, text), 0);
    return text;
  }
  // matched, stop, type and score of pattern p
  std::vector<double> pattern(int l, int p) const {
    int matched = -1, stop = -1, type = -1;
    double score = -1;
    EXPECT_EQ(zx_guess_info_pattern_info_get(s, info, l, p, &matched, &stop, &type, &score), 0);
    return {double(matched), double(stop), double(type), score};
  }
  int number(int (*get)(zx_session_info_*, zx_guess_info*, int, int*), int l) const {
    int v = -1;
    EXPECT_EQ(get(s, info, l, &v), 0);
    return v;
  }
  double real(int (*get)(zx_session_info_*, zx_guess_info*, int, double*), int l) const {
    double v = -1;
    EXPECT_EQ(get(s, info, l, &v), 0);
    return v;
  }
};

TEST(GuessRecord, OneEntryPerCandidateHoldingTheDefinition) {
  RunLocales kb;
  auto s = kb.open();
  Record rec(*s);
  const int codes[] = {ENUSA, L1, FR};
  int guessed = -1;
  ASSERT_EQ(zx_guess_locale_with_info(*s, "Text", "ABCDEFGHIJ", codes, nullptr, 3, &guessed, rec.info), 0);
  EXPECT_EQ(guessed, FR);
  ASSERT_EQ(rec.count(), 2);  // L1 lacks the definition
  EXPECT_EQ(rec.number(zx_guess_info_pruned_locale_get, 0), ENUSA);  // its own code, not EN's
  EXPECT_EQ(rec.number(zx_guess_info_pruned_locale_get, 1), FR);
  EXPECT_EQ(rec.real(zx_guess_info_score_get, 0), 400.0);
  EXPECT_EQ(rec.real(zx_guess_info_known_regexlib_score_get, 1), 700.0);
  for (int l = 0; l < 2; ++l) {
    SCOPED_TRACE(l);
    // Word analysis off: no words, patterns or analysis; nothing discarded.
    EXPECT_EQ(rec.number(zx_guess_info_chopped_word_list_count_get, l), 0);
    EXPECT_EQ(rec.number(zx_guess_info_pattern_count_get, l), 0);
    EXPECT_EQ(rec.number(zx_guess_info_discarded_get, l), 0);
    EXPECT_EQ(rec.real(zx_guess_info_language_guess_score_get, l), 0.0);
    EXPECT_EQ(rec.real(zx_guess_info_known_vocab_score_get, l), 0.0);
    EXPECT_EQ(rec.real(zx_guess_info_pattern_score_get, l), 0.0);
    zx_morph_analyzer_info* ma = reinterpret_cast<zx_morph_analyzer_info*>(1);
    zx_lang_info* lang = reinterpret_cast<zx_lang_info*>(1);
    EXPECT_EQ(zx_guess_info_morph_analyzer_info_get(*s, rec.info, l, &ma), 0);
    EXPECT_EQ(zx_guess_info_language_guess_info_get(*s, rec.info, l, &lang), 0);
    EXPECT_EQ(ma, nullptr);
    EXPECT_EQ(lang, nullptr);
    EXPECT_EQ(rec.number(zx_guess_info_known_regexlib_count_get, l), 1);
  }
  char name[ZX_GUESS_TEXT_SIZE];
  int likelihood = -1, covered = -1;
  double term = -1;
  ASSERT_EQ(zx_guess_info_known_regexlib_info_get(*s, rec.info, 1, 0, name, &likelihood, &covered, &term), 0);
  EXPECT_STREQ(name, "a_to_g.rgx");
  EXPECT_EQ(likelihood, 2);  // "Medium"
  EXPECT_EQ(covered, 7);
  EXPECT_EQ(term, 700.0);

  // A second run empties the record first; no candidate holding the
  // definition leaves it empty.
  const int lacking[] = {L1, 12345};
  ASSERT_EQ(zx_guess_locale_with_info(*s, "Text", "ABCD", lacking, nullptr, 2, &guessed, rec.info), 0);
  EXPECT_EQ(guessed, -1);
  EXPECT_EQ(rec.count(), 0);
  int score = -1;
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Text", "ABCD", EN, &score, rec.info), 0);
  EXPECT_EQ(score, 1000);
  EXPECT_EQ(rec.count(), 1);
}

TEST(GuessRecord, PatternsWordsAndPhrases) {
  RunLocales kb;
  auto s = kb.open();
  Record rec(*s);
  int score = -1;
  // NUM matches "12" and stops: WORD has no result.
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Stops", "12 ab", EN, &score, rec.info), 0);
  EXPECT_EQ(score, 500);
  ASSERT_EQ(rec.count(), 1);
  ASSERT_EQ(rec.number(zx_guess_info_chopped_word_list_count_get, 0), 2);
  EXPECT_EQ(rec.word(0, 0), "12");
  EXPECT_EQ(rec.word(0, 1), "ab");
  zx_morph_analyzer_info* ma = nullptr;
  ASSERT_EQ(zx_guess_info_morph_analyzer_info_get(*s, rec.info, 0, &ma), 0);
  EXPECT_NE(ma, nullptr);
  ASSERT_EQ(rec.number(zx_guess_info_pattern_count_get, 0), 1);
  EXPECT_EQ(rec.pattern(0, 0), (std::vector<double>{1, 1, 2, 500}));
  EXPECT_EQ(rec.real(zx_guess_info_pattern_score_get, 0), 500.0);
  // Single words: texts, but no solutions.
  EXPECT_EQ(rec.number([](zx_session_info_* ss, zx_guess_info* i, int l, int* c) {
    return zx_guess_info_pattern_phrase_count_get(ss, i, l, 0, c);
  }, 0), 1);
  EXPECT_EQ(rec.phrase(0, 0, 0), "12");
  int n = -1;
  zx_solution_rule* rule = nullptr;
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_count_get(*s, rec.info, 0, 0, 0, &n), -7001);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_score_get(*s, rec.info, 0, 0, 0, 0, &n), -7001);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_rule_get(*s, rec.info, 0, 0, 0, 0, &rule), -7001);
  EXPECT_EQ(zx_guess_info_pattern_best_phrase_solution_rule_get(*s, rec.info, 0, 0, 0, &rule), -7001);
  EXPECT_EQ(rule, nullptr);

  // matched counts the words of this and earlier patterns.
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Words first", "ab cd", EN, &score, rec.info), 0);
  ASSERT_EQ(rec.number(zx_guess_info_pattern_count_get, 0), 2);
  EXPECT_EQ(rec.pattern(0, 0), (std::vector<double>{1, 0, 2, 1000}));
  EXPECT_EQ(rec.pattern(0, 1), (std::vector<double>{1, 0, 0, 0}));
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Stops", "ab cd", EN, &score, rec.info), 0);
  EXPECT_EQ(rec.pattern(0, 0), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(rec.pattern(0, 1), (std::vector<double>{1, 0, 2, 1000}));

  // Nothing matched: discarded, score 0.
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Words", "ab cd", EN, &score, rec.info), 0);
  EXPECT_EQ(rec.number(zx_guess_info_discarded_get, 0), 1);
  EXPECT_EQ(rec.real(zx_guess_info_score_get, 0), 0.0);

  // Parsed phrases keep their text and all the parse's solutions.
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Rules", "12 ab cd", EN, &score, rec.info), 0);
  EXPECT_EQ(score, 666);
  ASSERT_EQ(rec.number(zx_guess_info_pattern_count_get, 0), 1);
  EXPECT_EQ(rec.pattern(0, 0)[2], 1.0);
  ASSERT_EQ(zx_guess_info_pattern_phrase_count_get(*s, rec.info, 0, 0, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rec.phrase(0, 0, 0), "12 ab cd");  // the parse's words, not only STREET's
  ASSERT_EQ(zx_guess_info_pattern_phrase_solution_count_get(*s, rec.info, 0, 0, 0, &n), 0);
  ASSERT_GE(n, 1);
  int first = -1, last = -1;
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_score_get(*s, rec.info, 0, 0, 0, 0, &first), 0);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_score_get(*s, rec.info, 0, 0, 0, n - 1, &last), 0);
  EXPECT_GE(first, last);  // best first
  EXPECT_GT(first, 0);
  ASSERT_EQ(zx_guess_info_pattern_best_phrase_solution_rule_get(*s, rec.info, 0, 0, 0, &rule), 0);
  ASSERT_NE(rule, nullptr);
  char abbr[ZX_GUESS_TEXT_SIZE];
  EXPECT_EQ(zx_solution_rule_parent_abbr_get(*s, rule, abbr), 0);
  EXPECT_STREQ(abbr, "ADDR");
  EXPECT_EQ(zx_solution_rule_free(*s, rule), 0);
  ASSERT_EQ(zx_guess_info_pattern_phrase_solution_rule_get(*s, rec.info, 0, 0, 0, n - 1, &rule), 0);
  EXPECT_EQ(zx_solution_rule_free(*s, rule), 0);

  // The record outlives its definition and the session's later runs.
  int index = -1;
  ASSERT_EQ(zx_guess_defn_index_get_by_name(*s, "Rules", &index), 0);
  ASSERT_EQ(zx_guess_locale_score(*s, "Rules once", "ab cd", EN, &score), 0);
  ASSERT_EQ(zx_guess_defn_unload(*s, index), 0);
  EXPECT_EQ(rec.phrase(0, 0, 0), "12 ab cd");
  ASSERT_EQ(zx_guess_info_pattern_best_phrase_solution_rule_get(*s, rec.info, 0, 0, 0, &rule), 0);
  EXPECT_EQ(zx_solution_rule_free(*s, rule), 0);
}

TEST(GuessRecord, BoundsAndArguments) {
  RunLocales kb;
  auto s = kb.open();
  Record rec(*s);
  int score = -1;
  ASSERT_EQ(zx_guess_locale_score_with_info(*s, "Stops", "12 ab", EN, &score, rec.info), 0);
  zx_guess_info* info = rec.info;
  int n = 0, a = 0, b = 0, c = 0;
  double d = 0;
  char text[ZX_GUESS_TEXT_SIZE];
  zx_solution_rule* rule = nullptr;
  zx_lang_info* lang = nullptr;
  zx_morph_analyzer_info* ma = nullptr;
  // Each index one past its last entry, and -1 for the candidate.
  for (int l : {-1, 1}) {
    SCOPED_TRACE(l);
    EXPECT_EQ(zx_guess_info_pruned_locale_get(*s, info, l, &n), -2001);
    EXPECT_EQ(zx_guess_info_language_guess_info_get(*s, info, l, &lang), -2001);
    EXPECT_EQ(zx_guess_info_morph_analyzer_info_get(*s, info, l, &ma), -2001);
    EXPECT_EQ(zx_guess_info_chopped_word_list_count_get(*s, info, l, &n), -2001);
    EXPECT_EQ(zx_guess_info_score_get(*s, info, l, &d), -2001);
    EXPECT_EQ(zx_guess_info_known_regexlib_count_get(*s, info, l, &n), -2001);
    EXPECT_EQ(zx_guess_info_pattern_count_get(*s, info, l, &n), -2001);
    EXPECT_EQ(zx_guess_info_language_guess_score_get(*s, info, l, &d), -2001);
    EXPECT_EQ(zx_guess_info_known_regexlib_score_get(*s, info, l, &d), -2001);
    EXPECT_EQ(zx_guess_info_known_vocab_score_get(*s, info, l, &d), -2001);
    EXPECT_EQ(zx_guess_info_pattern_score_get(*s, info, l, &d), -2001);
    EXPECT_EQ(zx_guess_info_discarded_get(*s, info, l, &n), -2001);
  }
  EXPECT_EQ(zx_guess_info_chopped_word_get(*s, info, 0, 2, text), -2001);
  EXPECT_EQ(zx_guess_info_known_regexlib_info_get(*s, info, 0, 0, text, &a, &b, &d), -2001);
  EXPECT_EQ(zx_guess_info_pattern_info_get(*s, info, 0, 1, &a, &b, &c, &d), -2001);
  EXPECT_EQ(zx_guess_info_pattern_phrase_count_get(*s, info, 0, 1, &n), -2001);
  EXPECT_EQ(zx_guess_info_pattern_phrase_string_get(*s, info, 0, 0, 1, text), -2001);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_count_get(*s, info, 0, 0, 1, &n), -2001);
  EXPECT_EQ(zx_guess_info_pattern_best_phrase_solution_rule_get(*s, info, 0, 0, 1, &rule), -2001);
  // Argument checks: session, record, outputs.
  EXPECT_EQ(zx_guess_info_pattern_count_get(nullptr, info, 0, &n), -101);
  EXPECT_EQ(zx_guess_info_pattern_count_get(*s, nullptr, 0, &n), -7000);
  EXPECT_EQ(zx_guess_info_pattern_count_get(*s, info, 0, nullptr), -7000);
  EXPECT_EQ(zx_guess_info_init(*s, nullptr), -7000);
  EXPECT_EQ(zx_guess_info_free(*s, nullptr), 0);

  // A parsed phrase without solutions: no best rule, and 0.
  zx_guess_info::pattern_result& parsed = info->candidates[0].patterns.open();
  parsed.type = GUESS_PHRASES_PARSED;
  parsed.phrases.clear();
  zx_guess_info::phrase& x = parsed.phrases.open();
  x.text = "x";
  x.solutions.clear();
  parsed.phrases.close();
  info->candidates[0].patterns.close();
  rule = reinterpret_cast<zx_solution_rule*>(1);
  EXPECT_EQ(zx_guess_info_pattern_best_phrase_solution_rule_get(*s, info, 0, 1, 0, &rule), 0);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_count_get(*s, info, 0, 1, 0, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(zx_guess_info_pattern_phrase_solution_score_get(*s, info, 0, 1, 0, 0, &n), -2001);
}

TEST(GuessRecord, MemoryFailuresGiveMinus1001AndLeaveTheLocale) {
  RunLocales kb;
  auto s = kb.open();
  const int codes[] = {ENUSA, EN};
  for (const char* defn : {"Rules", "Stops"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(defn) + " " + std::to_string(n));
      Record rec(*s);
      int guessed = -5;
      fault_arm(n);
      const int rc = zx_guess_locale_with_info(*s, defn, "12 ab cd", codes, nullptr, 2, &guessed, rec.info);
      const bool more = fault_steps_seen() >= n;
      fault_disarm();
      EXPECT_TRUE(rc == 0 || rc == -1001) << rc;
      EXPECT_EQ(current(*s), EN);
      // The record is usable again.
      ASSERT_EQ(zx_guess_locale_with_info(*s, defn, "12 ab cd", codes, nullptr, 2, &guessed, rec.info), 0);
      EXPECT_EQ(guessed, ENUSA);
      EXPECT_EQ(rec.count(), 2);
      if (!more) break;
    }
  }
}

// Everything a record shows through its accessors, as text.
std::string record_digest(const Record& rec) {
  zx_session_info_* s = rec.s;
  std::string out;
  auto add = [&out](auto v) { out += std::to_string(v) + " "; };
  for (int l = 0; l < rec.count(); ++l) {
    add(rec.number(zx_guess_info_pruned_locale_get, l));
    add(rec.real(zx_guess_info_score_get, l));
    const int words = rec.number(zx_guess_info_chopped_word_list_count_get, l);
    for (int w = 0; w < words; ++w) out += rec.word(l, w) + " ";
    for (int k = 0; k < rec.number(zx_guess_info_known_regexlib_count_get, l); ++k) {
      char name[ZX_GUESS_TEXT_SIZE];
      int likelihood = -1, covered = -1;
      double term = -1;
      EXPECT_EQ(zx_guess_info_known_regexlib_info_get(s, rec.info, l, k, name, &likelihood, &covered, &term), 0);
      out += std::string(name) + " ";
      add(covered);
    }
    for (int p = 0; p < rec.number(zx_guess_info_pattern_count_get, l); ++p) {
      for (double v : rec.pattern(l, p)) add(v);
      int phrases = -1;
      EXPECT_EQ(zx_guess_info_pattern_phrase_count_get(s, rec.info, l, p, &phrases), 0);
      for (int k = 0; k < phrases; ++k) {
        out += rec.phrase(l, p, k) + " ";
        int solutions = -1;
        if (zx_guess_info_pattern_phrase_solution_count_get(s, rec.info, l, p, k, &solutions) == 0) add(solutions);
      }
    }
    zx_lang_info* lang = nullptr;
    zx_morph_analyzer_info* morph = nullptr;
    EXPECT_EQ(zx_guess_info_language_guess_info_get(s, rec.info, l, &lang), 0);
    EXPECT_EQ(zx_guess_info_morph_analyzer_info_get(s, rec.info, l, &morph), 0);
    int n = -1;
    if (lang && zx_language_guess_info_ngram_count_get(s, lang, &n) == 0) add(n);
    if (morph && zx_morph_analyzer_info_analyzed_word_list_count_get(s, morph, &n) == 0) add(n);
    out += "\n";
  }
  return out;
}

// A record given again is filled in place; it shows what a new record
// shows, whatever it held before (more candidates, longer texts).
TEST(GuessDemo, ARecordGivenAgainShowsWhatANewOneShows) {
  zxtest::Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  std::vector<int> codes;
  for (const auto& r : zxtest::demo_sentences) {
    ASSERT_EQ(zx_zem_locale_load(s, r.locale, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS | ZX_LOAD_LOCALE_GUESS), 0);
    codes.push_back(r.locale);
  }
  ASSERT_EQ(zx_locale_set(s, codes[0]), 0);
  Record kept(s);
  int guessed = -1;
  for (const auto& r : zxtest::demo_sentences)
    for (const char* text : r.sentences)
      for (int n : {7, 1, 3}) {
        SCOPED_TRACE(std::string(text) + " " + std::to_string(n));
        Record fresh(s);
        ASSERT_EQ(zx_guess_locale_with_info(s, "Text", text, codes.data(), nullptr, n, &guessed, kept.info), 0);
        ASSERT_EQ(zx_guess_locale_with_info(s, "Text", text, codes.data(), nullptr, n, &guessed, fresh.info), 0);
        EXPECT_EQ(record_digest(kept), record_digest(fresh));
      }
}

TEST(GuessDemo, EachSentenceGetsItsLanguageWithoutHeapOnceWarm) {
  using Row = zxtest::DemoSentences;
  const auto& rows = zxtest::demo_sentences;
  zxtest::Session s(TARVEX_DEMO_KB);
  ASSERT_EQ(zx_session_encoding_set(s, 13), 0);
  std::vector<int> codes;
  for (const Row& r : rows) {
    ASSERT_EQ(zx_zem_locale_load(s, r.locale, ZX_LOAD_DATATYPES | ZX_LOAD_LANGUAGE_GUESS | ZX_LOAD_LOCALE_GUESS), 0)
        << r.locale << " " << s.last_error_text();
    codes.push_back(r.locale);
  }
  ASSERT_EQ(zx_locale_set(s, 39000), 0);
  Record rec(s);
  for (const Row& r : rows)
    for (const char* text : r.sentences) {
      SCOPED_TRACE(text);
      int guessed = -1;
      ASSERT_EQ(zx_guess_locale_with_info(s, "Text", text, codes.data(), nullptr, 7, &guessed, rec.info), 0)
          << s.last_error_text();
      EXPECT_EQ(guessed, r.locale);
      ASSERT_EQ(rec.count(), 7);
      // The language guess each candidate ran is in its entry.
      const int l = static_cast<int>(&r - rows);
      zx_lang_info* lang = nullptr;
      ASSERT_EQ(zx_guess_info_language_guess_info_get(s, rec.info, l, &lang), 0);
      ASSERT_NE(lang, nullptr);
      double total = -1;
      ASSERT_EQ(zx_language_guess_info_regex_final_score_get(s, lang, &total), 0);
      EXPECT_EQ(static_cast<int>(total), static_cast<int>(rec.real(zx_guess_info_language_guess_score_get, l)));
      EXPECT_EQ(current(s), 39000);
      // The candidates share one chop of the text: each has the same words
      // and the score a run of its locale alone (its own chop) gives.
      const int words = rec.number(zx_guess_info_chopped_word_list_count_get, 0);
      for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(rec.number(zx_guess_info_chopped_word_list_count_get, k), words);
        for (int w = 0; w < words; ++w) EXPECT_EQ(rec.word(k, w), rec.word(0, w));
        int alone = -1;
        ASSERT_EQ(zx_guess_locale_score(s, "Text", text, codes[static_cast<size_t>(k)], &alone), 0);
        EXPECT_EQ(alone, static_cast<int>(rec.real(zx_guess_info_score_get, k)));
      }
      // So does a run without a record, whose candidates share the words
      // as analysed.
      EXPECT_EQ(scores_in_one_run(s, "Text", text, codes), scores_alone(s, "Text", text, codes));
    }
  // Warm, a run without a record takes nothing from the heap.
  int guessed = -1;
  zxtest::AllocCounter counter;
  for (const Row& r : rows)
    for (const char* text : r.sentences) zx_guess_locale(s, "Text", text, codes.data(), nullptr, 7, &guessed);
  EXPECT_EQ(counter.count(), 0);
}

}  // namespace
