// The template of the seventeen library groups (GroupLibChop ..
// GroupLibVocabNoise), over one table of rows (ImplementGroupLib.cpp): the
// constructor form, how the owner's list of the role is cleared and how each
// child is added, what follows the write-back, whether AddNode rewrites and
// whether a removal first drops the token's chop table.  The box-type table
// gives the rest (child type, throw source, appearance column, library
// type, run shape).
//
// The write-back binds indices: UpdateDefinition clears the owner's list,
// adds every valid child in order, and gives each written child the
// position the owner's add returned and every other child NO_INDEX.  After
// every structural change (RemoveNode, MoveNode; AddNode of the chop group)
// the owner's list is the group's valid children in order, and each box's
// Index names its own entry, so a box's own write never lands on a
// neighbour's entry.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/GenderTokens.h"
#include "objectmodel/diagram/GroupTemplate.h"
#include "objectmodel/diagram/ImplementNodeLib.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

// What follows a write-back.
enum class LibraryGroupFollowUp : unsigned char {
  None,
  OtherTokens,  // a gender owner: UpdateOtherTokens (token)
  Categories,   // a gender owner: UpdateOtherTokens; else UpdateCategories when the token had vocabularies
  Parent,       // the parent group's UpdateDefinition
};

struct LibraryGroupRow {
  NodeType type;
  unsigned form;           // 1: (token, count, ..., parent); 2: without parent; 3: without token and parent
  bool firstOnly;          // only the first child is written (the token's one chop table)
  bool addRewrites;        // AddNode writes the list back
  bool removeChopFirst;    // RemoveNode first drops the token's chop table
  LibraryGroupFollowUp followUp;
  void (*clear)(DefinitionImp& owner, const std::string& token);  // null: nothing to clear
  // Writes one child's settings; the position of its entry.
  unsigned (*add)(DefinitionImp& owner, const std::string& token, const LibrarySettings& settings);
};

inline constexpr NodeType FIRST_LIBRARY_GROUP = GROUP_LIB_PHONETICS;
inline constexpr NodeType LAST_LIBRARY_GROUP = GROUP_LIB_VOCAB_NOISE;

const LibraryGroupRow& LibraryGroupRowOf(NodeType type);

template <class Self, NodeType TYPE, class Interface, class Child, unsigned FORM>
class LibraryGroup : public GroupTemplate<Self, TYPE, Interface> {
  using Base = GroupTemplate<Self, TYPE, Interface>;
  static_assert(Child::BOX_TYPE == Base::CHILD_TYPE, "the child class of the row");
  static_assert(FORM >= 1 && FORM <= 3, "a constructor form");

 public:
  static constexpr unsigned CONSTRUCTOR_FORM = FORM;
  static const LibraryGroupRow& Row() { return LibraryGroupRowOf(TYPE); }

  // Form 1.  count boxes bound to entries 0 .. count-1; NO_INDEX (-1) for
  // one new box (the chop group's is bound to its token's table, index 0).
  // A child the pool cannot make: ExceptionSingle "Out of memory", and the
  // children built so far are ended.
  LibraryGroup(zx_session_info_* session, const std::string& token, unsigned count, unsigned x, unsigned y,
               const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(session, token, count, x, y, previous, owner, parent) {
    static_assert(FORM == 1, "form 1 takes a parent");
    Build(count, x, y);
  }
  // Form 2: at the top of a diagram.
  LibraryGroup(zx_session_info_* session, const std::string& token, unsigned count, unsigned x, unsigned y,
               const std::vector<Node*>& previous, DefinitionImp* owner)
      : Base(session, token, count, x, y, previous, owner, nullptr) {
    static_assert(FORM == 2, "form 2 takes a token and no parent");
    Build(count, x, y);
  }
  // Form 3: at the top, for no token.
  LibraryGroup(zx_session_info_* session, unsigned count, unsigned x, unsigned y, const std::vector<Node*>& previous,
               DefinitionImp* owner)
      : Base(session, std::string(), count, x, y, previous, owner, nullptr) {
    static_assert(FORM == 3, "form 3 takes no token");
    Build(count, x, y);
  }
  // The copy: children, notes and (the vocabulary group) the fuzzy setting.
  LibraryGroup(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent), fuzzy_(source.fuzzy_), threshold_(source.threshold_) {}

  // A new unbound box in front of after (null: at the end); null, nothing
  // changed, when the pool gives none.
  Node* AddNode(Node* after) override {
    if (!this->AllowMore()) throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_ADD_NODE);
    this->RefuseWhileUnread(Base::ROW.source);
    if (after && !this->HasChild(after)) throw ExceptionInvalidInputImp(Base::ROW.source, MSG_NO_SUCH_NODE_AFTER);
    Child* child = NewChild();
    if (!child) return nullptr;
    this->InsertNode(after, child);
    if (Row().addRewrites) UpdateDefinition();
    return child;
  }
  // Also the group base's slot, so both paths do the same.
  // The box of a library that could not be read goes without a write: the
  // engine's list never held it; the owner then no longer notes it.
  void RemoveNode(Node* node) override {
    const auto* box = dynamic_cast<const NodeImp*>(node);
    if (box && box->ShowsUnreadLibrary() && this->HasChild(node)) {
      this->RequireEditable();
      const std::string library = box->LibraryName();
      GroupImp::RemoveNode(node);
      if (DefinitionImp* owner = this->Owner()) owner->ForgetUnreadLibrary(library);
      return;
    }
    if (!this->AllowLess()) throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_REMOVE_NODE);
    if (!this->HasChild(node)) throw ExceptionInvalidInputImp("ImplementGroup", MSG_NO_SUCH_NODE);
    this->RefuseWhileUnread(Base::ROW.source);
    if (Row().removeChopFirst && this->Owner()) this->Owner()->RemoveChop(this->TokenName());
    GroupImp::RemoveNode(node);
    UpdateDefinition();
  }
  void MoveNode(Node* node, Node* after) override {
    this->RefuseWhileUnread(Base::ROW.source);
    GroupImp::MoveNode(node, after);
    UpdateDefinition();
  }

  NodeImp* PlaceUnreadLibrary(const std::string& library, unsigned position) override {
    Child* child = RequirePoolObject(NewChild(), Base::ROW.source);
    child->MarkUnread(library);
    const std::vector<Node*>& children = this->Children();
    this->InsertNode(position < children.size() ? children[position] : nullptr, child);
    return child;
  }

  void UpdateDefinition() override {
    DefinitionImp* owner = this->Owner();
    if (!owner) return;
    const LibraryGroupRow& row = Row();
    const std::string& token = this->TokenName();
    const bool categories = row.followUp == LibraryGroupFollowUp::Categories && owner->Type() != DEFINITION_GENDER;
    const unsigned had = categories ? owner->GetCount(Base::CHILD_TYPE, token) : 0u;
    if (row.clear) row.clear(*owner, token);
    // Unbound until written: a failure half-way leaves no box naming an
    // entry that is not its own.
    for (Node* node : this->Children()) dynamic_cast<NodeImp&>(*node).Index(NO_INDEX);
    bool first = true;
    for (Node* node : this->Children()) {
      Child* child = dynamic_cast<Child*>(node);
      const bool looked = first || !row.firstOnly;
      first = false;
      std::string why;
      if (!child || !looked || !child->Valid(why)) continue;
      child->Index(row.add(*owner, token, child->Settings()));
    }
    switch (row.followUp) {
      case LibraryGroupFollowUp::None: break;
      case LibraryGroupFollowUp::OtherTokens: UpdateOtherTokensOf(owner, token); break;
      case LibraryGroupFollowUp::Categories:
        if (owner->Type() == DEFINITION_GENDER)
          UpdateOtherTokensOf(owner, token);
        else if (had > 0)
          owner->UpdateCategories();
        break;
      case LibraryGroupFollowUp::Parent:
        if (this->Parent()) this->Parent()->UpdateDefinition();
        break;
    }
  }

  // Empties the token's list of the role: the owner's list is cleared
  // first, then every child ends without a write-back.  A refusal of the
  // owner leaves both the list and the boxes as they were.
  void EmptyList() {
    if (DefinitionImp* owner = this->Owner())
      if (Row().clear) Row().clear(*owner, this->TokenName());
    while (!this->Children().empty()) GroupImp::RemoveNode(this->Children().back());
  }

  // The libraries the children name, with the row's type; a name already
  // there keeps its type.  The chop group adds its tables' rule
  // vocabularies.
  void AllLibraries(LibraryFiles& libraries) const {
    for (Node* node : this->Children()) {
      const Child* child = dynamic_cast<const Child*>(node);
      if (!child || child->Library().empty()) continue;
      libraries.emplace(child->Library(), static_cast<LibraryType>(Base::ROW.library));
      if constexpr (TYPE == GROUP_LIB_CHOP) child->AddRuleVocabularies(libraries);
    }
  }

 protected:
  // Removes every child that match picks (through the group base: relinked
  // and ended, nothing written), looking at the same position again after a
  // removal, so that neighbours that match all go; then writes the list back.
  // The box of a library that could not be read stays: only the user ends it.
  template <class Match>
  void RemoveChildrenAndWrite(Match&& match) {
    const std::vector<Node*>& children = this->Children();
    for (size_t i = 0; i < children.size();) {
      Child* child = dynamic_cast<Child*>(children[i]);
      if (child && !child->ShowsUnreadLibrary() && match(*child))
        GroupImp::RemoveNode(child);
      else
        ++i;
    }
    UpdateDefinition();
  }
  // Makes the children a copy of source's list, writing nothing to the
  // owner: surplus children go from the end, missing ones are inserted at
  // the end (linked, placed, the growth passed on), then each takes the
  // settings and the Index of the source's child at its position.  A child
  // the pool cannot make: ExceptionSingle "Out of memory", the children so
  // far kept.
  void CopyChildrenFrom(const Self& source) {
    if (&source == this) return;
    const size_t count = source.Children().size();
    while (this->Children().size() > count) GroupImp::RemoveNode(this->Children().back());
    while (this->Children().size() < count) {
      // Unbound, so that it reads nothing from the owner.
      Child* child = RequirePoolObject(Child::PoolNew(this->Session(), this->TokenName(), NO_INDEX, this->XCoord(),
                                                      this->YCoord(), std::vector<Node*>{}, this->Owner(),
                                                      static_cast<GroupImp*>(this)),
                                       Base::ROW.source);
      this->InsertNode(nullptr, child);
    }
    for (size_t i = 0; i < count; ++i) {
      Child* child = dynamic_cast<Child*>(this->Children()[i]);
      const Child* from = dynamic_cast<const Child*>(source.Children()[i]);
      if (!child || !from) continue;
      child->LoadFrom(from);
      child->Index(from->Index());
    }
  }

  // The vocabulary group's fuzzy setting (unused elsewhere).
  bool fuzzy_ = false;
  unsigned threshold_ = 0;

 private:
  // A new box bound to no engine entry, at the group's corner until placed;
  // null when the pool gives none.
  Child* NewChild() {
    return Child::PoolNew(this->Session(), this->TokenName(), NO_INDEX, this->XCoord(), this->YCoord(),
                          std::vector<Node*>{}, this->Owner(), static_cast<GroupImp*>(this));
  }
  void Build(unsigned count, unsigned x, unsigned y) {
    DefinitionImp* owner = this->Owner();
    this->ReadStored();
    if constexpr (TYPE == GROUP_LIB_VOCAB) {
      if (owner) {
        int threshold = 0;
        fuzzy_ = owner->GetFuzzy(this->TokenName(), 0, &threshold);
        threshold_ = threshold < 0 ? 0u : static_cast<unsigned>(threshold);
      }
    }
    const DefinitionType ownerColumn = owner ? owner->Type() : DEFINITION_ALL;
    const DefinitionType column = Base::ROW.defaults == DefaultsColumn::Owner ? ownerColumn : DEFINITION_ALL;
    unsigned cx = x + Group::DefaultLeftPadding(TYPE, ownerColumn);
    unsigned cy = y + Group::DefaultTopPadding(TYPE, ownerColumn);
    const bool single = count == NO_INDEX;
    const unsigned n = single ? 1u : count;
    std::vector<Node*> previous;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned index = single && TYPE != GROUP_LIB_CHOP ? NO_INDEX : i;
      Child* child = RequirePoolObject(
          Child::PoolNew(this->Session(), this->TokenName(), index, cx, cy, previous, owner,
                         static_cast<GroupImp*>(this)),
          Base::ROW.source);
      this->AppendChild(child);
      previous = {child};
      cx = child->XCoord();
      cy = child->YCoord() + child->Height() + Node::DefaultBottomSpacing(Base::CHILD_TYPE, column) +
           Node::DefaultTopSpacing(Base::CHILD_TYPE, column);
    }
    this->SizeToChildren();
    this->CentreChildren();
  }
};

}  // namespace TVPP
