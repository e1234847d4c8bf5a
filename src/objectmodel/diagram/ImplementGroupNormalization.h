// The two normalization stages, fixed groups (FixedGroupTemplate.h) of one
// token: GroupNormalizationImp (the upper-casing switch, then the
// normalization regexlibs), child 0 of every categorization and
// token-standardization group, and GroupNormalizationMatchImp (the switch,
// then the match regexlibs), child 0 of every token-match group.
//
// Built through PoolNew (session, token, x, y, previous, owner, parent).
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/FixedGroupTemplate.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "tvpp/GroupFixed.h"

namespace TVPP {

class GroupNormalizationImp final
    : public FixedGroup<GroupNormalizationImp, GROUP_NORMALIZATION, GroupNormalization> {
 public:
  GroupNormalizationImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                        const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  GroupNormalizationImp(const GroupNormalizationImp& source, const std::vector<Node*>& previous,
                        DefinitionImp* owner, GroupImp* parent)
      : FixedGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  OutputNodeMultiWordTransform* Run(const ParsedInput& input) override;
  OutputNodeMultiWordTransform* Run(const std::string& input) override;

  // Its regexlib group wrote the token's list: a gender owner gives the
  // list to its other tokens.  The upper-casing switch never comes here.
  void UpdateDefinition() override;
  // The regexlibs' files.
  void AllLibraries(LibraryFiles& libraries) const;

  NodeNormalizationUppercaseImp* Uppercase() const { return ChildAt<NodeNormalizationUppercaseImp>(0); }
  GroupLibRegexNormalizationImp* Regexlibs() const { return ChildAt<GroupLibRegexNormalizationImp>(1); }
};

class GroupNormalizationMatchImp final
    : public FixedGroup<GroupNormalizationMatchImp, GROUP_NORMALIZATION_MATCH, GroupNormalizationMatch> {
 public:
  GroupNormalizationMatchImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                             const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  GroupNormalizationMatchImp(const GroupNormalizationMatchImp& source, const std::vector<Node*>& previous,
                             DefinitionImp* owner, GroupImp* parent)
      : FixedGroup(source, previous, owner, parent) {}

  static FixedChildTable ChildRows();

  // The sensitivity goes to the owner unchanged.
  OutputNodeMultiWordTransform* Run(const ParsedInput& input, int sensitivity) override;
  OutputNodeMultiWordTransform* Run(const std::string& input, int sensitivity) override;

  void AllLibraries(LibraryFiles& libraries) const;

  NodeNormalizationUppercaseImp* Uppercase() const { return ChildAt<NodeNormalizationUppercaseImp>(0); }
  GroupLibRegexMatchImp* Regexlibs() const { return ChildAt<GroupLibRegexMatchImp>(1); }
};

}  // namespace TVPP
