// What the word-analysis boxes' results are read from: the analysis record
// of a run, one question per accessor the results need.  Words are numbered
// in analyzed-word order, libraries by their place in the definition's
// list.  A failed question throws ExceptionSingle.
//
// The engine-backed reader asks the record's engine accessors with the
// definition's session, each status through ZxCheck; without a record it
// answers no words and no libraries and asks nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvex82.h"

namespace TVPP {

class MorphAnalysisReader {
 public:
  virtual ~MorphAnalysisReader() = default;

  virtual int WordCount() const = 0;
  // Word i as found in the input, and upper-cased.
  virtual std::string Word(int i) const = 0;
  virtual std::string Uppercased(int i) const = 0;

  virtual int NormalizationCount() const = 0;
  virtual bool AnyNormalizationMatched() const = 0;
  // Word i after normalization regexlib r, and whether r matched it.
  virtual std::string NormalizedBy(int i, int r, bool& matched) const = 0;

  virtual int VocabCount() const = 0;
  virtual bool AnyVocabFound() const = 0;
  // The categories vocabulary v gave word i: their number, the j-th's
  // abbreviation and engine likelihood.
  virtual int CategoryCount(int i, int v) const = 0;
  virtual std::string CategoryAbbreviation(int i, int v, int j) const = 0;
  virtual int CategoryLikelihood(int i, int v, int j) const = 0;
  virtual bool FuzzyEnabled() const = 0;
  virtual std::string Fuzzy(int i, int v) const = 0;

  virtual int CategorizationCount() const = 0;
  virtual bool AnyCategorizationMatched() const = 0;
  // The category categorization regexlib r gave word i ("" for none).
  virtual std::string RegexCategory(int i, int r, int& likelihood) const = 0;

  virtual bool NumberFlagged(int i) const = 0;
  virtual int DefaultCount(int i) const = 0;
  virtual std::string DefaultCategory(int i, int j, int& likelihood) const = 0;
};

class EngineMorphAnalysisReader final : public MorphAnalysisReader {
 public:
  EngineMorphAnalysisReader(zx_session_info_* session, zx_morph_analyzer_info* record)
      : session_(session), record_(record) {}

  int WordCount() const override;
  std::string Word(int i) const override;
  std::string Uppercased(int i) const override;
  int NormalizationCount() const override;
  bool AnyNormalizationMatched() const override;
  std::string NormalizedBy(int i, int r, bool& matched) const override;
  int VocabCount() const override;
  bool AnyVocabFound() const override;
  int CategoryCount(int i, int v) const override;
  std::string CategoryAbbreviation(int i, int v, int j) const override;
  int CategoryLikelihood(int i, int v, int j) const override;
  bool FuzzyEnabled() const override;
  std::string Fuzzy(int i, int v) const override;
  int CategorizationCount() const override;
  bool AnyCategorizationMatched() const override;
  std::string RegexCategory(int i, int r, int& likelihood) const override;
  bool NumberFlagged(int i) const override;
  int DefaultCount(int i) const override;
  std::string DefaultCategory(int i, int j, int& likelihood) const override;

 private:
  zx_session_info_* session_;
  zx_morph_analyzer_info* record_;
};

// Several records read as one, their words one after the other: the word
// analysis of a run's clusters shown in one result.  The library lists are
// the definition's, so their counts are the first record's; a record that
// holds fewer (it ran fewer stages) answers none for the rest.  A flag is
// set when any record's is.
class JoinedMorphAnalysisReader final : public MorphAnalysisReader {
 public:
  void Add(std::unique_ptr<MorphAnalysisReader> part);
  std::size_t Parts() const { return parts_.size(); }

  int WordCount() const override { return words_; }
  std::string Word(int i) const override;
  std::string Uppercased(int i) const override;
  int NormalizationCount() const override;
  bool AnyNormalizationMatched() const override;
  std::string NormalizedBy(int i, int r, bool& matched) const override;
  int VocabCount() const override;
  bool AnyVocabFound() const override;
  int CategoryCount(int i, int v) const override;
  std::string CategoryAbbreviation(int i, int v, int j) const override;
  int CategoryLikelihood(int i, int v, int j) const override;
  bool FuzzyEnabled() const override;
  std::string Fuzzy(int i, int v) const override;
  int CategorizationCount() const override;
  bool AnyCategorizationMatched() const override;
  std::string RegexCategory(int i, int r, int& likelihood) const override;
  bool NumberFlagged(int i) const override;
  int DefaultCount(int i) const override;
  std::string DefaultCategory(int i, int j, int& likelihood) const override;

 private:
  // The record holding word i, and i within it; a word past the end is
  // refused as out of range.
  const MorphAnalysisReader& PartOf(int& i) const;
  bool Any(bool (MorphAnalysisReader::*flag)() const) const;

  std::vector<std::unique_ptr<MorphAnalysisReader>> parts_;
  std::vector<int> starts_;
  int words_ = 0;
};

}  // namespace TVPP
