// The engine reports likelihoods and rule priorities as its own numbers; the
// object model shows them as the enumerations of tvpp/Enums.h.  These are
// the conversions, one place for every kind, box and result that meets
// them.  Values the engine should never give map to the middle value, except
// a rule priority, which has none: that throws.
#pragma once

#include "tvpp/Enums.h"

namespace TVPP {

// 0 -> none, 10, 30, 50, 70, 90 -> very low .. very high; anything else medium.
Likelihood LikelihoodFromCore(int likelihood);
// 10, 30, 50, 70, 90 -> very low .. very high; anything else throws
// ExceptionInvalidInput "Invalid priority value".
Priority RulePriorityFromCore(int priority);
// 0..5 kept; anything else medium (2).
LanguageRegexLikelihood LanguageRegexLikelihoodFromCore(int likelihood);
// 0..6 kept both ways; anything else medium (3).
LocalePatternLikelihood LocalePatternLikelihoodFromCore(int likelihood);
int LocalePatternLikelihoodToCore(LocalePatternLikelihood likelihood);

}  // namespace TVPP
