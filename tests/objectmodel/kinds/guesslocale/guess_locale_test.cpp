// Locale-guess definitions through the real engine: the five-box diagram and
// the word analysis inside it, the embedded language guess (renames, deep
// copies, the names a user may choose), the parameters and the runs against
// the engine's own scores.
//
// Fixture tests/kb/guesslocale: L1 holds the datatype Text; EN, below it, holds the language guesses "English" and
// "Shared" and the locale guess "Text" (embedding English, word analysis on,
// chopper basic.chp, vocabulary small.vcb, known-word vocabulary
// turkish.vcb, known-pattern regexlibs letters (Medium) and digits (High),
// categorization WORD by letters and NUM by digits, default category WORD,
// patterns NUM/NUM and ADDR/STREET over addr.gmr).  ENUSA, below EN, holds
// its own "Shared" and the locale guesses "Own" (embedding its Shared) and
// "Inherited" (embedding EN's English, word analysis off).  Libraries from
// the engine's tests/kb/guessrun and tests/kb/langrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/demo_sentences.h"
#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "recording_kind.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/diagram/ImplementGroupExtraction.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/kinds/guesslocale/ImplementDefinitionGuessLocale.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;

// The engine's codes for the two locales. The object model goes by names, the separate engine
// sessions by these numbers.
constexpr int EN = 29000;
constexpr int ENUSA = 29840;

// Activates the child locale ENUSA and reaches EN as its parent, so that both ends of an inherited
// embedding can be tested in one zem. kb_ is filled anew for each test, which leaves the tests
// free to rename and edit.
class GuessLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    kb_.Add("l1", Form::Zem, "guesslocale");
    kb_.Add("en", Form::Zem, "guesslocale");
    kb_.Add("enusa", Form::Zem, "guesslocale");
    for (const char* file : {"letters.rgx", "digits.rgx"}) kb_.AddLibrary("regexlib", file, "guessrun");
    for (const char* file : {"run_letters.rgx", "run_a_to_b.rgx"}) kb_.AddLibrary("regexlib", file, "langrun");
    for (const char* file : {"run_one.sch", "run_two.sch"}) kb_.AddLibrary("scheme", file, "langrun");
    kb_.AddLibrary("chopinfo", "basic.chp");
    kb_.AddLibrary("grammar", "addr.gmr");
    kb_.AddVocabulary("small.vcb");
    kb_.AddVocabulary("turkish.vcb");
    // Set once the files are in place, since activating the locale reads them from this root.
    zem_->Path(kb_.root());
    enusa_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENUSA"));
    ASSERT_NE(enusa_, nullptr);
    // Taken from the child instead of being activated separately, so both pointers belong to the
    // same chain of locales.
    en_ = enusa_->ParentLocale();
    ASSERT_NE(en_, nullptr);
  }
  // Comes before the members are destroyed, so kb_ is still there while the zem is released.
  void TearDown() override { ReleaseZem(); }

  // Compares names exactly within one locale's list and gives null if none fits. The locale
  // matters: EN and ENUSA both hold a language guess called "Shared".
  static DefinitionGuessLocaleImp* Guess(LocaleDeepImp* locale, const std::string& name) {
    for (DefinitionImp* definition : locale->DefinitionsOf(DEFINITION_GUESS_LOCALE))
      if (definition->Name() == name) return dynamic_cast<DefinitionGuessLocaleImp*>(definition);
    return nullptr;
  }
  // Same search for language guesses, but without a cast to their class: callers need only the
  // name and the clone call.
  static DefinitionImp* Language(LocaleDeepImp* locale, const std::string& name) {
    for (DefinitionImp* definition : locale->DefinitionsOf(DEFINITION_GUESS_LANGUAGE))
      if (definition->Name() == name) return definition;
    return nullptr;
  }
  // The const_cast lets the tests call the group's non-const methods on a node passed as const. A
  // node that is no group throws std::bad_cast.
  static GroupImp& GroupOf(const Node& node) { return dynamic_cast<GroupImp&>(const_cast<Node&>(node)); }
  static GroupWordAnalysisImp& WordAnalysis(const Definition& definition) {
    return dynamic_cast<GroupWordAnalysisImp&>(
        *definition.Nodes().at(DefinitionGuessLocaleImp::WORD_ANALYSIS_GROUP_INDEX));
  }
  // The name as the box in the diagram holds it. GetEmbeddedLanguageDefinition asks the definition
  // instead; the tests compare both, so a box left behind after a change is noticed.
  static std::string EmbeddedShown(const Definition& definition) {
    return dynamic_cast<NodeDefinitionEmbeddedGuessLanguageImp&>(
               *definition.Nodes().at(DefinitionGuessLocaleImp::EMBEDDED_LANGUAGE_NODE_INDEX))
        .DefinitionName();
  }
  // Runs one stage and hands over its output as the expected class. A null output or one of
  // another class is recorded as a failure and gives null, so callers assert before they use it.
  template <class Out>
  static std::unique_ptr<Out> RunAs(DefinitionGuessLocaleImp* definition, const std::string& input, NodeType type,
                                    unsigned index = 0) {
    std::unique_ptr<Output> output(definition->Run(input, type, index, ""));
    auto* typed = dynamic_cast<Out*>(output.get());
    EXPECT_NE(typed, nullptr) << type;
    // Ownership passes to the returned pointer only if the cast succeeded; without the release the
    // object would be deleted twice. If the cast failed, output keeps the object and frees it.
    if (typed) output.release();
    return std::unique_ptr<Out>(typed);
  }

  ZemImp* zem_ = nullptr;
  LocaleDeepImp* enusa_ = nullptr;
  LocaleDeepImp* en_ = nullptr;
  Kb kb_;
};

// The engine's own locale guess of the same files, in a session of its own.
struct EngineGuess {
  // Stays -1 if the engine stores nothing, so that a failed call is not taken for a score of 0.
  int score = -1;
  double language = 0;
};
// Loads the locale from disk into a new session and gives one entry per input, in input order.
// Failures are recorded without stopping, so the result is as long as the inputs.
std::vector<EngineGuess> GuessInEngine(const std::string& root, int code, const std::string& name,
                                       const std::vector<std::string>& inputs) {
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  EXPECT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0) << session.LastErrorText();
  EXPECT_EQ(zx_locale_set(session, code), 0);
  std::vector<EngineGuess> out;
  for (const std::string& input : inputs) {
    zx_guess_info* info = nullptr;
    EXPECT_EQ(zx_guess_info_init(session, &info), 0);
    EngineGuess guess;
    // A result of 0 or more counts as success here, unlike the setup calls compared with 0 above.
    // The score comes back through the pointer, not as the return value.
    EXPECT_GE(zx_guess_locale_score_with_info(session, name.c_str(), input.c_str(), code, &guess.score, info), 0)
        << input << ": " << session.LastErrorText();
    // The embedded language guess's part is kept in the record, so it has to be read before the
    // record is freed.
    zx_guess_info_language_guess_score_get(session, info, 0, &guess.language);
    zx_guess_info_free(session, info);
    out.push_back(guess);
  }
  return out;
}

// Digits with words, digits alone, the empty string and letters alone lead through different parts
// of the word analysis before the demonstration sentences follow.
std::vector<std::string> Texts() {
  std::vector<std::string> texts = {"123 main street", "abc 42", "42", "", "zzzz qqqq", "ABCD abc dcba"};
  for (const zxtest::DemoSentences& language : zxtest::demo_sentences)
    for (const char* sentence : language.sentences) texts.push_back(sentence);
  return texts;
}

TEST_F(GuessLocaleTest, StoredDefinitionShowsItsBoxesSettingsAndLibraries) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  const NodeType column[] = {NODE_DEFINITION_GUESS_LOCALE, NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE,
                             GROUP_LIB_REGEX_GUESS, GROUP_WORD_ANALYSIS, NODE_GUESS_SCORING};
  // Fatal, because the loop below indexes Nodes() by the length of the expected column.
  ASSERT_EQ(text->Nodes().size(), std::size(column));
  for (size_t i = 0; i < std::size(column); ++i) EXPECT_EQ(text->Nodes()[i]->Type(), column[i]);
  EXPECT_EQ(GroupOf(*text->Nodes()[2]).Children().size(), 2u);
  EXPECT_EQ(EmbeddedShown(*text), "English");
  std::string why;
  EXPECT_TRUE(text->Valid(why)) << why;

  // The word analysis: chop, categorization (normalization, vocabularies,
  // categorization regexlibs, number check, default categories), patterns.
  GroupWordAnalysisImp& words = WordAnalysis(*text);
  EXPECT_TRUE(words.Used());
  EXPECT_EQ(words.Chop()->Children().size(), 1u);
  EXPECT_EQ(words.Patterns()->Children().size(), 2u);
  // One, not two: turkish.vcb is the known-word vocabulary, which is kept apart from the
  // vocabularies that give categories.
  EXPECT_EQ(words.Categorization()->Vocabularies()->Children().size(), 1u);
  struct Count {
    NodeType type;
    unsigned count;
  };
  // The two categorization regexlibs and the two known-pattern regexlibs are separate lists,
  // although both use letters.rgx and digits.rgx. The scoring box is no list and counts 0.
  for (const Count& row : {Count{NODE_LIB_CHOP, 1}, Count{NODE_LIB_REGEX_NORMALIZATION, 0}, Count{NODE_LIB_VOCAB, 1},
                           Count{NODE_LIB_REGEX_CATEGORIZATION, 2}, Count{NODE_NUMBER_CHECK, 1},
                           Count{NODE_DEFAULT_CATEGORIES, 1}, Count{NODE_PATTERN_GUESS_LOCALE, 2},
                           Count{NODE_LIB_REGEX_GUESS, 2}, Count{NODE_GUESS_SCORING, 0}})
    EXPECT_EQ(text->GetCount(row.type, ""), row.count) << row.type;

  // Limits: one chopper at most; vocabularies and patterns keep one.
  EXPECT_FALSE(text->AllowMore(NODE_LIB_CHOP, 1));
  EXPECT_TRUE(text->AllowLess(NODE_LIB_CHOP, 1));
  // With one left, a vocabulary or a pattern cannot be taken away, whereas a known-pattern
  // regexlib can.
  EXPECT_FALSE(text->AllowLess(NODE_LIB_VOCAB, 1));
  EXPECT_FALSE(text->AllowLess(NODE_PATTERN_GUESS_LOCALE, 1));
  EXPECT_TRUE(text->AllowMore(NODE_PATTERN_GUESS_LOCALE, 9));
  EXPECT_TRUE(text->AllowLess(NODE_LIB_REGEX_GUESS, 1));
  EXPECT_FALSE(text->AllowMore(NODE_GUESS_SCORING, 0));

  EXPECT_FALSE(text->LegacyVersion());
  EXPECT_EQ(text->Version(), 8u);
  EXPECT_TRUE(text->GetWordAnalysisGroupUsed());
  EXPECT_FALSE(text->GetForceChoice());
  EXPECT_EQ(text->GetChop(""), "basic.chp");
  EXPECT_EQ(text->GetKnownWordVocab(0), "turkish.vcb");
  // Grammars are asked by pattern position, so 1 means the ADDR/STREET pattern.
  EXPECT_EQ(text->GetGrammar(1), "addr.gmr");
  std::string root;
  std::string sought;
  bool element = false;
  // This and stop start at values other than the expected ones, so a getter that skipped them
  // would fail the checks below.
  LocalePatternLikelihood likelihood = LOCALE_PATTERN_NEVER;
  bool stop = true;
  text->GetPattern(1, root, sought, element, likelihood, stop);
  EXPECT_EQ(root, "ADDR");
  EXPECT_EQ(sought, "STREET");
  EXPECT_FALSE(element);
  EXPECT_EQ(likelihood, LOCALE_PATTERN_MEDIUM);
  EXPECT_FALSE(stop);

  // Exactly the files the definition names, the known-word vocabulary too.
  LibraryFiles libraries;
  text->AllLibraries(libraries);
  // A file used in several places appears once: addr.gmr serves both patterns, and the two
  // regexlibs serve both the known-pattern list and the categorization.
  EXPECT_EQ(libraries, (LibraryFiles{{"addr.gmr", LIBRARY_GRAMMAR},
                                     {"basic.chp", LIBRARY_CHOP_TABLE},
                                     {"digits.rgx", LIBRARY_REGEXLIB},
                                     {"letters.rgx", LIBRARY_REGEXLIB},
                                     {"small.vcb", LIBRARY_VOCABULARY},
                                     {"turkish.vcb", LIBRARY_VOCABULARY}}));

  // Last: the check calls every slot, setters included.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*text, DEFINITION_GUESS_LOCALE), std::vector<std::string>{});
}

TEST_F(GuessLocaleTest, ANewDefinitionHasEmptyListsAndAValidEmptyEmbeddedBox) {
  // Made from the pool and not through the locale, so the test has to end it itself; the pointer's
  // Ender does that even if an assertion leaves the test early.
  std::unique_ptr<DefinitionGuessLocaleImp, tvpptest::Ender> made(
      DefinitionGuessLocaleImp::PoolNew(zem_->Session(), "Fresh", "Text", en_));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Nodes().size(), 5u);
  EXPECT_TRUE(GroupOf(*made->Nodes()[2]).Children().empty());
  EXPECT_EQ(EmbeddedShown(*made), "");
  std::string why;
  // Asks the embedded box alone: no chosen language guess is a valid state for it.
  EXPECT_TRUE(made->Nodes()[1]->Valid(why)) << why;
  EXPECT_EQ(made->GetEmbeddedLanguageDefinition(), "");
  EXPECT_FALSE(made->GetWordAnalysisGroupUsed());
  // A new definition starts with the choice forced, while the stored "Text" has it off.
  EXPECT_TRUE(made->GetForceChoice());
  EXPECT_FALSE(made->LegacyVersion());
  // The empty name is among them because the embedded name is empty too, and two empty names must
  // not count as a match.
  for (const char* name : {"English", "", "Text"}) {
    EXPECT_FALSE(made->Embeds(name, DEFINITION_GUESS_LANGUAGE)) << name;
    EXPECT_FALSE(made->Embeds(name, DEFINITION_PARSE)) << name;
  }
  // A pattern starts with its own optimisation and input length 2.
  EXPECT_EQ(made->AddPattern("addr.gmr", "NUM", "NUM", true, LOCALE_PATTERN_HIGH, false), 0u);
  // Position 0 is the one AddPattern has just returned for the first pattern of an empty list.
  EXPECT_EQ(made->GetParseOptimization(0).InputLength(), 2u);
  made->Unload();
}

TEST_F(GuessLocaleTest, TheEmbeddedLanguageGuessFollowsRenamesAndDeepCopies) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->Embeds("English", DEFINITION_GUESS_LANGUAGE));
  // The match is case sensitive, and it needs the kind as well as the name: the same name as a
  // parse definition is not embedded.
  EXPECT_FALSE(text->Embeds("english", DEFINITION_GUESS_LANGUAGE));
  for (const char* name : {"English", "Shared", ""}) EXPECT_FALSE(text->Embeds(name, DEFINITION_PARSE));

  // The names a user may choose: parents' and own, each once.
  std::vector<std::string> names{"stale"};
  Guess(enusa_, "Own")->GetLanguageDefinitions(names);
  // "Shared" exists in EN and in ENUSA but is offered once; "English" comes from the parent.
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Shared"}));

  // A rename through the language guess's object reaches the box.
  DefinitionImp* english = Language(en_, "English");
  ASSERT_NE(english, nullptr);
  // Renamed through the public interface, as a user would do it. The locale guess is not touched
  // directly, so the new name must reach it from the language guess.
  dynamic_cast<Definition&>(*english).Name("British");
  EXPECT_EQ(EmbeddedShown(*text), "British");
  EXPECT_EQ(text->GetEmbeddedLanguageDefinition(), "British");
  EXPECT_TRUE(text->Embeds("British", DEFINITION_GUESS_LANGUAGE));
  // Another one's rename leaves the box alone.
  dynamic_cast<Definition&>(*Language(en_, "Shared")).Name("Common");
  EXPECT_EQ(EmbeddedShown(*text), "British");

  // A deep copy with its language guess: the copy points at the copied one.
  std::unique_ptr<DefinitionImp, tvpptest::Ender> language(english->Clone("British copy", "Text", en_));
  // Declared after the language guess's clone, so it is also destroyed before it: what embeds goes
  // before what is embedded. The Unload calls at the end keep the same order.
  std::unique_ptr<DefinitionGuessLocaleImp, tvpptest::Ender> copy(text->Clone("Text copy", "Text", en_));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(EmbeddedShown(*copy), "British");
  // The first argument is the old name to replace. "Other" is not what the copy embeds, so nothing
  // changes; with "British" the copy moves to the new one.
  copy->DeepCopyRepointEmbeddedLanguageDefinition("Other", "British copy");
  EXPECT_EQ(copy->GetEmbeddedLanguageDefinition(), "British");
  copy->DeepCopyRepointEmbeddedLanguageDefinition("British", "British copy");
  EXPECT_EQ(copy->GetEmbeddedLanguageDefinition(), "British copy");
  EXPECT_EQ(EmbeddedShown(*copy), "British copy");
  // Repointing the copy must leave its source where it was.
  EXPECT_EQ(text->GetEmbeddedLanguageDefinition(), "British");

  // An unknown name is the engine's refusal, nothing changed; "" clears.
  EXPECT_NE(WhatOf<ExceptionSingle>([&] { copy->SetEmbeddedLanguageDefinition("Nobody"); }), "");
  EXPECT_EQ(copy->GetEmbeddedLanguageDefinition(), "British copy");
  copy->SetEmbeddedLanguageDefinition("");
  EXPECT_EQ(copy->GetEmbeddedLanguageDefinition(), "");
  // After clearing, the former name no longer counts as embedded.
  EXPECT_FALSE(copy->Embeds("British copy", DEFINITION_GUESS_LANGUAGE));
  copy->Unload();
  language->Unload();
}

TEST_F(GuessLocaleTest, LikelihoodsTheEngineCannotStoreAreRefused) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  // Never is a likelihood that can be stored, so it must come back as itself and not as the medium
  // given for unknown values.
  text->SetLanguageRegexlib(0, "letters.rgx", LANGUAGE_REGEX_NEVER);
  std::string name;
  LanguageRegexLikelihood read = LANGUAGE_REGEX_MEDIUM;
  text->GetLanguageRegexlib(0, name, read);
  EXPECT_EQ(read, LANGUAGE_REGEX_NEVER);
  // A label and a call, so that the four setters share one check and a failure says which of them
  // let the value through.
  struct Refusal {
    const char* what;
    std::function<void()> call;
  };
  // The lambdas capture text by reference, so they must run while it is in scope. LIKELIHOOD_NONE
  // is a regular enumerator, yet a categorization regexlib does not take it.
  const Refusal refusals[] = {
      {"language regexlib 6",
       [&] { text->SetLanguageRegexlib(0, "letters.rgx", static_cast<LanguageRegexLikelihood>(6)); }},
      {"pattern 7",
       [&] { text->SetPattern(0, "addr.gmr", "NUM", "NUM", true, static_cast<LocalePatternLikelihood>(7), false); }},
      {"pattern add 7",
       [&] { text->AddPattern("addr.gmr", "NUM", "NUM", true, static_cast<LocalePatternLikelihood>(7), false); }},
      {"category 5", [&] { text->SetCategorizationRegexlib("", 0, "letters.rgx", "WORD", LIKELIHOOD_NONE); }},
  };
  for (const Refusal& refusal : refusals)
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>(refusal.call), "Error: Invalid likelihood") << refusal.what;
  // Still the two stored patterns: the refused AddPattern must not leave a half-made entry behind.
  EXPECT_EQ(text->GetCount(NODE_PATTERN_GUESS_LOCALE, ""), 2u);

  // Engine values outside the tables read as medium.
  ASSERT_EQ(zx_guess_defn_known_ptrn_rgx_info_set(zem_->Session(), static_cast<int>(text->Index()), 0,
                                                  "letters.rgx", 9),
            0);
  // read held Never from the check above, so Medium can only come from this call.
  text->GetLanguageRegexlib(0, name, read);
  EXPECT_EQ(read, LANGUAGE_REGEX_MEDIUM);
}

TEST_F(GuessLocaleTest, EachPatternHasItsOwnOptimisationAndCategories) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  zx_session_info_* session = zem_->Session();
  const int index = static_cast<int>(text->Index());
  // All values are told apart from a new pattern's: 2 comes back as the resource limit, 7 as the
  // levels, and the input length as 1 where a new pattern has 2.
  const ParameterParseOptimizationImp wanted(nullptr, 1, 2, 7, 1);
  text->SetParseOptimization(&wanted, 1);
  const ParameterParseOptimizationImp read = text->GetParseOptimization(1);
  EXPECT_EQ(read.ResourceLimit(), 2u);
  EXPECT_EQ(read.Levels(), 7u);
  EXPECT_EQ(read.InputLength(), 1u);
  // Asked straight from the engine: setting the parameters of pattern 1 switches its own override
  // on (1) and leaves pattern 0 without one (0).
  int flag = -1;
  EXPECT_EQ(zx_guess_defn_opt_params_override_get(session, index, 1, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(zx_guess_defn_opt_params_override_get(session, index, 0, &flag), 0);
  EXPECT_EQ(flag, 0);
  // Past the patterns: the engine's refusal.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { text->SetParseOptimization(&wanted, 2); }).rfind("TV error -2001", 0), 0u);

  // One fuzzy setting whatever the position.
  text->SetFuzzy("", 0, true, 80);
  // Position 7 lies far past the two patterns and still answers, because the position plays no
  // part for this setting.
  for (unsigned k : {0u, 1u, 7u}) {
    int threshold = 0;
    EXPECT_TRUE(text->GetFuzzy("", k, &threshold)) << k;
    EXPECT_EQ(threshold, 80) << k;
  }

  // A pattern's categories are its grammar's.
  std::vector<AbbrevDesc> categories;
  text->GetCategories(categories, 1);
  std::vector<std::string> names;
  for (const AbbrevDesc& category : categories) names.push_back(category.abbreviation);
  // Looks for one category and not for an exact list, since the grammar may define others besides.
  EXPECT_NE(std::find(names.begin(), names.end(), "STREET"), names.end());
  // Reuses the filled vector on purpose: the exact list below holds only if the grammar's
  // categories, STREET among them, have been replaced.
  text->GetCategoriesFromVocabs(categories);
  names.clear();
  for (const AbbrevDesc& category : categories) names.push_back(category.abbreviation);
  EXPECT_EQ(names, (std::vector<std::string>{"NOUN", "VERB"}));
}

TEST_F(GuessLocaleTest, AMissingLibraryKeepsTheOldOne) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  // Box 0 of the known-pattern group, which shows letters.rgx. The failing change goes through the
  // box, so box and definition are both checked afterwards.
  auto& regexlib = dynamic_cast<NodeLibRegexGuess&>(*GroupOf(*text->Nodes()[2]).Children().at(0));
  EXPECT_EQ(regexlib.Library(), "letters.rgx");
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { regexlib.Set("missing.rgx", LANGUAGE_REGEX_LOW); }).rfind("TV error -", 0), 0u);
  EXPECT_EQ(regexlib.Library(), "letters.rgx");
  std::string name;
  LanguageRegexLikelihood likelihood = LANGUAGE_REGEX_NEVER;
  text->GetLanguageRegexlib(0, name, likelihood);
  EXPECT_EQ(name, "letters.rgx");
  // The likelihood passed along with the missing file was Low; it must not be stored without its
  // file.
  EXPECT_EQ(likelihood, LANGUAGE_REGEX_MEDIUM);

  // Only the start of the message is compared, without a number, so the check accepts whichever
  // code the engine gives.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { text->SetKnownWordVocab(0, "missing.vcb"); }).rfind("TV error -", 0), 0u);
  EXPECT_EQ(text->GetKnownWordVocab(0), "turkish.vcb");

  // A chopper set and removed leaves none.
  text->RemoveChop("");
  // No chopper reads as an empty name, and the count agrees with it.
  EXPECT_EQ(text->GetChop(""), "");
  EXPECT_EQ(text->GetCount(NODE_LIB_CHOP, ""), 0u);
}

TEST_F(GuessLocaleTest, ScoresAsTheEngineDoes) {
  const std::vector<std::string> texts = Texts();
  struct Case {
    LocaleDeepImp* locale;
    int code;
    const char* name;
  };
  // Three ways to embed: a language guess of the same locale, ENUSA's own "Shared" that also
  // exists in EN, and one inherited from EN with the word analysis off.
  for (const Case& c : {Case{en_, EN, "Text"}, Case{enusa_, ENUSA, "Own"}, Case{enusa_, ENUSA, "Inherited"}}) {
    SCOPED_TRACE(c.name);
    DefinitionGuessLocaleImp* definition = Guess(c.locale, c.name);
    ASSERT_NE(definition, nullptr);
    // A new session for each case, loaded with the code of the locale that holds the definition.
    const std::vector<EngineGuess> engine = GuessInEngine(kb_.root(), c.code, c.name, texts);
    // Collected over all texts, because single texts may well score 0; a case in which none scored
    // would compare nothing of value.
    bool anyScore = false;
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(texts[i]);
      std::unique_ptr<OutputNodeGuessScoring> overall(definition->OutputOfDefinition(texts[i]));
      ASSERT_NE(overall, nullptr);
      EXPECT_EQ(overall->Confidence(), static_cast<unsigned>(engine[i].score));
      anyScore = anyScore || engine[i].score > 0;
      auto language = RunAs<OutputNodeGuessScoring>(definition, texts[i], NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE);
      ASSERT_NE(language, nullptr);
      // The engine keeps this score as a double and the cast drops the fraction: 71.9 would be
      // compared as 71.
      EXPECT_EQ(language->Confidence(), static_cast<unsigned>(engine[i].language));
    }
    EXPECT_TRUE(anyScore);
  }
}

TEST_F(GuessLocaleTest, EachStageShowsWhatTheRunGave) {
  DefinitionGuessLocaleImp* text = Guess(en_, "Text");
  ASSERT_NE(text, nullptr);
  const std::string input = "123 main street";
  auto chopped = RunAs<OutputNodeMultiStrings>(text, input, NODE_LIB_CHOP);
  ASSERT_NE(chopped, nullptr);
  EXPECT_EQ(chopped->Result(), (std::vector<std::string>{"123", "main", "street"}));

  // Index 1 is digits.rgx. It covers "123", 3 of the 15 characters of the input.
  auto digits = RunAs<OutputNodeLibRegexGuess>(text, input, NODE_LIB_REGEX_GUESS, 1);
  ASSERT_NE(digits, nullptr);
  EXPECT_EQ(digits->Likelihood(), LANGUAGE_REGEX_HIGH);
  EXPECT_EQ(digits->CoveredCharacters(), 3u);
  auto regexes = RunAs<OutputGroupLibRegexGuess>(text, input, GROUP_LIB_REGEX_GUESS);
  ASSERT_NE(regexes, nullptr);
  // The bias is a setting of language guesses; the same group in a locale guess reports that it
  // has none.
  EXPECT_FALSE(regexes->UseBias());

  // The pattern chain: box i shows patterns 0..i that matched.
  auto first = RunAs<OutputNodePatternGuessLocale>(text, input, NODE_PATTERN_GUESS_LOCALE, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->DidNotRun());
  EXPECT_FALSE(first->UseOverallScore());
  // Fatal, because the next line reads entry 0.
  ASSERT_EQ(first->Result().size(), 1u);
  EXPECT_EQ(first->Result()[0].rootCategory, "NUM");
  auto group = RunAs<OutputNodePatternGuessLocale>(text, input, GROUP_PATTERN_GUESS_LOCALE);
  ASSERT_NE(group, nullptr);
  // The group shows the result of the whole chain and so uses the overall score, which the single
  // box above does not.
  EXPECT_TRUE(group->UseOverallScore());
  EXPECT_FALSE(group->DidNotRun());
  EXPECT_TRUE(group->Changed());
  for (const OutputPatternLocaleGuessStruct& pattern : group->Result()) EXPECT_FALSE(pattern.rootCategory.empty());
  // Far past the two patterns: the box says that it did not run, but still shows what the chain
  // had matched up to there, the same number as the group.
  auto past = RunAs<OutputNodePatternGuessLocale>(text, input, NODE_PATTERN_GUESS_LOCALE, 5);
  ASSERT_NE(past, nullptr);
  EXPECT_TRUE(past->DidNotRun());
  EXPECT_EQ(past->Result().size(), group->Result().size());
  // The word analysis as a whole answers with the same class of output as its patterns.
  auto words = RunAs<OutputNodePatternGuessLocale>(text, input, GROUP_WORD_ANALYSIS);
  ASSERT_NE(words, nullptr);
  EXPECT_TRUE(words->Changed());

  // The categorization stage comes from the word analysis's record.
  std::unique_ptr<Output> vocabularies(text->Run(input, GROUP_LIB_VOCAB, 0, ""));
  EXPECT_NE(vocabularies, nullptr);

  // Index -1 answers nothing after the run; the head nothing at all.
  EXPECT_EQ(std::unique_ptr<Output>(text->Run(input, NODE_GUESS_SCORING, ~0u, "")), nullptr);
  EXPECT_EQ(std::unique_ptr<Output>(text->Run(input, NODE_DEFINITION_GUESS_LOCALE, 0, "")), nullptr);
  // A regexlib box past the list: the engine's refusal, no record left.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete text->Run(input, NODE_LIB_REGEX_GUESS, 2, ""); })
                .rfind("TV error -2001", 0),
            0u);
  // A node type that belongs to parse definitions is an error, where the head above merely gives
  // nothing.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete text->Run(input, NODE_TOKEN_MAPPINGS_PARSE, 0, ""); }),
            "Error: Node type is not valid for this definition");
  // Even an empty parsed input is refused: what counts is the form of the input, not its content.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete text->Run(ParsedInput{}, NODE_GUESS_SCORING, 0, ""); }),
            "Error: Parse input not allowed");
}

TEST_F(GuessLocaleTest, WithoutWordAnalysisNothingIsChoppedAndNoPatternRuns) {
  DefinitionGuessLocaleImp* inherited = Guess(enusa_, "Inherited");
  ASSERT_NE(inherited, nullptr);
  EXPECT_FALSE(inherited->GetWordAnalysisGroupUsed());
  const std::string input = "123 main street";
  // The stage still gives an output object, with no tokens in it. The same input gives three
  // tokens in "Text", so the difference comes from the switch.
  auto chopped = RunAs<OutputNodeMultiStrings>(inherited, input, GROUP_LIB_CHOP);
  ASSERT_NE(chopped, nullptr);
  EXPECT_TRUE(chopped->Result().empty());
  for (unsigned i : {0u, 1u}) {
    // Here the box did not run and has nothing to show, unlike a box past the end of a chain that
    // ran, which still lists the matches.
    auto pattern = RunAs<OutputNodePatternGuessLocale>(inherited, input, NODE_PATTERN_GUESS_LOCALE, i);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->DidNotRun()) << i;
    EXPECT_TRUE(pattern->Result().empty()) << i;
  }
}

// The engine's old-form fixture (tests/kb/guess: FR's "Text").
TEST(GuessLocaleOldForm, IsLegacyUntilTouched) {
  auto* zem = static_cast<ZemImp*>(ObtainZem());
  ASSERT_NE(zem, nullptr);
  {
    Kb kb;
    kb.Add("l1", Form::Zem, "guess");
    kb.Add("fr", Form::Zem, "guess");
    kb.AddLibrary("regexlib", "morph_norm.rgx");
    kb.AddLibrary("regexlib", "shape.rgx");
    kb.AddVocabulary("small.vcb");
    {
      // This vocabulary is not copied ready-made: the call writes it from an XML source into the
      // knowledge base. The inner scope ends the session before the zem is pointed at the files.
      tvpptest::EngineSession writer;
      const std::string source = std::string(TVPP_TEST_KB) + "/ident/ident.vcb.xml";
      EXPECT_EQ(zx_aaaaof(writer, 0, source.c_str(), (kb.root() + "/vocab/ident.vcb").c_str()), 0);
    }
    zem->Path(kb.root());
    auto* fr = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("FR"));
    ASSERT_NE(fr, nullptr);
    DefinitionGuessLocaleImp* old = nullptr;
    for (DefinitionImp* definition : fr->DefinitionsOf(DEFINITION_GUESS_LOCALE))
      if (definition->Name() == "Text") old = dynamic_cast<DefinitionGuessLocaleImp*>(definition);
    ASSERT_NE(old, nullptr);
    // Version 0 marks the old form; "Text" in the newer fixture has version 8 and is not legacy.
    EXPECT_EQ(old->Version(), 0u);
    EXPECT_TRUE(old->LegacyVersion());
    // The old form is allowed two things: patterns without a grammar and no default categories.
    EXPECT_TRUE(old->GrammarCanBeEmpty());
    EXPECT_TRUE(old->CanHaveZeroDefaultCategories());
    EXPECT_EQ(old->GetEmbeddedLanguageDefinition(), "French");
    // Known-word vocabularies count from 0, so this is the second one, the file written above.
    EXPECT_EQ(old->GetKnownWordVocab(1), "ident.vcb");
    // Touching alone ends the legacy state, with no save or reload, and the allowance for an empty
    // grammar ends with it.
    old->Touch();
    EXPECT_FALSE(old->LegacyVersion());
    EXPECT_FALSE(old->GrammarCanBeEmpty());
  }
  ReleaseZem();
}

}  // namespace
