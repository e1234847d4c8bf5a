// Every definition a locale reaches: its own and its ancestors', on every
// datatype they hold, each once, the locale's own first (locale guesses
// left out).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tvpp/tvpp.h"

namespace tvpptest {

inline std::vector<TVPP::Definition*> DefinitionsInReach(TVPP::Locale* locale) {
  std::vector<std::string> datatypes;
  for (TVPP::Locale* l = locale; l; l = l->Parent())
    for (const TVPP::Datatype* datatype : l->Datatypes()) datatypes.push_back(datatype->Name());
  std::vector<TVPP::Definition*> all;
  for (TVPP::Locale* l = locale; l; l = l->Parent())
    for (const std::string& datatype : datatypes)
      for (TVPP::Definition* definition : l->Definitions(datatype, TVPP::DEFINITION_NONE))
        if (std::find(all.begin(), all.end(), definition) == all.end()) all.push_back(definition);
  return all;
}

}  // namespace tvpptest
