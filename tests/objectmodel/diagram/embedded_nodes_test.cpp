// The embedded-definition boxes over the recording kind: what they read
// when built, the order of their owner calls, refusals that leave the box
// showing what the owner holds, the parse box's allow rule and its setter
// that may rebuild the whole diagram, runs through the owner; and, over the
// deep fixtures, the names they offer and whether a named definition is
// valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "diagram_dump.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/GroupTemplate.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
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

OwnerPtr MakeOwner(DefinitionType kind) { return tvpptest::MakeRecordingOwner(kind); }
// The test's side of an owner: its stored entries, refusals and prepared answers. The reference
// cast throws if the owner is not a recording one.
RecordingBase& Store(const OwnerPtr& owner) { return dynamic_cast<RecordingBase&>(*owner); }

// A token group as far as its children need it: it keeps the boxes it is
// handed where they are, and ends them with itself.
class HoldingGroup final : public GroupTemplate<HoldingGroup, GROUP_TOKEN_STANDARDIZATION, Group> {
  using Base = GroupTemplate<HoldingGroup, GROUP_TOKEN_STANDARDIZATION, Group>;

 public:
  explicit HoldingGroup(zx_session_info_* session) : Base(session, "Given Name", 0, 0, 0, {}, nullptr, nullptr) {}
  HoldingGroup(const HoldingGroup& source, const std::vector<Node*>& previous, DefinitionImp* owner,
               GroupImp* parent)
      : Base(source, previous, owner, parent) {}
  // From here on the parent's HasChild is true for the box, which decides both who ends it and
  // whether its setters write to the owner.
  void Hold(NodeImp* box) { AppendChild(box); }
  Node* AddNode(Node*) override { return nullptr; }
  void RemoveNode(Node* node) override { GroupImp::RemoveNode(node); }
  // Does nothing, so the group adds no owner calls of its own to the log a test compares.
  void UpdateDefinition() override {}
};

// Ends a box unless its group holds it (the group ends it then).
struct EndUnlessHeld {
  void operator()(NodeImp* box) const {
    // Reads the box's parent, so the group must still exist when such a pointer goes out of scope.
    // A box can name a parent that does not hold it, which is why both conditions are checked.
    if (!box->Parent() || !box->Parent()->HasChild(box)) box->Destroy();
  }
};
using HeldPtr = std::unique_ptr<NodeImp, EndUnlessHeld>;

// Answers a Run slot with no result, so that the call shows in the log.
void RunsAnswerNull(RecordingBase& owner) {
  // The cast gives the null the pointer type of the slot's result; a bare nullptr would carry a
  // different type.
  owner.AnswerWith("Run", [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(static_cast<Output*>(nullptr)); });
}

class EmbeddedNodes : public ::testing::Test {
 protected:
  void SetUp() override { RecordingLog().clear(); }

  tvpptest::PoolBalance balance_;  // first: checked after everything below is gone
  tvpptest::EngineSession session_;
  tvpptest::SeededAppearance seeded_;
};

// ---- the parse definition ----

TEST_F(EmbeddedNodes, ParseBoxAllowsParsedInputOnlyWithANameAndWritesTheNameOnlyWhenItChanges) {
  OwnerPtr owner = MakeOwner(DEFINITION_MATCH);
  // Making the owner may log calls of its own; clearing here leaves just what building the box
  // asks.
  RecordingLog().clear();
  auto* box = NodeDefinitionEmbeddedParseImp::PoolNew(session_, 10u, 20u, std::vector<Node*>(), owner.get());
  // The owner ends the box with its diagram, so the plain pointer must not be used after the owner
  // is gone or its diagram is rebuilt.
  Store(owner).Boxes().push_back(box);
  EXPECT_EQ(RecordingLog(), Strings{"GetAllowParsedInput()"});
  EXPECT_EQ(box->DefinitionName(), "");
  EXPECT_FALSE(box->AllowParsedInput());

  // The steps run on one box and build on each other: the third finds the name already set by the
  // second, and the fourth clears it.
  struct Step {
    const char* name;
    bool allow;
    Strings logged;
    bool shownAllow;
  };
  // The flag is written each time and before the name. What is written is the allowed value, not
  // the requested one: an empty name turns a requested true into false.
  const Step steps[] = {
      {"", true, {"SetAllowParsedInput(false)"}, false},  // no name, no parsed input
      {"Names", true, {"SetAllowParsedInput(true)", "SetEmbeddedParseDefinition(Names)"}, true},
      {"Names", false, {"SetAllowParsedInput(false)"}, false},  // the same name is not written again
      {"", true, {"SetAllowParsedInput(false)", "SetEmbeddedParseDefinition()"}, false},
  };
  for (const Step& step : steps) {
    RecordingLog().clear();
    box->DefinitionName(step.name, step.allow);
    EXPECT_EQ(RecordingLog(), step.logged) << step.name << step.allow;
    EXPECT_EQ(box->DefinitionName(), step.name);
    EXPECT_EQ(box->AllowParsedInput(), step.shownAllow);
    // The owner's stored flag must agree with what the box shows after each step.
    EXPECT_EQ(Store(owner).EntryTexts("AllowParsedInput"), Strings{step.shownAllow ? "true" : "false"});
  }

  RecordingLog().clear();
  // With the name empty after the last step, asking for true is refused before the owner is
  // called; false needs no name and is written even though it is the current value.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->AllowParsedInput(true); }),
            "Error: Parse definition not set");
  EXPECT_TRUE(RecordingLog().empty());
  EXPECT_FALSE(box->AllowParsedInput());
  box->AllowParsedInput(false);
  EXPECT_EQ(RecordingLog(), Strings{"SetAllowParsedInput(false)"});

  // A refused name leaves the box showing the name the owner holds.
  box->DefinitionName("Names", false);
  // Refuses the next call to that slot and then lets calls through again.
  Store(owner).Refuse("SetEmbeddedParseDefinition", 1);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->DefinitionName("Other", false); }),
            "Error: refused SetEmbeddedParseDefinition");
  EXPECT_EQ(box->DefinitionName(), "Names");
  // Works because the refused name left "Names" in place; with an empty name this call would
  // throw.
  box->AllowParsedInput(true);
  EXPECT_TRUE(box->AllowParsedInput());
}

TEST_F(EmbeddedNodes, ParseBoxReadsTheOwnerAndRunsItUpToItself) {
  // The parse box takes its appearance from its owner's kind.
  Node::DefaultWidth(NODE_DEFINITION_EMBEDDED_PARSE, 333, DEFINITION_GENDER);
  // The default width was set for this kind before the box is built, and the box must come out 333
  // wide for an owner of the same kind.
  OwnerPtr owner = MakeOwner(DEFINITION_GENDER);
  // Filled in before the box exists, since the box takes the flag and the name from its owner
  // while it is being built.
  Store(owner).Entries("AllowParsedInput") = {{true}};
  Store(owner).embedded = {{"Names", DEFINITION_PARSE}};
  RunsAnswerNull(Store(owner));
  auto* box = NodeDefinitionEmbeddedParseImp::PoolNew(session_, 10u, 20u, std::vector<Node*>(), owner.get());
  Store(owner).Boxes().push_back(box);
  EXPECT_EQ(box->DefinitionName(), "Names");
  EXPECT_TRUE(box->AllowParsedInput());
  EXPECT_TRUE(box->CanBeEmpty());
  EXPECT_EQ(box->Width(), 333u);
  RecordingLog().clear();
  EXPECT_EQ(box->Run("Ann Smith"), nullptr);
  // The last field is empty because this box belongs to no token; the case box further down passes
  // its token there.
  EXPECT_EQ(RecordingLog(), Strings{"Run(Ann Smith, 13, 0, )"});
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { box->Duplicate(1, 2, {}); }),
            "Error: Cannot have more than 1 of these per definition");

  // A clone copies what the box shows and writes nothing to its new owner.
  OwnerPtr other = MakeOwner(DEFINITION_GENDER);
  RecordingLog().clear();
  // No diagram takes the clone, so the pointer ends it itself. The log was cleared after the new
  // owner was made, so a single write by the clone would show.
  BoxPtr clone(box->Clone({}, other.get(), nullptr));
  auto& copy = dynamic_cast<NodeDefinitionEmbeddedParse&>(*clone);
  EXPECT_EQ(copy.DefinitionName(), "Names");
  EXPECT_TRUE(copy.AllowParsedInput());
  EXPECT_EQ(clone->XCoord(), 10u);
  EXPECT_EQ(clone->YCoord(), 20u);
  EXPECT_TRUE(RecordingLog().empty());
}

// Choosing the parse definition rebuilds the diagram inside the setter:
// the box is gone when the call returns (ASan watches that nothing touches
// it), and the new diagram shows the name.
TEST_F(EmbeddedNodes, ChoosingTheParseDefinitionMayRebuildTheDiagramBoxIncluded) {
  OwnerPtr owner = MakeOwner(DEFINITION_STANDARDIZATION);
  // Taken out as a plain pointer so that the callback can hold it by value.
  zx_session_info_* session = session_;
  // Used for the first diagram and again for the rebuild, so the second box is built exactly like
  // the first and any difference comes from what the owner holds.
  Store(owner).populate = [session](RecordingBase& definition) {
    definition.Boxes().push_back(
        NodeDefinitionEmbeddedParseImp::PoolNew(session, 10u, 20u, std::vector<Node*>(), &definition));
  };
  // Makes the owner rebuild its diagram while the name is still being set, which is the case under
  // test.
  Store(owner).RebuildOn("SetEmbeddedParseDefinition");
  owner->PopulateNodes();
  // Valid up to the successful name call below; after that the test fetches the new box from the
  // owner.
  auto* box = dynamic_cast<NodeDefinitionEmbeddedParse*>(owner->Nodes().at(0));

  // Refused: nothing rebuilt, the box stands and shows the old name.
  Store(owner).Refuse("SetEmbeddedParseDefinition", 1);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->DefinitionName("Names", false); }),
            "Error: refused SetEmbeddedParseDefinition");
  EXPECT_EQ(box->DefinitionName(), "");

  EXPECT_EQ(tvpptest::DiagramDump(owner->Nodes()), "1 Embedded Parse Definition #0 '' @10,20 113x33 prev[] valid\n");

  RecordingLog().clear();
  box->DefinitionName("Names", true);
  // The order matters: the name call rebuilds the diagram, and the new box asks for the flag while
  // it is built. Writing the flag first is what lets it read true, and afterwards the old box no
  // longer exists to write anything.
  EXPECT_EQ(RecordingLog(), (Strings{"SetAllowParsedInput(true)", "SetEmbeddedParseDefinition(Names)",
                                     "PopulateNodes()", "GetAllowParsedInput()"}));
  // Outside a locale no parse definition is in sight.
  EXPECT_EQ(tvpptest::DiagramDump(owner->Nodes()),
            "1 Embedded Parse Definition #0 '' @10,20 113x33 prev[] Invalid embedded parse definition\n");
  ASSERT_EQ(owner->Nodes().size(), 1u);
  auto* rebuilt = dynamic_cast<NodeDefinitionEmbeddedParse*>(owner->Nodes()[0]);
  EXPECT_EQ(rebuilt->DefinitionName(), "Names");
  EXPECT_TRUE(rebuilt->AllowParsedInput());
}

// ---- the case definition of a token ----

class EmbeddedCase : public EmbeddedNodes {
 protected:
  // The owner uses one token, "Given Name", with upper case output and the case definition
  // "Shouting"; the tests build their boxes against this state.
  void SetUp() override {
    EmbeddedNodes::SetUp();
    owner_ = MakeOwner(DEFINITION_STANDARDIZATION);
    group_.reset(HoldingGroup::PoolNew(session_));
    Store(owner_).tokens = {"Given Name"};
    Store(owner_).Entries("OutputCase", "Given Name") = {{CASE_UPPER}};
    Store(owner_).caseByToken["Given Name"] = "Shouting";
    RecordingLog().clear();
  }
  void TearDown() override {
    // The group goes first because it ends the boxes it holds, and those were built on the owner.
    group_.reset();
    owner_.reset();
    EmbeddedNodes::TearDown();
  }

  // With held false the box still names the group as its parent but is not among its children, so
  // the returned pointer ends it.
  HeldPtr Make(const std::string& token, bool held = true) {
    auto* box = NodeDefinitionEmbeddedCaseImp::PoolNew(session_, token, 5u, 6u, std::vector<Node*>(), owner_.get(),
                                                       static_cast<GroupImp*>(group_.get()));
    if (held) group_->Hold(box);
    return HeldPtr(box);
  }

  OwnerPtr owner_;
  std::unique_ptr<HoldingGroup, Ender> group_;
};

TEST_F(EmbeddedCase, ATokenTheOwnerDoesNotUseShowsNoCaseAndNoName) {
  HeldPtr box = Make("Family Name");
  // The token is looked up first, and once the owner says no, its output case is not asked for.
  EXPECT_EQ(RecordingLog(), Strings{"UsesToken(Family Name)"});
  auto& node = dynamic_cast<NodeDefinitionEmbeddedCase&>(*box);
  EXPECT_EQ(node.OutputCase(), CASE_NONE);
  EXPECT_EQ(node.DefinitionName(), "");
  // Starts with old text to show that a valid box clears the reason and does not just leave it
  // alone.
  std::string why = "stale";
  EXPECT_TRUE(node.Valid(why));
  EXPECT_EQ(why, "");
}

TEST_F(EmbeddedCase, NamingWritesTheOutputCaseThenTheName) {
  HeldPtr box = Make("Given Name");
  EXPECT_EQ(RecordingLog(), (Strings{"UsesToken(Given Name)", "GetOutputCase(Given Name)"}));
  auto& node = dynamic_cast<NodeDefinitionEmbeddedCaseImp&>(*box);
  EXPECT_EQ(node.OutputCase(), CASE_UPPER);
  EXPECT_EQ(node.DefinitionName(), "Shouting");

  RecordingLog().clear();
  node.DefinitionName("Loud");
  // The 1 is CASE_UPPER, the case the box already shows: naming a definition writes the current
  // output case along with it, and does so first.
  EXPECT_EQ(RecordingLog(), (Strings{"SetOutputCase(Given Name, 1)", "SetEmbeddedCaseDefinition(Given Name, Loud)"}));
  EXPECT_EQ(node.DefinitionName(), "Loud");

  // The second call refused: the output case is written, the name stays.
  Store(owner_).Refuse("SetEmbeddedCaseDefinition", 1);
  RecordingLog().clear();
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { node.DefinitionName("Quiet"); }),
            "Error: refused SetEmbeddedCaseDefinition");
  // A refused call leaves no line in the log, so the output case that went through before it
  // stands alone.
  EXPECT_EQ(RecordingLog(), Strings{"SetOutputCase(Given Name, 1)"});
  EXPECT_EQ(node.DefinitionName(), "Loud");

  RecordingLog().clear();
  // The refusal must leave the shown case at CASE_UPPER; the same call then succeeds and the box
  // follows the owner.
  Store(owner_).Refuse("SetOutputCase", 1);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { node.OutputCase(CASE_LOWER); }), "Error: refused SetOutputCase");
  EXPECT_EQ(node.OutputCase(), CASE_UPPER);
  node.OutputCase(CASE_LOWER);
  EXPECT_EQ(RecordingLog(), Strings{"SetOutputCase(Given Name, 0)"});
  EXPECT_EQ(node.OutputCase(), CASE_LOWER);

  // The token group shows a name without writing it.
  RecordingLog().clear();
  node.ShowDefinitionName("");
  EXPECT_EQ(node.DefinitionName(), "");
  EXPECT_TRUE(RecordingLog().empty());
  // The owner keeps "Loud" while the box shows nothing, so after ShowDefinitionName the two may
  // differ until a real write.
  EXPECT_EQ(Store(owner_).caseByToken["Given Name"], "Loud");
}

TEST_F(EmbeddedCase, RunsAndValidityGoThroughTheOwner) {
  HeldPtr box = Make("Given Name");
  auto& node = dynamic_cast<NodeDefinitionEmbeddedCaseImp&>(*box);
  RunsAnswerNull(Store(owner_));
  RecordingLog().clear();
  EXPECT_EQ(node.Run("ann"), nullptr);
  // The map form takes the same way through the owner as the plain text; both runs end with the
  // box's token.
  EXPECT_EQ(node.Run(std::map<std::string, std::string>{{"Given Name", "ann"}}), nullptr);
  EXPECT_EQ(RecordingLog(), (Strings{"Run(ann, 11, 0, Given Name)", "Run([Given Name=ann], 11, 0, Given Name)"}));
  EXPECT_TRUE(node.CanBeEmpty());

  std::string why;
  EXPECT_FALSE(node.Valid(why));  // outside a locale no case definition is seen
  EXPECT_EQ(why, "Invalid embedded case definition");
  node.ShowDefinitionName("");
  // An empty name is not wrong in itself: the owner decides whether the case definition may be
  // left out, and here it answers no.
  Store(owner_).AnswerWith("CaseDefinitionCanBeEmpty",
                           [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(false); });
  EXPECT_FALSE(node.Valid(why));
  EXPECT_EQ(why, "Case definition not set");
}

TEST_F(EmbeddedCase, ABoxItsGroupDoesNotHoldWritesNothing) {
  HeldPtr box = Make("Given Name", false);
  auto& node = dynamic_cast<NodeDefinitionEmbeddedCase&>(*box);
  RecordingLog().clear();
  node.OutputCase(CASE_PROPER);
  node.DefinitionName("Loud");
  EXPECT_TRUE(RecordingLog().empty());
  // The box still takes the new value for itself, while the owner keeps "Shouting" because the
  // group does not hold the box.
  EXPECT_EQ(node.OutputCase(), CASE_PROPER);
  EXPECT_EQ(Store(owner_).caseByToken["Given Name"], "Shouting");
}

// ---- the language guess ----

TEST_F(EmbeddedNodes, LanguageBoxNamesOffersAndRunsThroughTheOwner) {
  OwnerPtr owner = MakeOwner(DEFINITION_GUESS_LOCALE);
  Store(owner).embedded = {{"Languages", DEFINITION_GUESS_LANGUAGE}};
  // Writes the list into the call's first argument; setting answered tells the recording owner
  // that the slot has been dealt with.
  Store(owner).AnswerWith("GetLanguageDefinitions", [](RecordingBase&, tvpptest::SlotCall& call) {
    call.args[0].out(Strings{"Languages", "More Languages"});
    call.answered = true;
  });
  RunsAnswerNull(Store(owner));
  auto* box = NodeDefinitionEmbeddedGuessLanguageImp::PoolNew(session_, 1u, 2u, std::vector<Node*>(), owner.get());
  Store(owner).Boxes().push_back(box);
  EXPECT_EQ(box->DefinitionName(), "Languages");
  // The old entry must be gone afterwards: the list is replaced, not added to.
  Strings offered{"stale"};
  box->EmbeddableDefinitions(offered);
  EXPECT_EQ(offered, (Strings{"Languages", "More Languages"}));

  RecordingLog().clear();
  Store(owner).Refuse("SetEmbeddedLanguageDefinition", 1);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { box->DefinitionName("More Languages"); }),
            "Error: refused SetEmbeddedLanguageDefinition");
  EXPECT_EQ(box->DefinitionName(), "Languages");
  box->DefinitionName("More Languages");
  EXPECT_EQ(box->Run("bonjour"), nullptr);
  // The refused first attempt is absent, so the log holds one name call and the run.
  EXPECT_EQ(RecordingLog(), (Strings{"SetEmbeddedLanguageDefinition(More Languages)", "Run(bonjour, 12, 0, )"}));
  EXPECT_EQ(box->DefinitionName(), "More Languages");

  std::string why;
  box->DefinitionName("");
  // An empty name passes with the owner's usual answer and fails once the owner says the language
  // definition cannot be left out.
  EXPECT_TRUE(box->Valid(why));
  Store(owner).AnswerWith("GuessLanguageDefinitionCanBeEmpty",
                          [](RecordingBase&, tvpptest::SlotCall& call) { call.Return(false); });
  EXPECT_FALSE(box->Valid(why));
  EXPECT_EQ(why, "Language definition not set");
}

// ---- over the deep fixtures: ENGBR below EN below L1, recording kinds ----

class EmbeddedInALocale : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingLog().clear();
    // The recorded engines are reached by definition type and are not part of the fixture, so they
    // are cleared here to keep one test's records out of the next.
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) tvpptest::RecordingEngine(static_cast<DefinitionType>(t)).clear();
    zem_ = static_cast<ZemImp*>(ObtainZem());
    kb_ = std::make_unique<tvpptest::Kb>();
    for (const char* file : {"l1", "en", "engbr"}) kb_->Add(file, tvpptest::Form::Zem, "deep");
    // The path has to point at the prepared knowledge base before a locale can be activated by
    // name.
    zem_->Path(kb_->root());
    // In place before the locale is activated and definitions are created, so that Make gets
    // recording kinds back from the ordinary CreateDefinition.
    rows_ = std::make_unique<tvpptest::RecordingRows>();
    engbr_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENGBR"));
    // Ends the setup when the locale did not load, before the next line would use a null pointer.
    ASSERT_NE(engbr_, nullptr);
    en_ = engbr_->ParentLocale();
  }
  void TearDown() override {
    // The zem goes while the recording rows still exist, the reverse of the setup order.
    ReleaseZem();
    rows_.reset();
  }

  // Creates the definition in the given locale and returns it as its recording type; the cast
  // gives null if the locale made another kind, and the tests use the result without checking.
  template <class Kind>
  tvpptest::RecordingKind<Kind>* Make(LocaleDeepImp* locale, const std::string& name) {
    return dynamic_cast<tvpptest::RecordingKind<Kind>*>(
        locale->CreateDefinition(tvpptest::RecordingKind<Kind>::TYPE, name, "Name"));
  }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<tvpptest::Kb> kb_;
  std::unique_ptr<tvpptest::RecordingRows> rows_;
  LocaleDeepImp* engbr_ = nullptr;
  LocaleDeepImp* en_ = nullptr;
};

TEST_F(EmbeddedInALocale, AParseNameMustNameAValidParseDefinitionInSight) {
  // "Good" lives in the parent locale and "Broken" in the owner's own, so the test covers names
  // found by inheritance as well as local ones.
  Make<DefinitionParse>(en_, "Good");
  Make<DefinitionParse>(engbr_, "Broken")->valid = false;
  Make<DefinitionCase>(engbr_, "Not A Parse");
  auto* owner = Make<DefinitionMatch>(engbr_, "Asking");
  auto* box = NodeDefinitionEmbeddedParseImp::PoolNew(zem_->Session(), 0u, 0u, std::vector<Node*>(), owner);
  owner->Boxes().push_back(box);
  Strings offered;
  box->EmbeddableDefinitions(offered);
  // Both locales contribute, in name order. "Broken" is offered although it is invalid, and the
  // case definition is left out because of its type.
  EXPECT_EQ(offered, (Strings{"Broken", "Good"}));
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"Good", ""}, Case{"Broken", "Invalid embedded parse definition"},
                        Case{"Missing", "Invalid embedded parse definition"},
                        Case{"Not A Parse", "Invalid embedded parse definition"}, Case{"", ""}}) {
    // The setter accepts all five names, even missing ones; whether a name is usable is left for
    // Valid to report.
    box->DefinitionName(c.name, false);
    std::string why = "stale";
    // The expected validity follows from the table: an empty reason means valid. The old text in
    // why must be overwritten or cleared in both cases.
    EXPECT_EQ(box->Valid(why), std::string(c.why).empty()) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

TEST_F(EmbeddedInALocale, TheCaseBoxOffersTheCaseDefinitionsOfAnOutputCase) {
  Make<DefinitionCase>(en_, "Upper")->SetOutputCase("", CASE_UPPER);
  Make<DefinitionCase>(engbr_, "Proper")->SetOutputCase("", CASE_PROPER);
  Make<DefinitionCase>(engbr_, "Shouting")->SetOutputCase("", CASE_UPPER);
  auto* owner = Make<DefinitionStandardization>(engbr_, "Asking");
  owner->tokens = {"Given Name"};
  std::unique_ptr<HoldingGroup, Ender> group(HoldingGroup::PoolNew(zem_->Session()));
  // The group is only the parent here and never holds the box, so the box has its own owner
  // pointer; being declared after the group, it ends first.
  BoxPtr box(NodeDefinitionEmbeddedCaseImp::PoolNew(zem_->Session(), std::string("Given Name"), 0u, 0u,
                                                    std::vector<Node*>(), owner, static_cast<GroupImp*>(group.get())));
  auto& node = dynamic_cast<NodeDefinitionEmbeddedCase&>(*box);
  Strings offered;
  node.EmbeddableDefinitions(offered, CASE_UPPER);
  // "Upper" comes from the parent locale and "Shouting" from the owner's own; "Proper" has a
  // different output case and is left out.
  EXPECT_EQ(offered, (Strings{"Shouting", "Upper"}));
  // CASE_NONE drops the filter. The vector still holds the two names from before, and the result
  // of three without repeats shows that it is refilled.
  node.EmbeddableDefinitions(offered, CASE_NONE);
  EXPECT_EQ(offered, (Strings{"Proper", "Shouting", "Upper"}));
  // Sets the shown name without a write to the owner, so Valid judges the name on the box, which
  // is a case definition of the owner's own locale.
  dynamic_cast<NodeDefinitionEmbeddedCaseImp&>(node).ShowDefinitionName("Proper");
  std::string why;
  EXPECT_TRUE(node.Valid(why));
}

}  // namespace
