// Vocabulary lookups and word-category records.
#include "engine/library/vocabulary/vocb_find.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
#include "engine/library/vocabulary/vocb_similar.h"
#include "platform/uchar.h"

namespace zx {

void vocab_hit_fill(const vocab_word& w, const vocabulary& v, vocab_hit& hit) {
  hit.word = vocab_word_text(v, w);
  int32_t n = 0;
  const size_t ncat = v.categories.size();
  if (w.cats & VOCAB_CATS_HELD) {  // most words: the one category the word holds
    const vocab_entry en = vocab_word_entry(v, w, 0);
    if (en.category >= 0 && static_cast<size_t>(en.category) < ncat) {
      hit.items[0].category = &v.categories[static_cast<size_t>(en.category)];
      hit.items[0].likelihood = en.likelihood;
      n = 1;
    }
    hit.category_count = n;
    return;
  }
  for (int32_t e = 0, count = vocab_word_category_count(v, w); e < count && n < VOCAB_MAX_WORD_CATS; ++e) {
    const vocab_entry en = vocab_word_entry(v, w, e);
    if (en.category < 0 || static_cast<size_t>(en.category) >= ncat) continue;  // never filled
    hit.items[n].category = &v.categories[en.category];
    hit.items[n].likelihood = en.likelihood;
    ++n;
  }
  hit.category_count = n;
}

// Word i's text, "" while unset.
static const char* text_of(const vocabulary& v, size_t i) {
  const char* t = vocab_word_text(v, v.words[i]);
  return t ? t : "";
}

// The word's index by the hash table of the prepared index: 1 found, 0 not
// there, -1 no table (the binary search answers).
static int exact_probe(const vocabulary& v, const char* word, uint64_t h, size_t& index);

int vocab_word_find(const vocabulary& v, const char* word, int& found, vocab_hit* hit) {
  found = 0;
  if (!word) return 0;
  return vocab_word_find_hashed(v, word, vocab_word_hash(word), found, hit);
}

int vocab_word_find_hashed(const vocabulary& v, const char* word, uint64_t hash, int& found, vocab_hit* hit) {
  found = vocab_word_find_exact(v, word, hash, hit);
  return 0;
}

int vocab_word_find_exact(const vocabulary& v, const char* word, uint64_t hash, vocab_hit* hit) {
  const int32_t at = vocab_word_index_find(v, word, hash);
  if (at < 0) return 0;
  if (hit) vocab_hit_fill(v.words[static_cast<size_t>(at)], v, *hit);
  return 1;
}

int32_t vocab_word_index_find(const vocabulary& v, const char* word, uint64_t hash) {
  if (!word) return -1;
  size_t at = 0;
  if (const int probed = exact_probe(v, word, hash, at); probed >= 0) return probed ? static_cast<int32_t>(at) : -1;
  size_t lo = 0, hi = v.words.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = std::strcmp(word, text_of(v, mid));
    if (c == 0) return static_cast<int32_t>(mid);
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return -1;
}

// ---- the similar-word search ----
//
// The search compares the query with every word that starts with the same
// code point, by the similarity of their upper-cased forms.  Casing and
// comparing every candidate per query made it slow, so each word's form is
// kept, sorted within its run, and a search reads only the prefixes of the
// forms that can still hold the answer (vocb_similar.h).  The forms of the
// general rules and of the vocabulary's own locale are made with the index
// when the words are read or sorted, as part of that operation.  Any other
// set of casing rules, and the whole index after another change of the word
// table, is made by the first search that needs it and charged to its call.

namespace {

constexpr int RULE_SETS = 4;  // general, "tr", "az", "lt"

int rule_set_of(const char* tag) {
  if (!tag) return 0;
  static const char* const tags[RULE_SETS] = {nullptr, "tr", "az", "lt"};
  for (int i = 1; i < RULE_SETS; ++i)
    if (std::strcmp(tag, tags[i]) == 0) return i;
  return 0;
}

const char* rule_tag(int set) {
  static const char* const tags[RULE_SETS] = {nullptr, "tr", "az", "lt"};
  return tags[set];
}

}  // namespace

struct vocab_similar_index {
  similar_runs runs;
  // Sets of casing rules that give the same forms share them.
  similar_forms_ptr forms[RULE_SETS];
  similar_scratch room;
  // Exact lookups: word indices by the hash of their text, open addressing
  // with linear probing, at most three quarters full; 0 marks a free slot.  Built
  // with the index, so a vocabulary read from a file answers a lookup with
  // one or two comparisons instead of a binary search of its table.  A slot
  // is one word: the index plus one in its low exact_bits bits and the top
  // bits of the word's hash above them, so a probe past another word mostly
  // reads no word and no text.
  std::vector<uint32_t> exact;
  uint32_t exact_bits = 0;
  uint64_t serial = 0;  // vocab_lookup_serial, set with exact
};

void vocab_similar_index_free::operator()(vocab_similar_index* x) const noexcept { delete x; }

namespace {

uint64_t text_hash(const char* s) {  // FNV-1a
  uint64_t h = 1469598103934665603ull;
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
  return h;
}

// Bits that hold every index plus one.
uint32_t exact_bits_for(size_t n) {
  uint32_t bits = 1;
  while (bits < 32 && (uint64_t{1} << bits) <= n) ++bits;
  return bits;
}

uint32_t exact_check(uint64_t h, uint32_t bits) { return static_cast<uint32_t>(h >> 32) >> bits << bits; }

// A build inside a call that ran out of steps.
struct out_of_steps {};

void pay(step_meter* meter, uint64_t n) {
  if (meter && !meter->take(n)) throw out_of_steps{};
}

// Texts chosen to share their slots would make the probes grow with the
// square of the words: past this many in all the table is given up, and
// the binary search answers.
size_t exact_probes_max(size_t n) { return 8 * n + 1024; }

void exact_build(const vocabulary& v, vocab_similar_index& x, step_meter* meter) {
  const size_t n = v.words.size();
  if (n >= (uint64_t{1} << 24)) return;  // too few check bits left: the binary search serves
  size_t size = 16;
  while (size < n + n / 3) size *= 2;
  x.exact_bits = exact_bits_for(n);
  x.exact.assign(size, 0);
  const size_t mask = size - 1;
  const uint32_t low = (uint32_t{1} << x.exact_bits) - 1;
  size_t probes = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* text = text_of(v, i);
    const uint64_t h = text_hash(text);
    const uint32_t check = exact_check(h, x.exact_bits);
    uint64_t read = meter ? std::strlen(text) + 1 : 0;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      if (++probes > exact_probes_max(n)) {
        pay(meter, read);
        std::vector<uint32_t>().swap(x.exact);
        return;
      }
      ++read;
      const uint32_t held = x.exact[slot];
      if (held == 0) {
        x.exact[slot] = check | static_cast<uint32_t>(i + 1);
        break;
      }
      // the first of equal texts answers
      if ((held & ~low) == check) {
        read += meter ? std::strlen(text) + 1 : 0;
        if (std::strcmp(text_of(v, (held & low) - 1), text) == 0) break;
      }
    }
    pay(meter, read);
  }
}

// The runs and the exact lookups of v, each word read charged to meter when
// one is given.  Throws std::bad_alloc, and out_of_steps.
std::unique_ptr<vocab_similar_index> index_build(const vocabulary& v, step_meter* meter) {
  auto x = std::make_unique<vocab_similar_index>();
  const size_t n = v.words.size();
  int32_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t first = vocb_first_codepoint(text_of(v, i));
    if (i == 0 || first != last) x->runs.emplace_back(static_cast<uint32_t>(i), 0);
    x->runs.back().second = static_cast<uint32_t>(i + 1);
    last = first;
  }
  pay(meter, n);
  exact_build(v, *x, meter);
  static std::atomic<uint64_t> serials{0};
  if (!x->exact.empty()) x->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
  return x;
}

// Whether the rules of sets one and two give the forms f gives.
bool same_forms(int one, int two, const similar_forms_sameness& same) {
  if (one == two || (same.ascii && same.dotless)) return true;
  auto dotted = [](int set) { return set == 1 || set == 2; };  // "tr", "az"
  return same.ascii && dotted(one) == dotted(two);
}

// Makes the forms of set, charged to meter when one is given (false when it
// ran out), and gives them to every set whose rules give the same.  Throws
// std::bad_alloc.
bool forms_make(const vocabulary& v, vocab_similar_index& x, int set, step_meter* meter) {
  similar_forms_ptr f = similar_forms_build(v, rule_tag(set), x.runs, meter);
  if (!f) return false;
  const similar_forms_sameness same = similar_forms_same(*f);
  for (int other = 0; other < RULE_SETS; ++other)
    if (!x.forms[other] && same_forms(set, other, same)) x.forms[other] = f;
  return true;
}

}  // namespace

uint64_t vocab_word_hash(const char* word) { return text_hash(word); }

static int exact_probe(const vocabulary& v, const char* word, uint64_t h, size_t& index) {
  const vocab_similar_index* x = v.similar.get();
  if (!x || x->exact.empty()) return -1;
  const size_t mask = x->exact.size() - 1;
  const uint32_t low = (uint32_t{1} << x->exact_bits) - 1;
  const uint32_t check = exact_check(h, x->exact_bits);
  for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = x->exact[slot];
    if (held == 0) return 0;
    const size_t at = (held & low) - 1;
    if ((held & ~low) == check && at < v.words.size() && std::strcmp(text_of(v, at), word) == 0) {
      index = at;
      return 1;
    }
  }
}

constexpr int MSG_SIMILAR_SPENT = 1486;  // steps of a call, the word

int vocab_similar_prepare(vocabulary& v) {
  v.similar.reset();
  try {
    v.similar.reset(index_build(v, nullptr).release());
    forms_make(v, *v.similar, 0, nullptr);
    const int own = rule_set_of(case_locale_lang_tag_get(v.head.locale.code));
    if (!v.similar->forms[own]) forms_make(v, *v.similar, own, nullptr);
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;  // what was made stays; a search makes the rest
  }
  return 0;
}

int vocab_word_find_similar(zx_session_info_* s, const vocabulary& v, const char* word, int threshold, int& found,
                            vocab_hit* hit) {
  found = 0;
  int32_t at = -1;
  if (int rc = vocab_word_similar_index(s, v, word, threshold, at)) return rc;
  if (at < 0) return 0;
  found = 1;
  if (hit) vocab_hit_fill(v.words[static_cast<size_t>(at)], v, *hit);
  return 0;
}

int vocab_word_similar_index(zx_session_info_* s, const vocabulary& v, const char* word, int threshold,
                             int32_t& index) {
  index = -1;
  if (int rc = check_session(s)) return rc;
  if (int rc = check_not_null(s, ZX_UNIT, __LINE__, "word", word)) return rc;
  if (int rc = check_not_empty(s, ZX_UNIT, __LINE__, "word", word)) return rc;
  if (int rc = check_false(s, ZX_UNIT, __LINE__, "threshold < 0", threshold < 0)) return rc;
  if (int rc = check_false(s, ZX_UNIT, __LINE__, "threshold > 100", threshold > 100)) return rc;
  const int64_t n = static_cast<int64_t>(v.words.size());
  if (n == 0) return 0;
  // Spent: not found, said once a call.
  auto spent = [&] {
    if (s->call.similar_reported) return 0;
    s->call.similar_reported = true;
    ZX_REPORT(s, W_SIMILAR_SPENT, MSG_SIMILAR_SPENT, static_cast<long long>(CALL_SIMILAR_STEPS), word);
    return 0;
  };
  step_meter steps{s->call.similar_steps, s};
  if (steps.left == 0) return spent();
  // The kept forms and the search's room belong to the record: like every
  // library of the loaded knowledge base it is not searched from two threads
  // at once.
  const char* tag = case_locale_lang_tag_get(current_locale_code(s));
  const int set = rule_set_of(tag);
  try {
    if (!v.similar) v.similar.reset(index_build(v, &steps).release());
    if (!v.similar->forms[set]) forms_make(v, *v.similar, set, &steps);
  } catch (const out_of_steps&) {
    return spent();
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  vocab_similar_index& x = *v.similar;
  if (!x.forms[set]) return spent();
  int32_t a[SIMILARITY_CODEPOINTS];
  const size_t na = similarity_form(tag, word, a);
  if (!steps.take(na + 64)) return spent();  // the query's form, the halvings below
  const int32_t first = vocb_first_codepoint(word);
  // Halving on first code points; the midpoint is the lower middle,
  // low + (high - low) / 2, and the first equal middle is taken.
  int64_t lo = 0, hi = n - 1, at = -1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    int32_t c = vocb_first_codepoint(text_of(v, static_cast<size_t>(mid)));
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
  // The run holding at: the last one that begins at or before it.
  const size_t r = static_cast<size_t>(
      std::upper_bound(x.runs.begin(), x.runs.end(), static_cast<uint32_t>(at),
                       [](uint32_t i, const std::pair<uint32_t, uint32_t>& run) { return i < run.first; }) -
      x.runs.begin() - 1);
  const auto run = x.runs[r];
  double best = 0.0;
  uint32_t best_at = static_cast<uint32_t>(at);
  if (na > 0 && !similar_best(*x.forms[set], x.room, r, run.first, run.second, best_at, a,
                              static_cast<uint32_t>(na), threshold, best_at, best, steps))
    return spent();
  int score = static_cast<int>(best * 100.0);
  if (score < threshold) return 0;
  index = static_cast<int32_t>(best_at);
  return 0;
}

int vocab_word_lookup(zx_session_info_* s, const vocabulary& v, const char* word, int similar, int threshold,
                      int& found, vocab_hit* hit) {
  return vocab_word_lookup_hashed(s, v, word, word ? vocab_word_hash(word) : 0, similar, threshold, found, hit);
}

int vocab_word_lookup_hashed(zx_session_info_* s, const vocabulary& v, const char* word, uint64_t hash, int similar,
                             int threshold, int& found, vocab_hit* hit) {
  vocab_word_find_hashed(v, word, hash, found, hit);
  if (found || !similar) return 0;
  return vocab_word_find_similar(s, v, word, threshold, found, hit);
}

uint64_t vocab_lookup_serial(const vocabulary& v) {
  const vocab_similar_index* x = v.similar.get();
  return x ? x->serial : 0;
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
    last = std::strcmp(prefix, text_of(v, mid));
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
    const char* wh = text_of(v, hi);
    if (vocab_prefix_compare(prefix, wh) != 0 && std::strcmp(prefix, wh) < 0) r.high = hi;
  }
  if (found && hit) vocab_hit_fill(v.words[mid], v, *hit);
  int32_t next = last < 0 ? mid : mid + 1;
  r.done = !(next >= 0 && next < n && vocab_prefix_compare(prefix, text_of(v, next)) == 0);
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
