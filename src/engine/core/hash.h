// The engine's one chained hash table.  Keys are integers, case-insensitive
// texts or byte blocks; each entry carries a pair of value words wide enough
// for pointers.  All entries are also linked in one list (iterate it from
// hash_table::first along hash_entry::next; the order is not insertion order).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zx {
struct arena;
}

// Key kinds.
enum hash_key_kind : uint8_t {
  HASH_KEY_INT_LEN = 1,  // integer held in the key-length slot
  HASH_KEY_INT_PTR = 2,  // integer held in the key-pointer slot
  HASH_KEY_TEXT_CI = 3,  // text, ASCII letters compared regardless of case
  HASH_KEY_BYTES = 4,    // byte block, compared exactly
};

struct hash_pair {
  uintptr_t word1;
  uintptr_t word2;
};

struct hash_entry {
  hash_entry* next;
  hash_entry* prev;
  hash_pair value;
  const void* key;
  intptr_t key_len;  // kind 1: the key itself; kinds 3, 4: its length in bytes
};

struct hash_bucket {
  int32_t count;
  hash_entry* first;
};

struct hash_table {
  uint8_t kind = 0;
  uint8_t copy_keys = 0;   // kinds 3 and 4 only
  int32_t count = 0;
  hash_entry* first = nullptr;
  uint32_t bucket_count = 0;  // 0 before the first insertion, then a power of two
  hash_bucket* buckets = nullptr;
  zx::arena* pool = nullptr;  // entries and key copies, when set
};

namespace zx {

// The hash of a key by kind, in 32-bit unsigned arithmetic (kind 3: "NUM"
// gives 6238, "ENUSA" 428612; kind 4: "NUM" gives 4478).  A text length
// below 1 means the text up to its terminator (kind 3); a byte block of
// length below 1 hashes to 0 (kind 4).
uint32_t hash_key(uint8_t kind, const void* key, intptr_t len);
// 0 for equal keys.
int hash_compare(uint8_t kind, const void* a, intptr_t alen, const void* b, intptr_t blen);

// Sets up an empty table.  -7000 for a null table or a kind outside 1..4;
// with pool, entries come from an arena of 1024 KB blocks (-1001 when it
// cannot be had).
int hash_table_init(hash_table* t, int kind, int copy_keys, int pool);
// A new key: 0.  An existing key gets the new pair and *previous (may be
// null) the old one: 1.  Out of memory: -1001, the table is unchanged.
int hash_table_put_pair(hash_table* t, const void* key, intptr_t len, uintptr_t word1, uintptr_t word2,
                        hash_pair* previous);
// put_pair with one word (word 2 is 0): 0 new, 1 replaced (old word 1 in
// *previous), -1001.
int hash_table_insert(hash_table* t, const void* key, intptr_t len, uintptr_t word, uintptr_t* previous = nullptr);
// The pair of the key, added with the given pair when missing; null when
// memory runs out.
hash_pair* hash_table_find_or_add(hash_table* t, const void* key, intptr_t len, uintptr_t word1, uintptr_t word2);
// The pair of the key, or null.
hash_pair* hash_table_find(const hash_table* t, const void* key, intptr_t len);
// Word 1 of the key, or 0.
uintptr_t hash_table_lookup(const hash_table* t, const void* key, intptr_t len);
// 1 and *out when found, else 0.
int hash_table_get_pair(const hash_table* t, const void* key, intptr_t len, hash_pair* out);
// Removes the key; its word 1, or 0 when absent.
uintptr_t hash_table_remove(hash_table* t, const void* key, intptr_t len);
// Removes every entry (a pooled table rewinds its pool).
void hash_table_clear(hash_table* t);
// Removes every entry as clear does, but keeps the bucket array (emptied):
// a pooled table refilled to its former size then takes no heap memory.
void hash_table_reset(hash_table* t);
// Clears and frees the pool (the record itself belongs to its owner).
void hash_table_free(hash_table* t);

}  // namespace zx
