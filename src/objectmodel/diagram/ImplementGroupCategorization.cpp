/*
 * Describes a group whose children come from a fixed table, and offers operations that reach
 * through it to those children. The table order carries meaning, since children are fetched by
 * position as well as by type. Its last two rows are left out when the owner is a gender
 * definition, and the forwarding and copying operations test for a missing child before using it.
 */
#include "objectmodel/diagram/ImplementGroupCategorization.h"

#include <iterator>

#include "objectmodel/diagram/ImplementNodeDefaultCategories.h"

namespace TVPP {

namespace {

using boxrow::OWN;

// clang-format off
// Columns: class and factory form, count, spacing columns (the previous
// child's bottom, this child's top), left out for a gender owner.  A token
// without vocabularies still shows one vocabulary box to fill in.
const FixedChildRow CATEGORIZATION_CHILDREN[] = {
  FixedChild<GroupNormalizationImp, fixedform::Token>(),
  FixedChild<GroupLibVocabImp, fixedform::TokenCount>(CountOrNew(NODE_LIB_VOCAB), OWN, OWN),
  FixedChild<GroupLibRegexCategorizationImp, fixedform::TokenCount>(CountOf(NODE_LIB_REGEX_CATEGORIZATION), OWN, OWN),
  FixedChild<NodeNumberCheckImp, fixedform::Plain>(NO_COUNT, OWN, OWN, FixedPresence::NotInGender),
  FixedChild<NodeDefaultCategoriesImp, fixedform::Count>(CountOf(NODE_DEFAULT_CATEGORIES), OWN, OWN, FixedPresence::NotInGender),
};
// clang-format on

}  // namespace

GroupCategorizationImp::GroupCategorizationImp(zx_session_info_* session, const std::string& token, unsigned x,
                                               unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
                                               GroupImp* parent)
    : FixedGroup(session, token, x, y, previous, owner, parent) {
  Build(x, y);
}

// The count is taken from the array, so an added row is included by itself; the positions used in
// the getters below are not adjusted with it.
FixedChildTable GroupCategorizationImp::ChildRows() {
  return {CATEGORIZATION_CHILDREN, std::size(CATEGORIZATION_CHILDREN)};
}

OutputNodeLibVocab* GroupCategorizationImp::Run(const std::string& input) {
  return Expect<OutputNodeLibVocab>(RunOwner(input));
}

// Positions count from 0 in table order: normalization 0, vocabularies 1, regex libraries 2,
// number check 3, default categories 4. A row put in front of these two needs both numbers
// changed.
NodeNumberCheckImp* GroupCategorizationImp::NumberCheck() const { return ChildAt<NodeNumberCheckImp>(3); }
NodeDefaultCategoriesImp* GroupCategorizationImp::DefaultCategories() const {
  return ChildAt<NodeDefaultCategoriesImp>(4);
}

// One collection is handed through the three library groups in table order. The number check and
// default categories take no part.
void GroupCategorizationImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupNormalizationImp* normalization = Normalization()) normalization->AllLibraries(libraries);
  if (const GroupLibVocabImp* vocabularies = Vocabularies()) vocabularies->AllLibraries(libraries);
  if (const GroupLibRegexCategorizationImp* regexlibs = Regexlibs()) regexlibs->AllLibraries(libraries);
}

void GroupCategorizationImp::UpdateCategories(const std::set<std::string>& categories) {
  // Stops both updates for a gender owner; a group without an owner goes on.
  if (Owner() && Owner()->Type() == DEFINITION_GENDER) return;
  if (GroupLibRegexCategorizationImp* regexlibs = Regexlibs()) regexlibs->UpdateCategories(categories);
  if (NodeDefaultCategoriesImp* defaults = DefaultCategories()) defaults->UpdateCategories(categories);
}

// Goes one level deeper than the vocabulary copies: from each group to its normalization group,
// and from there to the regex libraries, whose settings are copied. If either step is missing on
// either side, nothing changes.
void GroupCategorizationImp::CopyNormalizationFrom(const GroupCategorizationImp& source) {
  const GroupNormalizationImp* from = source.Normalization();
  const GroupNormalizationImp* to = Normalization();
  GroupLibRegexNormalizationImp* target = to ? to->Regexlibs() : nullptr;
  const GroupLibRegexNormalizationImp* origin = from ? from->Regexlibs() : nullptr;
  if (target && origin) target->CopySettingsFrom(*origin);
}

void GroupCategorizationImp::CopyVocabsFrom(const GroupCategorizationImp& source) {
  GroupLibVocabImp* target = Vocabularies();
  const GroupLibVocabImp* origin = source.Vocabularies();
  if (target && origin) target->CopySettingsFrom(*origin);
}

// Works on the same pair of groups as CopyVocabsFrom, but through TakeFuzzyFrom instead of the
// full settings copy.
void GroupCategorizationImp::CopyFuzzyFrom(const GroupCategorizationImp& source) {
  GroupLibVocabImp* target = Vocabularies();
  const GroupLibVocabImp* origin = source.Vocabularies();
  if (target && origin) target->TakeFuzzyFrom(*origin);
}

// Takes the first box anew each round, because every removal changes the list. If a removal
// throws, the boxes already removed stay removed.
void GroupCategorizationImp::ClearCategorizationRegexlibs() {
  GroupLibRegexCategorizationImp* regexlibs = Regexlibs();
  if (!regexlibs) return;
  // Each removal takes one box or throws; bounded all the same.
  for (size_t left = regexlibs->Children().size(); left > 0 && !regexlibs->Children().empty(); --left)
    regexlibs->RemoveNode(regexlibs->Children().front());
}

}  // namespace TVPP
