// Hash table: the four key kinds, exact hash values, growth, replace, removal
// and clearing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/core/hash.h"
#include "engine/core/pool.h"
#include "support/test_support.h"

namespace {

// Sets up one table per test and frees it on every way out, failed ASSERTs included. The defaults
// copy keys and use no node pool. The constructor checks with EXPECT because gtest's ASSERT macros
// return from the function, which a constructor does not allow.
struct Table {
  hash_table t;
  Table(int kind, int copy = 1, int pool = 0) { EXPECT_EQ(zx::hash_table_init(&t, kind, copy, pool), 0); }
  ~Table() { zx::hash_table_free(&t); }
};

// Kind 2 keys are compared as addresses, so the tests can make them up from plain numbers that
// point at no storage.
const void* as_key(uintptr_t v) { return reinterpret_cast<const void*>(v); }

}  // namespace

TEST(Hash, ExactValuesIn32BitArithmetic) {
  // The constants can be recomputed from 0 with h = (h << 3) ^ h ^ c, cut to 32 bits. Kind 3 takes
  // the letters in lower case: "num" gives 110, 875, 6238. Kind 4 takes the bytes as they are:
  // "NUM" gives 78, 619, 4478.
  EXPECT_EQ(zx::hash_key(3, "NUM", 0), 6238u);
  EXPECT_EQ(zx::hash_key(3, "num", 3), 6238u);
  EXPECT_EQ(zx::hash_key(3, "ENUSA", 0), 428612u);
  EXPECT_EQ(zx::hash_key(4, "NUM", 3), 4478u);
  // Length 0 means "measure the string" for kind 3, but an empty key for kind 4, which hashes to
  // 0.
  EXPECT_EQ(zx::hash_key(4, "NUM", 0), 0u);
  // Long keys shift bits out of 32 bits without overflow; bytes above 0x7f
  // count as negative numbers in kind 4.
  std::string long_key(200, 'z');
  EXPECT_EQ(zx::hash_key(3, long_key.c_str(), 0), zx::hash_key(3, std::string(200, 'Z').c_str(), 0));
  // 0x43 0x29 is 0xC3 0xA9 with the top bits cleared, so a hash that looked at seven bits of each
  // byte would give both keys the same value.
  EXPECT_NE(zx::hash_key(4, "\xC3\xA9", 2), zx::hash_key(4, "\x43\x29", 2));
  // Kind 1 hashes the length argument and takes a null key. The first term is the number shifted
  // right by 8 with its sign: 1 gives 0, and -256 gives -1, so the shift has to be arithmetic.
  EXPECT_EQ(zx::hash_key(1, nullptr, 1), (0u ^ (1u << 8) ^ 1u));
  EXPECT_EQ(zx::hash_key(1, nullptr, -256), static_cast<uint32_t>(-1) ^ (static_cast<uint32_t>(-256) << 8) ^
                                                static_cast<uint32_t>(-256));
}

TEST(Hash, KeyKindsCompareAsSpecified) {
  Table ci(3), bytes(4), len(1), ptr(2);
  ASSERT_EQ(zx::hash_table_insert(&ci.t, "Enusa", 0, 1), 0);
  EXPECT_EQ(zx::hash_table_lookup(&ci.t, "ENUSA", 0), 1u);  // ASCII case folded
  EXPECT_EQ(zx::hash_table_lookup(&ci.t, "ENUSA\xC3\x89", 0), 0u);
  ASSERT_EQ(zx::hash_table_insert(&ci.t, "\xC3\xA9t\xC3\xA9", 0, 2), 0);
  EXPECT_EQ(zx::hash_table_lookup(&ci.t, "\xC3\x89T\xC3\x89", 0), 0u);  // non-ASCII byte for byte

  ASSERT_EQ(zx::hash_table_insert(&bytes.t, "Enusa", 5, 1), 0);
  // Kind 4 compares case and length as well: "Enusa" cut to 4 bytes is another key.
  EXPECT_EQ(zx::hash_table_lookup(&bytes.t, "ENUSA", 5), 0u);
  EXPECT_EQ(zx::hash_table_lookup(&bytes.t, "Enusa", 5), 1u);
  EXPECT_EQ(zx::hash_table_lookup(&bytes.t, "Enusa", 4), 0u);

  // For kind 1 the number is the whole key, so the lookup finds 42 whatever pointer comes with it.
  ASSERT_EQ(zx::hash_table_insert(&len.t, nullptr, 42, 7), 0);
  EXPECT_EQ(zx::hash_table_lookup(&len.t, "anything", 42), 7u);
  ASSERT_EQ(zx::hash_table_insert(&ptr.t, as_key(0xdeadbeefcafeull), 0, 9), 0);
  EXPECT_EQ(zx::hash_table_lookup(&ptr.t, as_key(0xdeadbeefcafeull), 0), 9u);
  // The comparison gives an order, not just equal or different: the lower address sorts first.
  EXPECT_EQ(zx::hash_compare(2, as_key(1), 0, as_key(2), 0), -1);
  EXPECT_EQ(zx::hash_compare(2, as_key(2), 0, as_key(1), 0), 1);

  hash_table t;
  // Kinds run from 1 to 4; 0 and 5 lie just outside. A refused init leaves nothing to free, so
  // this table is a bare one without the wrapper.
  EXPECT_EQ(zx::hash_table_init(&t, 5, 0, 0), -7000);
  EXPECT_EQ(zx::hash_table_init(&t, 0, 0, 0), -7000);
  EXPECT_EQ(zx::hash_table_init(nullptr, 3, 0, 0), -7000);
}

TEST(Hash, ValuesHoldPointersAndKeysAreCopied) {
  Table t(3);
  int target = 5;
  std::string key = "/kb/locale/enusa.loc.zem";
  // The length given here counts the closing NUL: 24 characters and 1 make 25, the length the
  // lookup below must pass too. UINTPTR_MAX shows that a full machine word is stored, with no
  // value set aside as a marker.
  ASSERT_EQ(zx::hash_table_put_pair(&t.t, key.c_str(), static_cast<intptr_t>(key.size() + 1),
                                    reinterpret_cast<uintptr_t>(&target), UINTPTR_MAX, nullptr), 0);
  key.assign(key.size(), 'x');  // the table keeps its own copy
  hash_pair pair{};
  ASSERT_EQ(zx::hash_table_get_pair(&t.t, "/KB/locale/enusa.loc.zem", 25, &pair), 1);
  EXPECT_EQ(reinterpret_cast<int*>(pair.word1), &target);
  EXPECT_EQ(pair.word2, UINTPTR_MAX);
  EXPECT_EQ(zx::hash_table_get_pair(&t.t, "/kb/other", 0, &pair), 0);
}

TEST(Hash, GrowsFrom8BucketsAtTheNinthKeyAndReplaceReturnsTheOldPair) {
  Table t(4);
  hash_table empty;
  ASSERT_EQ(zx::hash_table_init(&empty, 4, 0, 0), 0);
  // A table that has had no insert has no entries to search, and lookup, find and remove must all
  // cope with that.
  EXPECT_EQ(zx::hash_table_lookup(&empty, "a", 1), 0u);
  EXPECT_EQ(zx::hash_table_find(&empty, "a", 1), nullptr);
  EXPECT_EQ(zx::hash_table_remove(&empty, "a", 1), 0u);

  std::vector<std::string> keys;
  for (int i = 0; i < 9; ++i) keys.push_back("key" + std::to_string(i));
  for (int i = 0; i < 8; ++i)
    ASSERT_EQ(zx::hash_table_insert(&t.t, keys[i].data(), 4, static_cast<uintptr_t>(i + 100)), 0);
  // Eight keys fill the first 8 buckets without growth; the ninth doubles them to 16. All nine are
  // looked up afterwards, since growth has to carry the earlier entries over to the new buckets.
  EXPECT_EQ(t.t.bucket_count, 8u);
  ASSERT_EQ(zx::hash_table_insert(&t.t, keys[8].data(), 4, 108), 0);
  EXPECT_EQ(t.t.bucket_count, 16u);
  EXPECT_EQ(t.t.count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(zx::hash_table_lookup(&t.t, keys[i].data(), 4), uintptr_t(i + 100));

  uintptr_t old = 0;
  // Insert returns 1 for a replaced key and 0 for a new one, and hands back the old value: "key3"
  // was stored with 3 + 100 = 103. The count stays at 9.
  EXPECT_EQ(zx::hash_table_insert(&t.t, "key3", 4, 555, &old), 1);
  EXPECT_EQ(old, 103u);
  EXPECT_EQ(t.t.count, 9);
  hash_pair prev{};
  EXPECT_EQ(zx::hash_table_put_pair(&t.t, "key3", 4, 1, 2, &prev), 1);
  EXPECT_EQ(prev.word1, 555u);
  // An existing key keeps its pair, so word2 is still the 2 stored above and not the 9 offered
  // here. The offered words are used just for a key that is new, as "new!" below.
  hash_pair* p = zx::hash_table_find_or_add(&t.t, "key3", 4, 9, 9);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->word2, 2u);
  p = zx::hash_table_find_or_add(&t.t, "new!", 4, 9, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->word2, 8u);
  EXPECT_EQ(t.t.count, 10);

  // Walking the list visits every entry once.
  int n = 0;
  for (hash_entry* e = t.t.first; e; e = e->next) ++n;
  EXPECT_EQ(n, 10);
}

TEST(Hash, RemovingABucketsFirstEntryKeepsTheRestReachable) {
  // Three kind-1 keys that share bucket 0 of the first 8 buckets.
  Table t(1, 0, 0);
  std::vector<intptr_t> same;
  for (intptr_t k = 0; same.size() < 3 && k < 1000; ++k)
    if ((zx::hash_key(1, nullptr, k) & 7u) == 0) same.push_back(k);
  ASSERT_EQ(same.size(), 3u);
  // Storing k + 1 keeps key 0 apart from a miss, because lookup answers 0 for a key it does not
  // find.
  for (intptr_t k : same) ASSERT_EQ(zx::hash_table_insert(&t.t, nullptr, k, static_cast<uintptr_t>(k + 1)), 0);
  // The entry to remove is read from the bucket rather than assumed, so the test does not depend
  // on whether new entries go to the front or the back.
  hash_entry* first = t.t.buckets[0].first;
  ASSERT_NE(first, nullptr);
  intptr_t first_key = first->key_len;
  EXPECT_EQ(zx::hash_table_remove(&t.t, nullptr, first_key), static_cast<uintptr_t>(first_key + 1));
  EXPECT_EQ(t.t.buckets[0].count, 2);
  for (intptr_t k : same)
    EXPECT_EQ(zx::hash_table_lookup(&t.t, nullptr, k), k == first_key ? 0u : static_cast<uintptr_t>(k + 1));
  EXPECT_EQ(t.t.count, 2);
}

TEST(Hash, ClearRewindsTheNodePool) {
  Table t(3, 1, 1);
  ASSERT_NE(t.t.pool, nullptr);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) {
      std::string k = "k" + std::to_string(i);
      ASSERT_EQ(zx::hash_table_insert(&t.t, k.c_str(), 0, static_cast<uintptr_t>(i)), 0);
    }
    EXPECT_EQ(zx::hash_table_lookup(&t.t, "K999", 0), 999u);
    // Removing one entry before the clear makes sure that rewinding also works on a pool with an
    // entry already given back.
    EXPECT_EQ(zx::hash_table_remove(&t.t, "k10", 0), 10u);
    zx::hash_table_clear(&t.t);
    EXPECT_EQ(t.t.count, 0);
    EXPECT_EQ(t.t.first, nullptr);
    // Clear gives up the bucket array too, unlike reset, which keeps it.
    EXPECT_EQ(t.t.bucket_count, 0u);
    EXPECT_EQ(t.t.pool->index, 0u);
    EXPECT_EQ(t.t.pool->used, 0u);
    EXPECT_EQ(t.t.pool->blocks.size(), 1u);  // rewound, not regrown
  }
}

// A reset empties the table but keeps its buckets, so refilling it to the
// same size rebuilds nothing; both with and without a node pool.
TEST(Hash, ResetKeepsTheBucketsForRefilling) {
  for (int pool = 0; pool <= 1; ++pool) {
    Table t(4, 1, pool);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 100; ++i) {
        std::string k = "key" + std::to_string(i);
        ASSERT_EQ(zx::hash_table_insert(&t.t, k.data(), static_cast<intptr_t>(k.size()), 1), 0);
      }
      // The address is kept as well as the size: a reset that freed the array and allocated one of
      // equal size would pass on the count alone.
      const hash_bucket* buckets = t.t.buckets;
      const uint32_t bucket_count = t.t.bucket_count;
      zx::hash_table_reset(&t.t);
      EXPECT_EQ(t.t.count, 0);
      EXPECT_EQ(t.t.first, nullptr);
      EXPECT_EQ(t.t.buckets, buckets);
      EXPECT_EQ(t.t.bucket_count, bucket_count);
      // A count left over in a bucket would make later searches walk entries that are gone.
      for (uint32_t b = 0; b < bucket_count; ++b) EXPECT_EQ(t.t.buckets[b].count, 0) << b;
      EXPECT_EQ(zx::hash_table_lookup(&t.t, "key1", 4), 0u);
    }
  }
}

TEST(Hash, OutOfMemoryNeverReportsReplaced) {
  for (int pool = 0; pool <= 1; ++pool) {
    Table t(3, 1, pool);
    // This first insert sets up the buckets, so the failing inserts below have just the entry and
    // the key copy left to allocate.
    ASSERT_EQ(zx::hash_table_insert(&t.t, "a", 0, 1), 0);
    for (int step = 1; step <= 2; ++step) {  // the entry, then the key copy
      zx::fault_arm(step);
      // 77 is a marker: a failed insert must overwrite it with 0, so a caller cannot take it for a
      // replaced value.
      uintptr_t old = 77;
      int rc = zx::hash_table_insert(&t.t, "b", 0, 2, &old);
      zx::fault_disarm();
      EXPECT_EQ(rc, -1001) << "pool " << pool << " step " << step;
      EXPECT_EQ(old, 0u);
      EXPECT_EQ(t.t.count, 1);
      EXPECT_EQ(zx::hash_table_lookup(&t.t, "b", 0), 0u);
      zx::fault_arm(step);
      EXPECT_EQ(zx::hash_table_find_or_add(&t.t, "b", 0, 1, 1), nullptr);
      zx::fault_disarm();
    }
  }
  // The first bucket array fails: the table stays empty.
  Table t(4, 1, 0);
  // The third allocation is the bucket array, after the entry and its key copy, both of which must
  // be given back.
  zx::fault_arm(3);
  EXPECT_EQ(zx::hash_table_put_pair(&t.t, "x", 1, 1, 1, nullptr), -1001);
  zx::fault_disarm();
  EXPECT_EQ(t.t.count, 0);
  EXPECT_EQ(t.t.first, nullptr);
  // A failed doubling keeps the old buckets and the entry.
  for (int i = 0; i < 8; ++i) {
    std::string k(1, static_cast<char>('a' + i));
    ASSERT_EQ(zx::hash_table_insert(&t.t, k.data(), 1, 1), 0);
  }
  // The ninth key asks for 16 buckets. Growth is optional, so its failure is not reported: the
  // insert succeeds and nine entries share 8 buckets.
  zx::fault_arm(3);
  EXPECT_EQ(zx::hash_table_insert(&t.t, "z", 1, 5), 0);
  zx::fault_disarm();
  EXPECT_EQ(t.t.bucket_count, 8u);
  EXPECT_EQ(zx::hash_table_lookup(&t.t, "z", 1), 5u);
  EXPECT_EQ(zx::hash_table_lookup(&t.t, "a", 1), 1u);
}
