/*
 * Counts fault_hit calls and fails one: armed with 2, the first passes, the second fails, later
 * ones pass.
 */
#include "engine/fault.h"

namespace zx {

namespace {
thread_local int countdown = 0;
thread_local int seen = 0;
}  // namespace

void fault_arm(int nth) {
  countdown = nth;
  seen = 0;
}

void fault_disarm() { countdown = 0; }

bool fault_hit() {
  ++seen;
  if (countdown <= 0) return false;
  if (--countdown == 0) return true;
  return false;
}

int fault_steps_seen() { return seen; }

}  // namespace zx
