// The shallow locale: changes carried into locale files that are not loaded,
// and usage queries answered from them.
//
// The root holds L1 and EN (tests/kb/locale), ENCAN below EN and FRCAN below
// ENCAN (tests/kb/shallow), and the chop table names.chp.  ENCAN defines its
// own datatype Phone and its own definitions Canada Parse and Proper Case;
// everything else it uses comes from above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::EngineSession;
using tvpptest::Kb;
using tvpptest::OtherHolder;
namespace fs = std::filesystem;

// Held as an int so that std::to_string gives its decimal digits for the expected message prefix
// "TV error <code>: ".
constexpr int FILE_LOCKED = ZX_E_FILE_LOCKED;

// Writes the plain fixture tests/kb/shallow/<fixture>.xml to the root as
// <target> in the enciphered form (".zem", or ".tvd" when asked).
void Store(const Kb& kb, const std::string& fixture, const std::string& target, bool older = false) {
  // A session of its own, because SetUp stores the fixtures before the knowledge-base object
  // exists.
  EngineSession writer;
  zx_xml_file* document = nullptr;
  const std::string source = std::string(TVPP_TEST_KB) + "/shallow/" + fixture + ".xml";
  // A fatal assertion here leaves Store but not the calling test, which goes on with whatever the
  // target held before.
  ASSERT_EQ(zx_xml_read(writer, source.c_str(), ZX_XML_NAME_AS_IS, &document), 0) << source;
  // The target carries no stored extension. Written without ZX_XML_NAME_AS_IS, "locale/encan.loc"
  // ends up as "locale/encan.loc.zem", and the rename below relies on that.
  const std::string path = kb.root() + "/" + target;
  fs::create_directories(fs::path(path).parent_path());
  EXPECT_EQ(zx_aaaaxd(writer, 0, path.c_str(), ZX_XML_ENCIPHERED, document), 0) << path;
  // The document has to be released by hand. The write above is checked with EXPECT, not ASSERT,
  // so that a failed write still gets here.
  zx_aaaaxj(writer, document);
  // The older form differs in its extension alone; the enciphered bytes are the same ones just
  // written.
  if (older) fs::rename(path + ".zem", path + ".tvd");
}

// Reads in binary mode, so that comparing two results compares the files byte for byte. A file
// that cannot be opened gives an empty string, not a failure.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Returns the value of the first property with exactly this name, case included, or null when
// there is none. The pointer leads into the document, so it must not be used after the document is
// released.
const char* PropertyOf(const zx_xml_file& f, const char* name) {
  for (int32_t i = 0; i < f.property_count; ++i)
    if (std::string(f.properties[i].name) == name) return f.properties[i].value;
  return nullptr;
}

// A locale file as these tests see it, read apart from the code under test:
// per item (by its "Name") its properties, "tables" listing the named
// includes as "<include>=<Name>", and "<include>=<Name>.<property>" for the
// other properties of those includes.
using Facts = std::map<std::string, std::map<std::string, std::string>>;

// Leaves out includes without a file or a Name, and the document's own properties, so a test that
// cares about those looks them up itself. Two items of the same Name would share one entry, the
// later values winning, so the expectations rely on distinct names.
Facts Describe(const zx_xml_file& document) {
  Facts facts;
  for (int32_t i = 0; i < document.include_count; ++i) {
    const zx_xml_file* item = document.includes[i].file;
    if (!item || !PropertyOf(*item, "Name")) continue;
    auto& of = facts[PropertyOf(*item, "Name")];
    for (int32_t p = 0; p < item->property_count; ++p)
      if (std::string(item->properties[p].name) != "Name") of[item->properties[p].name] = item->properties[p].value;
    // Names are joined in file order, so the comparison also pins where a table stands: a renamed
    // token keeps its place, an added one comes last.
    std::string tables;
    for (int32_t t = 0; t < item->include_count; ++t) {
      const zx_xml_file* table = item->includes[t].file;
      if (!table || !PropertyOf(*table, "Name")) continue;
      // For a Token include named Given with the property Vevivevazi, the key is "Token=Given" and
      // the property lands under "Token=Given.Vevivevazi". Renaming the token therefore moves the
      // property to another key.
      const std::string key = std::string(item->includes[t].name) + "=" + PropertyOf(*table, "Name");
      tables += (tables.empty() ? "" : ",") + key;
      for (int32_t p = 0; p < table->property_count; ++p)
        if (std::string(table->properties[p].name) != "Name")
          of[key + "." + table->properties[p].name] = table->properties[p].value;
    }
    // Set even when no table was found, so an item that loses its last token shows "tables" as an
    // empty string and not as a missing key.
    of["tables"] = tables;
  }
  return facts;
}

// One expected difference: the item's key gets the value (null: it is gone).
struct Edit {
  const char* item;
  const char* key;
  // An empty string is not the same as null: it expects the key to be present with an empty value,
  // as "NoSol Unknown Token" is after its token was removed.
  const char* value;
};

// Works on its own copy, so the facts read before the change stay usable. Indexing by item creates
// an entry for a name the file does not hold, which makes the comparison fail when an expectation
// misspells an item.
Facts Edited(Facts facts, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    if (e.value)
      facts[e.item][e.key] = e.value;
    else
      facts[e.item].erase(e.key);
  }
  return facts;
}

// The cases fill the three names by kind. Token changes give the datatype, the token and, for a
// rename, the new name. Renames of a datatype or definition give the old name first and the new
// one third, with the second left empty. The type matters for definition renames, where it tells a
// parse definition from a case definition of the same name.
LocaleChange Change(LocaleChange::Kind kind, const char* first, const char* second, const char* third,
                    DefinitionType type = DEFINITION_NONE) {
  LocaleChange change;
  change.kind = kind;
  change.first = first;
  change.second = second;
  change.third = third;
  change.definitionType = type;
  return change;
}

using tvpptest::WhatOf;

// Turns each user into a line such as "ENCAN 4 Given Match", the number being the definition type.
// The order is kept, so the tests also pin the order in which users are reported.
std::vector<std::string> Listed(const std::vector<UserOfFileNotLoaded>& users) {
  std::vector<std::string> out;
  for (const UserOfFileNotLoaded& u : users)
    out.push_back(u.iso + " " + std::to_string(u.definitionType) + " " + u.definitionName +
                  (u.inChopTable ? " (chop table)" : ""));
  return out;
}

// Keeps two views of the same folder: zem_ with the locales under test, and reader_, a separate
// engine session that reads the files back. What a test reads through reader_ is therefore what
// reached the disk, not what a locale holds in memory.
class ShallowLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    Store(kb_, "encan.loc", "locale/encan.loc");
    Store(kb_, "frcan.loc", "locale/frcan.loc");
    Store(kb_, "names.chp", "chopinfo/names.chp");
    zem_ = static_cast<ZemImp*>(ObtainZem());
    // A fatal failure in SetUp keeps the test body from running, so the tests use zem_ without
    // checking it.
    ASSERT_NE(zem_, nullptr);
    zem_->Path(kb_.root());
  }
  // Runs before the fixture's members are destroyed, so the knowledge-base object is let go while
  // its folder still exists. Locale pointers obtained in the test must not be used after this.
  void TearDown() override { ReleaseZem(); }

  // The cast gives null for a locale that is absent or not shallow, and the check reports which
  // one was asked for. It is an EXPECT because ASSERT cannot be used in a function that returns a
  // value. The tests never delete the pointer.
  LocaleShallowImp* Shallow(const std::string& iso) {
    LocaleShallowImp* locale = dynamic_cast<LocaleShallowImp*>(zem_->LoadLocaleShallow(iso));
    EXPECT_NE(locale, nullptr) << iso;
    return locale;
  }
  std::string PathOf(const std::string& file) const { return kb_.Locale(file); }
  // The file as it is on disk now.
  Facts Read(const std::string& file) {
    zx_xml_file* document = nullptr;
    // The name is taken as it is because callers pass the full stored name, which lets the same
    // method read "encan.loc.zem" and "encan.loc.tvd".
    EXPECT_EQ(zx_xml_read(reader_, PathOf(file).c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &document), 0)
        << reader_.LastErrorText();
    if (!document) return {};
    // The facts hold copies of the strings, so the document can be released before they are
    // returned.
    Facts facts = Describe(*document);
    zx_aaaaxj(reader_, document);
    return facts;
  }

  // Declared before the session, so it is destroyed after it.
  Kb kb_{{"l1"}, {"en"}};
  EngineSession reader_;
  ZemImp* zem_ = nullptr;
};

// ---- the five kinds of change, each with and without a shadowing item ----

struct ChangeCase {
  const char* title;
  LocaleChange change;
  std::vector<Edit> encan;  // none: the file stays byte-identical
  std::vector<Edit> frcan;  // the child, which gets every change not shadowed
};

// Pairs each change with the edits expected in ENCAN's file and in its child's. Two empty lists
// mean the change was shadowed or found nothing to do: a change to the parent's Phone stops at
// ENCAN, which has its own Phone, and so never reaches FRCAN's Phone Match.
const std::vector<ChangeCase>& ChangeCases() {
  // Canada Parse starts with "Token=Given,Token=Family,NoSol Token=Given". Removing Given leaves
  // "Token=Family" and empties the property that named it. Renaming it to First gives
  // "Token=First,Token=Family,NoSol Token=First". Adding Middle appends "Token=Middle", and of
  // ENCAN's items just the parse and extraction ones change; the match, standardization and gender
  // items stay as they are. Adding Given, already held, must not create a second entry.
  static const std::vector<ChangeCase> cases = {
      {"token removed",
       Change(LocaleChange::TOKEN_REMOVED, "Name", "Given", ""),
       {{"Canada Parse", "NoSol Unknown Token", ""},
        {"Canada Parse", "tables", "Token=Family"},
        {"Name Extract", "tables", ""},
        {"Name Match", "tables", "Token=Family"},
        {"Given Match", "tables", ""},
        {"Name Stdz", "tables", "Token=Family"},
        {"Name Stdz", "Token=Given.Vevivevazi", nullptr},
        {"Local Stdz", "tables", ""},
        {"Local Stdz", "Token=Given.Vevivevazi", nullptr},
        {"Name Gender", "tables", ""}},
       {{"French Match", "tables", ""}}},
      {"token removed, own datatype", Change(LocaleChange::TOKEN_REMOVED, "Phone", "Number", ""), {}, {}},
      {"token renamed",
       Change(LocaleChange::TOKEN_RENAMED, "Name", "Given", "First"),
       {{"Canada Parse", "NoSol Unknown Token", "First"},
        {"Canada Parse", "tables", "Token=First,Token=Family,NoSol Token=First"},
        {"Name Extract", "tables", "Token=First"},
        {"Name Match", "tables", "Token=First,Token=Family"},
        {"Given Match", "tables", "Token=First"},
        {"Name Stdz", "tables", "Token=First,Token=Family"},
        {"Name Stdz", "Token=Given.Vevivevazi", nullptr},
        {"Name Stdz", "Token=First.Vevivevazi", "Upper Case"},
        {"Local Stdz", "tables", "Token=First"},
        {"Local Stdz", "Token=Given.Vevivevazi", nullptr},
        {"Local Stdz", "Token=First.Vevivevazi", "Title Case"},
        {"Name Gender", "tables", "Token=First"}},
       {{"French Match", "tables", "Token=First"}}},
      {"token renamed, own datatype", Change(LocaleChange::TOKEN_RENAMED, "Phone", "Number", "Line"), {}, {}},
      {"token added",
       Change(LocaleChange::TOKEN_ADDED, "Name", "Middle", ""),
       {{"Canada Parse", "tables", "Token=Given,Token=Family,NoSol Token=Given,Token=Middle"},
        {"Name Extract", "tables", "Token=Given,Token=Middle"}},
       {}},
      {"token added that every item holds", Change(LocaleChange::TOKEN_ADDED, "Name", "Given", ""), {}, {}},
      {"token added, own datatype", Change(LocaleChange::TOKEN_ADDED, "Phone", "Extension", ""), {}, {}},
      {"datatype renamed",
       Change(LocaleChange::DATATYPE_RENAMED, "Name", "", "Person"),
       {{"Canada Parse", "Datatype", "Person"},
        {"Name Extract", "Datatype", "Person"},
        {"Name Match", "Datatype", "Person"},
        {"Given Match", "Datatype", "Person"},
        {"Whole Name Match", "Datatype", "Person"},
        {"Whole Name Match", "tables", "Token=Person"},
        {"Name Stdz", "Datatype", "Person"},
        {"Local Stdz", "Datatype", "Person"},
        {"Name Gender", "Datatype", "Person"},
        {"Name Ident", "Datatype1", "Person"},
        {"Proper Case", "Datatype", "Person"}},
       {{"French Match", "Datatype", "Person"}}},
      {"datatype renamed, own datatype", Change(LocaleChange::DATATYPE_RENAMED, "Phone", "", "Telephone"), {}, {}},
      {"parse definition renamed",
       Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, "Name Parse", "", "Person Parse", DEFINITION_PARSE),
       {{"Name Match", "Zivivuruvu", "Person Parse"},
        {"Given Match", "Zivivuruvu", "Person Parse"},
        {"Name Stdz", "Zivivuruvu", "Person Parse"},
        {"Name Gender", "Zivivuruvu", "Person Parse"}},
       {{"French Match", "Zivivuruvu", "Person Parse"}}},
      {"case definition renamed",
       Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, "Upper Case", "", "Capitals", DEFINITION_CASE),
       {{"Name Stdz", "Vevivevazi", "Capitals"}, {"Name Stdz", "Token=Given.Vevivevazi", "Capitals"}},
       {}},
      {"language guess renamed",
       Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, "Language Guess", "", "Languages",
              DEFINITION_GUESS_LANGUAGE),
       {{"Country Guess", "Language Guess Definition", "Languages"}},
       {}},
      {"parse definition renamed, own definition",
       Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, "Canada Parse", "", "Other", DEFINITION_PARSE),
       {},
       {}},
      {"case definition renamed, own definition",
       Change(LocaleChange::EMBEDDED_DEFINITION_RENAMED, "Proper Case", "", "Other", DEFINITION_CASE),
       {},
       {}},
  };
  return cases;
}

TEST_F(ShallowLocale, EachChangeReachesTheFileAndTheChildUnlessShadowed) {
  for (const ChangeCase& c : ChangeCases()) {
    SCOPED_TRACE(c.title);
    // Each case on the fixture files as stored.
    Store(kb_, "encan.loc", "locale/encan.loc");
    Store(kb_, "frcan.loc", "locale/frcan.loc");
    // Set again although the root is the same, because the files were just replaced underneath the
    // object. The case depends on ENCAN being loaded from the new file, not carried over with the
    // last case's changes.
    zem_->Path(kb_.root());
    const std::string encanBefore = Bytes(PathOf("encan.loc.zem"));
    const std::string frcanBefore = Bytes(PathOf("frcan.loc.zem"));
    const Facts encanFacts = Read("encan.loc.zem");
    const Facts frcanFacts = Read("frcan.loc.zem");

    LocaleShallowImp* encan = Shallow("ENCAN");
    std::vector<LocaleChange> changes{c.change};
    // No Save follows: this one call has to take the change, write ENCAN's file and hand the
    // change on to FRCAN.
    encan->ApplyChanges(changes);

    // The mark is expected for shadowed changes as well; it says that the locale has dealt with
    // the change, not that its file was altered.
    EXPECT_TRUE(changes[0].AppliedBy("ENCAN"));
    EXPECT_FALSE(encan->IsDirty());
    EXPECT_EQ(encan->ChangesToWrite(), 0u);
    EXPECT_EQ(encan->ChangesToPass(), 0u);  // the child took it, or it was shadowed
    // Comparing the whole set of facts also catches an edit to an item or property that the change
    // should not have touched.
    EXPECT_EQ(Read("encan.loc.zem"), Edited(encanFacts, c.encan));
    // Equal facts would not reveal a needless rewrite, so where no edit is expected the bytes
    // themselves must be unchanged.
    if (c.encan.empty()) {
      EXPECT_EQ(Bytes(PathOf("encan.loc.zem")), encanBefore);
    }
    EXPECT_EQ(Read("frcan.loc.zem"), Edited(frcanFacts, c.frcan));
    if (c.frcan.empty()) {
      EXPECT_EQ(Bytes(PathOf("frcan.loc.zem")), frcanBefore);
    }
    EXPECT_TRUE(kb_.LockFiles().empty());
  }
}

TEST_F(ShallowLocale, ChangesComeOnlyFromAParent) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  DefinitionUser user;
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  // Each call passes false for fromParent and is otherwise well formed, so the flag is the one
  // reason for the refusal.
  const std::vector<std::function<void()>> calls = {
      [&] { encan->AddToken("Name", "Middle", false); },
      [&] { encan->RemoveToken("Name", "Given", false); },
      [&] { encan->RenameToken("Name", "Given", "First", false); },
      [&] { encan->UpdateDatatypeName("Name", "Person", false); },
      [&] { encan->UpdateEmbeddedDefinitionName("Name Parse", DEFINITION_PARSE, "Other", false); },
      [&] { encan->UsageOfToken("Name", "Given", false, loaded, notLoaded); },
      [&] { encan->UsageOfDefinition("Name Parse", DEFINITION_PARSE, false, user); },
      [&] { encan->UsageOfDatatype("Name", false, user); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>(call), "Error: Input 'fromParent' must be true");
  // The refusal must come before anything is recorded, otherwise a later save would write a change
  // that was reported as rejected.
  EXPECT_FALSE(encan->IsDirty());
  EXPECT_EQ(encan->ChangesToWrite(), 0u);
  EXPECT_TRUE(notLoaded.empty());
}

// ---- saving ----

TEST_F(ShallowLocale, AWrittenChangeIsNeverWrittenAgain) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  // Both changes go in together and are applied in list order: Middle is appended first, then
  // Given becomes First in both places where it stands, giving the four entries expected below.
  std::vector<LocaleChange> changes{Change(LocaleChange::TOKEN_ADDED, "Name", "Middle", ""),
                                    Change(LocaleChange::TOKEN_RENAMED, "Name", "Given", "First")};
  encan->ApplyChanges(changes);
  const std::string written = Bytes(PathOf("encan.loc.zem"));
  EXPECT_EQ(Read("encan.loc.zem")["Canada Parse"]["tables"], "Token=First,Token=Family,NoSol Token=First,Token=Middle");

  encan->Save();  // not dirty
  encan->ApplyChanges(changes);  // taken already
  std::vector<LocaleChange> again = changes;  // the same changes from a parent that forgot them
  // With the marks gone the list no longer shows that ENCAN took these changes, so the locale has
  // to recognise them from its own record.
  for (LocaleChange& change : again) change.appliedBy.clear();
  encan->ApplyChanges(again);
  EXPECT_EQ(Bytes(PathOf("encan.loc.zem")), written);

  // A token added later under the old name is not renamed by a replay.
  encan->AddToken("Name", "Given", true);
  EXPECT_TRUE(encan->IsDirty());
  encan->Save();
  EXPECT_FALSE(encan->IsDirty());
  // The new Given must stay Given. Replaying the rename saved earlier would turn it into another
  // First.
  EXPECT_EQ(Read("encan.loc.zem")["Canada Parse"]["tables"],
            "Token=First,Token=Family,NoSol Token=First,Token=Middle,Token=Given");
  // A second round shows that the save just made is not replayed either: Suffix is added once and
  // Given still keeps its name.
  encan->AddToken("Name", "Suffix", true);
  encan->Save();
  EXPECT_EQ(Read("encan.loc.zem")["Canada Parse"]["tables"],
            "Token=First,Token=Family,NoSol Token=First,Token=Middle,Token=Given,Token=Suffix");
}

TEST_F(ShallowLocale, AChangeThatTouchesNothingLeavesTheFileAlone) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  const std::string before = Bytes(PathOf("encan.loc.zem"));
  encan->AddToken("Address", "Street", true);  // no parse or extraction item of Address
  EXPECT_FALSE(encan->IsDirty());
  encan->Save();
  EXPECT_EQ(Bytes(PathOf("encan.loc.zem")), before);
  // A change that finds no item to alter is dropped and not kept waiting, so it cannot turn up in
  // a later save.
  EXPECT_EQ(encan->ChangesToWrite(), 0u);
}

TEST_F(ShallowLocale, AFileHeldElsewhereKeepsTheChangesForTheNextSave) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  const std::string before = Bytes(PathOf("encan.loc.zem"));
  const std::string frcanBefore = Bytes(PathOf("frcan.loc.zem"));
  OtherHolder other(kb_.root());
  // Stands in for another program that holds the lock on ENCAN's file while the change arrives.
  other.Hold("encan.loc", ZX_FILE_ZEM);

  std::vector<LocaleChange> changes{Change(LocaleChange::TOKEN_RENAMED, "Name", "Given", "First")};
  const std::string what = WhatOf<ExceptionSingle>([&] { encan->ApplyChanges(changes); });
  // Searching from position 0 and expecting 0 tests that the text starts with the prefix; the
  // engine's wording after the code is left open.
  EXPECT_EQ(what.rfind("TV error " + std::to_string(FILE_LOCKED) + ": ", 0), 0u) << what;
  EXPECT_TRUE(encan->IsDirty());
  // The exception must not cost the change: it stays with the locale, to be written once the lock
  // is free.
  EXPECT_EQ(encan->ChangesToWrite(), 1u);
  EXPECT_EQ(Bytes(PathOf("encan.loc.zem")), before);
  EXPECT_EQ(Bytes(PathOf("frcan.loc.zem")), frcanBefore);  // nothing passed on before it is written

  other.ReleaseAll();
  encan->ApplyChanges(changes);  // nothing new to take: the kept change is written and passed on
  EXPECT_FALSE(encan->IsDirty());
  EXPECT_EQ(Read("encan.loc.zem")["Given Match"]["tables"], "Token=First");
  EXPECT_EQ(Read("frcan.loc.zem")["French Match"]["tables"], "Token=First");
  EXPECT_TRUE(kb_.LockFiles().empty());
}

TEST_F(ShallowLocale, WithLockingOffNothingIsWritten) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  const std::string before = Bytes(PathOf("encan.loc.zem"));
  // The flag is added to the options already set, so the others keep their values. It goes to the
  // knowledge base's session, the one the save uses, and not to the reader's.
  zx_options_set(zem_->Session(), zx_options_get(zem_->Session()) | ZX_OPT_LOCKING_OFF);
  // Unlike ApplyChanges, a single rename just marks the locale as dirty, which leaves the refusal
  // to the explicit Save below.
  encan->RenameToken("Name", "Given", "First", true);
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { encan->Save(); }), "Error: Locale file could not be locked: encan.loc");
  EXPECT_TRUE(encan->IsDirty());
  EXPECT_EQ(Bytes(PathOf("encan.loc.zem")), before);
}

TEST_F(ShallowLocale, AnEditMadeElsewhereBeforeTheSaveSurvives) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  // The rename is still pending in memory while the file changes below. A save that wrote out the
  // copy loaded here would wipe out the other session's edit.
  encan->RenameToken("Name", "Given", "First", true);

  // Another session adds an item and a property meanwhile.
  zx_xml_file* document = nullptr;
  const std::string path = PathOf("encan.loc.zem");
  ASSERT_EQ(zx_xml_read(reader_, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &document), 0);
  ASSERT_EQ(zx_aaaaxf(reader_, document, "Comment", "edited elsewhere"), 0);
  zx_xml_file* item = nullptr;
  ASSERT_EQ(zx_aaaaxe(reader_, "Rirarerodod", "7.0", &item), 0);
  ASSERT_EQ(zx_aaaaxf(reader_, item, "Name", "Later Match"), 0);
  ASSERT_EQ(zx_aaaaxf(reader_, item, "Datatype", "Name"), 0);
  // The item is embedded before its own token is added, and the token goes into the item through
  // the same pointer. Afterwards just the document is released, not the item or the token.
  ASSERT_EQ(zx_aaaaxg(reader_, document, "Rirarerodod", ZX_XML_INCLUDE_EMBEDDED, item), 0);
  zx_xml_file* token = nullptr;
  ASSERT_EQ(zx_aaaaxe(reader_, "Token", "7.0", &token), 0);
  ASSERT_EQ(zx_aaaaxf(reader_, token, "Name", "Given"), 0);
  ASSERT_EQ(zx_aaaaxg(reader_, item, "Token", ZX_XML_INCLUDE_EMBEDDED, token), 0);
  ASSERT_EQ(zx_aaaaxd(reader_, 0, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, document), 0);
  zx_aaaaxj(reader_, document);

  // To pass, the save must start from the file as it is now and apply the pending rename to that,
  // which is also how an item the locale had never seen gets renamed.
  encan->Save();
  document = nullptr;
  ASSERT_EQ(zx_xml_read(reader_, path.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &document), 0);
  // Looked up directly because the facts leave out the document's own properties, and before the
  // release because the value belongs to the document.
  EXPECT_STREQ(PropertyOf(*document, "Comment"), "edited elsewhere");
  const Facts facts = Describe(*document);
  zx_aaaaxj(reader_, document);
  EXPECT_EQ(facts.at("Given Match").at("tables"), "Token=First");
  EXPECT_EQ(facts.at("Later Match").at("tables"), "Token=First");  // the rename reaches the new item too
  // And the locale now sees the file as written.
  EXPECT_EQ(Describe(*encan->Document()), facts);
}

TEST_F(ShallowLocale, TheOlderStoredFormIsWrittenWhereItIs) {
  // With the newer file gone, the .tvd stored next is the one form of ENCAN's locale left to find.
  fs::remove(PathOf("encan.loc.zem"));
  Store(kb_, "encan.loc", "locale/encan.loc", true);
  zem_->Path(kb_.root());
  LocaleShallowImp* encan = Shallow("ENCAN");
  std::vector<LocaleChange> changes{Change(LocaleChange::TOKEN_RENAMED, "Name", "Given", "First")};
  encan->ApplyChanges(changes);
  // Creating a .zem beside the .tvd would leave two stored forms of one locale, so the absence of
  // the file is checked as well as the content of the older one.
  EXPECT_FALSE(fs::exists(PathOf("encan.loc.zem")));
  EXPECT_EQ(Read("encan.loc.tvd")["Given Match"]["tables"], "Token=First");
}

TEST_F(ShallowLocale, ALoopOfParentsEndsAndChangesEachFileOnce) {
  // L1's file now names EN as its parent: EN -> L1 -> EN.
  zx_xml_file* document = nullptr;
  const std::string l1 = PathOf("l1.loc.zem");
  ASSERT_EQ(zx_xml_read(reader_, l1.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, &document), 0);
  ASSERT_EQ(zx_aaaaxf(reader_, document, "Parent Locale", "en.loc"), 0);
  ASSERT_EQ(zx_aaaaxd(reader_, 0, l1.c_str(), ZX_XML_ENCIPHERED | ZX_XML_NAME_AS_IS, document), 0);
  zx_aaaaxj(reader_, document);
  zem_->Path(kb_.root());

  LocaleShallowImp* en = Shallow("EN");
  DefinitionUser user;
  // No locale here defines this name, so nothing shadows the question and it travels round the
  // whole loop; it has to end with no user found.
  EXPECT_FALSE(en->UsageOfDatatype("Nothing", true, user));
  // L1 defines Text itself; FRCAN, below ENCAN, uses L1's.
  std::vector<LocaleChange> changes{Change(LocaleChange::DATATYPE_RENAMED, "Text", "", "Words")};
  en->ApplyChanges(changes);
  EXPECT_EQ(Read("frcan.loc.zem")["Text Stdz"]["Datatype"], "Words");
  // Going round the loop must leave no change waiting for a child that was already reached.
  EXPECT_EQ(en->ChangesToPass(), 0u);
}

// ---- usage ----

TEST_F(ShallowLocale, TokenUsersAreTheDefinitionsWithNoOtherToken) {
  LocaleShallowImp* encan = Shallow("ENCAN");
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  encan->UsageOfToken("Name", "Given", true, loaded, notLoaded);
  // Name Match and Name Stdz use Family too; FRCAN, below, is asked as well.
  EXPECT_EQ(Listed(notLoaded), (std::vector<std::string>{"ENCAN 4 Given Match", "ENCAN 7 Local Stdz",
                                                          "ENCAN 1 Name Gender", "FRCAN 4 French Match"}));
  EXPECT_TRUE(loaded.empty());

  notLoaded.clear();
  // Family always stands beside Given in the items that use it, so no definition would be left
  // without a token and none is listed.
  encan->UsageOfToken("Name", "Family", true, loaded, notLoaded);
  EXPECT_TRUE(notLoaded.empty());
  // ENCAN's own Phone stops the question: FRCAN's Phone Match uses ENCAN's Phone.
  encan->UsageOfToken("Phone", "Number", true, loaded, notLoaded);
  EXPECT_TRUE(notLoaded.empty());
  // After Unload the file is read again.
  EXPECT_EQ(encan->Unload(), 0);
  // Unloading drops the document but not the locale object, so the same pointer can be asked again
  // below.
  EXPECT_EQ(encan->Document(), nullptr);
  // Here the token has the datatype's own name. Whole Name Match lists it as "Token=Name", the
  // entry that becomes "Token=Person" when the datatype is renamed.
  encan->UsageOfToken("Name", "Name", true, loaded, notLoaded);
  EXPECT_EQ(Listed(notLoaded), (std::vector<std::string>{"ENCAN 4 Whole Name Match"}));
}

TEST_F(ShallowLocale, DatatypeAndDefinitionUsersAreFoundBelowUnlessShadowed) {
  LocaleShallowImp* en = Shallow("EN");
  LocaleShallowImp* encan = Shallow("ENCAN");
  struct Case {
    const char* title;
    std::function<bool(DefinitionUser&)> ask;
    const char* found;  // "<ISO> <type> <name>", null: no user
  };
  // A question concerns the item a locale gets from above, so one of its own by that name ends the
  // search at once. Asked of EN, which has its own Name, the datatype has no user although ENCAN
  // uses it; asked of ENCAN, the same name finds Canada Parse.
  const Case cases[] = {
      {"datatype two levels down", [&](DefinitionUser& u) { return en->UsageOfDatatype("Text", true, u); },
       "FRCAN 7 Text Stdz"},
      {"datatype defined by the asked locale", [&](DefinitionUser& u) { return en->UsageOfDatatype("Name", true, u); },
       nullptr},
      {"datatype: first user", [&](DefinitionUser& u) { return encan->UsageOfDatatype("Name", true, u); },
       "ENCAN 5 Canada Parse"},
      {"datatype defined here", [&](DefinitionUser& u) { return encan->UsageOfDatatype("phone", true, u); }, nullptr},
      {"datatype nobody uses", [&](DefinitionUser& u) { return en->UsageOfDatatype("Address", true, u); }, nullptr},
      {"parse definition two levels down",
       [&](DefinitionUser& u) { return en->UsageOfDefinition("Text Parse", DEFINITION_PARSE, true, u); },
       "FRCAN 7 Text Stdz"},
      {"parse definition: first user",
       [&](DefinitionUser& u) { return en->UsageOfDefinition("Name Parse", DEFINITION_PARSE, true, u); },
       "ENCAN 4 Name Match"},
      {"case definition in a token table",
       [&](DefinitionUser& u) { return encan->UsageOfDefinition("Title Case", DEFINITION_CASE, true, u); },
       "ENCAN 7 Local Stdz"},
      {"language guess",
       [&](DefinitionUser& u) {
         return encan->UsageOfDefinition("Language Guess", DEFINITION_GUESS_LANGUAGE, true, u);
       },
       "ENCAN 9 Country Guess"},
      {"parse definition defined here",
       [&](DefinitionUser& u) { return encan->UsageOfDefinition("Canada Parse", DEFINITION_PARSE, true, u); },
       nullptr},
      {"a name of another kind",
       [&](DefinitionUser& u) { return encan->UsageOfDefinition("Name Parse", DEFINITION_MATCH, true, u); },
       nullptr},
  };
  for (const Case& c : cases) {
    DefinitionUser user;
    const bool found = c.ask(user);
    EXPECT_EQ(found, c.found != nullptr) << c.title;
    // Both conditions are needed: the user is filled in when one was found, and a null expectation
    // must not be compared as text. The check above has already reported a mismatch between the
    // two.
    if (found && c.found) {
      EXPECT_EQ(user.iso + " " + std::to_string(user.definitionType) + " " + user.definitionName, c.found) << c.title;
    }
  }
}

TEST_F(ShallowLocale, LibraryUsersInPropertiesRecordsEmbeddedFilesAndChopTables) {
  // The users expected when the question starts at EN. Both ENCAN and its child are covered, and a
  // library named inside a chop table is charged to the definitions that use that table, with the
  // note "(chop table)".
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"given.vcb", {"ENCAN 2 Name Extract"}},                              // a property
      {"names.rgx", {"ENCAN 4 Name Match"}},                                // a record key two levels in
      {"family.vcb", {"ENCAN 3 Name Ident"}},                               // a text field
      {"chopwords.vcb", {"ENCAN 5 Canada Parse (chop table)", "FRCAN 4 Phone Match (chop table)"}},
      {"names.chp", {"ENCAN 5 Canada Parse", "FRCAN 4 Phone Match"}},       // the chop table itself
      {"../chopinfo/phone.chp", {"ENCAN 5 Phone Parse"}},                   // compared, never followed
      {"unused.vcb", {}},
  };
  for (const auto& [file, users] : cases) {
    std::vector<UserOfFileLoaded> loaded;
    std::vector<UserOfFileNotLoaded> notLoaded;
    zem_->UsageOfLibrary(file, "EN", false, loaded, notLoaded);  // ENCAN: child and language child, asked once
    EXPECT_EQ(Listed(notLoaded), users) << file;
    EXPECT_TRUE(loaded.empty());
    notLoaded.clear();
    // Shallow locales do not count as loaded, so the same question now finds nobody even though
    // their files were read a moment ago.
    zem_->UsageOfLibrary(file, "EN", true, loaded, notLoaded);  // loaded locales only
    EXPECT_TRUE(notLoaded.empty()) << file;
  }
  std::vector<Locale*> active;
  zem_->LoadedLocales(active);
  // Answering from the files must not activate a locale as a side effect.
  EXPECT_TRUE(active.empty());

  // A chop table that cannot be read stops the search.
  fs::remove(kb_.root() + "/chopinfo/names.chp.zem");
  // Set again after the removal, so that the search has to go to the disk for the chop table and
  // cannot use what was read for the cases above.
  zem_->Path(kb_.root());
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> notLoaded;
  // The name x.vcb does not occur in the cases above. The search cannot rule it out without
  // opening the chop table, and it must report the failure, not answer that there is no user.
  const std::string what = WhatOf<ExceptionSingle>([&] { zem_->UsageOfLibrary("x.vcb", "ENCAN", false, loaded, notLoaded); });
  EXPECT_EQ(what.rfind("TV error -", 0), 0u) << what;
}

TEST_F(ShallowLocale, TheKnowledgeBaseObjectMakesShallowLocalesAndReplacesThemOnActivation) {
  LocaleImp* encan = zem_->LoadLocaleShallow("ENCAN");
  ASSERT_NE(encan, nullptr);
  EXPECT_TRUE(encan->IsShallow());
  // A second request returns the object already made; a new one would lose changes still waiting
  // in the first.
  EXPECT_EQ(zem_->LoadLocaleShallow("ENCAN"), encan);
  EXPECT_EQ(zem_->LocaleIfLoaded("ENCAN"), encan);
  EXPECT_EQ(static_cast<LocaleShallowImp*>(encan)->FileName(), "encan.loc");
  // Besides listing the child's code, this gives FRCAN an object of its own, which is found below
  // without having been asked for by name.
  encan->PopulateChildLocales();
  EXPECT_EQ(encan->ChildIsoCodes(), (std::vector<std::string>{"FRCAN"}));
  ASSERT_NE(zem_->LocaleIfLoaded("FRCAN"), nullptr);
  EXPECT_TRUE(zem_->LocaleIfLoaded("FRCAN")->IsShallow());
  // A locale whose file cannot be read gets no object.
  fs::remove(PathOf("l1.loc.zem"));
  // This needs L1 not to have been loaded so far, as an existing object would be returned without
  // reading the file.
  EXPECT_THROW(zem_->LoadLocaleShallow("L1"), ExceptionSingle);
  // The failed load must not leave a half-made locale registered, which later callers would take
  // for a usable one.
  EXPECT_EQ(zem_->LocaleIfLoaded("L1"), nullptr);
}

}  // namespace
