// The box-type table and the box template: the table's invariants, copies
// by Clone and Duplicate, the pool's failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "test_box.h"

namespace {

using namespace TVPP;
using tvpptest::BoxLine;
using tvpptest::EngineSession;
using tvpptest::RecordingKind;
using tvpptest::RecordingLog;
using tvpptest::TemplateBox;
using Parse = RecordingKind<DefinitionParse>;
using Gender = RecordingKind<DefinitionGender>;

GroupImp* const NO_PARENT = nullptr;
const std::vector<Node*> NONE;

// An empty block of the given type, freed with the test.
class Container {
 public:
  Container(zx_session_info_* session, const char* type) : session_(session) {
    EXPECT_EQ(zx_aaaaxe(session, type, "1.0", &container_), 0);
  }
  ~Container() { zx_aaaaxj(session_, container_); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  zx_xml_file* get() const { return container_; }
  int Includes() const { return container_->include_count; }

 private:
  zx_session_info_* session_;
  zx_xml_file* container_ = nullptr;
};

TEST(BoxTypes, OneRowPerTypeInOrder) {
  std::set<std::string> sources, classes;
  for (unsigned t = 0; t < NUM_NODE_TYPES; ++t) {
    const BoxType& row = BOX_TYPES[t];
    const std::string what = ElementName(row.type);
    EXPECT_EQ(row.type, static_cast<NodeType>(t)) << what;
    EXPECT_EQ(row.IsGroup(), t >= FIRST_GROUP_NODE_TYPE) << what;
    EXPECT_EQ(row.source, "Implement" + std::string(row.interfaceName)) << what;
    EXPECT_TRUE(sources.insert(row.source).second) << what;
    EXPECT_TRUE(classes.insert(row.className).second) << what;
    EXPECT_EQ(std::string(row.interfaceName) + "Imp", row.className) << what;
    // Library and scheme boxes and their groups name a library of a kind.
    const std::string cls = row.className;
    const bool library = cls.find("Lib") != std::string::npos;
    EXPECT_EQ(library || row.library == LIBRARY_GRAMMAR, row.library != NO_LIBRARY) << what;
    if (row.library != NO_LIBRARY) {
      EXPECT_NE(LibraryTypeInfoOf(static_cast<LibraryType>(row.library)), nullptr) << what;
    }
    // Children only in list groups, of a single-box type.
    if (row.childType != NODE_TYPE_NONE) {
      EXPECT_TRUE(row.IsGroup()) << what;
      EXPECT_FALSE(BOX_TYPES[row.childType].IsGroup()) << what;
      EXPECT_EQ(BOX_TYPES[row.childType].library, row.library) << what;
    }
    // Groups never duplicate; a run without a form takes nothing.
    if (row.IsGroup()) {
      EXPECT_EQ(row.duplicate, DuplicatePolicy::Refuse) << what;
    }
    if (row.run == RunForms::None) {
      EXPECT_FALSE(row.sensitivity || row.runIndex || row.runToken) << what;
    }
  }
  EXPECT_EQ(FindBoxType(NODE_TYPE_NONE), nullptr);
  EXPECT_EQ(FindBoxType(NODE_LIB_VOCAB)->library, LIBRARY_VOCABULARY);
  EXPECT_TRUE(LibraryTypeInfoOf(static_cast<LibraryType>(FindBoxType(NODE_LIB_VOCAB)->library))->vault);
}

// Clone keeps place and Index under the new owner and parent; Duplicate of
// a copying box is detached at the new place.
TEST(BoxTemplate, CloneAndDuplicate) {
  Parse owner;
  using Vocab = TemplateBox<NODE_LIB_VOCAB>;
  PoolPtr<Vocab> box(Vocab::PoolNew(nullptr, "Given Name", 2u, 10u, 20u, std::vector<Node*>{}, &owner,
                                    static_cast<GroupImp*>(nullptr)));
  ASSERT_TRUE(box);
  box->Comment() = "remember";
  Parse other;
  std::vector<Node*> previous{box.get()};
  PoolPtr<NodeImp> clone(box->Clone(previous, &other, nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Type(), NODE_LIB_VOCAB);
  EXPECT_EQ(clone->Index(), 2u);
  EXPECT_EQ(clone->TokenName(), "Given Name");
  EXPECT_EQ(std::make_pair(clone->XCoord(), clone->YCoord()), std::make_pair(10u, 20u));
  EXPECT_EQ(clone->Owner(), &other);
  EXPECT_EQ(clone->PreviousNodes(), previous);
  EXPECT_EQ(clone->Comment(), "remember");

  PoolPtr<NodeImp> copy(box->Duplicate(30, 40, previous));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Index(), NO_INDEX);
  EXPECT_EQ(copy->Owner(), &owner);
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(std::make_pair(copy->XCoord(), copy->YCoord()), std::make_pair(30u, 40u));
  EXPECT_FALSE(copy->Attached());
}

// Every row on the template: its Type, and Duplicate by the row's policy.
template <unsigned T>
void DuplicateByPolicy(Parse& owner) {
  using Box = TemplateBox<static_cast<NodeType>(T)>;
  const BoxType& row = BOX_TYPES[T];
  const std::string what = ElementName(row.type);
  PoolPtr<Box> box(
      Box::PoolNew(nullptr, "Given Name", 0u, 5u, 6u, std::vector<Node*>{}, &owner, static_cast<GroupImp*>(nullptr)));
  ASSERT_TRUE(box) << what;
  EXPECT_EQ(box->Type(), row.type) << what;
  if (row.duplicate == DuplicatePolicy::Refuse) {
    EXPECT_EQ(tvpptest::WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(1, 2, {}); }),
              "Error: Cannot have more than 1 of these per definition")
        << what;
    return;
  }
  PoolPtr<NodeImp> copy(box->Duplicate(1, 2, {}));
  ASSERT_TRUE(copy) << what;
  EXPECT_EQ(copy->Type(), row.type) << what;
  EXPECT_EQ(copy->Index(), NO_INDEX) << what;
  EXPECT_EQ(copy->Parent(), nullptr) << what;
  EXPECT_EQ(copy->Owner(), &owner) << what;
  EXPECT_EQ(std::make_pair(copy->XCoord(), copy->YCoord()), std::make_pair(1u, 2u)) << what;
}

template <unsigned... T>
void DuplicateEveryRow(Parse& owner, std::integer_sequence<unsigned, T...>) {
  (DuplicateByPolicy<T>(owner), ...);
}

TEST(BoxTemplate, DuplicateByPolicyOnEveryRow) {
  Parse owner;
  DuplicateEveryRow(owner, std::make_integer_sequence<unsigned, NUM_NODE_TYPES>{});
}

// ---- layout and comment through the node base, every row ----

// What a box shows besides its line: colours, title, comment.
std::string Looks(NodeImp& box) {
  return box.BorderColor() + " " + box.BackgroundColor() + " " + box.Title() + " [" + box.Comment() + "]";
}

// Written by one box, read back by a fresh box of the same key; a box of
// another token keeps its defaults; a box bound to no entry writes nothing.
template <unsigned T>
void RoundTrip(zx_session_info_* session) {
  using Box = TemplateBox<static_cast<NodeType>(T)>;
  const std::string what = ElementName(static_cast<NodeType>(T));
  Parse owner;
  owner.SetLayoutFromFile(true);
  Container layout(session, "Layouts"), comments(session, "Comments");
  PoolPtr<Box> written(Box::PoolNew(session, "Given Name", 3u, 11u + T, 12u, NONE, &owner, NO_PARENT));
  ASSERT_TRUE(written) << what;
  written->Width(13);
  written->Height(2147483647u);
  written->BorderColor("0xAA");
  written->BackgroundColor("0xBB");
  written->Comment() = "line\n\rnext\n\r";
  written->WriteLayout(layout.get());
  written->WriteComment(comments.get());

  owner.layoutBlock = layout.get();
  owner.commentBlock = comments.get();
  PoolPtr<Box> read(Box::PoolNew(session, "Given Name", 3u, 0u, 0u, NONE, &owner, NO_PARENT));
  EXPECT_EQ(tvpptest::DiagramDump({read.get()}), tvpptest::DiagramDump({written.get()})) << what;
  // Titles are not stored: the tables give them.
  EXPECT_EQ(Looks(*read), Looks(*written)) << what;

  PoolPtr<Box> other(Box::PoolNew(session, "Family Name", 3u, 0u, 0u, NONE, &owner, NO_PARENT));
  const std::string t = std::to_string(T);
  EXPECT_EQ(BoxLine(*other), what + " #3 'Family Name' @0,0 " + std::to_string(100 + T) + "x" + std::to_string(20 + T));
  EXPECT_EQ(Looks(*other), "0xB" + t + " 0xF" + t + " T" + t + " []") << what;

  Container layout2(session, "Layouts"), comments2(session, "Comments");
  // A box bound to no entry is written under Index "-1" and found again.
  written->Index(NO_INDEX);
  written->WriteLayout(layout2.get());
  written->WriteComment(comments2.get());
  EXPECT_EQ(layout2.Includes() + comments2.Includes(), 2) << what;
  owner.layoutBlock = layout2.get();
  owner.commentBlock = comments2.get();
  PoolPtr<Box> unbound(Box::PoolNew(session, "Given Name", NO_INDEX, 0u, 0u, NONE, &owner, NO_PARENT));
  EXPECT_EQ(Looks(*unbound), Looks(*written)) << what;
}

template <unsigned... T>
void RoundTripEveryRow(zx_session_info_* session, std::integer_sequence<unsigned, T...>) {
  (RoundTrip<T>(session), ...);
}

TEST(NodeLayout, RoundTripOnEveryRow) {
  tvpptest::SeededAppearance appearance;
  EngineSession session;
  RoundTripEveryRow(session, std::make_integer_sequence<unsigned, NUM_NODE_TYPES>{});
}

// While the owner arranges its diagram itself, a box takes only its colours
// (and comment) from the blocks.
TEST(NodeLayout, PlaceAndSizeOnlyWhileTheLayoutIsTheFiles) {
  tvpptest::SeededAppearance appearance;
  EngineSession session;
  using Chop = TemplateBox<NODE_LIB_CHOP>;
  Container layout(session, "Layouts");
  ASSERT_NE(WriteNodeLayout(session, layout.get(), NODE_LIB_CHOP, 0, "Given Name", "0xAA", "0xBB", 7, 8, 9, 10),
            nullptr);
  Parse owner;
  owner.layoutBlock = layout.get();
  for (const bool fromFile : {false, true}) {
    owner.SetLayoutFromFile(fromFile);
    PoolPtr<Chop> box(Chop::PoolNew(session, "Given Name", 0u, 1u, 2u, NONE, &owner, NO_PARENT));
    EXPECT_EQ(BoxLine(*box), fromFile ? "Chop #0 'Given Name' @7,8 10x9" : "Chop #0 'Given Name' @1,2 118x38");
    EXPECT_EQ(box->BorderColor() + box->BackgroundColor(), "0xAA0xBB");
  }
}

// Appearance is read once for the row's column: the owner's type, or the
// shared column (whose entries are column 0's).
TEST(NodeLayout, AppearanceFromTheRowsColumn) {
  tvpptest::SeededAppearance appearance;
  Node::DefaultHeight(NODE_LIB_CHOP, 501, DEFINITION_PARSE);
  Node::DefaultHeight(NODE_LIB_REGEX_MATCH, 502, DEFINITION_PARSE);
  Node::DefaultHeight(NODE_LIB_REGEX_MATCH, 503, DEFINITION_CASE);
  Parse owner;
  PoolPtr<NodeImp> chop(TemplateBox<NODE_LIB_CHOP>::PoolNew(nullptr, "", NO_INDEX, 0u, 0u, NONE, &owner, NO_PARENT));
  PoolPtr<NodeImp> match(
      TemplateBox<NODE_LIB_REGEX_MATCH>::PoolNew(nullptr, "", NO_INDEX, 0u, 0u, NONE, &owner, NO_PARENT));
  EXPECT_EQ(chop->Height(), 501u);
  EXPECT_EQ(match->Height(), 503u);
}

// A box that names a library reports itself with the asking definition's
// context; the base names none.  No block: the comment empties.
TEST(NodeBase, UsageRecordAndAbsentBlocks) {
  Parse owner;
  PoolPtr<NodeImp> box(TemplateBox<NODE_LIB_VOCAB>::PoolNew(nullptr, "", 0u, 0u, 0u, NONE, &owner, NO_PARENT));
  const LibraryUsageContext context{nullptr, &owner};
  std::vector<UserOfFileLoaded> users;
  box->UsageOfLibrary("names.vcb", &context, users);
  EXPECT_TRUE(users.empty());
  box->AppendUser(&context, true, users);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].locale, nullptr);
  EXPECT_EQ(users[0].definition, static_cast<Definition*>(&owner));
  EXPECT_EQ(users[0].node, static_cast<Node*>(box.get()));
  EXPECT_TRUE(users[0].flag);

  box->Comment() = "kept until read";
  EXPECT_EQ(box->ReadLayout(nullptr), nullptr);
  box->ReadComment(nullptr);
  EXPECT_EQ(box->Comment(), "");
  EXPECT_TRUE(box->NextNodes().empty());
}

// ---- the template's copies and the pool ----

TEST(BoxTemplate, NoPoolMemoryGivesNull) {
  Parse owner;
  using Vocab = TemplateBox<NODE_LIB_VOCAB>;
  PoolPtr<Vocab> box(Vocab::PoolNew(nullptr, "", 0u, 0u, 0u, NONE, &owner, NO_PARENT));
  ASSERT_TRUE(box);
  const size_t live = ZxbMemPool::liveBlocks();
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(Vocab::PoolNew(nullptr, "", 0u, 0u, 0u, NONE, &owner, NO_PARENT), nullptr);
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(box->Clone(NONE, &owner, NO_PARENT), nullptr);
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(box->Duplicate(1, 2, NONE), nullptr);
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(TemplateBox<NODE_PATTERN_EXTRACTION>::PoolNewCopy(nullptr, 0u, 0u, NONE, &owner, NO_PARENT), nullptr);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
  ZxbMemPool::failNthGetBytes(0);
}

// ---- writing through the owner ----

// A chop box's library, written through the owner's chop slot; a token
// order, whose owner call may rebuild the diagram.
class ChopBox final : public BoxTemplate<ChopBox, NODE_LIB_CHOP, tvpptest::TemplateBoxInterface> {
 public:
  ChopBox(DefinitionImp* owner, const std::string& token)
      : BoxTemplate(nullptr, token, 0, 0, 0, NONE, owner, NO_PARENT) {}
  ChopBox(const ChopBox& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
          GroupImp* parent)
      : BoxTemplate(source, x, y, previous, owner, parent), library(source.library) {}
  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void Library(const std::string& name) {
    WriteThrough(library, name, [&] { owner_->SetChop(token_, name); });
  }
  std::string library = "old.chp";
};

class OrderBox final : public BoxTemplate<OrderBox, NODE_GENDER_TOKEN_ORDER, tvpptest::TemplateBoxInterface> {
 public:
  explicit OrderBox(DefinitionImp* owner) : BoxTemplate(nullptr, "", 0, 0, 0, NONE, owner, NO_PARENT) {}
  OrderBox(const OrderBox& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
           GroupImp* parent)
      : BoxTemplate(source, x, y, previous, owner, parent), order(source.order) {}
  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void TokenOrder(const std::vector<std::string>& wanted) {
    WriteThroughRebuildLast(order, wanted, [&] { owner_->SetTokenOrder(wanted); });
  }
  std::vector<std::string> order{"old"};
};

TEST(WriteThrough, OwnerFirstThenCacheOnlyWhileAttached) {
  Gender owner;
  ChopBox* attached = ChopBox::PoolNew(&owner, "Given Name");
  owner.Boxes().push_back(attached);
  PoolPtr<ChopBox> detached(ChopBox::PoolNew(&owner, "Given Name"));
  RecordingLog().clear();

  attached->Library("new.chp");
  EXPECT_EQ(attached->library, "new.chp");
  EXPECT_EQ(owner.EntryTexts("Chop", "Given Name"), std::vector<std::string>({"new.chp"}));
  owner.Refuse("SetChop");
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>([&] { attached->Library("refused.chp"); }),
            "Error: refused SetChop");
  EXPECT_EQ(attached->library, "new.chp");
  owner.ClearRefusals();
  EXPECT_EQ(RecordingLog(), std::vector<std::string>({"SetChop(Given Name, new.chp)"}));

  // Not in the owner's list: a copy that answers but never writes.
  RecordingLog().clear();
  detached->Library("mine.chp");
  EXPECT_EQ(detached->library, "mine.chp");
  PoolPtr<NodeImp> copy(attached->Duplicate(5, 5, NONE));
  static_cast<ChopBox&>(*copy).Library("copy.chp");
  EXPECT_TRUE(RecordingLog().empty());
  EXPECT_EQ(owner.EntryTexts("Chop", "Given Name"), std::vector<std::string>({"new.chp"}));
}

TEST(WriteThrough, RebuildLastRestoresOnAThrowAndSurvivesTheRebuild) {
  Gender owner;
  owner.populate = [](tvpptest::RecordingBase& d) { d.Boxes().push_back(OrderBox::PoolNew(&d)); };
  owner.PopulateNodes();
  owner.RebuildOn("SetTokenOrder");
  auto* box = dynamic_cast<OrderBox*>(owner.Boxes().at(0));

  owner.Refuse("SetTokenOrder");
  EXPECT_EQ(tvpptest::WhatOf<ExceptionInvalidInput>([&] {
              box->TokenOrder({"a", "b"});
            }),
            "Error: refused SetTokenOrder");
  EXPECT_EQ(box->order, std::vector<std::string>({"old"}));
  owner.ClearRefusals();

  // The owner ends the box while the call runs; nothing touches it after.
  box->TokenOrder({"a", "b"});
  ASSERT_EQ(owner.Boxes().size(), 1u);
  EXPECT_NE(dynamic_cast<OrderBox*>(owner.Boxes().at(0)), nullptr);
  EXPECT_EQ(owner.EntryTexts("TokenOrder"), std::vector<std::string>({"[a|b]"}));
}

}  // namespace
