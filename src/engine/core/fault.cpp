/*
 * Two countdowns per thread pick the checked step that fails, one for allocations and one for I/O,
 * next to two plain settings that are stored and read back.
 */
#include "engine/core/fault.h"

namespace zx {

namespace {

struct fault_counter {
  int countdown = 0;
  int seen = 0;
  void arm(int nth) {
    countdown = nth;
    seen = 0;
  }
  // After arm(3) the first two hits return false, the third true and later ones false again. Steps
  // count in seen even when nothing is armed.
  bool hit() {
    ++seen;
    if (countdown <= 0) return false;
    return --countdown == 0;
  }
};

thread_local fault_counter alloc_faults;
thread_local fault_counter io_faults;
thread_local uint32_t budget_scale = 1;
thread_local uint64_t backstop_ns = 0;

}  // namespace

void fault_arm(int nth) { alloc_faults.arm(nth); }
void fault_disarm() { alloc_faults.countdown = 0; }
bool fault_hit() { return alloc_faults.hit(); }
int fault_steps_seen() { return alloc_faults.seen; }

void io_fault_arm(int nth) { io_faults.arm(nth); }
void io_fault_disarm() { io_faults.countdown = 0; }
bool io_fault_hit() { return io_faults.hit(); }
int io_fault_steps_seen() { return io_faults.seen; }

void fault_budget_scale_set(uint32_t k) { budget_scale = k; }
uint32_t fault_budget_scale() { return budget_scale; }
void fault_backstop_set(uint64_t ns) { backstop_ns = ns; }
uint64_t fault_backstop() { return backstop_ns; }

}  // namespace zx
