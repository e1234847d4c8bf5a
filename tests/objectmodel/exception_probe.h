// A test-only entry of the probe build of libtvpp.so: throws one exception
// of each kind from inside the library.
#pragma once

#include "tvpp/Api.h"

namespace TVPP {
namespace Probe {

enum Thrown {
  SINGLE_FROM_TEXT,
  SINGLE_FROM_STATUS,
  MULTIPLE,
  INVALID_INPUT,
  CONSTRAINT_VIOLATED,
  USED_BY_OTHER
};

TVPP_API void Throw(int which);

}  // namespace Probe
}  // namespace TVPP
