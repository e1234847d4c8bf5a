/*
 * Builds the per-token groups of gender, match and standardization definitions from constant child
 * tables, and passes token-wide operations down to the children. Each table fixes the order of a
 * token's stages, and the typed accessors in the header fetch a child by that position. Library
 * collection, entity changes, setting copies and list emptying go through those accessors and skip
 * a child that comes back null. The gender group also keeps a cached category list, which has to
 * stay in step with the owner's list for the same token. The EmptyLists methods are the first step
 * of switching a token off and run while it still counts as in use.
 */
#include "objectmodel/diagram/ImplementGroupToken.h"

#include <iterator>

namespace TVPP {

namespace {

using boxrow::ALL;
using boxrow::OWN;

// clang-format off
// Columns: class and factory form, count (passed unchanged), spacing columns
// (the previous child's bottom, this child's top).
const FixedChildRow GENDER_CHILDREN[] = {
  FixedChild<GroupLibChopImp, fixedform::TokenCount>(CountOf(NODE_LIB_CHOP)),
  FixedChild<GroupCategorizationImp, fixedform::Token>(NO_COUNT, OWN, OWN),
};
// Row order is a contract: Normalization, NoiseVocabularies, Schemes and Phonetics read positions
// 0 to 3, so moving or inserting a row means changing those indices too. The first row gives no
// spacing columns, having no previous child to be spaced from.
const FixedChildRow MATCH_CHILDREN[] = {
  FixedChild<GroupNormalizationMatchImp, fixedform::Token>(),
  FixedChild<GroupLibVocabNoiseImp, fixedform::TokenCount>(CountOf(NODE_LIB_VOCAB_NOISE), ALL, ALL),
  FixedChild<GroupLibSchemeMatchImp, fixedform::TokenCount>(CountOf(NODE_LIB_SCHEME_MATCH), ALL, ALL),
  FixedChild<GroupLibPhoneticsImp, fixedform::TokenCount>(CountOf(NODE_LIB_PHONETICS), ALL, ALL),
};
// Position 2 is a single node, not a group of libraries, so AllLibraries passes it by while
// EmptyLists resets it separately.
const FixedChildRow STANDARDIZATION_CHILDREN[] = {
  FixedChild<GroupNormalizationImp, fixedform::Token>(),
  FixedChild<GroupLibSchemePreprocessingImp, fixedform::TokenCount>(CountOf(NODE_LIB_SCHEME_PREPROCESSING), OWN, OWN),
  FixedChild<NodeDefinitionEmbeddedCaseImp, fixedform::Token>(NO_COUNT, OWN, ALL),
};
// clang-format on

}  // namespace

// ---- gender ----

GroupTokenGenderImp::GroupTokenGenderImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                                         const std::vector<Node*>& previous, DefinitionImp* owner)
    : TokenGroup(session, token, x, y, previous, owner) {
  ReadStored();
  // The base constructor has already set the in-use flag, so Used() can be relied on here. A token
  // out of use, or a group without an owner, starts with an empty category list. Loading comes
  // before BuildChildren, so the list is in place while the children are being made.
  if (Used() && owner) owner->GetTokenCategories(token, categories_);
  BuildChildren(x, y);
}

FixedChildTable GroupTokenGenderImp::ChildRows() { return {GENDER_CHILDREN, std::size(GENDER_CHILDREN)}; }

// Replaces the whole list, not a difference: the owner's entries for the token are removed, then
// added again in the given order, duplicates included. Without an owner only the cache changes.
void GroupTokenGenderImp::TokenCategories(const std::vector<CategoryValue>& categories) {
  // A copy first: the list may be this group's own.
  std::vector<CategoryValue> list(categories);
  if (DefinitionImp* owner = Owner()) {
    owner->RemoveAllTokenCategories(TokenName());
    for (const CategoryValue& entry : list) owner->AddTokenCategory(TokenName(), entry);
  }
  // Reached only once the owner has taken every entry; the swap itself copies nothing.
  categories_.swap(list);
}

void GroupTokenGenderImp::Entities(std::vector<AbbrevDesc>& out) const {
  if (Owner()) Owner()->GetEntities(out);
}

// Index 0 asks for the categories of the definition's first pattern. Without an owner, out keeps
// whatever it held.
void GroupTokenGenderImp::Categories(std::vector<AbbrevDesc>& out) const {
  if (Owner()) Owner()->GetCategories(out, 0);
}

void GroupTokenGenderImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupLibChopImp* chop = Chop()) chop->AllLibraries(libraries);
  if (const GroupCategorizationImp* categorization = Categorization()) categorization->AllLibraries(libraries);
}

// The whole list is rewritten even when no entry matches. Equal values are not merged: renaming A
// to B in A, B, A gives B, B, B.
void GroupTokenGenderImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) {
  if (!Used()) return;
  std::vector<CategoryValue> list(categories_);
  for (CategoryValue& entry : list)
    if (entry.value == oldName) entry.value = newName;
  TokenCategories(list);
  GroupCategorizationImp* categorization = Categorization();
  // The regexlibs sit two levels down, so a missing categorization group gives null here and the
  // step is skipped.
  if (GroupLibRegexCategorizationImp* regexlibs = categorization ? categorization->Regexlibs() : nullptr)
    regexlibs->UpdateRenameEntity(oldName, newName);
}

// Every entry with this value goes, and the rest keep their order: removing A from A, B, A leaves
// B. If nothing is left, the owner's list for the token ends up empty as well.
void GroupTokenGenderImp::UpdateRemoveEntity(const std::string& name) {
  if (!Used()) return;
  std::vector<CategoryValue> list;
  for (const CategoryValue& entry : categories_)
    if (entry.value != name) list.push_back(entry);
  TokenCategories(list);
  GroupCategorizationImp* categorization = Categorization();
  if (GroupLibRegexCategorizationImp* regexlibs = categorization ? categorization->Regexlibs() : nullptr)
    regexlibs->UpdateRemoveEntity(name);
}

void GroupTokenGenderImp::CopySettingsFrom(const GroupTokenGenderImp& source) {
  if (&source == this) return;
  GroupLibChopImp* chop = Chop();
  const GroupLibChopImp* sourceChop = source.Chop();
  // The chop table is copied independently of the categorization settings, so a missing chop group
  // on either side does not hold back the rest.
  if (chop && sourceChop) chop->CopySettingsFrom(*sourceChop);
  GroupCategorizationImp* target = Categorization();
  const GroupCategorizationImp* origin = source.Categorization();
  if (!target || !origin) return;
  target->CopyNormalizationFrom(*origin);
  target->CopyVocabsFrom(*origin);
  target->CopyFuzzyFrom(*origin);
}

// Called by Used(false) through a static cast to the concrete class, not a virtual call. Only the
// categorization regexlibs are emptied; the chop group and categories_ are left as they are.
void GroupTokenGenderImp::EmptyLists() {
  GroupCategorizationImp* categorization = Categorization();
  if (GroupLibRegexCategorizationImp* regexlibs = categorization ? categorization->Regexlibs() : nullptr)
    regexlibs->EmptyList();
}

// ---- match ----

GroupTokenMatchImp::GroupTokenMatchImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                                       const std::vector<Node*>& previous, DefinitionImp* owner)
    : TokenGroup(session, token, x, y, previous, owner) {
  Build(x, y);
}

FixedChildTable GroupTokenMatchImp::ChildRows() { return {MATCH_CHILDREN, std::size(MATCH_CHILDREN)}; }

void GroupTokenMatchImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupNormalizationMatchImp* normalization = Normalization()) normalization->AllLibraries(libraries);
  if (const GroupLibVocabNoiseImp* noise = NoiseVocabularies()) noise->AllLibraries(libraries);
  if (const GroupLibSchemeMatchImp* schemes = Schemes()) schemes->AllLibraries(libraries);
  if (const GroupLibPhoneticsImp* phonetics = Phonetics()) phonetics->AllLibraries(libraries);
}

// Order matters if a list refuses by throwing. Should the noise vocabularies throw, the match
// regexlibs are already empty, schemes and phonetics are untouched, and Used has not yet cleared
// its flag.
void GroupTokenMatchImp::EmptyLists() {
  GroupNormalizationMatchImp* normalization = Normalization();
  if (GroupLibRegexMatchImp* regexlibs = normalization ? normalization->Regexlibs() : nullptr) regexlibs->EmptyList();
  if (GroupLibVocabNoiseImp* noise = NoiseVocabularies()) noise->EmptyList();
  if (GroupLibSchemeMatchImp* schemes = Schemes()) schemes->EmptyList();
  if (GroupLibPhoneticsImp* phonetics = Phonetics()) phonetics->EmptyList();
}

// ---- standardization ----

GroupTokenStandardizationImp::GroupTokenStandardizationImp(zx_session_info_* session, const std::string& token,
                                                           unsigned x, unsigned y, const std::vector<Node*>& previous,
                                                           DefinitionImp* owner)
    : TokenGroup(session, token, x, y, previous, owner) {
  Build(x, y);
}

FixedChildTable GroupTokenStandardizationImp::ChildRows() {
  return {STANDARDIZATION_CHILDREN, std::size(STANDARDIZATION_CHILDREN)};
}

void GroupTokenStandardizationImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupNormalizationImp* normalization = Normalization()) normalization->AllLibraries(libraries);
  if (const GroupLibSchemePreprocessingImp* schemes = Schemes()) schemes->AllLibraries(libraries);
}

void GroupTokenStandardizationImp::SetEmbeddedCaseDefinition(const std::string& name) {
  if (NodeDefinitionEmbeddedCaseImp* node = CaseNode()) node->ShowDefinitionName(name);
}

void GroupTokenStandardizationImp::EmptyLists() {
  GroupNormalizationImp* normalization = Normalization();
  if (GroupLibRegexNormalizationImp* regexlibs = normalization ? normalization->Regexlibs() : nullptr)
    regexlibs->EmptyList();
  if (GroupLibSchemePreprocessingImp* schemes = Schemes()) schemes->EmptyList();
  // The case node holds a definition name and an output case instead of a list, so emptying it
  // means a blank name and CASE_NONE. ShowDefinitionName would not do here, since it only changes
  // what the box displays.
  if (NodeDefinitionEmbeddedCaseImp* node = CaseNode()) {
    node->DefinitionName(std::string());
    node->OutputCase(CASE_NONE);
  }
}

}  // namespace TVPP
