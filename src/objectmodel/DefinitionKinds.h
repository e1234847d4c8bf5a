// The ten definition kinds as the object model numbers them (DefinitionType,
// 0..9) and as the engine does (EngineKind, 1..10), with the table names a
// locale file embeds each kind's definitions under.  One table row per kind;
// the two numberings are distinct types, so one never passes for the other.
#pragma once

#include "tvpp/Enums.h"

namespace TVPP {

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
};

// The row of a kind; null for DEFINITION_NONE and anything outside 0..9.
const DefinitionKindInfo* DefinitionKindInfoOf(DefinitionType type);
// EngineKind::None for DEFINITION_NONE and anything outside 0..9.
EngineKind EngineKindOf(DefinitionType type);
// DEFINITION_NONE for EngineKind::None and anything outside 1..10.
DefinitionType DefinitionTypeOf(EngineKind kind);
// The kind whose definitions a table of that name holds, accepting what the
// engine's locale reader accepts; DEFINITION_NONE for any other table
// (datatypes, tokens, unknown names).
DefinitionType DefinitionTypeOfTable(const char* tableName);

}  // namespace TVPP
