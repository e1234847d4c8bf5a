/*
 * Shows the owner's default categories as a list of pool entries and carries edits of that list
 * back to the owner. Appending and removing take one owner call each; inserting and moving change
 * the list first and then rebuild the owner's through Rewrite, which turns to ReadBack when a call
 * fails. Clients hold bare pointers to the entries, so ReadBack reuses existing ones where it can.
 * Without an owner only the list and its numbering change.
 */
#include "objectmodel/diagram/ImplementNodeDefaultCategories.h"

#include <algorithm>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

namespace {

CategoryLikelihoodImp* Imp(CategoryLikelihood* entry) { return static_cast<CategoryLikelihoodImp*>(entry); }

// What AddDefaultCategory makes and the owner's add already holds.
bool IsEmpty(const CategoryLikelihood& entry) {
  // Both parts must be unset: an entry with a likelihood but no category is still handed to the
  // owner.
  return entry.Category().empty() && entry.Likelihood() == LIKELIHOOD_NONE;
}

}  // namespace

NodeDefaultCategoriesImp::Entries::~Entries() {
  for (CategoryLikelihood* entry : list) PoolDestroy(Imp(entry));
}

void NodeDefaultCategoriesImp::Entries::Append(CategoryLikelihoodImp* entry) {
  // Growing the list may throw, and until the release below the entry belongs to nobody else.
  PoolPtr<CategoryLikelihoodImp> held(entry);
  list.push_back(entry);
  held.release();
}

NodeDefaultCategoriesImp::NodeDefaultCategoriesImp(zx_session_info_* session, unsigned count, unsigned x, unsigned y,
                                                   const std::vector<Node*>& previous, DefinitionImp* owner,
                                                   GroupImp* parent)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, parent) {
  if (!owner) return;
  // The count has to be the owner's own, because positions here serve as owner indices: with 2
  // read out of 3, the next append would sit at position 2 but carry index 3.
  for (unsigned i = 0; i < count; ++i)
    entries_.Append(RequirePoolObject(owner->GetDefaultCategory(i), ROW.source));
}

NodeDefaultCategoriesImp::NodeDefaultCategoriesImp(const NodeDefaultCategoriesImp& source, unsigned x, unsigned y,
                                                   const std::vector<Node*>& previous, DefinitionImp* owner,
                                                   GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent) {
  entries_.list.reserve(source.entries_.list.size());
  for (CategoryLikelihood* entry : source.entries_.list)
    entries_.Append(RequirePoolObject(
        CategoryLikelihoodImp::PoolNew(entry->Category(), entry->Likelihood(), Imp(entry)->Index(), owner),
        ROW.source));
}

NodeDefaultCategoriesImp::~NodeDefaultCategoriesImp() = default;

bool NodeDefaultCategoriesImp::Valid(std::string& why) const {
  why.clear();
  // Entries are counted, not judged: a single one that is still empty is enough.
  if (!entries_.list.empty() || (owner_ && owner_->CanHaveZeroDefaultCategories())) return true;
  why = MSG_AT_LEAST_ONE_DEFAULT_CATEGORY;
  return false;
}

void NodeDefaultCategoriesImp::AvailableCategories(std::vector<AbbrevDesc>& out) const {
  if (owner_) owner_->GetCategoriesFromVocabs(out);
}

// Compares addresses, not values, so two entries with equal values stay distinct. The list's size
// means not found.
size_t NodeDefaultCategoriesImp::Find(const CategoryLikelihood* entry) const {
  const auto found = std::find(entries_.list.begin(), entries_.list.end(), entry);
  return static_cast<size_t>(found - entries_.list.begin());
}

CategoryLikelihood* NodeDefaultCategoriesImp::AddDefaultCategory(unsigned position) {
  std::vector<CategoryLikelihood*>& list = entries_.list;
  // Everything that can fail for want of memory comes before the owner.
  PoolPtr<CategoryLikelihoodImp> entry(CategoryLikelihoodImp::PoolNewEmpty(static_cast<unsigned>(list.size()), owner_));
  if (!entry) return nullptr;
  list.reserve(list.size() + 1);
  // A position past the end is an append too: with 3 entries, 3 and 99 do the same.
  if (position >= list.size()) {
    if (owner_) entry->Index(owner_->AddDefaultCategory());
    list.push_back(entry.get());
    return entry.release();
  }
  list.insert(list.begin() + position, entry.get());
  // The list owns the entry from here on. If Rewrite throws, ReadBack may already have ended it,
  // and a holder kept here would end it twice.
  CategoryLikelihood* added = entry.release();
  Rewrite();
  return added;
}

// The position counts in the list without the entry: moving A to 2 in A B C D leaves B C D and
// then gives B C A D. Larger positions mean the end.
void NodeDefaultCategoriesImp::MoveDefaultCategory(CategoryLikelihood* entry, unsigned position) {
  std::vector<CategoryLikelihood*>& list = entries_.list;
  const size_t at = Find(entry);
  if (at == list.size()) throw ExceptionInvalidInputImp(ROW.source, MSG_NO_SUCH_CATEGORY);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  // Back into the room it left: no allocation.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(position, list.size())), entry);
  Rewrite();
}

void NodeDefaultCategoriesImp::RemoveDefaultCategory(CategoryLikelihood* entry) {
  std::vector<CategoryLikelihood*>& list = entries_.list;
  const size_t at = Find(entry);
  if (at < list.size()) {
    // A throwing owner leaves the list and the entry as they were. An entry not in the list is
    // ignored here, where a move throws.
    if (owner_) owner_->RemoveDefaultCategory(static_cast<unsigned>(at));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    PoolDestroy(Imp(entry));
  }
  Renumber();
}

// Each removal is its own owner call, so a failure part way keeps the removals already made.
void NodeDefaultCategoriesImp::UpdateCategories(const std::set<std::string>& categories) {
  const std::vector<CategoryLikelihood*>& list = entries_.list;
  // After a removal the same position holds the next entry.
  for (size_t i = 0; i < list.size();) {
    if (categories.count(list[i]->Category()))
      ++i;
    else
      RemoveDefaultCategory(list[i]);
  }
}

void NodeDefaultCategoriesImp::Rewrite() {
  DefinitionImp* owner = owner_;
  if (!owner) {
    Renumber();
    return;
  }
  try {
    owner->RemoveAllDefaultCategories();
    for (CategoryLikelihood* entry : entries_.list) {
      CategoryLikelihoodImp* imp = Imp(entry);
      // The owner's add supplies the index that the set below needs, so the two cannot change
      // places.
      imp->Index(owner->AddDefaultCategory());
      // An empty entry is what the add made; the kinds refuse to be handed one.
      if (!IsEmpty(*imp)) owner->SetDefaultCategory(imp->Index(), imp);
    }
  } catch (...) {
    try {
      ReadBack();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

void NodeDefaultCategoriesImp::ReadBack() {
  DefinitionImp* owner = owner_;
  const unsigned count = owner->GetCount(NODE_DEFAULT_CATEGORIES, std::string());
  // All owner reads come before the first change, so a failure among them leaves the list and its
  // entries untouched.
  std::vector<PoolPtr<CategoryLikelihoodImp>> read;
  read.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    PoolPtr<CategoryLikelihoodImp> entry(owner->GetDefaultCategory(i));
    RequirePoolObject(entry.get(), ROW.source);
    read.push_back(std::move(entry));
  }
  std::vector<CategoryLikelihood*>& list = entries_.list;
  std::vector<CategoryLikelihood*> shown(count, nullptr);
  std::vector<CategoryLikelihood*> spare;
  spare.reserve(list.size());
  // The client may hold entries: one whose values the owner still has shows
  // them at their new place; the others take what is left over, and what is
  // left after that ends.
  for (CategoryLikelihood* entry : list) {
    bool placed = false;
    for (unsigned i = 0; i < count && !placed; ++i) {
      // A taken place is skipped, so equal values pair off with separate entries.
      if (shown[i] || entry->Category() != read[i]->Category() || entry->Likelihood() != read[i]->Likelihood())
        continue;
      shown[i] = entry;
      placed = true;
    }
    if (!placed) spare.push_back(entry);
  }
  // For example, the list is A B C and the owner holds A and an empty category: A keeps place 0, C
  // as the last spare becomes the empty one at place 1, and B is ended.
  for (unsigned i = 0; i < count; ++i) {
    if (!shown[i] && !spare.empty()) {
      shown[i] = spare.back();
      spare.pop_back();
    }
    // Matched entries are assigned as well, since their index may still be that of an old place.
    if (shown[i])
      *Imp(shown[i]) = *read[i];
    else
      shown[i] = read[i].release();
  }
  for (CategoryLikelihood* entry : spare) PoolDestroy(Imp(entry));
  // The swap allocates nothing, and the old vector drops only pointers, not entries.
  list.swap(shown);
}

// Closes the gap after a removal: when B leaves A B C, C goes from index 2 to 1.
void NodeDefaultCategoriesImp::Renumber() {
  for (size_t i = 0; i < entries_.list.size(); ++i) Imp(entries_.list[i])->Index(static_cast<unsigned>(i));
}

}  // namespace TVPP
