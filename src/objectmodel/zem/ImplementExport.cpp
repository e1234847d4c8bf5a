// Export of chosen datatypes and definitions into a folder, with everything
// they need: the definitions they embed, the datatypes of those, and every
// library file any of them uses.  The folder holds no list of its contents,
// so a half-written folder would later import as if it were whole: every
// target is computed and checked before the first write, nothing in the
// folder is ever replaced, and a failure removes what this call wrote.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/zem/ImplementZem.h"

namespace TVPP {

namespace {

const char SOURCE[] = "ImplementZem";
const char SOURCE_LOCALE[] = "ImplementLocaleDeep";

}  // namespace

// ---- the deep locale's export files ----

zx_xml_file* LocaleDeepImp::CreateExportFile() const {
  MakeCurrent();
  XmlDocument document(Session());
  ZxCall(Session(), zx_locale_file_xml_create, document.Out());
  return document.Release();
}

std::string LocaleDeepImp::ExportFilePath(const std::string& folder) const {
  return ExportFilePath(Session(), folder, ISO());
}

std::string LocaleDeepImp::ExportFilePath(zx_session_info_* session, const std::string& folder,
                                          const std::string& iso) {
  char name[FILE_NAME_BUFFER_SIZE] = {0};
  ZxCall(session, zx_locale_get_file_name, iso.c_str(), name);
  // The stored form's extension is added here, not by the writer, so that
  // the path checked before writing is the path written.
  std::string file = name;
  const std::string extension = ".zem";
  if (file.size() < extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
    file += extension;
  const std::string path = FileJoin(folder, file);
  if (path.size() >= PATH_BUFFER_SIZE)
    throw ExceptionInvalidInputImp(SOURCE_LOCALE, WithArgument(MSG_INVALID_PATH, path));
  return path;
}

void LocaleDeepImp::WriteExportFile(const std::string& folder, zx_xml_file* container) const {
  const std::string path = ExportFilePath(folder);
  // Written beside the target and moved into place only while no file of
  // that name exists: one made meanwhile by anyone is never replaced.
  std::string dir, name;
  FileSplit(path, dir, name);
  const std::string temporary = FileJoin(dir, "." + name + ".export-" + std::to_string(getpid()) + ".tmp");
  FileDelete(temporary);
  try {
    ZxCall(Session(), zx_aaaaxd, 13, temporary.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, container);
  } catch (...) {
    FileDelete(temporary);
    throw;
  }
  if (FileMoveNoReplace(temporary, path) != 0) {
    FileDelete(temporary);
    throw ExceptionSingleImp(SOURCE_LOCALE, WithArgument(MSG_FILE_EXISTS, path));
  }
}

// ---- the knowledge-base object's steps ----

struct ZemImp::ExportWork {
  struct LocaleFile {
    LocaleDeepImp* locale = nullptr;
    std::string path;
    std::unique_ptr<XmlDocument> document;
  };
  struct LibraryCopy {
    std::string name;
    std::string source;
    std::string target;
  };

  // Each item once, in the order found.
  std::vector<DatatypeImp*> datatypes;
  std::vector<DefinitionImp*> definitions;
  std::set<const void*> seen;
  // Libraries by (type, name): one name may stand for two types.
  std::set<std::pair<LibraryType, std::string>> libraries;
  // The locales that own an exported item, by ISO code.
  std::map<std::string, LocaleFile> locales;
  std::vector<LibraryCopy> copies;
  // What this call wrote into the folder, removed again on failure.
  std::vector<std::string> written;

  void EnterLocale(LocaleDeepImp* locale) { locales[locale->ISO()].locale = locale; }
  void AddDatatype(DatatypeImp* datatype, LocaleDeepImp* locale) {
    if (seen.insert(datatype).second) datatypes.push_back(datatype);
    EnterLocale(locale);
  }
  void AddLibraries(const DefinitionImp& definition) {
    std::map<std::string, LibraryType> own;
    definition.AllLibraries(own);
    for (const auto& entry : own) libraries.emplace(entry.second, entry.first);
  }
};

namespace {

LocaleDeepImp* DeepLocaleOf(const DatatypeImp& datatype) {
  return dynamic_cast<LocaleDeepImp*>(datatype.OwnerLocale());
}

void RequireValid(const DefinitionImp& definition) {
  std::string why;
  if (!definition.Valid(why)) throw ExceptionSingleImp(SOURCE, MSG_DEFINITION_NOT_VALID);
}

// The datatype of that name through locale and its ancestors.
DatatypeImp* DatatypeThrough(const LocaleDeepImp& locale, const std::string& name) {
  DatatypeImp* datatype = locale.FindDatatype(name);
  if (!datatype || !DeepLocaleOf(*datatype))
    throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_NO_SUCH_DATATYPE, name));
  return datatype;
}

}  // namespace

void ZemImp::ExportExpand(const std::vector<Datatype*>& datatypes, const std::vector<Definition*>& definitions,
                          ExportWork& work, std::map<std::string, LibraryType>& libraries) const {
  for (Datatype* item : datatypes) {
    DatatypeImp* datatype = dynamic_cast<DatatypeImp*>(item);
    LocaleDeepImp* locale = datatype ? DeepLocaleOf(*datatype) : nullptr;
    if (!locale) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DATATYPE);
    work.AddDatatype(datatype, locale);
  }

  // An embedded definition joins like a selected one, with its datatype and
  // libraries: an import elsewhere could not resolve it otherwise.
  const auto addEmbedded = [&work](const LocaleDeepImp& through, const std::string& name, DefinitionType type) {
    if (name.empty()) return;
    DefinitionImp* embedded = through.FindDefinition(name, type);
    LocaleDeepImp* locale = embedded ? embedded->Locale() : nullptr;
    if (!locale) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_NO_SUCH_DEFINITION, name));
    RequireValid(*embedded);
    if (work.seen.insert(embedded).second) work.definitions.push_back(embedded);
    work.EnterLocale(locale);
    work.AddLibraries(*embedded);
    work.AddDatatype(DatatypeThrough(*locale, embedded->Datatype()), locale);
  };

  for (Definition* item : definitions) {
    DefinitionImp* definition = dynamic_cast<DefinitionImp*>(item);
    LocaleDeepImp* locale = definition ? definition->Locale() : nullptr;
    if (!locale) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_DEFINITION);
    RequireValid(*definition);
    if (work.seen.insert(definition).second) work.definitions.push_back(definition);
    work.EnterLocale(locale);

    const DefinitionType type = definition->Type();
    if (type == DEFINITION_STANDARDIZATION) {
      std::vector<std::string> tokens;
      definition->GetTokens(tokens);
      for (const std::string& token : tokens)
        addEmbedded(*locale, definition->GetEmbeddedCaseDefinition(token), DEFINITION_CASE);
    }
    if (type == DEFINITION_STANDARDIZATION || type == DEFINITION_MATCH || type == DEFINITION_GENDER)
      addEmbedded(*locale, definition->GetEmbeddedParseDefinition(), DEFINITION_PARSE);
    if (type == DEFINITION_GUESS_LOCALE)
      addEmbedded(*locale, definition->GetEmbeddedLanguageDefinition(), DEFINITION_GUESS_LANGUAGE);

    DatatypeImp* datatype = DatatypeThrough(*locale, definition->Datatype());
    work.AddDatatype(datatype, DeepLocaleOf(*datatype));
    work.AddLibraries(*definition);
  }

  // The caller's map is keyed by name alone.
  for (const auto& library : work.libraries) {
    const auto entry = libraries.emplace(library.second, library.first);
    if (!entry.second && entry.first->second != library.first)
      throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LIBRARY_NAME_AMBIGUOUS, library.second));
  }
}

void ZemImp::ExportPlan(const std::string& folder, ExportWork& work) const {
  if (!FolderExists(folder)) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_INVALID_PATH, folder));
  std::set<std::string> targets;
  const auto claim = [&targets](const std::string& target) {
    if (FileStat(target) == 0) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_FILE_EXISTS, target));
    targets.insert(target);
  };

  std::map<std::string, std::string> libraryOfFile;
  for (const auto& library : work.libraries) {
    const LibraryTypeInfo* info = LibraryTypeInfoOf(library.first);
    if (!info) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LIBRARY_FILE_MISSING, library.second));
    std::string full(PATH_BUFFER_SIZE, '\0');
    int status = zx_file_exists(session_, library.second.c_str(), info->vault ? 1 : 0, &full[0]);
    // A scheme named without its extension: the file the engine loads.
    if (status == -1 && library.first == LIBRARY_SCHEME)
      status = zx_file_exists(session_, SchemeFileName(library.second).c_str(), 0, &full[0]);
    if (status == -1) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LIBRARY_FILE_MISSING, library.second));
    ZxCheck(session_, status);
    full.resize(full.find('\0'));
    std::string from, file;
    FileSplit(full, from, file);
    // Two libraries stored under one file name would meet in the folder.
    const auto owner = libraryOfFile.emplace(file, library.second);
    if (!owner.second) throw ExceptionInvalidInputImp(SOURCE, WithArgument(MSG_LIBRARY_NAME_AMBIGUOUS, file));
    const std::string target = FileJoin(folder, file);
    claim(target);
    work.copies.push_back({library.second, full, target});
  }
  // Copies in the order of the caller's map: by name.
  std::stable_sort(work.copies.begin(), work.copies.end(),
                   [](const ExportWork::LibraryCopy& a, const ExportWork::LibraryCopy& b) { return a.name < b.name; });

  for (auto& entry : work.locales) {
    entry.second.path = entry.second.locale->ExportFilePath(folder);
    if (targets.count(entry.second.path))
      throw ExceptionSingleImp(SOURCE, WithArgument(MSG_FILE_EXISTS, entry.second.path));
    claim(entry.second.path);
  }
}

void ZemImp::ExportLibraries(ExportWork& work) const {
  for (const ExportWork::LibraryCopy& copy : work.copies) {
    if (FileCopy(session_, copy.source, copy.target) != 0)
      throw ExceptionSingleImp(SOURCE, WithArgument(MSG_COPY_FAILED, copy.target));
    work.written.push_back(copy.target);
  }
}

void ZemImp::ExportCreateXML(ExportWork& work) const {
  for (auto& entry : work.locales) {
    entry.second.document = std::make_unique<XmlDocument>(session_);
    *entry.second.document->Out() = entry.second.locale->CreateExportFile();
  }
}

void ZemImp::ExportWriteXML(ExportWork& work, ExportLog& log) const {
  // Datatypes first, then definitions by type and name: the same selection
  // always gives the same files.
  std::stable_sort(work.datatypes.begin(), work.datatypes.end(),
                   [](const DatatypeImp* a, const DatatypeImp* b) { return a->Name() < b->Name(); });
  const auto byTypeAndName = [](const DefinitionImp* a, const DefinitionImp* b) {
    return a->Type() != b->Type() ? a->Type() < b->Type() : a->Name() < b->Name();
  };
  std::stable_sort(work.definitions.begin(), work.definitions.end(), byTypeAndName);
  for (const DatatypeImp* datatype : work.datatypes) {
    const std::string& iso = datatype->OwnerLocale()->ISO();
    datatype->Export(work.locales.at(iso).document->get());
    AddExportLog(iso, datatype->Name(), DEFINITION_NONE, log);
  }
  for (const DefinitionImp* definition : work.definitions) {
    const std::string& iso = definition->OwnerLocale()->ISO();
    definition->OwnerLocale()->MakeCurrent();
    definition->Export(work.locales.at(iso).document->get());
    AddExportLog(iso, definition->Name(), definition->Type(), log);
  }
}

void ZemImp::ExportLocales(const std::string& folder, ExportWork& work) const {
  for (auto& entry : work.locales) {
    entry.second.locale->WriteExportFile(folder, entry.second.document->get());
    work.written.push_back(entry.second.path);
    entry.second.document.reset();
  }
}

void ZemImp::AddExportLog(const std::string& iso, const std::string& name, DefinitionType type, ExportLog& log) {
  log[iso][type].push_back(name);
}

void ZemImp::Export(const std::string& folder, const std::vector<Datatype*>& datatypes,
                    const std::vector<Definition*>& definitions, std::map<std::string, LibraryType>& libraries,
                    ExportLog& log) const {
  libraries.clear();
  log.clear();
  ExportWork work;
  int current = -1;
  const bool hadCurrent = zx_locale_get(session_, &current) == 0 && current >= 0;
  try {
    ExportExpand(datatypes, definitions, work, libraries);
    if (work.locales.empty()) return;
    ExportPlan(folder, work);
    ExportLibraries(work);
    ExportCreateXML(work);
    ExportWriteXML(work, log);
    ExportLocales(folder, work);
  } catch (...) {
    for (const std::string& path : work.written) FileDelete(path);
    libraries.clear();
    log.clear();
    if (hadCurrent) zx_locale_set(session_, current);
    throw;
  }
  if (hadCurrent) zx_locale_set(session_, current);
}

}  // namespace TVPP
