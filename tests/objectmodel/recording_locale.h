// A locale object over a locale the engine loaded for editing, in place of
// the deep locale: it writes down every announcement it hears (one line per
// call, fromParent shown as "parent") and answers the usage questions with
// what a test set up.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/locale/ImplementLocale.h"

namespace tvpptest {

// Stands in for a locale so that a test can see what reaches it and decide what it answers. The
// token and datatype methods and the two recorded usage questions go through Record, which appends
// one line to calls in order of arrival; those questions also hand out what the test stored in the
// public fields. Announcements later filters the same log, so answers are set before the code
// under test runs and the log is read after it. The other overrides do nothing or return a fixed
// value, and leave no line.
class RecordingLocale : public TVPP::LocaleImp {
 public:
  RecordingLocale(zx_session_info_* session, const std::string& iso) : LocaleImp(session, iso, nullptr) {}

  std::vector<std::string> calls;
  // Answers of the usage questions.
  std::vector<TVPP::UserOfFileLoaded> tokenUsersLoaded;
  std::vector<TVPP::UserOfFileNotLoaded> tokenUsersInFiles;
  bool datatypeUsed = false;

  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Empty, so the object's lifetime stays with whoever made it.
  void Destroy() override {}
  void UsageOfToken(const std::string& datatype, const std::string& token, bool fromParent,
                    std::vector<TVPP::UserOfFileLoaded>& loaded,
                    std::vector<TVPP::UserOfFileNotLoaded>& notLoaded) override {
    Record("UsageOfToken " + datatype + "/" + token, fromParent);
    // Assignment replaces what the caller's lists held; nothing is appended.
    loaded = tokenUsersLoaded;
    notLoaded = tokenUsersInFiles;
  }
  void AddToken(const std::string& datatype, const std::string& token, bool fromParent) override {
    Record("AddToken " + datatype + "/" + token, fromParent);
  }
  void RemoveToken(const std::string& datatype, const std::string& token, bool fromParent) override {
    Record("RemoveToken " + datatype + "/" + token, fromParent);
  }
  void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken,
                   bool fromParent) override {
    Record("RenameToken " + datatype + "/" + oldToken + " -> " + newToken, fromParent);
  }
  void UpdateDatatypeName(const std::string& oldName, const std::string& newName, bool fromParent) override {
    Record("UpdateDatatypeName " + oldName + " -> " + newName, fromParent);
  }
  void UpdateEmbeddedDefinitionName(const std::string&, const TVPP::DefinitionType&, const std::string&,
                                    bool) override {}
  bool UsageOfDefinition(const std::string&, TVPP::DefinitionType, bool, TVPP::DefinitionUser&) override {
    return false;
  }
  bool UsageOfDatatype(const std::string& name, bool fromParent, TVPP::DefinitionUser& user) override {
    Record("UsageOfDatatype " + name, fromParent);
    // The user is filled in only with a yes: for "Text" its definitionName becomes "user of Text".
    // On a no the caller's object keeps what it held.
    if (datatypeUsed) user.definitionName = "user of " + name;
    return datatypeUsed;
  }
  bool IsShallow() const override { return false; }
  void ApplyChanges(std::vector<TVPP::LocaleChange>&) override {}
  void Save() override {}
  void UsageOfLibrary(const std::string&, bool, std::vector<TVPP::UserOfFileLoaded>&,
                      std::vector<TVPP::UserOfFileNotLoaded>&) override {}
  void Load(const std::string&, bool) override {}
  int Unload() override { return 0; }
  void PopulateChildLocales() override {}

  // The announcements only (not the questions).
  std::vector<std::string> Announcements() const {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start, so "UsageOfToken Text/a" is dropped while
    // "AddToken Text/Usage" stays.
    for (const std::string& call : calls)
      if (call.rfind("Usage", 0) != 0) out.push_back(call);
    return out;
  }

 private:
  void Record(const std::string& call, bool fromParent) { calls.push_back(call + (fromParent ? " parent" : "")); }
};

}  // namespace tvpptest
