// The engine's allocation-failure hook, exported by the test build of the
// shared engine (tarvex82_faults) only, for suites that reach the engine
// through a shared library.  Arm with the step that is to fail (1-based), 0
// to disarm.
#pragma once

extern "C" {
void zx_fault_arm(int nth);
int zx_fault_steps_seen(void);
}
