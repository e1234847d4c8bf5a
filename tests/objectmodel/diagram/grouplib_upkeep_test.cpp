// The upkeep of library groups against the recording kind: categorization
// regexlib and identification scheme groups following renamed and removed
// categories and entities, and the chop, normalization regexlib and
// vocabulary groups taking over another group's list without writing it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_box.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using Strings = std::vector<std::string>;

std::string N(long long n) { return std::to_string(n); }

// Shows the index of each child in order, with NO_INDEX as -1, so a child left without an index
// stands out in a failed comparison instead of appearing as a large unsigned number.
std::vector<long long> Indices(const GroupImp& group) {
  std::vector<long long> indices;
  for (Node* child : group.Children()) {
    const unsigned index = dynamic_cast<NodeImp*>(child)->Index();
    indices.push_back(index == NO_INDEX ? -1 : static_cast<long long>(index));
  }
  return indices;
}

class GroupUpkeep : public ::testing::Test {
 protected:
  // The libraries are added before the session is given the root path. The recording log is shared
  // by the tests through RecordingLog(), so it is emptied here to keep earlier entries out of the
  // expectations.
  void SetUp() override {
    tvpptest::AddBoxLibraries(kb_, true);
    ASSERT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
    RecordingLog().clear();
  }
  // The returned reference is to the pointed-to owner, not to the vector element, so it stays
  // valid when a later call makes owners_ grow. Tests that loop over cases rely on this to hold
  // one owner per pass.
  RecordingBase& Owner(DefinitionType type) {
    owners_.emplace_back(tvpptest::RecordingRows::NewOutsideLocale(type));
    return static_cast<RecordingBase&>(*owners_.back());
  }
  // An empty group at the top of owner's diagram, held and ended by it:
  // for a token (the groups that take a parent) or for none.
  template <class G>
  G* AtTop(RecordingBase& owner, const std::string& token) {
    return Held(owner, G::PoolNew(static_cast<zx_session_info_*>(session_), token, 0u, 10u, 20u,
                                  std::vector<Node*>{}, &owner, static_cast<GroupImp*>(nullptr)));
  }
  // Chosen when no token is passed, as for the identification scheme group, whose constructor
  // arguments leave out the token and the trailing group pointer.
  template <class G>
  G* AtTop(RecordingBase& owner) {
    return Held(owner, G::PoolNew(static_cast<zx_session_info_*>(session_), 0u, 10u, 20u, std::vector<Node*>{},
                                  &owner));
  }
  template <class G>
  static G* Held(RecordingBase& owner, G* group) {
    // The group becomes the last entry in the owner's boxes. CopySettings::Source depends on that
    // position when it takes the group out again, so nothing may be pushed after it here.
    owner.Boxes().push_back(RequirePoolObject(group, "test"));
    return group;
  }

  // The declaration order matters because members are destroyed in reverse. The owners and their
  // groups go first, while the session still exists, and the balance goes last, after everything
  // that was built during the test has been released.
  tvpptest::PoolBalance balance_;
  tvpptest::SeededAppearance appearance_;
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
  std::vector<tvpptest::OwnerPtr> owners_;
};

// ---- categories and entities ----

class CategoryUpkeep : public GroupUpkeep {
 protected:
  // Boxes (names.rgx NOUN, shape.rgx VERB, names.rgx VERB, shape.rgx ADJ), written.
  GroupLibRegexCategorizationImp* Filled(RecordingBase& owner) {
    // The token "Given" must match the one used in Listed and in the expected log lines, since the
    // recorded entries are looked up under it.
    auto* group = AtTop<GroupLibRegexCategorizationImp>(owner, "Given");
    const std::vector<std::pair<const char*, const char*>> boxes = {
        {"names.rgx", "NOUN"}, {"shape.rgx", "VERB"}, {"names.rgx", "VERB"}, {"shape.rgx", "ADJ"}};
    for (const auto& [library, category] : boxes)
      dynamic_cast<NodeLibRegexCategorization*>(group->AddNode(nullptr))->Set(library, category, LIKELIHOOD_HIGH);
    // Drops what was logged while the boxes were being filled, so that a test sees only the calls
    // made by the update it runs.
    RecordingLog().clear();
    return group;
  }
  static Strings Listed(RecordingBase& owner) { return owner.EntryTexts("CategorizationRegexlib", "Given"); }
  static std::string Entry(const char* library, const char* category) {
    return std::string(library) + " " + category + " " + N(LIKELIHOOD_HIGH);
  }
};

TEST_F(CategoryUpkeep, CategoriesOutsideTheSetAndRemovedEntitiesGoNeighboursToo) {
  struct Case {
    const char* what;
    std::function<void(GroupLibRegexCategorizationImp&)> call;
    Strings left;
  };
  // The two VERB boxes sit next to each other at positions 1 and 2, so a removal loop that skips
  // the element after an erased one would leave one behind. NOUN at 0 and ADJ at 3 remain and must
  // become 0 and 1.
  const std::vector<Case> cases = {
      {"set", [](GroupLibRegexCategorizationImp& g) { g.UpdateCategories({"NOUN", "ADJ"}); },
       {Entry("names.rgx", "NOUN"), Entry("shape.rgx", "ADJ")}},
      {"empty set", [](GroupLibRegexCategorizationImp& g) { g.UpdateCategories({}); }, {}},
      {"entity", [](GroupLibRegexCategorizationImp& g) { g.UpdateRemoveEntity("VERB"); },
       {Entry("names.rgx", "NOUN"), Entry("shape.rgx", "ADJ")}},
      {"unknown entity", [](GroupLibRegexCategorizationImp& g) { g.UpdateRemoveEntity("ORG"); },
       {Entry("names.rgx", "NOUN"), Entry("shape.rgx", "VERB"), Entry("names.rgx", "VERB"),
        Entry("shape.rgx", "ADJ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case changes its group, so each pass starts from a new owner with the full four boxes.
    RecordingBase& owner = Owner(DEFINITION_PARSE);
    GroupLibRegexCategorizationImp* group = Filled(owner);
    c.call(*group);
    const Strings log = TakeRecordingLog();
    ASSERT_FALSE(log.empty());
    // The recorded list is cleared and written again as a whole. This is expected even for the
    // unknown entity, where no box goes and all four entries come back unchanged.
    EXPECT_NE(std::find(log.begin(), log.end(), "RemoveAllCategorizationRegexlibs(Given)"), log.end());
    EXPECT_EQ(Listed(owner), c.left);
    EXPECT_EQ(group->Children().size(), c.left.size());
    // The remaining boxes must be numbered 0 to n-1 without gaps: two boxes left gives {0, 1}, and
    // an emptied group gives an empty list.
    std::vector<long long> bound;
    for (size_t i = 0; i < c.left.size(); ++i) bound.push_back(static_cast<long long>(i));
    EXPECT_EQ(Indices(*group), bound);
    if (!group->Children().empty()) {
      EXPECT_TRUE(group->Children()[0]->PreviousNodes().empty());
    }
    // After a removal each box must be linked to the one now before it. With the middle two gone,
    // ADJ has to point to NOUN and not to a box that no longer exists.
    for (size_t i = 1; i < group->Children().size(); ++i)
      EXPECT_EQ(group->Children()[i]->PreviousNodes(), std::vector<Node*>{group->Children()[i - 1]});
  }
}

TEST_F(CategoryUpkeep, RenameSetsEachMatchingBoxThenWritesTheList) {
  RecordingBase& owner = Owner(DEFINITION_GENDER);
  GroupLibRegexCategorizationImp* group = Filled(owner);
  group->UpdateRenameEntity("VERB", "ACTION");
  const std::string high = N(LIKELIHOOD_HIGH);
  const Strings log = TakeRecordingLog();
  // Stops the test on a short log, because the next check builds a range from the first three
  // lines and would otherwise run past the end.
  ASSERT_GE(log.size(), 3u);
  // The order is part of the check: the matching boxes are set one at a time at their own indices
  // 1 and 2, and only then is the whole list cleared for rewriting.
  EXPECT_EQ(Strings(log.begin(), log.begin() + 3),
            (Strings{"SetCategorizationRegexlib(Given, 1, shape.rgx, ACTION, " + high + ")",
                     "SetCategorizationRegexlib(Given, 2, names.rgx, ACTION, " + high + ")",
                     "RemoveAllCategorizationRegexlibs(Given)"}));
  EXPECT_EQ(Listed(owner), (Strings{Entry("names.rgx", "NOUN"), Entry("shape.rgx", "ACTION"),
                                    Entry("names.rgx", "ACTION"), Entry("shape.rgx", "ADJ")}));
}

TEST_F(GroupUpkeep, IdentificationSchemesFollowRenamedAndRemovedEntities) {
  RecordingBase& owner = Owner(DEFINITION_IDENTIFICATION);
  auto* group = AtTop<GroupLibSchemeIdentificationImp>(owner);
  // PERSON appears twice in a row, at positions 1 and 2, so both the rename and the later removal
  // have to handle neighbouring matches.
  for (const char* identity : {"ORG", "PERSON", "PERSON", "PLACE"}) {
    auto* box = dynamic_cast<NodeLibSchemeIdentification*>(group->AddNode(nullptr));
    box->Identity(identity);
    box->Library("names.rgx");
  }
  TakeRecordingLog();
  group->UpdateRenameEntity("PERSON", "INDIVIDUAL");
  Strings log = TakeRecordingLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Strings(log.begin(), log.begin() + 3),
            (Strings{"SetIdentificationScheme(1, names.rgx, true, INDIVIDUAL)",
                     "SetIdentificationScheme(2, names.rgx, true, INDIVIDUAL)", "RemoveAllIdentificationSchemes()"}));
  EXPECT_EQ(owner.EntryTexts("IdentificationScheme"),
            (Strings{"names.rgx true ORG", "names.rgx true INDIVIDUAL", "names.rgx true INDIVIDUAL",
                     "names.rgx true PLACE"}));

  // Uses the new name, so it also shows that the rename reached the boxes themselves. ORG and
  // PLACE remain, and PLACE moves from index 3 to 1 and is linked to ORG.
  group->UpdateRemoveEntity("INDIVIDUAL");
  EXPECT_EQ(owner.EntryTexts("IdentificationScheme"), (Strings{"names.rgx true ORG", "names.rgx true PLACE"}));
  EXPECT_EQ(Indices(*group), (std::vector<long long>{0, 1}));
  EXPECT_EQ(group->Children()[1]->PreviousNodes(), std::vector<Node*>{group->Children()[0]});
}

// ---- taking over another group's list ----

struct CopyRow {
  const char* name;
  std::function<GroupImp*(GroupUpkeep&, RecordingBase&, const std::string& token)> make;
  // The flag matters only to the vocabulary row; the chop and normalization rows ignore it.
  std::function<void(Node*, const std::string& library, bool flag)> set;
  std::function<void(GroupImp& target, const GroupImp& source)> copy;
  std::function<std::string(const Node*)> settings;
  // The first and third names are equal, so a list with a repeated library is covered too. Source
  // indexes into this list, so its count may not exceed three.
  Strings libraries;
};

class CopySettings : public GroupUpkeep {
 public:
  template <class G>
  GroupImp* Make(RecordingBase& owner, const std::string& token) {
    // AtTop is protected in the base fixture, so a row that receives only a GroupUpkeep& casts it
    // to CopySettings and gets to AtTop through this function. The cast holds because the tests
    // pass *this of a CopySettings.
    return AtTop<G>(owner, token);
  }

 protected:
  static std::vector<CopyRow> Rows() {
    return {
        {"chop", [](GroupUpkeep& f, RecordingBase& o, const std::string& t) {
           return static_cast<CopySettings&>(f).Make<GroupLibChopImp>(o, t);
         },
         [](Node* node, const std::string& library, bool) { dynamic_cast<NodeLibChop*>(node)->Library(library); },
         [](GroupImp& target, const GroupImp& source) {
           dynamic_cast<GroupLibChopImp&>(target).CopySettingsFrom(dynamic_cast<const GroupLibChopImp&>(source));
         },
         [](const Node* node) { return dynamic_cast<const NodeLibChop*>(node)->Library(); },
         {"vocabtwice.chp", "basic.chp", "vocabtwice.chp"}},
        {"normalization", [](GroupUpkeep& f, RecordingBase& o, const std::string& t) {
           return static_cast<CopySettings&>(f).Make<GroupLibRegexNormalizationImp>(o, t);
         },
         [](Node* node, const std::string& library, bool) {
           dynamic_cast<NodeLibRegexNormalization*>(node)->Library(library);
         },
         [](GroupImp& target, const GroupImp& source) {
           dynamic_cast<GroupLibRegexNormalizationImp&>(target).CopySettingsFrom(
               dynamic_cast<const GroupLibRegexNormalizationImp&>(source));
         },
         [](const Node* node) { return dynamic_cast<const NodeLibRegexNormalization*>(node)->Library(); },
         {"names.rgx", "shape.rgx", "names.rgx"}},
        {"vocabulary", [](GroupUpkeep& f, RecordingBase& o, const std::string& t) {
           return static_cast<CopySettings&>(f).Make<GroupLibVocabImp>(o, t);
         },
         [](Node* node, const std::string& library, bool flag) {
           dynamic_cast<NodeLibVocab*>(node)->Set(library, flag);
         },
         [](GroupImp& target, const GroupImp& source) {
           dynamic_cast<GroupLibVocabImp&>(target).CopySettingsFrom(dynamic_cast<const GroupLibVocabImp&>(source));
         },
         [](const Node* node) {
           const auto* box = dynamic_cast<const NodeLibVocab*>(node);
           // Adds the flag to the text so that a comparison of settings covers it as well:
           // "small.vcb" with the flag set reads "small.vcb stop".
           return box->Library() + (box->StopFlag() ? " stop" : "");
         },
         {"small.vcb", "turkish.vcb", "small.vcb"}},
    };
  }

  // A source group for Given holding boxes of the given libraries (the
  // first with the flag set), not in any diagram.
  GroupImp* Source(const CopyRow& row, RecordingBase& owner, size_t count) {
    GroupImp* group = row.make(*this, owner, "Given");
    // Takes the group back out of the owner's boxes, where making it had put it last. From here
    // sources_ ends it, and leaving it in both places would end it twice.
    owner.Boxes().pop_back();
    sources_.emplace_back(group);
    for (size_t i = 0; i < count; ++i)
      row.set(dynamic_cast<Group*>(group)->AddNode(nullptr), row.libraries[i], i == 0);
    return group;
  }
  static Strings SettingsOf(const CopyRow& row, const GroupImp& group) {
    Strings shown;
    for (const Node* child : group.Children()) shown.push_back(row.settings(child));
    return shown;
  }
  // What a take-over may log: the growth passed on and the owner touched.
  static void OnlyGeometry(const Strings& log) {
    // A call to rfind with position 0 tests for a prefix. An empty log passes, so a test that
    // needs some geometry calls must check for them itself.
    for (const std::string& line : log)
      EXPECT_TRUE(line.rfind("ShiftNodes(", 0) == 0 || line == "Touch()") << line;
  }

  // As a member of the derived fixture this is destroyed before the base members, so the source
  // groups end while their owners are still alive.
  std::vector<std::unique_ptr<GroupImp, tvpptest::Ender>> sources_;
};

TEST_F(CopySettings, GrowingStacksLinkedChildrenAndMovesTheBoxesBelow) {
  for (const CopyRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    RecordingBase& owner = Owner(DEFINITION_GENDER);
    GroupImp* source = Source(row, owner, 3);
    GroupImp* target = row.make(*this, owner, "Family");
    // The target starts with one box of a different library than the source's first, so the
    // take-over has to overwrite a reused box as well as add two new ones.
    row.set(dynamic_cast<Group*>(target)->AddNode(nullptr), row.libraries[1], false);
    Node* kept = target->Children()[0];
    auto* below = tvpptest::TestBox::PoolNew("below");
    // Places the box 10 below the group's bottom edge, where the group's growth should push it
    // down.
    below->YCoord(target->YCoord() + target->Height() + 10, true);
    owner.Boxes().push_back(below);
    const unsigned belowAt = below->YCoord(), height = target->Height();
    TakeRecordingLog();

    row.copy(*target, *source);
    const Strings log = TakeRecordingLog();
    EXPECT_FALSE(log.empty());
    OnlyGeometry(log);
    EXPECT_EQ(SettingsOf(row, *target), SettingsOf(row, *source));
    EXPECT_EQ(Indices(*target), Indices(*source));
    EXPECT_EQ(target->Children()[0], kept);
    const std::vector<Node*>& children = target->Children();
    for (size_t i = 1; i < children.size(); ++i) {
      const Node* upper = children[i - 1];
      EXPECT_EQ(children[i]->PreviousNodes(), std::vector<Node*>{const_cast<Node*>(upper)});
      EXPECT_EQ(children[i]->XCoord(), upper->XCoord());
      // Each child starts where the one above ends, plus the bottom spacing of the upper type and
      // the top spacing of the lower type for this kind of definition.
      EXPECT_EQ(children[i]->YCoord(), upper->YCoord() + upper->Height() +
                                           Node::DefaultBottomSpacing(upper->Type(), DEFINITION_GENDER) +
                                           Node::DefaultTopSpacing(children[i]->Type(), DEFINITION_GENDER));
    }
    const Node* last = children.back();
    EXPECT_EQ(target->YCoord() + target->Height(),
              last->YCoord() + last->Height() + Group::DefaultBottomPadding(target->Type(), DEFINITION_GENDER));
    // Without real growth the next check could pass as 0 equals 0. The box below must move by
    // exactly the height gained.
    EXPECT_GT(target->Height(), height);
    EXPECT_EQ(below->YCoord() - belowAt, target->Height() - height);
  }
}

TEST_F(CopySettings, ShrinkingKeepsTheFirstChildrenWritingNothing) {
  for (const CopyRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    RecordingBase& owner = Owner(DEFINITION_GENDER);
    GroupImp* source = Source(row, owner, 1);
    GroupImp* target = row.make(*this, owner, "Family");
    // Fills the target in reverse library order. Its first box then already has the source's
    // library, but for the vocabulary row it lacks the flag, so equal settings show that the flag
    // was taken over too.
    for (size_t i = 0; i < 3; ++i)
      row.set(dynamic_cast<Group*>(target)->AddNode(nullptr), row.libraries[2 - i], false);
    Node* first = target->Children()[0];
    TakeRecordingLog();
    row.copy(*target, *source);
    OnlyGeometry(TakeRecordingLog());
    ASSERT_EQ(target->Children().size(), 1u);
    EXPECT_EQ(target->Children()[0], first);
    EXPECT_EQ(SettingsOf(row, *target), SettingsOf(row, *source));
    EXPECT_EQ(Indices(*target), (std::vector<long long>{0}));

    // An empty source empties the group.
    GroupImp* empty = Source(row, owner, 0);
    TakeRecordingLog();
    row.copy(*target, *empty);
    EXPECT_TRUE(target->Children().empty());
    OnlyGeometry(TakeRecordingLog());
  }
}

TEST_F(CopySettings, NoMemoryForANewChildKeepsNoNullChild) {
  // Rows() returns by value, so the vector needs a name here to keep the row reference valid for
  // the whole test.
  const std::vector<CopyRow> rows = Rows();
  const CopyRow& row = rows[2];  // the vocabulary group
  RecordingBase& owner = Owner(DEFINITION_GENDER);
  GroupImp* source = Source(row, owner, 3);
  GroupImp* target = row.make(*this, owner, "Family");
  // Makes the second pool request fail. The target is empty, so the first new child succeeds and
  // the second one throws, which leaves exactly one child.
  ZxbMemPool::failNthGetBytes(2);
  // EXPECT rather than ASSERT lets the test go on to the next line if nothing is thrown, so the
  // failure setting is reset before the checks and the teardown.
  EXPECT_THROW(row.copy(*target, *source), ExceptionSingle);
  ZxbMemPool::failNthGetBytes(0);
  ASSERT_EQ(target->Children().size(), 1u);
  EXPECT_NE(target->Children()[0], nullptr);
}

}  // namespace
