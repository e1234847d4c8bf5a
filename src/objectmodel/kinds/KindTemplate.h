// The skeleton every definition kind shares, written once over the kind's
// row (Self::TRAITS, KindTraits.h): the three constructors' engine part,
// identity, validity, export and unload, Clone and Destroy, the comment and
// layout blocks, the diagram column, limits and library use, and the
// answers of kinds without tokens or embedded definitions (a kind with them
// overrides those).  It adds no data member and no virtual function.
//
// Self derives from KindTemplate<Self, Interface> and gives
//   static const KindTraits TRAITS;
// its constructors call the matching template constructor and then the
// matching Finish... step, which builds the diagram through the virtual
// PopulateNodes (or copies it) once Self is complete.  Self declares the
// covariant Clone itself (a return type must be complete where it is
// declared): one line over its PoolNewCopy.
//
// Rules every operation keeps:
// - every engine call makes the locale current first and goes through
//   ZxCall (a negative status throws ExceptionSingle);
// - every engine write in a read-only locale throws ExceptionConstraintViolated
//   "Locale loaded read-only: <ISO>" before anything changes;
// - a definition added or copied in the engine is unloaded again when the
//   constructor fails afterwards (the engine unloads in place: the name goes,
//   the index stays, and the locales skip such records);
// - a block handed to the engine is released only when the engine kept that
//   very block; otherwise it stays ours and is freed.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/diagram/LibraryBoxTemplate.h"
#include "objectmodel/kinds/KindDiagram.h"
#include "objectmodel/kinds/KindTraits.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/KindLocale.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Exception.h"
#include "tvpp/Node.h"

namespace TVPP {

// A definition as the parameter bindings take it (source: the thrower named).
inline BindingSite SiteOf(const DefinitionImp& owner, const char* source) {
  return {owner.Session(), static_cast<int>(owner.Index()), source};
}

template <class Self, class Interface>
class KindTemplate : public Interface, public DefinitionImp {
 public:
  // The factories a kind's row names (the constructors are public for the
  // pool only).
  static Self* PoolNewFromIndex(zx_session_info_* session, unsigned index, LocaleImp* locale) {
    return PoolNewObject<Self>(session, index, locale);
  }
  static Self* PoolNew(zx_session_info_* session, const std::string& name, const std::string& datatype,
                       LocaleImp* locale) {
    return PoolNewObject<Self>(session, name, datatype, locale);
  }
  static Self* PoolNewCopy(const Self* source, const std::string& name, const std::string& datatype,
                           LocaleImp* locale) {
    return source ? PoolNewObject<Self>(source, name, datatype, locale) : nullptr;
  }

  // ---- Definition ----
  using DefinitionImp::Name;
  // Renames the engine definition and keeps the new name; a kind that others
  // embed tells its locale, which first checks that the change can reach
  // every locale below.
  // Checked everywhere first; should the embedders still refuse, the
  // engine and the object take the old name back.
  void Name(const std::string& name) override {
    RequireWritable();
    RequireNameFits(Traits().source, name);
    const bool tell = Traits().renameTellsLocale && locale_;
    if (tell) kindlocale::RequireRenameCanReach(*locale_, name_, Traits().type, name);
    Current();
    ZxCall(session_, Engine().rename, Int(index_), name.c_str());
    const std::string old = name_;
    name_ = name;
    if (!tell) return;
    const auto putBack = [this, &old] {
      Current();
      Engine().rename(session_, Int(index_), old.c_str());
      name_ = old;
    };
    // The engine's name goes back before the embedding definitions are
    // undone: they read the name they show from it.
    bool toPutBack = true;
    try {
      kindlocale::TellRenamed(*locale_, old, Traits().type, name, [&] {
        toPutBack = false;
        putBack();
      });
    } catch (...) {
      if (toPutBack) putBack();
      throw;
    }
  }
  const DefinitionType& Type() const override { return Traits().type; }
  bool CanTakeParsed() const override { return Traits().takesParsed; }
  // No locale switch: the owning locale knows its users.
  bool CanBeRemoved() const override {
    return !locale_ || !kindlocale::DefinitionInUse(*locale_, name_, Traits().type);
  }
  bool Editable() const override {
    Current();
    int flag = 0;
    ZxCall(session_, Engine().editable, Int(index_), &flag);
    return flag != 0;
  }
  // Every box valid: the engine flag is set (its writer refuses a definition
  // not marked valid), except in a read-only locale, which is not written.
  // Never throws: an engine failure is false with the engine's text.
  // A "valid" is kept (ValidityMemo) until an edit or a change of a library
  // file it found; the engine flag stays set meanwhile.
  bool Valid(std::string& why) const override {
    why.clear();
    if (!unreadLibraries_.empty()) {
      why = WithArgument(MSG_LIBRARY_NOT_READ, unreadLibraries_.front());
      return false;
    }
    if (validity_.Holds(session_)) return true;
    validity_.Forget();
    const std::uint64_t generation = EditGeneration();
    FoundFilesRecording found;
    // Each library file is looked up once however many boxes name it.
    const LibraryLookupScope lookups;
    if (!DefinitionImp::Valid(why)) {
      why = Traits().invalidDiagram;
      return false;
    }
    if (!static_cast<const Self*>(this)->KindValid(why)) return false;
    if (!(locale_ && kindlocale::IsReadOnly(*locale_))) {
      try {
        Current();
        ZxCall(session_, Engine().setValid, Int(index_), 1);
      } catch (const std::exception& failure) {
        why = failure.what();
        return false;
      } catch (...) {
        why = MSG_OUT_OF_MEMORY;
        return false;
      }
    }
    validity_.Keep(generation, found, session_);
    return true;
  }

  // What a kind asks beyond its boxes before the engine flag is set; a layer
  // or kind with more to ask hides this one (false with why set).
  bool KindValid(std::string&) const { return true; }

  // ---- the slots every kind answers ----
  void Export(zx_xml_file* parent) const override {
    Current();
    ZxCall(session_, Engine().write, parent, Int(index_));
  }
  // What the diagram's library boxes name, each name once; a name already
  // in the map keeps its kind.
  void AllLibraries(LibraryFiles& out) const override {
    for (const KindLibraryRow& row : Traits().libraries) {
      if (row.position >= nodes_.size()) continue;
      const std::string name = row.library(*nodes_[row.position]);
      if (!name.empty()) out.emplace(name, row.type);
    }
    for (const KindGroupLibraryRow& row : Traits().groupLibraries)
      if (row.position < nodes_.size()) row.libraries(*nodes_[row.position], out);
  }
  void AddToken(const std::string&, const std::string&) override {}
  void RemoveToken(const std::string&, const std::string&) override {}
  void RenameToken(const std::string&, const std::string&, const std::string&) override {}
  void UpdateEmbeddedDefinitionName(const std::string&, const DefinitionType&, const std::string&) override {}
  bool Embeds(const std::string&, DefinitionType) override { return false; }
  void Unload() override {
    Current();
    ZxCall(session_, Engine().unload, Int(index_));
  }
  void Destroy() override { PoolDestroy(static_cast<DefinitionImp*>(this)); }
  bool AllowMore(const NodeType& type, unsigned count) override {
    const LimitRow* row = LimitOf(type);
    return row && count < row->most;
  }
  bool AllowLess(const NodeType& type, unsigned count) override {
    const LimitRow* row = LimitOf(type);
    return row && count > row->least;
  }
  // A kind without counts answers not applicable; one with counts asks the
  // engine in its locale, and answers 0 for a type it has no row for.
  unsigned GetCount(NodeType type, const std::string& token) const override {
    if (Traits().counts.count == 0) return DefinitionImp::GetCount(type, token);
    for (const CountRow& row : Traits().counts)
      if (row.type == type) {
        Current();
        return row.count(*this, token);
      }
    return 0;
  }
  // The diagram column, aligned unless the stored layout placed it, and the
  // stored notes.
  void PopulateNodes() override {
    BuildColumn(*this, Traits().diagram, nodes_, Traits().source);
    AlignNodesVertical();
    LoadNotes(ReadLayoutBlock());
  }
  zx_xml_file* ReadCommentBlock() const override {
    Current();
    zx_xml_file* block = nullptr;
    ZxCall(session_, Engine().commentsGet, Int(index_), &block);
    return block;
  }
  // Every top-level box's comment; a diagram without comments clears the
  // stored block.
  void WriteCommentBlock() const override {
    RequireWritable();
    XmlDocument block(session_);
    ZxCall(session_, zx_aaaaxe, "Comments", "1.0", block.Out());
    for (const Node* node : nodes_) dynamic_cast<const NodeImp&>(*node).WriteComment(block.get());
    HandOver(block, Engine().commentsSet, Engine().commentsGet);
  }
  // Null without asking the engine while the layout is not the file's (a
  // definition made or copied in this session).
  zx_xml_file* ReadLayoutBlock() const override {
    if (!layoutFromFile_) return nullptr;
    return StoredLayout();
  }
  void WriteLayoutBlock() const override {
    RequireWritable();
    XmlDocument block(session_);
    *block.Out() = PrepareLayoutBlock();
    HandOver(block, Engine().layoutsSet, Engine().layoutsGet);
  }

 protected:
  static const KindTraits& Traits() { return Self::TRAITS; }
  static const KindEngine& Engine() { return Self::TRAITS.engine; }
  static int Int(unsigned index) { return static_cast<int>(index); }

  // The engine definition at index of locale: identity read, the layout from
  // the file exactly when the engine holds one.
  KindTemplate(zx_session_info_* session, unsigned index, LocaleImp* locale) : DefinitionImp(session, index, locale) {
    Current();
    layoutFromFile_ = StoredLayout() != nullptr;
    name_ = ReadEngineText<DEFINITION_NAME_BUFFER_SIZE>(session_, Engine().name, Int(index_));
    int datatype = -1;
    ZxCall(session_, Engine().datatype, Int(index_), &datatype);
    datatype_ = ReadEngineText<DATATYPE_NAME_BUFFER_SIZE>(session_, zx_datatype_name_get_by_index, datatype);
  }
  // A new engine definition of name on datatype; the datatype is looked up
  // before anything is added.
  KindTemplate(zx_session_info_* session, const std::string& name, const std::string& datatype, LocaleImp* locale)
      : DefinitionImp(session, locale) {
    RequireWritable();
    RequireNameFits(Traits().source, name);
    Current();
    const int datatypeIndex = DatatypeIndex(datatype);
    int index = -1;
    if (Engine().addForDatatype)
      ZxCall(session_, Engine().addForDatatype, name.c_str(), datatypeIndex, &index);
    else
      ZxCall(session_, Engine().add, name.c_str(), &index);
    index_ = static_cast<unsigned>(index);
    UnloadOnFailure([&] { ZxCall(session_, Engine().setDatatype, index, datatypeIndex); });
    name_ = name;
    datatype_ = datatype;
  }
  // A copy of source's engine definition (as the target locale sees it)
  // under name; the copy keeps the source's valid flag, and takes datatype
  // only when it differs from the source's.
  KindTemplate(const Self* source, const std::string& name, const std::string& datatype, LocaleImp* locale)
      : DefinitionImp(source->Session(), locale) {
    RequireWritable();
    RequireNameFits(Traits().source, name);
    Current();
    const bool retype = datatype != source->Datatype();
    const int datatypeIndex = retype ? DatatypeIndex(datatype) : -1;
    int index = -1;
    ZxCall(session_, Engine().copy, source->Name().c_str(), name.c_str(), &index);
    index_ = static_cast<unsigned>(index);
    const auto setDatatype = Engine().copyDatatype ? Engine().copyDatatype : Engine().setDatatype;
    if (retype) UnloadOnFailure([&] { ZxCall(session_, setDatatype, index, datatypeIndex); });
    name_ = name;
    datatype_ = datatype;
  }

  // The constructors' last steps, run from Self's constructors.
  void FinishLoad() { PopulateNodes(); }
  // The kind's default diagram (its PopulateNodes; a new definition has no
  // stored layout, so no notes), lined up.
  void FinishCreate() {
    UnloadOnFailure([&] {
      if (Traits().newDiagram.count == 0) return PopulateNodes();
      BuildColumn(*this, Traits().newDiagram, nodes_, Traits().source);
      AlignNodesVertical();
    });
  }
  void FinishCopy(const Self* source) {
    UnloadOnFailure([&] { CopyNodesAndNotes(source); });
  }

  void Current() const {
    if (locale_) kindlocale::MakeCurrent(*locale_);
  }
  // Every write passes here: kept validity answers go.
  void RequireWritable() const {
    NoteEdit();
    if (locale_) kindlocale::RequireEditable(*locale_, Traits().source);
  }
  // The engine definition as the parameter bindings take it; Reading makes
  // the locale current first, Writing also checks that it may be written.
  BindingSite Site() const { return SiteOf(*this, Traits().source); }
  BindingSite Reading() const {
    Current();
    return Site();
  }
  BindingSite Writing() const {
    RequireWritable();
    Current();
    return Site();
  }

  // Runs step; when it throws, the engine definition made for this object
  // goes again (its boxes are ended by the base) and the failure passes on.
  template <class Step>
  void UnloadOnFailure(Step&& step) {
    try {
      step();
    } catch (...) {
      if (index_ != ~0u) Engine().unload(session_, Int(index_));
      throw;
    }
  }

 private:
  const LimitRow* LimitOf(NodeType type) const {
    for (const LimitRow& row : Traits().limits)
      if (row.type == type) return &row;
    return nullptr;
  }
  int DatatypeIndex(const std::string& datatype) const {
    int index = -1;
    ZxCall(session_, zx_datatype_index_get_by_name, datatype.c_str(), &index);
    return index;
  }
  zx_xml_file* StoredLayout() const {
    Current();
    zx_xml_file* block = nullptr;
    ZxCall(session_, Engine().layoutsGet, Int(index_), &block);
    return block;
  }
  // The engine keeps a block that holds an include, and frees the one it
  // held; ours is released only when the getter shows it is the kept one.
  void HandOver(XmlDocument& block, int (*set)(zx_session_info_*, int, zx_xml_file*),
                int (*get)(zx_session_info_*, int, zx_xml_file**)) const {
    Current();
    ZxCall(session_, set, Int(index_), block.get());
    zx_xml_file* kept = nullptr;
    const int status = get(session_, Int(index_), &kept);
    if (status < 0) {
      // The set succeeded: the engine holds the block by its own rule.
      if (block.get()->include_count > 0) block.Release();
      ZxCheck(session_, status);
    }
    if (kept && kept == block.get()) block.Release();
  }
};

}  // namespace TVPP
