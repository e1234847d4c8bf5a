// The implementation base every definition kind derives from (beside its
// kind interface).  It keeps what every definition has: its name and
// datatype name, the engine session, its index among the locale's
// definitions of its kind in the engine (all bits set while it is not in the
// engine), its locale, the dirty and layout-from-file flags, the diagram's
// top-level boxes and the notes placed on it, both owned.
//
// Its internal operations, the slots, are listed once in DefinitionSlots.h:
// a kind overrides the slots its row names it in; the others throw
// ExceptionConstraintViolated "Method is not applicable for this definition"
// and change nothing, or give the base answer the list says.
//
// A kind's PopulateNodes appends the boxes it builds (pool objects, derived
// from NodeImp) to nodes_; from then on the definition ends them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/support/ThreadMark.h"
#include "objectmodel/support/ValidityMemo.h"
#include "tarvex82.h"
#include "tvpp/Definition.h"
#include "tvpp/Output.h"
#include "tvpp/Records.h"

namespace TVPP {

class Locale;
class LocaleDeepImp;
class LocaleImp;
class MorphAnalysisReader;

// A list of libraries as a definition's item in its locale file gives it:
// the token whose table holds it (empty at the definition's own level), the
// names in order, the position of the one concerned, and the library
// groups a table of its name is read into (empty when not known).
struct LibraryListInFile {
  std::string token;
  std::vector<std::string> names;
  unsigned position;
  std::vector<NodeType> groups;
};

class DefinitionImp : public virtual Definition {
 public:
  // An engine definition at index of the locale: name and datatype empty
  // until the kind reads them, layout from the file until the kind finds no
  // stored layout block.
  DefinitionImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // A definition not yet in the engine (new or a copy): index all bits set.
  DefinitionImp(zx_session_info_* session, LocaleImp* locale);
  // Ends every top-level box (Destroy) and every note.
  virtual ~DefinitionImp();
  // A copy would end the same boxes and notes twice: copies are made by
  // the kinds' Clone (constructor 2, then the diagram copied).
  DefinitionImp(const DefinitionImp&) = delete;
  DefinitionImp& operator=(const DefinitionImp&) = delete;

  // ---- Definition: what the base answers for every kind ----
  const std::string& Name() const override { return name_; }
  const std::string& Datatype() const override { return datatype_; }
  const std::vector<Node*>& Nodes() const override { return nodes_; }
  const std::vector<Note*>& Notes() const override { return notes_; }
  // Asks the top-level boxes in order and stops at the first invalid one:
  // false with "At least one node is invalid" (the box's own reason is not
  // passed on).  No boxes: valid.
  bool Valid(std::string& why) const override;
  // A new note numbered after the last; "Out of memory" when the pool
  // gives none.
  Note* AddNote() override;
  // Ends the note and numbers the others by position again; a note that is
  // not this definition's changes nothing.
  void RemoveNote(Note* note) override;
  // The last top-level box, null when there is none.
  Node* LastNode() const override { return nodes_.empty() ? nullptr : nodes_.back(); }
  bool& Dirty() override { return dirty_; }
  bool LegacyVersion() const override { return false; }

  // ---- identity and ownership ----
  zx_session_info_* Session() const { return session_; }
  unsigned Index() const { return index_; }
  LocaleImp* OwnerLocale() const { return locale_; }
  // The owning locale as a deep locale; null when it is not one (the
  // locales sit above the definitions: the wiring answers it).
  LocaleDeepImp* Locale() const;
  // The same as the interface the usage records carry.
  TVPP::Locale* DeepLocale() const;
  bool LayoutFromFile() const { return layoutFromFile_; }
  // Refuses an edit of the diagram or the notes (a box's place, size,
  // colours or title, a group's children, a note) while the owning locale
  // is loaded read-only: ExceptionConstraintViolated "Locale loaded
  // read-only: <ISO>" from source, before anything changes.  Not while a
  // DiagramBuild lives.  The wiring answers it (the locales sit above).
  void RequireEditable(const char* source) const;
  // The layout and comment blocks the boxes and notes read their place,
  // size, colours and comments from (null when none; they stay the
  // definition's): while a rebuild runs, the ones it made from the diagram
  // it replaced, else the stored ones.
  zx_xml_file* LayoutBlock() const { return rebuildLayout_ ? rebuildLayout_ : ReadLayoutBlock(); }
  zx_xml_file* CommentBlock() const { return rebuildLayout_ ? rebuildComments_ : ReadCommentBlock(); }

  // ---- the slots, in slot order (DefinitionSlots.h) ----
  TVPP_DEFINITION_SLOTS(TVPP_SLOT_DECLARE)

  // ---- the diagram as a whole ----
  // A kind's PopulateNodes builds the boxes from its engine settings
  // through the pool factories, in chain order, each with the box before it
  // as its previous list, reading place, size, colours and comments from
  // LayoutBlock() and CommentBlock(); when layoutFromFile is false it lines
  // them up itself (AlignNodesVertical, or its own row alignment); it ends
  // with LoadNotes(ReadLayoutBlock()).
  //
  // Ends the boxes and builds them again, keeping what the user made: the
  // rebuilt boxes and group notes read a layout and comment block made from
  // the diagram being replaced, places and sizes too unless that block
  // holds nothing (a diagram arranged with defaults is arranged again).
  // Nothing is written to the engine item; the notes stay as they are.  A
  // failed rebuild leaves the boxes it replaced standing.  While a
  // RebuildBatch lives the rebuild waits for the batch.
  void RepopulateNodes();
  // The same after the engine renamed a token: the boxes bound to oldToken
  // take newToken first, so that the rebuilt ones keep their place, layout
  // and comment.
  void RepopulateNodesAfterRename(const std::string& oldToken, const std::string& newToken);
  // The rebuild itself, now (after renaming the boxes' tokens in order);
  // arrange places every box anew.
  void RebuildNow(const std::vector<std::pair<std::string, std::string>>& renames, bool arrange = false);
  // Rebuilt with layoutFromFile false: places from the automatic layout,
  // colours, comments and notes kept.
  void ArrangeNodesDefault() override;
  // A new "Layouts" container holding every top-level box's element (groups
  // with their children and notes), then one "Note" element per note,
  // numbered by position; empty when LayoutNeeded() is false.  The caller
  // frees it.  A failed engine call frees it and throws ExceptionSingle.
  zx_xml_file* PrepareLayoutBlock() const;
  // Whether the diagram holds anything a layout block must keep: a layout
  // read from the file, a note, or a box whose colours, place or size
  // differ from its type's defaults at 0,0.  An arranged diagram of default
  // boxes is arranged again alike at the next load.
  bool LayoutNeeded() const;
  // Appends a record for each box, at any depth, that names the file (the
  // definition's locale as a deep locale, this definition, the box).
  virtual void UsageOfLibrary(const std::string& file, std::vector<UserOfFileLoaded>& out) const;
  // The vocabularies' and the grammars' categories, each abbreviation once,
  // in byte order; a vocabulary's description wins.  Appended to out.
  void AllCategories(std::vector<AbbrevDesc>& out) const;

  // ---- what the base offers besides ----
  // Whether the definition of that name and kind that this one sees (its
  // locale's own, else the nearest ancestor's) is valid; false when there
  // is none.  Embedded-definition boxes ask it.
  bool DefinitionIsValid(const std::string& name, DefinitionType type) const;
  // The names of the parse definitions of this definition's datatype in
  // its locale and every ancestor, byte-wise sorted, each once.
  void GetEmbeddableParseDefinitions(std::vector<std::string>& out) const;
  // The same for case definitions whose output case (for no token) is
  // caseType; CASE_NONE takes every one.
  void GetEmbeddableCaseDefinitions(std::vector<std::string>& out, CaseType caseType) const;

  // Libraries the locale file names for this definition that the engine
  // could not read when the locale was loaded, and so left out of it.  While
  // any is noted the definition is not valid, its runs are refused and its
  // locale is not written (that would drop the name); a new load with the
  // file back clears it, and so does the user's removal of its box.
  const std::vector<std::string>& UnreadLibraries() const { return unreadLibraries_; }
  void NoteUnreadLibrary(const std::string& name) { unreadLibraries_.push_back(name); }
  // Shows a noted library as a box of each library group whose list one of
  // lists is (the file's list without every name in unread, the names the
  // load left out), at its position there.  Only a group that is the one
  // match of its token and library type (libraryType < 0: any), or of
  // several the one of a type the list's table is read into, is taken;
  // where none is, the list shows no box.
  void ShowUnreadLibrary(const std::string& name, int libraryType, const std::vector<LibraryListInFile>& lists,
                         const std::vector<std::string>& unread);
  // A box of a noted library went (the user removed it, or a rebuild found
  // its group gone with its token): once no other box shows it the library
  // is no longer noted, and the locale counts as changed, so that a save
  // writes it without the name.
  void ForgetUnreadLibrary(const std::string& name);

 protected:
  TVPP_DEFINITION_SLOTS(TVPP_SLOT_DECLARE_PROTECTED)

  // Ends every top-level box and empties the list.
  void DestroyNodes();
  // Where each noted library shows: a box in the library group of that type
  // and token, at that position among its children (the end past them).
  struct UnreadLibraryBox {
    std::string name;
    NodeType group;
    std::string token;
    unsigned position;
  };
  // The boxes of noted libraries as the diagram holds them now (a rebuild
  // keeps the places the user's edits left them at).
  std::vector<UnreadLibraryBox> UnreadLibraryBoxesNow() const;
  // Adds the box of each to the diagram, in order of position per group;
  // the names of those whose group is not there.
  std::vector<std::string> PlaceUnreadLibraries(const std::vector<UnreadLibraryBox>& boxes);

  // The top-level position of node, all bits set when it is not at the top.
  unsigned LookupNodeOrder(const Node* node) const;
  // The copy of source's diagram and notes into this (new) definition: each
  // top-level box cloned with its previous boxes mapped by position (those
  // not at source's top are left out), each note copied.  "Out of memory"
  // when the pool gives no clone.  The notes count as loaded.
  void CopyNodesAndNotes(const DefinitionImp* source);
  // One note per "Note" element at the top of block, read from it.  Only
  // the first call on a definition object fills the notes (a rebuild must
  // not double them or bring removed ones back).
  void LoadNotes(zx_xml_file* block);
  // Each abbreviation of first, then of second, once, with the description
  // it had first, appended to out in byte order.
  static void MergeCategories(const std::vector<AbbrevDesc>& first, const std::vector<AbbrevDesc>& second,
                              std::vector<AbbrevDesc>& out);

  // ---- running the word-analysis boxes ----
  // The result of box type (0, 20, 24, 33, 36, 44, 45, 47, 50, 52, 64;
  // index for 20, 24 and 33) from the analysis record a kind's run made.
  // *out must be null or a result of the stage's class; it is created when
  // null and returned.  Another type throws ExceptionInvalidInput "Node type
  // is not valid for this definition".  On a failure the result this call
  // created is deleted and *out is null again.
  Output* RunHelperMorphAnalyzer(const MorphAnalysisReader& record, const NodeType& type, unsigned index,
                                 Output** out) const;
  // The same through the engine's accessors (a null record: no words, no
  // libraries, nothing asked).
  Output* RunHelperMorphAnalyzer(zx_morph_analyzer_info* record, const NodeType& type, unsigned index,
                                 Output** out) const;
  // Each stage, after the stages before it.
  Output* RunHelperNodeNormalizationUppercase(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperNodeLibRegexNormalization(const MorphAnalysisReader& record, unsigned index, Output** out) const;
  Output* RunHelperGroupLibRegexNormalization(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperGroupNormalization(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperNodeLibVocab(const MorphAnalysisReader& record, unsigned index, Output** out) const;
  Output* RunHelperGroupLibVocab(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperNodeLibRegexCategorization(const MorphAnalysisReader& record, unsigned index,
                                              Output** out) const;
  Output* RunHelperGroupLibRegexCategorization(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperNodeNumberCheck(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperNodeDefaultCategories(const MorphAnalysisReader& record, Output** out) const;
  Output* RunHelperGroupCategorization(const MorphAnalysisReader& record, Output** out) const;

  std::string name_;
  std::string datatype_;
  std::vector<Node*> nodes_;
  std::vector<Note*> notes_;  // NoteImp objects
  bool layoutFromFile_ = false;
  bool dirty_ = false;
  bool notesLoaded_ = false;  // LoadNotes or CopyNodesAndNotes has run
  zx_xml_file* rebuildLayout_ = nullptr;    // while RepopulateNodes runs
  zx_xml_file* rebuildComments_ = nullptr;
  zx_session_info_* session_ = nullptr;
  unsigned index_ = ~0u;
  LocaleImp* locale_ = nullptr;
  mutable ValidityMemo validity_;  // the kinds' Valid keeps its "valid" here
  std::vector<std::string> unreadLibraries_;
};

// Holds back the diagram rebuilds of a cascading edit until every engine
// change of it is done, so that each definition rebuilds once, from the
// final engine state.  Only the outermost batch collects; Commit rebuilds
// in the order the definitions were noted.  A batch that ends without
// Commit drops what it noted (the edit was undone in the engine).
class RebuildBatch {
 public:
  RebuildBatch();
  ~RebuildBatch();
  RebuildBatch(const RebuildBatch&) = delete;
  RebuildBatch& operator=(const RebuildBatch&) = delete;

  bool Collecting() const { return active_ == this; }
  // Rebuilds every noted definition (only those in `only` when given).  On
  // a failure the failing definition keeps its boxes (token renames put
  // back) and *rebuilt holds the definitions rebuilt before it.
  void Commit(const std::vector<DefinitionImp*>* only = nullptr, std::vector<DefinitionImp*>* rebuilt = nullptr);
  // Called by the definitions: true when the rebuild was noted.
  static bool Note(DefinitionImp* definition, const std::string& oldToken, const std::string& newToken);
  // A definition that ends leaves every batch.
  static void Forget(const DefinitionImp* definition);

 private:
  struct Entry {
    DefinitionImp* definition;
    std::vector<std::pair<std::string, std::string>> renames;
  };
  std::vector<Entry> entries_;
  static RebuildBatch* active_;
};

// While one lives, the boxes and notes the object model places itself
// (loading a diagram, rebuilding it after a token edit) are not refused in a
// read-only locale: only the user's edits are.
using DiagramBuild = ThreadMark<struct DiagramBuildTag>;

// What the definitions ask of the layers above them, answered in the wiring:
// ends a box through its Destroy (the node base);
void DestroyNode(Node* node);
// the definition of that exact name and kind that from sees: its locale's
// own, else the nearest ancestor's; null when none, or when from's locale is
// not a deep locale (the locales);
DefinitionImp* FindDefinitionInScope(const DefinitionImp& from, const std::string& name, DefinitionType type);
// every definition of that kind in from's locale and its ancestors, nearest
// locale first, each locale's in its own order; none when from's locale is
// not a deep locale.
void DefinitionsInScope(const DefinitionImp& from, DefinitionType type, std::vector<DefinitionImp*>& out);

}  // namespace TVPP
