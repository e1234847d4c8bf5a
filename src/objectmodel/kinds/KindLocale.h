// What a kind asks of its owning locale.  The locales sit above the kinds,
// so the wiring answers (LayerHooks.cpp); each question is the locale
// operation of the same name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tvpp/Enums.h"

namespace TVPP {

class LocaleImp;

namespace kindlocale {

// Makes the locale the session's current one (ExceptionSingle when the
// engine has not loaded it).
void MakeCurrent(const LocaleImp& locale);
// ExceptionConstraintViolated "Locale loaded read-only: <ISO>" from source.
void RequireEditable(const LocaleImp& locale, const char* source);
bool IsReadOnly(const LocaleImp& locale);
// Whether a definition of the locale or below uses the definition of that
// name and kind.
bool DefinitionInUse(LocaleImp& locale, const std::string& name, DefinitionType type);
// Before a rename that the locale is told of: refuses it when the change
// could not reach a read-only locale below.
void RequireRenameCanReach(const LocaleImp& locale, const std::string& oldName, DefinitionType type,
                           const std::string& newName);
// After it: the definitions that embed the old name follow, all or none.
// Should one fail, putBack (the renamed definition's own undo) runs first,
// then every party that took the new name takes the old one back; a
// failure before putBack could be registered leaves it to the caller.
void TellRenamed(LocaleImp& locale, const std::string& oldName, DefinitionType type, const std::string& newName,
                 std::function<void()> putBack);

// The locale's engine code (a run scores for it).
int32_t Code(const LocaleImp& locale);
// The names of the language-guess definitions of the locale's parents,
// farthest first, then of the locale, appended to out.
void LanguageDefinitions(const LocaleImp& locale, std::vector<std::string>& out);

}  // namespace kindlocale

}  // namespace TVPP
