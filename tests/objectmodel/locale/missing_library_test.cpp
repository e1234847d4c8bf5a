// A library a definition names that cannot be read when its locale is
// activated: the engine leaves it out of the definition, so the definition
// must not pass for valid, run, or be written back without the name.  On a
// copy of the demonstration knowledge base, one library moved away at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "examples/demo_results.h"
#include "kb_fixture.h"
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
};

Definition* Find(Locale* locale, const Case& c) {
  for (Locale* l = locale; l; l = l->Parent())
    for (Definition* definition : l->Definitions(c.datatype, c.type))
      if (definition->Name() == c.definition) return definition;
  return nullptr;
}

TEST(MissingLibrary, KeptOutOfRunsAndSavesUntilTheFileIsBack) {
  const std::vector<Case> cases = {
      {"regexlib/name_norm.rgx.zem", "name_norm.rgx", DEFINITION_MATCH, "Name", "Name",
       [](Definition* d) { std::unique_ptr<Output>(dynamic_cast<DefinitionMatch*>(d)->OutputOfDefinition("Bill Smith", 85)); }},
      {"scheme/nicknames.sch.zem", "nicknames", DEFINITION_MATCH, "Name", "Name",
       [](Definition* d) { std::unique_ptr<Output>(dynamic_cast<DefinitionMatch*>(d)->OutputOfDefinition("Bill Smith", 85)); }},
      {"regexlib/initial.rgx.zem", "initial.rgx", DEFINITION_PARSE, "Name", "Name",
       [](Definition* d) { std::unique_ptr<Output>(dynamic_cast<DefinitionParse*>(d)->OutputOfDefinition("J. Smith")); }},
      {"regexlib/lang_en.rgx.zem", "lang_en.rgx", DEFINITION_GUESS_LANGUAGE, "Language", "Text",
       [](Definition* d) {
         std::unique_ptr<Output>(dynamic_cast<DefinitionGuessLanguage*>(d)->OutputOfDefinition("the house"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    tvpptest::Kb kb;
    fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string file = kb.root() + "/" + c.file;
    const std::string locale = kb.Locale("en.loc.zem");
    const std::string stored = demoresults::Slurp(locale);
    fs::rename(file, file + ".away");

    Zem* zem = ObtainZem();
    zem->Path(kb.root());
    Locale* en = zem->ActivateLocale("EN");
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

    // Back again: the name was kept, so the definition is whole.
    fs::rename(file + ".away", file);
    zem = ObtainZem();
    zem->Path(kb.root());
    en = zem->ActivateLocale("EN");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->LoadErrors().Errors(), std::vector<std::string>{});
    definition = Find(en, c);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->Valid(why)) << why;
    EXPECT_NO_THROW(c.run(definition));
    EXPECT_NO_THROW(zem->Save());
    ReleaseZem();
    EXPECT_TRUE(demoresults::Slurp(locale) == stored);
  }
}

}  // namespace
