/*
 * Builds a token's position pair from the pool and passes changed positions on to the owning
 * definition before keeping them.
 */
#include "objectmodel/diagram/ImplementStartEndPair.h"

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

// Out of line, so that the type information of StartEndPair is emitted once,
// in this library.
StartEndPair::~StartEndPair() = default;

// The bounds are only stored for readers. Start and end stay 0 until Load or Set gives them
// values.
StartEndPairImp::StartEndPairImp(DefinitionImp* owner, const std::string& token, unsigned index,
                                 unsigned lowerBound, unsigned upperBound)
    : lowerBound_(lowerBound), upperBound_(upperBound), index_(index), token_(token), owner_(owner) {}

StartEndPairImp::~StartEndPairImp() = default;

StartEndPairImp* StartEndPairImp::PoolNew(DefinitionImp* owner, const std::string& token, unsigned index,
                                          unsigned lowerBound, unsigned upperBound) {
  return PoolNewObject<StartEndPairImp>(owner, token, index, lowerBound, upperBound);
}

void StartEndPairImp::Set(unsigned start, unsigned end) {
  owner_->SetTokenMatchcodePositions(token_, index_, start, end);
  // Plain assignments that cannot throw, so both positions change together or not at all.
  end_ = end;
  start_ = start;
}

}  // namespace TVPP
