// The results of runs.
#include "tvpp/Output.h"

namespace TVPP {

// Out of line, so that the type information of Output is emitted once, in
// this library, and a host deletes and casts results it got from here.
Output::~Output() = default;

}  // namespace TVPP
