/*
 * Builds the two normalization groups of a token, each an uppercase box followed by a group of
 * regexlibs, and forwards their runs to the owner. The plain group uses normalization regexlibs
 * and passes its changes on to the owner's other tokens; the match group uses match regexlibs and
 * runs with a sensitivity. Both report only their regexlibs as files.
 */
#include "objectmodel/diagram/ImplementGroupNormalization.h"

#include <iterator>

#include "objectmodel/definition/GenderTokens.h"

namespace TVPP {

namespace {

using boxrow::OWN;

// clang-format off
// Columns: class and factory form, count (0 stays 0), spacing columns (the
// previous child's bottom, this child's top).
const FixedChildRow NORMALIZATION_CHILDREN[] = {
  FixedChild<NodeNormalizationUppercaseImp, fixedform::Token>(),
  FixedChild<GroupLibRegexNormalizationImp, fixedform::TokenCount>(CountOf(NODE_LIB_REGEX_NORMALIZATION), OWN, OWN),
};
// Differs from the table above in the regexlib class alone. Match regexlibs are added to the owner
// with a low and a high value, which normalization regexlibs do not have.
const FixedChildRow NORMALIZATION_MATCH_CHILDREN[] = {
  FixedChild<NodeNormalizationUppercaseImp, fixedform::Token>(),
  FixedChild<GroupLibRegexMatchImp, fixedform::TokenCount>(CountOf(NODE_LIB_REGEX_MATCH), OWN, OWN),
};
// clang-format on

}  // namespace

// ---- normalization ----

GroupNormalizationImp::GroupNormalizationImp(zx_session_info_* session, const std::string& token, unsigned x,
                                             unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
                                             GroupImp* parent)
    : FixedGroup(session, token, x, y, previous, owner, parent) {
  Build(x, y);
}

FixedChildTable GroupNormalizationImp::ChildRows() {
  return {NORMALIZATION_CHILDREN, std::size(NORMALIZATION_CHILDREN)};
}

OutputNodeMultiWordTransform* GroupNormalizationImp::Run(const ParsedInput& input) {
  // RunOwner is shared by groups with different kinds of output, so Expect narrows the result to
  // the type this interface promises.
  return Expect<OutputNodeMultiWordTransform>(RunOwner(input));
}
OutputNodeMultiWordTransform* GroupNormalizationImp::Run(const std::string& input) {
  return Expect<OutputNodeMultiWordTransform>(RunOwner(input));
}

// Writes no setting of the group itself; it only brings the owner's other tokens in step with this
// one. The row of the normalization regexlibs names the parent as its follow-up, so a change in
// that list concerns this group too.
void GroupNormalizationImp::UpdateDefinition() { UpdateOtherTokensOf(Owner(), TokenName()); }

// The uppercase box is not asked, as it contributes no files; without a regexlib group the list
// stays as it was.
void GroupNormalizationImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupLibRegexNormalizationImp* regexlibs = Regexlibs()) regexlibs->AllLibraries(libraries);
}

// ---- match normalization ----

GroupNormalizationMatchImp::GroupNormalizationMatchImp(zx_session_info_* session, const std::string& token,
                                                       unsigned x, unsigned y, const std::vector<Node*>& previous,
                                                       DefinitionImp* owner, GroupImp* parent)
    : FixedGroup(session, token, x, y, previous, owner, parent) {
  Build(x, y);
}

FixedChildTable GroupNormalizationMatchImp::ChildRows() {
  return {NORMALIZATION_MATCH_CHILDREN, std::size(NORMALIZATION_MATCH_CHILDREN)};
}

// The sensitivity goes to the owner as given, with no range check at this level.
OutputNodeMultiWordTransform* GroupNormalizationMatchImp::Run(const ParsedInput& input, int sensitivity) {
  return Expect<OutputNodeMultiWordTransform>(RunOwner(input, sensitivity));
}
OutputNodeMultiWordTransform* GroupNormalizationMatchImp::Run(const std::string& input, int sensitivity) {
  return Expect<OutputNodeMultiWordTransform>(RunOwner(input, sensitivity));
}

void GroupNormalizationMatchImp::AllLibraries(LibraryFiles& libraries) const {
  if (const GroupLibRegexMatchImp* regexlibs = Regexlibs()) regexlibs->AllLibraries(libraries);
}

}  // namespace TVPP
