// The simple results of runs.
#include "objectmodel/diagram/ImplementOutputResults.h"

#include <algorithm>
#include <tuple>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/diagram/ImplementOutputHelpers.h"

namespace TVPP {

// ---- exported

OutputNodeMultiStringsImp::OutputNodeMultiStringsImp(unsigned n) { result_.reserve(n); }

// A null texts leaves the result empty whatever n says; otherwise texts must hold at least n
// entries, since the loop reads every index below n.
OutputNodeMultiStringsImp::OutputNodeMultiStringsImp(unsigned n, const char* const* texts) {
  if (texts == nullptr) return;
  result_.reserve(n);
  for (unsigned i = 0; i < n; ++i) Push(texts[i]);
}

OutputNodeMultiStringsImp::~OutputNodeMultiStringsImp() = default;

// Appends in call order and keeps duplicates; the array constructor fills its list through here
// too.
void OutputNodeMultiStringsImp::Push(const char* text) { result_.push_back(TextOf(text)); }

OutputNodeMultiWordTransformImp::OutputNodeMultiWordTransformImp(unsigned n) { result_.reserve(n); }

OutputNodeMultiWordTransformImp::~OutputNodeMultiWordTransformImp() = default;

void OutputNodeMultiWordTransformImp::Add(const char* word, const char* transformed) {
  result_.push_back({TextOf(word), TextOf(transformed)});
}

OutputNodeTokenMappingsImp::OutputNodeTokenMappingsImp() = default;

OutputNodeTokenMappingsImp::~OutputNodeTokenMappingsImp() = default;

void OutputNodeTokenMappingsImp::Add(const std::string& first, const std::string& second) {
  result_.push_back({first, second});
}

OutputNodeGuessScoringImp::OutputNodeGuessScoringImp(unsigned confidence) : confidence_(confidence) {}

OutputNodeGuessScoringImp::~OutputNodeGuessScoringImp() = default;

OutputGroupLibRegexGuessImp::OutputGroupLibRegexGuessImp(double rawScore, ScoringBias bias, double biasFactor,
                                                         double weightedScore, bool useBias)
    : OutputWeightedScoreImp(rawScore, bias, biasFactor, weightedScore), useBias_(useBias) {}

OutputGroupLibRegexGuessImp::~OutputGroupLibRegexGuessImp() = default;

OutputGroupLibSchemeLanguageImp::OutputGroupLibSchemeLanguageImp(double rawScore, ScoringBias bias,
                                                                 double biasFactor, double weightedScore,
                                                                 unsigned n)
    : OutputWeightedScoreImp(rawScore, bias, biasFactor, weightedScore) {
  // Only makes room: the list still has size 0, and AddNgram may go past n.
  result_.reserve(n);
}

OutputGroupLibSchemeLanguageImp::~OutputGroupLibSchemeLanguageImp() = default;

void OutputGroupLibSchemeLanguageImp::AddNgram(const char* text, unsigned position, unsigned frequency,
                                               unsigned trainingCount) {
  result_.push_back({TextOf(text), position, frequency, trainingCount});
}

void OutputGroupLibSchemeLanguageImp::Sort() {
  // Orders by position alone, and n-grams at the same position keep the order they were added in:
  // positions 3, 1, 3 become 1, 3, 3 with the two 3s not swapped.
  std::stable_sort(result_.begin(), result_.end(),
                   [](const OutputNgram& a, const OutputNgram& b) { return a.position < b.position; });
}

// ---- internal

OutputCategoryLikelihoodImp::OutputCategoryLikelihoodImp(const std::string& category,
                                                         const std::string& fuzzyMatch, int likelihood,
                                                         const std::string& text)
    : category_(category), fuzzyMatch_(fuzzyMatch), text_(text), likelihood_(LikelihoodFromCore(likelihood)) {}

// The category and the text stay as they were. The conversion comes first, so should it throw,
// neither field has changed yet.
void OutputCategoryLikelihoodImp::Update(const std::string& fuzzyMatch, int likelihood) {
  TVPP::Likelihood converted = LikelihoodFromCore(likelihood);
  fuzzyMatch_ = fuzzyMatch;
  likelihood_ = converted;
}

// Both fields belong to the base template, so they are assigned in the body and not in an
// initializer list.
OutputNodeSubstitutionImp::OutputNodeSubstitutionImp(const char* result, bool changed) {
  result_ = TextOf(result);
  changed_ = changed;
}

// The changed flag is settled here; Add leaves it alone, even for a word that matched.
OutputNodeKnownWordImp::OutputNodeKnownWordImp(bool changed, unsigned n) {
  changed_ = changed;
  result_.reserve(n);
}

void OutputNodeKnownWordImp::Add(const std::string& word, bool matched, const std::string& wordAfterScheme) {
  result_.push_back({word, matched, wordAfterScheme});
}

OutputNodeLibVocabImp::OutputNodeLibVocabImp(bool fromCategorization) : fromCategorization_(fromCategorization) {}

// The bounds check for every filler that takes a word index: with two words, 0 and 1 pass and 2
// throws. The reference lasts only until the next AddWord, which may move the entries.
OutputWordCategories& OutputNodeLibVocabImp::Word(unsigned word) {
  if (word >= result_.size()) ThrowIndexOutOfRange();
  return result_[word];
}

// The same word added twice gets two entries. The returned index stays good for later calls,
// because words are only appended and SortCategories reorders within a word.
unsigned OutputNodeLibVocabImp::AddWord(const std::string& word) {
  result_.push_back({word, {}});
  changed_ = true;
  return static_cast<unsigned>(result_.size() - 1);
}

void OutputNodeLibVocabImp::AddCategory(unsigned word, const std::string& fuzzyMatch, const std::string& category,
                                        int likelihood) {
  OutputWordCategories& entry = Word(word);
  // A linear search by name. Where AppendCategory has put several entries of one name on the list,
  // only the first is updated.
  for (OutputCategoryLikelihood* known : entry.categories) {
    if (known->Category() == category) {
      // Every entry of the list was made here.
      static_cast<OutputCategoryLikelihoodImp*>(known)->Update(fuzzyMatch, likelihood);
      changed_ = true;
      return;
    }
  }
  AppendCategory(word, fuzzyMatch, category, likelihood, std::string());
}

void OutputNodeLibVocabImp::AppendCategory(unsigned word, const std::string& fuzzyMatch,
                                           const std::string& category, int likelihood, const std::string& text) {
  OutputWordCategories& entry = Word(word);
  // Makes room before the object exists, so the push_back of the raw pointer below cannot fail and
  // leave a category that is owned but not listed.
  entry.categories.reserve(entry.categories.size() + 1);
  // The vector holds unique_ptrs, so when it grows only the pointers move; the objects stay in
  // place and the raw pointers in the words' lists remain valid.
  categories_.push_back(std::make_unique<OutputCategoryLikelihoodImp>(category, fuzzyMatch, likelihood, text));
  entry.categories.push_back(categories_.back().get());
  changed_ = true;
}

void OutputNodeLibVocabImp::SortCategories() {
  // The tuples hold references, so no string is copied per comparison. For example ("F", "x"),
  // ("F", "b"), ("A", "z") come out as ("A", "z"), ("F", "b"), ("F", "x").
  const auto before = [](OutputCategoryLikelihood* a, OutputCategoryLikelihood* b) {
    return std::forward_as_tuple(a->Category(), a->Text()) < std::forward_as_tuple(b->Category(), b->Text());
  };
  // Only the words' pointer lists are reordered; categories_ keeps its order of creation, which
  // nothing here reads.
  for (OutputWordCategories& entry : result_)
    std::stable_sort(entry.categories.begin(), entry.categories.end(), before);
}

OutputNodeLibVocabNoiseImp::OutputNodeLibVocabNoiseImp(const char* result, bool changed) {
  result_ = TextOf(result);
  changed_ = changed;
}

void OutputNodeLibVocabNoiseImp::AddFilteredWord(const char* word) { filteredWords_.push_back(TextOf(word)); }

// The first value of an entity creates its list. Scores live in a separate map, so an entity can
// have values without a score, or a score without values.
void OutputNodeEntityImp::AddEntityValue(const std::string& entity, const std::string& value) {
  values_[entity].push_back(value);
}

void OutputNodeEntityImp::AddEntityScore(const std::string& entity, unsigned score) { scores_[entity] = score; }

}  // namespace TVPP
