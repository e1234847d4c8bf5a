// Placeholder registry until the lock unit lands.
#include "engine/lock.h"

#include "engine/errs.h"
#include "engine/fault.h"
#include "engine/pool.h"
#include "engine/sess.h"

namespace zx {

int lock_registry_create(zx_session_info_& s) {
  if (int rc = block_pool_create(&s.lock_pool, 16400)) return rc;
  if (fault_hit()) return E_NO_MEMORY;
  return 0;
}

void lock_registry_free(zx_session_info_& s) {
  block_pool_free(s.lock_pool);
  s.lock_pool = nullptr;
}

}  // namespace zx
