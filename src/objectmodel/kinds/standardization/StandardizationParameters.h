// A standardization definition's own settings, token by token: output case,
// case definition, normalization regexlibs, schemes (through the shared
// flag-word codec), separator, automatic uppercasing, and the definition's
// case definition, embedded parse definition and concatenation order.
//
// Each works on the engine definition of a site, a token addressed by its
// engine index (the kind looks the name up and refuses one not in use), and
// makes nothing current: the kind does that first.  A negative engine
// status throws ExceptionSingle.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/TokenOrder.h"
#include "tvpp/Enums.h"

namespace TVPP {

namespace stdzn {

// The engine's token list, for TokenOrder and the kind's name look-up.
extern const TokenListCalls TOKENS;

// The token's index, or ExceptionInvalidInput "Token is not in use".
int RequireToken(const BindingSite& site, const std::string& token);

// The effective case: the token's own when it has one, else the
// definition's.
CaseType GetOutputCase(const BindingSite& site, int t);
// Gives the token its own case; a CaseType above 3 is refused ("Invalid
// output case type") before the engine is called.
void SetOutputCase(const BindingSite& site, int t, CaseType type);

// The token's effective case definition ("" for none).
std::string GetCaseDefinition(const BindingSite& site, int t);
// "" clears it.  A case definition whose target case is not the token's
// stored case is refused: ExceptionInvalidInput "Output case of case
// definition does not match case of token"; an unknown name throws the
// look-up's status.
void SetCaseDefinition(const BindingSite& site, int t, const std::string& name);
// The definition-level case definition ("" for none).
std::string GetDefinitionCaseDefinition(const BindingSite& site);
// Whether any token's effective case definition is name.
bool EmbedsCaseDefinition(const BindingSite& site, const std::string& name);

// The token's normalization regexlibs.
std::string GetNormalizationRegexlib(const BindingSite& site, int t, unsigned k);
void SetNormalizationRegexlib(const BindingSite& site, int t, unsigned k, const std::string& name);
unsigned AddNormalizationRegexlib(const BindingSite& site, int t, const std::string& name);
void RemoveAllNormalizationRegexlibs(const BindingSite& site, int t);
unsigned NormalizationRegexlibCount(const BindingSite& site, int t);

// The token's schemes with their flag words.
void GetScheme(const BindingSite& site, int t, unsigned k, std::string& name, SchemeFlags& flags);
void SetScheme(const BindingSite& site, int t, unsigned k, const std::string& name, const SchemeFlags& flags);
unsigned AddScheme(const BindingSite& site, int t, const std::string& name, const SchemeFlags& flags);
void RemoveAllSchemes(const BindingSite& site, int t);
unsigned SchemeCount(const BindingSite& site, int t);

bool GetSeparatorFlag(const BindingSite& site, int t);
void SetSeparatorFlag(const BindingSite& site, int t, bool use);
std::string GetSeparator(const BindingSite& site, int t);
// The engine keeps at most 16 bytes; a longer text is cut or refused as the
// session's option for cut text says.
void SetSeparator(const BindingSite& site, int t, const std::string& text);

bool GetAutomaticUppercasing(const BindingSite& site, int t);
void SetAutomaticUppercasing(const BindingSite& site, int t, bool on);

bool GetAllowParsedInput(const BindingSite& site);
void SetAllowParsedInput(const BindingSite& site, bool allow);
// "" without a parse definition.
std::string GetParseDefinition(const BindingSite& site);

// The tokens in concatenation order, and their reorder (TokenOrder's
// checks, before any engine write).
std::vector<std::string> GetConcatOrder(const BindingSite& site);
void SetConcatOrder(const BindingSite& site, const std::vector<std::string>& order);

}  // namespace stdzn

}  // namespace TVPP
