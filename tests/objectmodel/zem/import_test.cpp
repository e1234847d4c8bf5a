// Import: library files copied in under free names (the object inside
// renamed with them), names from the folder kept inside the knowledge base,
// targets settled before the first copy, and the merge of each exported
// locale file with its renames and redirected references.
//
// Fixture: the target knowledge base is L1 (tests/kb/deepedit) <- EN
// (datatype Name, case definition Upper, language guess Languages) <- ENGBR
// (parse definition GB Parse), from tests/kb/import.  The export folder's
// locale files are tests/kb/import/export.  Definition objects are stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/LocaleFileItems.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/zem/ImplementZem.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::OtherHolder;
using tvpptest::RecordingEngine;
using tvpptest::RecordingEngineItem;
using tvpptest::RecordingRows;
using Strings = std::vector<std::string>;
using Renames = std::map<std::string, std::string>;
namespace fs = std::filesystem;

const std::string FIXTURES = std::string(TVPP_TEST_KB) + "/import";

// A path that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folders are made first because ofstream creates a file but no folder; a file already
// at path is truncated.
void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file names in a folder, sorted; none when it is not there.
Strings Listing(const std::string& folder) {
  Strings names;
  std::error_code ec;
  // The error_code form turns a missing folder into an empty range, so tests may compare it with
  // Strings{}. Directory order is unspecified, hence the sort below.
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A plain container file written enciphered at target (the extension added).
void Encipher(const std::string& source, const std::string& target) {
  zx_session_info_* writer = nullptr;
  // ASSERT leaves just this helper, and the calling test runs on. It also needs a void function,
  // which is why helpers that return a value use EXPECT.
  ASSERT_EQ(zx_init(&writer, nullptr), 0);
  zx_xml_file* document = nullptr;
  // The source is read under its exact name, while the target gets its extension from the engine:
  // callers pass "Streets.sch" or "en.loc".
  EXPECT_EQ(zx_xml_read(writer, source.c_str(), ZX_XML_NAME_AS_IS, &document), 0) << source;
  EXPECT_EQ(zx_aaaaxd(writer, 0, target.c_str(), ZX_XML_ENCIPHERED, document), 0) << target;
  zx_aaaaxj(writer, document);
  zx_close(writer);
}

// A vault vocabulary made from the plain small.vcb at target + ".zmv".
void Vault(const std::string& target) {
  zx_session_info_* writer = nullptr;
  ASSERT_EQ(zx_init(&writer, nullptr), 0);
  const std::string source = std::string(TVPP_TEST_KB) + "/vocab/small.vcb.xml";
  EXPECT_EQ(zx_aaaaof(writer, 0, source.c_str(), target.c_str()), 0) << target;
  zx_close(writer);
}

// The object name stored in a library file (kind as the engine takes it).
std::string ObjectName(const std::string& path, int kind) {
  zx_session_info_* reader = nullptr;
  EXPECT_EQ(zx_init(&reader, nullptr), 0);
  zem_vlt_file* handle = nullptr;
  // Stays in place when the file does not open or gives no name, so a bad copy shows up as a
  // readable mismatch in the caller's EXPECT_EQ.
  std::string name = "unreadable";
  if (zx_zem_vlt_file_open(reader, path.c_str(), kind, &handle) == 0) {
    char text[ZX_VAULT_TEXT_SIZE] = {0};
    if (zx_zem_vlt_file_obj_name_get(handle, text) == 0) name = text;
  }
  zx_zem_vlt_file_close(handle);
  zx_close(reader);
  return name;
}

using tvpptest::WhatOf;

// "<ISO> <ok>/<message>" then "<type>/<name>=<new name>" per item.
Strings Flatten(const std::vector<ImportLogLocale>& log) {
  // Entries keep the order of the log, so a comparison also checks the order in which locales were
  // handled. The type prints as its enum number, and an item that kept its name has nothing after
  // the equals sign: "10/Name=Name (2)" was renamed, "10/Phone=" was not.
  Strings out;
  for (const ImportLogLocale& entry : log) {
    out.push_back(entry.iso + " " + (entry.loadedWithoutErrors ? "ok" : "no") + "/" + entry.message);
    for (const auto& type : entry.items)
      for (const auto& item : type.second)
        out.push_back(std::to_string(type.first) + "/" + item.first + "=" + item.second);
  }
  return out;
}

// Members are public because the setup lambdas in the case tables get an ImportTest& and reach
// into it. Tests with such tables call TearDown and SetUp again for each row, so both must work
// repeatedly on the same object and leave nothing of one row to the next.
class ImportTest : public ::testing::Test {
 public:
  void SetUp() override {
    renames_.clear();
    log_.clear();
    // The recorded lists are reached by reference and do not belong to the fixture, so entries of
    // an earlier case would answer for this one. The bound is inclusive: the slot at
    // NUM_DEFINITION_TYPES is cleared too. A test therefore fills its lists after SetUp.
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) RecordingEngine(static_cast<DefinitionType>(t)).clear();
    stubs_ = std::make_unique<RecordingRows>();
    kb_ = std::make_unique<Kb>();
    kb_->Add("l1", Form::Zem, "deepedit");
    kb_->Add("en", Form::Zem, "import");
    kb_->Add("engbr", Form::Zem, "import");
    // These start empty, so a later listing shows just what a case or an import put there.
    for (const char* sub : {"scheme", "vocab", "grammar"}) fs::create_directories(kb_->root() + "/" + sub);
    // The export folder lies directly under the root, which means that "../" from it leads back
    // into the knowledge base.
    folder_ = kb_->root() + "/folder";
    fs::create_directories(folder_);
    Open();
  }
  void TearDown() override {
    holder_.reset();
    FileCopyFailAfter(-1);
    ReleaseZem();
    stubs_.reset();
  }
  // The object model is one per process, so zem_ is borrowed from ObtainZem() and becomes invalid
  // with ReleaseZem(). Setting the path points it at the root of kb_, whichever base that is at
  // the time.
  void Open() {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    zem_->Path(kb_->root());
  }
  // Drops everything held in memory, so what is read next comes from the files. Locale, datatype
  // and definition pointers taken before are invalid afterwards.
  void Reopen() {
    ReleaseZem();
    Open();
  }
  // A null result of LocaleIfLoaded passes through the cast as null, as does a locale of another
  // class, so a test should check the pointer before using it.
  LocaleDeepImp* Deep(const std::string& iso) const {
    return dynamic_cast<LocaleDeepImp*>(zem_->LocaleIfLoaded(iso));
  }
  // An exported locale file of tests/kb/import/export in the folder.
  void Exported(const std::string& file) {
    Encipher(FIXTURES + "/export/" + file + ".loc.xml", folder_ + "/" + file + ".loc");
  }
  // An exported locale file with no items.
  void ExportedEmpty(const std::string& file, const std::string& iso) {
    // Uses the session of the open object model, unlike Encipher, so it must be called after
    // Open(). Such a file makes its locale a valid target with nothing to merge, which lets the
    // library cases look at the copying alone.
    zx_session_info_* s = zem_->Session();
    zx_xml_file* document = nullptr;
    ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &document), 0);
    zx_aaaaxf(s, document, "Locale ISO Code", iso.c_str());
    EXPECT_EQ(zx_aaaaxd(s, 0, (folder_ + "/" + file + ".loc").c_str(), ZX_XML_ENCIPHERED, document), 0);
    zx_aaaaxj(s, document);
  }
  void Import(const std::map<std::string, LibraryType>& libraries, const Strings& targets,
              const std::string& prefix = "", const std::string& suffix = "") {
    // renames_ and log_ are filled by the call, and entries already in renames_ stay. A test that
    // imports twice clears both in between to see the second result by itself.
    zem_->Import(folder_, libraries, targets, prefix, suffix, renames_, log_);
  }
  std::string Library(const std::string& sub, const std::string& file) const {
    return kb_->root() + "/" + sub + "/" + file;
  }

  // Not owned; refers to nothing valid between ReleaseZem() and the next Open().
  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<RecordingRows> stubs_;
  std::string folder_;
  Renames renames_;
  std::vector<ImportLogLocale> log_;
  // Set by the cases that need a locale file held elsewhere, which makes the locale load
  // read-only. Declared last, so it is destroyed before kb_, whose files it holds.
  std::unique_ptr<OtherHolder> holder_;
};

// ---- the document steps of the merge ----

// The first property of that name of a container, "-" when absent.
std::string PropertyOf(const zx_xml_file& file, const char* name) {
  for (int i = 0; i < file.property_count; ++i)
    if (std::string(file.properties[i].name) == name) return file.properties[i].value;
  // A visible mark keeps an absent property apart from one with an empty value.
  return "-";
}

// Keys, values and text fields are plain pointers, and a std::string must not be built from null;
// this way a missing one is reported as a mismatch.
std::string Text(const char* text) { return text ? text : "(null)"; }

// The embedded item whose "Name" was name before the merge (index in the file).
const zx_xml_file& ItemAt(const zx_xml_file& document, int index) { return *document.includes[index].file; }

// Runs the three steps on a document without an object model; lambdas take the place of the
// locale's lookups. The order counts: RenameItems fills the log, and RedirectReferences then asks
// that log for the new name behind each reference.
TEST(ImportedFileTest, LibrariesItemsAndReferencesAreRenamedInPlace) {
  // Declared before the document so that it is destroyed after it: the document was made with this
  // session. The destructor also closes it when an ASSERT leaves the test early.
  struct Session {
    zx_session_info_* s = nullptr;
    ~Session() { zx_close(s); }
  } session;
  ASSERT_EQ(zx_init(&session.s, nullptr), 0);
  zx_session_info_* s = session.s;
  XmlDocument document(s);
  ASSERT_EQ(zx_xml_read(s, (FIXTURES + "/refs.loc.xml").c_str(), ZX_XML_NAME_AS_IS, document.Out()), 0);
  LocaleFileItems file(s, *document.get());
  // The entry for Same.rgx maps to itself, which is what an import records for a library whose
  // name was free.
  file.RenameLibraries({{"Streets.sch", "Streets(2).sch"}, {"Words.vcb", "Words(2).vcb"}, {"Same.rgx", "Same.rgx"}});
  // Taken in the locale: the datatype Name, the case, parse and
  // language-guess definitions of the file.
  const std::map<std::pair<DefinitionType, std::string>, std::string> taken = {
      {{DEFINITION_NONE, "Name"}, "Name (2)"},
      {{DEFINITION_CASE, "Upper"}, "Upper (2)"},
      {{DEFINITION_PARSE, "Name Parse"}, "Imp Name Parse"},
      {{DEFINITION_GUESS_LANGUAGE, "Languages"}, "Languages (2)"},
  };
  std::map<DefinitionType, Renames> log;
  // The callback answers with an empty string for a free name; the item then keeps its name and is
  // logged with an empty new name, as Phone is. The lookup uses type and name together, so a name
  // taken for one type does not rename an item of another.
  file.RenameItems(
      [&](const std::string& name, DefinitionType type) {
        const auto found = taken.find({type, name});
        return found == taken.end() ? std::string() : found->second;
      },
      log);
  // An empty answer leaves a reference as it is, both for an item that kept its name and for one
  // that is not in the file. Note that log[type] adds an empty entry for a type not logged yet,
  // which the comparison with expectedLog below would show.
  file.RedirectReferences([&](const std::string& name, DefinitionType type) {
    const auto found = log[type].find(name);
    return found == log[type].end() ? std::string() : found->second;
  });

  // Holds all nine items of the file, not just the renamed ones; four got a new name.
  const std::map<DefinitionType, Renames> expectedLog = {
      {DEFINITION_NONE, {{"Name", "Name (2)"}, {"Phone", ""}}},
      {DEFINITION_CASE, {{"Upper", "Upper (2)"}}},
      {DEFINITION_IDENTIFICATION, {{"Ident", ""}}},
      {DEFINITION_MATCH, {{"Name Match", ""}}},
      {DEFINITION_PARSE, {{"Name Parse", "Imp Name Parse"}}},
      {DEFINITION_STANDARDIZATION, {{"Name Stdz", ""}}},
      {DEFINITION_GUESS_LANGUAGE, {{"Languages", "Languages (2)"}}},
      {DEFINITION_GUESS_LOCALE, {{"Guess", ""}}},
  };
  EXPECT_EQ(log, expectedLog);

  // Items in file order: Name, Phone, Upper, Languages, Name Parse, Guess,
  // Ident, Name Match, Name Stdz.
  const zx_xml_file& d = *document.get();
  // The indices follow the file order given above, so adding or moving an item in refs.loc.xml
  // means changing them here and in the table.
  const zx_xml_file& parse = ItemAt(d, 4);
  const zx_xml_file& match = ItemAt(d, 7);
  const zx_xml_file& stdz = ItemAt(d, 8);
  const zx_xml_file& stdzToken = *stdz.includes[0].file;
  const zx_xml_file& schemes = *stdzToken.includes[0].file;
  struct Case {
    const char* what;
    std::string actual;
    std::string expected;
  };
  // Library names are looked for wherever the fixture carries them: a property, a record's value,
  // a record's key and a text field. The text "Element" beside the last one shows that fields
  // without a library name are left alone.
  const std::vector<Case> cases = {
      {"datatype renamed", PropertyOf(ItemAt(d, 0), "Name"), "Name (2)"},
      {"free datatype kept", PropertyOf(ItemAt(d, 1), "Name"), "Phone"},
      {"case definition renamed", PropertyOf(ItemAt(d, 2), "Name"), "Upper (2)"},
      {"definition's Datatype", PropertyOf(ItemAt(d, 2), "Datatype"), "Name (2)"},
      {"parse renamed with its decoration", PropertyOf(parse, "Name"), "Imp Name Parse"},
      {"library in a property", PropertyOf(parse, "Vocabulary"), "Words(2).vcb"},
      {"library as a record value", Text(parse.includes[0].file->records[0].value), "Words(2).vcb"},
      {"locale guess's language guess", PropertyOf(ItemAt(d, 5), "Language Guess Definition"), "Languages (2)"},
      {"identification's Datatype1, where the datatype stood", PropertyOf(ItemAt(d, 6), "Datatype1"), "Name (2)"},
      {"identification gets no Datatype", PropertyOf(ItemAt(d, 6), "Datatype"), "-"},
      {"match's token named after its datatype", PropertyOf(*match.includes[0].file, "Name"), "Name (2)"},
      {"standardization's parse definition", PropertyOf(stdz, "Zivivuruvu"), "Imp Name Parse"},
      {"standardization's case definition", PropertyOf(stdz, "Vevivevazi"), "Upper (2)"},
      {"token table's case definition", PropertyOf(stdzToken, "Vevivevazi"), "Upper (2)"},
      {"token with a parse definition keeps its name", PropertyOf(stdzToken, "Name"), "Given Name"},
      {"library as a record key", Text(schemes.records[0].key), "Streets(2).sch"},
      {"library in a text field", Text(schemes.records[0].fields[1].value.text), "Streets(2).sch"},
      {"other text field kept", Text(schemes.records[0].fields[0].value.text), "Element"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// ---- library files ----

TEST_F(ImportTest, LibrariesGetTheFirstFreeNameAndTheObjectInsideFollows) {
  const std::string streets = std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml";
  // setup puts the export file in the folder and "theirs" under each name that is to be taken.
  // newName is what the rename map must give, while stored adds the container extension. kind is
  // the engine's number for opening the copy, separate from type.
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> setup;
    std::string name;
    LibraryType type;
    std::string prefix, suffix;
    std::string newName;
    std::string stored;  // the copy under the root
    int kind;
    std::string objectName;
  };
  // Prefix and suffix are passed here but must not appear, since they are applied only when a name
  // is taken.
  const std::vector<Case> cases = {
      {"a free name stays, without decoration",
       [&](ImportTest& t) { Encipher(streets, t.folder_ + "/Streets.sch"); },
       "Streets.sch", LIBRARY_SCHEME, "imp_", "_x", "Streets.sch", "scheme/Streets.sch.zem", 7, "Street types"},
      {"taken once",
       [&](ImportTest& t) {
         Encipher(streets, t.folder_ + "/Streets.sch");
         // The content is no readable library: the mere existence of the file takes the name.
         WriteBytes(t.Library("scheme", "Streets.sch.zem"), "theirs");
       },
       "Streets.sch", LIBRARY_SCHEME, "", "", "Streets(2).sch", "scheme/Streets(2).sch.zem", 7, "Street types(2)"},
      {"taken twice, once in the older form",
       [&](ImportTest& t) {
         Encipher(streets, t.folder_ + "/Streets.sch");
         WriteBytes(t.Library("scheme", "Streets.sch.zem"), "theirs");
         // Streets.sch is taken by a .zem file and Streets(2).sch by a .tvd file, so the first
         // free number is 3. Checking one extension alone would have given 2.
         WriteBytes(t.Library("scheme", "Streets(2).sch.tvd"), "theirs");
       },
       "Streets.sch", LIBRARY_SCHEME, "", "", "Streets(3).sch", "scheme/Streets(3).sch.zem", 7, "Street types(3)"},
      {"prefix before the base, suffix after the number",
       [&](ImportTest& t) {
         Encipher(streets, t.folder_ + "/Streets.sch");
         // The new name is built as prefix, base, number, suffix, extension: imp_ + Streets + (2)
         // + _x + .sch. The object name gets the same parts around "Street types" but has no
         // extension.
         WriteBytes(t.Library("scheme", "Streets.sch.zem"), "theirs");
       },
       "Streets.sch", LIBRARY_SCHEME, "imp_", "_x", "imp_Streets(2)_x.sch", "scheme/imp_Streets(2)_x.sch.zem", 7,
       "imp_Street types(2)_x"},
      {"a name without its source extension",
       [&](ImportTest& t) {
         Encipher(streets, t.folder_ + "/Streets");
         // With no .sch in the name, the number goes at its very end, and the file that takes the
         // name is Streets.zem.
         WriteBytes(t.Library("scheme", "Streets.zem"), "theirs");
       },
       "Streets", LIBRARY_SCHEME, "", "", "Streets(2)", "scheme/Streets(2).zem", 7, "Street types(2)"},
      {"a scheme exported as the file the engine loads for its bare name",
       [&](ImportTest& t) {
         Encipher(streets, t.folder_ + "/Streets.sch");
         // The library is asked for as "Streets" but lies in the folder with .sch. The rename map
         // keeps the bare form, "Streets(2)", while the stored copy keeps the extension of its
         // source.
         WriteBytes(t.Library("scheme", "Streets.sch.zem"), "theirs");
       },
       "Streets", LIBRARY_SCHEME, "", "", "Streets(2)", "scheme/Streets(2).sch.zem", 7, "Street types(2)"},
      {"a vault vocabulary",
       [&](ImportTest& t) {
         Vault(t.folder_ + "/Words.vcb");
         WriteBytes(t.Library("vocab", "Words.vcb.zmv"), "theirs");
       },
       "Words.vcb", LIBRARY_VOCABULARY, "", "", "Words(2).vcb", "vocab/Words(2).vcb.zmv", 8, "Small(2)"},
      {"a vocabulary only in the older form stays in it",
       [&](ImportTest& t) {
         Vault(t.folder_ + "/Old.vcb");
         // Vault writes the .zmv form, so the file is renamed to get the older one. The name is
         // taken by a .zmv file and the copy still ends in .tvv: a name is taken across both
         // forms, but the copy keeps the form of its source.
         fs::rename(t.folder_ + "/Old.vcb.zmv", t.folder_ + "/Old.vcb.tvv");
         WriteBytes(t.Library("vocab", "Old.vcb.zmv"), "theirs");
       },
       "Old.vcb", LIBRARY_VOCABULARY, "", "", "Old(2).vcb", "vocab/Old(2).vcb.tvv", 8, "Small(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a new knowledge base. The first call undoes the SetUp that the framework ran,
    // and the framework's own TearDown ends the last row.
    TearDown();
    SetUp();
    c.setup(*this);
    // Without an exported file for EN the target would be skipped, and with no target left nothing
    // is copied.
    ExportedEmpty("en", "EN");
    // An entry from before the call must still be there afterwards: the import adds to the
    // caller's map.
    renames_ = {{"earlier", "kept"}};
    Import({{c.name, c.type}}, {"EN"}, c.prefix, c.suffix);
    EXPECT_EQ(renames_, (Renames{{"earlier", "kept"}, {c.name, c.newName}}));
    const std::string stored = kb_->root() + "/" + c.stored;
    EXPECT_EQ(FileStat(stored), 0) << c.stored;
    EXPECT_EQ(ObjectName(stored, c.kind), c.objectName);
    // What was there is never replaced.
    for (const std::string sub : {"scheme", "vocab"}) {
      for (const std::string& file : Listing(kb_->root() + "/" + sub)) {
        // Any file besides the new copy must still read "theirs", so a leftover temporary file
        // would fail here as well.
        if (kb_->root() + "/" + sub + "/" + file != stored) {
          EXPECT_EQ(Bytes(Library(sub, file)), "theirs") << file;
        }
      }
    }
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].iso, "EN");
  }
}

// Each row pairs a good library with a bad name. The map is sorted, so "Streets.sch" comes before
// "a/b.sch" and "a\b.sch"; had names been checked one by one while copying, Streets.sch would
// already be in the scheme folder. In the last row both keys are equal and the map holds one
// entry. Its own name is fine and free, yet the prefixed form it could get is refused.
TEST_F(ImportTest, NamesThatLeaveTheKnowledgeBaseAreRefusedBeforeAnythingIsCopied) {
  struct Case {
    std::string name;
    std::string prefix;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"../a.sch", "", "Error: Not a bare file name: ../a.sch"},
      {"/abs/a.sch", "", "Error: Not a bare file name: /abs/a.sch"},
      {"a/b.sch", "", "Error: Not a bare file name: a/b.sch"},
      {"a\\b.sch", "", "Error: Not a bare file name: a\\b.sch"},
      {"..", "", "Error: Not a bare file name: .."},
      {"Streets.sch", "../", "Error: Not a bare file name: ../Streets(2).sch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " with prefix " + c.prefix);
    TearDown();
    SetUp();
    // Files the names would reach.
    Encipher(std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml", folder_ + "/Streets.sch");
    // "../a.sch" seen from the export folder is this file, so the refusal comes from the form of
    // the name and not from a missing source.
    Encipher(std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml", kb_->root() + "/a.sch");
    ExportedEmpty("en", "EN");
    // Taken after the setup, so the comparisons below show what the import alone changed.
    const Strings scheme = Listing(kb_->root() + "/scheme");
    const Strings root = Listing(kb_->root());
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] {
                Import({{"Streets.sch", LIBRARY_SCHEME}, {c.name, LIBRARY_SCHEME}}, {"EN"}, c.prefix);
              }),
              c.message);
    EXPECT_EQ(Listing(kb_->root() + "/scheme"), scheme);
    EXPECT_EQ(Listing(kb_->root()), root);
    EXPECT_TRUE(renames_.empty());
    EXPECT_TRUE(log_.empty());
  }
  // Runs on the base of the last row, where EN has its exported file, so the error can only
  // concern the library.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { Import({{"x", static_cast<LibraryType>(9)}}, {"EN"}); }),
            "Error: Library file does not exist: x");
}

// ---- targets ----

TEST_F(ImportTest, TargetsAreSettledBeforeTheFirstCopy) {
  // log is in the form Flatten gives. copied tells whether Streets.sch, which lies in the folder
  // for each row, is expected in the knowledge base afterwards.
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> setup;
    Strings targets;
    Strings log;
    bool copied;
  };
  // EN already has the datatype Name, so the imported one becomes "Name (2)"; Phone is free and is
  // logged without a new name.
  const Strings enMerged = {"EN ok/", "10/Name=Name (2)", "10/Phone="};
  const std::vector<Case> cases = {
      {"country first, language first merged",
       [](ImportTest& t) {
         // ENGBR is asked for first, but it builds on EN, so EN is merged and logged first. In the
         // next two rows ENGBR is skipped, and its line comes ahead of the merged EN.
         t.Exported("en");
         t.Exported("engbr");
       },
       {"ENGBR", "EN"},
       {"EN ok/", "10/Name=Name (2)", "10/Phone=", "ENGBR no/Errors encountered upon load", "4/GB Match=",
        "5/GB Parse=GB Parse (2)"},
       true},
      {"a target without an exported file",
       [](ImportTest& t) { t.Exported("en"); },
       {"ENGBR", "EN"},
       {"ENGBR no/No exported file for this locale", "EN ok/", "10/Name=Name (2)", "10/Phone="},
       true},
      {"a read-only target, logged with its file's items",
       [](ImportTest& t) {
         t.Exported("en");
         t.Exported("engbr");
         // The hold must exist before the import loads ENGBR. In the expected log GB Parse has no
         // new name although the locale has one of that name, because nothing is merged into a
         // read-only locale.
         t.holder_ = std::make_unique<OtherHolder>(t.kb_->root());
         t.holder_->Hold("engbr.loc", ZX_FILE_ZEM);
       },
       {"ENGBR", "EN"},
       {"ENGBR no/Locale loaded read-only", "4/GB Match=", "5/GB Parse=", "EN ok/", "10/Name=Name (2)",
        "10/Phone="},
       true},
      {"every target skipped: nothing copied",
       [](ImportTest& t) { t.Exported("en"); },
       {"ENGBR"},
       {"ENGBR no/No exported file for this locale"},
       false},
      {"a target named twice is merged once",
       [](ImportTest& t) { t.Exported("en"); },
       {"EN", "EN"},
       enMerged,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Must follow SetUp, which clears the recorded lists.
    RecordingEngine(DEFINITION_PARSE) = {RecordingEngineItem{"GB Parse", "Name"}};
    Encipher(std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml", folder_ + "/Streets.sch");
    c.setup(*this);
    Import({{"Streets.sch", LIBRARY_SCHEME}}, c.targets);
    EXPECT_EQ(Flatten(log_), c.log);
    EXPECT_EQ(Listing(kb_->root() + "/scheme"), c.copied ? Strings{"Streets.sch.zem"} : Strings{});
    holder_.reset();
  }
}

TEST_F(ImportTest, AnImportThatFailsBeforeAnyMergeLeavesNoCopiedLibrary) {
  // message is only the beginning of the expected text, since the copy error goes on with a path
  // that differs from run to run.
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> setup;
    Strings targets;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"an exported locale file the engine cannot read",
       [](ImportTest& t) { WriteBytes(t.folder_ + "/en.loc.zem", "not a container"); },
       {"EN"},
       "TV error -300"},
      {"a copy that fails after the first",
       [](ImportTest& t) {
         t.ExportedEmpty("en", "EN");
         // Lets one copy succeed and fails the next. Two libraries are imported, so Streets.sch
         // has already been copied when Words.vcb fails and must be removed again.
         FileCopyFailAfter(1);
       },
       {"EN"},
       "Error: Failed to copy file: "},
      {"a target the root does not hold",
       [](ImportTest& t) { t.ExportedEmpty("en", "EN"); },
       {"EN", "XX"},
       "Error: Locale not supported: XX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Encipher(std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml", folder_ + "/Streets.sch");
    Vault(folder_ + "/Words.vcb");
    c.setup(*this);
    // A failed import must leave the caller's map as it was: the earlier entry stays and no name
    // of a copied library is added.
    renames_ = {{"earlier", "kept"}};
    const std::string message = WhatOf<Exception>(
        [&] { Import({{"Streets.sch", LIBRARY_SCHEME}, {"Words.vcb", LIBRARY_VOCABULARY}}, c.targets); });
    // Compares just the first c.message.size() characters; a message shorter than that counts as
    // different.
    EXPECT_EQ(message.compare(0, c.message.size(), c.message), 0) << message;
    EXPECT_EQ(Listing(kb_->root() + "/scheme"), Strings{});
    EXPECT_EQ(Listing(kb_->root() + "/vocab"), Strings{});
    EXPECT_EQ(renames_, (Renames{{"earlier", "kept"}}));
    EXPECT_TRUE(log_.empty());
    FileCopyFailAfter(-1);
  }
}

// ---- the merge ----

TEST_F(ImportTest, EngineErrorsAreKeptAndTheLocaleStaysEditable) {
  // The recorded list has only the locale's own GB Parse; the imported one arrives as "GB Parse
  // (2)".
  RecordingEngine(DEFINITION_PARSE) = {RecordingEngineItem{"GB Parse", "Name"}};
  Exported("en");
  Exported("engbr");
  Import({}, {"EN", "ENGBR"});
  LocaleDeepImp* engbr = Deep("ENGBR");
  ASSERT_NE(engbr, nullptr);
  // Guards the log_[1] below, which is ENGBR because EN is merged first.
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_FALSE(log_[1].loadedWithoutErrors);
  EXPECT_EQ(log_[1].message, "Errors encountered upon load");
  EXPECT_EQ(engbr->LoadErrors().Message(), "Errors encountered upon load");
  EXPECT_FALSE(engbr->LoadErrors().Errors().empty());
  // Load errors must not turn into a read-only state: the merged locale still takes a new
  // datatype.
  EXPECT_FALSE(engbr->ReadOnly());
  EXPECT_NE(engbr->AddDatatype("Added"), nullptr);

  // The engine names the renamed parse definition with the datatype its
  // parent's file renamed (it has one token of the datatype's two).
  const Strings& errors = engbr->LoadErrors().Errors();
  EXPECT_NE(std::find_if(errors.begin(), errors.end(),
                         [](const std::string& line) {
                           return line.find("'GB Parse (2)' does not have as many tokens as its datatype 'Name (2)'") !=
                                  std::string::npos;
                         }),
            errors.end())
      << ::testing::PrintToString(errors);
}

TEST_F(ImportTest, AReadOnlyLocaleRefusesAMerge) {
  Exported("engbr");
  // Held before ActivateLocale, so that the locale is already read-only when it is loaded.
  holder_ = std::make_unique<OtherHolder>(kb_->root());
  holder_->Hold("engbr.loc", ZX_FILE_ZEM);
  LocaleDeepImp* engbr = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENGBR"));
  ASSERT_TRUE(engbr && engbr->ReadOnly());
  // Calls Merge directly. Import skips a read-only target with a log entry, so this refusal would
  // not be seen through it.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(
                [&] { engbr->Merge(engbr->ExportFilePath(folder_), {}, "", "", log_); }),
            "Error: Locale loaded read-only: ENGBR");
  EXPECT_TRUE(log_.empty());
}

TEST_F(ImportTest, UnsavedCommentsSurviveAndImportedItemsAreDirty) {
  // The engine's order after the merge: the locale's own items first.
  RecordingEngine(DEFINITION_PARSE) = {RecordingEngineItem{"GB Parse", "Name"}, RecordingEngineItem{"GB Parse (2)", "Name"}};
  RecordingEngine(DEFINITION_MATCH) = {RecordingEngineItem{"GB Match", "Name"}};
  Exported("en");
  Exported("engbr");
  LocaleDeepImp* en = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("EN"));
  ASSERT_NE(en, nullptr);
  // Changed in memory and not saved, so a merge that simply read the locale again from its file
  // would lose it.
  en->Datatypes()[0]->Comment() = "unsaved note";
  Import({}, {"EN", "ENGBR"});
  // Looked up again instead of using the pointer from before the import.
  en = Deep("EN");
  std::map<std::string, bool> dirty;
  for (Datatype* datatype : en->Datatypes()) dirty[datatype->Name()] = datatype->Dirty();
  // Only the imported datatypes count as changed; Name is expected clean even with its new
  // comment, while the locale as a whole is dirty.
  EXPECT_EQ(dirty, (std::map<std::string, bool>{{"Name", false}, {"Name (2)", true}, {"Phone", true}}));
  EXPECT_EQ(en->FindDatatype("Name")->Comment(), "unsaved note");
  EXPECT_TRUE(en->Dirty());
  LocaleDeepImp* engbr = Deep("ENGBR");
  std::map<std::string, bool> definitions;
  for (DefinitionType type : {DEFINITION_PARSE, DEFINITION_MATCH})
    for (DefinitionImp* definition : engbr->DefinitionsOf(type)) definitions[definition->Name()] = definition->Dirty();
  EXPECT_EQ(definitions,
            (std::map<std::string, bool>{{"GB Parse", false}, {"GB Parse (2)", true}, {"GB Match", true}}));
  EXPECT_TRUE(engbr->Dirty());
}

// Both bases are used through the one object model of the process, so they are opened in turn. The
// first import finds all names free; the second finds them taken by the first, which also proves
// that the first was really saved.
TEST_F(ImportTest, ExportedFromOneKnowledgeBaseImportedTwiceIntoAnother) {
  // Knowledge base B without definitions the engine holds as invalid (it
  // would not save them).
  ReleaseZem();
  // The model is released first because replacing kb_ drops the base that SetUp had opened.
  kb_ = std::make_unique<Kb>();
  kb_->Add("l1", Form::Zem, "deepedit");
  kb_->Add("en", Form::Zem, "deepedit");
  fs::create_directories(kb_->root() + "/scheme");
  // The folder belongs to B, so the export from A writes straight to where the import will read.
  folder_ = kb_->root() + "/folder";
  fs::create_directories(folder_);
  Open();
  // Knowledge base A: EN with a datatype B does not have.
  Kb a;
  a.Add("l1", Form::Zem, "deepedit");
  a.Add("en", Form::Zem, "deepedit");
  std::map<std::string, LibraryType> libraries;
  {
    ReleaseZem();
    // Not Open(), which would go to the root of kb_, that is B.
    zem_ = static_cast<ZemImp*>(ObtainZem());
    zem_->Path(a.root());
    Locale* en = zem_->ActivateLocale("EN");
    // A is not saved: the export takes the datatype from memory.
    Datatype* phone = en->AddDatatype("Phone");
    phone->AddToken()->Name("Number");
    std::map<std::string, std::map<DefinitionType, Strings>> exported;
    zem_->Export(folder_, {phone}, {}, libraries, exported);
    // Back to B, since kb_ was not changed. en and phone belong to the released model, and the
    // block ends with them.
    Reopen();
  }
  // A library travelling with the export.
  Encipher(std::string(TVPP_TEST_KB) + "/scheme/streets.sch.xml", folder_ + "/Streets.sch");
  // Added by hand, as the exported datatype brings no library of its own.
  libraries["Streets.sch"] = LIBRARY_SCHEME;

  Import(libraries, {"EN"});
  EXPECT_EQ(Flatten(log_), (Strings{"EN ok/", "10/Phone="}));
  EXPECT_EQ(renames_, (Renames{{"Streets.sch", "Streets.sch"}}));
  zem_->Save();
  // Saved and opened again, so the names below come from the files and not from memory.
  Reopen();
  Strings names;
  for (Datatype* datatype : zem_->ActivateLocale("EN")->Datatypes()) names.push_back(datatype->Name());
  EXPECT_EQ(names, (Strings{"Name", "Phone"}));
  EXPECT_EQ(FileStat(Library("scheme", "Streets.sch.zem")), 0);

  renames_.clear();
  log_.clear();
  Import(libraries, {"EN"});
  // The two kinds of names are numbered differently: an item gets a space, "Phone (2)", a library
  // file and its object do not, "Streets(2).sch" and "Street types(2)".
  EXPECT_EQ(Flatten(log_), (Strings{"EN ok/", "10/Phone=Phone (2)"}));
  EXPECT_EQ(renames_, (Renames{{"Streets.sch", "Streets(2).sch"}}));
  EXPECT_EQ(ObjectName(Library("scheme", "Streets(2).sch.zem"), 7), "Street types(2)");
  zem_->Save();
  Reopen();
  names.clear();
  for (Datatype* datatype : zem_->ActivateLocale("EN")->Datatypes()) names.push_back(datatype->Name());
  EXPECT_EQ(names, (Strings{"Name", "Phone", "Phone (2)"}));
}

}  // namespace
