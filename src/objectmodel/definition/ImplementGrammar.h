// The engine reports likelihoods and rule priorities as its own numbers; the
// object model shows them as the enumerations of tvpp/Enums.h.  These are
// the conversions, one place for every kind, box and result that meets
// them.  Values the engine should never give map to the middle value, except
// a rule priority outside 10..90, which has none: that throws.  And the
// listing of a grammar's categories, which the definitions and their pattern
// boxes show.
#pragma once

#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

// 0 -> none, 10, 30, 50, 70, 90 -> very low .. very high; anything else medium.
Likelihood LikelihoodFromCore(int likelihood);
// 10, 30, 50, 70, 90 -> very low .. very high, a value between two levels
// the level below it; outside 10..90 throws ExceptionInvalidInput "Invalid
// priority value".
Priority RulePriorityFromCore(int priority);
// 0..5 kept; anything else medium (2).
LanguageRegexLikelihood LanguageRegexLikelihoodFromCore(int likelihood);
// 0..6 kept both ways; anything else medium (3).
LocalePatternLikelihood LocalePatternLikelihoodFromCore(int likelihood);
int LocalePatternLikelihoodToCore(LocalePatternLikelihood likelihood);

// Empties out, then lists the categories of the named grammar in the
// engine's order as {name, description}; with basicOnly only those without
// rules.  The grammar is loaded when it is not yet and stays loaded with the
// knowledge base (the engine finds it again without taking another use).
// An empty name lists nothing and asks the engine nothing.  An engine
// failure throws ExceptionSingle; what was listed before it stays in out.
void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out, zx_session_info_* session,
                       bool basicOnly);

}  // namespace TVPP
