// A library a definition names that cannot be read when its locale is
// activated: the engine leaves it out of the definition, so the definition
// must not pass for valid, run, or be written back without the name.  It
// still shows as its box, invalid, until the user removes that box.  On a
// copy of the demonstration knowledge base, one library moved away at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "examples/demo_results.h"
#include "definitions_in_reach.h"
#include "kb_fixture.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "tarvex82.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

struct Case {
  const char* file;     // under the root
  const char* library;  // as the definition names it
  DefinitionType type;
  const char* definition;
  const char* datatype;
  std::function<void(Definition*)> run;
  NodeType group;     // where its box stands
  const char* token;  // the group's token
};

// Every box at any depth of the boxes that names the library, with its group.
void BoxesNaming(const std::vector<Node*>& boxes, const std::string& library, Group* parent,
                 std::vector<std::pair<Group*, NodeImp*>>& out) {
  for (Node* node : boxes) {
    auto* box = dynamic_cast<NodeImp*>(node);
    if (box && box->LibraryName() == library) out.emplace_back(parent, box);
    if (auto* group = dynamic_cast<Group*>(node)) BoxesNaming(group->Nodes(), library, group, out);
  }
}
std::vector<std::pair<Group*, NodeImp*>> BoxesNaming(const Definition* definition, const std::string& library) {
  std::vector<std::pair<Group*, NodeImp*>> out;
  BoxesNaming(definition->Nodes(), library, nullptr, out);
  return out;
}

// The one box of the library, in its group, invalid with the reason.
NodeImp* UnreadBox(const Definition* definition, const Case& c) {
  const auto boxes = BoxesNaming(definition, c.library);
  if (boxes.size() != 1) {
    ADD_FAILURE() << boxes.size() << " boxes name it";
    return nullptr;
  }
  Group* group = boxes.front().first;
  NodeImp* box = boxes.front().second;
  EXPECT_TRUE(group && group->Type() == c.group);
  EXPECT_EQ(box->TokenName(), c.token);
  std::string why;
  EXPECT_FALSE(box->Valid(why));
  EXPECT_EQ(why, std::string("Library could not be read when the locale was loaded: ") + c.library);
  return box;
}

Definition* Find(Locale* locale, const Case& c) {
  for (Locale* l = locale; l; l = l->Parent())
    for (Definition* definition : l->Definitions(c.datatype, c.type))
      if (definition->Name() == c.definition) return definition;
  return nullptr;
}

// The knowledge-base object on root with iso activated (null when it
// could not be).
Locale* Activate(Zem*& zem, const std::string& root, const char* iso) {
  zem = ObtainZem();
  zem->Path(root);
  return zem->ActivateLocale(iso);
}

TEST(MissingLibrary, KeptOutOfRunsAndSavesUntilTheFileIsBack) {
  const std::vector<Case> cases = {
      {"regexlib/name_norm.rgx.zem", "name_norm.rgx", DEFINITION_MATCH, "Name", "Name",
       [](Definition* d) {
         std::unique_ptr<Output>(dynamic_cast<DefinitionMatch*>(d)->OutputOfDefinition("Bill Smith", 85));
       },
       GROUP_LIB_REGEX_MATCH, "Given Name"},
      {"scheme/nicknames.sch.zem", "nicknames", DEFINITION_MATCH, "Name", "Name",
       [](Definition* d) {
         std::unique_ptr<Output>(dynamic_cast<DefinitionMatch*>(d)->OutputOfDefinition("Bill Smith", 85));
       },
       GROUP_LIB_SCHEME_MATCH, "Given Name"},
      {"regexlib/initial.rgx.zem", "initial.rgx", DEFINITION_PARSE, "Name", "Name",
       [](Definition* d) {
         std::unique_ptr<Output>(dynamic_cast<DefinitionParse*>(d)->OutputOfDefinition("J. Smith"));
       },
       GROUP_LIB_REGEX_CATEGORIZATION, ""},
      {"regexlib/lang_en.rgx.zem", "lang_en.rgx", DEFINITION_GUESS_LANGUAGE, "Language", "Text",
       [](Definition* d) {
         std::unique_ptr<Output>(dynamic_cast<DefinitionGuessLanguage*>(d)->OutputOfDefinition("the house"));
       },
       GROUP_LIB_REGEX_GUESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    tvpptest::Kb kb;
    fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string file = kb.root() + "/" + c.file;
    const std::string locale = kb.Locale("en.loc.zem");
    const std::string stored = demoresults::Slurp(locale);
    fs::rename(file, file + ".away");

    Zem* zem = nullptr;
    Locale* en = Activate(zem, kb.root(), "EN");
    ASSERT_NE(en, nullptr);
    EXPECT_NE(en->LoadErrors().Errors(), std::vector<std::string>{});
    Definition* definition = Find(en, c);
    ASSERT_NE(definition, nullptr);
    std::string why;
    EXPECT_FALSE(definition->Valid(why));
    EXPECT_NE(why.find(c.library), std::string::npos) << why;
    try {
      c.run(definition);
      ADD_FAILURE() << "ran";
    } catch (const ExceptionConstraintViolated& refused) {
      EXPECT_NE(refused.Message().find(c.library), std::string::npos) << refused.Message();
    }
    // Its box stands in its group, also after a rebuild; an edit that would
    // write the group's list is refused, naming it, and changes nothing.
    ASSERT_NE(UnreadBox(definition, c), nullptr);
    definition->ArrangeNodesDefault();
    NodeImp* box = UnreadBox(definition, c);
    ASSERT_NE(box, nullptr);
    Group* group = dynamic_cast<Group*>(box->Parent());
    const std::vector<Node*> children = group->Nodes();
    try {
      group->AddNode(nullptr);
      ADD_FAILURE() << "added";
    } catch (const ExceptionConstraintViolated& refused) {
      EXPECT_NE(refused.Message().find(c.library), std::string::npos) << refused.Message();
    }
    EXPECT_EQ(group->Nodes(), children);
    // A copy lacks the library as much: it shows the box and is not valid.
    Definition* copy = en->CopyDefinition(definition, "", " copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(UnreadBox(copy, c), nullptr);
    EXPECT_FALSE(copy->Valid(why));
    EXPECT_NE(why.find(c.library), std::string::npos) << why;
    // Writing the locale would drop the name: the save is refused, naming
    // it, and the file keeps every byte.
    try {
      zem->Save();
      ADD_FAILURE() << "saved";
    } catch (const ExceptionSingle& refused) {
      EXPECT_NE(refused.Message().find(c.library), std::string::npos) << refused.Message();
    }
    EXPECT_TRUE(demoresults::Slurp(locale) == stored);
    ReleaseZem();

    // Loaded read-only (another holder has the file): the box stands all
    // the same, and the user cannot remove it there.
    {
      tvpptest::OtherHolder other(kb.root());
      other.Hold("en.loc", ZX_FILE_ZEM);
      en = Activate(zem, kb.root(), "EN");
      ASSERT_NE(en, nullptr);
      ASSERT_TRUE(en->ReadOnly());
      definition = Find(en, c);
      ASSERT_NE(definition, nullptr);
      box = UnreadBox(definition, c);
      ASSERT_NE(box, nullptr);
      EXPECT_THROW(dynamic_cast<Group*>(box->Parent())->RemoveNode(box), ExceptionConstraintViolated);
      EXPECT_NE(UnreadBox(definition, c), nullptr);
      ReleaseZem();
    }

    // Back again: the name was kept, so the definition is whole.
    fs::rename(file + ".away", file);
    en = Activate(zem, kb.root(), "EN");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->LoadErrors().Errors(), std::vector<std::string>{});
    definition = Find(en, c);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->Valid(why)) << why;
    EXPECT_NO_THROW(c.run(definition));
    EXPECT_NO_THROW(zem->Save());
    ReleaseZem();
    EXPECT_TRUE(demoresults::Slurp(locale) == stored);

    // Away again, reached through a child locale this time: the user
    // removes its boxes, so the definitions are whole without the library
    // and the save writes the file without its name.
    fs::rename(file, file + ".away");
    Locale* child = Activate(zem, kb.root(), "ENUSA");
    ASSERT_NE(child, nullptr);
    definition = Find(child, c);
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(UnreadBox(definition, c), nullptr);
    for (Definition* user : tvpptest::DefinitionsInReach(child))
      for (const auto& held : BoxesNaming(user, c.library)) {
        ASSERT_TRUE(held.second->ShowsUnreadLibrary());
        held.first->RemoveNode(held.second);
      }
    EXPECT_TRUE(BoxesNaming(definition, c.library).empty());
    EXPECT_TRUE(definition->Valid(why)) << why;
    EXPECT_NO_THROW(c.run(definition));
    EXPECT_NO_THROW(zem->Save());
    ReleaseZem();
    EXPECT_FALSE(demoresults::Slurp(locale) == stored);
    fs::rename(file + ".away", file);
    en = Activate(zem, kb.root(), "EN");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->LoadErrors().Errors(), std::vector<std::string>{});
    definition = Find(en, c);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(BoxesNaming(definition, c.library).empty());
    EXPECT_TRUE(definition->Valid(why)) << why;
    ReleaseZem();
  }
}

// The libraries a group's boxes name in order, an unread one marked "!".
std::vector<std::string> GroupList(const Definition* definition, NodeType type, const std::string& token) {
  std::vector<std::string> out;
  std::vector<Node*> pending(definition->Nodes().rbegin(), definition->Nodes().rend());
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    auto* group = dynamic_cast<GroupImp*>(node);
    if (!group) continue;
    if (group->Type() == type && group->TokenName() == token)
      for (const Node* child : group->Children()) {
        const auto& box = dynamic_cast<const NodeImp&>(*child);
        out.push_back(box.LibraryName() + (box.ShowsUnreadLibrary() ? "!" : ""));
      }
    pending.insert(pending.end(), group->Children().rbegin(), group->Children().rend());
  }
  return out;
}

// The library sits between two others in one token's list and alone in
// another's: a box in each, each where the file has it, through a rebuild;
// the definition is whole again once both are removed.
TEST(MissingLibrary, ShownWhereTheFileHasItInEveryList) {
  std::string text = demoresults::Slurp(std::string(TARVEX_SOURCE_KB) + "/locale/en.loc.xml");
  const std::string record =
      "<record key=\"name_norm.rgx\"><field column=\"Sens Range High\">100</field>"
      "<field column=\"Sens Range Low\">0</field></record>";
  const size_t at = text.find(record);
  ASSERT_NE(at, std::string::npos);
  const size_t length = text.rfind("<data length=\"1\">", at);
  ASSERT_NE(length, std::string::npos);
  const auto keyed = [&](const std::string& name) {
    std::string r = record;
    r.replace(r.find("name_norm.rgx"), 13, name);
    return r;
  };
  text.replace(at, record.size(), keyed("word_stops.rgx") + record + keyed("initial.rgx"));
  text.replace(length, 17, "<data length=\"3\">");
  const std::string family = "<property name=\"Name\">Family Name</property>";
  const size_t token = text.find(family, at);
  ASSERT_NE(token, std::string::npos);
  text.insert(token + family.size(),
              "<include name=\"Regexlibs\"><file type=\"Regexlibs\" version=\"7.0\"><data length=\"1\">"
              "<layout width=\"2\"><column type=\"int\">Sens Range High</column>"
              "<column type=\"int\">Sens Range Low</column></layout>" +
                  record + "</data></file></include>");

  tvpptest::Kb kb;
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  {
    const std::string plain = kb.root() + "/en.loc.xml";
    std::ofstream(plain, std::ios::binary) << text;
    zx_session_info_* writer = nullptr;
    ASSERT_EQ(zx_init(&writer, nullptr), 0);
    zx_xml_file* document = nullptr;
    EXPECT_EQ(zx_xml_read(writer, plain.c_str(), ZX_XML_NAME_AS_IS, &document), 0);
    EXPECT_EQ(zx_aaaaxd(writer, 0, kb.Locale("en.loc").c_str(), ZX_XML_ENCIPHERED, document), 0);
    zx_aaaaxj(writer, document);
    zx_close(writer);
  }
  const std::string file = kb.root() + "/regexlib/name_norm.rgx.zem";
  fs::rename(file, file + ".away");

  Zem* zem = nullptr;
  Locale* en = Activate(zem, kb.root(), "EN");
  ASSERT_NE(en, nullptr);
  Definition* match = nullptr;
  for (Definition* definition : en->Definitions("Name", DEFINITION_MATCH))
    if (definition->Name() == "Name") match = definition;
  ASSERT_NE(match, nullptr);
  const std::vector<std::string> given = {"word_stops.rgx", "name_norm.rgx!", "initial.rgx"};
  const std::vector<std::string> alone = {"name_norm.rgx!"};
  EXPECT_EQ(GroupList(match, GROUP_LIB_REGEX_MATCH, "Given Name"), given);
  EXPECT_EQ(GroupList(match, GROUP_LIB_REGEX_MATCH, "Family Name"), alone);
  match->ArrangeNodesDefault();
  EXPECT_EQ(GroupList(match, GROUP_LIB_REGEX_MATCH, "Given Name"), given);
  EXPECT_EQ(GroupList(match, GROUP_LIB_REGEX_MATCH, "Family Name"), alone);

  std::string why;
  const auto boxes = BoxesNaming(match, "name_norm.rgx");
  ASSERT_EQ(boxes.size(), 2u);
  boxes[0].first->RemoveNode(boxes[0].second);
  EXPECT_FALSE(match->Valid(why));
  EXPECT_NE(why.find("name_norm.rgx"), std::string::npos) << why;
  boxes[1].first->RemoveNode(boxes[1].second);
  EXPECT_TRUE(match->Valid(why)) << why;
  EXPECT_EQ(GroupList(match, GROUP_LIB_REGEX_MATCH, "Given Name"),
            (std::vector<std::string>{"word_stops.rgx", "initial.rgx"}));
  ReleaseZem();
}

}  // namespace
