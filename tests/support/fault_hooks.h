// The engine's allocation-failure hook, exported by the test build of the
// shared engine (tarvex82_faults) only, for suites that reach the engine
// through a shared library.  Arm with the step that is to fail (1-based), 0
// to disarm.  The budget scale and the time backstop as zx::fault_budget_scale_set
// and zx::fault_backstop_set (engine/core/fault.h).
#pragma once

#include <stdint.h>

extern "C" {
void zx_fault_arm(int nth);
int zx_fault_steps_seen(void);
void zx_fault_budget_scale_set(uint32_t k);
void zx_fault_backstop_set(uint64_t ns);
}
