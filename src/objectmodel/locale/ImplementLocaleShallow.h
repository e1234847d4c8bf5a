// The shallow locale: a locale that is not loaded in the engine, whose file
// is read into a container and edited there.  Most locales below the one
// being edited are never opened, yet a token renamed above must reach their
// files: the shallow locale carries such changes (token added, removed or
// renamed, datatype renamed, embedded definition renamed) into its file and
// on to its own children, and answers usage queries from the file.
//
// It is a LocaleImp, not a host Locale.  The change operations and usage
// queries take only changes and questions passed down by a parent
// (fromParent false throws ExceptionInvalidInput).  A locale that defines its
// own item of the name concerned stops a change or question there.
//
// Changes received are applied to the document at once (usage queries see
// them) and kept until they are written and passed on.  Save takes the
// file's lock, reads the file again under it, applies the changes received
// since the last write (deciding anew which the file shadows), writes, and
// releases the lock: another holder's edits made in between survive.  A
// save that fails (-802 when another holder has the file) keeps the changes
// and the dirty mark for the next one.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/locale/ImplementLocale.h"

namespace TVPP {

class LocaleShallowImp : public LocaleImp {
 public:
  // Null, constructing nothing, when the pool gives no memory.
  static LocaleShallowImp* PoolNew(zx_session_info_* session, const std::string& iso, LocaleOwner* owner);

  // Reads the locale's file (ExceptionSingle when it cannot be read).
  LocaleShallowImp(zx_session_info_* session, const std::string& iso, LocaleOwner* owner);
  ~LocaleShallowImp() override;

  void Destroy() override;
  void UsageOfToken(const std::string& datatype, const std::string& token, bool fromParent,
                    std::vector<UserOfFileLoaded>& loaded, std::vector<UserOfFileNotLoaded>& notLoaded) override;
  void AddToken(const std::string& datatype, const std::string& token, bool fromParent) override;
  void RemoveToken(const std::string& datatype, const std::string& token, bool fromParent) override;
  void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken,
                   bool fromParent) override;
  void UpdateDatatypeName(const std::string& oldName, const std::string& newName, bool fromParent) override;
  void UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                    const std::string& newName, bool fromParent) override;
  bool UsageOfDefinition(const std::string& name, DefinitionType type, bool fromParent,
                         DefinitionUser& user) override;
  bool UsageOfDatatype(const std::string& name, bool fromParent, DefinitionUser& user) override;
  bool IsShallow() const override { return true; }
  // Takes the changes this locale has not taken before (marking each), saves,
  // then passes what reached its file on to its children.  A child that
  // fails does not stop the others; the first failure is thrown at the end,
  // and the changes that child did not take stay for the next call.
  void ApplyChanges(std::vector<LocaleChange>& changes) override;
  void RetractLastChange() override;
  // Writes the changes received since the last write; nothing when not dirty.
  void Save() override;
  // With the flag set (loaded locales only) nothing is reported.
  void UsageOfLibrary(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                      std::vector<UserOfFileNotLoaded>& notLoaded) override;
  // Reads the locale's file again; changes not yet written are applied to it.
  void Load(const std::string& iso, bool flag) override;
  // Frees the document; the next operation that needs it reads the file again.
  int Unload() override;
  void PopulateChildLocales() override;
  // Enters its file when the changes it holds or would take alter it (its
  // lock then held by the plan), and goes on to its children with what it
  // would pass on.
  void PlanSave(LocaleSavePlan& plan, const std::vector<LocaleChange>& incoming) override;
  std::string DatatypeNameHeld(const std::string& name, const std::string& oldName) override;

  const std::string& FileName() const { return fileName_; }
  // The document as this locale sees it (null after Unload).
  const zx_xml_file* Document() const { return document_; }
  // A change received has changed the document since the last write.
  bool IsDirty() const { return dirty_; }
  // Changes received and not yet written, and changes written and not yet
  // taken by every child.
  size_t ChangesToWrite() const { return received_.size(); }
  size_t ChangesToPass() const { return pending_.size(); }
  // The changes written to its file and not yet taken by every child, with
  // the marks of the children that took them.
  const std::vector<LocaleChange>& ChangesPassedOn() const { return pending_; }

 private:
  struct Received {
    LocaleChange change;
    bool shadowed;  // the file has its own item of the name concerned
  };

 public:
  // What a save changes in this object, set aside before the save's writes
  // and put back when they are undone (the document is then read again).
  struct Unsaved {
    std::vector<Received> received;
    std::vector<LocaleChange> pending;
    bool dirty = false;
  };
  Unsaved Remember() const { return {received_, pending_, dirty_}; }
  void Restore(const Unsaved& unsaved);

 private:
  // Sets visiting while alive: a locale reached again through a loop of
  // parents in the files answers nothing the second time.
  class Visit;

  zx_xml_file& LoadedDocument();
  void Receive(const LocaleChange& change);
  // Received changes that the file did not shadow become changes to pass.
  void Settle();
  void PassOn();

  std::string fileName_;
  zx_xml_file* document_ = nullptr;
  bool dirty_ = false;
  std::vector<Received> received_;
  // Each carries the marks of the children that took it.
  std::vector<LocaleChange> pending_;
  bool visiting_ = false;
};

}  // namespace TVPP
