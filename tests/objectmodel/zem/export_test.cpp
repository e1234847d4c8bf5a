// Export: the closure of a selection, the files it writes (read back with
// the engine), the refusals that leave the folder as found, and the copy
// that never replaces a file.
//
// Fixture: tests/kb/deepedit holds L1 (datatype Text) <- EN (datatype Name)
// <- ENGBR (no datatypes).  Definitions are stubs made in a test; a stub
// exports itself as the property "Definition" = "<type>/<name>".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/zem/ImplementZem.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::RecordingKind;
using tvpptest::RecordingEngine;
using tvpptest::RecordingLog;
using tvpptest::RecordingRows;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using ExportLog = std::map<std::string, std::map<DefinitionType, std::vector<std::string>>>;
namespace fs = std::filesystem;

using CaseDef = RecordingKind<DefinitionCase>;
using Parse = RecordingKind<DefinitionParse>;
using Match = RecordingKind<DefinitionMatch>;
using Stdz = RecordingKind<DefinitionStandardization>;
using GuessLanguage = RecordingKind<DefinitionGuessLanguage>;
using GuessLocale = RecordingKind<DefinitionGuessLocale>;

// Parent folders are created first, so a caller can name a library subfolder that does not exist
// yet. The unnamed stream closes at the end of its statement, so the bytes are in the file on
// return. An existing file is overwritten.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file names in a folder, sorted (hidden ones too).
Strings Listing(const std::string& folder) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order; without the sort, comparing two listings would depend
  // on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

// "<ISO> <type>/<name>" for every entry of the log, in log order.
Strings Flatten(const ExportLog& log) {
  Strings out;
  // Both maps are walked in key order, so types sort as numbers: "EN 9/Locales" comes before "EN
  // 10/Name", whereas a sort of the finished strings would swap them. Names keep the order in
  // which Export logged them.
  for (const auto& locale : log)
    for (const auto& type : locale.second)
      for (const std::string& name : type.second)
        out.push_back(locale.first + " " + std::to_string(type.first) + "/" + name);
  return out;
}

// Gives each test a fresh knowledge base with three loaded locales and an empty output folder. The
// table-driven tests also call TearDown and SetUp themselves between cases, so both must work
// repeatedly on one object. Neither resets libraries_ or log_.
class ExportTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The recording log and the per-type recorders live outside the fixture, so what an earlier
    // test or case left there has to be cleared.
    RecordingLog().clear();
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) RecordingEngine(static_cast<DefinitionType>(t)).clear();
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    stubs_ = std::make_unique<RecordingRows>();
    kb_.reset(new Kb());
    kb_->Add("l1", Form::Zem, "deepedit");
    kb_->Add("en", Form::Zem, "deepedit");
    kb_->Add("engbr", Form::Zem, "deepedit");
    zem_->Path(kb_->root());
    // Only ENGBR is activated, yet EN and L1 are looked up next and asserted: the tests rely on
    // activation loading the whole line of ancestors. The path must be set before this call.
    ASSERT_NE(zem_->ActivateLocale("ENGBR"), nullptr);
    engbr_ = Deep("ENGBR");
    en_ = Deep("EN");
    l1_ = Deep("L1");
    ASSERT_TRUE(engbr_ && en_ && l1_);
    folder_ = kb_->root() + "/out";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // A case may have armed a copy failure; disarming it here keeps it from reaching the next case
    // or test. The engine object is released while the stubs and the folder still exist. The raw
    // locale pointers must not be used again until SetUp refills them.
    FileCopyFailAfter(-1);
    ReleaseZem();
    stubs_.reset();
    kb_.reset();
  }

  // Gives null when the locale is not loaded or is of another class, which is what the assertion
  // in SetUp tests for.
  LocaleDeepImp* Deep(const std::string& iso) const { return dynamic_cast<LocaleDeepImp*>(zem_->LocaleIfLoaded(iso)); }
  template <class Kind>
  Kind* Make(LocaleDeepImp* locale, const std::string& name, const std::string& datatype = "Name") {
    // The template argument picks both the type number to create and the stub class to cast to.
    // The default datatype "Name" is owned by EN, so it resolves from EN and ENGBR but not from
    // L1, where callers pass "Text".
    return dynamic_cast<Kind*>(locale->CreateDefinition(Kind::TYPE, name, datatype));
  }
  // A library's stored file under the root's subfolder.
  void Library(const std::string& subfolder, const std::string& file) {
    // The content carries the file's own name, so a copied file shows which stored file it came
    // from, even when two share a stem.
    WriteFile(kb_->root() + "/" + subfolder + "/" + file, "bytes of " + file);
  }
  void Export(const std::vector<Datatype*>& datatypes, const std::vector<Definition*>& definitions) {
    zem_->Export(folder_, datatypes, definitions, libraries_, log_);
  }
  // The items of an exported locale file, "<type>/<name>" sorted, after
  // its "ISO <code>".
  Strings FileItems(const std::string& file) const {
    XmlDocument document(zem_->Session());
    EXPECT_EQ(zx_xml_read(zem_->Session(), (folder_ + "/" + file).c_str(), ZX_XML_ENCIPHERED, document.Out()), 0)
        << file;
    Strings items;
    const zx_xml_file* root = document.get();
    // If the read failed there is no root; the empty list then makes the caller's comparison fail
    // rather than crash here.
    if (!root) return items;
    for (int i = 0; i < root->property_count; ++i) {
      const std::string name = root->properties[i].name;
      // The code goes to the front wherever the property stands in the file, so that the sort
      // below can leave it alone.
      if (name == "Locale ISO Code") items.insert(items.begin(), std::string("ISO ") + root->properties[i].value);
      if (name == "Definition") items.push_back(root->properties[i].value);
    }
    for (int i = 0; i < root->include_count; ++i) {
      // A datatype is not a property of the locale file but an included part, with its name one
      // level down. The "10/" prefix is added here to match the type number the log uses for
      // datatypes.
      const zx_xml_file* part = root->includes[i].file;
      if (std::string(root->includes[i].name) != "Datatype" || !part) continue;
      for (int p = 0; p < part->property_count; ++p)
        if (std::string(part->properties[p].name) == "Name")
          items.push_back(std::string("10/") + part->properties[p].value);
    }
    // The first item, normally the ISO entry, stays out of the sort, and an empty list is guarded
    // because begin() + 1 would be out of range. This order is textual: "10/Name" comes before
    // "9/Locales", unlike in the log.
    std::sort(items.begin() + (items.empty() ? 0 : 1), items.end());
    return items;
  }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<RecordingRows> stubs_;
  LocaleDeepImp* engbr_ = nullptr;
  LocaleDeepImp* en_ = nullptr;
  LocaleDeepImp* l1_ = nullptr;
  std::string folder_;
  std::map<std::string, LibraryType> libraries_;
  ExportLog log_;
};

// ---- the closure ----

TEST_F(ExportTest, TheClosureWritesOneFilePerOwningLocaleAndLogsEachItemThere) {
  struct Case {
    const char* what;
    // A function rather than ready-made values, because the definitions can only be made once
    // SetUp has loaded the locales for that case.
    std::function<void(ExportTest&, std::vector<Datatype*>&, std::vector<Definition*>&)> select;
    Strings log;
    // Each written file's items: "ISO <code>", then "<type>/<name>".
    std::map<std::string, Strings> files;
  };
  const std::vector<Case> cases = {
      {"standardization with case definitions of an ancestor",
       [](ExportTest& t, std::vector<Datatype*>&, std::vector<Definition*>& definitions) {
         t.Make<CaseDef>(t.en_, "Upper");
         // No token refers to this one, so it must be absent from both the log and the file.
         t.Make<CaseDef>(t.en_, "Unused");
         Stdz* s = t.Make<Stdz>(t.engbr_, "Stdz");
         s->tokens = {"Given Name", "Family Name"};
         // "Upper" belongs to EN while the standardization belongs to ENGBR, so the name is found
         // only by going up the line. "Family Name" has no case definition and adds nothing.
         s->caseByToken = {{"Given Name", "Upper"}};
         definitions = {s};
       },
       {"EN 0/Upper", "EN 10/Name", "ENGBR 7/Stdz"},
       {{"en.loc.zem", {"ISO EN", "0/Upper", "10/Name"}}, {"engbr.loc.zem", {"ISO ENGBR", "7/Stdz"}}}},
      {"match brings its parse definition and that one's datatype",
       [](ExportTest& t, std::vector<Datatype*>&, std::vector<Definition*>& definitions) {
         // Two levels above the match. The match itself uses "Name" from EN, so en.loc.zem is
         // written for a datatype alone, with no definition in it.
         t.Make<Parse>(t.l1_, "Text Parse", "Text");
         Match* m = t.Make<Match>(t.engbr_, "Match");
         m->embedded = {{"Text Parse", DEFINITION_PARSE}};
         definitions = {m};
       },
       {"EN 10/Name", "ENGBR 4/Match", "L1 5/Text Parse", "L1 10/Text"},
       {{"en.loc.zem", {"ISO EN", "10/Name"}},
        {"engbr.loc.zem", {"ISO ENGBR", "4/Match"}},
        {"l1.loc.zem", {"ISO L1", "5/Text Parse", "10/Text"}}}},
      {"locale guess brings its language guess and that one's datatype",
       [](ExportTest& t, std::vector<Datatype*>&, std::vector<Definition*>& definitions) {
         t.Make<GuessLanguage>(t.l1_, "Languages", "Text");
         GuessLocale* g = t.Make<GuessLocale>(t.en_, "Locales");
         g->embedded = {{"Languages", DEFINITION_GUESS_LANGUAGE}};
         definitions = {g};
       },
       {"EN 9/Locales", "EN 10/Name", "L1 8/Languages", "L1 10/Text"},
       {{"en.loc.zem", {"ISO EN", "10/Name", "9/Locales"}}, {"l1.loc.zem", {"ISO L1", "10/Text", "8/Languages"}}}},
      {"a selected datatype that a selected definition uses is there once",
       [](ExportTest& t, std::vector<Datatype*>& datatypes, std::vector<Definition*>& definitions) {
         datatypes = {t.en_->FindDatatype("Name")};
         definitions = {t.Make<Parse>(t.en_, "Name Parse")};
       },
       {"EN 5/Name Parse", "EN 10/Name"},
       {{"en.loc.zem", {"ISO EN", "10/Name", "5/Name Parse"}}}},
      {"nothing selected", [](ExportTest&, std::vector<Datatype*>&, std::vector<Definition*>&) {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once, so each case starts by undoing the previous
    // one; the framework's final TearDown pairs with the last SetUp here.
    TearDown();
    SetUp();
    std::vector<Datatype*> datatypes;
    std::vector<Definition*> definitions;
    c.select(*this, datatypes, definitions);
    Export(datatypes, definitions);
    // log_ still holds the previous case's entries when Export is called, so "nothing selected"
    // passes only if Export empties the log as well as filling it.
    EXPECT_EQ(Flatten(log_), c.log);
    EXPECT_TRUE(libraries_.empty());
    Strings expectedFiles;
    // The map yields file names in sorted order, the same order Listing returns, so the two lists
    // can be compared directly.
    for (const auto& file : c.files) {
      expectedFiles.push_back(file.first);
      Strings items = FileItems(file.first);
      Strings expected = file.second;
      std::sort(expected.begin() + 1, expected.end());
      EXPECT_EQ(items, expected) << file.first;
    }
    // Comparing the whole folder also catches an extra locale file or a leftover temporary one.
    EXPECT_EQ(Listing(folder_), expectedFiles);
  }
}

TEST_F(ExportTest, LibrariesAreCopiedUnderTheirStoredNames) {
  Library("grammar", "Gram.tvd");
  Library("vocab", "Words.tvv");
  Library("scheme", "Plan.zem");
  Library("scheme", "Plan.tvd");  // the current form wins
  Parse* p = Make<Parse>(en_, "Name Parse");
  p->libraries = {{"Gram", LIBRARY_GRAMMAR}, {"Words", LIBRARY_VOCABULARY}, {"Plan", LIBRARY_SCHEME}};
  Export({}, {p});
  // The result is keyed by the name the definition uses, without extension, while the folder holds
  // the stored file name: "Gram" here, Gram.tvd there.
  const std::map<std::string, LibraryType> expected = {
      {"Gram", LIBRARY_GRAMMAR}, {"Plan", LIBRARY_SCHEME}, {"Words", LIBRARY_VOCABULARY}};
  EXPECT_EQ(libraries_, expected);
  // Capitals sort before small letters, so en.loc.zem comes last. Plan.tvd must not appear beside
  // Plan.zem.
  EXPECT_EQ(Listing(folder_), (Strings{"Gram.tvd", "Plan.zem", "Words.tvv", "en.loc.zem"}));
  EXPECT_EQ(ReadFile(folder_ + "/Words.tvv"), "bytes of Words.tvv");
  EXPECT_EQ(ReadFile(folder_ + "/Plan.zem"), "bytes of Plan.zem");
}

// A scheme named without its extension is the file the engine loads for it.
TEST_F(ExportTest, ASchemeNamedWithoutItsExtensionIsCopiedFromTheFileTheEngineLoads) {
  Library("scheme", "plan.sch.zem");
  Parse* p = Make<Parse>(en_, "Name Parse");
  p->libraries = {{"plan", LIBRARY_SCHEME}};
  Export({}, {p});
  EXPECT_EQ(libraries_, (std::map<std::string, LibraryType>{{"plan", LIBRARY_SCHEME}}));
  EXPECT_EQ(Listing(folder_), (Strings{"en.loc.zem", "plan.sch.zem"}));
  EXPECT_EQ(ReadFile(folder_ + "/plan.sch.zem"), "bytes of plan.sch.zem");
}

TEST_F(ExportTest, TheSessionKeepsItsCurrentLocale) {
  int before = -1;
  // The current locale is ENGBR but the exported datatype belongs to L1, so an export that
  // switched the session to the owning locale without switching back would be noticed.
  ASSERT_EQ(zx_locale_set(zem_->Session(), engbr_->Code()), 0);
  ASSERT_EQ(zx_locale_get(zem_->Session(), &before), 0);
  Export({l1_->FindDatatype("Text")}, {});
  int after = -1;
  EXPECT_EQ(zx_locale_get(zem_->Session(), &after), 0);
  EXPECT_EQ(after, before);
}

// ---- refusals: the folder is left as found ----

TEST_F(ExportTest, ARefusedExportLeavesTheFolderAsFound) {
  struct Case {
    const char* what;
    std::function<std::vector<Definition*>(ExportTest&)> select;
    // Only the start of the message is compared, because some messages end in a path that differs
    // from run to run.
    std::string message;
  };
  const std::vector<Case> cases = {
      {"invalid selected definition",
       [](ExportTest& t) -> std::vector<Definition*> {
         Parse* p = t.Make<Parse>(t.en_, "Bad");
         p->valid = false;
         return {p};
       },
       "Error: Definition is not valid"},
      {"invalid embedded definition",
       [](ExportTest& t) -> std::vector<Definition*> {
         // The invalid definition is not selected itself; it is reached only through the match, so
         // validity has to be checked over the whole closure.
         t.Make<Parse>(t.en_, "Bad")->valid = false;
         Match* m = t.Make<Match>(t.engbr_, "Match");
         m->embedded = {{"Bad", DEFINITION_PARSE}};
         return {m};
       },
       "Error: Definition is not valid"},
      {"embedded definition that no locale up the line has",
       [](ExportTest& t) -> std::vector<Definition*> {
         Match* m = t.Make<Match>(t.en_, "Match");
         m->embedded = {{"Nowhere", DEFINITION_PARSE}};
         return {m};
       },
       "Error: No such definition: Nowhere"},
      {"datatype that no locale up the line has",
       [](ExportTest& t) -> std::vector<Definition*> { return {t.Make<Parse>(t.l1_, "P", "Name")}; },
       "Error: No such datatype: Name"},
      {"missing library",
       [](ExportTest& t) -> std::vector<Definition*> {
         Parse* p = t.Make<Parse>(t.en_, "P");
         // "Gram" exists and comes first, so the refusal must also leave no copy of it behind.
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}, {"Missing", LIBRARY_GRAMMAR}};
         return {p};
       },
       "Error: Library file does not exist: Missing"},
      {"one name for two library types",
       [](ExportTest& t) -> std::vector<Definition*> {
         Parse* p = t.Make<Parse>(t.en_, "P");
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}};
         Match* m = t.Make<Match>(t.en_, "M");
         // The clash spans two definitions. The result map holds one type per name, so it could
         // not record both.
         m->libraries = {{"Gram", LIBRARY_SCHEME}};
         return {p, m};
       },
       "Error: Library name is ambiguous: Gram"},
      {"two libraries with one file name",
       [](ExportTest& t) -> std::vector<Definition*> {
         Parse* p = t.Make<Parse>(t.en_, "P");
         // Both names lead to the same stored file, Gram.zem, and so to the same target in the
         // folder; the message names the second.
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}, {"Gram.zem", LIBRARY_GRAMMAR}};
         return {p};
       },
       "Error: Library name is ambiguous: Gram.zem"},
      {"a library target already in the folder",
       [](ExportTest& t) -> std::vector<Definition*> {
         WriteFile(t.folder_ + "/Gram.zem", "theirs");
         Parse* p = t.Make<Parse>(t.en_, "P");
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}};
         return {p};
       },
       "Error: File already exists: "},
      {"a locale file already in the folder",
       [](ExportTest& t) -> std::vector<Definition*> {
         // Only the ENGBR file is taken; en.loc.zem and the library would be free, yet neither may
         // remain after the refusal.
         WriteFile(t.folder_ + "/engbr.loc.zem", "theirs");
         Parse* p = t.Make<Parse>(t.en_, "P");
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}};
         return {p, t.Make<Match>(t.engbr_, "M")};
       },
       "Error: File already exists: "},
      {"a copy that fails after the first copy",
       [](ExportTest& t) -> std::vector<Definition*> {
         t.Library("vocab", "Words.zmv");
         Parse* p = t.Make<Parse>(t.en_, "P");
         p->libraries = {{"Gram", LIBRARY_GRAMMAR}, {"Words", LIBRARY_VOCABULARY}};
         // The first library is copied and the second fails, so the copy already made has to be
         // removed again.
         FileCopyFailAfter(1);
         return {p};
       },
       "Error: Failed to copy file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Present for every case, so a refusal is never caused by "Gram" missing. keep.txt stands for
    // an unrelated file that must survive.
    Library("grammar", "Gram.zem");
    WriteFile(folder_ + "/keep.txt", "keep");
    const std::vector<Definition*> definitions = c.select(*this);
    // Taken after select, which may itself put files in the folder, and before Export.
    const Strings before = Listing(folder_);
    std::string message = "nothing thrown";
    try {
      Export({en_->FindDatatype("Name")}, definitions);
    } catch (const Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message.compare(0, c.message.size(), c.message), 0) << message;
    EXPECT_EQ(Listing(folder_), before);
    EXPECT_TRUE(libraries_.empty());
    EXPECT_TRUE(log_.empty());
    // Listing compares names only, so a replaced file would go unnoticed without reading it. This
    // applies to the case that planted its own Gram.zem in the folder.
    if (fs::exists(folder_ + "/Gram.zem") && c.message.find("already") != std::string::npos) {
      EXPECT_EQ(ReadFile(folder_ + "/Gram.zem"), "theirs");
    }
  }
}

TEST_F(ExportTest, AFolderThatIsNotThereIsRefused) {
  folder_ = kb_->root() + "/missing";
  std::string message;
  try {
    Export({en_->FindDatatype("Name")}, {});
  } catch (const ExceptionInvalidInput& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Error: Invalid path or path could not be accessed: " + folder_);
}

// A locale file that appears after the targets were checked (another
// process exporting into the same folder) is never replaced.
TEST_F(ExportTest, ALocaleFileMadeMeanwhileIsNotReplaced) {
  fs::create_directories(folder_);
  const std::string path = en_->ExportFilePath(folder_);
  WriteFile(path, "theirs");
  XmlDocument container(zem_->Session());
  // The file is built and written directly, not through Export, whose earlier check of the targets
  // would refuse first. The refusal therefore has to come from the write itself.
  container.Out()[0] = en_->CreateExportFile();
  const Strings before = Listing(folder_);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { en_->WriteExportFile(folder_, container.get()); }),
            "Error: File already exists: " + path);
  EXPECT_EQ(ReadFile(path), "theirs");
  EXPECT_EQ(Listing(folder_), before);
  // A free name is written as before.
  fs::remove(path);
  // The same container is used again, so the refused write must have left it intact. Nothing was
  // added to it, hence only the ISO entry below.
  en_->WriteExportFile(folder_, container.get());
  EXPECT_EQ(FileItems(fs::path(path).filename().string()), Strings{"ISO EN"});
}

// ---- the copy ----

TEST(FileCopyTest, NeverReplacesAndNeverLeavesHalfAFile) {
  // The process id keeps parallel runs apart; the removal clears what an earlier run with the same
  // id may have left.
  const std::string folder = (fs::temp_directory_path() / ("tvpp-copy-" + std::to_string(getpid()))).string();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string source = folder + "/source.zem";
  std::string bytes(200000, 'x');
  // 31 is odd, so each run of 256 bytes holds every byte value once, zero and newline included:
  // index 1 gives 31, index 9 gives 279 - 256 = 23. A copy that treated the data as text or
  // stopped at a zero would differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  WriteFile(source, bytes);
  zx_session_info_* session = nullptr;
  ASSERT_EQ(zx_init(&session, nullptr), 0);

  // A fresh target gets every byte.
  EXPECT_EQ(FileCopy(session, source, folder + "/copy.zem"), 0);
  EXPECT_EQ(ReadFile(folder + "/copy.zem"), bytes);

  // An existing target is never touched.
  WriteFile(folder + "/taken.zem", "theirs");
  EXPECT_NE(FileCopy(session, source, folder + "/taken.zem"), 0);
  EXPECT_EQ(ReadFile(folder + "/taken.zem"), "theirs");

  // A failed write leaves neither the target nor a temporary file; a missing
  // source the same.
  const Strings before = Listing(folder);
  // Zero makes the very first write fail, where the export case above lets one through.
  FileCopyFailAfter(0);
  EXPECT_NE(FileCopy(session, source, folder + "/failed.zem"), 0);
  EXPECT_NE(FileCopy(session, folder + "/absent.zem", folder + "/failed.zem"), 0);
  EXPECT_EQ(Listing(folder), before);
  // This test has no fixture whose TearDown would disarm the failure, so it does so itself.
  FileCopyFailAfter(-1);
  zx_close(session);
  fs::remove_all(folder);
}

}  // namespace
