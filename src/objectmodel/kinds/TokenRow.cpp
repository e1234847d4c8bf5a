/*
 * Shifts a diagram box by a signed offset, clamping each coordinate it changes.
 */
#include "objectmodel/kinds/TokenRow.h"

#include <algorithm>

#include "tvpp/Node.h"

namespace TVPP {

namespace {

constexpr long long MAX_COORDINATE = 2147483647;

// The sum is signed and wide, so 5 moved by -10 gives 0 instead of wrapping.
unsigned Moved(unsigned at, int by) {
  return static_cast<unsigned>(std::min(std::max(static_cast<long long>(at) + by, 0LL), MAX_COORDINATE));
}

}  // namespace

void MoveBox(Node& box, int dx, int dy) {
  if (dx != 0) box.XCoord(Moved(box.XCoord(), dx), false);
  if (dy != 0) box.YCoord(Moved(box.YCoord(), dy), false);
}

}  // namespace TVPP
