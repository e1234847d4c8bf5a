// The knowledge-base object: start and stop, the root and its locales, the
// lock probe, and the parent and child relations of the root's locales.
#include "objectmodel/zem/ImplementZem.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/locale/LocaleSavePlan.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/support/ValidityMemo.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "tvpp/Locale.h"

namespace TVPP {

// Out of line, so that the interface's type information lives in this library.
Zem::~Zem() = default;

namespace {

constexpr char SOURCE[] = "ImplementZem";

// The one knowledge-base object.
ZemImp* theZem = nullptr;

// The root as the folder it names now.  A relative root is resolved here,
// once: a later change of the current folder must not take the locales
// loaded, their locks and the save to another knowledge base.
std::string RequireFolder(const std::string& root) {
  const std::string resolved = AbsolutePath(root);
  if (resolved.empty() || !FolderExists(resolved))
    throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_INVALID_PATH, root));
  return resolved;
}

// A locale of the built-in table whose file was not found: the folders of
// the search path that this user may not read may hide it, and are named.
[[noreturn]] void ThrowNotSupported(zx_session_info_* session, const std::string& iso) {
  std::string why;
  std::string path;
  if (LocaleCatalog::Get().RowOfIso(iso) && SearchPathOf(session, path)) {
    for (size_t at = 0; at <= path.size();) {
      const size_t end = std::min(path.find(';', at), path.size());
      const std::string folder = path.substr(at, end - at);
      at = end + 1;
      if (folder.empty()) continue;
      if (FolderExists(folder) && access(folder.c_str(), R_OK | X_OK) != 0)
        why += (why.empty() ? "" : ", ") + ("the folder '" + folder + "' may not be read by this user");
    }
  }
  const std::string text = why.empty() ? iso : iso + " (its file was not found along the search path: " + why + ")";
  throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, text));
}

// Points the session at another root for one operation and puts the
// object's own root back on every path, throws included.  With no root of
// its own yet, the session keeps the given one.
class OtherRoot {
 public:
  OtherRoot(zx_session_info_* session, const std::string& own, const std::string& given)
      : session_(session), own_(own) {
    // Validity kept under one search path must not answer under another.
    NoteEdit();
    const std::string root = RequireFolder(given);
    const int status = zx_zem_path_set(session_, root.c_str());
    if (status < 0) {
      ExceptionSingleImp failure(status, session_);
      PutBack();
      throw failure;
    }
  }
  // The normal end: a failure to put the root back throws.
  void Restore() {
    restored_ = true;
    if (!own_.empty()) ZxCall(session_, zx_zem_path_set, own_.c_str());
  }
  ~OtherRoot() {
    if (!restored_) PutBack();
    NoteEdit();
  }
  OtherRoot(const OtherRoot&) = delete;
  OtherRoot& operator=(const OtherRoot&) = delete;

 private:
  void PutBack() {
    if (!own_.empty()) zx_zem_path_set(session_, own_.c_str());
  }

  zx_session_info_* session_;
  const std::string& own_;
  bool restored_ = false;
};

// The engine's iteration over the available locales, ended on every path.
class AvailableLocaleIteration {
 public:
  explicit AvailableLocaleIteration(zx_session_info_* session) {
    ZxCall(session, zx_available_locale_code_get_begin, &iterator_);
  }
  ~AvailableLocaleIteration() { zx_available_locale_code_get_end(iterator_); }
  AvailableLocaleIteration(const AvailableLocaleIteration&) = delete;
  AvailableLocaleIteration& operator=(const AvailableLocaleIteration&) = delete;
  zx_available_locale_iterator* get() const { return iterator_; }

 private:
  zx_available_locale_iterator* iterator_ = nullptr;
};

bool EndsWith(const std::string& text, const char* tail) {
  const std::string end(tail);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// ---- start and stop ----

ZemImp::ZemImp() {
  const int status = zx_aaaavg(&session_, nullptr);
  if (status < 0) throw ExceptionSingleImp(status, session_);
  // All text crosses the engine interface as UTF-8.
  SessionToUtf8OrClose(session_);
  // An editor sees, edits and runs every definition, surfaced or not.
  zx_options_set(session_, zx_options_get(session_) | ZX_OPT_ALL_SURFACED);
}

ZemImp::~ZemImp() {
  CloseImportRecord();
  Cleanup();
  zx_close(session_);
}

ZemImp* ZemImp::PoolNew() { return PoolNewObject<ZemImp>(); }

ZemImp* ZemImp::Instance() { return theZem; }

// ---- the root and its locales ----

void ZemImp::Path(const std::string& root) {
  const std::string resolved = RequireFolder(root);
  NoteEdit();
  ZxCall(session_, zx_zem_path_set, resolved.c_str());
  // A save that ended half done is finished before any locale file is read,
  // shallow ones included.  One this process may not finish (made along
  // another search path, or in a folder it may not write) refuses the
  // locales it names at their activation, as the engine's loads do; one
  // under way in another process is waited for by each activation (within
  // the engine's bound), not refused here.
  const int recovered = zx_save_journal_recover(session_);
  if (recovered != ZX_E_WRITE && recovered != ZX_E_FILE_LOCKED) ZxCheck(session_, recovered);
  root_ = resolved;
  PopulateLocales();
}

void ZemImp::PopulateLocales() {
  Cleanup();
  ForEachAvailableLocale([this](const std::string& iso) { locales_.emplace(iso, nullptr); });
}

void ZemImp::Cleanup() {
  for (auto& entry : locales_) {
    LocaleImp* locale = entry.second;
    // Emptied first, so that a locale being destroyed never reaches itself.
    entry.second = nullptr;
    if (locale) locale->Destroy();
  }
  locales_.clear();
  parents_.clear();
}

template <class Found>
void ZemImp::ForEachAvailableLocale(Found found) const {
  AvailableLocaleIteration iteration(session_);
  for (;;) {
    int code = -1;
    ZxCheck(session_, zx_available_locale_code_get_next(iteration.get(), &code));
    if (code == -1) break;
    char iso[ISO_BUFFER_SIZE] = {0};
    ZxCall(session_, zx_locale_iso_name_get_by_code, code, iso);
    found(std::string(iso));
  }
}

bool ZemImp::IsAvailable(const std::string& iso) const { return locales_.count(iso) != 0; }

LocaleImp* ZemImp::LocaleIfLoaded(const std::string& iso) const {
  const auto it = locales_.find(iso);
  return it == locales_.end() ? nullptr : it->second;
}

Locale* ZemImp::ActivateLocale(const std::string& iso) {
  return dynamic_cast<Locale*>(LoadLocaleDeep(iso, nullptr));
}

LocaleImp* ZemImp::LoadLocaleDeep(const std::string& iso, zx_lock* lock) {
  const auto it = locales_.find(iso);
  if (it == locales_.end()) ThrowNotSupported(session_, iso);
  // An active locale is not loaded again; the lock is then not used.
  if (it->second && !it->second->IsShallow()) return it->second;
  // A shallow object steps aside while the deep one loads (the new locale
  // activates its parents through here; the map's entries stay where they
  // are meanwhile).  It comes back, whole, when the load fails; else it
  // hands over what it wrote and has not yet passed on.
  LocaleImp* shallow = it->second;
  it->second = nullptr;
  LocaleImp* deep = nullptr;
  try {
    deep = Factories().deep(session_, iso, lock, this);
  } catch (...) {
    it->second = shallow;
    throw;
  }
  if (!deep) {
    it->second = shallow;
    return nullptr;
  }
  it->second = deep;
  if (shallow) {
    const auto* file = dynamic_cast<const LocaleShallowImp*>(shallow);
    if (LocaleDeepImp* loaded = dynamic_cast<LocaleDeepImp*>(deep); loaded && file)
      loaded->AdoptChangesToPass(file->ChangesPassedOn());
    shallow->Destroy();
  }
  return deep;
}

LocaleImp* ZemImp::LoadLocaleShallow(const std::string& iso) {
  const auto it = locales_.find(iso);
  if (it == locales_.end()) ThrowNotSupported(session_, iso);
  if (!it->second) it->second = Factories().shallow(session_, iso, this);
  return it->second;
}

void ZemImp::LoadedLocales(std::vector<Locale*>& out) const {
  out.clear();
  for (const auto& entry : locales_) {
    if (!entry.second || entry.second->IsShallow()) continue;
    if (Locale* locale = dynamic_cast<Locale*>(entry.second)) out.push_back(locale);
  }
}

void ZemImp::UsageOfLibrary(const std::string& file, const std::string& iso, bool flag,
                            std::vector<UserOfFileLoaded>& loaded, std::vector<UserOfFileNotLoaded>& notLoaded) {
  if (!IsAvailable(iso)) ThrowNotSupported(session_, iso);
  LocaleImp* locale = RequirePoolObject(LoadLocaleShallow(iso), SOURCE);
  locale->UsageOfLibrary(file, flag, loaded, notLoaded);
}

bool ZemImp::LibraryIsLoaded(const std::string& file) const {
  return zx_zem_file_is_loaded(session_, file.c_str()) == 0;
}

// ---- available locales and the lock probe ----

void ZemImp::AppendDescription(const std::string& iso, bool countryOnly, std::vector<LocaleDescription>& out) const {
  const LocaleCatalogRow* row = LocaleCatalog::Get().RowOfIso(iso);
  // Catalogue roots and language locales have no second inherited code.
  if (!row || (countryOnly && row->inherited[1] == -1)) return;
  LocaleDescription description;
  description.iso = iso;
  description.description = row->description;
  description.lockedByOther = LocaleLockedByOther(iso, description.lockStatus, description.lockMessage);
  out.push_back(std::move(description));
}

void ZemImp::AvailableLocales(std::vector<LocaleDescription>& out, bool countryOnly) const {
  out.clear();
  for (const auto& entry : locales_) AppendDescription(entry.first, countryOnly, out);
}

void ZemImp::AvailableLocalesFromPath(const std::string& root, std::vector<LocaleDescription>& out,
                                      bool countryOnly) const {
  out.clear();
  OtherRoot other(session_, root_, root);
  ForEachAvailableLocale([&](const std::string& iso) { AppendDescription(iso, countryOnly, out); });
  other.Restore();
}

bool ZemImp::LocaleLockedByOther(const std::string& iso, int& code, std::string& message) const {
  code = 0;
  message.clear();
  // A file read from a cut save's kept copy is no file to lock: the locale
  // opens read-only, saying why, and is listed so.
  const std::string around = LocaleReadAroundCause(session_, iso);
  if (!around.empty()) {
    code = ZX_E_WRITE;
    message = "TV error " + std::to_string(code) + ": " + around;
    return true;
  }
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso.c_str(), name);
  EngineLock lock(session_);
  // The stored form the engine reads is the one to probe: ".zem" when it
  // exists, else ".tvd"; with neither, the lock reports the missing file.
  std::string found(PATH_BUFFER_SIZE, '\0');
  int kind = ZX_FILE_ZEM;
  if (zx_file_exists(session_, name, 0, &found[0]) == 0 && EndsWith(found.c_str(), ".tvd")) kind = ZX_FILE_TVD;
  const int status = zx_lock_create(session_, name, kind, lock.get(), nullptr);
  if (status >= 0) return false;
  code = status;
  message = ExceptionSingleImp(status, session_).Message();
  return true;
}

bool ZemImp::LocaleLockedByOther(const std::string& root, const std::string& iso, int& code,
                                 std::string& message) const {
  OtherRoot other(session_, root_, root);
  const bool locked = LocaleLockedByOther(iso, code, message);
  other.Restore();
  return locked;
}

// ---- parents and children ----

std::string ZemImp::GetParentIsoFromFile(const std::string& iso) const {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso.c_str(), name);
  std::string full(PATH_BUFFER_SIZE, '\0');
  if (zx_file_exists(session_, name, 0, &full[0]) != 0) return "";
  XmlDocument document(session_);
  // The path found, as it is: a file of a cut save may be found as the copy
  // that save kept, whose name is no locale file's.
  ZxCall(session_, zx_xml_read, full.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, document.Out());
  char value[PROPERTY_BUFFER_SIZE] = {0};
  // An absent property reads as empty: no parent.
  ZxCall(session_, zx_aaaaxh, document.get(), "Parent Locale", value);
  if (!value[0]) return "";
  char parent[ISO_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_iso_name_from_filename, value, parent);
  return parent;
}

const std::string& ZemImp::ParentIso(const std::string& iso) const {
  const auto known = parents_.find(iso);
  if (known != parents_.end()) return known->second;
  std::string parent = GetParentIsoFromFile(iso);
  if (parent.empty()) {
    const LocaleCatalog& catalog = LocaleCatalog::Get();
    const LocaleCatalogRow* row = catalog.RowOfIso(iso);
    const LocaleCatalogRow* up = row ? catalog.RowOfCode(row->inherited[0]) : nullptr;
    if (up) parent = up->iso;
  }
  return parents_.emplace(iso, std::move(parent)).first->second;
}

void ZemImp::GetChildLocaleIsoCodes(const std::string& iso, std::vector<std::string>& out) const {
  out.clear();
  for (const auto& entry : locales_)
    if (ParentIso(entry.first) == iso) out.push_back(entry.first);
}

void ZemImp::GetChildLocaleIsoCodes(const LocaleImp* locale, std::vector<std::string>& out) const {
  GetChildLocaleIsoCodes(locale->ISO(), out);
}

// ---- saving ----

bool ZemImp::MustConvertOnSave() const {
  for (const auto& entry : locales_) {
    const LocaleDeepImp* deep = dynamic_cast<const LocaleDeepImp*>(entry.second);
    if (deep && !deep->SupersededFile().empty()) return true;
  }
  return false;
}

struct ZemImp::SavedState {
  std::map<std::string, LocaleDeepImp::Unsaved> deep;
  std::map<std::string, LocaleShallowImp::Unsaved> shallow;
};

void ZemImp::Save() {
  // Nothing is written while any definition anywhere is invalid.
  std::vector<LocaleDeepImp*> roots;
  for (const auto& entry : locales_) {
    LocaleDeepImp* deep = dynamic_cast<LocaleDeepImp*>(entry.second);
    if (!deep) continue;
    std::string invalid;
    if (!deep->AllDefinitionsValid(&invalid))
      throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_NOT_VALID, invalid));
    if (!deep->ParentLocale()) roots.push_back(deep);
  }
  // Every file a change must reach is checked before the first write; if
  // one cannot be written, nothing is, and every reason is reported.
  LocaleSavePlan plan(session_);
  // A locale whose own file went from under it is named before any other
  // file is read: its neighbours are most likely gone with it.
  for (const auto& entry : locales_)
    if (const auto* deep = dynamic_cast<const LocaleDeepImp*>(entry.second)) deep->PlanOwnFile(plan);
  if (plan.Refused()) plan.ThrowRefusals();
  for (LocaleDeepImp* root : roots) root->PlanSave(plan, {});
  // A save writes beside files that must still be what the locales were
  // loaded from: one put back from a backup meanwhile would make a mixed set.
  const auto refuseChanged = [this](LocaleSavePlan& refusals) {
    for (const auto& entry : locales_)
      if (const auto* deep = dynamic_cast<const LocaleDeepImp*>(entry.second)) deep->PlanFileAsLoaded(refusals);
  };
  if (!plan.Targets().empty()) refuseChanged(plan);
  if (plan.Refused()) plan.ThrowRefusals();
  if (plan.Targets().empty()) return;
  DropImportRecord();

  for (LocaleDeepImp* root : roots) root->DeliverToDeepLocales();
  // Should a write still fail, every file and every locale object goes back
  // to how it was before the first write, the changes pending again.
  const SavedState before = Remember();
  plan.Keep();
  try {
    // Again once the save holds its folders.
    LocaleSavePlan again(session_);
    refuseChanged(again);
    if (again.Refused()) again.ThrowRefusals();
    for (LocaleDeepImp* root : roots) root->Save();
    plan.Commit();
  } catch (...) {
    plan.PutBack();
    Restore(before);
    throw;
  }
}

ZemImp::SavedState ZemImp::Remember() const {
  SavedState state;
  for (const auto& entry : locales_) {
    if (const auto* deep = dynamic_cast<const LocaleDeepImp*>(entry.second))
      state.deep.emplace(entry.first, deep->Remember());
    else if (const auto* shallow = dynamic_cast<const LocaleShallowImp*>(entry.second))
      state.shallow.emplace(entry.first, shallow->Remember());
  }
  return state;
}

void ZemImp::Restore(const SavedState& state) {
  for (auto& entry : locales_) {
    if (!entry.second) continue;
    if (auto* deep = dynamic_cast<LocaleDeepImp*>(entry.second)) {
      const auto saved = state.deep.find(entry.first);
      if (saved != state.deep.end()) deep->Restore(saved->second);
    } else if (auto* shallow = dynamic_cast<LocaleShallowImp*>(entry.second)) {
      const auto saved = state.shallow.find(entry.first);
      if (saved != state.shallow.end()) {
        shallow->Restore(saved->second);
      } else {
        // Made during the save: what it holds came from what is put back.
        entry.second = nullptr;
        shallow->Destroy();
      }
    }
  }
}

}  // namespace TVPP

TVPP::Zem* ObtainZem() {
  ZxbMemPool::initPool();
  if (!TVPP::theZem) TVPP::theZem = TVPP::ZemImp::PoolNew();
  return TVPP::theZem;
}

void ReleaseZem() {
  if (TVPP::ZemImp* zem = TVPP::theZem) {
    TVPP::theZem = nullptr;
    PoolDestroy(zem);
  }
  // Nothing else can be alive once the knowledge-base object is gone.
  ZxbMemPool::freePool();
}
