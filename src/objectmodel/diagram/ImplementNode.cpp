/*
 * Keeps the fields common to the boxes of a diagram and moves them between the box and its owner's
 * layout and comment blocks. Reads and writes pass the box's type, index and token to shared
 * helpers, so changing the index or token between load and save changes which entry the box stands
 * for. Owner and parent may both be null, and such a box counts as detached.
 */
#include "objectmodel/diagram/ImplementNode.h"

#include <algorithm>

#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/diagram/ImplementGroup.h"

namespace TVPP {

NodeImp::NodeImp(zx_session_info_* session, unsigned index, const std::string& token, const std::string& borderColor,
                 const std::string& backgroundColor, unsigned x, unsigned y, unsigned height, unsigned width,
                 const std::string& title, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent)
    : session_(session),
      owner_(owner),
      parent_(parent),
      index_(index),
      token_(token),
      backgroundColor_(backgroundColor),
      borderColor_(borderColor),
      x_(x),
      y_(y),
      width_(width),
      height_(height),
      title_(title),
      previous_(previous) {}

// The following boxes are not carried over: next_ starts empty, as the source's pointers lead to
// the source's own neighbours.
NodeImp::NodeImp(const NodeImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous,
                 DefinitionImp* owner, GroupImp* parent)
    : Node(),
      session_(source.session_),
      owner_(owner),
      parent_(parent),
      index_(source.index_),
      token_(source.token_),
      comment_(source.comment_),
      backgroundColor_(source.backgroundColor_),
      borderColor_(source.borderColor_),
      x_(x),
      y_(y),
      width_(source.width_),
      height_(source.height_),
      title_(source.title_),
      previous_(previous) {}

NodeImp::~NodeImp() = default;

void NodeImp::RequireEditable() const {
  if (owner_) owner_->RequireEditable("ImplementNode");
}

zx_xml_file* NodeImp::ReadLayout(zx_xml_file* block) {
  // The helper fills these copies, so place and size can still be dropped by the test below; the
  // colours are passed as the members themselves and do not wait for it.
  unsigned x = x_, y = y_, height = height_, width = width_;
  zx_xml_file* element =
      ReadNodeLayout(session_, block, Type(), index_, token_, x, y, height, width, backgroundColor_, borderColor_);
  // While the owner arranges its diagram itself, only the colours are kept.
  if (element && (!owner_ || owner_->LayoutFromFile())) {
    x_ = x;
    y_ = y;
    height_ = height;
    width_ = width;
  }
  return element;
}

void NodeImp::WriteLayout(zx_xml_file* block) const {
  if (!block) return;
  // Border comes before background here but after it in ReadNodeLayout; both are strings, so a
  // swapped pair would still compile.
  WriteNodeLayout(session_, block, Type(), index_, token_, borderColor_, backgroundColor_, x_, y_, height_, width_);
}

void NodeImp::ReadComment(zx_xml_file* block) { comment_ = ReadNodeComment(session_, block, Type(), index_, token_); }

void NodeImp::WriteComment(zx_xml_file* block) const {
  WriteNodeComment(session_, comment_, block, Type(), index_, token_);
}

const std::string& NodeImp::LibraryName() const {
  static const std::string none;
  return none;
}

void NodeImp::UsageOfLibrary(const std::string&, const LibraryUsageContext*, std::vector<UserOfFileLoaded>&) const {}

bool NodeImp::Attached() const {
  const Node* self = this;
  // A parent settles the answer alone: a box its group does not hold is detached, and the owner's
  // list is not consulted.
  if (parent_) return parent_->HasChild(self);
  if (!owner_) return false;
  const std::vector<Node*>& top = owner_->Nodes();
  return std::find(top.begin(), top.end(), self) != top.end();
}

void NodeImp::ReadStored() {
  if (!owner_) return;
  ReadComment(owner_->CommentBlock());
  ReadLayout(owner_->LayoutBlock());
}

void NodeImp::AppendUser(const LibraryUsageContext* context, bool indirect, std::vector<UserOfFileLoaded>& out) const {
  UserOfFileLoaded user;
  if (context) {
    user.locale = context->locale;
    user.definition = context->definition;
  }
  // The record points at this box, not at a copy, so it must not outlast the box.
  user.node = const_cast<NodeImp*>(this);
  user.flag = indirect;
  out.push_back(user);
}

}  // namespace TVPP
