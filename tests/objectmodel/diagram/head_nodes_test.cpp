// The head boxes over the recording kind: what each reads of its definition
// when built, setters that write first and show only what the definition
// took, the one-of-a-kind refusal, clones, stored layouts, the window-size
// range, validity of the case, gender and identification heads, and pool
// failures while the entity list is built or copied.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "seeded_appearance.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::RecordingBase;
using tvpptest::RecordingLog;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

using tvpptest::Ender;
using tvpptest::OwnerPtr;
using BoxPtr = std::unique_ptr<NodeImp, Ender>;

// A recording definition of that kind as the engine would hold it (its
// layout from the file), its store preloaded with a value for every head
// setting.
OwnerPtr MakeOwner(DefinitionType kind, bool surface = true) {
  OwnerPtr owner = tvpptest::MakeRecordingOwner(kind);
  auto& store = dynamic_cast<RecordingBase&>(*owner);
  store.Entries("Surface") = {{surface}};
  store.Entries("OutputCase", "") = {{CASE_PROPER}};
  store.Entries("ForceChoice") = {{true}};
  store.Entries("UseBookendsFlag") = {{true}};
  store.Entries("WindowSize") = {{3u}};
  store.Entries("ScoringBias") = {{SCORING_BIAS_EQUAL}};
  // Two entries with different flags: EntityText turns them into "Female=F Male=M! ", and the pool
  // test relies on both taking a block.
  store.Entries("Entity") = {{std::string("Female"), std::string("F"), false},
                             {std::string("Male"), std::string("M"), true}};
  return owner;
}

RecordingBase& Store(const OwnerPtr& owner) { return dynamic_cast<RecordingBase&>(*owner); }

// A head built for owner and held by its top-level list, as a kind's
// PopulateNodes leaves it.
template <class Head>
Head* Attach(zx_session_info_* session, const OwnerPtr& owner) {
  Head* head = Head::PoolNew(session, owner.get());
  // Being in the list makes the head attached, the state in which its setters write to the
  // definition. It also hands over ownership: callers keep a plain pointer and must not destroy
  // the head themselves.
  Store(owner).Boxes().push_back(head);
  return head;
}

// Drops the head's own type from the result, so that the instantiations for different heads share
// one signature and fit HeadRow::attach.
template <class Head>
NodeImp* AttachAny(zx_session_info_* session, const OwnerPtr& owner) {
  return Attach<Head>(session, owner);
}

// A setter of one head: the value it shows before (from the store) and
// after setting, and the owner call it makes.
struct Setter {
  const char* slot;
  std::function<void(Node&)> set;
  std::function<std::string(const Node&)> shown;
  // before and after have to differ, or a setter that does nothing would pass; logged is the owner
  // call as text, such as "SetSurface(false)".
  std::string before, after, logged;
};

template <class I>
const I& As(const Node& node) {
  return dynamic_cast<const I&>(node);
}
template <class I>
I& As(Node& node) {
  return dynamic_cast<I&>(node);
}
std::string Text(bool value) { return value ? "true" : "false"; }

// One row per head drives the tests that loop over Heads(), so a new head needs a row to be
// covered by them. attach builds the head, reads lists in order the owner calls expected
// meanwhile, and fields is null for a head with nothing of its own to compare.
struct HeadRow {
  DefinitionType kind;
  NodeType type;
  std::function<NodeImp*(zx_session_info_*, const OwnerPtr&)> attach;
  Strings reads;
  std::vector<Setter> setters;
  // What the row shows of its own fields, for comparing a clone.
  std::function<std::string(const Node&)> fields;
};

// Writes an entry as name=value, then an exclamation mark if its flag is set, then a space. An
// empty list gives an empty text.
std::string EntityText(const ParameterEntityValues* list) {
  std::string text;
  for (const ParameterEntityTriple* e : list->Entities()) text += e->Name() + "=" + e->Value() + (e->Flag() ? "!" : "") + " ";
  return text;
}

const std::vector<HeadRow>& Heads() {
  static const std::vector<HeadRow> rows = {
      {DEFINITION_ANALYSIS, NODE_DEFINITION_ANALYSIS, AttachAny<NodeDefinitionAnalysisImp>, {}, {}, nullptr},
      {DEFINITION_CASE,
       NODE_DEFINITION_CASE,
       AttachAny<NodeDefinitionCaseImp>,
       {"GetSurface()", "GetOutputCase()"},
       {{"SetSurface", [](Node& n) { As<NodeDefinitionCase>(n).Surface(false); },
         [](const Node& n) { return Text(As<NodeDefinitionCase>(n).Surface()); }, "true", "false", "SetSurface(false)"},
        {"SetOutputCase", [](Node& n) { As<NodeDefinitionCase>(n).OutputCase(CASE_LOWER); },
         [](const Node& n) { return std::to_string(As<NodeDefinitionCase>(n).OutputCase()); }, "2", "0",
         "SetOutputCase(, 0)"}},
       [](const Node& n) {
         return Text(As<NodeDefinitionCase>(n).Surface()) + std::to_string(As<NodeDefinitionCase>(n).OutputCase());
       }},
      {DEFINITION_EXTRACTION, NODE_DEFINITION_EXTRACTION, AttachAny<NodeDefinitionExtractionImp>, {}, {}, nullptr},
      {DEFINITION_GENDER, NODE_DEFINITION_GENDER, AttachAny<NodeDefinitionGenderImp>, {"GetEntities(_, *)"}, {},
       [](const Node& n) { return EntityText(As<NodeDefinitionGender>(n).Entities()); }},
      {DEFINITION_GUESS_LANGUAGE,
       NODE_DEFINITION_GUESS_LANGUAGE,
       AttachAny<NodeDefinitionGuessLanguageImp>,
       {"GetUseBookendsFlag()", "GetWindowSize()", "GetScoringBias()"},
       {{"SetUseBookendsFlag", [](Node& n) { As<NodeDefinitionGuessLanguage>(n).UseBookendsFlag(false); },
         [](const Node& n) { return Text(As<NodeDefinitionGuessLanguage>(n).UseBookendsFlag()); }, "true", "false",
         "SetUseBookendsFlag(false)"},
        {"SetWindowSize", [](Node& n) { As<NodeDefinitionGuessLanguage>(n).WindowSize(4); },
         [](const Node& n) { return std::to_string(As<NodeDefinitionGuessLanguage>(n).WindowSize()); }, "3", "4",
         "SetWindowSize(4)"},
        {"SetScoringBias", [](Node& n) { As<NodeDefinitionGuessLanguage>(n).ScoringBias(SCORING_BIAS_REGEX_ONLY); },
         [](const Node& n) { return std::to_string(As<NodeDefinitionGuessLanguage>(n).ScoringBias()); }, "3", "6",
         "SetScoringBias(6)"}},
       [](const Node& n) {
         const auto& h = As<NodeDefinitionGuessLanguage>(n);
         return Text(h.UseBookendsFlag()) + std::to_string(h.WindowSize()) + std::to_string(h.ScoringBias());
       }},
      {DEFINITION_GUESS_LOCALE,
       NODE_DEFINITION_GUESS_LOCALE,
       AttachAny<NodeDefinitionGuessLocaleImp>,
       {"GetForceChoice()"},
       {{"SetForceChoice", [](Node& n) { As<NodeDefinitionGuessLocale>(n).ForceChoice(false); },
         [](const Node& n) { return Text(As<NodeDefinitionGuessLocale>(n).ForceChoice()); }, "true", "false",
         "SetForceChoice(false)"}},
       [](const Node& n) { return Text(As<NodeDefinitionGuessLocale>(n).ForceChoice()); }},
      {DEFINITION_IDENTIFICATION, NODE_DEFINITION_IDENTIFICATION, AttachAny<NodeDefinitionIdentificationImp>,
       {"GetEntities(_, *)"}, {},
       [](const Node& n) { return EntityText(As<NodeDefinitionIdentification>(n).Entities()); }},
      {DEFINITION_MATCH, NODE_DEFINITION_MATCH, AttachAny<NodeDefinitionMatchImp>, {}, {}, nullptr},
      {DEFINITION_PARSE,
       NODE_DEFINITION_PARSE,
       AttachAny<NodeDefinitionParseImp>,
       {"GetSurface()"},
       {{"SetSurface", [](Node& n) { As<NodeDefinitionParse>(n).Surface(false); },
         [](const Node& n) { return Text(As<NodeDefinitionParse>(n).Surface()); }, "true", "false",
         "SetSurface(false)"}},
       [](const Node& n) { return Text(As<NodeDefinitionParse>(n).Surface()); }},
      {DEFINITION_STANDARDIZATION, NODE_DEFINITION_STANDARDIZATION, AttachAny<NodeDefinitionStandardizationImp>, {},
       {}, nullptr},
  };
  return rows;
}

// The dump line of a box with its colours and title.
std::string Look(const Node& box) {
  return tvpptest::BoxLine(box) + " " + box.BorderColor() + "/" + box.BackgroundColor() + " '" + box.Title() + "'";
}

class HeadNodes : public ::testing::Test {
 protected:
  // The log is shared and outlives a test, so calls left by an earlier test would otherwise be
  // counted in this one.
  void SetUp() override { RecordingLog().clear(); }

  tvpptest::PoolBalance balance_;  // first: checked after everything below is gone
  tvpptest::EngineSession session_;
  // Supplies defaults derived from the type number t: 100 + t wide, 20 + t high, colours 0xB and
  // 0xF followed by t, and the title T followed by t.
  tvpptest::SeededAppearance seeded_;
};

// Takes each head through building, its setters and Duplicate against a fresh owner. A setter is
// tried twice on the same head, first refused and then accepted, which shows that the owner is
// asked before the head's own value changes.
TEST_F(HeadNodes, EveryHeadReadsItsFieldsWritesFirstAndShowsWhatTheOwnerTook) {
  for (const HeadRow& row : Heads()) {
    SCOPED_TRACE(ElementName(row.type));
    OwnerPtr owner = MakeOwner(row.kind);
    RecordingLog().clear();
    NodeImp* head = row.attach(session_, owner);
    EXPECT_EQ(RecordingLog(), row.reads);
    EXPECT_EQ(head->Type(), row.type);
    const unsigned t = static_cast<unsigned>(row.type);
    const std::string n = std::to_string(t);
    // A type number of 7 would give "@0,0 107x27 0xB7/0xF7 'T7'"; no layoutBlock is set here, so
    // place, size and colours are the defaults.
    EXPECT_EQ(Look(*head), std::string(ElementName(row.type)) + " #0 '' @0,0 " + std::to_string(100 + t) + "x" +
                               std::to_string(20 + t) + " 0xB" + n + "/0xF" + n + " 'T" + n + "'");
    for (const Setter& setter : row.setters) {
      SCOPED_TRACE(setter.slot);
      EXPECT_EQ(setter.shown(*head), setter.before);
      // A refusal of the owner keeps what the owner holds.
      Store(owner).Refuse(setter.slot, 1);
      // The refusal covers one call and leaves no log entry: set runs twice after this clear, yet
      // the log is expected to hold one line, from the accepted call.
      RecordingLog().clear();
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { setter.set(*head); }),
                std::string("Error: refused ") + setter.slot);
      EXPECT_EQ(setter.shown(*head), setter.before);
      setter.set(*head);
      EXPECT_EQ(RecordingLog(), Strings{setter.logged});
      EXPECT_EQ(setter.shown(*head), setter.after);
    }
    // Duplicate stays in the same definition, unlike Clone, so a second head would break the rule
    // of one per definition.
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { head->Duplicate(5, 6, {}); }),
              std::string("Error: ") + MSG_ONLY_ONE_PER_DEFINITION);
  }
}

// The two owners differ in Surface: the source says true, the target false. The case head has a
// surface too, but keeps the true it was cloned with; the parse head asks the target and shows
// false.
TEST_F(HeadNodes, ACloneKeepsThePlaceAndTheFieldsTheParseHeadTakesTheNewOwnersSurface) {
  for (const HeadRow& row : Heads()) {
    SCOPED_TRACE(ElementName(row.type));
    OwnerPtr owner = MakeOwner(row.kind, true);
    OwnerPtr other = MakeOwner(row.kind, false);
    NodeImp* head = row.attach(session_, owner);
    head->XCoord(70, true);
    head->YCoord(90, true);
    RecordingLog().clear();
    // The clone is not put in other's list, so this pointer owns it; declared after both owners,
    // it is ended before them.
    BoxPtr clone(head->Clone({}, other.get(), nullptr));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(RecordingLog(), row.type == NODE_DEFINITION_PARSE ? Strings{"GetSurface()"} : Strings{});
    EXPECT_EQ(Look(*clone), Look(*head));
    EXPECT_EQ(clone->Owner(), other.get());
    EXPECT_TRUE(clone->PreviousNodes().empty());
    // Calling an empty std::function throws std::bad_function_call, so heads without fields stop
    // here.
    if (!row.fields) continue;
    EXPECT_EQ(row.fields(*clone), row.type == NODE_DEFINITION_PARSE ? "false" : row.fields(*head));
  }
}

TEST_F(HeadNodes, TheEntityListIsCopiedForTheNewOwner) {
  OwnerPtr owner = MakeOwner(DEFINITION_GENDER);
  OwnerPtr other = MakeOwner(DEFINITION_GENDER);
  auto* head = Attach<NodeDefinitionGenderImp>(session_, owner);
  BoxPtr clone(head->Clone({}, other.get(), nullptr));
  auto* list = static_cast<ParameterEntityValuesImp*>(dynamic_cast<NodeDefinitionGender&>(*clone).Entities());
  EXPECT_EQ(list->Owner(), other.get());
  ASSERT_EQ(list->Entities().size(), 2u);
  // Separate entry objects let either box be ended without freeing what the other still lists.
  EXPECT_NE(list->Entities()[0], head->Entities()->Entities()[0]);
}

TEST_F(HeadNodes, AStoredLayoutWinsOverPlaceSizeAndColoursButNotTheTitle) {
  for (const HeadRow& row : Heads()) {
    SCOPED_TRACE(ElementName(row.type));
    zx_xml_file* block = nullptr;
    ASSERT_EQ(zx_aaaaxe(session_, "Layouts", "1.0", &block), 0);
    // Another type's element and one of another index are not this head's.
    WriteNodeLayout(session_, block, row.type == NODE_DEFINITION_CASE ? NODE_DEFINITION_PARSE : NODE_DEFINITION_CASE,
                    0, "", "0x1", "0x2", 1, 2, 3, 4);
    WriteNodeLayout(session_, block, row.type, 1, "", "0x1", "0x2", 1, 2, 3, 4);
    // The numbers are x, y, height and width, in that order, so 11, 12, 13, 14 come back as
    // "@11,12 14x13". The title is not among the arguments and keeps its seeded value.
    WriteNodeLayout(session_, block, row.type, 0, "", "0xBB", "0xAA", 11, 12, 13, 14);
    OwnerPtr owner = MakeOwner(row.kind);
    // Has to be set before attach, because the head looks up its stored layout while it is being
    // built.
    Store(owner).layoutBlock = block;
    NodeImp* head = row.attach(session_, owner);
    EXPECT_EQ(Look(*head), std::string(ElementName(row.type)) + " #0 '' @11,12 14x13 0xBB/0xAA 'T" +
                               std::to_string(static_cast<unsigned>(row.type)) + "'");
    // Ends the owner and its head while the block still exists; the owner holds a pointer to it
    // that would dangle once the block is freed.
    owner.reset();
    zx_aaaaxj(session_, block);
  }
}

TEST_F(HeadNodes, WindowSizesOutsideTwoToFourAreRefusedBeforeAnythingIsWritten) {
  OwnerPtr owner = MakeOwner(DEFINITION_GUESS_LANGUAGE);
  auto* head = Attach<NodeDefinitionGuessLanguageImp>(session_, owner);
  EXPECT_EQ(NodeDefinitionGuessLanguage::MIN_WINDOW_SIZE, 2u);
  EXPECT_EQ(NodeDefinitionGuessLanguage::MAX_WINDOW_SIZE, 4u);
  for (unsigned size : {1u, 5u, 0u}) {
    RecordingLog().clear();
    EXPECT_EQ(WhatOf<ExceptionSingle>([&] { head->WindowSize(size); }), "Error: Invalid window size") << size;
    // The empty log shows that the range check comes before the owner call, so an invalid size
    // never reaches the definition.
    EXPECT_TRUE(RecordingLog().empty());
    EXPECT_EQ(head->WindowSize(), 3u);
  }
  for (unsigned size : {2u, 4u}) {
    RecordingLog().clear();
    head->WindowSize(size);
    EXPECT_EQ(RecordingLog(), Strings{"SetWindowSize(" + std::to_string(size) + ")"});
    EXPECT_EQ(Store(owner).EntryTexts("WindowSize"), Strings{std::to_string(size)});
  }
}

TEST_F(HeadNodes, ACaseHeadIsInvalidWithoutAnOutputCase) {
  OwnerPtr owner = MakeOwner(DEFINITION_CASE);
  // Has to precede Attach: the head reads OutputCase when built and would otherwise start with
  // CASE_PROPER.
  Store(owner).Entries("OutputCase", "") = {{CASE_NONE}};
  auto* head = Attach<NodeDefinitionCaseImp>(session_, owner);
  // Filled beforehand to show that Valid replaces the text on failure; on success it is expected
  // to empty it.
  std::string why = "stale";
  EXPECT_FALSE(head->Valid(why));
  EXPECT_EQ(why, MSG_OUTPUT_CASE_NOT_SELECTED);
  for (CaseType c : {CASE_LOWER, CASE_UPPER, CASE_PROPER}) {
    head->OutputCase(c);
    EXPECT_TRUE(head->Valid(why)) << c;
    EXPECT_EQ(why, "");
  }
  // The setter accepts CASE_NONE without throwing; the head then simply reports itself invalid
  // again.
  head->OutputCase(CASE_NONE);
  EXPECT_FALSE(head->Valid(why));
}

TEST_F(HeadNodes, GenderAndIdentificationHeadsNeedAValueTheDefinitionHolds) {
  struct Case {
    DefinitionType kind;
    std::function<NodeImp*(zx_session_info_*, const OwnerPtr&)> attach;
    const char* why;
  };
  for (const Case& c : {Case{DEFINITION_GENDER, AttachAny<NodeDefinitionGenderImp>, "At least 1 gender value"},
                        Case{DEFINITION_IDENTIFICATION, AttachAny<NodeDefinitionIdentificationImp>,
                             "Need at least 1 identity value"}}) {
    OwnerPtr owner = MakeOwner(c.kind);
    Store(owner).Entries("Entity").clear();
    NodeImp* head = c.attach(session_, owner);
    // Two separate interfaces declare Entities(), so the head is cast to the one that matches its
    // kind; the other cast would give null.
    ParameterEntityValues* list = c.kind == DEFINITION_GENDER ? dynamic_cast<NodeDefinitionGender*>(head)->Entities()
                                                              : dynamic_cast<NodeDefinitionIdentification*>(head)->Entities();
    std::string why;
    EXPECT_FALSE(head->Valid(why));
    EXPECT_EQ(why, c.why);
    // The new entry is in the list but not yet written, so Valid cannot go by the list's length:
    // one entry is still invalid until Set stores it.
    ParameterEntityTriple* entry = list->AddEntity();
    EXPECT_FALSE(head->Valid(why));  // added, not yet in the definition
    entry->Set("NEUT", "N", false);
    EXPECT_TRUE(head->Valid(why));
    EXPECT_EQ(why, "");
    EXPECT_EQ(Store(owner).EntryTexts("Entity"), Strings{"NEUT N false"});
  }
}

// Every allocation of building, then of cloning, a gender head fails in
// turn: "Out of memory" or no box, and nothing is left behind.
TEST_F(HeadNodes, PoolFailuresWhileTheEntityListIsMadeLeaveNothing) {
  OwnerPtr owner = MakeOwner(DEFINITION_GENDER);
  OwnerPtr other = MakeOwner(DEFINITION_GENDER);
  const size_t before = ZxbMemPool::liveBlocks();
  unsigned failures = 0;
  // There is no fixed bound: n grows until the build needs fewer than n blocks, the armed failure
  // is not reached and a head comes back. With four allocations, 1 to 4 would fail and 5 succeed.
  for (unsigned n = 1;; ++n) {
    ZxbMemPool::failNthGetBytes(n);
    NodeDefinitionGenderImp* head = nullptr;
    const std::string what = WhatOf<ExceptionSingle>([&] { head = NodeDefinitionGenderImp::PoolNew(session_, owner.get()); });
    // Disarmed at once, because a failure that was not reached would otherwise strike some later
    // allocation.
    ZxbMemPool::failNthGetBytes(0);
    if (head) {
      // This head was never put in the owner's list, so it has to be ended here.
      head->Destroy();
      break;
    }
    // Failing to allocate the box itself gives null without an exception, while a failure further
    // in throws; both leave head null.
    if (what != "nothing thrown") {
      EXPECT_EQ(what, "Error: Out of memory") << n;
    }
    EXPECT_EQ(ZxbMemPool::liveBlocks(), before) << n;
    ++failures;
  }
  EXPECT_GE(failures, 4u);  // the head, its list, two entries

  BoxPtr head(NodeDefinitionGenderImp::PoolNew(session_, owner.get()));
  const size_t built = ZxbMemPool::liveBlocks();
  for (unsigned n = 1;; ++n) {
    ZxbMemPool::failNthGetBytes(n);
    NodeImp* clone = nullptr;
    const std::string what = WhatOf<ExceptionSingle>([&] { clone = head->Clone({}, other.get(), nullptr); });
    ZxbMemPool::failNthGetBytes(0);
    if (clone) {
      clone->Destroy();
      break;
    }
    if (what != "nothing thrown") {
      EXPECT_EQ(what, "Error: Out of memory") << n;
    }
    // The baseline includes the source head: a clone that fails halfway has to free the entries it
    // already copied and leave the source's blocks alone.
    EXPECT_EQ(ZxbMemPool::liveBlocks(), built) << n;
  }
}

}  // namespace
