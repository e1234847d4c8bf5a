// Calls generated from the public header's declarations: every export that
// takes a session refuses a null one, and every accessor of a result record
// refuses an index outside the record, negative ones included.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/run_records.h"
#include "tarvex82.h"
#include "tarvex82_xml.h"

namespace {

// Every argument but the session: zero, or a pointer to zeroed memory, so
// that only the session can be what an export refuses.
alignas(16) char scratch[1 << 17];
struct any_arg {
  template <class T, std::enable_if_t<std::is_pointer_v<T>, int> = 0>
  operator T() const {
    return reinterpret_cast<T>(scratch);
  }
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  operator T() const {
    return T{};
  }
};
#define ZX_ANY any_arg{}

// Every export that takes a session answers -101 without one, but the one
// documented to answer for any arguments.
TEST(HeaderCalls, EveryExportRefusesANullSession) {
  const std::string any_arguments = "zx_guess_defn_implemented_for_locale";
  struct answer {
    const char* name;
    int rc;
  };
  std::vector<answer> wrong;
  int calls = 0;
#define ZX_NULL_SESSION_CALL(name, ...)           \
  {                                               \
    ++calls;                                      \
    const int rc = __VA_ARGS__;                   \
    if (rc != ZX_E_NO_SESSION && #name != any_arguments) wrong.push_back({#name, rc}); \
  }
#include "null_session_calls.inc"
#undef ZX_NULL_SESSION_CALL
  EXPECT_GT(calls, 0);
  for (const answer& a : wrong) ADD_FAILURE() << a.name << " answers " << a.rc;
}

// Each index argument of each accessor, the others 0: below zero, INT_MIN
// and INT_MAX answer -2001, and every index from 0 to well past the count
// answers (a sanitizer build sees any read outside the record).  Where index 0 is refused
// already (a record without such an item, or an item of another type), an
// index out of range gets that answer or -2001.
TEST(HeaderCalls, EveryRecordAccessorRefusesIndexesOutOfRange) {
  zxtest::RunRecords runs(TARVEX_DEMO_KB);
  ASSERT_TRUE(runs.ok()) << runs.failed();
  static zxtest::Outs o;
  int checked = 0;
  for (const zxtest::RecordCall& c : zxtest::record_calls()) {
    for (int j = 0; j < c.indexes; ++j) {
      int ix[8] = {0};
      const int at_zero = c.call(runs.s(), runs.R, o, ix);
      auto refused = [&](int v) {
        ix[j] = v;
        const int rc = c.call(runs.s(), runs.R, o, ix);
        if (rc == ZX_E_INDEX || (at_zero < 0 && rc == at_zero)) return;
        ADD_FAILURE() << c.name << " index " << j << " = " << v << " answers " << rc;
      };
      for (int v : zxtest::out_of_range_indexes) refused(v);
      // Up through the count and well past it: nothing but answers.
      for (int v = 0, refusals = 0; refusals < 64 && v < 4096; ++v) {
        ix[j] = v;
        refusals = c.call(runs.s(), runs.R, o, ix) == ZX_E_INDEX ? refusals + 1 : 0;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
