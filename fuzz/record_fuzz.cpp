// Fuzzes the accessors of every kind of result record.  One set of records,
// filled by real runs on the demonstration knowledge base, serves the whole
// run; each input is a sequence of calls: two bytes pick the accessor, then
// four bytes per index argument give its indexes.  Nothing an accessor is
// handed may read outside its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/run_records.h"

namespace {

zxtest::RunRecords& records() {
  static zxtest::RunRecords* r = [] {
    auto* made = new zxtest::RunRecords(TARVEX_DEMO_KB);
    if (!made->ok()) std::abort();
    return made;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zxtest::RunRecords& runs = records();
  static zxtest::Outs o;
  const auto& calls = zxtest::record_calls();
  size_t at = 0;
  while (size - at >= 2) {
    const size_t pick = (size_t{data[at]} << 8 | data[at + 1]) % calls.size();
    at += 2;
    const zxtest::RecordCall& c = calls[pick];
    int ix[8] = {0};
    for (int j = 0; j < c.indexes && size - at >= 4; ++j, at += 4) {
      uint32_t v = 0;
      std::memcpy(&v, data + at, 4);
      ix[j] = static_cast<int>(v);
    }
    c.call(runs.s(), runs.R, o, ix);
  }
  return 0;
}
