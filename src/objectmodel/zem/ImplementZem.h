// The knowledge-base object: the one object of the process.  It owns the
// engine session every other object uses (an edit session, UTF-8 text), the
// knowledge-base root, and a map from the ISO code of every locale the root
// holds to its locale object (null until one is needed; a deep locale on
// activation, a shallow one when only the locale's file is read or edited).
// The map owns the objects; a shallow object is replaced by a deep one on
// activation, and Path and ReleaseZem destroy them all, saved or not.
//
// Every engine failure throws ExceptionSingle ("TV error ..."); a bad root or
// an ISO code the root does not hold throws ExceptionInvalidInput naming it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/locale/LocaleOwner.h"
#include "tarvex82.h"
#include "tvpp/Zem.h"

namespace TVPP {

class LocaleDeepImp;
class LocaleImp;
class ZemImp;

// How the knowledge-base object makes locale objects: the deep and shallow
// locale units supply these; each returns the new object's LocaleImp part,
// or null when the pool gave no memory.
struct LocaleFactories {
  LocaleImp* (*deep)(zx_session_info_* session, const std::string& iso, zx_lock* lock, ZemImp* owner);
  LocaleImp* (*shallow)(zx_session_info_* session, const std::string& iso, ZemImp* owner);
};

class ZemImp : public Zem, public LocaleOwner {
 public:
  // An edit session with UTF-8 text, no root, an empty map.
  ZemImp();
  // Destroys every locale object, then closes the session.
  ~ZemImp() override;
  // A copy would close the session and destroy the locales twice.
  ZemImp(const ZemImp&) = delete;
  ZemImp& operator=(const ZemImp&) = delete;

  static ZemImp* PoolNew();
  // The knowledge-base object, null when there is none.
  static ZemImp* Instance();

  // Zem.
  void Path(const std::string& root) override;
  Locale* ActivateLocale(const std::string& iso) override;
  void LoadedLocales(std::vector<Locale*>& out) const override;
  void AvailableLocales(std::vector<LocaleDescription>& out, bool countryOnly) const override;
  bool MustConvertOnSave() const override;
  void Save() override;
  bool LocaleLockedByOther(const std::string& root, const std::string& iso, int& code,
                           std::string& message) const override;
  void AvailableLocalesFromPath(const std::string& root, std::vector<LocaleDescription>& out,
                                bool countryOnly) const override;
  void Export(const std::string& folder, const std::vector<Datatype*>& datatypes,
              const std::vector<Definition*>& definitions, std::map<std::string, LibraryType>& libraries,
              std::map<std::string, std::map<DefinitionType, std::vector<std::string>>>& log) const override;
  void Import(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
              const std::vector<std::string>& targets, const std::string& prefix, const std::string& suffix,
              std::map<std::string, std::string>& renames, std::vector<ImportLogLocale>& log) override;
  void UsageOfLibrary(const std::string& file, const std::string& iso, bool flag,
                      std::vector<UserOfFileLoaded>& loaded, std::vector<UserOfFileNotLoaded>& notLoaded) override;
  bool LibraryIsLoaded(const std::string& file) const override;

  // The deep locale of an ISO code the root holds (its LocaleImp part): the
  // active one, else a new one made with the lock (null: the new locale
  // makes its own), replacing a shallow object.  Null, with no object in the
  // map, when the pool gives no memory.
  LocaleImp* LoadLocaleDeep(const std::string& iso, zx_lock* lock) override;
  // The locale object of an ISO code the root holds, deep or shallow; a
  // shallow one is made when there is none (null when the pool gives no memory).
  LocaleImp* LoadLocaleShallow(const std::string& iso) override;
  // The lock probe on the current root: takes the lock of the locale's file
  // in its stored form (".zem", else ".tvd") and drops it at once.  True
  // when it could not be taken, with the engine's status in code and
  // "TV error <status>: <engine text>" in message: -802 for a live holder in
  // another session or process; a missing file reads as locked too, with the
  // not-found status.  A lock this session holds itself reads as free.
  bool LocaleLockedByOther(const std::string& iso, int& code, std::string& message) const;
  // The ISO code of the parent that the locale's own file names ("" when it
  // names none or the file is not found in an enciphered form).
  std::string GetParentIsoFromFile(const std::string& iso) const override;
  // The locale's parent as the engine's loader takes it: the one its file
  // names, else its catalogue parent ("" for none).  Kept per ISO code until
  // the next Path.
  const std::string& ParentIso(const std::string& iso) const override;
  // The keys of the map, in key order, whose parent (ParentIso) is the locale.
  void GetChildLocaleIsoCodes(const LocaleImp* locale, std::vector<std::string>& out) const override;
  void GetChildLocaleIsoCodes(const std::string& iso, std::vector<std::string>& out) const override;
  bool IsAvailable(const std::string& iso) const override;
  LocaleImp* LocaleIfLoaded(const std::string& iso) const override;

  zx_session_info_* Session() const { return session_; }
  const std::string& Root() const { return root_; }

  // Tests only: the factories in use, and replacing them while alive.
  static const LocaleFactories& Factories();
  class FactoryOverride {
   public:
    explicit FactoryOverride(const LocaleFactories& factories);
    ~FactoryOverride();
    FactoryOverride(const FactoryOverride&) = delete;
    FactoryOverride& operator=(const FactoryOverride&) = delete;

   private:
    LocaleFactories previous_;
  };

 private:
  // The export's steps (ImplementExport.cpp), sharing one call's working sets.
  struct ExportWork;
  using ExportLog = std::map<std::string, std::map<DefinitionType, std::vector<std::string>>>;
  void ExportExpand(const std::vector<Datatype*>& datatypes, const std::vector<Definition*>& definitions,
                    ExportWork& work, std::map<std::string, LibraryType>& libraries) const;
  void ExportPlan(const std::string& folder, ExportWork& work) const;
  void ExportLibraries(ExportWork& work) const;
  void ExportCreateXML(ExportWork& work) const;
  void ExportWriteXML(ExportWork& work, ExportLog& log) const;
  void ExportLocales(const std::string& folder, ExportWork& work) const;
  static void AddExportLog(const std::string& iso, const std::string& name, DefinitionType type, ExportLog& log);

  // The import's steps (ImplementImport.cpp).  libraries are copied in name
  // order; copied receives each file written, for removal should the
  // import fail before a merge reached the engine.
  void ImportLibraries(const std::string& folder, const std::map<std::string, LibraryType>& libraries,
                       const std::string& prefix, const std::string& suffix,
                       std::map<std::string, std::string>& renames, std::vector<std::string>& copied) const;
  // Merges, lowest catalogue level first; merged becomes true once a merge
  // handed its file to the engine.  Records from firstRecord on are this
  // import's.
  void ImportLocales(const std::string& folder, const std::map<std::string, std::string>& renames,
                     const std::string& prefix, const std::string& suffix, std::vector<LocaleDeepImp*>& locales,
                     std::vector<ImportLogLocale>& log, size_t firstRecord, bool& merged) const;
  // The name a library gets in the knowledge base: the name itself when no
  // stored form of it is on the search path, else prefix + base + "(n)" +
  // suffix + the source extension and what follows it, n from 2 up (counter
  // starts at the last number tried; 1 for the name itself).
  std::string UniqueLibraryFile(const std::string& name, LibraryType type, const std::string& prefix,
                                const std::string& suffix, unsigned& counter) const;
  // The stored-form extension a file has at path (without extension), ""
  // when none is there.
  static std::string GetActualExtension(const std::string& path, LibraryType type);
  // The entry of a skipped locale: the items of its exported file (when
  // there is one), none imported.
  void AddImportLog(const std::string& folder, const std::string& iso, const std::string& message,
                    std::vector<ImportLogLocale>& log) const;
  static void AddImportLog(const std::string& name, const std::string& newName, DefinitionType type,
                           ImportLogLocale& entry);

  // The copies of this process's imports that no save has taken up yet,
  // listed in a record in their folder, whose lock this process holds
  // (ImplementImport.cpp): an import first removes the copies of records
  // whose holder has ended (killed, or ended without saving), with the
  // lock files left beside them.
  // made: the copy's inode once it is there, 0 before.
  void RecordImportCopy(const std::string& path, ino_t made) const;
  void SweepEndedImports() const;
  // A save takes the copies up: the record goes (before the first write,
  // so that a record never names a file a saved locale uses).
  void DropImportRecord();
  void CloseImportRecord();

  // What a save changes in the locale objects, set aside before its first
  // write and put back should a write fail (ImplementZem.cpp).
  struct SavedState;
  SavedState Remember() const;
  void Restore(const SavedState& state);

  void PopulateLocales();
  void Cleanup();
  // Calls found with the ISO code of each locale whose file the session's
  // search path holds, in the order of the engine's locale table.
  template <class Found>
  void ForEachAvailableLocale(Found found) const;
  void AppendDescription(const std::string& iso, bool countryOnly, std::vector<LocaleDescription>& out) const;

  std::string root_;
  zx_session_info_* session_ = nullptr;
  std::map<std::string, LocaleImp*> locales_;
  mutable std::map<std::string, std::string> parents_;
  // Each folder's record: its descriptor (holding the lock) and path.
  mutable std::map<std::string, std::pair<int, std::string>> importRecords_;
};

}  // namespace TVPP
