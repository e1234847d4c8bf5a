// The column of boxes a kind's diagram table describes, built one way for
// new, loaded and rebuilt diagrams: each box below the one before it, at
// its x, y = that box's y + its height + its bottom spacing + the new box's
// top spacing (each spacing read in the box type's defaults column), with
// the box before it as its only previous box.  A box placed by a stored
// layout keeps that place.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/kinds/KindTraits.h"

namespace TVPP {

class GroupImp;

// Appends the column's boxes to nodes; "Out of memory" (from source) when the
// pool gives no box, the boxes made so far staying in nodes for their owner
// to end.
void BuildColumn(DefinitionImp& owner, TableRef<DiagramRow> rows, std::vector<Node*>& nodes, const char* source);

// Where the box of type goes below previous (null: the top, 0, 0).
void PlaceBelow(const DefinitionImp& owner, const Node* previous, NodeType type, unsigned& x, unsigned& y);

// Where the box of type goes right of left in a row: same y, x = left's x +
// its width + its right spacing + the new box's left spacing.
void PlaceRightOf(const DefinitionImp& owner, const Node& left, NodeType type, unsigned& x, unsigned& y);
// Where the box of type goes under a row of boxes: at the mean of their x
// (rounded down), below the lowest of them.  An empty row: below above.
void PlaceUnderRow(const DefinitionImp& owner, const std::vector<Node*>& row, const Node* above, NodeType type,
                   unsigned& x, unsigned& y);

// Diagram-table factories for the usual box shapes.
template <class Head>
NodeImp* MakeHeadBox(DefinitionImp* owner, unsigned, unsigned, const std::vector<Node*>&) {
  return Head::PoolNew(owner->Session(), owner);
}
// A box that takes only its place and owner.
template <class Box>
NodeImp* MakeBox(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return Box::PoolNew(owner->Session(), x, y, previous, owner);
}
// A top-level box at Index 0 with the empty token.
template <class Box>
NodeImp* MakeTopBox(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return Box::PoolNew(owner->Session(), std::string(), 0u, x, y, previous, owner, static_cast<GroupImp*>(nullptr));
}

// The library a box of that interface shows; empty for another box.
template <class Interface>
std::string LibraryOfBox(const Node& box) {
  const Interface* library = dynamic_cast<const Interface*>(&box);
  return library ? library->Library() : std::string();
}

// The libraries a library group's boxes name (the chop group adds its
// tables' rule vocabularies); nothing for another box.
template <class Group>
void LibrariesOfGroup(const Node& group, LibraryFiles& out) {
  if (const Group* typed = dynamic_cast<const Group*>(&group)) typed->AllLibraries(out);
}

}  // namespace TVPP
