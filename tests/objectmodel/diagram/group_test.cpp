// The group base through a test list group on the group template: sizing
// and centring, insert, remove and move with their links and the growth
// passed on, refusals, moving a whole group, validity, the layout with the
// group's notes inside its element, bad stored values, and the pool's
// failures while a nested group is built or cloned.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using tvpptest::TakeRecordingLog;
using tvpptest::EngineSession;
using tvpptest::RecordingLog;
using tvpptest::TestBox;
using Owner = tvpptest::RecordingKind<DefinitionParse>;
using List = tvpptest::TestGroup<GROUP_LIB_VOCAB>;
using Strings = std::vector<std::string>;

constexpr NodeType CHILD = NODE_LIB_VOCAB;

// With the seeded appearance a list group (type 64) is 164 x 84 when empty,
// with paddings top 5, bottom 7, left 7, right 8, and spacings top 2,
// bottom 6; a box (type 33) is 133 x 53 with spacings top 6, bottom 5, so
// boxes stack 11 apart and groups 8 apart.
std::string Dump(Node* box) { return tvpptest::DiagramDump({box}); }

using tvpptest::PoolBalance;

// Groups made by TopGroup sit in owner.Boxes(), so what a group asks of its owner can be read from
// the recording log. Tests call TakeRecordingLog() once just before the step under test, to drop
// the entries left by building, and again after it to compare.
class GroupTest : public ::testing::Test {
 protected:
  // The log is shared between tests, so entries left by an earlier one would otherwise show up in
  // the first comparison.
  void SetUp() override { RecordingLog().clear(); }

  // A group at the top of the owner's diagram, which ends it.
  List* TopGroup(const std::vector<unsigned>& shape, unsigned x = 100, unsigned y = 50) {
    // One number in the shape gives that many boxes directly in the group, several give one nested
    // group per number: {3} is three boxes, {2, 2} two groups of two boxes each. The new group is
    // not linked to earlier ones in Boxes(), so its previous list stays empty.
    List* group = List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "G", x, y, shape);
    owner.Boxes().push_back(group);
    return group;
  }
  // Uses at(), so a wrong index throws instead of reading past the children.
  Node* Child(const GroupImp* group, size_t i) const { return group->Children().at(i); }

  PoolBalance balance;  // first: checked after everything below is gone
  tvpptest::SeededAppearance appearance;
  EngineSession session;
  // Declared last and so destroyed first: the groups it holds end while the session and the
  // appearance still exist.
  Owner owner;
};

// In a dump the number in prev[] is the line number of another box in the same dump, while the
// number after # is the box's own index.
TEST_F(GroupTest, SizedAroundItsChildrenAndCentredThroughNestedGroups) {
  EXPECT_EQ(Dump(TopGroup({})), "1 Vocab Group #0 '' @100,50 164x84 prev[] valid\n");
  // One box gives a width of 7 + 133 + 8 = 148 and a height of 5 + 53 + 7 = 65, less than the
  // empty group's 164 x 84, so the empty size is no minimum.
  EXPECT_EQ(Dump(TopGroup({1})),
            "1 Vocab Group #0 '' @100,50 148x65 prev[] valid\n"
            "2 Vocab #0 '' @107,55 133x53 prev[] valid\n");
  // Three boxes with two gaps take 3 * 53 + 2 * 11 = 181, and the paddings make it 193. Each box
  // starts 53 + 11 = 64 below the one before.
  EXPECT_EQ(Dump(TopGroup({3})),
            "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
            "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
            "3 Vocab #1 '' @107,119 133x53 prev[2] valid\n"
            "4 Vocab #2 '' @107,183 133x53 prev[3] valid\n");

  // Widened, the outer group centres its groups, and they their boxes.
  List* outer = TopGroup({2, 2}, 0, 0);
  // The fitted width is 148 + 15 = 163. The 40 added here are split evenly, so the inner groups
  // move from x 7 to 27 and their boxes from 14 to 34; nothing moves vertically.
  outer->Width(203);
  outer->CentreChildren();
  EXPECT_EQ(Dump(outer),
            "1 Vocab Group #0 '' @0,0 203x278 prev[] valid\n"
            "2 Vocab Group #0 '' @27,5 148x129 prev[] valid\n"
            "3 Vocab #0 '' @34,10 133x53 prev[] valid\n"
            "4 Vocab #1 '' @34,74 133x53 prev[3] valid\n"
            "5 Vocab Group #0 '' @27,142 148x129 prev[2] valid\n"
            "6 Vocab #0 '' @34,147 133x53 prev[] valid\n"
            "7 Vocab #1 '' @34,211 133x53 prev[6] valid\n");

  // Laid out by the file: nothing is recomputed.
  Owner fromFile(nullptr, 0, nullptr);
  PoolPtr<List> stored(
      List::PoolNew(static_cast<zx_session_info_*>(session), &fromFile, nullptr, "F", 0, 0, std::vector<unsigned>{2}));
  stored->Width(500);
  stored->CentreChildren();
  // Two stacked boxes would need a height of 129 and centring would move them right, yet the size
  // stays 500 x 84 and the boxes stay at x 7.
  stored->SizeToChildren();
  EXPECT_EQ(Dump(stored.get()),
            "1 Vocab Group #0 '' @0,0 500x84 prev[] valid\n"
            "2 Vocab #0 '' @7,5 133x53 prev[] valid\n"
            "3 Vocab #1 '' @7,69 133x53 prev[2] valid\n");
}

TEST_F(GroupTest, InsertPlacesLinksAndPassesTheGrowthOn) {
  // Into an empty group: the padding corner, no previous box; the group
  // shrinks to fit, and shrinking is not passed on.
  List* empty = TopGroup({});
  TakeRecordingLog();
  empty->AddNode(nullptr);
  EXPECT_EQ(Dump(empty),
            "1 Vocab Group #0 '' @100,50 148x65 prev[] valid\n"
            "2 Vocab #-1 '' @107,55 133x53 prev[] valid\n");
  EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"});

  struct Case {
    // Index of the child that will come after the new box, so the insert goes in front of it.
    size_t after;  // 3: at the end
    const char* dump;
  };
  // The new box is the one with index -1; the others keep their indexes and only move down. The
  // box behind the new one now names it as its previous box, and the new one takes over the
  // previous list that box had.
  const Case cases[] = {
      {0,
       "1 Vocab Group #0 '' @100,50 148x257 prev[] valid\n"
       "2 Vocab #-1 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #0 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #1 '' @107,183 133x53 prev[3] valid\n"
       "5 Vocab #2 '' @107,247 133x53 prev[4] valid\n"},
      {1,
       "1 Vocab Group #0 '' @100,50 148x257 prev[] valid\n"
       "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #-1 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #1 '' @107,183 133x53 prev[3] valid\n"
       "5 Vocab #2 '' @107,247 133x53 prev[4] valid\n"},
      {3,
       "1 Vocab Group #0 '' @100,50 148x257 prev[] valid\n"
       "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #1 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #2 '' @107,183 133x53 prev[3] valid\n"
       "5 Vocab #-1 '' @107,247 133x53 prev[4] valid\n"},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    TakeRecordingLog();
    // A null argument means the end here, whereas MoveNode refuses it.
    group->AddNode(c.after < 3 ? Child(group, c.after) : nullptr);
    EXPECT_EQ(Dump(group), c.dump) << c.after;
    // At the top the owner moves what is below the group.
    EXPECT_EQ(TakeRecordingLog(), (Strings{"ShiftNodes(*, 0, 64)", "Touch()"})) << c.after;
  }
  // A group nobody holds has nothing below it to move.
  PoolPtr<List> loose(
      List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "L", 0, 0, std::vector<unsigned>{1}));
  TakeRecordingLog();
  // It grows from 65 to 129, but although it was built with this owner it is not in the owner's
  // Boxes(), so no ShiftNodes is logged.
  loose->AddNode(nullptr);
  EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"});

  // Nested: the boxes below in the parent move by exactly the growth, and a
  // top-level box below the outer group too.
  List* outer = TopGroup({2, 2}, 0, 0);
  TestBox* below = TestBox::PoolNew("below");
  below->YCoord(400, false);
  owner.Boxes().push_back(below);
  TakeRecordingLog();
  dynamic_cast<List*>(Child(outer, 0))->AddNode(nullptr);
  EXPECT_EQ(Dump(outer),
            "1 Vocab Group #0 '' @0,0 163x342 prev[] valid\n"
            "2 Vocab Group #0 '' @7,5 148x193 prev[] valid\n"
            "3 Vocab #0 '' @14,10 133x53 prev[] valid\n"
            "4 Vocab #1 '' @14,74 133x53 prev[3] valid\n"
            "5 Vocab #-1 '' @14,138 133x53 prev[4] valid\n"
            "6 Vocab Group #0 '' @7,206 148x129 prev[2] valid\n"
            "7 Vocab #0 '' @14,211 133x53 prev[] valid\n"
            "8 Vocab #1 '' @14,275 133x53 prev[7] valid\n");
  EXPECT_EQ(below->YCoord(), 464u);
  // Two groups grew, but a single ShiftNodes reaches the owner: the inner growth is dealt with by
  // the outer group, which then passes on its own 64. Passing on both would move the box below by
  // 128.
  EXPECT_EQ(TakeRecordingLog(), (Strings{"ShiftNodes(*, 0, 64)", "Touch()", "Touch()"}));
}

TEST_F(GroupTest, RemoveHandsThePreviousListOnAndMovesNothingBelow) {
  struct Case {
    size_t removed;
    const char* dump;
  };
  // The remaining boxes keep their coordinates, so the height follows the lowest one. Without the
  // first or the middle box the last still ends at 236, which gives 236 + 7 - 50 = 193; without
  // the last box the lowest edge is 172 and the height 129.
  const Case cases[] = {
      {0,
       "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
       "2 Vocab #1 '' @107,119 133x53 prev[] valid\n"
       "3 Vocab #2 '' @107,183 133x53 prev[2] valid\n"},
      {1,
       "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
       "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #2 '' @107,183 133x53 prev[2] valid\n"},
      {2,
       "1 Vocab Group #0 '' @100,50 148x129 prev[] valid\n"
       "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #1 '' @107,119 133x53 prev[2] valid\n"},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    TakeRecordingLog();
    group->RemoveNode(Child(group, c.removed));
    EXPECT_EQ(Dump(group), c.dump) << c.removed;
    EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"}) << c.removed;
  }

  // The last child gone: a note left keeps the group around it; with
  // neither, the size stays.
  List* noted = TopGroup({1});
  // The note spans 120 to 150 across and 70 to 100 down. With the right and bottom paddings that
  // gives 150 + 8 - 100 = 58 by 100 + 7 - 50 = 57; the group's own corner does not move to meet
  // the note.
  Note* note = noted->AddNote();
  note->XCoord(120, false);
  note->YCoord(70, false);
  note->Width(30);
  note->Height(30);
  noted->RemoveNode(Child(noted, 0));
  EXPECT_EQ(Dump(noted), "1 Vocab Group #0 '' @100,50 58x57 prev[] valid\n");
  // The size stays that of the removed box, 148 x 65, and does not go back to the 164 x 84 of a
  // group built empty.
  List* bare = TopGroup({1});
  bare->RemoveNode(Child(bare, 0));
  EXPECT_EQ(Dump(bare), "1 Vocab Group #0 '' @100,50 148x65 prev[] valid\n");

  // Shrinking inside a parent moves nothing below.
  List* outer = TopGroup({2, 2}, 0, 0);
  List* first = dynamic_cast<List*>(Child(outer, 0));
  // Kept as text, since the sibling itself would change along with any wrong shift. The first
  // group shrinks from 129 to 65, which leaves a gap of 64 above this one.
  const std::string second = Dump(Child(outer, 1));
  TakeRecordingLog();
  first->RemoveNode(Child(first, 1));
  EXPECT_EQ(Dump(first),
            "1 Vocab Group #0 '' @7,5 148x65 prev[] valid\n"
            "2 Vocab #0 '' @14,10 133x53 prev[] valid\n");
  EXPECT_EQ(Dump(Child(outer, 1)), second);
  EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"});
}

TEST_F(GroupTest, MoveRestacksInTheNewOrder) {
  struct Case {
    // The moved box goes directly in front of the box at 'after', both counted in the old order:
    // {0, 2} turns 0 1 2 into 1 0 2.
    size_t node, after;
    const char* dump;
  };
  const Case cases[] = {
      // Adjacent: exactly swapped.
      {2, 1,
       "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
       "2 Vocab #0 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #2 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #1 '' @107,183 133x53 prev[3] valid\n"},
      // Not adjacent, down and up: stacked again, nothing overlaps.
      {0, 2,
       "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
       "2 Vocab #1 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #0 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #2 '' @107,183 133x53 prev[3] valid\n"},
      {2, 0,
       "1 Vocab Group #0 '' @100,50 148x193 prev[] valid\n"
       "2 Vocab #2 '' @107,55 133x53 prev[] valid\n"
       "3 Vocab #0 '' @107,119 133x53 prev[2] valid\n"
       "4 Vocab #1 '' @107,183 133x53 prev[3] valid\n"},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    TakeRecordingLog();
    group->MoveNode(Child(group, c.node), Child(group, c.after));
    EXPECT_EQ(Dump(group), c.dump) << c.node << " before " << c.after;
    // The same boxes with the same gaps keep the height at 193, so there is no growth for the
    // owner to hear of.
    EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"});
  }
}

// 'foreign' is a live box that belongs to another group, so these cases show that membership is
// checked, not just null.
TEST_F(GroupTest, RefusalsChangeNothing) {
  List* group = TopGroup({3});
  List* other = TopGroup({1});
  Node* first = Child(group, 0);
  Node* foreign = Child(other, 0);
  const std::string before = Dump(group);
  // AddNode creates its box before it finds that 'after' is unknown, so an unchanged dump is not
  // enough; the block count shows that the box was given back.
  const size_t blocks = ZxbMemPool::liveBlocks();
  TakeRecordingLog();
  struct Case {
    std::function<void()> call;
    const char* what;
  };
  const Case cases[] = {
      {[&] { group->MoveNode(first, first); }, "Error: Inputs 'node' and 'after' are identical"},
      {[&] { group->MoveNode(foreign, first); }, "Error: No such node 'node'"},
      {[&] { group->MoveNode(first, foreign); }, "Error: No such node 'after'"},
      {[&] { group->MoveNode(first, nullptr); }, "Error: No such node 'after'"},
      {[&] { group->RemoveNode(foreign); }, "Error: No such node 'node'"},
      {[&] { group->ShiftNodes(foreign, 0, 10); }, "Error: No such node 'node'"},
      // The new box is ended again.
      {[&] { group->AddNode(foreign); }, "Error: No such node 'after'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>(c.call), c.what);
    EXPECT_EQ(Dump(group), before) << c.what;
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks) << c.what;
  }
  // Checked once after all the cases: not one refusal may touch the owner, not even before it
  // throws.
  EXPECT_EQ(TakeRecordingLog(), Strings{});
}

TEST_F(GroupTest, MovingAGroupCarriesItsDescendantsNotItsNotes) {
  List* outer = TopGroup({2, 1}, 0, 0);
  Note* note = outer->AddNote();
  note->XCoord(50, false);
  // With false the move carries the descendants by the same distance: 10 across takes the inner
  // groups from 7 to 17 and their boxes from 14 to 24. The note keeps its 50.
  outer->XCoord(10, false);
  outer->YCoord(5, false);
  EXPECT_EQ(Dump(outer),
            "1 Vocab Group #0 '' @10,5 163x150 prev[] valid\n"
            "2 Vocab Group #0 '' @17,10 148x65 prev[] valid\n"
            "3 Vocab #0 '' @24,15 133x53 prev[] valid\n"
            "4 Vocab Group #0 '' @17,83 148x65 prev[2] valid\n"
            "5 Vocab #0 '' @24,88 133x53 prev[] valid\n");
  EXPECT_EQ(note->XCoord(), 50u);
  // With true only the group's own coordinate is set, so its children stay at 17.
  outer->XCoord(0, true);
  EXPECT_EQ(tvpptest::BoxLine(*outer), "Vocab Group #0 '' @0,5 163x150");
  EXPECT_EQ(tvpptest::BoxLine(*Child(outer, 0)), "Vocab Group #0 '' @17,10 148x65");
}

TEST_F(GroupTest, AMessageWinsOverTheChildren) {
  struct Case {
    bool validChild;
    std::string message;
    bool valid;
    std::string why;
  };
  const Case cases[] = {
      {true, "", true, ""},
      {false, "", false, "At least one node is invalid"},
      {true, "Only one scheme may use a regular expression", false, "Only one scheme may use a regular expression"},
      {false, "Only one scheme may use a regular expression", false, "Only one scheme may use a regular expression"},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({2});
    // The two boxes from the shape are valid, so this third one alone decides whether the children
    // are.
    group->InsertNode(nullptr, TestBox::PoolNew("box", c.validChild));
    group->Message(c.message);
    // A non-empty start shows that Valid() writes the reason in every case, clearing it when the
    // group is valid.
    std::string why = "stale";
    EXPECT_EQ(group->Valid(why), c.valid);
    EXPECT_EQ(why, c.why);
  }
}

// A property of an element, "" when absent.
std::string Property(zx_session_info_* session, zx_xml_file* element, const char* name) {
  char value[ZX_XML_VALUE_SIZE] = "";
  // The buffer starts empty and the return code is not used, so a call that writes nothing gives
  // "".
  zx_aaaaxh(session, element, name, value);
  return value;
}

// The type names of a container's includes, each with its "Index".
Strings Includes(zx_session_info_* session, const zx_xml_file* container) {
  Strings out;
  for (int32_t i = 0; i < container->include_count; ++i) {
    zx_xml_file* element = container->includes[i].file;
    out.push_back(std::string(element->type) + " " + Property(session, element, "Index"));
  }
  return out;
}

// Owns one container for the length of a test. It cannot be copied, because two destructors would
// then release the same block.
class Block {
 public:
  Block(zx_session_info_* session, const char* type) : session_(session) {
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    EXPECT_EQ(zx_aaaaxe(session_, type, "1.0", &block_), 0);
  }
  ~Block() { zx_aaaaxj(session_, block_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  zx_xml_file* get() const { return block_; }

 private:
  zx_session_info_* session_;
  zx_xml_file* block_ = nullptr;
};

TEST_F(GroupTest, LayoutKeepsTheNotesInsideTheGroupsElement) {
  List* group = TopGroup({2});
  for (const char* title : {"one", "gone", "two"}) group->AddNote()->Title(title);
  // With the middle note gone "two" moves up to position 1, so the stored indexes must be 0 and 1
  // and not 0 and 2.
  group->RemoveNote(group->Notes()[1]);
  group->Notes()[1]->Comment() = "a\n\rb";
  group->Comment() = "the group";
  Child(group, 1)->Comment() = "the second";

  Block layout(session, "Layouts"), comments(session, "Comments");
  group->WriteLayout(layout.get());
  group->WriteComment(comments.get());
  // Children follow as siblings; the notes, numbered 0..n-1, sit inside.
  EXPECT_EQ(Includes(session, layout.get()), (Strings{"Vocab Group 0", "Vocab 0", "Vocab 1"}));
  EXPECT_EQ(Includes(session, layout.get()->includes[0].file), (Strings{"Note 0", "Note 1"}));
  // Only the group and its second box were given comments, and only they get an element; the first
  // box has none. The note's comment does not appear here either.
  EXPECT_EQ(Includes(session, comments.get()), (Strings{"Vocab Group 0", "Vocab 1"}));

  // Read back into a rebuilt group: the notes are that group's only.
  owner.layoutBlock = layout.get();
  PoolPtr<List> rebuilt(
      List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "R", 0, 0, std::vector<unsigned>{}));
  ASSERT_EQ(rebuilt->Notes().size(), 2u);
  EXPECT_EQ(rebuilt->Notes()[0]->Title(), "one");
  EXPECT_EQ(rebuilt->Notes()[1]->Title(), "two");
  // The owner was given the layout block alone, so the note's comment must have been stored there
  // with the note. The line break characters come back in the same order.
  EXPECT_EQ(rebuilt->Notes()[1]->Comment(), "a\n\rb");
  EXPECT_EQ(dynamic_cast<NoteImp*>(rebuilt->Notes()[1])->Parent(), rebuilt.get());
  // The last argument gives this group another name, so the element stored as "Vocab Group" is not
  // taken for it and it gets no notes.
  PoolPtr<List> otherToken(List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "T", 0, 0,
                                         std::vector<unsigned>{}, "Given Name"));
  EXPECT_TRUE(otherToken->Notes().empty());
  // Index 0 matches the group's first note, but that one lies inside the group's element and must
  // not be found for a note placed directly on the definition.
  PoolPtr<NoteImp> onDefinition(NoteImp::PoolNew(session, &owner, 0));
  EXPECT_NE(onDefinition->Title(), "one");
  // The block is released when this test body ends, while the owner lives until the fixture is
  // gone, so the pointer must not stay behind.
  owner.layoutBlock = nullptr;
}

TEST_F(GroupTest, BadStoredValuesNeitherWrapNorShift) {
  Block layout(session, "Layouts");
  // Adds one element with the given properties to the layout; a property left out of the list is
  // absent from the element.
  auto element = [&](const char* type, std::vector<std::pair<const char*, const char*>> properties) {
    zx_xml_file* e = nullptr;
    EXPECT_EQ(zx_aaaaxe(session, type, "1.0", &e), 0);
    for (const auto& [name, value] : properties) EXPECT_EQ(zx_aaaaxf(session, e, name, value), 0);
    EXPECT_EQ(zx_aaaaxg(session, layout.get(), type, ZX_XML_INCLUDE_EMBEDDED, e), 0);
  };
  // A child stored above its group, a width of four billion.
  element("Vocab Group", {{"Index", "0"}, {"XCoord", "0"}, {"YCoord", "500"}, {"Width", "4294967295"}});
  element("Vocab", {{"Index", "0"}, {"XCoord", "5"}, {"YCoord", "0"}});
  Owner fromFile(session, 0, nullptr);
  fromFile.layoutBlock = layout.get();
  List* group =
      List::PoolNew(static_cast<zx_session_info_*>(session), &fromFile, nullptr, "G", 0, 0, std::vector<unsigned>{1});
  // Held by the owner so that a growth, if one were computed, would be logged as ShiftNodes.
  fromFile.Boxes().push_back(group);
  // The width is capped at 2147483647, the largest signed 32-bit value. No height was stored, so
  // the empty group's 84 remains.
  EXPECT_EQ(Dump(group),
            "1 Vocab Group #0 '' @0,500 2147483647x84 prev[] valid\n"
            "2 Vocab #0 '' @5,0 133x53 prev[] valid\n");
  TakeRecordingLog();
  // The new box follows the stored one at y 0 + 53 + 11 = 64. The width becomes 5 + 133 + 8 = 146.
  // The lowest edge with padding is 124, above the group's top at 500, so the height stops at 0;
  // unsigned, 124 - 500 would wrap to a huge growth and push everything below away.
  group->AddNode(nullptr);
  EXPECT_EQ(Dump(group),
            "1 Vocab Group #0 '' @0,500 146x0 prev[] valid\n"
            "2 Vocab #0 '' @5,0 133x53 prev[] valid\n"
            "3 Vocab #-1 '' @5,64 133x53 prev[2] valid\n");
  EXPECT_EQ(TakeRecordingLog(), Strings{"Touch()"});
  fromFile.layoutBlock = nullptr;
}

TEST_F(GroupTest, TheTemplateAnswersFromTheRowAndTheOwner) {
  List* group = TopGroup({3});
  group->AddNote()->Title("kept");
  EXPECT_EQ(group->ChildType(), NODE_LIB_VOCAB);
  EXPECT_TRUE(group->Expanded());
  group->Expanded(false);
  EXPECT_FALSE(group->Expanded());

  // Both limits equal the number of boxes present, so neither adding nor removing is allowed. The
  // log shows that the group asks the owner with its child type, 33, and its current count, 3.
  owner.Limit(CHILD, 3, 3);
  TakeRecordingLog();
  EXPECT_FALSE(group->AllowMore());
  EXPECT_FALSE(group->AllowLess());
  EXPECT_EQ(TakeRecordingLog(), (Strings{"AllowMore(33, 3)", "AllowLess(33, 3)"}));
  EXPECT_EQ(tvpptest::WhatOf<ExceptionConstraintViolated>([&] { group->Duplicate(0, 0, {}); }),
            "Error: Cannot have more than 1 of these per definition");

  // No memory for a new box: null, nothing changed.
  const std::string before = Dump(group);
  // Makes the next pool allocation fail; 0 below switches this off again before anything else
  // needs the pool.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(group->AddNode(nullptr), nullptr);
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(Dump(group), before);

  // A clone holds copies chained among themselves, and copies of the notes.
  Owner other;
  PoolPtr<NodeImp> clone(group->Clone({}, &other, nullptr));
  List* copy = dynamic_cast<List*>(clone.get());
  ASSERT_NE(copy, nullptr);
  // Equal dumps prove the same layout but not separate boxes, since prev[] holds positions within
  // a dump. The loop therefore compares the pointers, the parent and the owner.
  EXPECT_EQ(Dump(copy), Dump(group));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(Child(copy, i), Child(group, i));
    EXPECT_EQ(dynamic_cast<NodeImp*>(Child(copy, i))->Parent(), copy);
    EXPECT_EQ(dynamic_cast<NodeImp*>(Child(copy, i))->Owner(), &other);
  }
  // A previous list copied as it stood would name the source's box here and dangle once the source
  // is gone.
  EXPECT_EQ(Child(copy, 2)->PreviousNodes(), std::vector<Node*>{Child(copy, 1)});
  ASSERT_EQ(copy->Notes().size(), 1u);
  EXPECT_EQ(copy->Notes()[0]->Title(), "kept");
  EXPECT_EQ(dynamic_cast<NoteImp*>(copy->Notes()[0])->Parent(), copy);
}

// Every allocation of building, then of cloning, a group of groups of boxes
// with notes fails in turn: null or "Out of memory", never a block left.
TEST_F(GroupTest, PoolFailuresLeaveNothingBehind) {
  Block layout(session, "Layouts");
  zx_xml_file* element = nullptr;
  ASSERT_EQ(zx_aaaaxe(session, "Vocab Group", "1.0", &element), 0);
  ASSERT_EQ(zx_aaaaxf(session, element, "Index", "0"), 0);
  // Two stored notes make the build read and create notes as well, so their allocations are among
  // those that fail.
  for (const char* index : {"0", "1"}) {
    zx_xml_file* note = nullptr;
    ASSERT_EQ(zx_aaaaxe(session, "Note", "1.0", &note), 0);
    ASSERT_EQ(zx_aaaaxf(session, note, "Index", index), 0);
    ASSERT_EQ(zx_aaaaxg(session, element, "Note", ZX_XML_INCLUDE_EMBEDDED, note), 0);
  }
  ASSERT_EQ(zx_aaaaxg(session, layout.get(), "Vocab Group", ZX_XML_INCLUDE_EMBEDDED, element), 0);
  owner.layoutBlock = layout.get();

  const auto build = [&] {
    return List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "G", 0, 0,
                         std::vector<unsigned>{2, 2});
  };
  // Built before any failure is set and kept for the whole test: it supplies the expected dump and
  // is what the second attempt clones.
  PoolPtr<List> source(build());
  ASSERT_EQ(source->Notes().size(), 2u);
  const std::string expected = Dump(source.get());
  const std::function<NodeImp*()> attempts[] = {build, [&] { return source->Clone({}, &owner, nullptr); }};
  for (const auto& attempt : attempts) {
    bool built = false;
    // Round n fails the n-th allocation. If an attempt needs k of them, rounds 1 to k fail and
    // round k + 1 succeeds and ends the loop. The bound of 100 stops a loop that never gets there,
    // and the check after it then fails.
    for (unsigned n = 1; !built && n < 100; ++n) {
      // Taken anew in each round, so the source's blocks are part of the count and a leak is
      // reported for the n that caused it.
      const size_t blocks = ZxbMemPool::liveBlocks();
      ZxbMemPool::failNthGetBytes(n);
      NodeImp* made = nullptr;
      const std::string what = tvpptest::WhatOf<Exception>([&] { made = attempt(); });
      ZxbMemPool::failNthGetBytes(0);
      if (made) {
        // Nothing failed: every allocation was tried.
        built = what == "nothing thrown" && Dump(made) == expected;
        EXPECT_TRUE(built) << n;
        // Ended here so that the block count below holds for the successful round as well.
        made->Destroy();
      } else {
        EXPECT_TRUE(what == "nothing thrown" || what == "Error: Out of memory") << n << ": " << what;
      }
      EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks) << n;
    }
    EXPECT_TRUE(built);
  }
  owner.layoutBlock = nullptr;
}

}  // namespace
