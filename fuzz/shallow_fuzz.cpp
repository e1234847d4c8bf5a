// Fuzzes the shallow locale: the input, read by the engine's reader as a
// locale container, is first adapted as an import adapts an exported file
// (library names, item names and the references to them renamed), then
// becomes the file of a locale that is not loaded; every
// change operation and usage query runs on it with names taken from the file
// itself, and the changes are saved.  Whatever the file holds, failures come
// as the object model's exceptions, nothing leaks, and a saved file reads
// back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/locale/LocaleFileItems.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

namespace fs = std::filesystem;

// A knowledge base for the whole run: L1, EN above the fuzzed ENCAN, and a
// chop table; on a memory-backed folder where there is one (saves sync).
struct Run {
  std::string root;
  TVPP::ZemImp* zem = nullptr;

  Run() {
    std::string pattern = (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                          "/tvpp-shallow-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    root = pattern;
    fs::create_directories(root + "/locale");
    fs::create_directories(root + "/chopinfo");
    zem = static_cast<TVPP::ZemImp*>(ObtainZem());
    zx_session_info_* s = zem->Session();
    Write(s, "locale/l1.loc", {{"Locale ISO Code", "L1"}});
    Write(s, "locale/en.loc", {{"Locale ISO Code", "EN"}, {"Parent Locale", "l1.loc"}});
    Write(s, "locale/encan.loc", {{"Locale ISO Code", "ENCAN"}, {"Parent Locale", "en.loc"}});
    Write(s, "chopinfo/names.chp", {{"Chop Table", "names.chp"}, {"Vocab", "chopwords.vcb"}});
    zem->Path(root);
  }
  ~Run() {
    ReleaseZem();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void Write(zx_session_info_* s, const std::string& name, const std::vector<std::pair<const char*, const char*>>& props) {
    zx_xml_file* f = nullptr;
    if (zx_aaaaxe(s, "Locale Settings", "7.0", &f) < 0) std::abort();
    for (const auto& p : props) zx_aaaaxf(s, f, p.first, p.second);
    if (zx_aaaaxd(s, 13, (root + "/" + name).c_str(), ZX_XML_ENCIPHERED, f) < 0) std::abort();
    zx_aaaaxj(s, f);
  }
};

Run& TheRun() {
  static Run run;
  return run;
}

const char* Property(const zx_xml_file& f, const char* name) {
  for (int32_t i = 0; i < f.property_count; ++i)
    if (std::string(f.properties[i].name) == name && f.properties[i].value) return f.properties[i].value;
  return nullptr;
}

// Names the file uses, so that the operations find something to change.
struct Names {
  std::string datatype = "Name";
  std::string token = "Given";
  std::string definition = "P";
  TVPP::DefinitionType type = TVPP::DEFINITION_PARSE;
  std::string library = "names.rgx";

  explicit Names(const zx_xml_file& document) {
    for (int32_t i = 0; i < document.include_count; ++i) {
      const zx_xml_file* item = document.includes[i].file;
      if (!item) continue;
      if (const char* d = Property(*item, "Datatype")) datatype = d;
      if (const char* n = Property(*item, "Name")) {
        definition = n;
        type = TVPP::LocaleImp::DefinitionTypeFromHeader(document.includes[i].name);
      }
      for (int32_t p = 0; p < item->property_count; ++p)
        if (item->properties[p].value && std::string(item->properties[p].name) != "Name")
          library = item->properties[p].value;
      for (int32_t t = 0; t < item->include_count; ++t)
        if (item->includes[t].file)
          if (const char* n = Property(*item->includes[t].file, "Name")) token = n;
    }
  }
};

template <class F>
void Try(F&& call) {
  try {
    call();
  } catch (const TVPP::Exception&) {
    // Failures of the file or the engine are the object model's to report.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run& run = TheRun();
  zx_session_info_* s = run.zem->Session();
  zx_errors_clear(s);
  const std::string input = run.root + "/input.xml";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zx_xml_file* document = nullptr;
  if (zx_xml_read(s, input.c_str(), ZX_XML_NAME_AS_IS, &document) < 0) return 0;
  const Names names(*document);
  // The import's adaptation: every name of the file counts as taken.
  Try([&] {
    TVPP::LocaleFileItems items(s, *document);
    items.RenameLibraries({{names.library, "Renamed.rgx"}, {"chopwords.vcb", "chopwords(2).vcb"}});
    std::map<TVPP::DefinitionType, std::map<std::string, std::string>> renamed;
    items.RenameItems([](const std::string& name, TVPP::DefinitionType) { return "Imp " + name + " (2)"; }, renamed);
    items.RedirectReferences([&renamed](const std::string& name, TVPP::DefinitionType type) {
      const auto ofKind = renamed.find(type);
      if (ofKind == renamed.end()) return std::string();
      const auto entry = ofKind->second.find(name);
      return entry == ofKind->second.end() ? std::string() : entry->second;
    });
    // Every item holds its new name.
    for (const TVPP::LocaleFileItems::Imported& item : items.ImportedItems())
      if (item.name.compare(0, 4, "Imp ") != 0) __builtin_trap();
  });
  const std::string file = run.root + "/locale/encan.loc";
  const int written = zx_aaaaxd(s, 13, file.c_str(), ZX_XML_ENCIPHERED, document);
  zx_aaaaxj(s, document);
  if (written < 0) return 0;

  TVPP::LocaleShallowImp* locale = nullptr;
  Try([&] { locale = TVPP::LocaleShallowImp::PoolNew(s, "ENCAN", run.zem); });
  if (!locale) return 0;
  std::vector<TVPP::UserOfFileLoaded> loaded;
  std::vector<TVPP::UserOfFileNotLoaded> notLoaded;
  TVPP::DefinitionUser user;
  Try([&] { locale->UsageOfToken(names.datatype, names.token, true, loaded, notLoaded); });
  Try([&] { locale->UsageOfDatatype(names.datatype, true, user); });
  for (TVPP::DefinitionType type : {TVPP::DEFINITION_CASE, TVPP::DEFINITION_PARSE, TVPP::DEFINITION_GUESS_LANGUAGE})
    Try([&] { locale->UsageOfDefinition(names.definition, type, true, user); });
  Try([&] { locale->UsageOfLibrary(names.library, false, loaded, notLoaded); });
  Try([&] { locale->UsageOfLibrary("chopwords.vcb", false, loaded, notLoaded); });
  Try([&] { locale->AddToken(names.datatype, "Added", true); });
  Try([&] { locale->RenameToken(names.datatype, names.token, "Renamed", true); });
  Try([&] { locale->RemoveToken(names.datatype, "Renamed", true); });
  Try([&] { locale->UpdateDatatypeName(names.datatype, "Other", true); });
  Try([&] { locale->UpdateEmbeddedDefinitionName(names.definition, names.type, "Moved", true); });
  std::vector<TVPP::LocaleChange> changes(5);
  for (int32_t kind = 0; kind < 5; ++kind) {
    changes[static_cast<size_t>(kind)].kind = kind;
    changes[static_cast<size_t>(kind)].first = names.datatype;
    changes[static_cast<size_t>(kind)].second = names.token;
    changes[static_cast<size_t>(kind)].third = "Third";
  }
  changes[4].first = names.definition;
  changes[4].definitionType = names.type;
  bool saved = false;
  Try([&] {
    locale->ApplyChanges(changes);
    saved = true;
  });
  locale->Destroy();
  if (saved) {
    // What a save wrote, the engine reads.
    zx_xml_file* back = nullptr;
    if (zx_xml_read(s, (file + ".zem").c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &back) < 0) __builtin_trap();
    zx_aaaaxj(s, back);
  }
  return 0;
}
