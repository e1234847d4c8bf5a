/*
 * Supplies memory that is reused instead of allocated per item. A block pool carves blocks out of
 * chunks and moves them between a used list and a free list, both linked through a header in front
 * of the payload. A pointer vector can start in such a block and moves to the heap when it
 * outgrows it. An arena fills its blocks one after another and is rewound as a whole. Where
 * fault_hit returns true, the code takes the path for memory that has run out.
 */
#include "engine/core/pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"

namespace {

// Each block is a header {previous, next} followed by the payload.
struct block_header {
  block_header* prev;
  block_header* next;
};
static_assert(sizeof(block_header) % 8 == 0, "payload stays 8-aligned");

struct pool_chunk {
  char* blocks;   // 128 blocks in one piece, handed out in array order
  size_t handed;  // blocks handed out so far
  pool_chunk* next;
};

}  // namespace

struct block_pool {
  size_t block_size = 0;  // payload bytes
  pool_chunk* first_chunk = nullptr;
  // Fresh blocks come from this chunk alone: another is added only when bump finds nothing left
  // here.
  pool_chunk* last_chunk = nullptr;
  size_t chunk_count = 0;
  block_header* free_list = nullptr;  // only blocks given back
  block_header* used_list = nullptr;
};

namespace zx {

namespace {

size_t stride(const block_pool* p) { return sizeof(block_header) + p->block_size; }

// A chunk is not touched when it is made: its pages become resident only as
// blocks are handed out, so an idle pool costs address space, not memory.
bool add_chunk(block_pool* p) {
  if (fault_hit()) return false;
  pool_chunk* c = new (std::nothrow) pool_chunk{nullptr, 0, nullptr};
  if (!c) return false;
  c->blocks = static_cast<char*>(std::malloc(POOL_CHUNK_BLOCKS * stride(p)));
  if (!c->blocks) {
    delete c;
    return false;
  }
  if (p->last_chunk)
    p->last_chunk->next = c;
  else
    p->first_chunk = c;
  p->last_chunk = c;
  ++p->chunk_count;
  return true;
}

// The next block never handed out, zeroed; null when the last chunk is used up.
block_header* bump(block_pool* p) {
  pool_chunk* c = p->last_chunk;
  if (!c || c->handed == POOL_CHUNK_BLOCKS) return nullptr;
  // The index goes up as the address is taken. With 8-byte pointers and a 640-byte payload the
  // stride is 16 + 640 = 656, so the third block starts at byte 1312.
  block_header* b = reinterpret_cast<block_header*>(c->blocks + c->handed++ * stride(p));
  std::memset(b, 0, stride(p));
  return b;
}

}  // namespace

block_pool* block_pool_create(size_t payload_size) {
  if (fault_hit()) return nullptr;
  block_pool* p = new (std::nothrow) block_pool();
  if (!p) return nullptr;
  // Rounding keeps the header and payload of the following block aligned: 13 becomes 20 / 8 * 8 =
  // 16.
  p->block_size = (payload_size + 7) / 8 * 8;
  return p;
}

int block_pool_create(block_pool** out, size_t payload_size) {
  *out = block_pool_create(payload_size);
  return *out ? 0 : E_NO_MEMORY;
}

void* block_pool_alloc(block_pool* p) {
  if (!p) return nullptr;
  // The free list works as a stack, so the block given back last goes out first.
  block_header* b = p->free_list;
  if (b) {
    p->free_list = b->next;
    if (p->free_list) p->free_list->prev = nullptr;
  } else {
    b = bump(p);
    if (!b) {
      if (!add_chunk(p)) return nullptr;
      b = bump(p);
    }
  }
  // Heading the used list gives the block its links, by which block_pool_free can take it out
  // without a search.
  b->prev = nullptr;
  b->next = p->used_list;
  if (p->used_list) p->used_list->prev = b;
  p->used_list = b;
  return b + 1;
}

void* block_pool_free(block_pool* p, void* payload) {
  if (!p || !payload) return payload;
  // The header sits directly before the payload. The pointer must therefore be one this pool
  // handed out and has not had back since; any other would corrupt both lists.
  block_header* b = static_cast<block_header*>(payload) - 1;
  if (b->prev)
    b->prev->next = b->next;
  else
    p->used_list = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = nullptr;
  b->next = p->free_list;
  if (p->free_list) p->free_list->prev = b;
  p->free_list = b;
  return payload;
}

// Works by chunk, not by block, so payloads still in use become invalid as well.
void block_pool_destroy(block_pool* p) {
  if (!p) return;
  for (pool_chunk* c = p->first_chunk; c;) {
    pool_chunk* next = c->next;
    std::free(c->blocks);
    delete c;
    c = next;
  }
  delete p;
}

void block_pool_free(block_pool* p) { block_pool_destroy(p); }

size_t block_pool_block_size(const block_pool* p) { return p ? p->block_size : 0; }
size_t block_pool_chunk_count(const block_pool* p) { return p ? p->chunk_count : 0; }

// When the second pool fails, the first stays in the session and the other pointer is null;
// session_pools_free handles that state.
int session_pools_create(zx_session_info_& s) {
  if (block_pool_create(&s.pool_320, VECTOR_SLOTS_SMALL * sizeof(void*)) != 0) return E_NO_MEMORY;
  if (block_pool_create(&s.pool_4096, VECTOR_SLOTS_LARGE * sizeof(void*)) != 0) return E_NO_MEMORY;
  return 0;
}

void session_pools_free(zx_session_info_& s) {
  block_pool_destroy(s.pool_320);
  block_pool_destroy(s.pool_4096);
  s.pool_320 = s.pool_4096 = nullptr;
}

// ---------------------------------------------------------------------------
// Arena

namespace {

char* new_block(size_t size) {
  if (fault_hit()) return nullptr;
  // malloc(0) may return null, which the callers would take for a lack of memory.
  return static_cast<char*>(std::malloc(size ? size : 1));
}

size_t round8(size_t n) { return (n + 7) / 8 * 8; }

}  // namespace

int arena_init(arena& a, size_t block_kb) {
  // Releases what the record already holds, so it must be a constructed arena, not raw memory.
  arena_free(&a);
  a = arena{};
  size_t size = block_kb * 1024;
  char* first = size ? new_block(size) : nullptr;
  if (!first) return E_NO_MEMORY;
  try {
    // Growing the vector can throw. Until the push succeeds nothing else holds the block's
    // address, so it is freed here.
    a.blocks.push_back(first);
  } catch (const std::bad_alloc&) {
    std::free(first);
    return E_NO_MEMORY;
  }
  a.block_size = size;
  a.current = first;
  return 0;
}

void arena_enable(arena* a, int flag) {
  if (a) a->enabled = flag;
}

void* arena_alloc_slow(arena* a, size_t size, int* status) {
  int dummy;
  if (!status) status = &dummy;
  *status = 0;
  if (!a) {
    *status = E_ARG;
    return nullptr;
  }
  size = round8(size);
  if (!a->enabled) {
    *status = -1004;
    return nullptr;
  }
  // After a failed block allocation even a piece that would still fit is refused, as the inline
  // arena_alloc passes such requests on to here.
  if (a->failed) {
    *status = -1003;
    return nullptr;
  }
  // A piece of its own leaves the current block and its offset alone, so later small pieces go on
  // filling that block.
  if (size > a->block_size) {
    char* piece = new_block(size);
    if (!piece) {
      a->failed = 1;
      *status = E_NO_MEMORY;
      return nullptr;
    }
    try {
      a->oversized.push_back(piece);
    } catch (const std::bad_alloc&) {
      std::free(piece);
      *status = E_NO_MEMORY;
      return nullptr;
    }
    return piece;
  }
  if (a->used + size > a->block_size) {
    // Blocks past the index are left from before a rewind and are used again before a new one is
    // made. With blocks of 1048576 bytes and 1048000 used, a request for 800 moves on, and the
    // remaining 576 bytes stay unused until the rewind.
    if (a->index + 1 < a->blocks.size()) {
      ++a->index;
      a->current = a->blocks[a->index];
      a->used = 0;
    } else {
      char* b = new_block(a->block_size);
      if (!b) {
        a->failed = 1;
        *status = E_NO_MEMORY;
        return nullptr;
      }
      try {
        a->blocks.push_back(b);
      } catch (const std::bad_alloc&) {
        std::free(b);
        *status = E_NO_MEMORY;
        return nullptr;
      }
      a->index = a->blocks.size() - 1;
      a->current = b;
      a->used = 0;
    }
  }
  void* piece = a->current + a->used;
  a->used += size;
  return piece;
}

void arena_reset(arena* a) {
  if (!a) return;
  // All pieces handed out so far end here: oversized ones are freed, and those in blocks will be
  // overwritten by later pieces.
  for (char* p : a->oversized) std::free(p);
  a->oversized.clear();
  a->index = 0;
  a->used = 0;
  a->current = a->blocks.empty() ? nullptr : a->blocks[0];
  a->failed = 0;
}

void arena_free(arena* a) {
  if (!a) return;
  for (char* p : a->blocks) std::free(p);
  for (char* p : a->oversized) std::free(p);
  a->blocks.clear();
  a->blocks.shrink_to_fit();
  a->oversized.clear();
  a->oversized.shrink_to_fit();
  a->current = nullptr;
  a->used = a->index = 0;
  a->failed = 0;
}

// ---------------------------------------------------------------------------
// Pointer vector

namespace {
void heap_free(void* p) { std::free(p); }
}  // namespace

int ptr_vector_init(block_pool* pool, ptr_vector* v) {
  if (!v) return E_ARG;
  *v = ptr_vector{};
  v->free_hook = heap_free;
  if (pool) {
    void* block = block_pool_alloc(pool);
    if (block) {
      v->pool = pool;
      v->pool_block = block;
      v->items = static_cast<void**>(block);
      // With 8-byte pointers a 640-byte block gives 80 slots.
      v->capacity = static_cast<int32_t>(block_pool_block_size(pool) / sizeof(void*));
      v->step = v->capacity;
      return 0;
    }
  }
  return ptr_vector_init_sized(v, static_cast<int32_t>(VECTOR_SLOTS_SMALL));
}

int ptr_vector_init_sized(ptr_vector* v, int32_t n) {
  if (!v || n < 1) return E_ARG;
  *v = ptr_vector{};
  v->free_hook = heap_free;
  if (fault_hit()) return E_NO_MEMORY;
  v->items = static_cast<void**>(std::calloc(static_cast<size_t>(n), sizeof(void*)));
  if (!v->items) return E_NO_MEMORY;
  v->capacity = v->step = n;
  return 0;
}

void ptr_vector_init_borrowed(ptr_vector* v, void** storage, int32_t n, block_pool* pool) {
  *v = ptr_vector{};
  v->free_hook = heap_free;
  v->items = storage;
  v->capacity = v->step = n;
  v->pool = pool;
  v->borrowed = true;
}

void ptr_vector_free_hook_set(ptr_vector* v, ptr_free_hook hook) {
  if (v) v->free_hook = hook;
}

int ptr_vector_push_grow(ptr_vector* v, void* p) {
  if (!v) return E_ARG;
  // A full borrowed vector tries a pool block first. The block is kept only if it has more slots
  // than there are items; otherwise it goes back and the heap growth below takes over.
  if (v->count >= v->capacity && v->borrowed && v->pool) {
    void* block = block_pool_alloc(v->pool);
    const auto slots = static_cast<int32_t>(block_pool_block_size(v->pool) / sizeof(void*));
    if (block && slots > v->count) {
      std::memcpy(block, v->items, static_cast<size_t>(v->count) * sizeof(void*));
      v->items = static_cast<void**>(block);
      v->pool_block = block;
      v->capacity = v->step = slots;
      v->borrowed = false;
    } else if (block) {
      block_pool_free(v->pool, block);
    }
  }
  if (v->count >= v->capacity) {
    // From 80 slots with step 80 the capacity becomes 160 and the step 81, then 241 and 121. The
    // 64-bit sum cannot overflow before the limit is checked.
    int64_t grown = static_cast<int64_t>(v->capacity) + (v->step > 0 ? v->step : 1);
    if (grown > INT32_MAX / 2) return E_NO_MEMORY;
    int32_t cap = static_cast<int32_t>(grown);
    if (fault_hit()) return E_NO_MEMORY;
    void** items;
    // realloc accepts only heap memory, so pool and borrowed items are copied instead. The record
    // changes only after the allocation has succeeded, which leaves the vector usable on failure.
    if (v->pool_block || v->borrowed) {
      items = static_cast<void**>(std::malloc(static_cast<size_t>(cap) * sizeof(void*)));
      if (!items) return E_NO_MEMORY;
      std::memcpy(items, v->items, static_cast<size_t>(v->count) * sizeof(void*));
      if (v->pool_block) block_pool_free(v->pool, v->pool_block);
      v->pool_block = nullptr;
      v->pool = nullptr;
      v->borrowed = false;
    } else {
      // A failing realloc keeps the old array valid, so v->items must not be overwritten before
      // the check.
      items = static_cast<void**>(std::realloc(v->items, static_cast<size_t>(cap) * sizeof(void*)));
      if (!items) return E_NO_MEMORY;
    }
    v->items = items;
    v->capacity = cap;
    v->step = cap / 2 + 1;
  }
  v->items[v->count++] = p;
  return 0;
}

int ptr_vector_remove(ptr_vector* v, void* p) {
  if (!v) return -1;
  for (int32_t i = 0; i < v->count; ++i) {
    if (v->items[i] != p) continue;
    // With 5 items and the match at index 1, the 3 behind it move down one slot. The free hook is
    // not called for the removed element.
    std::memmove(v->items + i, v->items + i + 1, static_cast<size_t>(v->count - i - 1) * sizeof(void*));
    --v->count;
    return 0;
  }
  return -1;
}

// Needs a hook that is set; ptr_vector_clear calls it only then.
void ptr_vector_clear_hooked(ptr_vector* v) {
  for (int32_t i = v->count - 1; i >= 0; --i) v->free_hook(v->items[i]);
  v->count = 0;
}

void ptr_vector_destroy(ptr_vector* v) {
  if (!v) return;
  // The hook gets its elements from the array, so clearing has to come before the array is
  // released.
  ptr_vector_clear(v);
  if (v->pool_block)
    block_pool_free(v->pool, v->pool_block);
  else if (!v->borrowed)
    std::free(v->items);
  v->borrowed = false;
  v->items = nullptr;
  v->pool_block = nullptr;
  v->pool = nullptr;
  // With capacity and step at 0 and no items, a later push starts again on the heap with one slot.
  v->capacity = 0;
  v->step = 0;
}

void ptr_vector_tag_set(ptr_vector* v, uintptr_t word) {
  if (v) v->tag = word;
}

}  // namespace zx
