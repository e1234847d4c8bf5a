// Memory that runs reuse instead of allocating per item: a pool of fixed-size
// blocks, an arena that hands out pieces of large blocks and is rewound as a
// whole, and a growable vector of pointers.  None is thread-safe; each belongs
// to one owner.  Every allocation is a checked step of fault.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct zx_session_info_;
struct block_pool;

namespace zx {

// ---------------------------------------------------------------------------
// Block pool: blocks of one payload size (rounded up to a multiple of 8),
// taken from chunks of 128 blocks allocated in one piece and handed out in
// order, each zeroed when it is first handed out.  Blocks go back to the
// pool's free list, never to the heap, until the pool is destroyed.

constexpr size_t POOL_CHUNK_BLOCKS = 128;

// A pool; its first chunk is made with its first block, so that a pool never
// used takes nothing.  0 and *out, or -1001.
int block_pool_create(block_pool** out, size_t payload_size);
// The same, null when memory runs out.
block_pool* block_pool_create(size_t payload_size);
// A block's payload (payload_size bytes, 8-aligned): a block given back
// first, else the next fresh (zeroed) one; a new chunk of 128 is added when
// the last is used up; null when memory runs out.  A block reused from the
// free list keeps the bytes its last user left.
void* block_pool_alloc(block_pool* pool);
// Gives the block (its payload pointer) back to the head of the free list;
// returns it.  Null is ignored.
void* block_pool_free(block_pool* pool, void* payload);
// Frees every chunk and the pool (null is ignored).
void block_pool_destroy(block_pool* pool);
// Same as block_pool_destroy.
void block_pool_free(block_pool* pool);
size_t block_pool_block_size(const block_pool* pool);
size_t block_pool_chunk_count(const block_pool* pool);

// The session's two pointer-vector pools: blocks of 80 and of 1024 pointer
// slots (pool_320 and pool_4096 of the session; the names keep the sizes of
// 4-byte pointers, the blocks hold 8-byte ones).
constexpr size_t VECTOR_SLOTS_SMALL = 80;
constexpr size_t VECTOR_SLOTS_LARGE = 1024;
int session_pools_create(zx_session_info_& s);
void session_pools_free(zx_session_info_& s);

// ---------------------------------------------------------------------------
// Arena: pieces rounded up to a multiple of 8 from blocks of a fixed size.
// It must be enabled before use; a reset rewinds it and keeps its blocks.

struct arena {
  char* current = nullptr;       // current block
  size_t used = 0;               // bytes used in it
  size_t index = 0;              // its index in blocks
  size_t block_size = 0;         // bytes
  std::vector<char*> blocks;     // in creation order
  std::vector<char*> oversized;  // pieces larger than a block; freed at reset
  int32_t enabled = 0;
  int32_t failed = 0;            // a block could not be had (until reset)
};

// Empties the record and allocates the first block of block_kb KB.  0, or
// -1001 (block size then 0).  Not yet enabled.
int arena_init(arena& a, size_t block_kb);
void arena_enable(arena* a, int flag);
// An uninitialised piece of size bytes (rounded up to 8), or
// null with *status: -1004 not enabled, -1003 an earlier block allocation
// failed (until reset), -1001 no new block (sets the failure mark).  A
// request larger than a block gets a piece of its own, freed at reset.
void* arena_alloc_slow(arena* a, size_t size, int* status);
inline void* arena_alloc(arena* a, size_t size, int* status) {
  // Most pieces fit the current block of an enabled arena.
  if (a && a->enabled && !a->failed) {
    const size_t n = (size + 7) / 8 * 8;
    if (n >= size && a->used + n <= a->block_size && a->current) {
      if (status) *status = 0;
      void* piece = a->current + a->used;
      a->used += n;
      return piece;
    }
  }
  return arena_alloc_slow(a, size, status);
}
// Rewinds to the first block; blocks are kept; the failure mark is cleared.
void arena_reset(arena* a);
// Frees every block.
void arena_free(arena* a);

// ---------------------------------------------------------------------------
// Pointer vector.  Items live in a pool block (capacity = block size / slot
// size) or on the heap; growing moves pool items to the heap.

using ptr_free_hook = void (*)(void*);

struct ptr_vector {
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t step = 0;
  block_pool* pool = nullptr;   // source pool of the items' block
  void* pool_block = nullptr;   // that block, while the items live in it
  void** items = nullptr;
  uintptr_t tag = 0;            // owner's word
  ptr_free_hook free_hook = nullptr;  // called on each element by clear
  bool borrowed = false;        // items in storage its owner keeps, never freed here
};

// With a pool: one pool block as items; otherwise (or when the pool gives
// nothing) 80 heap slots.  Grow step = capacity; free hook = std::free.
// 0, or -1001.
int ptr_vector_init(block_pool* pool, ptr_vector* v);
// n heap slots (n >= 1); step n; free hook = std::free.  0, -1001, -7000.
int ptr_vector_init_sized(ptr_vector* v, int32_t n);
// n slots of the owner's storage (which must outlive the items); when they
// fill, the items move to a block of pool (if any, else the heap).  Free
// hook = std::free.
void ptr_vector_init_borrowed(ptr_vector* v, void** storage, int32_t n, block_pool* pool);
// A null hook makes clear leave the elements alone.  A null vector is ignored.
void ptr_vector_free_hook_set(ptr_vector* v, ptr_free_hook hook);
// Appends, growing first when full.  0, or -1001 (vector unchanged).
// Inline, as the parsers' inner loops call it; growing is out of line.
int ptr_vector_push_grow(ptr_vector* v, void* p);
inline int ptr_vector_push(ptr_vector* v, void* p) {
  if (v && v->count < v->capacity) {
    v->items[v->count++] = p;
    return 0;
  }
  return ptr_vector_push_grow(v, p);
}
// The element, or null for an index below 0 or not below the count.
inline void* ptr_vector_get(const ptr_vector* v, int32_t index) {
  if (!v || index < 0 || index >= v->count) return nullptr;
  return v->items[index];
}
inline int32_t ptr_vector_count(const ptr_vector* v) { return v ? v->count : 0; }
// Removes the first element equal to p keeping the order.  0, or -1.
int ptr_vector_remove(ptr_vector* v, void* p);
// Calls the free hook on each element, last first; count 0.
void ptr_vector_clear_hooked(ptr_vector* v);
inline void ptr_vector_clear(ptr_vector* v) {
  if (!v) return;
  if (v->free_hook) ptr_vector_clear_hooked(v);
  v->count = 0;
}
// Clears, then gives the items back (pool block or heap); capacity 0.
void ptr_vector_destroy(ptr_vector* v);
void ptr_vector_tag_set(ptr_vector* v, uintptr_t word);

}  // namespace zx
