// The demonstration knowledge base through the object model, as an editor
// opens it: every locale activates for editing with each of its definitions
// an object and no load-error line, every definition of every chain is valid
// by the boxes' own checks, and the knowledge base saves with any locale
// active, after which the engine alone gives the demonstration's results as
// before.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "examples/demo_results.h"
#include "kb_fixture.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
namespace fs = std::filesystem;

// "<ISO> <kind> <name>: <why>" for each definition of the chain that is not
// valid, and every definition object of the chain in found.
std::vector<std::string> InvalidDefinitions(Locale* locale, std::set<Definition*>& found) {
  std::vector<std::string> datatypes;
  for (Locale* l = locale; l; l = l->Parent())
    for (const Datatype* datatype : l->Datatypes()) datatypes.push_back(datatype->Name());
  std::vector<std::string> invalid;
  for (Locale* l = locale; l; l = l->Parent())
    for (const std::string& datatype : datatypes)
      for (int type = 0; type < NUM_DEFINITION_TYPES; ++type)
        for (Definition* definition : l->Definitions(datatype, static_cast<DefinitionType>(type))) {
          if (!found.insert(definition).second) continue;
          std::string why;
          if (!definition->Valid(why))
            invalid.push_back(l->ISO() + " " + std::to_string(type) + " " + definition->Name() + ": " + why);
        }
  return invalid;
}

TEST(DemonstrationKb, EveryLocaleActivatesEditableAndEveryDefinitionIsValid) {
  tvpptest::Kb kb;
  fs::copy(TVPP_DEMO_KB, kb.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Zem* zem = ObtainZem();
  ASSERT_NE(zem, nullptr);
  zem->Path(kb.root());
  std::vector<LocaleDescription> locales;
  zem->AvailableLocales(locales, false);
  ASSERT_EQ(locales.size(), 9u);
  std::set<Definition*> found;
  for (const LocaleDescription& description : locales) {
    SCOPED_TRACE(description.iso);
    Locale* locale = zem->ActivateLocale(description.iso);
    ASSERT_NE(locale, nullptr);
    EXPECT_FALSE(locale->ReadOnly());
    for (Locale* l = locale; l; l = l->Parent()) {
      EXPECT_FALSE(l->ReadOnly()) << l->ISO();
      EXPECT_EQ(l->LoadErrors().Errors(), std::vector<std::string>{}) << l->ISO();
    }
    EXPECT_EQ(InvalidDefinitions(locale, found), std::vector<std::string>{});
  }
  // Each of the demonstration's definitions was reached: ten kinds in all.
  std::set<int> kinds;
  for (Definition* definition : found) kinds.insert(definition->Type());
  EXPECT_EQ(kinds.size(), static_cast<size_t>(NUM_DEFINITION_TYPES));
  // With every locale active the whole knowledge base saves; nothing was
  // edited, so no locale file is written.
  EXPECT_NO_THROW(zem->Save());
  ReleaseZem();
  EXPECT_EQ(kb.LockFiles(), std::vector<std::string>{});
  for (const LocaleDescription& description : locales) {
    std::string file = description.iso + ".loc.zem";
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool same =
        demoresults::Slurp(kb.Locale(file)) == demoresults::Slurp(std::string(TVPP_DEMO_KB) + "/locale/" + file);
    EXPECT_TRUE(same) << file;
  }
  const std::string scratch = kb.root() + "/scratch";
  fs::create_directories(scratch);
  demoresults::ExpectResultsAsShipped(kb.root(), scratch);
}

}  // namespace
