/*
 * Keeps a group's child boxes and notes in two owning lists and recomputes coordinates and sizes
 * when the children change. Edits of the children follow one order: refuse what is not allowed,
 * relink the previous lists, change the list, store new positions, then call PassGrowthOn. That
 * step refits the group and reports growth to the parent's ShiftNodes, which ends in PassGrowthOn
 * as well, so one edit climbs level by level until a level does not grow. Child coordinates are
 * absolute, not relative to the group, which is why moving a group has to move its children too.
 */
#include "objectmodel/diagram/ImplementGroup.h"

#include <algorithm>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/support/ValidityMemo.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementGroup";
constexpr char NOTE_ELEMENT[] = "Note";

// A computed coordinate or size as the group stores it.
unsigned Stored(long long value) { return static_cast<unsigned>(std::clamp(value, 0LL, GroupImp::MAX_COORDINATE)); }

// Every child and every box the group is handed is a box of the node base.
NodeImp* Imp(Node* node) { return dynamic_cast<NodeImp*>(node); }
const NodeImp* Imp(const Node* node) { return dynamic_cast<const NodeImp*>(node); }

// The room between two boxes stacked one above the other.
long long Gap(const Node* upper, const Node* lower, DefinitionType column) {
  // The upper box gives its bottom spacing and the lower box its top spacing, so the argument
  // order matters: a bottom spacing of 10 over a top spacing of 5 gives 15.
  return static_cast<long long>(Node::DefaultBottomSpacing(upper->Type(), column)) +
         Node::DefaultTopSpacing(lower->Type(), column);
}

}  // namespace

GroupImp::GroupImp(zx_session_info_* session, unsigned, const std::string& token, const std::string& borderColor,
                   const std::string& backgroundColor, unsigned x, unsigned y, unsigned height, unsigned width,
                   const std::string& title, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
    : NodeImp(session, 0, token, borderColor, backgroundColor, x, y, height, width, title, previous, owner, parent) {}

GroupImp::GroupImp(const GroupImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous,
                   DefinitionImp* owner, GroupImp* parent)
    : NodeImp(source, x, y, previous, owner, parent) {}

GroupImp::~GroupImp() {
  // The lists are emptied first, so that no child ends while the group
  // still shows it.
  std::vector<Node*> children;
  children.swap(children_);
  // Children end through their own Destroy, while notes go back through PoolDestroy.
  for (Node* child : children) Imp(child)->Destroy();
  DestroyNotes();
}

// Leaves notes_ empty but usable, so ReadLayout can fill it again straight after. The cast holds
// because only NoteImp objects are ever put into the list.
void GroupImp::DestroyNotes() {
  std::vector<Note*> notes;
  notes.swap(notes_);
  for (Note* note : notes) PoolDestroy(static_cast<NoteImp*>(note));
}

DefinitionType GroupImp::Column() const { return Owner() ? Owner()->Type() : DEFINITION_ALL; }

// ---- internal operations ----

NodeImp* GroupImp::Duplicate(unsigned, unsigned, const std::vector<Node*>&) const {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_ONLY_ONE_PER_DEFINITION);
}

zx_xml_file* GroupImp::ReadLayout(zx_xml_file* block) {
  zx_xml_file* element = NodeImp::ReadLayout(block);
  if (!element) return nullptr;
  // Runs only once an element was found, so a block without one keeps the present notes.
  DestroyNotes();
  unsigned count = 0;
  for (int32_t i = 0; i < element->include_count; ++i) {
    const zx_xml_file* include = element->includes[i].file;
    if (include && std::string(include->type) == NOTE_ELEMENT) ++count;
  }
  // Counting first lets the list take its full room here. The push_back below then cannot fail
  // after a note was created, which would leave that note without an owner.
  notes_.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    notes_.push_back(RequirePoolObject(NoteImp::PoolNewInGroup(Session(), i, this, Owner()), SOURCE));
  return element;
}

void GroupImp::WriteLayout(zx_xml_file* block) const {
  if (!block) return;
  // Serves twice: a higher count afterwards shows that the base added an element, and the number
  // itself is the position to delete if a note fails.
  const int32_t before = block->include_count;
  NodeImp::WriteLayout(block);
  if (block->include_count > before) {
    // The new element is the last include: with 3 before and 4 now, it is includes[3].
    zx_xml_file* element = block->includes[block->include_count - 1].file;
    try {
      for (const Note* note : notes_) {
        // A note's comment has no const getter.
        NoteImp& n = *const_cast<NoteImp*>(static_cast<const NoteImp*>(note));
        WriteNoteLayout(Session(), element, n.Index(), n.BackgroundColor(), n.BorderColor(), n.XCoord(), n.YCoord(),
                        n.Height(), n.Width(), n.Title(), n.Comment());
      }
    } catch (...) {
      // No half-written group element is left behind.
      zx_xml_include_delete(Session(), block, before);
      throw;
    }
  }
  // Also runs when the base added no element, because the children write into block itself and not
  // into the group's element.
  for (const Node* child : children_) Imp(child)->WriteLayout(block);
}

void GroupImp::WriteComment(zx_xml_file* block) const {
  NodeImp::WriteComment(block);
  for (const Node* child : children_) Imp(child)->WriteComment(block);
}

void GroupImp::UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                              std::vector<UserOfFileLoaded>& out) const {
  for (const Node* child : children_) Imp(child)->UsageOfLibrary(file, context, out);
}

// The horizontal growth is not used here: the boxes are stacked vertically, and PassGrowthOn finds
// a new width by itself. With children at y 10, 50 and 90, a growth of 20 in the first moves the
// others to 70 and 110.
void GroupImp::ShiftNodes(Node* child, int, int dy) {
  const unsigned at = LookupChildOrder(child);
  // Must come before the loop: at + 1 would wrap to 0 for an unknown box and move every child.
  if (at == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE);
  const unsigned oldWidth = Width(), oldHeight = Height();
  for (size_t i = at + 1; i < children_.size(); ++i)
    children_[i]->YCoord(Stored(static_cast<long long>(children_[i]->YCoord()) + dy), false);
  PassGrowthOn(oldWidth, oldHeight);
}

// The group answers for node from the call on, so each refusal below destroys it before throwing.
// The caller must not use or free it after an exception.
void GroupImp::InsertNode(Node* after, NodeImp* node) {
  if (!node) return;
  try {
    RequireEditable();
  } catch (...) {
    node->Destroy();
    throw;
  }
  if (after && !HasChild(after)) {
    node->Destroy();
    throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE_AFTER);
  }
  // Room first: from here on nothing fails before the box is in the list.
  try {
    children_.reserve(children_.size() + 1);
  } catch (...) {
    node->Destroy();
    throw;
  }
  const DefinitionType column = Column();
  const size_t at = after ? LookupChildOrder(after) : children_.size();
  long long x, y;
  if (after) {
    // node has to copy the list of after before the next line replaces it; the other way round
    // node would name itself as its previous box.
    node->SetPreviousNodes(after->PreviousNodes());
    Imp(after)->SetPreviousNodes(std::vector<Node*>{node});
    x = after->XCoord();
    // node takes the exact place of after, and the loop further down moves after and what follows
    // it out of the way.
    y = after->YCoord();
  } else if (!children_.empty()) {
    const Node* last = children_.back();
    node->SetPreviousNodes(std::vector<Node*>{children_.back()});
    x = last->XCoord();
    // Appending stacks below the last child: y 100, height 40 and a gap of 15 give 155.
    y = static_cast<long long>(last->YCoord()) + last->Height() + Gap(last, node, column);
  } else {
    node->SetPreviousNodes(std::vector<Node*>());
    x = static_cast<long long>(XCoord()) + Group::DefaultLeftPadding(Type(), column);
    y = static_cast<long long>(YCoord()) + Group::DefaultTopPadding(Type(), column);
  }
  node->XCoord(Stored(x), false);
  node->YCoord(Stored(y), false);
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), node);

  const NodeType type = node->Type();
  // One default box of this type with its spacing above and below: height 40, top 5 and bottom 10
  // give 55, so an after at y 100 goes to 155. For an append, at is the last position and the loop
  // moves nothing.
  const long long step = static_cast<long long>(Node::DefaultHeight(type, column)) +
                         Node::DefaultTopSpacing(type, column) + Node::DefaultBottomSpacing(type, column);
  const unsigned oldWidth = Width(), oldHeight = Height();
  for (size_t i = at + 1; i < children_.size(); ++i)
    children_[i]->YCoord(Stored(static_cast<long long>(children_[i]->YCoord()) + step), false);
  PassGrowthOn(oldWidth, oldHeight);
}

void GroupImp::RefuseWhileUnread(const char* source) const {
  for (const Node* node : children_) {
    const auto* box = dynamic_cast<const NodeImp*>(node);
    if (box && box->ShowsUnreadLibrary())
      throw ExceptionConstraintViolatedImp(source, WithArgument(MSG_LIBRARY_NOT_READ, box->LibraryName()));
  }
}

void GroupImp::RemoveNode(Node* node) {
  RequireEditable();
  const unsigned at = LookupChildOrder(node);
  if (at == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE);
  // Has to happen while node still exists, since its list is read. In a chain A, B, C, removing B
  // leaves C with A as previous; removing A leaves B with the empty list A had.
  if (at + 1 < children_.size()) Imp(children_[at + 1])->SetPreviousNodes(node->PreviousNodes());
  const unsigned oldWidth = Width(), oldHeight = Height();
  // Out of the list before Destroy, so that the group no longer shows a box that is ending.
  children_.erase(children_.begin() + at);
  Imp(node)->Destroy();
  PassGrowthOn(oldWidth, oldHeight);
}

// The caller reads the old size before the change and passes it in, because FitToContents
// overwrites it here.
void GroupImp::PassGrowthOn(unsigned oldWidth, unsigned oldHeight) {
  // Every insert, removal and move ends here: kept validity answers go.
  NoteEdit();
  FitToContents();
  // Signed 64-bit differences keep a shrink negative: from 200 to 180 is -20, where unsigned
  // arithmetic would wrap to a huge growth.
  const long long dx = static_cast<long long>(Width()) - oldWidth;
  const long long dy = static_cast<long long>(Height()) - oldHeight;
  // A group nobody holds yet (being built, a fresh copy) has nothing below it.
  if ((dx > 0 || dy > 0) && Attached()) {
    // Sizes are stored within 0..MAX_COORDINATE, so a growth fits an int.
    const int growX = static_cast<int>(std::max(dx, 0LL));
    // One side may grow while the other shrinks: changes of 30 and -10 are passed on as 30 and 0.
    const int growY = static_cast<int>(std::max(dy, 0LL));
    // Only an outermost group reports to the owner directly; a nested one leaves that to its
    // parent, whose own growth decides whether the climb goes on.
    if (GroupImp* parent = Parent())
      parent->ShiftNodes(this, growX, growY);
    else if (Owner())
      Owner()->ShiftNodes(this, growX, growY);
  }
  // Happens without any growth too, since the edit itself changed the owner's content.
  if (Owner()) Owner()->Touch();
}

// ---- Node ----

bool GroupImp::Valid(std::string& why) const {
  why.clear();
  bool valid = true;
  for (const Node* child : children_) {
    if (!child->Valid(why)) {
      // Replaces whatever text the child put into why.
      why = MSG_AT_LEAST_ONE_NODE_INVALID;
      valid = false;
      break;
    }
  }
  // Tested after the loop, so the group's own message replaces the one about an invalid child.
  if (!message_.empty()) {
    why = message_;
    return false;
  }
  // A child that is valid may still have written into why; a valid group answers with an empty
  // text.
  if (valid) why.clear();
  return valid;
}

void GroupImp::XCoord(unsigned x, bool onlyThisBox) {
  // Measured before the base stores the new value, and from the clamped target, so the children
  // move exactly as far as the group does. A group going from 100 to 150 takes a child at 120 to
  // 170.
  const long long delta = static_cast<long long>(Stored(x)) - XCoord();
  NodeImp::XCoord(Stored(x), onlyThisBox);
  if (onlyThisBox || delta == 0) return;
  for (Node* child : children_) child->XCoord(Stored(child->XCoord() + delta), false);
}

void GroupImp::YCoord(unsigned y, bool onlyThisBox) {
  const long long delta = static_cast<long long>(Stored(y)) - YCoord();
  NodeImp::YCoord(Stored(y), onlyThisBox);
  if (onlyThisBox || delta == 0) return;
  // The call is virtual, so a nested group moves its own children by the same distance in turn.
  for (Node* child : children_) child->YCoord(Stored(child->YCoord() + delta), false);
}

// ---- the Group operations of the base ----

void GroupImp::MoveNode(Node* node, Node* after) {
  RequireEditable();
  // Comes before the lookups, so two null arguments are reported as identical and not as unknown.
  if (node == after) throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_AND_AFTER_IDENTICAL);
  const unsigned nodeAt = LookupChildOrder(node);
  if (nodeAt == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE);
  const unsigned afterAt = LookupChildOrder(after);
  if (afterAt == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_NODE_AFTER);

  const unsigned oldWidth = Width(), oldHeight = Height();
  // Both places are read now, because the stacking below starts from the higher one whichever way
  // the box moves.
  const long long top = std::min(node->YCoord(), after->YCoord());
  const unsigned x = after->XCoord();
  // Out of the chain where it was, into the chain in front of after.
  if (nodeAt + 1 < children_.size()) Imp(children_[nodeAt + 1])->SetPreviousNodes(node->PreviousNodes());
  children_.erase(children_.begin() + nodeAt);
  // Reads the list of after only once the successor of node was relinked. If after directly
  // followed node, it has just received node's old list, which node now takes back, and the chain
  // comes out unchanged.
  Imp(node)->SetPreviousNodes(after->PreviousNodes());
  Imp(after)->SetPreviousNodes(std::vector<Node*>{node});
  // Looked up again because the erase may have shifted after: moving A in front of D in A, B, C, D
  // leaves B, C, D, finds D at 2 and gives B, C, A, D.
  children_.insert(children_.begin() + LookupChildOrder(after), node);
  node->XCoord(x, false);

  // From the upper of the two old places down, the children in their new
  // order are stacked again: no overlap, no gap left behind.
  const DefinitionType column = Column();
  // The first box restacked gets top itself, each later one the height and gap of the box above:
  // top 100, heights 40 and 60 and gaps of 15 give 100, 155 and 230. Children above that position
  // stay put.
  long long y = top;
  for (size_t i = std::min(nodeAt, afterAt); i < children_.size(); ++i) {
    if (i > std::min(nodeAt, afterAt)) {
      const Node* upper = children_[i - 1];
      y += static_cast<long long>(upper->Height()) + Gap(upper, children_[i], column);
    }
    children_[i]->YCoord(Stored(y), false);
  }
  PassGrowthOn(oldWidth, oldHeight);
}

Note* GroupImp::AddNote() {
  RequireEditable();
  // With the room taken first, push_back cannot fail once the note exists.
  notes_.reserve(notes_.size() + 1);
  PoolPtr<NoteImp> note(RequirePoolObject(
      NoteImp::PoolNewInGroup(Session(), static_cast<unsigned>(notes_.size()), this, Owner()), SOURCE));
  notes_.push_back(note.get());
  // The list owns the note; the caller gets a plain pointer, valid until the note is removed or
  // the notes are read again.
  return note.release();
}

void GroupImp::RemoveNote(Note* note) {
  const auto found = std::find(notes_.begin(), notes_.end(), note);
  // Tested before RequireEditable, so an unknown note is ignored even where edits are refused.
  if (found == notes_.end()) return;
  RequireEditable();
  notes_.erase(found);
  PoolDestroy(static_cast<NoteImp*>(note));
  // Closes the hole in the numbering: after removing 1 from 0, 1, 2 the rest are 0 and 1. AddNote
  // numbers by list size and would otherwise give out 2 twice.
  for (size_t i = 0; i < notes_.size(); ++i) static_cast<NoteImp*>(notes_[i])->Index(static_cast<unsigned>(i));
}

void GroupImp::LayoutIdentity(NodeType& type, unsigned& index, std::string& token) const {
  type = Type();
  index = Index();
  token = TokenName();
}

// ---- helpers ----

unsigned GroupImp::LookupChildOrder(const Node* node) const {
  if (!node) return ~0u;
  const auto found = std::find(children_.begin(), children_.end(), node);
  return found == children_.end() ? ~0u : static_cast<unsigned>(found - children_.begin());
}

void GroupImp::SizeToChildren() {
  if (Owner() && Owner()->LayoutFromFile()) return;
  const NodeType type = Type();
  const DefinitionType column = Column();
  if (children_.empty()) {
    Height(Stored(Node::DefaultHeight(type, column)));
    Width(Stored(Node::DefaultWidth(type, column)));
    return;
  }
  // Adds up heights and gaps without looking at the children's coordinates, so it works before
  // they are placed. Paddings of 20 and 10, two boxes of 40 and one gap of 15 give 125.
  long long height =
      static_cast<long long>(Group::DefaultTopPadding(type, column)) + Group::DefaultBottomPadding(type, column);
  long long widest = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    const Node* child = children_[i];
    height += child->Height();
    if (i > 0) height += Gap(children_[i - 1], child, column);
    widest = std::max<long long>(widest, child->Width());
  }
  Height(Stored(height));
  Width(Stored(static_cast<long long>(Group::DefaultLeftPadding(type, column)) +
               Group::DefaultRightPadding(type, column) + widest));
}

void GroupImp::FitToContents() {
  // With nothing inside, the size would collapse to the padding less the group's own position, so
  // the present size is kept.
  if (children_.empty() && notes_.empty()) return;
  long long bottom = 0, right = 0;
  for (const Node* child : children_) {
    bottom = std::max(bottom, static_cast<long long>(child->YCoord()) + child->Height());
    right = std::max(right, static_cast<long long>(child->XCoord()) + child->Width());
  }
  for (Note* note : notes_) {
    bottom = std::max(bottom, static_cast<long long>(note->YCoord()) + note->Height());
    right = std::max(right, static_cast<long long>(note->XCoord()) + note->Width());
  }
  const NodeType type = Type();
  const DefinitionType column = Column();
  // Works from the coordinates as they stand: a lowest edge at 300, padding 10 and a group at y
  // 100 give 210. Contents lying above the group can make this negative, which Stored turns into
  // 0.
  Height(Stored(static_cast<long long>(Group::DefaultBottomPadding(type, column)) + bottom - YCoord()));
  Width(Stored(right - XCoord() + Group::DefaultRightPadding(type, column)));
}

void GroupImp::CentreChildren() {
  if (Owner() && Owner()->LayoutFromFile()) return;
  const NodeType type = Type();
  const DefinitionType column = Column();
  const long long left = Group::DefaultLeftPadding(type, column);
  const long long right = Group::DefaultRightPadding(type, column);
  for (Node* child : children_) {
    // What is left of the width after the child and both paddings, split in half. In a group at x
    // 50 with width 300 and paddings 10 and 30, a child of 200 leaves 60 and goes to 10 + 50 + 30
    // = 90. A child that is too wide makes this negative and moves left.
    const long long room = static_cast<long long>(Width()) - (child->Width() + left + right);
    child->XCoord(Stored(left + XCoord() + room / 2), false);
    if (GroupImp* group = dynamic_cast<GroupImp*>(child)) group->CentreChildren();
  }
}

void GroupImp::CopyChildrenAndNotes(const GroupImp* source) {
  if (!source) return;
  for (const Node* sourceChild : source->children_) {
    // A previous box outside the source group has no counterpart here.
    std::vector<Node*> previous;
    for (const Node* entry : sourceChild->PreviousNodes()) {
      const unsigned at = source->LookupChildOrder(entry);
      // Positions in source match positions here because copies are appended in the same order,
      // which needs this group to start empty. If C follows B at position 1, the copy of C gets
      // children_[1]. The test also drops boxes outside the group, whose position is all bits set.
      if (at < children_.size()) previous.push_back(children_[at]);
    }
    AppendChild(RequirePoolObject(Imp(sourceChild)->Clone(previous, Owner(), this), SOURCE));
  }
  // Room for all copies first, so that no copied note is lost to a failing push_back.
  notes_.reserve(source->notes_.size());
  for (const Note* note : source->notes_)
    notes_.push_back(RequirePoolObject(NoteImp::PoolNewCopy(static_cast<const NoteImp*>(note), this, Owner()), SOURCE));
}

void GroupImp::AppendChild(NodeImp* child) {
  if (!child) return;
  try {
    children_.push_back(child);
  } catch (...) {
    child->Destroy();
    throw;
  }
}

}  // namespace TVPP
