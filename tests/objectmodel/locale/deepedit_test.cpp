// The deep locale's editing: unique names of copies, removals refused by a
// user anywhere below, the usage questions, deep copies, and the five
// changes reaching every locale below exactly once, whether it is loaded
// before the change, after it, or not until the save.
//
// Fixtures: tests/kb/deepedit holds L1 <- EN (datatype Name) <- ENGBR, whose
// parse, extraction, match and standardization items are on Name (the match
// and standardization embed the parse "Name Parse"); tests/kb/deepedit-own
// holds an ENGBR with its own datatype Name and its own "Name Parse".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/locale/ImplementLocaleShallow.h"
#include "objectmodel/support/DefinitionKinds.h"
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

using tvpptest::WhatOf;

template <class F>
DefinitionUser UserOf(F&& call) {
  try {
    call();
  } catch (const ExceptionUsedByOther& e) {
    return e.User();
  }
  return {"nothing thrown", DEFINITION_NONE, ""};
}

// Flattens a user to "ISO type name" with the type as its number: a match definition Mine in EN
// reads "EN 4 Mine". The expected strings below rely on these numbers: 0 case, 2 extraction, 4
// match, 5 parse, 7 standardization.
std::string Describe(const DefinitionUser& user) {
  return user.iso + " " + std::to_string(user.definitionType) + " " + user.definitionName;
}

// Keeps the order of the locale's list, so comparing the result checks positions as well as names.
Strings NamesOf(const std::vector<Datatype*>& datatypes) {
  Strings names;
  for (const Datatype* datatype : datatypes) names.push_back(datatype->Name());
  return names;
}

Strings NamesOf(const std::vector<DefinitionImp*>& definitions) {
  Strings names;
  for (const DefinitionImp* definition : definitions) names.push_back(definition->Name());
  return names;
}

// The stub lines that reached a locale ("... @<ISO>/<name>").
Strings LinesAt(const std::string& iso) {
  // The search text is closed by " @" before the ISO code and "/" after it. Without the slash,
  // asking for EN would also collect the lines of ENGBR.
  Strings lines;
  for (const std::string& line : RecordingLog())
    if (line.find(" @" + iso + "/") != std::string::npos) lines.push_back(line);
  return lines;
}

// Every "property=value" of a document and of the documents it embeds.
void Properties(const zx_xml_file* file, Strings& out) {
  // An include without a document has a null file; it adds nothing and ends that branch of the
  // recursion.
  if (!file) return;
  for (int i = 0; i < file->property_count; ++i)
    out.push_back(std::string(file->properties[i].name) + "=" + file->properties[i].value);
  // Embedded documents are walked like the outer one and duplicates are kept, so a name stored
  // both in an item and in a document embedded in it counts once for each place. The counts
  // expected from StoredEngbr depend on this.
  for (int i = 0; i < file->include_count; ++i) Properties(file->includes[i].file, out);
}

class DeepEditTest : public ::testing::Test {
 protected:
  // The log and the engine rows are reached through free functions and outlive a single test, so
  // they are emptied before anything is loaded. The recording rows must be in place before a test
  // activates a locale, or Make's casts to RecordingKind would give null.
  void SetUp() override {
    RecordingLog().clear();
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) RecordingEngine(static_cast<DefinitionType>(t)).clear();
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    stubs_ = std::make_unique<RecordingRows>();
  }
  // The order matters: releasing the zem comes first, while the recording rows that made the stubs
  // are still installed. The knowledge base stays until the fixture itself is destroyed, so its
  // files outlast the objects loaded from them.
  void TearDown() override {
    ReleaseZem();
    stubs_.reset();
  }

  // L1, EN and ENGBR (the one of tests/kb/deepedit-own when own).
  void Root(bool own = false) {
    // Can be called repeatedly in one test, once per table row. Each call builds a new knowledge
    // base and points the zem at it, so locale, datatype and definition pointers taken before the
    // call must be fetched again. The new Kb is constructed before the old one is deleted.
    kb_.reset(new Kb());
    kb_->Add("l1", Form::Zem, "deepedit");
    kb_->Add("en", Form::Zem, "deepedit");
    kb_->Add("engbr", Form::Zem, own ? "deepedit-own" : "deepedit");
    zem_->Path(kb_->root());
    // What the stubs of ENGBR's items are called, as its file names them.
    RecordingEngine(DEFINITION_PARSE) = {{own ? "Name Parse" : "GB Parse", "Name"}};
    // Each row entry pairs a definition's name with its datatype. A test that wants other stubs in
    // ENGBR overwrites the row after Root and before activating the locale.
    RecordingEngine(DEFINITION_EXTRACTION) = {{"GB Extract", "Name"}};
    RecordingEngine(DEFINITION_MATCH) = {{"GB Match", "Name"}};
    RecordingEngine(DEFINITION_STANDARDIZATION) = {{"GB Stdz", "Name"}};
  }
  // Null has two meanings here: the locale has no object at all, or it has only a shallow one.
  // Tests use this to tell a deep ENGBR from the other states without loading anything.
  LocaleDeepImp* Deep(const std::string& iso) const {
    return dynamic_cast<LocaleDeepImp*>(zem_->LocaleIfLoaded(iso));
  }
  LocaleDeepImp* Activate(const std::string& iso) { return dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale(iso)); }
  template <class Kind>
  RecordingKind<Kind>* Make(LocaleDeepImp* locale, const std::string& name, const std::string& datatype = "Name") {
    // The cast yields the stub so that a test can set its tokens, embedded names or libraries
    // directly. It gives null if the definition was not made by the recording row of that kind.
    return dynamic_cast<RecordingKind<Kind>*>(
        locale->CreateDefinition(RecordingKind<Kind>::TYPE, name, datatype));
  }
  // The properties of ENGBR's file as stored now.
  Strings StoredEngbr() const {
    // Reads the file from disk and not the loaded objects, so it shows only what has been written.
    // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    XmlDocument document(zem_->Session());
    EXPECT_EQ(zx_xml_read(zem_->Session(), kb_->Locale("engbr.loc.zem").c_str(), ZX_XML_ENCIPHERED, document.Out()), 0);
    Strings out;
    Properties(document.get(), out);
    return out;
  }

  // Borrowed: obtained in SetUp and given back through ReleaseZem, not deleted here.
  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
  std::unique_ptr<RecordingRows> stubs_;
};

// Compares whole strings, so "Name=First Name" is not counted for a property such as
// "Datatype=First Name" or for a longer value.
size_t Count(const Strings& list, const std::string& item) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), item));
}

// ---- unique names ----

TEST_F(DeepEditTest, CopiesTakeTheFirstFreeName) {
  // The rule behind the table: prefix + name + suffix is tried first, then the same with " (2)", "
  // (3)" and so on until one is free. With "p a s" and "P A S (2)" taken, "P A S" is blocked by
  // the first and "P A S (2)" by the second, which leaves "P A S (3)".
  struct Case {
    Strings taken;  // definitions of the match kind made beside "A" first
    const char* prefix;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {{"A (2)"}, "", "", "A (3)"},
      {{}, "", "", "A (2)"},  // the unchanged name is never tried
      {{}, "P ", "", "P A"},
      {{"P A"}, "P ", "", "P A (2)"},
      {{}, "", " S", "A S"},
      {{}, "P ", " S", "P A S"},
      {{"p a s", "P A S (2)"}, "P ", " S", "P A S (3)"},  // other letter case is taken too
      {{"a (2)"}, "", "", "A (3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + "A" + c.suffix);
    Root();
    // Replaces the "GB Match" entry set by Root, so that the match definition at index 0, the
    // source of the copy, is called "A". It has to happen before the activation that makes the
    // stubs.
    RecordingEngine(DEFINITION_MATCH) = {{"A", "Name"}};
    LocaleDeepImp* engbr = Activate("ENGBR");
    for (const std::string& name : c.taken) Make<DefinitionMatch>(engbr, name);
    Definition* copy = engbr->CopyDefinition(engbr->DefinitionsOf(DEFINITION_MATCH)[0], c.prefix, c.suffix);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), c.expected);
    EXPECT_EQ(copy->Datatype(), "Name");
    // The copy is appended after its source and after the definitions made for the row.
    EXPECT_EQ(engbr->DefinitionsOf(DEFINITION_MATCH).back(), copy);
  }

  // Datatypes start at the name itself; the engine makes the copy.
  Root();
  LocaleDeepImp* en = Activate("EN");
  Datatype* name = en->Datatypes()[0];
  // The three copies build on each other. "PName" is free. "pName" then collides with it because
  // letter case is ignored, giving "pName (2)". With neither prefix nor suffix the first candidate
  // is "Name", which the source itself holds, giving "Name (2)".
  EXPECT_EQ(en->CopyDatatype(name, "P", "")->Name(), "PName");
  EXPECT_EQ(en->CopyDatatype(name, "p", "")->Name(), "pName (2)");
  EXPECT_EQ(en->CopyDatatype(name, "", "")->Name(), "Name (2)");
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name", "PName", "pName (2)", "Name (2)"}));
  EXPECT_EQ(NamesOf(en->Datatypes()[3]->Tokens()[0] ? en->Datatypes() : en->Datatypes()).size(), 4u);
  // A copied datatype brings its tokens along in the same order: Given Name at 0, Family Name at
  // 1.
  EXPECT_EQ(en->Datatypes()[3]->Tokens()[1]->Name(), "Family Name");
  // The engine must agree with the objects on both name and position: index 3 is the copy made
  // last.
  char stored[ZX_DATATYPE_NAME_SIZE] = {0};
  EXPECT_EQ(zx_datatype_name_get_by_index(zem_->Session(), 3, stored), 0);
  EXPECT_STREQ(stored, "Name (2)");
}

TEST_F(DeepEditTest, ACopyIsMadeInTheSourcesOwnLocale) {
  Root();
  LocaleDeepImp* engbr = Activate("ENGBR");
  LocaleDeepImp* en = Deep("EN");
  Make<DefinitionCase>(en, "Proper");
  // Both copies are requested from ENGBR but their sources belong to EN. The source's owner
  // decides where the copy goes, so a child cannot end up with a copy of something it merely
  // inherits.
  Datatype* copied = engbr->CopyDatatype(en->Datatypes()[0], "", " Copy");
  Definition* copy = engbr->CopyDefinition(en->DefinitionsOf(DEFINITION_CASE)[0], "", "");
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name", "Name Copy"}));
  EXPECT_TRUE(engbr->Datatypes().empty());
  EXPECT_EQ(static_cast<DatatypeImp*>(copied)->OwnerLocale(), static_cast<LocaleImp*>(en));
  EXPECT_EQ(NamesOf(en->DefinitionsOf(DEFINITION_CASE)), (Strings{"Proper", "Proper (2)"}));
  EXPECT_EQ(dynamic_cast<DefinitionImp*>(copy)->Locale(), en);
}

// ---- removals ----

TEST_F(DeepEditTest, ADatatypeInUseBelowIsNotRemoved) {
  // The first row shows the order of the search: ENGBR uses Name as well, yet the answer is EN's
  // own "Mine", so the locale itself is asked before those below. The second and third rows name
  // different users of the same ENGBR, because its objects are searched by kind (2 comes before 4,
  // 5 and 7) and its file in the order it is written.
  struct Case {
    const char* name;
    bool own;              // ENGBR has its own datatype Name
    bool engbrLoaded;      // deep, else only its file
    bool madeHere;         // EN has a definition on Name too
    const char* expected;  // the user, or "" when the removal goes through
  } cases[] = {
      {"used here", false, true, true, "EN 4 Mine"},
      {"used in a deep child", false, true, false, "ENGBR 2 GB Extract"},  // kind by kind
      {"used in a child's file", false, false, false, "ENGBR 5 GB Parse"},  // in file order
      {"shadowed by a deep child", true, true, false, ""},
      {"shadowed in a child's file", true, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root(c.own);
    // Activating ENGBR loads its parent deep too, so EN can be taken from it. Activating EN alone
    // leaves ENGBR without an object, and the question has to be answered from its file.
    LocaleDeepImp* en = c.engbrLoaded ? Activate("ENGBR")->ParentLocale() : Activate("EN");
    if (c.madeHere) Make<DefinitionMatch>(en, "Mine");
    // Cleared after the setup, so that the empty log expected below speaks only of the refused
    // removal.
    RecordingLog().clear();
    if (*c.expected) {
      EXPECT_EQ(Describe(UserOf([&] { en->RemoveDatatype("Name"); })), c.expected);
      // CanBeRemoved must give the same answer as the removal itself: false where RemoveDatatype
      // throws, true where it goes through.
      EXPECT_FALSE(en->Datatypes()[0]->CanBeRemoved());
      // Nothing changed: object, engine and definitions.
      EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name"}));
      char stored[ZX_DATATYPE_NAME_SIZE] = {0};
      // The engine call takes a session and an index but no locale, so EN has to be made current
      // before its datatype 0 is read.
      en->MakeCurrent();
      EXPECT_EQ(zx_datatype_name_get_by_index(zem_->Session(), 0, stored), 0);
      EXPECT_STREQ(stored, "Name");
      EXPECT_TRUE(RecordingLog().empty());
    } else {
      EXPECT_TRUE(en->Datatypes()[0]->CanBeRemoved());
      EXPECT_NO_THROW(en->RemoveDatatype("Name"));
      EXPECT_TRUE(en->Datatypes().empty());
      EXPECT_FALSE(en->DatatypeExists("Name"));
    }
  }
  // A name that matches no datatype is let be.
  Root();
  LocaleDeepImp* en = Activate("EN");
  // Datatype names are matched with exact letter case here, so "name" does not hit "Name". An
  // unknown name is ignored, unlike RemoveDefinition, which throws for one.
  EXPECT_NO_THROW(en->RemoveDatatype("name"));
  EXPECT_NO_THROW(en->RemoveDatatype("Other"));
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name"}));
}

// Walks the pairs of an embedded kind and a kind that can embed it. Each row first removes "Inner"
// while "Outer" embeds nothing, then creates it anew, embeds it and expects the removal to be
// refused.
TEST_F(DeepEditTest, AnEmbeddedDefinitionIsNotRemoved) {
  struct Case {
    DefinitionType removed;
    DefinitionType user;
  } cases[] = {
      {DEFINITION_CASE, DEFINITION_STANDARDIZATION},
      {DEFINITION_PARSE, DEFINITION_GENDER},
      {DEFINITION_PARSE, DEFINITION_MATCH},
      {DEFINITION_PARSE, DEFINITION_STANDARDIZATION},
      {DEFINITION_GUESS_LANGUAGE, DEFINITION_GUESS_LOCALE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.removed) + " in " + std::to_string(c.user));
    Root();
    LocaleDeepImp* en = Activate("EN");
    en->CreateDefinition(c.removed, "Inner", "Name");
    auto* user = dynamic_cast<DefinitionImp*>(en->CreateDefinition(c.user, "Outer", "Name"));
    // Embedding it under another kind does not count.
    const DefinitionType other = c.removed == DEFINITION_PARSE ? DEFINITION_CASE : DEFINITION_PARSE;
    RecordingLog().clear();
    EXPECT_NO_THROW(en->RemoveDefinition(c.removed, "Inner")) << "nobody embeds it";
    // The first "Inner" is gone, so a second one is needed as the target of the refused removal.
    en->CreateDefinition(c.removed, "Inner", "Name");
    ASSERT_NE(user, nullptr);
    // The stub of the user's kind keeps its embedded names in the same member.
    if (auto* stub = dynamic_cast<RecordingKind<DefinitionStandardization>*>(user))
      stub->embedded = {{"Inner", other}, {"Inner", c.removed}};
    else if (auto* gender = dynamic_cast<RecordingKind<DefinitionGender>*>(user))
      gender->embedded = {{"Inner", c.removed}};
    else if (auto* match = dynamic_cast<RecordingKind<DefinitionMatch>*>(user))
      match->embedded = {{"Inner", c.removed}};
    else if (auto* guess = dynamic_cast<RecordingKind<DefinitionGuessLocale>*>(user))
      guess->embedded = {{"Inner", c.removed}};
    // For a standardization, "Outer" lists "Inner" under another kind first and under the right
    // kind second. The user must be found by name and kind together, past the entry that does not
    // count.
    EXPECT_EQ(Describe(UserOf([&] { en->RemoveDefinition(c.removed, "Inner"); })),
              "EN " + std::to_string(c.user) + " Outer");
    EXPECT_EQ(NamesOf(en->DefinitionsOf(c.removed)), (Strings{"Inner"}));
    // These three lines come from the first removal and from making "Inner" again. The refused
    // removal adds none, so the check for users runs before the definition is unloaded.
    EXPECT_EQ(RecordingLog(), (Strings{"Unload Inner @EN/Inner", "destroy " + std::to_string(c.removed) + " Inner",
                                  "create " + std::to_string(c.removed) + " Inner"}));
  }
}

TEST_F(DeepEditTest, DefinitionRemovalAsksTheLocalesBelow) {
  // ENGBR's match and standardization embed "Name Parse".
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "deep child" : "child's file");
    Root();
    LocaleDeepImp* en = Activate("EN");
    // With a deep ENGBR its match stub is told by hand what it embeds. Otherwise the embedded
    // parse is found in ENGBR's file. Both ways must name the same user.
    if (loaded) {
      Activate("ENGBR");
      static_cast<RecordingKind<DefinitionMatch>*>(Deep("ENGBR")->DefinitionsOf(DEFINITION_MATCH)[0])->embedded = {
          {"Name Parse", DEFINITION_PARSE}};
    }
    // ENGBR's only parse definition is "GB Parse", so its references to "Name Parse" resolve to
    // the one made here in EN.
    en->CreateDefinition(DEFINITION_PARSE, "Name Parse", "Name");
    EXPECT_EQ(Describe(UserOf([&] { en->RemoveDefinition(DEFINITION_PARSE, "Name Parse"); })), "ENGBR 4 GB Match");
    EXPECT_EQ(en->DefinitionsOf(DEFINITION_PARSE).size(), 1u);
  }
  // A child with its own "Name Parse" hides the parent's.
  Root(true);
  // ENGBR has no object here, so its own "Name Parse" is recognised from its file. Its match and
  // standardization embed that one, and EN's can go.
  LocaleDeepImp* en = Activate("EN");
  en->CreateDefinition(DEFINITION_PARSE, "Name Parse", "Name");
  EXPECT_NO_THROW(en->RemoveDefinition(DEFINITION_PARSE, "Name Parse"));

  // The removal above succeeded, so the same call now finds nothing and throws. The next check
  // shows that the lookup is sensitive to letter case: "EXACT" does not find "Exact".
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->RemoveDefinition(DEFINITION_PARSE, "Name Parse"); }),
            "Error: No such definition");
  en->CreateDefinition(DEFINITION_PARSE, "Exact", "Name");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->RemoveDefinition(DEFINITION_PARSE, "EXACT"); }),
            "Error: No such definition");
  // The type is checked before the name is looked up: "Exact" exists, yet the message is about the
  // type.
  for (int bad : {10, 11, -1})
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->RemoveDefinition(static_cast<DefinitionType>(bad), "Exact"); }),
              "Error: Invalid definition type");
}

TEST_F(DeepEditTest, OnlyTheSingleTokenOfADefinitionBlocksItsRemoval) {
  Root();
  LocaleDeepImp* en = Activate("EN");
  // A definition blocks a token's removal when that token is its only one. "Given Only" therefore
  // blocks Given Name, while "Both" would still have one token left whichever is removed. Family
  // Name stands alone only in "Other Datatype", which is not on Name, and in a parse definition,
  // so it can go.
  Make<DefinitionMatch>(en, "Given Only")->tokens = {"Given Name"};
  Make<DefinitionMatch>(en, "Both")->tokens = {"Family Name", "Given Name"};
  Make<DefinitionMatch>(en, "Other Datatype", "Text")->tokens = {"Family Name"};
  Make<DefinitionParse>(en, "Parse Only")->tokens = {"Family Name"};  // parse definitions do not block
  Datatype* name = en->Datatypes()[0];
  EXPECT_FALSE(name->Tokens()[0]->CanBeRemoved());
  EXPECT_EQ(Describe(UserOf([&] { name->RemoveToken(name->Tokens()[0]); })), "EN 4 Given Only");
  EXPECT_EQ(name->Tokens().size(), 2u);

  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> files;
  // With false, locales that have no object are searched through their files. That is why the
  // answer comes in two lists: definition objects for loaded locales, ISO code and names for the
  // others.
  en->UsageOfToken("Name", "Given Name", false, loaded, files);
  // "Both" uses Given Name too but is not reported, since it does not depend on that token alone.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].locale, static_cast<Locale*>(en));
  EXPECT_EQ(loaded[0].definition->Name(), "Given Only");
  EXPECT_FALSE(loaded[0].flag);
  // ENGBR's file: "GB Match" uses Given Name alone.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].iso, "ENGBR");
  EXPECT_EQ(files[0].definitionName, "GB Match");

  EXPECT_TRUE(name->Tokens()[1]->CanBeRemoved());
  RecordingLog().clear();
  name->RemoveToken(name->Tokens()[1]);
  // Removing the token also tells the definitions in the same locale: "Both" had Family Name in
  // its row and must hear of it exactly once.
  EXPECT_EQ(Count(RecordingLog(), "RemoveToken Name/Family Name @EN/Both"), 1u);
}

// ---- the five changes ----

// A change made in EN, by kind: what the stubs of an ENGBR that does not
// shadow it hear, and the properties its file holds afterwards.
struct ChangeKind {
  // Shown in the trace of a failing combination, together with the shadowing and the moment of
  // loading.
  const char* name;
  // Run against EN as Root and Activate leave it, with the datatype Name at index 0 and its tokens
  // Given Name and Family Name.
  std::function<void(LocaleDeepImp& en)> make;
  // Must be written in sorted order: the test sorts what was heard but compares it with this list
  // as it stands.
  Strings heard;                // the lines at ENGBR
  // The full "property=value" text, since Count looks for equal strings.
  std::string stored;           // a property of ENGBR's file
  // A shadowed ENGBR must still show the count before; one that takes the change must show the
  // count after. Embedded documents are counted as well.
  size_t storedBefore, storedAfter;  // its count before and after
};

// A new token is logged as one AddToken carrying its final name, with no rename line, although
// AddToken and Name are two calls. All four stubs hear of it, but the file gains "Name=Title" only
// twice, because only items with a row of tokens store it. A renamed datatype is stored four
// times, a renamed embedded parse twice, once for each item that embeds it.
std::vector<ChangeKind> ChangeKinds() {
  return {
      {"token added",
       [](LocaleDeepImp& en) { en.Datatypes()[0]->AddToken()->Name("Title"); },
       // Every kind: the ones with a row of tokens offer the new one.
       {"AddToken Name/Title @ENGBR/GB Extract", "AddToken Name/Title @ENGBR/GB Match",
        "AddToken Name/Title @ENGBR/GB Parse", "AddToken Name/Title @ENGBR/GB Stdz"},
       "Name=Title",
       0,
       2},
      {"token removed",
       [](LocaleDeepImp& en) {
         Datatype* name = en.Datatypes()[0];
         name->RemoveToken(name->Tokens()[1]);
       },
       {"RemoveToken Name/Family Name @ENGBR/GB Extract", "RemoveToken Name/Family Name @ENGBR/GB Match",
        "RemoveToken Name/Family Name @ENGBR/GB Parse", "RemoveToken Name/Family Name @ENGBR/GB Stdz"},
       "Name=Family Name",
       2,
       0},
      {"token renamed",
       [](LocaleDeepImp& en) { en.Datatypes()[0]->Tokens()[0]->Name("First Name"); },
       {"RenameToken Name/Given Name -> First Name @ENGBR/GB Extract",
        "RenameToken Name/Given Name -> First Name @ENGBR/GB Match",
        "RenameToken Name/Given Name -> First Name @ENGBR/GB Parse",
        "RenameToken Name/Given Name -> First Name @ENGBR/GB Stdz"},
       "Name=First Name",
       0,
       4},
      {"datatype renamed",
       [](LocaleDeepImp& en) { en.Datatypes()[0]->Name("Person"); },
       {"UpdateDatatypeName Name -> Person @ENGBR/GB Extract", "UpdateDatatypeName Name -> Person @ENGBR/GB Match",
        "UpdateDatatypeName Name -> Person @ENGBR/GB Parse", "UpdateDatatypeName Name -> Person @ENGBR/GB Stdz"},
       "Datatype=Person",
       0,
       4},
      {"embedded definition renamed",
       [](LocaleDeepImp& en) { en.UpdateEmbeddedDefinitionName("Name Parse", DEFINITION_PARSE, "Person Parse", false); },
       {"UpdateEmbeddedDefinitionName Name Parse -> Person Parse @ENGBR/GB Match",
        "UpdateEmbeddedDefinitionName Name Parse -> Person Parse @ENGBR/GB Stdz"},
       "Zivivuruvu=Person Parse",
       0,
       2},
  };
}

// Takes its list by value, so the caller's order is left alone.
Strings Sorted(Strings list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Runs the five changes against both forms of ENGBR and four moments of loading, 40 combinations
// in all. Each starts from a new Root, because the changes alter the objects and, once delivered,
// the files.
TEST_F(DeepEditTest, EveryChangeReachesEveryLocaleBelowExactlyOnce) {
  // BEFORE has ENGBR deep when the change is made. AFTER activates it later, so the change must
  // come from EN's log. SHALLOW_THEN_ACTIVATED gives it a shallow object first and turns that into
  // a deep one. AT_SAVE leaves it to DeliverChanges.
  enum When { BEFORE, AFTER, SHALLOW_THEN_ACTIVATED, AT_SAVE };
  const char* whenNames[] = {"loaded before", "loaded after", "shallow, then activated", "not until the save"};
  for (const ChangeKind& kind : ChangeKinds())
    for (bool own : {false, true})
      for (When when : {BEFORE, AFTER, SHALLOW_THEN_ACTIVATED, AT_SAVE}) {
        SCOPED_TRACE(std::string(kind.name) + (own ? ", shadowed, " : ", ") + whenNames[when]);
        Root(own);
        LocaleDeepImp* en = when == BEFORE ? Activate("ENGBR")->ParentLocale() : Activate("EN");
        if (when == SHALLOW_THEN_ACTIVATED) en->PopulateChildLocales();
        // Loading may write lines of its own, so the log starts empty right before the change.
        RecordingLog().clear();
        kind.make(*en);
        // Activation happens between the change and the save. A change applied both on loading and
        // on delivery would show up as doubled lines in the log.
        if (when == AFTER || when == SHALLOW_THEN_ACTIVATED) Activate("ENGBR");
        en->DeliverChanges();
        en->DeliverChanges();  // a second save applies nothing
        const Strings heard = LinesAt("ENGBR");
        if (when == AT_SAVE) {
          EXPECT_TRUE(heard.empty());
          // The save reaches ENGBR through a shallow object and does not load it deep, which is
          // why no stub heard anything and the file has to be read instead.
          EXPECT_TRUE(zem_->LocaleIfLoaded("ENGBR")->IsShallow());
          const Strings stored = StoredEngbr();
          EXPECT_EQ(Count(stored, kind.stored), own ? kind.storedBefore : kind.storedAfter);
        } else {
          // A shadowed ENGBR hears nothing: its own datatype Name hides EN's for the first four
          // changes, and its own "Name Parse" does so for the last.
          EXPECT_EQ(Sorted(heard), own ? Strings{} : kind.heard);
        }
        // ENGBR is the only child, so once it has the change EN's log has nothing left to keep.
        // ENGBR's own log must be empty too.
        EXPECT_TRUE(en->Changes().empty());
        if (LocaleDeepImp* engbr = Deep("ENGBR")) {
          EXPECT_TRUE(engbr->Changes().empty());
        }
      }
}

TEST_F(DeepEditTest, TheLogKeepsAChangeUntilEveryChildHasIt) {
  Root();
  LocaleDeepImp* en = Activate("EN");
  en->Datatypes()[0]->Name("Person");  // ENGBR has no object yet
  ASSERT_EQ(en->Changes().size(), 1u);
  // An entry holds the kind of change and its names; for a renamed datatype the old name is in
  // first and the new one in third.
  EXPECT_EQ(en->Changes()[0].kind, LocaleChange::DATATYPE_RENAMED);
  EXPECT_EQ(en->Changes()[0].first, "Name");
  EXPECT_EQ(en->Changes()[0].third, "Person");
  EXPECT_TRUE(en->Changes()[0].appliedBy.empty());
  // Once the children are there, a change reaches them at once; held in a
  // shallow child's memory, it stays logged until written.
  en->PopulateChildLocales();
  en->UpdateEmbeddedDefinitionName("Name Parse", DEFINITION_PARSE, "Person Parse", false);
  ASSERT_EQ(en->Changes().size(), 2u);
  // Applied and written are two separate states: the entry is already marked for ENGBR but stays
  // in the log, because the change exists only in the dirty shallow object.
  EXPECT_TRUE(en->Changes()[1].AppliedBy("ENGBR"));
  auto* engbr = dynamic_cast<LocaleShallowImp*>(zem_->LocaleIfLoaded("ENGBR"));
  ASSERT_NE(engbr, nullptr);
  EXPECT_TRUE(engbr->IsDirty());
  // Delivery writes the shallow child. Only then may the log drop its entries and the child stop
  // being dirty.
  en->DeliverChanges();
  EXPECT_TRUE(en->Changes().empty());
  EXPECT_FALSE(engbr->IsDirty());
  // The file must hold both changes: the one logged before ENGBR had an object and the one made
  // while it was shallow.
  const Strings stored = StoredEngbr();
  EXPECT_EQ(Count(stored, "Datatype=Person"), 4u);
  EXPECT_EQ(Count(stored, "Zivivuruvu=Person Parse"), 2u);
  // A deep child takes a change at once: nothing is logged.
  Activate("ENGBR");
  Deep("ENGBR")->Datatypes();
  en->Datatypes()[0]->AddToken()->Name("Title");
  EXPECT_TRUE(en->Changes().empty());
}

TEST_F(DeepEditTest, AChangeThatCannotReachAReadOnlyLocaleBelowIsRefused) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "shadowed" : "not shadowed");
    Root(own);
    LocaleDeepImp* en = Activate("EN");
    OtherHolder other(kb_->root());
    // The file has to be held before ENGBR is activated, since that is when the locale finds it
    // taken and becomes read-only. EN's file is not held, so EN stays writable.
    other.Hold("engbr.loc", ZX_FILE_ZEM);
    LocaleDeepImp* engbr = Activate("ENGBR");
    ASSERT_TRUE(engbr->ReadOnly());
    ASSERT_FALSE(en->ReadOnly());
    Datatype* name = en->Datatypes()[0];
    RecordingLog().clear();
    // A shadowed ENGBR has nothing to update, so its being read-only must not stop an edit in EN.
    // WhatOf reports "nothing thrown" for such a call.
    const std::string refused = own ? "nothing thrown" : "Error: Locale loaded read-only: ENGBR";
    // The four edits run one after another on the same datatype. When refused, each must leave the
    // tokens and names as they were, or the next would start from a changed state. When shadowed,
    // all go through and the last one leaves the name "Person".
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { name->Tokens()[0]->Name("First"); }), refused);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { name->AddToken()->Name("Title"); }), refused);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { name->RemoveToken(name->Tokens()[1]); }), refused);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { name->Name("Person"); }), refused);
    if (!own) {
      // Nothing changed, in the objects or the engine.
      EXPECT_EQ(name->Name(), "Name");
      EXPECT_EQ(name->Tokens()[0]->Name(), "Given Name");
      EXPECT_EQ(name->Tokens()[1]->Name(), "Family Name");
      char stored[ZX_DATATYPE_NAME_SIZE] = {0};
      // ENGBR was the locale activated last, so EN is made current before the engine is asked for
      // its datatype.
      en->MakeCurrent();
      EXPECT_EQ(zx_datatype_name_get_by_index(zem_->Session(), 0, stored), 0);
      EXPECT_STREQ(stored, "Name");
      EXPECT_TRUE(RecordingLog().empty());
      EXPECT_TRUE(en->Changes().empty());
    } else {
      EXPECT_EQ(name->Name(), "Person");
    }
    // Setting the path again drops the loaded locales while the other holder still has the file;
    // the holder goes at the end of the loop body.
    zem_->Path(kb_->root());
  }
}

TEST_F(DeepEditTest, AReadOnlyLocaleLoadedAfterAChangeKeepsItForTheSave) {
  Root();
  LocaleDeepImp* en = Activate("EN");
  // Accepted, unlike in the test before, because ENGBR has no object yet and nothing shows that it
  // will be read-only. The change is only logged.
  en->Datatypes()[0]->Name("Person");
  OtherHolder other(kb_->root());
  other.Hold("engbr.loc", ZX_FILE_ZEM);
  LocaleDeepImp* engbr = Activate("ENGBR");
  ASSERT_TRUE(engbr->ReadOnly());
  EXPECT_TRUE(LinesAt("ENGBR").empty());
  // The conflict comes out at the save. The failed delivery must keep the entry and must not mark
  // ENGBR as having it, or the change would be lost for that locale.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { en->DeliverChanges(); }),
            "Error: Locale loaded read-only: ENGBR");
  ASSERT_EQ(en->Changes().size(), 1u);
  EXPECT_FALSE(en->Changes()[0].AppliedBy("ENGBR"));
  zem_->Path(kb_->root());
}

// ---- edits a locale refuses ----

TEST_F(DeepEditTest, ForeignObjectsAndReadOnlyLocalesAreRefused) {
  Root();
  LocaleDeepImp* en = Activate("EN");
  // A definition that was never added to a locale. It must be turned down like a null pointer,
  // with the same message.
  RecordingKind<DefinitionMatch> foreign;
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->CopyDefinition(&foreign, "", ""); }), "Error: No such definition");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->CopyDefinition(nullptr, "", ""); }), "Error: No such definition");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->CopyDatatype(nullptr, "", ""); }), "Error: No such datatype");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->DeepCopyDefinition(en->Datatypes()[0], {&foreign}, "", "X"); }),
            "Error: No such definition");
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name"}));  // nothing copied before the check

  // EN held elsewhere: read-only, and every edit throws with nothing changed.
  zem_->Path(kb_->root());
  // Dropping the locales comes first, then the hold on EN's file, then the activation: EN becomes
  // read-only only if its file is taken when it is loaded.
  OtherHolder other(kb_->root());
  other.Hold("en.loc", ZX_FILE_ZEM);
  RecordingEngine(DEFINITION_PARSE) = {};
  LocaleDeepImp* engbr = Activate("ENGBR");
  en = engbr->ParentLocale();
  ASSERT_TRUE(en->ReadOnly());
  Datatype* name = en->Datatypes()[0];
  // The edits share the locale and the datatype by reference and run in sequence, so each relies
  // on the one before having changed nothing.
  const std::function<void()> edits[] = {
      [&] { en->CreateDefinition(DEFINITION_MATCH, "M", "Name"); },
      [&] { en->AddDatatype("Other"); },
      [&] { en->RemoveDatatype("Name"); },
      [&] { en->CopyDatatype(name, "", " Copy"); },
      [&] { engbr->CopyDatatype(name, "", " Copy"); },  // routed to EN
      [&] { en->DeepCopyDefinition(name, {}, "", " Copy"); },
      [&] { en->RenameToken("Name", "Given Name", "First", false); },
      [&] { en->UpdateDatatypeName("Name", "Person", false); },
  };
  // The message names EN even for the copy requested from ENGBR, since the locale that would be
  // changed is the one that refuses.
  for (const auto& edit : edits) EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(edit), "Error: Locale loaded read-only: EN");
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name"}));
  EXPECT_TRUE(en->Changes().empty());
  zem_->Path(kb_->root());
}

// ---- deep copies ----

class DeepCopyTest : public DeepEditTest {
 protected:
  // The base SetUp must run first: Root and Activate need the zem and the recording rows. The
  // definitions form a small graph in which M embeds P, and S embeds C and P. The log is emptied
  // last, so the tests see only what copying does.
  void SetUp() override {
    DeepEditTest::SetUp();
    Root();
    en_ = Activate("EN");
    parse_ = Make<DefinitionParse>(en_, "P");
    match_ = Make<DefinitionMatch>(en_, "M");
    match_->embedded = {{"P", DEFINITION_PARSE}};
    case_ = Make<DefinitionCase>(en_, "C");
    stdz_ = Make<DefinitionStandardization>(en_, "S");
    stdz_->embedded = {{"C", DEFINITION_CASE}, {"P", DEFINITION_PARSE}};
    RecordingLog().clear();
  }

  // Borrowed pointers to objects that belong to the zem. Another call of Root in a test would
  // leave them pointing at the old locales.
  LocaleDeepImp* en_ = nullptr;
  RecordingKind<DefinitionParse>* parse_ = nullptr;
  RecordingKind<DefinitionMatch>* match_ = nullptr;
  RecordingKind<DefinitionCase>* case_ = nullptr;
  RecordingKind<DefinitionStandardization>* stdz_ = nullptr;
};

TEST_F(DeepCopyTest, CopiesKeepTheirReferencesAmongThemselves) {
  // The list deliberately puts the users before what they embed. P and C must still be copied
  // first, so that their copies exist when M and S are pointed at them.
  Datatype* copied = en_->DeepCopyDefinition(en_->Datatypes()[0], {match_, stdz_, parse_, case_}, "", " Copy");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Name(), "Name Copy");
  // The embedded kinds first, in list order; then the others, each pointed
  // at the copies: case repointing before parse.
  EXPECT_EQ(RecordingLog(), (Strings{"copy 5 P Copy", "copy 0 C Copy", "copy 4 M Copy",
                                "RepointParse P -> P Copy @EN/M Copy", "copy 7 S Copy",
                                "RepointCase C -> C Copy @EN/S Copy", "RepointParse P -> P Copy @EN/S Copy"}));
  // Copies are appended, so the last definition of the kind is the new one and the source stays in
  // front of it.
  auto* matchCopy = dynamic_cast<RecordingKind<DefinitionMatch>*>(en_->DefinitionsOf(DEFINITION_MATCH).back());
  ASSERT_NE(matchCopy, nullptr);
  EXPECT_EQ(matchCopy->Datatype(), "Name Copy");
  // Repointing replaces the old name in the copy and does not add a second reference beside it.
  EXPECT_TRUE(matchCopy->Embeds("P Copy", DEFINITION_PARSE));
  EXPECT_FALSE(matchCopy->Embeds("P", DEFINITION_PARSE));
  EXPECT_TRUE(match_->Embeds("P", DEFINITION_PARSE));  // the source keeps its own
  auto* stdzCopy = dynamic_cast<RecordingKind<DefinitionStandardization>*>(en_->DefinitionsOf(DEFINITION_STANDARDIZATION).back());
  EXPECT_EQ(stdzCopy->embedded, (decltype(stdzCopy->embedded){{"C Copy", DEFINITION_CASE}, {"P Copy", DEFINITION_PARSE}}));
  // DEFINITION_NONE asks for all kinds, so this counts the four copies together; the sources
  // remain on "Name".
  EXPECT_EQ(en_->Definitions("Name Copy", DEFINITION_NONE).size(), 4u);
}

// A match kind whose copies fail as an engine failure would.
DefinitionImp* RefusedCopy(const DefinitionImp*, const std::string& name, const std::string&, LocaleImp*) {
  // Throws before recording a line, so the failed copy leaves no "copy 4" entry in the log.
  throw ExceptionSingleImp("test", "refused " + name);
}

TEST_F(DeepCopyTest, AFailedCopyLeavesNoCopyBehind) {
  // Starts from the recording row and swaps only the copy function, so creating and destroying
  // match definitions work as before. The override is a local object and ends with the test body,
  // before TearDown releases the zem.
  DefinitionFactories refusing = RecordingRows::FactoriesOf(DEFINITION_MATCH);
  refusing.copy = RefusedCopy;
  DefinitionFactoriesOverride row(DEFINITION_MATCH, refusing);
  // The datatype, the parse definition, then the match definition fails.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { en_->DeepCopyDefinition(en_->Datatypes()[0], {parse_, match_}, "", " Copy"); }),
            "Error: refused M Copy");
  // By the time M fails, the datatype and the copy of P already exist. Both must be undone, and
  // the sources must stay.
  EXPECT_EQ(NamesOf(en_->Datatypes()), (Strings{"Name"}));
  EXPECT_EQ(NamesOf(en_->DefinitionsOf(DEFINITION_PARSE)), (Strings{"P"}));
  EXPECT_EQ(NamesOf(en_->DefinitionsOf(DEFINITION_MATCH)), (Strings{"M"}));
  // The copy of P is unloaded and then destroyed, in the same order as an ordinary removal.
  EXPECT_EQ(RecordingLog(), (Strings{"copy 5 P Copy", "Unload P Copy @EN/P Copy", "destroy 5 P Copy"}));
  // The engine gave its datatype back too: the name is free again.
  EXPECT_EQ(en_->CopyDatatype(en_->Datatypes()[0], "", " Copy")->Name(), "Name Copy");
}

// ---- who uses a library file ----

TEST_F(DeepEditTest, LibraryUsersAreReportedOncePerUser) {
  Root();
  LocaleDeepImp* en = Activate("EN");
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> files;
  // ENGBR not loaded: found in its file, once although it is EN's child and
  // its language child.
  zem_->UsageOfLibrary("given.vcb", "EN", false, loaded, files);
  EXPECT_TRUE(loaded.empty());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].iso, "ENGBR");
  EXPECT_EQ(files[0].definitionName, "GB Extract");
  EXPECT_EQ(files[0].definitionType, DEFINITION_EXTRACTION);

  // Loaded locales only: no file is read, no object made.
  zem_->Path(kb_->root());
  // The query above gave ENGBR an object. Setting the path again drops it, so the check below can
  // show that a query with true makes none.
  en = Activate("EN");
  files.clear();
  zem_->UsageOfLibrary("given.vcb", "EN", true, loaded, files);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(zem_->LocaleIfLoaded("ENGBR"), nullptr);

  // Deep: each definition that names it, once.
  LocaleDeepImp* engbr = Activate("ENGBR");
  // The stub is given the library by hand. With ENGBR deep, the definition object is asked and not
  // the file.
  static_cast<RecordingKind<DefinitionExtraction>*>(engbr->DefinitionsOf(DEFINITION_EXTRACTION)[0])->libraries = {
      {"given.vcb", LIBRARY_VOCABULARY}};
  Make<DefinitionParse>(en, "Own")->libraries = {{"given.vcb", LIBRARY_VOCABULARY}};
  // With both locales deep the flag makes no difference: the same two users, EN's before ENGBR's,
  // and nothing from files.
  for (bool flag : {false, true}) {
    loaded.clear();
    files.clear();
    zem_->UsageOfLibrary("given.vcb", "EN", flag, loaded, files);
    ASSERT_EQ(loaded.size(), 2u) << flag;
    EXPECT_EQ(loaded[0].locale, static_cast<Locale*>(en));
    EXPECT_EQ(loaded[0].definition->Name(), "Own");
    EXPECT_EQ(loaded[1].locale, static_cast<Locale*>(engbr));
    EXPECT_EQ(loaded[1].definition->Name(), "GB Extract");
    EXPECT_TRUE(files.empty());
  }
}

TEST_F(DeepEditTest, AskingAboutAnUnloadedLocaleMakesAShallowOneThatStays) {
  Root();
  std::vector<UserOfFileLoaded> loaded;
  std::vector<UserOfFileNotLoaded> files;
  // Neither locale has an object yet, and the question must not load one deep just to be answered.
  zem_->UsageOfLibrary("given.vcb", "EN", false, loaded, files);
  ASSERT_NE(zem_->LocaleIfLoaded("EN"), nullptr);
  EXPECT_TRUE(zem_->LocaleIfLoaded("EN")->IsShallow());
  std::vector<Locale*> deep;
  // Shallow locales are not listed here, so the list stays empty although EN has an object.
  zem_->LoadedLocales(deep);
  EXPECT_TRUE(deep.empty());
  LocaleDeepImp* en = Activate("EN");
  zem_->LoadedLocales(deep);
  // Activating EN replaces its shallow state with a deep one and brings in its parent L1, which
  // follows it in the list.
  EXPECT_EQ(deep, (std::vector<Locale*>{en, Deep("L1")}));
}

}  // namespace
