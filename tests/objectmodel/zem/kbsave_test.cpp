// Saving the knowledge base: nothing written while a definition is invalid,
// a change reaching every file below exactly once whether its locale is
// deep or not loaded, a save that writes every file a change must reach or
// none (each locale that cannot be written named, a failed write undone),
// and a ".tvd" file converted to ".zem".
//
// Fixture: L1 <- EN (datatype Name: "Given Name", "Family Name") <- ENUSA,
// ENCAN (tests/kb/kbsave) and ENGBR (tests/kb/deepedit).  ENCAN and ENGBR
// hold items on Name whose token tables name "Given Name"; ENUSA's file
// holds none (the engine writes no item it holds as invalid), so a test
// gives it a definition of its own in memory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/locale/LocaleSavePlan.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/zem/ImplementZem.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::OtherHolder;
using tvpptest::RecordingKind;
using tvpptest::RecordingEngine;
using tvpptest::RecordingLog;
using tvpptest::RecordingRows;
using Strings = std::vector<std::string>;

const Strings ALL = {"l1", "en", "enusa", "engbr", "encan"};

using tvpptest::WhatOf;

size_t Count(const Strings& list, const std::string& item) {
  size_t n = 0;
  for (const std::string& line : list) n += line == item;
  return n;
}

// Every "property=value" and "record:key" of a document and its includes.
void Contents(const zx_xml_file* file, Strings& out) {
  if (!file) return;
  for (int i = 0; i < file->property_count; ++i)
    out.push_back(std::string(file->properties[i].name) + "=" + file->properties[i].value);
  for (int i = 0; i < file->record_count; ++i)
    if (file->records[i].key) out.push_back(std::string("record:") + file->records[i].key);
  for (int i = 0; i < file->include_count; ++i) Contents(file->includes[i].file, out);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KbSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingLog().clear();
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) RecordingEngine(static_cast<DefinitionType>(t)).clear();
    stubs_ = std::make_unique<RecordingRows>();
    Fresh();
  }
  // A new knowledge base from the fixtures, opened.
  void Fresh() {
    if (kb_) ReleaseZem();
    kb_ = std::make_unique<Kb>();
    kb_->Add("l1", Form::Zem, "deepedit");
    kb_->Add("en", Form::Zem, "deepedit");
    kb_->Add("engbr", Form::Zem, "deepedit");
    kb_->Add("enusa", Form::Zem, "kbsave");
    kb_->Add("encan", Form::Zem, "kbsave");
    Open();
  }
  void TearDown() override {
    ReleaseZem();
    stubs_.reset();
  }
  void Open() {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    zem_->Path(kb_->root());
  }
  void Reopen() {
    ReleaseZem();
    Open();
  }
  LocaleDeepImp* Activate(const std::string& iso) { return dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale(iso)); }
  Strings Stored(const std::string& file) const {
    XmlDocument document(zem_->Session());
    EXPECT_EQ(zx_xml_read(zem_->Session(), kb_->Locale(file + ".loc.zem").c_str(), ZX_XML_ENCIPHERED, document.Out()),
              0)
        << file;
    Strings out;
    Contents(document.get(), out);
    return out;
  }
  std::map<std::string, std::string> AllBytes() const {
    std::map<std::string, std::string> bytes;
    for (const std::string& file : ALL) bytes[file] = Bytes(kb_->Locale(file + ".loc.zem"));
    return bytes;
  }
  // The lines of the save's refusal, each cut after its status or text.
  Strings Refusals() {
    try {
      zem_->Save();
    } catch (const ExceptionMultiple& refused) {
      EXPECT_EQ(refused.Message(), "Locales could not be saved; nothing was written");
      Strings lines;
      for (const std::string& line : refused.Errors())
        lines.push_back(line.find("TV error") != std::string::npos ? line.substr(0, line.find(':', line.find("TV error")))
                                                                   : line);
      std::sort(lines.begin(), lines.end());
      return lines;
    }
    return {"nothing thrown"};
  }
  // EN's first token renamed "Given Name" -> "First Name".
  void RenameToken(LocaleDeepImp* en) { en->Datatypes()[0]->Tokens()[0]->Name("First Name"); }
  // The rename in the files of the locales not loaded: each token table once.
  void ExpectRenamedIn(const std::string& file, size_t tables) {
    SCOPED_TRACE(file);
    const Strings stored = Stored(file);
    EXPECT_EQ(Count(stored, "Name=Given Name"), 0u);
    EXPECT_EQ(Count(stored, "Name=First Name"), tables);
  }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<RecordingRows> stubs_;
};

TEST_F(KbSaveTest, AnInvalidDefinitionAnywhereWritesNothing) {
  for (const char* where : {"EN", "ENUSA"}) {
    SCOPED_TRACE(where);
    LocaleDeepImp* enusa = Activate("ENUSA");
    LocaleDeepImp* en = enusa->ParentLocale();
    RenameToken(en);
    LocaleDeepImp* holder = std::string(where) == "EN" ? en : enusa;
    auto* broken = dynamic_cast<RecordingKind<DefinitionMatch>*>(
        holder->CreateDefinition(DEFINITION_MATCH, "Broken", "Name"));
    ASSERT_NE(broken, nullptr);
    broken->valid = false;
    const auto before = AllBytes();
    RecordingLog().clear();
    EXPECT_EQ(WhatOf<ExceptionSingle>([&] { zem_->Save(); }),
              "Error: At least one locale is not valid: " + std::string(where) +
                  ", Match Definition 'Broken': At least one node is invalid");
    EXPECT_EQ(AllBytes(), before);
    EXPECT_EQ(Count(RecordingLog(), "WriteCommentBlock US Parse"), 0u);
    Reopen();
  }
}

TEST_F(KbSaveTest, AChangeReachesEveryFileOnceAndSavingAgainChangesNothing) {
  LocaleDeepImp* enusa = Activate("ENUSA");
  LocaleDeepImp* en = enusa->ParentLocale();
  ASSERT_NE(en, nullptr);
  ASSERT_EQ(en->ISO(), "EN");
  auto* parse = dynamic_cast<RecordingKind<DefinitionParse>*>(
      enusa->CreateDefinition(DEFINITION_PARSE, "US Parse", "Name"));
  ASSERT_NE(parse, nullptr);
  parse->tokens = {"Given Name", "Family Name"};
  RecordingLog().clear();
  RenameToken(en);
  zem_->Save();
  // The deep child heard it once; the files not loaded carry it.
  EXPECT_EQ(Count(RecordingLog(), "RenameToken Name/Given Name -> First Name @ENUSA/US Parse"), 1u);
  EXPECT_EQ(Count(RecordingLog(), "WriteCommentBlock US Parse"), 1u);
  EXPECT_EQ(Count(RecordingLog(), "WriteLayoutBlock US Parse"), 1u);
  const Strings enStored = Stored("en");
  EXPECT_EQ(Count(enStored, "record:First Name"), 1u);
  EXPECT_EQ(Count(enStored, "record:Given Name"), 0u);
  ExpectRenamedIn("engbr", 4);
  ExpectRenamedIn("encan", 1);
  EXPECT_TRUE(en->Changes().empty());

  const auto once = AllBytes();
  RecordingLog().clear();
  zem_->Save();
  EXPECT_EQ(AllBytes(), once);
  EXPECT_EQ(Count(RecordingLog(), "RenameToken Name/Given Name -> First Name @ENUSA/US Parse"), 0u);
  EXPECT_EQ(Count(RecordingLog(), "WriteCommentBlock US Parse"), 1u);

  // A new session reads the saved names.
  Reopen();
  en = Activate("EN");
  ASSERT_EQ(en->Datatypes().size(), 1u);
  EXPECT_EQ(en->Datatypes()[0]->Tokens()[0]->Name(), "First Name");
  EXPECT_EQ(en->Datatypes()[0]->Tokens()[1]->Name(), "Family Name");
}

TEST_F(KbSaveTest, AFileHeldElsewhereStopsTheWholeSaveAndIsWrittenLater) {
  LocaleDeepImp* en = Activate("EN");
  RenameToken(en);
  const auto before = AllBytes();
  {
    OtherHolder other(kb_->root());
    other.Hold("engbr.loc", ZX_FILE_ZEM);
    EXPECT_EQ(Refusals(), Strings{"ENGBR: TV error -802"});
    EXPECT_EQ(AllBytes(), before);
    // Kept for the next save.
    EXPECT_EQ(en->Changes().size(), 1u);
  }
  zem_->Save();
  ExpectRenamedIn("engbr", 4);
  ExpectRenamedIn("encan", 1);
  EXPECT_EQ(Count(Stored("en"), "record:First Name"), 1u);
  EXPECT_TRUE(en->Changes().empty());
}

// A root's change that a read-only locale below must take: not one file is
// written, and every locale that cannot be written is named.
TEST_F(KbSaveTest, AReadOnlyLocaleThatNeedsAChangeStopsTheWholeSave) {
  LocaleDeepImp* en = Activate("EN");
  RenameToken(en);
  OtherHolder other(kb_->root());
  other.Hold("enusa.loc", ZX_FILE_ZEM);
  other.Hold("encan.loc", ZX_FILE_ZEM);
  LocaleDeepImp* enusa = Activate("ENUSA");
  ASSERT_TRUE(enusa->ReadOnly());
  const auto before = AllBytes();
  EXPECT_EQ(Refusals(), (Strings{"ENCAN: TV error -802", "ENUSA: Error: Locale loaded read-only: ENUSA"}));
  EXPECT_EQ(AllBytes(), before);
  ASSERT_EQ(en->Changes().size(), 1u);
  EXPECT_FALSE(en->Changes()[0].AppliedBy("ENUSA"));
  EXPECT_FALSE(en->Changes()[0].AppliedBy("ENGBR"));
}

TEST_F(KbSaveTest, AWriteThatFailsPutsBackEveryFileAndKeepsTheChangePending) {
  LocaleDeepImp* enusa = Activate("ENUSA");
  LocaleDeepImp* en = enusa->ParentLocale();
  auto* parse = dynamic_cast<RecordingKind<DefinitionParse>*>(
      enusa->CreateDefinition(DEFINITION_PARSE, "US Parse", "Name"));
  ASSERT_NE(parse, nullptr);
  parse->tokens = {"Given Name", "Family Name"};
  RenameToken(en);
  const auto before = AllBytes();
  // Every position of the failing write: first, in the middle, last (EN,
  // ENGBR and ENCAN change; ENUSA's stand-in definition never reaches its
  // file, so ENUSA is not written).
  for (int fail : {0, 1, 2}) {
    SCOPED_TRACE(fail);
    TVPP::LocaleWriteFailAfter(fail);
    const std::string what = WhatOf<ExceptionSingle>([&] { zem_->Save(); });
    TVPP::LocaleWriteFailAfter(-1);
    EXPECT_NE(what.find("Locale file could not be written"), std::string::npos) << what;
    EXPECT_EQ(AllBytes(), before);
    EXPECT_EQ(en->Changes().size(), 1u);
    EXPECT_TRUE(kb_->KeptFiles().empty());
  }
  RecordingLog().clear();
  zem_->Save();
  // Applied once, however often a save was undone.
  ExpectRenamedIn("engbr", 4);
  ExpectRenamedIn("encan", 1);
  EXPECT_EQ(Count(Stored("en"), "record:First Name"), 1u);
  EXPECT_TRUE(en->Changes().empty());
  EXPECT_TRUE(kb_->KeptFiles().empty());
}

TEST_F(KbSaveTest, AFolderThatTakesNoWritesIsReportedBeforeAnyWrite) {
  LocaleDeepImp* en = Activate("EN");
  RenameToken(en);
  const auto before = AllBytes();
  namespace fs = tvpptest::fs;
  const std::string folder = kb_->root() + "/locale";
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const std::string& dir : {kb_->root(), folder}) fs::permissions(dir, readOnly);
  const int failed = tvpptest::RunUnprivileged([&] {
    try {
      zem_->Save();
    } catch (const ExceptionMultiple& refused) {
      if (refused.Message() != "Locales could not be saved; nothing was written") return 2;
      for (const std::string& line : refused.Errors())
        if (line.rfind("EN: Error: Locale folder cannot be written: " + folder, 0) == 0) return 0;
      return 3;
    } catch (...) {
      return 4;
    }
    return 1;
  });
  for (const std::string& dir : {kb_->root(), folder}) fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(failed, 0) << "failed check " << failed;
  EXPECT_EQ(AllBytes(), before);
}

// Activating a locale that a shallow object holds changes for: should the
// deep load fail (an exception, or no memory), the shallow object stays with
// its changes, and the next save writes them.
TEST_F(KbSaveTest, AShallowLocaleWhoseActivationFailsKeepsItsChanges) {
  using Deep = LocaleImp* (*)(zx_session_info_*, const std::string&, zx_lock*, ZemImp*);
  const Deep throws = [](zx_session_info_*, const std::string&, zx_lock*, ZemImp*) -> LocaleImp* {
    throw ExceptionSingleImp("test", "deep load failed");
  };
  const Deep empty = [](zx_session_info_*, const std::string&, zx_lock*, ZemImp*) -> LocaleImp* { return nullptr; };
  for (const Deep failing : {throws, empty}) {
    LocaleDeepImp* en = Activate("EN");
    en->PopulateChildLocales();
    auto* engbr = dynamic_cast<LocaleShallowImp*>(zem_->LocaleIfLoaded("ENGBR"));
    ASSERT_NE(engbr, nullptr);
    RenameToken(en);
    ASSERT_EQ(engbr->ChangesToWrite(), 1u);
    {
      ZemImp::FactoryOverride override({failing, ZemImp::Factories().shallow});
      Locale* activated = nullptr;
      try {
        activated = zem_->ActivateLocale("ENGBR");
      } catch (const ExceptionSingle& e) {
        EXPECT_EQ(std::string(e.what()), "Error: deep load failed");
      }
      EXPECT_EQ(activated, nullptr);
    }
    EXPECT_EQ(zem_->LocaleIfLoaded("ENGBR"), engbr);
    EXPECT_EQ(engbr->ChangesToWrite(), 1u);
    zem_->Save();
    ExpectRenamedIn("engbr", 4);
    Fresh();
  }
}

TEST_F(KbSaveTest, AReadOnlyRootStillCarriesTheSaveToItsChildren) {
  OtherHolder other(kb_->root());
  other.Hold("l1.loc", ZX_FILE_ZEM);
  LocaleDeepImp* l1 = Activate("L1");
  ASSERT_TRUE(l1->ReadOnly());
  // Free again for EN's lock, which takes the parents' files too.
  other.ReleaseAll();
  LocaleDeepImp* en = Activate("EN");
  ASSERT_FALSE(en->ReadOnly());
  ASSERT_EQ(en->ParentLocale(), l1);
  en->Datatypes()[0]->Comment() = "Checked by hand";
  RenameToken(en);
  const auto l1Before = Bytes(kb_->Locale("l1.loc.zem"));
  zem_->Save();
  EXPECT_EQ(Bytes(kb_->Locale("l1.loc.zem")), l1Before);
  ExpectRenamedIn("engbr", 4);
  Reopen();
  en = Activate("EN");
  EXPECT_EQ(en->Datatypes()[0]->Comment(), "Checked by hand");
  EXPECT_EQ(en->Datatypes()[0]->Tokens()[0]->Name(), "First Name");
}

// A save writes the locales a change reaches and leaves every other file as
// it is (the same file, not a copy of its bytes).
TEST_F(KbSaveTest, OnlyTheFilesAChangeReachesAreRewritten) {
  const auto files = [this] {
    std::map<std::string, ino_t> inodes;
    for (const std::string& file : ALL) {
      struct stat st {};
      stat(kb_->Locale(file + ".loc.zem").c_str(), &st);
      inodes[file] = st.st_ino;
    }
    return inodes;
  };
  LocaleDeepImp* enusa = Activate("ENUSA");
  const auto loaded = files();
  zem_->Save();
  EXPECT_EQ(files(), loaded);
  // ENUSA holds nothing that names the token.
  RenameToken(enusa->ParentLocale());
  zem_->Save();
  const auto saved = files();
  for (const std::string& file : ALL) {
    SCOPED_TRACE(file);
    const bool reached = file == "en" || file == "engbr" || file == "encan";
    EXPECT_EQ(saved.at(file) != loaded.at(file), reached);
  }
  EXPECT_TRUE(kb_->KeptFiles().empty());
  zem_->Save();
  EXPECT_EQ(files(), saved);
}

TEST_F(KbSaveTest, AnOlderFormFileIsConvertedOnSave) {
  ReleaseZem();
  kb_ = std::make_unique<Kb>();
  kb_->Add("l1", Form::Zem, "deepedit");
  kb_->Add("en", Form::Tvd, "deepedit");
  Open();
  EXPECT_FALSE(zem_->MustConvertOnSave());
  LocaleDeepImp* en = Activate("EN");
  ASSERT_FALSE(en->ReadOnly());
  EXPECT_TRUE(zem_->MustConvertOnSave());
  en->Datatypes()[0]->Comment() = "Converted";
  zem_->Save();
  EXPECT_FALSE(zem_->MustConvertOnSave());
  EXPECT_EQ(tvpptest::fs::exists(kb_->Locale("en.loc.zem")), true);
  EXPECT_EQ(tvpptest::fs::exists(kb_->Locale("en.loc.tvd")), false);
  zem_->Save();  // the same session writes it again
  Reopen();
  EXPECT_TRUE(kb_->LockFiles().empty());
  en = Activate("EN");
  EXPECT_FALSE(zem_->MustConvertOnSave());
  EXPECT_EQ(en->Datatypes()[0]->Comment(), "Converted");
  ReleaseZem();
  EXPECT_TRUE(kb_->LockFiles().empty());
}

}  // namespace
