// One stretch of a match code: the positions a token takes in the code at
// one of a match definition's ten sensitivity levels.  Owned by the
// match-code layout box that hands it out; never delete one.
#ifndef TVPP_STARTENDPAIR_H
#define TVPP_STARTENDPAIR_H

#include <cstdint>

#include "tvpp/Api.h"

namespace TVPP {

class TVPP_API StartEndPair {
 public:
  // Kept for hosts that name it; nothing in the library gives it a meaning.
  static constexpr uint32_t INDEX_OFF = 0;

  StartEndPair() = default;
  StartEndPair(const StartEndPair&) = default;
  StartEndPair& operator=(const StartEndPair&) = default;
  virtual ~StartEndPair();

  // First and last position of the stretch; 0 until set.
  virtual unsigned Start() const = 0;
  virtual unsigned End() const = 0;
  // The sensitivities the level covers (95 and 100 for the first level,
  // down to 50 and 55 for the tenth).
  virtual unsigned LowerBound() const = 0;
  virtual unsigned UpperBound() const = 0;
  // Stores the stretch in the definition at once; neither value is checked.
  // A failure of the definition leaves the pair as it was.
  virtual void Set(unsigned start, unsigned end) = 0;
};

}  // namespace TVPP

#endif
