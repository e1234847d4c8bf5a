// The recording kind the box and group suites test against: its store rows,
// counts, limits, refusals, rebuilds and the base answers it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "test_box.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingLog;
using tvpptest::TestBox;
using Strings = std::vector<std::string>;
using Match = tvpptest::RecordingKind<DefinitionMatch>;

using tvpptest::WhatOf;

// The fixture keeps the tests apart. The log is shared by every recording definition, so it is
// emptied before a test that compares it whole. The pool check runs after the test body has
// returned, so a definition local to the body has already given its blocks back, and a leaked box
// or copy shows up as a live block.
class RecordingKindTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingLog().clear(); }
  void TearDown() override { EXPECT_EQ(ZxbMemPool::liveBlocks(), 0u); }
};

// The whole log is compared at the end, so any call added to this test also needs its line there.
// EntryTexts reads the store directly and leaves no line, while the ordinary getters and GetCount
// do.
TEST_F(RecordingKindTest, AListFamilyIsOneRowOfTheStore) {
  Match definition;
  EXPECT_EQ(definition.AddMatchRegexlib("Given Name", "a.rgx", 1, 2), 0u);
  EXPECT_EQ(definition.AddMatchRegexlib("Given Name", "b.rgx", 3, 4), 1u);
  // Setting index 0 replaces that row where it stands, so b.rgx keeps index 1 for the read below.
  definition.SetMatchRegexlib("Given Name", 0, "c.rgx", 5, 6);
  std::string name;
  int lower = 0, upper = 0;
  definition.GetMatchRegexlib("Given Name", 1, name, &lower, nullptr);
  EXPECT_EQ(name, "b.rgx");
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(upper, 0);  // a null output is skipped
  EXPECT_EQ(definition.EntryTexts("MatchRegexlib", "Given Name"), (Strings{"c.rgx 5 6", "b.rgx 3 4"}));
  EXPECT_EQ(definition.GetCount(NODE_LIB_REGEX_MATCH, "Given Name"), 2u);
  EXPECT_EQ(definition.GetCount(NODE_LIB_REGEX_MATCH, "Family Name"), 0u);
  // Counts are kept per node type as well as per token: two regexlib rows under this token add
  // nothing to its vocabulary count.
  EXPECT_EQ(definition.GetCount(NODE_LIB_VOCAB, "Given Name"), 0u);
  // With two rows the valid indices are 0 and 1, so 2 is the first one out of range. The failing
  // read is still logged, unlike a call turned away by Refuse.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { definition.GetMatchRegexlib("Given Name", 2, name, &lower, &upper); }),
            "Error: Index out of range");
  definition.RemoveAllMatchRegexlibs("Given Name");
  EXPECT_EQ(definition.GetCount(NODE_LIB_REGEX_MATCH, "Given Name"), 0u);
  // Output parameters are logged as "_" whether a pointer was passed or null, and node types as
  // their numbers.
  EXPECT_EQ(RecordingLog(), (Strings{"AddMatchRegexlib(Given Name, a.rgx, 1, 2)", "AddMatchRegexlib(Given Name, b.rgx, 3, 4)",
                                     "SetMatchRegexlib(Given Name, 0, c.rgx, 5, 6)",
                                     "GetMatchRegexlib(Given Name, 1, _, _, _)", "GetCount(23, Given Name)",
                                     "GetCount(23, Family Name)", "GetCount(33, Given Name)",
                                     "GetMatchRegexlib(Given Name, 2, _, _, _)", "RemoveAllMatchRegexlibs(Given Name)",
                                     "GetCount(23, Given Name)"}));
}

TEST_F(RecordingKindTest, SettingsByNameAndKey) {
  Match definition;
  EXPECT_FALSE(definition.GetSurface());  // never set
  definition.SetSurface(true);
  EXPECT_TRUE(definition.GetSurface());

  definition.SetChop("Given Name", "words.chp");
  EXPECT_EQ(definition.GetChop("Given Name"), "words.chp");
  EXPECT_EQ(definition.GetChop("Family Name"), "");
  // A setting that holds one value per token counts as one entry of its node type, and as none
  // once it is removed.
  EXPECT_EQ(definition.GetCount(NODE_LIB_CHOP, "Given Name"), 1u);
  definition.RemoveChop("Given Name");
  EXPECT_EQ(definition.GetCount(NODE_LIB_CHOP, "Given Name"), 0u);

  // Fuzzy settings are kept by token and index, the threshold through a pointer.
  definition.SetFuzzy("Given Name", 1, true, 80);
  // Starting from -1 tells a written threshold from an untouched one. Index 1 was set, so it
  // yields 80; index 0 was not, so the answer is false and the -1 stays.
  int threshold = -1;
  EXPECT_TRUE(definition.GetFuzzy("Given Name", 1, &threshold));
  EXPECT_EQ(threshold, 80);
  threshold = -1;
  EXPECT_FALSE(definition.GetFuzzy("Given Name", 0, &threshold));
  EXPECT_EQ(threshold, -1);
  // A row with two keys is found under both joined by a slash, here token and index.
  EXPECT_EQ(definition.EntryTexts("Fuzzy", "Given Name/1"), Strings{"true 80"});

  // A copy carries the settings, not the diagram.
  PoolPtr<DefinitionImp> copy(definition.Clone("Copy", "Name", nullptr));
  // The chop file was removed above, so an empty answer here means the copy took the current state
  // and not an earlier one.
  EXPECT_EQ(copy->GetChop("Given Name"), "");
  EXPECT_TRUE(copy->GetSurface());
}

TEST_F(RecordingKindTest, RefusalsLimitsAndTheTestsOwnAnswers) {
  Match definition;
  // The number picks which call to refuse: the first AddVocab returns 0, the second throws, and
  // the third returns 1 because the refused one left no row behind.
  definition.Refuse("AddVocab", 2);
  EXPECT_EQ(definition.AddVocab("T", "a.vcb", false), 0u);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { definition.AddVocab("T", "b.vcb", false); }), "Error: refused AddVocab");
  EXPECT_EQ(definition.AddVocab("T", "c.vcb", true), 1u);
  // Without a number the refusal holds for repeated calls, hence two attempts, until ClearRefusals
  // lifts it.
  definition.Refuse("SetSurface");
  for (int i = 0; i < 2; ++i) EXPECT_THROW(definition.SetSurface(true), ExceptionInvalidInput);
  definition.ClearRefusals();
  definition.SetSurface(true);
  // A refused call changed nothing and is not in the log.
  EXPECT_EQ(definition.EntryTexts("Vocab", "T"), (Strings{"a.vcb false", "c.vcb true"}));
  EXPECT_EQ(RecordingLog(), (Strings{"AddVocab(T, a.vcb, false)", "AddVocab(T, c.vcb, true)", "SetSurface(true)"}));

  // The limits are a minimum of 1 and a maximum of 3, and the second argument below is the current
  // count. More is allowed at 2 but not at 3, less at 2 but not at 1.
  definition.Limit(NODE_LIB_VOCAB, 1, 3);
  EXPECT_TRUE(definition.AllowMore(NODE_LIB_VOCAB, 2));
  EXPECT_FALSE(definition.AllowMore(NODE_LIB_VOCAB, 3));
  EXPECT_FALSE(definition.AllowLess(NODE_LIB_VOCAB, 1));
  EXPECT_TRUE(definition.AllowLess(NODE_LIB_VOCAB, 2));
  EXPECT_TRUE(definition.AllowMore(NODE_LIB_CHOP, 1000));  // no limit: anything above none
  EXPECT_FALSE(definition.AllowLess(NODE_LIB_CHOP, 0));

  // A slot no row answers keeps the base's answer, unless the test answers it.
  std::vector<AbbrevDesc> categories;
  EXPECT_THROW(definition.GetCategoriesFromGrammars(categories), ExceptionConstraintViolated);
  // The handler stands in for the slot: it fills the caller's output through args[0] and marks the
  // call answered, which keeps the base's exception from being thrown.
  definition.AnswerWith("GetCategoriesFromGrammars", [](tvpptest::RecordingBase&, tvpptest::SlotCall& call) {
    call.args[0].out(std::vector<AbbrevDesc>{{"NAME", "Name"}});
    call.answered = true;
  });
  definition.GetCategoriesFromGrammars(categories);
  // ASSERT ends the test here if the list is empty, so the next line cannot index past its end.
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].abbreviation, "NAME");
}

TEST_F(RecordingKindTest, ANamedSlotCanRebuildTheDiagram) {
  Match definition;
  unsigned built = 0;
  definition.populate = [&](tvpptest::RecordingBase& d) {
    ++built;
    // The title carries the build number, so a box from a later build can be told from the one it
    // replaced.
    d.Boxes().push_back(TestBox::PoolNew("Head " + std::to_string(built)));
  };
  // The first build makes Head 1 before the rebuild is armed, and the log is then cleared so that
  // it holds just what UseToken causes.
  definition.PopulateNodes();
  definition.RebuildOn("UseToken");
  RecordingLog().clear();
  EXPECT_EQ(definition.UseToken("Given Name", true), 0u);
  EXPECT_EQ(definition.tokens, Strings{"Given Name"});
  // The order matters: the slot is logged first, then the old box is destroyed, and then the
  // diagram is populated again.
  EXPECT_EQ(RecordingLog(), (Strings{"UseToken(Given Name, true)", "destroy box Head 1", "PopulateNodes()"}));
  ASSERT_EQ(definition.Nodes().size(), 1u);
  EXPECT_EQ(definition.Nodes()[0]->Title(), "Head 2");
  EXPECT_TRUE(definition.UsesToken("Given Name"));
  // Turning the token off answers with the largest unsigned value instead of an index, and it
  // rebuilds just as turning it on did, which gives Head 3.
  EXPECT_EQ(definition.UseToken("Given Name", false), ~0u);
  EXPECT_EQ(definition.Nodes()[0]->Title(), "Head 3");
}

}  // namespace
