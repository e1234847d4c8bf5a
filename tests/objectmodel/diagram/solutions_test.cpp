// Parse solutions and the results of pattern boxes: rule priorities, the
// order of solutions, entities and clusters, what fillers refuse, and that a
// result frees every solution it holds exactly once.  Pure values: no
// engine, no definition.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "catch_matrix.h"
#include "tvpp/OutputImp.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::BY_EXCEPTION;
using tvpptest::BY_INVALID_INPUT;
using tvpptest::BY_SINGLE;
using tvpptest::BY_STD;
using tvpptest::CatchersOf;
using tvpptest::WhatOf;

// CatchersOf gives one bit for each handler type that would catch the exception. Comparing for
// equality demands all four of these and no other.
constexpr unsigned INVALID_INPUT = BY_STD | BY_EXCEPTION | BY_SINGLE | BY_INVALID_INPUT;

// A solution that counts its destructions, by name.
class CountedSolution : public OutputSolutionImp {
 public:
  // The map is held by reference and must outlive the solution, whose destructor writes to it.
  // Without a text the solution gets no rule tree at all, a case ModifyClusters has to handle when
  // it looks for a cluster's text.
  CountedSolution(std::map<std::string, int>& destroyed, std::string name, unsigned score,
                  const std::string& text = "")
      : destroyed_(destroyed), name_(std::move(name)) {
    Score(score);
    if (!text.empty()) {
      auto* root = new OutputSolutionRuleImp();
      root->SubString(text);
      Rule(root);
    }
  }
  ~CountedSolution() override { ++destroyed_[name_]; }
  const std::string& Name() const { return name_; }

 private:
  std::map<std::string, int>& destroyed_;
  std::string name_;
};

class Solutions : public ::testing::Test {
 protected:
  // Notes the name, then hands out a raw pointer that the receiving result has to free. Names must
  // be unique within a test, since destructions are counted by name.
  CountedSolution* Make(const std::string& name, unsigned score, const std::string& text = "") {
    made_.push_back(name);
    return new CountedSolution(destroyed_, name, score, text);
  }
  // The cast is valid only because the solutions in these tests come from Make().
  static std::vector<std::string> Names(const std::vector<OutputSolution*>& solutions) {
    std::vector<std::string> names;
    for (OutputSolution* solution : solutions) names.push_back(static_cast<CountedSolution*>(solution)->Name());
    return names;
  }
  // Every solution made so far was destroyed exactly once.
  void ExpectEachDestroyedOnce() const {
    // A leaked solution has no entry in the map and counts as 0, one freed twice counts as 2; both
    // fail. The lookup avoids operator[], which a const method cannot use.
    for (const std::string& name : made_) EXPECT_EQ(destroyed_.count(name) ? destroyed_.at(name) : 0, 1) << name;
  }

  // A member of the fixture, so it is still there when a result local to the test body frees its
  // solutions.
  std::map<std::string, int> destroyed_;
  std::vector<std::string> made_;
};

TEST(SolutionRule, PriorityFromTheEngine) {
  OutputSolutionRuleImp rule;
  // A rule that was never given a priority reads as the lowest.
  EXPECT_EQ(rule.Priority(), PRIORITY_VERY_LOW);
  const std::pair<unsigned, Priority> cases[] = {{10, PRIORITY_VERY_LOW},
                                                 {30, PRIORITY_LOW},
                                                 {50, PRIORITY_MEDIUM},
                                                 {70, PRIORITY_HIGH},
                                                 {90, PRIORITY_VERY_HIGH}};
  for (const auto& [engine, priority] : cases) {
    rule.Priority(engine);
    EXPECT_EQ(rule.Priority(), priority) << engine;
  }
  // Starts from a known value that is not the default, so a refused call that changed or reset it
  // would show.
  rule.Priority(70);
  // 9 lies just below the lowest accepted value, 100 above the highest one tried, and 0 and ~0u
  // are the ends of the type. The call is made twice per value, once for the handlers and once for
  // the text.
  for (unsigned refused : {0u, 9u, 100u, ~0u}) {
    const auto call = [&] { rule.Priority(refused); };
    EXPECT_EQ(CatchersOf(call), INVALID_INPUT) << refused;
    EXPECT_EQ(WhatOf(call), "Error: Invalid priority value");
    EXPECT_EQ(rule.Priority(), PRIORITY_HIGH);
  }
}

TEST(SolutionRule, TreeReadsBack) {
  OutputSolutionImp solution;
  EXPECT_EQ(solution.Score(), 0u);
  EXPECT_EQ(solution.Rule(), nullptr);
  auto* root = new OutputSolutionRuleImp();
  root->Category("NAME");
  root->SubString("Jane Smith");
  root->AddSubCategory("GIVEN");
  root->AddSubCategory("FAMILY");
  for (const char* word : {"Jane", "Smith"}) {
    auto* child = new OutputSolutionRuleImp();
    child->SubString(word);
    root->AddChild(child);
  }
  // A null child is ignored: the count below stays at two.
  root->AddChild(nullptr);
  solution.Rule(root);
  solution.Score(42);
  OutputSolutionRule* read = solution.Rule();
  EXPECT_EQ(read->Category(), "NAME");
  EXPECT_EQ(read->SubCategories(), (std::vector<std::string>{"GIVEN", "FAMILY"}));
  ASSERT_EQ(read->Children().size(), 2u);
  EXPECT_EQ(read->Children()[1]->SubString(), "Smith");
  EXPECT_EQ(solution.Score(), 42u);
  // The solution owns its tree, so read and everything reached through it are invalid after this
  // line.
  solution.Rule(new OutputSolutionRuleImp());  // the first tree goes
  EXPECT_TRUE(solution.Rule()->Children().empty());
}

TEST_F(Solutions, ParseSortsBestFirstKeepingTies) {
  // Made with new because it is deleted through a pointer to its base class below, which also
  // tests that destruction reaches the solutions from there.
  auto* result = new OutputNodePatternParseImp();
  // Two pairs of equal scores, 9 and 3, each with another score added in between. Keeping ties
  // means b9 before e9 and a3 before c3, as they were added.
  for (const auto& [name, score] : std::vector<std::pair<const char*, unsigned>>{
           {"a3", 3}, {"b9", 9}, {"c3", 3}, {"d1", 1}, {"e9", 9}})
    result->AddSolution(Make(name, score));
  // Null is skipped, so sorting never meets one.
  result->AddSolution(nullptr);
  result->Sort();
  EXPECT_EQ(Names(result->Result()), (std::vector<std::string>{"b9", "e9", "a3", "c3", "d1"}));
  EXPECT_FALSE(result->Abandoned());
  result->Abandoned(true);
  result->Changed(true);
  Output* output = result;
  auto* parse = dynamic_cast<OutputNodePatternParse*>(output);
  ASSERT_NE(parse, nullptr);
  EXPECT_TRUE(parse->Abandoned());
  EXPECT_TRUE(parse->Changed());
  delete output;
  ExpectEachDestroyedOnce();
}

// Enough solutions that an unstable sort would reorder equal scores.
TEST_F(Solutions, ParseSortIsStable) {
  OutputNodePatternParseImp result;
  // The scores run 0, 3, 2, 1 and repeat, which gives fifteen solutions for each score. Names
  // start at m100 so that all have the same length, and comparing them as text gives the order in
  // which they were added.
  for (unsigned i = 0; i < 60; ++i) result.AddSolution(Make("m" + std::to_string(100 + i), (i * 7) % 4));
  result.Sort();
  const std::vector<std::string> names = Names(result.Result());
  for (std::size_t i = 1; i < names.size(); ++i) {
    const unsigned a = result.Result()[i - 1]->Score(), b = result.Result()[i]->Score();
    EXPECT_TRUE(a > b || (a == b && names[i - 1] < names[i])) << names[i - 1] << " before " << names[i];
  }
}

TEST_F(Solutions, IdentificationEntities) {
  auto* result = new OutputNodePatternIdentificationImp();
  result->AddEntity("PHONE", 40);
  result->AddEntity("NAME", 60);
  result->AddEntity("PHONE", 95);  // the first score stays
  result->AddEntity("E-MAIL", 60);
  // The return value is the position of the pattern within its entity: PHONE gets 0 and then 1,
  // and NAME starts again at 0.
  EXPECT_EQ(result->AddPatternToEntity("PHONE", "PHONE", "DIGITS", 3, 10, false, "555-0123"), 0u);
  EXPECT_EQ(result->AddPatternToEntity("PHONE", "PHONE", "DIGITS", 4, 20, true, "0123"), 1u);
  EXPECT_EQ(result->AddPatternToEntity("NAME", "NAME", "GIVEN", 0, 5, false, "Jane"), 0u);
  result->AddSolutionToPattern("PHONE", 1, Make("p1-2", 2));
  result->AddSolutionToPattern("PHONE", 1, Make("p1-7", 7));
  result->AddSolutionToPattern("PHONE", 1, Make("p1-2b", 2));
  result->AddSolutionToPattern("NAME", 0, Make("n0", 1));

  // Safe to call twice, as it creates no solution. The two lambdas that use Make() are each called
  // once, because a second call would destroy a second solution of the same name and upset the
  // count.
  const auto unknownPattern = [&] { result->AddPatternToEntity("FAX", "", "", 0, 0, false, ""); };
  const auto unknownEntity = [&] { result->AddSolutionToPattern("FAX", 0, Make("refused-entity", 1)); };
  const auto patternOutOfRange = [&] { result->AddSolutionToPattern("NAME", 1, Make("refused-pattern", 1)); };
  EXPECT_EQ(WhatOf(unknownPattern), "Error: No such entity");
  EXPECT_EQ(CatchersOf(unknownPattern), INVALID_INPUT);
  EXPECT_EQ(WhatOf(unknownEntity), "Error: No such entity");
  EXPECT_EQ(WhatOf(patternOutOfRange), "Error: Index out of range");
  // The result takes over a solution even when it refuses it: it has been freed by the time the
  // exception arrives.
  EXPECT_EQ(destroyed_["refused-entity"], 1);
  EXPECT_EQ(destroyed_["refused-pattern"], 1);

  result->Sort();
  std::vector<std::pair<std::string, unsigned>> entities;
  for (const OutputEntitySolutionStruct& entity : result->Result()) entities.emplace_back(entity.entity, entity.score);
  // Best score first. NAME and E-MAIL tie at 60 and keep the order they were added in; PHONE comes
  // last with its first score of 40, not with 95.
  EXPECT_EQ(entities, (std::vector<std::pair<std::string, unsigned>>{{"NAME", 60}, {"E-MAIL", 60}, {"PHONE", 40}}));
  const OutputEntitySolutionStruct& phone = result->Result()[2];
  ASSERT_EQ(phone.patterns.size(), 2u);
  EXPECT_EQ(phone.patterns[1].matchedText, "0123");
  EXPECT_EQ(phone.patterns[1].index, 4u);
  EXPECT_TRUE(phone.patterns[1].stop);
  // Sorting also goes into the solutions of each pattern, while the patterns keep their places:
  // this is still the second one added.
  EXPECT_EQ(Names(phone.patterns[1].solutions), (std::vector<std::string>{"p1-7", "p1-2", "p1-2b"}));

  result->Abandoned(true);
  result->DidNotRun(true);
  EXPECT_TRUE(result->Abandoned());
  EXPECT_TRUE(result->DidNotRun());
  delete static_cast<Output*>(result);
  ExpectEachDestroyedOnce();
}

TEST_F(Solutions, ExtractionClusters) {
  {
    // The inner block destroys the result before the destructions are counted.
    OutputNodePatternExtractionImp result;
    // A parent of ~0u puts the cluster at the top level; any other value is the index of a cluster
    // added before.
    OutputClusterSolutionStruct* top = result.AddCluster(0, "Jane Smith 555-0123", 0, 18, ~0u, 0);
    OutputClusterSolutionStruct* child = result.AddCluster(1, "555-0123", 11, 18, 0, 7);
    // Index 0 is taken, so the existing cluster comes back and the new text and span are dropped.
    EXPECT_EQ(result.AddCluster(0, "other", 3, 4, ~0u, 0), top);
    EXPECT_EQ(top->text, "Jane Smith 555-0123");
    ASSERT_EQ(result.Result().size(), 1u);
    EXPECT_EQ(top->children, (std::vector<OutputClusterSolutionStruct*>{child}));

    // No cluster 9 exists to hang this one under. The lambda runs twice and must not leave index 2
    // behind, which the next successful call checks.
    const auto unknownParent = [&] { result.AddCluster(2, "x", 0, 1, 9, 0); };
    EXPECT_EQ(CatchersOf(unknownParent), INVALID_INPUT);
    EXPECT_EQ(WhatOf(unknownParent), "Error: Index out of range");
    EXPECT_EQ(result.AddCluster(2, "x", 0, 1, 1, 0)->text, "x");  // index 2 was not taken by the refusals

    // A cluster the result did not make itself. It is refused like a null one, even though the
    // pointer is valid.
    OutputClusterSolutionStruct foreign;
    const auto foreignCluster = [&] { result.AddPatternToCluster(&foreign, "", {}, 0, 0, 0, false, "", 0, 0); };
    const auto nullCluster = [&] { result.AddSolutionToPattern(nullptr, 0, Make("refused-null", 1)); };
    const auto patternOutOfRange = [&] { result.AddSolutionToPattern(top, 0, Make("refused-pattern", 1)); };
    EXPECT_EQ(WhatOf(foreignCluster), "Error: Index out of range");
    EXPECT_EQ(WhatOf(nullCluster), "Error: Index out of range");
    EXPECT_EQ(WhatOf(patternOutOfRange), "Error: Index out of range");
    // As with entities, a refused solution is freed by the result and not left to the caller.
    EXPECT_EQ(destroyed_["refused-null"], 1);
    EXPECT_EQ(destroyed_["refused-pattern"], 1);

    const std::vector<SoughtCategoryTokenStruct> sought = {{"PHONE", "Phone"}};
    EXPECT_EQ(result.AddPatternToCluster(top, "PHONE", sought, 2, 10, 1, false, "555", 11, 14), 0u);
    EXPECT_EQ(result.AddPatternToCluster(top, "PHONE", sought, 3, 10, 1, true, "555-0123", 11, 18), 1u);
    result.AddSolutionToPattern(top, 1, Make("low", 1, "555-0123"));
    result.AddSolutionToPattern(top, 1, Make("high", 8, "(555) 0123"));
    EXPECT_EQ(result.AddPatternToCluster(child, "X", {}, 0, 0, 0, false, "", 0, 0), 0u);
    result.AddSolutionToPattern(child, 0, Make("child-b", 1));
    result.AddSolutionToPattern(child, 0, Make("child-a", 5));
    // One call sorts nested clusters too: the child's solutions, added as 1 and 5, come out with
    // the better one first.
    result.Sort();
    EXPECT_EQ(Names(top->patterns[1].solutions), (std::vector<std::string>{"high", "low"}));
    EXPECT_EQ(Names(child->patterns[0].solutions), (std::vector<std::string>{"child-a", "child-b"}));
    EXPECT_EQ(top->patterns[1].soughtCategories[0].token, "Phone");
    EXPECT_EQ(top->patterns[1].maxMatches, 1u);
  }
  ExpectEachDestroyedOnce();
}

// A cluster with two winners (one with solutions, one without) gets a child
// for each, made from the winner's span and text, and keeps no patterns; a
// cluster without winners keeps its patterns; the clusters the engine nested
// are processed too; children end in (start, end) order; the copies share
// the solutions, which the result frees once.
TEST_F(Solutions, ModifyClusters) {
  auto* result = new OutputNodePatternExtractionImp();
  OutputClusterSolutionStruct* top = result->AddCluster(10, "Dr Jane Smith, 555-0123", 0, 22, ~0u, 0);
  OutputClusterSolutionStruct* plain = result->AddCluster(11, "thanks", 30, 36, ~0u, 0);
  OutputClusterSolutionStruct* nested = result->AddCluster(12, "Jane Smith", 3, 13, 10, 0);
  // Added after "Jane Smith" although it starts earlier, so the expected order of children cannot
  // come from the order of adding.
  OutputClusterSolutionStruct* early = result->AddCluster(13, "Dr", 0, 2, 10, 0);
  // The true marks this pattern as a winner. "TITLE" below has false and gets no child of its own.
  result->AddPatternToCluster(top, "NAME", {}, 0, 10, 1, true, "Jane Smith", 3, 13);
  result->AddPatternToCluster(top, "TITLE", {}, 1, 10, 1, false, "Dr", 0, 2);
  result->AddPatternToCluster(top, "PHONE", {}, 2, 10, 1, true, "555-0123", 15, 22);
  // The two solutions differ in the case of their root text, which shows whose text the child
  // takes.
  result->AddSolutionToPattern(top, 0, Make("name-1", 1, "JANE SMITH"));
  result->AddSolutionToPattern(top, 0, Make("name-9", 9, "Jane Smith"));
  result->AddPatternToCluster(plain, "FILLER", {}, 5, 1, 1, false, "thanks", 30, 36);
  result->AddSolutionToPattern(plain, 0, Make("filler", 3));
  result->AddPatternToCluster(nested, "GIVEN", {}, 6, 1, 1, true, "Jane", 3, 7);
  // Must come before ModifyClusters, which takes the text of the first solution. Unsorted, that
  // would be name-1, and the child would read "JANE SMITH" in place of "Jane Smith".
  result->Sort();
  result->ModifyClusters();

  EXPECT_TRUE(top->patterns.empty());
  struct Span {
    std::string text;
    unsigned start, end;
    bool operator==(const Span& o) const { return text == o.text && start == o.start && end == o.end; }
  };
  const auto spans = [](const OutputClusterSolutionStruct& cluster) {
    std::vector<Span> out;
    for (const OutputClusterSolutionStruct* c : cluster.children) out.push_back({c->text, c->start, c->end});
    return out;
  };
  // The winners' copies (first solution's root text, else the matched text)
  // and the engine's clusters, in (start, end) order.
  EXPECT_EQ(spans(*top), (std::vector<Span>{{"Dr", 0, 2}, {"Jane Smith", 3, 13}, {"Jane Smith", 3, 13},
                                            {"555-0123", 15, 22}}));
  // Compared by address: the cluster added earlier is itself still in the list, not a copy of it.
  EXPECT_EQ(top->children[0], early);
  EXPECT_EQ(top->children[2], nested) << "equal spans keep the copy, made first, ahead";
  const OutputClusterSolutionStruct* nameCopy = top->children[1];
  // The copy carries all three patterns of its cluster, the losing one included. It has no
  // children, so its winners are not worked through again.
  ASSERT_EQ(nameCopy->patterns.size(), 3u);
  EXPECT_TRUE(nameCopy->children.empty());
  EXPECT_EQ(Names(nameCopy->patterns[0].solutions), (std::vector<std::string>{"name-9", "name-1"}));
  // These are vectors of pointers, so being equal means that both copies refer to the very same
  // solutions.
  EXPECT_EQ(nameCopy->patterns[0].solutions, top->children[3]->patterns[0].solutions);
  EXPECT_TRUE(early->children.empty());
  // The nested cluster's own winner became its child.
  EXPECT_TRUE(nested->patterns.empty());
  // This winner has no solution, so its matched text "Jane" and its own span 3 to 7 are used.
  EXPECT_EQ(spans(*nested), (std::vector<Span>{{"Jane", 3, 7}}));
  // No winner: nothing changes.
  EXPECT_EQ(plain->patterns.size(), 1u);
  EXPECT_TRUE(plain->children.empty());

  // Two copies point to the same solutions here, so freeing them by walking the clusters would
  // delete some twice; the count below would show it.
  delete static_cast<Output*>(result);
  ExpectEachDestroyedOnce();
}

TEST_F(Solutions, GuessLocalePatternsAndPhrases) {
  auto* result = new OutputNodePatternGuessLocaleImp();
  EXPECT_EQ(result->AddPattern("ROOT", "WORD", 4, LOCALE_PATTERN_HIGH, 0.5, true), 0u);
  EXPECT_EQ(result->AddPattern("ROOT2", "WORD2", 5, LOCALE_PATTERN_NEVER, 0.25, false), 1u);
  // Phrases are numbered within their pattern, starting at 0.
  EXPECT_EQ(result->AddPhraseToPattern(1, "the house"), 0u);
  EXPECT_EQ(result->AddPhraseToPattern(1, "a car"), 1u);
  result->AddSolutionToPatternPhrase(1, 1, Make("s4", 4));
  result->AddSolutionToPatternPhrase(1, 1, Make("s6", 6));

  const auto patternOutOfRange = [&] { result->AddPhraseToPattern(2, "x"); };
  // Pattern 0 exists but was given no phrase, so it is the phrase index that is refused. Called
  // once only, since it makes a solution.
  const auto phraseOutOfRange = [&] { result->AddSolutionToPatternPhrase(0, 0, Make("refused", 1)); };
  EXPECT_EQ(CatchersOf(patternOutOfRange), INVALID_INPUT);
  EXPECT_EQ(WhatOf(patternOutOfRange), "Error: Index out of range");
  EXPECT_EQ(WhatOf(phraseOutOfRange), "Error: Index out of range");
  EXPECT_EQ(destroyed_["refused"], 1);

  result->Sort();
  result->OverallScore(0.75);
  result->UseOverallScore(true);
  result->Abandoned(true);
  Output* output = result;
  const auto* guess = dynamic_cast<OutputNodePatternGuessLocale*>(output);
  ASSERT_NE(guess, nullptr);
  const OutputPatternLocaleGuessStruct& second = guess->Result()[1];
  EXPECT_EQ(second.rootCategory, "ROOT2");
  EXPECT_EQ(second.soughtCategory, "WORD2");
  EXPECT_EQ(second.likelihood, LOCALE_PATTERN_NEVER);
  EXPECT_EQ(second.phrases[1].text, "a car");
  EXPECT_EQ(Names(second.phrases[1].solutions), (std::vector<std::string>{"s6", "s4"}));
  // Exact comparison is fine, as 0.75 has an exact binary form.
  EXPECT_EQ(guess->PatternOverallScore(), 0.75);
  EXPECT_TRUE(guess->UseOverallScore());
  EXPECT_TRUE(guess->Abandoned());
  // Never set in this test, so this checks the starting value.
  EXPECT_FALSE(guess->DidNotRun());
  delete output;
  ExpectEachDestroyedOnce();
}

// True only if every listed type can be neither copy-constructed nor copy-assigned; one copyable
// type makes the whole fold false.
template <class... Results>
constexpr bool NoneCopyable() {
  return ((!std::is_copy_constructible_v<Results> && !std::is_copy_assignable_v<Results>)&&...);
}
// Checked when compiling. These classes free what they hold through raw pointers, so a memberwise
// copy would free the same solutions or rules a second time.
static_assert(NoneCopyable<OutputSolutionImp, OutputSolutionRuleImp, OutputNodePatternParseImp,
                           OutputNodePatternIdentificationImp, OutputNodePatternExtractionImp,
                           OutputNodePatternGuessLocaleImp>());

}  // namespace
