// An export of the demonstration knowledge base's ENUSA definitions and
// its import back into a base, for the suites that import into a base
// whose every library name is taken (each copy gets a "(2)" name and the
// object inside is renamed with it).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace tvpptest {

// Exports every definition of ENUSA in the base at root into folder; the
// libraries the export wrote (name -> type).
inline std::map<std::string, TVPP::LibraryType> ExportEnusa(const std::string& root, const std::string& folder) {
  using namespace TVPP;
  auto* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(root);
  auto* enusa = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("ENUSA"));
  std::vector<Definition*> definitions;
  for (int type = 0; type < NUM_DEFINITION_TYPES; ++type)
    for (DefinitionImp* definition : enusa->DefinitionsOf(static_cast<DefinitionType>(type)))
      definitions.push_back(definition);
  std::map<std::string, LibraryType> libraries;
  std::map<std::string, std::map<DefinitionType, std::vector<std::string>>> log;
  zem->Export(folder, {}, definitions, libraries, log);
  ReleaseZem();
  return libraries;
}

// Imports the folder into ENUSA of the base at root (the locale opened
// first); the import's renames.
inline std::map<std::string, std::string> ImportIntoEnusa(const std::string& root, const std::string& folder,
                                                          const std::map<std::string, TVPP::LibraryType>& libraries) {
  using namespace TVPP;
  Zem* zem = ObtainZem();
  static_cast<ZemImp*>(zem)->Path(root);
  zem->ActivateLocale("ENUSA");
  std::map<std::string, std::string> renames;
  std::vector<ImportLogLocale> log;
  zem->Import(folder, libraries, {"ENUSA"}, "", "", renames, log);
  return renames;
}

}  // namespace tvpptest
