// A gender definition's own settings through the real engine: entities,
// tokens and their checked order, stop flags, substring categories, match
// regexlibs (a failed replacement keeps the entry) and the definition-wide
// lists through the shared binding rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "gender_kb.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/kinds/gender/GenderParameters.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Drives the gender binding functions on a live engine session and checks what can be read back
// after each change. SetUp activates locale L2 on a generated knowledge base, makes it current and
// resolves the definition's index; session and index go into site_, through which the helpers and
// most tests reach the engine. Per-token settings are addressed by the token's position in the
// definition, so a position must be looked up again after a reordering. Refusals are checked twice
// over: the exception, and the state it leaves behind.
class GenderParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddGenderKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    locale_->MakeCurrent();
    int index = -1;
    // The binding calls address the definition by this index, so site_ may only be filled once the
    // lookup has succeeded; ASSERT leaves SetUp otherwise.
    ASSERT_EQ(zx_gender_defn_index_get_by_name(locale_->Session(), "Gender Names", &index), 0);
    site_ = {locale_->Session(), index, "test"};
  }
  void TearDown() override { ReleaseZem(); }

  int T(const std::string& token) const { return gender::RequireToken(site_, token); }
  // Writes each entity as value=description and a blank, with a star behind the default's
  // description, so one string comparison covers order, texts and default flag.
  std::string Entities() const {
    std::string shown;
    for (const gender::Entity& e : gender::GetEntities(site_))
      shown += e.value + "=" + e.description + (e.isDefault ? "*" : "") + " ";
    return shown;
  }
  std::string Regexlib(int t, unsigned k) const {
    std::string name, value;
    gender::GetMatchRegexlib(site_, t, k, name, value);
    return name + "/" + value;
  }

  ZemImp* zem_ = nullptr;
  tvpptest::Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  BindingSite site_{};
};

TEST_F(GenderParameters, FixtureSettingsReadBack) {
  EXPECT_EQ(gender::GetTokenOrder(site_), (Strings{"Given", "Family"}));
  EXPECT_EQ(gender::GetParseDefinition(site_), "Names");
  EXPECT_EQ(Entities(), "M=Male F=Female U=Unknown* ");
  // The stale entry has to disappear: three entries afterwards instead of four show that the call
  // replaces the vector's content and does not append to it.
  std::vector<AbbrevDesc> shown = {{"X", "stale"}};
  gender::GetEntities(site_, shown);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].abbreviation + shown[2].description, "UUnknown");

  const int given = T("Given"), family = T("Family");
  EXPECT_EQ(gender::MatchRegexlibCount(site_, given), 1u);
  EXPECT_EQ(gender::MatchRegexlibCount(site_, family), 0u);
  EXPECT_EQ(Regexlib(given, 0), "endings.rgx/F");
  EXPECT_FALSE(gender::GetStopFlag(site_, given));
  EXPECT_TRUE(gender::GetStopFlag(site_, family));
  std::vector<CategoryValue> categories;
  gender::GetTokenCategories(site_, family, categories);
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[2].category + "/" + categories[2].value, "NICK/U");

  EXPECT_EQ(binding::Count(site_, gender::VOCABULARIES.count), 2u);
  std::string vocab;
  bool stop = false;
  binding::GetVocab(site_, gender::VOCABULARIES, 1, vocab, stop);
  EXPECT_EQ(vocab, "more.vcb");
  EXPECT_TRUE(stop);
  EXPECT_EQ(binding::GetSingle(site_, gender::CHOPPER), "");
  EXPECT_EQ(binding::AddName(site_, gender::NORMALIZATION, "names.rgx"), 0u);

  // Middle is a token of the embedded parse definition, but this gender definition does not use
  // it, so the lookup throws instead of giving a position.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { T("Middle"); }), "Error: Token is not in use");
}

TEST_F(GenderParameters, EntitiesAreWrittenWholeAndReadAsTriples) {
  gender::RemoveAllEntities(site_);
  gender::AddEntity(site_, "M", "Male", false);
  gender::AddEntity(site_, "W", "Woman", true);
  EXPECT_EQ(Entities(), "M=Male W=Woman* ");
  // MX equals neither M nor W, yet it is refused; it begins with the existing M.
  EXPECT_THROW(gender::AddEntity(site_, "MX", "clash", false), ExceptionSingle);

  // The list comes from a pool and goes back through PoolDestroy, not delete. It is also passed to
  // GetEntities together with its own vector, which is then filled with triples.
  ParameterEntityValuesImp* list = ParameterEntityValuesImp::PoolNew(nullptr);
  ASSERT_NE(list, nullptr);
  std::vector<ParameterEntityTriple*>& entries = list->EntriesToFill();
  gender::GetEntities(site_, entries, list);
  gender::GetEntities(site_, entries, list);  // the first triples are destroyed, not kept
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]->Name() + "/" + entries[1]->Value(), "W/Woman");
  EXPECT_TRUE(entries[1]->Flag());
  EXPECT_FALSE(entries[0]->Flag());
  PoolDestroy(list);
}

// The head's entity list refuses what the engine would cut (a value over 4
// bytes, a description over 1024) and leaves list and engine as they were;
// the limits themselves are taken whole.
TEST_F(GenderParameters, EntityTextsTheEngineWouldCutAreRefused) {
  auto* definition = locale_->FindDefinition("Gender Names", DEFINITION_GENDER);
  ASSERT_NE(definition, nullptr);
  auto* head = dynamic_cast<NodeDefinitionGender*>(definition->Nodes().at(0));
  ASSERT_NE(head, nullptr);
  ParameterEntityValues* list = head->Entities();
  ASSERT_EQ(list->Entities().size(), 3u);
  const std::string before = Entities();
  const struct {
    std::string value, description;
    const char* refusal;  // null: taken
  } CASES[] = {
      {"TOOLONG", "Too long", MSG_GENDER_VALUE_TOO_LONG},
      {"MALEX", "Male", MSG_GENDER_VALUE_TOO_LONG},
      {"M", std::string(1025, 'd'), MSG_DESCRIPTION_TOO_LONG},
      {"MALE", std::string(1024, 'd'), nullptr},
  };
  // The three refused cases come first, because the taken one renames the first entry from M to
  // MALE and the refusal checks expect M. MALEX with five bytes and the 1025 characters are each
  // one over their limit; MALE with 1024 characters lies exactly on both.
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.value);
    ParameterEntityTriple* first = list->Entities()[0];
    if (c.refusal) {
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { first->Set(c.value, c.description, false); }),
                std::string("Error: ") + c.refusal);
      EXPECT_EQ(first->Name(), "M");
      EXPECT_EQ(Entities(), before);
      // A new entry is refused the same way and reaches nothing.
      ParameterEntityTriple* added = list->AddEntity();
      EXPECT_THROW(added->Set(c.value, c.description, false), ExceptionInvalidInput);
      // The refused entry still sits in the list without having reached the engine; removing it
      // lets the next case start from three entries again.
      list->RemoveEntity(added);
      EXPECT_EQ(Entities(), before);
    } else {
      first->Set(c.value, c.description, false);
      EXPECT_EQ(first->Name(), c.value);
      EXPECT_EQ(first->Value(), c.description);
      EXPECT_EQ(Entities(), "MALE=" + c.description + " F=Female U=Unknown* ");
    }
  }
}

TEST_F(GenderParameters, TokenOrderChecksEveryNameAndTheSettingsFollowTheirTokens) {
  // The bad lists are a missing Family, a repeated Given with the right count, an unused Middle
  // with the right count, and a complete list with one name too many. Comparing counts alone would
  // let the second and third through.
  for (const Strings& bad : {Strings{"Given"}, Strings{"Given", "Given"}, Strings{"Given", "Middle"},
                             Strings{"Given", "Family", "Family"}}) {
    EXPECT_THROW(gender::SetTokenOrder(site_, bad), ExceptionInvalidInput);
    EXPECT_EQ(gender::GetTokenOrder(site_), (Strings{"Given", "Family"}));
  }
  gender::SetTokenOrder(site_, {"Family", "Given"});
  EXPECT_EQ(gender::GetTokenOrder(site_), (Strings{"Family", "Given"}));
  // Given moves from position 0 to 1 and its regexlib answers there, while Family's stop flag now
  // answers at 0.
  EXPECT_EQ(T("Given"), 1);
  EXPECT_EQ(Regexlib(1, 0), "endings.rgx/F");
  EXPECT_TRUE(gender::GetStopFlag(site_, 0));
  // The engine itself refuses a count other than its token count.
  const int order[] = {1, 0, 0};
  EXPECT_LT(zx_gender_defn_token_rearrange(site_.session, site_.index, order, 3), 0);
  EXPECT_EQ(gender::GetTokenOrder(site_), (Strings{"Family", "Given"}));
}

TEST_F(GenderParameters, AMatchRegexlibThatDoesNotLoadKeepsTheEntry) {
  const int given = T("Given");
  EXPECT_THROW(gender::SetMatchRegexlib(site_, given, 0, "missing.rgx", "M"), ExceptionSingle);
  // Name and value must both survive: F and not the M passed in, so the failed call is not half
  // applied.
  EXPECT_EQ(Regexlib(given, 0), "endings.rgx/F");
  gender::SetMatchRegexlib(site_, given, 0, "names.rgx", "M");
  EXPECT_EQ(Regexlib(given, 0), "names.rgx/M");
  // The returned 1 is the new entry's position, behind the one entry at 0.
  EXPECT_EQ(gender::AddMatchRegexlib(site_, given, "endings.rgx", "F"), 1u);
  gender::RemoveAllMatchRegexlibs(site_, given);
  EXPECT_EQ(gender::MatchRegexlibCount(site_, given), 0u);

  const int family = T("Family");
  gender::AddTokenCategory(site_, family, {"KIDS", "U"});
  std::vector<CategoryValue> categories;
  gender::GetTokenCategories(site_, family, categories);
  EXPECT_EQ(categories.size(), 4u);
  gender::RemoveAllTokenCategories(site_, family);
  // The vector still holds the four categories of the previous call, so an empty result also shows
  // that the call clears it when the token has none.
  gender::GetTokenCategories(site_, family, categories);
  EXPECT_TRUE(categories.empty());
  gender::SetStopFlag(site_, family, false);
  EXPECT_FALSE(gender::GetStopFlag(site_, family));
  gender::SetAutomaticUppercasing(site_, family, false);
  EXPECT_FALSE(gender::GetAutomaticUppercasing(site_, family));
}

}  // namespace
