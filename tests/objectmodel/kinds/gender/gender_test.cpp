// Gender definitions on the token-row layer through the real engine: the
// stored and the new row, the default entities, switching tokens (refused
// while the embedded parse definition is not valid), the definition-wide
// settings shown alike in every group, entity renames reaching the groups,
// the checked token order, and the generated slot check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "gender_kb.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Every test runs on its own engine and its own knowledge base, with gender_ pointing at the
// stored definition "Gender Names". The static helpers flatten a definition into one string, so a
// single comparison covers the whole row and a failure prints all of it.
class GenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    // The knowledge base is filled before its root becomes the engine's path, and the path is set
    // before the locale is activated and the definition looked up in it. A failed ASSERT here
    // makes gtest skip the test body, so the tests use the pointers unchecked.
    tvpptest::AddGenderKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    gender_ = dynamic_cast<DefinitionGenderImp*>(locale_->FindDefinition("Gender Names", DEFINITION_GENDER));
    ASSERT_NE(gender_, nullptr);
  }
  // gtest calls this even when an ASSERT in SetUp failed, so the ObtainZem call is still paired
  // with a release.
  void TearDown() override { ReleaseZem(); }

  // Keeps the order of Nodes(), which is what lets Row and Chops show the order of the tokens as
  // well as their state.
  static std::vector<GroupTokenGenderImp*> Groups(const Definition& definition) {
    std::vector<GroupTokenGenderImp*> groups;
    for (Node* node : definition.Nodes())
      if (auto* group = dynamic_cast<GroupTokenGenderImp*>(node)) groups.push_back(group);
    return groups;
  }
  // A used token is followed by "+", an unused one by "-", and each entry ends in a space, so
  // expected strings need the trailing space too.
  static std::string Row(const Definition& definition) {
    std::string row;
    for (GroupTokenGenderImp* group : Groups(definition)) row += group->Token() + (group->Used() ? "+ " : "- ");
    return row;
  }
  static std::string Entities(const DefinitionGender& definition) {
    std::vector<AbbrevDesc> entities;
    definition.AllEntities(entities);
    std::string shown;
    for (const AbbrevDesc& e : entities) shown += e.abbreviation + "=" + e.description + " ";
    return shown;
  }
  // A group without a chop library shows as its token and a bare colon, such as "Prefix: ".
  // Several libraries in one group would run together without a separator.
  static std::string Chops(const Definition& definition) {
    std::string shown;
    for (GroupTokenGenderImp* group : Groups(definition)) {
      shown += group->Token() + ":";
      for (Node* child : group->Chop()->Children())
        if (auto* chop = dynamic_cast<NodeLibChop*>(child)) shown += chop->Library();
      shown += " ";
    }
    return shown;
  }

  ZemImp* zem_ = nullptr;
  // Being a member, it is destroyed only after TearDown has run, so it outlives the engine that
  // was pointed at its root.
  tvpptest::Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionGenderImp* gender_ = nullptr;
};

TEST_F(GenderTest, StoredRowAndSlots) {
  EXPECT_EQ(Row(*gender_), "Given+ Family+ Prefix- Middle- Suffix- ");
  const std::vector<Node*>& nodes = gender_->Nodes();
  // One definition box, one parse box, one token-order box, five token groups and the scoring box
  // make nine. The groups therefore sit at indexes 3 to 7, and the scoring box at 8 has all five
  // as predecessors, the unused ones included.
  ASSERT_EQ(nodes.size(), 9u);
  EXPECT_EQ(nodes[0]->Type(), NODE_DEFINITION_GENDER);
  EXPECT_EQ(nodes[1]->Type(), NODE_DEFINITION_EMBEDDED_PARSE);
  EXPECT_EQ(nodes[2]->Type(), NODE_GENDER_TOKEN_ORDER);
  EXPECT_EQ(nodes.back()->Type(), NODE_ENTITY_SCORING);
  EXPECT_EQ(nodes.back()->PreviousNodes().size(), 5u);
  EXPECT_EQ(gender_->FirstTokenGroup(), nodes[3]);
  EXPECT_EQ(Entities(*gender_), "M=Male F=Female U=Unknown ");
  std::string why;
  EXPECT_TRUE(gender_->Valid(why)) << why;

  EXPECT_EQ(gender_->GetCount(NODE_LIB_VOCAB, "Prefix"), 2u);
  EXPECT_EQ(gender_->GetCount(NODE_LIB_CHOP, "Given"), 0u);
  EXPECT_EQ(gender_->GetCount(NODE_LIB_REGEX_CATEGORIZATION, "Given"), 1u);
  EXPECT_EQ(gender_->GetCount(NODE_LIB_REGEX_CATEGORIZATION, "Prefix"), 0u);
  // The number is the count already present: a first chop library may be added but not a second,
  // and the last vocabulary may not be removed.
  EXPECT_TRUE(gender_->AllowMore(NODE_LIB_CHOP, 0));
  EXPECT_FALSE(gender_->AllowMore(NODE_LIB_CHOP, 1));
  EXPECT_FALSE(gender_->AllowLess(NODE_LIB_VOCAB, 1));
  EXPECT_FALSE(gender_->AllowMore(NODE_GENDER_TOKEN_ORDER, 0));
  EXPECT_FALSE(gender_->Embeds("Names", DEFINITION_CASE));
  EXPECT_TRUE(gender_->Embeds("Names", DEFINITION_PARSE));
  // Starts at a value other than the expected one, so LIKELIHOOD_NONE below must have been written
  // by the call.
  Likelihood likelihood = LIKELIHOOD_LOW;
  std::string regexlib, value;
  gender_->GetCategorizationRegexlib("Given", 0, regexlib, value, likelihood);
  EXPECT_EQ(regexlib + "/" + value, "endings.rgx/F");
  EXPECT_EQ(likelihood, LIKELIHOOD_NONE);

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { gender_->SetEmbeddedParseDefinition(""); }),
            "Error: Cannot set to empty string");
  gender_->SetEmbeddedParseDefinition("Names");  // the same name: nothing changes
  EXPECT_EQ(Row(*gender_), "Given+ Family+ Prefix- Middle- Suffix- ");

  // The generated slot check: every slot the list names the kind in.
  EXPECT_TRUE(tvpptest::SlotsAnsweredAgainstTheList(*gender_, DEFINITION_GENDER).empty());
}

TEST_F(GenderTest, ANewDefinitionHasTheDefaultEntitiesAndNoTokenUntilSwitchedOn) {
  auto* fresh = dynamic_cast<DefinitionGenderImp*>(locale_->CreateDefinition(DEFINITION_GENDER, "Fresh", "Pair"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Entities(*fresh), "M=Male F=Female U=Unknown ");
  char value[ZX_GENDER_VALUE_SIZE], description[ZX_GENDER_DESC_SIZE];
  int isDefault = 0;
  // The result code is asserted first, because isDefault means something only if the call
  // succeeded. It starts at 0, so the 1 has to come from the call.
  ASSERT_EQ(zx_aaaadi(fresh->Session(), static_cast<int>(fresh->Index()), 2, value, description, &isDefault), 0);
  EXPECT_EQ(isDefault, 1);
  Strings tokens;
  fresh->GetTokens(tokens);
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(Row(*fresh), "Pair- ");
  std::string why;
  EXPECT_FALSE(fresh->Valid(why));
  EXPECT_EQ(why, "No tokens are active");

  // The switch is made on the group, not the definition, and GetTokens must see it at once.
  Groups(*fresh).front()->Used(true);
  fresh->GetTokens(tokens);
  EXPECT_EQ(tokens, Strings{"Pair"});
  EXPECT_EQ(Row(*fresh), "Pair+ ");
  // Switching on a token already in use is accepted and returns 0, while a name that no group
  // bears gives ~0u, even when the request is to switch it off.
  EXPECT_EQ(fresh->UseToken("Pair", true), 0u);
  EXPECT_EQ(fresh->UseToken("Other", false), ~0u);
  // Now only the missing vocabulary keeps it from being valid.
  EXPECT_FALSE(fresh->Valid(why));
  EXPECT_EQ(why, "At least one node is invalid");
}

TEST_F(GenderTest, UseTokenIsRefusedWhileTheEmbeddedParseBoxIsNotValid) {
  auto* parse = dynamic_cast<NodeDefinitionEmbeddedParseImp*>(gender_->Nodes().at(1));
  ASSERT_NE(parse, nullptr);
  // Showing a name that is no parse definition makes the box invalid; the token groups themselves
  // are not touched.
  parse->ShowDefinitionName("No Such Parse");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { gender_->UseToken("Prefix", true); }),
            "Error: Parse definition not set");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { gender_->AddTokenCategory("Given", {"KIDS", "U"}); }),
            "Error: Parse definition not set");
  // Both refusals come before any change: Prefix has not joined the tokens in use.
  Strings tokens;
  gender_->GetTokens(tokens);
  EXPECT_EQ(tokens, (Strings{"Given", "Family"}));
}

TEST_F(GenderTest, DefinitionWideSettingsShowInEveryGroup) {
  // The library is added through the Given group alone, yet it must appear in all five groups,
  // including the three whose tokens are unused.
  GroupLibChopImp* chops = Groups(*gender_).front()->Chop();
  Node* added = chops->AddNode(nullptr);
  ASSERT_NE(added, nullptr);
  dynamic_cast<NodeLibChop&>(*added).Library("basic.chp");
  EXPECT_EQ(gender_->GetChop("Family"), "basic.chp");
  EXPECT_EQ(Chops(*gender_), "Given:basic.chp Family:basic.chp Prefix:basic.chp Middle:basic.chp Suffix:basic.chp ");

  // A token no group bears changes nothing.
  gender_->UpdateOtherTokens("Nobody");
  EXPECT_EQ(Chops(*gender_), "Given:basic.chp Family:basic.chp Prefix:basic.chp Middle:basic.chp Suffix:basic.chp ");
  int threshold = 0;
  // Only the returned values are compared; both calls write to the same threshold, which is not
  // looked at.
  EXPECT_EQ(gender_->GetFuzzy("Given", 0, &threshold), gender_->GetFuzzy("Prefix", 1, &threshold));
}

TEST_F(GenderTest, EntityRenamesReachTheGroupsAndAFailedRegexlibKeepsTheEntry) {
  gender_->UpdateRenameEntity("F", "W");
  for (GroupTokenGenderImp* group : Groups(*gender_)) {
    if (!group->Used()) continue;
    SCOPED_TRACE(group->Token());
    for (const CategoryValue& category : group->TokenCategories()) EXPECT_NE(category.value, "F");
  }
  std::string regexlib, value;
  Likelihood likelihood;
  gender_->GetCategorizationRegexlib("Given", 0, regexlib, value, likelihood);
  EXPECT_EQ(regexlib + "/" + value, "endings.rgx/W");  // the match regexlib's value followed too
  // The failing call also carries a new value, "M". Reading the entry back as "endings.rgx/W"
  // shows that neither the library nor the value was replaced.
  EXPECT_THROW(gender_->SetCategorizationRegexlib("Given", 0, "missing.rgx", "M", LIKELIHOOD_NONE), ExceptionSingle);
  gender_->GetCategorizationRegexlib("Given", 0, regexlib, value, likelihood);
  EXPECT_EQ(regexlib + "/" + value, "endings.rgx/W");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { gender_->GetTokenStopFlag("Prefix"); }),
            "Error: Token is not in use");
}

TEST_F(GenderTest, ACloneKeepsTheTokensOfItsParseDefinition) {
  // The clone is given "Pair" as well, but its row still has the five tokens of the source and not
  // the single token "Pair" that a new definition gets from that name.
  PoolPtr<DefinitionGenderImp> kept(gender_->Clone("Kept Gender", "Pair", locale_));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Row(*kept), "Given+ Family+ Prefix- Middle- Suffix- ");
  EXPECT_EQ(Entities(*kept), "M=Male F=Female U=Unknown ");
  EXPECT_TRUE(kept->GetTokenStopFlag("Family"));
  std::string why;
  EXPECT_TRUE(kept->Valid(why)) << why;
  // Unloaded while the PoolPtr still holds it; the pointer then lets go at the end of the test
  // body, before TearDown releases the engine.
  kept->Unload();
}

TEST_F(GenderTest, ShiftNodesMovesWhatFollowsTheBox) {
  // The token-order box is a box above the row: the row and the scoring
  // move down; a group moves the later groups right and the scoring down.
  struct Case {
    // Index into Nodes() of the box handed to ShiftNodes.
    unsigned position;
    std::vector<int> dx, dy;  // expected move of every node
  };
  // For position 4, the Family group, the groups at 5 to 7 move right by 7 and the scoring box at
  // 8 moves down by 9, while Family and everything before it stay. Position 8 is the last box, so
  // nothing moves.
  const std::vector<Case> cases = {
      {2, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 9, 9, 9, 9, 9, 9}},
      {4, {0, 0, 0, 0, 0, 7, 7, 7, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 9}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 9, 9, 9, 9, 9, 9, 9, 9}},
      {8, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // The cases share one definition and their shifts add up, so the coordinates are read afresh
  // each time and only the differences are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const std::vector<Node*> nodes = gender_->Nodes();
    // Guards the indexing of dx and dy below, which hold one entry per node.
    ASSERT_EQ(nodes.size(), c.dx.size());
    std::vector<unsigned> x, y;
    for (Node* node : nodes) {
      x.push_back(node->XCoord());
      y.push_back(node->YCoord());
    }
    // Different amounts for the two axes, so a mix-up of x and y would show.
    gender_->ShiftNodes(nodes[c.position], 7, 9);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // The stored coordinates are unsigned; the cast turns a wrapped difference back into a
      // negative number, so a move the wrong way reads plainly.
      EXPECT_EQ(static_cast<int>(nodes[i]->XCoord() - x[i]), c.dx[i]) << i;
      EXPECT_EQ(static_cast<int>(nodes[i]->YCoord() - y[i]), c.dy[i]) << i;
    }
  }
}

TEST_F(GenderTest, TokenOrderIsCheckedThenTheRowFollowsIt) {
  // An order must name each token in use exactly once. The three cases leave out Family, repeat
  // Given, and put the unused Prefix in Family's place; each must throw and leave the row as it
  // was.
  for (const Strings& bad : {Strings{"Given"}, Strings{"Given", "Given"}, Strings{"Given", "Prefix"}}) {
    EXPECT_THROW(gender_->SetTokenOrder(bad), ExceptionInvalidInput);
    EXPECT_EQ(Row(*gender_), "Given+ Family+ Prefix- Middle- Suffix- ");
  }
  gender_->SetTokenOrder({"Family", "Given"});
  Strings order;
  gender_->GetTokenOrder(order);
  EXPECT_EQ(order, (Strings{"Family", "Given"}));
  // Only the used tokens trade places; the unused ones stay behind them in their old order.
  EXPECT_EQ(Row(*gender_), "Family+ Given+ Prefix- Middle- Suffix- ");
  // Settings travel with the token and not with its place in the row: Family keeps its stop flag
  // after moving to the front, and Given its one categorization regexlib.
  EXPECT_TRUE(gender_->GetTokenStopFlag("Family"));
  EXPECT_EQ(gender_->GetCount(NODE_LIB_REGEX_CATEGORIZATION, "Given"), 1u);
}

}  // namespace
