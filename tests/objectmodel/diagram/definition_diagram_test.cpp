// A definition's diagram as a whole, on the recording kind: lining up,
// arranging, shifting, rebuilding without losing what the user made, copies,
// notes loaded once, the prepared layout block, library use and categories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_box.h"
#include "test_group.h"

namespace {

using namespace TVPP;
using Strings = std::vector<std::string>;
using List = tvpptest::TestGroup<GROUP_LIB_VOCAB>;

// A box that names the library file equal to its title.
class UserBox final : public tvpptest::TestBox {
 public:
  using TestBox::TestBox;
  static UserBox* PoolNew(const std::string& title) { return PoolNewObject<UserBox>(title); }
  // A box reports itself only when the asked file equals its title exactly, so a test picks the
  // users of a library by naming boxes "a.voc" or "b.voc".
  void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                      std::vector<UserOfFileLoaded>& out) const override {
    if (file == Title()) AppendUser(context, false, out);
  }
  // No test here copies a diagram that holds a UserBox, so a null clone is enough to satisfy the
  // interface.
  TVPP::NodeImp* Clone(const std::vector<Node*>&, DefinitionImp*, GroupImp*) const override { return nullptr; }
};

// A kind whose diagram is: Chop, Normalization Rgx, [a list group of two
// vocabularies,] Number Check, stacked 10 apart from the top; widths as
// the test sets them while the layout is not the file's.
class DiagramKind : public tvpptest::RecordingKind<DefinitionParse> {
 public:
  // The flag is set at construction because PopulateNodes reads it to decide whether the test's
  // widths apply and whether the boxes are lined up.
  DiagramKind(zx_session_info_* session, bool fromFile) : RecordingKind(session, 0u, nullptr) {
    SetLayoutFromFile(fromFile);
  }
  using DefinitionImp::AlignNodesVertical;
  using DefinitionImp::CopyNodesAndNotes;
  using DefinitionImp::LoadNotes;
  using DefinitionImp::LookupNodeOrder;
  using DefinitionImp::MergeCategories;

  // Indexed 0 for Chop, 1 for Normalization Rgx and 2 for Number Check; a shorter list leaves the
  // remaining boxes at their default width.
  std::vector<unsigned> widths;  // of the three single boxes; none: the defaults
  bool group = false;
  // Zero means the group keeps its own width.
  unsigned groupWidth = 0;

  // Builds the boxes from the top down and leaves the horizontal places to AlignNodesVertical.
  // With the default heights Chop takes 0 to 38, the next box starts at 48 and is 44 high, the
  // group starts at 102 and is 129 high, so Number Check starts at 241.
  void PopulateNodes() override {
    unsigned y = 0;
    Node* previous = nullptr;
    // Links the box to the one stacked before it and moves y on by the height the box really has,
    // so a taller group pushes down what follows without a fixed table of places.
    auto stack = [&](NodeImp* box) {
      box->YCoord(y, false);
      box->SetPreviousNodes(previous ? std::vector<Node*>{previous} : std::vector<Node*>{});
      Boxes().push_back(box);
      previous = box;
      y = box->YCoord() + box->Height() + 10;
    };
    // The width must be set before the boxes are lined up, since centring is worked out from the
    // widths.
    auto single = [&](NodeImp* box, size_t i) {
      if (!LayoutFromFile() && i < widths.size()) box->Width(widths[i]);
      stack(box);
    };
    single(tvpptest::TemplateBox<NODE_LIB_CHOP>::PoolNew(Session(), "", 0u, 0u, y, std::vector<Node*>{}, this,
                                                         static_cast<GroupImp*>(nullptr)),
           0);
    single(tvpptest::TemplateBox<NODE_LIB_REGEX_NORMALIZATION>::PoolNew(Session(), "", 0u, 0u, y,
                                                                        std::vector<Node*>{}, this,
                                                                        static_cast<GroupImp*>(nullptr)),
           1);
    if (group) {
      List* list = List::PoolNew(Session(), this, nullptr, "G", 0u, y, std::vector<unsigned>{2});
      if (!LayoutFromFile() && groupWidth) list->Width(groupWidth);
      stack(list);
    }
    single(tvpptest::TemplateBox<NODE_NUMBER_CHECK>::PoolNew(Session(), "", 0u, 0u, y, std::vector<Node*>{}, this,
                                                             static_cast<GroupImp*>(nullptr)),
           2);
    // Runs after the last box is in, because the widest box sets the centre line for the others.
    if (!LayoutFromFile()) AlignNodesVertical();
    // Every rebuild passes through here again, so LoadNotes itself has to keep from adding the
    // same notes twice; the rebuild tests below depend on that.
    LoadNotes(ReadLayoutBlock());
  }
  // Names the DefinitionImp version outright, so that these tests exercise the real arranging and
  // not whatever RecordingKind supplies; UsageOfLibrary below does the same.
  void ArrangeNodesDefault() override { DefinitionImp::ArrangeNodesDefault(); }
  void UsageOfLibrary(const std::string& file, std::vector<UserOfFileLoaded>& out) const override {
    DefinitionImp::UsageOfLibrary(file, out);
  }
};

using tvpptest::PoolBalance;

class DefinitionDiagramTest : public ::testing::Test {
 protected:
  void SetUp() override { tvpptest::RecordingLog().clear(); }

  // A layout block the test owns.
  zx_xml_file* Keep(zx_xml_file* block) {
    // The document takes the block over and keeps it until the fixture goes, so a block may
    // outlive the definition that prepared it and can be read by several others.
    blocks.emplace_back(new XmlDocument(session));
    *blocks.back()->Out() = block;
    return block;
  }
  static std::string Dump(const DefinitionImp& d) { return tvpptest::DiagramDump(d.Nodes()); }
  static std::string Colours(const DefinitionImp& d) {
    std::string text;
    for (const Node* box : d.Nodes()) text += box->BorderColor() + "/" + box->BackgroundColor() + " ";
    return text;
  }
  // Finds the first list group at the top level, or null when there is none. A rebuild replaces
  // the boxes, so call it again afterwards and don't hold on to the old pointer.
  static List* GroupOf(const DefinitionImp& d) {
    for (Node* box : d.Nodes())
      if (List* list = dynamic_cast<List*>(box)) return list;
    return nullptr;
  }

  // Declared first and so destroyed last: the balance is taken after the session, the appearance
  // and the kept blocks are gone. The blocks come last in the list so that they are freed while
  // the session still exists.
  PoolBalance balance;
  tvpptest::SeededAppearance appearance;
  tvpptest::EngineSession session;
  std::vector<std::unique_ptr<XmlDocument>> blocks;
};

TEST_F(DefinitionDiagramTest, LinesUpTheTopLevelAndCentresGroupsWhileTheLayoutIsNotTheFiles) {
  // The widest box is 100, so the box of 60 sits at (100 - 60) / 2 = 20 and the box of 61 at 39 /
  // 2 = 19, rounded down.
  DiagramKind plain(session, false);
  plain.widths = {100, 60, 61};
  plain.PopulateNodes();
  EXPECT_EQ(Dump(plain),
            "1 Chop #0 '' @0,0 100x38 prev[] valid\n"
            "2 Normalization Rgx #0 '' @20,48 60x44 prev[1] valid\n"
            "3 Number Check #0 '' @19,102 61x56 prev[2] valid\n");

  // Here the group of 300 is the widest: Chop with 118 goes to 91, and the vocabularies of 133 are
  // centred inside the group at 167 / 2 = 83.
  DiagramKind grouped(session, false);
  grouped.group = true;
  grouped.groupWidth = 300;
  grouped.PopulateNodes();
  EXPECT_EQ(Dump(grouped),
            "1 Chop #0 '' @91,0 118x38 prev[] valid\n"
            "2 Normalization Rgx #0 '' @88,48 124x44 prev[1] valid\n"
            "3 Vocab Group #0 '' @0,102 300x129 prev[2] valid\n"
            "4 Vocab #0 '' @83,107 133x53 prev[] valid\n"
            "5 Vocab #1 '' @83,171 133x53 prev[4] valid\n"
            "6 Number Check #0 '' @82,241 136x56 prev[3] valid\n");

  // Laid out by the file: nothing moves.
  DiagramKind stored(session, true);
  // These widths are ignored because the layout counts as the file's; the boxes stay at x 0 with
  // their default widths.
  stored.widths = {100, 60, 61};
  stored.PopulateNodes();
  const std::string before = Dump(stored);
  stored.AlignNodesVertical();
  EXPECT_EQ(Dump(stored), before);
  // Shows that the second box really stands at x 0, so the unchanged dump above does not come from
  // a diagram that was centred already.
  EXPECT_NE(before.find("@0,48"), std::string::npos);
}

TEST_F(DefinitionDiagramTest, ShiftsOnlyTheTopLevelBoxesBelow) {
  DiagramKind d(session, false);
  d.group = true;
  d.PopulateNodes();
  const std::string before = Dump(d);
  // Nothing lies below the last box, so neither the 5 across nor the 7 down moves a box; the
  // starting box itself is not shifted.
  d.ShiftNodes(d.LastNode(), 5, 7);
  EXPECT_EQ(Dump(d), before);

  List* list = GroupOf(d);
  // A box inside a group is not a valid starting point, and the refusal comes before anything has
  // moved.
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>([&] { d.ShiftNodes(list->Nodes()[0], 0, 7); }),
            "Error: No such node 'node'");
  EXPECT_EQ(Dump(d), before);
  // Positions count from zero along the top level, and a box that is not there gives ~0u.
  EXPECT_EQ(d.LookupNodeOrder(list), 2u);
  EXPECT_EQ(d.LookupNodeOrder(list->Nodes()[0]), ~0u);

  // The group and its children move along; the box above stays.
  d.ShiftNodes(d.Nodes()[1], 0, 7);
  const std::string after = Dump(d);
  EXPECT_NE(after.find("3 Vocab Group #0 '' @"), std::string::npos);
  EXPECT_EQ(list->YCoord(), 102u + 7u);
  EXPECT_EQ(list->Nodes()[0]->YCoord(), 107u + 7u);
  EXPECT_EQ(d.Nodes()[1]->YCoord(), 48u);
}

TEST_F(DefinitionDiagramTest, ARebuildKeepsCommentsMovesAndGroupNotesAndNotesAreLoadedOnce) {
  DiagramKind d(session, true);
  d.group = true;
  d.PopulateNodes();
  ASSERT_EQ(d.Notes().size(), 0u);
  d.AddNote()->Title("first");
  d.AddNote()->Title("second");
  d.AddNote()->Title("third");
  // The line break inside the comment checks that the text survives being written to the layout
  // block and read back.
  d.Nodes()[0]->Comment() = "line one\n\rline two";
  d.Nodes()[1]->XCoord(333, true);
  GroupOf(d)->AddNote()->Title("inside");
  // Taking out the middle note tests both sides: the two others must come back after a rebuild,
  // and the removed one must not.
  d.RemoveNote(d.Notes()[1]);

  // Three rounds, so that anything added once per rebuild would show up as a wrong count.
  for (int i = 0; i < 3; ++i) d.RepopulateNodes();
  EXPECT_EQ(d.Nodes()[0]->Comment(), "line one\n\rline two");
  EXPECT_EQ(d.Nodes()[1]->XCoord(), 333u);
  ASSERT_EQ(GroupOf(d)->Notes().size(), 1u);
  EXPECT_EQ(GroupOf(d)->Notes()[0]->Title(), "inside");
  ASSERT_EQ(d.Notes().size(), 2u);
  EXPECT_EQ(d.Notes()[1]->Title(), "third");

  // Saved and loaded again: the same notes, no more.
  DiagramKind reloaded(session, true);
  reloaded.group = true;
  // The fixture owns the block, and PopulateNodes of the second definition reads it through
  // ReadLayoutBlock.
  reloaded.layoutBlock = Keep(d.PrepareLayoutBlock());
  reloaded.PopulateNodes();
  ASSERT_EQ(reloaded.Notes().size(), 2u);
  EXPECT_EQ(reloaded.Notes()[0]->Title(), "first");
  EXPECT_EQ(reloaded.Notes()[1]->Title(), "third");
  EXPECT_EQ(Dump(reloaded), Dump(d));
  reloaded.RepopulateNodes();
  EXPECT_EQ(reloaded.Notes().size(), 2u);

  // A second LoadNotes on the same object adds nothing.
  reloaded.LoadNotes(reloaded.layoutBlock);
  EXPECT_EQ(reloaded.Notes().size(), 2u);
}

TEST_F(DefinitionDiagramTest, ArrangingRecomputesPlacesAndKeepsColoursCommentsAndNotes) {
  DiagramKind first(session, false);
  first.widths = {100, 60, 61};
  first.PopulateNodes();
  const std::string arranged = Dump(first);

  // A stored layout with other places and colours.
  DiagramKind d(session, true);
  // Without effect while the layout is the file's; the widths come into play once
  // ArrangeNodesDefault has cleared that flag and the boxes are built anew.
  d.widths = {100, 60, 61};
  {
    // The author ends with this scope, so what d reads later comes from the kept block alone.
    DiagramKind author(session, true);
    author.PopulateNodes();
    for (Node* box : author.Nodes()) {
      box->XCoord(box->XCoord() + 40, true);
      box->Width(77);
      box->BorderColor("0xAAA");
    }
    author.AddNote()->Title("kept");
    d.layoutBlock = Keep(author.PrepareLayoutBlock());
  }
  d.PopulateNodes();
  // The author's boxes stood at x 0 and were moved by 40, which proves that the stored places were
  // taken before arranging replaces them.
  EXPECT_EQ(d.Nodes()[0]->XCoord(), 40u);
  d.Nodes()[2]->Comment() = "why";

  d.ArrangeNodesDefault();
  EXPECT_FALSE(d.LayoutFromFile());
  // The stored offset of 40 and width of 77 are both gone: the result equals a diagram that never
  // had a stored layout.
  EXPECT_EQ(Dump(d), arranged);
  // The border is the stored colour; the background was not changed by the author and keeps its
  // seeded value.
  EXPECT_EQ(Colours(d), "0xAAA/0xF18 0xAAA/0xF24 0xAAA/0xF36 ");
  EXPECT_EQ(d.Nodes()[2]->Comment(), "why");
  ASSERT_EQ(d.Notes().size(), 1u);
  EXPECT_EQ(d.Notes()[0]->Title(), "kept");
}

TEST_F(DefinitionDiagramTest, ACopyRepointsPreviousBoxesByPositionAndCopiesTheNotes) {
  DiagramKind source(session, false);
  source.group = true;
  source.PopulateNodes();
  source.AddNote()->Title("n");
  List* list = GroupOf(source);
  // A previous box inside a group has no counterpart at the top.
  dynamic_cast<NodeImp*>(source.Nodes()[3])->SetPreviousNodes({list->Nodes()[1], source.Nodes()[0]});

  DiagramKind copy(session, false);
  copy.CopyNodesAndNotes(&source);
  // Number Check had the group's second vocabulary and Chop as previous boxes. The vocabulary has
  // no top-level position and is dropped, while Chop at position 0 becomes the copy's own Chop,
  // hence prev[1].
  EXPECT_EQ(Dump(copy),
            "1 Chop #0 '' @15,0 118x38 prev[] valid\n"
            "2 Normalization Rgx #0 '' @12,48 124x44 prev[1] valid\n"
            "3 Vocab Group #0 '' @0,102 148x129 prev[2] valid\n"
            "4 Vocab #0 '' @7,107 133x53 prev[] valid\n"
            "5 Vocab #1 '' @7,171 133x53 prev[4] valid\n"
            "6 Number Check #0 '' @6,241 136x56 prev[1] valid\n");
  for (size_t i = 0; i < copy.Nodes().size(); ++i) EXPECT_NE(copy.Nodes()[i], source.Nodes()[i]);
  ASSERT_EQ(copy.Notes().size(), 1u);
  EXPECT_EQ(copy.Notes()[0]->Title(), "n");
  // The notes came with the copy: the copy's own PopulateNodes adds none.
  copy.layoutBlock = Keep(source.PrepareLayoutBlock());
  copy.RepopulateNodes();
  EXPECT_EQ(copy.Notes().size(), 1u);

  // A clone the pool cannot make.
  DiagramKind refused(session, false);
  // Makes the next request to the pool fail, and zero switches that off again; it must be reset
  // before later code takes memory from the pool.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { refused.CopyNodesAndNotes(&source); }),
            "Error: Out of memory");
  ZxbMemPool::failNthGetBytes(0);
  // A copy that fails leaves no half-made diagram behind.
  EXPECT_TRUE(refused.Nodes().empty());
}

TEST_F(DefinitionDiagramTest, LoadNotesCountsTheTopLevelNotesOnly) {
  DiagramKind author(session, false);
  author.group = true;
  author.PopulateNodes();
  author.AddNote()->Title("a");
  author.AddNote()->Title("b");
  GroupOf(author)->AddNote()->Title("in group");
  zx_xml_file* block = Keep(author.PrepareLayoutBlock());

  // Depth first, notes last, numbered by position.
  Strings order;
  // A group is followed directly by its children. The note inside the group is missing from this
  // list, so its eight entries are six boxes and two top-level notes.
  for (int32_t i = 0; i < block->include_count; ++i) order.push_back(block->includes[i].file->type);
  EXPECT_EQ(order, (Strings{"Chop", "Normalization Rgx", "Vocab Group", "Vocab", "Vocab", "Number Check", "Note",
                            "Note"}));

  // This definition has no boxes at all: LoadNotes works from the block alone, and a null block
  // simply gives no notes.
  DiagramKind d(session, false);
  d.LoadNotes(block);
  ASSERT_EQ(d.Notes().size(), 2u);
  EXPECT_EQ(d.Notes()[0]->Title(), "a");
  EXPECT_EQ(d.Notes()[1]->Title(), "b");
  DiagramKind none(session, false);
  none.LoadNotes(nullptr);
  EXPECT_TRUE(none.Notes().empty());
}

// A write the engine refuses half way (a note title too long for a session
// that refuses to cut): no block comes back, and a rebuild fails before it
// ends a box.
TEST_F(DefinitionDiagramTest, ARefusedWriteFailsThePrepareAndTheRebuildKeepsTheDiagram) {
  DiagramKind d(session, true);
  d.group = true;
  d.PopulateNodes();
  d.AddNote()->Title(std::string(5000, 'x'));
  const std::vector<Node*> boxes = d.Nodes();
  // Switched on after the long title is set and added to the options already in force, so the
  // refusal comes from writing the block.
  zx_options_set(session, zx_options_get(session) | ZX_OPT_TRUNCATE_ERROR);
  // Finding the text at position 0 with rfind is a starts-with test, which leaves the rest of the
  // engine's message open.
  EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { d.PrepareLayoutBlock(); }).rfind("TV error -9002", 0), 0u);
  EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { d.RepopulateNodes(); }).rfind("TV error -9002", 0), 0u);
  // Compares the pointers, so it proves that the very same boxes are still there and not
  // equal-looking new ones.
  EXPECT_EQ(d.Nodes(), boxes);
  EXPECT_EQ(d.Notes().size(), 1u);
}

TEST_F(DefinitionDiagramTest, UsageReachesBoxesInsideGroupsAndKeepsDuplicates) {
  DiagramKind d(session, false);
  d.group = true;
  d.PopulateNodes();
  List* list = GroupOf(d);
  list->InsertNode(nullptr, UserBox::PoolNew("a.voc"));
  d.Boxes().push_back(UserBox::PoolNew("a.voc"));
  d.Boxes().push_back(UserBox::PoolNew("b.voc"));

  // Starts with one empty entry to show that results are appended: 1 + 2 users gives 3, and out[0]
  // stays untouched.
  std::vector<UserOfFileLoaded> out(1);
  d.UsageOfLibrary("a.voc", out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].node, nullptr);
  EXPECT_EQ(out[1].node, list->Nodes().back());
  // Four boxes come from PopulateNodes, so the pushed "a.voc" is at index 4 and "b.voc" at 5. The
  // group's user comes first because the group stands before it in the diagram.
  EXPECT_EQ(out[2].node, d.Nodes()[4]);
  EXPECT_EQ(out[1].definition, &d);
  EXPECT_EQ(out[1].locale, nullptr);
}

TEST_F(DefinitionDiagramTest, AllCategoriesMergesInByteOrderWithTheVocabularyTextFirst) {
  DiagramKind d(session, false);
  // Both lists hold "a", and the vocabularies hold "b" twice, so the merge has to settle
  // duplicates between the lists as well as within one.
  d.AnswerWith("GetCategoriesFromVocabs", [](tvpptest::RecordingBase&, tvpptest::SlotCall& call) {
    call.args[0].out(std::vector<AbbrevDesc>{{"b", "vocab b"}, {"a", "vocab a"}, {"b", "second b"}});
    call.answered = true;
  });
  d.AnswerWith("GetCategoriesFromGrammars", [](tvpptest::RecordingBase&, tvpptest::SlotCall& call) {
    call.args[0].out(std::vector<AbbrevDesc>{{"B", "grammar B"}, {"a", "grammar a"}, {"c", "grammar c"}});
    call.answered = true;
  });
  std::vector<AbbrevDesc> out{{"z", "kept"}};
  d.AllCategories(out);
  Strings texts;
  for (const AbbrevDesc& c : out) texts.push_back(c.abbreviation + "=" + c.description);
  // The entry already in out stays in front and is not sorted in. Capital B comes before a in byte
  // order, and of the two texts for b the first one is kept.
  EXPECT_EQ(texts, (Strings{"z=kept", "B=grammar B", "a=vocab a", "b=vocab b", "c=grammar c"}));

  // A kind without the lists: the refusal goes through.
  DiagramKind plain(session, false);
  EXPECT_EQ(tvpptest::WhatOf<ExceptionConstraintViolated>([&] { plain.AllCategories(out); }),
            "Error: Method is not applicable for this definition");
}

}  // namespace
