// The stages a definition switches off as a whole (extraction,
// word analysis) against the recording kind as owner: their children and
// spacings, the used flag read first and written owner first, validity
// while switched off, the libraries and categories named, and Run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupExtraction.h"
#include "objectmodel/support/ImplementException.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingOwner;
using tvpptest::NewRecordingOwner;
using tvpptest::ChildTypesOf;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using BoxPtr = std::unique_ptr<GroupImp, tvpptest::Ender>;

// Builds one stage group at a time on an owner that logs the calls it gets, so a test can compare
// what the boxes show with what was read from or written to the owner. The groups are locals of
// the test bodies and therefore end before the session and the other fixture members do.
class StageGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    kb_.AddVocabulary("small.vcb");
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    RecordingLog().clear();
  }

 public:
  // An extraction owner gets the extraction stage and any other kind the word analysis stage, so a
  // new kind passed in here lands in the second branch unnoticed. The caller owns the result; the
  // tests wrap it in a BoxPtr at once.
  GroupImp* Stage(DefinitionImp* owner) {
    auto* session = static_cast<zx_session_info_*>(session_);
    const std::vector<Node*> none;
    if (owner->Type() == DEFINITION_EXTRACTION) return GroupExtractionImp::PoolNew(session, 10u, 20u, none, owner);
    return GroupWordAnalysisImp::PoolNew(session, 10u, 20u, none, owner);
  }

 protected:
  // Members are destroyed in reverse order: the session ends before the knowledge base it points
  // at, and the balance, constructed first and destroyed last, spans the life of the rest.
  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
};

TEST_F(StageGroups, ChildrenSpacingsAndTheFlagReadFirst) {
  struct Case {
    DefinitionType kind;
    std::vector<int> types;
    std::vector<DefinitionType> bottom, top;  // per gap: the columns of the two spacings
    std::string firstRead;
  };
  const DefinitionType own = DEFINITION_ALL;  // stands for the owner's kind below
  const std::vector<Case> cases = {
      {DEFINITION_EXTRACTION, {GROUP_CATEGORIZATION, GROUP_PATTERN_EXTRACTION}, {own}, {DEFINITION_ALL},
       "GetExtractionGroupUsed()"},
      {DEFINITION_GUESS_LOCALE, {GROUP_LIB_CHOP, GROUP_CATEGORIZATION, GROUP_PATTERN_GUESS_LOCALE}, {own, own},
       {own, own}, "GetWordAnalysisGroupUsed()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const unsigned k = static_cast<unsigned>(c.kind);
    for (int t : c.types)
      for (DefinitionType column : {c.kind, DEFINITION_ALL}) {
        // The shared column is seeded 100 higher than the kind's own, and top and bottom grow
        // differently with k. For k = 2 the own column holds 5 and 9, the shared one 105 and 109,
        // so a spacing taken from another column or side shifts the coordinate.
        const unsigned shared = column == DEFINITION_ALL ? 100 : 0;
        Node::DefaultTopSpacing(static_cast<NodeType>(t), 3 + k + shared, column);
        Node::DefaultBottomSpacing(static_cast<NodeType>(t), 5 + 2 * k + shared, column);
      }
    RecordingOwner owner = NewRecordingOwner(c.kind);
    // Taking the log empties it, so entry 0 further down is the first thing the stage asks while
    // it is being built.
    TakeRecordingLog();
    BoxPtr group(Stage(owner.get()));
    EXPECT_EQ(ChildTypesOf(*group), c.types);
    EXPECT_EQ(TakeRecordingLog().at(0), c.firstRead);
    const std::vector<Node*>& children = group->Children();
    // A gap needs a box on both sides, so the loop starts at the second child and gap i - 1 lies
    // above child i.
    for (size_t i = 1; i < children.size(); ++i) {
      const DefinitionType bottom = c.bottom[i - 1] == own ? c.kind : DEFINITION_ALL;
      const DefinitionType top = c.top[i - 1] == own ? c.kind : DEFINITION_ALL;
      EXPECT_EQ(children[i]->PreviousNodes(), std::vector<Node*>{children[i - 1]});
      EXPECT_EQ(children[i]->YCoord(), children[i - 1]->YCoord() + children[i - 1]->Height() +
                                           Node::DefaultBottomSpacing(children[i - 1]->Type(), bottom) +
                                           Node::DefaultTopSpacing(children[i]->Type(), top))
          << i;
    }
  }
}

// Without patterns: one unbound pattern box; the categorization is a full
// one; a word analysis without a chop table has an empty chop group.
TEST_F(StageGroups, EmptyOwnersShowOnePatternToFillIn) {
  RecordingOwner extraction = NewRecordingOwner(DEFINITION_EXTRACTION);
  BoxPtr group(Stage(extraction.get()));
  auto& stage = dynamic_cast<GroupExtractionImp&>(*group);
  ASSERT_EQ(stage.Patterns()->Children().size(), 1u);
  // NO_INDEX shows that the box stands for no pattern of the owner, which holds none yet.
  EXPECT_EQ(dynamic_cast<NodeImp&>(*stage.Patterns()->Children()[0]).Index(), NO_INDEX);
  EXPECT_EQ(stage.Categorization()->Children().size(), 5u);

  RecordingOwner guess = NewRecordingOwner(DEFINITION_GUESS_LOCALE);
  BoxPtr word(Stage(guess.get()));
  auto& analysis = dynamic_cast<GroupWordAnalysisImp&>(*word);
  EXPECT_TRUE(analysis.Chop()->Children().empty());
  EXPECT_EQ(analysis.Patterns()->Children().size(), 1u);
  EXPECT_EQ(analysis.Categorization()->Children().size(), 5u);

  // Patterns the owner holds are bound in order.
  extraction->AddPattern("g.grm", "ROOT", {}, false, 1u, false, 1u);
  extraction->AddPattern("h.grm", "ROOT", {}, false, 1u, false, 1u);
  // A fresh stage is built because the first one was laid out before the patterns were added. Two
  // patterns give exactly two boxes, with no extra unbound one behind them.
  BoxPtr two(Stage(extraction.get()));
  EXPECT_EQ(dynamic_cast<GroupExtractionImp&>(*two).Patterns()->Children().size(), 2u);
}

TEST_F(StageGroups, SwitchedOffIsValidWhateverTheBoxesHold) {
  for (DefinitionType kind : {DEFINITION_EXTRACTION, DEFINITION_GUESS_LOCALE}) {
    SCOPED_TRACE(kind);
    RecordingOwner owner = NewRecordingOwner(kind);
    BoxPtr group(Stage(owner.get()));
    GroupExtractionImp* extraction = dynamic_cast<GroupExtractionImp*>(group.get());
    GroupWordAnalysisImp* analysis = dynamic_cast<GroupWordAnalysisImp*>(group.get());
    // Just one of the two casts succeeds, so the pointer to the extraction stage decides which
    // class is read or written by both lambdas.
    auto used = [&]() { return extraction ? extraction->Used() : analysis->Used(); };
    auto setUsed = [&](bool on) { extraction ? extraction->Used(on) : analysis->Used(on); };
    const std::string setter = extraction ? "SetExtractionGroupUsed" : "SetWordAnalysisGroupUsed";
    EXPECT_FALSE(used());
    // A leftover text makes sure that a valid group clears the reason instead of leaving the
    // string as it was.
    std::string why = "stale";
    EXPECT_TRUE(group->Valid(why));  // the unbound pattern and vocabulary boxes count for nothing
    EXPECT_EQ(why, "");
    TakeRecordingLog();
    setUsed(true);
    // The whole log is compared: switching on is a single write to the owner.
    EXPECT_EQ(TakeRecordingLog(), Strings{setter + "(true)"});
    EXPECT_TRUE(used());
    EXPECT_FALSE(group->Valid(why));
    EXPECT_EQ(why, MSG_AT_LEAST_ONE_NODE_INVALID);
    // A stage built for an owner that uses it reads the flag.
    BoxPtr again(Stage(owner.get()));
    EXPECT_FALSE(again->Valid(why));
    // The owner refuses: the flag stays.
    owner->Refuse(setter);
    // The owner is asked before the group changes its own flag. The other way round, the exception
    // would leave the group switched off while the owner still counts it as used.
    EXPECT_THROW(setUsed(false), ExceptionInvalidInput);
    EXPECT_TRUE(used());
  }
}

TEST_F(StageGroups, LibrariesCategoriesAndRun) {
  RecordingOwner owner = NewRecordingOwner(DEFINITION_EXTRACTION);
  // One name as a vocabulary and a grammar: the categorization comes first.
  owner->AddVocab("", "x.lib", false);
  owner->AddPattern("x.lib", "ROOT", {}, false, 1u, false, 1u);
  owner->AddPattern("g.grm", "ROOT", {}, false, 1u, false, 1u);
  BoxPtr group(Stage(owner.get()));
  auto& stage = dynamic_cast<GroupExtractionImp&>(*group);
  LibraryFiles files;
  // Three entries give two files: x.lib is entered as a vocabulary by the categorization, and the
  // pattern of the same name that follows neither adds an entry nor changes the type.
  stage.AllLibraries(files);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files["x.lib"], LIBRARY_VOCABULARY);
  EXPECT_EQ(files["g.grm"], LIBRARY_GRAMMAR);
  // The cast gives the null the pointer type that Run returns; the stage has to hand this answer
  // back unchanged.
  owner->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& c) { c.Return(static_cast<Output*>(nullptr)); });
  TakeRecordingLog();
  EXPECT_EQ(stage.Run(std::string("abc")), nullptr);
  EXPECT_EQ(TakeRecordingLog(), Strings{"Run(abc, 46, 0, )"});

  RecordingOwner guess = NewRecordingOwner(DEFINITION_GUESS_LOCALE);
  guess->SetChop("", "x.lib");
  guess->AddVocab("", "x.lib", false);
  BoxPtr word(Stage(guess.get()));
  auto& analysis = dynamic_cast<GroupWordAnalysisImp&>(*word);
  // Without clearing, the x.lib entry left by the extraction stage would still be there as a
  // vocabulary and would hide which child named it first.
  files.clear();
  analysis.AllLibraries(files);
  // The chop group comes before the categorization, so the chop table's type wins over the
  // vocabulary's.
  EXPECT_EQ(files["x.lib"], LIBRARY_CHOP_TABLE);
  guess->AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& c) { c.Return(static_cast<Output*>(nullptr)); });
  TakeRecordingLog();
  EXPECT_EQ(analysis.Run(std::string("abc")), nullptr);
  EXPECT_EQ(TakeRecordingLog(), Strings{"Run(abc, 73, 0, )"});

  // Nothing named: the categories asked for come back empty, in place of
  // what the list held.
  RecordingOwner empty = NewRecordingOwner(DEFINITION_EXTRACTION);
  BoxPtr bare(Stage(empty.get()));
  auto& nothing = dynamic_cast<GroupExtractionImp&>(*bare);
  std::vector<AbbrevDesc> categories{{"stale", ""}};
  nothing.GetCategoriesFromVocabs(categories);
  EXPECT_TRUE(categories.empty());
  // The list is filled again because the call before emptied it; otherwise the next check would
  // pass even if the grammar call did nothing.
  categories = {{"stale", ""}};
  nothing.GetCategoriesFromGrammars(categories);
  EXPECT_TRUE(categories.empty());
}

}  // namespace
