// Scheme output stacks and the session's scheme work area.
#include <new>

#include "engine/core/errs.h"
#include "engine/core/fault.h"
#include "engine/core/sess.h"
#include "engine/run/scheme/sch_apply.h"

namespace zx {

// Keeps stacks of output arrays that are allocated once and then reused: push hands out the array
// at used, pop only lowers used, and free releases the memory. The session's work area holds such
// stacks, set up when it is created and freed with it. Arrays go back in reverse order of being
// taken, since pop names no array.
void scheme_output_stack_init(scheme_output_stack& stack) {
  stack.arrays.clear();
  stack.used = 0;
}

// A slot is allocated on first use and emptied only then, so a reused slot still holds its old
// text. Null means k is out of range or memory ran out.
char* scheme_output_slot(scheme_output_array& a, int32_t k) {
  if (k < 0 || k >= SCHEME_OUTPUTS_MAX) return nullptr;
  std::unique_ptr<char[]>& slot = a.slots[k];
  if (!slot) {
    if (fault_hit()) return nullptr;
    slot.reset(new (std::nothrow) char[SCHEME_OUTPUT_SIZE]);
    if (!slot) return nullptr;
    slot[0] = 0;
  }
  return slot.get();
}

int scheme_output_stack_push(scheme_output_stack& stack, scheme_output_array** out) {
  *out = nullptr;
  // Grows only when every array is in use: with 2 arrays and used at 1, the push reuses arrays[1].
  if (stack.used == static_cast<int32_t>(stack.arrays.size())) {
    if (fault_hit()) return E_NO_MEMORY;
    std::unique_ptr<scheme_output_array> a(new (std::nothrow) scheme_output_array());
    if (!a) return E_NO_MEMORY;
    try {
      stack.arrays.push_back(std::move(a));
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
  }
  scheme_output_array* a = stack.arrays[static_cast<size_t>(stack.used)].get();
  // An array whose slot 0 could not be made stays in the table, free.
  if (!scheme_output_slot(*a, 0)) return E_NO_MEMORY;
  // Raised only once slot 0 exists, so a failed push needs no pop.
  ++stack.used;
  *out = a;
  return 0;
}

int scheme_output_stack_pop(scheme_output_stack& stack) {
  if (stack.used <= 0) return E_ARG;
  --stack.used;
  return 0;
}

void scheme_output_stack_free(scheme_output_stack& stack) {
  stack.arrays.clear();
  stack.arrays.shrink_to_fit();
  stack.used = 0;
}

int scheme_workspace_create(zx_session_info_&, void** slot) {
  *slot = nullptr;
  auto* ws = new (std::nothrow) scheme_workspace();
  if (!ws) return E_NO_MEMORY;
  scheme_output_stack_init(ws->lookups);
  scheme_output_stack_init(ws->results);
  *slot = ws;
  return 0;
}

void scheme_workspace_free(zx_session_info_&, void* slot) {
  auto* ws = static_cast<scheme_workspace*>(slot);
  if (!ws) return;
  scheme_output_stack_free(ws->lookups);
  scheme_output_stack_free(ws->results);
  delete ws;
}

scheme_workspace* scheme_workspace_of(zx_session_info_* s) {
  return s ? static_cast<scheme_workspace*>(session_part_use(*s, SP_SCHEME_WS)) : nullptr;
}

}  // namespace zx
