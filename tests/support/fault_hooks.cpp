// Linked into the test build of the shared engine only.
#include "support/fault_hooks.h"

#include "engine/core/errs.h"
#include "engine/core/fault.h"

ZX_EXPORT void zx_fault_arm(int nth) { zx::fault_arm(nth); }
ZX_EXPORT int zx_fault_steps_seen(void) { return zx::fault_steps_seen(); }
ZX_EXPORT void zx_fault_budget_scale_set(uint32_t k) { zx::fault_budget_scale_set(k); }
ZX_EXPORT void zx_fault_backstop_set(uint64_t ns) { zx::fault_backstop_set(ns); }
