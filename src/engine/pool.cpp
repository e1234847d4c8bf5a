// Placeholder pool until the pool unit lands.
#include "engine/pool.h"

#include <new>

#include "engine/errs.h"
#include "engine/fault.h"
#include "engine/sess.h"

// Represents a pool by a small heap object that records just its block size; no blocks are handed
// out.
struct block_pool {
  size_t block_size;
};

namespace zx {

int block_pool_create(block_pool** out, size_t block_size) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *out = new (std::nothrow) block_pool{block_size};
  return *out ? 0 : E_NO_MEMORY;
}

void block_pool_free(block_pool* pool) { delete pool; }

// When the second creation fails, the first pool stays in s, and session_pools_free releases it
// along with the null left by the failure.
int session_pools_create(zx_session_info_& s) {
  if (block_pool_create(&s.pool_320, 320) != 0) return E_NO_MEMORY;
  if (block_pool_create(&s.pool_4096, 4096) != 0) return E_NO_MEMORY;
  return 0;
}

void session_pools_free(zx_session_info_& s) {
  block_pool_free(s.pool_320);
  block_pool_free(s.pool_4096);
  s.pool_320 = s.pool_4096 = nullptr;
}

}  // namespace zx
