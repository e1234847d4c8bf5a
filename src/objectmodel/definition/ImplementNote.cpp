/*
 * Builds notes and fills in their values. A note starts from the defaults of the Note class, and
 * ReadNoteLayout then gets the layout block that applies: the owner's whole block for a note on
 * the definition, or the group's own element for a note in a group. A copy skips that path and
 * takes its values from the source note. The pool factories choose the constructor by their
 * arguments, and later edits go through the owner's check before a field changes.
 */
#include "objectmodel/definition/ImplementNote.h"

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

// A note without an owner has nobody to refuse the edit, so it can be changed freely.
void NoteImp::RequireEditable() const {
  if (owner_) owner_->RequireEditable("ImplementNote");
}

NoteImp::NoteImp(zx_session_info_* session, DefinitionImp* owner, unsigned index)
    : session_(session), parent_(nullptr), owner_(owner), index_(index) {
  ReadLayout(owner_ ? owner_->LayoutBlock() : nullptr);
}

NoteImp::NoteImp(zx_session_info_* session, unsigned index, GroupImp* parent, DefinitionImp* owner)
    : session_(session), parent_(parent), owner_(owner), index_(index) {
  const zx_xml_file* element = nullptr;
  // The group names its element and the owner holds the block to search, so both are needed. With
  // either one absent, element stays null.
  if (owner_ && parent_) {
    NodeType type = NODE_TYPE_NONE;
    unsigned groupIndex = 0;
    std::string token;
    GroupLayoutIdentity(*parent_, type, groupIndex, token);
    // A box type without an element name leaves element null too. The search does not fall back to
    // the owner's top level, where the same index would belong to a note of the definition.
    if (const char* name = ElementName(type))
      element = FindNodeElement(session_, owner_->LayoutBlock(), name, groupIndex, token);
  }
  ReadLayout(element);
}

// Reads no layout block: the values come from the source as they stand, including edits not yet
// written back. The index comes along as well, so the new holder has to renumber the note if its
// position differs.
NoteImp::NoteImp(const NoteImp& source, GroupImp* parent, DefinitionImp* owner)
    : session_(source.session_),
      parent_(parent),
      owner_(owner),
      index_(source.index_),
      borderColor_(source.borderColor_),
      backgroundColor_(source.backgroundColor_),
      x_(source.x_),
      y_(source.y_),
      width_(source.width_),
      height_(source.height_),
      comment_(source.comment_),
      title_(source.title_) {}

NoteImp::~NoteImp() = default;

NoteImp* NoteImp::PoolNew(zx_session_info_* session, DefinitionImp* owner, unsigned index) {
  return PoolNewObject<NoteImp>(session, owner, index);
}

NoteImp* NoteImp::PoolNewInGroup(zx_session_info_* session, unsigned index, GroupImp* parent,
                                 DefinitionImp* owner) {
  return PoolNewObject<NoteImp>(session, index, parent, owner);
}

NoteImp* NoteImp::PoolNewCopy(const NoteImp* source, GroupImp* parent, DefinitionImp* owner) {
  return source ? PoolNewObject<NoteImp>(*source, parent, owner) : nullptr;
}

// The defaults go in first because ReadNoteLayout gets the fields by reference and works on top of
// them. x_ and y_ are not reset here; they rely on their initial 0 in the class, which holds as
// long as only constructors call this.
void NoteImp::ReadLayout(const zx_xml_file* block) {
  borderColor_ = Note::DefaultBorderColor();
  backgroundColor_ = Note::DefaultBackgroundColor();
  width_ = Note::DefaultWidth();
  height_ = Note::DefaultHeight();
  comment_ = Note::DefaultComment();
  title_ = Note::DefaultTitle();
  // Height goes before width and background before border, unlike the order of the fields. The
  // neighbours share a type, so a swap would still compile.
  ReadNoteLayout(session_, block, index_, x_, y_, height_, width_, backgroundColor_, borderColor_, title_, comment_);
}

}  // namespace TVPP
