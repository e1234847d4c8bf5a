/*
 * Maps a definition kind between the object model's number, the engine's number and the table
 * names in a locale file, all from one constant array with a row per kind. Looking up by
 * DefinitionType indexes the array directly, so a row's position must equal its type; looking up
 * by engine number or table name scans the rows and takes the first match. Nothing here changes
 * the array. The probe for unloaded definitions is the one function that calls the engine, and it
 * borrows the session's options while it does.
 */
#include "objectmodel/support/DefinitionKinds.h"

#include <cstring>

namespace TVPP {

namespace {

// By DefinitionType.  The names are those the engine's locale reader accepts
// (the vertical name of case definitions carries " ZEM").
const DefinitionKindInfo KINDS[NUM_DEFINITION_TYPES] = {
    {DEFINITION_CASE, EngineKind::Case, "Vevivevazi", "Vevivevazi -- Vertical ZEM", false,
     zx_case_defn_count_get_by_locale, "Case Definition", zx_case_defn_name_get_by_index},
    {DEFINITION_GENDER, EngineKind::Gender, "Devoredeva", "Devoredeva -- Vertical", false,
     zx_gender_defn_count_get_by_locale, "Gender Definition", zx_gender_defn_name_get_by_index},
    {DEFINITION_EXTRACTION, EngineKind::Extraction, "Zererazivovur", "Zererazivovur -- Vertical", false,
     zx_extraction_defn_count_get_by_locale, "Extraction Definition", zx_extraction_defn_name_get_by_index},
    {DEFINITION_IDENTIFICATION, EngineKind::Identification, "Vuderereriz", nullptr, true,
     zx_identification_defn_count_get_by_locale, "Identification Definition", zx_identification_defn_name_get_by_index},
    {DEFINITION_MATCH, EngineKind::Match, "Rirarerodod", "Rirarerodod -- Vertical", false,
     zx_match_defn_count_get_by_locale, "Match Definition", zx_match_defn_name_get_by_index},
    {DEFINITION_PARSE, EngineKind::Parse, "Zivivuruvu", "Zivivuruvu -- Vertical", false,
     zx_parse_defn_count_get_by_locale, "Parse Definition", zx_parse_defn_name_get_by_index},
    {DEFINITION_ANALYSIS, EngineKind::PatternAnalysis, "Pattern Analysis Def", "Pattern Analysis Def -- Vertical",
     false, zx_patrn_defn_count_get_by_locale, "Pattern Analysis Definition", zx_patrn_defn_name_get_by_index},
    {DEFINITION_STANDARDIZATION, EngineKind::Standardization, "Reraverezad", "Reraverezad -- Vertical", false,
     zx_stdzn_defn_count_get_by_locale, "Standardization Definition", zx_stdzn_defn_name_get_by_index},
    {DEFINITION_GUESS_LANGUAGE, EngineKind::LanguageGuess, "Rerovadove", "Rerovadove -- Vertical", false,
     zx_lang_defn_count_get_by_locale, "Language Guess Definition", zx_lang_defn_name_get_by_index},
    {DEFINITION_GUESS_LOCALE, EngineKind::LocaleGuess, "Guessorithm", nullptr, true,
     zx_guess_defn_count_get_by_locale, "Locale Guess Definition", zx_guess_defn_name_get_by_index},
};

// A prefix kind accepts whatever follows its name, so "Vuderereriz -- Vertical" is identification
// without a vertical name in its row. The other kinds need a whole match: "Vevivevazi -- Vertical"
// without " ZEM" is not case.
bool TableIsOfKind(const DefinitionKindInfo& kind, const char* name) {
  if (kind.anyNameStartingWith) return std::strncmp(name, kind.tableName, std::strlen(kind.tableName)) == 0;
  return std::strcmp(name, kind.tableName) == 0 ||
         (kind.verticalTableName && std::strcmp(name, kind.verticalTableName) == 0);
}

}  // namespace

// Pattern analysis first, then case: the other kinds may refer to both.
const DefinitionType POPULATION_ORDER[NUM_DEFINITION_TYPES] = {
    DEFINITION_ANALYSIS,       DEFINITION_CASE,  DEFINITION_EXTRACTION, DEFINITION_GENDER,
    DEFINITION_IDENTIFICATION, DEFINITION_MATCH, DEFINITION_PARSE,      DEFINITION_STANDARDIZATION,
    DEFINITION_GUESS_LANGUAGE, DEFINITION_GUESS_LOCALE,
};

const DefinitionKindInfo* DefinitionKindInfoOf(DefinitionType type) {
  // The cast turns a negative number into a large one, so one comparison refuses both ends before
  // the array is indexed.
  const unsigned t = static_cast<unsigned>(type);
  return t < NUM_DEFINITION_TYPES ? &KINDS[t] : nullptr;
}

bool UnloadedInPlace(zx_session_info_* session, const DefinitionKindInfo& kind, int index) {
  // A definition that is not surfaced keeps its name from an ordinary
  // look-up; an unloaded one is not surfaced either.
  const uint32_t options = zx_options_get(session);
  // Adds the one bit to the options already set, so the session's other options still hold during
  // the look-up.
  zx_options_set(session, options | ZX_OPT_ALL_SURFACED);
  // Zeroed first, so a look-up that writes nothing leaves an empty name.
  char name[ZX_DEFN_NAME_SIZE] = {0};
  const int status = kind.nameByIndex(session, index, name);
  // Put back before the status is looked at, so a failed look-up also leaves the session as it
  // was.
  zx_options_set(session, options);
  // Both tests are needed: after a failure the buffer may be empty too, and that must not count as
  // unloaded.
  return status >= 0 && name[0] == '\0';
}

EngineKind EngineKindOf(DefinitionType type) {
  const DefinitionKindInfo* kind = DefinitionKindInfoOf(type);
  return kind ? kind->engineKind : EngineKind::None;
}

DefinitionType DefinitionTypeOf(EngineKind engineKind) {
  // The two numberings differ in order, so this cannot index: engine kind 8 is found in the third
  // row, Extraction. No row carries EngineKind::None, which therefore falls through.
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
