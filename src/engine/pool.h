// Fixed-size block pool, block arena and growable pointer vector.
#pragma once

#include <cstddef>

struct zx_session_info_;
struct block_pool;

namespace zx {

int block_pool_create(block_pool** out, size_t block_size);
void block_pool_free(block_pool* pool);

// The session's two pointer-vector pools (320- and 4096-byte blocks).
int session_pools_create(zx_session_info_& s);
void session_pools_free(zx_session_info_& s);

}  // namespace zx
