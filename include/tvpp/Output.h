// What a run hands back: the result of the one box a definition was run up
// to.  The caller owns it and deletes it through Output*.
#ifndef TVPP_OUTPUT_H
#define TVPP_OUTPUT_H

#include "tvpp/Api.h"

namespace TVPP {

class TVPP_API Output {
 public:
  Output() = default;
  Output(const Output&) = default;
  Output& operator=(const Output&) = default;
  virtual ~Output();
};

}  // namespace TVPP

#endif
