// The sorted forms of a vocabulary's words and the best-first search of the
// trie they make.
#include "engine/library/vocabulary/vocb_similar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/core/strutil.h"
#include "engine/library/vocabulary/vocb.h"

namespace zx {

// A prefix held by at least HUB_WORDS words: its sorted places [lo, hi),
// the words whose form it is first, its branches [first, first + count),
// and the range of word indices it holds (when places are not words).
struct similar_hub {
  uint32_t lo, hi, first, count;
  uint32_t word_min, word_max;  // the least and greatest word index it holds
  uint32_t hubs;                // branches that are hubs themselves
};
// A next code point after a hub's prefix: the sorted places from lo to the
// next branch's lo (or the hub's end), and its own hub, if any.
struct similar_branch {
  uint32_t unit, lo, hub;
};
constexpr uint32_t NO_HUB = UINT32_MAX;
constexpr uint32_t BLOCK = 16;
constexpr uint32_t COLUMNS = 17;
constexpr uint32_t STRIDE = COLUMNS + 1;  // the code points and the lengths
constexpr uint32_t HUB_WORDS = 32;

struct similar_forms {
  int width = 1;  // bytes a code point takes: 1, 2 or 4
  std::vector<uint8_t> u8;
  std::vector<uint16_t> u16;
  std::vector<uint32_t> u32;
  std::vector<uint32_t> start;  // sorted place k: units [start[k], start[k + 1])
  std::vector<uint32_t> word;   // sorted place k: its word's index
  // The prefixes that many words share, with their next code points, so
  // that a search finds their children without reading the forms: each
  // run's root (NO_HUB when the run is small), and each hub's branches.
  std::vector<uint32_t> roots;
  std::vector<similar_hub> hubs;
  std::vector<similar_branch> branches;
  // The first COLUMNS code points' low bytes of the forms (0 past a form's
  // end), and their lengths (255 for 255 or more), by blocks of BLOCK sorted
  // places: block q's bytes of place p at columns[(q * STRIDE + p) * BLOCK +
  // lane], its lengths at p = COLUMNS; and each block's longest form.  A
  // search bounds a block's words with them together.
  std::vector<uint8_t> columns;
  std::vector<uint16_t> longest;
  similar_forms_sameness same;
};

similar_forms_sameness similar_forms_same(const similar_forms& f) { return f.same; }

namespace {

// ---- building ----

// similarity_form cases at most the first this many bytes of a text.
constexpr size_t CASED_BYTES = 1024;

// A build inside a call that ran out of steps.
struct out_of_steps {};

// Charges the work of a build to the meter, if any, at weight steps a unit.
struct payer {
  step_meter* meter;
  uint64_t weight;
  void operator()(uint64_t n) const {
    if (meter && !meter->take(n * weight)) throw out_of_steps{};
  }
};
// Steps a unit of build work costs: the general way (casing through the
// character library, sorting) costs more a unit than ASCII cased in place.
constexpr uint64_t STEPS_BUILD_ASCII = 1;
constexpr uint64_t STEPS_BUILD = 2;

// The code points of every form, one after another, while they are sorted.
struct raw_forms {
  std::vector<uint32_t> cps;
  std::vector<uint32_t> at;  // word i: cps[at[i], at[i + 1])
  // Code point d of word w's form, 0 past its end (no form holds 0, so a
  // form sorts before every longer one it begins).
  uint32_t key(uint32_t w, uint32_t d) const {
    const uint32_t p = at[w] + d;
    return p < at[w + 1] ? cps[p] : 0;
  }
  // <0, 0, >0 as word v's form sorts before, with or after w's, both equal
  // below d; read counts the code points compared.
  int compare(uint32_t v, uint32_t w, uint32_t d, uint64_t& read) const {
    for (;; ++d) {
      ++read;
      const uint32_t x = key(v, d), y = key(w, d);
      if (x != y) return x < y ? -1 : 1;
      if (x == 0) return 0;
    }
  }
};

// Partitions a range at most this many times on one code point before it
// is sorted by whole comparisons, so that no order of the words makes the
// partitions quadratic.
uint32_t partition_levels(size_t n) {
  uint32_t levels = 8;
  for (; n > 1; n >>= 1) levels += 2;
  return levels;
}

// Sorts the words p[0, n) by form: code point by code point, three ways
// at each (words of a run mostly share their first letters, which a
// comparison of whole forms would read again and again).  Forms already in
// order (most lists: forms in the order of their texts) are checked in one
// pass and left.
void sort_forms(const raw_forms& r, uint32_t* p, size_t n, const payer& pay) {
  uint64_t read = 0;
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i) {
    sorted = r.compare(p[i - 1], p[i], 0, read) <= 0;
    if (read > 4096) {
      pay(read);
      read = 0;
    }
  }
  pay(read);
  if (sorted) return;
  struct task {
    size_t lo, hi;
    uint32_t depth, levels;
  };
  std::vector<task> tasks{{0, n, 0, partition_levels(n)}};
  while (!tasks.empty()) {
    const task t = tasks.back();
    tasks.pop_back();
    const size_t m = t.hi - t.lo;
    if (m < 2) continue;
    uint32_t* q = p + t.lo;
    if (m < 16 || t.levels == 0) {
      read = 0;
      auto less = [&](uint32_t v, uint32_t w) {
        const bool before = r.compare(v, w, t.depth, read) < 0;
        if (read > 4096) {
          pay(read);
          read = 0;
        }
        return before;
      };
      if (m < 16) {
        for (size_t i = 1; i < m; ++i)
          for (size_t j = i; j > 0 && less(q[j], q[j - 1]); --j) std::swap(q[j], q[j - 1]);
      } else {
        std::sort(q, q + m, less);
      }
      pay(read);
      continue;
    }
    pay(m);
    uint32_t x = r.key(q[0], t.depth), y = r.key(q[m / 2], t.depth), z = r.key(q[m - 1], t.depth);
    if (x > y) std::swap(x, y);
    if (y > z) std::swap(y, z);
    if (x > y) std::swap(x, y);
    const uint32_t pivot = y;  // held by some word: the middle part is never empty
    size_t lt = 0, i = 0, gt = m;
    while (i < gt) {
      const uint32_t k = r.key(q[i], t.depth);
      if (k < pivot)
        std::swap(q[lt++], q[i++]);
      else if (k > pivot)
        std::swap(q[i], q[--gt]);
      else
        ++i;
    }
    tasks.push_back({t.lo, t.lo + lt, t.depth, t.levels - 1});
    tasks.push_back({t.lo + gt, t.hi, t.depth, t.levels - 1});
    if (pivot != 0) tasks.push_back({t.lo + lt, t.lo + gt, t.depth + 1, partition_levels(gt - lt)});
  }
}

template <class U>
void emit(const raw_forms& r, const std::vector<uint32_t>& order, std::vector<U>& units, std::vector<uint32_t>& start) {
  const size_t n = start.size() - 1;
  units.reserve(r.cps.size());
  for (size_t k = 0; k < n; ++k) {
    start[k] = static_cast<uint32_t>(units.size());
    const uint32_t w = order.empty() ? static_cast<uint32_t>(k) : order[k];
    for (uint32_t p = r.at[w]; p < r.at[w + 1]; ++p) units.push_back(static_cast<U>(r.cps[p]));
  }
  start[n] = static_cast<uint32_t>(units.size());
}

// The hubs of every run: a prefix of HUB_WORDS words or more is read once,
// code point by code point after it, to find its branches.
template <class U>
void hubs_build(similar_forms& f, const std::vector<U>& units, const similar_runs& runs, const payer& pay) {
  auto length = [&](uint32_t k) { return f.start[k + 1] - f.start[k]; };
  auto unit = [&](uint32_t k, uint32_t d) { return static_cast<uint32_t>(units[f.start[k] + d]); };
  std::vector<std::pair<uint32_t, uint32_t>> open;  // hubs to branch, with their depths
  auto hub = [&](uint32_t lo, uint32_t hi, uint32_t depth) {
    if (hi - lo < HUB_WORDS) return NO_HUB;
    uint32_t low = lo, high = hi - 1;
    if (!f.word.empty()) {
      low = *std::min_element(f.word.begin() + lo, f.word.begin() + hi);
      high = *std::max_element(f.word.begin() + lo, f.word.begin() + hi);
    }
    f.hubs.push_back({lo, hi, 0, 0, low, high, 0});
    open.emplace_back(static_cast<uint32_t>(f.hubs.size() - 1), depth);
    return static_cast<uint32_t>(f.hubs.size() - 1);
  };
  f.roots.reserve(runs.size());
  for (const auto& [b, e] : runs) f.roots.push_back(hub(b, e, 0));
  while (!open.empty()) {
    const auto [h, d] = open.back();
    open.pop_back();
    const uint32_t lo = f.hubs[h].lo, hi = f.hubs[h].hi;
    pay(hi - lo);
    uint32_t k = lo;
    while (k < hi && length(k) == d) ++k;
    const uint32_t first = static_cast<uint32_t>(f.branches.size());
    while (k < hi) {
      const uint32_t c = unit(k, d);
      uint32_t j = k + 1;
      while (j < hi && unit(j, d) == c) ++j;
      f.branches.push_back({c, k, NO_HUB});
      const size_t at = f.branches.size() - 1;
      f.branches[at].hub = hub(k, j, d + 1);
      if (f.branches[at].hub != NO_HUB) ++f.hubs[h].hubs;
      k = j;
    }
    f.hubs[h].first = first;
    f.hubs[h].count = static_cast<uint32_t>(f.branches.size()) - first;
  }
}

template <class U>
void columns_build(similar_forms& f, const std::vector<U>& units, const payer& pay) {
  const size_t n = f.start.size() - 1, blocks = (n + BLOCK - 1) / BLOCK;
  pay(n * STRIDE + blocks);
  f.columns.assign(blocks * STRIDE * BLOCK, 0);
  f.longest.assign(blocks, 0);
  const uint32_t* start = f.start.data();
  const U* unit = units.data();
  for (size_t q = 0; q < blocks; ++q) {
    uint8_t* col = f.columns.data() + q * STRIDE * BLOCK;
    uint32_t longest = 0;
    for (size_t lane = 0, k = q * BLOCK; lane < BLOCK && k < n; ++lane, ++k) {
      const uint32_t length = start[k + 1] - start[k], m = std::min(length, COLUMNS);
      const U* form = unit + start[k];
      for (uint32_t p = 0; p < m; ++p) col[p * BLOCK + lane] = static_cast<uint8_t>(form[p]);
      col[COLUMNS * BLOCK + lane] = static_cast<uint8_t>(std::min<uint32_t>(length, 255));
      longest = std::max(longest, length);
    }
    f.longest[q] = static_cast<uint16_t>(longest);
  }
}

// Words whose compared part is ASCII (most lists) are cased byte by byte
// straight into one-byte forms and their columns in word order: when every
// word is, and the forms keep that order within each run, that is all the
// sorting there is.  False otherwise (the forms are then made the general
// way).
bool ascii_forms(const vocabulary& v, const char* tag, const similar_runs& runs, similar_forms& f, const payer& pay) {
  const bool dotted = tag && (std::strcmp(tag, "tr") == 0 || std::strcmp(tag, "az") == 0);  // "i" is "İ"
  const size_t n = v.words.size(), blocks = (n + BLOCK - 1) / BLOCK;
  pay(n * STRIDE + blocks);
  f.start.assign(n + 1, 0);
  f.columns.assign(blocks * STRIDE * BLOCK, 0);
  f.longest.assign(blocks, 0);
  std::vector<uint8_t>& units = f.u8;
  units.resize(8 * n + SIMILARITY_CODEPOINTS);
  size_t used = 0, previous = 0;
  bool dotless = true;
  auto run = runs.begin();
  for (size_t i = 0; i < n; ++i) {
    const char* text = vocab_word_text(v, v.words[i]);
    if (!text) text = "";
    // Room for the form and for reading 16 bytes past it.
    if (units.size() < used + SIMILARITY_CODEPOINTS + 16) units.resize(2 * units.size());
    uint8_t* form = units.data() + used;
    uint8_t* col = f.columns.data() + (i / BLOCK) * STRIDE * BLOCK + i % BLOCK;
    const uint32_t m = static_cast<uint32_t>(strnlen(text, SIMILARITY_CODEPOINTS));
    bool i_seen = false;
#ifdef __SSE2__
    for (uint32_t k = 0; k < m; k += 16) {  // 16 bytes at a time, the last ones from a copy
      __m128i x;
      if (k + 16 <= m) {
        x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
      } else {
        uint8_t tail[16] = {};
        std::memcpy(tail, text + k, m - k);
        x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
      }
      if (_mm_movemask_epi8(x)) return false;  // past ASCII
      i_seen |= _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('i'))) != 0;
      const __m128i small = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('a' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(form + k), _mm_sub_epi8(x, _mm_and_si128(small, _mm_set1_epi8(32))));
    }
#else
    for (uint32_t k = 0; k < m; ++k) {
      const uint8_t c = static_cast<uint8_t>(text[k]);
      if (c >= 0x80) return false;
      i_seen |= c == 'i';
      form[k] = static_cast<uint8_t>(c - (static_cast<unsigned>(c - 'a') < 26u ? 32 : 0));
    }
#endif
    if (i_seen && dotted) return false;
    dotless = dotless && !i_seen;
    for (uint32_t p = 0; p < m && p < COLUMNS; ++p) col[p * BLOCK] = form[p];
    col[COLUMNS * BLOCK] = static_cast<uint8_t>(std::min<uint32_t>(m, 255));
    f.longest[i / BLOCK] = std::max<uint16_t>(f.longest[i / BLOCK], static_cast<uint16_t>(m));
    while (run != runs.end() && run->second <= i) ++run;
    if (run != runs.end() && i > run->first) {  // in order after the word before it in the run?
      const uint8_t* before = units.data() + previous;
      const size_t length = used - previous, common = std::min<size_t>(length, m);
      size_t j = 0;
#ifdef __SSE2__
      for (;; j += 16) {  // the forms are followed by room to read
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + j));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(form + j));
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (same != 0xFFFF) {
          j += static_cast<size_t>(__builtin_ctz(~same));
          break;
        }
        if (j + 16 >= common) break;
      }
      j = std::min(j, common);
#else
      while (j < common && before[j] == form[j]) ++j;
#endif
      pay(j + 1);
      if (j < common ? before[j] > form[j] : length > m) return false;
    }
    pay(m + 1);
    previous = used;
    used += m;
    f.start[i + 1] = static_cast<uint32_t>(used);
  }
  units.resize(used);
  f.width = 1;
  f.same = {true, dotless};
  return true;
}

}  // namespace

similar_forms_ptr similar_forms_build(const vocabulary& v, const char* tag, const similar_runs& runs,
                                      step_meter* meter) {
  try {
    auto fast = std::make_shared<similar_forms>();
    if (ascii_forms(v, tag, runs, *fast, payer{meter, STEPS_BUILD_ASCII})) {
      hubs_build(*fast, fast->u8, runs, payer{meter, STEPS_BUILD_ASCII});
      return fast;
    }
    fast.reset();
    const payer pay{meter, STEPS_BUILD};
    const size_t n = v.words.size();
    raw_forms r;
    r.at.assign(n + 1, 0);
    auto f = std::make_shared<similar_forms>();
    f->same = {true, true};
    uint32_t widest = 0;
    int32_t cps[SIMILARITY_CODEPOINTS];
    for (size_t i = 0; i < n; ++i) {
      const char* text = vocab_word_text(v, v.words[i]);
      if (!text) text = "";
      const size_t m = similarity_form(tag, text, cps);
      // What similarity_form read: the compared part when it is ASCII, else
      // the text cased whole.
      size_t read = 0;
      for (; read < SIMILARITY_CODEPOINTS && text[read]; ++read) {
        const unsigned char c = static_cast<unsigned char>(text[read]);
        if (c >= 0x80) {
          f->same = {false, false};
          read += strnlen(text + read, CASED_BYTES);
          break;
        }
        if (c == 'i') f->same.dotless = false;
      }
      pay(read + m + 1);
      for (size_t j = 0; j < m; ++j) {
        const uint32_t c = static_cast<uint32_t>(cps[j]);
        widest = std::max(widest, c);
        r.cps.push_back(c);
      }
      r.at[i + 1] = static_cast<uint32_t>(r.cps.size());
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    for (const auto& [b, e] : runs) sort_forms(r, order.data() + b, e - b, pay);
    pay(n + r.cps.size());
    f->start.assign(n + 1, 0);
    f->width = widest <= 0xFF ? 1 : widest <= 0xFFFF ? 2 : 4;
    // Forms in the order of their words (most lists) keep no order of their own.
    f->word.swap(order);
    bool identity = true;
    for (size_t k = 0; k < n && identity; ++k) identity = f->word[k] == k;
    if (identity) std::vector<uint32_t>().swap(f->word);
    if (f->width == 1) {
      emit(r, f->word, f->u8, f->start);
      hubs_build(*f, f->u8, runs, pay);
      columns_build(*f, f->u8, pay);
    } else if (f->width == 2) {
      emit(r, f->word, f->u16, f->start);
      hubs_build(*f, f->u16, runs, pay);
      columns_build(*f, f->u16, pay);
    } else {
      emit(r, f->word, f->u32, f->start);
      hubs_build(*f, f->u32, runs, pay);
      columns_build(*f, f->u32, pay);
    }
    return f;
  } catch (const out_of_steps&) {
    return nullptr;
  }
}

namespace {

// ---- searching ----
//
// A word below the prefix b[0, d) of a node can match no more code points
// of the query than it has places left that may match.  The first pass of
// the similarity matches query character a[i] only with b[i] or b[i + 1],
// so where neither is a[i] (a miss, known once b[i + 1] is) the pass cannot
// match a[i]; the second pass matches b[j] only with a[j] or a[j + 1].
// With miss1 and miss2 misses known, a word of nb code points reaches at
// most similarity_of_matches(min(na, nb) - miss1, na, min(na, nb) - miss2,
// nb), which grows with nb up to na and falls after it: the bound of a node
// is its value at nb = max(d, na).  One miss more is certain when a[d - 1]
// waits for b[d] and cannot be b[d] without b[d] missing in the second
// pass.  The search takes hubs by bound, highest first, and stops when the
// highest can no longer beat the best word found; a node that can only tie
// it is taken when it holds a word of better rank.  The words of a prefix
// that few words share are bounded sixteen at a time by their misses at the
// column places, and compared when they may still win.  The answer is the
// plain scan's.
//
// Similarities that are equal as fractions may differ by an ulp as doubles
// (5/6 as 5/6 + 5/6 or as 4/6 + 4/4), and the scan prefers the higher, so
// bounds are computed and compared as the scan computes similarities:
// similarity_of_matches never decreases as its counts grow, as nb grows up
// to na, or as nb shrinks down to na, in doubles as in exact arithmetic, so
// a node's bound is at least the double of every word below it and is
// compared with the best with no margin.  Only the columns reason in exact
// arithmetic, with a slack that can only keep more words (FLOOR_SLACK).

// The columns keep a word whose exact similarity reaches the floor less
// this: a double of two quotients and their sum is within a few ulps of its
// exact value, so a word whose double reaches the floor stays.
constexpr double FLOOR_SLACK = 1e-9;

// Steps of each unit of work of the search.
constexpr uint64_t STEPS_TAKE = 4;     // a node taken from the heap
constexpr uint64_t STEPS_PUSH = 4;     // a node put on it
constexpr uint64_t STEPS_PROBE = 1;    // a branch of a hub read, a word's rank looked at
constexpr uint64_t STEPS_BLOCK = 4;    // a block of words bounded
constexpr uint64_t STEPS_PLACE = 3;    // a column place of a block counted
constexpr uint64_t STEPS_COMPARE = 8;   // a word compared, beside its code points and the query's

// The query's low byte at each column place, repeated in every lane.
struct query_lanes {
  uint8_t at[COLUMNS + 1][BLOCK];
};

template <class U>
class searcher {
 public:
  searcher(const similar_forms& f, const std::vector<U>& units, similar_scratch& room, uint32_t b, uint32_t at,
           const int32_t* a, uint32_t na, int threshold, uint32_t& best_at, double& best, step_meter& steps)
      : units_(units.data()),
        start_(f.start.data()),
        word_(f.word.empty() ? nullptr : f.word.data()),
        columns_(f.columns.data()),
        longest_(f.longest.data()),
        hubs_(f.hubs.data()),
        branches_(f.branches.data()),
        heap_(room.heap),
        b_(b),
        at_(at),
        a_(a),
        na_(na),
        threshold_(threshold),
        best_at_(best_at),
        best_(best),
        steps_(steps) {
    for (uint32_t p = 0; p <= COLUMNS; ++p)
      std::memset(lanes_.at[p], p < na ? static_cast<uint8_t>(a[p]) : 0, BLOCK);
  }

  bool run(uint32_t lo, uint32_t hi, uint32_t hub) {
    if (hub == NO_HUB) return scan(lo, hi, 0, 0, 0);
    heap_.clear();
    if (!push({bound(0, 0, 0), lo, hi, hub, 0, 0, 0})) return false;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), lower{});
      const node n = heap_.back();
      heap_.pop_back();
      if (!steps_.take(STEPS_TAKE)) return false;
      const int r = reach(n.bound);
      if (r == NONE) break;  // nor can any node left
      bool worth = true;
      if (r == TIE && !better_rank(n, worth)) return false;
      if (!worth) continue;
      if (!(n.hub == NO_HUB ? scan(n.lo, n.hi, n.depth, n.miss1, n.miss2) : expand(n))) return false;
    }
    return true;
  }

 private:
  using node = similar_scratch::node;
  enum { NONE, TIE, BEAT };

  struct lower {
    bool operator()(const node& x, const node& y) const {
      if (x.bound != y.bound) return x.bound < y.bound;
      if (x.depth != y.depth) return x.depth < y.depth;  // deeper first: words sooner
      return x.lo > y.lo;
    }
  };

  uint32_t length(uint32_t k) const { return start_[k + 1] - start_[k]; }
  uint32_t unit(uint32_t k, uint32_t d) const { return units_[start_[k] + d]; }
  uint32_t word(uint32_t k) const { return word_ ? word_[k] : k; }
  uint32_t rank(uint32_t w) const { return w <= at_ ? at_ - w : w - b_; }

  double bound(uint32_t miss1, uint32_t miss2, uint32_t depth) const {
    return similarity_of_matches(na_ - miss1, na_, na_ - miss2, std::max(depth, na_));
  }
  // Whether a word whose similarity is at most bound may beat the best
  // found, or at most tie it: compared as the scan compares.
  int reach(double bound) const {
    if (static_cast<int>(bound * 100.0) < threshold_) return NONE;
    if (bound > best_) return BEAT;
    if (bound == best_ && best_at_ != at_) return TIE;  // at ranks first: none ties it to win
    return NONE;
  }
  // Whether node n holds a word that ranks before the best found (false
  // only when it surely does not).  False when the steps ran out.
  bool better_rank(const node& n, bool& better) {
    const uint32_t best_rank = rank(best_at_);
    if (word_ && n.hub == NO_HUB) {  // a few words: each is looked at
      if (!steps_.take(STEPS_PROBE * (n.hi - n.lo))) return false;
      better = false;
      for (uint32_t k = n.lo; k < n.hi && !better; ++k) better = rank(word_[k]) < best_rank;
      return true;
    }
    // The least and greatest word held.  Words at or below at rank by their
    // distance below it; all above rank after them, the nearest to b first.
    // With words on both sides of at whose order is not known, the best
    // rank is not known either: taken as 0.
    uint32_t low = n.lo, high = n.hi - 1;
    if (word_) {
      low = hubs_[n.hub].word_min;
      high = hubs_[n.hub].word_max;
    }
    uint32_t least = 0;
    if (high <= at_)
      least = at_ - high;
    else if (low > at_)
      least = low - b_;
    better = least < best_rank;
    return true;
  }

  // Whether a[d - 1], when b[d - 1] is c, certainly misses in one pass: it
  // must wait for b[d], and b[d] = a[d - 1] would miss in the second.
  bool certain_miss(uint32_t d, int32_t c) const {
    return d >= 1 && d < na_ && a_[d - 1] != c && a_[d - 1] != a_[d] && !(d + 1 < na_ && a_[d - 1] == a_[d + 1]);
  }
  // The bound of hub node h of depth d and misses, whose last code point is
  // c, with its certain miss.  The miss is the second pass's only below a
  // branch b[d] = a[d - 1], and the two bounds, equal as fractions, may
  // differ as doubles: below such a branch, unless a[d] then misses too
  // (which puts its words a whole miss lower), the higher is taken.
  // probes counts the branches read.
  double bound_after(uint32_t d, uint32_t miss1, uint32_t miss2, int32_t c, uint32_t h, uint64_t& probes) const {
    if (!certain_miss(d, c)) return bound(miss1, miss2, d);
    const double first = bound(miss1 + 1, miss2, d);
    if (certain_miss(d + 1, a_[d - 1])) return first;
    const similar_branch* from = branches_ + hubs_[h].first;
    const similar_branch* to = from + hubs_[h].count;
    for (uint32_t n = hubs_[h].count; n; n >>= 1) ++probes;
    const uint32_t waited = static_cast<uint32_t>(a_[d - 1]);
    const similar_branch* at =
        std::lower_bound(from, to, waited, [](const similar_branch& br, uint32_t unit) { return br.unit < unit; });
    if (at == to || at->unit != waited) return first;
    return std::max(first, bound(miss1, miss2 + 1, d));
  }

  // Node n (its bound set) onto the heap when it may hold the answer.
  bool push(const node& n) {
    const int r = reach(n.bound);
    if (r == NONE) return true;
    if (r == TIE) {
      bool better = true;
      if (!better_rank(n, better)) return false;
      if (!better) return true;
    }
    if (!steps_.take(STEPS_PUSH)) return false;
    heap_.push_back(n);
    std::push_heap(heap_.begin(), heap_.end(), lower{});
    return true;
  }

  // Word w of similarity sim against the best found: true when it is the
  // best now.
  bool better(uint32_t w, double sim) {
    if (sim > best_ || (sim == best_ && rank(w) < rank(best_at_))) {
      best_ = sim;
      best_at_ = w;
      return true;
    }
    return false;
  }
  bool compare(uint32_t w, const int32_t* b, uint32_t nb) {
    return better(w, codepoint_similarity(a_, na_, b, nb));
  }

  // What a scan at floor allows: a word of similarity at least floor has,
  // with the places each pass cannot match at all (a[i] past the word's
  // end, b[j] past the query's) counted as misses too, 1 - m1 / na + 1 -
  // m2 / nb <= 2 - 2 floor, so its misses are at most (2 - 2 floor)
  // max(na, nb): scale is 2 - 2 floor in 256ths, rounded up (at most 513).
  // Lengths are kept up to 255: scale_long, at least 257 / 255 of it, covers
  // a length kept as 255 that is 257.
  struct allowance {
    double floor;
    uint32_t scale, scale_long;
  };
  allowance allowance_now() const {
    const double floor = std::max(threshold_ / 100.0, best_) - FLOOR_SLACK;
    const uint32_t scale = static_cast<uint32_t>(std::ceil((2.0 - 2.0 * floor) * 256.0));
    return {floor, scale, (scale * 257 + 254) / 255};
  }

  // The lanes of block q whose words, of prefix depth d with known misses,
  // may still reach the floor of al: misses past the prefix are counted at
  // the column places, 16 words at a time, until no lane is left.
  uint32_t block_lanes(uint32_t q, uint32_t live, uint32_t d, uint32_t known, const allowance& al,
                       uint32_t& places) const {
    const uint32_t from = d ? d - 1 : 0;
    const uint32_t widest = std::max<uint32_t>(na_, longest_[q]), to = std::min<uint32_t>(widest, COLUMNS - 1);
    const uint32_t scale_now = widest >= 255 ? al.scale_long : al.scale;
    const uint8_t* col = columns_ + static_cast<size_t>(q) * STRIDE * BLOCK;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    auto lane_of = [&](uint32_t p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + p * BLOCK)); };
    auto query_at = [&](uint32_t p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_.at[p])); };
    // Each lane's limit, (scale * max(na, nb)) >> 8 held to 255, plus one:
    // the high 16 bits of max(na, nb) << 8 times the scale, which no scale
    // overflows.  A length kept as 255 may be up to 257: where one may be,
    // the scale is raised to cover it.
    const __m128i scale = _mm_set1_epi16(static_cast<short>(scale_now));
    const __m128i most = _mm_max_epu8(lane_of(COLUMNS), _mm_set1_epi8(static_cast<char>(std::min(na_, 255u))));
    const __m128i over = _mm_adds_epu8(_mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, most), scale),
                                                        _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, most), scale)),
                                       one);
    __m128i misses = _mm_set1_epi8(static_cast<char>(known));
    auto out = [&] { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(misses, over), misses))); };
    live &= ~out();
    for (uint32_t p = from; p < to && live; ++p) {
      ++places;
      const __m128i b = lane_of(p);
      __m128i same = zero;
      if (p < na_) {  // a[p] matches b[p] or b[p + 1], or misses (past the word's end too)
        const __m128i a = query_at(p);
        same = _mm_cmpeq_epi8(b, a);
        const __m128i hit1 = _mm_or_si128(same, _mm_cmpeq_epi8(lane_of(p + 1), a));
        misses = _mm_adds_epu8(misses, _mm_andnot_si128(hit1, one));
      }
      if (p >= d) {  // b[p] matches a[p] or a[p + 1], or misses (past the query's end too)
        __m128i hit2 = _mm_or_si128(same, _mm_cmpeq_epi8(b, zero));
        if (p + 1 < na_) hit2 = _mm_or_si128(hit2, _mm_cmpeq_epi8(b, query_at(p + 1)));
        misses = _mm_adds_epu8(misses, _mm_andnot_si128(hit2, one));
      }
      live &= ~out();
    }
#else
    for (uint32_t lane = 0; lane < BLOCK; ++lane) {
      if (!(live >> lane & 1)) continue;
      const uint32_t most = std::max<uint32_t>(std::min(na_, 255u), col[COLUMNS * BLOCK + lane]);
      const uint32_t limit = std::min<uint32_t>(scale_now * most >> 8, 255);
      uint32_t misses = known;
      for (uint32_t p = from; p < to && misses <= limit; ++p) {
        places = std::max(places, p - from + 1);
        const uint8_t b = col[p * BLOCK + lane], next = col[(p + 1) * BLOCK + lane], a = lanes_.at[p][lane];
        if (p < na_) misses += b != a && next != a;
        if (p >= d && b) misses += b != a && !(p + 1 < na_ && b == lanes_.at[p + 1][lane]);
      }
      if (misses > limit) live &= ~(1u << lane);
    }
#endif
    return live;
  }

  // The words of sorted places [lo, hi), of prefix depth d with miss1 and
  // miss2 misses known: bounded by blocks, each left compared.
  bool scan(uint32_t lo, uint32_t hi, uint32_t d, uint32_t miss1, uint32_t miss2) {
    const uint32_t known = miss1 + miss2;
    allowance al = allowance_now();
    // Nothing is ruled out where no lane's limit is below the misses it can
    // reach (each lane's limit is at least (scale * na) >> 8).
    const bool filter = known < 200 && al.scale * na_ < (known + 2 * COLUMNS) * 256;
    int32_t form[SIMILARITY_CODEPOINTS];
    for (uint32_t q = lo / BLOCK; q * BLOCK < hi; ++q) {
      const uint32_t first = std::max(lo, q * BLOCK), end = std::min(hi, q * BLOCK + BLOCK);
      uint32_t live = ((1u << (end - first)) - 1) << (first - q * BLOCK), places = 0;
      if (filter) live = block_lanes(q, live, d, known, al, places);
      if (!steps_.take(STEPS_BLOCK + STEPS_PLACE * places)) return false;
      for (; live; live &= live - 1) {
        const uint32_t k = q * BLOCK + static_cast<uint32_t>(__builtin_ctz(live)), nb = length(k);
        if (nb == 0) continue;  // similarity 0: never better than the start
        if (!steps_.take(STEPS_COMPARE + na_ + nb)) return false;
        for (uint32_t j = 0; j < nb; ++j) form[j] = static_cast<int32_t>(unit(k, j));
        if (compare(word(k), form, nb)) al = allowance_now();
      }
    }
    return true;
  }

  // The words whose form is a hub's prefix of depth d, all of one
  // similarity, at [lo, end).
  bool prefix_words(uint32_t lo, uint32_t end, uint32_t d) {
    if (!steps_.take(STEPS_PROBE * (end - lo) + (d ? STEPS_COMPARE + na_ + d : 0))) return false;
    if (d == 0) return true;  // an empty form has similarity 0, never better than the start
    int32_t form[SIMILARITY_CODEPOINTS];
    for (uint32_t j = 0; j < d; ++j) form[j] = static_cast<int32_t>(unit(lo, j));
    const double sim = codepoint_similarity(a_, na_, form, d);
    for (uint32_t k = lo; k < end; ++k) better(word(k), sim);
    return true;
  }

  // Hub n: the words whose form is its prefix, its small branches scanned
  // together from its depth (the columns count each word's misses there),
  // and its hub branches put on the heap by bound.
  bool expand(const node& n) {
    const uint32_t d = n.depth;
    const similar_hub& h = hubs_[n.hub];
    const uint32_t words_end = h.count ? branches_[h.first].lo : h.hi;
    if (n.lo < words_end && !prefix_words(n.lo, words_end, d)) return false;
    if (h.count == 0) return true;
    if (h.hubs == 0) return scan(words_end, h.hi, d, n.miss1, n.miss2);
    uint64_t probes = h.count;
    if (!steps_.take(probes * STEPS_PROBE)) return false;
    for (uint32_t i = 0; i < h.count;) {  // runs of small branches, scanned at once
      if (branches_[h.first + i].hub != NO_HUB) {
        ++i;
        continue;
      }
      const uint32_t lo = branches_[h.first + i].lo;
      while (i < h.count && branches_[h.first + i].hub == NO_HUB) ++i;
      if (!scan(lo, i < h.count ? branches_[h.first + i].lo : h.hi, d, n.miss1, n.miss2)) return false;
    }
    // The first pass's a[d - 1] waits for b[d]; the second pass's b[d] is
    // compared with a[d] and a[d + 1] (no miss counts past the query).
    const bool open1 = d >= 1 && d - 1 < na_ && a_[d - 1] != static_cast<int32_t>(unit(n.lo, d - 1));
    const bool open2 = d < na_;
    for (uint32_t i = 0; i < h.count; ++i) {
      const similar_branch& br = branches_[h.first + i];
      if (br.hub == NO_HUB) continue;
      const int32_t x = static_cast<int32_t>(br.unit);
      const uint32_t miss1 = n.miss1 + (open1 && x != a_[d - 1] ? 1 : 0);
      const uint32_t miss2 = n.miss2 + (open2 && x != a_[d] && !(d + 1 < na_ && x == a_[d + 1]) ? 1 : 0);
      const uint32_t chi = i + 1 < h.count ? branches_[h.first + i + 1].lo : h.hi;
      uint64_t read = 0;
      const double b = bound_after(d + 1, miss1, miss2, x, br.hub, read);
      if (!steps_.take(read * STEPS_PROBE) ||
          !push({b, br.lo, chi, br.hub, static_cast<uint16_t>(d + 1), static_cast<uint16_t>(miss1),
                 static_cast<uint16_t>(miss2)}))
        return false;
    }
    return true;
  }

  const U* units_;
  const uint32_t* start_;
  const uint32_t* word_;  // null: sorted places are word indices
  const uint8_t* columns_;
  const uint16_t* longest_;
  const similar_hub* hubs_;
  const similar_branch* branches_;
  std::vector<node>& heap_;
  uint32_t b_, at_;
  const int32_t* a_;
  uint32_t na_;
  int threshold_;
  uint32_t& best_at_;
  double& best_;
  step_meter& steps_;
  query_lanes lanes_;
};

}  // namespace

bool similar_best(const similar_forms& f, similar_scratch& room, size_t r, uint32_t b, uint32_t e, uint32_t at,
                  const int32_t* a, uint32_t na, int threshold, uint32_t& best_at, double& best, step_meter& steps) {
  const uint32_t root = f.roots[r];
  if (f.width == 1)
    return searcher<uint8_t>(f, f.u8, room, b, at, a, na, threshold, best_at, best, steps).run(b, e, root);
  if (f.width == 2)
    return searcher<uint16_t>(f, f.u16, room, b, at, a, na, threshold, best_at, best, steps).run(b, e, root);
  return searcher<uint32_t>(f, f.u32, room, b, at, a, na, threshold, best_at, best, steps).run(b, e, root);
}

}  // namespace zx
