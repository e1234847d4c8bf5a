// The template every box class stands on, over its row of the box-type
// table (BoxTypes.h):
//
//   class NodeLibChopImp final : public BoxTemplate<NodeLibChopImp, NODE_LIB_CHOP, NodeLibChop> { ... };
//
// It gives the class its Type, its pool factories, Destroy, Clone, Duplicate
// by the row's policy, the appearance defaults fetched once for (type, the
// row's column) and the forwarding of Run to the owner's Run slots in the
// row's shape.  Base is NodeImp for single boxes, the group base for groups.
//
// Every class's building constructor takes (session, token, count or index,
// x, y, previous, owner, parent), leaving out what the class does not take,
// and passes them here in that order.  A single box reads its stored
// comment and layout here (one bound to no entry under Index "-1"); groups
// read theirs as their base says.
//
// Copies: Clone gives PoolNewCopy (source, x, y, previous, owner, parent) at
// the source's place; the head boxes take no previous list (source, x, y,
// owner, parent) and the groups no place (source, previous, owner, parent).
// Each class declares the copy constructor of its form and passes it to
// the matching one here.  A class whose Duplicate gives an empty box
// supplies DuplicateEmpty (x, y, previous).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Node.h"

namespace TVPP {

// The appearance defaults a box is built with.
struct BoxAppearance {
  std::string borderColor;
  std::string backgroundColor;
  std::string title;
  unsigned height = 0;
  unsigned width = 0;

  // Read once for the box type under the row's column: the owner's Type()
  // (DEFINITION_ALL without an owner) or DEFINITION_ALL.
  static BoxAppearance Of(NodeType type, const DefinitionImp* owner) {
    const BoxType* row = FindBoxType(type);
    const DefinitionType column =
        row && row->defaults == DefaultsColumn::Owner && owner ? owner->Type() : DEFINITION_ALL;
    return {Node::DefaultBorderColor(type, column), Node::DefaultBackgroundColor(type, column),
            Node::DefaultTitle(type, column), Node::DefaultHeight(type, column), Node::DefaultWidth(type, column)};
  }
};

// The ten head boxes, which stand for their definition.
constexpr bool IsHeadType(NodeType type) {
  return type >= NODE_DEFINITION_ANALYSIS && type <= NODE_DEFINITION_STANDARDIZATION;
}

template <class Self, NodeType TYPE, class Interface, class Base = NodeImp>
class BoxTemplate : public Interface, public Base {
 public:
  static constexpr NodeType BOX_TYPE = TYPE;
  static constexpr const BoxType& ROW = BOX_TYPES[TYPE];
  static_assert(static_cast<unsigned>(TYPE) < NUM_NODE_TYPES, "a box type of the table");

  // Null, constructing nothing, when the pool gives no memory.
  template <class... A>
  static Self* PoolNew(A&&... arguments) {
    return PoolNewObject<Self>(std::forward<A>(arguments)...);
  }
  template <class... A>
  static Self* PoolNewCopy(const Self* source, A&&... arguments) {
    return source ? PoolNewObject<Self>(*source, std::forward<A>(arguments)...) : nullptr;
  }

  const NodeType& Type() const override { return BOX_TYPE; }

  void Destroy() override { PoolDestroy(static_cast<Self*>(this)); }

  NodeImp* Clone(const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent) const override {
    if constexpr (ROW.IsGroup())
      return PoolNewCopy(Me(), previous, owner, parent);
    else if constexpr (IsHeadType(TYPE))
      return PoolNewCopy(Me(), this->x_, this->y_, owner, parent);
    else
      return PoolNewCopy(Me(), this->x_, this->y_, previous, owner, parent);
  }

  NodeImp* Duplicate(unsigned x, unsigned y, const std::vector<Node*>& previous) const override {
    if constexpr (ROW.duplicate == DuplicatePolicy::Refuse) {
      throw ExceptionConstraintViolatedImp(ROW.source, MSG_ONLY_ONE_PER_DEFINITION);
    } else if constexpr (ROW.duplicate == DuplicatePolicy::EmptyBox) {
      return Me()->DuplicateEmpty(x, y, previous);
    } else {
      // Detached: no parent, in no list, bound to no entry, so it can never
      // write over another box's entry.
      Self* copy = PoolNewCopy(Me(), x, y, previous, this->owner_, static_cast<GroupImp*>(nullptr));
      if (copy) copy->Index(NO_INDEX);
      return copy;
    }
  }

 protected:
  // The building form: appearance from the tables, then (single boxes) the
  // stored comment and layout.
  BoxTemplate(zx_session_info_* session, const std::string& token, unsigned index, unsigned x, unsigned y,
              const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : BoxTemplate(BoxAppearance::Of(TYPE, owner), session, token, index, x, y, previous, owner, parent) {
    if constexpr (!ROW.IsGroup()) this->ReadStored();
  }
  // The copy forms.
  BoxTemplate(const Self& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
              GroupImp* parent)
      : Base(source, x, y, previous, owner, parent) {}
  BoxTemplate(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, source.XCoord(), source.YCoord(), previous, owner, parent) {}

  // Run up to this box through the owner, in the row's shape: the box's
  // type, its Index or 0, the sensitivity where the row takes one, its token
  // or none.  The owner's result (the caller's) or null.
  Output* RunOwner(const ParsedInput& input) const {
    static_assert(ROW.run == RunForms::TextAndParsed || ROW.run == RunForms::Null, "no parsed input");
    static_assert(!ROW.sensitivity, "this box's Run takes a sensitivity");
    if (ROW.run == RunForms::Null || !this->owner_) return nullptr;
    return this->owner_->Run(input, BOX_TYPE, RunIndex(), RunToken());
  }
  Output* RunOwner(const std::string& input) const {
    static_assert(ROW.run != RunForms::None, "no Run");
    static_assert(!ROW.sensitivity, "this box's Run takes a sensitivity");
    if (ROW.run == RunForms::Null || !this->owner_) return nullptr;
    return this->owner_->Run(input, BOX_TYPE, RunIndex(), RunToken());
  }
  Output* RunOwner(const ParsedInput& input, int sensitivity) const {
    static_assert(ROW.run == RunForms::TextAndParsed && ROW.sensitivity, "no parsed input with a sensitivity");
    if (!this->owner_) return nullptr;
    return this->owner_->Run(input, BOX_TYPE, RunIndex(), sensitivity, RunToken());
  }
  Output* RunOwner(const std::string& input, int sensitivity) const {
    static_assert(ROW.run != RunForms::None && ROW.sensitivity, "no Run with a sensitivity");
    if (!this->owner_) return nullptr;
    return this->owner_->Run(input, BOX_TYPE, RunIndex(), sensitivity, RunToken());
  }

 private:
  BoxTemplate(const BoxAppearance& look, zx_session_info_* session, const std::string& token, unsigned index,
              unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(session, index, token, look.borderColor, look.backgroundColor, x, y, look.height, look.width, look.title,
             previous, owner, parent) {}

  const Self* Me() const { return static_cast<const Self*>(this); }
  unsigned RunIndex() const { return ROW.runIndex ? this->index_ : 0u; }
  std::string RunToken() const { return ROW.runToken ? this->token_ : std::string(); }
};

}  // namespace TVPP
