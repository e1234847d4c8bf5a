// The word-analysis result record: every step of one analysis, kept for a
// host that wants to know why a word got its categories (the uppercased and
// normalized texts, what each vocabulary and categorization regexlib gave,
// the number check, the default categories and the final lists).
//
// The record owns everything it reports: texts and abbreviations are its own
// strings, its word list has heap vectors and tokens from a pool of its own,
// and its final lists are deep heap copies.  So it stays readable after the
// session's next analysis, after its libraries go, and after the session
// closes; it needs no session to be freed.
//
// A record given to a second analysis is emptied first.  The parse,
// identification and extraction result records each hold one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/run_record.h"

struct zx_session_info_;

namespace zx {

// A word list that owns its storage: heap vectors and tokens from a pool
// its holder keeps (made at the first copy and kept across copies, so a
// record reused for many runs takes it once; the holder destroys it after
// clearing every list taken from it).
struct owned_word_list {
  word_list list{};
  bool present = false;

  owned_word_list() = default;
  owned_word_list(const owned_word_list&) = delete;
  owned_word_list& operator=(const owned_word_list&) = delete;
  ~owned_word_list() { clear(); }
  // Replaces the list by a copy of src.  0 or -1001 (then no list).
  int copy_from(const word_list& src, block_pool*& pool);
  // Gives the words back to their pool.
  void clear();
  int32_t count() const { return present ? word_list_count(list) : 0; }
};

// One word's steps.
struct morph_word_record {
  struct norm_step {
    int32_t regexlib;  // position in the settings block's list
    std::string text;  // after that regexlib
    int32_t matched;
  };
  struct vocab_result {
    int32_t vocab;  // position in the settings block's list
    std::string abbr;
    int32_t likelihood;
  };
  struct fuzzy_result {
    int32_t vocab;
    std::string word;  // the vocabulary's word that was found
  };
  struct cat_result {
    std::string regexlib;  // its name in the definition's entry
    int32_t entry;         // position of the entry
    std::string abbr;
    int32_t likelihood;
  };
  struct category {
    std::string abbr;
    int32_t likelihood;
  };
  std::string uppercased;
  std::vector<norm_step> norms;
  std::vector<vocab_result> vocab;
  std::vector<fuzzy_result> fuzzy;
  std::vector<cat_result> cats;
  int32_t number_check = 0;
  std::vector<category> defaults;
};

}  // namespace zx

struct zx_morph_analyzer_info {
  zx::record_kind<zx::RECORD_WORD_ANALYSIS> kind;  // first: see run_record.h
  block_pool* tokens = nullptr;  // of words
  zx::owned_word_list words;     // as before the analysis, every word
  int32_t normalization_count = 0;
  int32_t any_normalization = 0;
  int32_t vocab_count = 0;
  int32_t any_vocab = 0;
  int32_t fuzzy = 0;  // a similar-word search found a word other than the text
  int32_t cat_regexlib_count = 0;
  int32_t any_cat_regexlib = 0;
  std::vector<zx::morph_word_record> per_word;  // one per analysed word (at most 128)
  zx::word_categories* final_lists = nullptr;   // kept words only, deep heap copy
};

namespace zx {

// A new empty record.  0 or -1001.
int morph_analyzer_info_create(zx_morph_analyzer_info** out);
// Frees the record and all it holds (null is ignored).
void morph_analyzer_info_free(zx_morph_analyzer_info* info);
// Empties the record for a new analysis (the token pool stays).
void morph_analyzer_info_clear(zx_morph_analyzer_info& info);

// A word is kept when its text after the last normalization regexlib is
// not empty (with none, every word is kept).
// Index among the kept words of word i; -1 for a removed word or an i out
// of range.
int32_t morph_analyzer_info_kept_index_get(const zx_morph_analyzer_info& info, int32_t i);
// Position in the analysed word list of the k-th kept word; -1 when k is
// negative or there are not k + 1 kept words.
int32_t morph_analyzer_info_word_position_get(const zx_morph_analyzer_info& info, int32_t k);

}  // namespace zx
