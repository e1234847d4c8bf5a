// Language-guess runs: how much a text looks like the language of one
// language-guess definition, a whole number from 0 to 1000, and the result
// record that keeps every step of a run.
//
// A run preprocesses the text through the definition's preprocessing
// regexlibs, upper-cases it by the current locale's rules (unless the
// definition is case-sensitive), and weighs two scores by the scoring bias:
//   N, the n-gram score: the text's n-grams (cut into the session's work
//     profile, white space always squashed) against the trained profile,
//     1000 x (S - fl T) / (best T - fl T), where S sums each distinct
//     n-gram's log value (fl = ln(0.5 / trained total) for an unknown one)
//     times its count, T counts the n-grams and best is the trained
//     profile's best value.  S is summed in the order the text yields its
//     distinct n-grams, so a score never depends on the work table's
//     history; the n-gram records follow the same order.  N is 0 for an
//     empty trained profile, for a text without n-grams and when best and
//     fl coincide (no division by zero reaches the score).
//   R, the regex score: per known-pattern regexlib the bytes its matches
//     cover over the text's length, times the likelihood's weight (4, 2, 1,
//     0.5, 0.25, -4), averaged, times 1000, at most 1000.
// The score is fN N + fR R clamped to 0..1000 and truncated.  A bias or
// likelihood outside its table counts as "Equal" or "Medium", as the
// definition is written.  The stored "Squash Whitespace" bit does not change
// a run.  A record's first positions keep the classic rule for n-grams that
// touch the end marker (count - length + 1), which is diagnostic only.
//
// An untrained definition whose profile is not empty fails with -12000
// outside an edit session; in an edit session it is trained first.
//
// Cost: a run without a record takes nothing from the heap once the
// session's work area is warm, and neither does a run given a record that
// has held as much before (its entries are filled in place).  The work area keeps its last cut (the same
// cased text, window, options and case rules), so one text scored against
// several definitions is cut once.  Runs of one session must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/defn/defn.h"
#include "engine/library/regexlib/regx.h"
#include "engine/run/lang/ngram.h"
#include "engine/run/run_record.h"

struct zx_session_info_;

namespace zx {

constexpr size_t LANG_TEXT_MAX = 1024;       // internal bytes of a run's text
constexpr size_t LANG_RECORD_CODEPOINTS = 256;

// Scoring-bias factors and known-pattern weights, by stored value (outside
// the tables: "Equal", "Medium").
double lang_bias_ngram_factor(uint32_t bias);
double lang_bias_regex_factor(uint32_t bias);
double lang_likelihood_weight(uint32_t likelihood);
// fN N + fR R clamped to 0..1000 (a NaN gives 0); the score is it truncated.
double lang_score_total(uint32_t bias, double n, double r);

// The session's work area of language-guess runs.
struct lang_workspace {
  ngram_profile* profile = nullptr;         // owned; options 6, window 3 when made
  char pre[LANG_TEXT_MAX + 1] = {0};        // the preprocessed text
  char cased[LANG_TEXT_MAX + 1] = {0};      // the text n-grams are cut from
  bool upper_kept = false;                  // upper is upper_from cased by upper_rules
  char upper_from[LANG_TEXT_MAX + 1] = {0};
  char upper[LANG_TEXT_MAX + 1] = {0};
  const char* upper_rules = nullptr;
  regexlib_work rx;
  int32_t seq[NGRAM_SEQUENCE_MAX] = {0};    // the last cut
  size_t seq_count = 0;
  bool cut_kept = false;                    // the profile holds the cut of the fields below
  char cut_text[LANG_TEXT_MAX + 1] = {0};
  uint32_t cut_window = 0;
  uint32_t cut_options = 0;
  const char* cut_rules = nullptr;           // the case rules' language tag (null: general)
  // The cut's distinct n-grams where the text first yields them, in order,
  // with their counts.
  uint32_t distinct_at[NGRAM_SEQUENCE_MAX] = {0};
  uint32_t distinct_count[NGRAM_SEQUENCE_MAX] = {0};
  // Their packed keys and hashes, for the profiles' indexes (packed false:
  // a code point did not fit, the n-gram is looked up the long way).
  uint64_t distinct_key[NGRAM_SEQUENCE_MAX] = {0};
  size_t distinct_hash[NGRAM_SEQUENCE_MAX] = {0};
  bool distinct_packed[NGRAM_SEQUENCE_MAX] = {false};
  size_t distinct = 0;
  // The trained profiles scored so far, joined; the slot of each distinct
  // n-gram in it, found for the joint table's generation named.
  ngram_joint joint;
  const ngram_joint::slot* distinct_slot[NGRAM_SEQUENCE_MAX] = {nullptr};
  uint32_t slots_generation = 0;            // 0: not found for this cut
  // Each column's sum S for this cut, made in one pass with the slots
  // (summed per column in the cut's order, as a run alone would), when
  // every distinct n-gram was packed.
  bool sums_ready = false;
  double sums[ngram_joint::COLUMNS] = {0};
  // Each column's fl, by the serial it was worked out for.
  double floor_log[ngram_joint::COLUMNS] = {0};
  uint64_t floor_serial[ngram_joint::COLUMNS] = {0};
  uint32_t total = 0;                       // n-grams the cut gives
  uintptr_t stamp = 0;                      // marks the n-grams a cut has met
  // Which packed n-grams a cut has met: a small open-addressed table of
  // twice the most n-grams a cut gives, slots of an older cut stale by
  // their stamp.
  struct seen_slot {
    uint64_t key;
    uint32_t stamp;
    uint32_t index;  // into the distinct arrays
  };
  static constexpr size_t SEEN_SLOTS = 512;
  seen_slot seen[SEEN_SLOTS] = {};
  uint32_t seen_stamp = 0;
};

// Joins a trained definition's profile into the session's joint table now
// (when its definition is read), so that a batch's first pass finds it there
// as later passes do.  Nothing changes when it cannot be joined (memory, the
// table's columns all busy): its runs then join it or probe its own index.
void lang_defn_prepare(zx_session_info_& s, const defn_record& r);

int lang_workspace_create(zx_session_info_& s, void** slot);
void lang_workspace_free(zx_session_info_& s, void* slot);

// A record's list whose entries outlive the record's emptying: a run fills
// them again in place (strings and arrays keep their capacity), so a record
// given again takes no heap for what fits what it held before.
template <class T, class Store = std::vector<T>>
class kept_list {
 public:
  size_t size() const { return used_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  void clear() { used_ = 0; }
  void reserve(size_t n) { items_.reserve(n); }
  // The next entry to fill (an old one, or a new one made now); it counts
  // once filled (close).
  T& open() {
    if (used_ == items_.size()) items_.emplace_back();
    return items_[used_];
  }
  void close() { ++used_; }
  // Entries past the first n are freed (after an outsized run).
  void trim(size_t n) {
    if (items_.size() > n) items_.resize(n);
    if (used_ > n) used_ = n;
  }

 private:
  Store items_;
  size_t used_ = 0;
};

}  // namespace zx

// The result record (zx_lang_info in the public header).
struct zx_lang_info {
  zx::record_kind<zx::RECORD_LANG> kind;  // first: see run_record.h
  struct preproc_step {
    std::string text;
    uint32_t matched = 0;
  };
  struct input_ngram {
    std::string text;
    std::vector<int32_t> cps;  // length = the definition's window
    uint32_t frequency = 0;
  };
  struct known_result {
    std::string regexlib;
    uint32_t likelihood = 0;
    uint32_t covered = 0;
    double score = 0.0;        // the term times 1000
  };

  uint32_t defn_index = 0;
  zx::kept_list<preproc_step> steps;
  uint32_t any_matched = 0;
  char cased[zx::LANG_TEXT_MAX + 1] = {0};
  int32_t cps[zx::LANG_RECORD_CODEPOINTS] = {0};
  uint32_t cp_count = 0;
  zx::kept_list<input_ngram> ngrams;
  zx::kept_list<known_result> known;
  double ngram_raw = 0.0;
  double regex_raw = 0.0;
  double ngram_bias = 0.0;
  double regex_bias = 0.0;
  double ngram_weighted = 0.0;
  double regex_weighted = 0.0;
  double final_score = 0.0;    // clamped, not truncated
};

namespace zx {

// The run of definition r (kind 10, at index of the current locale) over
// internal text (at most LANG_TEXT_MAX bytes): *score 0..1000, written only
// on success.  A record given is emptied first, then filled.  Negative
// codes only; -1001 when a record's arrays cannot be had.
int lang_guess_run(zx_session_info_& s, defn_record& r, int32_t index, const char* text, int32_t* score,
                   zx_lang_info* info);

// First position of record n-gram i (1-based; 0 or count - length + 1 when
// the cased text does not hold it, as the header comment says).
int32_t lang_info_first_position(const zx_lang_info& info, size_t i);
// Training weight of record n-gram i: in an edit session the sum of the
// standards its text finds in the definition's training schemes; else 0.
int32_t lang_info_training_weight(zx_session_info_& s, const zx_lang_info& info, size_t i);

}  // namespace zx
