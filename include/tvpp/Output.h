// What a run hands back: the result of the one box a definition was run up
// to.  The caller owns it and deletes it through Output*.  The
// implementations a host may name are in tvpp/OutputImp.h.
#ifndef TVPP_OUTPUT_H
#define TVPP_OUTPUT_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

class TVPP_API Output {
 public:
  Output() = default;
  Output(const Output&) = default;
  Output& operator=(const Output&) = default;
  virtual ~Output();
};

// ---- the results of boxes: a text, texts or words, categories per word,
// entity scores, a few numbers.  Every accessor reads a field; the result is
// a plain value that outlives the definition that produced it.

// One category of a word: the category abbreviation, the vocabulary word a
// fuzzy lookup found for the word (empty when none), a third text (the gender
// run keeps its value there), and the likelihood.  Owned by its result.
class TVPP_API OutputCategoryLikelihood {
 public:
  virtual const std::string& Category() const = 0;
  virtual const std::string& FuzzyMatch() const = 0;
  virtual std::string& Text() = 0;
  virtual TVPP::Likelihood Likelihood() const = 0;

 protected:
  ~OutputCategoryLikelihood() = default;
};

// A word as a stage received it and as it left it.
struct TVPP_API OutputWordTransform {
  std::string word;
  std::string transformed;
};

// A chopped word, whether the known-word scheme matched it, and the word
// after that scheme.
struct OutputKnownWord {
  std::string word;
  bool matched = false;
  std::string wordAfterScheme;
};

// A word and its categories (owned by the result that holds the record).
struct OutputWordCategories {
  std::string word;
  std::vector<OutputCategoryLikelihood*> categories;
};

// One n-gram of the input: its text, its first position in the cased input,
// its frequency, and its summed training-scheme counts (0 outside an edit
// session).
struct TVPP_API OutputNgram {
  std::string text;
  unsigned position = 0;
  unsigned frequency = 0;
  unsigned trainingCount = 0;
};

// Chop boxes: the words.
class TVPP_API OutputNodeMultiStrings : public Output {
 public:
  virtual const std::vector<std::string>& Result() const = 0;
};

// Normalization boxes, the uppercasing box, extraction schemes: each word
// before and after.
class TVPP_API OutputNodeMultiWordTransform : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::vector<OutputWordTransform>& Result() const = 0;
};

// Preprocessing, identification schemes and one-text results of whole
// definitions.
class TVPP_API OutputNodeSubstitution : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::string& Result() const = 0;
};

// The known-word and known-pattern stages of case definitions.
class TVPP_API OutputNodeKnownWord : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::vector<OutputKnownWord>& Result() const = 0;
};

// Categorization boxes and the gender run: the categories of every word,
// each word's in (category, text) order.
class TVPP_API OutputNodeLibVocab : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::vector<OutputWordCategories>& Result() const = 0;
  virtual bool FromCategorization() const = 0;
};

// Noise vocabularies of match definitions: the text left, whether it was
// all noise, and the words removed in the order met.
class TVPP_API OutputNodeLibVocabNoise : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::string& Result() const = 0;
  virtual bool AllNoise() const = 0;
  virtual const std::vector<std::string>& FilteredWords() const = 0;
};

// Entity scoring: values and scores by entity name, and the run's choice.
class TVPP_API OutputNodeEntity : public Output {
 public:
  virtual const std::map<std::string, std::vector<std::string>>& EntityValues() const = 0;
  virtual const std::map<std::string, unsigned>& EntityScores() const = 0;
  virtual const std::string& ResultText() const = 0;
  virtual bool ResultFlag() const = 0;
};

// Token-mapping boxes.
class TVPP_API OutputNodeTokenMappings : public Output {
 public:
  virtual bool NoTokenMappings() const = 0;
  virtual const std::vector<TokenPair>& Result() const = 0;
};

// The guess-score box.
class TVPP_API OutputNodeGuessScoring : public Output {
 public:
  virtual unsigned Confidence() const = 0;
};

// A language-guess regex box.
class TVPP_API OutputNodeLibRegexGuess : public Output {
 public:
  virtual LanguageRegexLikelihood Likelihood() const = 0;
  virtual unsigned CoveredCharacters() const = 0;
  virtual double Score() const = 0;
};

// The language-guess regex group.
class TVPP_API OutputGroupLibRegexGuess : public Output {
 public:
  virtual double RawScore() const = 0;
  virtual ScoringBias Bias() = 0;
  virtual double BiasFactor() const = 0;
  virtual double WeightedScore() const = 0;
  virtual bool UseBias() const = 0;
};

// The language-scheme group: the input's n-grams by first position, and the
// weighed score.
class TVPP_API OutputGroupLibSchemeLanguage : public Output {
 public:
  virtual const std::vector<OutputNgram>& Result() const = 0;
  virtual double RawScore() const = 0;
  virtual ScoringBias Bias() = 0;
  virtual double BiasFactor() const = 0;
  virtual double WeightedScore() const = 0;
};

// ---- the results of pattern boxes: parse solutions, grouped by entity, by
// cluster or by pattern and phrase.  A result owns every solution it shows,
// each with its rule tree; solutions come best first, equal scores in the
// order the engine gave them.

class OutputSolutionRule;

// One parse solution: its score and its root rule.
class TVPP_API OutputSolution {
 public:
  virtual unsigned Score() const = 0;
  virtual OutputSolutionRule* Rule() const = 0;

 protected:
  ~OutputSolution() = default;
};

// One rule of a solution: its category and sub-categories, the text it
// covered, its priority and its sub-rules.
class TVPP_API OutputSolutionRule {
 public:
  virtual const std::string& Category() const = 0;
  virtual const std::vector<std::string>& SubCategories() const = 0;
  virtual const std::string& SubString() const = 0;
  virtual TVPP::Priority Priority() = 0;
  virtual const std::vector<OutputSolutionRule*>& Children() const = 0;

 protected:
  ~OutputSolutionRule() = default;
};

// An identification pattern that matched: its solutions, the categories,
// where it sits in the definition's entity-category list, and the text.
struct OutputEntityPatternStruct {
  std::vector<OutputSolution*> solutions;  // owned by the result
  std::string soughtCategory;
  std::string rootCategory;
  unsigned index = 0;
  unsigned weight = 0;
  bool stop = false;
  std::string matchedText;
};

// An entity with its matched patterns (in the order found) and its score.
struct TVPP_API OutputEntitySolutionStruct {
  std::string entity;
  std::vector<OutputEntityPatternStruct> patterns;
  unsigned score = 0;
};

// An extraction pattern tried on a cluster.  Its solutions are shared by the
// copies ModifyClusters makes; the result owns each once.
struct OutputClusterPatternStruct {
  std::vector<OutputSolution*> solutions;
  std::vector<SoughtCategoryTokenStruct> soughtCategories;
  std::string rootCategory;
  unsigned index = 0;
  unsigned weight = 0;
  unsigned maxMatches = 0;
  bool winner = false;
  unsigned start = 0;
  unsigned stop = 0;
  std::string matchedText;
};

// A cluster of the input: its text and span, the patterns tried on it, and
// the clusters inside it (owned by the result), in (start, end) order.
struct TVPP_API OutputClusterSolutionStruct {
  std::string text;
  unsigned start = 0;
  unsigned end = 0;
  std::vector<OutputClusterPatternStruct> patterns;
  std::vector<OutputClusterSolutionStruct*> children;
};

// A phrase a locale-guess pattern matched, with its solutions.
struct OutputLocaleGuessPhraseStruct {
  std::vector<OutputSolution*> solutions;  // owned by the result
  std::string text;
};

// A locale-guess pattern: its phrases, categories, place in the definition,
// likelihood, score and stop flag.
struct TVPP_API OutputPatternLocaleGuessStruct {
  std::vector<OutputLocaleGuessPhraseStruct> phrases;
  std::string soughtCategory;
  std::string rootCategory;
  unsigned index = 0;
  LocalePatternLikelihood likelihood = LOCALE_PATTERN_MEDIUM;
  double score = 0;
  bool stop = false;
};

// Parse pattern boxes.
class TVPP_API OutputNodePatternParse : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::vector<OutputSolution*>& Result() const = 0;
  virtual bool Abandoned() const = 0;
};

// Identification pattern boxes: entities, highest score first.  Whether the
// parse was abandoned: OutputNodePatternIdentificationImp (tvpp/OutputImp.h).
class TVPP_API OutputNodePatternIdentification : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual bool DidNotRun() const = 0;
  virtual const std::vector<OutputEntitySolutionStruct>& Result() const = 0;
};

// Extraction pattern boxes and the extraction group: the top-level clusters.
// Whether the parse was abandoned: OutputNodePatternExtractionImp.
class TVPP_API OutputNodePatternExtraction : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual const std::vector<OutputClusterSolutionStruct*>& Result() const = 0;
};

// Locale-guess pattern boxes.
class TVPP_API OutputNodePatternGuessLocale : public Output {
 public:
  virtual bool Changed() const = 0;
  virtual bool DidNotRun() const = 0;
  virtual const std::vector<OutputPatternLocaleGuessStruct>& Result() const = 0;
  virtual bool Abandoned() const = 0;
  virtual double PatternOverallScore() const = 0;
  virtual bool UseOverallScore() const = 0;
};

}  // namespace TVPP

#endif
