// The vocabulary record: stores, tables, sorting, the builder steps, and the
// mapping between a record and the content of a vocabulary file.
#include "engine/library/vocabulary/vocb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "engine/core/errs.h"
#include "engine/core/fault.h"

namespace zx {

// Keeps a vocabulary as two sorted tables, words and categories, whose texts and longer entry
// lists sit in append-only chunk stores and are named by 32-bit offsets. A record is filled either
// at one go from file content, or step by step: allocate the tables, fill categories, fill words,
// fill their entries, then sort. Entries name categories by index and lookups by name are binary
// searches, so the category table must be in name order before entries are filled, and a later
// reordering has to renumber them. The way back to file content merges equal words and drops
// repeated categories.
const likelihood_level likelihood_levels[5] = {
    {"Very Low", 10}, {"Low", 30}, {"Medium", 50}, {"High", 70}, {"Very High", 90},
};

// Matches the five values exactly, with no rounding to the nearest level: 70 gives "High", 60
// gives null.
const char* likelihood_name(int value) {
  for (const auto& l : likelihood_levels)
    if (l.value == value) return l.name;
  return nullptr;
}

// The match is case-sensitive. 0 is the value of no level, so it serves for both a null and an
// unknown name.
int likelihood_value(const char* name) {
  if (!name) return 0;
  for (const auto& l : likelihood_levels)
    if (std::strcmp(l.name, name) == 0) return l.value;
  return 0;
}

// ---- chunk store ----

uint32_t chunk_store::put(size_t bytes) {
  // An offset is the chunk index in the high bits and the position within the chunk in the low
  // CHUNK_BITS. This is the number of chunks whose index still fits in 32 bits; past it offsets
  // would wrap onto earlier pieces.
  constexpr size_t MAX_CHUNKS = size_t{1} << (32 - CHUNK_BITS);
  if (chunks_.empty()) {
    chunks_.push_back(std::make_unique<unsigned char[]>(CHUNK));  // zero-filled
    used_ = 1;  // offset 0 names nothing
  }
  if (bytes > CHUNK) {
    // A chunk of its own, after which the next piece opens a fresh one.
    if (chunks_.size() >= MAX_CHUNKS) throw std::bad_alloc();
    chunks_.push_back(std::make_unique<unsigned char[]>(bytes));
    // Marking the chunk as full matters because positions are counted against CHUNK, not against
    // this chunk's real size.
    used_ = CHUNK;
    return static_cast<uint32_t>((chunks_.size() - 1) << CHUNK_BITS);
  }
  // A piece is never split over two chunks, so the tail of the current one is left unused when the
  // piece does not fit.
  if (used_ + bytes > CHUNK) {
    if (chunks_.size() >= MAX_CHUNKS) throw std::bad_alloc();
    chunks_.push_back(std::make_unique<unsigned char[]>(CHUNK));
    used_ = 0;
  }
  // Byte 10 of the third chunk becomes (2 << CHUNK_BITS) | 10. Pieces are packed with no
  // alignment, so wider values in them must be copied bytewise.
  const auto at = static_cast<uint32_t>(((chunks_.size() - 1) << CHUNK_BITS) | used_);
  used_ += bytes;
  return at;
}

// Takes len bytes and adds the terminator itself, so text need not end in a zero byte, and may be
// null when len is 0.
uint32_t chunk_store::put_text(const char* text, size_t len) {
  const uint32_t at = put(len + 1);
  unsigned char* p = this->at(at);
  if (len) std::memcpy(p, text, len);
  p[len] = 0;
  return at;
}

// ---- words ----

namespace {

// Tells whether an entry fits into the word's own cats field, which spares the common one-category
// word a piece in the entry store. An unfilled entry, category -1, fits too.
bool held(const vocab_entry& e) { return e.category >= -1 && e.category <= VOCAB_HELD_CATEGORY_MAX; }

// The category is stored one higher so that -1 becomes 0. With category 5 and likelihood 70 the
// result is the top bit, 70 << 23 and 6, which is 0xA3000006.
uint32_t held_cats(const vocab_entry& e) {
  return VOCAB_CATS_HELD | (uint32_t{e.likelihood} << 23) | static_cast<uint32_t>(e.category + 1);
}

// The category is copied with memcpy because the count byte ahead of the entries leaves it at an
// unaligned address.
void entry_put(unsigned char* p, const vocab_entry& e) {
  std::memcpy(p, &e.category, sizeof e.category);
  p[4] = e.likelihood;
}

// count entries in the entry store: the offset of their count byte.
uint32_t entries_put(vocabulary& v, const vocab_entry* entries, int32_t count) {
  const uint32_t at = v.entries.put(1 + VOCAB_ENTRY_BYTES * static_cast<size_t>(count));
  if (at & VOCAB_CATS_HELD) throw std::bad_alloc();  // the top bit marks a held entry
  unsigned char* p = v.entries.at(at);
  p[0] = static_cast<unsigned char>(count);
  for (int32_t k = 0; k < count; ++k)
    entry_put(p + 1 + VOCAB_ENTRY_BYTES * static_cast<size_t>(k), entries ? entries[k] : vocab_entry{-1, 0});
  return at;
}

}  // namespace

// The cats field takes one of three forms: 0 for no entries, the entry itself with the top bit
// set, or an offset into the entry store. A null entries pointer makes count unfilled entries.
// Setting a word again appends new pieces; the old ones stay in the stores until vocab_clear.
void vocab_word_set(vocabulary& v, vocab_word& w, const char* text, size_t len, const vocab_entry* entries,
                    int32_t count) {
  w.text = v.texts.put_text(text, len);
  const vocab_entry unfilled{-1, 0};
  if (count <= 0)
    w.cats = 0;
  else if (count == 1 && held(entries ? entries[0] : unfilled))
    w.cats = held_cats(entries ? entries[0] : unfilled);
  else
    w.cats = entries_put(v, entries, count);
}

// The word must already have an entry k; callers check this against its count. The number of
// entries never changes here.
void vocab_word_entry_set(vocabulary& v, vocab_word& w, int32_t k, vocab_entry e) {
  if (w.cats & VOCAB_CATS_HELD) {
    // A held word has exactly one entry, so k plays no part. If the new entry does not fit in the
    // field, the word moves to the entry store with a count of 1.
    w.cats = held(e) ? held_cats(e) : entries_put(v, &e, 1);
    return;
  }
  entry_put(v.entries.at(w.cats) + 1 + VOCAB_ENTRY_BYTES * static_cast<size_t>(k), e);
}

// ---- record ----

int vocab_record_init(vocabulary& v, size_t word_count, size_t category_count) {
  // Clearing first means that a failed call leaves an empty record, not the previous content.
  vocab_clear(v);
  if (fault_hit()) return E_NO_MEMORY;
  try {
    v.words.assign(word_count, vocab_word{});
    v.categories.assign(category_count, category_record{});
  } catch (const std::bad_alloc&) {
    vocab_clear(v);
    return E_NO_MEMORY;
  }
  return 0;
}

void vocab_clear(vocabulary& v) {
  v.similar.reset();
  v.head = library_head{};
  v.head.locale.code = 0;
  v.texts.clear();
  v.entries.clear();
  // Swapping with an empty vector gives the memory back, which clear() alone would not do.
  std::vector<vocab_word>().swap(v.words);
  std::vector<category_record>().swap(v.categories);
}

static int text_cmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

// Sorts categories first, then words, both by bytes with equal ones kept in their order. The order
// of entries within a word is left alone.
void vocab_sort(vocabulary& v) {
  v.similar.reset();
  const size_t n = v.categories.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return std::strcmp(v.categories[a].name, v.categories[b].name) < 0;
  });
  // Entries hold category indices: move them with their categories.
  std::vector<int32_t> new_index(n);
  // For names C, A, B at 0, 1, 2 the order is 1, 2, 0 and new_index becomes 2, 0, 1: an entry that
  // named C by 0 must now say 2.
  std::vector<category_record> sorted(n);
  for (size_t i = 0; i < n; ++i) {
    new_index[order[i]] = static_cast<int32_t>(i);
    sorted[i] = v.categories[order[i]];
  }
  v.categories.swap(sorted);
  for (auto& w : v.words)
    for (int32_t e = 0, count = vocab_word_category_count(v, w); e < count; ++e) {
      vocab_entry en = vocab_word_entry(v, w, e);
      // Unfilled entries hold -1 and must not be used as an index into new_index.
      if (en.category >= 0 && static_cast<size_t>(en.category) < n) {
        en.category = new_index[en.category];
        vocab_word_entry_set(v, w, e, en);
      }
    }
  std::stable_sort(v.words.begin(), v.words.end(), [&v](const vocab_word& a, const vocab_word& b) {
    return text_cmp(vocab_word_text(v, a), vocab_word_text(v, b)) < 0;
  });
  // A sort ends a vocabulary's editing: its lookups are made as after a
  // load, so that no search pays for them (memory running short leaves
  // them to the first search).
  vocab_similar_prepare(v);
}

// A binary search over the half-open range lo to hi, correct only while the categories are in
// strcmp order of their names. Filling categories does not order them.
int vocab_category_index_get(const vocabulary& v, const char* name) {
  if (!name) return -1;
  size_t lo = 0, hi = v.categories.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = std::strcmp(name, v.categories[mid].name);
    if (c == 0) return static_cast<int>(mid);
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return -1;
}

// Refuses with -1 to replace a table that has rows; vocab_clear has to come first.
int vocab_category_table_alloc(vocabulary& v, size_t count) {
  if (!v.categories.empty()) return -1;
  v.categories.assign(count, category_record{});
  return 0;
}

int vocab_word_table_alloc(vocabulary& v, size_t count) {
  if (!v.words.empty()) return -1;
  v.similar.reset();
  v.words.assign(count, vocab_word{});
  return 0;
}

int vocab_category_fill(zx_session_info_* s, vocabulary& v, size_t index, const char* name, const char* desc) {
  if (index >= v.categories.size()) return E_INDEX;
  return category_register(s, v.categories[index], name, desc);
}

int vocab_word_fill(vocabulary& v, size_t index, const char* word, int category_count) {
  if (index >= v.words.size()) return E_INDEX;
  if (category_count < 0 || category_count > VOCAB_MAX_WORD_CATS) return E_ARG;
  // The index for similar searches is built from the words, so a changed word makes it stale.
  v.similar.reset();
  // An entry not yet filled names no category.
  vocab_word_set(v, v.words[index], word, std::strlen(word), nullptr, category_count);
  return 0;
}

// Returns E_INDEX for a word or entry out of range and -1 for a category not found, so the two can
// be told apart. The likelihood keeps its low eight bits only.
int vocab_entry_fill(vocabulary& v, size_t word, size_t entry, const char* category_name, int likelihood) {
  if (word >= v.words.size()) return E_INDEX;
  vocab_word& w = v.words[word];
  if (entry >= static_cast<size_t>(vocab_word_category_count(v, w))) return E_INDEX;
  int c = vocab_category_index_get(v, category_name);
  if (c < 0) return -1;
  vocab_word_entry_set(v, w, static_cast<int32_t>(entry), vocab_entry{c, static_cast<uint8_t>(likelihood)});
  return 0;
}

// ---- file content ----

namespace {

// The words of file content read alike from either form: word i's text and
// category name (each followed by a zero byte) and its likelihood.
struct file_words {
  const vocab_file& f;
  size_t size() const { return f.words.size(); }
  std::string_view word(size_t i) const { return f.words[i].word; }
  const char* category(size_t i) const { return f.words[i].category.c_str(); }
  int32_t likelihood(size_t i) const { return f.words[i].likelihood; }
};
struct load_words {
  const vocab_load& f;
  size_t size() const { return f.words.size(); }
  std::string_view word(size_t i) const { return f.word_of(f.words[i]); }
  const char* category(size_t i) const { return f.texts.data() + f.words[i].category; }
  int32_t likelihood(size_t i) const { return f.words[i].likelihood; }
};

// One body serves both forms of content through the Words accessors. From vocab_record_init on,
// each failure return leaves v empty.
template <class Content, class Words>
int vocab_build(zx_session_info_* s, vocabulary& v, const Content& f, const Words& words, const char* file_name) {
  if (!s) return E_NO_SESSION;
  if (!file_name) file_name = "";
  // The words in byte order, file order among equal ones; runs of equal
  // words make one word each, the file order of a word's categories kept.
  // Vaults are written in word order: the permutation is only made when
  // the words are not.
  bool sorted = true;
  // Stops at the first word smaller than the one before it; equal neighbours still count as
  // sorted.
  for (size_t i = 1; sorted && i < words.size(); ++i) sorted = !(words.word(i) < words.word(i - 1));
  std::vector<uint32_t> permutation;
  if (!sorted) {
    permutation.resize(words.size());
    for (size_t i = 0; i < permutation.size(); ++i) permutation[i] = static_cast<uint32_t>(i);
    std::stable_sort(permutation.begin(), permutation.end(),
                     [&](uint32_t a, uint32_t b) { return words.word(a) < words.word(b); });
  }
  struct by_order {
    const std::vector<uint32_t>& p;
    size_t n;
    size_t size() const { return n; }
    // An empty permutation stands for the identity, so sorted input needs no index table.
    size_t operator[](size_t i) const { return p.empty() ? i : p[i]; }
  } order{permutation, words.size()};
  // Counted ahead so that the word table gets its exact size and the fill below never runs past
  // it. The words a, a, b make two runs.
  size_t runs = 0;
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || words.word(order[i]) != words.word(order[i - 1])) ++runs;

  int rc = vocab_record_init(v, runs, f.categories.size());
  if (rc) return rc;
  auto fail = [&](int code) {
    vocab_clear(v);
    return code;
  };
  if ((rc = library_head_from_texts(*s, f.locale_code.c_str(), f.locale_iso.c_str(), f.locale_description.c_str(),
                                    f.vault_object_name.c_str(), f.description.c_str(), v.head)) != 0)
    return fail(rc);

  // Only a negative result stops the load here, unlike the head above, where any nonzero one does.
  for (size_t i = 0; i < f.categories.size(); ++i)
    if ((rc = category_register(s, v.categories[i], f.categories[i].name.c_str(),
                                f.categories[i].description.c_str())) < 0)
      return fail(rc);
  // Has to come before the words, whose categories are looked up by binary search. No entry holds
  // an index yet, so nothing needs renumbering, as it does in vocab_sort.
  std::stable_sort(v.categories.begin(), v.categories.end(),
                   [](const category_record& a, const category_record& b) { return std::strcmp(a.name, b.name) < 0; });

  size_t w = 0;
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    const std::string_view text = words.word(order[i]);
    while (j < order.size() && words.word(order[j]) == text) ++j;
    // Checked before the fixed array below is filled, which has room for just this many.
    if (j - i > static_cast<size_t>(VOCAB_MAX_WORD_CATS)) {
      ZX_REPORT(s, E_VOCAB_FILE, MSG_WORD_TOO_MANY_CATS, file_name, std::string(text).c_str());
      return fail(E_VOCAB_FILE);
    }
    vocab_entry entries[VOCAB_MAX_WORD_CATS];
    // A category listed twice for a word is kept as two entries; duplicates are dropped only in
    // vocab_to_file.
    for (size_t k = i; k < j; ++k) {
      const char* category = words.category(order[k]);
      int c = vocab_category_index_get(v, category);
      if (c < 0) {
        ZX_REPORT(s, E_VOCAB_FILE, MSG_WORD_UNKNOWN_CAT, file_name, std::string(text).c_str(), category);
        return fail(E_VOCAB_FILE);
      }
      entries[k - i] = vocab_entry{c, static_cast<uint8_t>(words.likelihood(order[k]) & 0xFF)};
    }
    vocab_word_set(v, v.words[w++], text.data(), text.size(), entries, static_cast<int32_t>(j - i));
    i = j;
  }
  // Without memory for the index the load still stands: the first similar
  // search tries again.
  vocab_similar_prepare(v);
  return 0;
}

}  // namespace

int vocab_from_file(zx_session_info_* s, vocabulary& v, vocab_file& f, const char* file_name) {
  return vocab_build(s, v, f, file_words{f}, file_name);
}

int vocab_from_file(zx_session_info_* s, vocabulary& v, const vocab_load& f, const char* file_name) {
  return vocab_build(s, v, f, load_words{f}, file_name);
}

// Replaces all of f. W_DUPLICATES is a warning: the content is complete apart from the repeated
// entries.
int vocab_to_file(const vocabulary& v, vocab_file& f) {
  f = vocab_file{};
  f.locale_code = std::to_string(v.head.locale.code);
  f.locale_iso = v.head.locale.iso;
  f.locale_description = v.head.locale.description;
  f.vault_object_name = v.head.notes.vault_name;
  f.description = v.head.notes.description;
  f.categories.reserve(v.categories.size());
  for (const auto& c : v.categories) f.categories.push_back({c.name, c.description});
  std::stable_sort(f.categories.begin(), f.categories.end(),
                   [](const vocab_file_category& a, const vocab_file_category& b) { return a.name < b.name; });

  // Words in byte order; within a word its categories in their order, each
  // category once (any earlier equal entry of the word, not only the
  // neighbouring one, makes a later one a duplicate).
  std::vector<const vocab_word*> words;
  words.reserve(v.words.size());
  for (const auto& w : v.words)
    if (w.text) words.push_back(&w);
  auto text = [&v](const vocab_word* w) { return vocab_word_text(v, *w); };
  std::stable_sort(words.begin(), words.end(),
                   [&](const vocab_word* a, const vocab_word* b) { return std::strcmp(text(a), text(b)) < 0; });
  bool dropped = false;
  const size_t ncat = v.categories.size();
  for (size_t i = 0; i < words.size();) {
    size_t j = i;
    while (j < words.size() && std::strcmp(text(words[j]), text(words[i])) == 0) ++j;
    size_t first = f.words.size();
    // Table rows with equal text are treated as one word. A word without a filled entry adds no
    // row, so it does not appear in the content.
    for (size_t k = i; k < j; ++k)
      for (int32_t e = 0, count = vocab_word_category_count(v, *words[k]); e < count; ++e) {
        const vocab_entry en = vocab_word_entry(v, *words[k], e);
        if (en.category < 0 || static_cast<size_t>(en.category) >= ncat) continue;  // never filled
        const char* cat = v.categories[en.category].name;
        bool dup = false;
        // Looks only at the rows of this word, from first on, and compares names, not indices.
        // Entries Noun 70, Verb 50, Noun 30 give the rows Noun 70 and Verb 50: the first
        // likelihood wins.
        for (size_t m = first; m < f.words.size() && !dup; ++m) dup = f.words[m].category == cat;
        if (dup) {
          dropped = true;
          continue;
        }
        f.words.push_back({text(words[k]), en.likelihood, cat});
      }
    i = j;
  }
  return dropped ? W_DUPLICATES : 0;
}

}  // namespace zx
