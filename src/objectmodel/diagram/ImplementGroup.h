// The implementation base of the diagram's groups: a box that owns the
// boxes inside it (top to bottom) and the notes placed in it, and keeps
// them laid out.  It sizes the group around its children, inserts, moves and
// removes children while keeping the chain of previous boxes linked (a
// group's first child has no previous box: chains run inside one level),
// and passes its growth on to the group or definition that holds it, so
// that the boxes below move down.
//
// Geometry is computed in 64-bit signed arithmetic and stored within
// 0..MAX_COORDINATE: a bad stored value (a child above its group, a size
// near four billion) never wraps a size or pushes the boxes below away.
// Only growth is passed on; boxes below never move up.
//
// Inserts, removals, moves and notes are refused first in a read-only
// locale (an inserted box is then ended).
//
// The base never renumbers its children's Index: Index names an entry of
// the owner's list, and only the group classes that write that list know
// when it changes.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementNode.h"
#include "tvpp/Enums.h"

namespace TVPP {

class Note;

class GroupImp : public NodeImp {
 public:
  // The largest coordinate or size a group stores.
  static constexpr long long MAX_COORDINATE = 2147483647;

  // Destroys every child (Destroy) and every note.
  ~GroupImp() override;
  GroupImp(const GroupImp&) = delete;
  GroupImp& operator=(const GroupImp&) = delete;

  // ---- the group's internal operations ----
  // A group is one of a kind in its place: ExceptionConstraintViolated
  // "Cannot have more than 1 of these per definition".
  NodeImp* Duplicate(unsigned x, unsigned y, const std::vector<Node*>& previous) const override;
  // The group's own element, then one note per "Note" element inside it
  // (numbered 0, 1, ... in the order found) in place of the notes it had.
  // Without an element nothing changes.
  zx_xml_file* ReadLayout(zx_xml_file* block) override;
  // The group's own element with its notes inside; the children's elements
  // follow as siblings in the same block.
  void WriteLayout(zx_xml_file* block) const override;
  // The group's own comment, then its children's.
  void WriteComment(zx_xml_file* block) const override;
  void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                      std::vector<UserOfFileLoaded>& out) const override;
  // child grew by (dx, dy): the children after it move down by dy, the
  // group fits itself and passes its own growth on.  "No such node 'node'"
  // for a box that is not a child.
  virtual void ShiftNodes(Node* child, int dx, int dy);
  // Writes the children's settings back into the owner's engine item.
  virtual void UpdateDefinition() = 0;
  // Places node (a new box, which the group then owns) in front of after,
  // or at the end for a null after.  An after that is not a child ends node
  // and throws "No such node 'after'".
  virtual void InsertNode(Node* after, NodeImp* node);
  // Ends the child; the child after it takes its previous list.  The boxes
  // below are not moved up.  "No such node 'node'" for a box that is not a
  // child.
  virtual void RemoveNode(Node* node);

  // A new box of the group's child type at position (the end past the
  // children) that stands for a library the engine could not read; nothing
  // is written.  Null for a group that holds no library boxes.
  virtual NodeImp* PlaceUnreadLibrary(const std::string&, unsigned) { return nullptr; }
  // An edit that would write the group's list back is refused while a child
  // stands for a library that could not be read: ExceptionConstraintViolated
  // from source naming the library.
  void RefuseWhileUnread(const char* source) const;

  // ---- the Node operations a group answers differently ----
  // A message wins; else "At least one node is invalid" at the first
  // invalid child.
  bool Valid(std::string& why) const override;
  // With onlyThisBox false every descendant moves along; notes stay.
  using NodeImp::XCoord;
  using NodeImp::YCoord;
  void XCoord(unsigned x, bool onlyThisBox) override;
  void YCoord(unsigned y, bool onlyThisBox) override;

  // ---- what the group classes answer the Group interface with ----
  bool Expanded() const { return expanded_; }
  void Expanded(bool expanded) { expanded_ = expanded; }
  const std::vector<Node*>& Children() const { return children_; }
  const std::vector<Note*>& GroupNotes() const { return notes_; }
  // Puts node in front of after and stacks the children again from the
  // upper of their two old places down.  Refused before anything changes:
  // "Inputs 'node' and 'after' are identical", "No such node 'node'", "No
  // such node 'after'" (also for a null after).
  void MoveNode(Node* node, Node* after);
  // A new note numbered after the last, read from the group's element;
  // ExceptionSingle "Out of memory" when the pool gives none.
  Note* AddNote();
  // Ends the note and numbers the others by position again; a note that is
  // not the group's changes nothing.
  void RemoveNote(Note* note);

  // When not empty, the group is invalid with this text.  Set by the group
  // classes of the kinds that check their children's settings together.
  const std::string& Message() const { return message_; }
  void Message(const std::string& message) { message_ = message; }

  // What names the group's element in a layout block: its box type, its
  // index and its token (empty when it belongs to none).
  void LayoutIdentity(NodeType& type, unsigned& index, std::string& token) const;

  // ---- helpers of the group classes ----
  // The child's position; all bits set when it is not a child.
  unsigned LookupChildOrder(const Node* node) const;
  bool HasChild(const Node* node) const { return LookupChildOrder(node) != ~0u; }
  // The initial size around the children (nothing while the owner's layout
  // came from its file).
  void SizeToChildren();
  // The size that holds every child and note (nothing when there are
  // neither).
  void FitToContents();
  // Every child centred across the group, nested groups with their
  // children (nothing while the owner's layout came from its file).
  void CentreChildren();

 protected:
  // The node base's building form; a group's Index is always 0, whatever
  // count its class was built for.  No children, no notes, expanded, no
  // message.
  GroupImp(zx_session_info_* session, unsigned count, const std::string& token, const std::string& borderColor,
           const std::string& backgroundColor, unsigned x, unsigned y, unsigned height, unsigned width,
           const std::string& title, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  // The group part of source, at x, y; children and notes come from
  // CopyChildrenAndNotes.
  GroupImp(const GroupImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
           GroupImp* parent);

  // Clones of source's children (their previous lists mapped onto the
  // copies) and copies of its notes, appended.
  void CopyChildrenAndNotes(const GroupImp* source);
  // Takes a child built by the group class (owned from here on, also when
  // this throws) at the end, without any layout: for building constructors.
  void AppendChild(NodeImp* child);

 private:
  // The appearance column of the owner (every kind when there is none).
  DefinitionType Column() const;
  // Fits the group and passes any growth since (width, height) on to the
  // parent group or the owner.
  void PassGrowthOn(unsigned oldWidth, unsigned oldHeight);
  // Ends every note and empties the list.
  void DestroyNotes();

  std::vector<Node*> children_;  // NodeImp objects, owned
  std::vector<Note*> notes_;     // NoteImp objects, owned
  bool expanded_ = true;
  std::string message_;
};

}  // namespace TVPP
