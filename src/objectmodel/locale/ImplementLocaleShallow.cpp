// The shallow locale: changes carried into a locale file that is not loaded,
// and usage queries answered from it.
#include "objectmodel/locale/ImplementLocaleShallow.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "objectmodel/locale/LocaleFileItems.h"
#include "objectmodel/locale/LocaleOwner.h"
#include "objectmodel/locale/LocaleSavePlan.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementLocaleShallow";

void RequireFromParent(bool fromParent) {
  if (!fromParent) throw ExceptionInvalidInputImp(SOURCE, MSG_FROM_PARENT_REQUIRED);
}

// The slots depend on the kind. Renaming token "rome" to "roma" in datatype "City" gives first
// "City", second "rome", third "roma". Renaming a datatype or definition puts the old name in
// first and the new one in third, and leaves second empty.
LocaleChange Change(LocaleChange::Kind kind, const std::string& first, DefinitionType type, const std::string& second,
                    const std::string& third) {
  return LocaleChange::Of(kind, first, second, third, type);
}

// Works only while the enumerators lie in one unbroken run from TOKEN_REMOVED to
// EMBEDDED_DEFINITION_RENAMED. A kind placed outside that run is ignored by both Receive and
// PlanSave.
bool IsKnownKind(int32_t kind) {
  return kind >= LocaleChange::TOKEN_REMOVED && kind <= LocaleChange::EMBEDDED_DEFINITION_RENAMED;
}

}  // namespace

// Clears the flag on every way out of the scope, a throw included. Create one only after testing
// that visiting_ is false: the destructor always sets it to false, so a nested one would end the
// outer visit early.
class LocaleShallowImp::Visit {
 public:
  explicit Visit(bool& visiting) : visiting_(visiting) { visiting_ = true; }
  ~Visit() { visiting_ = false; }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

 private:
  bool& visiting_;
};

LocaleShallowImp* LocaleShallowImp::PoolNew(zx_session_info_* session, const std::string& iso,
                                            LocaleOwner* owner) {
  return PoolNewObject<LocaleShallowImp>(session, iso, owner);
}

LocaleShallowImp::LocaleShallowImp(zx_session_info_* session, const std::string& iso, LocaleOwner* owner)
    : LocaleImp(session, iso, owner) {
  // Runs this class's own Load, since a constructor does not dispatch further down. If the read
  // throws, document_ is still null and the destructor does not run.
  Load(iso, false);
}

LocaleShallowImp::~LocaleShallowImp() { zx_aaaaxj(session_, document_); }

void LocaleShallowImp::Destroy() { PoolDestroy(this); }

// ---- the file ----

void LocaleShallowImp::Load(const std::string& iso, bool) {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso.c_str(), name);
  XmlDocument read(session_);
  ZxCall(session_, zx_xml_read, name, ZX_XML_ENCIPHERED, read.Out());
  // Changes not yet written show in the new document too.
  LocaleFileItems items(session_, *read.get());
  // Replayed in the order received, because a later change can build on an earlier one. Shadowing
  // is decided anew against the file just read.
  for (Received& received : received_) {
    received.shadowed = items.Shadows(received.change);
    if (!received.shadowed) items.Apply(received.change);
  }
  // The members are replaced only now, so a failed read or replay leaves the previous document and
  // file name in place.
  fileName_ = name;
  zx_aaaaxj(session_, document_);
  document_ = read.Release();
}

int LocaleShallowImp::Unload() {
  const int status = zx_aaaaxj(session_, document_);
  // Cleared whatever the status, as null is what makes LoadedDocument read the file again. The
  // lists of changes are not touched.
  document_ = nullptr;
  return status;
}

// The reference holds only until the next Load, Unload or Save, each of which frees the document
// behind it.
zx_xml_file& LocaleShallowImp::LoadedDocument() {
  if (!document_) Load(iso_, false);
  return *document_;
}

void LocaleShallowImp::Save() {
  // Changes may have been received without altering the document, for instance when the token to
  // rename does not occur in this file. Nothing needs writing then, but the children may still use
  // the token, so the unshadowed changes are settled for passing on.
  if (!dirty_) {
    Settle();
    return;
  }
  EngineLock lock(session_);
  // The stored form the file was read in: ".zem", else ".tvd".
  std::string path(PATH_BUFFER_SIZE, '\0');
  int status = zx_lock_create(session_, fileName_.c_str(), ZX_FILE_ZEM, lock.get(), &path[0]);
  // A locked ".zem" is reported and not bypassed: falling through to ".tvd" would write a
  // different file from the one another holder is editing.
  if (status < 0 && status != ZX_E_FILE_LOCKED)
    status = zx_lock_create(session_, fileName_.c_str(), ZX_FILE_TVD, lock.get(), &path[0]);
  ZxCheck(session_, status);
  // The buffer was handed over at full size filled with zeros. Cutting it at the first zero gives
  // the real path, or an empty string if none was filled in.
  path.resize(std::strlen(path.c_str()));
  // With locking off no file is held, and nothing may be written blind.
  if (path.empty()) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_FILE_NOT_LOCKED, fileName_));

  // What the file holds now, another holder's edits included.
  XmlDocument fresh(session_);
  ZxCall(session_, zx_xml_read, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, fresh.Out());
  LocaleFileItems items(session_, *fresh.get());
  // The new shadow flags are collected aside, so that a throw before the write is done leaves
  // received_ as it was for the next attempt.
  std::vector<bool> shadowed;
  bool changed = false;
  for (const Received& received : received_) {
    shadowed.push_back(items.Shadows(received.change));
    if (!shadowed.back() && items.Apply(received.change)) changed = true;
  }
  if (changed) LocaleWriteAttempt(path);
  // Being dirty does not mean a write follows: if another holder has already made the same rename,
  // Apply alters nothing in the fresh copy and the file is left alone.
  if (changed)
    ZxCall(session_, zx_aaaaxd, ENCODING_UTF8, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, fresh.get());

  zx_aaaaxj(session_, document_);
  document_ = fresh.Release();
  // Must come before Settle, which uses these flags to choose what goes on to the children.
  for (size_t i = 0; i < received_.size(); ++i) received_[i].shadowed = shadowed[i];
  dirty_ = false;
  Settle();
}

void LocaleShallowImp::Restore(const Unsaved& unsaved) {
  received_ = unsaved.received;
  pending_ = unsaved.pending;
  dirty_ = unsaved.dirty;
  // Read again at the next use, with the changes not written applied.
  Unload();
}

void LocaleShallowImp::PlanSave(LocaleSavePlan& plan, const std::vector<LocaleChange>& incoming) {
  // A locale reached by two routes is planned once, with the changes that came by the first.
  if (!plan.FirstVisit(iso_)) return;
  // What its save would apply to the file as it is now: the changes held,
  // then those it would take.
  std::vector<LocaleChange> taking;
  for (const Received& received : received_) taking.push_back(received.change);
  for (const LocaleChange& change : incoming) {
    // The same changes that ApplyChanges and Receive would pass over, so that the plan matches the
    // later save.
    if (!IsKnownKind(change.kind) || change.AppliedBy(iso_)) continue;
    taking.push_back(change);
    taking.back().appliedBy.clear();
    taking.back().heldBy.clear();
  }
  // Starts with the changes already written here that some child has yet to take. They need no
  // write in this file but may alter those below.
  std::vector<LocaleChange> outgoing = pending_;
  if (!taking.empty()) {
    XmlDocument now(session_);
    const int status = zx_xml_read(session_, fileName_.c_str(), ZX_XML_ENCIPHERED, now.Out());
    // Recorded as a refusal and not thrown, so the walk still reaches the children.
    if (status < 0) {
      plan.Refuse(iso_, ExceptionSingleImp(status, session_).Message());
    } else {
      LocaleFileItems items(session_, *now.get());
      bool alters = false;
      // All changes are tried on one copy in sequence: with A renamed to B and then B to C, the
      // second finds its token only because the first was applied. A change that alters nothing
      // here is still passed on; a shadowed one is not.
      for (const LocaleChange& change : taking) {
        if (items.Shadows(change)) continue;
        if (items.Apply(change)) alters = true;
        outgoing.push_back(change);
      }
      if (alters) plan.WriteShallow(iso_, fileName_);
    }
  }
  owner_->GetChildLocaleIsoCodes(this, childIsoCodes_);
  for (const std::string& iso : std::vector<std::string>(childIsoCodes_))
    RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE)->PlanSave(plan, outgoing);
}

// ---- changes ----

void LocaleShallowImp::Receive(const LocaleChange& change) {
  if (!IsKnownKind(change.kind)) return;
  LocaleFileItems items(session_, LoadedDocument());
  // Shadowing is judged before Apply touches the document, and the change is copied, so clearing
  // the marks below leaves the caller's own marks intact.
  Received received{change, items.Shadows(change)};
  // The marks to come are those of this locale's children.
  received.change.appliedBy.clear();
  try {
    if (!received.shadowed && items.Apply(received.change)) dirty_ = true;
    // Recorded only after Apply has succeeded. If Apply throws, the change is absent from the list
    // and the next read does not replay it.
    received_.push_back(std::move(received));
  } catch (...) {
    // The document may hold part of the change: read again when next asked.
    Unload();
    throw;
  }
}

void LocaleShallowImp::RetractLastChange() {
  if (received_.empty()) return;
  // The dirty mark stays set. A later Save then takes the lock and compares again, but writes only
  // if one of the remaining changes alters the file.
  received_.pop_back();
  // The next look reads the file again with the changes still held.
  Unload();
}

void LocaleShallowImp::Settle() {
  // Appended behind older pending changes, so children get them in the order they were received.
  // Shadowed ones are dropped here, as the file's own item stops them.
  for (Received& received : received_)
    if (!received.shadowed) pending_.push_back(std::move(received.change));
  received_.clear();
}

void LocaleShallowImp::ApplyChanges(std::vector<LocaleChange>& changes) {
  // The mark matters to the caller: its PassOn drops a change only when every child has marked it,
  // so an unmarked one would stay pending there.
  if (visiting_) {
    // Reached again through a loop of parents: these changes started here.
    for (LocaleChange& change : changes) change.MarkApplied(iso_);
    return;
  }
  Visit visit(visiting_);
  for (LocaleChange& change : changes) {
    // The marks sit on the caller's own list. If the second of three changes throws, the first is
    // marked and skipped at the next call, while the other two are offered again.
    if (change.AppliedBy(iso_)) continue;
    Receive(change);
    change.MarkApplied(iso_);
  }
  // Only what reached the file goes on: a failed save throws before.
  Save();
  PassOn();
}

void LocaleShallowImp::PassOn() {
  owner_->GetChildLocaleIsoCodes(this, childIsoCodes_);
  // A copy, because the list is needed again after the loop to test the marks, and must be the
  // same one that was visited.
  const std::vector<std::string> children = childIsoCodes_;
  std::exception_ptr failure;
  for (const std::string& iso : children) {
    try {
      // Called even when pending_ is empty, which gives a child the chance to save and pass on
      // what an earlier failure left behind.
      RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE)->ApplyChanges(pending_);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  const auto takenByAll = [&children](const LocaleChange& change) {
    return std::all_of(children.begin(), children.end(),
                       [&change](const std::string& iso) { return change.AppliedBy(iso); });
  };
  // With children "de" and "fr", a change taken by "de" while "fr" failed stays, carrying the mark
  // of "de"; next time only "fr" takes it. Without children the test holds for every change and
  // the list empties.
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), takenByAll), pending_.end());
  if (failure) std::rethrow_exception(failure);
}

void LocaleShallowImp::AddToken(const std::string& datatype, const std::string& token, bool fromParent) {
  RequireFromParent(fromParent);
  Receive(Change(LocaleChange::TOKEN_ADDED, datatype, DEFINITION_NONE, token, ""));
}

void LocaleShallowImp::RemoveToken(const std::string& datatype, const std::string& token, bool fromParent) {
  RequireFromParent(fromParent);
  Receive(Change(LocaleChange::TOKEN_REMOVED, datatype, DEFINITION_NONE, token, ""));
}

void LocaleShallowImp::RenameToken(const std::string& datatype, const std::string& oldToken,
                                   const std::string& newToken, bool fromParent) {
  RequireFromParent(fromParent);
  Receive(Change(LocaleChange::TOKEN_RENAMED, datatype, DEFINITION_NONE, oldToken, newToken));
}

void LocaleShallowImp::UpdateDatatypeName(const std::string& oldName, const std::string& newName, bool fromParent) {
  RequireFromParent(fromParent);
  Receive(Change(LocaleChange::DATATYPE_RENAMED, oldName, DEFINITION_NONE, "", newName));
}

void LocaleShallowImp::UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                                    const std::string& newName, bool fromParent) {
  RequireFromParent(fromParent);
  Receive(Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, oldName, type, "", newName));
}

// ---- children and usage ----

void LocaleShallowImp::PopulateChildLocales() {
  owner_->GetChildLocaleIsoCodes(this, childIsoCodes_);
  for (const std::string& iso : childIsoCodes_) RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE);
}

namespace {

// Calls ask on the locale object of each ISO code, resolved through the map
// at each call; stops at the first true.
template <class Ask>
bool AskEach(LocaleOwner& owner, const std::vector<std::string>& isos, Ask ask) {
  // Iterates over a copy, so that refilling the caller's list during a call does not disturb the
  // loop.
  for (const std::string& iso : std::vector<std::string>(isos))
    if (ask(*RequirePoolObject(owner.LoadLocaleShallow(iso), SOURCE))) return true;
  return false;
}

}  // namespace

void LocaleShallowImp::UsageOfToken(const std::string& datatype, const std::string& token, bool fromParent,
                                    std::vector<UserOfFileLoaded>& loaded,
                                    std::vector<UserOfFileNotLoaded>& notLoaded) {
  RequireFromParent(fromParent);
  if (visiting_) return;
  Visit visit(visiting_);
  LocaleFileItems items(session_, LoadedDocument());
  // A datatype of its own hides the parent's, so neither this file nor the locales below it are
  // searched.
  if (items.DefinesDatatype(datatype)) return;
  items.UsersOfToken(datatype, token, iso_, notLoaded);
  PopulateChildLocales();
  AskEach(*owner_, childIsoCodes_, [&](LocaleImp& child) {
    child.UsageOfToken(datatype, token, true, loaded, notLoaded);
    // Returning false keeps AskEach going, as users are wanted from all children and not just the
    // first.
    return false;
  });
}

bool LocaleShallowImp::UsageOfDatatype(const std::string& name, bool fromParent, DefinitionUser& user) {
  RequireFromParent(fromParent);
  if (visiting_) return false;
  Visit visit(visiting_);
  LocaleFileItems items(session_, LoadedDocument());
  if (items.DefinesDatatype(name)) return false;
  // The own file is asked before the children, and the first user found ends the search.
  if (items.FirstUserOfDatatype(name, iso_, user)) return true;
  PopulateChildLocales();
  return AskEach(*owner_, childIsoCodes_, [&](LocaleImp& child) { return child.UsageOfDatatype(name, true, user); });
}

std::string LocaleShallowImp::DatatypeNameHeld(const std::string& name, const std::string& oldName) {
  if (visiting_) return "";
  Visit visit(visiting_);
  LocaleFileItems items(session_, LoadedDocument());
  // The order of the tests matters. When "City" is to become "Town", a locale with its own "City"
  // is untouched by the rename, so a "Town" in it is no conflict. Otherwise its own "Town" is one,
  // and its ISO code is returned.
  if (items.DefinesDatatype(oldName)) return "";
  if (items.DefinesDatatype(name)) return iso_;
  std::string holder;
  PopulateChildLocales();
  AskEach(*owner_, childIsoCodes_, [&](LocaleImp& child) {
    holder = child.DatatypeNameHeld(name, oldName);
    return !holder.empty();
  });
  return holder;
}

bool LocaleShallowImp::UsageOfDefinition(const std::string& name, DefinitionType type, bool fromParent,
                                         DefinitionUser& user) {
  RequireFromParent(fromParent);
  if (visiting_) return false;
  Visit visit(visiting_);
  LocaleFileItems items(session_, LoadedDocument());
  // Matched by name and type together; a definition of the same name but another type does not
  // stop the question.
  if (items.DefinesDefinition(name, type)) return false;
  if (items.FirstUserOfDefinition(name, type, iso_, user)) return true;
  PopulateChildLocales();
  return AskEach(*owner_, childIsoCodes_,
                 [&](LocaleImp& child) { return child.UsageOfDefinition(name, type, true, user); });
}

void LocaleShallowImp::UsageOfLibrary(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                                      std::vector<UserOfFileNotLoaded>& notLoaded) {
  if (flag || visiting_) return;
  Visit visit(visiting_);
  // No shadow test here: whatever this file defines, the question goes on to the children.
  LocaleFileItems(session_, LoadedDocument()).UsersOfLibrary(file, iso_, notLoaded);
  const auto ask = [&](LocaleImp& child) {
    child.UsageOfLibrary(file, false, loaded, notLoaded);
    return false;
  };
  PopulateChildLocales();
  AskEach(*owner_, childIsoCodes_, ask);
  // A language child that is also a child has answered already.
  ChildLocalesForUpdate();
  // With children a and b and language children b and c, only c is asked here; asking b twice
  // would list its users twice.
  std::vector<std::string> languageOnly;
  for (const std::string& iso : languageChildIsoCodes_)
    if (std::find(childIsoCodes_.begin(), childIsoCodes_.end(), iso) == childIsoCodes_.end())
      languageOnly.push_back(iso);
  AskEach(*owner_, languageOnly, ask);
}

}  // namespace TVPP
