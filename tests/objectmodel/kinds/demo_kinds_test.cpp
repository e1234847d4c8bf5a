// Every definition of the demonstration knowledge base (ENUSA and the
// locales above it), whatever its kind: each box of its diagram runs on the
// datatype's example, which fills the tokens, or refuses with a reason of
// its own; the definitions without a parse definition hold one token named
// as their datatype; and definitions that are not surfaced read, run and
// save like the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

// The demonstration locales in their plain form.
const std::string DEMO_SOURCE = std::string(TVPP_TEST_KB) + "/../../kb/locale/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The saved locale file of that base name, in the plain form.
std::string SavedText(const std::string& root, const std::string& file) {
  zx_session_info_* reader = nullptr;
  EXPECT_EQ(zx_init(&reader, nullptr), 0);
  zx_xml_file* document = nullptr;
  EXPECT_GE(zx_xml_read(reader, (root + "/locale/" + file + ".loc.zem").c_str(),
                        ZX_XML_NAME_AS_IS | ZX_XML_ENCIPHERED, &document),
            0);
  const std::string out = root + "/" + file + ".saved";
  EXPECT_EQ(zx_aaaaxd(reader, 0, out.c_str(), 0, document), 0);
  zx_aaaaxj(reader, document);
  zx_close(reader);
  return ReadFile(fs::exists(out + ".xml") ? out + ".xml" : out);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every definition the loaded locales hold, ENUSA first.
std::vector<DefinitionImp*> AllDefinitions(LocaleDeepImp* enusa) {
  std::vector<std::string> datatypes;
  for (Locale* locale = enusa; locale; locale = locale->Parent())
    for (Datatype* datatype : locale->Datatypes())
      if (std::find(datatypes.begin(), datatypes.end(), datatype->Name()) == datatypes.end())
        datatypes.push_back(datatype->Name());
  std::vector<DefinitionImp*> all;
  for (Locale* locale = enusa; locale; locale = locale->Parent())
    for (const std::string& datatype : datatypes)
      for (unsigned t = 0; t < NUM_DEFINITION_TYPES; ++t)
        for (Definition* definition : locale->Definitions(datatype, static_cast<DefinitionType>(t)))
          all.push_back(dynamic_cast<DefinitionImp*>(definition));
  return all;
}

std::string ExampleOf(LocaleDeepImp* enusa, const std::string& datatype) {
  for (Locale* locale = enusa; locale; locale = locale->Parent())
    for (Datatype* d : locale->Datatypes())
      if (d->Name() == datatype) return d->Example();
  return std::string();
}

void Collect(const std::vector<Node*>& nodes, std::vector<NodeImp*>& out) {
  for (Node* node : nodes) {
    out.push_back(dynamic_cast<NodeImp*>(node));
    if (auto* group = dynamic_cast<Group*>(node)) Collect(group->Nodes(), out);
  }
}

// The run the box itself makes: its Index and token where its row passes
// them, a sensitivity of 85 for the match boxes.  "" when it ran, else what
// it threw.
std::string RunBox(DefinitionImp& definition, const NodeImp& box, const std::string& input) {
  const BoxType& row = BOX_TYPES[box.Type()];
  if (row.run == RunForms::None) return std::string();
  const unsigned index = row.runIndex ? box.Index() : 0u;
  const std::string token = row.runToken ? box.TokenName() : std::string();
  try {
    std::unique_ptr<Output> output(row.sensitivity ? definition.Run(input, box.Type(), index, 85, token)
                                                   : definition.Run(input, box.Type(), index, token));
    return std::string();
  } catch (const Exception& e) {
    return e.what();
  }
}

class DemoKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TVPP_DEMO_KB, kb_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  LocaleDeepImp* Activate() {
    zem_->Path(kb_.root());
    auto* enusa = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("ENUSA"));
    EXPECT_NE(enusa, nullptr);
    return enusa;
  }

  tvpptest::Kb kb_;
  ZemImp* zem_ = nullptr;
};

// A refusal must say what is wrong: the engine's bare "no further details"
// is no reason.
TEST_F(DemoKinds, EveryBoxOfEveryDefinitionRunsOrRefusesWithAReason) {
  LocaleDeepImp* enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  const std::vector<DefinitionImp*> definitions = AllDefinitions(enusa);
  ASSERT_GE(definitions.size(), 10u);
  std::vector<bool> kinds(NUM_DEFINITION_TYPES, false);
  for (DefinitionImp* definition : definitions) {
    kinds[definition->Type()] = true;
    const std::string input = ExampleOf(enusa, definition->Datatype());
    std::vector<NodeImp*> boxes;
    Collect(definition->Nodes(), boxes);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const std::string refusal = RunBox(*definition, *boxes[i], input);
      EXPECT_EQ(refusal.find("No further details"), std::string::npos)
          << definition->Name() << " (kind " << definition->Type() << ") box " << i << " type " << boxes[i]->Type()
          << " token '" << boxes[i]->TokenName() << "': " << refusal;
    }
  }
  for (unsigned t = 0; t < NUM_DEFINITION_TYPES; ++t) EXPECT_TRUE(kinds[t]) << "no definition of kind " << t;
}

// A definition without a parse definition works on one token named as its
// datatype; with one, on the datatype's tokens.
TEST_F(DemoKinds, TokenDefinitionsWithoutAParseDefinitionHoldOneTokenNamedAsTheDatatype) {
  LocaleDeepImp* enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  unsigned checked = 0;
  for (DefinitionImp* definition : AllDefinitions(enusa)) {
    const DefinitionType type = definition->Type();
    if (type != DEFINITION_MATCH && type != DEFINITION_STANDARDIZATION && type != DEFINITION_GENDER) continue;
    if (!definition->GetEmbeddedParseDefinition().empty()) continue;
    ++checked;
    std::vector<std::string> tokens;
    definition->GetTokens(tokens);
    EXPECT_EQ(tokens, std::vector<std::string>{definition->Datatype()}) << definition->Name();
  }
  EXPECT_GE(checked, 3u);
}

// Each definition of the two files, of every kind, written "Surface N": the
// locale loads every one, each is valid and runs its head's definition
// result, and a save keeps the flag.
TEST_F(DemoKinds, DefinitionsThatAreNotSurfacedReadRunAndSaveLikeTheOthers) {
  std::map<std::string, unsigned> hidden;
  const std::regex head(
      "(<file type=\"(Rirarerodod|Reraverezad|Devoredeva|Rerovadove|Zivivuruvu|Guessorithm V8|Vevivevazi|Vuderereriz V8|"
      "Zererazivovur|Pattern Analysis Def)\" version=\"7.0\">\\s*<property name=\"Name\">[^<]*</property>)");
  for (const char* file : {"en", "enusa"}) {
    const std::string plain = ReadFile(DEMO_SOURCE + file + ".loc.xml");
    ASSERT_FALSE(plain.empty()) << file;
    std::string edited = std::regex_replace(plain, head, "$1<property name=\"Surface\">N</property>");
    hidden[file] = static_cast<unsigned>(std::distance(std::sregex_iterator(plain.begin(), plain.end(), head),
                                                       std::sregex_iterator()));
    const std::string source = kb_.root() + "/" + file + ".hidden.xml";
    std::ofstream(source, std::ios::binary) << edited;
    zx_session_info_* writer = nullptr;
    ASSERT_EQ(zx_init(&writer, nullptr), 0);
    zx_xml_file* document = nullptr;
    ASSERT_EQ(zx_xml_read(writer, source.c_str(), ZX_XML_NAME_AS_IS, &document), 0) << source;
    EXPECT_EQ(zx_aaaaxd(writer, 0, (kb_.root() + "/locale/" + file + ".loc").c_str(), ZX_XML_ENCIPHERED, document),
              0);
    zx_aaaaxj(writer, document);
    zx_close(writer);
  }
  EXPECT_EQ(hidden["en"] + hidden["enusa"], 14u);

  LocaleDeepImp* enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  std::vector<DefinitionImp*> definitions = AllDefinitions(enusa);
  unsigned own = 0;
  std::vector<bool> kinds(NUM_DEFINITION_TYPES, false);
  for (DefinitionImp* definition : definitions) {
    const std::string iso = definition->Locale()->ISO();
    if (iso != "EN" && iso != "ENUSA") continue;
    ++own;
    kinds[definition->Type()] = true;
    std::string why;
    EXPECT_TRUE(definition->Valid(why)) << definition->Name() << ": " << why;
    const std::string input = ExampleOf(enusa, definition->Datatype());
    std::vector<NodeImp*> boxes;
    Collect(definition->Nodes(), boxes);
    for (NodeImp* box : boxes) {
      const std::string refusal = RunBox(*definition, *box, input);
      EXPECT_EQ(refusal.find("not surfaced"), std::string::npos) << definition->Name() << ": " << refusal;
      EXPECT_EQ(refusal.find("-1108"), std::string::npos) << definition->Name() << ": " << refusal;
    }
  }
  EXPECT_EQ(own, hidden["en"] + hidden["enusa"]);
  for (unsigned t = 0; t < NUM_DEFINITION_TYPES; ++t) EXPECT_TRUE(kinds[t]) << "kind " << t;

  // An edit and a save: the flag stays off in the files.
  definitions.front()->Nodes().front()->Comment() = "edited";
  zem_->Save();
  for (const char* file : {"en", "enusa"}) {
    const std::string saved = SavedText(kb_.root(), file);
    EXPECT_EQ(Occurrences(saved, "name=\"Surface\">N<"), hidden[file]) << file;
    EXPECT_EQ(saved.find("name=\"Surface\">Y<"), std::string::npos) << file;
  }
}

// Removing an identity value ends only the boxes that name it: the
// known-entity scheme box of another value is the same box afterwards.
TEST_F(DemoKinds, RemovingAnEntityKeepsTheBoxesOfTheOtherEntities) {
  LocaleDeepImp* enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  DefinitionImp* contact = enusa->FindDefinition("Contact Field", DEFINITION_IDENTIFICATION);
  ASSERT_NE(contact, nullptr);
  auto* head = dynamic_cast<NodeDefinitionIdentification*>(contact->Nodes().at(0));
  ASSERT_NE(head, nullptr);
  std::vector<NodeImp*> before;
  Collect(contact->Nodes(), before);
  std::vector<NodeType> types;
  std::vector<bool> ofPhone;
  unsigned phonePatterns = 0;
  for (NodeImp* box : before) {
    types.push_back(box->Type());
    const auto* pattern = dynamic_cast<NodePatternIdentification*>(box);
    ofPhone.push_back(pattern && pattern->Identity() == "PHONE");
    if (ofPhone.back()) ++phonePatterns;
  }
  EXPECT_GE(phonePatterns, 1u);
  Node* scheme = nullptr;
  for (NodeImp* box : before)
    if (auto* known = dynamic_cast<NodeLibSchemeIdentification*>(box))
      if (known->Identity() == "ORGANIZATION") scheme = box;
  ASSERT_NE(scheme, nullptr);

  ParameterEntityValues* values = head->Entities();
  for (ParameterEntityTriple* entity : values->Entities())
    if (entity->Name() == "PHONE") {
      values->RemoveEntity(entity);
      break;
    }
  std::vector<NodeImp*> after;
  Collect(contact->Nodes(), after);
  EXPECT_NE(std::find(after.begin(), after.end(), scheme), after.end());
  EXPECT_EQ(dynamic_cast<NodeLibSchemeIdentification*>(scheme)->Identity(), "ORGANIZATION");
  // Every box but the patterns of the removed value is still there.
  for (size_t i = 0; i < before.size(); ++i) {
    const bool kept = std::find(after.begin(), after.end(), before[i]) != after.end();
    EXPECT_EQ(kept, !ofPhone[i]) << i << " type " << types[i];
  }
}

// A save writes a layout block only for a diagram that shows more than its
// defaults: the arranged demonstration diagrams need none; one box given a
// colour makes its definition's block (every box, so that the diagram reads
// back as it was), and nothing else.
TEST_F(DemoKinds, ASaveWritesLayoutBlocksOnlyForDiagramsThatNeedThem) {
  LocaleDeepImp* enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  std::vector<DefinitionImp*> definitions = AllDefinitions(enusa);
  ASSERT_FALSE(definitions.empty());
  definitions.front()->Nodes().front()->Comment() = "edited";
  zem_->Save();
  EXPECT_EQ(Occurrences(SavedText(kb_.root(), "enusa"), "type=\"Layouts\""), 0u);
  EXPECT_EQ(Occurrences(SavedText(kb_.root(), "en"), "type=\"Layouts\""), 0u);

  DefinitionImp* coloured = definitions.front();
  std::vector<NodeImp*> boxes;
  Collect(coloured->Nodes(), boxes);
  boxes.back()->BackgroundColor("#123456");
  const std::string iso = coloured->Locale()->ISO();
  const std::string name = coloured->Name();
  const DefinitionType type = coloured->Type();
  const size_t count = boxes.size();
  zem_->Save();
  const std::string saved = SavedText(kb_.root(), iso == "EN" ? "en" : "enusa");
  EXPECT_EQ(Occurrences(saved, "type=\"Layouts\""), 1u);
  EXPECT_EQ(Occurrences(saved, "#123456"), 1u);
  ReleaseZem();

  zem_ = static_cast<ZemImp*>(ObtainZem());
  enusa = Activate();
  ASSERT_NE(enusa, nullptr);
  DefinitionImp* again = nullptr;
  for (DefinitionImp* d : AllDefinitions(enusa))
    if (d->Name() == name && d->Type() == type && d->Locale()->ISO() == iso) again = d;
  ASSERT_NE(again, nullptr);
  std::vector<NodeImp*> reread;
  Collect(again->Nodes(), reread);
  ASSERT_EQ(reread.size(), count);
  EXPECT_EQ(reread.back()->BackgroundColor(), "#123456");
}

}  // namespace
