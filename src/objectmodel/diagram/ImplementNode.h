// The implementation base of every box of a diagram, single boxes and
// groups alike.  A box lives in the pool, in exactly one list (its
// definition's top-level list or one group's children), and is ended by
// whoever holds that list through Destroy.
//
// A box mirrors one entry of its owner's settings: Index says which item of
// the owner's list it shows (all bits set, NO_INDEX, for a box the owner
// does not know yet), Token the token (or other name) it belongs to.  Its
// place, size, colours and comment come from the appearance tables and the
// owner's layout and comment blocks, and go back into them at save.
//
// Setters of the classes write through the owner (WriteThrough): the
// owner's slot first, then the cached value, and only while the box is
// attached, i.e. held by its parent group or, at the top, by the owner's
// list.  A detached box (a Duplicate, a box being built) answers from its
// cache and never writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "tarvex82.h"
#include "tvpp/Node.h"
#include "tvpp/Records.h"

namespace TVPP {

class GroupImp;

// The Index of a box that shows no item of its owner's list.
inline constexpr unsigned NO_INDEX = ~0u;

// What a definition hands its boxes when asking who uses a library file.
// The locale is kept as the interface the records carry (the deep locale
// class lives above the diagram).
struct LibraryUsageContext {
  Locale* locale = nullptr;          // the owning deep locale, or null
  Definition* definition = nullptr;  // the definition asking
};

class NodeImp : public virtual Node {
 public:
  // The building form every class reaches through its own constructor.
  // The comment starts empty, the previous list is copied.
  NodeImp(zx_session_info_* session, unsigned index, const std::string& token, const std::string& borderColor,
          const std::string& backgroundColor, unsigned x, unsigned y, unsigned height, unsigned width,
          const std::string& title, const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  // The node part of source at another place, for another owner and parent:
  // Index, token, comment, colours, size and title are the source's.
  NodeImp(const NodeImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
          GroupImp* parent);
  virtual ~NodeImp();
  NodeImp(const NodeImp&) = delete;
  NodeImp& operator=(const NodeImp&) = delete;

  // ---- Node: the fields, stored and read back, nothing else ----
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
  const std::vector<Node*>& NextNodes() const override { return next_; }
  const std::vector<Node*>& PreviousNodes() const override { return previous_; }
  std::string& Comment() override { return comment_; }

  // ---- the internal slots ----
  // Runs the box's destructor and gives its block back to the pool.
  virtual void Destroy() = 0;
  // A copy at the box's own place with the given previous list, owner and
  // parent; null when the pool gives no memory.
  virtual NodeImp* Clone(const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent) const = 0;
  // A detached copy (or a new empty box) at x, y under the same owner, or
  // the refusal of a one-of-a-kind box; null when the pool gives no memory.
  virtual NodeImp* Duplicate(unsigned x, unsigned y, const std::vector<Node*>& previous) const = 0;
  // Takes what the block holds for this box: colours always, place and size
  // only while the owner's layout came from its file.  The box's element,
  // or null (nothing changed) when there is none.
  virtual zx_xml_file* ReadLayout(zx_xml_file* block);
  // Appends the box's element; nothing for a null block.  A box bound to no
  // entry writes Index "-1" and is found again under it.
  virtual void WriteLayout(zx_xml_file* block) const;
  // The comment of the box's element, "" when there is none.
  virtual void ReadComment(zx_xml_file* block);
  // Appends the box's comment element; nothing for an empty comment or a
  // null block.
  virtual void WriteComment(zx_xml_file* block) const;
  // A library box that stands for a library the engine could not read when
  // the locale was loaded: it is bound to no engine entry and writes nothing.
  virtual bool ShowsUnreadLibrary() const { return false; }
  // The library file a library box names; empty for other boxes.
  virtual const std::string& LibraryName() const;
  // Appends a record to out when the box names the file; the base names none.
  virtual void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                              std::vector<UserOfFileLoaded>& out) const;

  // ---- what the diagram code shares ----
  zx_session_info_* Session() const { return session_; }
  DefinitionImp* Owner() const { return owner_; }
  GroupImp* Parent() const { return parent_; }
  unsigned Index() const { return index_; }
  const std::string& TokenName() const { return token_; }
  // Groups place, chain and bind their children; kinds follow renamed tokens.
  void Index(unsigned index) { index_ = index; }
  void TokenName(const std::string& token) { token_ = token; }
  void SetParent(GroupImp* parent) { parent_ = parent; }
  void SetPreviousNodes(const std::vector<Node*>& previous) { previous_ = previous; }

  // Held by its parent group or, without one, by its owner's top-level list.
  bool Attached() const;
  // Comment, then layout, from the blocks the owner hands its boxes.
  void ReadStored();
  // Appends a record naming this box as the user of a library file.
  void AppendUser(const LibraryUsageContext* context, bool indirect, std::vector<UserOfFileLoaded>& out) const;

 protected:
  // The owner's call first, then the cache; only the cache while detached.
  template <class Write, class Store>
  void WriteThrough(Write&& write, Store&& store) {
    if (Attached()) write();
    store();
  }
  template <class T, class U, class Write>
  void WriteThrough(T& cache, U&& value, Write&& write) {
    WriteThrough(std::forward<Write>(write), [&] { cache = std::forward<U>(value); });
  }
  // For owner calls that may rebuild the diagram (and so end this box): the
  // cache first, the owner's call as the very last thing this box does; a
  // throwing call rebuilt nothing, and the cache gets its old value back.
  template <class T, class U, class Write>
  void WriteThroughRebuildLast(T& cache, U&& value, Write&& write) {
    if (!Attached()) {
      cache = std::forward<U>(value);
      return;
    }
    T old = cache;
    cache = std::forward<U>(value);
    try {
      write();
    } catch (...) {
      cache = std::move(old);
      throw;
    }
  }

  // Refused first while the owner's locale is read-only.
  void RequireEditable() const;
  template <class T, class U>
  void Edit(T& field, const U& value) {
    RequireEditable();
    field = value;
  }

  zx_session_info_* session_;
  DefinitionImp* owner_;
  GroupImp* parent_;
  unsigned index_;
  std::string token_;
  std::string comment_;
  std::string backgroundColor_;
  std::string borderColor_;
  unsigned x_;
  unsigned y_;
  unsigned width_;
  unsigned height_;
  std::string title_;
  std::vector<Node*> next_;
  std::vector<Node*> previous_;
};

}  // namespace TVPP
