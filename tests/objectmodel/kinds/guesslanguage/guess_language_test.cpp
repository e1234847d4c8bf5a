// Language-guess definitions through the real engine: the five-box diagram,
// the rule that a scheme or a regexlib is needed, the parameters, and the
// runs against the engine's own scores.
//
// Fixture tests/kb/langkind/l1.loc.xml: "Trained" (preprocessing regexlibs
// a->b then b->c, training scheme run_one.sch, language regexlibs run_letters
// High and run_a_to_b Low, bias Equal) and "Empty" (no library at all).  The
// libraries are the engine's language-run fixtures (tests/kb/langrun).  The
// locale-guess definition "Guess" is a recording stand-in.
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
#include "objectmodel/kinds/guesslanguage/ImplementDefinitionGuessLanguage.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;

// The engine's numeric code for the locale that the object model activates by the name "L1".
// ScoreInEngine loads and selects the locale by this number.
constexpr int L1 = 800000;

// gtest builds a new fixture object for each test, so kb_ is filled anew and a test may edit,
// rename or empty the definitions without disturbing the next one.
class GuessLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    // A fatal failure in SetUp skips the test body but still runs TearDown, so the tests can use
    // zem_ and locale_ without checking them again.
    ASSERT_NE(zem_, nullptr);
    kb_.Add("l1", Form::Zem, "langkind");
    for (const char* file : {"run_letters.rgx", "run_a_to_b.rgx", "run_b_to_c.rgx"})
      kb_.AddLibrary("regexlib", file, "langrun");
    // run_two.sch is not used by "Trained"; it is here for the tests that add a scheme of their
    // own.
    for (const char* file : {"run_one.sch", "run_two.sch"}) kb_.AddLibrary("scheme", file, "langrun");
    // The path is handed over once the files are in place, and before the locale is activated from
    // it.
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L1"));
    ASSERT_NE(locale_, nullptr);
  }
  // Runs before the members are destroyed, so the zem is let go while kb_ and stubs_ still exist.
  void TearDown() override { ReleaseZem(); }

  // Gives null both for an unknown name and for an object of another class, because dynamic_cast
  // passes a null through.
  DefinitionGuessLanguageImp* Guess(const std::string& name) const {
    return dynamic_cast<DefinitionGuessLanguageImp*>(locale_->FindDefinition(name, DEFINITION_GUESS_LANGUAGE));
  }
  // Positions 1 to 3 of the five boxes are groups. For a box that is no group the reference cast
  // throws std::bad_cast, and a position past the end throws from at(), so a wrong position fails
  // the test instead of reading a wrong object.
  static GroupImp& GroupOf(const Definition& definition, unsigned position) {
    return dynamic_cast<GroupImp&>(*definition.Nodes().at(position));
  }
  // The validity reasons of the scheme and language-regexlib groups.
  static std::vector<std::string> Marks(const Definition& definition) {
    // The order is fixed, scheme group first, so the result can be compared with MARKED and
    // UNMARKED as a whole. Valid's return value is not looked at: an empty reason counts as no
    // mark.
    std::vector<std::string> marks;
    for (unsigned position : {DefinitionGuessLanguageImp::LANGUAGE_SCHEME_GROUP_INDEX,
                              DefinitionGuessLanguageImp::GUESS_REGEX_GROUP_INDEX}) {
      // Declared inside the loop, so the reason of the first group cannot be taken for one of the
      // second.
      std::string why;
      GroupOf(definition, position).Valid(why);
      marks.push_back(why);
    }
    return marks;
  }
  // Takes ownership of the output and frees it. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value; a null output therefore records a failure and gives 0.
  static unsigned Score(DefinitionGuessLanguageImp* definition, const std::string& input) {
    std::unique_ptr<OutputNodeGuessScoring> output(definition->OutputOfDefinition(input));
    EXPECT_NE(output, nullptr);
    return output ? output->Confidence() : 0u;
  }

  // Declared first, so it is built before SetUp obtains the zem and destroyed after the other
  // members.
  tvpptest::RecordingRows stubs_{{DEFINITION_GUESS_LOCALE}};
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Kb kb_;
};

// Both groups carry the same text, because one library in either of them is enough to satisfy the
// rule.
const std::vector<std::string> MARKED(2, "At least 1 scheme or known pattern regexlib must be selected");
const std::vector<std::string> UNMARKED(2, "");

// Scores from the engine's own run of the saved file in a session of its
// own (no edit session: the file's training schemes train it on reading).
struct EngineScores {
  // The three lists run parallel to the inputs: entry i of each belongs to input i.
  std::vector<int> scores;
  // The text after the last preprocessing step, or the input itself when no step ran.
  std::vector<std::string> lastPreprocessed;
  std::vector<int> ngramCounts;
};

// Reads what is on disk under root, so edits made through the object model must be saved before
// this is called. Failures are recorded without returning, so each list still gets one entry per
// input and callers can index by input.
EngineScores ScoreInEngine(const std::string& root, const std::string& name, const std::vector<std::string>& inputs) {
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  EXPECT_GE(zx_zem_locale_load(session, L1, ZX_LOAD_ALL), 0);
  // The scoring call below names a definition but no locale, so the locale has to be selected here
  // first.
  EXPECT_EQ(zx_locale_set(session, L1), 0);
  EngineScores engine;
  for (const std::string& input : inputs) {
    // One record per input: it is read after the scoring call and freed at the end of the round,
    // once its values have been copied out.
    zx_lang_info* info = nullptr;
    EXPECT_EQ(zx_language_guess_info_init(session, &info), 0);
    // If the call stores nothing, -1 remains. Cast to unsigned by the callers it becomes
    // 4294967295, which stands out where a 0 could pass for a real score.
    int score = -1;
    EXPECT_EQ(zx_language_guess_score_with_info(session, name.c_str(), input.c_str(), &score, info), 0) << input;
    engine.scores.push_back(score);
    int steps = 0;
    zx_language_guess_info_preproc_regexlibs_count_get(session, info, &steps);
    char text[ZX_LANG_TEXT_SIZE] = {0};
    int matched = 0;
    // Steps count from 0, so with two steps index 1 holds the text after both. Without a step the
    // index would be -1, hence the condition.
    if (steps > 0) zx_language_guess_info_preproc_info_get(session, info, steps - 1, text, &matched);
    engine.lastPreprocessed.push_back(steps > 0 ? text : input);
    int ngrams = 0;
    zx_language_guess_info_ngram_count_get(session, info, &ngrams);
    engine.ngramCounts.push_back(ngrams);
    zx_language_guess_info_free(session, info);
  }
  return engine;
}

// The first text has to stay first, since a test demands a score above 0 for entry 0. "a" is
// shorter than the window of 3, and the empty string covers input with nothing to score.
std::vector<std::string> Texts() {
  std::vector<std::string> texts = {"ABCD abc", "xyz AB bcd", "a", "", "zzzz qqqq"};
  for (const zxtest::DemoSentences& language : zxtest::demo_sentences)
    for (const char* sentence : language.sentences) texts.push_back(sentence);
  return texts;
}

TEST_F(GuessLanguageTest, StoredDefinitionShowsItsListsAndScoresAsTheEngine) {
  DefinitionGuessLanguageImp* trained = Guess("Trained");
  ASSERT_NE(trained, nullptr);
  const NodeType column[] = {NODE_DEFINITION_GUESS_LANGUAGE, GROUP_LIB_REGEX_PREPROCESSING,
                             GROUP_LIB_SCHEME_LANGUAGE, GROUP_LIB_REGEX_GUESS, NODE_GUESS_SCORING};
  // Fatal, because the loop below indexes Nodes() by the length of the expected column.
  ASSERT_EQ(trained->Nodes().size(), std::size(column));
  for (size_t i = 0; i < std::size(column); ++i) EXPECT_EQ(trained->Nodes()[i]->Type(), column[i]);
  EXPECT_EQ(GroupOf(*trained, 1).Children().size(), 2u);
  EXPECT_EQ(GroupOf(*trained, 2).Children().size(), 1u);
  EXPECT_EQ(GroupOf(*trained, 3).Children().size(), 2u);
  std::string why;
  EXPECT_TRUE(trained->Valid(why)) << why;

  // Positions count from 0, so 1 is the second step of the chain.
  EXPECT_EQ(trained->GetPreprocessingRegexlib("", 1), "run_b_to_c.rgx");
  EXPECT_EQ(trained->GetLanguageScheme(0), "run_one.sch");
  std::string name;
  // Starts at a value other than the expected LOW, so a getter that wrote nothing would be
  // noticed.
  LanguageRegexLikelihood likelihood = LANGUAGE_REGEX_NEVER;
  trained->GetLanguageRegexlib(1, name, likelihood);
  EXPECT_EQ(name, "run_a_to_b.rgx");
  EXPECT_EQ(likelihood, LANGUAGE_REGEX_LOW);
  EXPECT_EQ(trained->GetWindowSize(), 3u);
  EXPECT_EQ(trained->GetScoringBias(), SCORING_BIAS_EQUAL);
  LibraryFiles libraries;
  trained->AllLibraries(libraries);
  // The lists hold 2 + 1 + 2 = 5 entries but name 4 files: run_a_to_b.rgx serves as a
  // preprocessing step and as a language regexlib, and is reported once.
  EXPECT_EQ(libraries, (LibraryFiles{{"run_a_to_b.rgx", LIBRARY_REGEXLIB},
                                     {"run_b_to_c.rgx", LIBRARY_REGEXLIB},
                                     {"run_letters.rgx", LIBRARY_REGEXLIB},
                                     {"run_one.sch", LIBRARY_SCHEME}}));
  // Each list may shrink from 1 to 0. That a scheme or regexlib must remain is left to Valid, not
  // to AllowLess.
  for (NodeType type : {NODE_LIB_REGEX_PREPROCESSING, NODE_LIB_SCHEME_LANGUAGE, NODE_LIB_REGEX_GUESS}) {
    EXPECT_TRUE(trained->AllowMore(type, 7)) << type;
    EXPECT_TRUE(trained->AllowLess(type, 1)) << type;
    EXPECT_FALSE(trained->AllowLess(type, 0)) << type;
  }
  // The scoring box is not a list, so it cannot grow even from a count of 0.
  EXPECT_FALSE(trained->AllowMore(NODE_GUESS_SCORING, 0));

  // A stored definition with neither list is not valid either.
  DefinitionGuessLanguageImp* empty = Guess("Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->Valid(why));
  // The definition gives this general reason; the specific one has to be asked from the groups,
  // which is what Marks does.
  EXPECT_EQ(why, "At least one node is invalid");
  EXPECT_EQ(Marks(*empty), MARKED);

  const std::vector<std::string> texts = Texts();
  // Nothing has been edited so far, so the files and the loaded definition still agree.
  const EngineScores engine = ScoreInEngine(kb_.root(), "Trained", texts);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(Score(trained, texts[i]), static_cast<unsigned>(engine.scores[i]));
    std::unique_ptr<Output> preprocessed(trained->Run(texts[i], GROUP_LIB_REGEX_PREPROCESSING, 0, ""));
    EXPECT_EQ(dynamic_cast<OutputNodeSubstitution&>(*preprocessed).Result(), engine.lastPreprocessed[i]);
    std::unique_ptr<Output> ngrams(trained->Run(texts[i], GROUP_LIB_SCHEME_LANGUAGE, 0, ""));
    // A reference into ngrams, valid as long as that pointer holds the output.
    const auto& list = dynamic_cast<OutputGroupLibSchemeLanguage&>(*ngrams).Result();
    EXPECT_EQ(list.size(), static_cast<size_t>(engine.ngramCounts[i]));
    // Starts at 1 to compare neighbours, so lists of none or one pass. Equal positions are
    // allowed; going backwards is not.
    for (size_t k = 1; k < list.size(); ++k) EXPECT_LE(list[k - 1].position, list[k].position);
  }
  // Guards against a comparison in which both sides give nothing but 0.
  EXPECT_GT(engine.scores[0], 0);

  // The first step replaces a by b, the second b by c: the last step's
  // text, changed when any step matched.
  std::unique_ptr<Output> first(trained->Run("aXa", NODE_LIB_REGEX_PREPROCESSING, 0, ""));
  EXPECT_EQ(dynamic_cast<OutputNodeSubstitution&>(*first).Result(), "bXb");
  std::unique_ptr<Output> group(trained->Run("aXa", GROUP_LIB_REGEX_PREPROCESSING, 0, ""));
  EXPECT_EQ(dynamic_cast<OutputNodeSubstitution&>(*group).Result(), "cXc");
  EXPECT_TRUE(dynamic_cast<OutputNodeSubstitution&>(*group).Changed());
  std::unique_ptr<Output> regex(trained->Run("abc", NODE_LIB_REGEX_GUESS, 0, ""));
  EXPECT_EQ(dynamic_cast<OutputNodeLibRegexGuess&>(*regex).Likelihood(), LANGUAGE_REGEX_HIGH);
  std::unique_ptr<Output> regexes(trained->Run("abc", GROUP_LIB_REGEX_GUESS, 0, ""));
  EXPECT_TRUE(dynamic_cast<OutputGroupLibRegexGuess&>(*regexes).UseBias());
  EXPECT_EQ(dynamic_cast<OutputGroupLibRegexGuess&>(*regexes).Bias(), SCORING_BIAS_EQUAL);

  // Past the record's list: the engine's own refusal.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { delete trained->Run("abc", NODE_LIB_REGEX_PREPROCESSING, 2, ""); })
                .rfind("TV error -2001", 0),
            0u);
  // The head and a single scheme box have no output of their own: null, not an exception. The
  // temporary pointer would free an unexpected output.
  EXPECT_EQ(std::unique_ptr<Output>(trained->Run("abc", NODE_DEFINITION_GUESS_LANGUAGE, 0, "")), nullptr);
  EXPECT_EQ(std::unique_ptr<Output>(trained->Run("abc", NODE_LIB_SCHEME_LANGUAGE, 0, "")), nullptr);
  // A node type of another kind of definition is an error, unlike the boxes above. The delete
  // frees the output should the call return one.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { delete trained->Run("abc", NODE_DEFINITION_CASE, 0, ""); }),
            "Error: Node type is not valid for this definition");
  // The scoring box does belong to this definition, so the refusal is about the parsed input.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(
                [&] { delete trained->Run(ParsedInput{{"a", "b"}}, NODE_GUESS_SCORING, 0, ""); }),
            "Error: Parse input not allowed");

  // Last: the check calls every slot, setters included.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*trained, DEFINITION_GUESS_LANGUAGE), std::vector<std::string>{});
}

TEST_F(GuessLanguageTest, NewDefinitionNeedsALibraryAndScoresWithItsFirstSchemeAtOnce) {
  // The new definition belongs to the locale, which is why Save() below writes it and the engine
  // finds it by name.
  auto* made =
      dynamic_cast<DefinitionGuessLanguageImp*>(locale_->CreateDefinition(DEFINITION_GUESS_LANGUAGE, "Fresh", "Text"));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Nodes().size(), 5u);
  std::string why;
  EXPECT_FALSE(made->Valid(why));
  EXPECT_EQ(why, "At least one node is invalid");
  EXPECT_EQ(Marks(*made), MARKED);
  EXPECT_EQ(made->GetWindowSize(), 3u);

  // A scheme through its group's box: both marks go.
  auto& schemes = dynamic_cast<GroupLibSchemeLanguage&>(*made->Nodes()[2]);
  auto* box = dynamic_cast<NodeLibSchemeLanguage*>(schemes.AddNode(nullptr));
  ASSERT_NE(box, nullptr);
  // Set on the box and read back from the definition, which shows that the two are connected.
  box->Library("run_two.sch");
  EXPECT_EQ(made->GetLanguageScheme(0), "run_two.sch");
  EXPECT_EQ(Marks(*made), UNMARKED);
  EXPECT_TRUE(made->Valid(why)) << why;

  // No preprocessing regexlib: the input, unchanged.
  std::unique_ptr<Output> preprocessed(made->Run("a b", GROUP_LIB_REGEX_PREPROCESSING, 0, ""));
  EXPECT_EQ(dynamic_cast<OutputNodeSubstitution&>(*preprocessed).Result(), "a b");
  EXPECT_FALSE(dynamic_cast<OutputNodeSubstitution&>(*preprocessed).Changed());

  const std::vector<std::string> texts = {"XYZ abc", "AB AB", "nothing"};
  // Taken before cloning and saving, so the same numbers serve as reference for the clone and for
  // the engine.
  std::vector<unsigned> scores;
  for (const std::string& text : texts) scores.push_back(Score(made, text));
  EXPECT_GT(scores[0], 0u);

  // A clone scores like its source at once.
  DefinitionGuessLanguageImp* copy = made->Clone("Fresh Copy", "Text", locale_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Marks(*copy), UNMARKED);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Score(copy, texts[i]), scores[i]) << texts[i];
  copy->Destroy();

  // The editor's scores are those of the saved file (which takes no
  // definition that is not valid).
  locale_->RemoveDefinition(DEFINITION_GUESS_LANGUAGE, "Empty");
  // The engine session reads files, so "Fresh" must be written before it can be scored there.
  zem_->Save();
  const EngineScores engine = ScoreInEngine(kb_.root(), "Fresh", texts);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(scores[i], static_cast<unsigned>(engine.scores[i])) << texts[i];

  // Emptied again: marked again.
  made->RemoveAllLanguageSchemes();
  // The call above empties the definition's list; the box is then taken out of the group, and is
  // not used after this.
  schemes.RemoveNode(box);
  EXPECT_EQ(Marks(*made), MARKED);
}

TEST_F(GuessLanguageTest, ParametersRefuseWhatTheEngineWouldChangeSilently) {
  DefinitionGuessLanguageImp* trained = Guess("Trained");
  // The accepted sizes are 2 to 4, and these are the neighbours outside. Comparing rfind(text, 0)
  // with 0 checks only how the message begins, so the rest of it may vary.
  for (unsigned size : {1u, 5u})
    EXPECT_EQ(WhatOf<ExceptionSingle>([&] { trained->SetWindowSize(size); }).rfind("TV error -7000", 0), 0u) << size;
  for (unsigned size : {2u, 3u, 4u}) {
    trained->SetWindowSize(size);
    EXPECT_EQ(trained->GetWindowSize(), size);
  }

  const int index = static_cast<int>(trained->Index());
  // Reads the flags straight from the engine, so the setters are checked against what was stored
  // and not against their own getters.
  auto options = [&] {
    int value = -1;
    zx_lang_defn_options_get(trained->Session(), index, &value);
    return value;
  };
  // The options are bits: 1 case sensitive, 2 bookends, 4 squash whitespace. 5 is 1 + 4; adding
  // bookends gives 7, dropping case gives 6, dropping squash leaves 2. Each setter must leave the
  // other two bits alone.
  ASSERT_EQ(zx_lang_defn_options_set(trained->Session(), index, 5), 0);
  EXPECT_TRUE(trained->GetCaseSensitiveFlag());
  EXPECT_FALSE(trained->GetUseBookendsFlag());
  EXPECT_TRUE(trained->GetSquashWhitespaceFlag());
  trained->SetUseBookendsFlag(true);
  EXPECT_EQ(options(), 7);
  trained->SetCaseSensitiveFlag(false);
  EXPECT_EQ(options(), 6);
  trained->SetSquashWhitespaceFlag(false);
  EXPECT_EQ(options(), 2);

  // Differs from the stored Equal, so the checks can tell a refusal that keeps the old value from
  // a fall back to Equal.
  trained->SetScoringBias(SCORING_BIAS_REGEX_MOST);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { trained->SetScoringBias(static_cast<ScoringBias>(9)); }),
            "Error: Invalid scoring bias");
  EXPECT_EQ(trained->GetScoringBias(), SCORING_BIAS_REGEX_MOST);
  // Set past the object model, the engine accepts 12. The getter maps it to Equal, which cannot be
  // a leftover since the bias before was another.
  ASSERT_EQ(zx_lang_defn_scoring_bias_set(trained->Session(), index, 12), 0);
  EXPECT_EQ(trained->GetScoringBias(), SCORING_BIAS_EQUAL);

  // The likelihood is refused before anything is written: the old file name must survive as well
  // as the old likelihood.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { trained->SetLanguageRegexlib(0, "run_b_to_c.rgx", static_cast<LanguageRegexLikelihood>(7)); }),
            "Error: Invalid likelihood");
  std::string name;
  LanguageRegexLikelihood likelihood = LANGUAGE_REGEX_NEVER;
  trained->GetLanguageRegexlib(0, name, likelihood);
  EXPECT_EQ(name, "run_letters.rgx");
  EXPECT_EQ(likelihood, LANGUAGE_REGEX_HIGH);
  trained->SetLanguageRegexlib(0, "run_b_to_c.rgx", LANGUAGE_REGEX_NEVER);
  trained->GetLanguageRegexlib(0, name, likelihood);
  EXPECT_EQ(name, "run_b_to_c.rgx");
  EXPECT_EQ(likelihood, LANGUAGE_REGEX_NEVER);

  // The return value is the new entry's position, which equals the old length: 2 steps, 1 scheme
  // and 2 language regexlibs give 2, 1 and 2.
  EXPECT_EQ(trained->AddPreprocessingRegexlib("", "run_letters.rgx"), 2u);
  EXPECT_EQ(trained->AddLanguageScheme("run_two.sch"), 1u);
  EXPECT_EQ(trained->AddLanguageRegexlib("run_letters.rgx", LANGUAGE_REGEX_VERY_LOW), 2u);
}

TEST_F(GuessLanguageTest, RenameReachesTheLocaleGuessDefinitions) {
  DefinitionGuessLanguageImp* trained = Guess("Trained");
  // Drops what was recorded while the fixture was set up, so the log below holds the rename alone.
  tvpptest::TakeRecordingLog();
  trained->Name("Renamed");
  EXPECT_EQ(trained->Name(), "Renamed");
  const std::vector<std::string> log = tvpptest::TakeRecordingLog();
  // The stand-in answers under a name of its own.
  EXPECT_EQ(log, std::vector<std::string>{"UpdateEmbeddedDefinitionName Trained -> Renamed @L1/Locale Guess Definition 0"});
  // The engine must know the new name too, and under the same index, because the object keeps
  // addressing the definition by index.
  int index = -1;
  EXPECT_EQ(zx_lang_defn_index_get_by_name(trained->Session(), "Renamed", &index), 0);
  EXPECT_EQ(index, static_cast<int>(trained->Index()));
  EXPECT_GT(Score(trained, "ABCD abc"), 0u);
}

}  // namespace
