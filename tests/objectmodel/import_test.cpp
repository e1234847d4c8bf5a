// Import: library files copied in under free names (the object inside
// renamed with them), names from the folder kept inside the knowledge base,
// targets settled before the first copy, and the merge of each exported
// locale file with its renames and redirected references, checked in the
// file the engine writes on save.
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

#include "EngineHandles.h"
#include "ImplementDatatype.h"
#include "ImplementLocaleDeep.h"
#include "ImplementZem.h"
#include "LocaleFileItems.h"
#include "StandIns.h"
#include "kb_fixture.h"
#include "stub_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::OtherHolder;
using tvpptest::StubEngine;
using tvpptest::StubEngineItem;
using tvpptest::StubRows;
using Strings = std::vector<std::string>;
using Renames = std::map<std::string, std::string>;
namespace fs = std::filesystem;

const std::string FIXTURES = std::string(TVPP_TEST_KB) + "/import";

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file names in a folder, sorted; none when it is not there.
Strings Listing(const std::string& folder) {
  Strings names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A plain container file written enciphered at target (the extension added).
void Encipher(const std::string& source, const std::string& target) {
  zx_session_info_* writer = nullptr;
  ASSERT_EQ(zx_init(&writer, nullptr), 0);
  zx_xml_file* document = nullptr;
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
  std::string name = "unreadable";
  if (zx_zem_vlt_file_open(reader, path.c_str(), kind, &handle) == 0) {
    char text[ZX_VAULT_TEXT_SIZE] = {0};
    if (zx_zem_vlt_file_obj_name_get(handle, text) == 0) name = text;
  }
  zx_zem_vlt_file_close(handle);
  zx_close(reader);
  return name;
}

// Every "property=value", "record:key", "field:text" and "table<" of a
// document, depth first.
void Contents(const zx_xml_file* file, Strings& out) {
  if (!file) return;
  for (int i = 0; i < file->property_count; ++i)
    out.push_back(std::string(file->properties[i].name) + "=" + file->properties[i].value);
  for (int i = 0; i < file->record_count; ++i) {
    const zx_xml_record& record = file->records[i];
    if (record.key) out.push_back(std::string("record:") + record.key);
    if (record.value) out.push_back(std::string("value:") + record.value);
    for (int c = 0; record.fields && c < file->column_count; ++c)
      if (record.fields[c].type == ZX_XML_TYPE_TEXT) out.push_back(std::string("field:") + record.fields[c].value.text);
  }
  for (int i = 0; i < file->include_count; ++i) {
    out.push_back(std::string(file->includes[i].name) + "<");
    Contents(file->includes[i].file, out);
  }
}

template <class E, class F>
std::string WhatOf(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "nothing thrown";
}

// "<ISO> <ok>/<message>" then "<type>/<name>=<new name>" per item.
Strings Flatten(const std::vector<ImportLogLocale>& log) {
  Strings out;
  for (const ImportLogLocale& entry : log) {
    out.push_back(entry.iso + " " + (entry.loadedWithoutErrors ? "ok" : "no") + "/" + entry.message);
    for (const auto& type : entry.items)
      for (const auto& item : type.second)
        out.push_back(std::to_string(type.first) + "/" + item.first + "=" + item.second);
  }
  return out;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) StubEngine(static_cast<DefinitionType>(t)).clear();
    stubs_ = std::make_unique<StubRows>();
    kb_ = std::make_unique<Kb>();
    kb_->Add("l1", Form::Zem, "deepedit");
    kb_->Add("en", Form::Zem, "import");
    kb_->Add("engbr", Form::Zem, "import");
    for (const char* sub : {"scheme", "vocab", "grammar"}) fs::create_directories(kb_->root() + "/" + sub);
    folder_ = kb_->root() + "/folder";
    fs::create_directories(folder_);
    Open();
  }
  void TearDown() override {
    FileCopyFailAfter(-1);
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
  LocaleDeepImp* Deep(const std::string& iso) const {
    return dynamic_cast<LocaleDeepImp*>(zem_->LocaleIfLoaded(iso));
  }
  // An exported locale file of tests/kb/import/export in the folder.
  void Exported(const std::string& file) { Encipher(FIXTURES + "/export/" + file + ".loc.xml", folder_ + "/" + file + ".loc"); }
  // An exported locale file with no items.
  void ExportedEmpty(const std::string& file, const std::string& iso) {
    zx_session_info_* s = zem_->Session();
    zx_xml_file* document = nullptr;
    ASSERT_EQ(zx_aaaaxe(s, "Locale Settings", "7.0", &document), 0);
    zx_aaaaxf(s, document, "Locale ISO Code", iso.c_str());
    EXPECT_EQ(zx_aaaaxd(s, 0, (folder_ + "/" + file + ".loc").c_str(), ZX_XML_ENCIPHERED, document), 0);
    zx_aaaaxj(s, document);
  }
  void Import(const std::map<std::string, LibraryType>& libraries, const Strings& targets,
              const std::string& prefix = "", const std::string& suffix = "") {
    zem_->Import(folder_, libraries, targets, prefix, suffix, renames_, log_);
  }
  // What the engine wrote for a locale on save.
  Strings Stored(const std::string& file) const {
    XmlDocument document(zem_->Session());
    EXPECT_EQ(zx_xml_read(zem_->Session(), kb_->Locale(file + ".loc.zem").c_str(), ZX_XML_ENCIPHERED, document.Out()),
              0)
        << file;
    Strings out;
    Contents(document.get(), out);
    return out;
  }
  std::string Library(const std::string& sub, const std::string& file) const {
    return kb_->root() + "/" + sub + "/" + file;
  }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<StubRows> stubs_;
  std::string folder_;
  Renames renames_;
  std::vector<ImportLogLocale> log_;
};

// ---- the document steps of the merge ----

// The first property of that name of a container, "-" when absent.
std::string PropertyOf(const zx_xml_file& file, const char* name) {
  for (int i = 0; i < file.property_count; ++i)
    if (std::string(file.properties[i].name) == name) return file.properties[i].value;
  return "-";
}

std::string Text(const char* text) { return text ? text : "(null)"; }

// The embedded item whose "Name" was name before the merge (index in the file).
const zx_xml_file& ItemAt(const zx_xml_file& document, int index) { return *document.includes[index].file; }

TEST(ImportedFileTest, LibrariesItemsAndReferencesAreRenamedInPlace) {
  struct Session {
    zx_session_info_* s = nullptr;
    ~Session() { zx_close(s); }
  } session;
  ASSERT_EQ(zx_init(&session.s, nullptr), 0);
  zx_session_info_* s = session.s;
  XmlDocument document(s);
  ASSERT_EQ(zx_xml_read(s, (FIXTURES + "/refs.loc.xml").c_str(), ZX_XML_NAME_AS_IS, document.Out()), 0);
  LocaleFileItems file(s, *document.get());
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
  file.RenameItems(
      [&](const std::string& name, DefinitionType type) {
        const auto found = taken.find({type, name});
        return found == taken.end() ? std::string() : found->second;
      },
      log);
  file.RedirectReferences([&](const std::string& name, DefinitionType type) {
    const auto found = log[type].find(name);
    return found == log[type].end() ? std::string() : found->second;
  });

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

}  // namespace
