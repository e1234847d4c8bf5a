// The implementation base every definition kind derives from (beside its
// kind interface), with the internal operations through which locales,
// boxes, notes and parameter objects reach a kind's settings.  A kind
// overrides the operations that apply to it; the others throw
// ExceptionConstraintViolated "Method is not applicable for this definition"
// and change nothing.  The operations without a base answer are pure: every
// kind supplies them.
//
// The base keeps what every definition has: its name and datatype name, the
// engine session, its index among the locale's definitions of its kind in
// the engine (all bits set while it is not in the engine), its locale, and
// the dirty and layout-from-file flags.  Only the operations in use so far
// are declared; the rest of the table (the diagram, notes, runs) joins with
// the definition framework.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementParameters.h"
#include "tarvex82.h"
#include "tvpp/Definition.h"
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
  virtual ~DefinitionImp();
  // Memberwise; nothing in the object model copies a definition this way.
  DefinitionImp(const DefinitionImp&) = default;
  DefinitionImp& operator=(const DefinitionImp&) = default;

  // Definition: what the base answers for every kind.
  const std::string& Name() const override { return name_; }
  const std::string& Datatype() const override { return datatype_; }
  bool& Dirty() override { return dirty_; }
  bool LegacyVersion() const override { return false; }

  // Identity and ownership.
  zx_session_info_* Session() const { return session_; }
  unsigned Index() const { return index_; }
  LocaleImp* OwnerLocale() const { return locale_; }
  // The owning locale as a deep locale; null when it is not one (the
  // locales sit above the definitions: the wiring answers it).
  LocaleDeepImp* Locale() const;
  bool LayoutFromFile() const { return layoutFromFile_; }

  // ---- the internal operations ----

  // Tells the definition it is about to be shown again; the base does nothing.
  virtual void Touch();
  // Writes the definition's own part of an export file into target.
  virtual void Export(zx_xml_file* target) const = 0;
  // Adds every library file the diagram names, with its kind.
  virtual void AllLibraries(std::map<std::string, LibraryType>& out) const = 0;
  // The definition's first per-token group.
  virtual Node* FirstTokenGroup() const;
  // Keep the definition consistent with its datatype's tokens; kinds
  // without tokens do nothing.
  virtual void AddToken(const std::string& datatype, const std::string& token) = 0;
  virtual void RemoveToken(const std::string& datatype, const std::string& token) = 0;
  virtual void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken) = 0;
  // Renames the datatype when it is oldName exactly.
  virtual void UpdateDatatypeName(const std::string& oldName, const std::string& newName);
  // Repoints an embedded definition named oldName of that kind.
  virtual void UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                            const std::string& newName) = 0;
  // Whether the definition embeds the named definition of that kind.
  virtual bool Embeds(const std::string& name, DefinitionType type) = 0;
  // Removes the engine item at the definition's index (the locale current).
  virtual void Unload() = 0;
  // A copy under name, on datatype, in locale; the caller owns it.
  virtual DefinitionImp* Clone(const std::string& name, const std::string& datatype, LocaleImp* locale) const = 0;
  // Runs the destructor and gives the object's block back to the pool; the
  // engine item stays.
  virtual void Destroy() = 0;
  // The stored comment block (null when none), and storing it.
  virtual zx_xml_file* ReadCommentBlock() const = 0;
  virtual void WriteCommentBlock() const = 0;
  // The definition's stored layout block, or null when it has none.  The
  // block stays the definition's: callers read it and never free it.
  virtual zx_xml_file* ReadLayoutBlock() const = 0;
  virtual void WriteLayoutBlock() const = 0;
  // Appends a record for each box that names the file (the definition's
  // locale as a deep locale, this definition, the box).  The boxes answer
  // once the diagram exists; until then the base reports nothing.
  virtual void UsageOfLibrary(const std::string& file, std::vector<UserOfFileLoaded>& out) const;
  // The tokens the definition uses; the base lists none.
  virtual void GetTokens(std::vector<std::string>& out) const;
  // Make an embedded reference to oldName refer to newName in a copy.
  virtual void DeepCopyRepointEmbeddedParseDefinition(const std::string& oldName, const std::string& newName);
  virtual void DeepCopyRepointEmbeddedCaseDefinition(const std::string& oldName, const std::string& newName);
  virtual void DeepCopyRepointEmbeddedLanguageDefinition(const std::string& oldName, const std::string& newName);
  // The names of embedded definitions, "" for none: a standardization
  // token's case definition, the parse definition of a standardization,
  // match or gender definition, a locale guess's language-guess definition.
  virtual std::string GetEmbeddedCaseDefinition(const std::string& token) const;
  virtual std::string GetEmbeddedParseDefinition() const;
  virtual std::string GetEmbeddedLanguageDefinition() const;

  // The parse-optimisation settings of pattern index (0: a parse
  // definition's own), and storing them.
  virtual ParameterParseOptimizationImp GetParseOptimization(unsigned index);
  virtual void SetParseOptimization(const ParameterParseOptimization* settings, unsigned index) const;

  // Writes the pair into default category index.
  virtual void SetDefaultCategory(unsigned index, const CategoryLikelihoodImp* pair) const;

  // The definition's entities (abbreviation: the entity name).
  virtual void GetEntities(std::vector<AbbrevDesc>& out) const;
  virtual void AddEntity(const std::string& name, const std::string& value, bool flag) const;
  virtual void RemoveAllEntities() const;
  // Lets the diagram follow an entity renamed or removed in its list.
  virtual void UpdateRenameEntity(const std::string& oldName, const std::string& newName) const;
  virtual void UpdateRemoveEntity(const std::string& name) const;

 protected:
  std::string name_;
  std::string datatype_;
  bool layoutFromFile_ = false;
  bool dirty_ = false;
  zx_session_info_* session_ = nullptr;
  unsigned index_ = ~0u;
  LocaleImp* locale_ = nullptr;
};

}  // namespace TVPP
