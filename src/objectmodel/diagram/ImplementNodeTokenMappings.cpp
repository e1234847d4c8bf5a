/*
 * Keeps four kinds of box in step with the definition that owns them, the parse mappings being the
 * largest. Simple values go through WriteThrough, whereas category lists have no single setter and
 * are cleared and refilled by RewriteList, which needs the old list from the box's copy to undo a
 * failure. After a list edit the box's copy is brought up to date, either by assignment or by
 * reading the owner again. UpdateFromGrammar chains these steps to drop categories that the
 * grammars have lost.
 */
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"

#include <utility>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// Rewrites one of the owner's lists as clear-then-add.  When an add fails,
// the old list is put back (as far as the owner takes it) before the
// failure passes on, so that a refused edit does not leave it half written.
template <class Item, class RemoveAll, class Add>
void RewriteList(const std::vector<Item>& list, const std::vector<Item>& old, RemoveAll removeAll, Add add) {
  // The clearing stands outside the try: if it throws, no put-back is attempted and the failure
  // goes straight to the caller.
  removeAll();
  try {
    // With list {A, B} and old {C}, a failure on B leaves A added; the handler then clears again
    // and adds C, so A does not linger beside it.
    for (const Item& item : list) add(item);
  } catch (...) {
    try {
      removeAll();
      for (const Item& item : old) add(item);
    } catch (...) {
      // The first failure is the one to report.
    }
    // The inner handler has ended by now, so this rethrows the failed add and not an error from
    // the put-back.
    throw;
  }
}

}  // namespace

// ---- parse token mappings ----

NodeTokenMappingsParseImp::NodeTokenMappingsParseImp(zx_session_info_* session, unsigned x, unsigned y,
                                                     const std::vector<Node*>& previous, DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  // The owner must not be null here, unlike in the gender token order box; this constructor uses
  // it throughout.
  ReadMappings();
  std::vector<AbbrevDesc> categories;
  owner->GetCategories(categories, 0);
  // All flags start false and the excluded names are set afterwards; the other order would clear
  // them again. A name missing from the category list still gets an entry, because the index
  // operator inserts it.
  for (const AbbrevDesc& category : categories) excluded_[category.abbreviation] = false;
  std::vector<std::string> names;
  owner->GetExcludedCategories(names);
  for (const std::string& name : names) excluded_[name] = true;
}

NodeTokenMappingsParseImp::NodeTokenMappingsParseImp(const NodeTokenMappingsParseImp& source, unsigned x,
                                                     unsigned y, const std::vector<Node*>& previous,
                                                     DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), excluded_(source.excluded_) {
  // The mappings must match the new owner, so they are not copied from the source. Its excluded
  // flags may therefore name categories that the new owner lacks.
  ReadMappings();
}

void NodeTokenMappingsParseImp::ReadMappings() {
  defaultToken_ = owner_->GetDefaultToken(0);
  owner_->GetNoSolutionToken(noSolutionTokens_);
  owner_->GetTokens(0, tokens_);
}

void NodeTokenMappingsParseImp::RefreshNoSolutionTokens() {
  // Reading into a local first means that a throwing read leaves the current list whole.
  std::vector<NoSolutionTokenMapStruct> fresh;
  Owner()->GetNoSolutionToken(fresh);
  noSolutionTokens_ = std::move(fresh);
}

// Asked of the owner on each call, while the names in excluded_ stay fixed between calls of
// UpdateFromGrammar.
void NodeTokenMappingsParseImp::Categories(std::vector<AbbrevDesc>& out) const { Owner()->GetCategories(out, 0); }

void NodeTokenMappingsParseImp::CategoriesFromGrammar(const std::string& grammar,
                                                      std::vector<AbbrevDesc>& out) const {
  Owner()->GetCategoriesFromGrammar(grammar, out);
}

void NodeTokenMappingsParseImp::BasicCategoriesFromGrammar(const std::string& grammar,
                                                           std::vector<AbbrevDesc>& out) const {
  Owner()->GetBasicCategoriesFromGrammar(grammar, out);
}

void NodeTokenMappingsParseImp::BasicCategories(std::vector<AbbrevDesc>& out) const {
  Owner()->GetBasicCategories(out);
}

void NodeTokenMappingsParseImp::DefaultToken(const std::string& token) {
  WriteThrough(defaultToken_, token, [&] { owner_->SetDefaultToken(0, token); });
}

// Replaces the token's whole list. A token missing from tokens_ is still sent to the owner, but
// then the old list is empty, so a failed add puts nothing back, and no local entry changes.
void NodeTokenMappingsParseImp::TokenCategories(const std::string& token, const std::vector<std::string>& categories) {
  std::vector<std::string> old;
  for (const TokenMapStruct& entry : tokens_)
    if (entry.token == token) {
      old = entry.categories;
      break;
    }
  DefinitionImp* owner = Owner();
  RewriteList(
      categories, old, [&] { owner->RemoveAllTokenCategories(token); },
      [&](const std::string& category) { owner->AddTokenCategory(token, category); });
  // Reached only when the owner took every category; after a failure the exception skips this and
  // tokens_ keeps its old lists.
  for (TokenMapStruct& entry : tokens_)
    if (entry.token == token) entry.categories = categories;
}

// Leaves noSolutionTokens_ untouched, so the caller must refresh it afterwards. That lets
// UpdateFromGrammar rewrite several tokens and read the list back once.
void NodeTokenMappingsParseImp::RewriteNoSolutionCategories(const std::string& token,
                                                            const std::vector<CategoryMaxWords>& list) {
  std::vector<CategoryMaxWords> old;
  for (const NoSolutionTokenMapStruct& entry : noSolutionTokens_)
    if (entry.token == token) {
      old = entry.categories;
      break;
    }
  DefinitionImp* owner = Owner();
  RewriteList(
      list, old, [&] { owner->RemoveAllNoSolutionTokenCategories(token); },
      [&](const CategoryMaxWords& item) { owner->AddNoSolutionTokenCategory(token, item); });
}

// The owner's resulting list is read back instead of being edited here, so the box shows what the
// owner actually holds.
void NodeTokenMappingsParseImp::AddNoSolutionToken(const std::string& token) {
  Owner()->AddNoSolutionToken(token);
  RefreshNoSolutionTokens();
}

void NodeTokenMappingsParseImp::RemoveNoSolutionToken(const std::string& token) {
  Owner()->RemoveNoSolutionToken(token);
  RefreshNoSolutionTokens();
}

void NodeTokenMappingsParseImp::NoSolutionTokenCategories(const std::string& token,
                                                          const std::vector<CategoryMaxWords>& list) {
  // If this throws, the refresh is skipped and the box keeps the list it had before the edit.
  RewriteNoSolutionCategories(token, list);
  RefreshNoSolutionTokens();
}

void NodeTokenMappingsParseImp::WriteExcluded(std::map<std::string, bool> excluded) {
  WriteThrough(excluded_, std::move(excluded), [&] { owner_->SetExcludedCategories(excluded); });
}

void NodeTokenMappingsParseImp::SetExcluded(const std::string& category, bool flag) {
  // The change is made on a copy, so excluded_ is unaffected if the name is unknown or the owner
  // refuses.
  std::map<std::string, bool> excluded = excluded_;
  const auto found = excluded.find(category);
  // Only existing names can be switched; using the index operator here would silently add a new
  // category.
  if (found == excluded.end()) throw ExceptionInvalidInputImp(ROW.source, MSG_NO_SUCH_CATEGORY);
  found->second = flag;
  WriteExcluded(std::move(excluded));
}

void NodeTokenMappingsParseImp::ExcludeCategory(const std::string& category) { SetExcluded(category, true); }

void NodeTokenMappingsParseImp::IncludeCategory(const std::string& category) { SetExcluded(category, false); }

// Keeps every name and clears only its flag, so a category can be excluded again later.
void NodeTokenMappingsParseImp::IncludeAllCategories() {
  std::map<std::string, bool> excluded = excluded_;
  for (auto& entry : excluded) entry.second = false;
  WriteExcluded(std::move(excluded));
}

void NodeTokenMappingsParseImp::UpdateFromGrammar(const std::set<std::string>& grammarCategories) {
  const auto inGrammar = [&](const std::string& category) { return grammarCategories.count(category) != 0; };

  // Each token keeps every mapped category the grammars still have, in order.
  for (size_t i = 0; i < tokens_.size(); ++i) {
    std::vector<std::string> kept;
    for (const std::string& category : tokens_[i].categories)
      if (inGrammar(category)) kept.push_back(category);
    // kept is a subsequence of the old list, so equal sizes mean nothing was dropped. For example,
    // {A, B, C} against grammars with A and C gives two of three, and {A, C} is written. The token
    // name is copied so that the argument does not refer into tokens_, which the call edits.
    if (kept.size() != tokens_[i].categories.size()) TokenCategories(std::string(tokens_[i].token), kept);
  }

  // The loop runs over a snapshot, and noSolutionTokens_ itself still supplies the old lists for
  // put-back until the refresh below.
  const std::vector<NoSolutionTokenMapStruct> noSolution = noSolutionTokens_;
  for (const NoSolutionTokenMapStruct& entry : noSolution) {
    std::vector<CategoryMaxWords> kept;
    for (const CategoryMaxWords& item : entry.categories)
      if (inGrammar(item.category)) kept.push_back(item);
    if (kept.size() != entry.categories.size()) RewriteNoSolutionCategories(entry.token, kept);
  }
  RefreshNoSolutionTokens();

  // The flags over the grammars' categories; excluded names the grammars
  // no longer have are dropped.
  std::map<std::string, bool> excluded;
  // Every grammar category gets an entry, new ones as not excluded. With categories {A, B} and
  // excluded names {B, C}, the result is A false and B true, and C disappears.
  for (const std::string& category : grammarCategories) excluded[category] = false;
  std::vector<std::string> names;
  // The excluded names come from the owner, not from excluded_, so the owner's current settings
  // decide which flags survive.
  Owner()->GetExcludedCategories(names);
  for (const std::string& name : names) {
    const auto found = excluded.find(name);
    if (found != excluded.end()) found->second = true;
  }
  WriteExcluded(std::move(excluded));
}

// ---- extraction token mappings ----

NodeTokenMappingsExtractionImp::NodeTokenMappingsExtractionImp(zx_session_info_* session, unsigned x, unsigned y,
                                                               const std::vector<Node*>& previous,
                                                               DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr),
      separator_(owner->GetTokenSeparatorString(std::string())) {}

NodeTokenMappingsExtractionImp::NodeTokenMappingsExtractionImp(const NodeTokenMappingsExtractionImp& source,
                                                               unsigned x, unsigned y,
                                                               const std::vector<Node*>& previous,
                                                               DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), separator_(source.separator_) {}

void NodeTokenMappingsExtractionImp::TokenSeparatorString(const std::string& separator) {
  // Written under the box's own token, whereas the concatenation box takes the token from its
  // caller.
  WriteThrough(separator_, separator, [&] { owner_->SetTokenSeparatorString(token_, separator); });
}

// ---- token concatenation ----

NodeTokenConcatenatorImp::NodeTokenConcatenatorImp(zx_session_info_* session, unsigned x, unsigned y,
                                                   const std::vector<Node*>& previous, DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  owner->GetTokenConcatOrder(concatOrder_);
}

NodeTokenConcatenatorImp::NodeTokenConcatenatorImp(const NodeTokenConcatenatorImp& source, unsigned x, unsigned y,
                                                   const std::vector<Node*>& previous, DefinitionImp* owner,
                                                   GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), concatOrder_(source.concatOrder_) {}

void NodeTokenConcatenatorImp::TokenSeparatorFlag(const std::string& token, bool flag) {
  // Flags and separators per token are not cached in this box; the getters ask the owner each
  // time, so there is nothing to update after the write.
  WriteThrough([&] { owner_->SetTokenSeparatorFlag(token, flag); }, [] {});
}

bool NodeTokenConcatenatorImp::TokenSeparatorFlag(const std::string& token) const {
  return owner_->GetTokenSeparatorFlag(token);
}

void NodeTokenConcatenatorImp::TokenSeparatorString(const std::string& token, const std::string& separator) {
  WriteThrough([&] { owner_->SetTokenSeparatorString(token, separator); }, [] {});
}

std::string NodeTokenConcatenatorImp::TokenSeparatorString(const std::string& token) const {
  return owner_->GetTokenSeparatorString(token);
}

void NodeTokenConcatenatorImp::TokenConcatOrder(const std::vector<std::string>& order) {
  // The callback holds the owner by value and refers to a list on this call's stack, so it stays
  // valid even if the rebuild destroys the box.
  DefinitionImp* owner = owner_;
  const std::vector<std::string> wanted = order;  // order may live in this box
  WriteThroughRebuildLast(concatOrder_, wanted, [owner, &wanted] { owner->SetTokenConcatOrder(wanted); });
}

// ---- case concatenation ----

NodeCaseConcatenatorImp::NodeCaseConcatenatorImp(zx_session_info_* session, unsigned x, unsigned y,
                                                 const std::vector<Node*>& previous, DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {}

// This box has no settings of its own, so the base copies all there is.
NodeCaseConcatenatorImp::NodeCaseConcatenatorImp(const NodeCaseConcatenatorImp& source, unsigned x, unsigned y,
                                                 const std::vector<Node*>& previous, DefinitionImp* owner,
                                                 GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent) {}

}  // namespace TVPP
