/*
 * Builds the match-code layout box in two ways: from an owner, whose layout fills the position
 * map, or from another box, whose stretches are recreated pair by pair for a new owner. Either way
 * the pairs end up in the map held by Pairs, whose destructor gives them back to the pool.
 */
#include "objectmodel/diagram/ImplementNodeMatchcodeLayout.h"

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/ImplementStartEndPair.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

NodeMatchcodeLayoutImp::Pairs::~Pairs() {
  for (auto& entry : map)
    for (StartEndPair* pair : entry.second) PoolDestroy(pair);
}

// The base gets index 0 and a null parent here, whereas the copy constructor passes on the parent
// it is given.
NodeMatchcodeLayoutImp::NodeMatchcodeLayoutImp(zx_session_info_* session, unsigned x, unsigned y,
                                               const std::vector<Node*>& previous, DefinitionImp* owner)
    : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {
  owner->GetTokenMatchcodePositions(positions_.map);
}

NodeMatchcodeLayoutImp::NodeMatchcodeLayoutImp(const NodeMatchcodeLayoutImp& source, unsigned x, unsigned y,
                                               const std::vector<Node*>& previous, DefinitionImp* owner,
                                               GroupImp* parent)
    : BoxTemplate(source, x, y, previous, owner, parent) {
  // The lookup by token creates an entry even when the source lists no pairs for it, so both maps
  // have the same tokens.
  for (const auto& [token, pairs] : source.positions_.map) {
    std::vector<StartEndPair*>& copies = positions_.map[token];
    for (const StartEndPair* pair : pairs) {
      // The owner made every pair of the source through StartEndPairImp.
      const auto* from = static_cast<const StartEndPairImp*>(pair);
      StartEndPairImp* copy = RequirePoolObject(
          StartEndPairImp::PoolNew(owner, from->Token(), from->Index(), from->LowerBound(), from->UpperBound()),
          ROW.source);
      // Listed before Set is called: should Set throw, positions_ is already a complete member, so
      // its destructor still ends this pair and the earlier ones.
      copies.push_back(copy);
      copy->Set(from->Start(), from->End());
    }
  }
}

NodeMatchcodeLayoutImp::~NodeMatchcodeLayoutImp() = default;

}  // namespace TVPP
