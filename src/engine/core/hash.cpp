/*
 * A table's entries hang on one doubly linked list, and each bucket marks a run of neighbours on
 * it by a first entry and a count. Lookups settle the key length, hash the key and walk that run;
 * inserts do the same and add an entry only when nothing matches. The hash is masked to a bucket
 * number, so the bucket count must stay a power of two. Hashes are worked out again from the key
 * when needed, so a stored key must not change.
 */
#include "engine/core/hash.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/pool.h"

namespace zx {

namespace {

// Node blocks of pooled tables: small, so a table with few keys (most
// n-gram profiles) takes little; larger ones add blocks as they grow.
constexpr size_t NODE_POOL_KB = 64;

// Only ASCII letters are folded. Hashing and comparing both go through this, so texts that compare
// equal land in the same bucket.
unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Absolute value of h read as a signed 32-bit number.
uint32_t abs32(uint32_t h) { return (h & 0x80000000u) ? 0u - h : h; }

// Text without a positive length is measured up to its terminator. The integer kinds get len back
// untouched, since for HASH_KEY_INT_LEN it is the key itself.
intptr_t effective_len(uint8_t kind, const void* key, intptr_t len) {
  if (kind == HASH_KEY_TEXT_CI && len < 1) return key ? static_cast<intptr_t>(std::strlen(static_cast<const char*>(key))) : 0;
  if (kind == HASH_KEY_BYTES && len < 1) return 0;
  return len;
}

// Memory is zeroed on both paths; the terminator after a copied key relies on that.
void* take(hash_table* t, size_t size) {
  if (fault_hit()) return nullptr;
  if (t->pool) {
    int st = 0;
    void* p = arena_alloc(t->pool, size, &st);
    if (p) std::memset(p, 0, size);
    return p;
  }
  return std::calloc(1, size ? size : 1);
}

void give_back(hash_table* t, void* p) {
  if (!t->pool) std::free(p);  // pooled memory is reclaimed by clearing
}

hash_entry* search(const hash_table* t, const void* key, intptr_t len, uint32_t h) {
  if (!t || !t->buckets || t->bucket_count == 0) return nullptr;
  const hash_bucket& b = t->buckets[h & (t->bucket_count - 1)];
  hash_entry* e = b.first;
  // The count has to end the walk, because next runs on into the entries of other buckets.
  for (int32_t i = 0; i < b.count && e; ++i, e = e->next)
    if (hash_compare(t->kind, e->key, e->key_len, key, len) == 0) return e;
  return nullptr;
}

uint32_t entry_hash(const hash_table* t, const hash_entry* e) { return hash_key(t->kind, e->key, e->key_len); }

// Links e into its bucket: at the head of the list when the bucket is empty,
// else just before the bucket's first entry, which it becomes.
void link(hash_table* t, hash_entry* e) {
  hash_bucket& b = t->buckets[entry_hash(t, e) & (t->bucket_count - 1)];
  if (b.count == 0 || !b.first) {
    e->prev = nullptr;
    e->next = t->first;
    if (t->first) t->first->prev = e;
    t->first = e;
  } else {
    // Joining in front of the run keeps the bucket's entries side by side, which search and unlink
    // depend on.
    hash_entry* at = b.first;
    e->next = at;
    e->prev = at->prev;
    if (at->prev)
      at->prev->next = e;
    else
      t->first = e;
    at->prev = e;
  }
  b.first = e;
  ++b.count;
}

bool rebuild(hash_table* t, uint32_t n) {
  if (fault_hit()) return false;
  hash_bucket* fresh = static_cast<hash_bucket*>(std::calloc(n, sizeof(hash_bucket)));
  if (!fresh) return false;
  // The old array goes only once the new one exists, so a failed rebuild leaves the table working
  // as before.
  std::free(t->buckets);
  t->buckets = fresh;
  t->bucket_count = n;
  hash_entry* e = t->first;
  t->first = nullptr;
  while (e) {
    hash_entry* next = e->next;
    link(t, e);
    e = next;
  }
  return true;
}

// Adds a new entry for key; null when memory runs out (table unchanged).
hash_entry* add(hash_table* t, const void* key, intptr_t len, uintptr_t w1, uintptr_t w2) {
  hash_entry* e = static_cast<hash_entry*>(take(t, sizeof(hash_entry)));
  if (!e) return nullptr;
  // Without copy_keys the caller's own pointer is stored, and what it points to must last as long
  // as the entry.
  e->key = key;
  e->key_len = len;
  if (t->copy_keys && key) {
    // A terminator after a copied text keeps it usable as a C string.
    size_t n = static_cast<size_t>(len > 0 ? len : 0);
    char* copy = static_cast<char*>(take(t, n + 1));
    if (!copy) {
      give_back(t, e);
      return nullptr;
    }
    std::memcpy(copy, key, n);
    e->key = copy;
  }
  if (!t->buckets) {
    if (!rebuild(t, 8)) {
      if (t->copy_keys && e->key) give_back(t, const_cast<void*>(e->key));
      give_back(t, e);
      return nullptr;
    }
  }
  ++t->count;
  // The new entry is counted but not yet linked: the ninth makes 9 > 8 and doubles 8 buckets to
  // 16, and link then places it by the new mask.
  if (static_cast<uint32_t>(t->count) > t->bucket_count) rebuild(t, t->bucket_count * 2);  // failure keeps the old
  link(t, e);
  e->value.word1 = w1;
  e->value.word2 = w2;
  return e;
}

void unlink(hash_table* t, hash_entry* e) {
  hash_bucket& b = t->buckets[entry_hash(t, e) & (t->bucket_count - 1)];
  // With more than one entry in the bucket, the next one on the list belongs to it too, because
  // the run is unbroken.
  if (b.first == e) b.first = (b.count > 1) ? e->next : nullptr;
  if (--b.count < 1) {
    b.count = 0;
    b.first = nullptr;
  }
  if (e->prev)
    e->prev->next = e->next;
  else
    t->first = e->next;
  if (e->next) e->next->prev = e->prev;
  --t->count;
}

}  // namespace

uint32_t hash_key(uint8_t kind, const void* key, intptr_t len) {
  switch (kind) {
    case HASH_KEY_INT_LEN: {
      int32_t l = static_cast<int32_t>(len);
      uint32_t u = static_cast<uint32_t>(l);
      // A len of 300 gives 1 ^ 76800 ^ 300 = 77101, which is bucket 5 of 8.
      return static_cast<uint32_t>(l >> 8) ^ (u << 8) ^ u;  // arithmetic right shift
    }
    case HASH_KEY_INT_PTR: {
      uintptr_t p = reinterpret_cast<uintptr_t>(key);
      uintptr_t h = (p >> 8) ^ (p << 8) ^ p;
      // The cast to 64 bits keeps the shift by 32 defined where pointers have only 32 bits.
      return static_cast<uint32_t>(h ^ (static_cast<uint64_t>(h) >> 32));
    }
    case HASH_KEY_TEXT_CI: {
      const unsigned char* s = static_cast<const unsigned char*>(key);
      intptr_t n = effective_len(kind, key, len);
      uint32_t h = 0;
      // "Ab" and "aB" both give 97 first, then 97 ^ 776 ^ 98 = 779.
      for (intptr_t i = 0; i < n; ++i) h = h ^ (h << 3) ^ fold(s[i]);
      return abs32(h);
    }
    case HASH_KEY_BYTES: {
      if (len < 1 || !key) return 0;
      const signed char* s = static_cast<const signed char*>(key);
      uint32_t h = 0;
      // Bytes count as signed whatever the platform's plain char is: a single 0xFF gives
      // 0xFFFFFFFF, which abs32 turns into 1.
      for (intptr_t i = 0; i < len; ++i) h = h ^ (h << 3) ^ static_cast<uint32_t>(static_cast<int32_t>(s[i]));
      return abs32(h);
    }
    default:
      return 0;
  }
}

// Zero means equal. Texts or byte keys of unequal length give 1 whichever comes first, so the
// result is no sort order for them.
int hash_compare(uint8_t kind, const void* a, intptr_t alen, const void* b, intptr_t blen) {
  switch (kind) {
    case HASH_KEY_INT_LEN:
      return alen == blen ? 0 : 1;
    case HASH_KEY_INT_PTR: {
      uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    case HASH_KEY_TEXT_CI: {
      intptr_t n = effective_len(kind, a, alen), m = effective_len(kind, b, blen);
      if (n != m) return 1;
      const unsigned char* x = static_cast<const unsigned char*>(a);
      const unsigned char* y = static_cast<const unsigned char*>(b);
      for (intptr_t i = 0; i < n; ++i)
        if (fold(x[i]) != fold(y[i])) return fold(x[i]) < fold(y[i]) ? -1 : 1;
      return 0;
    }
    case HASH_KEY_BYTES: {
      intptr_t n = alen < 1 ? 0 : alen, m = blen < 1 ? 0 : blen;
      if (n != m) return 1;
      if (n == 0) return 0;
      int c = std::memcmp(a, b, static_cast<size_t>(n));
      return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    default:
      return 1;
  }
}

// Overwrites the table without releasing anything, so it is for one that is new or already freed.
// Key copying is dropped for kinds 1 and 2, and buckets come only with the first add.
int hash_table_init(hash_table* t, int kind, int copy_keys, int pool) {
  if (!t || kind < 1 || kind > 4) return E_ARG;
  *t = hash_table{};
  t->kind = static_cast<uint8_t>(kind);
  t->copy_keys = (copy_keys && (kind == 3 || kind == 4)) ? 1 : 0;
  if (pool) {
    if (fault_hit()) return E_NO_MEMORY;
    arena* a = new (std::nothrow) arena();
    if (!a) return E_NO_MEMORY;
    if (int rc = arena_init(*a, NODE_POOL_KB)) {
      delete a;
      return rc;
    }
    arena_enable(a, 1);
    t->pool = a;
  }
  return 0;
}

// Returns 1 when a present key got new words and 0 when the key was added. A replaced entry keeps
// its stored key, and previous is written only with 1.
int hash_table_put_pair(hash_table* t, const void* key, intptr_t len, uintptr_t word1, uintptr_t word2,
                        hash_pair* previous) {
  if (!t || t->kind < 1 || t->kind > 4) return E_ARG;
  len = effective_len(t->kind, key, len);
  if (hash_entry* e = search(t, key, len, hash_key(t->kind, key, len))) {
    if (previous) *previous = e->value;
    e->value.word1 = word1;
    e->value.word2 = word2;
    return 1;
  }
  return add(t, key, len, word1, word2) ? 0 : E_NO_MEMORY;
}

int hash_table_insert(hash_table* t, const void* key, intptr_t len, uintptr_t word, uintptr_t* previous) {
  hash_pair old{0, 0};
  int rc = hash_table_put_pair(t, key, len, word, 0, &old);
  if (previous) *previous = rc == 1 ? old.word1 : 0;
  return rc;
}

// A present entry keeps its words; word1 and word2 serve only a new one. The returned pointer
// survives growth, since rebuild links entries again without moving them, but not the entry's
// removal.
hash_pair* hash_table_find_or_add(hash_table* t, const void* key, intptr_t len, uintptr_t word1, uintptr_t word2) {
  if (!t || t->kind < 1 || t->kind > 4) return nullptr;
  len = effective_len(t->kind, key, len);
  if (hash_entry* e = search(t, key, len, hash_key(t->kind, key, len))) return &e->value;
  hash_entry* e = add(t, key, len, word1, word2);
  return e ? &e->value : nullptr;
}

hash_pair* hash_table_find(const hash_table* t, const void* key, intptr_t len) {
  if (!t) return nullptr;
  len = effective_len(t->kind, key, len);
  hash_entry* e = search(t, key, len, hash_key(t->kind, key, len));
  return e ? &e->value : nullptr;
}

// A result of 0 means a missing key or a stored 0; hash_table_get_pair tells them apart.
uintptr_t hash_table_lookup(const hash_table* t, const void* key, intptr_t len) {
  hash_pair* p = hash_table_find(t, key, len);
  return p ? p->word1 : 0;
}

int hash_table_get_pair(const hash_table* t, const void* key, intptr_t len, hash_pair* out) {
  hash_pair* p = hash_table_find(t, key, len);
  if (!p) return 0;
  if (out) *out = *p;
  return 1;
}

uintptr_t hash_table_remove(hash_table* t, const void* key, intptr_t len) {
  if (!t) return 0;
  len = effective_len(t->kind, key, len);
  hash_entry* e = search(t, key, len, hash_key(t->kind, key, len));
  if (!e) return 0;
  uintptr_t word = e->value.word1;
  // Must come before the key is given back, because unlink hashes it again.
  unlink(t, e);
  if (t->copy_keys && e->key) give_back(t, const_cast<void*>(e->key));
  give_back(t, e);
  return word;
}

namespace {

// The buckets still point at the dropped entries afterwards, so the caller has to free or zero the
// array at once.
void drop_entries(hash_table* t) {
  if (t->pool) {
    arena_reset(t->pool);
  } else {
    for (hash_entry* e = t->first; e;) {
      hash_entry* next = e->next;
      if (t->copy_keys) std::free(const_cast<void*>(e->key));
      std::free(e);
      e = next;
    }
  }
  t->count = 0;
  t->first = nullptr;
}

}  // namespace

void hash_table_clear(hash_table* t) {
  if (!t) return;
  drop_entries(t);
  std::free(t->buckets);
  t->buckets = nullptr;
  t->bucket_count = 0;
}

// Keeps the bucket array at its grown size for refilling, where hash_table_clear gives it up and
// the next add starts from 8 again.
void hash_table_reset(hash_table* t) {
  if (!t) return;
  drop_entries(t);
  if (t->buckets) std::memset(t->buckets, 0, sizeof(hash_bucket) * t->bucket_count);
}

void hash_table_free(hash_table* t) {
  if (!t) return;
  // Clearing resets the arena, so it has to run while the pool still exists.
  hash_table_clear(t);
  if (t->pool) {
    arena_free(t->pool);
    delete t->pool;
    t->pool = nullptr;
  }
}

}  // namespace zx
