// The template of the fixed groups: composite boxes whose children are fixed
// by class and position (a categorization stage, a normalization stage, a
// token's chain of stages ...).  Each class gives a table of child rows:
//
//   position (the row's place), class and factory form, the owner's count
//   it is built for (GetCount (type, token), 0 becoming one new box where
//   the row says so), the spacing before it (the previous child's bottom
//   spacing and this child's top spacing, each with its DefinitionType
//   column) and whether a gender owner leaves it out.
//
//   class GroupNormalizationImp final : public FixedGroup<GroupNormalizationImp, GROUP_NORMALIZATION, GroupNormalization> {
//     static FixedChildTable ChildRows();   // defined where the child classes are complete
//   };
//
// The template answers what every fixed group shares: its type and ChildType
// (none) from the box-type table, no AllowMore or AllowLess, the refusals of
// AddNode, RemoveNode (both the interface's and the group base's) and
// MoveNode before anything changes, a no-op UpdateDefinition, Clone and
// Destroy through the box template, and building: the group's own box
// (appearance from its row's column), its stored comment and layout, the
// children stacked from the padding corner, each chained to the one before,
// then sized and centred (neither while the owner's layout came from its
// file; the children then read their own stored places).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "objectmodel/diagram/GroupTemplate.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

// What a child's factory is handed.
struct FixedChildSite {
  zx_session_info_* session;
  const std::string& token;
  unsigned count;  // the owner's count, for rows that have one
  unsigned x;
  unsigned y;
  const std::vector<Node*>& previous;
  DefinitionImp* owner;
  GroupImp* parent;
};

// The factory forms of the child classes, named by what PoolNew takes.
namespace fixedform {
// (session, token, x, y, previous, owner, parent): fixed groups.
struct Token {
  template <class C>
  static C* Make(const FixedChildSite& s) {
    return C::PoolNew(s.session, s.token, s.x, s.y, s.previous, s.owner, s.parent);
  }
};
// (session, token, count, x, y, previous, owner, parent): library groups.
struct TokenCount {
  template <class C>
  static C* Make(const FixedChildSite& s) {
    return C::PoolNew(s.session, s.token, s.count, s.x, s.y, s.previous, s.owner, s.parent);
  }
};
// (session, count, x, y, previous, owner, parent): boxes of no token.
struct Count {
  template <class C>
  static C* Make(const FixedChildSite& s) {
    return C::PoolNew(s.session, s.count, s.x, s.y, s.previous, s.owner, s.parent);
  }
};
// (session, x, y, previous, owner, parent).
struct Plain {
  template <class C>
  static C* Make(const FixedChildSite& s) {
    return C::PoolNew(s.session, s.x, s.y, s.previous, s.owner, s.parent);
  }
};
}  // namespace fixedform

using FixedChildMaker = NodeImp* (*)(const FixedChildSite&);

struct FixedChildRow {
  NodeType type;
  FixedChildMaker make;
  NodeType counted;             // GetCount (counted, token); NODE_TYPE_NONE: no count
  bool zeroIsNew;               // a count of 0 builds one new, unbound box (NO_INDEX)
  bool notInGender;             // left out when the owner's Type() is gender
  DefaultsColumn bottomColumn;  // the previous child's bottom spacing
  DefaultsColumn topColumn;     // this child's top spacing
};

struct FixedChildTable {
  const FixedChildRow* rows;
  std::size_t size;
  const FixedChildRow* begin() const { return rows; }
  const FixedChildRow* end() const { return rows + size; }
};

template <class C, class Form>
NodeImp* MakeFixedChild(const FixedChildSite& site) {
  return Form::template Make<C>(site);
}

// How a row's count is found.
struct FixedCount {
  NodeType counted = NODE_TYPE_NONE;
  bool zeroIsNew = false;
};
inline constexpr FixedCount NO_COUNT{};
constexpr FixedCount CountOf(NodeType counted) { return {counted, false}; }
constexpr FixedCount CountOrNew(NodeType counted) { return {counted, true}; }

// Whether a row is built for every owner or left out for a gender owner.
enum class FixedPresence : unsigned char { Always, NotInGender };

// One row: the class, its factory form and type tied together.
template <class C, class Form>
constexpr FixedChildRow FixedChild(FixedCount count = NO_COUNT, DefaultsColumn bottom = DefaultsColumn::Owner,
                                   DefaultsColumn top = DefaultsColumn::Owner,
                                   FixedPresence presence = FixedPresence::Always) {
  const bool notInGender = presence == FixedPresence::NotInGender;
  return {C::BOX_TYPE, &MakeFixedChild<C, Form>, count.counted, count.zeroIsNew, notInGender, bottom, top};
}

template <class Self, NodeType TYPE, class Interface>
class FixedGroup : public GroupTemplate<Self, TYPE, Interface> {
  using Base = GroupTemplate<Self, TYPE, Interface>;

 public:
  static_assert(Base::CHILD_TYPE == NODE_TYPE_NONE, "a fixed group has no one child type");

  bool AllowMore() const override { return false; }
  bool AllowLess() const override { return false; }
  Node* AddNode(Node*) override { throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_ADD_NODE); }
  // Also the group base's slot.
  void RemoveNode(Node*) override { throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_REMOVE_NODE); }
  void MoveNode(Node*, Node*) override { throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_MOVE_NODE); }
  void UpdateDefinition() override {}

  // The child at a position of the class's table, as its class; null when
  // it is absent (left out for a gender owner) or of another class.
  template <class C>
  C* ChildAt(std::size_t position) const {
    const std::vector<Node*>& children = this->Children();
    return position < children.size() ? dynamic_cast<C*>(children[position]) : nullptr;
  }

 protected:
  // The group's own box only: the class's constructor then sets what it
  // reads from the owner first and calls Build.
  FixedGroup(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
             const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(session, token, 0u, x, y, previous, owner, parent) {}
  // The copy: the source's place, clones of its children and notes.
  FixedGroup(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent) {}

  // The stored comment and layout, then the children.
  void Build(unsigned x, unsigned y) {
    this->ReadStored();
    BuildChildren(x, y);
  }
  // The children of the table from the padding corner at (x, y), then the
  // size around them and the centring.  A child the pool cannot make:
  // ExceptionSingle "Out of memory"; the children built so far end with the
  // group.
  void BuildChildren(unsigned x, unsigned y) {
    DefinitionImp* owner = this->Owner();
    const DefinitionType ownerColumn = owner ? owner->Type() : DEFINITION_ALL;
    const bool gender = ownerColumn == DEFINITION_GENDER;
    unsigned cx = Clamp(static_cast<long long>(x) + Group::DefaultLeftPadding(TYPE, ownerColumn));
    unsigned cy = Clamp(static_cast<long long>(y) + Group::DefaultTopPadding(TYPE, ownerColumn));
    NodeImp* before = nullptr;
    for (const FixedChildRow& row : Self::ChildRows()) {
      if (row.notInGender && gender) continue;
      if (before) {
        cx = before->XCoord();
        cy = Clamp(static_cast<long long>(before->YCoord()) + before->Height() +
                   Node::DefaultBottomSpacing(before->Type(), ColumnOf(row.bottomColumn, ownerColumn)) +
                   Node::DefaultTopSpacing(row.type, ColumnOf(row.topColumn, ownerColumn)));
      }
      unsigned count = 0;
      if (row.counted != NODE_TYPE_NONE) {
        count = owner ? owner->GetCount(row.counted, this->TokenName()) : 0u;
        if (count == 0 && row.zeroIsNew) count = NO_INDEX;
      }
      std::vector<Node*> previous;
      if (before) previous.push_back(before);
      const FixedChildSite site{this->Session(), this->TokenName(), count, cx, cy, previous, owner, this};
      NodeImp* child = RequirePoolObject(row.make(site), Base::ROW.source);
      this->AppendChild(child);
      before = child;
    }
    this->SizeToChildren();
    this->CentreChildren();
  }

  // The owner's result as the class a Run promises, or null: a result of
  // another class is deleted (the caller could not reach it).
  template <class Result>
  static Result* Expect(Output* output) {
    if (Result* result = dynamic_cast<Result*>(output)) return result;
    delete output;
    return nullptr;
  }

 private:
  static DefinitionType ColumnOf(DefaultsColumn column, DefinitionType ownerColumn) {
    return column == DefaultsColumn::Owner ? ownerColumn : DEFINITION_ALL;
  }
  static unsigned Clamp(long long value) {
    return static_cast<unsigned>(value < 0 ? 0 : value > GroupImp::MAX_COORDINATE ? GroupImp::MAX_COORDINATE : value);
  }
};

}  // namespace TVPP
