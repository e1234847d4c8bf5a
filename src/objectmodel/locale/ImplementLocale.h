// What both kinds of locale object share: the deep locale (loaded in the
// engine, a Locale for the host) and the shallow locale (edited in its file).
//
// A LocaleImp lives in its owner's map (ZemImp) from creation until the
// owner's Cleanup, or until activation replaces a shallow one; both end in
// Destroy.  Its child lists hold ISO codes, resolved through the owner's map
// at each use, so an object replaced in the map is never reached through a
// stale pointer.
//
// The slots that take fromParent carry a change or a question from a parent
// to its descendants; a locale that defines its own item of the name
// concerned stops them there.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tarvex82.h"
#include "tvpp/Enums.h"
#include "tvpp/Records.h"

namespace TVPP {

class Datatype;
class LocaleOwner;
class LocaleSavePlan;
struct LocaleCatalogRow;

// One entry of a locale's change log, carried to the locales below it.
struct LocaleChange {
  enum Kind : int32_t {
    TOKEN_REMOVED = 0,
    TOKEN_RENAMED = 1,
    TOKEN_ADDED = 2,
    DATATYPE_RENAMED = 3,
    EMBEDDED_DEFINITION_RENAMED = 4,
  };
  int32_t kind = TOKEN_REMOVED;
  // Kinds 0-2: the datatype; 3: the old datatype name; 4: the old definition name.
  std::string first;
  // Kind 4: the type of the renamed definition.
  DefinitionType definitionType = DEFINITION_NONE;
  // Kinds 0 and 2: the token; 1: the old token name.
  std::string second;
  // Kind 1: the new token name; 3 and 4: the new name.
  std::string third;
  // The ISO codes of the locales that have applied this change, so that a
  // change passed down again is not applied twice.
  std::set<std::string> appliedBy;
  // Of those, the shallow children of a deep locale that hold it in memory
  // only: should such a child be replaced by a deep one before it wrote the
  // change, the deep one takes it again.
  std::set<std::string> heldBy;

  bool AppliedBy(const std::string& iso) const { return appliedBy.count(iso) != 0; }
  void MarkApplied(const std::string& iso) { appliedBy.insert(iso); }

  static LocaleChange Of(Kind kind, const std::string& first, const std::string& second, const std::string& third,
                         DefinitionType type = DEFINITION_NONE) {
    LocaleChange change;
    change.kind = kind;
    change.first = first;
    change.definitionType = type;
    change.second = second;
    change.third = third;
    return change;
  }
};

class LocaleImp {
 public:
  // Looks the engine locale code up (ExceptionSingle for an ISO code the
  // engine does not know) and the catalogue row.
  LocaleImp(zx_session_info_* session, const std::string& iso, LocaleOwner* owner);
  virtual ~LocaleImp();
  LocaleImp(const LocaleImp&) = delete;
  LocaleImp& operator=(const LocaleImp&) = delete;

  // Runs the destructor and gives the object's bytes back to the pool.
  virtual void Destroy() = 0;
  virtual void UsageOfToken(const std::string& datatype, const std::string& token, bool fromParent,
                            std::vector<UserOfFileLoaded>& loaded, std::vector<UserOfFileNotLoaded>& notLoaded) = 0;
  virtual void AddToken(const std::string& datatype, const std::string& token, bool fromParent) = 0;
  virtual void RemoveToken(const std::string& datatype, const std::string& token, bool fromParent) = 0;
  virtual void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken,
                           bool fromParent) = 0;
  virtual void UpdateDatatypeName(const std::string& oldName, const std::string& newName, bool fromParent) = 0;
  virtual void UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                            const std::string& newName, bool fromParent) = 0;
  virtual bool UsageOfDefinition(const std::string& name, DefinitionType type, bool fromParent,
                                 DefinitionUser& user) = 0;
  virtual bool UsageOfDatatype(const std::string& name, bool fromParent, DefinitionUser& user) = 0;
  virtual bool IsShallow() const = 0;
  // Marks in each change the locales that applied it.
  virtual void ApplyChanges(std::vector<LocaleChange>& changes) = 0;
  // Takes back the last change this locale took from its parent, as if it
  // never came (a cascade undone).  Only a shallow locale holds one.
  virtual void RetractLastChange() {}
  virtual void Save() = 0;
  virtual void UsageOfLibrary(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                              std::vector<UserOfFileNotLoaded>& notLoaded) = 0;
  virtual void Load(const std::string& iso, bool flag) = 0;
  virtual int Unload() = 0;
  virtual void PopulateChildLocales() = 0;

  // Throws ExceptionConstraintViolated "Locale loaded read-only: <ISO>" when
  // the change, made here, would reach a read-only deep locale below that
  // does not shadow it: that file cannot be written in this session.  Asked
  // before anything changes.  A shallow locale writes under its own lock and
  // takes every change.
  virtual void RequireChangeCanReach(const LocaleChange& change) const;
  // Asked before a datatype above is renamed from oldName to name: the ISO
  // code of this locale or the first one below it that the rename reaches
  // (none that holds its own oldName) and that holds a datatype named name,
  // ignoring case; empty when none.  Its definitions would take the renamed
  // datatype for that one.  By default none.
  virtual std::string DatatypeNameHeld(const std::string& name, const std::string& oldName);
  // Enters into plan what this locale's part of a save would write, given
  // the changes its parent would pass down, and goes on to the locales
  // below; writes nothing.  By default nothing.
  virtual void PlanSave(LocaleSavePlan& plan, const std::vector<LocaleChange>& incoming);

  // Makes this locale the session's current one (ExceptionSingle when the
  // engine has not loaded it: -601).
  void MakeCurrent() const;
  // Fills the language children: the available locales whose catalogue row
  // names this locale as their language locale, each with its locale object
  // (the deep one when active, else a shallow one, made when needed).
  void ChildLocalesForUpdate();
  // 0 catalogue root, 1 language locale, 2 country locale (3 never occurs).
  unsigned Level() const;
  // Whether edits of this locale and of its items are refused (a locale
  // loaded read-only); RequireEditable throws ExceptionConstraintViolated
  // "Locale loaded read-only: <ISO>" from source when they are.
  bool IsReadOnly() const { return readOnly_; }
  void RequireEditable(const char* source) const;

  const std::string& ISO() const { return iso_; }
  zx_session_info_* Session() const { return session_; }
  LocaleOwner* Owner() const { return owner_; }
  int32_t Code() const { return code_; }
  const LocaleCatalogRow& CatalogRow() const;
  const std::vector<std::string>& ChildIsoCodes() const { return childIsoCodes_; }
  const std::vector<std::string>& LanguageChildIsoCodes() const { return languageChildIsoCodes_; }
  // The locale objects of a list of ISO codes as the owner's map holds them
  // now (a shallow one is made for a code without an object).
  std::vector<LocaleImp*> LocalesOf(const std::vector<std::string>& isos) const;

  // The DefinitionType of a definition table of a locale file, by its table
  // name as the engine's reader accepts it; DEFINITION_NONE for datatypes,
  // tokens and unknown tables.
  static DefinitionType DefinitionTypeFromHeader(const std::string& tableName);
  // True for the tables that hold a definition's tokens.
  static bool IsTokenTable(const std::string& tableName);

 protected:
  zx_session_info_* session_;
  std::string iso_;
  LocaleOwner* owner_;
  // The locales whose parent this one is (filled by PopulateChildLocales).
  std::vector<std::string> childIsoCodes_;
  // Filled by ChildLocalesForUpdate.
  std::vector<std::string> languageChildIsoCodes_;
  int32_t code_ = -1;
  int catalogRow_ = -1;
  bool readOnly_ = false;
};

}  // namespace TVPP
