// The checked reorder the token-row kinds share: every token named once, or
// nothing is handed to the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/kinds/TokenOrder.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// OldIndices answers, for each place in the new order, the index that token had in the old one,
// and throws when the order is not a full rearrangement.
TEST(TokenOrder, EveryTokenOnceOrRefusedWithItsReason) {
  const Strings tokens = {"Family", "Given", "Middle"};
  struct Refused {
    Strings order;
    const char* text;
  };
  // The four-name order also repeats Family but is reported by size, so the length is checked
  // first. Names are compared with case: "given" is not "Given".
  for (const Refused& r : {Refused{{"Family", "Given"}, "Error: Invalid array size"},
                           Refused{{"Family", "Given", "Middle", "Family"}, "Error: Invalid array size"},
                           Refused{{}, "Error: Invalid array size"},
                           Refused{{"Family", "Given", "Suffix"}, "Error: Token is not in use"},
                           Refused{{"Family", "Given", "given"}, "Error: Token is not in use"},
                           Refused{{"Family", "Given", "Given"}, "Error: Duplicate name"}}) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { tokenorder::OldIndices(tokens, r.order, "test"); }), r.text);
  }
  // Middle was at 2, Family at 0 and Given at 1, hence {2, 0, 1}.
  EXPECT_EQ(tokenorder::OldIndices(tokens, {"Middle", "Family", "Given"}, "test"), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(tokenorder::OldIndices(tokens, tokens, "test"), (std::vector<int>{0, 1, 2}));
  // An empty order is accepted only against an empty token list; against three tokens it is
  // refused above.
  EXPECT_TRUE(tokenorder::OldIndices({}, {}, "test").empty());
}

}  // namespace
