// Standardization definitions on the token-row layer through the real
// engine: the stored and the new row, shifting, the checked concatenation
// order rebuilding the row, the case definitions as embedded definitions,
// and the generated slot check.  Case definitions stand in through
// recording rows until their kind exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/kinds/KindDiagram.h"
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "recording_kind.h"
#include "slot_calls.h"
#include "stdzn_kb.h"
#include "test_box.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Opens the fixture knowledge base and looks up "Std Names", which the tests change in place. The
// static helpers read the diagram's boxes directly, so a test can compare what the groups show
// with what the definition's getters answer.
class StdznTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale's case definitions, in file order, as recording stand-ins.
    tvpptest::RecordingEngine(DEFINITION_CASE) = {{"Upper Names", "Name"}, {"Lower Names", "Name"},
                                                  {"Lower Copy", "Name"}};
    ASSERT_NO_FATAL_FAILURE(tvpptest::OpenKindLocale(kb_, tvpptest::AddStandardizationKindKb, zem_, locale_));
    std_ = dynamic_cast<DefinitionStandardizationImp*>(locale_->FindDefinition("Std Names", DEFINITION_STANDARDIZATION));
    ASSERT_NE(std_, nullptr);
  }
  // The recording table is reached by reference and outlives the test, so it is emptied here to
  // keep rows from leaking into the next one. The kb_ member is destroyed only after this, once
  // the engine object has been released.
  void TearDown() override {
    ReleaseZem();
    tvpptest::RecordingEngine(DEFINITION_CASE).clear();
  }

  static std::vector<GroupTokenStandardizationImp*> Groups(const Definition& definition) {
    std::vector<GroupTokenStandardizationImp*> groups;
    for (Node* node : definition.Nodes())
      if (auto* group = dynamic_cast<GroupTokenStandardizationImp*>(node)) groups.push_back(group);
    return groups;
  }
  // Writes each group in diagram order as its token followed by + when used or - when switched
  // off, with a trailing space: "Family+ Prefix- ".
  static std::string Row(const Definition& definition) {
    std::string row;
    for (GroupTokenStandardizationImp* group : Groups(definition))
      row += group->Token() + (group->Used() ? "+ " : "- ");
    return row;
  }
  // Gives the name on the group's first case box, as the diagram shows it and not as the engine
  // stores it; "?" means the group has no such box.
  static std::string CaseNode(GroupTokenStandardizationImp* group) {
    for (Node* child : group->Children())
      if (auto* box = dynamic_cast<NodeDefinitionEmbeddedCaseImp*>(child)) return box->DefinitionName();
    return "?";
  }
  // Returns null for a token without a group. CaseNode dereferences its argument at once, so pass
  // it only tokens that stand in the row.
  GroupTokenStandardizationImp* GroupOf(const std::string& token) const {
    for (GroupTokenStandardizationImp* group : Groups(*std_))
      if (group->Token() == token) return group;
    return nullptr;
  }

  tvpptest::RecordingRows caseRows_{{DEFINITION_CASE}};
  ZemImp* zem_ = nullptr;
  tvpptest::Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionStandardizationImp* std_ = nullptr;
};

TEST_F(StdznTest, StoredRowThenANewDefinition) {
  // Its three tokens in concatenation order, then the parse definition's
  // other two switched off; the concatenator collects every group.
  EXPECT_EQ(Row(*std_), "Family+ Given+ Middle+ Prefix- Suffix- ");
  const std::vector<Node*>& nodes = std_->Nodes();
  // One box for the definition, one for the parse definition, five token groups and the
  // concatenator: 1 + 1 + 5 + 1 = 8.
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_EQ(nodes[0]->Type(), NODE_DEFINITION_STANDARDIZATION);
  EXPECT_EQ(nodes[1]->Type(), NODE_DEFINITION_EMBEDDED_PARSE);
  EXPECT_EQ(nodes.back()->Type(), NODE_TOKEN_CONCATENATOR);
  EXPECT_EQ(nodes.back()->PreviousNodes().size(), 5u);
  EXPECT_EQ(std_->FirstTokenGroup(), nodes[2]);
  EXPECT_EQ(CaseNode(GroupOf("Family")), "Lower Names");
  EXPECT_EQ(std_->GetCount(NODE_LIB_REGEX_NORMALIZATION, "Family"), 2u);
  EXPECT_EQ(std_->GetCount(NODE_LIB_SCHEME_PREPROCESSING, "Family"), 1u);
  // A token that is switched off counts zero boxes here although its group stands in the row.
  EXPECT_EQ(std_->GetCount(NODE_LIB_SCHEME_PREPROCESSING, "Prefix"), 0u);
  EXPECT_FALSE(std_->AllowLess(NODE_LIB_SCHEME_PREPROCESSING, 0));
  EXPECT_TRUE(std_->AllowMore(NODE_LIB_REGEX_NORMALIZATION, 1000));
  // The case box is refused even at a count of 0, while regex normalizations are still accepted at
  // 1000.
  EXPECT_FALSE(std_->AllowMore(NODE_DEFINITION_EMBEDDED_CASE, 0));
  std::string why;
  EXPECT_TRUE(std_->Valid(why)) << why;
  LibraryFiles libraries;
  std_->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"names.rgx", LIBRARY_REGEXLIB},
                                     {"shape.rgx", LIBRARY_REGEXLIB},
                                     {"streets.sch", LIBRARY_SCHEME}}));

  // A definition created on "Pair" starts with that single token, already switched on and with
  // upper case as its output.
  auto* fresh = dynamic_cast<DefinitionStandardizationImp*>(
      locale_->CreateDefinition(DEFINITION_STANDARDIZATION, "Fresh", "Pair"));
  ASSERT_NE(fresh, nullptr);
  Strings tokens;
  fresh->GetTokens(tokens);
  EXPECT_EQ(tokens, Strings{"Pair"});
  EXPECT_EQ(Row(*fresh), "Pair+ ");
  EXPECT_EQ(fresh->GetOutputCase("Pair"), CASE_UPPER);
  EXPECT_TRUE(fresh->Valid(why)) << why;

  // The generated slot check: every slot the list names the kind in.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*std_, DEFINITION_STANDARDIZATION), Strings{});
}

TEST_F(StdznTest, TheConcatenatorStandsUnderTheMeanOfTheGroupsAndBelowTheLowest) {
  // Groups of width 100 at x 0 and 130, the second one taller.
  tvpptest::TestBox first, second;
  first.Width(100);
  second.Width(100);
  second.XCoord(130, false);
  first.YCoord(40, false);
  second.YCoord(40, false);
  first.Height(50);
  second.Height(80);
  unsigned x = 0, y = 0;
  PlaceUnderRow(*std_, {&first, &second}, nullptr, NODE_TOKEN_CONCATENATOR, x, y);
  // The mean of the two x positions: (0 + 130) / 2 = 65.
  EXPECT_EQ(x, 65u);
  // The groups end at 40 + 50 = 90 and 40 + 80 = 120, so the lower edge of the second one decides.
  // Only a lower bound is checked, which leaves the spacing free to change.
  EXPECT_GE(y, 120u);  // under the taller group, whatever its spacings
}

TEST_F(StdznTest, ACloneKeepsItsTokensAndTheirSettings) {
  // The row comes from the source definition: five groups, not the single "Pair" token that
  // CreateDefinition gives for the same argument.
  PoolPtr<DefinitionStandardizationImp> copy(std_->Clone("Std Copy", "Pair", locale_));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Row(*copy), "Family+ Given+ Middle+ Prefix- Suffix- ");
  EXPECT_EQ(copy->GetEmbeddedCaseDefinition("Family"), "Lower Names");
  EXPECT_EQ(copy->GetTokenSeparatorString("Family"), ", ");
  copy->Unload();
}

TEST_F(StdznTest, ShiftingASecondGroupMovesTheThirdRightAndTheConcatenatorDown) {
  // The list is copied, so the indices below keep their meaning: 0 is the definition, 2 to 4 are
  // Family, Given and Middle, and the last is the concatenator.
  const std::vector<Node*> nodes = std_->Nodes();
  Node* second = nodes[3];
  const unsigned firstX = nodes[2]->XCoord(), thirdX = nodes[4]->XCoord(), lastY = nodes.back()->YCoord();
  const unsigned headY = nodes[0]->YCoord();
  // The horizontal part reaches the group to the right and the vertical part reaches the
  // concatenator underneath; the group to the left and the definition's box at the head stay where
  // they were.
  std_->ShiftNodes(second, 40, 10);
  EXPECT_EQ(nodes[2]->XCoord(), firstX);
  EXPECT_EQ(nodes[4]->XCoord(), thirdX + 40);
  EXPECT_EQ(nodes.back()->YCoord(), lastY + 10);
  EXPECT_EQ(nodes[0]->YCoord(), headY);
}

TEST_F(StdznTest, ConcatOrderIsCheckedThenTheRowFollowsIt) {
  // Too few names, a repeated name, and a token that has a group but is switched off. The row is
  // read after each refusal to show that nothing was applied in part.
  for (const Strings& bad : {Strings{"Family", "Given"}, Strings{"Family", "Given", "Given"},
                             Strings{"Family", "Given", "Prefix"}}) {
    EXPECT_THROW(std_->SetTokenConcatOrder(bad), ExceptionInvalidInput);
    EXPECT_EQ(Row(*std_), "Family+ Given+ Middle+ Prefix- Suffix- ");
  }
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { std_->SetTokenConcatOrder({"Family", "Given", "Given"}); }),
            "Error: Duplicate name");
  std_->SetTokenConcatOrder({"Middle", "Family", "Given"});
  Strings order;
  std_->GetTokenConcatOrder(order);
  EXPECT_EQ(order, (Strings{"Middle", "Family", "Given"}));
  // The used tokens take the new order, and the switched-off ones stay behind them as before.
  EXPECT_EQ(Row(*std_), "Middle+ Family+ Given+ Prefix- Suffix- ");
  // Each group still shows its own token's settings.
  EXPECT_EQ(CaseNode(GroupOf("Family")), "Lower Names");
  // Family has moved from first to second place, so its separator must be found by token and not
  // by its old position.
  EXPECT_EQ(std_->GetTokenSeparatorString("Family"), ", ");
}

TEST_F(StdznTest, CaseDefinitionsAsEmbeddedDefinitions) {
  EXPECT_TRUE(std_->Embeds("Lower Names", DEFINITION_CASE));  // Family's own
  EXPECT_TRUE(std_->Embeds("Upper Names", DEFINITION_CASE));  // the definition's, through Given
  // The kind is part of the match: the same name under another kind is not embedded.
  EXPECT_FALSE(std_->Embeds("Upper Names", DEFINITION_PARSE));
  EXPECT_TRUE(std_->Embeds("Names", DEFINITION_PARSE));

  // The engine renames the case definition; the groups show the new name.
  int lower = -1;
  // The engine renames by index, so the index is looked up while the old name still exists.
  // UpdateEmbeddedDefinitionName comes after the rename and brings the diagram into line with it.
  ASSERT_EQ(zx_nonsurfaced_case_defn_index_get_by_name(std_->Session(), "Lower Names", &lower), 0);
  ASSERT_EQ(zx_aaaauo(std_->Session(), lower, "Lowered"), 0);
  std_->UpdateEmbeddedDefinitionName("Lower Names", DEFINITION_CASE, "Lowered");
  EXPECT_EQ(CaseNode(GroupOf("Family")), "Lowered");
  EXPECT_EQ(std_->GetEmbeddedCaseDefinition("Family"), "Lowered");

  const std::string mismatch = "Error: Output case of case definition does not match case of token";
  struct Case {
    const char* token;
    int ownCase;  // -1: never given
    const char* caseDefinition;
    bool accepted;
  };
  // The order matters: Given is refused with upper case, then accepted once set to lower, and so
  // keeps "Lowered" for the checks at the end. Middle never gets a case of its own, and both case
  // definitions are refused for it.
  for (const Case& c : {Case{"Given", CASE_UPPER, "Lowered", false}, Case{"Given", CASE_LOWER, "Lowered", true},
                        Case{"Middle", -1, "Upper Names", false}, Case{"Middle", -1, "Lowered", false}}) {
    SCOPED_TRACE(std::string(c.token) + " " + c.caseDefinition);
    if (c.ownCase >= 0) std_->SetOutputCase(c.token, static_cast<CaseType>(c.ownCase));
    if (c.accepted) {
      std_->SetEmbeddedCaseDefinition(c.token, c.caseDefinition);
      EXPECT_EQ(std_->GetEmbeddedCaseDefinition(c.token), c.caseDefinition);
    } else {
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { std_->SetEmbeddedCaseDefinition(c.token, c.caseDefinition); }),
                mismatch);
    }
  }
  // Prefix has a group in the row, but its settings cannot be read while it is switched off.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { std_->GetOutputCase("Prefix"); }), "Error: Token is not in use");

  // A deep copy's case definition replaces the original everywhere.
  std_->DeepCopyRepointEmbeddedCaseDefinition("Lowered", "Lower Copy");
  EXPECT_EQ(CaseNode(GroupOf("Family")), "Lower Copy");
  EXPECT_EQ(CaseNode(GroupOf("Given")), "Lower Copy");
  // Family and Given held "Lowered" and were repointed. Middle shows the definition's own "Upper
  // Names", which the replacement does not touch.
  EXPECT_EQ(CaseNode(GroupOf("Middle")), "Upper Names");
  EXPECT_FALSE(std_->Embeds("Lowered", DEFINITION_CASE));
}

}  // namespace
