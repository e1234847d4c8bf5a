// N-gram profiles: counted character n-grams of texts, turned once into
// smoothed log values (finalising) against which language guessing scores.
//
// A profile's key is an n-gram: window code points, each as 4 little-endian
// bytes, copied into the profile's own pooled memory.  Keys compare by
// length first, so a window changed after adding never reads past a key; it
// only stops the old keys from being found.
//
// Values: a 32-bit count while the value kind is NGRAM_COUNTS, a double once
// finalised (NGRAM_LOGS).  Callers that read a value (lookup, iterator) give
// room for a double.
//
// Cost: cutting a text into a warm profile (cleared, not freed) takes no heap
// memory: entries come back from the node pool and the bucket array is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/hash.h"
#include "tarvex82.h"

struct zx_session_info_;

// The profile record (zx_ngram_profile in the public header).
struct zx_ngram_profile {
  hash_table ngrams;          // byte-block keys, copied, node pool on
  uint32_t total = 0;         // additions since the last clear, one per addition
  uint32_t options = 6;       // NGRAM_KEEP_CASE | NGRAM_MARKERS | NGRAM_SQUASH
  uint32_t window = 3;        // n-gram length in code points
  double best = -9999999.0;   // mean of the top values after finalising
  uint32_t value_kind = 0;    // NGRAM_COUNTS or NGRAM_LOGS
  uint32_t changes = 0;       // bumped whenever entries come or go (iterators check it)
  // A finalised profile is only read: for windows up to 4 its values are
  // also held in this open-addressed index under the code points packed
  // into one word (when they fit), at most three quarters full and found in
  // a few probes by a well-mixed hash (the table's own hash spreads
  // code-point keys poorly, and its entries are scattered).  Empty when it
  // could not be had.
  struct slot {
    uint64_t key;  // 21 bits per code point (16 for a window of 4); all ones when free
    double value;
  };
  std::vector<slot> index;
  uint32_t index_window = 0;
  // Names the finalised contents the index was built from (unique in the
  // process, never reused); 0 while there is no index.  Whoever copies the
  // values elsewhere knows them by it, not by the profile's address.
  uint64_t serial = 0;
  // Counted straight into the index (ngram_packed_*): the table is empty
  // and the index holds every n-gram, index_keys of them.
  bool index_only = false;
  uint32_t index_keys = 0;
};

namespace zx {

using ngram_profile = zx_ngram_profile;

enum ngram_option : uint32_t {
  NGRAM_KEEP_CASE = 0x1,  // else the text is upper-cased by the current locale first
  NGRAM_MARKERS = 0x2,    // start marker 2 before the text, end marker 3 after it
  NGRAM_SQUASH = 0x4,     // white space becomes one blank per run
};

enum ngram_value_kind : uint32_t { NGRAM_COUNTS = 0, NGRAM_LOGS = 1 };

constexpr uint32_t NGRAM_OPTIONS_DEFAULT = NGRAM_MARKERS | NGRAM_SQUASH;
constexpr uint32_t NGRAM_WINDOW_DEFAULT = 3;
constexpr uint32_t NGRAM_WINDOW_MAX = 256;       // longer keys would not fit the key size
constexpr size_t NGRAM_CODEPOINTS_MAX = 256;     // code points of a text that are cut
constexpr size_t NGRAM_TEXT_MAX = 1024;          // bytes of a text that are cased and cut
constexpr size_t NGRAM_SEQUENCE_MAX = NGRAM_CODEPOINTS_MAX + 2;  // the cut code points and both markers
constexpr double NGRAM_BEST_NONE = -9999999.0;
constexpr int32_t NGRAM_START = 2;
constexpr int32_t NGRAM_END = 3;

// Statuses of this unit.
enum ngram_status : int {
  E_NGRAM = -1,  // an entry could not be made; the iterator is past its end or its profile changed
};

// A new empty profile with the defaults; -1001 when memory runs out.  With
// table_later the table's node pool is made by the first addition through
// the table (a definition's profile, counted straight into its index, never
// needs it).
int ngram_profile_create(ngram_profile** out, bool table_later = false);
// Frees a profile (null is ignored).
void ngram_profile_free(ngram_profile* p);
// Removes every n-gram: total 0, value kind back to counts.  Options,
// window and best stay; memory is kept for refilling.
void ngram_profile_clear(ngram_profile& p);

// Adds weight to the n-gram of cps (the profile's window of them) and 1 to
// the total; a new n-gram starts at 0 and counts saturate.  -1 when the
// entry cannot be made or the profile is finalised, -1001 when the table's
// node pool could not be made (nothing changes then).
int ngram_profile_count_add(ngram_profile& p, const int32_t* cps, uint32_t weight);

// Counting straight into the index, for a profile that is only read once
// finalised (a definition's training): no table entries, buckets or key
// copies, about a third of the memory.  start clears p, sets the window and
// sizes the index once for at most `most` distinct n-grams; add counts as
// ngram_profile_count_add does; finalise gives the log values, best and
// index that ngram_profile_finalise gives the same counts.  1 when this
// form cannot hold them (a window over 4, a key that does not pack, more
// n-grams than `most`), -1001 when memory runs out: the caller then clears
// p and counts through the table.
int ngram_packed_start(ngram_profile& p, uint32_t window, size_t most);
int ngram_packed_add(ngram_profile& p, const int32_t* cps, uint32_t weight);
int ngram_packed_finalise(ngram_profile& p);

// Lookups of a cut's n-grams in many finalised profiles: the n-gram's code
// points packed into one word (windows of 1 to 4; false when one does not
// fit) and hashed once, then found in each profile's index.
// (Inline: a run packs and hashes every n-gram of its text.)
inline bool ngram_pack(const int32_t* cps, uint32_t window, uint64_t* key) {
  // 21 bits per code point (16 for a window of 4, below U+FFFF).
  if (window < 1 || window > 4) return false;
  const int bits = window > 3 ? 16 : 21;
  const int32_t top = window > 3 ? 0xFFFE : 0x10FFFF;
  uint64_t k = 0;
  for (uint32_t i = 0; i < window; ++i) {
    if (cps[i] < 0 || cps[i] > top) return false;
    k = (k << bits) | static_cast<uint64_t>(cps[i]);
  }
  *key = k;
  return true;
}
inline size_t ngram_key_hash(uint64_t k) {
  uint64_t h = (k ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(h ^ (h >> 29));
}
// True when p is finalised with an index of window-long keys, which then
// answers for every packed n-gram exactly as ngram_profile_lookup would.
bool ngram_profile_packed_ready(const ngram_profile& p, uint32_t window);
// Starts fetching what a find will read, so that the finds of a text's
// n-grams wait for memory side by side (p packed-ready).
void ngram_profile_prefetch_packed(const ngram_profile& p, size_t hash);
// The log value of a packed n-gram; false when p does not hold it (p
// packed-ready).
bool ngram_profile_find_packed(const ngram_profile& p, uint64_t key, size_t hash, double* value);

// The finalised profiles one session scores, side by side: one open-
// addressed table under the packed n-gram, whose slot holds for each joined
// profile (a column) 1 + the index of its log value among that profile's
// distinct values (0: the profile lacks the n-gram).  A text's n-gram is
// then found once for every candidate, not once per profile.  Columns are
// known by the profile's serial, so a profile cleared, retrained or freed
// is never read through its old column; such a column is given to another
// profile once it has gone unused for a while.
struct ngram_joint {
  static constexpr size_t COLUMNS = 8;
  struct slot {
    uint64_t key;                // packed n-gram; all ones when free
    uint16_t value[COLUMNS];
  };
  struct column {
    uint64_t serial = 0;         // 0: free
    uint64_t used = 0;           // the clock at its last use
    uint32_t total = 0;          // the profile's total
    std::vector<double> values;  // distinct log values, ordered by their bits
  };
  std::vector<slot> slots;       // a power of two, or empty
  size_t keys = 0;               // slots taken, dead keys (every value 0) included
  uint32_t window = 0;
  column columns[COLUMNS];
  uint64_t clock = 0;
  uint32_t generation = 1;       // bumped whenever keys or values change
  uint64_t refused[4] = {0, 0, 0, 0};  // serials that cannot be joined (too many distinct values)
};

// The column of p (packed-ready for window), joining it first when it has
// none; -1 when p cannot be joined now (its lookups then go to its own
// index).  Joining takes heap memory; finding a joined profile does not.
int ngram_joint_column(ngram_joint& j, const ngram_profile& p, uint32_t window);
void ngram_joint_prefetch(const ngram_joint& j, size_t hash);
// The slot of a packed n-gram, or null when no joined profile holds it.
const ngram_joint::slot* ngram_joint_find(const ngram_joint& j, uint64_t key, size_t hash);
// Column c's log value in a slot found: false when its profile lacks it.
inline bool ngram_joint_value(const ngram_joint& j, const ngram_joint::slot* s, size_t c, double* value) {
  const uint16_t v = s ? s->value[c] : 0;
  if (!v) return false;
  *value = j.columns[c].values[v - 1u];
  return true;
}
// Frees the table and forgets every column.
void ngram_joint_reset(ngram_joint& j);

// The stored value of the n-gram of cps (the profile's window of them).
struct ngram_value {
  bool found = false;
  uint32_t count = 0;   // value kind NGRAM_COUNTS
  double log = 0.0;     // value kind NGRAM_LOGS
};
// 0 and the value; -1 for an unknown value kind.
int ngram_profile_lookup(const ngram_profile& p, const int32_t* cps, ngram_value* out);

// Cuts internal UTF-8 text into n-grams by the profile's options and window
// and adds each with weight.  -9002 for an ill-formed sequence before the
// cut ends (nothing is added); -1 when an entry cannot be made (what was
// added stays).
int ngram_profile_text_add(zx_session_info_* s, ngram_profile& p, const char* text, uint32_t weight);
// The cutting alone: the code points text is cut into by options (at most
// NGRAM_SEQUENCE_MAX into seq, their number in *count); -9002 for an
// ill-formed sequence.
int ngram_text_cut(zx_session_info_* s, uint32_t options, const char* text, int32_t* seq, size_t* count);
// Adds every window of a cut sequence with weight, in order (nothing when
// it is shorter than the window); -1 when an entry cannot be made.
int ngram_profile_sequence_add(ngram_profile& p, const int32_t* seq, size_t n, uint32_t weight);
// The value pair of the n-gram of cps, or null.  Word 2 of a counted entry
// is free for its owner's marks.
hash_pair* ngram_profile_pair(ngram_profile& p, const int32_t* cps);

// Turns the counts into log((count + 1) / (prefix sharers + 256)) once; best
// becomes the mean of the top max(1, unique / 1000) values.  -1001 when
// memory runs out: the counts and value kind 0 stay.
int ngram_profile_finalise(ngram_profile& p);

// Number of distinct n-grams.
inline uint32_t ngram_profile_unique(const ngram_profile& p) {
  return p.index_only ? p.index_keys : static_cast<uint32_t>(p.ngrams.count);
}

// A walk over any profile's n-grams (table entries, or index slots of one
// counted straight into its index): the first, the one after at, null at
// the end; an n-gram's code points (at most NGRAM_WINDOW_MAX into cps,
// their number) and its value by the profile's value kind.
const void* ngram_walk_first(const ngram_profile& p);
const void* ngram_walk_next(const ngram_profile& p, const void* at);
size_t ngram_walk_codepoints(const ngram_profile& p, const void* at, int32_t* cps);
ngram_value ngram_walk_value(const ngram_profile& p, const void* at);

// The code points of an entry's key (at most NGRAM_WINDOW_MAX into cps);
// their number.
size_t ngram_key_codepoints(const hash_entry& e, int32_t* cps);
// An entry's value as a count or a log value by the profile's value kind.
ngram_value ngram_entry_value(const ngram_profile& p, const hash_entry& e);

}  // namespace zx
