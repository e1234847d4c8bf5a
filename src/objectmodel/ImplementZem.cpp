// The knowledge-base object's start and stop.
#include "ZxbMemPool.h"
#include "tvpp/Zem.h"

namespace TVPP {

// Out of line, so that the interface's type information lives in this library.
Zem::~Zem() = default;

namespace {

// The one knowledge-base object.  Its implementation is not part of the
// library yet: until it is, ObtainZem opens the pool and hands out no object.
Zem* theZem = nullptr;

}  // namespace

}  // namespace TVPP

TVPP::Zem* ObtainZem() {
  ZxbMemPool::initPool();
  return TVPP::theZem;
}

void ReleaseZem() {
  // Nothing else can be alive once the knowledge-base object is gone.
  ZxbMemPool::freePool();
}
