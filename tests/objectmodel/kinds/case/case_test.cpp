// Case definitions through the real engine: the seven-box diagram of a
// stored, a new and a copied definition, the one-library stages, the
// parameters, and every box's run against the engine's own casing.
//
// Fixture tests/kb/casekind/l2.loc.xml: "Upper" and "Proper" with every
// stage filled (tidy.rgx trims, basic.chp chops, the known-word scheme
// known.sch caseless, roman.rgx upper-cases roman numerals and is skipped on
// scheme words, dashes.rgx spaces dashes out), "Bare" (lower case, no
// library) and "Hidden" (upper, not surfaced), on datatypes Text and Code.
// The libraries are the engine's casing fixtures (tests/kb/case).  The
// standardization definition "Stdz" is a recording stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "recording_kind.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/kinds/case/ImplementDefinitionCase.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "tvpp/NodeDefinition.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;

// The engine calls take the locale by this number, while the object model activates it by the name
// "L2". Both have to mean the locale of the same fixture.
constexpr int L2 = 800001;

// Each test gets a knowledge base of its own, so edits and saves made in one test do not reach the
// next.
class CaseKindTest : public ::testing::Test {
 protected:
  // The locale and library files are put in place before Path names their root and ActivateLocale
  // loads from it. A failed ASSERT here makes gtest skip the test body, so the bodies may use zem_
  // and locale_ unchecked.
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    kb_.Add("l2", Form::Zem, "casekind");
    for (const char* file : {"tidy.rgx", "roman.rgx", "dashes.rgx"}) kb_.AddLibrary("regexlib", file, "case");
    kb_.AddLibrary("scheme", "known.sch", "case");
    kb_.AddLibrary("chopinfo", "basic.chp");
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // Gives null both for an unknown name and for a definition of another class. The tests that
  // dereference the result at once rely on the fixture's names.
  DefinitionCaseImp* Case(const std::string& name) const {
    return dynamic_cast<DefinitionCaseImp*>(locale_->FindDefinition(name, DEFINITION_CASE));
  }

  tvpptest::RecordingRows stubs_{{DEFINITION_STANDARDIZATION}};
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Kb kb_;
};

// The order matters: ExpectColumn takes the position in this array as the position in Nodes() and
// as the order in which the boxes are chained.
const NodeType COLUMN[] = {NODE_DEFINITION_CASE,          GROUP_LIB_REGEX_PREPROCESSING, GROUP_LIB_CHOP,
                           GROUP_LIB_SCHEME_KNOWN_WORD,   GROUP_LIB_REGEX_KNOWN_PATTERN, NODE_CASE_CONCATENATOR,
                           GROUP_LIB_REGEX_POSTPROCESSING};
// Positions within Nodes() of the boxes that hold libraries. The head and the concatenator are
// missing because they are not groups and have no children to count.
const unsigned GROUPS[] = {DefinitionCaseImp::PREPROC_REGEX_GROUP_INDEX, DefinitionCaseImp::CHOP_GROUP_INDEX,
                           DefinitionCaseImp::KNOWN_WORD_SCHEME_GROUP_INDEX,
                           DefinitionCaseImp::KNOWN_PATTERN_REGEX_GROUP_INDEX,
                           DefinitionCaseImp::POSTPROC_REGEX_GROUP_INDEX};

// The column's box types and each group's member count.
void ExpectColumn(const Definition& definition, unsigned members) {
  // The size is checked first so that the indexing below stays in range. An ASSERT in a helper
  // returns from the helper alone; the calling test goes on.
  ASSERT_EQ(definition.Nodes().size(), std::size(COLUMN));
  for (size_t i = 0; i < std::size(COLUMN); ++i) {
    EXPECT_EQ(definition.Nodes()[i]->Type(), COLUMN[i]) << i;
    if (i > 0) {
      // The column is a single chain: each box has exactly one predecessor, the box before it. The
      // head is skipped because there is nothing ahead of it.
      EXPECT_EQ(definition.Nodes()[i]->PreviousNodes(), std::vector<Node*>{definition.Nodes()[i - 1]});
    }
  }
  for (unsigned position : GROUPS)
    EXPECT_EQ(dynamic_cast<GroupImp&>(*definition.Nodes()[position]).Children().size(), members) << position;
}

// ---- an output, and the engine's record, as one line of text ----

std::string Flag(bool on) { return on ? "+" : "-"; }

// The text form must match, character for character, the one CaseInEngine builds. "+" or "-" tells
// whether something changed or matched, and "|" ends each word. A known-word output with nothing
// matched on the words Ab and CD reads "-Ab-Ab|CD-CD|": the overall flag, then for each word the
// word, its own flag and the word after the scheme.
std::string Describe(const Output* output) {
  if (!output) return "null";
  if (auto* s = dynamic_cast<const OutputNodeSubstitution*>(output)) return s->Result() + Flag(s->Changed());
  if (auto* m = dynamic_cast<const OutputNodeMultiStrings*>(output)) {
    std::string text;
    for (const std::string& word : m->Result()) text += word + "|";
    return text;
  }
  if (auto* k = dynamic_cast<const OutputNodeKnownWord*>(output)) {
    std::string text = Flag(k->Changed());
    for (const OutputKnownWord& word : k->Result()) text += word.word + Flag(word.matched) + word.wordAfterScheme + "|";
    return text;
  }
  if (auto* t = dynamic_cast<const OutputNodeMultiWordTransform*>(output)) {
    std::string text = Flag(t->Changed());
    for (const OutputWordTransform& word : t->Result()) text += word.word + ">" + word.transformed + "|";
    return text;
  }
  return "?";
}

// The same lines from the engine's own run of the named definition in a
// session of its own, by box type.
struct EngineCasing {
  std::string cased;
  // One line for each box after the head, in the order of the column. The head has no output to
  // compare.
  std::vector<std::pair<NodeType, std::string>> boxes;
};

// The casing call is a template argument so that each instantiation is an ordinary function of one
// signature, which the definition table of the test below can hold as a pointer.
template <int (*RUN)(zx_session_info_*, const char*, const char*, char*, int, zx_case_info*)>
EngineCasing CaseInEngine(const std::string& root, const std::string& name, const std::string& input) {
  // A separate session loads the files under root by itself, so the result owes nothing to the
  // object model. Edits that have not been saved are not seen here.
  tvpptest::EngineSession session;
  // EXPECT is used throughout because gtest's ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  EXPECT_GE(zx_zem_locale_load(session, L2, ZX_LOAD_ALL), 0);
  EXPECT_EQ(zx_locale_set(session, L2), 0);
  zx_case_info* info = nullptr;
  EXPECT_EQ(zx_case_info_init(&info), 0);
  char out[ZX_CASE_TEXT_SIZE] = {0};
  // This run fills both the final text and info, so the stage getters below must come after it.
  // Zero or any positive result counts as success.
  EXPECT_GE(RUN(session, name.c_str(), input.c_str(), out, sizeof out, info), 0);
  // Lends each getter a zeroed buffer, so one that writes nothing yields an empty string and not
  // leftovers of the previous read.
  auto text = [&](auto read) {
    char buffer[ZX_CASE_TEXT_SIZE] = {0};
    read(buffer);
    return std::string(buffer);
  };
  int n = 0;
  zx_case_info_word_count_get(info, &n);
  // One variable serves all the flag getters, so each answer has to be turned into text before the
  // next call overwrites it.
  int flag = 0;
  EngineCasing engine{out, {}};
  // Read in a statement of its own because the call also sets flag. Joined with Flag(flag == 1) in
  // one expression, the order of the two would be unspecified and the old flag could be used.
  const std::string pre = text([&](char* b) { zx_case_info_preprocessed_info_get(session, info, b, &flag); });
  engine.boxes.push_back({GROUP_LIB_REGEX_PREPROCESSING, pre + Flag(flag == 1)});
  std::string chop;
  std::string known;
  std::string pattern;
  // The stage-wide flags are fetched before the loop because Describe puts them in front of the
  // words.
  zx_case_info_known_word_scheme_matched_get(session, info, &flag);
  known = Flag(flag == 1);
  zx_case_info_known_pattern_regex_matched_get(session, info, &flag);
  pattern = Flag(flag == 1);
  // With a word count of zero the loop adds nothing: the chop line is empty and the other two
  // lines hold their flag alone.
  for (int i = 0; i < n; ++i) {
    const std::string word = text([&](char* b) { zx_case_info_chop_word_get(session, info, i, b); });
    const std::string after = text([&](char* b) { zx_case_info_known_word_scheme_word_get(session, info, i, b); });
    const std::string rewritten = text([&](char* b) { zx_case_info_known_pattern_regex_word_get(session, info, i, b); });
    zx_case_info_known_word_scheme_word_matched_get(session, info, i, &flag);
    chop += word + "|";
    known += word + Flag(flag == 1) + after + "|";
    // The pattern stage works on what the scheme left, so the left side is after and not the
    // chopped word. A word that leaves the scheme as "vi" and is rewritten to "VI" adds "vi>VI|".
    pattern += after + ">" + rewritten + "|";
  }
  engine.boxes.push_back({GROUP_LIB_CHOP, chop});
  engine.boxes.push_back({GROUP_LIB_SCHEME_KNOWN_WORD, known});
  engine.boxes.push_back({GROUP_LIB_REGEX_KNOWN_PATTERN, pattern});
  // The flag is derived from the word count: joining changes something only when there are at
  // least two words. A single word gives "-" even if its casing changed.
  engine.boxes.push_back(
      {NODE_CASE_CONCATENATOR, text([&](char* b) { zx_case_info_concat_string_get(session, info, b); }) + Flag(n > 1)});
  zx_case_info_postprocessed_matched_get(session, info, &flag);
  // The last stage's text is the final result itself, so engine.cased is reused and only the flag
  // is fetched.
  engine.boxes.push_back({GROUP_LIB_REGEX_POSTPROCESSING, engine.cased + Flag(flag == 1)});
  zx_case_info_free(info);
  return engine;
}

// A library box of each group answers as its group.
NodeType MemberOf(NodeType group) {
  switch (group) {
    case GROUP_LIB_REGEX_PREPROCESSING: return NODE_LIB_REGEX_PREPROCESSING;
    case GROUP_LIB_CHOP: return NODE_LIB_CHOP;
    case GROUP_LIB_SCHEME_KNOWN_WORD: return NODE_LIB_SCHEME_KNOWN_WORD;
    case GROUP_LIB_REGEX_KNOWN_PATTERN: return NODE_LIB_REGEX_KNOWN_PATTERN;
    case GROUP_LIB_REGEX_POSTPROCESSING: return NODE_LIB_REGEX_POSTPROCESSING;
    // The concatenator has no library box, so it maps to itself and the caller simply runs the
    // same type twice.
    default: return group;
  }
}

TEST_F(CaseKindTest, StoredDefinitionsShowTheirStagesAndAnswerTheirSlots) {
  struct Expected {
    const char* name;
    unsigned members;
    CaseType outputCase;
  };
  // One count serves all five groups, since these definitions either fill every stage or leave
  // every stage empty.
  for (const Expected& expected : {Expected{"Upper", 1, CASE_UPPER}, Expected{"Proper", 1, CASE_PROPER},
                                   Expected{"Bare", 0, CASE_LOWER}, Expected{"Hidden", 0, CASE_UPPER}}) {
    SCOPED_TRACE(expected.name);
    DefinitionCaseImp* definition = Case(expected.name);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->Datatype(), "Text");
    ExpectColumn(*definition, expected.members);
    EXPECT_EQ(definition->GetOutputCase(""), expected.outputCase);
    // Starts non-empty to show that Valid clears the reason when it succeeds.
    std::string why = "stale";
    EXPECT_TRUE(definition->Valid(why));
    EXPECT_EQ(why, "");
    // Goes through each box and the library boxes inside the groups, so a failure names the type
    // of the box at fault and not just the definition.
    for (Node* n : definition->Nodes()) { std::string w; if (!dynamic_cast<NodeImp*>(n)->Valid(w)) ADD_FAILURE() << n->Type() << " " << w; 
      if (auto* g = dynamic_cast<GroupImp*>(n)) for (Node* c : g->Children()) { if (!dynamic_cast<NodeImp*>(c)->Valid(w)) ADD_FAILURE() << c->Type() << " " << w; } }
  }
  EXPECT_FALSE(Case("Hidden")->GetSurface());
  EXPECT_TRUE(Case("Upper")->GetSurface());

  DefinitionCaseImp* upper = Case("Upper");
  // The index is ignored because a stage has a single library: 5 gives the same answer as 0.
  EXPECT_EQ(upper->GetPreprocessingRegexlib("", 5), "tidy.rgx");
  EXPECT_EQ(upper->GetChop(""), "basic.chp");
  EXPECT_EQ(upper->GetKnownPatternRegexlib(0), "roman.rgx");
  EXPECT_TRUE(upper->GetKnownPatternRegexlibSkipFlag(0));
  EXPECT_EQ(upper->GetPostprocessingRegexlib(0), "dashes.rgx");
  std::string scheme;
  bool caseSensitive = true;
  bool element = true;
  // A case definition's scheme has no output case of its own. GetScheme must leave this argument
  // as passed, which CASE_PROPER, differing from the Upper definition's own case, makes visible.
  CaseType untouched = CASE_PROPER;
  upper->GetScheme("", 3, scheme, caseSensitive, element, untouched);
  EXPECT_EQ(scheme, "known.sch");
  EXPECT_FALSE(caseSensitive);
  EXPECT_TRUE(element);
  EXPECT_EQ(untouched, CASE_PROPER);

  LibraryFiles libraries;
  upper->AllLibraries(libraries);
  for (const auto& [name, type] : LibraryFiles{{"tidy.rgx", LIBRARY_REGEXLIB},
                                               {"basic.chp", LIBRARY_CHOP_TABLE},
                                               {"known.sch", LIBRARY_SCHEME},
                                               {"roman.rgx", LIBRARY_REGEXLIB},
                                               {"dashes.rgx", LIBRARY_REGEXLIB}}) {
    // The count is asserted before the lookup because operator[] on a map would insert a missing
    // name.
    ASSERT_EQ(libraries.count(name), 1u) << name;
    EXPECT_EQ(libraries[name], type) << name;
  }
  libraries.clear();
  Case("Bare")->AllLibraries(libraries);
  EXPECT_TRUE(libraries.empty());

  // A stage holds no library or one.
  for (NodeType type : {NODE_LIB_REGEX_PREPROCESSING, NODE_LIB_CHOP, NODE_LIB_SCHEME_KNOWN_WORD,
                        NODE_LIB_REGEX_KNOWN_PATTERN, NODE_LIB_REGEX_POSTPROCESSING}) {
    EXPECT_TRUE(upper->AllowMore(type, 0)) << type;
    EXPECT_FALSE(upper->AllowMore(type, 1)) << type;
    EXPECT_TRUE(upper->AllowLess(type, 1)) << type;
    EXPECT_FALSE(upper->AllowLess(type, 0)) << type;
  }
  // The concatenator is a fixed part of the column, so no further one is allowed even when the
  // count given is zero.
  EXPECT_FALSE(upper->AllowMore(NODE_CASE_CONCATENATOR, 0));
  EXPECT_FALSE(upper->Embeds("Upper", DEFINITION_CASE));
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*upper, DEFINITION_CASE), std::vector<std::string>{});
}

// Two independent routes are compared: the object model's run of a box type, and the engine's
// record of one casing call on the same text. The model must agree for the whole result and for
// each stage.
TEST_F(CaseKindTest, EveryBoxRunsAsTheEngineCasesTheText) {
  struct Definition {
    const char* name;
    EngineCasing (*engine)(const std::string&, const std::string&, const std::string&);
  };
  // Each name has to be paired with the casing call of its stored output case: Bare is lower,
  // Hidden is upper. The nonsurfaced calls are used throughout, so that Hidden can be run the same
  // way as the others.
  const Definition definitions[] = {{"Upper", CaseInEngine<zx_uppercase_with_info_nonsurfaced>},
                                    {"Proper", CaseInEngine<zx_propercase_with_info_nonsurfaced>},
                                    {"Bare", CaseInEngine<zx_lowercase_with_info_nonsurfaced>},
                                    {"Hidden", CaseInEngine<zx_uppercase_with_info_nonsurfaced>}};
  // The inputs cover outer blanks, hyphens and roman numerals, an apostrophe, a single word where
  // joining changes nothing, letters outside ASCII, which need the UTF-8 setting in CaseInEngine,
  // and empty text.
  const char* inputs[] = {"  mcdonald vi de la cruz-smith ", "o'NEIL iii", "word", "İstanbul müller", ""};
  for (const Definition& d : definitions) {
    DefinitionCaseImp* definition = Case(d.name);
    for (const char* input : inputs) {
      SCOPED_TRACE(std::string(d.name) + ": " + input);
      const EngineCasing engine = d.engine(kb_.root(), d.name, input);
      std::unique_ptr<OutputNodeSubstitution> result(definition->OutputOfDefinition(input));
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->Result(), engine.cased);
      for (const auto& [group, line] : engine.boxes)
        for (NodeType type : {group, MemberOf(group)}) {
          // The caller owns what Run returns. Group and library box types must give the same line,
          // including for Bare and Hidden, whose groups have no library box.
          std::unique_ptr<Output> output(definition->Run(input, type, 0, ""));
          EXPECT_EQ(Describe(output.get()), line) << type;
        }
    }
  }
  // Spot checks of what the engine gives, so that the table above is not
  // two empty runs agreeing.
  DefinitionCaseImp* proper = Case("Proper");
  // "vi" ends as "Vi" although roman.rgx upper-cases roman numerals, which is the outcome when the
  // scheme matches the word and the skip flag is set.
  EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(proper->OutputOfDefinition("mcdonald vi o'neil"))->Result(),
            "McDonald Vi O'Neil");
  EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(Case("Upper")->OutputOfDefinition(" abc "))->Result(), "ABC");
  // No known-word scheme: each chopped word unmatched and unchanged.
  std::unique_ptr<Output> unknown(Case("Bare")->Run("Ab CD", GROUP_LIB_SCHEME_KNOWN_WORD, 0, ""));
  EXPECT_EQ(Describe(unknown.get()), "-Ab-Ab|CD-CD|");
  // One word: the joining changes nothing, whatever the casing did.
  std::unique_ptr<Output> joined(proper->Run("JONES", NODE_CASE_CONCATENATOR, 0, ""));
  EXPECT_EQ(Describe(joined.get()), "Jones-");

  // The head is a valid type without an output, so it gives null. A type that belongs to another
  // kind of definition throws instead.
  EXPECT_EQ(std::unique_ptr<Output>(proper->Run("abc", NODE_DEFINITION_CASE, 0, "")), nullptr);
  // The delete frees the output in case the call wrongly succeeds; when it throws as expected, the
  // delete is never reached.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete proper->Run("abc", NODE_GUESS_SCORING, 0, ""); }),
            "Error: Node type is not valid for this definition");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(
                [&] { delete proper->Run(ParsedInput{{"a", "b"}}, NODE_LIB_REGEX_POSTPROCESSING, 0, ""); }),
            "Error: Parse input not allowed");
}

TEST_F(CaseKindTest, ParametersMapTheListOperationsOntoOneLibraryAStage) {
  DefinitionCaseImp* bare = Case("Bare");
  for (CaseType type : {CASE_LOWER, CASE_UPPER, CASE_PROPER}) {
    bare->SetOutputCase("", type);
    EXPECT_EQ(bare->GetOutputCase(""), type);
  }
  // The refused value must not be stored: the case read back is still CASE_PROPER, the last one
  // set by the loop.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { bare->SetOutputCase("", static_cast<CaseType>(7)); }),
            "Error: Invalid output case type");
  EXPECT_EQ(bare->GetOutputCase(""), CASE_PROPER);

  EXPECT_EQ(bare->AddPreprocessingRegexlib("", "tidy.rgx"), 0u);
  // The second add replaces the first library and again answers index 0, so the stage never grows
  // to two entries.
  EXPECT_EQ(bare->AddPreprocessingRegexlib("", "dashes.rgx"), 0u);
  EXPECT_EQ(bare->GetPreprocessingRegexlib("", 0), "dashes.rgx");
  EXPECT_EQ(bare->GetPreprocessingRegexlib("", 5), "dashes.rgx");
  bare->RemoveAllPreprocessingRegexlibs("");
  EXPECT_EQ(bare->GetPreprocessingRegexlib("", 0), "");

  EXPECT_EQ(bare->AddPostprocessingRegexlib("dashes.rgx"), 0u);
  EXPECT_EQ(bare->GetPostprocessingRegexlib(0), "dashes.rgx");
  bare->RemoveAllPostprocessingRegexlibs();
  EXPECT_EQ(bare->GetPostprocessingRegexlib(0), "");
  EXPECT_EQ(bare->AddKnownPatternRegexlib("roman.rgx"), 0u);
  bare->SetKnownPatternRegexlibSkipFlag(0, true);
  EXPECT_TRUE(bare->GetKnownPatternRegexlibSkipFlag(0));
  bare->RemoveAllKnownPatternRegexlibs();
  EXPECT_EQ(bare->GetKnownPatternRegexlib(0), "");
  bare->SetChop("", "basic.chp");
  EXPECT_EQ(bare->GetChop(""), "basic.chp");
  bare->RemoveChop("");
  EXPECT_EQ(bare->GetChop(""), "");

  std::string scheme;
  bool caseSensitive = true;
  bool element = false;
  CaseType outputCase = CASE_NONE;
  EXPECT_EQ(bare->AddScheme("", "known.sch", false, true, CASE_UPPER), 0u);
  int options = -1;
  char name[ZX_CASE_LIBRARY_NAME_SIZE] = {0};
  // Reads the stored options straight from the engine. The value 2 is the caseless bit alone; with
  // the element flag and CASE_UPPER that were passed to AddScheme, the shared flag word would be
  // 0x23. So a case definition keeps neither of those two.
  ASSERT_EQ(zx_aaaasq(bare->Session(), static_cast<int>(bare->Index()), name, &options), 0);
  EXPECT_EQ(options, 2);
  bare->GetScheme("", 0, scheme, caseSensitive, element, outputCase);
  EXPECT_EQ(scheme, "known.sch");
  EXPECT_FALSE(caseSensitive);
  bare->RemoveAllSchemes("");
  // With no scheme left, the name comes back empty and caseSensitive is reset to true. The
  // variable held false from the read before, so the call did write it.
  bare->GetScheme("", 0, scheme, caseSensitive, element, outputCase);
  EXPECT_EQ(scheme, "");
  EXPECT_TRUE(caseSensitive);

  bare->SetSurface(false);
  EXPECT_FALSE(bare->GetSurface());
  bare->SetSurface(true);
  EXPECT_TRUE(bare->GetSurface());

  // No output case: the head says so and nothing runs.
  auto& head = dynamic_cast<NodeDefinitionCase&>(*bare->Nodes()[0]);
  // The head box and the definition's parameter are two views of one setting: clearing it on the
  // box shows in GetOutputCase.
  head.OutputCase(CASE_NONE);
  EXPECT_EQ(bare->GetOutputCase(""), CASE_NONE);
  std::string why;
  // The definition gives a general reason; the specific one comes from the invalid box itself.
  EXPECT_FALSE(bare->Valid(why));
  EXPECT_EQ(why, "At least one node is invalid");
  EXPECT_FALSE(head.Valid(why));
  EXPECT_EQ(why, "Output case not selected");
  // Validity is checked before the node type: on a valid definition this same type returns null.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete bare->Run("abc", NODE_DEFINITION_CASE, 0, ""); }),
            "Error: Definition is not valid");
  // Even a definition shown valid refuses to run without a case.
  bare->SetOutputCase("", CASE_NONE);
  // Choosing a case on the head makes the diagram valid again. Clearing it through the definition
  // afterwards does not mark the head invalid, so the run passes the validity check and stops at
  // the missing case, as the different exception and message show.
  head.OutputCase(CASE_LOWER);
  bare->SetOutputCase("", CASE_NONE);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete bare->Run("abc", NODE_CASE_CONCATENATOR, 0, ""); }),
            "Error: Invalid output case type");
}

TEST_F(CaseKindTest, NewAndCopiedDefinitionsRunOnceTheyHaveACase) {
  auto* made = dynamic_cast<DefinitionCaseImp*>(locale_->CreateDefinition(DEFINITION_CASE, "Fresh", "Text"));
  ASSERT_NE(made, nullptr);
  ExpectColumn(*made, 0);
  std::string why;
  // A new definition has its seven boxes but no output case, so it stays invalid until the head is
  // given one.
  EXPECT_FALSE(made->Valid(why));
  dynamic_cast<NodeDefinitionCase&>(*made->Nodes()[0]).OutputCase(CASE_UPPER);
  EXPECT_TRUE(made->Valid(why)) << why;
  EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(made->OutputOfDefinition("mixed Case"))->Result(), "MIXED CASE");

  // A stage filled through its group's box.
  auto& stage = dynamic_cast<GroupLibRegexPostprocessing&>(*made->Nodes()[DefinitionCaseImp::POSTPROC_REGEX_GROUP_INDEX]);
  auto* box = dynamic_cast<NodeLibRegexPostprocessing*>(stage.AddNode(nullptr));
  ASSERT_NE(box, nullptr);
  // Naming the library on the box writes through to the definition, so the list getter sees it at
  // once and the stage counts as full.
  box->Library("dashes.rgx");
  EXPECT_EQ(made->GetPostprocessingRegexlib(0), "dashes.rgx");
  EXPECT_FALSE(made->AllowMore(NODE_LIB_REGEX_POSTPROCESSING, 1));
  // Two stages show here: upper-casing gives "A-B" and the post-processing library sets the dash
  // apart, giving "A - B".
  EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(made->OutputOfDefinition("a-b"))->Result(), "A - B");

  DefinitionCaseImp* proper = Case("Proper");
  DefinitionCaseImp* copy = proper->Clone("Proper Copy", "Code", locale_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Datatype(), "Code");
  // The copy brings along the library of each stage, not just the output case.
  ExpectColumn(*copy, 1);
  for (const char* input : {"mcdonald vi", "o'neil-smith iii"})
    EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(copy->OutputOfDefinition(input))->Result(),
              std::unique_ptr<OutputNodeSubstitution>(proper->OutputOfDefinition(input))->Result());
  // The copy is ended through the object model and not with delete; the pointer is dead
  // afterwards.
  copy->Destroy();
}

TEST_F(CaseKindTest, EditedSettingsSurviveASaveAndAnotherSessionsLoad) {
  DefinitionCaseImp* bare = Case("Bare");
  bare->SetOutputCase("", CASE_UPPER);
  bare->SetSurface(false);
  bare->AddScheme("", "known.sch", false, false, CASE_NONE);
  bare->AddKnownPatternRegexlib("roman.rgx");
  bare->SetKnownPatternRegexlibSkipFlag(0, true);
  bare->SetChop("", "basic.chp");
  bare->AddPostprocessingRegexlib("dashes.rgx");
  // Taken before the save, as the text that the other session has to reproduce from the files.
  const std::string cased = std::unique_ptr<OutputNodeSubstitution>(bare->OutputOfDefinition("mcdonald ix"))->Result();
  // Pins the expected text, so that the comparison at the end cannot pass on two equally wrong
  // results.
  EXPECT_EQ(cased, "McDonald IX");
  // The second session reads the files under the same root; without the save it would find the
  // fixture's original settings.
  zem_->Save();

  tvpptest::EngineSession other;
  ASSERT_EQ(zx_zem_path_set(other, kb_.root().c_str()), 0);
  ASSERT_GE(zx_zem_locale_load(other, L2, ZX_LOAD_ALL), 0);
  ASSERT_EQ(zx_locale_set(other, L2), 0);
  int index = -1;
  // The definition was just made nonsurfaced, so it is looked up by the nonsurfaced call. The
  // index belongs to this session and is used for the reads below.
  ASSERT_EQ(zx_nonsurfaced_case_defn_index_get_by_name(other, "Bare", &index), 0);
  int value = -1;
  EXPECT_EQ(zx_case_defn_target_case_get(other, index, &value), 0);
  EXPECT_EQ(value, ZX_CASE_UPPER);
  EXPECT_EQ(zx_case_defn_surface_flag_get(other, index, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(zx_case_defn_skip_regexlib_flag_get(other, index, &value), 0);
  EXPECT_EQ(value, 1);
  char name[ZX_CASE_LIBRARY_NAME_SIZE] = {0};
  EXPECT_EQ(zx_aaaasq(other, index, name, &value), 0);
  EXPECT_STREQ(name, "known.sch");
  // Scheme flags 2: the caseless bit set, with neither element nor output case, as passed to
  // AddScheme.
  EXPECT_EQ(value, 2);
  EXPECT_EQ(zx_case_defn_known_patrn_rgx_name_get(other, index, name), 0);
  EXPECT_STREQ(name, "roman.rgx");
  EXPECT_EQ(zx_case_defn_chopper_name_get(other, index, name), 0);
  EXPECT_STREQ(name, "basic.chp");
  // Fills name with the post-processing library. The buffer is shared by these reads, so each name
  // is compared before the next call.
  EXPECT_EQ(zx_aaaaxk(other, index, name), 0);
  EXPECT_STREQ(name, "dashes.rgx");
  char out[ZX_CASE_TEXT_SIZE] = {0};
  EXPECT_GE(zx_uppercase_nonsurfaced(other, "Bare", "mcdonald ix", out, sizeof out), 0);
  EXPECT_EQ(out, cased);
}

TEST_F(CaseKindTest, RenameReachesTheStandardizationDefinitions) {
  DefinitionCaseImp* proper = Case("Proper");
  // Empties the log, so that calls recorded while the locale was set up are not taken for effects
  // of the rename.
  tvpptest::TakeRecordingLog();
  proper->Name("Names");
  EXPECT_EQ(proper->Name(), "Names");
  // The stand-in answers under a name of its own.
  EXPECT_EQ(tvpptest::TakeRecordingLog(),
            std::vector<std::string>{"UpdateEmbeddedDefinitionName Proper -> Names @L2/Standardization Definition 0"});
  // The rename keeps the object: looking up the new name gives the same pointer, so pointers held
  // from before stay usable.
  EXPECT_EQ(Case("Names"), proper);
  EXPECT_EQ(std::unique_ptr<OutputNodeSubstitution>(proper->OutputOfDefinition("mcdonald"))->Result(), "McDonald");
}

}  // namespace
