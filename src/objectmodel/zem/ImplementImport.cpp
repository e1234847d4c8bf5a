// Import of an export folder into this knowledge base, where any name may be
// taken already: libraries are copied in under free names (the object name
// inside each renamed file follows), and each exported locale file is
// adapted to its target locale before the engine reads it.  The folder comes
// from elsewhere: every library name must be a bare file name, nothing in
// the knowledge base is ever replaced, and every target is checked before
// the first copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/LocaleFileItems.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/zem/ImplementZem.h"

namespace TVPP {

namespace {

const char SOURCE[] = "ImplementZem";
const char SOURCE_LOCALE[] = "ImplementLocaleDeep";

// A library name cut at the last occurrence of its type's source extension:
// base before it, tail from it on (empty without the extension).
void SplitLibraryName(const std::string& name, const LibraryTypeInfo& info, std::string& base, std::string& tail) {
  const std::size_t at = name.rfind(info.sourceExtension);
  base = at == std::string::npos ? name : name.substr(0, at);
  tail = at == std::string::npos ? std::string() : name.substr(at);
}

std::string NumberedLibraryName(const std::string& base, const std::string& tail, const std::string& prefix,
                                const std::string& suffix, unsigned counter) {
  return prefix + base + "(" + std::to_string(counter) + ")" + suffix + tail;
}

// A copied library file opened for editing, closed on every path.
class LibraryFileEdit {
 public:
  LibraryFileEdit(zx_session_info_* session, const std::string& path, int kind) : session_(session) {
    ZxCall(session_, zx_zem_vlt_file_edit, path.c_str(), kind, &handle_);
  }
  ~LibraryFileEdit() { zx_zem_vlt_file_close(handle_); }
  LibraryFileEdit(const LibraryFileEdit&) = delete;
  LibraryFileEdit& operator=(const LibraryFileEdit&) = delete;

  std::string ObjectName() const {
    char name[ZX_VAULT_TEXT_SIZE] = {0};
    ZxCheck(session_, zx_zem_vlt_file_obj_name_get(handle_, name));
    return name;
  }
  void ObjectName(const std::string& name) { ZxCheck(session_, zx_zem_vlt_file_obj_name_set(handle_, name.c_str())); }
  void Write() { ZxCheck(session_, zx_zem_vlt_file_write(handle_)); }

 private:
  zx_session_info_* session_;
  zem_vlt_file* handle_ = nullptr;
};

}  // namespace

// ---- the record of copies not yet saved ----

namespace {

constexpr char RECORD_HEAD[] = ".import.";
constexpr char RECORD_TAIL[] = ".copies";
unsigned recordCounter = 0;

bool WriteAllTo(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Removes a file (never through a link) that no process holds the
// kernel's lock of: a copy or a lock file left by an ended import.
void RemoveUnheld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  close(fd);
}

}  // namespace

void ZemImp::RecordImportCopy(const std::string& path, ino_t made) const {
  std::string folder, name, subfolder, sub;
  FileSplit(path, folder, name);
  FileSplit(folder, sub, subfolder);
  // One record in the root; in the copy's folder where the root takes no file.
  const std::string at = FolderWritable(root_) ? root_ : folder;
  auto record = importRecords_.find(at);
  for (int attempt = 0; attempt < 100 && record == importRecords_.end(); ++attempt) {
    const std::string file = FileJoin(at, std::string(RECORD_HEAD) + std::to_string(getpid()) + "." +
                                              std::to_string(recordCounter++) + RECORD_TAIL);
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      unlink(file.c_str());
      close(fd);
      break;
    }
    record = importRecords_.emplace(at, std::make_pair(fd, file)).first;
  }
  if (record == importRecords_.end()) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, path));
  // The name before the copy is made, so that a copy is never left
  // unnamed; then the file it made.
  const std::string line = (made ? std::to_string(made) : std::string()) + "\t" + subfolder + "/" + name + "\n";
  if (!WriteAllTo(record->second.first, line) || fsync(record->second.first) != 0)
    throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, path));
}

void ZemImp::SweepEndedImports() const {
  std::set<std::string> subfolders;
  std::vector<std::string> folders{root_};
  for (int type = 0; type < NUM_LIBRARY_TYPES; ++type)
    if (const LibraryTypeInfo* info = LibraryTypeInfoOf(static_cast<LibraryType>(type))) {
      if (subfolders.insert(info->subfolder).second) folders.push_back(FileJoin(root_, info->subfolder));
    }
  std::vector<std::string> records;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      const size_t tail = std::strlen(RECORD_TAIL);
      if (name.rfind(RECORD_HEAD, 0) == 0 && name.size() > tail &&
          name.compare(name.size() - tail, std::string::npos, RECORD_TAIL) == 0)
        records.push_back(entry.path().string());
    }
  }
  for (const std::string& record : records) {
    const int fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Only this user's records, whose importer has ended (its lock is free).
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size > (1 << 20) ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = read(fd, &text[0], text.size());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Each copy with the file made under its name, when the record got that far.
    std::map<std::string, std::string> made;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      // A library file of this knowledge base, nothing else.
      std::string subfolder, name;
      FileSplit(line.substr(tab + 1), subfolder, name);
      if (!subfolders.count(subfolder) || !IsBareFileName(name)) continue;
      std::string& inode = made[FileJoin(FileJoin(root_, subfolder), name)];
      if (tab > 0) inode = line.substr(0, tab);
    }
    for (const auto& copy : made) {
      struct stat file;
      // This user's copy, and where the record says which, that one.
      if (lstat(copy.first.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != geteuid() ||
          (!copy.second.empty() && copy.second != std::to_string(file.st_ino)))
        continue;
      RemoveUnheld(copy.first + ".lck");
      RemoveUnheld(copy.first);
    }
    unlink(record.c_str());
    close(fd);
  }
}

void ZemImp::DropImportRecord() {
  for (const auto& record : importRecords_) unlink(record.second.second.c_str());
  CloseImportRecord();
}

void ZemImp::CloseImportRecord() {
  for (const auto& record : importRecords_) close(record.second.first);
  importRecords_.clear();
}

// ---- the knowledge-base object's steps ----

std::string ZemImp::GetActualExtension(const std::string& path, LibraryType type) {
  const LibraryTypeInfo* info = LibraryTypeInfoOf(type);
  if (!info) return "";
  for (const char* extension : {info->storedExtension, info->legacyStoredExtension})
    if (FileStat(path + extension) == 0) return extension;
  return "";
}

std::string ZemImp::UniqueLibraryFile(const std::string& name, LibraryType type, const std::string& prefix,
                                      const std::string& suffix, unsigned& counter) const {
  const LibraryTypeInfo* info = LibraryTypeInfoOf(type);
  if (!info) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LIBRARY_FILE_MISSING, name));
  std::string base, tail;
  SplitLibraryName(name, *info, base, tail);
  if (counter == 0) counter = 1;
  std::string candidate = counter == 1 ? name : NumberedLibraryName(base, tail, prefix, suffix, counter);
  for (;;) {
    const int status = zx_file_exists(session_, candidate.c_str(), info->vault ? 1 : 0, nullptr);
    if (status == -1) break;
    ZxCheck(session_, status);
    counter = std::max(counter + 1, 2u);
    candidate = NumberedLibraryName(base, tail, prefix, suffix, counter);
  }
  return candidate;
}

void ZemImp::ImportLibraries(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
                             const std::string& prefix, const std::string& suffix,
                             std::map<std::string, std::string>& renames, std::vector<std::string>& copied) const {
  for (const auto& library : libraries) {
    const std::string& name = library.first;
    const LibraryTypeInfo& info = *LibraryTypeInfoOf(library.second);  // checked by Import
    const std::string targetFolder = FileJoin(root_, info.subfolder);
    std::string source = FileJoin(folder, name);
    std::string extension = GetActualExtension(source, library.second);
    // A scheme named without ".sch" is exported as the file the engine loads for
    // it, "<name>.sch"; its copy keeps that form under whatever name it gets.
    bool loadedForm = false;
    if (extension.empty() && library.second == LIBRARY_SCHEME && SchemeFileName(name) != name) {
      const std::string loaded = FileJoin(folder, SchemeFileName(name));
      extension = GetActualExtension(loaded, library.second);
      if (!extension.empty()) {
        source = loaded;
        loadedForm = true;
      }
    }
    unsigned counter = 1;
    std::string newName, target;
    for (;;) {
      newName = UniqueLibraryFile(name, library.second, prefix, suffix, counter);
      const std::string file = (loadedForm ? SchemeFileName(newName) : newName) + extension;
      target = FileJoin(targetFolder, file);
      if (extension.empty()) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, target));
      // Made whole, its object renamed, under a hidden name of this process,
      // then linked into place: a killed import leaves only what its record
      // names.
      const std::string staged = FileJoin(targetFolder, "." + std::to_string(getpid()) + "." + file);
      RecordImportCopy(staged, 0);
      if (FileCopy(session_, source + extension, staged) != 0)
        throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, target));
      try {
        if (newName != name) {
          LibraryFileEdit edit(session_, staged, info.engineKind);
          const std::string objectName = edit.ObjectName();
          if (!objectName.empty()) {
            edit.ObjectName(prefix + objectName + "(" + std::to_string(counter) + ")" + suffix);
            edit.Write();
          }
        }
        struct stat st;
        if (lstat(staged.c_str(), &st) != 0) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, target));
        RecordImportCopy(target, st.st_ino);
      } catch (...) {
        FileDelete(staged);
        throw;
      }
      if (FileMoveNoReplace(staged, target) == 0) break;
      FileDelete(staged);
      // Taken since the name was found free: the next number.
      if (FileStat(target) != 0) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, target));
      ++counter;
    }
    copied.push_back(target);
    renames[name] = newName;
  }
}

void ZemImp::ImportLocales(const std::string& folder, const std::map<std::string, std::string>& renames,
                           const std::string& prefix, const std::string& suffix,
                           std::vector<LocaleDeepImp*>& locales, std::vector<ImportLogLocale>& log,
                           size_t firstRecord, bool& merged) const {
  // Parents before children: a child's references into its parent's file
  // follow the parent's renames.
  std::stable_sort(locales.begin(), locales.end(),
                   [](const LocaleDeepImp* a, const LocaleDeepImp* b) { return a->Level() < b->Level(); });
  for (LocaleDeepImp* locale : locales) {
    bool imported = false;
    try {
      locale->Merge(locale->ExportFilePath(folder), renames, prefix, suffix, log, firstRecord, imported);
    } catch (...) {
      merged = merged || imported;
      throw;
    }
    merged = true;
  }
}

void ZemImp::AddImportLog(const std::string& folder, const std::string& iso, const std::string& message,
                          std::vector<ImportLogLocale>& log) const {
  const std::string path = LocaleDeepImp::ExportFilePath(session_, folder, iso);
  ImportLogLocale entry;
  entry.iso = iso;
  entry.loadedWithoutErrors = false;
  entry.message = message;
  if (FileStat(path) == 0) {
    XmlDocument document(session_);
    ZxCall(session_, zx_xml_read, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, document.Out());
    for (const LocaleFileItems::Imported& item : LocaleFileItems(session_, *document.get()).ImportedItems())
      AddImportLog(item.name, "", item.type, entry);
  }
  log.push_back(std::move(entry));
}

void ZemImp::AddImportLog(const std::string& name, const std::string& newName, DefinitionType type,
                          ImportLogLocale& entry) {
  entry.items[type][name] = newName;
}

void ZemImp::Import(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
                    const std::vector<std::string>& targets, const std::string& prefix, const std::string& suffix,
                    std::map<std::string, std::string>& renames, std::vector<ImportLogLocale>& log) {
  if (!FolderExists(folder)) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_INVALID_PATH, folder));
  // A renamed item is prefix + name + suffix, its name one byte at least.
  RequireNameFits(SOURCE, prefix + " " + suffix);
  // Names from the folder must stay inside the knowledge base, with every
  // name the renaming can build from them.
  for (const auto& library : libraries) {
    const LibraryTypeInfo* info = LibraryTypeInfoOf(library.second);
    if (!info) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LIBRARY_FILE_MISSING, library.first));
    std::string base, tail;
    SplitLibraryName(library.first, *info, base, tail);
    for (const std::string& name : {library.first, NumberedLibraryName(base, tail, prefix, suffix, 2)})
      if (!IsBareFileName(name)) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_NOT_BARE_FILE_NAME, name));
  }
  for (const std::string& iso : targets)
    if (!IsAvailable(iso)) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, iso));

  // Every target is settled before the first copy.
  const size_t firstRecord = log.size();
  std::vector<LocaleDeepImp*> kept;
  std::set<std::string> seen;
  for (const std::string& iso : targets) {
    if (!seen.insert(iso).second) continue;
    LocaleDeepImp* locale = dynamic_cast<LocaleDeepImp*>(RequirePoolObject(LoadLocaleDeep(iso, nullptr), SOURCE));
    if (!locale) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LOCALE_NOT_SUPPORTED, iso));
    if (locale->ReadOnly())
      AddImportLog(folder, iso, MSG_LOCALE_READ_ONLY, log);
    else if (FileStat(locale->ExportFilePath(folder)) != 0)
      AddImportLog(folder, iso, MSG_NO_EXPORTED_FILE, log);
    else
      kept.push_back(locale);
  }
  if (kept.empty()) return;

  // Copies an ended import left, before any name is chosen.
  SweepEndedImports();
  const bool recordBefore = !importRecords_.empty();
  const std::map<std::string, std::string> renamesBefore = renames;
  std::vector<std::string> copied;
  bool merged = false;
  try {
    ImportLibraries(folder, libraries, prefix, suffix, renames, copied);
    ImportLocales(folder, renames, prefix, suffix, kept, log, firstRecord, merged);
  } catch (...) {
    // Nothing reached a locale: the copies would only be strays.
    if (!merged) {
      for (const std::string& path : copied) FileDelete(path);
      renames = renamesBefore;
      // Nothing left to record, unless an earlier import's copies wait.
      if (!recordBefore) DropImportRecord();
    }
    throw;
  }
}

// ---- the deep locale's merge ----

std::string LocaleDeepImp::ImportedItemName(const std::string& name, DefinitionType type, const std::string& prefix,
                                            const std::string& suffix, const std::vector<std::string>& fileNames,
                                            std::vector<std::string>& given) const {
  const auto held = [this, type](const std::string& candidate) {
    return type == DEFINITION_NONE ? DatatypeExists(candidate) : DefinitionExists(candidate, type);
  };
  if (!held(name)) return "";
  const auto among = [](const std::vector<std::string>& names, const std::string& candidate) {
    for (const std::string& other : names)
      if (EqualIgnoringCase(other, candidate)) return true;
    return false;
  };
  const std::string base = prefix + name + suffix;
  for (unsigned k = 1;; ++k) {
    const std::string candidate = k == 1 ? base : base + " (" + std::to_string(k) + ")";
    // Neither the locale's items nor the file's may hold it.
    if (held(candidate) || among(fileNames, candidate) || among(given, candidate)) continue;
    RequireNameFits(SOURCE_LOCALE, candidate);
    given.push_back(candidate);
    return candidate;
  }
}

void LocaleDeepImp::Rebuild() {
  DestroyItems();
  // The shallow children join the list again when next asked for.
  childrenPopulated_ = false;
  Load(iso_, false);
}

void LocaleDeepImp::Merge(const std::string& path, const std::map<std::string, std::string>& renames,
                          const std::string& prefix, const std::string& suffix, std::vector<ImportLogLocale>& log,
                          size_t firstRecord) {
  bool imported = false;
  Merge(path, renames, prefix, suffix, log, firstRecord, imported);
}

void LocaleDeepImp::Merge(const std::string& path, const std::map<std::string, std::string>& renames,
                          const std::string& prefix, const std::string& suffix, std::vector<ImportLogLocale>& log,
                          size_t firstRecord, bool& imported) {
  imported = false;
  RequireEditable(SOURCE_LOCALE);
  MakeCurrent();
  XmlDocument document(session_);
  ZxCall(session_, zx_xml_read, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, document.Out());

  const size_t own = log.size();
  if (firstRecord > own) firstRecord = own;
  log.emplace_back();
  log.back().iso = iso_;
  LocaleFileItems file(session_, *document.get());
  std::vector<LocaleFileItems::Imported> items;
  try {
    file.RenameLibraries(renames);

    items = file.ImportedItems();
    std::map<DefinitionType, std::vector<std::string>> fileNames;
    for (const LocaleFileItems::Imported& item : items) fileNames[item.type].push_back(item.name);
    std::map<DefinitionType, std::vector<std::string>> given;
    file.RenameItems(
        [&](const std::string& name, DefinitionType type) {
          return ImportedItemName(name, type, prefix, suffix, fileNames[type], given[type]);
        },
        log[own].items);

    // A name of a kind as this import renamed it: in this locale's record,
    // else in the nearest ancestor's record of this import.
    const auto renamed = [&](const std::string& name, DefinitionType type) -> std::string {
      std::set<std::string> visited;
      for (std::string iso = iso_; !iso.empty() && visited.insert(iso).second; iso = owner_->ParentIso(iso)) {
        for (size_t r = log.size(); r-- > firstRecord;) {
          if (log[r].iso != iso) continue;
          const auto ofKind = log[r].items.find(type);
          if (ofKind != log[r].items.end()) {
            const auto entry = ofKind->second.find(name);
            if (entry != ofKind->second.end()) return entry->second;
          }
          break;
        }
      }
      return "";
    };
    file.RedirectReferences(renamed);

    // Unsaved comments, notes and layouts would be lost with the objects.
    WriteBlocks();
    MakeCurrent();
  } catch (...) {
    log.erase(log.begin() + static_cast<std::ptrdiff_t>(own));
    throw;
  }

  zx_errors_clear(session_);
  imported = true;
  const int status = zx_locale_import(session_, document.get());
  ExceptionMultipleImp importErrors;
  ImportLogLocale& record = log[own];
  if (status == 0) {
    record.loadedWithoutErrors = true;
    record.message.clear();
  } else {
    int count = 0;
    zx_error_count_get(session_, &count);
    importErrors = ExceptionMultipleImp(session_, count);
    // A failure the engine did not list still says the import went wrong.
    if (importErrors.Empty()) importErrors.Add(ExceptionSingleImp(status, session_).Message());
    record.loadedWithoutErrors = false;
    record.message = MSG_ERRORS_UPON_LOAD;
  }

  Rebuild();
  if (!importErrors.Empty()) {
    for (const std::string& line : loadErrors_.Errors()) importErrors.Add(line);
    loadErrors_ = importErrors;
  }

  for (const LocaleFileItems::Imported& item : items) {
    const auto entry = log[own].items[item.type].find(item.name);
    const std::string& name = entry != log[own].items[item.type].end() && !entry->second.empty() ? entry->second
                                                                                                  : item.name;
    if (item.type == DEFINITION_NONE) {
      for (Datatype* datatype : datatypes_)
        if (datatype->Name() == name) datatype->Dirty() = true;
    } else {
      for (DefinitionImp* definition : DefinitionsOf(item.type))
        if (definition->Name() == name) definition->Dirty() = true;
    }
  }
  dirty_ = true;
}

}  // namespace TVPP
