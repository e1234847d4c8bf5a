// The parse run through the real engine: each box's result against what the
// engine's own parse run and record give for the same definition and input.
// Fixture: tests/kb/parsekind/l2.loc.xml (see parse_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "parse_kb.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// The token-mapping and priority tests both sweep this list. Expected values come from the engine
// at run time, so a new input needs nothing added beside it. The empty string at the end covers a
// run with no words.
const char* const INPUTS[] = {"Anna Maria Smith", "john paul george ringo", "Ludwig van Beethoven",
                              "John Smith Jr", "Dr John Smith", "J. R. Tolkien", ""};

// The shared word-analysis builder, reached from outside the kinds.
struct MorphPeek : DefinitionImp {
  using Helper = Output* (DefinitionImp::*)(zx_morph_analyzer_info*, const NodeType&, unsigned, Output**) const;
  // Naming the member through the derived struct is what lets a protected member be addressed. The
  // pointer still has DefinitionImp's type, so it can be applied to a definition that is no
  // MorphPeek.
  static Helper Get() { return &MorphPeek::RunHelperMorphAnalyzer; }
};
// The caller owns the returned output and has to delete it; the tests below hold it in a
// unique_ptr. The local slot is there because the builder wants an address, and its content is
// dropped on return.
Output* Morph(const DefinitionImp* d, zx_morph_analyzer_info* record, NodeType type) {
  Output* out = nullptr;
  return (d->*MorphPeek::Get())(record, type, 0, &out);
}

// The engine's own parse of input, record kept for the comparisons.
struct EngineParse {
  zx_parse_info* info = nullptr;
  // Sized to the maximum before the run, because the engine gets a bare pointer and no capacity.
  // Entries from count on hold no token of this parse.
  std::vector<zx_token_> tokens = std::vector<zx_token_>(ZX_TOKENS_MAX);
  int count = 0;
  // Kept and not checked here, because a parse that gives up is a legitimate outcome for some
  // tests, which compare the exact status.
  int status = 0;
  // The parse runs in the definition's own session and finds the definition by name, so edits made
  // through the object model show in it.
  EngineParse(DefinitionParseImp* definition, const std::string& input) {
    zx_aaaahb(&info);
    status = zx_aaaahd(definition->Session(), definition->Name().c_str(), input.c_str(), tokens.data(), &count, info);
  }
  // Frees the record, so whatever a test reads through info, the word-analysis record included, is
  // used while this object is still in scope.
  ~EngineParse() { zx_aaaahf(info); }
  // Serves the indexed text getters that share this signature, such as zx_aaaaic for token names
  // and zx_aaaahi for chopped words. EXPECT is needed because ASSERT cannot be used in a function
  // that returns a value; after a failed read the zeroed buffer still ends the string.
  std::string Text(int (*read)(zx_session_info_*, zx_parse_info*, int, char*), zx_session_info_* s, int i) const {
    std::vector<char> buffer(ZX_PARSE_INFO_TEXT_SIZE, '\0');
    EXPECT_GE(read(s, info, i, buffer.data()), 0);
    return buffer.data();
  }
};

class ParseRunTest : public ::testing::Test {
 protected:
  // The files must be in place before the path is set, and the path before the locale is
  // activated. If an ASSERT fails here, gtest skips the test body but still calls TearDown.
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddParseKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    names_ = dynamic_cast<DefinitionParseImp*>(locale_->FindDefinition("Names", DEFINITION_PARSE));
    ASSERT_NE(names_, nullptr);
  }
  void TearDown() override {
    // Switches the rule-copy failure off even when a test stopped halfway, so it cannot reach the
    // next test.
    runbuild::FailNthRuleCopy(0);
    ReleaseZem();
  }
  // Runs one box of "Names" and hands its output to the caller as the expected type. An output of
  // another type is reported as a failure and comes back as null.
  template <class O>
  std::unique_ptr<O> RunAs(const std::string& input, NodeType type, unsigned index = 0) {
    Output* output = names_->Run(input, type, index, std::string());
    auto* typed = dynamic_cast<O*>(output);
    EXPECT_NE(typed, nullptr) << type;
    // The unique_ptr below takes over the typed pointer alone, so an output that failed the cast
    // has to be deleted here. A null output passes through harmlessly.
    if (!typed) delete output;
    return std::unique_ptr<O>(typed);
  }

  // Members are destroyed after TearDown, so the knowledge base object outlives the release of the
  // Zem that reads from it.
  Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionParseImp* names_ = nullptr;
};

TEST_F(ParseRunTest, TokenMappingsAreTheEnginesOwnParse) {
  zx_session_info_* s = names_->Session();
  for (const char* input : INPUTS) {
    SCOPED_TRACE(input);
    std::unique_ptr<OutputNodeTokenMappings> mine(names_->OutputOfDefinition(input));
    ASSERT_NE(mine, nullptr);
    EngineParse engine(names_, input);
    ASSERT_GE(engine.status, 0);
    std::vector<TokenPair> expected;
    for (int i = 0; i < engine.count; ++i) expected.push_back({engine.Text(zx_aaaaic, s, i), engine.tokens[i].value});
    // The sizes must agree before the loop indexes both lists, hence ASSERT.
    ASSERT_EQ(mine->Result().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(mine->Result()[i].first, expected[i].first);
      EXPECT_EQ(mine->Result()[i].second, expected[i].second);
    }
    EXPECT_FALSE(mine->NoTokenMappings());  // the fixture's tokens have categories
  }
}

TEST_F(ParseRunTest, EachBoxShowsItsStageOfTheRecord) {
  zx_session_info_* s = names_->Session();
  const std::string input = "Anna Maria Smith";
  // The head box runs nothing, but its validity check marks the engine
  // definition valid, which the engine's own parse needs.
  EXPECT_EQ(names_->Run(input, NODE_DEFINITION_PARSE, 0, ""), nullptr);
  EngineParse engine(names_, input);
  ASSERT_GE(engine.status, 0);

  for (unsigned k = 0; k < 3; ++k) {
    auto node = RunAs<OutputNodeSubstitution>(input, NODE_LIB_REGEX_PREPROCESSING, k);
    std::vector<char> text(ZX_PARSE_INFO_TEXT_SIZE, '\0');
    int matched = 0;
    ASSERT_GE(zx_parse_info_preprocessed_info_get(s, engine.info, static_cast<int>(k), text.data(), &matched), 0);
    EXPECT_EQ(node->Result(), text.data()) << k;
    EXPECT_EQ(node->Changed(), matched == 1) << k;
    // Index 2 is the last of the three regexlibs. The group shows the text after that last step,
    // but its changed flag covers all three: if the first library matched and the last did not,
    // box 2 says unchanged and the group says changed.
    if (k == 2) {
      int any = 0;
      zx_parse_info_any_preprocessing_regexlib_matched_get(s, engine.info, &any);
      auto group = RunAs<OutputNodeSubstitution>(input, GROUP_LIB_REGEX_PREPROCESSING);
      EXPECT_EQ(group->Result(), text.data());
      EXPECT_EQ(group->Changed(), any == 1);
    }
  }

  int words = 0;
  zx_aaaahh(engine.info, &words);
  Strings chopped;
  for (int i = 0; i < words; ++i) chopped.push_back(engine.Text(zx_aaaahi, s, i));
  EXPECT_FALSE(chopped.empty());
  // There is a single chopper, so the box and its group must show the same words.
  for (NodeType type : {NODE_LIB_CHOP, GROUP_LIB_CHOP}) EXPECT_EQ(RunAs<OutputNodeMultiStrings>(input, type)->Result(), chopped);

  int solutions = 0;
  zx_aaaahp(engine.info, &solutions);
  for (NodeType type : {NODE_PATTERN_PARSE, GROUP_PATTERN_PARSE}) {
    auto pattern = RunAs<OutputNodePatternParse>(input, type);
    ASSERT_EQ(pattern->Result().size(), static_cast<std::size_t>(solutions));
    EXPECT_EQ(pattern->Changed(), solutions > 0);
    // Starts at 1 to compare each solution with the one before it; lists of none or one pass
    // without a comparison. Equal scores are allowed.
    for (std::size_t i = 1; i < pattern->Result().size(); ++i)
      EXPECT_GE(pattern->Result()[i - 1]->Score(), pattern->Result()[i]->Score());
  }

  // The word-analysis boxes are what the shared word-analysis run builds from
  // the engine's record.
  zx_morph_analyzer_info* analysis = nullptr;
  ASSERT_GE(zx_parse_info_morph_analyzer_info_get(s, engine.info, &analysis), 0);
  for (NodeType type : {GROUP_CATEGORIZATION, GROUP_LIB_VOCAB, NODE_DEFAULT_CATEGORIES}) {
    auto mine = RunAs<OutputNodeLibVocab>(input, type);
    // The unique_ptr owns the base pointer while the cast below borrows from it, so the output is
    // freed even if the cast fails.
    std::unique_ptr<Output> theirs(Morph(names_, analysis, type));
    auto* expected = dynamic_cast<OutputNodeLibVocab*>(theirs.get());
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(mine->Result().size(), expected->Result().size()) << type;
    EXPECT_EQ(mine->Changed(), expected->Changed()) << type;
  }
  {
    auto mine = RunAs<OutputNodeMultiWordTransform>(input, GROUP_NORMALIZATION);
    std::unique_ptr<Output> theirs(Morph(names_, analysis, GROUP_NORMALIZATION));
    auto* expected = dynamic_cast<OutputNodeMultiWordTransform*>(theirs.get());
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(mine->Result().size(), expected->Result().size());
  }
}

// The engine's rule under handle against the copy, rule by rule; the number
// of rules compared is added to rules.
void ExpectSameRule(zx_session_info_* s, zx_parse_info* info, zx_solution_rule* handle, OutputSolutionRule* rule,
                    unsigned& rules) {
  // Counted before the first check, so a rule that fails still counts. A failing ASSERT leaves
  // this call alone; the caller goes on with the next sibling.
  ++rules;
  std::vector<char> text(ZX_SOLUTION_RULE_TEXT_SIZE, '\0');
  ASSERT_GE(zx_solution_rule_parent_abbr_get(s, handle, text.data()), 0);
  EXPECT_EQ(rule->Category(), text.data());
  std::vector<char> words(ZX_PARSE_INFO_TEXT_SIZE, '\0');
  ASSERT_GE(zx_aaaahw(s, info, handle, words.data()), 0);
  EXPECT_EQ(rule->SubString(), words.data());
  unsigned priority = 0;
  zx_solution_rule_priority_get(s, handle, &priority);
  // Engine priorities show as levels by whole-number division: 30 and 40 give 1, 60 gives 2, 70
  // and 80 give 3. The subtraction is unsigned, so it relies on priorities of at least 10.
  EXPECT_EQ(static_cast<unsigned>(rule->Priority()), (priority - 10) / 20);
  unsigned categories = 0;
  zx_solution_rule_cat_count_get(s, handle, &categories);
  ASSERT_EQ(rule->SubCategories().size(), categories);
  for (unsigned k = 0; k < categories; ++k) {
    // The buffer is reused, so it is cleared first; a call that wrote nothing would otherwise pass
    // with the previous abbreviation.
    std::fill(text.begin(), text.end(), '\0');
    zx_solution_rule_cat_abbr_get(s, handle, k, text.data());
    EXPECT_EQ(rule->SubCategories()[k], text.data());
  }
  unsigned children = 0;
  zx_solution_rule_child_rule_count_get(s, handle, &children);
  ASSERT_EQ(rule->Children().size(), children);
  for (unsigned j = 0; j < children; ++j) {
    zx_solution_rule* raw = nullptr;
    ASSERT_GE(zx_solution_rule_child_rule_get(s, handle, j, &raw), 0);
    // Each child handle fetched is freed separately. The wrapper does so at the end of the
    // iteration, after the recursion has finished with raw.
    runbuild::RuleHandle child(raw, runbuild::RuleFree{s});
    ExpectSameRule(s, info, raw, rule->Children()[j], rules);
  }
}

// The run's solutions against the engine's own parse of input: the same
// count, scores and rule trees; the deepest tree compared is kept in deepest.
void ExpectSameSolutions(DefinitionParseImp* names, const OutputNodePatternParse& pattern, const char* input,
                         unsigned& rules, unsigned& deepest) {
  zx_session_info_* s = names->Session();
  EngineParse engine(names, input);
  int n = 0;
  zx_aaaahp(engine.info, &n);
  // The loops below index the copy by the engine's count, so a difference has to stop the
  // comparison here.
  ASSERT_EQ(pattern.Result().size(), static_cast<std::size_t>(n));
  // The engine's order sorted by score, equal scores kept in order, is the
  // copy's order.
  std::vector<int> order(static_cast<std::size_t>(n));
  std::vector<int> scores(order.size());
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    zx_aaaahq(s, engine.info, i, &scores[i]);
  }
  // Sorts positions and not scores, since the engine is still asked by its own index. Scores 50,
  // 70, 50 give the order 1, 0, 2: the two equal ones keep their places.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores[a] > scores[b]; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    OutputSolution* solution = pattern.Result()[i];
    EXPECT_EQ(solution->Score(), static_cast<unsigned>(scores[order[i]]));
    zx_solution_rule* raw = nullptr;
    ASSERT_GE(zx_aaaahr(s, engine.info, order[i], &raw), 0);
    runbuild::RuleHandle top(raw, runbuild::RuleFree{s});
    // The counter runs on over all trees, so the difference is the size of this tree: 3 before and
    // 6 after means 3 rules. What deepest keeps is thus the largest number of rules in one tree,
    // not its height.
    const unsigned before = rules;
    ExpectSameRule(s, engine.info, raw, solution->Rule(), rules);
    deepest = std::max(deepest, rules - before);
  }
}

TEST_F(ParseRunTest, RuleTreesMatchTheEnginesHandles) {
  // addr.gmr: ADDR -> NUM STREET WORD (70) | STREET (30); STREET -> word WORD.
  names_->SetGrammar("addr.gmr", 0);
  // Set after the grammar, because a root category has to be one that the grammar in use knows.
  names_->SetRootCategory("ADDR", 0);
  const CategoryLikelihoodImp number("NUM", LIKELIHOOD_HIGH, 0, nullptr);
  const CategoryLikelihoodImp word("WORD", LIKELIHOOD_MEDIUM, 1, nullptr);
  // Replaces both stored default categories, which belong to the other grammar, with two that
  // addr.gmr uses.
  names_->SetDefaultCategory(0, &number);
  names_->SetDefaultCategory(1, &word);
  unsigned rules = 0, deepest = 0;
  for (const char* input : {"12 word main road", "word main", "12 road", "12", ""}) {
    SCOPED_TRACE(input);
    auto pattern = RunAs<OutputNodePatternParse>(input, NODE_PATTERN_PARSE);
    ExpectSameSolutions(names_, *pattern, input, rules, deepest);
  }
  EXPECT_GT(deepest, 1u);  // some solution had child rules
}

TEST_F(ParseRunTest, PrioritiesBetweenLevelsShowAsTheLevelAtOrBelow) {
  // The fixture's grammar has rules of priority 40, 60 and 80: with every
  // word a given or a family name, its solutions use them, and they show as
  // low, medium and high.
  const CategoryLikelihoodImp given("GIVEN", LIKELIHOOD_HIGH, 0, nullptr);
  const CategoryLikelihoodImp family("FAMILY", LIKELIHOOD_MEDIUM, 1, nullptr);
  names_->SetDefaultCategory(0, &given);
  names_->SetDefaultCategory(1, &family);
  unsigned rules = 0, deepest = 0;
  for (const char* input : INPUTS) {
    SCOPED_TRACE(input);
    auto pattern = RunAs<OutputNodePatternParse>(input, NODE_PATTERN_PARSE);
    ExpectSameSolutions(names_, *pattern, input, rules, deepest);
  }
  // Without this the test would pass with nothing compared, if no input had a solution.
  EXPECT_GT(rules, 0u);
}

TEST_F(ParseRunTest, EmptyInputHasNoSolutionAndTokensWithoutCategoriesNoMappings) {
  auto pattern = RunAs<OutputNodePatternParse>("", NODE_PATTERN_PARSE);
  EXPECT_TRUE(pattern->Result().empty());
  EXPECT_FALSE(pattern->Changed());
  EXPECT_FALSE(pattern->Abandoned());

  std::vector<TokenMapStruct> tokens;
  names_->GetTokens(0, tokens);
  // Strips the categories from each token but leaves the tokens, so the definition still has rows
  // to list.
  for (const TokenMapStruct& token : tokens) names_->RemoveAllTokenCategories(token.token);
  std::unique_ptr<OutputNodeTokenMappings> mappings(names_->OutputOfDefinition("Anna Smith"));
  // The flag speaks of missing categories and not of an empty result, as the size check that
  // follows shows.
  EXPECT_TRUE(mappings->NoTokenMappings());
  EXPECT_EQ(mappings->Result().size(), tokens.size());  // the pairs are still listed
}

TEST_F(ParseRunTest, AParserGivingUpAtItsResourceLimitShowsAsAbandoned) {
  // "Brackets": every bracketing of X words is a solution; at the lowest
  // resource limit forty words outgrow the chart, two do not.
  auto* brackets = dynamic_cast<DefinitionParseImp*>(locale_->FindDefinition("Brackets", DEFINITION_PARSE));
  ASSERT_NE(brackets, nullptr);
  // Level 0 is how the stored limit of 2000 shows through the object model.
  EXPECT_EQ(brackets->GetParseOptimization(0).ResourceLimit(), 0u);
  std::string why;
  EXPECT_TRUE(brackets->Valid(why)) << why;
  std::string forty = "x";
  // Counts from 1 because the string already holds the first word, which makes forty in all.
  for (int i = 1; i < 40; ++i) forty += " x";
  struct Case {
    std::string input;
    bool abandoned;
  };
  for (const Case& c : {Case{forty, true}, Case{"x x", false}}) {
    SCOPED_TRACE(c.input);
    Output* run = brackets->Run(c.input, NODE_PATTERN_PARSE, 0, "");
    std::unique_ptr<OutputNodePatternParse> pattern(dynamic_cast<OutputNodePatternParse*>(run));
    ASSERT_NE(pattern, nullptr);
    EngineParse engine(brackets, c.input);
    // Giving up is reported as the positive status 202, which a plain check for zero or more would
    // let through. The exact value is therefore compared.
    EXPECT_EQ(engine.status, c.abandoned ? 202 : 0);
    // Both start at -1, a value the comparisons below cannot accept, so a getter that wrote
    // nothing is noticed.
    int flag = -1, solutions = -1;
    ASSERT_GE(zx_parse_info_abandoned_flag_get(brackets->Session(), engine.info, &flag), 0);
    zx_aaaahp(engine.info, &solutions);
    EXPECT_EQ(flag, c.abandoned ? 1 : 0);
    EXPECT_EQ(pattern->Abandoned(), c.abandoned);
    EXPECT_EQ(pattern->Result().size(), static_cast<std::size_t>(solutions));
    EXPECT_EQ(pattern->Changed(), solutions > 0);
    if (!c.abandoned) {
      EXPECT_GT(solutions, 0);
    }
  }
}

TEST_F(ParseRunTest, RefusalsComeBeforeTheEngineRuns) {
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { names_->Run("a b", NODE_TOKEN_MAPPINGS_EXTRACTION, 0, ""); }),
            "Error: Node type is not valid for this definition");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { names_->Run(ParsedInput{}, NODE_TOKEN_MAPPINGS_PARSE, 0, ""); }),
            "Error: Parse input not allowed");

  // A new definition has no grammar yet: not valid, whatever the box; the
  // map run is refused first all the same.
  auto* fresh = dynamic_cast<DefinitionParseImp*>(locale_->CreateDefinition(DEFINITION_PARSE, "Fresh", "Name"));
  ASSERT_NE(fresh, nullptr);
  std::string why;
  ASSERT_FALSE(fresh->Valid(why));
  // The last type is no box of a parse definition, yet the message is about validity: the
  // definition is checked before the type. On the valid "Names" above, the same type gets the type
  // message.
  for (NodeType type : {NODE_DEFINITION_PARSE, NODE_TOKEN_MAPPINGS_PARSE, NODE_TOKEN_MAPPINGS_EXTRACTION}) {
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { fresh->Run("a b", type, 0, ""); }),
              "Error: Definition is not valid")
        << type;
  }
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { fresh->Run(ParsedInput{}, NODE_TOKEN_MAPPINGS_PARSE, 0, ""); }),
            "Error: Parse input not allowed");
}

TEST_F(ParseRunTest, NothingLeaksWhenABuildFails) {
  // Taken after SetUp, so the blocks held by the open locale belong to the baseline.
  const std::size_t live = ZxbMemPool::liveBlocks();
  for (unsigned n = 1; n <= 3; ++n) {
    runbuild::FailNthRuleCopy(n);
    try {
      // Deleting the result covers a run that succeeds because it copies fewer than n rules; a run
      // that throws leaves nothing to delete. Either way the block count must return to the
      // baseline.
      delete names_->Run("Anna Maria Smith", NODE_PATTERN_PARSE, 0, "");
    } catch (const Exception&) {
    }
    runbuild::FailNthRuleCopy(0);
    EXPECT_EQ(ZxbMemPool::liveBlocks(), live) << n;
  }
  // Makes the first pool allocation of the run fail. It is reset before the count is read, as the
  // rule-copy failure is above.
  ZxbMemPool::failNthGetBytes(1);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { names_->OutputOfDefinition("Anna Maria Smith"); }), "Error: Out of memory");
  ZxbMemPool::failNthGetBytes(0);
  EXPECT_EQ(ZxbMemPool::liveBlocks(), live);
}

}  // namespace
