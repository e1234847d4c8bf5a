/*
 * Serves blocks from malloc and keeps them on one process-wide list, newest first, which getBytes,
 * freeBytes and freePool all change without a lock.
 */
#include "objectmodel/support/ZxbMemPool.h"

#include <cstdlib>

namespace {

// Every block carries its links in front, so that freePool finds them all
// and freeBytes unlinks one in constant time.
struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
};

BlockHeader* blocks = nullptr;
std::size_t live = 0;
unsigned failCountdown = 0;

}  // namespace

bool ZxbMemPool::initPool() { return true; }

bool ZxbMemPool::getBytes(unsigned size, void** block) {
  if (!block) return false;
  *block = nullptr;
  // Counts down before allocating: with 3 set, two calls pass, the third fails and leaves 0, so
  // later calls pass.
  if (failCountdown > 0 && --failCountdown == 0) return false;
  void* raw = std::malloc(sizeof(BlockHeader) + (size ? size : 1));
  if (!raw) return false;
  BlockHeader* header = static_cast<BlockHeader*>(raw);
  header->prev = nullptr;
  header->next = blocks;
  if (blocks) blocks->prev = header;
  blocks = header;
  ++live;
  *block = header + 1;
  return true;
}

void ZxbMemPool::freeBytes(void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  // A block without prev is the list's head, so the head moves on to its successor.
  if (header->prev) header->prev->next = header->next;
  else blocks = header->next;
  if (header->next) header->next->prev = header->prev;
  --live;
  std::free(header);
}

void ZxbMemPool::freePool() {
  while (blocks) {
    // Read before the free, because the link lies inside the block being released.
    BlockHeader* next = blocks->next;
    std::free(blocks);
    blocks = next;
  }
  live = 0;
}

std::size_t ZxbMemPool::liveBlocks() { return live; }

void ZxbMemPool::failNthGetBytes(unsigned n) { failCountdown = n; }
