// The implementation base of every box of a diagram, single boxes and
// groups alike.  A box lives in the pool, in exactly one list (its
// definition's top-level list or one group's children), and is ended by
// whoever holds that list through Destroy.  So far the base holds what
// owners need to end their boxes; the fields, the layout and comment
// reading and writing join with the node base.
#pragma once

#include "tvpp/Node.h"

namespace TVPP {

class NodeImp : public virtual Node {
 public:
  NodeImp() = default;
  virtual ~NodeImp() = default;

  // Runs the box's destructor and gives its block back to the pool.
  virtual void Destroy() = 0;
};

}  // namespace TVPP
