// The deep locale's editing: making, copying and removing definitions and
// datatypes, the usage questions, the five changes carried to the locales
// below, and the change log that reaches the ones not loaded yet.
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/TokenKeeper.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/locale/LocaleOwner.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/StandIns.h"

namespace TVPP {

// One step of a cascading edit and how to undo it: a definition takes the
// inverse change (a removed token is put back instead), a shallow child
// gives the change back, a locale gets its log back.
struct CascadeStep {
  DefinitionImp* definition = nullptr;
  LocaleImp* child = nullptr;
  LocaleDeepImp* locale = nullptr;
  LocaleChange inverse;
  std::vector<LocaleChange> log;
  TokenKeeper kept;
  bool done = false;  // set once the step ran
};

namespace {

constexpr char SOURCE[] = "ImplementLocaleDeep";

[[noreturn]] void ThrowNotApplicable() { throw ExceptionConstraintViolatedImp(SOURCE, MSG_NOT_APPLICABLE); }

bool IsDefinitionType(DefinitionType type) {
  return static_cast<unsigned>(type) < static_cast<unsigned>(NUM_DEFINITION_TYPES);
}

// The kinds whose definitions can embed a definition of type, in the order
// they are asked.
std::vector<DefinitionType> EmbeddersOf(DefinitionType type) {
  switch (type) {
    case DEFINITION_CASE: return {DEFINITION_STANDARDIZATION};
    case DEFINITION_PARSE: return {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION};
    case DEFINITION_GUESS_LANGUAGE: return {DEFINITION_GUESS_LOCALE};
    default: return {};
  }
}

std::vector<DefinitionType> AllTypes() {
  std::vector<DefinitionType> all;
  for (int t = 0; t < NUM_DEFINITION_TYPES; ++t) all.push_back(static_cast<DefinitionType>(t));
  return all;
}

// The definitions a change can concern, by kind, in the order they take it:
// the kinds other definitions embed first, so that an embedder that reads
// its embedded definition's tokens finds them changed.
std::vector<DefinitionType> KindsReachedBy(const LocaleChange& change) {
  if (change.kind == LocaleChange::EMBEDDED_DEFINITION_RENAMED) return EmbeddersOf(change.definitionType);
  std::vector<DefinitionType> order = {DEFINITION_PARSE, DEFINITION_CASE, DEFINITION_GUESS_LANGUAGE};
  for (DefinitionType type : AllTypes())
    if (std::find(order.begin(), order.end(), type) == order.end()) order.push_back(type);
  return order;
}

// The change that undoes change.
LocaleChange Inverse(const LocaleChange& change) {
  switch (change.kind) {
    case LocaleChange::TOKEN_ADDED:
      return LocaleChange::Of(LocaleChange::TOKEN_REMOVED, change.first, change.second, "");
    case LocaleChange::TOKEN_REMOVED:
      return LocaleChange::Of(LocaleChange::TOKEN_ADDED, change.first, change.second, "");
    case LocaleChange::TOKEN_RENAMED:
      return LocaleChange::Of(LocaleChange::TOKEN_RENAMED, change.first, change.third, change.second);
    default:
      return LocaleChange::Of(static_cast<LocaleChange::Kind>(change.kind), change.third, "", change.first,
                              change.definitionType);
  }
}

// One definition takes change.
void ApplyToDefinition(DefinitionImp& definition, const LocaleChange& change) {
  switch (change.kind) {
    case LocaleChange::TOKEN_REMOVED: definition.RemoveToken(change.first, change.second); break;
    case LocaleChange::TOKEN_RENAMED: definition.RenameToken(change.first, change.second, change.third); break;
    case LocaleChange::TOKEN_ADDED: definition.AddToken(change.first, change.second); break;
    case LocaleChange::DATATYPE_RENAMED: definition.UpdateDatatypeName(change.first, change.third); break;
    case LocaleChange::EMBEDDED_DEFINITION_RENAMED:
      definition.UpdateEmbeddedDefinitionName(change.first, change.definitionType, change.third);
      break;
    default: break;
  }
}

// The one change operation of a locale that carries change, from its parent.
void CallChange(LocaleImp& locale, const LocaleChange& change) {
  switch (change.kind) {
    case LocaleChange::TOKEN_REMOVED: locale.RemoveToken(change.first, change.second, true); break;
    case LocaleChange::TOKEN_RENAMED: locale.RenameToken(change.first, change.second, change.third, true); break;
    case LocaleChange::TOKEN_ADDED: locale.AddToken(change.first, change.second, true); break;
    case LocaleChange::DATATYPE_RENAMED: locale.UpdateDatatypeName(change.first, change.third, true); break;
    case LocaleChange::EMBEDDED_DEFINITION_RENAMED:
      locale.UpdateEmbeddedDefinitionName(change.first, change.definitionType, change.third, true);
      break;
    default: break;
  }
}

// The steps of the cascading edit now running (null when none).
std::vector<CascadeStep>* cascade = nullptr;

// Journals a step before it runs (so that one done is never left out);
// Done marks it once it ran.  Nested steps may come between.
size_t Journal(CascadeStep&& step);
void Done(size_t at);

// The library question's walk: every locale it reached, so that none is
// asked twice (a child that is also a language child).
std::set<std::string>* libraryWalk = nullptr;

template <class Record, class Key>
void DropRepeats(std::vector<Record>& records, size_t from, Key key) {
  std::set<decltype(key(records.front()))> seen;
  for (size_t i = 0; i < from; ++i) seen.insert(key(records[i]));
  size_t kept = from;
  for (size_t i = from; i < records.size(); ++i)
    if (seen.insert(key(records[i])).second) records[kept++] = records[i];
  records.resize(kept);
}

}  // namespace

// ---- making definitions and datatypes ----

Definition* LocaleDeepImp::CreateDefinition(DefinitionType type, const std::string& name,
                                            const std::string& datatype) {
  if (!IsDefinitionType(type))
    throw ExceptionInvalidInputImp(
        SOURCE, type == DEFINITION_NONE ? MSG_INVALID_DEFINITION_TYPE_NONE : MSG_INVALID_DEFINITION_TYPE);
  RequireEditable(SOURCE);
  const DefinitionFactories& factories = FactoriesOf(type);
  if (!factories.create) ThrowNotApplicable();
  DefinitionImp* definition = factories.create(session_, name, datatype, this);
  if (definition) definitions_[type].push_back(definition);
  return definition;
}

Datatype* LocaleDeepImp::AddDatatype(const std::string& name) {
  RequireEditable(SOURCE);
  DatatypeImp* datatype = DatatypeImp::PoolNew(session_, name, this);
  if (datatype) datatypes_.push_back(datatype);
  return datatype;
}

// ---- copies ----

namespace {

// The object model's own definition, in a deep locale that holds it; null
// for anything else (another implementation, one already removed).
DefinitionImp* OwnDefinition(Definition* source) {
  DefinitionImp* definition = dynamic_cast<DefinitionImp*>(source);
  LocaleDeepImp* locale = definition ? definition->Locale() : nullptr;
  if (!locale || !IsDefinitionType(definition->Type())) return nullptr;
  const std::vector<DefinitionImp*>& list = locale->DefinitionsOf(definition->Type());
  return std::find(list.begin(), list.end(), definition) == list.end() ? nullptr : definition;
}

DatatypeImp* OwnDatatype(Datatype* source) {
  DatatypeImp* datatype = dynamic_cast<DatatypeImp*>(source);
  LocaleDeepImp* locale = datatype ? dynamic_cast<LocaleDeepImp*>(datatype->OwnerLocale()) : nullptr;
  if (!locale) return nullptr;
  const std::vector<Datatype*>& list = locale->Datatypes();
  return std::find(list.begin(), list.end(), source) == list.end() ? nullptr : datatype;
}

LocaleDeepImp& LocaleOf(const DefinitionImp& definition) { return *definition.Locale(); }
LocaleDeepImp& LocaleOf(const DatatypeImp& datatype) { return *dynamic_cast<LocaleDeepImp*>(datatype.OwnerLocale()); }

}  // namespace

std::string LocaleDeepImp::UniqueDefinitionName(const std::string& name, DefinitionType type,
                                                const std::string& prefix, const std::string& suffix) const {
  const std::string base = prefix + name + suffix;
  // The unchanged name is known to be taken.
  unsigned k = prefix.empty() && suffix.empty() ? 2 : 1;
  for (;; ++k) {
    const std::string candidate = k == 1 ? base : base + " (" + std::to_string(k) + ")";
    if (!DefinitionExists(candidate, type)) return candidate;
  }
}

std::string LocaleDeepImp::UniqueDatatypeName(const std::string& name, const std::string& prefix,
                                              const std::string& suffix) const {
  const std::string base = prefix + name + suffix;
  for (unsigned k = 1;; ++k) {
    const std::string candidate = k == 1 ? base : base + " (" + std::to_string(k) + ")";
    if (!DatatypeExists(candidate)) return candidate;
  }
}

DefinitionImp* LocaleDeepImp::CopyHere(const DefinitionImp& source, const std::string& prefix,
                                       const std::string& suffix, const std::string& datatype) {
  const DefinitionType type = source.Type();
  const DefinitionFactories& factories = FactoriesOf(type);
  if (!factories.copy) ThrowNotApplicable();
  const std::string name = UniqueDefinitionName(source.Name(), type, prefix, suffix);
  RequireNameFits(SOURCE, name);
  DefinitionImp* copy = factories.copy(&source, name, datatype, this);
  if (copy) {
    // Room first, so that a copy is never made and then lost.
    try {
      definitions_[type].push_back(copy);
    } catch (...) {
      copy->Destroy();
      throw;
    }
  }
  return copy;
}

Definition* LocaleDeepImp::CopyDefinition(Definition* source, const std::string& prefix, const std::string& suffix) {
  DefinitionImp* original = OwnDefinition(source);
  if (!original) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DEFINITION);
  LocaleDeepImp& target = LocaleOf(*original);
  target.RequireEditable(SOURCE);
  return target.CopyHere(*original, prefix, suffix, original->Datatype());
}

Datatype* LocaleDeepImp::CopyDatatype(Datatype* source, const std::string& prefix, const std::string& suffix) {
  DatatypeImp* original = OwnDatatype(source);
  if (!original) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DATATYPE);
  LocaleDeepImp& target = LocaleOf(*original);
  target.RequireEditable(SOURCE);
  target.datatypes_.reserve(target.datatypes_.size() + 1);
  const std::string name = target.UniqueDatatypeName(original->Name(), prefix, suffix);
  DatatypeImp* copy = DatatypeImp::PoolNewCopy(original, name, &target);
  if (copy) target.datatypes_.push_back(copy);
  return copy;
}

Datatype* LocaleDeepImp::DeepCopyDefinition(Datatype* datatype, const std::vector<Definition*>& definitions,
                                            const std::string& prefix, const std::string& suffix) {
  // Everything is checked before the first copy.
  DatatypeImp* original = OwnDatatype(datatype);
  if (!original) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DATATYPE);
  LocaleOf(*original).RequireEditable(SOURCE);
  std::vector<DefinitionImp*> sources;
  for (Definition* definition : definitions) {
    DefinitionImp* source = OwnDefinition(definition);
    if (!source) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DEFINITION);
    LocaleOf(*source).RequireEditable(SOURCE);
    if (!FactoriesOf(source->Type()).copy) ThrowNotApplicable();
    sources.push_back(source);
  }

  // What was made so far, undone on any failure: no half set remains.
  DatatypeImp* copied = nullptr;
  std::vector<DefinitionImp*> made;
  auto undo = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) LocaleOf(**it).DropDefinition(*it);
    if (copied) LocaleOf(*copied).DropDatatype(copied);
  };
  try {
    copied = static_cast<DatatypeImp*>(CopyDatatype(original, prefix, suffix));
    if (!copied) return nullptr;
    // The embedded kinds first, so that the others can be pointed at their copies.
    std::map<std::string, std::string> renamed[NUM_DEFINITION_TYPES];
    const auto copyOne = [&](DefinitionImp* source) {
      DefinitionImp* copy = LocaleOf(*source).CopyHere(*source, prefix, suffix, copied->Name());
      if (copy) made.push_back(copy);
      return copy;
    };
    const auto embedded = [](DefinitionType type) {
      return type == DEFINITION_PARSE || type == DEFINITION_CASE || type == DEFINITION_GUESS_LANGUAGE;
    };
    for (DefinitionImp* source : sources) {
      if (!embedded(source->Type())) continue;
      DefinitionImp* copy = copyOne(source);
      if (!copy) {
        undo();
        return nullptr;
      }
      renamed[source->Type()][source->Name()] = copy->Name();
    }
    for (DefinitionImp* source : sources) {
      const DefinitionType type = source->Type();
      if (embedded(type)) continue;
      DefinitionImp* copy = copyOne(source);
      if (!copy) {
        undo();
        return nullptr;
      }
      if (type == DEFINITION_STANDARDIZATION)
        for (const auto& pair : renamed[DEFINITION_CASE])
          copy->DeepCopyRepointEmbeddedCaseDefinition(pair.first, pair.second);
      if (type == DEFINITION_STANDARDIZATION || type == DEFINITION_GENDER || type == DEFINITION_MATCH)
        for (const auto& pair : renamed[DEFINITION_PARSE])
          copy->DeepCopyRepointEmbeddedParseDefinition(pair.first, pair.second);
      if (type == DEFINITION_GUESS_LOCALE)
        for (const auto& pair : renamed[DEFINITION_GUESS_LANGUAGE])
          copy->DeepCopyRepointEmbeddedLanguageDefinition(pair.first, pair.second);
    }
  } catch (...) {
    undo();
    throw;
  }
  return copied;
}

// ---- removals ----

void LocaleDeepImp::DropDefinition(DefinitionImp* definition) {
  std::vector<DefinitionImp*>& list = definitions_[definition->Type()];
  const auto at = std::find(list.begin(), list.end(), definition);
  if (at == list.end()) return;
  MakeCurrent();
  definition->Unload();
  list.erase(at);
  definition->Destroy();
}

void LocaleDeepImp::DropDatatype(DatatypeImp* datatype) {
  const auto at = std::find(datatypes_.begin(), datatypes_.end(), static_cast<Datatype*>(datatype));
  if (at == datatypes_.end()) return;
  datatype->Unload();
  datatypes_.erase(at);
  datatype->Destroy();
}

void LocaleDeepImp::RemoveDefinition(DefinitionType type, const std::string& name) {
  if (!IsDefinitionType(type)) throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_DEFINITION_TYPE);
  RequireEditable(SOURCE);
  const std::vector<DefinitionImp*>& list = definitions_[type];
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const DefinitionImp* definition) { return definition->Name() == name; });
  if (found == list.end()) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DEFINITION);
  DefinitionUser user;
  if (UsageOfDefinition(name, type, false, user)) throw ExceptionUsedByOtherImp(user);
  DropDefinition(*found);
}

void LocaleDeepImp::RemoveDatatype(const std::string& name) {
  RequireEditable(SOURCE);
  const auto found = std::find_if(datatypes_.begin(), datatypes_.end(),
                                  [&](const Datatype* datatype) { return datatype->Name() == name; });
  if (found == datatypes_.end()) return;
  DefinitionUser user;
  if (UsageOfDatatype(name, false, user)) throw ExceptionUsedByOtherImp(user);
  DropDatatype(static_cast<DatatypeImp*>(*found));
}

// ---- usage questions ----

namespace {

// Sets a locale's visiting mark while alive: a locale reached again through
// a loop of parents in the files answers nothing the second time.
class Visit {
 public:
  explicit Visit(bool& visiting) : visiting_(visiting) { visiting_ = true; }
  ~Visit() { visiting_ = false; }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

 private:
  bool& visiting_;
};

}  // namespace

void LocaleDeepImp::UsageOfToken(const std::string& datatype, const std::string& token, bool fromParent,
                                 std::vector<UserOfFileLoaded>& loaded, std::vector<UserOfFileNotLoaded>& notLoaded) {
  if (visiting_ || (fromParent && DatatypeExists(datatype))) return;
  Visit visit(visiting_);
  std::vector<std::string> tokens;
  for (DefinitionType type : {DEFINITION_GENDER, DEFINITION_MATCH, DEFINITION_STANDARDIZATION})
    for (DefinitionImp* definition : definitions_[type]) {
      if (definition->Datatype() != datatype) continue;
      tokens.clear();
      definition->GetTokens(tokens);
      // A definition that uses further tokens does not need this one.
      if (tokens.size() != 1 || tokens.front() != token) continue;
      loaded.push_back({this, definition, definition->FirstTokenGroup(), false});
    }
  PopulateChildLocales();
  for (LocaleImp* child : LocalesOf(childLocales_)) child->UsageOfToken(datatype, token, true, loaded, notLoaded);
}

bool LocaleDeepImp::UsageOfDefinition(const std::string& name, DefinitionType type, bool fromParent,
                                      DefinitionUser& user) {
  if (visiting_ || !IsDefinitionType(type) || (fromParent && DefinitionExists(name, type))) return false;
  Visit visit(visiting_);
  for (DefinitionType kind : EmbeddersOf(type))
    for (DefinitionImp* definition : definitions_[kind])
      if (definition->Embeds(name, type)) {
        user = {iso_, definition->Type(), definition->Name()};
        return true;
      }
  PopulateChildLocales();
  for (LocaleImp* child : LocalesOf(childLocales_))
    if (child->UsageOfDefinition(name, type, true, user)) return true;
  return false;
}

bool LocaleDeepImp::UsageOfDatatype(const std::string& name, bool fromParent, DefinitionUser& user) {
  if (visiting_ || (fromParent && DatatypeExists(name))) return false;
  Visit visit(visiting_);
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (DefinitionImp* definition : list)
      if (definition->Datatype() == name) {
        user = {iso_, definition->Type(), definition->Name()};
        return true;
      }
  PopulateChildLocales();
  for (LocaleImp* child : LocalesOf(childLocales_))
    if (child->UsageOfDatatype(name, true, user)) return true;
  return false;
}

std::string LocaleDeepImp::DatatypeNameHeld(const std::string& name, const std::string& oldName) {
  // A locale with its own datatype of the old name keeps it: the rename
  // stops here.
  if (DatatypeExists(oldName)) return "";
  if (DatatypeExists(name)) return iso_;
  return DatatypeNameHeldBelow(name, oldName);
}

std::string LocaleDeepImp::DatatypeNameHeldBelow(const std::string& name, const std::string& oldName) {
  if (visiting_) return "";
  Visit visit(visiting_);
  // Every child, loaded or not, without filling the child list: a question
  // must not change where the log's entries go.
  for (LocaleImp* child : LocalesOf(childIsoCodes_)) {
    std::string holder = child->DatatypeNameHeld(name, oldName);
    if (!holder.empty()) return holder;
  }
  return "";
}

std::string LocaleDeepImp::DatatypeNameMet(const std::string& name, const Datatype* datatype) {
  for (const LocaleDeepImp* locale = parent_; locale; locale = locale->parent_)
    if (locale->DatatypeExists(name)) return locale->iso_;
  return DatatypeNameHeldBelow(name, datatype ? datatype->Name() : std::string());
}

void LocaleDeepImp::UsageOfLibrary(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                                   std::vector<UserOfFileNotLoaded>& notLoaded) {
  if (libraryWalk) {
    UsageOfLibraryHere(file, flag, loaded, notLoaded);
    return;
  }
  // The first locale asked owns the walk, and leaves each user once.
  std::set<std::string> walk;
  libraryWalk = &walk;
  const size_t loadedBefore = loaded.size(), notLoadedBefore = notLoaded.size();
  try {
    UsageOfLibraryHere(file, flag, loaded, notLoaded);
  } catch (...) {
    libraryWalk = nullptr;
    throw;
  }
  libraryWalk = nullptr;
  DropRepeats(loaded, loadedBefore,
              [](const UserOfFileLoaded& u) { return std::make_tuple(u.locale, u.definition, u.node, u.flag); });
  DropRepeats(notLoaded, notLoadedBefore, [](const UserOfFileNotLoaded& u) {
    return std::make_tuple(u.iso, u.definitionName, static_cast<int>(u.definitionType), u.inChopTable);
  });
}

void LocaleDeepImp::UsageOfLibraryHere(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                                       std::vector<UserOfFileNotLoaded>& notLoaded) {
  if (!libraryWalk->insert(iso_).second) return;
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (const DefinitionImp* definition : list) definition->UsageOfLibrary(file, loaded);

  // With the flag (loaded locales only) no locale object is made and no file
  // read: only the deep locales below are asked.
  std::vector<std::string> below;
  if (flag) {
    below = childLocales_;
    for (const LocaleCatalogRow& row : LocaleCatalog::Get().Rows())
      if (row.language == code_ && owner_->IsAvailable(row.iso)) below.push_back(row.iso);
  } else {
    PopulateChildLocales();
    below = childLocales_;
    ChildLocalesForUpdate();
    below.insert(below.end(), languageChildIsoCodes_.begin(), languageChildIsoCodes_.end());
  }
  for (const std::string& iso : below) {
    if (libraryWalk->count(iso)) continue;
    LocaleImp* child = owner_->LocaleIfLoaded(iso);
    if (flag && (!child || child->IsShallow())) continue;
    if (!child) child = RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE);
    // A deep locale marks itself; a shallow one is marked here.
    if (child->IsShallow()) libraryWalk->insert(iso);
    child->UsageOfLibrary(file, flag, loaded, notLoaded);
  }
}

// ---- the five changes ----

bool LocaleDeepImp::Shadows(const LocaleChange& change) const {
  if (change.kind == LocaleChange::EMBEDDED_DEFINITION_RENAMED)
    return IsDefinitionType(change.definitionType) && DefinitionExists(change.first, change.definitionType);
  return DatatypeExists(change.first);
}

void LocaleDeepImp::RequireDefinitionsAccept(const LocaleChange& change) const {
  // A definition that holds both names would end with two tokens of one name.
  if (change.kind != LocaleChange::TOKEN_RENAMED || change.second == change.third) return;
  std::vector<std::string> tokens;
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (const DefinitionImp* definition : list) {
      if (definition->Datatype() != change.first) continue;
      definition->GetTokens(tokens);
      if (std::find(tokens.begin(), tokens.end(), change.second) != tokens.end() &&
          std::find(tokens.begin(), tokens.end(), change.third) != tokens.end())
        throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_DUPLICATE_NAME, change.third));
    }
}

void LocaleDeepImp::RequireChangeCanReach(const LocaleChange& change) const {
  RequireDefinitionsAccept(change);
  for (const std::string& iso : childLocales_) {
    const LocaleDeepImp* child = dynamic_cast<const LocaleDeepImp*>(owner_->LocaleIfLoaded(iso));
    if (!child || child->Shadows(change)) continue;
    if (child->readOnly_)
      throw ExceptionConstraintViolatedImp(SOURCE, WithArgument(MSG_LOCALE_READ_ONLY, child->iso_));
    child->RequireChangeCanReach(change);
  }
}

void LocaleDeepImp::ApplyToDefinitions(const LocaleChange& change) {
  const LocaleChange inverse = Inverse(change);
  // A removed token is kept aside, so that an undo puts it back in its
  // place with its settings.
  const bool removal = change.kind == LocaleChange::TOKEN_REMOVED;
  for (DefinitionType type : KindsReachedBy(change))
    for (DefinitionImp* definition : std::vector<DefinitionImp*>(definitions_[type])) {
      CascadeStep step;
      step.definition = definition;
      step.inverse = inverse;
      const size_t at = Journal(std::move(step));
      if (removal) {
        TokenKeeper keeper;
        try {
          TokenKeeper::Listen listen(keeper);
          ApplyToDefinition(*definition, change);
        } catch (...) {
          (*cascade)[at].kept = std::move(keeper);
          throw;
        }
        (*cascade)[at].kept = std::move(keeper);
      } else {
        ApplyToDefinition(*definition, change);
      }
      Done(at);
    }
}

void LocaleDeepImp::Propagate(const LocaleChange& change, bool fromParent) {
  if (fromParent && Shadows(change)) return;
  // From a parent too: the parent asked RequireChangeCanReach first, and a
  // read-only locale that takes a change could never write it.
  RequireEditable(SOURCE);
  if (!fromParent) RequireChangeCanReach(change);
  CascadeScope scope;
  ApplyHere(change);
  scope.Commit();
}

void LocaleDeepImp::RestoreLog(std::vector<LocaleChange>& log) { changes_.swap(log); }

// ---- the cascade ----

namespace {

size_t Journal(CascadeStep&& step) {
  cascade->push_back(std::move(step));
  return cascade->size() - 1;
}

void Done(size_t at) { (*cascade)[at].done = true; }

}  // namespace

CascadeScope::CascadeScope() : owner_(cascade == nullptr) {
  if (!owner_) return;
  steps_ = new std::vector<CascadeStep>();
  try {
    batch_ = new RebuildBatch();
  } catch (...) {
    delete steps_;
    throw;
  }
  cascade = steps_;
}

CascadeScope::~CascadeScope() {
  if (!owner_) return;
  if (cascade == steps_) cascade = nullptr;
  if (!committed_) {
    Undo();
    // The diagrams never saw the edit: what they noted is dropped.
  }
  delete static_cast<RebuildBatch*>(batch_);
  delete steps_;
}

void CascadeScope::Origin(std::function<void()> undo) {
  if (owner_) origin_ = std::move(undo);
}

void CascadeScope::Undo() noexcept {
  try {
    if (origin_) origin_();
  } catch (...) {
  }
  // In the order the change went: each inverse meets the engine as the
  // change did (the datatype first, an embedded definition before its
  // embedders); the logs last, latest first.
  for (CascadeStep& step : *steps_) {
    try {
      if (step.kept) {
        // Even from a step that failed after taking it out.
        if (LocaleDeepImp* locale = step.definition->Locale()) locale->MakeCurrent();
        step.kept.PutBack();
        step.definition->RepopulateNodes();
      } else if (!step.done) {
        continue;
      } else if (step.definition) {
        ApplyToDefinition(*step.definition, step.inverse);
      } else if (step.child) {
        step.child->RetractLastChange();
      }
    } catch (...) {
    }
  }
  for (auto it = steps_->rbegin(); it != steps_->rend(); ++it)
    if (it->done && it->locale) it->locale->RestoreLog(it->log);
  steps_->clear();
}

void CascadeScope::Commit() {
  if (!owner_) return;
  cascade = nullptr;
  committed_ = true;
  RebuildBatch* batch = static_cast<RebuildBatch*>(batch_);
  std::vector<DefinitionImp*> rebuilt;
  try {
    batch->Commit(nullptr, &rebuilt);
  } catch (...) {
    // The engine goes back, then the diagrams already rebuilt once more.
    RebuildBatch back;
    Undo();
    try {
      back.Commit(&rebuilt);
    } catch (...) {
    }
    throw;
  }
}

void LocaleDeepImp::ApplyHere(const LocaleChange& change) {
  ApplyToDefinitions(change);

  // Logged first, so that a child not loaded yet gets it at save.
  {
    CascadeStep step;
    step.locale = this;
    step.log = changes_;
    const size_t at = Journal(std::move(step));
    changes_.push_back(change);
    Done(at);
  }
  changes_.back().appliedBy.clear();
  changes_.back().heldBy.clear();
  const size_t entry = changes_.size() - 1;
  for (const std::string& iso : std::vector<std::string>(childLocales_)) {
    LocaleImp* child = owner_->LocaleIfLoaded(iso);
    if (!child) continue;
    // A deep child journals its own steps; a shallow one holds the change
    // in memory and gives it back.
    CascadeStep step;
    if (child->IsShallow()) step.child = child;
    const size_t at = Journal(std::move(step));
    CallChange(*child, change);
    Done(at);
    changes_[entry].MarkApplied(iso);
    // Until its file is written, a shallow child holds it in memory only.
    if (child->IsShallow()) changes_[entry].heldBy.insert(iso);
  }
  DropDeliveredChanges();
}

void LocaleDeepImp::AddToken(const std::string& datatype, const std::string& token, bool fromParent) {
  Propagate(LocaleChange::Of(LocaleChange::TOKEN_ADDED, datatype, token, ""), fromParent);
}

void LocaleDeepImp::RemoveToken(const std::string& datatype, const std::string& token, bool fromParent) {
  Propagate(LocaleChange::Of(LocaleChange::TOKEN_REMOVED, datatype, token, ""), fromParent);
}

void LocaleDeepImp::RenameToken(const std::string& datatype, const std::string& oldToken,
                                const std::string& newToken, bool fromParent) {
  Propagate(LocaleChange::Of(LocaleChange::TOKEN_RENAMED, datatype, oldToken, newToken), fromParent);
}

void LocaleDeepImp::UpdateDatatypeName(const std::string& oldName, const std::string& newName, bool fromParent) {
  Propagate(LocaleChange::Of(LocaleChange::DATATYPE_RENAMED, oldName, "", newName), fromParent);
}

void LocaleDeepImp::UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                                 const std::string& newName, bool fromParent) {
  Propagate(LocaleChange::Of(LocaleChange::EMBEDDED_DEFINITION_RENAMED, oldName, "", newName, type), fromParent);
}

// ---- the change log ----

void LocaleDeepImp::DropDeliveredChanges() {
  const std::vector<std::string>& children = childIsoCodes_;
  const auto delivered = [&children](const LocaleChange& change) {
    return change.heldBy.empty() && std::all_of(children.begin(), children.end(), [&change](const std::string& iso) {
             return change.AppliedBy(iso);
           });
  };
  changes_.erase(std::remove_if(changes_.begin(), changes_.end(), delivered), changes_.end());
}

void LocaleDeepImp::ReceiveChanges(std::vector<LocaleChange>& changes) {
  bool refused = false;
  for (LocaleChange& change : changes) {
    if (change.AppliedBy(iso_)) continue;
    if (readOnly_ && !Shadows(change)) {
      // This file cannot be written in this session: the entry stays.
      refused = true;
      continue;
    }
    Propagate(change, true);
    change.MarkApplied(iso_);
    // The blocks a save's plan wrote may no longer match the diagrams.
    blocksWritten_ = false;
  }
  if (refused) throw ExceptionConstraintViolatedImp(SOURCE, WithArgument(MSG_LOCALE_READ_ONLY, iso_));
}

void LocaleDeepImp::JoinParentLog() {
  std::vector<LocaleChange>& logged = parent_->changes_;
  // A shallow object of this locale held some of them in memory only, and
  // went when this one was made.
  for (LocaleChange& change : logged)
    if (change.heldBy.erase(iso_)) change.appliedBy.erase(iso_);
  // A read-only locale takes none: the save reports the ones it needs.
  if (!readOnly_) ReceiveChanges(logged);
  parent_->DropDeliveredChanges();
}

void LocaleDeepImp::AdoptChangesToPass(const std::vector<LocaleChange>& changes) {
  for (const LocaleChange& change : changes) {
    changes_.push_back(change);
    changes_.back().heldBy.clear();
  }
  DropDeliveredChanges();
}

void LocaleDeepImp::DeliverChanges() {
  PopulateChildLocales();
  std::exception_ptr failure;
  for (const std::string& iso : std::vector<std::string>(childLocales_)) {
    LocaleImp* child = RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE);
    LocaleDeepImp* deep = dynamic_cast<LocaleDeepImp*>(child);
    try {
      if (deep) {
        deep->ReceiveChanges(changes_);
      } else {
        // Marks the entries it takes; on success all it held are written.
        std::vector<bool> written;
        for (const LocaleChange& change : changes_) written.push_back(change.AppliedBy(iso) && !change.heldBy.count(iso));
        try {
          child->ApplyChanges(changes_);
        } catch (...) {
          for (size_t i = 0; i < changes_.size(); ++i)
            if (changes_[i].AppliedBy(iso) && !written[i]) changes_[i].heldBy.insert(iso);
          throw;
        }
        for (LocaleChange& change : changes_) change.heldBy.erase(iso);
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  DropDeliveredChanges();
  if (failure) std::rethrow_exception(failure);
}

void LocaleDeepImp::ApplyChanges(std::vector<LocaleChange>& changes) {
  ReceiveChanges(changes);
  Save();
}

}  // namespace TVPP
