// What a gender definition does for its groups: after one token's chop
// table, normalization regexlibs, vocabularies or fuzzy setting were
// written, the other tokens take them over, so that every token keeps the
// same.  Not a slot: groups reach it by casting a gender owner.
#pragma once

#include <string>

#include "objectmodel/definition/ImplementDefinition.h"

namespace TVPP {

class GenderTokens {
 public:
  virtual void UpdateOtherTokens(const std::string& token) = 0;

 protected:
  ~GenderTokens() = default;
};

// The owner's UpdateOtherTokens (token) when it is a gender definition that
// offers it; nothing otherwise.
inline void UpdateOtherTokensOf(DefinitionImp* owner, const std::string& token) {
  if (!owner || owner->Type() != DEFINITION_GENDER) return;
  if (auto* gender = dynamic_cast<GenderTokens*>(owner)) gender->UpdateOtherTokens(token);
}

}  // namespace TVPP
