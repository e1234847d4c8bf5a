/*
 * Keeps one table row for each definition kind and translates between the object model's number,
 * the engine's number and the table names in a locale file. Lookups by DefinitionType index the
 * table directly, so its rows must stand in the order of that enumeration; lookups by engine
 * number or table name scan it and take the first match. A value that fits no row comes back as
 * null, EngineKind::None or DEFINITION_NONE, not as an error. The table is constant, so the calls
 * need no order or setup.
 */
#include "DefinitionKinds.h"

#include <cstring>

namespace TVPP {

namespace {

// By DefinitionType.  The names are those the engine's locale reader accepts
// (the vertical name of case definitions carries " ZEM").
const DefinitionKindInfo KINDS[NUM_DEFINITION_TYPES] = {
    {DEFINITION_CASE, EngineKind::Case, "Vevivevazi", "Vevivevazi -- Vertical ZEM", false},
    {DEFINITION_GENDER, EngineKind::Gender, "Devoredeva", "Devoredeva -- Vertical", false},
    {DEFINITION_EXTRACTION, EngineKind::Extraction, "Zererazivovur", "Zererazivovur -- Vertical", false},
    {DEFINITION_IDENTIFICATION, EngineKind::Identification, "Vuderereriz", nullptr, true},
    {DEFINITION_MATCH, EngineKind::Match, "Rirarerodod", "Rirarerodod -- Vertical", false},
    {DEFINITION_PARSE, EngineKind::Parse, "Zivivuruvu", "Zivivuruvu -- Vertical", false},
    {DEFINITION_ANALYSIS, EngineKind::PatternAnalysis, "Pattern Analysis Def", "Pattern Analysis Def -- Vertical",
     false},
    {DEFINITION_STANDARDIZATION, EngineKind::Standardization, "Reraverezad", "Reraverezad -- Vertical", false},
    {DEFINITION_GUESS_LANGUAGE, EngineKind::LanguageGuess, "Rerovadove", "Rerovadove -- Vertical", false},
    {DEFINITION_GUESS_LOCALE, EngineKind::LocaleGuess, "Guessorithm", nullptr, true},
};

// Comparison is case-sensitive. With the prefix flag "Guessorithm 2" matches its row; without it a
// name must equal one of the two spellings in full, so "Rirarerodod 2" matches nothing.
bool TableIsOfKind(const DefinitionKindInfo& kind, const char* name) {
  if (kind.anyNameStartingWith) return std::strncmp(name, kind.tableName, std::strlen(kind.tableName)) == 0;
  return std::strcmp(name, kind.tableName) == 0 ||
         (kind.verticalTableName && std::strcmp(name, kind.verticalTableName) == 0);
}

}  // namespace

const DefinitionKindInfo* DefinitionKindInfoOf(DefinitionType type) {
  // A negative type becomes a very large unsigned number, so one comparison covers both ends of
  // the range before the row is addressed.
  const unsigned t = static_cast<unsigned>(type);
  return t < NUM_DEFINITION_TYPES ? &KINDS[t] : nullptr;
}

EngineKind EngineKindOf(DefinitionType type) {
  const DefinitionKindInfo* kind = DefinitionKindInfoOf(type);
  return kind ? kind->engineKind : EngineKind::None;
}

DefinitionType DefinitionTypeOf(EngineKind engineKind) {
  // No row carries EngineKind::None, so it falls through to DEFINITION_NONE without a test of its
  // own.
  for (const DefinitionKindInfo& kind : KINDS)
    if (kind.engineKind == engineKind) return kind.type;
  return DEFINITION_NONE;
}

DefinitionType DefinitionTypeOfTable(const char* tableName) {
  if (!tableName) return DEFINITION_NONE;
  for (const DefinitionKindInfo& kind : KINDS)
    if (TableIsOfKind(kind, tableName)) return kind.type;
  return DEFINITION_NONE;
}

}  // namespace TVPP
