// A list group for the diagram suites, on the group template: its children
// are template boxes of the row's child type, bound to entries 0, 1, ... (or,
// for nested layouts, test groups), built the way the list groups build
// theirs: stacked from the top-left padding corner, each chained to the one
// before, then sized and centred.  AddNode adds an unbound box; RemoveNode is
// the base's; UpdateDefinition writes "UpdateDefinition <title>" into the
// recording log.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/GroupTemplate.h"
#include "recording_kind.h"
#include "test_box.h"

namespace tvpptest {

template <TVPP::NodeType TYPE = TVPP::GROUP_LIB_VOCAB>
class TestGroup final : public TVPP::GroupTemplate<TestGroup<TYPE>, TYPE, TVPP::Group> {
  using Base = TVPP::GroupTemplate<TestGroup<TYPE>, TYPE, TVPP::Group>;
  using Child = TemplateBox<Base::CHILD_TYPE>;

 public:
  // shape: the children per level below this one: {} none, {3} three boxes,
  // {2, 3} two groups of three boxes each.  Child groups are titled by their
  // path (title + "." + position); children share the group's token.
  TestGroup(zx_session_info_* session, TVPP::DefinitionImp* owner, TVPP::GroupImp* parent, const std::string& title,
            unsigned x, unsigned y, const std::vector<unsigned>& shape = {}, const std::string& token = "")
      : Base(session, token, 0, x, y, {}, owner, parent) {
    this->Title(title);
    this->ReadLayout(owner ? owner->LayoutBlock() : nullptr);
    const TVPP::DefinitionType column = owner ? owner->Type() : TVPP::DEFINITION_ALL;
    unsigned cx = x + TVPP::Group::DefaultLeftPadding(TYPE, column);
    unsigned cy = y + TVPP::Group::DefaultTopPadding(TYPE, column);
    std::vector<TVPP::Node*> previous;
    for (unsigned i = 0; i < (shape.empty() ? 0u : shape[0]); ++i) {
      const std::string name = title + "." + std::to_string(i);
      TVPP::NodeImp* child;
      if (shape.size() > 1) {
        child =
            TVPP::RequirePoolObject(TestGroup::PoolNew(session, owner, this, name, cx, cy,
                                                       std::vector<unsigned>(shape.begin() + 1, shape.end()), token),
                                    "TestGroup");
      } else {
        child = TVPP::RequirePoolObject(Child::PoolNew(session, token, i, cx, cy, previous, owner, this), "TestGroup");
      }
      child->SetPreviousNodes(previous);
      this->AppendChild(child);
      previous = {child};
      cy = child->YCoord() + child->Height() + TVPP::Node::DefaultBottomSpacing(child->Type(), column) +
           TVPP::Node::DefaultTopSpacing(child->Type(), column);
    }
    this->SizeToChildren();
    this->CentreChildren();
  }
  TestGroup(const TestGroup& source, const std::vector<TVPP::Node*>& previous, TVPP::DefinitionImp* owner,
            TVPP::GroupImp* parent)
      : Base(source, previous, owner, parent) {}

  TVPP::Node* AddNode(TVPP::Node* after) override {
    Child* box = Child::PoolNew(this->Session(), this->TokenName(), TVPP::NO_INDEX, 0u, 0u, std::vector<TVPP::Node*>{},
                                this->Owner(), static_cast<TVPP::GroupImp*>(this));
    if (!box) return nullptr;
    this->InsertNode(after, box);
    return box;
  }
  void RemoveNode(TVPP::Node* node) override { TVPP::GroupImp::RemoveNode(node); }
  void UpdateDefinition() override { RecordingLog().push_back("UpdateDefinition " + this->Title()); }
};

// The types of a group's children, in order.
inline std::vector<int> ChildTypesOf(const TVPP::GroupImp& group) {
  std::vector<int> types;
  for (const TVPP::Node* child : group.Children()) types.push_back(child->Type());
  return types;
}

// The libraries a list group's boxes name, in order.
template <class Box>
std::vector<std::string> LibrariesOf(const TVPP::GroupImp* group) {
  std::vector<std::string> libraries;
  for (const TVPP::Node* child : group->Children()) libraries.push_back(dynamic_cast<const Box*>(child)->Library());
  return libraries;
}

}  // namespace tvpptest
