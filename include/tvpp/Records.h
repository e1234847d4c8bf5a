// The plain records of the object model: public data, copied by value, held
// in standard containers.
#ifndef TVPP_RECORDS_H
#define TVPP_RECORDS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"

namespace TVPP {

class Locale;
class Definition;
class Node;

// One available locale, as the knowledge-base object lists them.
struct TVPP_API LocaleDescription {
  std::string iso;
  std::string description;     // from the built-in locale catalogue
  bool lockedByOther = false;  // another holder has the locale's lock
  int32_t lockStatus = 0;      // the lock probe's status, 0 when not locked
  std::string lockMessage;     // the lock probe's message, empty when not locked
};

// One use of a library file or token in a loaded locale.
struct TVPP_API UserOfFileLoaded {
  Locale* locale = nullptr;
  Definition* definition = nullptr;
  Node* node = nullptr;  // the box that names the file or token
  bool flag = false;     // set by a box that uses the file indirectly
};

// One use of a library file found in the file of a locale that is not loaded.
struct TVPP_API UserOfFileNotLoaded {
  std::string iso;
  std::string definitionName;
  DefinitionType definitionType = DEFINITION_NONE;
  bool inChopTable = false;  // found in the chop table the definition names
};

// The user that keeps a definition or datatype from being removed.
struct TVPP_API DefinitionUser {
  std::string iso;
  DefinitionType definitionType = DEFINITION_NONE;
  std::string definitionName;
};

// What an import did to one target locale.
struct TVPP_API ImportLogLocale {
  std::string iso;
  bool loadedWithoutErrors = false;
  std::string message;  // why the locale was skipped, or the merge's message
  // DefinitionType (datatypes and other items under DEFINITION_NONE) ->
  // name in the import file -> name received (empty: not imported).
  std::map<DefinitionType, std::map<std::string, std::string>> items;
};

struct TVPP_API AbbrevDesc {
  std::string abbreviation;
  std::string description;
};

struct TVPP_API TokenPair {
  std::string first;
  std::string second;
};

// One category of a parse definition's no-solution token.
struct TVPP_API CategoryMaxWords {
  std::string category;
  unsigned maxWords = 0;
};

struct TVPP_API NoSolutionTokenMapStruct {
  std::string token;
  std::vector<CategoryMaxWords> categories;
};

// A parse definition's token with the categories assigned to it.
struct TVPP_API TokenMapStruct {
  std::string token;
  std::vector<std::string> categories;
};

// A category and the entity (such as a gender value) it gives a token.
struct TVPP_API CategoryValue {
  std::string category;
  std::string value;
};

// A sought category of an extraction pattern and the token it fills.
struct TVPP_API SoughtCategoryTokenStruct {
  std::string category;
  std::string token;
};

}  // namespace TVPP

#endif
