// One match-code stretch of a match definition: a token's first and last
// position at one sensitivity level.  A pool object, made by the match
// definition when it lists its layout (PoolNew, then Load with the stored
// positions) and ended with the match-code layout box that keeps it
// (PoolDestroy).
#pragma once

#include <string>

#include "tvpp/StartEndPair.h"

namespace TVPP {

class DefinitionImp;

class StartEndPairImp : public StartEndPair {
 public:
  // index: the level, 0 to 9; the bounds as the creator gives them.
  StartEndPairImp(DefinitionImp* owner, const std::string& token, unsigned index, unsigned lowerBound,
                  unsigned upperBound);
  ~StartEndPairImp() override;

  static StartEndPairImp* PoolNew(DefinitionImp* owner, const std::string& token, unsigned index,
                                  unsigned lowerBound, unsigned upperBound);

  unsigned Start() const override { return start_; }
  unsigned End() const override { return end_; }
  unsigned LowerBound() const override { return lowerBound_; }
  unsigned UpperBound() const override { return upperBound_; }
  // The owner's SetTokenMatchcodePositions (token, level, start, end) first;
  // the pair keeps the values only when the owner took them.
  void Set(unsigned start, unsigned end) override;

  // Takes the positions the owner already holds, without writing them back:
  // listing a layout writes nothing.
  void Load(unsigned start, unsigned end) {
    start_ = start;
    end_ = end;
  }

  unsigned Index() const { return index_; }
  const std::string& Token() const { return token_; }
  DefinitionImp* Owner() const { return owner_; }

 private:
  unsigned lowerBound_;
  unsigned upperBound_;
  unsigned start_ = 0;
  unsigned end_ = 0;
  unsigned index_;
  std::string token_;
  DefinitionImp* owner_;
};

}  // namespace TVPP
