// Vocabulary lookups and word-category records.
#include "engine/library/vocabulary/vocb_find.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/core/strutil.h"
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
// decoding every candidate per query made it slow, so each word's form is
// kept (general rules when the words are read, the Turkish, Azeri and
// Lithuanian rules on first use), and candidates are pruned before the
// similarity is computed.
//
// Pruning never drops the word the full scan would pick.  The first pass of
// the similarity matches query character A[i] only with B[i] or B[i + 1], so
// its match count m1 is at most the number of positions i at which the
// candidate's form holds A[i] at i or i + 1; each pass matches at most
// min(na, nb) characters.  Those counts bound the similarity from above
// (similarity_of_matches never decreases with its counts), and a candidate
// whose bound, times 100 and cut, is below the threshold, or whose bound is
// below the best similarity already found, cannot be the answer.  The
// position counts come from window postings: for each (position p, code
// point c), the words whose form holds c at p or p + 1, in word order.
//
// Where the threshold asks for some hits, every walked list is counted and
// the words with enough hits are compared, most hits first: as better words
// are found fewer hits are enough to tie no longer, and the rest is skipped.
// Where it asks for none, a word that needs h of the query's W walked lists
// to tie the best so far is in at least one of any W - h + 1 of them: the
// lists are walked shortest first, each word met is compared, and the walk
// stops once the lists walked are that many.  The answer does not depend on
// the order in which words are compared: among equal similarities the scan
// order decides by rank.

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

// Keys of positions and code points below these are found in a table.
constexpr uint32_t DIRECT_POSITIONS = 64;
constexpr int32_t DIRECT_CODEPOINTS = 128;

// The forms of every word under one set of casing rules, as UTF-8 (a
// quarter of the room code points take), and their window postings.  A form
// that is its word's text byte for byte (most words of upper-case name
// lists) is not kept again: its range is empty while its length is not, and
// while every form is its word's text there are no ranges at all.
struct similar_forms {
  std::vector<char> bytes;        // the other forms, one after the other
  std::vector<uint32_t> start;    // word i: bytes[start[i], start[i + 1]); or empty
  std::vector<uint16_t> length;   // word i's form in code points (at most 257)
  std::vector<int32_t> direct;    // list id of (p, c) for small p and c, -1 none
  std::unordered_map<uint64_t, int32_t> other;  // list id of any other (p, c)
  std::vector<uint32_t> list_start;             // list k: postings[list_start[k], list_start[k + 1])
  std::vector<uint32_t> postings;

  static uint64_t key(uint32_t p, int32_t c) { return (uint64_t{p} << 32) | static_cast<uint32_t>(c); }
  int32_t list_of(uint32_t p, int32_t c) const {
    if (p < DIRECT_POSITIONS && c >= 0 && c < DIRECT_CODEPOINTS) return direct[p * DIRECT_CODEPOINTS + c];
    auto it = other.find(key(p, c));
    return it == other.end() ? -1 : it->second;
  }
  int32_t& slot_of(uint32_t p, int32_t c) {
    if (p < DIRECT_POSITIONS && c >= 0 && c < DIRECT_CODEPOINTS) return direct[p * DIRECT_CODEPOINTS + c];
    return other.emplace(key(p, c), -1).first->second;
  }
  // Word w's form as code points into out (room for 257); their number.
  // text is the word's own.
  uint32_t form(size_t w, const char* text, int32_t* out) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p;
    if (!start.empty()) {
      end = p + start[w + 1];
      p += start[w];
    }
    const uint32_t count = length[w];
    if (p == end && count > 0) {  // the text is the form: its first count code points
      p = reinterpret_cast<const unsigned char*>(text);
      end = nullptr;
    }
    uint32_t n = 0;
    while (end ? p < end : n < count) {  // written by forms_build, or equal to it: well-formed
      const unsigned c = *p;
      if (c < 0x80) {
        out[n++] = static_cast<int32_t>(c);
        p += 1;
      } else if (c < 0xE0) {
        out[n++] = static_cast<int32_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
      } else if (c < 0xF0) {
        out[n++] = static_cast<int32_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
      } else {
        out[n++] = static_cast<int32_t>(((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                        (p[3] & 0x3F));
        p += 4;
      }
    }
    return n;
  }
};

// Calls f(p, c) for each window key of a form: (p, B[p]) and (p, B[p + 1]),
// once each.
template <class F>
void window_keys(const int32_t* b, uint32_t nb, F&& f) {
  for (uint32_t p = 0; p < nb; ++p) {
    f(p, b[p]);
    if (p + 1 < nb && b[p + 1] != b[p]) f(p, b[p + 1]);
  }
}

// The forms; the postings follow on the first search (postings_build).
void forms_build(const vocabulary& v, const char* tag, similar_forms& f) {
  const size_t n = v.words.size();
  f.start.clear();
  f.length.assign(n, 0);
  f.bytes.clear();
  int32_t cps[SIMILARITY_CODEPOINTS];
  char utf8[4 * SIMILARITY_CODEPOINTS];
  for (size_t i = 0; i < n; ++i) {
    const char* text = text_of(v, i);
    const size_t m = similarity_form(tag, text, cps);
    size_t k = 0;
    for (size_t j = 0; j < m; ++j) {
      // The code points read are characters or "?" for a broken sequence.
      const int w = uchar_intcopy(cps[j], utf8 + k, sizeof utf8 - k);
      if (w > 0)
        k += static_cast<size_t>(w);
      else
        utf8[k++] = '?';
    }
    if (std::strlen(text) != k || std::memcmp(text, utf8, k) != 0) {
      if (f.start.empty()) f.start.assign(n + 1, 0);  // every earlier form was its text
      f.bytes.insert(f.bytes.end(), utf8, utf8 + k);
    }
    if (!f.start.empty()) f.start[i + 1] = static_cast<uint32_t>(f.bytes.size());
    f.length[i] = static_cast<uint16_t>(m);
  }
}

// Built aside and moved in whole, so that running out of memory half way
// leaves the forms without postings, to be completed by the next search.
void postings_build(const vocabulary& v, similar_forms& f) {
  const size_t n = f.length.size();
  similar_forms p;
  p.direct.assign(DIRECT_POSITIONS * DIRECT_CODEPOINTS, -1);
  std::vector<uint32_t> counts;
  int32_t b[SIMILARITY_CODEPOINTS];
  for (size_t i = 0; i < n; ++i)
    window_keys(b, f.form(i, text_of(v, i), b), [&](uint32_t q, int32_t c) {
      int32_t& id = p.slot_of(q, c);
      if (id < 0) {
        id = static_cast<int32_t>(counts.size());
        counts.push_back(0);
      }
      ++counts[static_cast<size_t>(id)];
    });
  p.list_start.assign(counts.size() + 1, 0);
  for (size_t k = 0; k < counts.size(); ++k) p.list_start[k + 1] = p.list_start[k] + counts[k];
  p.postings.assign(p.list_start.back(), 0);
  std::vector<uint32_t> fill(p.list_start.begin(), p.list_start.end() - 1);
  for (size_t i = 0; i < n; ++i)
    window_keys(b, f.form(i, text_of(v, i), b), [&](uint32_t q, int32_t c) {
      p.postings[fill[static_cast<size_t>(p.list_of(q, c))]++] = static_cast<uint32_t>(i);
    });
  f.direct.swap(p.direct);
  f.other.swap(p.other);
  f.postings.swap(p.postings);
  f.list_start.swap(p.list_start);
}

}  // namespace

struct vocab_similar_index {
  // [begin, end) of each run of words with equal first code points as
  // stored, in word order.
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  std::unique_ptr<similar_forms> forms[RULE_SETS];
  // Per-search counters, stamped with the search that set them, and the
  // candidates in the order they are compared.
  std::vector<uint32_t> stamp;
  std::vector<uint16_t> hits;
  std::vector<uint32_t> candidates;
  std::vector<uint32_t> ordered;
  uint32_t epoch = 0;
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

void exact_build(const vocabulary& v, vocab_similar_index& x) {
  const size_t n = v.words.size();
  if (n >= (uint64_t{1} << 24)) return;  // too few check bits left: the binary search serves
  size_t size = 16;
  while (size < n + n / 3) size *= 2;
  x.exact_bits = exact_bits_for(n);
  x.exact.assign(size, 0);
  const size_t mask = size - 1;
  const uint32_t low = (uint32_t{1} << x.exact_bits) - 1;
  for (size_t i = 0; i < n; ++i) {
    const char* text = text_of(v, i);
    const uint64_t h = text_hash(text);
    const uint32_t check = exact_check(h, x.exact_bits);
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      const uint32_t held = x.exact[slot];
      if (held == 0) {
        x.exact[slot] = check | static_cast<uint32_t>(i + 1);
        break;
      }
      // the first of equal texts answers
      if ((held & ~low) == check && std::strcmp(text_of(v, (held & low) - 1), text) == 0) break;
    }
  }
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

namespace {

// The index (runs and exact lookups); for a search also the forms of rule
// set set, their postings and the counters, which a load does not make: most
// vocabularies are never searched for similar words.  Null when memory runs
// out.
vocab_similar_index* similar_index_get(const vocabulary& v, int set, bool for_search) {
  try {
    const size_t n = v.words.size();
    if (!v.similar) {
      auto x = std::make_unique<vocab_similar_index>();
      int32_t last = 0;
      for (size_t i = 0; i < n; ++i) {
        const int32_t first = vocb_first_codepoint(text_of(v, i));
        if (i == 0 || first != last) x->runs.emplace_back(static_cast<uint32_t>(i), 0);
        x->runs.back().second = static_cast<uint32_t>(i + 1);
        last = first;
      }
      exact_build(v, *x);
      static std::atomic<uint64_t> serials{0};
      if (!x->exact.empty()) x->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
      v.similar.reset(x.release());
    }
    vocab_similar_index& x = *v.similar;
    if (!for_search) return &x;
    if (!x.forms[set]) {
      auto f = std::make_unique<similar_forms>();
      forms_build(v, rule_tag(set), *f);
      x.forms[set] = std::move(f);
    }
    if (x.forms[set]->list_start.empty()) postings_build(v, *x.forms[set]);
    if (x.stamp.size() != n) {
      std::vector<uint32_t> stamp(n, 0), candidates(n, 0), ordered(n, 0);
      std::vector<uint16_t> hits(n, 0);
      x.hits.swap(hits);
      x.candidates.swap(candidates);
      x.ordered.swap(ordered);
      x.stamp.swap(stamp);  // last: it marks the counters ready
      x.epoch = 0;
    }
    return &x;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

constexpr int MSG_SIMILAR_SPENT = 1486;  // steps of a call, the word

// What the searches of a call may still spend (call_budget.h).
struct step_meter {
  uint64_t& left;
  bool take(uint64_t n) {
    if (n > left) {
      left = 0;
      return false;
    }
    left -= n;
    return true;
  }
};

// The best word of run [b, e) around at for the query form a (na > 0), as
// the full scan down from at and then up from at picks it: the greatest
// similarity, and among equals the first scanned; before the scan the best
// is at with similarity 0.  best_at and best are in and out.  False when
// the steps ran out before the answer was certain.
bool similar_best(const vocabulary& v, vocab_similar_index& x, const similar_forms& f, uint32_t b, uint32_t e,
                  uint32_t at, const int32_t* a, uint32_t na, int threshold, uint32_t& best_at, double& best,
                  step_meter& steps) {
  if (++x.epoch == 0) {  // counters wrapped: start afresh
    std::fill(x.stamp.begin(), x.stamp.end(), 0);
    x.epoch = 1;
  }
  const uint32_t ep = x.epoch;
  // Position 0 is held by almost every word of the run (the first character
  // is what makes the run), and a list holding most of the run prunes little:
  // both count for every word instead of being walked.
  const uint32_t run = e - b;
  uint32_t free = 0, walked = 0;
  struct span {
    const uint32_t* from;
    const uint32_t* to;
  };
  span lists[SIMILARITY_CODEPOINTS];
  if (!steps.take(na)) return false;
  for (uint32_t i = 0; i < na; ++i) {
    const int32_t id = f.list_of(i, a[i]);
    if (id < 0) continue;
    if (i == 0) {
      ++free;
      continue;
    }
    const uint32_t* begin_of_list = f.postings.data() + f.list_start[static_cast<size_t>(id)];
    const uint32_t* end_of_list = f.postings.data() + f.list_start[static_cast<size_t>(id) + 1];
    const uint32_t* lo = std::lower_bound(begin_of_list, end_of_list, b);
    const uint32_t* hi = std::lower_bound(lo, end_of_list, e);
    if (static_cast<uint32_t>(hi - lo) * 2 > run) {
      ++free;
      continue;
    }
    lists[walked++] = {lo, hi};
  }
  std::sort(lists, lists + walked, [](const span& l, const span& r) { return l.to - l.from < r.to - r.from; });
  // A word's bound is greatest when it is as long as the query; need is the
  // fewest walked-list hits with which that bound ties the best and reaches
  // the threshold.  It only grows, as the best does.
  auto passes = [&](uint32_t counted) {
    const double bound = similarity_of_matches(std::min(counted, na), na, na, na);
    return bound >= best && static_cast<int>(bound * 100.0) >= threshold;
  };
  uint32_t need = 0;
  auto raise = [&] {
    while (need <= walked && !passes(free + need)) ++need;
  };
  raise();
  if (need > walked) return true;  // no word of the run can reach the threshold
  auto rank = [&](uint32_t i) { return i <= at ? at - i : i - b; };
  int32_t form[SIMILARITY_CODEPOINTS];
  // Word w, which at most counted positions of the query can match.
  auto consider = [&](uint32_t w, uint32_t counted) {
    const uint32_t nb = f.length[w];
    if (nb == 0) return true;  // similarity 0: never better than the start
    const uint32_t both = std::min(na, nb);
    const double bound = similarity_of_matches(std::min(counted, both), na, both, nb);
    if (bound < best || static_cast<int>(bound * 100.0) < threshold) return true;
    if (!steps.take(na + nb)) return false;
    const double sim = codepoint_similarity(a, na, form, f.form(w, text_of(v, w), form));
    if (sim > best || (sim == best && rank(w) < rank(best_at))) {
      best = sim;
      best_at = w;
      raise();
    }
    return true;
  };
  if (need > 0) {
    uint64_t postings = 0;
    for (uint32_t k = 0; k < walked; ++k) postings += static_cast<uint64_t>(lists[k].to - lists[k].from);
    if (!steps.take(postings)) return false;
    // The words that reach need hits, then by hits, most first.
    size_t candidates = 0;
    for (uint32_t k = 0; k < walked; ++k)
      for (const uint32_t* p = lists[k].from; p < lists[k].to; ++p) {
        const uint32_t w = *p;
        if (x.stamp[w] != ep) {
          x.stamp[w] = ep;
          x.hits[w] = 0;
        }
        if (++x.hits[w] == need) x.candidates[candidates++] = w;
      }
    size_t from[SIMILARITY_CODEPOINTS + 1] = {};
    for (size_t c = 0; c < candidates; ++c) ++from[walked - x.hits[x.candidates[c]]];
    for (size_t h = 0, sum = 0; h <= walked; ++h) {
      const size_t here = from[h];
      from[h] = sum;
      sum += here;
    }
    for (size_t c = 0; c < candidates; ++c) {
      const uint32_t w = x.candidates[c];
      x.ordered[from[walked - x.hits[w]]++] = w;
    }
    for (size_t c = 0; c < candidates; ++c) {
      const uint32_t w = x.ordered[c];
      if (x.hits[w] < need) break;  // no word left can tie
      if (!consider(w, free + x.hits[w])) return false;
    }
    return true;
  }
  // A word first met in list k is in none before it: at most the lists from
  // k on hold it.
  for (uint32_t k = 0; k < walked && k + need <= walked; ++k) {
    if (!steps.take(static_cast<uint64_t>(lists[k].to - lists[k].from))) return false;
    for (const uint32_t* p = lists[k].from; p < lists[k].to; ++p) {
      const uint32_t w = *p;
      if (x.stamp[w] == ep) continue;
      x.stamp[w] = ep;
      if (!consider(w, free + walked - k)) return false;
    }
  }
  // With need 0 a word no walked list holds may still tie: every word of the
  // run is looked at.  Every list was walked, so a word not met has no hits.
  if (need == 0) {
    if (!steps.take(run)) return false;
    for (uint32_t w = b; w < e; ++w)
      if (x.stamp[w] != ep && !consider(w, free)) return false;
  }
  return true;
}

}  // namespace

int vocab_similar_prepare(vocabulary& v) {
  v.similar.reset();
  return similar_index_get(v, 0, false) ? 0 : E_NO_MEMORY;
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
  step_meter steps{s->call.similar_steps};
  if (steps.left == 0) return spent();
  // The kept forms and the search counters belong to the record: like every
  // library of the loaded knowledge base it is not searched from two threads
  // at once.
  const char* tag = case_locale_lang_tag_get(current_locale_code(s));
  const int set = rule_set_of(tag);
  vocab_similar_index* x = similar_index_get(v, set, true);
  if (!x) return E_NO_MEMORY;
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
  const auto run = *(std::upper_bound(x->runs.begin(), x->runs.end(), static_cast<uint32_t>(at),
                                      [](uint32_t i, const std::pair<uint32_t, uint32_t>& r) { return i < r.first; }) -
                     1);
  int32_t a[SIMILARITY_CODEPOINTS];
  const size_t na = similarity_form(tag, word, a);
  double best = 0.0;
  uint32_t best_at = static_cast<uint32_t>(at);
  if (na > 0 && !similar_best(v, *x, *x->forms[set], run.first, run.second, best_at, a, static_cast<uint32_t>(na),
                              threshold, best_at, best, steps))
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
