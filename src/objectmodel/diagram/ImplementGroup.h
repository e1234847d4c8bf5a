// The implementation base of the diagram's groups, as far as the objects
// placed inside a group need it so far: a note inside a group keeps its
// layout under the group's own element of the owner's layout block.  The
// rest of the base joins with the diagram.
#pragma once

#include <string>

#include "tvpp/Enums.h"
#include "tvpp/Node.h"

namespace TVPP {

class GroupImp {
 public:
  GroupImp() = default;
  virtual ~GroupImp() = default;
  GroupImp(const GroupImp&) = default;
  GroupImp& operator=(const GroupImp&) = default;

  // What names the group's element in a layout block: its box type, its
  // index and its token (empty when it belongs to none).
  virtual void LayoutIdentity(NodeType& type, unsigned& index, std::string& token) const = 0;
  // Whether node is one of the group's own children (a box writes through
  // to its owner only while its parent holds it).
  virtual bool HasChild(const Node* node) const = 0;
};

}  // namespace TVPP
