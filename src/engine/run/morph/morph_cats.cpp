// Per-word category lists.
#include "engine/run/morph/morph_cats.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"

namespace zx {

namespace {

// bytes from the arena, or from the heap without one.
void* take(arena* a, size_t bytes, int* status) {
  if (a) return arena_alloc(a, bytes, status);
  // Only the heap path asks fault_hit(); a hit is reported exactly like a failed malloc, so
  // callers need one error path.
  if (fault_hit()) {
    *status = E_NO_MEMORY;
    return nullptr;
  }
  // malloc(0) may return null without having failed, which the next line would report as
  // E_NO_MEMORY; hence at least one byte.
  void* p = std::malloc(bytes ? bytes : 1);
  *status = p ? 0 : E_NO_MEMORY;
  return p;
}

// An arena piece can't be returned alone, so with an arena this does nothing and the memory stays
// taken until the rewind.
void give_back(arena* a, void* p) {
  if (!a) std::free(p);
}

constexpr int32_t FIRST_CAPACITY = 8;
constexpr int32_t MOST_ENTRIES = 1 << 24;

// Appends e bit for bit, its owned flag included, so the list takes over an owned record. On
// failure the list is unchanged and e is still the caller's to clear.
int push(word_cat_list& l, const cat_like& e) {
  if (l.count == l.capacity) {
    // Checked before doubling: capacities run 8, 16, 32 up to 16777216, where growth stops, so cap
    // can't overflow int32_t.
    if (l.capacity >= MOST_ENTRIES) return E_NO_MEMORY;
    const int32_t cap = l.capacity ? l.capacity * 2 : FIRST_CAPACITY;
    int status = 0;
    auto* grown = static_cast<cat_like*>(take(l.where, sizeof(cat_like) * static_cast<size_t>(cap), &status));
    if (!grown) return status;
    // The entries move with their owned records, so the old block is given back without clearing
    // them. A new heap list has null entries, which memcpy must not be given.
    if (l.count) std::memcpy(static_cast<void*>(grown), l.entries, sizeof(cat_like) * static_cast<size_t>(l.count));
    give_back(l.where, l.entries);
    l.entries = grown;
    l.capacity = cap;
  }
  l.entries[l.count++] = e;
  return 0;
}

char* text_copy(arena* a, const char* text, int* status) {
  const size_t n = std::strlen(text);
  auto* p = static_cast<char*>(take(a, n + 1, status));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

}  // namespace

int word_cat_list_create(arena* a, word_cat_list** out) {
  int status = 0;
  // An arena list takes its first entries in the same piece: most lists
  // get at least one entry, and arena pieces are never given back alone.
  const size_t first = a ? sizeof(cat_like) * FIRST_CAPACITY : 0;
  // The entries start sizeof(word_cat_list) bytes into the piece, so that size must be a multiple
  // of their alignment.
  static_assert(sizeof(word_cat_list) % alignof(cat_like) == 0, "entries follow the list aligned");
  void* p = take(a, sizeof(word_cat_list) + first, &status);
  *out = p ? new (p) word_cat_list() : nullptr;
  if (!*out) return status;
  (*out)->where = a;
  if (a) {
    (*out)->entries = reinterpret_cast<cat_like*>(static_cast<char*>(p) + sizeof(word_cat_list));
    (*out)->capacity = FIRST_CAPACITY;
  }
  return 0;
}

// The list full: grown first (the inline append's slow path).
int word_cat_list_append_grown(word_cat_list& l, int32_t likelihood, const category_record* category) {
  cat_like e;
  cat_like_set(category, likelihood, e);
  return push(l, e);
}

void word_cat_list_free(zx_session_info_* s, word_cat_list* l) {
  if (!l) return;
  // Shallow entries refer to records that belong to others; only owned ones are cleared.
  for (int32_t j = 0; j < l->count; ++j)
    if (l->entries[j].owned) cat_like_clear(s, l->entries[j]);
  // An arena list keeps its entries and capacity and can be filled again; the zero count also
  // keeps a second call from clearing the same records twice.
  l->count = 0;
  if (!l->where) {
    std::free(l->entries);
    std::free(l);
  }
}

int word_categories_create(zx_session_info_*, arena* a, word_categories** out) {
  int status = 0;
  void* p = take(a, sizeof(word_categories), &status);
  *out = p ? new (p) word_categories() : nullptr;
  if (*out) (*out)->where = a;
  return p ? 0 : status;
}

int word_categories_append(zx_session_info_*, word_categories& lists, const char* text, word_cat_list* list) {
  // Tested before the text is copied, so a full set allocates nothing. On either failure the count
  // stays as it was and the list still belongs to the caller.
  if (lists.count >= MORPH_WORDS_MAX) return E_INDEX;
  char* copy = nullptr;
  if (text) {
    int status = 0;
    copy = text_copy(lists.where, text, &status);
    if (!copy) return status;
  }
  lists.texts[lists.count] = copy;
  lists.lists[lists.count] = list;
  ++lists.count;
  return 0;
}

int word_categories_copy(zx_session_info_* s, arena* a, const word_categories& src, word_categories** out, int deep) {
  word_categories* dst = nullptr;
  if (int rc = word_categories_create(s, a, &dst)) {
    *out = nullptr;
    return rc;
  }
  auto copy_word = [&](int32_t k) {
    word_cat_list* l = nullptr;
    // Made even when the source word has no list, so that word k of the copy still matches word k
    // of the source.
    if (int rc = word_cat_list_create(a, &l)) return rc;
    const word_cat_list* from = src.lists[k];
    for (int32_t j = 0; from && j < from->count; ++j) {
      cat_like e;
      int rc = cat_like_copy(s, from->entries[j], e, deep);
      // When push fails, e is in no list yet, so freeing l would miss its record.
      if (!rc && (rc = push(*l, e)) != 0) cat_like_clear(s, e);
      if (rc) {
        word_cat_list_free(s, l);
        return rc;
      }
    }
    int rc = word_categories_append(s, *dst, src.texts[k], l);
    // The append takes the list over only when it succeeds.
    if (rc) word_cat_list_free(s, l);
    return rc;
  };
  for (int32_t k = 0; k < src.count; ++k) {
    if (int rc = copy_word(k)) {
      // Gives back the words copied before k; word k has already cleaned up after itself.
      word_categories_free(s, dst);
      *out = nullptr;
      return rc;
    }
  }
  *out = dst;
  return 0;
}

void word_categories_clear(zx_session_info_* s, word_categories& lists) {
  for (int32_t k = 0; k < lists.count; ++k) {
    word_cat_list_free(s, lists.lists[k]);
    give_back(lists.where, lists.texts[k]);
    lists.lists[k] = nullptr;
    lists.texts[k] = nullptr;
  }
  lists.count = 0;
}

void word_categories_free(zx_session_info_* s, word_categories* lists) {
  if (!lists) return;
  word_categories_clear(s, *lists);
  give_back(lists->where, lists);
}

int word_categories_count_get(const word_categories& l, int32_t k, int32_t* count) {
  // A bad index leaves *count untouched, while a word without a list counts 0.
  if (k < 0 || k >= l.count) return E_INDEX;
  *count = l.lists[k] ? l.lists[k]->count : 0;
  return 0;
}

int word_categories_entry_get(const word_categories& l, int32_t k, int32_t j, const cat_like** out) {
  *out = nullptr;
  // k is tested before lists[k] is read, and the list before its count.
  if (k < 0 || k >= l.count || !l.lists[k] || j < 0 || j >= l.lists[k]->count) return E_INDEX;
  *out = &l.lists[k]->entries[j];
  return 0;
}

const char* word_categories_text_get(const word_categories& l, int32_t k) {
  return k >= 0 && k < l.count ? l.texts[k] : nullptr;
}

}  // namespace zx
