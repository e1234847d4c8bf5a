// Block pool, arena and pointer vector.
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/pool.h"
#include "engine/core/sess.h"
#include "support/test_support.h"

// Exercises three memory helpers through their plain functions: a pool of equal blocks, an arena
// that is rewound as a whole, and a growing vector of pointers that can take its first storage
// from a pool. Each test drives one helper from creation to release and checks return codes,
// addresses and counters along the way. Failure paths run between fault_arm and fault_disarm,
// which bracket the calls whose allocation is to fail. The last test joins two helpers, with
// vectors drawing on the pools a session owns.
TEST(BlockPool, SizesAndChunks) {
  struct Case {
    size_t asked, size;
  } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16400, 16400}, {1048, 1048}, {80, 80}};
  // Sizes round up to a multiple of 8, so 9 gives 16, while 80, 1048 and 16400 already are
  // multiples and stay as asked.
  for (const Case& c : cases) {
    block_pool* p = zx::block_pool_create(c.asked);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zx::block_pool_block_size(p), c.size) << c.asked;
    zx::block_pool_destroy(p);
  }

  block_pool* p = zx::block_pool_create(24);
  EXPECT_EQ(zx::block_pool_chunk_count(p), 0u);  // made with the first block
  std::set<void*> seen;
  for (int i = 0; i < 128; ++i) {
    void* b = zx::block_pool_alloc(p);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    std::memset(b, 0xAB, 24);  // the whole payload is usable
    EXPECT_TRUE(seen.insert(b).second);
  }
  // At this block size a chunk holds 128 blocks, so the 129th allocation is the first to need
  // another.
  EXPECT_EQ(zx::block_pool_chunk_count(p), 1u);
  void* b129 = zx::block_pool_alloc(p);
  EXPECT_EQ(zx::block_pool_chunk_count(p), 2u);
  EXPECT_TRUE(seen.insert(b129).second);
  // A freed block is the next one handed out.
  void* some = *std::next(seen.begin(), 40);
  EXPECT_EQ(zx::block_pool_free(p, some), some);
  EXPECT_EQ(zx::block_pool_alloc(p), some);
  EXPECT_EQ(zx::block_pool_chunk_count(p), 2u);
  zx::block_pool_destroy(p);
  zx::block_pool_destroy(nullptr);

  zx::fault_arm(1);
  EXPECT_EQ(zx::block_pool_create(8), nullptr);
  zx::fault_disarm();
  p = zx::block_pool_create(8);
  zx::fault_arm(1);  // the first chunk
  EXPECT_EQ(zx::block_pool_alloc(p), nullptr);
  zx::fault_disarm();
  // A failed chunk leaves the pool usable: the same call succeeds once the fault is disarmed.
  EXPECT_NE(zx::block_pool_alloc(p), nullptr);
  EXPECT_EQ(zx::block_pool_chunk_count(p), 1u);
  zx::block_pool_destroy(p);
}

TEST(Arena, EnableFailureAndReset) {
  zx::arena a;
  ASSERT_EQ(zx::arena_init(a, 1), 0);  // 1 KB blocks
  int st = 0;
  EXPECT_EQ(zx::arena_alloc(&a, 8, &st), nullptr);
  EXPECT_EQ(st, -1004);
  zx::arena_enable(&a, 1);
  char* p1 = static_cast<char*>(zx::arena_alloc(&a, 5, &st));
  char* p2 = static_cast<char*>(zx::arena_alloc(&a, 8, &st));
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p2 - p1, 8);  // rounded up to 8
  EXPECT_EQ(st, 0);
  // The first block has 16 bytes taken (5 rounded to 8, plus 8), which leaves 1008, and 1010
  // rounds up to 1016.
  ASSERT_NE(zx::arena_alloc(&a, 1010, &st), nullptr);  // needs a second block
  EXPECT_EQ(a.blocks.size(), 2u);

  zx::fault_arm(1);
  EXPECT_EQ(zx::arena_alloc(&a, 1000, &st), nullptr);
  zx::fault_disarm();
  EXPECT_EQ(st, -1001);
  // The failure sticks until a reset: the second block still has 8 bytes left (1024 - 1016), yet
  // even this small request is refused.
  EXPECT_EQ(zx::arena_alloc(&a, 8, &st), nullptr);
  EXPECT_EQ(st, -1003);
  EXPECT_EQ(zx::arena_alloc(&a, 8, &st), nullptr);
  EXPECT_EQ(st, -1003);
  zx::arena_reset(&a);
  EXPECT_EQ(zx::arena_alloc(&a, 8, &st), p1);  // rewound to the first block
  ASSERT_NE(zx::arena_alloc(&a, 1020, &st), nullptr);
  EXPECT_EQ(a.blocks.size(), 2u);  // the kept block is reused
  // A piece larger than a block gets its own, freed at reset.
  char* big = static_cast<char*>(zx::arena_alloc(&a, 5000, &st));
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 5000);
  zx::arena_reset(&a);
  zx::arena_free(&a);

  zx::arena b;
  zx::fault_arm(1);
  EXPECT_EQ(zx::arena_init(b, 4), -1001);
  zx::fault_disarm();
  EXPECT_EQ(b.block_size, 0u);
  zx::arena_enable(nullptr, 1);
}

TEST(PtrVector, GrowthGetRemoveClear) {
  zx::ptr_vector v;
  ASSERT_EQ(zx::ptr_vector_init(nullptr, &v), 0);
  EXPECT_EQ(v.capacity, 80);
  std::vector<int32_t> caps;
  for (intptr_t i = 1; i <= 300; ++i) {
    ASSERT_EQ(zx::ptr_vector_push(&v, reinterpret_cast<void*>(i)), 0);
    if (caps.empty() || caps.back() != v.capacity) caps.push_back(v.capacity);
  }
  // The first growth adds 80; the later ones add half the old capacity plus one: 160 + 80 + 1 =
  // 241, then 241 + 120 + 1 = 362.
  EXPECT_EQ(caps, (std::vector<int32_t>{80, 160, 241, 362}));
  EXPECT_EQ(zx::ptr_vector_get(&v, -1), nullptr);
  EXPECT_EQ(zx::ptr_vector_get(&v, 300), nullptr);
  EXPECT_EQ(zx::ptr_vector_get(&v, 299), reinterpret_cast<void*>(300));
  EXPECT_EQ(zx::ptr_vector_remove(&v, reinterpret_cast<void*>(300)), 0);  // the last: only the count drops
  EXPECT_EQ(zx::ptr_vector_count(&v), 299);
  EXPECT_EQ(zx::ptr_vector_remove(&v, reinterpret_cast<void*>(5)), 0);
  EXPECT_EQ(zx::ptr_vector_get(&v, 4), reinterpret_cast<void*>(6));  // order kept
  EXPECT_EQ(zx::ptr_vector_remove(&v, reinterpret_cast<void*>(5)), -1);

  zx::fault_arm(1);
  int32_t before = v.count;
  // Filling the spare slots must not allocate, so these pushes succeed although a fault is armed.
  for (int i = v.count; i < v.capacity; ++i) zx::ptr_vector_push(&v, nullptr);
  zx::fault_disarm();
  zx::fault_arm(1);
  EXPECT_EQ(zx::ptr_vector_push(&v, nullptr), -1001);  // growing failed: unchanged
  zx::fault_disarm();
  EXPECT_EQ(v.count, v.capacity);
  EXPECT_GT(v.count, before);
  // Without this, destroy would pass small integers cast to pointers to the default hook, which
  // frees them.
  zx::ptr_vector_free_hook_set(&v, nullptr);  // the elements are not heap pointers
  zx::ptr_vector_destroy(&v);
  EXPECT_EQ(v.capacity, 0);

  // Default hook frees heap elements, last first.
  zx::ptr_vector h;
  ASSERT_EQ(zx::ptr_vector_init_sized(&h, 2), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(zx::ptr_vector_push(&h, std::malloc(16)), 0);
  zx::ptr_vector_tag_set(&h, 42);
  EXPECT_EQ(h.tag, 42u);
  // Clear releases the five malloc blocks and sets the count to 0, so destroy has no element left
  // to free a second time.
  zx::ptr_vector_clear(&h);
  EXPECT_EQ(h.count, 0);
  zx::ptr_vector_destroy(&h);
  EXPECT_EQ(zx::ptr_vector_init_sized(&h, 0), -7000);
}

TEST(PtrVector, SessionPoolsHold80And1024Slots) {
  zxtest::Session s;
  zx::ptr_vector v;
  ASSERT_EQ(zx::ptr_vector_init(s.get()->pool_320, &v), 0);
  EXPECT_EQ(v.capacity, 80);
  EXPECT_NE(v.pool_block, nullptr);
  for (intptr_t i = 0; i < 80; ++i) ASSERT_EQ(zx::ptr_vector_push(&v, reinterpret_cast<void*>(i)), 0);
  EXPECT_NE(v.pool_block, nullptr);
  // Growth copies the slots and lets go of the pool block, hence the null pool_block and the check
  // of all 81 values below.
  ASSERT_EQ(zx::ptr_vector_push(&v, reinterpret_cast<void*>(80)), 0);  // the 81st moves to the heap
  EXPECT_EQ(v.pool_block, nullptr);
  EXPECT_EQ(v.capacity, 160);
  for (intptr_t i = 0; i <= 80; ++i) EXPECT_EQ(zx::ptr_vector_get(&v, static_cast<int32_t>(i)), reinterpret_cast<void*>(i));
  zx::ptr_vector_free_hook_set(&v, nullptr);
  zx::ptr_vector_destroy(&v);

  zx::ptr_vector w;
  ASSERT_EQ(zx::ptr_vector_init(s.get()->pool_4096, &w), 0);
  EXPECT_EQ(w.capacity, 1024);
  // No hook needs clearing here, as the vector is empty and holds nothing to free.
  zx::ptr_vector_destroy(&w);  // gives the block back to the pool
  ASSERT_EQ(zx::ptr_vector_init(s.get()->pool_4096, &w), 0);
  zx::ptr_vector_destroy(&w);
  EXPECT_EQ(zx::block_pool_chunk_count(s.get()->pool_4096), 1u);
}
