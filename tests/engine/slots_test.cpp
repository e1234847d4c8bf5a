// The slot table every library kind of the loaded knowledge base lives in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fault.h"
#include "engine/locale/slots.h"

namespace {

// A library kind for the tests: counts frees and can fail its release hook.
struct test_library {
  std::string label;
  bool fail_release = false;
};
std::vector<std::string> freed;
std::vector<std::string> hooked;

struct test_kind {
  using library = test_library;
  static constexpr int already_loaded = 102;
  static void destroy(library* lib) noexcept {
    freed.push_back(lib->label);
    delete lib;
  }
  static int release_hook(zx_session_info_*, library& lib) {
    hooked.push_back(lib.label);
    return lib.fail_release ? -1 : 0;
  }
};

using table = zx::slot_table<test_kind>;

auto make(const std::string& label, bool fail_release = false) {
  return [=](zx::library_ptr<test_kind>& out) {
    out.reset(new test_library{label, fail_release});
    return 0;
  };
}

class SlotTable : public ::testing::Test {
 protected:
  void SetUp() override {
    freed.clear();
    hooked.clear();
  }
};

}  // namespace

TEST_F(SlotTable, LoadByNameReusesTheLoadedLibrary) {
  table t;
  int32_t a = -1, b = -1, again = -1;
  EXPECT_EQ(t.load("a.vcb", make("A"), &a), 0);
  EXPECT_EQ(t.load("b.vcb", make("B"), &b), 0);
  EXPECT_EQ(t.load("a.vcb", make("A2"), &again), 102);
  EXPECT_EQ(again, a);
  EXPECT_EQ(t.at(a)->uses, 2);
  EXPECT_EQ(t.at(a)->lib->label, "A");  // the maker was not called again
  EXPECT_EQ(t.size(), 2);
}

TEST_F(SlotTable, LastReleaseFreesAndTheSlotIsReused) {
  table t;
  int32_t a = -1, b = -1, c = -1;
  t.load("a", make("A"), &a);
  t.load("b", make("B"), &b);
  t.hold(a);
  EXPECT_EQ(t.release(nullptr, a), 0);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(t.release(nullptr, a), 0);
  EXPECT_EQ(freed, std::vector<std::string>{"A"});
  EXPECT_EQ(hooked, std::vector<std::string>{"A"});
  EXPECT_FALSE(t.at(a)->in_use());
  EXPECT_EQ(t.at(a)->name, "");
  // Other indices stay put; the free slot is taken first.
  EXPECT_EQ(t.load("c", make("C"), &c), 0);
  EXPECT_EQ(c, a);
  EXPECT_EQ(t.at(b)->lib->label, "B");
  // Releasing a free slot or a bad index does nothing.
  EXPECT_EQ(t.release(nullptr, 7), 0);
  EXPECT_EQ(t.hold(7), -2001);
}

TEST_F(SlotTable, FailedMakeKeepsNothing) {
  table t;
  int32_t i = 5;
  EXPECT_EQ(t.load("x", [](zx::library_ptr<test_kind>&) { return -801; }, &i), -801);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(t.size(), 0);
}

TEST_F(SlotTable, GrowthFailureFreesTheNewLibrary) {
  table t;
  int32_t i = 0;
  zx::fault_arm(1);
  EXPECT_EQ(t.load("x", make("X"), &i), -1001);
  zx::fault_disarm();
  EXPECT_EQ(i, -1);
  EXPECT_EQ(freed, std::vector<std::string>{"X"});
  EXPECT_EQ(t.find("x"), -1);
}

TEST_F(SlotTable, TeardownGoesOnPastAFailingReleaseAndFreesEverything) {
  table t;
  int32_t i = 0;
  t.load("a", make("A"), &i);
  t.load("b", make("B", true), &i);
  t.load("c", make("C"), &i);
  t.hold(i);  // c is held twice: still freed with the table
  EXPECT_EQ(t.release_all(nullptr), -1);
  EXPECT_EQ(hooked, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(freed, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(t.size(), 0);
}

TEST_F(SlotTable, SameSettingsDecideReuse) {
  // A kind whose records differ by settings (schemes) passes its own test.
  table t;
  int32_t a = -1, b = -1;
  auto loose = [](const table::slot& sl) { return sl.name == "s.sch" && !sl.lib->fail_release; };
  EXPECT_EQ(t.load("s.sch", make("strict", true), [](const table::slot&) { return false; }, &a), 0);
  EXPECT_EQ(t.load("s.sch", make("loose"), loose, &b), 0);
  EXPECT_NE(a, b);
  int32_t c = -1;
  EXPECT_EQ(t.load("s.sch", make("other"), loose, &c), 102);
  EXPECT_EQ(c, b);
}
