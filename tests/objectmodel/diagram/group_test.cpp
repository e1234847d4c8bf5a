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
#include "engine_session.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using tvpptest::EngineSession;
using tvpptest::RecordingLog;
using tvpptest::TestBox;
using Owner = tvpptest::RecordingKind<DefinitionParse>;
using List = tvpptest::TestGroup<GROUP_LIB_VOCAB>;
using Strings = std::vector<std::string>;

constexpr NodeType CHILD = NODE_LIB_VOCAB;

// Distinct sizes for the list group and its boxes; put back afterwards.
class Appearance {
 public:
  Appearance() {
    Set(GROUP_LIB_VOCAB, 40, 100, 3, 4);
    Set(CHILD, 20, 60, 2, 6);
    Group::DefaultTopPadding(GROUP_LIB_VOCAB, 10, DEFINITION_ALL);
    Group::DefaultBottomPadding(GROUP_LIB_VOCAB, 12, DEFINITION_ALL);
    Group::DefaultLeftPadding(GROUP_LIB_VOCAB, 5, DEFINITION_ALL);
    Group::DefaultRightPadding(GROUP_LIB_VOCAB, 7, DEFINITION_ALL);
  }
  ~Appearance() {
    Set(GROUP_LIB_VOCAB, 0, 0, 0, 0);
    Set(CHILD, 0, 0, 0, 0);
    Group::DefaultTopPadding(GROUP_LIB_VOCAB, 0, DEFINITION_ALL);
    Group::DefaultBottomPadding(GROUP_LIB_VOCAB, 0, DEFINITION_ALL);
    Group::DefaultLeftPadding(GROUP_LIB_VOCAB, 0, DEFINITION_ALL);
    Group::DefaultRightPadding(GROUP_LIB_VOCAB, 0, DEFINITION_ALL);
  }

 private:
  static void Set(NodeType type, unsigned height, unsigned width, unsigned top, unsigned bottom) {
    Node::DefaultHeight(type, height, DEFINITION_ALL);
    Node::DefaultWidth(type, width, DEFINITION_ALL);
    Node::DefaultTopSpacing(type, top, DEFINITION_ALL);
    Node::DefaultBottomSpacing(type, bottom, DEFINITION_ALL);
  }
};

std::string Name(const Node* node) {
  if (dynamic_cast<const GroupImp*>(node)) return node->Title();
  const unsigned index = dynamic_cast<const NodeImp*>(node)->Index();
  return index == NO_INDEX ? "new" : "#" + std::to_string(index);
}

// One line per box, depth first: name, x, y, width x height, previous boxes.
void DumpInto(const Node* node, Strings& out) {
  std::string line = Name(node) + " " + std::to_string(node->XCoord()) + "," + std::to_string(node->YCoord()) + " " +
                     std::to_string(node->Width()) + "x" + std::to_string(node->Height()) + " <";
  for (const Node* previous : node->PreviousNodes()) line += " " + Name(previous);
  out.push_back(line + " >");
  if (const GroupImp* group = dynamic_cast<const GroupImp*>(node))
    for (const Node* child : group->Children()) DumpInto(child, out);
}
Strings Dump(const Node* node) {
  Strings out;
  DumpInto(node, out);
  return out;
}

Strings TakeLog() {
  Strings log;
  log.swap(RecordingLog());
  return log;
}

// Every block given back once the test's objects are gone.
class PoolBalance {
 public:
  PoolBalance() : blocks_(ZxbMemPool::liveBlocks()) {}
  ~PoolBalance() { EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks_); }
  PoolBalance(const PoolBalance&) = delete;
  PoolBalance& operator=(const PoolBalance&) = delete;

 private:
  size_t blocks_;
};

class GroupTest : public ::testing::Test {
 protected:
  void SetUp() override { RecordingLog().clear(); }

  // A group at the top of the owner's diagram, which ends it.
  List* TopGroup(const std::vector<unsigned>& shape, unsigned x = 100, unsigned y = 50) {
    List* group = List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "G", x, y, shape);
    owner.Boxes().push_back(group);
    return group;
  }
  Node* Child(const GroupImp* group, size_t i) const { return group->Children().at(i); }

  PoolBalance balance;  // first: checked after everything below is gone
  Appearance appearance;
  EngineSession session;
  Owner owner;
};

TEST_F(GroupTest, SizedAroundItsChildrenAndCentredThroughNestedGroups) {
  EXPECT_EQ(Dump(TopGroup({})), Strings{"G 100,50 100x40 < >"});
  EXPECT_EQ(Dump(TopGroup({1})), (Strings{"G 100,50 72x42 < >", "#0 105,60 60x20 < >"}));
  // Between two boxes: the upper's bottom spacing and the lower's top spacing.
  EXPECT_EQ(Dump(TopGroup({3})), (Strings{"G 100,50 72x98 < >", "#0 105,60 60x20 < >", "#1 105,88 60x20 < #0 >",
                                          "#2 105,116 60x20 < #1 >"}));

  List* outer = TopGroup({2, 2}, 0, 0);
  outer->Width(124);
  outer->CentreChildren();
  EXPECT_EQ(Dump(outer), (Strings{"G 0,0 124x169 < >", "G.0 25,10 72x70 < >", "#0 30,20 60x20 < >",
                                  "#1 30,48 60x20 < #0 >", "G.1 25,87 72x70 < G.0 >", "#0 30,97 60x20 < >",
                                  "#1 30,125 60x20 < #0 >"}));

  // Laid out by the file: nothing is recomputed.
  Owner fromFile(nullptr, 0, nullptr);
  PoolPtr<List> stored(List::PoolNew(static_cast<zx_session_info_*>(session), &fromFile, nullptr, "F", 0, 0,
                                     std::vector<unsigned>{2}));
  stored->Width(500);
  stored->CentreChildren();
  stored->SizeToChildren();
  EXPECT_EQ(Dump(stored.get()), (Strings{"F 0,0 500x40 < >", "#0 5,10 60x20 < >", "#1 5,38 60x20 < #0 >"}));
}

TEST_F(GroupTest, InsertPlacesLinksAndPassesTheGrowthOn) {
  List* empty = TopGroup({});
  TakeLog();
  empty->AddNode(nullptr);
  // The padding corner, no previous box; the top-level owner hears of the growth.
  EXPECT_EQ(Dump(empty), (Strings{"G 100,50 72x42 < >", "new 105,60 60x20 < >"}));
  EXPECT_EQ(TakeLog(), (Strings{"ShiftNodes(*, 0, 2)", "Touch()"}));

  struct Case {
    size_t after;  // 3: at the end
    Strings dump;
  };
  const Case cases[] = {
      {0, {"G 100,50 72x126 < >", "new 105,60 60x20 < >", "#0 105,88 60x20 < new >", "#1 105,116 60x20 < #0 >",
           "#2 105,144 60x20 < #1 >"}},
      {1, {"G 100,50 72x126 < >", "#0 105,60 60x20 < >", "new 105,88 60x20 < #0 >", "#1 105,116 60x20 < new >",
           "#2 105,144 60x20 < #1 >"}},
      {3, {"G 100,50 72x126 < >", "#0 105,60 60x20 < >", "#1 105,88 60x20 < #0 >", "#2 105,116 60x20 < #1 >",
           "new 105,144 60x20 < #2 >"}},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    group->AddNode(c.after < 3 ? Child(group, c.after) : nullptr);
    EXPECT_EQ(Dump(group), c.dump) << c.after;
  }

  // Nested: the boxes below in the parent move by exactly the growth, and a
  // top-level box below the outer group too.
  List* outer = TopGroup({2, 2}, 0, 0);
  TestBox* below = TestBox::PoolNew("below");
  below->YCoord(400, false);
  owner.Boxes().push_back(below);
  TakeLog();
  dynamic_cast<List*>(Child(outer, 0))->AddNode(nullptr);
  EXPECT_EQ(Dump(outer), (Strings{"G 0,0 84x197 < >", "G.0 5,10 72x98 < >", "#0 10,20 60x20 < >",
                                  "#1 10,48 60x20 < #0 >", "new 10,76 60x20 < #1 >", "G.1 5,115 72x70 < G.0 >",
                                  "#0 10,125 60x20 < >", "#1 10,153 60x20 < #0 >"}));
  EXPECT_EQ(below->YCoord(), 428u);
  EXPECT_EQ(TakeLog(), (Strings{"ShiftNodes(*, 0, 28)", "Touch()", "Touch()"}));
}

TEST_F(GroupTest, RemoveHandsThePreviousListOnAndMovesNothingBelow) {
  struct Case {
    size_t removed;
    Strings dump;
  };
  const Case cases[] = {
      {0, {"G 100,50 72x98 < >", "#1 105,88 60x20 < >", "#2 105,116 60x20 < #1 >"}},
      {1, {"G 100,50 72x98 < >", "#0 105,60 60x20 < >", "#2 105,116 60x20 < #0 >"}},
      {2, {"G 100,50 72x70 < >", "#0 105,60 60x20 < >", "#1 105,88 60x20 < #0 >"}},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    TakeLog();
    group->RemoveNode(Child(group, c.removed));
    EXPECT_EQ(Dump(group), c.dump) << c.removed;
    EXPECT_EQ(TakeLog(), Strings{"Touch()"}) << c.removed;
  }

  // The last child gone: a note left keeps the group around it; with
  // neither, the size stays.
  List* noted = TopGroup({1});
  Note* note = noted->AddNote();
  note->XCoord(120, false);
  note->YCoord(70, false);
  note->Width(30);
  note->Height(30);
  noted->RemoveNode(Child(noted, 0));
  EXPECT_EQ(Dump(noted), Strings{"G 100,50 57x62 < >"});
  List* bare = TopGroup({1});
  bare->RemoveNode(Child(bare, 0));
  EXPECT_EQ(Dump(bare), Strings{"G 100,50 72x42 < >"});

  // Shrinking inside a parent moves nothing below.
  List* outer = TopGroup({2, 2}, 0, 0);
  List* first = dynamic_cast<List*>(Child(outer, 0));
  const Strings second = Dump(Child(outer, 1));
  TakeLog();
  first->RemoveNode(Child(first, 1));
  EXPECT_EQ(Dump(first), (Strings{"G.0 5,10 72x42 < >", "#0 10,20 60x20 < >"}));
  EXPECT_EQ(Dump(Child(outer, 1)), second);
  EXPECT_EQ(TakeLog(), Strings{"Touch()"});
}

TEST_F(GroupTest, MoveRestacksInTheNewOrder) {
  struct Case {
    size_t node, after;
    Strings dump;
  };
  const Case cases[] = {
      // Adjacent: exactly swapped.
      {2, 1, {"G 100,50 72x98 < >", "#0 105,60 60x20 < >", "#2 105,88 60x20 < #0 >", "#1 105,116 60x20 < #2 >"}},
      // Not adjacent, down and up: stacked again, nothing overlaps.
      {0, 2, {"G 100,50 72x98 < >", "#1 105,60 60x20 < >", "#0 105,88 60x20 < #1 >", "#2 105,116 60x20 < #0 >"}},
      {2, 0, {"G 100,50 72x98 < >", "#2 105,60 60x20 < >", "#0 105,88 60x20 < #2 >", "#1 105,116 60x20 < #0 >"}},
  };
  for (const Case& c : cases) {
    List* group = TopGroup({3});
    TakeLog();
    group->MoveNode(Child(group, c.node), Child(group, c.after));
    EXPECT_EQ(Dump(group), c.dump) << c.node << " before " << c.after;
    EXPECT_EQ(TakeLog(), Strings{"Touch()"});
  }
}

TEST_F(GroupTest, RefusalsChangeNothing) {
  List* group = TopGroup({3});
  List* other = TopGroup({1});
  Node* first = Child(group, 0);
  Node* foreign = Child(other, 0);
  const Strings before = Dump(group);
  const size_t blocks = ZxbMemPool::liveBlocks();
  TakeLog();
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
  EXPECT_EQ(TakeLog(), Strings{});
}

TEST_F(GroupTest, MovingAGroupCarriesItsDescendantsNotItsNotes) {
  List* outer = TopGroup({2, 1}, 0, 0);
  Note* note = outer->AddNote();
  note->XCoord(50, false);
  outer->XCoord(10, false);
  outer->YCoord(5, false);
  EXPECT_EQ(Dump(outer), (Strings{"G 10,5 84x113 < >", "G.0 15,15 72x42 < >", "#0 20,25 60x20 < >",
                                  "G.1 15,64 72x42 < G.0 >", "#0 20,74 60x20 < >"}));
  EXPECT_EQ(note->XCoord(), 50u);
  outer->XCoord(0, true);
  EXPECT_EQ(Dump(outer)[0], "G 0,5 84x113 < >");
  EXPECT_EQ(Dump(outer)[1], "G.0 15,15 72x42 < >");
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
    group->InsertNode(nullptr, TestBox::PoolNew("box", c.validChild));
    group->Message(c.message);
    std::string why = "stale";
    EXPECT_EQ(group->Valid(why), c.valid);
    EXPECT_EQ(why, c.why);
  }
}

// A property of an element, "" when absent.
std::string Property(zx_session_info_* session, zx_xml_file* element, const char* name) {
  char value[ZX_XML_VALUE_SIZE] = "";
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

class Block {
 public:
  Block(zx_session_info_* session, const char* type) : session_(session) {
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
  EXPECT_EQ(Includes(session, comments.get()), (Strings{"Vocab Group 0", "Vocab 1"}));

  // Read back into a rebuilt group: the notes are that group's only.
  owner.layoutBlock = layout.get();
  PoolPtr<List> rebuilt(List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "R", 0, 0,
                                      std::vector<unsigned>{}));
  ASSERT_EQ(rebuilt->Notes().size(), 2u);
  EXPECT_EQ(rebuilt->Notes()[0]->Title(), "one");
  EXPECT_EQ(rebuilt->Notes()[1]->Title(), "two");
  EXPECT_EQ(rebuilt->Notes()[1]->Comment(), "a\n\rb");
  EXPECT_EQ(dynamic_cast<NoteImp*>(rebuilt->Notes()[1])->Parent(), rebuilt.get());
  PoolPtr<List> otherToken(List::PoolNew(static_cast<zx_session_info_*>(session), &owner, nullptr, "T", 0, 0,
                                         std::vector<unsigned>{}, "Given Name"));
  EXPECT_TRUE(otherToken->Notes().empty());
  PoolPtr<NoteImp> onDefinition(NoteImp::PoolNew(session, &owner, 0));
  EXPECT_NE(onDefinition->Title(), "one");
  owner.layoutBlock = nullptr;
}

TEST_F(GroupTest, BadStoredValuesNeitherWrapNorShift) {
  Block layout(session, "Layouts");
  auto element = [&](const char* type, std::vector<std::pair<const char*, const char*>> properties) {
    zx_xml_file* e = nullptr;
    EXPECT_EQ(zx_aaaaxe(session, type, "1.0", &e), 0);
    for (const auto& [name, value] : properties) EXPECT_EQ(zx_aaaaxf(session, e, name, value), 0);
    EXPECT_EQ(zx_aaaaxg(session, layout.get(), type, ZX_XML_INCLUDE_EMBEDDED, e), 0);
  };
  element("Vocab Group", {{"Index", "0"}, {"XCoord", "0"}, {"YCoord", "500"}, {"Width", "4294967295"}});
  element("Vocab", {{"Index", "0"}, {"XCoord", "5"}, {"YCoord", "0"}});
  Owner fromFile(session, 0, nullptr);
  fromFile.layoutBlock = layout.get();
  List* group = List::PoolNew(static_cast<zx_session_info_*>(session), &fromFile, nullptr, "G", 0, 0,
                              std::vector<unsigned>{1});
  fromFile.Boxes().push_back(group);
  EXPECT_EQ(Dump(group), (Strings{"G 0,500 2147483647x40 < >", "#0 5,0 60x20 < >"}));
  TakeLog();
  group->AddNode(nullptr);
  EXPECT_EQ(Dump(group), (Strings{"G 0,500 72x0 < >", "#0 5,0 60x20 < >", "new 5,28 60x20 < #0 >"}));
  EXPECT_EQ(TakeLog(), Strings{"Touch()"});
  fromFile.layoutBlock = nullptr;
}

TEST_F(GroupTest, TheTemplateAnswersFromTheRowAndTheOwner) {
  List* group = TopGroup({3});
  group->AddNote()->Title("kept");
  EXPECT_EQ(group->ChildType(), NODE_LIB_VOCAB);
  EXPECT_TRUE(group->Expanded());
  group->Expanded(false);
  EXPECT_FALSE(group->Expanded());

  owner.Limit(CHILD, 3, 3);
  TakeLog();
  EXPECT_FALSE(group->AllowMore());
  EXPECT_FALSE(group->AllowLess());
  EXPECT_EQ(TakeLog(), (Strings{"AllowMore(33, 3)", "AllowLess(33, 3)"}));
  EXPECT_EQ(tvpptest::WhatOf<ExceptionConstraintViolated>([&] { group->Duplicate(0, 0, {}); }),
            "Error: Cannot have more than 1 of these per definition");

  // A clone holds copies chained among themselves, and copies of the notes.
  Owner other;
  PoolPtr<NodeImp> clone(group->Clone({}, &other, nullptr));
  List* copy = dynamic_cast<List*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Dump(copy), Dump(group));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(Child(copy, i), Child(group, i));
    EXPECT_EQ(dynamic_cast<NodeImp*>(Child(copy, i))->Parent(), copy);
    EXPECT_EQ(dynamic_cast<NodeImp*>(Child(copy, i))->Owner(), &other);
  }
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
  PoolPtr<List> source(build());
  ASSERT_EQ(source->Notes().size(), 2u);
  const Strings expected = Dump(source.get());
  const std::function<NodeImp*()> attempts[] = {build, [&] { return source->Clone({}, &owner, nullptr); }};
  for (const auto& attempt : attempts) {
    bool built = false;
    for (unsigned n = 1; !built && n < 100; ++n) {
      const size_t blocks = ZxbMemPool::liveBlocks();
      ZxbMemPool::failNthGetBytes(n);
      NodeImp* made = nullptr;
      const std::string what = tvpptest::WhatOf<Exception>([&] { made = attempt(); });
      ZxbMemPool::failNthGetBytes(0);
      if (made) {
        // Nothing failed: every allocation was tried.
        built = what == "nothing thrown" && Dump(made) == expected;
        EXPECT_TRUE(built) << n;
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
