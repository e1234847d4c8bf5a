// The result implementations a host may name: the runs build results through
// them, and a host may read what the interfaces of tvpp/Output.h do not show,
// such as whether an identification or extraction parse was abandoned:
//
//   if (auto* ident = dynamic_cast<TVPP::OutputNodePatternIdentificationImp*>(output))
//     if (ident->Abandoned()) ...
//
// Results are ordinary heap objects, owned by whoever holds the Output*; they
// cannot be copied.  A filler handed something it cannot use (an index it did
// not give out, an entity it does not have) throws ExceptionInvalidInput and
// changes nothing; a solution handed to such a filler is deleted.  Texts
// given as char pointers may be null, which reads as empty.
#ifndef TVPP_OUTPUTIMP_H
#define TVPP_OUTPUTIMP_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Output.h"

namespace TVPP {

// ---- the shapes the results share

// A result whose Result() is one value.
template <class Interface, class Value>
class OutputValueImp : public Interface {
 public:
  OutputValueImp() = default;
  OutputValueImp(const OutputValueImp&) = delete;
  OutputValueImp& operator=(const OutputValueImp&) = delete;

  const Value& Result() const override { return result_; }

 protected:
  Value result_{};
};

// A changed flag and a value: what most boxes give.
template <class Interface, class Value>
class OutputChangedImp : public OutputValueImp<Interface, Value> {
 public:
  bool Changed() const override { return changed_; }
  void Changed(bool changed) { changed_ = changed; }

 protected:
  bool changed_ = false;
};

// The four scores of a language guess's weighing, over Base.
template <class Base>
class OutputWeightedScoreImp : public Base {
 public:
  OutputWeightedScoreImp(double rawScore, ScoringBias bias, double biasFactor, double weightedScore)
      : rawScore_(rawScore), bias_(bias), biasFactor_(biasFactor), weightedScore_(weightedScore) {}

  double RawScore() const override { return rawScore_; }
  ScoringBias Bias() override { return bias_; }
  double BiasFactor() const override { return biasFactor_; }
  double WeightedScore() const override { return weightedScore_; }

 private:
  double rawScore_;
  ScoringBias bias_;
  double biasFactor_;
  double weightedScore_;
};

// ---- simple results

class TVPP_API OutputNodeMultiStringsImp
    : public OutputValueImp<OutputNodeMultiStrings, std::vector<std::string>> {
 public:
  // Empty, with room for n strings.
  explicit OutputNodeMultiStringsImp(unsigned n);
  // The n texts in order (none when texts is null).
  OutputNodeMultiStringsImp(unsigned n, const char* const* texts);
  ~OutputNodeMultiStringsImp() override;

  void Push(const char* text);
};

class TVPP_API OutputNodeMultiWordTransformImp
    : public OutputChangedImp<OutputNodeMultiWordTransform, std::vector<OutputWordTransform>> {
 public:
  // Empty, with room for n words; not changed.
  explicit OutputNodeMultiWordTransformImp(unsigned n);
  ~OutputNodeMultiWordTransformImp() override;

  void Add(const char* word, const char* transformed);
};

class TVPP_API OutputNodeTokenMappingsImp : public OutputValueImp<OutputNodeTokenMappings, std::vector<TokenPair>> {
 public:
  OutputNodeTokenMappingsImp();
  ~OutputNodeTokenMappingsImp() override;

  bool NoTokenMappings() const override { return noTokenMappings_; }
  void NoTokenMappings(bool none) { noTokenMappings_ = none; }
  void Add(const std::string& first, const std::string& second);

 private:
  bool noTokenMappings_ = false;
};

class TVPP_API OutputNodeGuessScoringImp : public OutputNodeGuessScoring {
 public:
  explicit OutputNodeGuessScoringImp(unsigned confidence);
  ~OutputNodeGuessScoringImp() override;
  OutputNodeGuessScoringImp(const OutputNodeGuessScoringImp&) = delete;
  OutputNodeGuessScoringImp& operator=(const OutputNodeGuessScoringImp&) = delete;

  unsigned Confidence() const override { return confidence_; }

 private:
  unsigned confidence_;
};

class TVPP_API OutputGroupLibRegexGuessImp : public OutputWeightedScoreImp<OutputGroupLibRegexGuess> {
 public:
  OutputGroupLibRegexGuessImp(double rawScore, ScoringBias bias, double biasFactor, double weightedScore,
                              bool useBias);
  ~OutputGroupLibRegexGuessImp() override;
  OutputGroupLibRegexGuessImp(const OutputGroupLibRegexGuessImp&) = delete;
  OutputGroupLibRegexGuessImp& operator=(const OutputGroupLibRegexGuessImp&) = delete;

  bool UseBias() const override { return useBias_; }

 private:
  bool useBias_;
};

class TVPP_API OutputGroupLibSchemeLanguageImp
    : public OutputWeightedScoreImp<OutputValueImp<OutputGroupLibSchemeLanguage, std::vector<OutputNgram>>> {
 public:
  // No n-grams yet, room for n.
  OutputGroupLibSchemeLanguageImp(double rawScore, ScoringBias bias, double biasFactor, double weightedScore,
                                  unsigned n);
  ~OutputGroupLibSchemeLanguageImp() override;

  void AddNgram(const char* text, unsigned position, unsigned frequency, unsigned trainingCount);
  // By first position; equal positions keep the order they were added in.
  void Sort();
};

// ---- solutions

class TVPP_API OutputSolutionRuleImp final : public OutputSolutionRule {
 public:
  OutputSolutionRuleImp();
  ~OutputSolutionRuleImp();
  OutputSolutionRuleImp(const OutputSolutionRuleImp&) = delete;
  OutputSolutionRuleImp& operator=(const OutputSolutionRuleImp&) = delete;

  const std::string& Category() const override { return category_; }
  const std::vector<std::string>& SubCategories() const override { return subCategories_; }
  const std::string& SubString() const override { return subString_; }
  TVPP::Priority Priority() override { return priority_; }
  const std::vector<OutputSolutionRule*>& Children() const override { return children_; }

  void Category(const std::string& category);
  void SubString(const std::string& text);
  void AddSubCategory(const std::string& category);
  // The engine's priority (10, 30, 50, 70, 90); any other value throws
  // "Invalid priority value" and keeps the priority the rule had.
  void Priority(unsigned priority);
  // Takes ownership; a null child adds nothing.
  void AddChild(OutputSolutionRuleImp* child);

 private:
  std::string category_;
  std::vector<std::string> subCategories_;
  std::string subString_;
  TVPP::Priority priority_ = PRIORITY_VERY_LOW;
  std::vector<OutputSolutionRule*> children_;
  std::vector<std::unique_ptr<OutputSolutionRuleImp>> ownedChildren_;
};

class TVPP_API OutputSolutionImp : public OutputSolution {
 public:
  OutputSolutionImp();
  OutputSolutionImp(const OutputSolutionImp&) = delete;
  OutputSolutionImp& operator=(const OutputSolutionImp&) = delete;

  unsigned Score() const override { return score_; }
  OutputSolutionRule* Rule() const override { return rule_.get(); }
  virtual ~OutputSolutionImp();

  void Score(unsigned score) { score_ = score; }
  // Takes ownership of the root rule (the one it had goes).
  void Rule(OutputSolutionRuleImp* rule);

 private:
  unsigned score_ = 0;
  std::unique_ptr<OutputSolutionRuleImp> rule_;
};

// A pattern result: owns every solution it shows, once, in one list, so the
// records above it hold plain pointers and copies of a record share them.
template <class Interface, class Value>
class OutputSolutionsImp : public OutputChangedImp<Interface, Value> {
 public:
  // Answers the interface's Abandoned() where the interface has one (so no
  // `override` here), and is the host's reader where it has not.
  bool Abandoned() const { return abandoned_; }
  void Abandoned(bool abandoned) { abandoned_ = abandoned; }

 protected:
  // Keeps the solution and appends it to one of the result's lists; a null
  // solution adds nothing.
  void Attach(std::vector<OutputSolution*>& list, std::unique_ptr<OutputSolutionImp> solution) {
    if (!solution) return;
    list.reserve(list.size() + 1);
    solutions_.push_back(std::move(solution));
    list.push_back(solutions_.back().get());
  }

 private:
  std::vector<std::unique_ptr<OutputSolutionImp>> solutions_;
  bool abandoned_ = false;
};

// ---- pattern results.  Fillers that take a solution take ownership of it
// (a null solution adds nothing); Sort puts every list of solutions best
// first, equal scores keeping the order they were added in.

class TVPP_API OutputNodePatternParseImp
    : public OutputSolutionsImp<OutputNodePatternParse, std::vector<OutputSolution*>> {
 public:
  OutputNodePatternParseImp();
  ~OutputNodePatternParseImp() override;

  void AddSolution(OutputSolutionImp* solution);
  void Sort();
};

class TVPP_API OutputNodePatternIdentificationImp
    : public OutputSolutionsImp<OutputNodePatternIdentification, std::vector<OutputEntitySolutionStruct>> {
 public:
  OutputNodePatternIdentificationImp();
  ~OutputNodePatternIdentificationImp() override;

  bool DidNotRun() const override { return didNotRun_; }
  void DidNotRun(bool didNotRun) { didNotRun_ = didNotRun; }

  // A new entity with its score; an entity of that name keeps its score.
  void AddEntity(const std::string& entity, unsigned score);
  // Returns the pattern's index within the entity; "No such entity" when the
  // entity was not added.
  unsigned AddPatternToEntity(const std::string& entity, const std::string& rootCategory,
                              const std::string& soughtCategory, unsigned index, unsigned weight, bool stop,
                              const std::string& matchedText);
  void AddSolutionToPattern(const std::string& entity, unsigned pattern, OutputSolutionImp* solution);
  // Each pattern's solutions, then the entities by score, highest first.
  void Sort();

 private:
  bool didNotRun_ = false;
};

class TVPP_API OutputNodePatternExtractionImp
    : public OutputSolutionsImp<OutputNodePatternExtraction, std::vector<OutputClusterSolutionStruct*>> {
 public:
  static constexpr unsigned NO_PARENT = ~0u;

  OutputNodePatternExtractionImp();
  ~OutputNodePatternExtractionImp() override;

  // The cluster of the engine's cluster index, made on first sight under its
  // parent (NO_PARENT: at the top); a parent not added yet is refused.  The
  // last argument is accepted and not used.
  OutputClusterSolutionStruct* AddCluster(unsigned index, const std::string& text, unsigned start, unsigned end,
                                          unsigned parent, unsigned finalValue);
  // Returns the pattern's index within the cluster.
  unsigned AddPatternToCluster(OutputClusterSolutionStruct* cluster, const std::string& rootCategory,
                               const std::vector<SoughtCategoryTokenStruct>& soughtCategories, unsigned index,
                               unsigned weight, unsigned maxMatches, bool winner, const std::string& matchedText,
                               unsigned start, unsigned stop);
  void AddSolutionToPattern(OutputClusterSolutionStruct* cluster, unsigned pattern, OutputSolutionImp* solution);
  // The solutions of every cluster's patterns.
  void Sort();
  // Turns each winning pattern into a child cluster of its own span and
  // text, through every level; children end in (start, end) order.
  void ModifyClusters();

 private:
  std::vector<std::unique_ptr<OutputClusterSolutionStruct>> clusters_;  // every cluster, copies included
  std::map<unsigned, OutputClusterSolutionStruct*> byIndex_;
};

class TVPP_API OutputNodePatternGuessLocaleImp
    : public OutputSolutionsImp<OutputNodePatternGuessLocale, std::vector<OutputPatternLocaleGuessStruct>> {
 public:
  OutputNodePatternGuessLocaleImp();
  ~OutputNodePatternGuessLocaleImp() override;

  bool DidNotRun() const override { return didNotRun_; }
  void DidNotRun(bool didNotRun) { didNotRun_ = didNotRun; }
  double PatternOverallScore() const override { return overallScore_; }
  void OverallScore(double score) { overallScore_ = score; }
  bool UseOverallScore() const override { return useOverallScore_; }
  void UseOverallScore(bool use) { useOverallScore_ = use; }

  // Returns the pattern's index within the result.
  unsigned AddPattern(const std::string& rootCategory, const std::string& soughtCategory, unsigned index,
                      LocalePatternLikelihood likelihood, double score, bool stop);
  // Returns the phrase's index within the pattern.
  unsigned AddPhraseToPattern(unsigned pattern, const std::string& text);
  void AddSolutionToPatternPhrase(unsigned pattern, unsigned phrase, OutputSolutionImp* solution);
  // Each phrase's solutions.
  void Sort();

 private:
  bool didNotRun_ = false;
  double overallScore_ = 0;
  bool useOverallScore_ = false;
};

}  // namespace TVPP

#endif
