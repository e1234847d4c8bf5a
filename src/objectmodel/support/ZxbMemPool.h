// The object pool every long-lived object of the object model is made from
// (the knowledge-base object, locales, datatypes, tokens, definitions, boxes,
// notes and the small parameter objects).  Our stand-in for the outside
// pool library the object model was written against; same four operations.
//
// - getBytes hands out a block of at least size bytes, aligned for any
//   object (alignof(std::max_align_t)), or leaves *block null and answers
//   false.  Blocks are independent heap blocks, so a sanitizer sees misuse.
// - freeBytes gives one block back; null is ignored.  Only blocks of this
//   pool may be given back, each once.
// - freePool gives every block back at once without running destructors:
//   objects still held afterwards are dead.
// - initPool may be called any number of times; the pool needs no set-up and
//   getBytes works before it too.
// Single-threaded, like the whole object model.
#pragma once

#include <cstddef>

class ZxbMemPool {
 public:
  static bool initPool();
  static bool getBytes(unsigned size, void** block);
  static void freeBytes(void* block);
  static void freePool();

  // Test hooks: the number of blocks handed out and not given back; and
  // making the n-th getBytes from now fail once (0 turns it off).
  static std::size_t liveBlocks();
  static void failNthGetBytes(unsigned n);

  ZxbMemPool() = delete;
};
