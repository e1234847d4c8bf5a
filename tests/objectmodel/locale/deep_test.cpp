// The deep locale: activation under one lock, read-only when the lock is
// refused, population through the kind table (recording kinds in place of the
// real ones), load errors, the ancestry and child list, and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/locale/ImplementDatatype.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "recording_kind.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::OtherHolder;
using tvpptest::RecordingEngine;
using tvpptest::RecordingLog;
using tvpptest::RecordingRows;
using Strings = std::vector<std::string>;

using tvpptest::WhatOf;

Strings NamesOf(const std::vector<Datatype*>& datatypes) {
  Strings names;
  for (const Datatype* datatype : datatypes) names.push_back(datatype->Name());
  return names;
}

Strings NamesOf(const std::vector<Definition*>& definitions) {
  Strings names;
  for (const Definition* definition : definitions) names.push_back(definition->Name());
  return names;
}

Strings Sorted(Strings list) {
  std::sort(list.begin(), list.end());
  return list;
}

// The lines of the load errors that do not come from the engine ("[code] text").
Strings OwnLines(const ExceptionMultiple& errors) {
  Strings lines;
  for (const std::string& line : errors.Errors())
    if (line.rfind("[", 0) != 0) lines.push_back(line);
  return lines;
}

class DeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingLog().clear();
    for (int t = 0; t <= NUM_DEFINITION_TYPES; ++t) RecordingEngine(static_cast<DefinitionType>(t)).clear();
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // The fixtures of tests/kb/deep, enciphered (".tvd" where asked).
  void Root(const Strings& files, const std::string& tvd = "") {
    kb_.reset(new Kb());
    for (const std::string& file : files) kb_->Add(file, file == tvd ? Form::Tvd : Form::Zem, "deep");
    zem_->Path(kb_->root());
  }
  LocaleDeepImp* Deep(const std::string& iso) const {
    return dynamic_cast<LocaleDeepImp*>(zem_->LocaleIfLoaded(iso));
  }
  LocaleDeepImp* Activate(const std::string& iso) { return dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale(iso)); }
  // Whether the engine holds the locale (the session's current locale can be set to it).
  bool EngineHolds(int code) const { return zx_locale_set(zem_->Session(), code) == 0; }

  ZemImp* zem_ = nullptr;
  std::unique_ptr<Kb> kb_;
};

// ---- activation ----

TEST_F(DeepTest, ActivationLoadsTheAncestryDeepUnderOneLock) {
  Root({"l1", "en", "enusa"});
  LocaleDeepImp* enusa = Activate("ENUSA");
  ASSERT_NE(enusa, nullptr);
  LocaleDeepImp* en = Deep("EN");
  LocaleDeepImp* l1 = Deep("L1");
  ASSERT_NE(en, nullptr);
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(enusa->Parent(), static_cast<Locale*>(en));
  EXPECT_EQ(en->Parent(), static_cast<Locale*>(l1));
  EXPECT_EQ(l1->Parent(), nullptr);
  EXPECT_EQ(enusa->IsoChain(), (Strings{"ENUSA", "EN", "L1"}));
  EXPECT_EQ(l1->IsoChain(), (Strings{"L1"}));
  EXPECT_EQ((std::vector<unsigned>{enusa->Level(), en->Level(), l1->Level()}), (std::vector<unsigned>{2, 1, 0}));

  // One lock, made and owned by the activated locale, holding the three files.
  EXPECT_TRUE(enusa->OwnsLock());
  EXPECT_FALSE(en->OwnsLock());
  EXPECT_EQ(en->Lock(), enusa->Lock());
  EXPECT_EQ(l1->Lock(), enusa->Lock());
  EXPECT_EQ(Sorted(kb_->LockFiles()), (Strings{"en.loc.zem.lck", "enusa.loc.zem.lck", "l1.loc.zem.lck"}));
  for (LocaleDeepImp* locale : {enusa, en, l1}) {
    EXPECT_FALSE(locale->ReadOnly()) << locale->ISO();
    EXPECT_TRUE(locale->LoadErrors().Errors().empty()) << locale->ISO();
    EXPECT_TRUE(locale->SupersededFile().empty()) << locale->ISO();
  }
  EXPECT_EQ(NamesOf(enusa->Datatypes()), (Strings{"Phone", "Address"}));
  EXPECT_EQ(NamesOf(en->Datatypes()), (Strings{"Name"}));
  EXPECT_EQ(enusa->Datatypes()[0]->Tokens()[1]->Name(), "Number");

  // Active already: the same object, and the child list keeps one entry.
  EXPECT_EQ(Activate("ENUSA"), enusa);
  EXPECT_EQ(Activate("EN"), en);
  EXPECT_EQ(en->ChildLocaleIsoCodes(), (Strings{"ENUSA"}));
  EXPECT_EQ(l1->ChildLocaleIsoCodes(), (Strings{"EN"}));
  std::vector<Locale*> loaded;
  zem_->LoadedLocales(loaded);
  EXPECT_EQ(loaded, (std::vector<Locale*>{en, enusa, l1}));
}

TEST_F(DeepTest, TheIsoChainEndsWithTheLanguageLocale) {
  // AFZAF's parent is ENZAF; its language AF names L1, already in the chain.
  Root({"l1", "en", "enzaf", "af", "afzaf"});
  EXPECT_EQ(Activate("AFZAF")->IsoChain(), (Strings{"AFZAF", "ENZAF", "EN", "L1", "AF"}));
}

TEST_F(DeepTest, AShallowLocaleIsReplacedOnActivation) {
  Root({"l1", "en", "enusa", "engbr"});
  LocaleImp* shallowEn = zem_->LoadLocaleShallow("EN");
  shallowEn->PopulateChildLocales();
  ASSERT_TRUE(zem_->LoadLocaleShallow("ENUSA")->IsShallow());
  RecordingRows stubs;
  LocaleDeepImp* enusa = Activate("ENUSA");  // both shallow objects go
  LocaleDeepImp* en = Deep("EN");
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(enusa->ParentLocale(), en);
  // The child list holds the children with an object (the shallow ENGBR
  // too) and resolves through the map to live objects (ASan watches).
  EXPECT_EQ(en->ChildLocaleIsoCodes(), (Strings{"ENGBR", "ENUSA"}));
  for (LocaleImp* child : en->LocalesOf(en->ChildLocaleIsoCodes())) EXPECT_FALSE(child->ISO().empty());
  EXPECT_TRUE(zem_->LocaleIfLoaded("ENGBR")->IsShallow());
  en->PopulateChildLocales();
  EXPECT_TRUE(en->ChildrenPopulated());
  EXPECT_EQ(en->ChildLocaleIsoCodes(), (Strings{"ENGBR", "ENUSA"}));
  // The shallow child becomes deep; the list reaches the new object.
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(en->LocalesOf(en->ChildLocaleIsoCodes())[0], static_cast<LocaleImp*>(engbr));
}

// ---- another holder ----

TEST_F(DeepTest, ALockHeldElsewhereLoadsThatLocaleReadOnly) {
  struct Case {
    const char* held;
    Strings order;  // activations
    const char* readOnly;  // the one locale held elsewhere; the others stay editable
  } cases[] = {
      {"enusa.loc", {"ENUSA"}, "ENUSA"},
      {"enusa.loc", {"EN", "ENUSA"}, "ENUSA"},
      // A parent held elsewhere leaves its child editable.
      {"en.loc", {"ENUSA"}, "EN"},
      {"en.loc", {"EN", "ENUSA"}, "EN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " held, first " + c.order.front());
    Root({"l1", "en", "enusa"});
    OtherHolder other(kb_->root());
    other.Hold(c.held, ZX_FILE_ZEM);
    for (const std::string& iso : c.order) ASSERT_NE(Activate(iso), nullptr);
    for (const char* iso : {"ENUSA", "EN", "L1"}) {
      SCOPED_TRACE(iso);
      LocaleDeepImp* locale = Deep(iso);
      const bool held = std::string(iso) == c.readOnly;
      EXPECT_EQ(locale->ReadOnly(), held);
      // Read-only, saying why: the file and its holder.
      const Strings errors = locale->LoadErrors().Errors();
      ASSERT_EQ(errors.size(), held ? 1u : 0u);
      if (held) {
        EXPECT_EQ(errors[0].find("Locale loaded read-only, its file cannot be locked for editing: TV error -802: File '" +
                                 kb_->Locale(std::string(c.held) + ".zem") + "' is locked"),
                  0u)
            << errors[0];
        EXPECT_NE(errors[0].find(".lck' is user "), std::string::npos) << errors[0];
      }
    }
    // Read-only, yet whole; and every edit is refused before it reaches the engine.
    LocaleDeepImp* enusa = Deep("ENUSA");
    EXPECT_EQ(NamesOf(enusa->Datatypes()), (Strings{"Phone", "Address"}));
    LocaleDeepImp* held = Deep(c.readOnly);
    const std::string refused = std::string("Error: Locale loaded read-only: ") + c.readOnly;
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { held->Datatypes()[0]->Name("Telephone"); }), refused);
    EXPECT_NE(held->Datatypes()[0]->Name(), "Telephone");
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { held->AddDatatype("Other"); }), refused);
    zem_->Path(kb_->root());  // before the other holder goes
  }
}

// ---- population through the kind table ----

TEST_F(DeepTest, KindsArePopulatedInTheFixedOrderThroughTheirRows) {
  Root({"l1", "en", "engbr"});
  RecordingRows stubs;
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_FALSE(engbr->ReadOnly());
  // Pattern analysis, case, extraction, gender, identification, match,
  // parse, standardization, language guess, locale guess (the activation's
  // other calls, the blocks written for the locale's digest, left aside).
  Strings loads;
  for (const std::string& line : RecordingLog())
    if (line.rfind("load ", 0) == 0) loads.push_back(line);
  EXPECT_EQ(loads, (Strings{"load 6 0", "load 6 1", "load 0 0", "load 4 0", "load 5 0", "load 8 0"}));
  EXPECT_EQ(engbr->DefinitionsOf(DEFINITION_ANALYSIS).size(), 2u);
  EXPECT_EQ(engbr->DefinitionsOf(DEFINITION_ANALYSIS)[1]->Type(), DEFINITION_ANALYSIS);

  // By datatype (the stubs name themselves after kind and index).
  RecordingLog().clear();
  const std::vector<Definition*>& first = engbr->Definitions("Text", DEFINITION_NONE);
  EXPECT_EQ(NamesOf(first), (Strings{"Case Definition 0", "Match Definition 0", "Parse Definition 0",
                                     "Pattern Analysis Definition 0", "Pattern Analysis Definition 1",
                                     "Language Guess Definition 0"}));
  const std::vector<Definition*>& second = engbr->Definitions("Text", DEFINITION_GUESS_LANGUAGE);
  EXPECT_EQ(&first, &second);  // the one scratch vector, refilled
  EXPECT_EQ(NamesOf(first), (Strings{"Language Guess Definition 0"}));
  EXPECT_TRUE(engbr->Definitions("Name", DEFINITION_CASE).empty());
  EXPECT_TRUE(engbr->Definitions("Text", DEFINITION_GUESS_LOCALE).empty());
  EXPECT_TRUE(engbr->DefinitionExists("CASE definition 0", DEFINITION_CASE));  // ignoring case
  EXPECT_FALSE(engbr->DefinitionExists("Case Definition 0", DEFINITION_PARSE));
  for (int bad : {11, -1, 1000})
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { engbr->Definitions("Text", static_cast<DefinitionType>(bad)); }),
              "Error: Invalid definition type");
  for (int bad : {10, 11, -1})
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { engbr->DefinitionExists("x", static_cast<DefinitionType>(bad)); }),
              "Error: Invalid definition type");
  EXPECT_TRUE(RecordingLog().empty());
}

TEST_F(DeepTest, TypeAllLeavesLocaleGuessDefinitionsOut) {
  Root({"l1", "en", "engbr"});
  RecordingRows stubs;
  // The stubs say which datatype each engine item is on.
  RecordingEngine(DEFINITION_ANALYSIS) = {{"Shape", "Name"}, {"Outline", "Phone"}};
  RecordingEngine(DEFINITION_CASE) = {{"Proper", "Name"}};
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(NamesOf(engbr->Definitions("Name", DEFINITION_NONE)), (Strings{"Proper", "Shape"}));
  EXPECT_EQ(NamesOf(engbr->Definitions("Phone", DEFINITION_ANALYSIS)), (Strings{"Outline"}));
}

TEST_F(DeepTest, AKindWithoutARowMakesTheLocaleReadOnly) {
  Root({"l1", "en", "engbr"});
  {
    std::vector<DefinitionType> allButMatch = RecordingRows::AllKinds();
    allButMatch.erase(allButMatch.begin() + DEFINITION_MATCH);
    RecordingRows stubs(allButMatch);
    // Every kind has its classes now: the match row is emptied for this.
    DefinitionFactoriesOverride noMatch(DEFINITION_MATCH, DefinitionFactories{});
    LocaleDeepImp* engbr = Activate("ENGBR");
    EXPECT_TRUE(engbr->ReadOnly());
    EXPECT_FALSE(Deep("EN")->ReadOnly());  // its parent has no match definition
    EXPECT_EQ(OwnLines(engbr->LoadErrors()),
              (Strings{std::string("Match Definition: 1 ") + MSG_KIND_NOT_EDITABLE}));
    EXPECT_EQ(engbr->LoadErrors().Message(), "Errors encountered upon load");
    EXPECT_TRUE(engbr->DefinitionsOf(DEFINITION_MATCH).empty());
    EXPECT_EQ(engbr->DefinitionsOf(DEFINITION_CASE).size(), 1u);
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { engbr->CreateDefinition(DEFINITION_CASE, "C", "Text"); }),
              "Error: Locale loaded read-only: ENGBR");
    zem_->Path(kb_->root());
  }
  // No stand-in rows: every kind of this locale has its classes, so it is
  // editable and reports no kind line.
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_FALSE(engbr->ReadOnly());
  EXPECT_TRUE(OwnLines(engbr->LoadErrors()).empty());
}

TEST_F(DeepTest, ItemsThatFailAreLeftOutWithALine) {
  Root({"l1", "en", "engbr"});
  RecordingRows stubs;
  RecordingEngine(DEFINITION_ANALYSIS) = {{"Shape", "Text", true}, {"Outline"}};
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(OwnLines(engbr->LoadErrors()), (Strings{"Pattern Analysis Definition 0: Error: refused Shape"}));
  EXPECT_EQ(NamesOf(engbr->Definitions("Text", DEFINITION_ANALYSIS)), (Strings{"Outline"}));
  EXPECT_EQ(engbr->DefinitionsOf(DEFINITION_CASE).size(), 1u);  // the kinds after it are there
  EXPECT_FALSE(engbr->ReadOnly());
  // The block of the failed object went back at once; the others at teardown.
  zem_->Path(kb_->root());
  EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);
}

TEST_F(DeepTest, ItemsThePoolCannotHoldAreLeftOutWithALine) {
  Root({"l1", "en", "enusa"});
  Activate("EN");
  // ENUSA's object, then its first datatype (and the datatype's tokens).
  ZxbMemPool::failNthGetBytes(2);
  LocaleDeepImp* enusa = Activate("ENUSA");
  ASSERT_NE(enusa, nullptr);
  EXPECT_EQ(OwnLines(enusa->LoadErrors()), (Strings{"Datatype 0: Out of memory"}));
  EXPECT_EQ(NamesOf(enusa->Datatypes()), (Strings{"Address"}));
}

TEST_F(DeepTest, TheLoadsOwnErrorsAreKeptByTheLocaleThatMadeTheLock) {
  Root({"l1", "en", "enusa", "engbr"});
  RecordingRows stubs;
  // The same load in a session of its own: how many errors it reports.
  int expected = 0;
  {
    zx_session_info_* plain = nullptr;
    ASSERT_EQ(zx_init(&plain, kb_->root().c_str()), 0);
    ASSERT_EQ(zx_zem_locale_load(plain, 29826, -1), ZX_W_LOCALE_LOAD);
    zx_error_count_get(plain, &expected);
    zx_close(plain);
  }
  ASSERT_GT(expected, 0);
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(engbr->LoadErrors().Message(), "Errors encountered upon load");
  EXPECT_EQ(engbr->LoadErrors().Errors().size(), static_cast<size_t>(expected));
  EXPECT_TRUE(OwnLines(engbr->LoadErrors()).empty());
  EXPECT_TRUE(Deep("EN")->LoadErrors().Errors().empty());
  EXPECT_TRUE(Activate("ENUSA")->LoadErrors().Errors().empty());  // a clean load
  int left = -1;
  zx_error_count_get(zem_->Session(), &left);
  EXPECT_EQ(left, 0);  // taken over from the engine's list
}

// ---- look-ups ----

TEST_F(DeepTest, LookUpsWalkTheAncestryNearestFirst) {
  Root({"l1", "en", "engbr"});
  RecordingRows stubs;
  RecordingEngine(DEFINITION_GUESS_LANGUAGE) = {{"Name"}};
  RecordingEngine(DEFINITION_PARSE) = {{"Name"}};
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(engbr->FindDefinition("Name", DEFINITION_PARSE), engbr->DefinitionsOf(DEFINITION_PARSE)[0]);
  EXPECT_EQ(engbr->FindDefinition("name", DEFINITION_PARSE), nullptr);  // exact
  EXPECT_EQ(engbr->FindDefinition("Name", DEFINITION_CASE), nullptr);
  EXPECT_EQ(engbr->FindDefinition("Name", DEFINITION_NONE), nullptr);
  EXPECT_EQ(engbr->FindDatatype("Name"), Deep("EN")->Datatypes()[0]);  // the parent's
  EXPECT_EQ(engbr->FindDatatype("Text"), Deep("L1")->Datatypes()[0]);
  EXPECT_EQ(engbr->FindDatatype("Phone"), nullptr);
  EXPECT_TRUE(engbr->DatatypeExists("text") == false);  // own datatypes only
  EXPECT_TRUE(Deep("L1")->DatatypeExists("TEXT"));
  Strings languages = {"kept"};
  engbr->GetLanguageDefinitions(languages);
  EXPECT_EQ(languages, (Strings{"kept", "Name"}));

  EXPECT_TRUE(engbr->AllDefinitionsValid());
  static_cast<tvpptest::RecordingKind<DefinitionMatch>*>(engbr->DefinitionsOf(DEFINITION_MATCH)[0])->valid = false;
  EXPECT_FALSE(engbr->AllDefinitionsValid());
}

// ---- making definitions through the rows ----

TEST_F(DeepTest, CreateAndCopyReachTheKindsThroughTheirRows) {
  Root({"l1", "en", "engbr"});
  RecordingRows stubs;
  LocaleDeepImp* engbr = Activate("ENGBR");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { engbr->CreateDefinition(DEFINITION_NONE, "X", "Text"); }),
            "Error: Invalid definition type 'NONE'");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { engbr->CreateDefinition(static_cast<DefinitionType>(12), "X", "T"); }),
            "Error: Invalid definition type");
  RecordingLog().clear();
  Definition* made = engbr->CreateDefinition(DEFINITION_MATCH, "Match Definition 0 (2)", "Text");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Type(), DEFINITION_MATCH);
  Definition* copy = engbr->CopyDefinition(engbr->DefinitionsOf(DEFINITION_MATCH)[0], "", "");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Match Definition 0 (3)");  // the name and " (2)" are taken
  EXPECT_EQ(RecordingLog(), (Strings{"create 4 Match Definition 0 (2)", "copy 4 Match Definition 0 (3)"}));
  EXPECT_EQ(NamesOf(engbr->Definitions("Text", DEFINITION_MATCH)).size(), 3u);
  EXPECT_EQ(engbr->CopyDefinition(made, "P ", "")->Name(), "P Match Definition 0 (2)");
  tvpptest::RecordingKind<DefinitionMatch> foreign;
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { engbr->CopyDefinition(&foreign, "", ""); }),
            "Error: No such definition");
}

TEST_F(DeepTest, CreatingAKindWithoutARowIsRefused) {
  Root({"l1"});
  // Every kind has its classes now: the extraction row is emptied for this.
  DefinitionFactoriesOverride noExtraction(DEFINITION_EXTRACTION, DefinitionFactories{});
  LocaleDeepImp* l1 = Activate("L1");
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { l1->CreateDefinition(DEFINITION_EXTRACTION, "X", "Text"); }),
            "Error: Method is not applicable for this definition");
  EXPECT_TRUE(l1->DefinitionsOf(DEFINITION_EXTRACTION).empty());
}

// ---- the older stored form ----

TEST_F(DeepTest, ALocaleInTheOlderFormKeepsItsFullPath) {
  Root({"l1", "en", "enusa"}, "enusa");
  EXPECT_FALSE(zem_->MustConvertOnSave());
  LocaleDeepImp* enusa = Activate("ENUSA");
  EXPECT_EQ(enusa->SupersededFile(), kb_->Locale("enusa.loc.tvd"));
  EXPECT_TRUE(Deep("EN")->SupersededFile().empty());
  EXPECT_FALSE(enusa->ReadOnly());
  EXPECT_TRUE(zem_->MustConvertOnSave());
  EXPECT_EQ(Sorted(kb_->LockFiles()), (Strings{"en.loc.zem.lck", "enusa.loc.tvd.lck", "l1.loc.zem.lck"}));
}

// ---- teardown ----

TEST_F(DeepTest, TeardownInEitherActivationOrderLeavesNothingBehind) {
  const Strings orders[] = {{"ENUSA"}, {"EN", "ENUSA"}, {"ENUSA", "EN"}, {"L1", "ENUSA", "EN"}};
  for (const Strings& order : orders) {
    SCOPED_TRACE(order.front());
    Root({"l1", "en", "enusa"});
    for (const std::string& iso : order) ASSERT_NE(Activate(iso), nullptr);
    EXPECT_EQ(kb_->LockFiles().size(), 3u);
    zem_->Path(kb_->root());
    EXPECT_TRUE(kb_->LockFiles().empty());
    for (int code : {29840, 29000, 800000}) EXPECT_FALSE(EngineHolds(code)) << code;
    EXPECT_EQ(ZxbMemPool::liveBlocks(), 1u);  // the knowledge-base object
  }
  Activate("ENUSA");
  ReleaseZem();
  EXPECT_TRUE(kb_->LockFiles().empty());
  zem_ = static_cast<ZemImp*>(ObtainZem());
}

// ---- the engine's counts ----

TEST(DefinitionCounts, AgreeWithTheItemsTheEngineLoaded) {
  Kb kb;
  for (const char* file : {"l1", "en", "engbr"}) kb.Add(file, Form::Zem, "deep");
  zx_session_info_* session = nullptr;
  ASSERT_EQ(zx_init(&session, kb.root().c_str()), 0);
  ASSERT_GE(zx_zem_locale_load(session, 29826, -1), 0);
  // What tests/kb/deep/engbr.loc.xml holds, by DefinitionType.
  const int inFile[NUM_DEFINITION_TYPES] = {1, 0, 0, 0, 1, 1, 2, 0, 1, 0};
  for (int t = 0; t < NUM_DEFINITION_TYPES; ++t) {
    const DefinitionKindInfo& kind = *DefinitionKindInfoOf(static_cast<DefinitionType>(t));
    int count = -1;
    EXPECT_EQ(kind.count(session, 29826, &count), 0) << kind.displayName;
    EXPECT_EQ(count, inFile[t]) << kind.displayName;
    EXPECT_EQ(kind.count(session, 29000, &count), 0) << kind.displayName;  // the parent's own: none
    EXPECT_EQ(count, 0) << kind.displayName;
    EXPECT_EQ(kind.count(session, 29840, &count), ZX_E_LOCALE_NOT_LOADED) << kind.displayName;
    EXPECT_EQ(kind.count(session, 29826, nullptr), ZX_E_ARG) << kind.displayName;
  }
  zx_close(session);
}

}  // namespace
