// Counts heap allocations while armed.  Include in exactly one source file
// of a test program: it replaces the program's global operator new and
// delete.  malloc and free are called through pointers the compiler cannot
// see through, so that it does not pair them with new and delete in its own
// checks.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace zxtest {
inline std::atomic<bool> alloc_counting{false};
inline std::atomic<long> alloc_count{0};
inline void* (*volatile alloc_raw)(std::size_t) = std::malloc;
inline void (*volatile alloc_raw_free)(void*) = std::free;

// Counts the allocations made while alive.
class AllocCounter {
 public:
  AllocCounter() {
    alloc_count = 0;
    alloc_counting = true;
  }
  ~AllocCounter() { alloc_counting = false; }
  long count() const { return alloc_count.load(); }
};
}  // namespace zxtest

void* operator new(std::size_t n) {
  if (zxtest::alloc_counting) ++zxtest::alloc_count;
  if (void* p = zxtest::alloc_raw(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (zxtest::alloc_counting) ++zxtest::alloc_count;
  return zxtest::alloc_raw(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zxtest::alloc_raw_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zxtest::alloc_raw_free(p); }
void operator delete(void* p) noexcept { zxtest::alloc_raw_free(p); }
void operator delete[](void* p) noexcept { zxtest::alloc_raw_free(p); }
void operator delete(void* p, std::size_t) noexcept { zxtest::alloc_raw_free(p); }
void operator delete[](void* p, std::size_t) noexcept { zxtest::alloc_raw_free(p); }
