// Allocation-failure injection for tests: fault_arm(n) makes the n-th
// following checked step (1-based) fail as if memory ran out.  Unarmed, every
// check passes.  State is per thread and touched only by tests.
#pragma once

namespace zx {

void fault_arm(int nth);
void fault_disarm();
bool fault_hit();
// Number of checked steps since the last arm (to size a sweep over them).
int fault_steps_seen();

}  // namespace zx
