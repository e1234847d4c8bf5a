// The operations of the definition base that work on its diagram as a
// whole: they stand on the node and group bases, so they live with them.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/definition/ImplementNote.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/diagram/LibraryGroupTemplate.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Locale.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinition";
constexpr char NOTE_ELEMENT[] = "Note";

// Sets a pointer member for one scope and puts the old value back.
class Borrow {
 public:
  Borrow(zx_xml_file*& slot, zx_xml_file* value) : slot_(slot), old_(slot) { slot_ = value; }
  ~Borrow() { slot_ = old_; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  zx_xml_file*& slot_;
  zx_xml_file* old_;
};

const NodeImp& Box(const Node* node) { return dynamic_cast<const NodeImp&>(*node); }

// A box shows only what it would show without an element of its own: the
// default colours and size of its type, at 0,0 (where a diagram arranged
// with the default sizes puts every box); a group also holds no note and
// only such children.
bool ShowsDefaults(const Node* node, const DefinitionImp* owner) {
  const BoxAppearance defaults = BoxAppearance::Of(node->Type(), owner);
  if (node->BorderColor() != defaults.borderColor || node->BackgroundColor() != defaults.backgroundColor ||
      node->XCoord() != 0 || node->YCoord() != 0 || node->Height() != defaults.height ||
      node->Width() != defaults.width)
    return false;
  if (const auto* group = dynamic_cast<const GroupImp*>(node)) {
    if (!group->GroupNotes().empty()) return false;
    for (const Node* child : group->Children())
      if (!ShowsDefaults(child, owner)) return false;
  }
  return true;
}

}  // namespace

namespace {

// Every box at any depth bound to oldToken takes newToken.
void RenameBoxTokens(const std::vector<Node*>& boxes, const std::string& oldToken, const std::string& newToken) {
  for (Node* node : boxes) {
    auto* box = dynamic_cast<NodeImp*>(node);
    if (!box) continue;
    if (box->TokenName() == oldToken) box->TokenName(newToken);
    if (auto* group = dynamic_cast<GroupImp*>(box)) RenameBoxTokens(group->Children(), oldToken, newToken);
  }
}

// Every group at any depth, depth first.
void CollectGroups(const std::vector<Node*>& boxes, std::vector<GroupImp*>& out) {
  for (Node* node : boxes)
    if (auto* group = dynamic_cast<GroupImp*>(node)) {
      out.push_back(group);
      CollectGroups(group->Children(), out);
    }
}

bool IsLibraryGroup(NodeType type) { return type >= FIRST_LIBRARY_GROUP && type <= LAST_LIBRARY_GROUP; }

}  // namespace

void DefinitionImp::ShowUnreadLibrary(const std::string& name, int libraryType,
                                      const std::vector<LibraryListInFile>& lists,
                                      const std::vector<std::string>& unread) {
  std::vector<GroupImp*> groups;
  CollectGroups(nodes_, groups);
  for (const LibraryListInFile& list : lists) {
    // What the engine kept of the file's list.
    std::vector<std::string> kept;
    for (const std::string& entry : list.names)
      if (std::find(unread.begin(), unread.end(), entry) == unread.end()) kept.push_back(entry);
    std::vector<GroupImp*> matches;
    for (GroupImp* group : groups) {
      if (!IsLibraryGroup(group->Type()) || group->TokenName() != list.token) continue;
      if (libraryType >= 0 && BOX_TYPES[group->Type()].library != libraryType) continue;
      std::vector<std::string> held;
      for (const Node* child : group->Children())
        if (!Box(child).ShowsUnreadLibrary()) held.push_back(Box(child).LibraryName());
      if (held == kept) matches.push_back(group);
    }
    // Groups that hold the same (often nothing): the table's name tells.
    if (matches.size() > 1)
      matches.erase(std::remove_if(matches.begin(), matches.end(),
                                   [&](const GroupImp* group) {
                                     return std::find(list.groups.begin(), list.groups.end(), group->Type()) ==
                                            list.groups.end();
                                   }),
                    matches.end());
    // Still two that could hold it: which one the file meant is not known.
    if (matches.size() != 1) continue;
    PlaceUnreadLibraries({{name, matches.front()->Type(), list.token, list.position}});
  }
}

void DefinitionImp::ForgetUnreadLibrary(const std::string& name) {
  for (const UnreadLibraryBox& box : UnreadLibraryBoxesNow())
    if (box.name == name) return;
  const auto noted = std::remove(unreadLibraries_.begin(), unreadLibraries_.end(), name);
  if (noted == unreadLibraries_.end()) return;
  unreadLibraries_.erase(noted, unreadLibraries_.end());
  // The engine's item never held it: only the flag makes the save write.
  if (TVPP::Locale* locale = DeepLocale()) locale->Dirty() = true;
}

std::vector<DefinitionImp::UnreadLibraryBox> DefinitionImp::UnreadLibraryBoxesNow() const {
  std::vector<UnreadLibraryBox> boxes;
  std::vector<GroupImp*> groups;
  CollectGroups(nodes_, groups);
  for (const GroupImp* group : groups) {
    const std::vector<Node*>& children = group->Children();
    for (size_t i = 0; i < children.size(); ++i)
      if (Box(children[i]).ShowsUnreadLibrary())
        boxes.push_back({Box(children[i]).LibraryName(), group->Type(), group->TokenName(), static_cast<unsigned>(i)});
  }
  return boxes;
}

std::vector<std::string> DefinitionImp::PlaceUnreadLibraries(const std::vector<UnreadLibraryBox>& boxes) {
  std::vector<std::string> unplaced;
  if (boxes.empty()) return unplaced;
  std::vector<UnreadLibraryBox> ordered(boxes);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const UnreadLibraryBox& a, const UnreadLibraryBox& b) { return a.position < b.position; });
  std::vector<GroupImp*> groups;
  CollectGroups(nodes_, groups);
  // Placing is building, also in a read-only locale.
  const DiagramBuild building;
  for (const UnreadLibraryBox& box : ordered) {
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupImp* group) {
      return group->Type() == box.group && group->TokenName() == box.token;
    });
    if (found == groups.end() || !(*found)->PlaceUnreadLibrary(box.name, box.position)) unplaced.push_back(box.name);
  }
  return unplaced;
}

void DefinitionImp::RepopulateNodes() {
  if (RebuildBatch::Note(this, std::string(), std::string())) return;
  RebuildNow({});
}

namespace {

// Sets a flag for one scope and puts the old value back.
class Hold {
 public:
  Hold(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~Hold() { flag_ = old_; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

void DefinitionImp::RepopulateNodesAfterRename(const std::string& oldToken, const std::string& newToken) {
  if (RebuildBatch::Note(this, oldToken, newToken)) return;
  RebuildNow({{oldToken, newToken}});
}

void DefinitionImp::RebuildNow(const std::vector<std::pair<std::string, std::string>>& renames, bool arrange) {
  for (const auto& rename : renames) RenameBoxTokens(nodes_, rename.first, rename.second);
  const auto putBack = [&] {
    for (auto it = renames.rbegin(); it != renames.rend(); ++it) RenameBoxTokens(nodes_, it->second, it->first);
  };
  try {
    // What the user made since the last save lives only in the boxes and
    // notes about to go: the rebuilt ones read it back from these blocks.
    XmlDocument layout(session_);
    *layout.Out() = PrepareLayoutBlock();
    XmlDocument comments(session_);
    ZxCall(session_, zx_aaaaxe, "Comments", "1.0", comments.Out());
    for (const Node* node : nodes_) Box(node).WriteComment(comments.get());

    Borrow keepLayout(rebuildLayout_, layout.get());
    Borrow keepComments(rebuildComments_, comments.get());
    // Places and sizes the user gave, saved or not, are taken as a reload
    // of the saved block would take them; a diagram the block keeps nothing
    // of is arranged again.  Afterwards the stored block stays unread, as
    // before.
    Hold placed(layoutFromFile_, !arrange && (layoutFromFile_ || layout.get()->include_count > 0));
    // The old boxes stay until the new ones stand: a failed build ends
    // what it made and puts them back.
    // The boxes of libraries left out at the load stay where they stand.
    std::vector<UnreadLibraryBox> unread = UnreadLibraryBoxesNow();
    std::vector<std::string> unplaced;
    std::vector<Node*> old;
    old.swap(nodes_);
    try {
      const DiagramBuild building;
      PopulateNodes();
      unplaced = PlaceUnreadLibraries(unread);
    } catch (...) {
      DestroyNodes();
      nodes_.swap(old);
      throw;
    }
    for (Node* node : old) DestroyNode(node);
    // A box whose group went (its token removed): the definition no longer
    // names the library there.
    for (const std::string& name : unplaced) ForgetUnreadLibrary(name);
  } catch (...) {
    putBack();
    throw;
  }
}

void DefinitionImp::ArrangeNodesDefault() {
  RequireEditable(SOURCE);
  const bool fromFile = layoutFromFile_;
  layoutFromFile_ = false;
  try {
    RebuildNow({}, true);
  } catch (...) {
    layoutFromFile_ = fromFile;
    throw;
  }
}

unsigned DefinitionImp::LookupNodeOrder(const Node* node) const {
  const auto found = std::find(nodes_.begin(), nodes_.end(), node);
  return found == nodes_.end() ? ~0u : static_cast<unsigned>(found - nodes_.begin());
}

void DefinitionImp::AlignNodesVertical() const {
  if (layoutFromFile_) return;
  unsigned maxWidth = 0;
  for (const Node* node : nodes_) maxWidth = std::max(maxWidth, node->Width());
  for (Node* node : nodes_) {
    node->XCoord((maxWidth - node->Width()) >> 1, false);
    if (GroupImp* group = dynamic_cast<GroupImp*>(node)) group->CentreChildren();
  }
}

void DefinitionImp::CopyNodesAndNotes(const DefinitionImp* source) {
  if (!source) return;
  for (const Node* node : source->nodes_) {
    std::vector<Node*> previous;
    for (const Node* before : node->PreviousNodes()) {
      const unsigned at = source->LookupNodeOrder(before);
      if (at < nodes_.size()) previous.push_back(nodes_[at]);
    }
    NodeImp* copy = RequirePoolObject(Box(node).Clone(previous, this, nullptr), SOURCE);
    try {
      nodes_.push_back(copy);
    } catch (...) {
      copy->Destroy();
      throw;
    }
  }
  // A copy lacks what the source lacks: it names the same libraries that
  // could not be read, until the user removes their boxes.
  for (const UnreadLibraryBox& box : UnreadLibraryBoxesNow())
    if (std::find(unreadLibraries_.begin(), unreadLibraries_.end(), box.name) == unreadLibraries_.end())
      unreadLibraries_.push_back(box.name);
  for (const Note* note : source->notes_) {
    PoolPtr<NoteImp> copy(
        RequirePoolObject(NoteImp::PoolNewCopy(static_cast<const NoteImp*>(note), nullptr, this), SOURCE));
    notes_.push_back(copy.get());
    copy.release();
  }
  notesLoaded_ = true;
}

void DefinitionImp::LoadNotes(zx_xml_file* block) {
  if (notesLoaded_) return;
  notesLoaded_ = true;
  if (!block) return;
  unsigned count = 0;
  for (int32_t i = 0; i < block->include_count; ++i) {
    const zx_xml_file* element = block->includes[i].file;
    if (element && std::string(element->type) == NOTE_ELEMENT) ++count;
  }
  // Each note reads itself from its owner's layout block: this one.
  Borrow reading(rebuildLayout_, block);
  for (unsigned i = 0; i < count; ++i) {
    PoolPtr<NoteImp> note(RequirePoolObject(NoteImp::PoolNew(session_, this, i), SOURCE));
    notes_.push_back(note.get());
    note.release();
  }
}

bool DefinitionImp::LayoutNeeded() const {
  if (layoutFromFile_ || !notes_.empty()) return true;
  for (const Node* node : nodes_)
    if (!ShowsDefaults(node, this)) return true;
  return false;
}

zx_xml_file* DefinitionImp::PrepareLayoutBlock() const {
  XmlDocument block(session_);
  ZxCall(session_, zx_aaaaxe, "Layouts", "1.0", block.Out());
  // An arranged diagram that shows only defaults is arranged the same way
  // again at the next load: its elements would only grow the file.
  if (!LayoutNeeded()) return block.Release();
  for (const Node* node : nodes_) Box(node).WriteLayout(block.get());
  for (size_t i = 0; i < notes_.size(); ++i) {
    // Notes are numbered by position, whatever index they were read under.
    const Note& note = *notes_[i];
    WriteNoteLayout(session_, block.get(), static_cast<unsigned>(i), note.BackgroundColor(), note.BorderColor(),
                    note.XCoord(), note.YCoord(), note.Height(), note.Width(), note.Title(),
                    const_cast<Note&>(note).Comment());
  }
  return block.Release();
}

void DefinitionImp::UsageOfLibrary(const std::string& file, std::vector<UserOfFileLoaded>& out) const {
  LibraryUsageContext context;
  context.locale = DeepLocale();
  context.definition = const_cast<DefinitionImp*>(this);
  for (const Node* node : nodes_) Box(node).UsageOfLibrary(file, &context, out);
}

void DefinitionImp::AllCategories(std::vector<AbbrevDesc>& out) const {
  std::vector<AbbrevDesc> vocab, grammar;
  GetCategoriesFromVocabs(vocab);
  GetCategoriesFromGrammars(grammar);
  MergeCategories(vocab, grammar, out);
}

void DefinitionImp::MergeCategories(const std::vector<AbbrevDesc>& first, const std::vector<AbbrevDesc>& second,
                                    std::vector<AbbrevDesc>& out) {
  std::map<std::string, std::string> merged;
  for (const AbbrevDesc& category : first) merged.emplace(category.abbreviation, category.description);
  for (const AbbrevDesc& category : second) merged.emplace(category.abbreviation, category.description);
  out.reserve(out.size() + merged.size());
  for (const auto& [abbreviation, description] : merged) {
    AbbrevDesc category;
    category.abbreviation = abbreviation;
    category.description = description;
    out.push_back(category);
  }
}

}  // namespace TVPP
