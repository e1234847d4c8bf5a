// Word analysis: gives each chopped word candidate categories with
// likelihoods.  Each word is upper-cased (when the settings say so),
// normalized by regexlibs, looked up in vocabularies (exactly, then by
// similarity when fuzzy lookup is on); a word no vocabulary knows gets the
// categories of the categorization regexlibs that match it as chopped, else
// NUM when every character of it is a number to the chopping table, else
// the default categories.  Every parse, identification, extraction and
// locale-guess run analyses its words here.
//
// The settings block (morph_analyzer_defn) refers to its definition's lists,
// which must outlive it.  An analysis runs in the session's work area: its
// lists live in the work area's arena until the next analysis of the session
// rewinds it, and a warm work area analyses without taking heap memory.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/pool.h"
#include "engine/core/status.h"
#include "engine/defn/defn.h"
#include "engine/defn/defn_cats.h"
#include "engine/defn/optp.h"
#include "engine/library/regexlib/regx.h"
#include "engine/library/vocabulary/vocb_find.h"
#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/morph/morph_words.h"

struct zx_session_info_;
struct chopper;
// The result record that can record every step of an analysis for a host.
struct zx_morph_analyzer_info;

namespace zx {

constexpr int E_MORPH_NOT_SET = E_NOT_SET;
enum morph_msg : int { MSG_MORPH_NOT_SET = 235 };

// Analysis flag: keep each word's normalized text with its category list.
constexpr int32_t MORPH_KEEP_TEXT = 1;
// Analysis flag: the caller vouches that the list is unchanged since the
// session's previous analysis of it.  When that analysis removed no word and
// normalized alike (same upper-casing, normalization regexlibs and case
// rules), the normalized texts it left in the work area are taken again.
constexpr int32_t MORPH_WORDS_KEPT = 2;
constexpr int32_t MORPH_NORM_KEPT = 8;  // normalization regexlibs a kept normalization can name
constexpr int32_t MORPH_VOCABS_KEPT = 8;  // vocabularies an analysis finds once
constexpr int32_t MORPH_CATS_KEPT = 8;    // categorization regexlibs an analysis finds once
constexpr int32_t MORPH_NUMBER_LIKELIHOOD = 50;
constexpr size_t MORPH_ARENA_KB = 512;

// How a definition analyses its words.
struct morph_analyzer_defn {
  int32_t set = 0;  // 1 once filled
  int32_t normalization_count = 0;
  const int32_t* normalization = nullptr;  // regexlib slot indices, in order
  int32_t vocab_count = 0;
  const vocab_ref* vocabs = nullptr;  // vocabulary slot indices and stop flags, in order
  category_record number_category;    // "NUM", "Number", id 0
  const std::vector<default_category*>* default_categories = nullptr;
  const cat_regexlib* cat_regexlibs = nullptr;
  int32_t cat_regexlib_count = 0;
  int32_t number_check = 1;
  int32_t uppercase = 1;
  int32_t chopper = -1;  // whose chopping table the number check asks; -1 the built-in one
  fuzzy_params fuzzy;
};

void morph_analyzer_defn_init(zx_session_info_* s, morph_analyzer_defn& d);
// True when both settings normalize a word alike (upper-casing and the
// normalization regexlibs in order); the case rules are the caller's.
bool morph_normalization_same(const morph_analyzer_defn& a, const morph_analyzer_defn& b);
// Stores the values (the lists by reference), copies the fuzzy parameters
// and marks the block set.  -7000 for a negative count or a count without
// its list.
int morph_analyzer_defn_set(zx_session_info_* s, morph_analyzer_defn& d, int32_t normalization_count,
                            const int32_t* normalization, const cat_regexlib* cat_regexlibs, int32_t cat_regexlib_count,
                            const std::vector<default_category*>* default_categories, int32_t number_check,
                            int32_t uppercase, int32_t chopper, int32_t vocab_count, const vocab_ref* vocabs,
                            const fuzzy_params& fuzzy);

// The lookups of a list of vocabularies kept per word text: the word of
// that text each vocabulary's own lookup found (-1 none), so that a word
// seen before costs one probe, not one per vocabulary.  It holds while every
// vocabulary keeps its lookup serial (vocab_lookup_serial): an edit of a word
// table, a reload or a freed vocabulary changes it, and the kept answers are
// dropped.  Fuzzy lookups are kept as well, by threshold and casing rules,
// for one call only (call_budget.h): what a similar-word search found
// depends on what the call had left to spend, so no later call takes it.
// Their rows are filled as the analysis asks, vocabulary by vocabulary.  At
// most MORPH_MEMO_WORDS texts of up to MORPH_MEMO_TEXT - 1 bytes; when full
// it starts again empty.
constexpr int32_t MORPH_MEMOS_KEPT = 4;  // lists of vocabularies a session keeps answers for
constexpr size_t MORPH_MEMO_WORDS = 2048;
constexpr size_t MORPH_MEMO_TEXT = 32;
struct morph_vocab_memo {
  int32_t count = 0;  // vocabularies; 0: a free slot
  const vocabulary* vocabs[MORPH_VOCABS_KEPT] = {};
  uint64_t serials[MORPH_VOCABS_KEPT] = {};
  uint64_t last = 0;  // the session's analysis count at the last use
  int32_t threshold = -1;  // fuzzy lookups at this threshold; -1 exact ones
  int32_t locale = 0;      // fuzzy: the current locale, whose casing rules compare
  uint64_t call = 0;       // fuzzy: the serial of the call the answers belong to
  size_t used = 0;    // texts kept
  // By hash, linear probing: epoch << 12 | (entry + 1); a slot of another
  // epoch is free, so emptying the table is one step.
  std::vector<uint32_t> slots;
  uint32_t epoch = 1;
  std::vector<uint64_t> hashes;  // per entry
  std::vector<char> texts;       // entry e: texts[e * MORPH_MEMO_TEXT ...]
  std::vector<int32_t> at;       // entry e, vocabulary j: at[e * count + j]; fuzzy: -2 not yet asked
};

// The session's work area: the normalized text of each word, the arena the
// lists of an analysis live in (512 KB blocks), the chopper of the number
// check, and the buffers the lookups and regexlibs work in.
struct morph_workspace {
  int32_t count = 0;  // words normalized in the current analysis
  char slots[MORPH_WORDS_MAX][CHOP_MARKS];
  arena work;
  const chopper* number_chopper = nullptr;  // none: the built-in one
  vocab_hit hit;
  regexlib_work rx;
  vocabulary* vocabs[MORPH_VOCABS_KEPT] = {};  // the analysis's vocabularies as found (null: not yet)
  regexlib* norms[MORPH_NORM_KEPT] = {};       // its normalization regexlibs likewise
  regexlib* cats[MORPH_CATS_KEPT] = {};        // and its categorization regexlibs
  morph_vocab_memo memos[MORPH_MEMOS_KEPT];
  morph_vocab_memo* memo = nullptr;  // the current analysis's, if any
  uint64_t analyses = 0;
  // How the last analysis normalized, when it removed no word (list null
  // otherwise): what MORPH_WORDS_KEPT compares.
  struct normalized {
    const word_list* list = nullptr;
    int32_t count = 0;
    int32_t uppercase = 0;
    int32_t normalization_count = 0;
    int32_t normalization[MORPH_NORM_KEPT] = {};
    const char* tag = nullptr;  // the case rules' language tag (null: general)
    // Per word of the list the analysis went through: -1 not asked, else
    // whether the number check's chopper calls it a number.
    const chopper* number_chopper = nullptr;
    int8_t number[MORPH_WORDS_MAX];
  } kept;
};

// Session part hooks of the work area.
int morph_workspace_create(zx_session_info_& s, void** slot);
void morph_workspace_free(zx_session_info_& s, void* slot);
morph_workspace* morph_workspace_of(zx_session_info_* s);
// Count 0, arena rewound, and the number check's chopper: none for -1,
// else the chopper of that index (its lookup failure is returned).
int morph_workspace_reset(zx_session_info_* s, morph_workspace& ws, int32_t chopper);

// Analyses the first 128 words of words and gives *out one category list
// per kept word, in word order, in the work area's arena (valid until the
// session's next analysis).  Words normalized to the empty text, and words
// past the 128th, leave the word list, so that its words and the lists pair
// one to one.  flags: MORPH_KEEP_TEXT, MORPH_WORDS_KEPT (taken only
// without an info record).  With an info record (morph_info.h),
// the record is emptied and then records every step; without one nothing is
// recorded or allocated for it.
// 0, or -1200 (message 235) for settings not set, the chopper's lookup
// failure (nothing analysed), and the failures of the regexlibs, the
// vocabularies, the chopping table and the arena as they come; on failure
// *out is null and the word list is unchanged.
int morph_analyze_word_list(zx_session_info_* s, const morph_analyzer_defn& d, word_list& words, int32_t flags,
                            word_categories** out, zx_morph_analyzer_info* info);
// The same analysis of words from..to (inclusive, at most the first 128 of
// them) of a list that stays as it is: word k of the range has its
// normalized text in the work area's slot k, and the lists pair one to one
// with the range's words whose slot is not empty.  Nothing is recorded.
// -2001 for a range outside the list; else as above.
int morph_analyze_word_range(zx_session_info_* s, const morph_analyzer_defn& d, const word_list& words, int32_t from,
                             int32_t to, word_categories** out);

}  // namespace zx
