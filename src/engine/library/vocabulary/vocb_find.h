// Vocabulary lookups (exact, similar-word, growing prefix), the hit record,
// category-likelihood pairs and word-category records.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/library/vocabulary/vocb.h"

namespace zx {

// A found word with its categories and likelihoods, in the word's order.
struct vocab_hit {
  struct item {
    const category_record* category = nullptr;
    int32_t likelihood = 0;
  };
  const char* word = nullptr;
  int32_t category_count = 0;
  item items[VOCAB_MAX_WORD_CATS];
};

// State of a growing-prefix search over the word table.
struct vocab_prefix_range {
  int32_t low = 0;
  int32_t high = -1;
  int32_t done = 0;
};

void vocab_hit_fill(const vocab_word& w, const vocabulary& v, vocab_hit& hit);
int vocab_word_find(const vocabulary& v, const char* word, int& found, vocab_hit* hit);
// Threshold 0..100 (else -7000); found when the best similarity of a word
// with the same first character, times 100 and cut, reaches the threshold
// (among equals the first scanned, down and then up from the first word a
// halving search meets).  Searches the kept upper-cased forms through their index,
// built on first use for the current locale's casing rules: -1001 when
// memory for it runs out.  The search spends the call's similar-word steps
// (call_budget.h); once they are spent a search finds nothing, and the first
// such search of the call gives warning 4103 (message 1486).
int vocab_word_find_similar(zx_session_info_* s, const vocabulary& v, const char* word, int threshold, int& found,
                            vocab_hit* hit);
// The same search giving the index in the word table of the word found, or
// -1, for a caller that keeps the answers.
int vocab_word_similar_index(zx_session_info_* s, const vocabulary& v, const char* word, int threshold,
                             int32_t& index);
int vocab_word_lookup(zx_session_info_* s, const vocabulary& v, const char* word, int similar, int threshold,
                      int& found, vocab_hit* hit);
// The same with the word's hash (vocab_word_hash), which every vocabulary
// keys its words by: one word looked up in several vocabularies is hashed once.
uint64_t vocab_word_hash(const char* word);
int vocab_word_find_hashed(const vocabulary& v, const char* word, uint64_t hash, int& found, vocab_hit* hit);
int vocab_word_lookup_hashed(zx_session_info_* s, const vocabulary& v, const char* word, uint64_t hash, int similar,
                             int threshold, int& found, vocab_hit* hit);
// The exact lookup alone, for a caller that hashes a word once and asks
// several vocabularies without similar-word search: 1 found (hit filled
// when given), else 0.
int vocab_word_find_exact(const vocabulary& v, const char* word, uint64_t hash, vocab_hit* hit);
// The index in the word table of the word that lookup finds, or -1.
int32_t vocab_word_index_find(const vocabulary& v, const char* word, uint64_t hash);
// A number naming the vocabulary's exact-lookup table, never given twice in
// the process: every change of the word table drops the table, and the next
// one gets a new number.  0 while there is none.  A caller that keeps what
// the exact lookups answered may reuse it while the number stays.
uint64_t vocab_lookup_serial(const vocabulary& v);
const category_record& vocab_category_get(const vocabulary& v, int index);

void vocab_prefix_range_init(const vocabulary& v, vocab_prefix_range& r);
// 0 when prefix is word or its beginning; else -1 / 1 by the first differing
// byte, 1 when the word ends first.
int vocab_prefix_compare(const char* prefix, const char* word);
// One step of a growing-prefix search; stop is set to the range's done flag.
void vocab_prefix_lookup(const vocabulary& v, vocab_prefix_range& r, const char* prefix, int& found, int& stop,
                         vocab_hit* hit);

// ---- category-likelihood pairs ----

struct cat_like {
  int32_t likelihood = 0;
  category_record* category = nullptr;
  bool owned = false;  // a deep copy owns its record
};

void cat_like_set(const category_record* rec, int likelihood, cat_like& e);
int cat_like_copy(zx_session_info_* s, const cat_like& src, cat_like& dst, int deep);
int cat_like_likelihood_get(const cat_like& e);
void cat_like_clear(zx_session_info_* s, cat_like& e);

using cat_like_list = std::vector<cat_like*>;
void cat_like_list_remove(cat_like_list& list, const cat_like* e);
void cat_like_list_clear(cat_like_list& list);

constexpr size_t WORD_CAT_TEXT = 260;

struct word_cat_record {
  char word[WORD_CAT_TEXT] = {0};
  cat_like_list* list = nullptr;
};

// Owns the records, lists and pairs word analysis builds; freed as a whole.
struct word_cat_arena {
  std::deque<word_cat_record> records;
  std::deque<cat_like_list> lists;
  std::deque<cat_like> pairs;
};

// The word is cut at a character boundary to fit the record's text field.
int word_cat_record_build(zx_session_info_* s, word_cat_arena& arena, const vocab_hit& hit, word_cat_record*& out);
inline cat_like_list* word_cat_record_list_get(word_cat_record& r) { return r.list; }
inline void word_cat_record_list_clear(word_cat_record& r) {
  if (r.list) r.list->clear();
}

}  // namespace zx
