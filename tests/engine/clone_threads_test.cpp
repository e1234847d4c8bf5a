// Runs on clones of one loaded session, each clone on its own thread at the
// same time: every run kind with its result record gives what it gives
// alone.  Built with TARVEX_TSAN, ThreadSanitizer sees any race on what the
// clones share (loaded definitions, parsers and their counts).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tarvex82.h"

namespace {

constexpr int CLONES = 8;

// One run: its name and what it gave (status and outputs) as text.
struct Op {
  const char* what;
  std::string (*call)(zx_session_info_* s);
};

// The status comes first in the text. The baseline check relies on this when it takes a leading
// minus sign for a failed run.
std::string text(int rc, const char* out) { return std::to_string(rc) + "|" + out; }

// The loop stops at ZX_TOKENS_MAX as well as at n, because n is written by the call under test and
// could exceed the array.
std::string tokens_text(int rc, const zx_token_* tokens, int n) {
  std::string t = std::to_string(rc) + "|" + std::to_string(n);
  for (int k = 0; k < n && k < ZX_TOKENS_MAX; ++k) t += "|" + std::string(tokens[k].value);
  return t;
}

const Op ops[] = {
    {"parse with record and rule",
     [](zx_session_info_* s) {
       // The token array is on the heap, so its size doesn't count against the stack of the thread
       // that runs it.
       std::unique_ptr<zx_token_[]> tokens(new zx_token_[ZX_TOKENS_MAX]);
       zx_parse_info* info = nullptr;
       zx_aaaahb(&info);
       // Goes in as the capacity of the array and comes back as the number of tokens.
       int n = ZX_TOKENS_MAX;
       int rc = zx_aaaahc(s, "Name", "Dr. Mary Ann Jones-Smith, Jr.", tokens.get(), &n, info);
       std::string t = tokens_text(rc, tokens.get(), n);
       // A rule copies the best solution, holding its parser.
       zx_solution_rule* rule = nullptr;
       t += "|" + std::to_string(zx_aaaaht(s, info, &rule));
       // The rule is freed with the session that made it, and before the parse record it was
       // copied from. Its status is already in the text, so a failed copy shows up as a
       // difference.
       if (rule) zx_solution_rule_free(s, rule);
       zx_aaaahf(info);
       return t;
     }},
    {"parse, long input",
     [](zx_session_info_* s) {
       std::unique_ptr<zx_token_[]> tokens(new zx_token_[ZX_TOKENS_MAX]);
       int n = ZX_TOKENS_MAX;
       int rc = zx_parse(s, "Name", "Mr. John Paul Adam Smith Jones III", tokens.get(), &n);
       return tokens_text(rc, tokens.get(), n);
     }},
    {"match",
     [](zx_session_info_* s) {
       // Starting from an empty string keeps the compared text defined when a run fails without
       // writing output.
       char out[4096] = "";
       zx_match_info_* info = nullptr;
       zx_aaaagk(&info);
       int rc = zx_aaaagd(s, "Name", 85, "Bill Smyth", out, info);
       zx_aaaagl(info);
       return text(rc, out);
     }},
    {"standardize",
     [](zx_session_info_* s) {
       char out[4096] = "";
       zx_stand_info_* info = nullptr;
       zx_aaaanm(&info);
       int rc = zx_aaaano(s, "Name", "mr  john smith jr", out, info);
       zx_aaaann(info);
       return text(rc, out);
     }},
    {"gender",
     [](zx_session_info_* s) {
       char out[4096] = "";
       zx_gender_info* info = nullptr;
       zx_aaaasw(&info);
       int rc = zx_aaaatd(s, "Name", "Mary Ann Jones", out, info);
       zx_aaaasx(info);
       return text(rc, out);
     }},
    {"identify",
     [](zx_session_info_* s) {
       char out[4096] = "";
       zx_ident_info* info = nullptr;
       zx_aaaati(&info);
       int rc = zx_aaaatp(s, "Contact Field", "Jane Q. Smith", out, info);
       zx_aaaatj(info);
       return text(rc, out);
     }},
    {"extract",
     [](zx_session_info_* s) {
       std::unique_ptr<zx_token_[]> tokens(new zx_token_[ZX_TOKENS_MAX]);
       zx_extract_info* info = nullptr;
       zx_extract_info_init(&info);
       int n = ZX_TOKENS_MAX;
       int rc = zx_extract_with_info(s, "Contact",
                                     "Call Dr. Jane Q. Smith at (217) 555-0123, 1600 N Main St, Springfield, IL 62701",
                                     tokens.get(), &n, info);
       zx_extract_info_free(info);
       return tokens_text(rc, tokens.get(), n);
     }},
    {"proper case",
     [](zx_session_info_* s) {
       char out[1032] = "";
       zx_case_info* info = nullptr;
       zx_case_info_init(&info);
       int rc = zx_aaaauf(s, "Proper Name", "o'neil mcdonald iii", out, 1024, info);
       zx_case_info_free(info);
       return text(rc, out);
     }},
    {"language guess",
     [](zx_session_info_* s) {
       zx_lang_info* info = nullptr;
       zx_language_guess_info_init(s, &info);
       int score = 0;
       int rc = zx_language_guess_score_with_info(s, "Language", "the house by the river", &score, info);
       zx_language_guess_info_free(s, info);
       return std::to_string(rc) + "|" + std::to_string(score);
     }},
    {"locale guess",
     [](zx_session_info_* s) {
       int en = 0, de = 0;
       zx_locale_code_get_by_iso_name(s, "EN", &en);
       zx_locale_code_get_by_iso_name(s, "DE", &de);
       const int locales[] = {en, de};
       int guessed = -1;
       zx_guess_info* info = nullptr;
       zx_guess_info_init(s, &info);
       int rc = zx_guess_locale_with_info(s, "Text", "the house by the river", locales, nullptr, 2, &guessed, info);
       zx_guess_info_free(s, info);
       return std::to_string(rc) + "|" + std::to_string(guessed);
     }},
    {"pattern",
     [](zx_session_info_* s) {
       char out[4096] = "";
       int rc = zx_pattern_analyze(s, "Shape", "AB-12 cd", out);
       return text(rc, out);
     }},
    {"chop",
     [](zx_session_info_* s) {
       // Zeroed words and a count that goes in as the capacity, 8. The loop below is held to 8
       // too, whatever count comes back.
       char words[8][ZX_CHOP_WORD_SIZE] = {};
       int count = 8;
       zx_chop_info* info = nullptr;
       zx_chop_info_init(s, &info);
       int rc = zx_chop_string_with_info(s, 0, "one two, three", words, &count, info);
       zx_chop_info_free(s, info);
       std::string t = std::to_string(rc) + "|" + std::to_string(count);
       for (int k = 0; k < count && k < 8; ++k) t += "|" + std::string(words[k]);
       return t;
     }},
};

}  // namespace

// First each run is done on the source to get the expected texts, then the clones repeat them in
// parallel, then the source runs once more. Encoding and locales are set before all this, so the
// baseline and the clones start from the same state.
TEST(CloneThreads, EveryRunKindOnEightClonesAtOnceGivesWhatItGivesAlone) {
  zx_session_info_* source = nullptr;
  ASSERT_EQ(zx_init(&source, TARVEX_DEMO_KB), 0);
  zx_session_encoding_set(source, 13);
  int de = 0;
  ASSERT_GE(zx_locale_code_get_by_iso_name(source, "DE", &de), 0);
  ASSERT_GE(zx_zem_locale_load(source, de, ZX_LOAD_ALL), 0);
  ASSERT_GE(zx_zem_locale_load(source, ZX_LOCALE_ENUSA, ZX_LOAD_ALL), 0);
  ASSERT_GE(zx_locale_set(source, ZX_LOCALE_ENUSA), 0);

  std::vector<std::string> alone;
  for (const Op& r : ops) {
    alone.push_back(r.call(source));
    // Without this check a run that fails the same way everywhere would compare equal and pass.
    EXPECT_EQ(alone.back().rfind('-', 0), std::string::npos) << r.what << ": " << alone.back();
  }

  std::vector<zx_session_info_*> clones(CLONES, nullptr);
  // The clones are made one after another on the main thread, before a second thread exists, so
  // the test covers running on clones and not cloning in parallel.
  for (zx_session_info_*& c : clones) ASSERT_EQ(zx_clone(source, &c), 0);

  // Each thread goes through the runs from a different start, so different
  // kinds overlap; it keeps the first result that differs.
  constexpr int ROUNDS = 6;
  // Sized before the threads start, with one string per thread. Each thread writes just its own
  // element and merely reads the baseline, so the test needs no lock and adds no race of its own.
  std::vector<std::string> wrong(CLONES);
  std::vector<std::thread> threads;
  for (int t = 0; t < CLONES; ++t)
    threads.emplace_back([&, t] {
      constexpr int n = sizeof ops / sizeof ops[0];
      for (int round = 0; round < ROUNDS; ++round)
        for (int i = 0; i < n; ++i) {
          // With 12 kinds, thread 0 starts round 0 at kind 0 and thread 7 at kind 7; in round 5
          // thread 7 starts at (0 + 7 + 5) % 12 = 0. A round covers each kind once, which makes 8
          // * 6 * 12 = 576 runs.
          const int k = (i + t + round) % n;
          std::string got = ops[k].call(clones[t]);
          if (got != alone[k] && wrong[t].empty()) wrong[t] = std::string(ops[k].what) + ": " + got;
        }
    });
  // Joining comes before reading the results and before closing the clones, which the threads use
  // until they end.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < CLONES; ++t) EXPECT_EQ(wrong[t], "") << "clone " << t;

  // The source still runs as before once the clones are gone.
  for (zx_session_info_* c : clones) EXPECT_EQ(zx_close(c), 0);
  // Catches a clone that, on closing, released a definition or parser the source still needs.
  for (size_t k = 0; k < alone.size(); ++k) EXPECT_EQ(ops[k].call(source), alone[k]) << ops[k].what;
  zx_close(source);
}
