// N-gram profiles: cutting texts, counting, lookups and finalising.
#include "engine/run/lang/ngram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/casemap.h"
#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/strutil.h"
#include "platform/uchar.h"

namespace zx {

namespace {

constexpr size_t KEY_BYTES_MAX = NGRAM_WINDOW_MAX * 4;

static_assert(sizeof(hash_pair) >= sizeof(double), "a value pair holds a double");

bool window_ok(uint32_t window) { return window >= 1 && window <= NGRAM_WINDOW_MAX; }

// The key of window code points: 4 little-endian bytes each.
size_t key_make(const int32_t* cps, uint32_t window, unsigned char* key) {
  for (uint32_t i = 0; i < window; ++i) {
    uint32_t c = static_cast<uint32_t>(cps[i]);
    key[4 * i] = static_cast<unsigned char>(c);
    key[4 * i + 1] = static_cast<unsigned char>(c >> 8);
    key[4 * i + 2] = static_cast<unsigned char>(c >> 16);
    key[4 * i + 3] = static_cast<unsigned char>(c >> 24);
  }
  return static_cast<size_t>(window) * 4;
}

uint32_t count_of(const hash_pair& v) { return static_cast<uint32_t>(v.word1); }

double log_of(const hash_pair& v) {
  double d = 0.0;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

void log_set(hash_pair& v, double d) {
  v = hash_pair{0, 0};
  std::memcpy(&v, &d, sizeof d);
}

// The finalised profile's index (see ngram.h).
constexpr uint32_t INDEX_WINDOW_MAX = 4;
constexpr uint64_t FREE = ~0ull;

// The code points packed (ngram.h); false for one that does not fit (such
// a key is left to the table).  Every caller keeps the window within 1..4.
bool pack(const int32_t* cps, uint32_t window, uint64_t* key) { return ngram_pack(cps, window, key); }

size_t key_mix(uint64_t k) { return ngram_key_hash(k); }

// A counted n-gram's log value, from its count and how many n-grams share
// its prefix.
double log_value_of(uint64_t count, double sharers) {
  return std::log((static_cast<double>(count) + 1.0) / (sharers + 256.0));
}

// The largest log values of a profile, for its best: kept in a min-heap, a
// value enters only when it beats the smallest kept one.
struct top_values {
  std::vector<double> top;
  std::greater<double> min_first;

  // keep >= 1; throws when memory runs out.
  void start(size_t keep) {
    top.assign(keep, NGRAM_BEST_NONE);
    std::make_heap(top.begin(), top.end(), min_first);
  }
  void offer(double value) {
    if (value <= top.front()) return;
    std::pop_heap(top.begin(), top.end(), min_first);
    top.back() = value;
    std::push_heap(top.begin(), top.end(), min_first);
  }
  // Their mean, summed largest first as a sorted list would be.
  double mean() {
    std::sort(top.begin(), top.end(), std::greater<double>());
    double sum = 0.0;
    for (double v : top) sum += v;
    return sum / static_cast<double>(top.size());
  }
};

// A profile's index is at most three quarters full, in any number of slots
// (fewer than 2^32): a key's first slot is the top half of its hash scaled
// to the slot count, and probing wraps at the end.
size_t index_slots_for(size_t n) { return std::max<size_t>(16, n + n / 3 + 1); }
size_t home_of(size_t hash, size_t slots) {
  return static_cast<size_t>(((static_cast<uint64_t>(hash) >> 32) * slots) >> 32);
}
size_t next_of(size_t at, size_t slots) { return at + 1 == slots ? 0 : at + 1; }

std::atomic<uint64_t> last_serial{0};

void index_build(ngram_profile& p) {
  p.index.clear();
  p.index_window = 0;
  p.serial = 0;
  if (p.window < 1 || p.window > INDEX_WINDOW_MAX) return;
  const size_t slots = index_slots_for(static_cast<size_t>(p.ngrams.count));
  try {
    p.index.assign(slots, ngram_profile::slot{FREE, 0.0});
  } catch (const std::bad_alloc&) {
    p.index.clear();
    return;  // lookups go through the table
  }
  int32_t cps[INDEX_WINDOW_MAX];
  for (const hash_entry* e = p.ngrams.first; e; e = e->next) {
    if (static_cast<size_t>(e->key_len) != p.window * 4) continue;  // cut under another window: never found
    ngram_key_codepoints(*e, cps);
    uint64_t key = 0;
    if (!pack(cps, p.window, &key)) {
      p.index.clear();  // the table answers every lookup
      return;
    }
    size_t at = home_of(key_mix(key), slots);
    while (p.index[at].key != FREE) at = next_of(at, slots);
    p.index[at] = {key, log_of(e->value)};
  }
  p.index_window = p.window;
  p.serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The index's answer: 1 found (value set), 0 not there, -1 ask the table.
int index_find(const ngram_profile& p, const int32_t* cps, double* value) {
  uint64_t key = 0;
  if (p.index.empty() || p.index_window != p.window || !pack(cps, p.window, &key)) return -1;
  const size_t slots = p.index.size();
  for (size_t at = home_of(key_mix(key), slots);; at = next_of(at, slots)) {
    const ngram_profile::slot& s = p.index[at];
    if (s.key == key) {
      *value = s.value;
      return 1;
    }
    if (s.key == FREE) return 0;
  }
}

}  // namespace

bool ngram_profile_packed_ready(const ngram_profile& p, uint32_t window) {
  return p.value_kind == NGRAM_LOGS && p.window == window && p.index_window == window && !p.index.empty();
}

void ngram_profile_prefetch_packed(const ngram_profile& p, size_t hash) {
  __builtin_prefetch(&p.index[home_of(hash, p.index.size())]);
}

bool ngram_profile_find_packed(const ngram_profile& p, uint64_t key, size_t hash, double* value) {
  const size_t slots = p.index.size();
  for (size_t at = home_of(hash, slots);; at = next_of(at, slots)) {
    const ngram_profile::slot& s = p.index[at];
    if (s.key == key) {
      *value = s.value;
      return true;
    }
    if (s.key == FREE) return false;
  }
}

// ---- the joint table -------------------------------------------------------

namespace {

using joint_slot = ngram_joint::slot;

// Lookups of other columns before an unused column may go to another profile.
constexpr uint64_t JOINT_IDLE = 4096;
constexpr size_t JOINT_VALUES_MAX = 0xFFFF;

uint64_t bits_of(double d) {
  uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

joint_slot free_slot() {
  joint_slot s{};
  s.key = FREE;
  return s;
}

// Lays the table out anew in cap slots, leaving out dead keys.
void joint_relay(ngram_joint& j, size_t cap) {
  std::vector<joint_slot> fresh(cap, free_slot());
  size_t keys = 0;
  for (const joint_slot& s : j.slots) {
    if (s.key == FREE || std::all_of(s.value, s.value + ngram_joint::COLUMNS, [](uint16_t v) { return v == 0; }))
      continue;
    size_t at = key_mix(s.key) & (cap - 1);
    while (fresh[at].key != FREE) at = (at + 1) & (cap - 1);
    fresh[at] = s;
    ++keys;
  }
  j.slots.swap(fresh);
  j.keys = keys;
}

void joint_column_clear(ngram_joint& j, size_t c) {
  for (joint_slot& s : j.slots) s.value[c] = 0;
  j.columns[c].serial = 0;
  j.columns[c].total = 0;
  j.columns[c].values.clear();
}

void joint_changed(ngram_joint& j) {
  if (++j.generation == 0) j.generation = 1;
}

}  // namespace

int ngram_joint_column(ngram_joint& j, const ngram_profile& p, uint32_t window) {
  const uint64_t now = ++j.clock;
  if (p.serial == 0 || !ngram_profile_packed_ready(p, window)) return -1;
  if (j.window == window)
    for (size_t c = 0; c < ngram_joint::COLUMNS; ++c)
      if (j.columns[c].serial == p.serial) {
        j.columns[c].used = now;
        return static_cast<int>(c);
      }
  for (uint64_t r : j.refused)
    if (r == p.serial) return -1;
  // A free column, else the one unused longest once it has been idle a
  // while; another window needs every column free or idle.
  size_t pick = ngram_joint::COLUMNS;
  bool busy = false;
  for (size_t c = 0; c < ngram_joint::COLUMNS; ++c) {
    const ngram_joint::column& col = j.columns[c];
    if (col.serial == 0) {
      if (pick == ngram_joint::COLUMNS || j.columns[pick].serial != 0) pick = c;
    } else if (now - col.used <= JOINT_IDLE) {
      busy = true;
    } else if (pick == ngram_joint::COLUMNS || (j.columns[pick].serial != 0 && col.used < j.columns[pick].used)) {
      pick = c;
    }
  }
  if (pick == ngram_joint::COLUMNS || (j.window != window && busy)) return -1;
  try {
    if (fault_hit()) throw std::bad_alloc();
    // The distinct values, ordered by their bits: gathered through a set,
    // since a profile has far fewer distinct values than n-grams.
    std::vector<uint64_t> bits;
    size_t keys = 0;
    {
      std::vector<uint64_t> set(256, FREE);
      bool all_ones = false;  // the set's free mark as a value (never a log value)
      for (const ngram_profile::slot& s : p.index) {
        if (s.key == FREE) continue;
        ++keys;
        const uint64_t b = bits_of(s.value);
        if (b == FREE) {
          if (!all_ones) bits.push_back(b);
          all_ones = true;
          continue;
        }
        if ((bits.size() + 1) * 4 > set.size() * 3) {
          std::vector<uint64_t> grown(set.size() * 2, FREE);
          for (uint64_t v : bits)
            if (v != FREE) {
              size_t at = key_mix(v) & (grown.size() - 1);
              while (grown[at] != FREE) at = (at + 1) & (grown.size() - 1);
              grown[at] = v;
            }
          set.swap(grown);
        }
        size_t at = key_mix(b) & (set.size() - 1);
        while (set[at] != FREE && set[at] != b) at = (at + 1) & (set.size() - 1);
        if (set[at] == FREE) {
          set[at] = b;
          bits.push_back(b);
        }
      }
    }
    std::sort(bits.begin(), bits.end());
    if (bits.size() > JOINT_VALUES_MAX) {
      std::rotate(j.refused, j.refused + 1, j.refused + 4);
      j.refused[3] = p.serial;
      return -1;
    }
    std::vector<double> values(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) std::memcpy(&values[i], &bits[i], sizeof(double));

    joint_changed(j);
    if (j.window != window) {
      ngram_joint_reset(j);
      j.window = window;
    }
    if (j.columns[pick].serial != 0) joint_column_clear(j, pick);
    // Room for the keys the table lacks, at most three quarters full.
    size_t missing = keys;
    if (!j.slots.empty()) {
      missing = 0;
      for (const ngram_profile::slot& s : p.index)
        if (s.key != FREE && !ngram_joint_find(j, s.key, key_mix(s.key))) ++missing;
    }
    size_t cap = 16;
    while (cap * 3 < (j.keys + missing) * 4) cap *= 2;
    if (j.slots.size() < cap) joint_relay(j, cap);
    const size_t mask = j.slots.size() - 1;
    for (const ngram_profile::slot& s : p.index) {
      if (s.key == FREE) continue;
      const uint16_t v =
          static_cast<uint16_t>(std::lower_bound(bits.begin(), bits.end(), bits_of(s.value)) - bits.begin() + 1);
      size_t at = key_mix(s.key) & mask;
      while (j.slots[at].key != FREE && j.slots[at].key != s.key) at = (at + 1) & mask;
      joint_slot& slot = j.slots[at];
      if (slot.key == FREE) {
        slot.key = s.key;
        ++j.keys;
      }
      slot.value[pick] = v;
    }
    j.columns[pick].serial = p.serial;
    j.columns[pick].used = now;
    j.columns[pick].total = p.total;
    j.columns[pick].values.swap(values);
    return static_cast<int>(pick);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void ngram_joint_prefetch(const ngram_joint& j, size_t hash) {
  if (!j.slots.empty()) __builtin_prefetch(&j.slots[hash & (j.slots.size() - 1)]);
}

const ngram_joint::slot* ngram_joint_find(const ngram_joint& j, uint64_t key, size_t hash) {
  if (j.slots.empty()) return nullptr;
  const size_t mask = j.slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const joint_slot& s = j.slots[at];
    if (s.key == key) return &s;
    if (s.key == FREE) return nullptr;
  }
}

void ngram_joint_reset(ngram_joint& j) {
  std::vector<joint_slot>().swap(j.slots);
  j.keys = 0;
  j.window = 0;
  for (ngram_joint::column& c : j.columns) {
    c.serial = 0;
    c.used = 0;
    c.total = 0;
    std::vector<double>().swap(c.values);
  }
  joint_changed(j);
}

namespace {

struct hash_table_releaser {
  void operator()(hash_table* t) const {
    hash_table_free(t);
    delete t;
  }
};

}  // namespace

int ngram_profile_create(ngram_profile** out, bool table_later) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  std::unique_ptr<ngram_profile> p(new (std::nothrow) ngram_profile());
  if (!p) return E_NO_MEMORY;
  if (int rc = hash_table_init(&p->ngrams, HASH_KEY_BYTES, 1, table_later ? 0 : 1))
    return rc < 0 ? rc : E_NO_MEMORY;
  *out = p.release();
  return 0;
}

void ngram_profile_free(ngram_profile* p) {
  if (!p) return;
  hash_table_free(&p->ngrams);
  delete p;
}

void ngram_profile_clear(ngram_profile& p) {
  hash_table_reset(&p.ngrams);
  p.index.clear();
  p.index_window = 0;
  p.index_only = false;
  p.index_keys = 0;
  p.serial = 0;
  p.total = 0;
  p.value_kind = NGRAM_COUNTS;
  ++p.changes;
}

int ngram_profile_count_add(ngram_profile& p, const int32_t* cps, uint32_t weight) {
  if (p.value_kind != NGRAM_COUNTS || !window_ok(p.window)) return E_NGRAM;
  // A table made without its node pool gets it with its first entry.
  if (!p.ngrams.pool && p.ngrams.count == 0 && !p.ngrams.buckets)
    if (hash_table_init(&p.ngrams, HASH_KEY_BYTES, 1, 1) < 0) {
      hash_table_init(&p.ngrams, HASH_KEY_BYTES, 1, 0);
      return E_NO_MEMORY;
    }
  unsigned char key[KEY_BYTES_MAX];
  size_t len = key_make(cps, p.window, key);
  const int32_t before = p.ngrams.count;
  hash_pair* v = hash_table_find_or_add(&p.ngrams, key, static_cast<intptr_t>(len), 0, 0);
  if (!v) return E_NGRAM;
  if (p.ngrams.count != before) ++p.changes;
  uint32_t c = count_of(*v);
  v->word1 = weight > UINT32_MAX - c ? UINT32_MAX : c + weight;
  if (p.total < UINT32_MAX) ++p.total;
  return 0;
}

int ngram_profile_lookup(const ngram_profile& p, const int32_t* cps, ngram_value* out) {
  *out = ngram_value{};
  if (p.value_kind != NGRAM_COUNTS && p.value_kind != NGRAM_LOGS) return E_NGRAM;
  if (!window_ok(p.window)) return 0;
  if (p.value_kind == NGRAM_LOGS) {
    const int in_index = index_find(p, cps, &out->log);
    if (in_index >= 0) {
      out->found = in_index == 1;
      return 0;
    }
  }
  unsigned char key[KEY_BYTES_MAX];
  size_t len = key_make(cps, p.window, key);
  const hash_pair* v = hash_table_find(&p.ngrams, key, static_cast<intptr_t>(len));
  if (!v) return 0;
  out->found = true;
  if (p.value_kind == NGRAM_COUNTS)
    out->count = count_of(*v);
  else
    out->log = log_of(*v);
  return 0;
}

namespace {

// ASCII without a small letter, short enough to be cased uncut: every
// locale's upper-casing keeps it as it is.
bool ascii_upper(const char* t) {
  constexpr size_t uncut = NGRAM_TEXT_MAX < LOCALE_CASE_MAX ? NGRAM_TEXT_MAX : LOCALE_CASE_MAX;
  size_t n = 0;
  for (; t[n]; ++n) {
    const auto c = static_cast<unsigned char>(t[n]);
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || n >= uncut) return false;
  }
  return true;
}

}  // namespace

int ngram_text_cut(zx_session_info_* s, uint32_t options, const char* text, int32_t* seq, size_t* count) {
  *count = 0;
  char cased[NGRAM_TEXT_MAX + 1];
  const char* cursor = text;
  if (!(options & NGRAM_KEEP_CASE) && !ascii_upper(text)) {
    uchar_bufcopy(text, cased, sizeof cased);
    locale_uppercase(s, cased, sizeof cased);
    cursor = cased;
  }
  const bool markers = (options & NGRAM_MARKERS) != 0;
  const bool squash = (options & NGRAM_SQUASH) != 0;
  size_t n = 0;
  if (markers) seq[n++] = NGRAM_START;
  size_t kept = 0;
  bool after_space = false;
  while (*cursor && kept < NGRAM_CODEPOINTS_MAX) {
    int32_t cp = 0;
    if (int rc = codepoint_next(&cursor, &cp); rc < 0) return rc;
    const bool space = uchar_isspace(cp) != 0;
    if (squash && space) {
      if (after_space) continue;  // a run of white space gives one blank
      cp = ' ';
    }
    after_space = space;
    seq[n++] = cp;
    ++kept;
  }
  if (markers) seq[n++] = NGRAM_END;
  *count = n;
  return 0;
}

int ngram_profile_text_add(zx_session_info_* s, ngram_profile& p, const char* text, uint32_t weight) {
  if (!window_ok(p.window)) return E_NGRAM;
  int32_t seq[NGRAM_SEQUENCE_MAX];
  size_t n = 0;
  if (int rc = ngram_text_cut(s, p.options, text, seq, &n)) return rc;
  return ngram_profile_sequence_add(p, seq, n, weight);
}

int ngram_profile_sequence_add(ngram_profile& p, const int32_t* seq, size_t n, uint32_t weight) {
  if (!window_ok(p.window)) return E_NGRAM;
  if (n < p.window) return 0;
  for (size_t at = 0; at + p.window <= n; ++at)
    if (int rc = ngram_profile_count_add(p, seq + at, weight)) return rc;
  return 0;
}

hash_pair* ngram_profile_pair(ngram_profile& p, const int32_t* cps) {
  if (!window_ok(p.window)) return nullptr;
  unsigned char key[KEY_BYTES_MAX];
  size_t len = key_make(cps, p.window, key);
  return hash_table_find(&p.ngrams, key, static_cast<intptr_t>(len));
}

int ngram_profile_finalise(ngram_profile& p) {
  if (p.value_kind == NGRAM_LOGS) return 0;
  const size_t prefix_bytes = static_cast<size_t>(p.window / 2) * 4;
  const size_t keep = std::max<size_t>(1, static_cast<size_t>(ngram_profile_unique(p) * 0.001));

  // Everything that can fail comes first, so a failure leaves the counts.
  top_values top;
  std::unique_ptr<hash_table, hash_table_releaser> prefixes;
  try {
    if (fault_hit()) throw std::bad_alloc();
    top.start(keep);
    if (fault_hit()) throw std::bad_alloc();
    prefixes.reset(new hash_table());
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }
  if (hash_table_init(prefixes.get(), HASH_KEY_BYTES, 0, 1) < 0) return E_NO_MEMORY;
  // How many distinct n-grams share each prefix (the keys stay in the
  // profile, which outlives this table).
  for (const hash_entry* e = p.ngrams.first; e; e = e->next) {
    intptr_t len = std::min<intptr_t>(static_cast<intptr_t>(prefix_bytes), e->key_len);
    hash_pair* c = hash_table_find_or_add(prefixes.get(), e->key, len, 0, 0);
    if (!c) return E_NO_MEMORY;
    ++c->word1;
  }

  p.value_kind = NGRAM_LOGS;
  for (hash_entry* e = p.ngrams.first; e; e = e->next) {
    intptr_t len = std::min<intptr_t>(static_cast<intptr_t>(prefix_bytes), e->key_len);
    const hash_pair* c = hash_table_find(prefixes.get(), e->key, len);
    const double value = log_value_of(count_of(e->value), c ? static_cast<double>(c->word1) : 1.0);
    log_set(e->value, value);
    top.offer(value);
  }
  p.best = top.mean();
  index_build(p);
  return 0;
}

// ---- counting straight into the index --------------------------------------

namespace {

// While counting, a slot's value word holds the count's bits.
uint64_t slot_count(const ngram_profile::slot& s) {
  uint64_t c = 0;
  std::memcpy(&c, &s.value, sizeof c);
  return c;
}

void slot_count_set(ngram_profile::slot& s, uint64_t c) { std::memcpy(&s.value, &c, sizeof c); }


// How many n-grams share each prefix, under the prefix's packed code points
// (at most two of 16 bits or one of 21: 32 bits, never all ones).
struct prefix_counts {
  static constexpr uint32_t NONE = ~0u;
  struct cell {
    uint32_t prefix;
    uint32_t count;
  };
  std::vector<cell> cells;
  size_t used = 0;

  cell& find(uint32_t prefix) {
    const size_t mask = cells.size() - 1;
    size_t at = key_mix(prefix) & mask;
    while (cells[at].prefix != NONE && cells[at].prefix != prefix) at = (at + 1) & mask;
    return cells[at];
  }
  void add(uint32_t prefix) {
    if (fault_hit()) throw std::bad_alloc();
    if (cells.empty() || (used + 1) * 4 > cells.size() * 3) {
      std::vector<cell> old(cells.empty() ? 64 : cells.size() * 2, cell{NONE, 0});
      old.swap(cells);
      for (const cell& c : old)
        if (c.prefix != NONE) find(c.prefix) = c;
    }
    cell& c = find(prefix);
    if (c.prefix == NONE) {
      c.prefix = prefix;
      ++used;
    }
    ++c.count;
  }
};

}  // namespace

int ngram_packed_start(ngram_profile& p, uint32_t window, size_t most) {
  ngram_profile_clear(p);
  p.window = window;
  if (window < 1 || window > INDEX_WINDOW_MAX || most > UINT32_MAX / 2) return 1;  // slots stay below 2^32
  try {
    if (fault_hit()) throw std::bad_alloc();
    p.index.assign(index_slots_for(most), ngram_profile::slot{FREE, 0.0});
  } catch (const std::bad_alloc&) {
    p.index.clear();
    return E_NO_MEMORY;
  }
  p.index_only = true;
  p.index_window = window;
  return 0;
}

int ngram_packed_add(ngram_profile& p, const int32_t* cps, uint32_t weight) {
  uint64_t key = 0;
  if (!p.index_only || p.value_kind != NGRAM_COUNTS || !pack(cps, p.window, &key)) return 1;
  const size_t slots = p.index.size();
  size_t at = home_of(key_mix(key), slots);
  while (p.index[at].key != FREE && p.index[at].key != key) at = next_of(at, slots);
  ngram_profile::slot& s = p.index[at];
  if (s.key == FREE) {
    if (index_slots_for(static_cast<size_t>(p.index_keys) + 1) > slots) return 1;  // more than sized for
    s.key = key;
    slot_count_set(s, 0);
    ++p.index_keys;
    ++p.changes;
  }
  const uint64_t c = slot_count(s);
  slot_count_set(s, weight > UINT32_MAX - c ? UINT32_MAX : c + weight);
  if (p.total < UINT32_MAX) ++p.total;
  return 0;
}

int ngram_packed_finalise(ngram_profile& p) {
  if (!p.index_only || p.value_kind != NGRAM_COUNTS) return 1;
  const size_t keep = std::max<size_t>(1, static_cast<size_t>(ngram_profile_unique(p) * 0.001));
  // The prefix is the first window / 2 code points (none for a window of 1).
  const int bits = p.window > 3 ? 16 : 21;
  const int shift = bits * static_cast<int>(p.window - p.window / 2);
  auto prefix_of = [shift](uint64_t key) { return static_cast<uint32_t>(key >> shift); };

  // Everything that can fail comes first, so a failure leaves the counts.
  top_values top;
  prefix_counts prefixes;
  std::vector<ngram_profile::slot> fitted;
  try {
    if (fault_hit()) throw std::bad_alloc();
    top.start(keep);
    for (const ngram_profile::slot& s : p.index)
      if (s.key != FREE) prefixes.add(prefix_of(s.key));
    // Sized for more n-grams than came: laid out again as index_build would.
    const size_t slots = index_slots_for(p.index_keys);
    if (slots < p.index.size()) {
      if (fault_hit()) throw std::bad_alloc();
      fitted.assign(slots, ngram_profile::slot{FREE, 0.0});
    }
  } catch (const std::bad_alloc&) {
    return E_NO_MEMORY;
  }

  for (ngram_profile::slot& s : p.index) {
    if (s.key == FREE) continue;
    s.value = log_value_of(slot_count(s), static_cast<double>(prefixes.find(prefix_of(s.key)).count));
    top.offer(s.value);
  }
  if (!fitted.empty()) {
    const size_t slots = fitted.size();
    for (const ngram_profile::slot& s : p.index) {
      if (s.key == FREE) continue;
      size_t at = home_of(key_mix(s.key), slots);
      while (fitted[at].key != FREE) at = next_of(at, slots);
      fitted[at] = s;
    }
    p.index.swap(fitted);
  }
  p.best = top.mean();
  p.value_kind = NGRAM_LOGS;
  p.index_window = p.window;
  p.serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  return 0;
}

size_t ngram_key_codepoints(const hash_entry& e, int32_t* cps) {
  const unsigned char* k = static_cast<const unsigned char*>(e.key);
  size_t n = static_cast<size_t>(e.key_len > 0 ? e.key_len : 0) / 4;
  if (n > NGRAM_WINDOW_MAX) n = NGRAM_WINDOW_MAX;
  for (size_t i = 0; i < n; ++i)
    cps[i] = static_cast<int32_t>(static_cast<uint32_t>(k[4 * i]) | static_cast<uint32_t>(k[4 * i + 1]) << 8 |
                                  static_cast<uint32_t>(k[4 * i + 2]) << 16 |
                                  static_cast<uint32_t>(k[4 * i + 3]) << 24);
  return n;
}

namespace {

const ngram_profile::slot* taken_from(const ngram_profile& p, const ngram_profile::slot* s) {
  const ngram_profile::slot* end = p.index.data() + p.index.size();
  while (s != end && s->key == FREE) ++s;
  return s == end ? nullptr : s;
}

}  // namespace

const void* ngram_walk_first(const ngram_profile& p) {
  if (!p.index_only) return p.ngrams.first;
  return p.index.empty() ? nullptr : taken_from(p, p.index.data());
}

const void* ngram_walk_next(const ngram_profile& p, const void* at) {
  if (!p.index_only) return static_cast<const hash_entry*>(at)->next;
  return taken_from(p, static_cast<const ngram_profile::slot*>(at) + 1);
}

size_t ngram_walk_codepoints(const ngram_profile& p, const void* at, int32_t* cps) {
  if (!p.index_only) return ngram_key_codepoints(*static_cast<const hash_entry*>(at), cps);
  const uint64_t key = static_cast<const ngram_profile::slot*>(at)->key;
  const uint32_t n = p.index_window;
  const int bits = n > 3 ? 16 : 21;
  for (uint32_t i = 0; i < n; ++i)
    cps[i] = static_cast<int32_t>((key >> (bits * static_cast<int>(n - 1 - i))) & ((1ull << bits) - 1));
  return n;
}

ngram_value ngram_walk_value(const ngram_profile& p, const void* at) {
  if (!p.index_only) return ngram_entry_value(p, *static_cast<const hash_entry*>(at));
  const ngram_profile::slot& s = *static_cast<const ngram_profile::slot*>(at);
  ngram_value v;
  v.found = true;
  if (p.value_kind == NGRAM_COUNTS)
    v.count = static_cast<uint32_t>(slot_count(s));
  else
    v.log = s.value;
  return v;
}

ngram_value ngram_entry_value(const ngram_profile& p, const hash_entry& e) {
  ngram_value v;
  v.found = true;
  if (p.value_kind == NGRAM_COUNTS)
    v.count = count_of(e.value);
  else
    v.log = log_of(e.value);
  return v;
}

}  // namespace zx
