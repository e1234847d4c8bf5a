// A note on a definition's diagram or inside one of its groups.  A note
// keeps its own values: it starts from the class defaults (position 0, 0),
// takes what its owner's layout block holds for its index, and is written
// back when the owner writes its layout block.  Setters store and do
// nothing else, once the owner allows edits (not in a read-only locale).  Owned by its definition or group, which ends it with
// PoolDestroy.
#pragma once

#include <string>

#include "tarvex82.h"
#include "tvpp/Enums.h"
#include "tvpp/Note.h"

namespace TVPP {

class DefinitionImp;
class GroupImp;

// What names a group's element in a layout block: its box type, its index
// and its token (empty when it belongs to none).  The group base, above the
// notes, answers it.
void GroupLayoutIdentity(const GroupImp& group, NodeType& type, unsigned& index, std::string& token);

class NoteImp : public Note {
 public:
  // A note of the definition: its entry is the "Note" element of that index
  // at the top of the owner's layout block.
  NoteImp(zx_session_info_* session, DefinitionImp* owner, unsigned index);
  // A note of a group: its entry is looked for inside the group's own
  // element only.
  NoteImp(zx_session_info_* session, unsigned index, GroupImp* parent, DefinitionImp* owner);
  // A copy for another owner and group (null: on the definition).
  NoteImp(const NoteImp& source, GroupImp* parent, DefinitionImp* owner);
  virtual ~NoteImp();
  NoteImp(const NoteImp&) = delete;
  NoteImp& operator=(const NoteImp&) = delete;

  static NoteImp* PoolNew(zx_session_info_* session, DefinitionImp* owner, unsigned index);
  static NoteImp* PoolNewInGroup(zx_session_info_* session, unsigned index, GroupImp* parent, DefinitionImp* owner);
  static NoteImp* PoolNewCopy(const NoteImp* source, GroupImp* parent, DefinitionImp* owner);

  // Each setter is refused in a read-only locale (the owner's
  // RequireEditable), where a save could not keep it.
  void BorderColor(const std::string& color) override { Edit(borderColor_, color); }
  const std::string& BorderColor() const override { return borderColor_; }
  void BackgroundColor(const std::string& color) override { Edit(backgroundColor_, color); }
  const std::string& BackgroundColor() const override { return backgroundColor_; }
  void XCoord(unsigned x, bool) override { Edit(x_, x); }
  unsigned XCoord() const override { return x_; }
  void YCoord(unsigned y, bool) override { Edit(y_, y); }
  unsigned YCoord() const override { return y_; }
  void Height(unsigned height) override { Edit(height_, height); }
  unsigned Height() const override { return height_; }
  void Width(unsigned width) override { Edit(width_, width); }
  unsigned Width() const override { return width_; }
  void Title(const std::string& title) override { Edit(title_, title); }
  const std::string& Title() const override { return title_; }
  std::string& Comment() override { return comment_; }

  unsigned Index() const { return index_; }
  // Its owner numbers its notes by position again after a removal.
  void Index(unsigned index) { index_ = index; }
  GroupImp* Parent() const { return parent_; }
  DefinitionImp* Owner() const { return owner_; }

 private:
  // The class defaults, then what the block holds under this note's index.
  void ReadLayout(const zx_xml_file* block);
  void RequireEditable() const;
  template <class T, class U>
  void Edit(T& field, const U& value) {
    RequireEditable();
    field = value;
  }

  zx_session_info_* session_;
  GroupImp* parent_;
  DefinitionImp* owner_;
  unsigned index_;
  std::string borderColor_;
  std::string backgroundColor_;
  unsigned x_ = 0;
  unsigned y_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::string comment_;
  std::string title_;
};

}  // namespace TVPP
