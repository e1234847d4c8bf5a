/*
 * Builds the two stages from child tables and gathers the libraries and categories their children
 * hold. Each constructor passes its place to StageGroup, which reads the owner's used flag, and
 * then calls Build; ChildRows hands out the table of the class. The collecting methods go through
 * the typed accessors and test each result, so a missing child is skipped and the others are still
 * visited.
 */
#include "objectmodel/diagram/ImplementGroupExtraction.h"

#include <iterator>

namespace TVPP {

namespace {

using boxrow::ALL;
using boxrow::OWN;

// clang-format off
// Columns: class and factory form, count, spacing columns (the previous
// child's bottom, this child's top).  A stage without patterns still shows
// one pattern box to fill in; chop tables are counted unchanged.
const FixedChildRow EXTRACTION_CHILDREN[] = {
  FixedChild<GroupCategorizationImp, fixedform::Token>(),
  FixedChild<GroupPatternExtractionImp, fixedform::Count>(CountOrNew(NODE_PATTERN_EXTRACTION), OWN, ALL),
};
// The row order is tied to the accessors: Chop() reads position 0, Categorization() 1 and
// Patterns() 2. A row moved here needs its ChildAt index moved as well.
const FixedChildRow WORD_ANALYSIS_CHILDREN[] = {
  FixedChild<GroupLibChopImp, fixedform::TokenCount>(CountOf(NODE_LIB_CHOP)),
  FixedChild<GroupCategorizationImp, fixedform::Token>(NO_COUNT, OWN, OWN),
  FixedChild<GroupPatternGuessLocaleImp, fixedform::Count>(CountOrNew(NODE_PATTERN_GUESS_LOCALE), OWN, OWN),
};
// clang-format on

void VocabCategoriesOf(const GroupCategorizationImp* categorization, std::vector<AbbrevDesc>& out) {
  // If either group is missing, out keeps what it held; otherwise the vocabulary group clears it
  // before filling it.
  if (const GroupLibVocabImp* vocabularies = categorization ? categorization->Vocabularies() : nullptr)
    vocabularies->GetCategoriesFromVocabs(out);
}

}  // namespace

// ---- extraction ----

GroupExtractionImp::GroupExtractionImp(zx_session_info_* session, unsigned x, unsigned y,
                                       const std::vector<Node*>& previous, DefinitionImp* owner)
    : StageGroup(session, x, y, previous, owner) {
  Build(x, y);
}

FixedChildTable GroupExtractionImp::ChildRows() { return {EXTRACTION_CHILDREN, std::size(EXTRACTION_CHILDREN)}; }

// The used flag is not consulted, so a stage that is switched off still reports its files.
void GroupExtractionImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupCategorizationImp* categorization = Categorization()) categorization->AllLibraries(libraries);
  if (const GroupPatternExtractionImp* patterns = Patterns()) patterns->AllLibraries(libraries);
}

void GroupExtractionImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  VocabCategoriesOf(Categorization(), out);
}

void GroupExtractionImp::GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
  if (const GroupPatternExtractionImp* patterns = Patterns()) patterns->GetCategoriesFromGrammars(out);
}

// ---- word analysis ----

GroupWordAnalysisImp::GroupWordAnalysisImp(zx_session_info_* session, unsigned x, unsigned y,
                                           const std::vector<Node*>& previous, DefinitionImp* owner)
    : StageGroup(session, x, y, previous, owner) {
  Build(x, y);
}

FixedChildTable GroupWordAnalysisImp::ChildRows() {
  return {WORD_ANALYSIS_CHILDREN, std::size(WORD_ANALYSIS_CHILDREN)};
}

void GroupWordAnalysisImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupLibChopImp* chop = Chop()) chop->AllLibraries(libraries);
  if (const GroupCategorizationImp* categorization = Categorization()) categorization->AllLibraries(libraries);
  if (const GroupPatternGuessLocaleImp* patterns = Patterns()) patterns->AllLibraries(libraries);
}

// Only the categorization is asked: the vocabularies of the chop tables count as files in
// AllLibraries but give no categories here.
void GroupWordAnalysisImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  VocabCategoriesOf(Categorization(), out);
}

}  // namespace TVPP
