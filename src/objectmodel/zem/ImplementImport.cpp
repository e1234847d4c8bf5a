// Import of an export folder into this knowledge base, where any name may be
// taken already: libraries are copied in under free names (the object name
// inside each renamed file follows), and each exported locale file is
// adapted to its target locale before the engine reads it.  The folder comes
// from elsewhere: every library name must be a bare file name, nothing in
// the knowledge base is ever replaced, and every target is checked before
// the first copy.
#include <algorithm>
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
      target = FileJoin(targetFolder, loadedForm ? SchemeFileName(newName) : newName) + extension;
      if (!extension.empty() && FileCopy(source + extension, target) == 0) break;
      // Taken since the name was found free: the next number.
      if (extension.empty() || FileStat(target) != 0)
        throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, target));
      ++counter;
    }
    copied.push_back(target);
    renames[name] = newName;
    if (newName == name) continue;
    LibraryFileEdit file(session_, target, info.engineKind);
    const std::string objectName = file.ObjectName();
    if (objectName.empty()) continue;
    file.ObjectName(prefix + objectName + "(" + std::to_string(counter) + ")" + suffix);
    file.Write();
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
