// The word-analysis result record: every step of one analysis, kept for a
// host that wants to know why a word got its categories (the uppercased and
// normalized texts, what each vocabulary and categorization regexlib gave,
// the number check, the default categories and the final lists).
//
// The record owns everything it reports: texts and abbreviations are its own
// strings, its word list has vectors and tokens from a pool of its own, and
// its final lists and their category records are copies in an arena of its
// own.  So it stays readable after the session's next analysis, after its
// libraries go, and after the session closes; it needs no session to be
// freed.
//
// A record given to a second analysis is emptied first, keeping its room.  The parse,
// identification and extraction result records each hold one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run/chop/chop_run.h"
#include "engine/run/morph/morph_cats.h"
#include "engine/run/run_record.h"

struct zx_session_info_;

namespace zx {

// A word list that owns its storage: vectors of its own and tokens from a
// pool its holder keeps (made at the first copy and kept across copies, so a
// record reused for many runs takes it once; the holder destroys it after
// clearing every list taken from it).  Clearing gives the tokens back and
// keeps the vectors' room for the next copy.
struct owned_word_list {
  word_list list{};
  bool present = false;

  owned_word_list() = default;
  owned_word_list(const owned_word_list&) = delete;
  owned_word_list& operator=(const owned_word_list&) = delete;
  ~owned_word_list();
  // Replaces the list by a copy of src.  0 or -1001 (then no list).
  int copy_from(const word_list& src, block_pool*& pool);
  // Gives the words back to their pool.
  void clear();
  int32_t count() const { return present ? word_list_count(list) : 0; }

 private:
  bool ready = false;  // the vectors are set up
};

// A record's list of steps whose entries outlive the record's emptying: an
// analysis fills them again in place (their strings keep their capacity), so
// a record given again takes no heap for what fits what it held before.  An
// entry is given as its In, whose texts are views, so that nothing is copied
// on the way in.
template <class T>
class kept_steps {
 public:
  using In = typename T::In;
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  const T& operator[](size_t i) const { return items_[i]; }
  const T& front() const { return items_[0]; }
  const T& back() const { return items_[used_ - 1]; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + used_; }
  void clear() { used_ = 0; }
  void push_back(const In& in) {
    if (used_ == items_.size()) items_.emplace_back();
    items_[used_++].set(in);
  }

 private:
  std::vector<T> items_;
  size_t used_ = 0;
};

// One word's steps.
struct morph_word_record {
  struct norm_step {
    struct In {
      int32_t regexlib;
      std::string_view text;
      int32_t matched;
    };
    int32_t regexlib;  // position in the settings block's list
    std::string text;  // after that regexlib
    int32_t matched;
    void set(const In& in) {
      regexlib = in.regexlib;
      text.assign(in.text);
      matched = in.matched;
    }
  };
  struct vocab_result {
    struct In {
      int32_t vocab;
      std::string_view abbr;
      int32_t likelihood;
    };
    int32_t vocab;  // position in the settings block's list
    std::string abbr;
    int32_t likelihood;
    void set(const In& in) {
      vocab = in.vocab;
      abbr.assign(in.abbr);
      likelihood = in.likelihood;
    }
  };
  struct fuzzy_result {
    struct In {
      int32_t vocab;
      std::string_view word;
    };
    int32_t vocab;
    std::string word;  // the vocabulary's word that was found
    void set(const In& in) {
      vocab = in.vocab;
      word.assign(in.word);
    }
  };
  struct cat_result {
    struct In {
      std::string_view regexlib;
      int32_t entry;
      std::string_view abbr;
      int32_t likelihood;
    };
    std::string regexlib;  // its name in the definition's entry
    int32_t entry;         // position of the entry
    std::string abbr;
    int32_t likelihood;
    void set(const In& in) {
      regexlib.assign(in.regexlib);
      entry = in.entry;
      abbr.assign(in.abbr);
      likelihood = in.likelihood;
    }
  };
  struct category {
    struct In {
      std::string_view abbr;
      int32_t likelihood;
    };
    std::string abbr;
    int32_t likelihood;
    void set(const In& in) {
      abbr.assign(in.abbr);
      likelihood = in.likelihood;
    }
  };
  std::string uppercased;
  kept_steps<norm_step> norms;
  kept_steps<vocab_result> vocab;
  kept_steps<fuzzy_result> fuzzy;
  kept_steps<cat_result> cats;
  int32_t number_check = 0;
  kept_steps<category> defaults;

  // Empty, keeping the room of every list and text.
  void reset() {
    uppercased.clear();
    norms.clear();
    vocab.clear();
    fuzzy.clear();
    cats.clear();
    number_check = 0;
    defaults.clear();
  }
};

// The per-word records of the last analysis; the ones past them keep their
// room for the next (at most 128, one per word an analysis records).
class morph_word_records {
 public:
  size_t size() const { return used_; }
  morph_word_record& operator[](size_t i) { return items_[i]; }
  const morph_word_record& operator[](size_t i) const { return items_[i]; }
  void clear() { used_ = 0; }
  // n empty records.
  void resize(size_t n) {
    if (items_.size() < n) items_.resize(n);
    for (size_t i = 0; i < n; ++i) items_[i].reset();
    used_ = n;
  }

 private:
  std::vector<morph_word_record> items_;
  size_t used_ = 0;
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
  zx::morph_word_records per_word;             // one per analysed word (at most 128)
  zx::word_categories* final_lists = nullptr;  // kept words only, in final_room
  // Where the final lists and their own copies of the category records
  // live: rewound, not freed, when the record is emptied.
  zx::arena final_room;
  std::vector<std::pair<const category_record*, category_record*>> final_copies;  // scratch: source -> copy
};

namespace zx {

// A new empty record.  0 or -1001.
int morph_analyzer_info_create(zx_morph_analyzer_info** out);
// Frees the record and all it holds (null is ignored).
void morph_analyzer_info_free(zx_morph_analyzer_info* info);
// Empties the record for a new analysis; what it holds keeps its room (the
// token pool, the word lists' vectors, the per-word lists, the final lists'
// arena), so a warm record given again takes no heap.
void morph_analyzer_info_clear(zx_morph_analyzer_info& info);
// The final lists: a copy of lists in the record's own storage, with copies
// of the category records they refer to.  0 or -1001 (then none).
int morph_analyzer_info_final_set(zx_session_info_* s, zx_morph_analyzer_info& info, const word_categories& lists);

// A word is kept when its text after the last normalization regexlib is
// not empty (with none, every word is kept).
// Index among the kept words of word i; -1 for a removed word or an i out
// of range.
int32_t morph_analyzer_info_kept_index_get(const zx_morph_analyzer_info& info, int32_t i);
// Position in the analysed word list of the k-th kept word; -1 when k is
// negative or there are not k + 1 kept words.
int32_t morph_analyzer_info_word_position_get(const zx_morph_analyzer_info& info, int32_t k);

}  // namespace zx
