// Parse solutions and the results of pattern boxes.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/diagram/ImplementOutputHelpers.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "tvpp/OutputImp.h"

namespace TVPP {

// Callers go straight on to index or dereference after their check, so this must never return. The
// word lookup of the vocabulary result relies on it as well.
void ThrowIndexOutOfRange() { throw ExceptionInvalidInputImp("ImplementOutput", MSG_INDEX_OUT_OF_RANGE); }

void ThrowNoSuchEntity() { throw ExceptionInvalidInputImp("ImplementOutput", MSG_NO_SUCH_ENTITY); }

// Best score first; equal scores keep the order they were added in, so 0.4, 0.9, 0.4 becomes 0.9,
// then the two 0.4s in their old order.
void SortSolutions(std::vector<OutputSolution*>& solutions) {
  std::stable_sort(solutions.begin(), solutions.end(),
                   [](const OutputSolution* a, const OutputSolution* b) { return a->Score() > b->Score(); });
}

namespace {

using Clusters = std::vector<std::unique_ptr<OutputClusterSolutionStruct>>;

// The pointer leads into the vector itself and is good only until an entity is added or the list
// is sorted. Null means the entity is not there.
OutputEntitySolutionStruct* Find(std::vector<OutputEntitySolutionStruct>& entities, const std::string& entity) {
  for (OutputEntitySolutionStruct& known : entities)
    if (known.entity == entity) return &known;
  return nullptr;
}

// The cluster, when the result made it.
OutputClusterSolutionStruct& Owned(const Clusters& clusters, OutputClusterSolutionStruct* cluster) {
  // From the back: the cluster a run fills is nearly always the last added.
  if (cluster != nullptr)
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it)
      if (it->get() == cluster) return *cluster;
  // Reached for null and for a cluster this result does not own. The search compares addresses
  // only, so a foreign pointer is never dereferenced.
  ThrowIndexOutOfRange();
}

// One cluster of ModifyClusters and, below it, the clusters the engine
// nested; the copies go to clusters, which owns them.
void Modify(Clusters& clusters, OutputClusterSolutionStruct& cluster) {
  // Counts the copies made so far, which is also the place among the children where the next one
  // goes.
  std::size_t winners = 0;
  for (const OutputClusterPatternStruct& pattern : cluster.patterns) {
    if (!pattern.winner) continue;
    auto copy = std::make_unique<OutputClusterSolutionStruct>();
    // Takes the first solution, so Sort has to run before this for the text to come from the best
    // one. With no solutions, or a first one without a rule, the pattern's matched text is used.
    const OutputSolutionRule* root = pattern.solutions.empty() ? nullptr : pattern.solutions.front()->Rule();
    copy->text = root != nullptr ? root->SubString() : pattern.matchedText;
    copy->start = pattern.start;
    copy->end = pattern.stop;
    // The whole list is copied, losing patterns included, which is why cluster.patterns can be
    // cleared only after the loop.
    copy->patterns = cluster.patterns;  // shares the solutions, which the result owns once
    OutputClusterSolutionStruct* added = copy.get();
    // Room is made before the copy changes hands, so the insert below needs no new memory.
    cluster.children.reserve(cluster.children.size() + 1);
    clusters.push_back(std::move(copy));
    // Copies stand in front in pattern order and push the engine's children back: with children X,
    // Y and winners A, B the list goes A, X, Y and then A, B, X, Y.
    cluster.children.insert(cluster.children.begin() + winners, added);
    ++winners;
  }
  // A cluster without a winner keeps its patterns. The descent below starts at index winners, past
  // the copies: each copy still carries the winning patterns, so visiting it would make copies of
  // copies without end.
  if (winners != 0) cluster.patterns.clear();
  // The copies need nothing more; the clusters the engine gave may hold winners.
  for (std::size_t i = winners; i < cluster.children.size(); ++i) Modify(clusters, *cluster.children[i]);
  std::stable_sort(cluster.children.begin(), cluster.children.end(),
                   [](const OutputClusterSolutionStruct* a, const OutputClusterSolutionStruct* b) {
                     // Earlier start first, then the shorter stretch: (5, 9), (0, 4), (0, 2)
                     // becomes (0, 2), (0, 4), (5, 9). This mixes the copies with the engine's
                     // children, so it must wait until the index-based loop is done.
                     return std::make_pair(a->start, a->end) < std::make_pair(b->start, b->end);
                   });
}

}  // namespace

// ---- solutions

OutputSolutionRuleImp::OutputSolutionRuleImp() = default;

OutputSolutionRuleImp::~OutputSolutionRuleImp() = default;

void OutputSolutionRuleImp::Category(const std::string& category) { category_ = category; }

void OutputSolutionRuleImp::SubString(const std::string& text) { subString_ = text; }

void OutputSolutionRuleImp::AddSubCategory(const std::string& category) { subCategories_.push_back(category); }

// Takes the engine's number and stores the converted priority.
void OutputSolutionRuleImp::Priority(unsigned priority) { priority_ = RulePriorityFromCore(priority); }

// Takes ownership at once, so the child is freed if a step below throws. A null child is ignored.
void OutputSolutionRuleImp::AddChild(OutputSolutionRuleImp* child) {
  std::unique_ptr<OutputSolutionRuleImp> owned(child);
  if (!owned) return;
  // Reserving first means that once ownedChildren_ has the child, adding it to the visible list
  // cannot fail; the two lists stay in step.
  children_.reserve(children_.size() + 1);
  ownedChildren_.push_back(std::move(owned));
  children_.push_back(child);
}

OutputSolutionImp::OutputSolutionImp() = default;

OutputSolutionImp::~OutputSolutionImp() = default;

// Takes ownership and deletes the rule held before; null leaves the solution without one.
void OutputSolutionImp::Rule(OutputSolutionRuleImp* rule) { rule_.reset(rule); }

// ---- parse

OutputNodePatternParseImp::OutputNodePatternParseImp() = default;

OutputNodePatternParseImp::~OutputNodePatternParseImp() = default;

// The solution belongs to the result from this call on. Solutions stand in the order added until
// Sort.
void OutputNodePatternParseImp::AddSolution(OutputSolutionImp* solution) {
  Attach(result_, std::unique_ptr<OutputSolutionImp>(solution));
}

void OutputNodePatternParseImp::Sort() { SortSolutions(result_); }

// ---- identification

OutputNodePatternIdentificationImp::OutputNodePatternIdentificationImp() = default;

OutputNodePatternIdentificationImp::~OutputNodePatternIdentificationImp() = default;

// The first score wins: adding an entity with 80 and again with 90 leaves one entry with 80.
void OutputNodePatternIdentificationImp::AddEntity(const std::string& entity, unsigned score) {
  if (Find(result_, entity) == nullptr) result_.push_back({entity, {}, score});
}

// The entity must have been added before. The returned value is the pattern's place in that
// entity's list, to be passed to AddSolutionToPattern; it is unrelated to the index argument,
// which is only stored.
unsigned OutputNodePatternIdentificationImp::AddPatternToEntity(const std::string& entity,
                                                                const std::string& rootCategory,
                                                                const std::string& soughtCategory, unsigned index,
                                                                unsigned weight, bool stop,
                                                                const std::string& matchedText) {
  OutputEntitySolutionStruct* known = Find(result_, entity);
  if (known == nullptr) ThrowNoSuchEntity();
  known->patterns.push_back({{}, soughtCategory, rootCategory, index, weight, stop, matchedText});
  return static_cast<unsigned>(known->patterns.size() - 1);
}

void OutputNodePatternIdentificationImp::AddSolutionToPattern(const std::string& entity, unsigned pattern,
                                                              OutputSolutionImp* solution) {
  // Owned before the checks, so an unknown entity or a bad pattern index frees the solution as the
  // exception leaves. The caller must not delete it in either case.
  std::unique_ptr<OutputSolutionImp> owned(solution);
  OutputEntitySolutionStruct* known = Find(result_, entity);
  if (known == nullptr) ThrowNoSuchEntity();
  if (pattern >= known->patterns.size()) ThrowIndexOutOfRange();
  Attach(known->patterns[pattern].solutions, std::move(owned));
}

// Orders the solutions in each pattern and then the entities by score, highest first. Patterns are
// not reordered, so the indices AddPatternToEntity gave out still hold afterwards.
void OutputNodePatternIdentificationImp::Sort() {
  for (OutputEntitySolutionStruct& entity : result_)
    for (OutputEntityPatternStruct& pattern : entity.patterns) SortSolutions(pattern.solutions);
  std::stable_sort(result_.begin(), result_.end(),
                   [](const OutputEntitySolutionStruct& a, const OutputEntitySolutionStruct& b) {
                     return a.score > b.score;
                   });
}

// ---- extraction

OutputNodePatternExtractionImp::OutputNodePatternExtractionImp() = default;

OutputNodePatternExtractionImp::~OutputNodePatternExtractionImp() = default;

OutputClusterSolutionStruct* OutputNodePatternExtractionImp::AddCluster(unsigned index, const std::string& text,
                                                                        unsigned start, unsigned end,
                                                                        unsigned parent, unsigned /*finalValue*/) {
  // An index seen before returns its cluster unchanged; the text, positions and parent of the
  // repeated call are ignored.
  const auto known = byIndex_.find(index);
  if (known != byIndex_.end()) return known->second;
  std::vector<OutputClusterSolutionStruct*>* siblings = &result_;
  if (parent != NO_PARENT) {
    const auto above = byIndex_.find(parent);
    // A parent has to be added before its children. This throws before anything is created, so the
    // result is unchanged.
    if (above == byIndex_.end()) ThrowIndexOutOfRange();
    siblings = &above->second->children;
  }
  auto cluster = std::make_unique<OutputClusterSolutionStruct>();
  cluster->text = text;
  cluster->start = start;
  cluster->end = end;
  OutputClusterSolutionStruct* added = cluster.get();
  // Room in the sibling list comes first, so the final push_back cannot fail after the cluster has
  // been stored and indexed.
  siblings->reserve(siblings->size() + 1);
  clusters_.push_back(std::move(cluster));
  byIndex_.emplace(index, added);
  siblings->push_back(added);
  return added;
}

// Patterns are appended without a check for duplicates. The return value is the place in the
// cluster's list, valid for AddSolutionToPattern until ModifyClusters clears or copies that list.
unsigned OutputNodePatternExtractionImp::AddPatternToCluster(
    OutputClusterSolutionStruct* cluster, const std::string& rootCategory,
    const std::vector<SoughtCategoryTokenStruct>& soughtCategories, unsigned index, unsigned weight,
    unsigned maxMatches, bool winner, const std::string& matchedText, unsigned start, unsigned stop) {
  OutputClusterSolutionStruct& owner = Owned(clusters_, cluster);
  owner.patterns.push_back(
      {{}, soughtCategories, rootCategory, index, weight, maxMatches, winner, start, stop, matchedText});
  return static_cast<unsigned>(owner.patterns.size() - 1);
}

void OutputNodePatternExtractionImp::AddSolutionToPattern(OutputClusterSolutionStruct* cluster, unsigned pattern,
                                                          OutputSolutionImp* solution) {
  std::unique_ptr<OutputSolutionImp> owned(solution);
  OutputClusterSolutionStruct& owner = Owned(clusters_, cluster);
  if (pattern >= owner.patterns.size()) ThrowIndexOutOfRange();
  Attach(owner.patterns[pattern].solutions, std::move(owned));
}

void OutputNodePatternExtractionImp::Sort() {
  // Every cluster, nested ones too: ModifyClusters names a winner's copy
  // after its first solution, which must be its best at every level.
  for (const auto& cluster : clusters_)
    for (OutputClusterPatternStruct& pattern : cluster->patterns) SortSolutions(pattern.solutions);
}

void OutputNodePatternExtractionImp::ModifyClusters() {
  // Modify adds to clusters_ while this runs, so the loop goes over result_, which it does not
  // touch. The top-level clusters keep their order; only children are sorted.
  for (OutputClusterSolutionStruct* cluster : result_) Modify(clusters_, *cluster);
}

// ---- locale guess

OutputNodePatternGuessLocaleImp::OutputNodePatternGuessLocaleImp() = default;

OutputNodePatternGuessLocaleImp::~OutputNodePatternGuessLocaleImp() = default;

unsigned OutputNodePatternGuessLocaleImp::AddPattern(const std::string& rootCategory,
                                                     const std::string& soughtCategory, unsigned index,
                                                     LocalePatternLikelihood likelihood, double score, bool stop) {
  result_.push_back({{}, soughtCategory, rootCategory, index, likelihood, score, stop});
  return static_cast<unsigned>(result_.size() - 1);
}

// Each call makes a new phrase with no solutions, even for a text the pattern already has, and
// returns its place within that pattern.
unsigned OutputNodePatternGuessLocaleImp::AddPhraseToPattern(unsigned pattern, const std::string& text) {
  if (pattern >= result_.size()) ThrowIndexOutOfRange();
  std::vector<OutputLocaleGuessPhraseStruct>& phrases = result_[pattern].phrases;
  phrases.push_back({{}, text});
  return static_cast<unsigned>(phrases.size() - 1);
}

void OutputNodePatternGuessLocaleImp::AddSolutionToPatternPhrase(unsigned pattern, unsigned phrase,
                                                                 OutputSolutionImp* solution) {
  std::unique_ptr<OutputSolutionImp> owned(solution);
  // The pattern is checked first, and the short circuit keeps result_[pattern] from being read
  // when it is out of range.
  if (pattern >= result_.size() || phrase >= result_[pattern].phrases.size()) ThrowIndexOutOfRange();
  Attach(result_[pattern].phrases[phrase].solutions, std::move(owned));
}

// Only solutions are reordered; patterns and phrases stay where they are, so the indices handed
// out remain right.
void OutputNodePatternGuessLocaleImp::Sort() {
  for (OutputPatternLocaleGuessStruct& pattern : result_)
    for (OutputLocaleGuessPhraseStruct& phrase : pattern.phrases) SortSolutions(phrase.solutions);
}

}  // namespace TVPP
