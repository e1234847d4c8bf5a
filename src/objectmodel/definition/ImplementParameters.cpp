/*
 * Checks changes to category, parse and entity settings and passes them to the owning definition.
 * The single-value views work on a copy: the owner gets the changed copy first, and the view takes
 * the value over only if that call returns. Entity entries leave the work to their list, which
 * checks the edit, changes its entries, rewrites the definition's whole entity list and restores
 * the old state if the write throws. Views without an owner just keep their values.
 */
#include "objectmodel/definition/ImplementParameters.h"

#include <algorithm>
#include <iterator>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

namespace {

constexpr char PARSE_OPTIMIZATION_SOURCE[] = "ImplementParametersParseOptimization";
constexpr char ENTITY_SOURCE[] = "ImplementParameterEntityValues";

// What the engine keeps of a gender value and of its description.
constexpr size_t GENDER_VALUE_BYTES = 4;
constexpr size_t GENDER_DESCRIPTION_BYTES = ZX_GENDER_DESC_SIZE - 4;

// The engine's resource limit of each level.
constexpr int RESOURCE_LIMITS[] = {2000, 2800, 7000, 10000, 25000, 50000};

// Marked noreturn so that the checks below can call it and carry on with the valid case, without a
// return of their own.
[[noreturn]] void InvalidParseOptimization(const char* message) {
  throw ExceptionInvalidInputImp(PARSE_OPTIMIZATION_SOURCE, message);
}

// The cast is unchecked. It holds only while every pointer put into a list, also through
// EntriesToFill, is a ParameterEntityTripleImp.
ParameterEntityTripleImp* EntryOf(ParameterEntityTriple* entity) {
  return static_cast<ParameterEntityTripleImp*>(entity);
}

}  // namespace

// ---- category likelihoods ----

CategoryLikelihoodImp::CategoryLikelihoodImp(const std::string& category, TVPP::Likelihood likelihood,
                                             unsigned index, DefinitionImp* owner)
    : category_(category), likelihood_(likelihood), index_(index), owner_(owner) {}

CategoryLikelihoodImp::CategoryLikelihoodImp(unsigned index, DefinitionImp* owner)
    : likelihood_(LIKELIHOOD_NONE), index_(index), owner_(owner) {}

CategoryLikelihoodImp::~CategoryLikelihoodImp() = default;

CategoryLikelihoodImp* CategoryLikelihoodImp::PoolNew(const std::string& category, TVPP::Likelihood likelihood,
                                                      unsigned index, DefinitionImp* owner) {
  return PoolNewObject<CategoryLikelihoodImp>(category, likelihood, index, owner);
}

CategoryLikelihoodImp* CategoryLikelihoodImp::PoolNewEmpty(unsigned index, DefinitionImp* owner) {
  return PoolNewObject<CategoryLikelihoodImp>(index, owner);
}

// The owner sees the complete new pair at this view's index. If it throws, the assignment at the
// end is not reached and the old pair stays.
void CategoryLikelihoodImp::Set(const std::string& category, TVPP::Likelihood likelihood) {
  CategoryLikelihoodImp changed(*this);
  changed.category_ = category;
  changed.likelihood_ = likelihood;
  if (owner_) owner_->SetDefaultCategory(index_, &changed);
  *this = std::move(changed);
}

// ---- parse optimisation ----

ParameterParseOptimizationImp::ParameterParseOptimizationImp(DefinitionImp* owner, unsigned index,
                                                             unsigned resourceLimit, unsigned levels,
                                                             unsigned inputLength)
    : resourceLimit_(resourceLimit), levels_(levels), inputLength_(inputLength), owner_(owner), index_(index) {}

ParameterParseOptimizationImp::~ParameterParseOptimizationImp() = default;

// The member pointer lets the three setters share one path. For Levels(7) the owner gets a copy
// with levels_ 7 and the other two settings as they are now; levels_ here becomes 7 only after the
// owner's call returns.
void ParameterParseOptimizationImp::Apply(unsigned ParameterParseOptimizationImp::*field, unsigned value) {
  ParameterParseOptimizationImp changed(*this);
  changed.*field = value;
  if (owner_) owner_->SetParseOptimization(&changed, index_);
  this->*field = value;
}

void ParameterParseOptimizationImp::ResourceLimit(unsigned level) {
  // Called only for its range check; the engine value is dropped, since the view and its owner
  // exchange levels. Level 6 throws here, before the owner hears of it.
  ResourceLimitToCore(level);
  Apply(&ParameterParseOptimizationImp::resourceLimit_, level);
}

void ParameterParseOptimizationImp::Levels(unsigned levels) {
  // Both bounds are allowed values themselves.
  if (levels < MIN_LEVELS || levels > MAX_LEVELS) InvalidParseOptimization(MSG_INVALID_OPTIMIZATION_LEVELS);
  Apply(&ParameterParseOptimizationImp::levels_, levels);
}

void ParameterParseOptimizationImp::InputLength(unsigned level) {
  Apply(&ParameterParseOptimizationImp::inputLength_, CheckedInputLength(level));
}

// The level is the position in the table: 3 gives 10000. With six entries 5 is the last valid
// level, and a negative number turned unsigned is far too large and is refused as well.
int ParameterParseOptimizationImp::ResourceLimitToCore(unsigned level) {
  if (level >= std::size(RESOURCE_LIMITS)) InvalidParseOptimization(MSG_INVALID_OPTIMIZATION_RESOURCES);
  return RESOURCE_LIMITS[level];
}

// The inverse of ResourceLimitToCore, by exact match: 7000 stands at position 2 and gives 2, while
// 6999 is not rounded to a neighbour but throws.
unsigned ParameterParseOptimizationImp::ResourceLimitFromCore(int limit) {
  const int* found = std::find(std::begin(RESOURCE_LIMITS), std::end(RESOURCE_LIMITS), limit);
  if (found == std::end(RESOURCE_LIMITS)) InvalidParseOptimization(MSG_INVALID_OPTIMIZATION_RESOURCES);
  return static_cast<unsigned>(found - std::begin(RESOURCE_LIMITS));
}

unsigned ParameterParseOptimizationImp::CheckedInputLength(unsigned level) {
  if (level > 2) InvalidParseOptimization(MSG_INVALID_INPUT_LENGTH);
  return level;
}

// ---- entity triples ----

ParameterEntityTripleImp::ParameterEntityTripleImp(const std::string& name, const std::string& value, bool flag,
                                                   ParameterEntityValuesImp* owner)
    : name_(name), value_(value), flag_(flag), owner_(owner), set_(true) {}

// With set_ false, WriteToOwner passes the entry over until a Set fills it.
ParameterEntityTripleImp::ParameterEntityTripleImp(ParameterEntityValuesImp* owner) : owner_(owner), set_(false) {}

ParameterEntityTripleImp::~ParameterEntityTripleImp() = default;

ParameterEntityTripleImp* ParameterEntityTripleImp::PoolNew(const std::string& name, const std::string& value,
                                                            bool flag, ParameterEntityValuesImp* owner) {
  return PoolNewObject<ParameterEntityTripleImp>(name, value, flag, owner);
}

ParameterEntityTripleImp* ParameterEntityTripleImp::PoolNewEmpty(ParameterEntityValuesImp* owner) {
  return PoolNewObject<ParameterEntityTripleImp>(owner);
}

// An entry in a list must not change itself: the list has to compare names, clear the other flags
// and write to the definition. It fills this entry's fields as a friend, hence the return. Only an
// entry without a list stores the values directly.
void ParameterEntityTripleImp::Set(const std::string& name, const std::string& value, bool flag) {
  if (owner_) {
    owner_->Set(*this, name, value, flag);
    return;
  }
  name_ = name;
  value_ = value;
  flag_ = flag;
  set_ = true;
}

// ---- entity lists ----

ParameterEntityValuesImp::ParameterEntityValuesImp(DefinitionImp* owner) : owner_(owner) {}

// The list owns its entries, so pointers handed out by Entities or AddEntity end with it.
ParameterEntityValuesImp::~ParameterEntityValuesImp() {
  for (ParameterEntityTriple* entity : entities_) PoolDestroy(EntryOf(entity));
}

ParameterEntityValuesImp* ParameterEntityValuesImp::PoolNew(DefinitionImp* owner) {
  return PoolNewObject<ParameterEntityValuesImp>(owner);
}

ParameterEntityValuesImp* ParameterEntityValuesImp::Copy(const ParameterEntityValuesImp* source,
                                                         DefinitionImp* owner) {
  // The holder destroys the new list on an early return, and the list's destructor then ends the
  // entries copied so far. A null source gives an empty list, not null.
  PoolPtr<ParameterEntityValuesImp> copy(PoolNew(owner));
  if (!copy || !source) return copy.release();
  // With the room reserved, push_back below cannot throw and lose an entry that is made but not
  // yet in the list.
  copy->entities_.reserve(source->entities_.size());
  for (ParameterEntityTriple* entity : source->entities_) {
    const ParameterEntityTripleImp& from = *EntryOf(entity);
    // An entry never Set is copied as such, so the copy's definition does not hear of it either.
    ParameterEntityTripleImp* entry = from.set_ ? ParameterEntityTripleImp::PoolNew(from.name_, from.value_,
                                                                                   from.flag_, copy.get())
                                                : ParameterEntityTripleImp::PoolNewEmpty(copy.get());
    if (!entry) return nullptr;  // the partial copy goes with its holder
    copy->entities_.push_back(entry);
  }
  return copy.release();
}

// Every edit of a list is refused in a read-only locale before the list
// changes, also one the definition would not hear of yet.
void ParameterEntityValuesImp::RequireEditable() const {
  if (owner_) owner_->RequireEditable(ENTITY_SOURCE);
}

ParameterEntityTriple* ParameterEntityValuesImp::AddEntity() {
  RequireEditable();
  // Reserved before the entry exists, so that push_back needs no memory and cannot leave the entry
  // without an owner.
  entities_.reserve(entities_.size() + 1);
  ParameterEntityTripleImp* entry = RequirePoolObject(ParameterEntityTripleImp::PoolNewEmpty(this), ENTITY_SOURCE);
  entities_.push_back(entry);
  return entry;
}

void ParameterEntityValuesImp::RemoveEntity(ParameterEntityTriple* entity) {
  // Compares pointers only, so a null or foreign pointer is never dereferenced. It also comes
  // before the locale check: an entry not in the list is ignored, not refused.
  const auto at = std::find(entities_.begin(), entities_.end(), entity);
  if (at == entities_.end()) return;
  RequireEditable();
  ParameterEntityTripleImp* entry = EntryOf(*at);
  const bool known = entry->set_;
  // A copy, because the entry is destroyed before its name is announced.
  const std::string name = entry->name_;
  entities_.erase(at);
  PoolDestroy(entry);
  // The definition never heard of an entry that was not Set.
  if (!known || !owner_) return;
  // The entry has already left entities_, so the definition's list is written without it before
  // the removal is announced.
  WriteToOwner();
  owner_->UpdateRemoveEntity(name);
}

// Uses owner_ unchecked, so callers test it first. The definition's list is replaced as a whole,
// which keeps the order: of three entries with the middle one never Set, the first and third are
// added.
void ParameterEntityValuesImp::WriteToOwner() const {
  owner_->RemoveAllEntities();
  for (ParameterEntityTriple* entity : entities_) {
    const ParameterEntityTripleImp& entry = *EntryOf(entity);
    if (entry.set_) owner_->AddEntity(entry.name_, entry.value_, entry.flag_);
  }
}

// The refusals up to the duplicate check all come before the first change, so they need no
// restoring. From there on only the write to the owner is guarded.
void ParameterEntityValuesImp::Set(ParameterEntityTripleImp& entry, const std::string& name,
                                   const std::string& value, bool flag) {
  RequireEditable();
  // The engine cuts a gender value to 4 bytes and a description to 1024: a
  // text it would cut is refused, so that the list shows what is kept.
  if (owner_ && owner_->Type() == DEFINITION_GENDER) {
    if (name.size() > GENDER_VALUE_BYTES) throw ExceptionInvalidInputImp(ENTITY_SOURCE, MSG_GENDER_VALUE_TOO_LONG);
    if (value.size() > GENDER_DESCRIPTION_BYTES)
      throw ExceptionInvalidInputImp(ENTITY_SOURCE, MSG_DESCRIPTION_TOO_LONG);
  }
  // Copied now, since the entry's name is overwritten before the rename is announced.
  const std::string oldName = entry.name_;
  // Skipped for an unchanged name, which the definition already holds for this very entry and
  // which would look like a duplicate. The definition is asked, so list entries never Set do not
  // count.
  if (owner_ && name != oldName) {
    std::vector<AbbrevDesc> existing;
    owner_->GetEntities(existing);
    for (const AbbrevDesc& other : existing)
      if (other.abbreviation == name) throw ExceptionInvalidInputImp(ENTITY_SOURCE, MSG_DUPLICATE_NAME);
  }

  // What a refused write puts back.
  struct Saved {
    std::string name, value;
    bool flag, set;
  } const saved{entry.name_, entry.value_, entry.flag_, entry.set_};
  // Flags by position, for the restore. If the first of three entries has the flag and the third
  // is Set with it, the list goes from true, false, false to false, false, true; a refused write
  // brings the first state back. A Set without the flag leaves the other entries alone.
  std::vector<bool> flags;
  flags.reserve(entities_.size());
  for (ParameterEntityTriple* entity : entities_) flags.push_back(EntryOf(entity)->flag_);

  // At most one entry of a list carries the flag.
  if (flag)
    for (ParameterEntityTriple* entity : entities_)
      if (entity != &entry) EntryOf(entity)->flag_ = false;
  entry.name_ = name;
  entry.value_ = value;
  entry.flag_ = flag;
  entry.set_ = true;
  // Without a definition the change is complete once the list holds it.
  if (!owner_) return;

  try {
    // Starts by removing all entities, so a refusal midway leaves the definition with part of the
    // list. That is why the handler writes again after restoring the entries.
    WriteToOwner();
  } catch (...) {
    entry.name_ = saved.name;
    entry.value_ = saved.value;
    entry.set_ = saved.set;
    for (size_t i = 0; i < entities_.size(); ++i) EntryOf(entities_[i])->flag_ = flags[i];
    // The loop has already done this for an entry in the list; the line matters for one that is
    // not in it.
    entry.flag_ = saved.flag;
    // The definition gets its former list back as far as it takes it; the
    // first refusal is what the caller hears of.
    try {
      WriteToOwner();
    } catch (...) {
    }
    // The inner handler has ended by now, so the bare throw passes on the first exception
    // unchanged.
    throw;
  }
  // Also for an unchanged name: the definition carries it into its diagram.
  if (!oldName.empty()) owner_->UpdateRenameEntity(oldName, name);
}

}  // namespace TVPP
