// The identification kind through the real engine: its diagram, counts and
// limits, the format versions, and its parameters.  Fixture: ident_kb.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "ident_kb.h"
#include "slot_calls.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/kinds/identification/ImplementDefinitionIdentification.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Ident = DefinitionIdentificationImp;

// A position out of range or a box that is no group throws here, so a wrong diagram fails the test
// with an exception and is not read as something else.
const GroupImp& GroupAt(const Ident* d, unsigned position) {
  return dynamic_cast<const GroupImp&>(*d->Nodes().at(position));
}

// The engine's own view of pattern i's optimisation settings.
struct EngineOptimization {
  // Starting at -1 keeps a getter that failed to write from looking like a real setting of 0.
  int override = -1, limit = -1, levels = -1, length = -1;
  // Reads the four settings once, at construction. The object does not follow later changes, so a
  // test takes a new one after each write it wants to check.
  EngineOptimization(const Ident* d, unsigned i) {
    zx_session_info_* s = d->Session();
    const int index = static_cast<int>(d->Index());
    const int p = static_cast<int>(i);
    EXPECT_EQ(zx_identification_defn_opt_params_override_get(s, index, p, &override), 0);
    EXPECT_EQ(zx_identification_defn_opt_params_resource_limit_get(s, index, p, &limit), 0);
    EXPECT_EQ(zx_identification_defn_opt_params_scoring_levels_get(s, index, p, &levels), 0);
    EXPECT_EQ(zx_identification_defn_opt_params_input_length_get(s, index, p, &length), 0);
  }
};

class IdentificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddIdentKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    // Non-fatal on purpose: every load error is listed before the assertions below can end the
    // set-up.
    for (const std::string& line : locale_->LoadErrors().Errors()) ADD_FAILURE() << line;
    // Many of the tests write to the definitions, which calls for a locale that is not read-only.
    ASSERT_FALSE(locale_->ReadOnly());
    contacts_ = Find("Contacts");
    ASSERT_NE(contacts_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // Null both when the name is unknown and when the definition found is of another class.
  Ident* Find(const std::string& name) const {
    return dynamic_cast<Ident*>(locale_->FindDefinition(name, DEFINITION_IDENTIFICATION));
  }
  // Known entities and patterns as the engine holds them: "scheme/flag/entity".
  static std::vector<std::string> Schemes(Ident* d) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < d->GetCount(NODE_LIB_SCHEME_IDENTIFICATION, ""); ++i) {
      std::string scheme, entity;
      bool caseSensitive = false;
      d->GetIdentificationScheme(i, scheme, caseSensitive, entity);
      out.push_back(scheme + "/" + (caseSensitive ? "case" : "nocase") + "/" + entity);
    }
    return out;
  }
  // Builds one text per pattern, for example "idr.gmr:ORG/ORG phrase ORGANIZATION 20 stop":
  // grammar, root and sought category, element or phrase, entity, weight and the stop flag if set.
  static std::vector<std::string> Patterns(Ident* d) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < d->GetCount(NODE_PATTERN_IDENTIFICATION, ""); ++i) {
      std::string root, sought, entity;
      bool element = false, stop = false;
      unsigned weight = 0;
      d->GetPattern(i, root, sought, element, entity, weight, stop);
      out.push_back(d->GetGrammar(i) + ":" + root + "/" + sought + (element ? " element " : " phrase ") + entity +
                    " " + std::to_string(weight) + (stop ? " stop" : ""));
    }
    return out;
  }

  Kb kb_;
  ZemImp* zem_ = nullptr;
  LocaleDeepImp* locale_ = nullptr;
  Ident* contacts_ = nullptr;
};

TEST_F(IdentificationTest, StoredDefinitionShowsSevenBoxesWithItsMembersAndAnswersItsSlots) {
  const Ident* d = contacts_;
  EXPECT_EQ(d->Datatype(), "Field");
  EXPECT_EQ(d->Version(), 8u);
  const NodeType types[] = {NODE_DEFINITION_IDENTIFICATION, GROUP_LIB_SCHEME_IDENTIFICATION,
                            GROUP_LIB_REGEX_PREPROCESSING,  GROUP_LIB_CHOP,
                            GROUP_CATEGORIZATION,           GROUP_PATTERN_IDENTIFICATION,
                            NODE_ENTITY_SCORING};
  // Must hold before the loop below indexes the boxes 0 to 6.
  ASSERT_EQ(d->Nodes().size(), 7u);
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(d->Nodes()[i]->Type(), types[i]) << i;
  EXPECT_EQ(GroupAt(d, Ident::SCHEME_GROUP_INDEX).Children().size(), 4u);
  EXPECT_EQ(GroupAt(d, Ident::PREPROC_REGEX_GROUP_INDEX).Children().size(), 1u);
  // The chop group has its box in the diagram even with no library in it.
  EXPECT_EQ(GroupAt(d, Ident::CHOP_GROUP_INDEX).Children().size(), 0u);
  EXPECT_EQ(GroupAt(d, Ident::PATTERN_GROUP_INDEX).Children().size(), 3u);
  // The head lists the entity values.
  auto* head = dynamic_cast<NodeDefinitionIdentification*>(d->Nodes()[0]);
  ASSERT_NE(head, nullptr);
  // The order is part of the check, since the rename test picks ORGANIZATION by its position.
  std::vector<std::string> values;
  for (const ParameterEntityTriple* entity : head->Entities()->Entities()) values.push_back(entity->Name());
  EXPECT_EQ(values, (std::vector<std::string>{"PERSON", "ORGANIZATION", "PLACE", "OTHER"}));
  std::vector<AbbrevDesc> entities;
  contacts_->AllEntities(entities);
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[2].abbreviation, "PLACE");
  EXPECT_EQ(entities[2].description, "A place");

  struct Count {
    NodeType type;
    unsigned count;
  };
  // The token argument makes no difference to these counts. Boxes that exist once, such as the
  // entity scoring, count 1, while the definition head counts 0.
  for (const Count& c : {Count{NODE_LIB_SCHEME_IDENTIFICATION, 4}, Count{NODE_LIB_REGEX_PREPROCESSING, 1},
                         Count{NODE_LIB_CHOP, 0}, Count{NODE_PATTERN_IDENTIFICATION, 3}, Count{NODE_LIB_VOCAB, 1},
                         Count{NODE_LIB_REGEX_CATEGORIZATION, 1}, Count{NODE_LIB_REGEX_NORMALIZATION, 0},
                         Count{NODE_DEFAULT_CATEGORIES, 1}, Count{NODE_ENTITY_SCORING, 1},
                         Count{NODE_NUMBER_CHECK, 1}, Count{NODE_DEFINITION_IDENTIFICATION, 0}})
    EXPECT_EQ(d->GetCount(c.type, "any token"), c.count) << c.type;

  struct Limit {
    NodeType type;
    unsigned count;
    bool more, less;
  };
  // The answer depends on the count passed in, not on what the definition holds: schemes are asked
  // about with 1 and 0 although there are four. A chop library is optional but single, a pattern
  // or vocabulary must keep at least one, and the entity scoring can be neither added nor removed.
  for (const Limit& l : {Limit{NODE_LIB_CHOP, 0, true, false}, Limit{NODE_LIB_CHOP, 1, false, true},
                         Limit{NODE_LIB_SCHEME_IDENTIFICATION, 1, true, true},
                         Limit{NODE_LIB_SCHEME_IDENTIFICATION, 0, true, false},
                         Limit{NODE_LIB_REGEX_CATEGORIZATION, 1, true, true}, Limit{NODE_LIB_VOCAB, 1, true, false},
                         Limit{NODE_PATTERN_IDENTIFICATION, 1, true, false},
                         Limit{NODE_PATTERN_IDENTIFICATION, 2, true, true},
                         Limit{NODE_ENTITY_SCORING, 1, false, false}}) {
    EXPECT_EQ(contacts_->AllowMore(l.type, l.count), l.more) << l.type << " " << l.count;
    EXPECT_EQ(contacts_->AllowLess(l.type, l.count), l.less) << l.type << " " << l.count;
  }

  // The grammar's and the vocabulary's categories, merged.
  std::vector<AbbrevDesc> categories;
  // A category known to both sources appears once, and the merged list is in alphabetical order.
  contacts_->AllCategories(categories);
  std::vector<std::string> abbreviations;
  for (const AbbrevDesc& c : categories) abbreviations.push_back(c.abbreviation);
  EXPECT_EQ(abbreviations,
            (std::vector<std::string>{"FAMILY", "GIVEN", "NUM", "ORG", "ORGTYPE", "PERSON", "WORD"}));

  // Each file is listed once, in the order of the stages that use it: four scheme entries give two
  // files, and three patterns give one grammar.
  LibraryFiles libraries;
  d->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"places.sch", LIBRARY_SCHEME},
                                     {"idr_known.sch", LIBRARY_SCHEME},
                                     {"idr_pre.rgx", LIBRARY_REGEXLIB},
                                     {"idr.vcb", LIBRARY_VOCABULARY},
                                     {"idr.gmr", LIBRARY_GRAMMAR}}));
  std::string why;
  EXPECT_TRUE(contacts_->Valid(why)) << why;
  // The helper returns the slots that disagree with the list, so an empty result means full
  // agreement.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*contacts_, DEFINITION_IDENTIFICATION), std::vector<std::string>{});
}

TEST_F(IdentificationTest, FailingCountThrowsRatherThanShowingAnEmptyGroup) {
  contacts_->Unload();
  // With the definition unloaded the engine cannot count its patterns, and the error has to
  // surface, since a 0 would look like a group without patterns. Searching backwards from position
  // 0 makes this a prefix test, leaving the error number open.
  EXPECT_EQ(WhatOf<ExceptionSingle>([&] { contacts_->GetCount(NODE_PATTERN_IDENTIFICATION, ""); })
                .rfind("TV error -", 0),
            0u);
  // This count is fixed and does not need the engine's copy of the definition, so it still
  // answers.
  EXPECT_EQ(contacts_->GetCount(NODE_ENTITY_SCORING, ""), 1u);
}

TEST_F(IdentificationTest, FormatVersionsDecideWhatMayBeLeftEmpty) {
  struct Case {
    const char* name;
    unsigned version;
    bool legacy, grammarEmpty, zeroDefaults;
  };
  // The allowances widen with age: version 8 has none, version 7 may have no default categories,
  // and version 5 may also leave the grammar empty.
  for (const Case& c : {Case{"Contacts", 8, false, false, false}, Case{"Entity V7", 7, true, false, true},
                        Case{"Entity V5", 5, true, true, true}}) {
    SCOPED_TRACE(c.name);
    Ident* d = Find(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Version(), c.version);
    EXPECT_EQ(d->LegacyVersion(), c.legacy);
    EXPECT_EQ(d->GrammarCanBeEmpty(), c.grammarEmpty);
    EXPECT_EQ(d->CanHaveZeroDefaultCategories(), c.zeroDefaults);
  }
  // Touched, a legacy definition is one of the current form.
  Ident* older = Find("Entity V5");
  // Moving to version 8 also withdraws both allowances, so a definition that relied on them can
  // become invalid by being touched.
  older->Touch();
  EXPECT_EQ(older->Version(), 8u);
  EXPECT_FALSE(older->LegacyVersion());
  EXPECT_FALSE(older->GrammarCanBeEmpty());
  EXPECT_FALSE(older->CanHaveZeroDefaultCategories());
  // The automatic upper-casing leaves the version alone.
  Ident* v7 = Find("Entity V7");
  // The setting is stored and reads back, yet unlike Touch it does not move the definition to the
  // current form.
  v7->SetAutomaticUppercasing("", true);
  EXPECT_TRUE(v7->GetAutomaticUppercasing(""));
  EXPECT_EQ(v7->Version(), 7u);
}

TEST_F(IdentificationTest, CopyOntoAnotherDatatypeKeepsTheVersionAndNewDefinitionShowsOneUnboundPattern) {
  // The copy takes the new datatype but stays a version 7 definition, so cloning does not count as
  // touching it.
  Ident* copy = Find("Entity V7")->Clone("Copied", "Other", locale_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Datatype(), "Other");
  EXPECT_EQ(copy->Version(), 7u);
  EXPECT_EQ(copy->Nodes().size(), 7u);
  // The clone is disposed of through its own Destroy, not with delete.
  copy->Destroy();

  auto* made = dynamic_cast<Ident*>(locale_->CreateDefinition(DEFINITION_IDENTIFICATION, "Fresh", "Field"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Version(), 8u);
  ASSERT_EQ(made->Nodes().size(), 7u);
  EXPECT_TRUE(made->Notes().empty());
  EXPECT_EQ(GroupAt(made, Ident::SCHEME_GROUP_INDEX).Children().size(), 0u);
  EXPECT_EQ(GroupAt(made, Ident::CHOP_GROUP_INDEX).Children().size(), 0u);
  const auto& patterns = GroupAt(made, Ident::PATTERN_GROUP_INDEX).Children();
  // The diagram offers one pattern box to fill in although the engine holds no pattern. NO_INDEX
  // marks the box as not bound to a stored one, which is why the count below is 0.
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(dynamic_cast<const NodeImp&>(*patterns[0]).Index(), NO_INDEX);
  EXPECT_EQ(made->GetCount(NODE_PATTERN_IDENTIFICATION, ""), 0u);
  std::string why;
  // A fresh definition is incomplete, and Valid names the reason in why.
  EXPECT_FALSE(made->Valid(why));
  EXPECT_EQ(why, "At least one contained node is invalid");
  // Running it is refused with an exception up front, so no output is built from an incomplete
  // definition.
  EXPECT_EQ(WhatOf<ExceptionConstraintViolated>([&] { delete made->OutputOfDefinition("John Smith"); }),
            "Error: Definition is not valid");
}

TEST_F(IdentificationTest, AddedPatternParsesWithInputLengthTwoAndBadSettingsWriteNothing) {
  // The return value is the new pattern's index: three exist, so the fourth gets 3.
  EXPECT_EQ(contacts_->AddPattern("idr.gmr", "ORG", "ORGTYPE", true, "ORGANIZATION", 4, false), 3u);
  // Asks the engine directly, so the check does not rest on the object model's own reading. Adding
  // a pattern switches its override on and sets the input length to 2.
  const EngineOptimization added(contacts_, 3);
  EXPECT_EQ(added.override, 1);
  EXPECT_EQ(added.length, 2);
  EXPECT_EQ(contacts_->GetParseOptimization(3).InputLength(), 2u);

  // Without an override the pattern shows what the engine reports for it.
  const EngineOptimization plain(contacts_, 0);
  // The comparison below makes sense only for a pattern without an override, so this is asserted
  // first.
  ASSERT_EQ(plain.override, 0);
  const ParameterParseOptimizationImp shown = contacts_->GetParseOptimization(0);
  EXPECT_EQ(static_cast<int>(shown.Levels()), plain.levels);
  EXPECT_EQ(static_cast<int>(shown.InputLength()), plain.length);
  // The engine gives a raw limit while the object model shows a step on its own scale, so the
  // engine's number is converted before comparing.
  EXPECT_EQ(shown.ResourceLimit(), NearestResourceLimit(plain.limit));

  // A refused value: nothing written, the override still off.
  struct Bad {
    unsigned limit, levels, length;
  };
  // Each row spoils one value: the limit 9, then the levels 2, then the length 7. A check made
  // only after a first write would show up as a changed setting or a switched-on override.
  for (const Bad& bad : {Bad{9, 6, 1}, Bad{1, 2, 1}, Bad{1, 6, 7}}) {
    const ParameterParseOptimizationImp settings(contacts_, 0, bad.limit, bad.levels, bad.length);
    EXPECT_FALSE(WhatOf<ExceptionInvalidInput>([&] { contacts_->SetParseOptimization(&settings, 0); }).empty());
    // Read anew after every refused write, then compared with the values taken before the loop.
    const EngineOptimization after(contacts_, 0);
    EXPECT_EQ(after.override, 0);
    EXPECT_EQ(after.limit, plain.limit);
    EXPECT_EQ(after.levels, plain.levels);
    EXPECT_EQ(after.length, plain.length);
  }
  // The same route with acceptable values, to show that the refusals above came from the numbers
  // and not from the pattern.
  const ParameterParseOptimizationImp good(contacts_, 0, 2, 7, 1);
  contacts_->SetParseOptimization(&good, 0);
  const ParameterParseOptimizationImp back = contacts_->GetParseOptimization(0);
  EXPECT_EQ(back.ResourceLimit(), 2u);
  EXPECT_EQ(back.Levels(), 7u);
  EXPECT_EQ(back.InputLength(), 1u);
}

TEST_F(IdentificationTest, EntityRenamedOrRemovedThroughTheHeadReachesSchemesAndPatterns) {
  auto* head = dynamic_cast<NodeDefinitionIdentification*>(contacts_->Nodes()[0]);
  ParameterEntityValues* list = head->Entities();
  // The pointer is used again for the removal below, so it must outlive the writes to the list
  // made in between.
  ParameterEntityTriple* organisation = list->Entities()[1];
  ASSERT_EQ(organisation->Name(), "ORGANIZATION");
  // Renaming the value has to carry over to scheme entry 2 and pattern 1, which name it; the other
  // entries stay as they were.
  organisation->Set("COMPANY", "An organisation", false);
  EXPECT_EQ(Schemes(contacts_), (std::vector<std::string>{"places.sch/case/PLACE", "places.sch/nocase/PLACE",
                                                          "idr_known.sch/nocase/COMPANY",
                                                          "idr_known.sch/nocase/PERSON"}));
  EXPECT_EQ(Patterns(contacts_), (std::vector<std::string>{"idr.gmr:PERSON/PERSON element PERSON 10",
                                                           "idr.gmr:ORG/ORG phrase COMPANY 20 stop",
                                                           "idr.gmr:PERSON/GIVEN element PERSON 3"}));
  // The engine's data and the diagram's boxes are separate views, so the new name is checked in
  // both.
  const auto& schemeBoxes = GroupAt(contacts_, Ident::SCHEME_GROUP_INDEX).Children();
  EXPECT_EQ(dynamic_cast<const NodeLibSchemeIdentification&>(*schemeBoxes[2]).Identity(), "COMPANY");
  const auto& patternBoxes = GroupAt(contacts_, Ident::PATTERN_GROUP_INDEX).Children();
  EXPECT_EQ(dynamic_cast<const NodePatternIdentification&>(*patternBoxes[1]).Identity(), "COMPANY");

  // Any write of the list unlinks the engine's schemes and patterns from
  // their values; they are linked again.
  list->Entities()[2]->Set("PLACE", "A town or city", false);
  EXPECT_EQ(Schemes(contacts_)[0], "places.sch/case/PLACE");
  EXPECT_EQ(Patterns(contacts_)[0], "idr.gmr:PERSON/PERSON element PERSON 10");

  // Removing a value also takes away the scheme entry and the pattern that yield it. The later
  // ones move up: the PERSON entry goes from index 3 to 2 and the GIVEN pattern from 2 to 1.
  list->RemoveEntity(organisation);
  EXPECT_EQ(Schemes(contacts_), (std::vector<std::string>{"places.sch/case/PLACE", "places.sch/nocase/PLACE",
                                                          "idr_known.sch/nocase/PERSON"}));
  EXPECT_EQ(Patterns(contacts_), (std::vector<std::string>{"idr.gmr:PERSON/PERSON element PERSON 10",
                                                           "idr.gmr:PERSON/GIVEN element PERSON 3"}));
  // The boxes go too, leaving no box bound to an index that is no longer there.
  EXPECT_EQ(GroupAt(contacts_, Ident::SCHEME_GROUP_INDEX).Children().size(), 3u);
  EXPECT_EQ(GroupAt(contacts_, Ident::PATTERN_GROUP_INDEX).Children().size(), 2u);
  std::vector<AbbrevDesc> entities;
  contacts_->GetEntities(entities);
  EXPECT_EQ(entities.size(), 3u);
}

TEST_F(IdentificationTest, SchemeCaseFlagReadsBackAndAStoredOptionsWordByItsCaselessBit) {
  // Four entries are stored, so this one gets index 4. The same file and entity may be entered
  // more than once.
  EXPECT_EQ(contacts_->AddIdentificationScheme("places.sch", false, "PLACE"), 4u);
  EXPECT_EQ(contacts_->AddIdentificationScheme("places.sch", true, "OTHER"), 5u);
  // Words this class never writes: only the caseless bit counts.
  const int index = static_cast<int>(contacts_->Index());
  // Written straight to the engine with the option words 1 and 3, which end up at the indexes 6
  // and 7.
  ASSERT_EQ(zx_aaaasf(contacts_->Session(), index, "places.sch", 1u, "PLACE"), 0);
  ASSERT_EQ(zx_aaaasf(contacts_->Session(), index, "places.sch", 3u, "PLACE"), 0);
  // Indexes 4 to 7 in order. The words 1 and 3 differ only in the bit of value 2: without it the
  // entry is case-sensitive, with it caseless.
  const bool expected[] = {false, true, true, false};
  for (unsigned i = 0; i < 4; ++i) {
    std::string scheme, entity;
    // Set to the wrong answer first, so a getter that leaves the flag alone is caught.
    bool caseSensitive = !expected[i];
    contacts_->GetIdentificationScheme(4 + i, scheme, caseSensitive, entity);
    EXPECT_EQ(caseSensitive, expected[i]) << i;
    EXPECT_EQ(scheme, "places.sch");
  }
  // Overwrites entry 0 in place, replacing file, flag and entity together.
  contacts_->SetIdentificationScheme(0, "idr_known.sch", false, "OTHER");
  EXPECT_EQ(Schemes(contacts_)[0], "idr_known.sch/nocase/OTHER");
  contacts_->RemoveAllIdentificationSchemes();
  EXPECT_EQ(contacts_->GetCount(NODE_LIB_SCHEME_IDENTIFICATION, ""), 0u);
}

TEST_F(IdentificationTest, CategoriesOfAPatternComeFromItsGrammarOrWithoutOneFromTheVocabularies) {
  std::vector<AbbrevDesc> categories;
  contacts_->GetCategories(categories, 0);
  std::vector<std::string> names;
  for (const AbbrevDesc& c : categories) names.push_back(c.abbreviation);
  EXPECT_EQ(names.size(), 7u);  // idr.gmr's categories
  EXPECT_NE(std::find(names.begin(), names.end(), "ORGTYPE"), names.end());

  Ident* older = Find("Loose");
  ASSERT_NE(older, nullptr);
  // The rest of the test depends on this pattern having no grammar, as only then do the
  // vocabularies supply the categories.
  ASSERT_EQ(older->GetGrammar(0), "");
  std::vector<AbbrevDesc> fromVocabularies;
  older->GetCategoriesFromVocabs(fromVocabularies);
  ASSERT_FALSE(fromVocabularies.empty());
  // The vector still holds the seven categories from above. The equal sizes checked next show that
  // the call replaces its contents and does not append.
  older->GetCategories(categories, 0);
  ASSERT_EQ(categories.size(), fromVocabularies.size());
  for (std::size_t i = 0; i < categories.size(); ++i)
    EXPECT_EQ(categories[i].abbreviation, fromVocabularies[i].abbreviation);
}

TEST_F(IdentificationTest, StageSettingsGoThroughTheSharedBindings) {
  // Categorization likelihoods: 0..4 only.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { contacts_->SetCategorizationRegexlib("", 0, "idr_pre.rgx", "WORD", LIKELIHOOD_NONE); }),
            "Error: Invalid likelihood");
  // Replaces the existing entry 0, so the entry added a few lines below gets index 1.
  contacts_->SetCategorizationRegexlib("", 0, "idr_pre.rgx", "ORGTYPE", LIKELIHOOD_HIGH);
  std::string name, category;
  // NONE was refused above, so reading HIGH back can only come from the stored entry.
  Likelihood likelihood = LIKELIHOOD_NONE;
  contacts_->GetCategorizationRegexlib("", 0, name, category, likelihood);
  EXPECT_EQ(name, "idr_pre.rgx");
  EXPECT_EQ(category, "ORGTYPE");
  EXPECT_EQ(likelihood, LIKELIHOOD_HIGH);
  EXPECT_EQ(contacts_->AddCategorizationRegexlib("", "idr_pre.rgx", "GIVEN", LIKELIHOOD_LOW), 1u);

  const unsigned added = contacts_->AddDefaultCategory();
  EXPECT_EQ(added, 1u);
  // The entry returned belongs to the caller and comes from the pool, so it is given back with
  // PoolDestroy and not with delete.
  std::unique_ptr<CategoryLikelihoodImp, void (*)(CategoryLikelihoodImp*)> entry(
      contacts_->GetDefaultCategory(added), [](CategoryLikelihoodImp* e) { PoolDestroy(e); });
  ASSERT_NE(entry, nullptr);
  // A new default category starts without a name and with medium likelihood, to be filled in
  // afterwards.
  EXPECT_EQ(entry->Category(), "");
  EXPECT_EQ(entry->Likelihood(), LIKELIHOOD_MEDIUM);

  // There is no chop library to begin with; removing it anyway must not throw and leaves the name
  // empty.
  contacts_->RemoveChop("");
  EXPECT_EQ(contacts_->GetChop(""), "");
  EXPECT_EQ(contacts_->GetCount(NODE_LIB_CHOP, ""), 0u);

  // Set through index 0 but read back at 0 and 3 alike, so the threshold is shared and not kept
  // for each index.
  contacts_->SetFuzzy("", 0, true, 85);
  for (unsigned k : {0u, 3u}) {
    int threshold = 0;
    EXPECT_TRUE(contacts_->GetFuzzy("", k, &threshold));
    EXPECT_EQ(threshold, 85);
  }
  EXPECT_EQ(contacts_->AddPreprocessingRegexlib("", "shape.rgx"), 1u);
  EXPECT_EQ(contacts_->GetPreprocessingRegexlib("", 1), "shape.rgx");
  // The first library of this stage gets index 0, while the preprocessing stage above already had
  // one and returned 1.
  EXPECT_EQ(contacts_->AddNormalizationRegexlib("", "shape.rgx"), 0u);
  EXPECT_EQ(contacts_->GetNormalizationRegexlib("", 0), "shape.rgx");
  EXPECT_EQ(contacts_->AddVocab("", "ident.vcb", true), 1u);
  // Starts false, so the true expected below must have been read from the added vocabulary.
  bool stop = false;
  contacts_->GetVocab("", 1, name, stop);
  EXPECT_EQ(name, "ident.vcb");
  EXPECT_TRUE(stop);
}

}  // namespace
