// The boxes of a definition's diagram: single boxes (Node) and groups of
// boxes (Group, which derives virtually from Node, as every box kind does).
// Owned by their definition or group; never delete them.
//
// A Node* stays good until an operation ends its box.  These end boxes:
// - Definition::ArrangeNodesDefault, and whatever makes a definition build
//   its diagram anew (switching a token group on or off, choosing another
//   embedded parse definition, a token order that changes the row, datatype
//   and token edits that reach the definition): every box and note of that
//   diagram; fetch them again from the definition afterwards;
// - Group::RemoveNode: the child and, for a group, everything inside it;
// - ParameterEntityValues::RemoveEntity: the boxes that name the removed
//   entity (a gender definition's categorization regexlibs of that value,
//   an identification definition's known-entity schemes and patterns of
//   that value); boxes of the other entities stay;
// - a vocabulary box given another vocabulary: the categorization regexlibs
//   whose category no vocabulary of the list offers any more;
// - Locale::RemoveDefinition, ReleaseZem: every box of what they remove.
// Setters of a box's own settings, Group::AddNode and Group::MoveNode end
// no box.
//
// The default appearance of boxes built from now on, per box type and the
// DefinitionType of the definition that holds the box.  DEFINITION_ALL reads
// the entry of DEFINITION_CASE and writes the whole row.  A box type outside
// the table (NODE_TYPE_NONE and above; for the group tables also every single
// box type) throws ExceptionInvalidInput "Node type is not valid for this
// definition", a DefinitionType above DEFINITION_ALL "Invalid definition
// type"; neither changes anything.  Colours start "0x0", titles empty, sizes
// and spacings 0.  Process-wide, not saved.
#ifndef TVPP_NODE_H
#define TVPP_NODE_H

#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Enums.h"

namespace TVPP {

class TVPP_API Node {
 public:
  Node() = default;
  Node(const Node&) = default;
  Node& operator=(const Node&) = default;

  virtual const NodeType& Type() const = 0;
  // False with what is missing in why; never throws.
  virtual bool Valid(std::string& why) const = 0;
  // Geometry, colours, title and comment: stored and read back, nothing
  // else.  Setting x or y of a group with onlyThisBox false moves its
  // children along.
  virtual void BorderColor(const std::string& color) = 0;
  virtual const std::string& BorderColor() const = 0;
  virtual void BackgroundColor(const std::string& color) = 0;
  virtual const std::string& BackgroundColor() const = 0;
  virtual void XCoord(unsigned x, bool onlyThisBox) = 0;
  virtual unsigned XCoord() const = 0;
  virtual void YCoord(unsigned y, bool onlyThisBox) = 0;
  virtual unsigned YCoord() const = 0;
  virtual void Height(unsigned height) = 0;
  virtual unsigned Height() const = 0;
  virtual void Width(unsigned width) = 0;
  virtual unsigned Width() const = 0;
  virtual void Title(const std::string& title) = 0;
  virtual const std::string& Title() const = 0;
  // Always empty.
  virtual const std::vector<Node*>& NextNodes() const = 0;
  // The boxes before this one in the diagram.
  virtual const std::vector<Node*>& PreviousNodes() const = 0;
  // Changed in place through the reference.
  virtual std::string& Comment() = 0;

  static const std::string& DefaultBorderColor(NodeType type, DefinitionType definition);
  static void DefaultBorderColor(NodeType type, const std::string& color, DefinitionType definition);
  static const std::string& DefaultBackgroundColor(NodeType type, DefinitionType definition);
  static void DefaultBackgroundColor(NodeType type, const std::string& color, DefinitionType definition);
  static const std::string& DefaultTitle(NodeType type, DefinitionType definition);
  static void DefaultTitle(NodeType type, const std::string& title, DefinitionType definition);
  static unsigned DefaultTopSpacing(NodeType type, DefinitionType definition);
  static void DefaultTopSpacing(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultBottomSpacing(NodeType type, DefinitionType definition);
  static void DefaultBottomSpacing(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultRightSpacing(NodeType type, DefinitionType definition);
  static void DefaultRightSpacing(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultLeftSpacing(NodeType type, DefinitionType definition);
  static void DefaultLeftSpacing(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultHeight(NodeType type, DefinitionType definition);
  static void DefaultHeight(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultWidth(NodeType type, DefinitionType definition);
  static void DefaultWidth(NodeType type, unsigned value, DefinitionType definition);

 protected:
  ~Node() = default;
};

class Note;

// A box that holds other boxes, top to bottom, and notes placed inside it.
// The group keeps the chain of previous boxes linked and stays drawn around
// its children; a group that grows pushes the boxes below it down.
class TVPP_API Group : public virtual Node {
 public:
  Group() = default;
  Group(const Group&) = default;
  Group& operator=(const Group&) = default;

  // Shown opened (true when built); stored only.
  virtual void Expanded(bool expanded) = 0;
  virtual bool Expanded() const = 0;
  // The box type of the children.
  virtual const NodeType& ChildType() const = 0;
  virtual const std::vector<Node*>& Nodes() const = 0;
  // Whether the definition takes one more, or one fewer, child.
  virtual bool AllowMore() const = 0;
  virtual bool AllowLess() const = 0;
  // A new child in front of after (null: at the end); null when there is no
  // memory for it.  An after that is not a child throws
  // ExceptionInvalidInput "No such node 'after'".
  virtual Node* AddNode(Node* after) = 0;
  // Ends the child (a group with everything inside it); "No such node
  // 'node'" for a box that is not one.
  virtual void RemoveNode(Node* node) = 0;
  // Puts node in front of after (both children, not the same box).
  virtual void MoveNode(Node* node, Node* after) = 0;
  virtual const std::vector<Note*>& Notes() const = 0;
  virtual Note* AddNote() = 0;
  // Ends the note; the others are numbered by position again.
  virtual void RemoveNote(Note* note) = 0;

  // Room between a group's frame and its children; group types only.
  static unsigned DefaultTopPadding(NodeType type, DefinitionType definition);
  static void DefaultTopPadding(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultBottomPadding(NodeType type, DefinitionType definition);
  static void DefaultBottomPadding(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultLeftPadding(NodeType type, DefinitionType definition);
  static void DefaultLeftPadding(NodeType type, unsigned value, DefinitionType definition);
  static unsigned DefaultRightPadding(NodeType type, DefinitionType definition);
  static void DefaultRightPadding(NodeType type, unsigned value, DefinitionType definition);

 protected:
  ~Group() = default;
};

// A box kind of the interface that no diagram builds: there is no
// implementation behind it.  Its own operations are not part of this
// interface.
class TVPP_API NodeTokenSeparator : public virtual Node {
 public:
  NodeTokenSeparator() = default;
  NodeTokenSeparator(const NodeTokenSeparator&) = default;
  NodeTokenSeparator& operator=(const NodeTokenSeparator&) = default;

 protected:
  ~NodeTokenSeparator() = default;
};

}  // namespace TVPP

#endif
