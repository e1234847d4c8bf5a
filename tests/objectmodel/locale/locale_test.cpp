// The common locale base, the definition kinds table and the stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kb_fixture.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/locale/LocaleCatalog.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/StandIns.h"
#include "objectmodel/zem/ImplementZem.h"
#include "test_locales.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::TestLocale;
using tvpptest::TestLocaleKinds;

// ---- the definition kinds ----

TEST(DefinitionKinds, EachTypeHasOneEngineKindAndBack) {
  // Each row is checked in both directions, from type to kind and back, so a swapped or duplicated
  // entry on either side fails even if the other side is right.
  const std::pair<DefinitionType, EngineKind> pairs[] = {
      {DEFINITION_CASE, EngineKind::Case},
      {DEFINITION_GENDER, EngineKind::Gender},
      {DEFINITION_EXTRACTION, EngineKind::Extraction},
      {DEFINITION_IDENTIFICATION, EngineKind::Identification},
      {DEFINITION_MATCH, EngineKind::Match},
      {DEFINITION_PARSE, EngineKind::Parse},
      {DEFINITION_ANALYSIS, EngineKind::PatternAnalysis},
      {DEFINITION_STANDARDIZATION, EngineKind::Standardization},
      {DEFINITION_GUESS_LANGUAGE, EngineKind::LanguageGuess},
      {DEFINITION_GUESS_LOCALE, EngineKind::LocaleGuess},
  };
  for (const auto& [type, kind] : pairs) {
    EXPECT_EQ(EngineKindOf(type), kind) << type;
    EXPECT_EQ(DefinitionTypeOf(kind), type) << type;
    // This has to be an assertion that stops the test, because the next line dereferences the
    // returned pointer.
    ASSERT_NE(DefinitionKindInfoOf(type), nullptr);
    EXPECT_EQ(DefinitionKindInfoOf(type)->type, type);
  }
  // Values outside the table map to the none value of the other enumeration, or to null for the
  // info row. The casts of -1 and 11 make values that have no row, so a plain array lookup without
  // a range check would not pass here.
  EXPECT_EQ(EngineKindOf(DEFINITION_NONE), EngineKind::None);
  EXPECT_EQ(EngineKindOf(static_cast<DefinitionType>(-1)), EngineKind::None);
  EXPECT_EQ(DefinitionTypeOf(EngineKind::None), DEFINITION_NONE);
  EXPECT_EQ(DefinitionTypeOf(static_cast<EngineKind>(11)), DEFINITION_NONE);
  EXPECT_EQ(DefinitionKindInfoOf(DEFINITION_NONE), nullptr);
}

TEST(DefinitionKinds, TableNamesAsTheEngineReadsThem) {
  // Matching is exact and case-sensitive, and a suffix counts only for the kinds that have it.
  // "Vuderereriz V8" is an identification, but "Zivivuruvu V8" is nothing. "Vevivevazi -- Vertical
  // ZEM" is a case definition, while the same name ending in "-- Vertical" is not.
  const std::pair<const char*, DefinitionType> cases[] = {
      {"Vevivevazi", DEFINITION_CASE},
      {"Vevivevazi -- Vertical ZEM", DEFINITION_CASE},
      {"Vevivevazi -- Vertical", DEFINITION_NONE},
      {"Devoredeva -- Vertical", DEFINITION_GENDER},
      {"Zererazivovur", DEFINITION_EXTRACTION},
      {"Vuderereriz", DEFINITION_IDENTIFICATION},
      {"Vuderereriz V8", DEFINITION_IDENTIFICATION},
      {"Vuderereriz V8 -- Vertical", DEFINITION_IDENTIFICATION},
      {"Rirarerodod", DEFINITION_MATCH},
      {"Zivivuruvu -- Vertical", DEFINITION_PARSE},
      {"Zivivuruvu V8", DEFINITION_NONE},
      {"Pattern Analysis Def", DEFINITION_ANALYSIS},
      {"Reraverezad", DEFINITION_STANDARDIZATION},
      {"Rerovadove", DEFINITION_GUESS_LANGUAGE},
      {"Guessorithm", DEFINITION_GUESS_LOCALE},
      {"Guessorithm V2", DEFINITION_GUESS_LOCALE},
      {"Datatype", DEFINITION_NONE},
      {"Token", DEFINITION_NONE},
      {"zivivuruvu", DEFINITION_NONE},
      {"Vuderereri", DEFINITION_NONE},
      {"", DEFINITION_NONE},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(LocaleImp::DefinitionTypeFromHeader(name), type) << name;
}

TEST(DefinitionKinds, TokenTables) {
  EXPECT_TRUE(LocaleImp::IsTokenTable("Token"));
  EXPECT_TRUE(LocaleImp::IsTokenTable("Parse Substring"));
  // A different case, a prefix, a plural or an empty name is not enough: the whole name has to
  // match.
  for (const char* other : {"token", "NoSol Token", "Datatype", "Tokens", ""})
    EXPECT_FALSE(LocaleImp::IsTokenTable(other)) << other;
}

// ---- the stand-ins ----

TEST(StandIns, NamesComparedAsTheEngineDoes) {
  EXPECT_TRUE(EqualIgnoringCase("Phone Match", "PHONE match"));
  // The two spellings differ in length, since "ß" folds to "ss", so comparing character by
  // character or stopping on unequal lengths would fail here.
  EXPECT_TRUE(EqualIgnoringCase("Straße", "STRASSE"));
  EXPECT_TRUE(EqualIgnoringCase("ÉTÉ", "été"));
  EXPECT_FALSE(EqualIgnoringCase("Phone", "Phones"));
  // Neither byte is valid UTF-8, so no folding applies and only identical bytes are equal.
  EXPECT_FALSE(EqualIgnoringCase("\xff", "\xfe"));  // ill-formed: byte for byte
  EXPECT_TRUE(EqualIgnoringCase("\xff", "\xff"));
}

TEST(StandIns, Paths) {
  Kb kb({{"en"}});
  // Zero means the path exists, for a folder as well as for a file; a missing or empty path gives
  // a nonzero result.
  EXPECT_EQ(FileStat(kb.root()), 0);
  EXPECT_EQ(FileStat(kb.Locale("en.loc.zem")), 0);
  EXPECT_NE(FileStat(kb.Locale("none")), 0);
  EXPECT_NE(FileStat(""), 0);
  EXPECT_TRUE(FolderExists(kb.root()));
  EXPECT_FALSE(FolderExists(kb.Locale("en.loc.zem")));
  EXPECT_EQ(FileJoin("/a/b", "c.zem"), "/a/b/c.zem");
  // A separator is added only where the folder lacks one, and an empty folder adds none, so a
  // relative name does not turn into a path from the root.
  EXPECT_EQ(FileJoin("/a/b/", "c.zem"), "/a/b/c.zem");
  EXPECT_EQ(FileJoin("", "c.zem"), "c.zem");
  std::string folder, name;
  // For "/c.zem" the folder stays "/". Were it cut to an empty string, it would look the same as
  // the bare name "c.zem".
  for (const auto& [path, f, n] : {std::tuple<std::string, std::string, std::string>{"/a/b/c.zem", "/a/b", "c.zem"},
                                   {"c.zem", "", "c.zem"},
                                   {"/c.zem", "/", "c.zem"}}) {
    FileSplit(path, folder, name);
    EXPECT_EQ(folder, f) << path;
    EXPECT_EQ(name, n) << path;
  }
  // Dots are refused only when they are the whole name, so "a..b" and ".hidden" pass while "." and
  // ".." do not. Both kinds of slash and a drive prefix are refused.
  for (const char* bare : {"names.chp", "a..b", ".hidden", "C"}) EXPECT_TRUE(IsBareFileName(bare)) << bare;
  for (const char* other : {"", ".", "..", "../names.chp", "sub/names.chp", "sub\\names.chp", "/names.chp", "C:names.chp"})
    EXPECT_FALSE(IsBareFileName(other)) << other;
  EXPECT_EQ(FileDelete(kb.Locale("en.loc.zem")), 0);
  EXPECT_NE(FileStat(kb.Locale("en.loc.zem")), 0);
  // Deleting a file that is already gone reports failure, not success.
  EXPECT_NE(FileDelete(kb.Locale("en.loc.zem")), 0);
}

// ---- the common locale base ----

class LocaleBase : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    zem_->Path(kb_.root());
  }
  // The object is released here, before the members are destroyed, so the knowledge base folder
  // still exists at that point.
  void TearDown() override { ReleaseZem(); }

  TestLocaleKinds kinds_;
  // The child list tests depend on this choice of files. There is no ENZAF, so AFZAF lacks its
  // parent, and NLNLD is here to be a child of EN from another language.
  Kb kb_{{"l1"}, {"en"}, {"enusa"}, {"af"}, {"afzaf"}, {"nlnld"}};
  ZemImp* zem_ = nullptr;
};

TEST_F(LocaleBase, CodeRowAndLevel) {
  LocaleImp* afzaf = zem_->LoadLocaleShallow("AFZAF");
  EXPECT_EQ(afzaf->ISO(), "AFZAF");
  EXPECT_EQ(afzaf->Code(), 3710);
  EXPECT_EQ(afzaf->CatalogRow().description, "Afrikaans (South Africa)");
  EXPECT_EQ(afzaf->Level(), 2u);
  EXPECT_EQ(afzaf->Session(), zem_->Session());
  EXPECT_EQ(afzaf->Owner(), zem_);
  EXPECT_EQ(zem_->LoadLocaleShallow("EN")->Level(), 1u);
  // Levels count down the parent chain from the root: L1 is 0, EN is 1 and a locale below a
  // language is 2.
  EXPECT_EQ(zem_->LoadLocaleShallow("L1")->Level(), 0u);
}

TEST_F(LocaleBase, AnIsoCodeTheEngineDoesNotKnowIsRefused) {
  // Not through the map (which holds only known codes): made directly.
  try {
    // The constructor itself must throw; the next line is reached only if it accepted the code.
    TestLocale unknown(zem_->Session(), "XXXXX", zem_, true);
    FAIL() << "nothing thrown";
  } catch (const ExceptionSingle& e) {
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the error number.
    EXPECT_EQ(std::string(e.what()).rfind("TV error " + std::to_string(ZX_E_LOCALE_ISO) + ": ", 0), 0u) << e.what();
  }
}

TEST_F(LocaleBase, MakeCurrentNeedsTheLocaleLoaded) {
  // Getting the shallow object does not load the locale into the engine session, which is why the
  // first call below has to fail.
  LocaleImp* enusa = zem_->LoadLocaleShallow("ENUSA");
  try {
    enusa->MakeCurrent();
    FAIL() << "nothing thrown";
  } catch (const ExceptionSingle& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("TV error " + std::to_string(ZX_E_LOCALE_NOT_LOADED) + ": ", 0), 0u) << what;
    EXPECT_EQ(what.find("No further details"), std::string::npos) << what;
  }
  ASSERT_GE(zx_zem_locale_load(zem_->Session(), enusa->Code(), -1), 0);
  // Another locale is made current first, so the final check can pass only if MakeCurrent itself
  // switched the session.
  ASSERT_GE(zx_locale_set(zem_->Session(), zem_->LoadLocaleShallow("EN")->Code()), 0);
  enusa->MakeCurrent();
  int current = -1;
  zx_locale_get(zem_->Session(), &current);
  EXPECT_EQ(current, enusa->Code());
}

TEST_F(LocaleBase, LanguageChildrenComeFromTheCatalogueChildrenFromTheFiles) {
  LocaleImp* af = zem_->LoadLocaleShallow("AF");
  af->PopulateChildLocales();
  EXPECT_TRUE(af->ChildIsoCodes().empty());  // AFZAF's parent is ENZAF
  // Populating the children created no object for AFZAF; the update call below does.
  EXPECT_EQ(zem_->LocaleIfLoaded("AFZAF"), nullptr);
  af->ChildLocalesForUpdate();
  EXPECT_EQ(af->LanguageChildIsoCodes(), (std::vector<std::string>{"AFZAF"}));
  ASSERT_NE(zem_->LocaleIfLoaded("AFZAF"), nullptr);  // made for the update

  LocaleImp* en = zem_->LoadLocaleShallow("EN");
  en->PopulateChildLocales();
  // NLNLD is listed because its file names EN as parent, although it is missing from the language
  // children checked below.
  EXPECT_EQ(en->ChildIsoCodes(), (std::vector<std::string>{"ENUSA", "NLNLD"}));
  en->ChildLocalesForUpdate();
  EXPECT_EQ(en->LanguageChildIsoCodes(), (std::vector<std::string>{"ENUSA"}));  // ENZAF is not in the root
}

TEST_F(LocaleBase, ChildListsFollowTheMapWhenAnObjectIsReplaced) {
  LocaleImp* en = zem_->LoadLocaleShallow("EN");
  en->PopulateChildLocales();
  // The lists hold ISO codes, and the pointers are looked up on each call. ENUSA comes first, so
  // index 0 is the object about to be replaced.
  const std::vector<LocaleImp*> before = en->LocalesOf(en->ChildIsoCodes());
  ASSERT_EQ(before.size(), 2u);
  EXPECT_TRUE(before[0]->IsShallow());
  Locale* deep = zem_->ActivateLocale("ENUSA");  // the shallow ENUSA is destroyed
  const std::vector<LocaleImp*> after = en->LocalesOf(en->ChildIsoCodes());
  // before[0] points to a destroyed object by now and must not be used, so the new pointer is
  // compared with the activated locale instead.
  EXPECT_EQ(dynamic_cast<Locale*>(after[0]), deep);
  EXPECT_EQ(after[1], before[1]);
}

TEST(LocaleChange, RemembersWhoAppliedIt) {
  LocaleChange change;
  change.kind = LocaleChange::TOKEN_RENAMED;
  change.first = "Name";
  change.second = "Given";
  change.third = "First";
  EXPECT_FALSE(change.AppliedBy("ENUSA"));
  change.MarkApplied("ENUSA");
  // Marking the same locale twice must leave one entry, as the size check at the end confirms
  // through the copy.
  change.MarkApplied("ENUSA");
  EXPECT_TRUE(change.AppliedBy("ENUSA"));
  EXPECT_FALSE(change.AppliedBy("ENCAN"));
  const LocaleChange copy = change;
  EXPECT_TRUE(copy.AppliedBy("ENUSA"));
  EXPECT_EQ(copy.appliedBy.size(), 1u);
}

}  // namespace
