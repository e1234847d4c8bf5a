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
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "tarvex82.h"
#include "tvpp/Definition.h"
#include "tvpp/Output.h"
#include "tvpp/Records.h"

namespace TVPP {

class LocaleDeepImp;
class LocaleImp;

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
  bool LayoutFromFile() const { return layoutFromFile_; }
  // The layout and comment blocks the boxes and notes read their place,
  // size, colours and comments from (null when none; they stay the
  // definition's): the stored ones.
  zx_xml_file* LayoutBlock() const { return ReadLayoutBlock(); }
  zx_xml_file* CommentBlock() const { return ReadCommentBlock(); }

  // ---- the slots, in slot order (DefinitionSlots.h) ----
  TVPP_DEFINITION_SLOTS(TVPP_SLOT_DECLARE)

  // ---- what the base offers besides ----
  // Appends a record for each box that names the file (the definition's
  // locale as a deep locale, this definition, the box).  The boxes answer
  // once the diagram exists; until then the base reports nothing.
  virtual void UsageOfLibrary(const std::string& file, std::vector<UserOfFileLoaded>& out) const;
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

 protected:
  TVPP_DEFINITION_SLOTS(TVPP_SLOT_DECLARE_PROTECTED)

  // Ends every top-level box and empties the list.
  void DestroyNodes();

  std::string name_;
  std::string datatype_;
  std::vector<Node*> nodes_;
  std::vector<Note*> notes_;  // NoteImp objects
  bool layoutFromFile_ = false;
  bool dirty_ = false;
  zx_session_info_* session_ = nullptr;
  unsigned index_ = ~0u;
  LocaleImp* locale_ = nullptr;
};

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
