// Exceptions thrown inside the library are caught in the host by every
// interface above them and by std::exception, and by no other.
#include <gtest/gtest.h>

#include "catch_matrix.h"
#include "exception_probe.h"

namespace {

using namespace tvpptest;
using TVPP::Probe::Throw;

// Checks which handlers catch an exception that the probe throws. The table test feeds a probe
// selector to Throw and compares the mask of catchers as a whole, so an extra catcher fails as
// surely as a missing one. The last test catches one exception itself and reads the record inside.
struct Case {
  const char* name;
  int which;
  unsigned caughtBy;
  const char* what;
};

// Derived interfaces add one bit to this mask; the multiple row spells its own out because
// BY_SINGLE must be absent there.
const unsigned SINGLE = BY_STD | BY_EXCEPTION | BY_SINGLE;

const Case CASES[] = {
    {"single from a text", TVPP::Probe::SINGLE_FROM_TEXT, SINGLE, "Error: single"},
    {"single from a status", TVPP::Probe::SINGLE_FROM_STATUS, SINGLE,
     "TV error -7000: No further details could be provided"},
    {"multiple", TVPP::Probe::MULTIPLE, BY_STD | BY_EXCEPTION | BY_MULTIPLE, ""},
    {"invalid input", TVPP::Probe::INVALID_INPUT, SINGLE | BY_INVALID_INPUT, "Error: invalid input"},
    {"constraint violated", TVPP::Probe::CONSTRAINT_VIOLATED, SINGLE | BY_CONSTRAINT, "Error: constraint"},
    {"used by other", TVPP::Probe::USED_BY_OTHER, SINGLE | BY_USED_BY_OTHER, "Error: "},
};

TEST(ExceptionCatch, EachIsCaughtByItsInterfacesOnly) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    auto call = [&] { Throw(c.which); };
    EXPECT_EQ(CatchersOf(call), c.caughtBy);
    EXPECT_EQ(WhatOf(call), c.what);
  }
}

TEST(ExceptionCatch, TheUsedByOtherRecordCrossesTheBoundary) {
  try {
    Throw(TVPP::Probe::USED_BY_OTHER);
    // Without this line a Throw that returned normally would let the test pass.
    FAIL() << "nothing thrown";
  } catch (const TVPP::ExceptionUsedByOther& e) {
    EXPECT_EQ(e.User().iso, "ENUSA");
    EXPECT_EQ(e.User().definitionType, TVPP::DEFINITION_PARSE);
    EXPECT_EQ(e.User().definitionName, "Name");
    EXPECT_EQ(e.Message(), "Error: ");
  }
}

}  // namespace
