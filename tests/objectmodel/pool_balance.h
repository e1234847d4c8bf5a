// Every pool block a test took is given back by the time this guard goes:
// declare it before the objects it watches, so it is checked after them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "objectmodel/support/ZxbMemPool.h"

namespace tvpptest {

class PoolBalance {
 public:
  PoolBalance() : blocks_(::ZxbMemPool::liveBlocks()) {}
  ~PoolBalance() { EXPECT_EQ(::ZxbMemPool::liveBlocks(), blocks_); }
  PoolBalance(const PoolBalance&) = delete;
  PoolBalance& operator=(const PoolBalance&) = delete;

 private:
  std::size_t blocks_;
};

}  // namespace tvpptest
