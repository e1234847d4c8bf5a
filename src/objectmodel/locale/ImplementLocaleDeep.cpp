// The deep locale: activation, loading and population, the ancestry and
// the child list, look-ups, and destruction.
#include "objectmodel/locale/ImplementLocaleDeep.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/locale/LocaleFileItems.h"
#include "objectmodel/locale/LocaleOwner.h"
#include "objectmodel/locale/LocaleSavePlan.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/StandIns.h"
#include "tvpp/Node.h"
#include "tvpp/Note.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementLocaleDeep";
constexpr char DATATYPE_ITEM[] = "Datatype";

// How the engine refuses an edit load's lock: another holder (or an
// eleventh file), or a lock file that cannot be made.
bool LockRefused(int status) {
  return status == ZX_E_FILE_NOT_FOUND || status == ZX_E_FILE_LOCKED || status == ZX_E_WRITE;
}

bool EndsWith(const char* text, const char* tail) {
  const size_t length = std::strlen(text), end = std::strlen(tail);
  return length >= end && std::strcmp(text + length - end, tail) == 0;
}

std::string ItemLine(const char* kind, unsigned index, const std::string& message) {
  return std::string(kind) + " " + std::to_string(index) + ": " + message;
}

// The files a load's errors name ("... in file <name>: ..."), with and
// without the last extension (a scheme is reported as "nicknames.sch" and
// named "nicknames").  Only candidates: a definition's item must name one,
// and the definition lack it, for it to count as a library left out.
std::map<std::string, std::string> UnreadCandidates(const std::vector<std::string>& errors) {
  static const std::string IN_FILE = " in file ";
  std::map<std::string, std::string> candidates;
  for (const std::string& line : errors) {
    const size_t at = line.find(IN_FILE);
    if (at == std::string::npos) continue;
    const size_t from = at + IN_FILE.size();
    const size_t colon = line.find(':', from);
    const std::string name = line.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (name.empty() || !IsBareFileName(name)) continue;
    candidates.emplace(name, name);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) candidates.emplace(name.substr(0, dot), name);
  }
  return candidates;
}

// The ancestors the outermost edit load of an open found held by others (or
// read from a cut save's kept copies), each with its cause: their own loads,
// which follow within it, open them read-only saying so.
thread_local std::map<std::string, std::string>* heldAboveOpen = nullptr;

// Sets heldAboveOpen for the outermost edit load only.
class HeldAboveScope {
 public:
  HeldAboveScope(std::map<std::string, std::string>& held, bool edit) : outermost_(edit && !heldAboveOpen) {
    if (outermost_) heldAboveOpen = &held;
  }
  ~HeldAboveScope() {
    if (outermost_) heldAboveOpen = nullptr;
  }
  HeldAboveScope(const HeldAboveScope&) = delete;
  HeldAboveScope& operator=(const HeldAboveScope&) = delete;
  bool Outermost() const { return outermost_; }

 private:
  bool outermost_;
};

// "user <uid>", with the name the system knows it by.
std::string UserNamed(uid_t uid) {
  std::string text = "user " + std::to_string(uid);
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    text += " (" + std::string(found->pw_name) + ")";
  return text;
}

bool OwnerOf(const std::string& path, uid_t& uid) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  uid = st.st_uid;
  return true;
}

// The library type a file name's extension gives; -1 when none does.
int LibraryTypeOfFile(const std::string& file) {
  for (int type = 0; type < NUM_LIBRARY_TYPES; ++type) {
    const LibraryTypeInfo* info = LibraryTypeInfoOf(static_cast<LibraryType>(type));
    if (info && EndsWith(file.c_str(), info->sourceExtension)) return type;
  }
  return -1;
}

}  // namespace

std::string LocaleReadAroundCause(zx_session_info_* session, const std::string& iso) {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session, zx_locale_get_file_name, iso.c_str(), name);
  std::string found(PATH_BUFFER_SIZE, '\0');
  if (zx_file_exists(session, name, 0, &found[0]) != 0) return "";
  found.resize(std::strlen(found.c_str()));
  std::string folder, base;
  FileSplit(found, folder, base);
  const std::string own(name);
  if (EqualIgnoringCase(base, own + ".zem") || EqualIgnoringCase(base, own + ".tvd")) return "";
  // The engine finds the file of a save it may not finish as the copy that
  // save kept: ".<file>.<pid>.<n>.kept" beside it.
  std::string file = base.size() > 1 && base[0] == '.' ? base.substr(1) : base;
  for (int part = 0; part < 3; ++part) file.erase(std::min(file.rfind('.'), file.size()));
  const std::string journal = FileJoin(folder, ".save-journal.log");
  std::string who;
  uid_t saver = 0, folderOwner = 0;
  if (!FolderWritable(folder)) {
    who = "a user who may write the folder '" + folder + "'";
  } else if (OwnerOf(journal, saver) || OwnerOf(found, saver)) {
    // Writable, yet not finished here: the sticky bit keeps that save's
    // files to their owner.
    who = UserNamed(saver);
    if (OwnerOf(folder, folderOwner) && folderOwner != saver) who += ", the folder's owner " + UserNamed(folderOwner);
    who += " or an administrator (the folder has the sticky bit, and that save's files are theirs)";
  } else {
    who = "the user whose save it is";
  }
  return WithArgument(MSG_LOCALE_READ_AROUND, "'" + FileJoin(folder, file) + "' is read as the save recorded in '" +
                                                  journal + "' found it, from the copy '" + found +
                                                  "' it kept; that save waits for " + who +
                                                  " to finish it, by opening a locale of this knowledge base");
}

LocaleDeepImp* LocaleDeepImp::PoolNew(zx_session_info_* session, const std::string& iso, zx_lock* lock,
                                      LocaleOwner* owner) {
  return PoolNewObject<LocaleDeepImp>(session, iso, lock, owner);
}

LocaleDeepImp::LocaleDeepImp(zx_session_info_* session, const std::string& iso, zx_lock* lock, LocaleOwner* owner)
    : LocaleImp(session, iso, owner), lock_(lock) {
  if (!lock_) {
    ZxCall(session_, zx_lock_init, &lock_);
    ownsLock_ = true;
  }
  try {
    Load(iso, false);
    NoteStored();
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    DestroyItems();
    ReleaseEngine();
    throw;
  }
}

LocaleDeepImp::~LocaleDeepImp() {
  DestroyItems();
  ReleaseEngine();
}

void LocaleDeepImp::Destroy() { PoolDestroy(this); }

void LocaleDeepImp::DestroyItems() {
  for (std::vector<DefinitionImp*>& list : definitions_) {
    for (DefinitionImp* definition : list) definition->Destroy();
    list.clear();
  }
  for (Datatype* datatype : datatypes_) static_cast<DatatypeImp*>(datatype)->Destroy();
  datatypes_.clear();
  definitionsResult_.clear();
}

int LocaleDeepImp::ReleaseEngine() {
  int status = zx_zem_locale_unload(session_, code_);
  if (ownsLock_ && lock_) {
    status = zx_lock_free(session_, lock_);
    lock_ = nullptr;
    ownsLock_ = false;
  }
  return status;
}

int LocaleDeepImp::Unload() { return ReleaseEngine(); }

// ---- loading ----

void LocaleDeepImp::Load(const std::string& iso, bool readOnly) {
  // A locale file linked out of the search path's folders is one the save
  // refuses to write (an interrupted save could not be found there again):
  // the locale loads read-only, saying why, so that no edit is taken.
  const std::string linkedOut = readOnly ? std::string() : LinkedOutOfSearchPath(iso);
  if (!linkedOut.empty()) readOnly = true;
  readOnlyCause_.clear();
  if (!Populate(iso, readOnly) && !readOnly) {
    const std::string cause = readOnlyCause_;
    Populate(iso, true);
    if (!cause.empty()) loadErrors_.Add(cause);
  }
  if (!linkedOut.empty()) loadErrors_.Add(WithArgument(MSG_LOCALE_FILE_LINKED_OUT, linkedOut));

  const std::string full = LocaleFilePath(iso_);
  loadedFile_ = full;
  if (!full.empty()) supersededFile_ = EndsWith(full.c_str(), ".tvd") ? full : "";
  // Taken after the read: a file changed before it was taken was read
  // changed, and one changed after is refused at the save.
  loadedIdentity_ = full.empty() ? FileIdentity() : FileIdentityOf(full);
}

std::string LocaleDeepImp::LocaleFilePath(const std::string& iso) const {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso.c_str(), name);
  std::string full(PATH_BUFFER_SIZE, '\0');
  if (zx_file_exists(session_, name, 0, &full[0]) != 0) return "";
  full.resize(std::strlen(full.c_str()));
  return full;
}

std::string LocaleDeepImp::LinkedOutOfSearchPath(const std::string& iso) const {
  const std::string full = LocaleFilePath(iso);
  std::string path;
  if (full.empty() || !SearchPathOf(session_, path)) return "";
  std::vector<std::string> folders;
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find(';', at), path.size());
    folders.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  const std::string reached = LinkLeadingOutOf(full, folders);
  return reached.empty() ? "" : full + " (to " + reached + ")";
}

std::string LocaleDeepImp::LockRefusalCause(int status, const std::string& iso) const {
  std::string text = ExceptionSingleImp(status, session_).Message();
  zx_errors_clear(session_);
  // Who holds the lock file, where one is there.
  const std::string file = LocaleFilePath(iso);
  const std::string lockFile = file + ".lck";
  uid_t holder = 0;
  if (file.empty() || !OwnerOf(lockFile, holder)) return WithArgument(MSG_LOCALE_LOCK_REFUSED, text);
  std::string folder, name;
  FileSplit(file, folder, name);
  struct stat st {};
  // One that is not held and still cannot be made anew: the sticky bit
  // keeps another user's file from everyone else.
  if (status == ZX_E_WRITE && FolderWritable(folder) && stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) &&
      holder != geteuid())
    return WithArgument(MSG_LOCALE_LOCK_REFUSED,
                        "the lock file '" + lockFile + "' is " + UserNamed(holder) +
                            "'s, left by an editor that has ended; the folder has the sticky bit, so only that user, "
                            "the folder's owner or an administrator may replace it");
  return WithArgument(MSG_LOCALE_LOCK_REFUSED, text + " Its lock file '" + lockFile + "' is " + UserNamed(holder) + "'s.");
}

bool LocaleDeepImp::LoadInEngine(int32_t code, bool readOnly, bool& errorsReported,
                                 std::map<std::string, std::string>* heldAbove) {
  if (readOnly) {
    errorsReported = ZxCheck(session_, zx_zem_locale_load(session_, code, -1)) != 0;
    return true;
  }
  if (heldAboveOpen) {
    const auto held = heldAboveOpen->find(iso_);
    if (held != heldAboveOpen->end()) {
      readOnlyCause_ = held->second;
      return false;
    }
  }
  // A file read from a cut save's kept copy is no file to lock or write.
  readOnlyCause_ = LocaleReadAroundCause(session_, iso_);
  if (!readOnlyCause_.empty()) return false;
  const auto lockFile = [this](const std::string& iso) {
    char name[FILE_NAME_BUFFER_SIZE] = {0};
    ZxCall(session_, zx_locale_get_file_name, iso.c_str(), name);
    const int kind = EndsWith(LocaleFilePath(iso).c_str(), ".tvd") ? ZX_FILE_TVD : ZX_FILE_ZEM;
    return zx_lock_create(session_, name, kind, lock_, nullptr);
  };
  // Each file is locked before the engine reads it, so that no other
  // editor's save comes between.  The locale's own file first: held by
  // another editor, the locale is opened read-only.
  const int locked = lockFile(iso_);
  if (LockRefused(locked)) {
    readOnlyCause_ = LockRefusalCause(locked, iso_);
    return false;
  }
  ZxCheck(session_, locked);
  // Then each ancestor not active yet; one held elsewhere is opened
  // read-only by its own load, and this locale stays editable.
  if (heldAbove) {
    std::vector<std::string> seen{iso_};
    for (std::string up = owner_->ParentIso(iso_); !up.empty(); up = owner_->ParentIso(up)) {
      if (std::find(seen.begin(), seen.end(), up) != seen.end()) break;
      seen.push_back(up);
      const LocaleImp* active = owner_->LocaleIfLoaded(up);
      if (active && !active->IsShallow()) break;  // it keeps its own lock
      std::string cause = LocaleReadAroundCause(session_, up);
      if (cause.empty()) {
        const int status = lockFile(up);
        if (LockRefused(status)) cause = LockRefusalCause(status, up);
      }
      if (!cause.empty()) heldAbove->emplace(up, cause);
    }
  }
  errorsReported = ZxCheck(session_, zx_zem_locale_load(session_, code, -1)) != 0;
  return true;
}

bool LocaleDeepImp::Populate(const std::string& iso, bool readOnly) {
  // A second Load (after an import) starts the lists afresh.
  isoChain_.clear();
  childLocales_.clear();
  childIsoCodes_.clear();
  loadErrors_ = ExceptionMultipleImp();
  iso_ = iso;

  int code = -1;
  ZxCall(session_, zx_locale_code_get_by_iso_name, iso.c_str(), &code);
  code_ = code;
  bool errorsReported = false;
  // The ancestors found held by others at the outermost edit load, while
  // their own loads follow from here.
  std::map<std::string, std::string> heldAbove;
  const HeldAboveScope held(heldAbove, !readOnly);
  if (!LoadInEngine(code, readOnly, errorsReported, held.Outermost() ? &heldAbove : nullptr)) return false;
  // Only the locale that made the lock reports the load's errors: an
  // ancestor loaded for a child was loaded by the child's load.
  UnreadFiles unread;
  if (errorsReported && ownsLock_) {
    int count = 0;
    zx_error_count_get(session_, &count);
    loadErrors_ = ExceptionMultipleImp(session_, count);
    unread = UnreadCandidates(loadErrors_.Errors());
  }
  readOnly_ = readOnly;
  ZxCall(session_, zx_locale_set, code);
  PopulateDatatypes(code);
  PopulateDefinitions(code);
  readOnlyTexts_.reset();
  if (readOnly_) readOnlyTexts_ = TextsDigest();

  int parentCode = -1;
  ZxCall(session_, zx_parent_locale_get, code, &parentCode);
  if (parentCode != -1) {
    char parentIso[ISO_BUFFER_SIZE] = {0};
    ZxCall(session_, zx_locale_iso_name_get_by_code, parentCode, parentIso);
    // The whole ancestry shares this locale's lock; an ancestor active
    // already keeps its own.
    parent_ = dynamic_cast<LocaleDeepImp*>(RequirePoolObject(owner_->LoadLocaleDeep(parentIso, lock_), SOURCE));
  }
  if (!unread.empty()) NoteUnreadLibraries(unread);
  BuildIsoChain();

  owner_->GetChildLocaleIsoCodes(this, childIsoCodes_);
  for (const std::string& child : childIsoCodes_)
    if (owner_->LocaleIfLoaded(child)) childLocales_.push_back(child);
  if (parent_) {
    std::vector<std::string>& siblings = parent_->childLocales_;
    if (std::find(siblings.begin(), siblings.end(), iso_) == siblings.end()) siblings.push_back(iso_);
    // Changes logged above before this locale was loaded.
    JoinParentLog();
  }
  return true;
}

void LocaleDeepImp::PopulateDatatypes(int32_t code) {
  int count = 0;
  ZxCall(session_, zx_datatype_count_get_by_locale, code, &count);
  for (int i = 0; i < count; ++i) {
    const unsigned index = static_cast<unsigned>(i);
    DatatypeImp* datatype = nullptr;
    try {
      datatype = DatatypeImp::PoolNewFromIndex(session_, index, this);
    } catch (const ExceptionSingleImp& failure) {
      loadErrors_.Add(ItemLine(DATATYPE_ITEM, index, failure.Message()));
      continue;
    }
    if (!datatype) {
      loadErrors_.Add(ItemLine(DATATYPE_ITEM, index, MSG_OUT_OF_MEMORY));
      continue;
    }
    // A datatype unloaded in place keeps its index without a name.
    if (datatype->Name().empty()) {
      datatype->Destroy();
      continue;
    }
    datatypes_.push_back(datatype);
  }
}

void LocaleDeepImp::PopulateDefinitions(int32_t code) {
  for (DefinitionType type : POPULATION_ORDER) {
    const DefinitionKindInfo& kind = *DefinitionKindInfoOf(type);
    int count = 0;
    ZxCheck(session_, kind.count(session_, code, &count));
    if (count <= 0) continue;
    const DefinitionFactories& factories = FactoriesOf(type);
    if (!factories.fromIndex) {
      // Edits could not reach these definitions (a datatype rename would
      // leave them on the old name): the whole locale is read-only.
      loadErrors_.Add(std::string(kind.displayName) + ": " + std::to_string(count) + " " + MSG_KIND_NOT_EDITABLE);
      readOnly_ = true;
      continue;
    }
    for (int i = 0; i < count; ++i) {
      const unsigned index = static_cast<unsigned>(i);
      // A definition unloaded in place keeps its index without a name.
      if (UnloadedInPlace(session_, kind, i)) continue;
      DefinitionImp* definition = nullptr;
      try {
        // The diagram is laid out as loaded, also in a read-only locale.
        const DiagramBuild building;
        definition = factories.fromIndex(session_, index, this);
      } catch (const ExceptionSingleImp& failure) {
        loadErrors_.Add(ItemLine(kind.displayName, index, failure.Message()));
        continue;
      }
      if (!definition) {
        loadErrors_.Add(ItemLine(kind.displayName, index, MSG_OUT_OF_MEMORY));
        continue;
      }
      definitions_[type].push_back(definition);
    }
  }
}

void LocaleDeepImp::NoteUnreadLibraries(const UnreadFiles& unread) {
  // An ancestor active before this load keeps its own lock and its own
  // answers.
  if (parent_ && parent_->lock_ == lock_ && !parent_->ownsLock_) parent_->NoteUnreadLibraries(unread);
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso_.c_str(), name);
  XmlDocument file(session_);
  if (zx_xml_read(session_, name, ZX_XML_ENCIPHERED, file.Out()) < 0 || !file.get()) {
    zx_errors_clear(session_);
    return;
  }
  const LocaleFileItems items(session_, *file.get());
  std::vector<std::string> names;
  for (const auto& candidate : unread) names.push_back(candidate.first);
  for (const auto& candidate : unread) {
    const std::string& library = candidate.first;
    std::vector<UserOfFileNotLoaded> users;
    try {
      items.UsersOfLibrary(library, iso_, users);
    } catch (const ExceptionSingleImp&) {
      // A chop table that cannot be read: the chopper box answers for it.
      continue;
    }
    for (const UserOfFileNotLoaded& user : users) {
      if (user.inChopTable || user.definitionType < 0 || user.definitionType >= NUM_DEFINITION_TYPES) continue;
      for (DefinitionImp* definition : definitions_[user.definitionType]) {
        if (!EqualIgnoringCase(definition->Name(), user.definitionName)) continue;
        // A library the definition still holds shows as its own box.
        LibraryFiles held;
        definition->AllLibraries(held);
        const std::vector<std::string>& noted = definition->UnreadLibraries();
        if (held.count(library) || std::find(noted.begin(), noted.end(), library) != noted.end()) continue;
        definition->NoteUnreadLibrary(library);
        definition->ShowUnreadLibrary(library, LibraryTypeOfFile(candidate.second),
                                      items.ListsNaming(definition->Name(), definition->Type(), library), names);
      }
    }
  }
  // A read-only locale was loaded with these boxes: they are no edit.
  if (readOnly_) readOnlyTexts_ = TextsDigest();
}

void LocaleDeepImp::BuildIsoChain() {
  for (const LocaleDeepImp* locale = this; locale; locale = locale->parent_) isoChain_.push_back(locale->iso_);
  const int32_t language = CatalogRow().language;
  if (language == -1) return;
  char languageIso[ISO_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_iso_name_get_by_code, language, languageIso);
  auto inChain = [this](const std::string& iso) {
    return std::find(isoChain_.begin(), isoChain_.end(), iso) != isoChain_.end();
  };
  // The language locale's ancestry as the files name it, until a code comes
  // round again.
  for (std::string next = languageIso; !next.empty() && !inChain(next); next = owner_->GetParentIsoFromFile(next))
    isoChain_.push_back(next);
}

void LocaleDeepImp::PopulateChildLocales() {
  if (childrenPopulated_) return;
  childLocales_.clear();
  for (const std::string& child : childIsoCodes_) {
    RequirePoolObject(owner_->LoadLocaleShallow(child), SOURCE);
    childLocales_.push_back(child);
  }
  childrenPopulated_ = true;
}

// ---- accessors and look-ups ----

Locale* LocaleDeepImp::Parent() const { return parent_; }

const std::vector<DefinitionImp*>& LocaleDeepImp::DefinitionsOf(DefinitionType type) const {
  static const std::vector<DefinitionImp*> none;
  const unsigned t = static_cast<unsigned>(type);
  return t < NUM_DEFINITION_TYPES ? definitions_[t] : none;
}

const std::vector<Definition*>& LocaleDeepImp::Definitions(const std::string& datatype, DefinitionType type) {
  const unsigned t = static_cast<unsigned>(type);
  if (t > DEFINITION_NONE) throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_DEFINITION_TYPE);
  definitionsResult_.clear();
  // All kinds but the locale guess, which is asked for by its own type.
  const bool all = type == DEFINITION_NONE;
  const unsigned first = all ? 0u : t;
  const unsigned last = all ? static_cast<unsigned>(DEFINITION_GUESS_LANGUAGE) : t;
  for (unsigned k = first; k <= last; ++k)
    for (DefinitionImp* definition : definitions_[k])
      if (definition->Datatype() == datatype) definitionsResult_.push_back(definition);
  return definitionsResult_;
}

bool LocaleDeepImp::DefinitionExists(const std::string& name, DefinitionType type) const {
  const unsigned t = static_cast<unsigned>(type);
  if (t >= NUM_DEFINITION_TYPES) throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_DEFINITION_TYPE);
  for (const DefinitionImp* definition : definitions_[t])
    if (EqualIgnoringCase(definition->Name(), name)) return true;
  return false;
}

bool LocaleDeepImp::DatatypeExists(const std::string& name) const {
  for (const Datatype* datatype : datatypes_)
    if (EqualIgnoringCase(datatype->Name(), name)) return true;
  return false;
}

DefinitionImp* LocaleDeepImp::FindDefinition(const std::string& name, DefinitionType type) const {
  for (const LocaleDeepImp* locale = this; locale; locale = locale->parent_)
    for (DefinitionImp* definition : locale->DefinitionsOf(type))
      if (definition->Name() == name) return definition;
  return nullptr;
}

DatatypeImp* LocaleDeepImp::FindDatatype(const std::string& name) const {
  for (const LocaleDeepImp* locale = this; locale; locale = locale->parent_)
    for (Datatype* datatype : locale->datatypes_)
      if (datatype->Name() == name) return static_cast<DatatypeImp*>(datatype);
  return nullptr;
}

void LocaleDeepImp::GetLanguageDefinitions(std::vector<std::string>& out) const {
  std::vector<const LocaleDeepImp*> chain;
  for (const LocaleDeepImp* locale = this; locale; locale = locale->parent_) chain.push_back(locale);
  for (auto locale = chain.rbegin(); locale != chain.rend(); ++locale)
    for (const DefinitionImp* definition : (*locale)->definitions_[DEFINITION_GUESS_LANGUAGE])
      out.push_back(definition->Name());
}

bool LocaleDeepImp::AllDefinitionsValid(std::string* invalid) const {
  std::string why;
  // A library left out at activation is named first: it may be why the
  // definitions embedding its definition are invalid too.
  for (const bool unreadOnly : {true, false})
    for (const std::vector<DefinitionImp*>& list : definitions_)
      for (const DefinitionImp* definition : list)
        if ((!unreadOnly || !definition->UnreadLibraries().empty()) && !definition->Valid(why)) {
          if (invalid) {
            const DefinitionKindInfo* kind = DefinitionKindInfoOf(definition->Type());
            *invalid = iso_ + ", " + (kind ? kind->displayName : "Definition") + " '" + definition->Name() + "': " + why;
          }
          return false;
        }
  return true;
}

// ---- saving ----

void LocaleDeepImp::Save() {
  // Reached again through a loop of parents: this save is under way.
  if (saving_) return;
  saving_ = true;
  std::exception_ptr failure;
  const auto attempt = [&failure](auto step) {
    try {
      step();
      return true;
    } catch (...) {
      if (!failure) failure = std::current_exception();
      return false;
    }
  };
  // A read-only locale writes nothing of its own, but its children still
  // get their changes and their saves.
  // The plan wrote the blocks already unless a change came in since.
  const bool writeOwn = !readOnly_ && (blocksWritten_ || attempt([this] { WriteBlocks(); }));
  blocksWritten_ = false;
  attempt([this] { DeliverChanges(); });
  for (const std::string& iso : std::vector<std::string>(childLocales_))
    if (LocaleDeepImp* child = dynamic_cast<LocaleDeepImp*>(owner_->LocaleIfLoaded(iso)))
      attempt([child] { child->Save(); });
  // A locale whose objects are unchanged leaves its file alone; one the
  // plan left out is never written (its file is in no journal).
  if (writeOwn && DigestChanged()) {
    const std::optional<uint64_t> now = Digest();
    if (!planned_) {
      attempt([this] { throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_NOT_WRITTEN, FileToWrite())); });
    } else if (attempt([this] { WriteFile(); })) {
      storedDigest_ = now;
      dirty_ = false;
      loadedFile_ = FileToWrite();
      loadedIdentity_ = FileIdentityOf(loadedFile_);
    }
  }
  saving_ = false;
  if (failure) std::rethrow_exception(failure);
}

void LocaleDeepImp::WriteBlocks() {
  for (Datatype* datatype : datatypes_) static_cast<DatatypeImp*>(datatype)->WriteComment();
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (const DefinitionImp* definition : list) definition->WriteCommentBlock();
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (const DefinitionImp* definition : list) definition->WriteLayoutBlock();
}

bool LocaleDeepImp::DigestChanged() const {
  if (dirty_ || !supersededFile_.empty() || !storedDigest_) return true;
  const std::optional<uint64_t> now = Digest();
  return !now || *now != *storedDigest_;
}

std::optional<uint64_t> LocaleDeepImp::Digest() const {
  uint64_t digest = 0;
  if (zx_locale_content_digest(session_, code_, &digest) < 0) return std::nullopt;
  return digest;
}

void LocaleDeepImp::NoteStored() {
  storedDigest_.reset();
  if (readOnly_ || FileToWrite().empty()) return;
  // The blocks as a save would write them, so that an unedited locale's
  // digest then matches.
  try {
    WriteBlocks();
  } catch (...) {
    return;
  }
  storedDigest_ = Digest();
}

std::string LocaleDeepImp::FileToWrite() const {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session_, zx_locale_get_file_name, iso_.c_str(), name);
  std::string full(PATH_BUFFER_SIZE, '\0');
  if (zx_file_exists(session_, name, 0, &full[0]) != 0) return "";
  full.resize(std::strlen(full.c_str()));
  // A file read as ".tvd" is written as ".zem" beside it.
  if (EndsWith(full.c_str(), ".tvd")) full.replace(full.size() - 4, 4, ".zem");
  return full;
}

void LocaleDeepImp::PlanOwnFile(LocaleSavePlan& plan) const {
  if (readOnly_ || !FileToWrite().empty()) return;
  std::string file = loadedFile_;
  if (file.empty()) {
    char name[FILE_NAME_BUFFER_SIZE] = {0};
    ZxCall(session_, zx_locale_get_file_name, iso_.c_str(), name);
    file = name;
  }
  file = "'" + file + "'";
  if (LinkLeadsNowhere(loadedFile_)) file += ", a symbolic link that leads to no file";
  plan.Refuse(iso_, ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_FILE_GONE, file)).Message());
}

void LocaleDeepImp::PlanFileAsLoaded(LocaleSavePlan& plan) const {
  if (loadedFile_.empty() || FileStillHolds(loadedFile_, loadedIdentity_)) return;
  plan.Refuse(iso_, ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_FILE_CHANGED, loadedFile_)).Message());
}

void LocaleDeepImp::PlanSave(LocaleSavePlan& plan, const std::vector<LocaleChange>& incoming) {
  if (!plan.FirstVisit(iso_)) return;
  std::vector<LocaleChange> outgoing = changes_;
  bool needed = false;
  for (const LocaleChange& change : incoming) {
    if (change.AppliedBy(iso_) || Shadows(change)) continue;
    needed = true;
    outgoing.push_back(change);
    outgoing.back().appliedBy.clear();
    outgoing.back().heldBy.clear();
  }
  PlanOwnRefusals(plan);
  planned_ = false;
  blocksWritten_ = false;
  if (!readOnly_) {
    // Only a file the save changes is a target: an unchanged one (another
    // user's, in a sticky folder) is left as it is.
    const std::string target = FileToWrite();
    bool changed = needed;
    if (!changed) {
      // The blocks as the save writes them: only then does the digest compare.
      try {
        WriteBlocks();
        blocksWritten_ = true;
        changed = DigestChanged();
      } catch (...) {
        changed = true;
      }
    }
    planned_ = !target.empty() && changed;
    if (planned_) plan.WriteDeep(iso_, target, supersededFile_);
  } else if (needed) {
    plan.Refuse(iso_, ExceptionConstraintViolatedImp(SOURCE, WithArgument(MSG_LOCALE_READ_ONLY, iso_)).Message());
  }
  PopulateChildLocales();
  for (const std::string& iso : std::vector<std::string>(childLocales_))
    RequirePoolObject(owner_->LoadLocaleShallow(iso), SOURCE)->PlanSave(plan, outgoing);
}

namespace {

// FNV-1a over texts, each closed by its length so that no two lists of
// texts run together alike.
class TextHash {
 public:
  void Add(const std::string& text) {
    for (unsigned char byte : text) Byte(byte);
    for (size_t size = text.size(), i = 0; i < sizeof size; ++i) Byte(static_cast<unsigned char>(size >> (8 * i)));
  }
  void AddBoxes(const std::vector<Node*>& boxes) {
    for (Node* box : boxes) {
      Add(box->Comment());
      if (auto* group = dynamic_cast<Group*>(box)) {
        AddNotes(group->Notes());
        AddBoxes(group->Nodes());
      }
    }
  }
  void AddNotes(const std::vector<Note*>& notes) {
    for (Note* note : notes) Add(note->Comment());
  }
  uint64_t Value() const { return value_; }

 private:
  void Byte(unsigned char byte) {
    value_ ^= byte;
    value_ *= 1099511628211ull;
  }
  uint64_t value_ = 14695981039346656037ull;
};

}  // namespace

uint64_t LocaleDeepImp::TextsDigest() const {
  TextHash hash;
  for (Datatype* datatype : datatypes_) hash.Add(datatype->Comment());
  for (const std::vector<DefinitionImp*>& list : definitions_)
    for (const DefinitionImp* definition : list) {
      hash.AddBoxes(definition->Nodes());
      hash.AddNotes(definition->Notes());
    }
  return hash.Value();
}

void LocaleDeepImp::PlanOwnRefusals(LocaleSavePlan& plan) const {
  // Edits the setters could not refuse (texts changed through a reference).
  if (readOnlyTexts_ && *readOnlyTexts_ != TextsDigest())
    plan.Refuse(iso_,
                ExceptionConstraintViolatedImp(SOURCE, WithArgument(MSG_LOCALE_READ_ONLY_EDITED, iso_)).Message());
  if (readOnly_) return;
  // A token whose name was refused or never given would be saved as a
  // record without a key, which no locale then loads whole.
  for (const Datatype* datatype : datatypes_) {
    const std::vector<Token*>& tokens = datatype->Tokens();
    for (size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i]->Name().empty())
        plan.Refuse(iso_, ExceptionSingleImp(SOURCE, WithArgument(MSG_TOKEN_WITHOUT_NAME, "'" + datatype->Name() +
                                                                                            "' position " +
                                                                                            std::to_string(i + 1)))
                              .Message());
  }
}

void LocaleDeepImp::DeliverToDeepLocales() {
  if (saving_) return;
  saving_ = true;
  try {
    PopulateChildLocales();
    for (const std::string& iso : std::vector<std::string>(childLocales_))
      if (LocaleDeepImp* child = dynamic_cast<LocaleDeepImp*>(owner_->LocaleIfLoaded(iso))) {
        child->ReceiveChanges(changes_);
        child->DeliverToDeepLocales();
      }
  } catch (...) {
    saving_ = false;
    throw;
  }
  saving_ = false;
  DropDeliveredChanges();
}

void LocaleDeepImp::WriteFile() {
  // A file read as ".tvd" is written as ".zem" beside it (the engine adds
  // that name to the lock).
  LocaleWriteAttempt(FileToWrite());
  ZxCall(session_, zx_aaaaeg, code_, lock_);
  if (supersededFile_.empty()) return;
  const std::string zem = supersededFile_.substr(0, supersededFile_.size() - 4) + ".zem";
  // The older file goes only once its successor is there; a failed removal
  // is tried again at the next save (MustConvertOnSave stays true).
  if (FileStat(zem) == 0 && (FileDelete(supersededFile_) == 0 || FileStat(supersededFile_) != 0))
    supersededFile_.clear();
}

}  // namespace TVPP
