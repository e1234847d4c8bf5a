// The ten definition kinds as the object model numbers them (DefinitionType,
// 0..9) and as the engine does (EngineKind, 1..10), with the table names a
// locale file embeds each kind's definitions under, the engine's count of a
// locale's own definitions of the kind, and the kind's three factories.  One
// table row per kind; the two numberings are distinct types, so one never
// passes for the other.
//
// A deep locale's population, its CreateDefinition and its copies reach the
// kinds only through the factories here.  A kind's row stays empty (null
// factories) until its classes exist; each kind puts its own in
// DefinitionFactories.cpp.  Tests install rows with DefinitionFactoriesOverride.
#pragma once

#include <string>

#include "tarvex82.h"
#include "tvpp/Enums.h"

namespace TVPP {

class DefinitionImp;
class LocaleImp;

enum class EngineKind : int {
  None = 0,
  Case = 1,
  Gender = 2,
  Identification = 3,
  Match = 4,
  Parse = 5,
  PatternAnalysis = 6,
  Standardization = 7,
  Extraction = 8,
  LocaleGuess = 9,
  LanguageGuess = 10,
};

struct DefinitionKindInfo {
  DefinitionType type;
  EngineKind engineKind;
  const char* tableName;
  // The name of the vertical layout, or null where the kind has none.
  const char* verticalTableName;
  // Identification and locale guess: every name that starts with tableName
  // (versioned and vertical names alike) is one of theirs.
  bool anyNameStartingWith;
  // The number of the kind's own definitions of a loaded locale (session,
  // locale code, out count).
  int (*count)(zx_session_info_* session, int localeCode, int* count);
  // "Case Definition" and the like: the name of the kind in messages.
  const char* displayName;
  // The name of the definition at an index of the current locale (a buffer
  // of ZX_DEFN_NAME_SIZE bytes); empty for one unloaded in place.
  int (*nameByIndex)(zx_session_info_* session, int index, char* name);
};

// A kind's factories, each returning the new object's DefinitionImp part, or
// null when the pool gives no memory; a constructor's exception passes out.
struct DefinitionFactories {
  // The definition the engine holds at index in the locale (current).
  DefinitionImp* (*fromIndex)(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // A new definition, made in the engine with the kind's default diagram.
  DefinitionImp* (*create)(zx_session_info_* session, const std::string& name, const std::string& datatype,
                           LocaleImp* locale);
  // A copy of source (of this kind) under name in locale.
  DefinitionImp* (*copy)(const DefinitionImp* source, const std::string& name, const std::string& datatype,
                         LocaleImp* locale);

  bool Empty() const { return !fromIndex && !create && !copy; }
};

// The order in which a deep locale creates its definitions, kind by kind.
extern const DefinitionType POPULATION_ORDER[NUM_DEFINITION_TYPES];

// The factories of a kind in use; an empty row for a kind without classes,
// for DEFINITION_NONE and anything outside 0..9.
const DefinitionFactories& FactoriesOf(DefinitionType type);

// Tests only: puts a row in place of a kind's while alive.
class DefinitionFactoriesOverride {
 public:
  DefinitionFactoriesOverride(DefinitionType type, const DefinitionFactories& factories);
  ~DefinitionFactoriesOverride();
  DefinitionFactoriesOverride(const DefinitionFactoriesOverride&) = delete;
  DefinitionFactoriesOverride& operator=(const DefinitionFactoriesOverride&) = delete;

 private:
  DefinitionType type_;
  DefinitionFactories previous_;
};

// The row of a kind; null for DEFINITION_NONE and anything outside 0..9.
const DefinitionKindInfo* DefinitionKindInfoOf(DefinitionType type);
// Whether the kind's definition at index of the current locale was unloaded
// in place (it keeps its index without a name); a failing look-up is not.
bool UnloadedInPlace(zx_session_info_* session, const DefinitionKindInfo& kind, int index);
// EngineKind::None for DEFINITION_NONE and anything outside 0..9.
EngineKind EngineKindOf(DefinitionType type);
// DEFINITION_NONE for EngineKind::None and anything outside 1..10.
DefinitionType DefinitionTypeOf(EngineKind kind);
// The kind whose definitions a table of that name holds, accepting what the
// engine's locale reader accepts; DEFINITION_NONE for any other table
// (datatypes, tokens, unknown names).
DefinitionType DefinitionTypeOfTable(const char* tableName);

}  // namespace TVPP
