// The four pattern groups (GroupPatternExtraction, GroupPatternGuessLocale,
// GroupPatternIdentification, GroupPatternParse; interfaces in
// tvpp/GroupPattern.h): one template over one table of rows
// (ImplementGroupPattern.cpp): how each child is added to the owner's
// pattern list, whether the group writes that list at all, and whether it
// needs a pattern to be valid.  The box-type table gives the rest (child
// type, throw source, appearance column, Run shape).
//
// The write-back binds indices: UpdateDefinition clears the owner's pattern
// list, unbinds every child, adds each valid child in order with its
// parse-optimisation settings and binds it to the position the owner's add
// returned.  It runs after every removal and move, so each box's Index
// (and its embedded settings) names its own pattern.  A box added here
// stays unbound until its settings form a valid pattern.  The parse group
// holds the definition's one pattern box and never writes a list.
//
// Built through PoolNew (session, count, x, y, previous, owner, parent):
// count boxes bound to patterns 0 .. count-1, or NO_INDEX (-1) for one new
// box.  A child the pool cannot make: ExceptionSingle "Out of memory", and
// the children built so far are ended.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "objectmodel/diagram/GroupTemplate.h"
#include "objectmodel/diagram/ImplementNodePattern.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/GroupPattern.h"

namespace TVPP {

struct PatternGroupRow {
  NodeType type;
  bool needsPattern;  // invalid without a child
  // Adds a child's pattern; its position.  Null: the group writes no list.
  unsigned (*add)(DefinitionImp& owner, const PatternSettings& settings);
};

inline constexpr NodeType FIRST_PATTERN_GROUP = GROUP_PATTERN_EXTRACTION;
inline constexpr NodeType LAST_PATTERN_GROUP = GROUP_PATTERN_PARSE;

const PatternGroupRow& PatternGroupRowOf(NodeType type);

template <class Self, NodeType TYPE, class Interface, class Child>
class PatternGroup : public GroupTemplate<Self, TYPE, Interface> {
  using Base = GroupTemplate<Self, TYPE, Interface>;
  static_assert(Child::BOX_TYPE == Base::CHILD_TYPE, "the child class of the row");

 public:
  static const PatternGroupRow& Row() { return PatternGroupRowOf(TYPE); }

  PatternGroup(zx_session_info_* session, unsigned count, unsigned x, unsigned y, const std::vector<Node*>& previous,
               DefinitionImp* owner, GroupImp* parent)
      : Base(session, std::string(), count, x, y, previous, owner, parent) {
    Build(count, x, y);
  }
  PatternGroup(const Self& source, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
      : Base(source, previous, owner, parent) {}

  // A new unbound box in front of after (null: at the end); nothing is
  // written.  Null, nothing changed, when the pool gives none.
  Node* AddNode(Node* after) override {
    if (!this->AllowMore()) throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_ADD_NODE);
    if (after && !this->HasChild(after)) throw ExceptionInvalidInputImp(Base::ROW.source, MSG_NO_SUCH_NODE_AFTER);
    // A provisional corner: InsertNode places the box.
    long long x, y;
    if (after) {
      x = after->XCoord();
      y = static_cast<long long>(after->YCoord()) + Node::DefaultBottomSpacing(Base::CHILD_TYPE, DEFINITION_ALL) +
          Node::DefaultTopSpacing(Base::CHILD_TYPE, DEFINITION_ALL);
    } else {
      x = static_cast<long long>(this->XCoord()) + Group::DefaultLeftPadding(TYPE, DEFINITION_ALL);
      y = static_cast<long long>(this->YCoord()) + Group::DefaultTopPadding(TYPE, DEFINITION_ALL);
    }
    Child* child = Child::PoolNew(this->Session(), NO_INDEX, Stored(x), Stored(y), std::vector<Node*>{},
                                  this->Owner(), static_cast<GroupImp*>(this));
    if (!child) return nullptr;
    this->InsertNode(after, child);
    return child;
  }
  // Also the group base's slot, so both paths do the same.
  void RemoveNode(Node* node) override {
    if (!this->AllowLess()) throw ExceptionConstraintViolatedImp(Base::ROW.source, MSG_CANNOT_REMOVE_NODE);
    GroupImp::RemoveNode(node);
    UpdateDefinition();
  }
  void MoveNode(Node* node, Node* after) override {
    GroupImp::MoveNode(node, after);
    UpdateDefinition();
  }

  void UpdateDefinition() override {
    DefinitionImp* owner = this->Owner();
    const PatternGroupRow& row = Row();
    if (!owner || !row.add) return;
    owner->RemoveAllPatterns();
    // Unbound until written: a failure half-way leaves no box naming a
    // pattern that is not its own.
    for (Node* node : this->Children())
      if (Child* child = dynamic_cast<Child*>(node)) child->Bind(NO_INDEX);
    for (Node* node : this->Children()) {
      Child* child = dynamic_cast<Child*>(node);
      std::string why;
      if (!child || !child->Valid(why)) continue;
      const unsigned index = row.add(*owner, child->Settings());
      child->Bind(index);
      owner->SetParseOptimization(&child->Optimization(), index);
    }
  }

  bool Valid(std::string& why) const override {
    if (Row().needsPattern && this->Children().empty()) {
      why = MSG_AT_LEAST_ONE_PATTERN;
      return false;
    }
    return GroupImp::Valid(why);
  }

  Output* Run(const std::string& input) override { return this->RunOwner(input); }

  // The grammars the children name, as grammars; a name already there keeps
  // its type.
  void AllLibraries(LibraryFiles& libraries) const {
    for (Node* node : this->Children()) {
      const Child* child = dynamic_cast<const Child*>(node);
      if (child && !child->Grammar().empty()) libraries.emplace(child->Grammar(), LIBRARY_GRAMMAR);
    }
  }

  // The categories of the children's grammars, child by child, in place of
  // what out held: a category of two grammars comes twice.  The parse group
  // asks the owner for the categories of its pattern.
  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
    out.clear();
    for (Node* node : this->Children()) {
      const Child* child = dynamic_cast<const Child*>(node);
      if (!child || child->Grammar().empty()) continue;
      if constexpr (Child::PARSE) {
        if (this->Owner()) this->Owner()->GetCategories(out, child->Index());
      } else {
        child->AppendGrammarCategories(out);
      }
    }
  }

 protected:
  static unsigned Stored(long long value) {
    return static_cast<unsigned>(std::clamp(value, 0LL, GroupImp::MAX_COORDINATE));
  }

 private:
  void Build(unsigned count, unsigned x, unsigned y) {
    DefinitionImp* owner = this->Owner();
    this->ReadStored();
    const DefinitionType column = owner ? owner->Type() : DEFINITION_ALL;
    long long cx = static_cast<long long>(x) + Group::DefaultLeftPadding(TYPE, column);
    long long cy = static_cast<long long>(y) + Group::DefaultTopPadding(TYPE, column);
    const bool single = count == NO_INDEX;
    const unsigned n = single ? 1u : count;
    std::vector<Node*> previous;
    for (unsigned i = 0; i < n; ++i) {
      Child* child = RequirePoolObject(Child::PoolNew(this->Session(), single ? NO_INDEX : i, Stored(cx), Stored(cy),
                                                      previous, owner, static_cast<GroupImp*>(this)),
                                       Base::ROW.source);
      this->AppendChild(child);
      previous = {child};
      cx = child->XCoord();
      cy = static_cast<long long>(child->YCoord()) + child->Height() +
           Node::DefaultBottomSpacing(Base::CHILD_TYPE, column) + Node::DefaultTopSpacing(Base::CHILD_TYPE, column);
    }
    this->SizeToChildren();
    this->CentreChildren();
  }
};

class GroupPatternExtractionImp final
    : public PatternGroup<GroupPatternExtractionImp, GROUP_PATTERN_EXTRACTION, GroupPatternExtraction,
                          NodePatternExtractionImp> {
 public:
  using PatternGroup::PatternGroup;
  GroupPatternExtractionImp(const GroupPatternExtractionImp& source, const std::vector<Node*>& previous,
                            DefinitionImp* owner, GroupImp* parent)
      : PatternGroup(source, previous, owner, parent) {}
};

class GroupPatternGuessLocaleImp final
    : public PatternGroup<GroupPatternGuessLocaleImp, GROUP_PATTERN_GUESS_LOCALE, GroupPatternGuessLocale,
                          NodePatternGuessLocaleImp> {
 public:
  using PatternGroup::PatternGroup;
  GroupPatternGuessLocaleImp(const GroupPatternGuessLocaleImp& source, const std::vector<Node*>& previous,
                             DefinitionImp* owner, GroupImp* parent)
      : PatternGroup(source, previous, owner, parent) {}
};

class GroupPatternIdentificationImp final
    : public PatternGroup<GroupPatternIdentificationImp, GROUP_PATTERN_IDENTIFICATION, GroupPatternIdentification,
                          NodePatternIdentificationImp> {
 public:
  using PatternGroup::PatternGroup;
  GroupPatternIdentificationImp(const GroupPatternIdentificationImp& source, const std::vector<Node*>& previous,
                                DefinitionImp* owner, GroupImp* parent)
      : PatternGroup(source, previous, owner, parent) {}

  // An entity was renamed: each box of old shows new and, with a grammar,
  // writes itself back; the list is not written as a whole.
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName);
  // An entity was removed: every box of it goes, whatever the owner's
  // lower limit, and the list is written again.
  void UpdateRemoveEntity(const std::string& name);
};

class GroupPatternParseImp final
    : public PatternGroup<GroupPatternParseImp, GROUP_PATTERN_PARSE, GroupPatternParse, NodePatternParseImp> {
 public:
  using PatternGroup::PatternGroup;
  GroupPatternParseImp(const GroupPatternParseImp& source, const std::vector<Node*>& previous, DefinitionImp* owner,
                       GroupImp* parent)
      : PatternGroup(source, previous, owner, parent) {}
};

}  // namespace TVPP
