/*
 * Builds two kinds of diagram box from a definition's settings and passes edits back to that
 * definition. A setting held in the box goes through WriteThrough with the member and the new
 * value, while a per-token stop flag has no member and goes straight to the owner. Changing the
 * token order is the special case, since the box may not outlive the owner's call.
 */
#include "objectmodel/diagram/ImplementNodeScoring.h"

#include "objectmodel/definition/ImplementDefinition.h"

namespace TVPP {

// ---- gender token order ----

NodeGenderTokenOrderImp::NodeGenderTokenOrderImp(zx_session_info_* session, unsigned x, unsigned y,
                                                 const std::vector<Node*>& previous, DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  // Without an owner the order stays empty.
  if (owner) owner->GetTokenOrder(tokenOrder_);
}

NodeGenderTokenOrderImp::NodeGenderTokenOrderImp(const NodeGenderTokenOrderImp& source, unsigned x, unsigned y,
                                                 const std::vector<Node*>& previous, DefinitionImp* owner,
                                                 GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), tokenOrder_(source.tokenOrder_) {}

void NodeGenderTokenOrderImp::TokenStopFlag(const std::string& token, bool stop) {
  // The second callback is empty because the box holds no copy of the flag to update.
  WriteThrough([&] { owner_->SetTokenStopFlag(token, stop); }, [] {});
}

bool NodeGenderTokenOrderImp::TokenStopFlag(const std::string& token) const {
  // A box without an owner answers false for every token.
  return owner_ && owner_->GetTokenStopFlag(token);
}

void NodeGenderTokenOrderImp::TokenOrder(const std::vector<std::string>& order) {
  // The pointer and the list are locals, so the owner's call reads nothing from a box that may
  // already be gone.
  DefinitionImp* owner = owner_;
  const std::vector<std::string> wanted = order;  // order may live in this box
  WriteThroughRebuildLast(tokenOrder_, wanted, [owner, &wanted] { owner->SetTokenOrder(wanted); });
}

// ---- normalization upper-casing ----

NodeNormalizationUppercaseImp::NodeNormalizationUppercaseImp(zx_session_info_* session, const std::string& token,
                                                             unsigned x, unsigned y,
                                                             const std::vector<Node*>& previous, DefinitionImp* owner,
                                                             GroupImp* parent)
    : BoxTemplate(session, token, 0, x, y, previous, owner, parent) {
  // An unused, non-empty token skips the query and keeps the member's initial true.
  if (owner && (token.empty() || owner->UsesToken(token)))
    automaticUppercasing_ = owner->GetAutomaticUppercasing(token);
}

// The flag comes from the source box; the new owner is not asked, even if its own flag differs.
NodeNormalizationUppercaseImp::NodeNormalizationUppercaseImp(const NodeNormalizationUppercaseImp& source, unsigned x,
                                                             unsigned y, const std::vector<Node*>& previous,
                                                             DefinitionImp* owner, GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent), automaticUppercasing_(source.automaticUppercasing_) {}

void NodeNormalizationUppercaseImp::AutomaticUppercasing(bool on) {
  WriteThrough(automaticUppercasing_, on, [&] { owner_->SetAutomaticUppercasing(token_, on); });
}

}  // namespace TVPP
