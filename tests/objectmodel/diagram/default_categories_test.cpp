// The default-categories and number-check boxes against the recording kind,
// whose default-category store holds A, B and C: the list read when built,
// inserts, moves and removals written so that the owner's list is the box's
// in the same order, a failing owner in the middle of a rewrite, validity,
// copies, and the entries going back to the pool with their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/ImplementNodeDefaultCategories.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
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

// Taking long long lets likelihoods, indices and numbers of other integer types pass through one
// helper.
std::string N(long long n) { return std::to_string(n); }

// The box's entries as "category likelihood #index".
Strings Shown(const NodeDefaultCategories& box) {
  Strings shown;
  for (const CategoryLikelihood* entry : box.DefaultCategories())
    shown.push_back(entry->Category() + " " + N(entry->Likelihood()) + " #" +
                    N(static_cast<const CategoryLikelihoodImp*>(entry)->Index()));
  return shown;
}

// The owner's entries as "category likelihood".
Strings Held(RecordingBase& owner) { return owner.EntryTexts("DefaultCategory"); }

// What Shown gives for a list that agrees with the owner's: each entry's
// index is its position.
Strings Agreeing(RecordingBase& owner) {
  // Adds each row's position to its text, so an owner's row "C n" at position 0 is expected in the
  // box as "C n #0". Comparing Shown with this checks content, order and indices in one step.
  Strings held = Held(owner);
  for (size_t i = 0; i < held.size(); ++i) held[i] += " #" + N(static_cast<long long>(i));
  return held;
}

// The log line expected when one entry writes itself to the owner. Set("D", x, 1) gives
// "SetDefaultCategory(1, {D n})", where n is the number of likelihood x.
std::string Set(const std::string& category, Likelihood likelihood, unsigned index) {
  return "SetDefaultCategory(" + N(index) + ", {" + category + " " + N(likelihood) + "})";
}

const std::string A3 = "A " + N(LIKELIHOOD_HIGH), B1 = "B " + N(LIKELIHOOD_LOW), C2 = "C " + N(LIKELIHOOD_MEDIUM);
// The text of a row that was added but not yet set: an empty category, the separating blank, then
// the likelihood.
const std::string EMPTY = " " + N(LIKELIHOOD_NONE);

// A Run answer that yields no output. The cast gives the null the slot's result type, which a bare
// nullptr would not carry.
void NoResult(RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(nullptr)); }

class DefaultCategories : public ::testing::Test {
 protected:
  // Some tests call this again for each case. Replacing the owner ends the former one with its
  // boxes, so a case starts from A, B and C with no refusals left over, and pointers to the former
  // box must not be used afterwards.
  void SetUp() override {
    owner_.reset(tvpptest::RecordingRows::NewOutsideLocale(DEFINITION_PARSE));
    owner().Entries("DefaultCategory") = {{std::string("A"), LIKELIHOOD_HIGH},
                                          {std::string("B"), LIKELIHOOD_LOW},
                                          {std::string("C"), LIKELIHOOD_MEDIUM}};
    // This stores the recipe and builds nothing yet. The box appears when the diagram is populated
    // or rebuilt, or when a test calls Build itself.
    owner().populate = [](RecordingBase& d) { Build(d, 3); };
    owner().AnswerWith("Run", NoResult);
    RecordingLog().clear();
  }

  RecordingBase& owner() { return static_cast<RecordingBase&>(*owner_); }
  // The box at the top of its owner's diagram, held and ended by it.
  static NodeDefaultCategoriesImp* Build(RecordingBase& d, unsigned count) {
    auto* box = RequirePoolObject(
        NodeDefaultCategoriesImp::PoolNew(d.Session(), count, 10u, 20u, std::vector<Node*>{}, &d,
                                          static_cast<GroupImp*>(nullptr)),
        "test");
    // From here the owner ends the box, so a test must not destroy it.
    d.Boxes().push_back(box);
    return box;
  }
  // Building logs one read per entry. Clearing the log afterwards lets a test compare just the
  // calls its own action makes.
  NodeDefaultCategoriesImp* Built() {
    NodeDefaultCategoriesImp* box = Build(owner(), 3);
    RecordingLog().clear();
    return box;
  }

  // Members are destroyed in reverse order of declaration: the owner first, with its boxes, and
  // the balance last. Declaring the owner before the balance would count blocks still in use.
  tvpptest::PoolBalance balance_;  // checked after the owner ended its boxes
  tvpptest::SeededAppearance appearance_;
  tvpptest::OwnerPtr owner_;
};

TEST_F(DefaultCategories, BuiltFromTheOwnersListAndRunAsTheCategorizationsEnd) {
  NodeDefaultCategoriesImp* box = Build(owner(), 3);
  // The box reads as many entries as the count it was given, in index order, and writes nothing
  // while being built.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"GetDefaultCategory(0)", "GetDefaultCategory(1)", "GetDefaultCategory(2)"}));
  EXPECT_EQ(Shown(*box), (Strings{A3 + " #0", B1 + " #1", C2 + " #2"}));
  EXPECT_EQ(tvpptest::DiagramDump(owner().Boxes()), "1 Default Categories #0 '' @10,20 100x20 prev[] valid\n");
  EXPECT_EQ(box->Title(), "T0");

  // The box keeps no list of available categories. It asks its owner, so the answer has to be
  // supplied there.
  owner().AnswerWith("GetCategoriesFromVocabs", [](RecordingBase&, tvpptest::SlotCall& call) {
    call.args.at(0).out(std::vector<AbbrevDesc>{{"GIVEN", "given names"}});
    call.answered = true;
  });
  std::vector<AbbrevDesc> available;
  box->AvailableCategories(available);
  EXPECT_EQ(TakeRecordingLog(), Strings{"GetCategoriesFromVocabs(_)"});
  ASSERT_EQ(available.size(), 1u);
  EXPECT_EQ(available[0].abbreviation, "GIVEN");

  // Both forms of Run are passed on to the owner, and the null that the owner's handler returns
  // comes back unchanged.
  EXPECT_EQ(box->Run(std::string("abc")), nullptr);
  EXPECT_EQ(box->Run(ParsedInput{{"Given", "abc"}}), nullptr);
  EXPECT_EQ(TakeRecordingLog(), (Strings{"Run(abc, 0, 0, )", "Run([Given=abc], 0, 0, )"}));
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(0, 0, {}); }),
            "Error: Cannot have more than 1 of these per definition");
}

TEST_F(DefaultCategories, InsertBeforeTheEndRewritesTheOwnerInListOrder) {
  NodeDefaultCategoriesImp* box = Built();
  // Position 1 lies before the end, so the owner's list is emptied and rebuilt in the new order A,
  // new, B, C. Each row is added and then set at its own index, except the new one at index 1.
  CategoryLikelihood* added = box->AddDefaultCategory(1);
  // The new entry is only added: the kinds refuse to be handed an empty one.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"RemoveAllDefaultCategories()", "AddDefaultCategory()", Set("A", LIKELIHOOD_HIGH, 0),
                                "AddDefaultCategory()", "AddDefaultCategory()", Set("B", LIKELIHOOD_LOW, 2),
                                "AddDefaultCategory()", Set("C", LIKELIHOOD_MEDIUM, 3)}));
  EXPECT_EQ(box->DefaultCategories().at(1), added);
  EXPECT_EQ(Held(owner()), (Strings{A3, EMPTY, B1, C2}));
  EXPECT_EQ(Shown(*box), Agreeing(owner()));

  // The new entry writes its own place; removing the next one removes B.
  added->Set("D", LIKELIHOOD_VERY_HIGH);
  EXPECT_EQ(TakeRecordingLog(), Strings{Set("D", LIKELIHOOD_VERY_HIGH, 1)});
  // B now stands at index 2. Had it kept its old index 1, the owner would have dropped D instead.
  box->RemoveDefaultCategory(box->DefaultCategories().at(2));
  EXPECT_EQ(Held(owner()), (Strings{A3, "D " + N(LIKELIHOOD_VERY_HIGH), C2}));
  EXPECT_EQ(Shown(*box), Agreeing(owner()));
}

TEST_F(DefaultCategories, InsertAtOrPastTheEndAppends) {
  NodeDefaultCategoriesImp* box = Built();
  // The list has three entries in the first round, so 3 is exactly the end. It has four in the
  // second, and 99 lies well past it. Either way the existing rows keep their places and a single
  // add is enough.
  for (unsigned position : {3u, 99u}) {
    SCOPED_TRACE(position);
    CategoryLikelihood* added = box->AddDefaultCategory(position);
    EXPECT_EQ(TakeRecordingLog(), Strings{"AddDefaultCategory()"});
    EXPECT_EQ(box->DefaultCategories().back(), added);
    EXPECT_EQ(added->Category(), "");
    EXPECT_EQ(added->Likelihood(), LIKELIHOOD_NONE);
    EXPECT_EQ(Shown(*box), Agreeing(owner()));
  }
}

TEST_F(DefaultCategories, MoveRewritesEveryEntryAndRefusesAForeignOne) {
  NodeDefaultCategoriesImp* box = Built();
  // C goes from last to first, which shifts A and B too, so all three rows are written again at
  // their new indices.
  box->MoveDefaultCategory(box->DefaultCategories().at(2), 0);
  EXPECT_EQ(TakeRecordingLog(), (Strings{"RemoveAllDefaultCategories()", "AddDefaultCategory()",
                                Set("C", LIKELIHOOD_MEDIUM, 0), "AddDefaultCategory()", Set("A", LIKELIHOOD_HIGH, 1),
                                "AddDefaultCategory()", Set("B", LIKELIHOOD_LOW, 2)}));
  EXPECT_EQ(Held(owner()), (Strings{C2, A3, B1}));
  EXPECT_EQ(Shown(*box), Agreeing(owner()));

  // A position past the end means last: C leaves the front and the order is A, B, C again.
  box->MoveDefaultCategory(box->DefaultCategories().at(0), 7);
  EXPECT_EQ(Held(owner()), (Strings{A3, B1, C2}));
  EXPECT_EQ(Shown(*box), Agreeing(owner()));

  // This entry has the same category, likelihood, index and owner as the box's first one but is a
  // different object. It is refused, so entries are matched by identity and not by value.
  CategoryLikelihoodImp foreign("A", LIKELIHOOD_HIGH, 0, &owner());
  TakeRecordingLog();
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->MoveDefaultCategory(&foreign, 0); }),
            "Error: No such category");
  // The refusal comes before the owner is called. A check made after RemoveAllDefaultCategories
  // would already have emptied the owner's list.
  EXPECT_TRUE(TakeRecordingLog().empty());
  EXPECT_EQ(Shown(*box), Agreeing(owner()));
}

TEST_F(DefaultCategories, RemoveCallsTheOwnerAndRenumbers) {
  NodeDefaultCategoriesImp* box = Built();
  box->RemoveDefaultCategory(box->DefaultCategories().at(1));
  // A removal needs one owner call and no rewrite. The box then closes the gap itself, so C goes
  // from index 2 to 1.
  EXPECT_EQ(TakeRecordingLog(), Strings{"RemoveDefaultCategory(1)"});
  EXPECT_EQ(Shown(*box), (Strings{A3 + " #0", C2 + " #1"}));
  EXPECT_EQ(Held(owner()), (Strings{A3, C2}));

  // A foreign entry only renumbers.
  static_cast<CategoryLikelihoodImp*>(box->DefaultCategories().at(1))->Index(9);
  CategoryLikelihoodImp foreign("C", LIKELIHOOD_MEDIUM, 1, &owner());
  box->RemoveDefaultCategory(&foreign);
  EXPECT_TRUE(TakeRecordingLog().empty());
  EXPECT_EQ(Shown(*box), (Strings{A3 + " #0", C2 + " #1"}));
}

TEST_F(DefaultCategories, UpdateCategoriesRemovesEveryEntryOutsideTheSet) {
  struct Case {
    std::set<std::string> kept;
    Strings calls;
    Strings left;
  };
  // The indices in the calls shift as rows go. Keeping A removes B at 1, then C, which has moved
  // down to 1. Keeping B removes A at 0, after which C is at 1. A name in the set that is not in
  // the list, such as D, has no effect.
  const std::vector<Case> cases = {
      {{"A"}, {"RemoveDefaultCategory(1)", "RemoveDefaultCategory(1)"}, {A3}},  // two adjacent
      {{"B"}, {"RemoveDefaultCategory(0)", "RemoveDefaultCategory(1)"}, {B1}},
      {{"A", "B", "C", "D"}, {}, {A3, B1, C2}},
      {{}, {"RemoveDefaultCategory(0)", "RemoveDefaultCategory(0)", "RemoveDefaultCategory(0)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.size());
    SetUp();
    NodeDefaultCategoriesImp* box = Built();
    box->UpdateCategories(c.kept);
    EXPECT_EQ(TakeRecordingLog(), c.calls);
    EXPECT_EQ(Held(owner()), c.left);
    EXPECT_EQ(Shown(*box), Agreeing(owner()));
  }
}

TEST_F(DefaultCategories, EmptyListIsValidOnlyWhereTheOwnerAllowsIt) {
  // A count of 0 gives an empty box although the owner's store holds three rows, so validity here
  // is judged by the box's own list.
  NodeDefaultCategoriesImp* box = Build(owner(), 0);
  // The old text shows that Valid writes the reason in both outcomes: the message on failure and
  // an empty string on success.
  std::string why = "stale";
  EXPECT_FALSE(box->Valid(why));
  EXPECT_EQ(why, "At least 1 default category must be entered");
  owner().AnswerWith("CanHaveZeroDefaultCategories",
                     [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(true); });
  EXPECT_TRUE(box->Valid(why));
  EXPECT_EQ(why, "");
  box->AddDefaultCategory(0);
  owner().AnswerWith("CanHaveZeroDefaultCategories",
                     [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(false); });
  // The owner refuses an empty list again, but the box now has one entry. That is enough, even
  // though its category is still empty.
  EXPECT_TRUE(box->Valid(why));
}

TEST_F(DefaultCategories, FailedRewriteLeavesTheBoxShowingTheOwnersList) {
  struct Case {
    const char* slot;
    unsigned nth;
    Strings left;  // what the owner holds after the failure
  };
  // Moving C to the front empties the list and then adds and sets C, A and B in turn. Refusing the
  // third add leaves C and A. Refusing the second set leaves C and a row added for A but still
  // empty. Refusing the first step leaves the old list whole.
  const std::vector<Case> cases = {
      {"AddDefaultCategory", 3, {C2, A3}},
      {"SetDefaultCategory", 2, {C2, EMPTY}},
      {"RemoveAllDefaultCategories", 1, {A3, B1, C2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SetUp();
    NodeDefaultCategoriesImp* box = Built();
    CategoryLikelihood* moved = box->DefaultCategories().at(2);
    owner().Refuse(c.slot, c.nth);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->MoveDefaultCategory(moved, 0); }),
              std::string("Error: refused ") + c.slot);
    EXPECT_EQ(Held(owner()), c.left);
    // After the exception the box matches what the owner really holds, not the order before the
    // move or the one asked for. Later edits by index therefore still reach the right rows.
    EXPECT_EQ(Shown(*box), Agreeing(owner()));
    // An entry the owner still holds keeps its object and its values.
    const std::vector<CategoryLikelihood*>& list = box->DefaultCategories();
    EXPECT_NE(std::find(list.begin(), list.end(), moved), list.end());
    EXPECT_EQ(moved->Category(), "C");
  }
  // The same for an insert before the end.
  SetUp();
  NodeDefaultCategoriesImp* box = Built();
  // The new entry uses the first add. The second add, for A, is the one refused, so the owner is
  // left with one empty row.
  owner().Refuse("AddDefaultCategory", 2);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->AddDefaultCategory(0); }),
            "Error: refused AddDefaultCategory");
  EXPECT_EQ(Held(owner()), Strings{EMPTY});
  EXPECT_EQ(Shown(*box), Agreeing(owner()));
}

TEST_F(DefaultCategories, EntriesGoBackToThePoolWithTheBoxAndAcrossARebuild) {
  owner().PopulateNodes();
  const size_t built = ZxbMemPool::liveBlocks();
  owner().RebuildOn("GetCount");
  // GetCount changes nothing in the store, so the rebuild is its one effect on the pool. An
  // unchanged block count means the old box and its entries were given back when the new ones were
  // made.
  owner().GetCount(NODE_DEFAULT_CATEGORIES, std::string());
  EXPECT_EQ(ZxbMemPool::liveBlocks(), built);
  ASSERT_EQ(owner().Boxes().size(), 1u);
  EXPECT_EQ(Shown(*dynamic_cast<NodeDefaultCategories*>(owner().Boxes()[0])).size(), 3u);

  // No memory for a new entry: nothing changes, the owner is not asked.
  auto* box = dynamic_cast<NodeDefaultCategoriesImp*>(owner().Boxes()[0]);
  TakeRecordingLog();
  // The next pool request fails. The call answers null and leaves the owner unasked, so the entry
  // has to be obtained before the owner's list is touched. Setting this back to 0 lets later
  // requests succeed.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(box->AddDefaultCategory(0), nullptr);
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_TRUE(TakeRecordingLog().empty());
  EXPECT_EQ(Shown(*box), Agreeing(owner()));
}

TEST_F(DefaultCategories, CloneCarriesTheEntriesToTheNewOwnerWritingNothing) {
  NodeDefaultCategoriesImp* box = Built();
  tvpptest::OwnerPtr other(tvpptest::RecordingRows::NewOutsideLocale(DEFINITION_IDENTIFICATION));
  auto& copyOwner = static_cast<RecordingBase&>(*other);
  // The clone brings its entries along but writes none to its new owner. The rows have to be there
  // already, or the write to index 0 below would have no row to change.
  copyOwner.Entries("DefaultCategory") = owner().Entries("DefaultCategory");
  NodeImp* clone = box->Clone({}, &copyOwner, nullptr);
  copyOwner.Boxes().push_back(clone);
  // Unlike a freshly built box, a clone does not read the owner's entries either.
  EXPECT_TRUE(TakeRecordingLog().empty());
  auto* copy = dynamic_cast<NodeDefaultCategoriesImp*>(clone);
  EXPECT_EQ(Shown(*copy), Shown(*box));
  EXPECT_EQ(clone->XCoord(), box->XCoord());
  EXPECT_NE(copy->DefaultCategories()[0], box->DefaultCategories()[0]);
  copy->DefaultCategories()[0]->Set("Z", LIKELIHOOD_LOW);
  EXPECT_EQ(TakeRecordingLog(), Strings{Set("Z", LIKELIHOOD_LOW, 0)});
  // The log does not say which owner was called. Had Z been written to the original owner, its
  // first row would no longer match the A that this box still shows.
  EXPECT_EQ(Shown(*box), Agreeing(owner()));
}

TEST(NumberCheck, RunsAsTheCategorizationsNumberStepAndIsOneOfAKind) {
  // Declared before the owner so that it is destroyed after it, once the box has gone back to the
  // pool.
  tvpptest::PoolBalance balance;
  tvpptest::OwnerPtr owner(tvpptest::RecordingRows::NewOutsideLocale(DEFINITION_EXTRACTION));
  auto& d = static_cast<RecordingBase&>(*owner);
  d.AnswerWith("Run", NoResult);
  auto* box = RequirePoolObject(NodeNumberCheckImp::PoolNew(d.Session(), 5u, 6u, std::vector<Node*>{}, &d,
                                                            static_cast<GroupImp*>(nullptr)),
                                "test");
  d.Boxes().push_back(box);
  RecordingLog().clear();
  std::string why = "stale";
  EXPECT_TRUE(box->Valid(why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(box->Type(), NODE_NUMBER_CHECK);
  box->Run(std::string("12"));
  box->Run(ParsedInput{{"Given", "12"}});
  EXPECT_EQ(TakeRecordingLog(), (Strings{"Run(12, 36, 0, )", "Run([Given=12], 36, 0, )"}));
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(0, 0, {}); }),
            "Error: Cannot have more than 1 of these per definition");
  NodeImp* clone = box->Clone({}, &d, nullptr);
  EXPECT_EQ(clone->XCoord(), 5u);
  // The clone was not put among the owner's boxes, so nothing else would end it and the test has
  // to.
  clone->Destroy();
}

}  // namespace
