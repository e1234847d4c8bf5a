// Vocabulary lookups and word-category records.
#include "engine/library/vocabulary/vocb_find.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/strutil.h"

namespace zx {

void vocab_hit_fill(const vocab_word& w, const vocabulary& v, vocab_hit& hit) {
  hit.word = w.text;
  int32_t n = 0;
  const size_t ncat = v.categories.size();
  for (int32_t e = 0; e < w.category_count && n < VOCAB_MAX_WORD_CATS; ++e) {
    const vocab_entry& en = w.entries[e];
    if (en.category < 0 || static_cast<size_t>(en.category) >= ncat) continue;  // never filled
    hit.items[n].category = &v.categories[en.category];
    hit.items[n].likelihood = en.likelihood;
    ++n;
  }
  hit.category_count = n;
}

static const char* text_of(const vocab_word& w) { return w.text ? w.text : ""; }

int vocab_word_find(const vocabulary& v, const char* word, int& found, vocab_hit* hit) {
  found = 0;
  if (!word) return 0;
  size_t lo = 0, hi = v.words.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = std::strcmp(word, text_of(v.words[mid]));
    if (c == 0) {
      found = 1;
      if (hit) vocab_hit_fill(v.words[mid], v, *hit);
      return 0;
    }
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

int vocab_word_find_similar(zx_session_info_* s, const vocabulary& v, const char* word, int threshold, int& found,
                            vocab_hit* hit) {
  if (int rc = check_session(s)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "word", word)) return rc;
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "word", word)) return rc;
  if (int rc = check_false(s, ZX_UNIT, __LINE__, "threshold < 0", threshold < 0)) return rc;
  if (int rc = check_false(s, ZX_UNIT, __LINE__, "threshold > 100", threshold > 100)) return rc;
  found = 0;
  const int64_t n = static_cast<int64_t>(v.words.size());
  if (n == 0) return 0;
  const int32_t first = vocb_first_codepoint(word);
  // Halving on first code points; the midpoint is the lower middle,
  // low + (high - low) / 2, and the first equal middle is taken.
  int64_t lo = 0, hi = n - 1, at = -1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    int32_t c = vocb_first_codepoint(text_of(v.words[mid]));
    if (c == first) {
      at = mid;
      break;
    }
    if (first < c)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (at < 0) return 0;
  double best = 0.0;
  int64_t best_at = at;
  auto consider = [&](int64_t i) {
    double sim = text_similarity(s, 0, word, text_of(v.words[i]));
    if (sim > best) {
      best = sim;
      best_at = i;
    }
  };
  for (int64_t i = at; i >= 0 && vocb_first_codepoint(text_of(v.words[i])) == first; --i) consider(i);
  for (int64_t i = at; i < n && vocb_first_codepoint(text_of(v.words[i])) == first; ++i) consider(i);
  int score = static_cast<int>(best * 100.0);
  if (score < threshold) return 0;
  found = 1;
  if (hit) vocab_hit_fill(v.words[best_at], v, *hit);
  return 0;
}

int vocab_word_lookup(zx_session_info_* s, const vocabulary& v, const char* word, int similar, int threshold,
                      int& found, vocab_hit* hit) {
  vocab_word_find(v, word, found, hit);
  if (found || !similar) return 0;
  return vocab_word_find_similar(s, v, word, threshold, found, hit);
}

const category_record& vocab_category_get(const vocabulary& v, int index) { return v.categories[index]; }

void vocab_prefix_range_init(const vocabulary& v, vocab_prefix_range& r) {
  r.low = 0;
  r.high = static_cast<int32_t>(v.words.size()) - 1;
  r.done = 0;
}

int vocab_prefix_compare(const char* prefix, const char* word) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(prefix);
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  for (;; ++p, ++w) {
    if (*p == 0) return 0;
    if (*w == 0) return 1;
    if (*p != *w) return *p < *w ? -1 : 1;
  }
}

void vocab_prefix_lookup(const vocabulary& v, vocab_prefix_range& r, const char* prefix, int& found, int& stop,
                         vocab_hit* hit) {
  found = 0;
  if (r.done) return;
  const int32_t n = static_cast<int32_t>(v.words.size());
  int32_t lo = std::max(r.low, 0), hi = std::min(r.high, n - 1);
  int32_t mid = -1;
  int last = 0;  // last comparison: <0 prefix before the middle word
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    last = std::strcmp(prefix, text_of(v.words[mid]));
    if (last == 0) {
      found = 1;
      break;
    }
    if (last < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (mid < 0) {  // empty range: no word can begin with the prefix
    r.done = 1;
    stop = 1;
    return;
  }
  // Words before lo sort before the prefix and so before any longer one;
  // a word at hi after the prefix that does not begin with it bounds the rest.
  r.low = lo;
  if (hi >= 0 && hi >= r.low && hi < n) {
    const char* wh = text_of(v.words[hi]);
    if (vocab_prefix_compare(prefix, wh) != 0 && std::strcmp(prefix, wh) < 0) r.high = hi;
  }
  if (found && hit) vocab_hit_fill(v.words[mid], v, *hit);
  int32_t next = last < 0 ? mid : mid + 1;
  r.done = !(next >= 0 && next < n && vocab_prefix_compare(prefix, text_of(v.words[next])) == 0);
  stop = r.done;
}

// ---- category-likelihood pairs ----

void cat_like_set(const category_record* rec, int likelihood, cat_like& e) {
  e.category = const_cast<category_record*>(rec);
  e.likelihood = likelihood;
  e.owned = false;
}

int cat_like_copy(zx_session_info_* s, const cat_like& src, cat_like& dst, int deep) {
  dst.likelihood = src.likelihood;
  if (!deep || !src.category) {
    dst.category = src.category;
    dst.owned = false;
    return 0;
  }
  if (fault_hit()) return E_NO_MEMORY;
  auto* copy = new (std::nothrow) category_record();
  if (!copy) return E_NO_MEMORY;
  category_record_copy(s, *src.category, *copy);
  dst.category = copy;
  dst.owned = true;
  return 0;
}

int cat_like_likelihood_get(const cat_like& e) { return e.likelihood; }

void cat_like_clear(zx_session_info_*, cat_like& e) {
  if (e.owned) delete e.category;
  e = cat_like{};
}

void cat_like_list_remove(cat_like_list& list, const cat_like* e) {
  auto it = std::find(list.begin(), list.end(), e);
  if (it != list.end()) list.erase(it);
}

void cat_like_list_clear(cat_like_list& list) { list.clear(); }

int word_cat_record_build(zx_session_info_*, word_cat_arena& arena, const vocab_hit& hit, word_cat_record*& out) {
  out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  arena.lists.emplace_back();
  cat_like_list* list = &arena.lists.back();
  arena.records.emplace_back();
  word_cat_record* rec = &arena.records.back();
  const char* w = hit.word ? hit.word : "";
  size_t n = vocb_cut_at_char(w, std::strlen(w), WORD_CAT_TEXT - 1);
  std::memcpy(rec->word, w, n);
  rec->word[n] = 0;
  rec->list = list;
  for (int32_t i = 0; i < hit.category_count; ++i) {
    arena.pairs.emplace_back();
    cat_like_set(hit.items[i].category, hit.items[i].likelihood, arena.pairs.back());
    list->push_back(&arena.pairs.back());
  }
  out = rec;
  return 0;
}

}  // namespace zx
