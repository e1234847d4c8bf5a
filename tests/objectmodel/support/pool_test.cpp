// The object pool and the factory and destroy templates over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "test_definition.h"

namespace {

using namespace TVPP;
using tvpptest::TestDefinitionBase;
using tvpptest::TestKindImp;

// Exercises pool allocation, construction and destruction by counting objects and live blocks. The
// fixture starts the pool, disarms the forced failure and zeroes the counters before a test, then
// frees the pool afterwards. Tests create objects through the factory, sometimes with a failure
// armed, and compare the counters with the pool's block count. Both are shared static state, so a
// test relies on that reset.
struct Counted {
  static int constructed;
  static int destroyed;
  explicit Counted(int v) : value(v) { ++constructed; }
  ~Counted() { ++destroyed; }
  int value;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

// The constructor never completes, so no destructor runs and the factory itself has to return the
// block.
struct Throwing {
  Throwing() { throw ExceptionInvalidInputImp("PoolTest", "refused"); }
};

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZxbMemPool::initPool();
    // Zero means no request is set to fail.
    ZxbMemPool::failNthGetBytes(0);
    Counted::constructed = Counted::destroyed = 0;
  }
  void TearDown() override {
    ZxbMemPool::failNthGetBytes(0);
    ZxbMemPool::freePool();
  }
};

TEST_F(PoolTest, AFailedRequestGivesNullAndConstructsNothing) {
  // Requests are counted from this call: the first succeeds, the second fails and the third
  // succeeds again.
  ZxbMemPool::failNthGetBytes(2);
  Counted* first = PoolNewObject<Counted>(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PoolNewObject<Counted>(2), nullptr);
  EXPECT_EQ(Counted::constructed, 1);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
  // The failure happens once.
  Counted* third = PoolNewObject<Counted>(3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->value, 3);
  PoolDestroy(first);
  PoolDestroy(third);
  EXPECT_EQ(Counted::destroyed, 2);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
}

TEST_F(PoolTest, AThrowingConstructorGivesItsBlockBack) {
  const size_t before = ZxbMemPool::liveBlocks();
  EXPECT_THROW(PoolNewObject<Throwing>(), ExceptionInvalidInput);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), before);
}

TEST_F(PoolTest, DestroyThroughTheDefinitionOfAClassWithAVirtualBase) {
  // The destructor writes through this pointer, so the flag has to outlive the object.
  bool destroyed = false;
  auto* object = PoolNewObject<TestKindImp<DefinitionParse>>(&destroyed);
  ASSERT_NE(object, nullptr);
  Definition* definition = static_cast<DefinitionParse*>(object);
  // The implementation base does not start where the object does.
  ASSERT_NE(static_cast<void*>(static_cast<TestDefinitionBase*>(object)), static_cast<void*>(object));
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);

  // An owner holds the interface and destroys through its implementation base;
  // the block starts at the whole object, which the sanitizer checks.
  PoolDestroy(dynamic_cast<TestDefinitionBase*>(definition));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
}

TEST_F(PoolTest, PoolPtrDestroysAtScopeEnd) {
  {
    PoolPtr<Counted> owned(PoolNewObject<Counted>(7));
    ASSERT_TRUE(owned);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
  }
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
}

TEST_F(PoolTest, RequirePoolObjectRefusesNull) {
  // The very first request fails, so RequirePoolObject receives null and throws instead of passing
  // it on.
  ZxbMemPool::failNthGetBytes(1);
  try {
    RequirePoolObject(PoolNewObject<Counted>(1), "PoolTest");
    FAIL() << "nothing thrown";
  } catch (const ExceptionSingle& e) {
    EXPECT_EQ(e.Message(), "Error: Out of memory");
  }
}

TEST_F(PoolTest, BlocksAreAlignedForAnyObject) {
  // A size of 0 must still give a real block. The blocks are not returned one by one; TearDown
  // frees them with the pool.
  for (unsigned size : {0u, 1u, 3u, 17u, 100u, 4096u}) {
    void* block = nullptr;
    ASSERT_TRUE(ZxbMemPool::getBytes(size, &block));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
  }
  EXPECT_FALSE(ZxbMemPool::getBytes(8, nullptr));
}

TEST_F(PoolTest, FreePoolLeavesNoneAndThePoolStaysUsable) {
  void* block = nullptr;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ZxbMemPool::getBytes(64, &block));
  // The variable holds only the last of the five blocks, so 5 - 1 = 4 stay live, and the null
  // below changes nothing.
  ZxbMemPool::freeBytes(block);  // one given back alone first
  ZxbMemPool::freeBytes(nullptr);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 4u);
  // The four remaining blocks have no pointer left here, so only freeing the whole pool can
  // release them.
  ZxbMemPool::freePool();
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u);
  EXPECT_TRUE(ZxbMemPool::initPool());
  // A second start on a running pool also reports success.
  EXPECT_TRUE(ZxbMemPool::initPool());
  ASSERT_TRUE(ZxbMemPool::getBytes(8, &block));
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
}

}  // namespace
