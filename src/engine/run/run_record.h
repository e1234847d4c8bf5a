// The head every run result record starts with.  One export reads the
// preprocessing-scheme count of any run record through it, so the head is
// the first member of each record type and records stay standard layout.
#pragma once

#include <cstdint>

namespace zx {

struct run_record_head {
  uint32_t preproc_count = 0;  // preprocessing schemes traced
};

}  // namespace zx
