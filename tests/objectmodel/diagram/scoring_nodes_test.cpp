// The scoring, gender token-order and normalization upper-casing boxes
// against the recording kind: what they read when built, what they write,
// what a refusal leaves, copies and duplicates, and Run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "objectmodel/support/PoolFactory.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// A run's result the owner hands back, to see it passed on untouched.
struct Marker : Output {};
// One object for all tests, compared by address. It has static storage, so nothing that receives
// it from Run may delete it.
Marker marker;

class ScoringNodes : public ::testing::Test {
 protected:
  // The log is shared by all recording owners and outlives a test, so entries left by an earlier
  // one would spoil the first comparison.
  void SetUp() override { RecordingLog().clear(); }
  // Makes a recording owner, keeps it alive in owners_ until the test ends, and scripts its Run to
  // answer with the marker. A box that returns &marker has therefore passed the call on to its
  // owner.
  RecordingBase& Owner(DefinitionType type) {
    owners_.emplace_back(tvpptest::RecordingRows::NewOutsideLocale(type));
    auto& owner = static_cast<RecordingBase&>(*owners_.back());
    owner.AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(&marker)); });
    return owner;
  }
  // A top-level box of the form (session, x, y, previous, owner), held by its owner.
  template <class Box>
  static Box* AtTop(RecordingBase& owner) {
    Box* box = RequirePoolObject(Box::PoolNew(owner.Session(), 10u, 20u, std::vector<Node*>{}, &owner), "test");
    owner.Boxes().push_back(box);
    return box;
  }
  // Separate from AtTop because this constructor also takes a token and a parent group. The null
  // group makes it a top-level box.
  static NodeNormalizationUppercaseImp* Uppercase(RecordingBase& owner, const std::string& token) {
    auto* box = RequirePoolObject(NodeNormalizationUppercaseImp::PoolNew(owner.Session(), token, 10u, 20u,
                                                                         std::vector<Node*>{}, &owner,
                                                                         static_cast<GroupImp*>(nullptr)),
                                  "test");
    owner.Boxes().push_back(box);
    return box;
  }

  // Members are destroyed in reverse order, so the owners and the boxes they hold go first, while
  // the appearance and the pool balance still exist.
  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
  std::vector<tvpptest::OwnerPtr> owners_;
};

TEST_F(ScoringNodes, ScoringBoxesRunTheirStep) {
  RecordingBase& identification = Owner(DEFINITION_IDENTIFICATION);
  RecordingBase& guess = Owner(DEFINITION_GUESS_LOCALE);
  auto* entity = AtTop<NodeEntityScoringImp>(identification);
  auto* scoring = AtTop<NodeGuessScoringImp>(guess);
  // Building either box asks its owner nothing.
  EXPECT_TRUE(TakeRecordingLog().empty());
  // Filled beforehand so that the check below proves Valid() clears the text and does not merely
  // leave it alone.
  std::string why = "stale";
  EXPECT_TRUE(entity->Valid(why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(entity->Title(), "T15");
  EXPECT_EQ(scoring->Title(), "T17");

  EXPECT_EQ(entity->Run(std::string("abc")), &marker);
  EXPECT_EQ(entity->Run(ParsedInput{{"Given", "abc"}}), &marker);
  EXPECT_EQ(scoring->Run(std::string("abc")), &marker);
  EXPECT_EQ(scoring->Run(ParsedInput{{"Given", "abc"}}), &marker);
  // An entry lists the input, the type number of the box, 0 and the token, which is empty for
  // these boxes. The type numbers 15 and 17 are the ones seen in the titles.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"Run(abc, 15, 0, )", "Run([Given=abc], 15, 0, )", "Run(abc, 17, 0, )",
                                "Run([Given=abc], 17, 0, )"}));
}

TEST_F(ScoringNodes, EntityScoringIsOneOfAKindTheOthersDuplicateDetached) {
  RecordingBase& gender = Owner(DEFINITION_GENDER);
  gender.Entries("TokenOrder") = {{Strings{"Given", "Family"}}};
  // Listing the token as used makes the upper-casing box below read its stored setting when it is
  // built.
  gender.tokens = {"Given"};
  auto* entity = AtTop<NodeEntityScoringImp>(gender);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { entity->Duplicate(0, 0, {}); }),
            "Error: Cannot have more than 1 of these per definition");

  std::vector<NodeImp*> boxes = {AtTop<NodeGuessScoringImp>(gender), AtTop<NodeGenderTokenOrderImp>(gender),
                                 Uppercase(gender, "Given")};
  // Drops the reads made while the boxes were built, so that what is logged from here on comes
  // from the copies.
  TakeRecordingLog();
  for (NodeImp* box : boxes) {
    SCOPED_TRACE(box->Title());
    NodeImp* copy = box->Duplicate(70, 80, {});
    EXPECT_EQ(copy->Type(), box->Type());
    EXPECT_EQ(copy->XCoord(), 70u);
    EXPECT_EQ(copy->Parent(), nullptr);
    // Detached does not mean without an owner: the copy still names the same owner but has no
    // parent and does not write to it.
    EXPECT_EQ(copy->Owner(), &gender);
    EXPECT_FALSE(copy->Attached());
    // A detached copy keeps what it is given and writes nothing.
    if (auto* order = dynamic_cast<NodeGenderTokenOrder*>(copy)) {
      order->TokenOrder({"Family"});
      order->TokenStopFlag("Given", true);
      EXPECT_EQ(order->TokenOrder(), Strings{"Family"});
    }
    if (auto* upper = dynamic_cast<NodeNormalizationUppercase*>(copy)) {
      upper->AutomaticUppercasing(false);
      EXPECT_FALSE(upper->AutomaticUppercasing());
    }
    EXPECT_TRUE(TakeRecordingLog().empty());
    // The copy was never put into the owner's Boxes(), so the test has to end it itself.
    copy->Destroy();
  }
  // The owner still holds the order it started with, although a copy was set to "Family".
  EXPECT_EQ(gender.EntryTexts("TokenOrder"), Strings{"[Given|Family]"});
}

TEST_F(ScoringNodes, TokenOrderIsWrittenLastAndKeptOnlyWhenTaken) {
  RecordingBase& gender = Owner(DEFINITION_GENDER);
  // Set before the box is built, because the box reads its order then and answers later questions
  // from its own copy.
  gender.Entries("TokenOrder") = {{Strings{"Given", "Family"}}};
  auto* box = AtTop<NodeGenderTokenOrderImp>(gender);
  EXPECT_EQ(TakeRecordingLog(), Strings{"GetTokenOrder(_)"});
  EXPECT_EQ(box->TokenOrder(), (Strings{"Given", "Family"}));
  // Null although the owner would answer with the marker, and the log stays empty: this box takes
  // no part in a run and does not ask its owner.
  EXPECT_EQ(box->Run(std::string("abc")), nullptr);
  EXPECT_EQ(box->Run(ParsedInput{{"Given", "abc"}}), nullptr);
  EXPECT_TRUE(TakeRecordingLog().empty());

  box->TokenOrder(box->TokenOrder());  // its own list as the argument
  box->TokenOrder({"Family", "Given"});
  EXPECT_EQ(TakeRecordingLog(), (Strings{"SetTokenOrder([Given|Family])", "SetTokenOrder([Family|Given])"}));
  EXPECT_EQ(box->TokenOrder(), (Strings{"Family", "Given"}));

  // The owner is asked before the box keeps the new order, so a refusal leaves box and owner
  // agreeing on the old one.
  gender.Refuse("SetTokenOrder");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->TokenOrder({"Given"}); }), "Error: refused SetTokenOrder");
  EXPECT_EQ(box->TokenOrder(), (Strings{"Family", "Given"}));
  gender.ClearRefusals();

  // An empty order is a valid value and is stored as such.
  box->TokenOrder({});
  EXPECT_TRUE(box->TokenOrder().empty());
  EXPECT_EQ(gender.EntryTexts("TokenOrder"), Strings{"[]"});

  // The owner rebuilds its diagram on the write: the box is ended before
  // the call returns, and the new box shows the new order.
  gender.populate = [](RecordingBase& d) { AtTop<NodeGenderTokenOrderImp>(d); };
  gender.RebuildOn("SetTokenOrder");
  TakeRecordingLog();
  // From this call on box points to an ended object and must not be used. The result is read from
  // the box the owner now holds.
  box->TokenOrder({"Given", "Family"});
  EXPECT_EQ(TakeRecordingLog(), (Strings{"SetTokenOrder([Given|Family])", "PopulateNodes()", "GetTokenOrder(_)"}));
  ASSERT_EQ(gender.Boxes().size(), 1u);
  EXPECT_EQ(dynamic_cast<NodeGenderTokenOrder*>(gender.Boxes()[0])->TokenOrder(), (Strings{"Given", "Family"}));
}

TEST_F(ScoringNodes, StopFlagIsTheOwnersEachTime) {
  RecordingBase& gender = Owner(DEFINITION_GENDER);
  // Built before the flag is stored, so a value read once at building could not give the answers
  // below.
  auto* box = AtTop<NodeGenderTokenOrderImp>(gender);
  gender.Entries("TokenStopFlag", "Given") = {{true}};
  TakeRecordingLog();
  EXPECT_TRUE(box->TokenStopFlag("Given"));
  // Changed directly at the owner, without going through the box, and still seen by the next
  // question. Three questions make three reads in the log.
  gender.Entries("TokenStopFlag", "Given") = {{false}};
  EXPECT_FALSE(box->TokenStopFlag("Given"));
  box->TokenStopFlag("Given", true);
  EXPECT_TRUE(box->TokenStopFlag("Given"));
  EXPECT_EQ(TakeRecordingLog(), (Strings{"GetTokenStopFlag(Given)", "GetTokenStopFlag(Given)", "SetTokenStopFlag(Given, true)",
                                "GetTokenStopFlag(Given)"}));
}

TEST_F(ScoringNodes, UppercasingReadsOnlyForAUsedOrEmptyToken) {
  // In the first row false is stored but true is shown: the token is not used, so the setting is
  // never read and the box starts as true. With the token used, the stored false shows. An empty
  // token skips the question of use and is read directly.
  struct Case {
    const char* token;
    bool used;
    bool stored;
    bool shown;
    Strings calls;
  };
  const std::vector<Case> cases = {
      {"Given", false, false, true, {"UsesToken(Given)"}},
      {"Given", true, false, false, {"UsesToken(Given)", "GetAutomaticUppercasing(Given)"}},
      {"", false, false, false, {"GetAutomaticUppercasing()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.token) + (c.used ? " used" : ""));
    // A new owner for each row, so tokens and entries of one case cannot leak into the next.
    RecordingBase& match = Owner(DEFINITION_MATCH);
    if (c.used) match.tokens = {c.token};
    match.Entries("AutomaticUppercasing", c.token) = {{c.stored}};
    TakeRecordingLog();
    NodeNormalizationUppercaseImp* box = Uppercase(match, c.token);
    EXPECT_EQ(box->AutomaticUppercasing(), c.shown);
    EXPECT_EQ(TakeRecordingLog(), c.calls);
  }
}

TEST_F(ScoringNodes, UppercasingIsWrittenFirstAndRunsWithItsToken) {
  RecordingBase& match = Owner(DEFINITION_MATCH);
  match.tokens = {"Given"};
  NodeNormalizationUppercaseImp* box = Uppercase(match, "Given");
  TakeRecordingLog();
  box->AutomaticUppercasing(false);
  EXPECT_FALSE(box->AutomaticUppercasing());
  // The refused write must leave the box at false. It also leaves no entry in the log compared
  // below, which holds just the first write and the two runs.
  match.Refuse("SetAutomaticUppercasing");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->AutomaticUppercasing(true); }),
            "Error: refused SetAutomaticUppercasing");
  EXPECT_FALSE(box->AutomaticUppercasing());
  match.ClearRefusals();
  EXPECT_EQ(box->Run(std::string("abc")), &marker);
  EXPECT_EQ(box->Run(ParsedInput{{"Given", "abc"}}), &marker);
  EXPECT_EQ(TakeRecordingLog(), (Strings{"SetAutomaticUppercasing(Given, false)", "Run(abc, 44, 0, Given)",
                                "Run([Given=abc], 44, 0, Given)"}));
  EXPECT_EQ(match.EntryTexts("AutomaticUppercasing", "Given"), Strings{"false"});
}

TEST_F(ScoringNodes, ClonesCarryTheirSettingsToTheNewOwnerWritingNothing) {
  RecordingBase& gender = Owner(DEFINITION_GENDER);
  gender.Entries("TokenOrder") = {{Strings{"Given", "Family"}}};
  gender.tokens = {"Given"};
  // False differs from what a box shows when nothing is read, which is true, so a clone that
  // failed to carry the setting would be noticed.
  gender.Entries("AutomaticUppercasing", "Given") = {{false}};
  auto* order = AtTop<NodeGenderTokenOrderImp>(gender);
  NodeNormalizationUppercaseImp* upper = Uppercase(gender, "Given");
  RecordingBase& other = Owner(DEFINITION_GENDER);
  TakeRecordingLog();
  // The third box is built here, after the log was emptied. That is harmless to the check below,
  // as an entity scoring box asks nothing when built.
  for (NodeImp* box : std::vector<NodeImp*>{order, upper, AtTop<NodeEntityScoringImp>(gender)}) {
    NodeImp* clone = box->Clone({}, &other, nullptr);
    // Clones are stored in loop order, which is what the indexes 0 and 1 at the end rely on.
    other.Boxes().push_back(clone);
    EXPECT_EQ(clone->Owner(), &other);
    EXPECT_EQ(clone->XCoord(), 10u);
    EXPECT_EQ(clone->TokenName(), box->TokenName());
  }
  EXPECT_TRUE(TakeRecordingLog().empty());
  // The second owner was given no entries of its own, so these values can only have come with the
  // clones.
  EXPECT_EQ(dynamic_cast<NodeGenderTokenOrder*>(other.Boxes()[0])->TokenOrder(), (Strings{"Given", "Family"}));
  EXPECT_FALSE(dynamic_cast<NodeNormalizationUppercase*>(other.Boxes()[1])->AutomaticUppercasing());
}

}  // namespace
