// The entries of a scheme: rows of offsets over one text store.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_set>

#include "engine/library/scheme/sch.h"

namespace {

// Stores larger than this with more than half of them unused are rebuilt.
constexpr size_t COMPACT_FROM = 4096;

// An empty text costs nothing, because it has no copy of its own and is offset 0, the zero byte at
// the start of the store. "abc" costs 4 with its terminator.
size_t bytes_of(const char* t) { return *t ? std::strlen(t) + 1 : 0; }

// FNV-1a, 64 bits.
uint64_t key_hash(const char* key, size_t len) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < len; ++i) {
    h ^= static_cast<unsigned char>(key[i]);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

// Copying member by member is enough: rows hold offsets into the text store, and the index and
// runs hold row numbers, so nothing points into the source.
scheme_entries::scheme_entries(const scheme_entries& o)
    : rows_(o.rows_),
      text_(o.text_),
      dead_(o.dead_),
      index_(o.index_),
      index_by_(o.index_by_),
      runs_(o.runs_),
      run_rows_(o.run_rows_),
      runs_ready_(o.runs_ready_) {}

scheme_entries::scheme_entries(scheme_entries&& o) noexcept
    : rows_(std::move(o.rows_)),
      text_(std::move(o.text_)),
      dead_(o.dead_),
      index_(std::move(o.index_)),
      index_by_(o.index_by_),
      runs_(std::move(o.runs_)),
      run_rows_(std::move(o.run_rows_)),
      runs_ready_(o.runs_ready_) {
  // The source has lost its vectors, so it must not go on claiming a ready index or ready runs.
  o.prepared_drop();
}

scheme_entries& scheme_entries::operator=(scheme_entries&& o) noexcept {
  if (this != &o) {
    rows_ = std::move(o.rows_);
    text_ = std::move(o.text_);
    dead_ = o.dead_;
    index_ = std::move(o.index_);
    index_by_ = o.index_by_;
    runs_ = std::move(o.runs_);
    run_rows_ = std::move(o.run_rows_);
    runs_ready_ = o.runs_ready_;
    o.prepared_drop();
  }
  return *this;
}

// Builds an open-addressed hash table from key to first row. The rows must already be sorted by
// the chosen key, because duplicates are recognised only as neighbours.
void scheme_entries::key_index_build(bool by_match_code) {
  // Marked as absent until the last slot is filled, so a failed allocation cannot leave a
  // half-built index in use.
  index_by_ = 0;
  // The slot count is a power of two, so a mask can replace a division, and at least twice the
  // rows, so half the slots stay empty. For 20 rows it goes 16, 32, 64.
  size_t slots = 16;
  while (slots < rows_.size() * 2) slots *= 2;
  index_.assign(slots, 0);
  const size_t mask = slots - 1;
  const char* last = nullptr;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const char* k = text(by_match_code ? rows_[i].match_code : rows_[i].data);
    // Sorted by the key: equal keys are neighbours, the first one counts.
    if (last && std::strcmp(last, k) == 0) continue;
    last = k;
    const uint64_t h = key_hash(k, std::strlen(k));
    size_t at = static_cast<size_t>(h) & mask;
    while (index_[at]) at = (at + 1) & mask;
    // A slot holds the upper half of the hash and the row number plus 1. The plus 1 keeps row 0
    // distinct from an empty slot, which is 0.
    index_[at] = (h & 0xFFFFFFFF00000000ull) | static_cast<uint64_t>(i + 1);
  }
  index_by_ = by_match_code ? 2 : 1;
}

// Returns the first row with the key, or -1. The index must have been built for the same kind of
// key; with no slots at all the mask would be meaningless. The probe ends because the build leaves
// empty slots.
int32_t scheme_entries::key_index_find(const char* key, size_t len, bool by_match_code) const {
  const uint64_t h = key_hash(key, len);
  const size_t mask = index_.size() - 1;
  for (size_t at = static_cast<size_t>(h) & mask;; at = (at + 1) & mask) {
    const uint64_t slot = index_[at];
    if (!slot) return -1;
    // Different upper hash halves rule the row out without reading its text.
    if ((slot ^ h) >> 32) continue;
    const size_t row = static_cast<size_t>(slot & 0xFFFFFFFFull) - 1;
    const char* k = text(by_match_code ? rows_[row].match_code : rows_[row].data);
    // The key needs no terminator, as only len bytes of it are read. The zero test rejects longer
    // texts: "ab" must not match "abc".
    if (std::strncmp(k, key, len) == 0 && k[len] == 0) return static_cast<int32_t>(row);
  }
}

// Collects, for each run of neighbouring rows with the same mark, the rows with distinct data
// followed by the rows with an output, all in one shared list. The work is done in locals, so an
// early return or an exception leaves runs_ready_ false.
void scheme_entries::runs_build() {
  runs_ready_ = false;
  std::vector<run_span> runs;
  std::vector<uint32_t> rows;
  std::unordered_set<std::string_view> seen;
  for (size_t i = 0; i < rows_.size();) {
    const int32_t mark = rows_[i].run_mark;
    size_t end = i + 1;
    if (mark == 0) {
      i = end;
      continue;
    }
    while (end < rows_.size() && rows_[end].run_mark == mark) ++end;
    // Marks number the runs from 1 in row order; others are not ready.
    if (static_cast<size_t>(mark) != runs.size() + 1) return;
    run_span run;
    run.first = static_cast<uint32_t>(i);
    run.last = static_cast<uint32_t>(end - 1);
    run.data_at = static_cast<uint32_t>(rows.size());
    seen.clear();
    // Keeps the first row of each distinct data text. For rows 4 to 6 with data A, A, B the list
    // gets 4 and 6. The set's views stay valid because the store does not change here.
    for (size_t j = i; j < end; ++j)
      if (seen.insert(std::string_view(data(j))).second) rows.push_back(static_cast<uint32_t>(j));
    run.data_count = static_cast<uint32_t>(rows.size()) - run.data_at;
    run.outs_at = static_cast<uint32_t>(rows.size());
    // Rows marked as having no output are skipped, and the list stops at SCHEME_RUN_OUTPUTS rows.
    // Equal outputs are not merged.
    for (size_t j = i; j < end && rows.size() - run.outs_at < zx::SCHEME_RUN_OUTPUTS; ++j)
      if (std::strcmp(standard(j), zx::SCHEME_NO_OUTPUT) != 0) rows.push_back(static_cast<uint32_t>(j));
    run.outs_count = static_cast<uint32_t>(rows.size()) - run.outs_at;
    runs.push_back(run);
    i = end;
  }
  runs_.swap(runs);
  run_rows_.swap(rows);
  runs_ready_ = true;
}

scheme_entries& scheme_entries::operator=(const scheme_entries& o) {
  if (this != &o) {
    // The copy is made first, so if it runs out of memory this table keeps its content; the move
    // after it cannot throw.
    scheme_entries copy(o);
    *this = std::move(copy);
  }
  return *this;
}

void scheme_entries::reserve(size_t rows, size_t text_bytes) {
  zx::scheme_alloc_check();
  rows_.reserve(rows);
  // Counts the leading zero byte even when it is not there yet: 100 bytes asked of an empty store
  // reserve 101. With text_bytes 0 the store is left alone.
  if (text_bytes) text_.reserve(std::max<size_t>(text_.size(), 1) + text_bytes);
}

// Makes sure extra bytes fit without a reallocation, so put can append right after. When the store
// moves, views that pointed into it are set to the new place.
void scheme_entries::room(size_t extra, std::string_view* a, std::string_view* b) {
  // The first byte of the store is a zero, which makes offset 0 the shared empty text of every
  // row.
  if (text_.empty()) {
    zx::scheme_alloc_check();
    text_.reserve(extra + 1);
    text_.push_back('\0');
  }
  const size_t need = text_.size() + extra;
  // Offsets are 32 bits wide; a larger store would have them cut off in put.
  if (need > UINT32_MAX) throw std::bad_alloc();
  if (need <= text_.capacity()) return;
  // The texts may lie in the store itself: keep where, not the pointers.
  const char* base = text_.data();
  const size_t size = text_.size();
  auto where = [&](const std::string_view* t) -> size_t {
    return t && t->data() >= base && t->data() < base + size ? static_cast<size_t>(t->data() - base) : SIZE_MAX;
  };
  const size_t at_a = where(a), at_b = where(b);
  zx::scheme_alloc_check();
  // A quarter more: the stores are mostly sized up front, and what grows
  // them later (keys cased longer, match codes) comes a text at a time.
  text_.reserve(std::max(need, text_.capacity() + text_.capacity() / 4 + 64));
  // Only views that lay inside the old store are moved; texts from elsewhere are still valid.
  if (at_a != SIZE_MAX) *a = std::string_view(text_.data() + at_a, a->size());
  if (at_b != SIZE_MAX) *b = std::string_view(text_.data() + at_b, b->size());
}

// Appends a text with its terminator and returns its offset. In a store of size 1, "ab" lands at 1
// and the size becomes 4.
uint32_t scheme_entries::put(std::string_view t) {
  if (t.empty()) return 0;
  // room() was called for t: nothing moves here.
  const size_t at = text_.size();
  text_.insert(text_.end(), t.begin(), t.end());
  text_.push_back('\0');
  return static_cast<uint32_t>(at);
}

void scheme_entries::push_back(std::string_view data, std::string_view standard) {
  insert(rows_.size(), data, standard);
}

void scheme_entries::insert(size_t at, std::string_view data, std::string_view standard) {
  prepared_drop();
  if (rows_.size() == rows_.capacity()) zx::scheme_alloc_check();
  const size_t mark = text_.size();
  scheme_entry e;
  try {
    // The 2 is for the two terminators. Asking for both texts at once matters: a second
    // reallocation between the puts would invalidate the standard view.
    room(data.size() + standard.size() + 2, &data, &standard);
    e.data = put(data);
    e.standard = put(standard);
    // The row goes in last, so no row ever refers to a text that was not stored.
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), e);
  } catch (...) {
    // Takes back texts that no row refers to. When mark is 0 the store was empty before, and its
    // leading zero byte may stay.
    if (text_.size() > mark && mark > 0) text_.resize(mark);
    throw;
  }
}

size_t scheme_entries::row_bytes(const scheme_entry& e) const {
  return bytes_of(text(e.data)) + bytes_of(text(e.standard)) + bytes_of(text(e.match_code));
}

void scheme_entries::erase(size_t at) {
  prepared_drop();
  // Counted while the row still exists, since its offsets are the only way to its texts.
  dead_ += row_bytes(rows_[at]);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  compact_if_sparse();
}

// Bookkeeping for rows that were already removed: text_bytes is the space they used, counted as in
// row_bytes.
void scheme_entries::rows_dropped(size_t text_bytes) {
  prepared_drop();
  dead_ += text_bytes;
  compact_if_sparse();
}

void scheme_entries::clear() {
  prepared_drop();
  // Swapping with empty vectors gives the memory back, which vector::clear would not promise. The
  // store loses its leading zero byte too, and room puts it back on the next insert.
  std::vector<uint64_t>().swap(index_);
  std::vector<run_span>().swap(runs_);
  std::vector<uint32_t>().swap(run_rows_);
  std::vector<scheme_entry>().swap(rows_);
  std::vector<char>().swap(text_);
  dead_ = 0;
}

void scheme_entries::set_data(size_t i, std::string_view data) {
  prepared_drop();
  uint32_t& at = rows_[i].data;
  const size_t old = at ? std::strlen(&text_[at]) : 0;
  // Overwriting in place is possible because each non-empty text belongs to one row field only.
  // Shortening "street" to "st" adds 4 to dead_; emptying it adds 6 and then 1 for the terminator.
  if (at && data.size() <= old) {
    // In place: a shorter text leaves its tail unused.
    std::memmove(&text_[at], data.data(), data.size());
    text_[at + data.size()] = '\0';
    dead_ += old - data.size();
    if (data.empty()) {
      dead_ += 1;
      at = 0;
    }
    return;
  }
  // The view goes to room by address because data may itself lie in this store. The old text is
  // counted as dead only after the new one is in place.
  room(data.size() + 1, &data, nullptr);
  const uint32_t made = put(data);
  dead_ += old ? old + 1 : 0;
  rows_[i].data = made;
}

// The code is always appended, and the old one becomes dead space even if it was long enough. The
// store may move, so pointers obtained from text() do not outlast this call.
void scheme_entries::set_match_code(size_t i, std::string_view code) {
  prepared_drop();
  room(code.size() + 1, &code, nullptr);
  const uint32_t made = put(code);
  dead_ += bytes_of(text(rows_[i].match_code));
  rows_[i].match_code = made;
}

void scheme_entries::match_codes_clear() {
  prepared_drop();
  for (scheme_entry& e : rows_) {
    dead_ += bytes_of(text(e.match_code));
    e.match_code = 0;
  }
  compact_if_sparse();
}

void scheme_entries::compact_if_sparse() {
  // Rebuilds only when more than half is dead: in a store of 10000 bytes, 5000 dead bytes change
  // nothing and 5001 do.
  if (text_.size() < COMPACT_FROM || dead_ * 2 <= text_.size()) return;
  std::vector<char> packed;
  try {
    // The room is taken in one step before any offset changes. The live texts then fit without a
    // further allocation, so the rows cannot end up half converted.
    packed.reserve(text_.size() - dead_ + 1);
  } catch (const std::bad_alloc&) {
    return;  // stays as it is, only larger
  }
  packed.push_back('\0');
  // Copies one text and redirects its row to the copy. Offset 0 stays 0, and tails left by
  // in-place shortening are dropped because strlen stops at the terminator.
  auto move = [&](uint32_t& at) {
    if (!at) return;
    const char* t = &text_[at];
    const size_t n = std::strlen(t) + 1;
    at = static_cast<uint32_t>(packed.size());
    packed.insert(packed.end(), t, t + n);
  };
  for (scheme_entry& e : rows_) {
    move(e.data);
    move(e.standard);
    move(e.match_code);
  }
  // The rows already hold offsets into packed, so the swap has to follow before any text is read.
  text_.swap(packed);
  dead_ = 0;
}
