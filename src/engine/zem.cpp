// Placeholder loaded knowledge base: only its reference count so far.
#include "engine/zem.h"

#include <new>

#include "engine/errs.h"
#include "engine/fault.h"
#include "engine/gram.h"
#include "engine/sess.h"

struct zem_resources {
  // Starts at 1 for the creator, who therefore owes one zem_resources_free just like later
  // holders.
  int refs = 1;
  std::vector<zx::grammar_slot_stub> grammars;
};

namespace zx {

// On failure *out is null, which hold and free both accept.
int zem_resources_create(zem_resources** out) {
  *out = nullptr;
  if (fault_hit()) return E_NO_MEMORY;
  *out = new (std::nothrow) zem_resources();
  return *out ? 0 : E_NO_MEMORY;
}

void zem_resources_hold(zem_resources* z) {
  if (z) ++z->refs;
}

// The session must have its zem set. The reference points into the shared object, so sessions on
// the same zem see one table, and it dies with the last holder.
std::vector<grammar_slot_stub>& grammar_slot_table(zx_session_info_& s) { return s.zem->grammars; }

int zem_resources_free(zem_resources* z) {
  if (z && --z->refs == 0) delete z;
  return 0;
}

}  // namespace zx
