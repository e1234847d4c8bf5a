// Per-word category lists: for each word of an analysis, its candidate
// categories with likelihoods in the order they were added, and optionally
// the word's normalized text.  The parsers, identification, extraction and
// locale guessing read them.
//
// Lists made in an arena live until the arena is rewound (the word-analysis
// work area rewinds its arena at every analysis); word_categories_clear
// empties them and gives back any category record an entry owns.  Lists made
// on the heap (arena none) are freed with word_categories_free.  An entry
// owns its category record only after a deep copy; a shallow entry refers to
// the record of the vocabulary, definition or settings block it came from,
// which must outlive it.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"
#include "engine/library/vocabulary/vocb_find.h"

struct zx_session_info_;

namespace zx {

constexpr int32_t MORPH_WORDS_MAX = 128;  // words one analysis gives lists to

// One word's entries.
struct word_cat_list {
  arena* where = nullptr;  // none: the heap
  cat_like* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// One list per word, in word order, with each word's normalized text or none.
struct word_categories {
  arena* where = nullptr;  // none: the heap
  int32_t count = 0;
  word_cat_list* lists[MORPH_WORDS_MAX] = {};
  char* texts[MORPH_WORDS_MAX] = {};
};

// An empty list in the arena (or on the heap).  0, -1001 or the arena's status.
int word_cat_list_create(arena* a, word_cat_list** out);
// Appends {likelihood, record} (the record referred to, not copied).
int word_cat_list_append_grown(word_cat_list& l, int32_t likelihood, const category_record* category);
inline int word_cat_list_append(word_cat_list& l, int32_t likelihood, const category_record* category) {
  if (l.count == l.capacity) return word_cat_list_append_grown(l, likelihood, category);
  cat_like& e = l.entries[l.count++];
  e.likelihood = likelihood;
  e.category = const_cast<category_record*>(category);
  e.owned = false;
  return 0;
}
// Frees a heap list (and owned records); empties an arena one.
void word_cat_list_free(zx_session_info_* s, word_cat_list* l);

int word_categories_create(zx_session_info_* s, arena* a, word_categories** out);
// Appends a word's list, with a copy of its text (arena or heap alike) when
// text is given.  -2001 when 128 words have lists already.  The lists take
// over a heap list.
int word_categories_append(zx_session_info_* s, word_categories& lists, const char* text, word_cat_list* list);
// A new set of lists in the arena (or on the heap) with a copy of every entry
// and text; deep copies own copies of the category records, so they outlive
// the libraries and definitions the source refers to.  On failure nothing is
// left.
int word_categories_copy(zx_session_info_* s, arena* a, const word_categories& src, word_categories** out, int deep);
// Empties the lists (count 0), giving back owned category records and, for
// heap lists, their memory.
void word_categories_clear(zx_session_info_* s, word_categories& lists);
// Clears and frees heap lists; arena lists are only cleared.  Null is ignored.
void word_categories_free(zx_session_info_* s, word_categories* lists);

inline int32_t word_categories_word_count(const word_categories& l) { return l.count; }
// Entries of word k.  -2001 when k is out of range.
int word_categories_count_get(const word_categories& l, int32_t k, int32_t* count);
// Entry j of word k.  -2001 when k or j is out of range.
int word_categories_entry_get(const word_categories& l, int32_t k, int32_t j, const cat_like** out);
// Word k's normalized text, or null (none kept, or k out of range).
const char* word_categories_text_get(const word_categories& l, int32_t k);
// The first entry of word i whose category has that id, or null.
inline const cat_like* word_category_entry_find(zx_session_info_*, const word_categories& l, int32_t i, int32_t id) {
  if (i < 0 || i >= l.count || !l.lists[i]) return nullptr;
  const word_cat_list& w = *l.lists[i];
  for (int32_t j = 0; j < w.count; ++j)
    if (w.entries[j].category && w.entries[j].category->id == id) return &w.entries[j];
  return nullptr;
}

}  // namespace zx
