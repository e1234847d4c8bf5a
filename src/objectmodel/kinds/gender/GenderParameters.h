// A gender definition's own settings: its entities (gender values), the
// token list and its checked reorder, each token's uppercasing, stop flag,
// substring categories and match regexlibs, and the definition-wide
// chopper, normalization regexlibs, vocabularies and fuzzy lookup (shared
// binding rows).
//
// Each works on the engine definition of a site, a token addressed by its
// engine index (the kind looks the name up and refuses one not in use), and
// makes nothing current: the kind does that first.  A negative engine
// status throws ExceptionSingle.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/TokenOrder.h"
#include "tvpp/Records.h"

namespace TVPP {

namespace gender {

extern const TokenListCalls TOKENS;
extern const SingleNameCalls CHOPPER;
extern const NameListCalls NORMALIZATION;
extern const VocabListCalls VOCABULARIES;
extern const FuzzyCalls FUZZY;

// The token's index, or ExceptionInvalidInput "Token is not in use".
int RequireToken(const BindingSite& site, const std::string& token);

// One gender value as the engine keeps it.
struct Entity {
  std::string value;        // at most 4 bytes
  std::string description;
  bool isDefault = false;
};
std::vector<Entity> GetEntities(const BindingSite& site);
void GetEntities(const BindingSite& site, std::vector<AbbrevDesc>& out);
// Destroys the triples already in out, then one new triple per entity.
void GetEntities(const BindingSite& site, std::vector<ParameterEntityTriple*>& out, ParameterEntityValuesImp* owner);
void AddEntity(const BindingSite& site, const std::string& value, const std::string& description, bool isDefault);
void RemoveAllEntities(const BindingSite& site);

bool GetAutomaticUppercasing(const BindingSite& site, int t);
void SetAutomaticUppercasing(const BindingSite& site, int t, bool on);
bool GetStopFlag(const BindingSite& site, int t);
void SetStopFlag(const BindingSite& site, int t, bool stop);

void GetTokenCategories(const BindingSite& site, int t, std::vector<CategoryValue>& out);
void AddTokenCategory(const BindingSite& site, int t, const CategoryValue& category);
void RemoveAllTokenCategories(const BindingSite& site, int t);

// The token's match regexlibs, each with the gender value it gives.
void GetMatchRegexlib(const BindingSite& site, int t, unsigned k, std::string& regexlib, std::string& value);
// A regexlib that does not load leaves the entry as it was and throws the
// load's status.
void SetMatchRegexlib(const BindingSite& site, int t, unsigned k, const std::string& regexlib,
                      const std::string& value);
unsigned AddMatchRegexlib(const BindingSite& site, int t, const std::string& regexlib, const std::string& value);
void RemoveAllMatchRegexlibs(const BindingSite& site, int t);
unsigned MatchRegexlibCount(const BindingSite& site, int t);

bool GetAllowParsedInput(const BindingSite& site);
void SetAllowParsedInput(const BindingSite& site, bool allow);
// "" without a parse definition.
std::string GetParseDefinition(const BindingSite& site);

std::vector<std::string> GetTokenOrder(const BindingSite& site);
void SetTokenOrder(const BindingSite& site, const std::vector<std::string>& order);

}  // namespace gender

}  // namespace TVPP
