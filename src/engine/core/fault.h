// Failure injection for tests.  State is per thread and touched only by tests.
//
// Allocation failures: fault_arm(n) makes the n-th following checked
// allocation step (1-based) fail as if memory ran out.  Unarmed, every check
// passes.
//
// I/O failures: io_fault_arm(n) makes the n-th following checked I/O step of
// the file writers (each write, the flush and the rename of an atomic write)
// fail as if the disk refused it.  Kept apart from the allocation counter so
// that a sweep over one does not shift the other.
#pragma once

#include <cstdint>

namespace zx {

void fault_arm(int nth);
void fault_disarm();
bool fault_hit();
// Number of checked steps since the last arm (to size a sweep over them).
int fault_steps_seen();

void io_fault_arm(int nth);
void io_fault_disarm();
bool io_fault_hit();
int io_fault_steps_seen();

// The counters under-charged and the time backstop moved, for the tests of
// the backstop: with k > 1 every counter of a call starts k times whole (as
// if every charge were cut by k); with ns the backstop stops a call past ns
// of CPU time (0: the shipped CALL_CPU_NS; UINT64_MAX: never).
void fault_budget_scale_set(uint32_t k);
uint32_t fault_budget_scale();
void fault_backstop_set(uint64_t ns);
uint64_t fault_backstop();

}  // namespace zx

// Suites that reach the engine through a shared library arm it through a
// test build of that library (tests/support/fault_hooks.h): the shipped one
// exports no hook.
