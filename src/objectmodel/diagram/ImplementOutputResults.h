// The results that stay inside the library: what the runs build for
// substitutions, known words, categories per word, noise vocabularies,
// entity scores and one language-guess regex.  Like every result they are
// ordinary heap objects, owned by whoever holds the Output*, and cannot be
// copied.  Fillers handed an index they did not give out throw
// ExceptionInvalidInput "Index out of range" and change nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tvpp/Output.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

class OutputCategoryLikelihoodImp final : public OutputCategoryLikelihood {
 public:
  // The engine's likelihood, converted (0 is none, other odd values medium).
  OutputCategoryLikelihoodImp(const std::string& category, const std::string& fuzzyMatch, int likelihood,
                              const std::string& text);
  ~OutputCategoryLikelihoodImp() = default;
  OutputCategoryLikelihoodImp(const OutputCategoryLikelihoodImp&) = delete;
  OutputCategoryLikelihoodImp& operator=(const OutputCategoryLikelihoodImp&) = delete;

  const std::string& Category() const override { return category_; }
  const std::string& FuzzyMatch() const override { return fuzzyMatch_; }
  std::string& Text() override { return text_; }
  TVPP::Likelihood Likelihood() const override { return likelihood_; }

  // A later find of the same category.
  void Update(const std::string& fuzzyMatch, int likelihood);

 private:
  std::string category_;
  std::string fuzzyMatch_;
  std::string text_;
  TVPP::Likelihood likelihood_;
};

class OutputNodeSubstitutionImp final : public OutputChangedImp<OutputNodeSubstitution, std::string> {
 public:
  OutputNodeSubstitutionImp(const char* result, bool changed);
};

class OutputNodeKnownWordImp final : public OutputChangedImp<OutputNodeKnownWord, std::vector<OutputKnownWord>> {
 public:
  // Empty, with room for n words.
  OutputNodeKnownWordImp(bool changed, unsigned n);

  void Add(const std::string& word, bool matched, const std::string& wordAfterScheme);
};

class OutputNodeLibVocabImp final
    : public OutputChangedImp<OutputNodeLibVocab, std::vector<OutputWordCategories>> {
 public:
  explicit OutputNodeLibVocabImp(bool fromCategorization);

  bool FromCategorization() const override { return fromCategorization_; }

  // Appends a word with no categories; returns its index.  Sets changed.
  unsigned AddWord(const std::string& word);
  // Adds a category to word i, or updates the likelihood and fuzzy match of
  // the category it has of that name.  Sets changed.
  void AddCategory(unsigned word, const std::string& fuzzyMatch, const std::string& category, int likelihood);
  // Appends a category to word i as given, even one of a name the word has:
  // the gender run's lists, which keep their values in the text.  Sets changed.
  void AppendCategory(unsigned word, const std::string& fuzzyMatch, const std::string& category, int likelihood,
                      const std::string& text);
  // Every word's categories in (category, text) order; equal pairs keep the
  // order they were added in.
  void SortCategories();

 private:
  OutputWordCategories& Word(unsigned word);

  bool fromCategorization_;
  std::vector<std::unique_ptr<OutputCategoryLikelihoodImp>> categories_;  // every word's, owned once
};

class OutputNodeLibVocabNoiseImp final : public OutputChangedImp<OutputNodeLibVocabNoise, std::string> {
 public:
  OutputNodeLibVocabNoiseImp(const char* result, bool changed);

  bool AllNoise() const override { return allNoise_; }
  void AllNoise(bool allNoise) { allNoise_ = allNoise; }
  const std::vector<std::string>& FilteredWords() const override { return filteredWords_; }
  void AddFilteredWord(const char* word);

 private:
  bool allNoise_ = false;
  std::vector<std::string> filteredWords_;
};

class OutputNodeEntityImp final : public OutputNodeEntity {
 public:
  OutputNodeEntityImp() = default;
  OutputNodeEntityImp(const OutputNodeEntityImp&) = delete;
  OutputNodeEntityImp& operator=(const OutputNodeEntityImp&) = delete;

  const std::map<std::string, std::vector<std::string>>& EntityValues() const override { return values_; }
  const std::map<std::string, unsigned>& EntityScores() const override { return scores_; }
  const std::string& ResultText() const override { return text_; }
  bool ResultFlag() const override { return flag_; }

  // Appends a value to the entity's list.
  void AddEntityValue(const std::string& entity, const std::string& value);
  // Sets the entity's score (a later call wins).
  void AddEntityScore(const std::string& entity, unsigned score);
  void ResultText(const std::string& text) { text_ = text; }
  void ResultFlag(bool flag) { flag_ = flag; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::map<std::string, unsigned> scores_;
  std::string text_;
  bool flag_ = false;
};

// The guess runs set its three fields.
class OutputNodeLibRegexGuessImp final : public OutputNodeLibRegexGuess {
 public:
  OutputNodeLibRegexGuessImp() = default;
  OutputNodeLibRegexGuessImp(const OutputNodeLibRegexGuessImp&) = delete;
  OutputNodeLibRegexGuessImp& operator=(const OutputNodeLibRegexGuessImp&) = delete;

  LanguageRegexLikelihood Likelihood() const override { return likelihood_; }
  unsigned CoveredCharacters() const override { return coveredCharacters_; }
  double Score() const override { return score_; }
  void Likelihood(LanguageRegexLikelihood likelihood) { likelihood_ = likelihood; }
  void CoveredCharacters(unsigned characters) { coveredCharacters_ = characters; }
  void Score(double score) { score_ = score; }

 private:
  LanguageRegexLikelihood likelihood_ = LANGUAGE_REGEX_MEDIUM;
  unsigned coveredCharacters_ = 0;
  double score_ = 0;
};

}  // namespace TVPP
