// Result records of every kind filled by real runs on the demonstration
// knowledge base, and the table of their accessors generated from the
// public header (record_calls.inc), for tests and fuzz targets alike.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvex82.h"

namespace zxtest {

// One record of each kind; the word-analysis record and the solution rule
// come from the parse record (the rule is the best solution's, ours to free).
struct Records {
  zx_parse_info* of_zx_parse_info = nullptr;
  zx_match_info_* of_zx_match_info_ = nullptr;
  zx_stand_info_* of_zx_stand_info_ = nullptr;
  zx_gender_info* of_zx_gender_info = nullptr;
  zx_ident_info* of_zx_ident_info = nullptr;
  zx_extract_info* of_zx_extract_info = nullptr;
  zx_case_info* of_zx_case_info = nullptr;
  zx_lang_info* of_zx_lang_info = nullptr;
  zx_guess_info* of_zx_guess_info = nullptr;
  zx_patrn_info* of_zx_patrn_info = nullptr;
  zx_morph_analyzer_info* of_zx_morph_analyzer_info = nullptr;
  zx_chop_info* of_zx_chop_info = nullptr;
  zx_solution_rule* of_zx_solution_rule = nullptr;
};

// Where accessors write: texts, numbers, records they hand out.
struct Outs {
  static constexpr size_t TEXT = 1 << 16;
  char text[4][TEXT];
  int64_t num[8];
  void* ptr = nullptr;
  zx_solution_rule* rule = nullptr;
  zx_token_ tokens[ZX_TOKENS_MAX];  // what runs take in and hand out
  int values[8] = {0};              // arrays runs take in (candidate locales)
  // A rule an accessor handed out is the caller's: freed at once.
  int keep_rule(zx_session_info_* s, int rc) {
    if (rule) zx_solution_rule_free(s, rule);
    rule = nullptr;
    return rc;
  }
};

struct RecordCall {
  const char* name;
  const char* type;  // the record type it reads
  int indexes;       // how many index arguments it takes
  int (*call)(zx_session_info_* s, const Records& R, Outs& o, const int* ix);
};

inline const std::vector<RecordCall>& record_calls() {
#define ZX_RECORD_CALL(name, type, n, ...)                                            \
  {#name, #type, n, [](zx_session_info_* s, const Records& R, Outs& o, const int* ix) { \
     (void)s;                                                                          \
     (void)R;                                                                          \
     (void)ix;                                                                         \
     return __VA_ARGS__;                                                               \
   }},
  static const std::vector<RecordCall> table = {
#include "record_calls.inc"
  };
#undef ZX_RECORD_CALL
  return table;
}

// A run that fills a result record: the same argument sources as the
// accessors; its one index argument and counts are the caller's to set.
struct RecordRun {
  const char* name;
  const char* type;  // the record type it fills
  int (*call)(zx_session_info_* s, const Records& R, Outs& o, const int* ix);
};

inline const std::vector<RecordRun>& record_runs() {
#define ZX_RECORD_RUN(name, type, ...)                                              \
  {#name, #type, [](zx_session_info_* s, const Records& R, Outs& o, const int* ix) { \
     (void)ix;                                                                       \
     return __VA_ARGS__;                                                             \
   }},
  static const std::vector<RecordRun> table = {
#include "record_runs.inc"
  };
#undef ZX_RECORD_RUN
  return table;
}

// A session on the demonstration knowledge base (UTF-8 at the interface)
// with ENUSA loaded, its parents EN and L1, and DE for the locale guess;
// every kind run once with its record.  ok() tells whether each run did.
class RunRecords {
 public:
  explicit RunRecords(const char* root) {
    if (zx_init(&s_, root) != 0) return;
    zx_session_encoding_set(s_, 13);
    if (zx_locale_code_get_by_iso_name(s_, "EN", &en_) < 0 || zx_locale_code_get_by_iso_name(s_, "DE", &de_) < 0)
      return;
    if (zx_zem_locale_load(s_, de_, ZX_LOAD_ALL) < 0) return;
    if (zx_zem_locale_load(s_, ZX_LOCALE_ENUSA, ZX_LOAD_ALL) < 0) return;
    if (zx_locale_set(s_, ZX_LOCALE_ENUSA) < 0) return;
    ok_ = fill();
  }
  ~RunRecords() {
    if (R.of_zx_solution_rule) zx_solution_rule_free(s_, R.of_zx_solution_rule);
    zx_aaaahf(R.of_zx_parse_info);
    zx_aaaagl(R.of_zx_match_info_);
    zx_aaaann(R.of_zx_stand_info_);
    zx_aaaasx(R.of_zx_gender_info);
    zx_aaaatj(R.of_zx_ident_info);
    zx_extract_info_free(R.of_zx_extract_info);
    zx_case_info_free(R.of_zx_case_info);
    if (R.of_zx_lang_info) zx_language_guess_info_free(s_, R.of_zx_lang_info);
    if (R.of_zx_guess_info) zx_guess_info_free(s_, R.of_zx_guess_info);
    zx_patrn_info_free(R.of_zx_patrn_info);
    if (R.of_zx_chop_info) zx_chop_info_free(s_, R.of_zx_chop_info);
    if (s_) zx_close(s_);
  }
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  zx_session_info_* s() const { return s_; }
  bool ok() const { return ok_; }
  // The first run that failed, when one did.
  const std::string& failed() const { return failed_; }
  Records R;

 private:
  bool check(const char* what, int rc) {
    if (rc < 0 && failed_.empty()) failed_ = std::string(what) + " " + std::to_string(rc);
    return rc >= 0;
  }
  bool fill() {
    static zx_token_ tokens[ZX_TOKENS_MAX];
    static char out[4096];
    static char words[8][ZX_CHOP_WORD_SIZE];
    int n = ZX_TOKENS_MAX;
    bool good = check("parse", zx_aaaahb(&R.of_zx_parse_info)) &&
                check("parse run", zx_aaaahc(s_, "Name", "Dr. Mary Ann Jones-Smith, Jr.", tokens, &n,
                                             R.of_zx_parse_info)) &&
                check("rule", zx_aaaaht(s_, R.of_zx_parse_info, &R.of_zx_solution_rule)) &&
                check("morph", zx_parse_info_morph_analyzer_info_get(s_, R.of_zx_parse_info,
                                                                     &R.of_zx_morph_analyzer_info));
    good = good && check("match", zx_aaaagk(&R.of_zx_match_info_)) &&
           check("match run", zx_aaaagd(s_, "Name", 85, "Bill Smyth", out, R.of_zx_match_info_));
    good = good && check("stdzn", zx_aaaanm(&R.of_zx_stand_info_)) &&
           check("stdzn run", zx_aaaano(s_, "Name", "mr  john smith jr", out, R.of_zx_stand_info_));
    good = good && check("gender", zx_aaaasw(&R.of_zx_gender_info)) &&
           check("gender run", zx_aaaatd(s_, "Name", "Mary Ann Jones", out, R.of_zx_gender_info));
    good = good && check("ident", zx_aaaati(&R.of_zx_ident_info)) &&
           check("ident run", zx_aaaatp(s_, "Contact Field", "Jane Q. Smith", out, R.of_zx_ident_info));
    n = ZX_TOKENS_MAX;
    good = good && check("extract", zx_extract_info_init(&R.of_zx_extract_info)) &&
           check("extract run", zx_extract_with_info(s_, "Contact",
                                                     "Call Dr. Jane Q. Smith at (217) 555-0123, 1600 N Main St, "
                                                     "Springfield, IL 62701",
                                                     tokens, &n, R.of_zx_extract_info));
    good = good && check("case", zx_case_info_init(&R.of_zx_case_info)) &&
           check("case run", zx_aaaauf(s_, "Proper Name", "o'neil mcdonald iii", out, 1024, R.of_zx_case_info));
    int score = 0;
    good = good && check("lang", zx_language_guess_info_init(s_, &R.of_zx_lang_info)) &&
           check("lang run", zx_language_guess_score_with_info(s_, "Language", "the house by the river", &score,
                                                               R.of_zx_lang_info));
    const int locales[] = {en_, de_};
    int guessed = 0;
    good = good && check("guess", zx_guess_info_init(s_, &R.of_zx_guess_info)) &&
           check("guess run", zx_guess_locale_with_info(s_, "Text", "the house by the river", locales, nullptr, 2,
                                                        &guessed, R.of_zx_guess_info));
    good = good && check("patrn", zx_patrn_info_init(&R.of_zx_patrn_info));
    int count = 8;
    good = good && check("chop", zx_chop_info_init(s_, &R.of_zx_chop_info)) &&
           check("chop run", zx_chop_string_with_info(s_, 0, "one two, three", words, &count, R.of_zx_chop_info));
    return good;
  }

  zx_session_info_* s_ = nullptr;
  int en_ = 0, de_ = 0;
  bool ok_ = false;
  std::string failed_;
};

// Index values that lie outside every record: below zero and far beyond.
inline const int out_of_range_indexes[] = {-1, INT_MIN, INT_MAX};

}  // namespace zxtest
