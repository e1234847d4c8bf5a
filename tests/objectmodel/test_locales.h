// Stand-ins for the deep and shallow locale objects, made through factories
// the knowledge-base object is handed for a test, so that its map rules can
// be watched before the real locale kinds exist.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/Locale.h"

namespace tvpptest {

// Records what the knowledge-base object asks of its locales. Two locale kinds whose operations
// mostly do nothing are made in the pool by a pair of factory functions, and they count their
// construction and destruction and note library queries in one shared log. The deep kind also asks
// for the lock of its locale file. A test first creates the override object, which installs both
// factories and clears the log, then drives the zem and reads the log.
struct LocaleLog {
  int made = 0;
  int destroyed = 0;
  std::vector<std::string> libraryQueries;  // "<ISO> <file>" per UsageOfLibrary
};

// A static inside an inline function is one object for the whole program, so each source file that
// includes this header sees the same counts.
inline LocaleLog& Log() {
  static LocaleLog log;
  return log;
}

class TestLocale : public TVPP::LocaleImp {
 public:
  TestLocale(zx_session_info_* session, const std::string& iso, TVPP::ZemImp* owner, bool shallow)
      : LocaleImp(session, iso, owner), shallow_(shallow) {
    // Counted in this base, so a deep locale counts once as well, through its TestLocale part. The
    // number alive is made minus destroyed.
    ++Log().made;
  }
  ~TestLocale() override { ++Log().destroyed; }

  // The factories allocate with PoolNewObject, so the object goes back by the pool's own call; it
  // must not be touched afterwards.
  void Destroy() override { TVPP::PoolDestroy(this); }
  void UsageOfToken(const std::string&, const std::string&, bool, std::vector<TVPP::UserOfFileLoaded>&,
                    std::vector<TVPP::UserOfFileNotLoaded>&) override {}
  void AddToken(const std::string&, const std::string&, bool) override {}
  void RemoveToken(const std::string&, const std::string&, bool) override {}
  void RenameToken(const std::string&, const std::string&, const std::string&, bool) override {}
  void UpdateDatatypeName(const std::string&, const std::string&, bool) override {}
  void UpdateEmbeddedDefinitionName(const std::string&, const TVPP::DefinitionType&, const std::string&,
                                    bool) override {}
  bool UsageOfDefinition(const std::string&, TVPP::DefinitionType, bool, TVPP::DefinitionUser&) override {
    return false;
  }
  bool UsageOfDatatype(const std::string&, bool, TVPP::DefinitionUser&) override { return false; }
  bool IsShallow() const override { return shallow_; }
  void ApplyChanges(std::vector<TVPP::LocaleChange>&) override {}
  void Save() override {}
  void UsageOfLibrary(const std::string& file, bool, std::vector<TVPP::UserOfFileLoaded>&,
                      std::vector<TVPP::UserOfFileNotLoaded>&) override {
    // For ISO code EN and file a.vcb this adds "EN a.vcb". Both result lists stay as the caller
    // passed them, so no user is ever reported.
    Log().libraryQueries.push_back(iso_ + " " + file);
  }
  void Load(const std::string&, bool) override {}
  int Unload() override { return 0; }
  // The zem works out the children and fills the list, so owner_ must be set by then.
  void PopulateChildLocales() override { owner_->GetChildLocaleIsoCodes(this, childIsoCodes_); }

 private:
  bool shallow_;
};

// A deep locale is also the host's Locale, and holds the lock of its file
// while it lives (when the file is there to lock).
class TestDeepLocale : public TVPP::Locale, public TestLocale {
 public:
  TestDeepLocale(zx_session_info_* session, const std::string& iso, TVPP::ZemImp* owner)
      : TestLocale(session, iso, owner, false), lock_(session) {
    char name[TVPP::FILE_NAME_BUFFER_SIZE] = {0};
    zx_locale_get_file_name(session, iso.c_str(), name);
    // The results of both engine calls are ignored, so a locale whose file can't be locked is
    // still built. As a member of the derived class, lock_ is destroyed before the base destructor
    // counts the destruction.
    zx_lock_create(session, name, ZX_FILE_ZEM, lock_.get(), nullptr);
  }

  const std::vector<TVPP::Datatype*>& Datatypes() const override { return datatypes_; }
  const std::vector<TVPP::Definition*>& Definitions(const std::string&, TVPP::DefinitionType) override {
    return definitions_;
  }
  const std::string& ISO() const override { return iso_; }
  TVPP::Locale* Parent() const override { return nullptr; }
  const std::vector<std::string>& IsoChain() const override { return chain_; }
  // The call is qualified because a plain Level() would come back to this override without end.
  unsigned Level() const override { return LocaleImp::Level(); }
  TVPP::Definition* CreateDefinition(TVPP::DefinitionType, const std::string&, const std::string&) override {
    return nullptr;
  }
  TVPP::Datatype* AddDatatype(const std::string&) override { return nullptr; }
  void RemoveDefinition(TVPP::DefinitionType, const std::string&) override {}
  void RemoveDatatype(const std::string&) override {}
  TVPP::Definition* CopyDefinition(TVPP::Definition*, const std::string&, const std::string&) override {
    return nullptr;
  }
  TVPP::Datatype* CopyDatatype(TVPP::Datatype*, const std::string&, const std::string&) override { return nullptr; }
  TVPP::Datatype* DeepCopyDefinition(TVPP::Datatype*, const std::vector<TVPP::Definition*>&, const std::string&,
                                     const std::string&) override {
    return nullptr;
  }
  bool DefinitionExists(const std::string&, TVPP::DefinitionType) const override { return false; }
  bool DatatypeExists(const std::string&) const override { return false; }
  bool ReadOnly() const override { return false; }
  const TVPP::ExceptionMultiple& LoadErrors() const override { return errors_; }
  bool& Dirty() override { return dirty_; }

 private:
  std::vector<TVPP::Datatype*> datatypes_;
  std::vector<TVPP::Definition*> definitions_;
  std::vector<std::string> chain_;
  TVPP::ExceptionMultipleImp errors_;
  bool dirty_ = false;
  TVPP::EngineLock lock_;
};

// The lock passed in is not used; the deep test locale takes its own through lock_.
inline TVPP::LocaleImp* MakeDeep(zx_session_info_* session, const std::string& iso, zx_lock*, TVPP::ZemImp* owner) {
  return TVPP::PoolNewObject<TestDeepLocale>(session, iso, owner);
}

inline TVPP::LocaleImp* MakeShallow(zx_session_info_* session, const std::string& iso, TVPP::ZemImp* owner) {
  return TVPP::PoolNewObject<TestLocale>(session, iso, owner, true);
}

// The test locales in place of the real kinds while alive.
class TestLocaleKinds {
 public:
  // The log is cleared only here, so it can still be read once this object is gone. A locale left
  // from before would raise destroyed without a matching made.
  TestLocaleKinds() : override_({MakeDeep, MakeShallow}) { Log() = LocaleLog(); }

 private:
  TVPP::ZemImp::FactoryOverride override_;
};

}  // namespace tvpptest
