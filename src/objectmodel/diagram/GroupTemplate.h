// The template every group class stands on: the box template over the
// group base, answering the Group interface from the base and the row.
//
//   class GroupLibChopImp final : public GroupTemplate<GroupLibChopImp, GROUP_LIB_CHOP, GroupLibChop> { ... };
//
// It adds to the box template: ChildType from the row; AllowMore and
// AllowLess asking the owner with (child type, number of children);
// Expanded, Nodes, MoveNode, Notes, AddNote and RemoveNote from the base;
// and a copy that clones the source's children and notes.  Each class
// supplies AddNode (build the child, then InsertNode), RemoveNode (its
// engine side, then the base's; the one function answers both the
// interface and the base) and UpdateDefinition.
#pragma once

#include <vector>

#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/ImplementGroup.h"

namespace TVPP {

template <class Self, NodeType TYPE, class Interface>
class GroupTemplate : public BoxTemplate<Self, TYPE, Interface, GroupImp> {
  using Box = BoxTemplate<Self, TYPE, Interface, GroupImp>;

 public:
  static_assert(Box::ROW.IsGroup(), "a group type of the table");
  static constexpr NodeType CHILD_TYPE = Box::ROW.childType;

  void Expanded(bool expanded) override { GroupImp::Expanded(expanded); }
  bool Expanded() const override { return GroupImp::Expanded(); }
  const NodeType& ChildType() const override { return CHILD_TYPE; }
  const std::vector<Node*>& Nodes() const override { return this->Children(); }
  // The owner decides; without one nothing may change.
  bool AllowMore() const override {
    return this->Owner() && this->Owner()->AllowMore(CHILD_TYPE, static_cast<unsigned>(this->Children().size()));
  }
  bool AllowLess() const override {
    return this->Owner() && this->Owner()->AllowLess(CHILD_TYPE, static_cast<unsigned>(this->Children().size()));
  }
  void MoveNode(Node* node, Node* after) override { GroupImp::MoveNode(node, after); }
  const std::vector<Note*>& Notes() const override { return this->GroupNotes(); }
  Note* AddNote() override { return GroupImp::AddNote(); }
  void RemoveNote(Note* note) override { GroupImp::RemoveNote(note); }

 protected:
  // The building form of the box template.
  using Box::Box;
  // The copy: the source's place, then clones of its children and copies of
  // its notes.  A failure ends what was copied (the base's destructor).
  GroupTemplate(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Box(source, previous, owner, parent) {
    this->CopyChildrenAndNotes(&source);
  }
};

}  // namespace TVPP
