// Pattern-analysis definitions through the real engine: loaded, created,
// copied, edited in a read-only locale, their blocks written and read back,
// and their runs against the engine's own.
//
// Fixtures: the demonstration knowledge base's ENUSA ("Shape" on Text), and
// tests/kb/analysis/l2.loc.xml holds the datatypes Text and Code
// and two pattern-analysis definitions over the regexlib shape.rgx
// (letters to A or a, digits to 9): "Shape" on Text (editable), "Code Shape"
// on Code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/kinds/analysis/ImplementDefinitionAnalysis.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "pool_balance.h"
#include "recording_kind.h"
#include "slot_calls.h"
#include "tvpp/NodeLib.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;

// The engine's number for the locale that ActivateLocale finds by the name "L2"; direct engine
// calls take the number.
constexpr int L2 = 800001;

// Gives each test a fresh root with the L2 locale and its regexlib. GoogleTest builds a new
// fixture object per test, so edits made by one test never reach another.
class AnalysisTest : public ::testing::Test {
 protected:
  // Both files have to be in the root before Activate loads the locale. If the assertion stops
  // SetUp, the test body is skipped but TearDown still runs.
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    kb_.Add("l2", Form::Zem, "analysis");
    kb_.AddLibrary("regexlib", "shape.rgx");
  }
  void TearDown() override { ReleaseZem(); }

  // Kept out of SetUp so that a test can first prepare the root, as the read-only test does by
  // taking a lock. The result is null when the activated locale is not a LocaleDeepImp, so callers
  // assert on it.
  LocaleDeepImp* Activate() {
    zem_->Path(kb_.root());
    return dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
  }
  // Null when the name is not found or the object is of another class. The definition stays with
  // its locale; callers do not delete it.
  static DefinitionAnalysisImp* Analysis(LocaleDeepImp* locale, const std::string& name) {
    return dynamic_cast<DefinitionAnalysisImp*>(locale->FindDefinition(name, DEFINITION_ANALYSIS));
  }
  // A diagram too short for the index makes at() throw instead of reading past its end. A box of
  // another class gives null, which callers dereference unchecked, so it takes only
  // pattern-analysis definitions.
  static NodeLibRegexPostprocessing* RegexBox(Definition* definition) {
    return dynamic_cast<NodeLibRegexPostprocessing*>(definition->Nodes().at(DefinitionAnalysisImp::REGEX_NODE_INDEX));
  }
  // The names of the engine's own pattern-analysis definitions of L2 that
  // are not unloaded.
  static std::vector<std::string> EngineNames(zx_session_info_* session) {
    // The name lookup below takes an index but no locale, so the session's current locale has to
    // be L2 first. It stays L2 after the return.
    zx_locale_set(session, L2);
    int count = 0;
    EXPECT_EQ(zx_patrn_defn_count_get_by_locale(session, L2, &count), 0);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // Zeroed on every round, so that a slot for which the engine writes no name reads as empty
      // and not as the previous one.
      char name[ZX_DEFN_NAME_SIZE] = {0};
      zx_patrn_defn_name_get_by_index(session, i, name);
      // The count still covers unloaded definitions; their empty name is what tells them apart.
      if (name[0]) names.push_back(name);
    }
    return names;
  }

  ZemImp* zem_ = nullptr;
  Kb kb_;
};

// The engine's own run of a definition, in a session of its own.
struct EngineRun {
  std::string pattern;
  // True only when the engine reports exactly 1; Changed() of the object model's output is
  // compared with it.
  bool matched;
};

// Loads the locale from the files under root, so it sees what is stored there and not edits that
// live only in another session. Path, load, current locale and index lookup must come in this
// order, each relying on the one before. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value; after a failure the run goes on and returns what it has.
EngineRun RunInEngine(const std::string& root, const std::string& name, const std::string& input, int code = L2) {
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  // Any result from 0 up counts as loaded here, while the neighbouring calls must return exactly
  // 0.
  EXPECT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0);
  EXPECT_EQ(zx_locale_set(session, code), 0);
  int index = -1;
  EXPECT_EQ(zx_patrn_defn_index_get_by_name(session, name.c_str(), &index), 0);
  // Zeroed together with the pattern buffer, so a failed run comes back as an empty pattern that
  // did not match.
  zx_patrn_info info{};
  char pattern[ZX_PATTERN_SIZE] = {0};
  EXPECT_EQ(zx_pattern_analyze_by_index_with_info(session, index, input.c_str(), pattern, &info), 0);
  return {pattern, info.matched == 1};
}

TEST_F(AnalysisTest, LoadedDefinitionsShowTheirEngineItemsAndRunAsTheEngineDoes) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  EXPECT_FALSE(locale->ReadOnly());
  EXPECT_EQ(locale->DefinitionsOf(DEFINITION_ANALYSIS).size(), 2u);

  struct Expected {
    const char* name;
    const char* datatype;
    bool editable;
  };
  for (const Expected& expected : {Expected{"Shape", "Text", true}, Expected{"Code Shape", "Code", false}}) {
    SCOPED_TRACE(expected.name);
    DefinitionAnalysisImp* definition = Analysis(locale, expected.name);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->Datatype(), expected.datatype);
    EXPECT_EQ(definition->Type(), DEFINITION_ANALYSIS);
    ASSERT_EQ(definition->Nodes().size(), 2u);
    EXPECT_EQ(definition->Nodes()[0]->Type(), NODE_DEFINITION_ANALYSIS);
    EXPECT_EQ(definition->Nodes()[1]->Type(), NODE_LIB_REGEX_POSTPROCESSING);
    // The regexlib box hangs directly under the head box and has no other predecessor.
    EXPECT_EQ(definition->Nodes()[1]->PreviousNodes(), std::vector<Node*>{definition->Nodes()[0]});
    EXPECT_EQ(RegexBox(definition)->Library(), "shape.rgx");
    EXPECT_EQ(definition->GetPostprocessingRegexlib(0), "shape.rgx");
    EXPECT_EQ(definition->Editable(), expected.editable);
    EXPECT_TRUE(definition->CanBeRemoved());
    EXPECT_FALSE(definition->CanTakeParsed());
    // Starts with text in it to prove that Valid empties the reason on success and does not merely
    // leave it alone.
    std::string why = "stale";
    EXPECT_TRUE(definition->Valid(why));
    EXPECT_EQ(why, "");
  }

  DefinitionAnalysisImp* shape = Analysis(locale, "Shape");
  // Besides ordinary text, the inputs cover one without letters or digits, an empty one, and one
  // with multi-byte UTF-8 letters, for which the engine's session is set to UTF-8 too.
  for (const char* input : {"(217) 555-0123", "12B Elm Street #5", "--- ###", "", "Übergröße 7"}) {
    SCOPED_TRACE(input);
    const EngineRun engine = RunInEngine(kb_.root(), "Shape", input);
    // The caller owns the output, hence the unique_ptr here and the delete in the lambdas below.
    std::unique_ptr<OutputNodeSubstitution> output(shape->OutputOfDefinition(input));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->Result(), engine.pattern);
    EXPECT_EQ(output->Changed(), engine.matched);
    // Running the box alone must agree with running the whole definition. The cast is to a
    // reference, so an output of another class throws std::bad_cast.
    std::unique_ptr<Output> boxRun(RegexBox(shape)->Run(std::string(input)));
    EXPECT_EQ(dynamic_cast<OutputNodeSubstitution&>(*boxRun).Result(), engine.pattern);
  }
  // A run that stops at the head box has no stage to execute and gives null, not an empty output.
  EXPECT_EQ(std::unique_ptr<Output>(shape->Run("Ab1", NODE_DEFINITION_ANALYSIS, 0, "")), nullptr);
  // The delete matters only if the call wrongly returns: it then frees the output, and the missing
  // exception fails the check.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete shape->Run("Ab1", NODE_LIB_CHOP, 0, ""); }),
            "Error: Node type is not valid for this definition");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete shape->Run(ParsedInput{{"a", "b"}}, NODE_LIB_REGEX_POSTPROCESSING, 0, ""); }),
            "Error: Parse input not allowed");
  // The diagram is fixed at one box of each type: none can be added, even counting from 0, and the
  // one present cannot be removed.
  for (NodeType type : {NODE_DEFINITION_ANALYSIS, NODE_LIB_REGEX_POSTPROCESSING}) {
    EXPECT_FALSE(shape->AllowMore(type, 0));
    EXPECT_FALSE(shape->AllowLess(type, 1));
  }
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { shape->GetCount(NODE_LIB_REGEX_POSTPROCESSING, ""); }),
            "Error: Method is not applicable for this definition");
  EXPECT_FALSE(shape->Embeds("", DEFINITION_ANALYSIS));
  EXPECT_FALSE(shape->Embeds("Shape", DEFINITION_ANALYSIS));

  // A library already listed keeps its kind.
  LibraryFiles libraries{{"other.gmr", LIBRARY_GRAMMAR}};
  // AllLibraries adds to the caller's map and does not replace it, so the grammar entry has to
  // survive.
  shape->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"other.gmr", LIBRARY_GRAMMAR}, {"shape.rgx", LIBRARY_REGEXLIB}}));
  libraries = {{"shape.rgx", LIBRARY_SCHEME}};
  shape->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"shape.rgx", LIBRARY_SCHEME}}));

  // Every slot the list names the kind in is answered, and no other.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*shape, DEFINITION_ANALYSIS), std::vector<std::string>{});
}

// Uses no AnalysisTest fixture, because its root is filled from the demonstration files; it
// therefore obtains and releases the zem itself.
TEST(DemonstrationKb, ShapeRunsAsTheEngineDoes) {
  namespace fs = std::filesystem;
  Kb kb;
  // The files are copied, so locks and anything written beside them land in the temporary root.
  // The folders are made first because copy_file does not create them.
  for (const char* file : {"locale/l1.loc.zem", "locale/en.loc.zem", "locale/enusa.loc.zem", "regexlib/shape.rgx.zem"}) {
    fs::create_directories(fs::path(kb.root()) / fs::path(file).parent_path());
    fs::copy_file(fs::path(TVPP_DEMO_KB) / file, fs::path(kb.root()) / file);
  }
  std::vector<DefinitionType> others = tvpptest::RecordingRows::AllKinds();
  // The kind must be in the list: erase on the end iterator that find gives for a missing value is
  // undefined behaviour.
  others.erase(std::find(others.begin(), others.end(), DEFINITION_ANALYSIS));
  // Set up before the locale is activated, so that the rows are in place when its definitions are
  // loaded; analysis is left out and keeps its real row.
  tvpptest::RecordingRows stubs(others);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  EXPECT_FALSE(enusa->ReadOnly());
  auto* shape = dynamic_cast<DefinitionAnalysisImp*>(enusa->FindDefinition("Shape", DEFINITION_ANALYSIS));
  ASSERT_NE(shape, nullptr);
  EXPECT_FALSE(shape->Editable());
  EXPECT_EQ(shape->GetPostprocessingRegexlib(0), "shape.rgx");
  // RunInEngine needs the locale's number and would otherwise fall back to L2, which this root
  // does not hold.
  int code = -1;
  ASSERT_EQ(zx_locale_code_get_by_iso_name(shape->Session(), "ENUSA", &code), 0);
  for (const char* input : {"(217) 555-0123", "jane.smith@example.com", "1600 N Main St"}) {
    SCOPED_TRACE(input);
    const EngineRun engine = RunInEngine(kb.root(), "Shape", input, code);
    std::unique_ptr<OutputNodeSubstitution> output(shape->OutputOfDefinition(input));
    EXPECT_EQ(output->Result(), engine.pattern);
    EXPECT_EQ(output->Changed(), engine.matched);
  }
  // A fixed result as well, since the comparisons above would also pass if both sides were wrong
  // alike. Each digit becomes 9 and the punctuation and blank stay: "(217)" gives "(999)".
  std::unique_ptr<OutputNodeSubstitution> phone(shape->OutputOfDefinition("(217) 555-0123"));
  EXPECT_EQ(phone->Result(), "(999) 999-9999");
  ReleaseZem();
}

TEST_F(AnalysisTest, CreatedDefinitionIsInvalidUntilItsRegexlibIsSetAndKeepsItOnAFailedSet) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  auto* made = dynamic_cast<DefinitionAnalysisImp*>(locale->CreateDefinition(DEFINITION_ANALYSIS, "Fresh", "Text"));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Nodes().size(), 2u);
  EXPECT_TRUE(made->Notes().empty());
  const Node& head = *made->Nodes()[0];
  const Node& regex = *made->Nodes()[1];
  // Compares the centres, not the left edges, so boxes of different widths still line up.
  EXPECT_EQ(regex.XCoord() + regex.Width() / 2, head.XCoord() + head.Width() / 2);  // lined up
  // The regexlib box starts where the head box ends plus both gaps. With a head at 10, 40 high,
  // and gaps of 8 and 12, it would start at 70.
  EXPECT_EQ(regex.YCoord(), head.YCoord() + head.Height() +
                                Node::DefaultBottomSpacing(NODE_DEFINITION_ANALYSIS, DEFINITION_ALL) +
                                Node::DefaultTopSpacing(NODE_LIB_REGEX_POSTPROCESSING, DEFINITION_ANALYSIS));
  EXPECT_EQ(made->GetPostprocessingRegexlib(0), "");
  LibraryFiles libraries;
  made->AllLibraries(libraries);
  EXPECT_TRUE(libraries.empty());
  std::string why;
  // A definition without its regexlib exists and can be edited, but is not valid, and running it
  // is refused below.
  EXPECT_FALSE(made->Valid(why));
  EXPECT_EQ(why, "At least one node is invalid");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete made->OutputOfDefinition("Ab1"); }),
            "Error: Definition is not valid");

  // Set through the box and read through the definition: both must show the same library. "Ab1"
  // then gives "Aa9", capital to A, small letter to a, digit to 9.
  RegexBox(made)->Library("shape.rgx");
  EXPECT_EQ(made->GetPostprocessingRegexlib(0), "shape.rgx");
  EXPECT_TRUE(made->Valid(why));
  std::unique_ptr<OutputNodeSubstitution> output(made->OutputOfDefinition("Ab1"));
  EXPECT_EQ(output->Result(), "Aa9");
  EXPECT_TRUE(output->Changed());

  // The root holds no such file, so the engine's own error comes through. The former library must
  // stay in both the definition and the box.
  const std::string failure = WhatOf<ExceptionSingle>([&] { RegexBox(made)->Library("nosuch.rgx"); });
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(failure.rfind("TV error -", 0), 0u) << failure;
  EXPECT_EQ(made->GetPostprocessingRegexlib(0), "shape.rgx");
  EXPECT_EQ(RegexBox(made)->Library(), "shape.rgx");

  // A rename reaches the engine; nothing else embeds the kind.
  made->Name("Renamed");
  int index = -1;
  EXPECT_EQ(zx_patrn_defn_index_get_by_name(made->Session(), "Renamed", &index), 0);
  EXPECT_EQ(static_cast<unsigned>(index), made->Index());
}

TEST_F(AnalysisTest, FailedConstructionLeavesNoEngineItemNoBlockAndNoLoadError) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  zx_session_info_* session = Analysis(locale, "Shape")->Session();
  const std::vector<std::string> before = EngineNames(session);

  // The object's block, the head box, the regexlib box; then a datatype the
  // locale does not have.
  for (unsigned failing : {1u, 2u, 3u, 0u}) {
    SCOPED_TRACE(failing);
    // Counted anew in each round and before the failure is armed, so that every round is measured
    // by itself.
    const std::size_t blocks = ZxbMemPool::liveBlocks();
    Definition* made = nullptr;
    try {
      // The number picks which block request from here on fails; 0 makes none fail, which leaves
      // the unknown datatype as the only cause in the last round.
      ZxbMemPool::failNthGetBytes(failing);
      made = locale->CreateDefinition(DEFINITION_ANALYSIS, "Broken", failing ? "Text" : "No Such Type");
    } catch (const Exception&) {
    }
    // Disarmed before the checks, as a failure that has not struck yet would otherwise hit a later
    // request.
    ZxbMemPool::failNthGetBytes(0);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(EngineNames(session), before);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), blocks);
  }

  // The locale's objects made anew: the unloaded records are skipped.
  Kb merge;
  merge.Add("merge", Form::Zem, "analysis");
  std::vector<ImportLogLocale> log;
  locale->Merge(merge.Locale("merge.loc.zem"), {}, "", "", log);
  // "Shape" and "Code Shape" again: the four failed "Broken" attempts give neither an object nor a
  // load error.
  EXPECT_EQ(locale->DefinitionsOf(DEFINITION_ANALYSIS).size(), 2u);
  EXPECT_EQ(locale->LoadErrors().Errors(), std::vector<std::string>{});
}

TEST_F(AnalysisTest, CloneKeepsTheSourceValidFlagAndItsDiagram) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  // Starts after the activation, so the locale's own blocks do not count. Everything made below
  // must be given back before the test ends: the clones by Destroy, "Fresh" by RemoveDefinition.
  tvpptest::PoolBalance balance;
  auto* fresh = dynamic_cast<DefinitionAnalysisImp*>(locale->CreateDefinition(DEFINITION_ANALYSIS, "Fresh", "Text"));
  ASSERT_NE(fresh, nullptr);
  XmlDocument container(fresh->Session());
  ASSERT_EQ(zx_aaaaxe(fresh->Session(), "Locale Settings", "7.0", container.Out()), 0);

  // The source has no regexlib yet. Cloning it works all the same, but the copy is just as
  // incomplete and its export fails; the clone of the valid "Shape" further down exports without
  // an error.
  DefinitionAnalysisImp* copy = fresh->Clone("Fresh Copy", "Text", locale);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Nodes().size(), 2u);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { copy->Export(container.get()); }).rfind("TV error -2110", 0), 0u);
  copy->Destroy();

  DefinitionImp* shape = Analysis(locale, "Shape");
  DefinitionImp* retyped = shape->Clone("Shape on Code", "Code", locale);
  ASSERT_NE(retyped, nullptr);
  EXPECT_EQ(retyped->Datatype(), "Code");
  EXPECT_EQ(retyped->GetPostprocessingRegexlib(0), "shape.rgx");
  // Goes from the definition to its datatype index and on to the name in the engine, to show that
  // the engine's record was retyped and not only the object.
  int datatype = -1;
  ASSERT_EQ(zx_patrn_defn_datatype_index_get(retyped->Session(), static_cast<int>(retyped->Index()), &datatype), 0);
  char name[ZX_DATATYPE_NAME_SIZE] = {0};
  ASSERT_EQ(zx_datatype_name_get_by_index(retyped->Session(), datatype, name), 0);
  EXPECT_STREQ(name, "Code");
  EXPECT_NO_THROW(retyped->Export(container.get()));
  retyped->Destroy();
  locale->RemoveDefinition(DEFINITION_ANALYSIS, "Fresh");
}

TEST_F(AnalysisTest, CommentsLayoutAndNotesRoundTripThroughTheEngine) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionAnalysisImp* shape = Analysis(locale, "Shape");
  zx_session_info_* session = shape->Session();

  // Nothing to say: the engine keeps no block, and ours is freed.
  shape->WriteCommentBlock();
  EXPECT_EQ(shape->ReadCommentBlock(), nullptr);

  // Comment() hands out a reference, so this changes the object alone; the text reaches the engine
  // with WriteCommentBlock.
  shape->Nodes()[1]->Comment() = "letters and digits";
  shape->Nodes()[1]->XCoord(333, true);
  shape->AddNote();
  shape->AddNote();
  shape->WriteCommentBlock();
  shape->WriteLayoutBlock();
  EXPECT_NE(shape->ReadCommentBlock(), nullptr);

  {
    tvpptest::PoolBalance balance;
    // A second object over the same engine record, which can know the comment, position and notes
    // only from the stored blocks. It is destroyed inside this scope, before the balance ends.
    DefinitionAnalysisImp* again = DefinitionAnalysisImp::PoolNewFromIndex(session, shape->Index(), locale);
    ASSERT_NE(again, nullptr);
    // Shows that the position 333 was read from the stored layout and is not a default
    // arrangement.
    EXPECT_TRUE(again->LayoutFromFile());
    EXPECT_EQ(again->Nodes()[1]->Comment(), "letters and digits");
    EXPECT_EQ(again->Nodes()[1]->XCoord(), 333u);
    EXPECT_EQ(again->Notes().size(), 2u);
    // Arranging anew may move boxes but must not drop the notes or the comments.
    again->ArrangeNodesDefault();
    EXPECT_EQ(again->Notes().size(), 2u);
    EXPECT_EQ(again->Nodes()[1]->Comment(), "letters and digits");
    again->Destroy();
  }

  // An empty comment clears the stored block.
  shape->Nodes()[1]->Comment().clear();
  // The two notes are still on the diagram, so notes without text do not keep a comment block
  // alive.
  shape->WriteCommentBlock();
  EXPECT_EQ(shape->ReadCommentBlock(), nullptr);
}

TEST_F(AnalysisTest, ReadOnlyLocaleRefusesEveryWriteAndStillAnswers) {
  // The lock has to be held before Activate, because that is when the locale finds its file taken
  // and loads read-only. The holder lets go when the test body ends.
  tvpptest::OtherHolder other(kb_.root());
  other.Hold(kb_.Locale("l2.loc.zem").c_str(), ZX_FILE_ZEM);
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  ASSERT_TRUE(locale->ReadOnly());
  DefinitionAnalysisImp* shape = Analysis(locale, "Shape");
  ASSERT_NE(shape, nullptr);

  const std::string readOnly = "Error: Locale loaded read-only: L2";
  // "grow.rgx" is not in the root, so getting the read-only message and not an engine error shows
  // that the locale is checked before the file is opened.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { shape->SetPostprocessingRegexlib(0, "grow.rgx"); }), readOnly);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { RegexBox(shape)->Library("grow.rgx"); }), readOnly);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { shape->Name("Renamed"); }), readOnly);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { shape->WriteLayoutBlock(); }), readOnly);
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { shape->Clone("Copy", "Text", locale); }), readOnly);
  // The refused calls must not have changed the object halfway: name, library and validity are as
  // loaded, and it still runs.
  EXPECT_EQ(shape->Name(), "Shape");
  EXPECT_EQ(shape->GetPostprocessingRegexlib(0), "shape.rgx");
  EXPECT_EQ(RegexBox(shape)->Library(), "shape.rgx");
  std::string why;
  EXPECT_TRUE(shape->Valid(why));
  std::unique_ptr<OutputNodeSubstitution> output(shape->OutputOfDefinition("Ab1"));
  EXPECT_EQ(output->Result(), "Aa9");
}

TEST_F(AnalysisTest, RunScopeGivesBackWhatItHoldsOnEveryWayOut) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionAnalysisImp* shape = Analysis(locale, "Shape");
  tvpptest::PoolBalance balance;
  // A stage failing after the record, the token block and a partial result
  // were taken (the record's release is watched by the leak checker).
  EXPECT_THROW(
      {
        RunScope run(*shape, NODE_LIB_REGEX_POSTPROCESSING, DefinitionAnalysisImp::TRAITS);
        EXPECT_TRUE(run.Proceed());
        run.MakeRecord<zx_patrn_info>(zx_patrn_info_init, zx_patrn_info_free);
        run.Tokens(33024);
        run.Keep(new OutputNodeSubstitutionImp("partial", false));
        throw std::runtime_error("stage failed");
      },
      std::runtime_error);
  // Declared after the balance and so destroyed before it, which puts this scope's blocks under
  // the check too.
  RunScope run(*shape, NODE_LIB_REGEX_POSTPROCESSING, DefinitionAnalysisImp::TRAITS);
  // Armed only once the scope stands, so that the request that fails is the one for the token
  // block.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { run.Tokens(33024); }), "Error: Out of memory");
  ZxbMemPool::failNthGetBytes(0);
  // The head box: nothing taken, nothing run.
  EXPECT_FALSE(RunScope(*shape, NODE_DEFINITION_ANALYSIS, DefinitionAnalysisImp::TRAITS).Proceed());
}

TEST_F(AnalysisTest, EveryFilledKindRowConstructsAndDestroyGivesItsBlocksBack) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  const DefinitionImp* shape = Analysis(locale, "Shape");
  for (DefinitionType type : POPULATION_ORDER) {
    const DefinitionFactories& row = FactoriesOf(type);
    // A row is either empty or complete: one with only some of its three factories fails the
    // assertion below.
    if (row.Empty()) continue;
    SCOPED_TRACE(type);
    ASSERT_TRUE(row.fromIndex && row.create && row.copy);
    if (type != DEFINITION_ANALYSIS) continue;  // the fixture holds this kind only
    // Lives for one round of the loop, so the loaded object has to be destroyed before the round
    // ends.
    tvpptest::PoolBalance balance;
    // Makes a further object for a record that the locale's "Shape" already stands for; Destroy
    // gives back this object, and the locale keeps its own.
    DefinitionImp* loaded = row.fromIndex(shape->Session(), shape->Index(), locale);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), "Shape");
    EXPECT_EQ(loaded->Type(), type);
    loaded->Destroy();
  }
}

}  // namespace
