// The head every run result record starts with.  One function reads the
// head's count from any of them (the match record's preprocessing schemes
// traced, the standardization record's tokens), so the head is the first
// member of each record type and records stay standard layout.
#pragma once

#include <cstdint>

#include "engine/core/status.h"

namespace zx {

struct run_record_head {
  uint32_t count = 0;
};

// The count of a record's head; 0 for a null record.
inline int run_record_count_get(const run_record_head* head, unsigned* count) {
  if (!count) return E_ARG;
  *count = head ? head->count : 0;
  return 0;
}

}  // namespace zx
