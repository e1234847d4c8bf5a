// Edits the knowledge base could not keep are refused where the user makes
// them, or at the latest by the save, before anything is written; never
// taken and then lost at the next load.  On a copy of the demonstration
// knowledge base (L1 <- EN <- ENUSA): edits of a locale another holder has
// locked, a token left without a name, a datatype renamed to a name a
// locale above or below holds, names the engine would cut.  And edits kept
// to the knowledge base they were made in when the root was given relative
// and the current folder changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "definitions_in_reach.h"
#include "diagram_dump.h"
#include "kb_fixture.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

const std::string READ_ONLY_EN = "Error: Locale loaded read-only: EN";

// Every box at any depth, depth first.
void Boxes(const std::vector<Node*>& top, std::vector<Node*>& out) {
  for (Node* box : top) {
    out.push_back(box);
    if (auto* group = dynamic_cast<Group*>(box)) Boxes(group->Nodes(), out);
  }
}

std::string NoteLine(Note& note) {
  return "  note @" + std::to_string(note.XCoord()) + "," + std::to_string(note.YCoord()) + " " +
         std::to_string(note.Width()) + "x" + std::to_string(note.Height()) + " '" + note.Title() + "' " +
         note.BorderColor() + "/" + note.BackgroundColor() + " {" + note.Comment() + "}\n";
}

// The value list of a gender or identification head box; null for any
// other box.
ParameterEntityValues* EntitiesOf(Node* box) {
  if (auto* gender = dynamic_cast<NodeDefinitionGender*>(box)) return gender->Entities();
  if (auto* identification = dynamic_cast<NodeDefinitionIdentification*>(box)) return identification->Entities();
  return nullptr;
}

// Everything a user edits in a locale, as text: datatypes with their
// tokens, examples and comments; every definition's boxes with place, size,
// colours, title, comment and value list, and the notes.
std::string Snapshot(Locale* locale) {
  std::string out;
  for (Datatype* datatype : locale->Datatypes()) {
    out += "datatype " + datatype->Name() + " '" + datatype->Example() + "' {" + datatype->Comment() + "}";
    for (const Token* token : datatype->Tokens()) out += " [" + token->Name() + "]";
    out += "\n";
  }
  for (Definition* definition : tvpptest::DefinitionsInReach(locale)) {
    out += std::to_string(definition->Type()) + " " + definition->Name() + " on " + definition->Datatype() + "\n";
    std::vector<Node*> boxes;
    Boxes(definition->Nodes(), boxes);
    for (Node* box : boxes) {
      out += tvpptest::BoxLine(*box) + " '" + box->Title() + "' " + box->BorderColor() + "/" +
             box->BackgroundColor() + " {" + box->Comment() + "}\n";
      if (ParameterEntityValues* values = EntitiesOf(box))
        for (const ParameterEntityTriple* value : values->Entities())
          out += "  value " + value->Name() + "=" + value->Value() + (value->Flag() ? " (default)" : "") + "\n";
      if (auto* group = dynamic_cast<Group*>(box))
        for (Note* note : group->Notes()) out += NoteLine(*note);
    }
    for (Note* note : definition->Notes()) out += NoteLine(*note);
  }
  return out;
}

Datatype* DatatypeNamed(Locale* locale, const std::string& name) {
  for (Datatype* datatype : locale->Datatypes())
    if (datatype->Name() == name) return datatype;
  return nullptr;
}

// The value list of the first of a locale's own definitions of a kind, on
// a datatype of its own or an ancestor's.
ParameterEntityValues* HeadEntities(Locale* locale, DefinitionType type) {
  for (const Locale* at = locale; at; at = at->Parent())
    for (const Datatype* datatype : at->Datatypes())
      for (Definition* definition : locale->Definitions(datatype->Name(), type))
        for (Node* box : definition->Nodes())
          if (ParameterEntityValues* values = EntitiesOf(box)) return values;
  return nullptr;
}

// The first group at any depth that pred accepts.
Group* FindGroup(Definition* definition, const std::function<bool(Group&)>& pred) {
  std::vector<Node*> boxes;
  Boxes(definition->Nodes(), boxes);
  for (Node* box : boxes)
    if (auto* group = dynamic_cast<Group*>(box))
      if (pred(*group)) return group;
  return nullptr;
}

class RefusedEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override { ReleaseZem(); }

  // A fresh knowledge-base object on the copy with iso active.
  Locale* Open(const std::string& iso) {
    ReleaseZem();
    Zem* zem = ObtainZem();
    zem->Path(kb_.root());
    Locale* locale = zem->ActivateLocale(iso);
    EXPECT_NE(locale, nullptr);
    return locale;
  }
  Zem* zem() { return ObtainZem(); }
  Locale* En(Locale* active) { return active->ISO() == "EN" ? active : active->Parent(); }
  Definition* EnGender(Locale* en) {
    const std::vector<Definition*>& found = en->Definitions("Name", DEFINITION_GENDER);
    return found.empty() ? nullptr : found.front();
  }

  std::string Bytes(const std::string& file) const {
    std::ifstream in(kb_.Locale(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The refusal lines of a save that throws them; empty when it saved.
  Strings SaveRefusals() {
    try {
      zem()->Save();
    } catch (const ExceptionMultiple& refused) {
      return refused.Errors();
    }
    return {};
  }

  tvpptest::Kb kb_;
};

// ---- a locale another holder has locked ----

// EN gets a note (with a comment) and a group note first, saved, so that
// there are notes to edit once EN is read-only.
TEST_F(RefusedEdits, EveryEditOfAReadOnlyLocaleIsRefusedAtTheEditAndNothingIsLost) {
  {
    Locale* en = Open("EN");
    Definition* gender = EnGender(en);
    ASSERT_NE(gender, nullptr);
    Note* note = gender->AddNote();
    note->Title("kept");
    note->Comment() = "a note";
    Group* group = FindGroup(gender, [](Group& g) { return !g.Nodes().empty(); });
    ASSERT_NE(group, nullptr);
    group->AddNote()->Title("in a group");
    zem()->Save();
  }
  // active: EN itself, or ENUSA with EN its parent, ENUSA editable or
  // locked too (its identification definition's values to edit).
  struct Round {
    const char* active;
    bool enusaHeld;
  };
  for (const Round& round : {Round{"EN", false}, Round{"ENUSA", false}, Round{"ENUSA", true}}) {
    SCOPED_TRACE(std::string(round.active) + (round.enusaHeld ? ", ENUSA held too" : ""));
    const std::string before = Snapshot(Open("EN"));
    const std::string beforeEnusa = Snapshot(Open("ENUSA"));
    const std::string enFile = Bytes("en.loc.zem");
    const std::string enusaFile = Bytes("enusa.loc.zem");
    ReleaseZem();
    tvpptest::OtherHolder other(kb_.root());
    other.Hold("en.loc", ZX_FILE_ZEM);
    if (round.enusaHeld) other.Hold("enusa.loc", ZX_FILE_ZEM);
    Locale* active = Open(round.active);
    Locale* en = En(active);
    Locale* enusa = round.enusaHeld ? active : nullptr;
    ASSERT_TRUE(en->ReadOnly());
    ASSERT_EQ(Snapshot(en), before);
    ParameterEntityValues* genderValues = HeadEntities(en, DEFINITION_GENDER);
    ParameterEntityValues* identityValues = enusa ? HeadEntities(enusa, DEFINITION_IDENTIFICATION) : nullptr;
    ASSERT_TRUE(genderValues && !genderValues->Entities().empty());
    if (enusa) {
      ASSERT_TRUE(enusa->ReadOnly());
      ASSERT_TRUE(identityValues && !identityValues->Entities().empty());
    }
    Definition* gender = EnGender(en);
    ASSERT_NE(gender, nullptr);
    Node* box = gender->Nodes().back();
    Group* group = FindGroup(gender, [](Group& g) { return !g.Notes().empty(); });
    Group* list = nullptr;
    for (Definition* definition : tvpptest::DefinitionsInReach(en))
      if (!list) list = FindGroup(definition, [](Group& g) { return g.AllowLess() && g.Nodes().size() >= 2; });
    ASSERT_NE(group, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(gender->Notes().size(), 1u);
    Note* note = gender->Notes().front();
    Note* groupNote = group->Notes().front();
    Datatype* name = DatatypeNamed(en, "Name");
    ASSERT_NE(name, nullptr);

    struct Edit {
      const char* label;
      std::function<void()> apply;
      bool ofEnusa = false;  // an edit of ENUSA, tried when it is read-only
    };
    const Edit edits[] = {
        {"box x", [&] { group->XCoord(1234, false); }},
        {"box y", [&] { box->YCoord(777, true); }},
        {"box width", [&] { box->Width(999); }},
        {"box height", [&] { box->Height(999); }},
        {"box title", [&] { box->Title("renamed"); }},
        {"box border", [&] { box->BorderColor("#123456"); }},
        {"box background", [&] { box->BackgroundColor("#654321"); }},
        {"note added", [&] { gender->AddNote(); }},
        {"note removed", [&] { gender->RemoveNote(note); }},
        {"note moved", [&] { note->XCoord(55, false); }},
        {"note title", [&] { note->Title("other"); }},
        {"note colour", [&] { note->BackgroundColor("#000000"); }},
        {"group note added", [&] { group->AddNote(); }},
        {"group note removed", [&] { group->RemoveNote(groupNote); }},
        {"group note sized", [&] { groupNote->Width(5); }},
        {"box added", [&] { list->AddNode(nullptr); }},
        {"box removed", [&] { list->RemoveNode(list->Nodes().back()); }},
        {"box moved", [&] { list->MoveNode(list->Nodes().back(), list->Nodes().front()); }},
        {"diagram arranged", [&] { gender->ArrangeNodesDefault(); }},
        {"datatype example", [&] { name->Example("x"); }},
        {"token added", [&] { name->AddToken(); }},
        {"token renamed", [&] { name->Tokens().front()->Name("First"); }},
        {"definition renamed", [&] { gender->Name("Other"); }},
        {"gender value added", [&] { genderValues->AddEntity(); }},
        {"gender value removed", [&] { genderValues->RemoveEntity(genderValues->Entities().front()); }},
        {"gender value set", [&] { genderValues->Entities().front()->Set("X", "Other", true); }},
        {"identity value added", [&] { identityValues->AddEntity(); }, true},
        {"identity value removed", [&] { identityValues->RemoveEntity(identityValues->Entities().back()); }, true},
        {"identity value set", [&] { identityValues->Entities().back()->Set("OTHER", "Other", false); }, true},
    };
    for (const Edit& edit : edits) {
      if (edit.ofEnusa && !enusa) continue;
      EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(edit.apply),
                edit.ofEnusa ? "Error: Locale loaded read-only: ENUSA" : READ_ONLY_EN)
          << edit.label;
    }
    EXPECT_EQ(Snapshot(en), before);
    if (enusa) {
      EXPECT_EQ(Snapshot(enusa), beforeEnusa);
    }
    // Nothing was taken, so the save has nothing to refuse or write.
    EXPECT_EQ(SaveRefusals(), Strings{});
    EXPECT_TRUE(Bytes("en.loc.zem") == enFile) << "en.loc.zem was written";
    EXPECT_TRUE(Bytes("enusa.loc.zem") == enusaFile) << "enusa.loc.zem was written";
    other.ReleaseAll();
    EXPECT_EQ(Snapshot(Open("EN")), before);
    EXPECT_EQ(Snapshot(Open("ENUSA")), beforeEnusa);
  }
}

// A comment is handed out by reference: its edit cannot be refused, so the
// save refuses, naming the locale, and writes nothing.
TEST_F(RefusedEdits, ACommentEditedInAReadOnlyLocaleIsRefusedAtTheSave) {
  {
    Locale* en = Open("EN");
    EnGender(en)->AddNote();
    zem()->Save();
  }
  ReleaseZem();
  const std::string enFile = Bytes("en.loc.zem");
  tvpptest::OtherHolder other(kb_.root());
  other.Hold("en.loc", ZX_FILE_ZEM);
  Locale* en = En(Open("ENUSA"));
  ASSERT_TRUE(en->ReadOnly());
  Definition* gender = EnGender(en);
  Group* group = FindGroup(gender, [](Group& g) { return !g.Nodes().empty(); });
  ASSERT_NE(group, nullptr);
  const std::vector<std::pair<const char*, std::string*>> comments = {
      {"datatype", &DatatypeNamed(en, "Name")->Comment()},
      {"box", &gender->Nodes().front()->Comment()},
      {"box in a group", &group->Nodes().front()->Comment()},
      {"note", &gender->Notes().front()->Comment()},
  };
  for (const auto& comment : comments) {
    SCOPED_TRACE(comment.first);
    const std::string was = *comment.second;
    *comment.second = "not kept";
    EXPECT_EQ(SaveRefusals(), Strings{"EN: Error: Locale loaded read-only holds edits it cannot save: EN"});
    EXPECT_TRUE(Bytes("en.loc.zem") == enFile) << "en.loc.zem was written";
    // Put back, the save goes through.
    *comment.second = was;
    EXPECT_EQ(SaveRefusals(), Strings{});
  }
  EXPECT_TRUE(Bytes("en.loc.zem") == enFile) << "en.loc.zem was written";
}

// ---- a token without a name ----

TEST_F(RefusedEdits, ATokenWithoutANameIsKeptAndRefusedByTheSave) {
  const std::string enFile = Bytes("en.loc.zem");
  struct Case {
    const char* label;
    std::string name;  // refused; empty: never named
  };
  const Case cases[] = {
      {"never named", ""},
      {"a name another token has", "Given Name"},
      {"the same ignoring case", "given name"},
      {"a name the engine would cut", std::string(321, 'G')},
      {"a name the engine cuts at a bad byte", "Giv\xff\xfen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Locale* en = Open("EN");
    Datatype* name = DatatypeNamed(en, "Name");
    const size_t count = name->Tokens().size();
    Token* token = name->AddToken();
    if (!c.name.empty()) {
      EXPECT_NE(WhatOf([&] { token->Name(c.name); }), "(nothing thrown)");
    }
    // The token stays, unnamed, where the user can see and name it.
    ASSERT_EQ(name->Tokens().size(), count + 1);
    EXPECT_EQ(name->Tokens().back()->Name(), "");
    EXPECT_EQ(SaveRefusals(), Strings{"EN: Error: Datatype holds a token without a name: 'Name' position " +
                                      std::to_string(count + 1)});
    EXPECT_TRUE(Bytes("en.loc.zem") == enFile) << "en.loc.zem was written";
    // Removed, nothing is left to refuse.
    name->RemoveToken(token);
    EXPECT_EQ(SaveRefusals(), Strings{});
  }
  Locale* en = Open("ENUSA")->Parent();
  EXPECT_EQ(en->LoadErrors().Errors(), Strings{});
  EXPECT_EQ(DatatypeNamed(en, "Name")->Tokens().size(), 5u);
}

// ---- a datatype renamed to a name held elsewhere ----

// Names above and below are refused before the engine is asked; a name of
// the locale's own is the engine's to refuse, as its error.
TEST_F(RefusedEdits, ADatatypeRenameToANameALocaleAboveOrBelowHoldsIsRefused) {
  const std::string enFile = Bytes("en.loc.zem");
  const std::string enusaFile = Bytes("enusa.loc.zem");
  struct Case {
    const char* label;
    const char* active;  // ENUSA loaded, or EN alone (ENUSA read from its file)
    const char* name;
    const char* refusal;
    bool byEngine = false;
  };
  const Case cases[] = {
      {"a loaded child's", "ENUSA", "Address", "Error: Duplicate name: Address (ENUSA)"},
      {"a child's not loaded", "EN", "Address", "Error: Duplicate name: Address (ENUSA)"},
      {"a child's, in other case", "EN", "PHONE", "Error: Duplicate name: PHONE (ENUSA)"},
      {"the parent's", "EN", "Text", "Error: Duplicate name: Text (L1)"},
      {"the parent's, a child active", "ENUSA", "text", "Error: Duplicate name: text (L1)"},
      {"the locale's own", "EN", "E-mail", "TV error -2002: Datatype 'E-mail' already exists.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Locale* en = En(Open(c.active));
    const std::string before = Snapshot(en);
    Datatype* name = DatatypeNamed(en, "Name");
    const auto rename = [&] { name->Name(c.name); };
    EXPECT_EQ(WhatOf<ExceptionSingle>(rename), c.refusal);
    EXPECT_EQ(tvpptest::CaughtAs<ExceptionInvalidInput>(rename), !c.byEngine);
    EXPECT_EQ(name->Name(), "Name");
    EXPECT_EQ(Snapshot(en), before);
    EXPECT_EQ(SaveRefusals(), Strings{});
    EXPECT_TRUE(Bytes("en.loc.zem") == enFile) << "en.loc.zem was written";
    EXPECT_TRUE(Bytes("enusa.loc.zem") == enusaFile) << "enusa.loc.zem was written";
  }
  // A name no locale of the chain holds goes through.
  Locale* en = En(Open("ENUSA"));
  DatatypeNamed(en, "Name")->Name("Person");
  EXPECT_EQ(SaveRefusals(), Strings{});
  Locale* enusa = Open("ENUSA");
  EXPECT_NE(DatatypeNamed(enusa->Parent(), "Person"), nullptr);
  for (Locale* l = enusa; l; l = l->Parent()) {
    EXPECT_EQ(l->LoadErrors().Errors(), Strings{}) << l->ISO();
  }
}

// ---- names the engine would cut ----

TEST_F(RefusedEdits, ANameThatIsNotValidUtf8IsRefusedBeforeAnythingChanges) {
  const std::string refusal = "Error: Name is not valid UTF-8 or holds a zero byte";
  const std::string names[] = {
      "Giv\xff\xfen",                    // bytes that are no UTF-8
      "Giv\xc3",                         // a character cut short
      "Giv\xc0\xafn",                    // an overlong form
      "Giv\xed\xa0\x80n",                // a lone surrogate
      std::string("Giv\0en", 6),         // a zero byte inside
  };
  Locale* en = Open("EN");
  const std::string before = Snapshot(en);
  Datatype* name = DatatypeNamed(en, "Name");
  Definition* gender = EnGender(en);
  for (const std::string& bad : names) {
    SCOPED_TRACE(testing::PrintToString(bad));
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { name->Tokens().front()->Name(bad); }), refusal);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { name->Name(bad); }), refusal);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { en->AddDatatype(bad); }), refusal);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { gender->Name(bad); }), refusal);
  }
  EXPECT_EQ(Snapshot(en), before);
  // Well-formed text beyond ASCII is a name like any other.
  name->Tokens().front()->Name("Prénom");
  EXPECT_EQ(name->Tokens().front()->Name(), "Prénom");
}

// ---- a root given relative ----

// Every regular file under a folder, by its path there, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[fs::relative(entry.path(), folder).string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return files;
}

// The locale folder renamed under an edited locale: the save names the
// edited locale's own file and what became of it, reads no other locale's
// file, and loses nothing: with the folder back, the edit is saved.
TEST_F(RefusedEdits, ASaveWhoseLocaleFolderWasRenamedNamesTheEditedLocalesOwnFile) {
  Locale* enusa = Open("ENUSA");
  Datatype* datatype = enusa->Datatypes().front();
  const std::string name = datatype->Name();
  datatype->Example("changed before the folder was renamed");
  const fs::path folder = fs::path(kb_.Locale("enusa.loc.zem")).parent_path();
  fs::rename(folder, folder.string() + "-old");
  const Strings refusals = SaveRefusals();
  std::string all;
  for (const std::string& line : refusals) all += line + "\n";
  EXPECT_NE(all.find("ENUSA: Error: Locale file is no longer found along the search path"), std::string::npos) << all;
  EXPECT_NE(all.find("enusa.loc"), std::string::npos) << all;
  EXPECT_EQ(all.find("de.loc"), std::string::npos) << all;
  fs::rename(folder.string() + "-old", folder);
  EXPECT_NO_THROW(zem()->Save());
  ReleaseZem();
  EXPECT_EQ(DatatypeNamed(Open("ENUSA"), name)->Example(), "changed before the folder was renamed");
}

// The root named from its parent folder, an edit made; then the current
// folder changes to one with another knowledge base of that name, and to one
// without: the locales stay valid and run in both, and the save writes the
// knowledge base the locks hold, leaving the other as it was.
TEST_F(RefusedEdits, ARelativeRootStaysTheKnowledgeBaseItNamedWhenTheCurrentFolderChanges) {
  const fs::path root(kb_.root());
  tvpptest::Kb twinParent, elsewhere;
  const fs::path twin = fs::path(twinParent.root()) / root.filename();
  fs::copy(TVPP_DEMO_KB, twin, fs::copy_options::recursive);
  const auto twinFiles = FilesUnder(twin);
  ReleaseZem();
  tvpptest::InFolder here(root.parent_path());
  Zem* zem = ObtainZem();
  zem->Path(root.filename().string());
  Locale* enusa = zem->ActivateLocale("ENUSA");
  ASSERT_FALSE(enusa->ReadOnly());
  Datatype* datatype = enusa->Datatypes().front();
  const std::string name = datatype->Name();
  datatype->Example("changed before the folder changed");
  const auto validAndRunning = [&] {
    for (Definition* definition : tvpptest::DefinitionsInReach(enusa)) {
      std::string why;
      EXPECT_TRUE(definition->Valid(why)) << definition->Name() << ": " << why;
      if (auto* match = dynamic_cast<DefinitionMatch*>(definition)) {
        EXPECT_NO_THROW(std::unique_ptr<Output>(match->OutputOfDefinition("Dr. Mary Ann Jones", 85)))
            << definition->Name();
      }
    }
  };

  for (const std::string& folder : {twinParent.root(), elsewhere.root()}) {
    SCOPED_TRACE("working from " + folder);
    here.Move(folder);
    validAndRunning();
    EXPECT_NO_THROW(zem->Save());
    EXPECT_TRUE(FilesUnder(twin) == twinFiles) << "the other knowledge base was written";
    EXPECT_EQ(twinParent.LockFiles(), Strings{});
  }
  ReleaseZem();
  EXPECT_EQ(DatatypeNamed(Open("ENUSA"), name)->Example(), "changed before the folder changed");
}

}  // namespace
