// What the definition base answers for every kind: validity over its boxes,
// the boxes and notes it owns and ends, notes numbered by position, moving
// boxes down, and the definitions it sees through its locale and the
// ancestors (over the deep fixtures, recording kinds in the kind table).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "test_box.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::RecordingLog;
using tvpptest::TestBox;
using Strings = std::vector<std::string>;
using Parse = tvpptest::RecordingKind<DefinitionParse>;

using tvpptest::WhatOf;

// A definition in the pool with boxes titled as given; the definition ends them.
Parse* WithBoxes(const Strings& titles) {
  Parse* definition = PoolNewObject<Parse>(static_cast<zx_session_info_*>(nullptr), "D", "Name", nullptr);
  for (const std::string& title : titles) definition->Boxes().push_back(TestBox::PoolNew(title));
  return definition;
}

TestBox* BoxAt(Parse& definition, size_t i) { return dynamic_cast<TestBox*>(definition.Nodes().at(i)); }

std::vector<unsigned> NoteIndexes(const Definition& definition) {
  std::vector<unsigned> indexes;
  for (Note* note : definition.Notes()) indexes.push_back(static_cast<NoteImp*>(note)->Index());
  return indexes;
}

class DefinitionBase : public ::testing::Test {
 protected:
  void SetUp() override { RecordingLog().clear(); }

  tvpptest::PoolBalance balance_;
};

TEST_F(DefinitionBase, ValidStopsAtTheFirstInvalidBox) {
  PoolPtr<DefinitionImp> empty(WithBoxes({}));
  std::string why = "stale";
  EXPECT_TRUE(empty->Valid(why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(empty->LastNode(), nullptr);

  PoolPtr<DefinitionImp> held(WithBoxes({"A", "B", "C"}));
  Parse& definition = static_cast<Parse&>(*held);
  EXPECT_TRUE(definition.Valid(why));
  BoxAt(definition, 1)->valid = false;
  RecordingLog().clear();
  EXPECT_FALSE(definition.Valid(why));
  EXPECT_EQ(why, "At least one node is invalid");  // not the box's own reason
  EXPECT_EQ(RecordingLog(), (Strings{"Valid A", "Valid B"}));
  EXPECT_EQ(definition.LastNode(), definition.Nodes()[2]);
}

TEST_F(DefinitionBase, EndingADefinitionEndsItsBoxesAndNotes) {
  Parse* definition = WithBoxes({"A", "B"});
  definition->AddNote();
  definition->AddNote();
  RecordingLog().clear();
  definition->Destroy();
  EXPECT_EQ(RecordingLog(), (Strings{"destroy 5 D", "destroy box A", "destroy box B"}));
  // TearDown: every block is back.
}

TEST_F(DefinitionBase, NotesAreNumberedByPosition) {
  Parse definition, other;
  Note* first = definition.AddNote();
  Note* middle = definition.AddNote();
  Note* last = definition.AddNote();
  EXPECT_EQ(NoteIndexes(definition), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(definition.Notes(), (std::vector<Note*>{first, middle, last}));

  definition.RemoveNote(middle);
  EXPECT_EQ(definition.Notes(), (std::vector<Note*>{first, last}));
  EXPECT_EQ(NoteIndexes(definition), (std::vector<unsigned>{0, 1}));
  definition.AddNote();
  EXPECT_EQ(NoteIndexes(definition), (std::vector<unsigned>{0, 1, 2}));

  // Another definition's note, or none, changes nothing.
  Note* foreign = other.AddNote();
  definition.RemoveNote(foreign);
  definition.RemoveNote(nullptr);
  EXPECT_EQ(definition.Notes().size(), 3u);
  EXPECT_EQ(other.Notes(), std::vector<Note*>{foreign});

  // No memory: nothing added.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { definition.AddNote(); }), "Error: Out of memory");
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(definition.Notes().size(), 3u);
}

TEST_F(DefinitionBase, ShiftNodesMovesTheBoxesAfterOneDown) {
  PoolPtr<DefinitionImp> held(WithBoxes({"A", "B", "C"}));
  Parse& definition = static_cast<Parse&>(*held);
  for (size_t i = 0; i < 3; ++i) BoxAt(definition, i)->YCoord(10 * static_cast<unsigned>(i), true);
  auto ys = [&] {
    std::vector<unsigned> y;
    for (Node* box : definition.Nodes()) y.push_back(box->YCoord());
    return y;
  };
  definition.ShiftNodes(definition.Nodes()[0], 99, 7);
  EXPECT_EQ(ys(), (std::vector<unsigned>{0, 17, 27}));
  definition.ShiftNodes(definition.Nodes()[2], 0, 5);  // the last: nothing after it
  EXPECT_EQ(ys(), (std::vector<unsigned>{0, 17, 27}));
  definition.ShiftNodes(definition.Nodes()[1], 0, -100);  // never above the top
  EXPECT_EQ(ys(), (std::vector<unsigned>{0, 17, 0}));

  TestBox outside("X");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { definition.ShiftNodes(&outside, 0, 1); }),
            "Error: No such node 'node'");
  EXPECT_EQ(ys(), (std::vector<unsigned>{0, 17, 0}));
}

// ---- what a definition sees through its locale ----

// ENGBR below EN below L1 (tests/kb/deep), activated with recording kinds;
// L1 has the datatype Text, EN the datatype Name.
class Scope : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingLog().clear();
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) tvpptest::RecordingEngine(static_cast<DefinitionType>(t)).clear();
    zem_ = static_cast<ZemImp*>(ObtainZem());
    kb_ = std::make_unique<Kb>();
    for (const char* file : {"l1", "en", "engbr"}) kb_->Add(file, tvpptest::Form::Zem, "deep");
    zem_->Path(kb_->root());
    rows_ = std::make_unique<tvpptest::RecordingRows>();
    engbr_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENGBR"));
    ASSERT_NE(engbr_, nullptr);
    en_ = engbr_->ParentLocale();
    ASSERT_NE(en_, nullptr);
  }
  void TearDown() override {
    ReleaseZem();
    rows_.reset();
  }

  template <class Kind = DefinitionParse>
  tvpptest::RecordingKind<Kind>* Make(LocaleDeepImp* locale, const std::string& name,
                                      const std::string& datatype = "Name") {
    return dynamic_cast<tvpptest::RecordingKind<Kind>*>(
        locale->CreateDefinition(tvpptest::RecordingKind<Kind>::TYPE, name, datatype));
  }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<tvpptest::RecordingRows> rows_;
  LocaleDeepImp* engbr_ = nullptr;
  LocaleDeepImp* en_ = nullptr;
};

TEST_F(Scope, EmbeddableParseDefinitionsOfTheDatatypeUpTheAncestry) {
  for (const char* name : {"Shared", "Parent", "alpha"}) Make(en_, name);
  Make(en_, "Other Datatype", "Text");
  Make(engbr_, "Shared");
  Make(engbr_, "Child");
  Make<DefinitionCase>(engbr_, "Not A Parse");
  auto* asking = Make<DefinitionMatch>(engbr_, "Asking");
  Strings out{"stale"};
  asking->GetEmbeddableParseDefinitions(out);
  EXPECT_EQ(out, (Strings{"Child", "Parent", "Shared", "alpha"}));  // byte-wise, once each

  // A definition on another datatype sees the other list (ENGBR's file
  // holds a parse definition on Text).
  Strings other;
  Make<DefinitionMatch>(engbr_, "On Text", "Text")->GetEmbeddableParseDefinitions(other);
  EXPECT_EQ(other, (Strings{"Other Datatype", "Parse Definition 0"}));
}

TEST_F(Scope, EmbeddableCaseDefinitionsByOutputCase) {
  struct Made {
    LocaleDeepImp* locale;
    const char* name;
    CaseType outputCase;
  };
  for (const Made& made : {Made{en_, "Upper", CASE_UPPER}, Made{en_, "Lower", CASE_LOWER},
                           Made{engbr_, "Proper", CASE_PROPER}, Made{engbr_, "Shouting", CASE_UPPER}})
    Make<DefinitionCase>(made.locale, made.name)->SetOutputCase("", made.outputCase);
  // The output case of a token does not count; only that for no token.
  Make<DefinitionCase>(engbr_, "Token Upper")->SetOutputCase("Given Name", CASE_UPPER);
  auto* asking = Make<DefinitionStandardization>(engbr_, "Asking");
  struct Case {
    CaseType filter;
    Strings expected;
  };
  const Case cases[] = {
      {CASE_NONE, {"Lower", "Proper", "Shouting", "Token Upper", "Upper"}},
      {CASE_UPPER, {"Shouting", "Upper"}},
      {CASE_LOWER, {"Lower", "Token Upper"}},  // never set: the first value
      {CASE_PROPER, {"Proper"}},
  };
  for (const Case& c : cases) {
    Strings out;
    asking->GetEmbeddableCaseDefinitions(out, c.filter);
    EXPECT_EQ(out, c.expected) << c.filter;
  }
}

TEST_F(Scope, DefinitionIsValidLooksUpwardNearestFirst) {
  Make(en_, "Shared");
  Make(en_, "Parent Only");
  Make(engbr_, "Shared")->valid = false;
  auto* asking = Make<DefinitionMatch>(engbr_, "Asking");
  EXPECT_FALSE(asking->DefinitionIsValid("Shared", DEFINITION_PARSE));  // the child's hides the parent's
  EXPECT_TRUE(asking->DefinitionIsValid("Parent Only", DEFINITION_PARSE));
  EXPECT_FALSE(asking->DefinitionIsValid("parent only", DEFINITION_PARSE));  // exact names
  EXPECT_FALSE(asking->DefinitionIsValid("Parent Only", DEFINITION_CASE));
  EXPECT_FALSE(asking->DefinitionIsValid("Unknown", DEFINITION_PARSE));
  // From the parent, the child's definitions are out of sight.
  EXPECT_TRUE(Make<DefinitionMatch>(en_, "Above")->DefinitionIsValid("Shared", DEFINITION_PARSE));
}

TEST(ScopeOutsideALocale, SeesNothing) {
  Parse definition;
  Strings out{"stale"};
  definition.GetEmbeddableParseDefinitions(out);
  EXPECT_TRUE(out.empty());
  definition.GetEmbeddableCaseDefinitions(out, CASE_NONE);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(definition.DefinitionIsValid("Anything", DEFINITION_PARSE));
}

}  // namespace
