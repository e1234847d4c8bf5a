// The deep locale: a locale the engine has loaded into the session for
// editing, with one object per datatype and per definition.  Activating a
// locale makes one (ZemImp::LoadLocaleDeep); it brings its ancestors with it,
// each a deep locale too, all loaded under one lock.
//
// Loading (Load):
//   - The edit load takes the lock on the files of the locale and of its
//     parents.  The locale is editable only when that load succeeded and the
//     lock holds the locale's own file (an edit load of a locale the engine
//     loaded before as a parent takes no lock, so the file is then added to
//     the lock).  A refused lock (-801, -802, or the lock file cannot be
//     made) loads the locale read-only instead; any other failure throws.
//     A child's load never changes whether an ancestor is editable.
//   - A locale whose file is a symbolic link leading out of the search
//     path's folders loads read-only, with a LoadErrors line naming the
//     link and its target: the save would refuse to write it.
//   - Datatypes in engine order, then the definitions kind by kind in
//     POPULATION_ORDER, each made by its kind's factory (DefinitionKinds.h).
//     An item whose constructor fails with an engine error, or that the pool
//     cannot hold, is left out with a LoadErrors line (kind, index, message).
//     A kind whose row is still empty leaves its definitions out too, with
//     one LoadErrors line, and the locale read-only: edits could not reach
//     those definitions.
//   - The load's own errors (status 500) become LoadErrors lines when the
//     locale made its lock (an ancestor loaded for a child records none).
//   - A locale file in the older enciphered form (".tvd") is kept as the
//     superseded file, removed by the next save.
//
// Child lists hold ISO codes, resolved through the owner's map at each use.
// Edits of a read-only locale and of its items throw
// ExceptionConstraintViolated "Locale loaded read-only: <ISO>".
//
// Editing (ImplementLocaleDeepEdit.cpp):
//   - Copies get a name no item of their kind holds in the target locale,
//     ignoring case: prefix + name + suffix, then " (2)", " (3)", ...  A
//     copy is made in the source's own locale; this one only routes it.
//   - Removals are all or nothing: the usage question first (here and in
//     every locale below that does not shadow the name), nothing touched
//     when it finds a user.
//   - The five changes (token added, removed, renamed; datatype renamed;
//     embedded definition renamed) go to this locale's definitions, then to
//     every child that has a locale object, and into the change log.  Each
//     log entry marks the children that applied it and is dropped once all
//     have.  A deep child joining later (its load) takes the entries it
//     lacks at once; at save, DeliverChanges gives every child the entries
//     it lacks.  So each change reaches every locale below exactly once.
//   - A change is all or nothing.  First every party is asked, before
//     anything changes (RequireChangeCanReach): this locale's definitions
//     and every loaded deep locale below that sees the item (refused when
//     read-only).  Then it is applied: the definitions, embedded kinds
//     (parse, case, language guess) before the kinds that embed them, then
//     the children.  Every step done is journaled; a step that still fails
//     undoes the journal in reverse (each definition and shallow child takes
//     the inverse change, each log is put back).  The diagrams rebuild only
//     once every engine change of the edit is done (RebuildBatch).
//
// Saving (Save, started by ZemImp::Save at each locale without a deep
// parent): the comment and layout blocks, every child receiving the changes
// it lacks, each deep child's own save, then the locale file.  A file read
// as ".tvd" is written as ".zem" beside it and the ".tvd" removed.  A
// read-only locale writes nothing of its own but still carries the save to
// its children.  A failure does not stop the other steps or locales; the
// first one is thrown at the end.  ZemImp::Save plans the whole save first
// (PlanSave: nothing is written when any file a change must reach cannot
// be), hands the log to the deep locales in memory (DeliverToDeepLocales),
// and undoes every write should one fail.
//
// The locale owns its datatypes and definitions (pool objects); the lock is
// its own only when it made it.  It lives in the owner's map until the
// owner's Cleanup, which destroys it: the objects go, the engine unloads the
// locale (dropping only the hold of an activation, so the order in which
// locales are destroyed does not matter), and an own lock is freed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/StandIns.h"
#include "tvpp/Locale.h"

namespace TVPP {

class DatatypeImp;
class DefinitionImp;
struct CascadeStep;

// Why a locale's file may not be edited as the engine finds it now: read
// from the copy a cut save kept, that save waiting for another user (the
// text names the file, the save's journal and who can finish it); else
// empty.  An open, and the lock probe of the list of locales, say so.
std::string LocaleReadAroundCause(zx_session_info_* session, const std::string& iso);

// One cascading edit, all or nothing.  The outermost scope owns the edit:
// the change operations of every locale journal their steps into it and
// the definitions' diagram rebuilds wait for it.  Commit rebuilds the
// diagrams; a scope that ends without Commit, or whose Commit fails, undoes
// the edit: the origin first (the datatype's or definition's own engine
// change, which the others were checked against), then every definition
// and shallow locale in the order they took the change, then the logs.
// Inner scopes do nothing of their own.
class CascadeScope {
 public:
  CascadeScope();
  ~CascadeScope();
  CascadeScope(const CascadeScope&) = delete;
  CascadeScope& operator=(const CascadeScope&) = delete;

  // What puts the initiator's own change back.
  void Origin(std::function<void()> undo);
  void Commit();

 private:
  void Undo() noexcept;

  bool owner_;
  bool committed_ = false;
  std::function<void()> origin_;
  std::vector<CascadeStep>* steps_ = nullptr;
  void* batch_ = nullptr;  // the RebuildBatch, owned
};

class LocaleDeepImp : public Locale, public LocaleImp {
 friend class CascadeScope;

 public:
  // Null, constructing nothing, when the pool gives no memory.
  static LocaleDeepImp* PoolNew(zx_session_info_* session, const std::string& iso, zx_lock* lock,
                                LocaleOwner* owner);

  // Loads the locale under lock, or under a lock of its own when lock is
  // null.  A failure throws and leaves nothing behind (the ancestors it
  // activated stay in the owner's map).
  LocaleDeepImp(zx_session_info_* session, const std::string& iso, zx_lock* lock, LocaleOwner* owner);
  ~LocaleDeepImp() override;

  // ---- Locale ----
  const std::vector<Datatype*>& Datatypes() const override { return datatypes_; }
  // The definitions of type on datatype (exact name); DEFINITION_NONE gives
  // types 0 to 8 (ask for locale-guess definitions with their own type).  A
  // type above DEFINITION_NONE throws ExceptionInvalidInput "Invalid
  // definition type".  The vector is reused by the next call.
  const std::vector<Definition*>& Definitions(const std::string& datatype, DefinitionType type) override;
  const std::string& ISO() const override { return iso_; }
  Locale* Parent() const override;
  // The locale, its ancestors, then its language locale and that locale's
  // parents as their files name them; no code twice.
  const std::vector<std::string>& IsoChain() const override { return isoChain_; }
  unsigned Level() const override { return LocaleImp::Level(); }
  // Through the kind's row: DEFINITION_NONE throws "Invalid definition type
  // 'NONE'", another type outside 0..9 "Invalid definition type"; a kind
  // without classes yet throws ExceptionConstraintViolated.  Null when the
  // pool gives no memory.
  Definition* CreateDefinition(DefinitionType type, const std::string& name, const std::string& datatype) override;
  Datatype* AddDatatype(const std::string& name) override;
  void RemoveDefinition(DefinitionType type, const std::string& name) override;
  void RemoveDatatype(const std::string& name) override;
  // A copy in the source's own locale, through the kind's row, named
  // prefix + name + suffix, then with " (2)", " (3)", ... until free.
  Definition* CopyDefinition(Definition* source, const std::string& prefix, const std::string& suffix) override;
  Datatype* CopyDatatype(Datatype* source, const std::string& prefix, const std::string& suffix) override;
  Datatype* DeepCopyDefinition(Datatype* datatype, const std::vector<Definition*>& definitions,
                               const std::string& prefix, const std::string& suffix) override;
  // Names compared ignoring case; a type above 9 throws "Invalid definition type".
  bool DefinitionExists(const std::string& name, DefinitionType type) const override;
  bool DatatypeExists(const std::string& name) const override;
  bool ReadOnly() const override { return readOnly_; }
  const ExceptionMultiple& LoadErrors() const override { return loadErrors_; }
  bool& Dirty() override { return dirty_; }

  // ---- LocaleImp ----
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
  bool IsShallow() const override { return false; }
  void ApplyChanges(std::vector<LocaleChange>& changes) override;
  void Save() override;
  void UsageOfLibrary(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                      std::vector<UserOfFileNotLoaded>& notLoaded) override;
  // Loads and populates the locale (readOnly: without the right to edit).
  // Runs again after an import replaced the engine's copy, once the objects
  // are gone: the ISO chain and the child list start empty.
  void Load(const std::string& iso, bool readOnly) override;
  // Unloads the locale from the engine and frees an own lock; the objects
  // stay.  The last engine call's status.
  int Unload() override;
  // Puts every child locale of the root into the child list (a shallow
  // object where none is loaded); once.
  void PopulateChildLocales() override;
  void RequireChangeCanReach(const LocaleChange& change) const override;
  // Enters its own file (an editable locale), or a refusal (a read-only one
  // that a change must reach), and goes on to every child locale with the
  // changes it would pass down.
  void PlanSave(LocaleSavePlan& plan, const std::vector<LocaleChange>& incoming) override;
  // A refusal when this editable locale's own file is no longer found
  // along the search path.
  void PlanOwnFile(LocaleSavePlan& plan) const;
  // A refusal when the file this locale was loaded from holds other bytes
  // now (a backup put back, another program's write): a save beside it
  // would leave a mixed set.
  void PlanFileAsLoaded(LocaleSavePlan& plan) const;
  std::string DatatypeNameHeld(const std::string& name, const std::string& oldName) override;
  // Where a rename of datatype (this locale's) to name would meet a
  // datatype of that name, ignoring case, that the engine or a definition
  // could take for it: the ISO code of an ancestor, or of a locale below
  // that the rename reaches, loaded or not; empty when none.  The locale's
  // own names are left to the engine, which refuses a name it holds.
  std::string DatatypeNameMet(const std::string& name, const Datatype* datatype);
  // The first part of a save, in memory only: every deep locale below takes
  // the log entries it lacks (so that undoing the save's writes never makes
  // one take an entry twice).
  void DeliverToDeepLocales();
  // What a save changes in this object, set aside before the save's writes
  // and put back when they are undone.
  struct Unsaved {
    std::vector<LocaleChange> changes;
    std::string supersededFile;
    std::optional<uint64_t> storedDigest;
    bool dirty = false;
    std::string loadedFile;
    FileIdentity loadedIdentity;
  };
  Unsaved Remember() const {
    return {changes_, supersededFile_, storedDigest_, dirty_, loadedFile_, loadedIdentity_};
  }
  void Restore(const Unsaved& unsaved) {
    changes_ = unsaved.changes;
    supersededFile_ = unsaved.supersededFile;
    storedDigest_ = unsaved.storedDigest;
    dirty_ = unsaved.dirty;
    loadedFile_ = unsaved.loadedFile;
    loadedIdentity_ = unsaved.loadedIdentity;
  }

  // ---- the change log ----
  // The save's part of the log: every child locale (a shallow object where
  // none is loaded) receives the entries it has not applied, a shallow child
  // writing them to its file and passing them on to its own children, a
  // deep child applying them to its objects (its own save writes them).
  // Entries applied by every child are dropped.  A child that fails does not
  // stop the others; the first failure is thrown at the end and that child
  // keeps its entries for the next call.
  void DeliverChanges();
  // Applies the entries this locale has not applied, through its own change
  // operations as if from the parent, and marks them.  A read-only locale
  // applies none that it does not shadow and throws "Locale loaded
  // read-only: <ISO>" when there is one.
  void ReceiveChanges(std::vector<LocaleChange>& changes);
  const std::vector<LocaleChange>& Changes() const { return changes_; }
  // Takes into the log what the shallow object this locale replaced wrote
  // to the file and had not passed on to every child.
  void AdoptChangesToPass(const std::vector<LocaleChange>& changes);

  // ---- export ----
  // A new locale container holding this locale's header (the locale made
  // current); the caller frees it.
  zx_xml_file* CreateExportFile() const;
  // Where WriteExportFile puts this locale's file in folder: the locale's
  // own file name.
  std::string ExportFilePath(const std::string& folder) const;
  // Writes the container, enciphered, to ExportFilePath(folder).
  void WriteExportFile(const std::string& folder, zx_xml_file* container) const;
  // The same path for any ISO code the engine knows.
  static std::string ExportFilePath(zx_session_info_* session, const std::string& folder, const std::string& iso);

  // ---- import ----
  // Merges an exported locale file (a path the engine reads as it is) into
  // this locale, adapted first: library names of renames replaced; a
  // datatype or definition whose name this locale holds (ignoring case)
  // renamed prefix + name + suffix, then " (2)", ... to a name neither the
  // locale nor the file holds; references to renamed items redirected, also
  // those into ancestors' files merged earlier by the same import.  Appends
  // the locale's record to log (firstRecord: where the records of this
  // import start; the default looks at this merge's record only).  Unsaved
  // comments, notes and layouts go into the engine first; the engine's
  // import errors become LoadErrors and the record's message, not an
  // exception.  Every datatype and definition object of the locale is then
  // made anew: pointers to them handed out before are dead.  The imported
  // items and the locale are dirty afterwards.  A read-only locale throws
  // "Locale loaded read-only: <ISO>"; an engine failure throws
  // ExceptionSingle, leaving the locale as it was when thrown before the
  // engine's import (the record then removed).
  void Merge(const std::string& path, const std::map<std::string, std::string>& renames, const std::string& prefix,
             const std::string& suffix, std::vector<ImportLogLocale>& log, size_t firstRecord = SIZE_MAX);
  // The same, telling whether the file reached the engine's import.
  void Merge(const std::string& path, const std::map<std::string, std::string>& renames, const std::string& prefix,
             const std::string& suffix, std::vector<ImportLogLocale>& log, size_t firstRecord, bool& imported);

  // ---- look-ups ----
  // The definition of that type and exact name here, else in the nearest
  // ancestor that has one; null when none does.
  DefinitionImp* FindDefinition(const std::string& name, DefinitionType type) const;
  DatatypeImp* FindDatatype(const std::string& name) const;
  // Appends the names of the language-guess definitions of the ancestors,
  // farthest first, then of this locale.
  void GetLanguageDefinitions(std::vector<std::string>& out) const;
  // Whether every definition of every type is valid (stops at the first
  // that is not; then *invalid, when given, names the locale, the
  // definition and its reason).
  bool AllDefinitionsValid(std::string* invalid = nullptr) const;

  const std::vector<DefinitionImp*>& DefinitionsOf(DefinitionType type) const;
  LocaleDeepImp* ParentLocale() const { return parent_; }
  // The child list: ISO codes of the child locales that have an object.
  const std::vector<std::string>& ChildLocaleIsoCodes() const { return childLocales_; }
  bool ChildrenPopulated() const { return childrenPopulated_; }
  // The full path of a ".tvd" locale file to remove on the next save.
  const std::string& SupersededFile() const { return supersededFile_; }
  zx_lock* Lock() const { return lock_; }
  bool OwnsLock() const { return ownsLock_; }

 private:
  // One pass of loading; false when the lock was refused (nothing made).
  bool Populate(const std::string& iso, bool readOnly);
  // The path of the locale's file along the search path ("" when none).
  std::string LocaleFilePath(const std::string& iso) const;
  // "<file> (to <target>)" when the locale's file is a symbolic link that
  // leads out of the search path's folders, else empty.
  std::string LinkedOutOfSearchPath(const std::string& iso) const;
  // Loads the locale in the engine; false when it may not be edited (its
  // lock refused, or its file read from a cut save's kept copy), with the
  // cause in readOnlyCause_.  An edit load locks the locale's own file
  // first, then each ancestor not active yet: one held by another editor
  // is noted in heldAbove for its own load, never a refusal of this one.
  bool LoadInEngine(int32_t code, bool readOnly, bool& errorsReported,
                    std::map<std::string, std::string>* heldAbove);
  // The load error of a lock the engine refused (status) for the locale
  // file name: the engine's text and who holds the lock file.
  std::string LockRefusalCause(int status, const std::string& iso) const;
  void PopulateDatatypes(int32_t code);
  void PopulateDefinitions(int32_t code);
  // The files a load's errors name as not read: each name as a definition
  // may give it (with and without the last extension) -> the file as the
  // error names it.
  using UnreadFiles = std::map<std::string, std::string>;
  // Notes on each definition the libraries its item in the locale file
  // names that the engine left out because it could not read them, each
  // shown as a box where the file has it; then the same for the ancestors
  // this load brought in (under this locale's lock), whose errors the load
  // reported here.
  void NoteUnreadLibraries(const UnreadFiles& unread);
  void BuildIsoChain();
  // DatatypeNameHeld asked of every locale below.
  std::string DatatypeNameHeldBelow(const std::string& name, const std::string& oldName);
  void DestroyItems();
  // Drops the locale's hold in the engine and an own lock.
  int ReleaseEngine();
  std::string UniqueDefinitionName(const std::string& name, DefinitionType type, const std::string& prefix,
                                   const std::string& suffix) const;
  std::string UniqueDatatypeName(const std::string& name, const std::string& prefix,
                                 const std::string& suffix) const;
  // A copy of a definition of this locale (checked by the caller) under a
  // unique name, on datatype, appended; null when the pool gives no memory.
  DefinitionImp* CopyHere(const DefinitionImp& source, const std::string& prefix, const std::string& suffix,
                          const std::string& datatype);
  // Unloads, destroys and takes out an item of this locale.
  void DropDefinition(DefinitionImp* definition);
  void DropDatatype(DatatypeImp* datatype);

  // The merge's new name for an item of the file, empty when its name is free.
  std::string ImportedItemName(const std::string& name, DefinitionType type, const std::string& prefix,
                               const std::string& suffix, const std::vector<std::string>& fileNames,
                               std::vector<std::string>& given) const;
  // Destroys the objects and makes them again from the engine's copy.
  void Rebuild();

  // Save's own writes: the comment and layout blocks, then the file (and
  // the removal of a superseded ".tvd").
  void WriteBlocks();
  void WriteFile();
  // The engine's digest of this locale now; none when it cannot be had.
  std::optional<uint64_t> Digest() const;
  // Takes what was just loaded as what the file holds.
  void NoteStored();
  // The file the locale's save writes ("" when the engine finds none).
  std::string FileToWrite() const;

  // Whether this locale has its own item of the name the change concerns.
  bool Shadows(const LocaleChange& change) const;
  // One of the five change operations: here, then the children, then the log.
  void Propagate(const LocaleChange& change, bool fromParent);
  void ApplyToDefinitions(const LocaleChange& change);
  // A cascade's undo puts the log back as it was.
  void RestoreLog(std::vector<LocaleChange>& log);
  // The propagation's steps inside a running cascade.
  void ApplyHere(const LocaleChange& change);
  // Throws what a definition of this locale would refuse the change with.
  void RequireDefinitionsAccept(const LocaleChange& change) const;
  // The entries the parent logged that this locale, newly loaded, lacks.
  void JoinParentLog();
  // Drops the entries every child applied.
  void DropDeliveredChanges();
  // Usage of a library, once per locale of one question.
  void UsageOfLibraryHere(const std::string& file, bool flag, std::vector<UserOfFileLoaded>& loaded,
                          std::vector<UserOfFileNotLoaded>& notLoaded);

  LocaleDeepImp* parent_ = nullptr;
  std::vector<Datatype*> datatypes_;
  std::vector<Definition*> definitionsResult_;
  std::vector<DefinitionImp*> definitions_[NUM_DEFINITION_TYPES];
  std::vector<LocaleChange> changes_;
  std::vector<std::string> isoChain_;
  // The child list (childIsoCodes_ of the LocaleImp part holds every child
  // locale the root has).
  std::vector<std::string> childLocales_;
  zx_lock* lock_ = nullptr;
  bool childrenPopulated_ = false;
  bool ownsLock_ = false;
  // Why an edit load gave a read-only locale (a load error), else empty.
  std::string readOnlyCause_;
  // Set while a usage question walks below this locale.
  bool visiting_ = false;
  // Set while Save runs.
  bool saving_ = false;
  ExceptionMultipleImp loadErrors_;
  bool dirty_ = false;
  std::string supersededFile_;
  // Where the locale's file was found when it was loaded (or last saved),
  // and what it was then.
  std::string loadedFile_;
  FileIdentity loadedIdentity_;
  // Whether the save's plan made the locale's file a target, and wrote
  // the blocks the save would write.
  bool planned_ = false;
  bool blocksWritten_ = false;
  // Whether the locale's objects differ from its file (its blocks written).
  bool DigestChanged() const;
  // The engine's digest of what the file holds (as this locale would write
  // it when unchanged); none when not known, and the file is then written.
  std::optional<uint64_t> storedDigest_;
  // A read-only locale's texts that are edited through a reference (the
  // comments of its datatypes, boxes and notes) as loaded: a save that finds
  // them changed refuses, since it cannot write them.
  std::optional<uint64_t> readOnlyTexts_;
  uint64_t TextsDigest() const;
  // The save's refusals of what this locale holds but cannot write.
  void PlanOwnRefusals(LocaleSavePlan& plan) const;
};

}  // namespace TVPP
