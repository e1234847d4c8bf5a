// The identification run through the real engine: the entity scoring
// against a second engine session's own identification, and each box's
// result for a known entity and for a scoring stopped early.
// Fixture: ident_kb.h; the demonstration knowledge base for "Contact Field".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "ident_kb.h"
#include "recording_kind.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/identification/ImplementDefinitionIdentification.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Ident = DefinitionIdentificationImp;
using Scores = std::map<std::string, unsigned>;

// What the engine itself answers for the named definition of locale code.
struct EngineIdentification {
  std::string answer;
  // Keyed by entity name, so the comparison with the object model's scores does not depend on the
  // order the engine lists them in.
  Scores scores;
};
// Failed calls are recorded with EXPECT and the function goes on, so the caller still gets a
// result to compare and the log shows which engine call broke first.
EngineIdentification IdentifyInEngine(const std::string& root, int code, const std::string& name,
                                      const std::string& input) {
  // A session of its own, loaded from the same root, keeps this answer independent of the session
  // the object model works with.
  tvpptest::EngineSession session;
  EXPECT_EQ(zx_session_encoding_set(session, ENCODING_UTF8), 0);
  EXPECT_EQ(zx_zem_path_set(session, root.c_str()), 0);
  EXPECT_GE(zx_zem_locale_load(session, code, ZX_LOAD_ALL), 0);
  EXPECT_EQ(zx_locale_set(session, code), 0);
  zx_ident_info* info = nullptr;
  EXPECT_EQ(zx_aaaati(&info), 0);
  // Zeroed, so an identification call that writes nothing leaves an empty answer, not stray bytes.
  char answer[ZX_IDENT_TEXT_SIZE] = {0};
  // Unlike the calls that must return exactly 0, this one may return a positive number; only a
  // negative one counts as a failure.
  EXPECT_GE(zx_aaaatp(session, name.c_str(), input.c_str(), answer, info), 0);
  EngineIdentification result{answer, {}};
  int n = 0;
  EXPECT_EQ(zx_aaaayv(info, &n), 0);
  for (int i = 0; i < n; ++i) {
    // Declared inside the loop so a failing read cannot carry the previous entity's name or score
    // into this entry.
    char value[ZX_IDENT_VALUE_SIZE] = {0};
    int score = 0;
    EXPECT_EQ(zx_aaaazl(session, info, i, value), 0);
    EXPECT_EQ(zx_aaaazj(info, i, &score), 0);
    result.scores[value] = static_cast<unsigned>(score);
  }
  // The names and scores have been copied into result by now, so nothing read from info is needed
  // after this call.
  zx_aaaatj(info);
  return result;
}

class IdentificationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    // The files have to be in place before the path is set and the locale activated from it.
    tvpptest::AddIdentKindKb(kb_);
    zem_->Path(kb_.root());
    // The cast gives null for a missing locale as well as for one of another class; the assertion
    // then keeps the test body from running.
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    contacts_ = dynamic_cast<Ident*>(locale_->FindDefinition("Contacts", DEFINITION_IDENTIFICATION));
    ASSERT_NE(contacts_, nullptr);
  }
  // Runs even when an assertion in SetUp failed, so the zem obtained there is still released.
  void TearDown() override {
    // A test that leaves its body early could leave the rule-copy failure armed for the next one;
    // 0 turns it off.
    runbuild::FailNthRuleCopy(0);
    ReleaseZem();
  }
  // Runs one box of "Contacts" and hands the output to the caller as the expected class. An output
  // of another class is a test failure, is deleted here and comes back as null.
  template <class O>
  std::unique_ptr<O> RunAs(const std::string& input, NodeType type, unsigned index = 0) {
    Output* output = contacts_->Run(input, type, index, std::string());
    auto* typed = dynamic_cast<O*>(output);
    EXPECT_NE(typed, nullptr) << type;
    if (!typed) delete output;
    return std::unique_ptr<O>(typed);
  }
  std::string Substitution(const std::string& input, NodeType type, unsigned index, bool* changed) {
    auto out = RunAs<OutputNodeSubstitution>(input, type, index);
    if (!out) return "<none>";
    *changed = out->Changed();
    return out->Result();
  }

  Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Ident* contacts_ = nullptr;
};

// Flattens the result to texts such as "ORGANIZATION=20" in result order, so one comparison covers
// names, scores and order.
std::vector<std::string> EntitiesOf(const OutputNodePatternIdentification& out) {
  std::vector<std::string> names;
  for (const OutputEntitySolutionStruct& entity : out.Result())
    names.push_back(entity.entity + "=" + std::to_string(entity.score));
  return names;
}

TEST_F(IdentificationRunTest, EntityScoringEqualsTheEnginesOwnIdentification) {
  int code = -1;
  // The code found through the object model's session is then used to load the same locale in the
  // second session.
  ASSERT_EQ(zx_locale_code_get_by_iso_name(contacts_->Session(), "L2", &code), 0);
  // "Mary Smith" is settled by a known entity, "Acme Inc" by the pattern with the stop flag, and
  // the empty string checks that both sides agree on no input at all.
  for (const char* input : {"John Smith", "Acme Inc", "Mary Smith", "london", "Ann Mary Jones", "xyz", ""}) {
    SCOPED_TRACE(input);
    const EngineIdentification engine = IdentifyInEngine(kb_.root(), code, "Contacts", input);
    std::unique_ptr<Output> output(contacts_->OutputOfDefinition(input));
    auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(entities->ResultText(), engine.answer);
    // Compares whole maps, so an entity present on one side alone fails just as a different score
    // does.
    EXPECT_EQ(entities->EntityScores(), engine.scores);
    EXPECT_TRUE(entities->EntityValues().empty());
    EXPECT_FALSE(entities->ResultFlag());
  }
}

// The third scheme box (index 2) recognises "Mary Smith". Boxes 0 and 1 pass the input on, box 2
// turns it into the entity value, and box 3 shows that value without claiming the change.
TEST_F(IdentificationRunTest, KnownEntityTwoOfFourAnswersBeforeAnythingElseRuns) {
  const std::string input = "Mary Smith";
  struct Expected {
    unsigned index;
    const char* result;
    bool changed;
  };
  for (const Expected& e : {Expected{0, "Mary Smith", false}, Expected{1, "Mary Smith", false},
                            Expected{2, "ORGANIZATION", true}, Expected{3, "ORGANIZATION", false}}) {
    // Starts as the opposite of the expected flag, so a run that never sets it fails.
    bool changed = !e.changed;
    EXPECT_EQ(Substitution(input, NODE_LIB_SCHEME_IDENTIFICATION, e.index, &changed), e.result) << e.index;
    EXPECT_EQ(changed, e.changed) << e.index;
  }
  bool changed = false;
  EXPECT_EQ(Substitution(input, GROUP_LIB_SCHEME_IDENTIFICATION, 0, &changed), "ORGANIZATION");
  EXPECT_TRUE(changed);
  // Once an entity is known, the preprocessing boxes show an empty text, not the input passed on.
  EXPECT_EQ(Substitution(input, NODE_LIB_REGEX_PREPROCESSING, 0, &changed), "");
  EXPECT_FALSE(changed);
  EXPECT_EQ(Substitution(input, GROUP_LIB_REGEX_PREPROCESSING, 0, &changed), "");
  EXPECT_FALSE(changed);
  EXPECT_EQ(RunAs<OutputNodeMultiStrings>(input, GROUP_LIB_CHOP)->Result().size(), 0u);
  for (unsigned p = 0; p < 3; ++p) {
    auto node = RunAs<OutputNodePatternIdentification>(input, NODE_PATTERN_IDENTIFICATION, p);
    EXPECT_TRUE(node->Result().empty());
    // The single pattern boxes say they did not run, while the group box below has an equally
    // empty result but does not say so.
    EXPECT_TRUE(node->DidNotRun());
  }
  auto group = RunAs<OutputNodePatternIdentification>(input, GROUP_PATTERN_IDENTIFICATION);
  EXPECT_TRUE(group->Result().empty());
  EXPECT_FALSE(group->DidNotRun());
  EXPECT_FALSE(group->Changed());
  auto scoring = RunAs<OutputNodeEntity>(input, NODE_ENTITY_SCORING);
  // The answer comes from the known entity, so there is a result text without a single score
  // behind it.
  EXPECT_TRUE(scoring->EntityScores().empty());
  EXPECT_EQ(scoring->ResultText(), "ORGANIZATION");

  // Nothing known: every scheme passes the input on.
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(Substitution("John Smith", NODE_LIB_SCHEME_IDENTIFICATION, i, &changed), "John Smith");
    EXPECT_FALSE(changed);
  }
  EXPECT_EQ(Substitution("John Smith", GROUP_LIB_SCHEME_IDENTIFICATION, 0, &changed), "John Smith");
  EXPECT_FALSE(changed);
  // The preprocessing expression takes out the full stop, and both the single box and the group
  // report the change.
  EXPECT_EQ(Substitution("J.Smith", NODE_LIB_REGEX_PREPROCESSING, 0, &changed), "JSmith");
  EXPECT_TRUE(changed);
  EXPECT_EQ(Substitution("J.Smith", GROUP_LIB_REGEX_PREPROCESSING, 0, &changed), "JSmith");
  EXPECT_TRUE(changed);
  // The input is split at the blank even though "Contacts" has no chop library of its own.
  EXPECT_EQ(RunAs<OutputNodeMultiStrings>("John Smith", NODE_LIB_CHOP)->Result(),
            (std::vector<std::string>{"John", "Smith"}));
}

TEST_F(IdentificationRunTest, ScoringStoppedByTheSecondPatternShowsItsSnapshotOnTheThird) {
  const std::string input = "Acme Inc";
  auto first = RunAs<OutputNodePatternIdentification>(input, NODE_PATTERN_IDENTIFICATION, 0);
  // The first pattern ran but found nothing, which is told apart from not having run at all: both
  // flags are false and the result is empty.
  EXPECT_FALSE(first->DidNotRun());
  EXPECT_FALSE(first->Changed());
  EXPECT_TRUE(first->Result().empty());
  auto second = RunAs<OutputNodePatternIdentification>(input, NODE_PATTERN_IDENTIFICATION, 1);
  EXPECT_FALSE(second->DidNotRun());
  EXPECT_TRUE(second->Changed());
  // Asserted, not just expected, because the lines below index into this first entity. Its score
  // of 20 equals the weight of the one pattern that matched.
  ASSERT_EQ(EntitiesOf(*second), std::vector<std::string>{"ORGANIZATION=20"});
  const OutputEntityPatternStruct& hit = second->Result()[0].patterns.at(0);
  EXPECT_EQ(hit.index, 1u);  // the pattern's position in the definition
  EXPECT_EQ(hit.rootCategory, "ORG");
  EXPECT_EQ(hit.soughtCategory, "ORG");
  EXPECT_EQ(hit.weight, 20u);
  EXPECT_TRUE(hit.stop);
  EXPECT_FALSE(hit.solutions.empty());
  const OutputSolutionRule* rule = hit.solutions[0]->Rule();
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->Category(), "ORG");
  // The matched rule covers the whole input, not just a part of it.
  EXPECT_EQ(rule->SubString(), "Acme Inc");

  auto third = RunAs<OutputNodePatternIdentification>(input, NODE_PATTERN_IDENTIFICATION, 2);
  // The stop flag of pattern 1 ended the scoring before this pattern. Its box reports that, yet
  // shows the scores as they stood at the stop.
  EXPECT_TRUE(third->DidNotRun());
  EXPECT_EQ(EntitiesOf(*third), EntitiesOf(*second));
  auto group = RunAs<OutputNodePatternIdentification>(input, GROUP_PATTERN_IDENTIFICATION);
  // The group counts as run because at least its first two patterns did; its result is the state
  // at the stop.
  EXPECT_FALSE(group->DidNotRun());
  EXPECT_TRUE(group->Changed());
  EXPECT_EQ(EntitiesOf(*group), EntitiesOf(*second));
}

TEST_F(IdentificationRunTest, RefusalsAndAFailureMidBuildLeaveNothingBehind) {
  // The delete matters only if Run returns an output where it should throw; without it a failing
  // check would also leak.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(
                [&] { delete contacts_->Run(ParsedInput{}, NODE_ENTITY_SCORING, 0, std::string()); }),
            "Error: Parse input not allowed");
  // The head box has no output: the answer is null and no exception, in contrast to the node type
  // refused below.
  EXPECT_EQ(contacts_->Run("John Smith", NODE_DEFINITION_IDENTIFICATION, 0, std::string()), nullptr);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { delete contacts_->Run("John Smith", NODE_TOKEN_MAPPINGS_PARSE, 0, std::string()); }),
            "Error: Node type is not valid for this definition");
  // The word analysis answers its boxes.
  std::unique_ptr<Output> words(contacts_->Run("John Smith", GROUP_CATEGORIZATION, 0, std::string()));
  EXPECT_NE(words, nullptr);

  // The words output stays alive until the end of the test, so whatever it holds is in this count
  // and in the later ones alike.
  const std::size_t live = ZxbMemPool::liveBlocks();
  // Failing the second copy is the harder case, since the first rule has been copied by then and
  // must be given back.
  for (unsigned n = 1; n <= 2; ++n) {
    runbuild::FailNthRuleCopy(n);
    EXPECT_FALSE(WhatOf<ExceptionSingle>([&] {
                   delete contacts_->Run("Acme Inc", NODE_PATTERN_IDENTIFICATION, 1, std::string());
                 }).empty())
        << n;
    // Switched off before the count is checked and before the next round arms it again.
    runbuild::FailNthRuleCopy(0);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), live) << n;
  }
}

TEST(IdentificationDemonstrationKb, ContactFieldScoresAsTheEngineDoes) {
  namespace fs = std::filesystem;
  Kb kb;
  // Works on a copy under the fixture's root, so the demonstration knowledge base itself is not
  // touched.
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<DefinitionType> others = tvpptest::RecordingRows::AllKinds();
  // Leaves identification out of the list, so its definitions are built by the real kind while the
  // rows below take the others. The rows must exist before the locale is activated.
  others.erase(std::find(others.begin(), others.end(), DEFINITION_IDENTIFICATION));
  tvpptest::RecordingRows stubs(others);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  ASSERT_NE(enusa, nullptr);
  auto* contact = dynamic_cast<Ident*>(enusa->FindDefinition("Contact Field", DEFINITION_IDENTIFICATION));
  ASSERT_NE(contact, nullptr);
  std::string why;
  // Valid fills in the reason, which is printed if the definition is refused.
  ASSERT_TRUE(contact->Valid(why)) << why;
  int code = -1;
  ASSERT_EQ(zx_locale_code_get_by_iso_name(contact->Session(), "ENUSA", &code), 0);
  std::vector<std::string> answers;
  for (const char* input : {"Jane Smith", "1600 N Main St", "(217) 555-0123", "jane.smith@example.com", "xyzzy"}) {
    SCOPED_TRACE(input);
    const EngineIdentification engine = IdentifyInEngine(kb.root(), code, "Contact Field", input);
    std::unique_ptr<Output> output(contact->OutputOfDefinition(input));
    auto* entities = dynamic_cast<OutputNodeEntity*>(output.get());
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(entities->ResultText(), engine.answer);
    EXPECT_EQ(entities->EntityScores(), engine.scores);
    answers.push_back(entities->ResultText());
  }
  // Pins the answers themselves: the loop alone would also pass if both sides agreed on the same
  // wrong answer. The last input matches nothing and yields "UNKNOWN".
  EXPECT_EQ(answers, (std::vector<std::string>{"NAME", "ADDRESS", "PHONE", "E-MAIL", "UNKNOWN"}));
  ReleaseZem();
}

}  // namespace
