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

}  // namespace zx

// Suites that reach the engine through a shared library arm it through a
// test build of that library (tests/support/fault_hooks.h): the shipped one
// exports no hook.
