// Extraction definitions through the real engine: the stored and the new
// diagram, counts and limits, the token upkeep and the copy onto another
// datatype, and the parameters whose targets are tokens named by the user.
// Fixture: see extraction_kb.h.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "extraction_kb.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/ImplementGroupExtraction.h"
#include "objectmodel/kinds/extraction/ImplementDefinitionExtraction.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/PoolFactory.h"
#include "objectmodel/zem/ImplementZem.h"
#include "pool_balance.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;
using Sought = std::vector<SoughtCategoryTokenStruct>;

// The order counts: TopTypes is compared with this list as a sequence, and the tests reach the
// boxes by position, through the index constants of the definition or through front() and back().
const std::vector<NodeType> SIX_BOXES = {NODE_DEFINITION_EXTRACTION, GROUP_LIB_REGEX_PREPROCESSING,
                                         GROUP_LIB_CHOP,             GROUP_LIB_SCHEME_EXTRACTION,
                                         GROUP_EXTRACTION,           NODE_TOKEN_MAPPINGS_EXTRACTION};

class ExtractionTest : public ::testing::Test {
 protected:
  // The locale must be writable, since nearly every test here edits a setting and a read-only
  // locale refuses each write with an exception.
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddExtractionKindKb(kb_);
    zem_->Path(kb_.root());
    locale_ = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    ASSERT_NE(locale_, nullptr);
    ASSERT_FALSE(locale_->ReadOnly());
    contact_ = Find("Contact");
    ASSERT_NE(contact_, nullptr);
  }
  void TearDown() override { ReleaseZem(); }

  // Gives null both when there is no definition of that name and when the object found is of
  // another class, so callers assert on the result.
  DefinitionExtractionImp* Find(const std::string& name) const {
    return dynamic_cast<DefinitionExtractionImp*>(locale_->FindDefinition(name, DEFINITION_EXTRACTION));
  }
  // Looks at the top level only and does not go into the groups. Two schemes or three patterns
  // therefore still count as one box each, and the list stays at six.
  static std::vector<NodeType> TopTypes(const Definition* definition) {
    std::vector<NodeType> types;
    for (Node* node : definition->Nodes()) types.push_back(node->Type());
    return types;
  }
  // A position past the end throws from at(), while a box that is not a group gives null.
  static Group* GroupAt(const Definition* definition, unsigned position) {
    return dynamic_cast<Group*>(definition->Nodes().at(position));
  }
  static GroupExtractionImp* Stage(const Definition* definition) {
    return dynamic_cast<GroupExtractionImp*>(definition->Nodes().at(DefinitionExtractionImp::EXTRACTION_GROUP_INDEX));
  }
  static Strings Tokens(const DefinitionExtractionImp* definition) {
    Strings tokens;
    definition->GetTokens(tokens);
    return tokens;
  }
  // Gathers what two getters tell about one pattern, so a test can keep a copy from before an edit
  // and compare it field by field afterwards.
  struct Pattern {
    std::string grammar, root;
    Sought sought;
    bool element = false;
    unsigned weight = 0, most = 0;
  };
  // Reads pattern p back through the definition, not through its box, so it also shows whether a
  // write made by a box has arrived.
  static Pattern PatternOf(DefinitionExtractionImp* definition, unsigned p) {
    Pattern pattern;
    // Starts as true so that the check below proves the getter wrote false and did not just leave
    // the variable alone.
    bool unused = true;
    pattern.grammar = definition->GetGrammar(p);
    definition->GetPattern(p, pattern.root, pattern.sought, pattern.element, pattern.weight, unused, pattern.most);
    EXPECT_FALSE(unused);
    return pattern;
  }

  ZemImp* zem_ = nullptr;
  Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  DefinitionExtractionImp* contact_ = nullptr;
};

// Sought categories as "category>token".
Strings Tags(const Sought& sought) {
  // A sought category without a target comes out with nothing after the sign, such as "STREET>".
  Strings tags;
  for (const SoughtCategoryTokenStruct& entry : sought) tags.push_back(entry.category + ">" + entry.token);
  return tags;
}

TEST_F(ExtractionTest, StoredAndNewDefinitionsShowTheSixBoxes) {
  EXPECT_EQ(TopTypes(contact_), SIX_BOXES);
  EXPECT_EQ(contact_->Datatype(), "Contact");
  EXPECT_EQ(GroupAt(contact_, DefinitionExtractionImp::PREPROC_REGEX_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_EQ(GroupAt(contact_, DefinitionExtractionImp::CHOP_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_EQ(GroupAt(contact_, DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX)->Nodes().size(), 2u);
  GroupExtractionImp* stage = Stage(contact_);
  ASSERT_NE(stage, nullptr);
  // Used stands for the parser switch of the definition, which is on in the stored "Contact".
  EXPECT_TRUE(stage->Used());
  ASSERT_NE(stage->Patterns(), nullptr);
  EXPECT_EQ(stage->Patterns()->Nodes().size(), 3u);
  std::string why;
  EXPECT_TRUE(contact_->Valid(why)) << why;

  struct CountCase {
    NodeType type;
    unsigned count;
  };
  // The count is not always the number of boxes: the chopper and the token mappings each have a
  // box in the diagram but answer 0. The patterns and schemes answer with their true numbers, 3
  // and 2.
  for (const CountCase& c : {CountCase{NODE_NUMBER_CHECK, 1}, CountCase{NODE_TOKEN_MAPPINGS_EXTRACTION, 0},
                             CountCase{NODE_PATTERN_EXTRACTION, 3}, CountCase{NODE_LIB_SCHEME_EXTRACTION, 2},
                             CountCase{NODE_LIB_VOCAB, 1}, CountCase{NODE_LIB_REGEX_CATEGORIZATION, 1},
                             CountCase{NODE_DEFAULT_CATEGORIES, 1}, CountCase{NODE_LIB_REGEX_PREPROCESSING, 1},
                             CountCase{NODE_LIB_REGEX_NORMALIZATION, 0}, CountCase{NODE_LIB_CHOP, 0}})
    EXPECT_EQ(contact_->GetCount(c.type, "Name"), c.count) << static_cast<int>(c.type);

  struct LimitCase {
    NodeType type;
    unsigned count;
    bool more, less;
  };
  // The answers depend on the count passed in, not on what the definition holds: it has three
  // patterns but is asked about one and two. A single pattern may not be taken away, while the
  // last scheme and the last preprocessing regexlib may. A chopper can be neither added nor
  // removed.
  for (const LimitCase& c :
       {LimitCase{NODE_LIB_VOCAB, 1, true, false}, LimitCase{NODE_PATTERN_EXTRACTION, 1, true, false},
        LimitCase{NODE_PATTERN_EXTRACTION, 2, true, true}, LimitCase{NODE_LIB_REGEX_PREPROCESSING, 1, true, true},
        LimitCase{NODE_LIB_REGEX_PREPROCESSING, 0, true, false}, LimitCase{NODE_LIB_SCHEME_EXTRACTION, 1, true, true},
        LimitCase{NODE_LIB_CHOP, 1, false, false}, LimitCase{NODE_TOKEN_MAPPINGS_EXTRACTION, 1, false, false}}) {
    EXPECT_EQ(contact_->AllowMore(c.type, c.count), c.more) << static_cast<int>(c.type) << " " << c.count;
    EXPECT_EQ(contact_->AllowLess(c.type, c.count), c.less) << static_cast<int>(c.type) << " " << c.count;
  }

  LibraryFiles libraries;
  contact_->AllLibraries(libraries);
  // Only the presence and the kind of these entries are checked, so a further entry would not fail
  // the test. names.rgx serves both preprocessing and categorization, and xtrac.gmr two patterns,
  // but each is looked up by name once.
  for (const auto& expected : LibraryFiles{{"names.rgx", LIBRARY_REGEXLIB},
                                           {"basic.chp", LIBRARY_CHOP_TABLE},
                                           {"states.sch", LIBRARY_SCHEME},
                                           {"keyed.sch", LIBRARY_SCHEME},
                                           {"xtrac.vcb", LIBRARY_VOCABULARY},
                                           {"xtrac.gmr", LIBRARY_GRAMMAR},
                                           {"swap.gmr", LIBRARY_GRAMMAR}}) {
    // This must be an assertion that stops the test, as the next line would otherwise dereference
    // end().
    const auto found = libraries.find(expected.first);
    ASSERT_NE(found, libraries.end()) << expected.first;
    EXPECT_EQ(found->second, expected.second) << expected.first;
  }

  // Every slot the list names the kind in is answered, and no other.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*contact_, DEFINITION_EXTRACTION), Strings{});

  auto* fresh =
      dynamic_cast<DefinitionExtractionImp*>(locale_->CreateDefinition(DEFINITION_EXTRACTION, "Fresh", "Contact"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(TopTypes(fresh), SIX_BOXES);
  EXPECT_TRUE(GroupAt(fresh, DefinitionExtractionImp::PREPROC_REGEX_GROUP_INDEX)->Nodes().empty());
  // The chopper box is there from the start even though no chopper is set, unlike the
  // preprocessing and scheme groups, which begin empty.
  EXPECT_EQ(GroupAt(fresh, DefinitionExtractionImp::CHOP_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_TRUE(GroupAt(fresh, DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX)->Nodes().empty());
  EXPECT_TRUE(fresh->Notes().empty());
  EXPECT_EQ(Tokens(fresh), (Strings{"Name", "Phone", "E-mail"}));
  // No chopper yet, and an empty name is still refused.
  EXPECT_EQ(fresh->GetChop(""), "");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { fresh->SetChop("", ""); }), "Error: Cannot set to empty string");
  EXPECT_EQ(fresh->GetChop(""), "");
}

TEST_F(ExtractionTest, TokensFollowTheirDatatypeByExactName) {
  const Strings contactTokens = {"Name", "Phone", "E-mail"};
  EXPECT_EQ(Tokens(contact_), contactTokens);
  // Indices count from 0, so the third token answers 2. Names are compared with their case, and a
  // name that is not found gives ~0u, which no real index can be.
  EXPECT_EQ(contact_->TokenIndexFromName("E-mail"), 2u);
  EXPECT_EQ(contact_->TokenIndexFromName("phone"), ~0u);

  // Another datatype's token changes nothing and does not rebuild.
  const Node* head = contact_->Nodes().front();
  contact_->AddToken("Pair", "Zip");
  // Contact has a token Phone too, so only the datatype's name keeps this call and the next one
  // from touching it. A comparison by token name alone would remove or rename the wrong one.
  contact_->RemoveToken("Pair", "Phone");
  contact_->RenameToken("Pair", "Phone", "Tel");
  EXPECT_EQ(Tokens(contact_), contactTokens);
  EXPECT_EQ(contact_->Nodes().front(), head);

  // For the definition's own datatype an unknown name is an error, whereas a foreign datatype
  // above is passed over in silence.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { contact_->RemoveToken("Contact", "phone"); }), "Error: No such token");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { contact_->RenameToken("Contact", "phone", "Tel"); }),
            "Error: No such token");
  EXPECT_EQ(Tokens(contact_), contactTokens);

  // A definition of 32 tokens takes no 33rd: the engine's refusal, nothing added.
  DefinitionExtractionImp* wide = Find("Wide");
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(Tokens(wide).size(), 32u);
  const std::string refused = WhatOf<ExceptionSingle>([&] { wide->AddToken("Wide", "T05"); });
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and leaves the rest of the engine's message open.
  EXPECT_EQ(refused.rfind("TV error -1002", 0), 0u) << refused;
  EXPECT_EQ(Tokens(wide).size(), 32u);
}

TEST_F(ExtractionTest, ACopyOntoAnotherDatatypeKeepsTargetsByTokenName) {
  // The copies belong to the test and come from the pool, so a PoolPtr holds them.
  PoolPtr<DefinitionExtractionImp> same(contact_->Clone("Contact Copy", "Contact", locale_));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(TopTypes(same.get()), SIX_BOXES);
  EXPECT_EQ(Tokens(same.get()), Tokens(contact_));

  // Pair has the tokens Zip and Phone. Of Contact's three names only Phone is among them, so this
  // copy shows both a target that is kept and targets that are dropped.
  PoolPtr<DefinitionExtractionImp> paired(contact_->Clone("Contact Pair", "Pair", locale_));
  ASSERT_NE(paired, nullptr);
  EXPECT_EQ(Tokens(paired.get()), (Strings{"Zip", "Phone"}));
  // Pattern 2 seeks NUM for Phone, which Pair has too; Name and E-mail are gone.
  EXPECT_EQ(Tags(PatternOf(paired.get(), 2).sought), (Strings{"NUM>Phone"}));
  // Name has index 0 in Contact, and Zip has index 0 in Pair. A copy that carried the index over
  // would give "STREET>Zip"; going by name leaves the category in place with an empty target.
  EXPECT_EQ(Tags(PatternOf(paired.get(), 0).sought), (Strings{"STREET>"}));
  std::string scheme, token;
  bool caseSensitive = true;
  paired->GetExtractionScheme(0, scheme, caseSensitive, token);
  EXPECT_EQ(token, "Phone");
  paired->GetExtractionScheme(1, scheme, caseSensitive, token);
  // The scheme itself stays although its target E-mail does not exist in Pair. Dropping it would
  // shift the positions of any schemes after it.
  EXPECT_EQ(scheme, "keyed.sch");
  EXPECT_EQ(token, "");
}

TEST_F(ExtractionTest, PatternsResolveEverySoughtTokenBeforeWriting) {
  // Kept to prove later that a refused write changed nothing.
  const Pattern before = PatternOf(contact_, 0);
  EXPECT_EQ(before.grammar, "xtrac.gmr");
  EXPECT_EQ(before.root, "ADDR");
  EXPECT_EQ(Tags(before.sought), (Strings{"STREET>Name"}));
  EXPECT_TRUE(before.element);
  EXPECT_EQ(before.weight, 10u);
  EXPECT_EQ(before.most, 1u);
  const Pattern phrase = PatternOf(contact_, 1);
  EXPECT_FALSE(phrase.element);
  // This is the greatest value of a signed 32-bit integer, where the pattern before it has 1.
  EXPECT_EQ(phrase.most, 2147483647u);

  // One unknown token among the sought categories: nothing changes.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] {
              contact_->SetPattern(0, "swap.gmr", "ADDR", Sought{{"NUM", "Phone"}, {"STREET", "name"}}, false, 7,
                                   true, 3);
            }),
            "Error: No such token");
  // The first entry, NUM for Phone, is valid, and only the second fails because "name" has the
  // wrong case. Had the tokens been resolved one by one while writing, the new grammar or the NUM
  // entry would already show here.
  const Pattern kept = PatternOf(contact_, 0);
  EXPECT_EQ(kept.grammar, before.grammar);
  EXPECT_EQ(Tags(kept.sought), Tags(before.sought));
  EXPECT_EQ(kept.weight, before.weight);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { contact_->AddPattern("xtrac.gmr", "CITY", Sought{{"CITY", "City"}}, true, 1, false, 1); }),
            "Error: No such token");
  // The refused addition must not leave a pattern behind that has a grammar but no targets.
  EXPECT_EQ(contact_->GetCount(NODE_PATTERN_EXTRACTION, ""), 3u);

  // The grammar comes first, the root second, as the pattern boxes write them.
  contact_->SetPattern(0, "swap.gmr", "ADDR", Sought{{"NUM", "Phone"}, {"STREET", "Name"}}, false, 7, true, 3);
  // The call passed true for the flag between the weight and the last number, yet PatternOf
  // expects to read false: the value is accepted but not kept.
  const Pattern set = PatternOf(contact_, 0);
  EXPECT_EQ(set.grammar, "swap.gmr");
  EXPECT_EQ(set.root, "ADDR");
  EXPECT_EQ(Tags(set.sought), (Strings{"NUM>Phone", "STREET>Name"}));
  EXPECT_FALSE(set.element);
  EXPECT_EQ(set.weight, 7u);
  EXPECT_EQ(set.most, 3u);

  // The answer is the index of the new pattern, not the new count: with patterns 0, 1 and 2 in
  // place it is 3.
  EXPECT_EQ(contact_->AddPattern("xtrac.gmr", "CITY", Sought{{"CITY", "E-mail"}}, true, 2, true, 4), 3u);
  // A pattern just added already has parse settings to read, although none were set for it.
  EXPECT_EQ(contact_->GetParseOptimization(3).InputLength(), 2u);
  EXPECT_EQ(Tags(PatternOf(contact_, 3).sought), (Strings{"CITY>E-mail"}));

  // Per pattern, checked before anything is written.
  ParameterParseOptimizationImp settings(nullptr, 1, 2, 8, 1);
  // The settings go to pattern 1 alone. The object is a local of the test, and the values are read
  // back below through a second object that the getter returns.
  contact_->SetParseOptimization(&settings, 1);
  const ParameterParseOptimizationImp read = contact_->GetParseOptimization(1);
  EXPECT_EQ(read.ResourceLimit(), 2u);
  EXPECT_EQ(read.Levels(), 8u);
  EXPECT_EQ(read.InputLength(), 1u);

  std::vector<AbbrevDesc> categories;
  contact_->GetCategories(categories, 1);
  EXPECT_EQ(categories.size(), 6u);

  contact_->RemoveAllPatterns();
  // A grammar asked for at a position that does not exist gives an empty string, whether the
  // position is 0 or 5. The categories of such a pattern have no such answer and throw instead.
  EXPECT_EQ(contact_->GetGrammar(0), "");
  EXPECT_EQ(contact_->GetGrammar(5), "");
  EXPECT_FALSE(WhatOf<ExceptionSingle>([&] { contact_->GetCategories(categories, 0); }).empty());
}

TEST_F(ExtractionTest, SchemesAndListsAreTheEnginesSettings) {
  std::string scheme, token;
  bool caseSensitive = true;
  contact_->GetExtractionScheme(0, scheme, caseSensitive, token);
  EXPECT_EQ(scheme, "states.sch");
  EXPECT_EQ(token, "Phone");
  // The library is valid and the token is wrong only in its case, so the refusal comes from the
  // exact comparison of names.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { contact_->SetExtractionScheme(0, "keyed.sch", true, "phone"); }),
            "Error: No such token");
  // Zip is a token, but of Pair. A target must belong to the definition's own tokens.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { contact_->AddExtractionScheme("keyed.sch", true, "Zip"); }),
            "Error: No such token");
  EXPECT_EQ(contact_->GetCount(NODE_LIB_SCHEME_EXTRACTION, ""), 2u);
  contact_->SetExtractionScheme(0, "states.sch", false, "Name");
  contact_->GetExtractionScheme(0, scheme, caseSensitive, token);
  EXPECT_EQ(token, "Name");
  // The index of the new scheme comes back, 2 after 0 and 1. states.sch is now named twice, so a
  // library may serve several schemes with different targets.
  EXPECT_EQ(contact_->AddExtractionScheme("states.sch", true, "E-mail"), 2u);

  EXPECT_EQ(contact_->GetTokenSeparatorString(""), " + ");
  contact_->SetTokenSeparatorString("Name", std::string(40, '-'));
  // There is one separator for the whole definition: it was set under "Name" and is read under
  // "Phone". The 40 dashes are cut without an error to the size of the engine's buffer less one
  // character for the closing zero.
  EXPECT_EQ(contact_->GetTokenSeparatorString("Phone").size(), ZX_EXTRACTION_SEPARATOR_SIZE - 1u);

  // Likelihoods 0..4 only; "none" is refused before the engine.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { contact_->AddCategorizationRegexlib("", "names.rgx", "WORD", LIKELIHOOD_NONE); }),
            "Error: Invalid likelihood");
  // The stored SUFFIX entry has index 0, so this one gets 1. The same regexlib may stand in the
  // list again with another category.
  EXPECT_EQ(contact_->AddCategorizationRegexlib("", "names.rgx", "WORD", LIKELIHOOD_HIGH), 1u);
  std::string regexlib, category;
  // Starts at the value that cannot be stored, so reading LIKELIHOOD_HIGH below proves that the
  // getter filled it in.
  Likelihood likelihood = LIKELIHOOD_NONE;
  contact_->GetCategorizationRegexlib("", 1, regexlib, category, likelihood);
  EXPECT_EQ(regexlib, "names.rgx");
  EXPECT_EQ(category, "WORD");
  EXPECT_EQ(likelihood, LIKELIHOOD_HIGH);

  int threshold = 0;
  contact_->SetFuzzy("", 0, true, 80);
  // Written at position 0 and read at position 5 with the same answer: the fuzzy setting belongs
  // to the definition as a whole, and the position does not matter.
  EXPECT_TRUE(contact_->GetFuzzy("", 5, &threshold));
  EXPECT_EQ(threshold, 80);
}

TEST_F(ExtractionTest, ASwitchedOffParserKeepsItsCategorization) {
  // A categorization regexlib of ZIP, a category no vocabulary has.
  contact_->AddCategorizationRegexlib("", "names.rgx", "ZIP", LIKELIHOOD_LOW);
  // The entry was added through the definition and not through a box, so the diagram is filled
  // again before the stage is fetched from it.
  contact_->RepopulateNodes();
  GroupExtractionImp* stage = Stage(contact_);
  ASSERT_NE(stage, nullptr);
  std::vector<AbbrevDesc> categories;
  contact_->GetCategoriesFromVocabs(categories);
  // The two are SUFFIX and WORD. The regexlib's ZIP is not among them, and that is what makes it
  // go at the end of the test.
  EXPECT_EQ(categories.size(), 2u);
  contact_->GetCategoriesFromGrammars(categories);
  EXPECT_FALSE(categories.empty());

  stage->Used(false);
  EXPECT_FALSE(contact_->GetExtractionGroupUsed());
  // The vector still holds the grammar categories from above, so an empty result shows that the
  // getter replaces the contents and does not append to them.
  contact_->GetCategoriesFromVocabs(categories);
  EXPECT_TRUE(categories.empty());
  contact_->GetCategoriesFromGrammars(categories);
  EXPECT_TRUE(categories.empty());
  // With the parser off, both category lists are empty. Handing such an empty list on would strip
  // every regexlib and default category, so the update must leave them alone: the counts stay at 2
  // and 1.
  contact_->UpdateCategories();
  EXPECT_EQ(contact_->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 2u);
  EXPECT_EQ(contact_->GetCount(NODE_DEFAULT_CATEGORIES, ""), 1u);

  // Used, the vocabulary's categories (SUFFIX, WORD) are handed on: ZIP goes.
  stage->Used(true);
  EXPECT_TRUE(contact_->GetExtractionGroupUsed());
  contact_->UpdateCategories();
  // From the two entries SUFFIX and ZIP only SUFFIX is left. The default category WORD is in the
  // vocabulary and so stays.
  EXPECT_EQ(contact_->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 1u);
  EXPECT_EQ(contact_->GetCount(NODE_DEFAULT_CATEGORIES, ""), 1u);
}

// The boxes write through the definition: a pattern box (grammar first,
// root second), a scheme box's token, the separator.
TEST_F(ExtractionTest, BoxesWriteTheirSettingsThroughTheDefinition) {
  GroupExtractionImp* stage = Stage(contact_);
  ASSERT_NE(stage, nullptr);
  // Position 1 in the group is pattern 1 of the definition, the one that seeks CITY, so the writes
  // below are read back under the same index.
  auto* box = dynamic_cast<NodePatternExtraction*>(stage->Patterns()->Nodes().at(1));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Grammar(), "xtrac.gmr");
  EXPECT_EQ(box->RootCategory(), "CITY");
  EXPECT_EQ(Tags(box->SoughtCategories()), (Strings{"CITY>E-mail"}));
  Strings available;
  box->AvailableTokens(available);
  EXPECT_EQ(available, (Strings{"Name", "Phone", "E-mail"}));
  // The call names no index, as the box knows its own place. All the new values differ from the
  // stored ones, so each check below can tell a write from a value left alone.
  box->Set("swap.gmr", "STREET", Sought{{"WORD", "Name"}}, true, 4, 2);
  const Pattern written = PatternOf(contact_, 1);
  EXPECT_EQ(written.grammar, "swap.gmr");
  EXPECT_EQ(written.root, "STREET");
  EXPECT_EQ(Tags(written.sought), (Strings{"WORD>Name"}));
  EXPECT_TRUE(written.element);
  EXPECT_EQ(written.weight, 4u);
  EXPECT_EQ(written.most, 2u);

  auto* scheme = dynamic_cast<NodeLibSchemeExtraction*>(
      GroupAt(contact_, DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX)->Nodes().at(1));
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(scheme->Library(), "keyed.sch");
  EXPECT_EQ(scheme->Identity(), "E-mail");
  // Only the target changes here; the scheme's library is not passed again.
  scheme->Identity("Name");
  std::string name, token;
  bool caseSensitive = false;
  contact_->GetExtractionScheme(1, name, caseSensitive, token);
  EXPECT_EQ(token, "Name");

  auto* mappings = dynamic_cast<NodeTokenMappingsExtraction*>(contact_->Nodes().back());
  ASSERT_NE(mappings, nullptr);
  // The separator is a setting of the definition that the last box shows, so a write through the
  // box must be visible through the definition too.
  EXPECT_EQ(mappings->TokenSeparatorString(), " + ");
  mappings->TokenSeparatorString("; ");
  EXPECT_EQ(contact_->GetTokenSeparatorString(""), "; ");
}

TEST_F(ExtractionTest, EditsSurviveASaveAndAnotherSessionsLoad) {
  // Each of these edits replaces a stored value with a different one, such as " + " with "; ", so
  // the second session cannot pass by reading the old file.
  contact_->SetTokenSeparatorString("", "; ");
  contact_->SetExtractionScheme(1, "keyed.sch", true, "Name");
  contact_->SetPattern(1, "swap.gmr", "STREET", Sought{{"WORD", "Phone"}}, true, 4, false, 2);
  contact_->SetFuzzy("", 0, true, 80);
  std::string why;
  ASSERT_TRUE(contact_->Valid(why)) << why;
  const char* const line = "Bob 7 Elm Ave Springfield Texas";
  // The output is taken before the save, from the edited definition in memory. The second session
  // must then reach the same values from the file alone.
  std::unique_ptr<OutputNodeTokenMappings> edited(contact_->OutputOfDefinition(line));
  ASSERT_NE(edited, nullptr);
  zem_->Save();

  // A session of its own that has only the files to go by: a setting that Save left out would come
  // back here with its old value.
  tvpptest::EngineSession other;
  ASSERT_EQ(zx_session_encoding_set(other, ENCODING_UTF8), 0);
  ASSERT_EQ(zx_zem_path_set(other, kb_.root().c_str()), 0);
  ASSERT_GE(zx_zem_locale_load(other, tvpptest::EXTRACTION_L2, ZX_LOAD_ALL), 0);
  ASSERT_EQ(zx_locale_set(other, tvpptest::EXTRACTION_L2), 0);
  int d = -1;
  ASSERT_EQ(zx_extraction_defn_index_get_by_name(other, "Contact", &d), 0);
  char separator[ZX_EXTRACTION_SEPARATOR_SIZE] = {0};
  ASSERT_EQ(zx_extraction_defn_separator_get(other, d, separator), 0);
  EXPECT_STREQ(separator, "; ");
  int token = -1, sensitive = 0;
  std::vector<char> scheme(ZX_EXTRACTION_LIBRARY_NAME_SIZE, '\0');
  ASSERT_EQ(zx_extraction_defn_scheme_info_get(other, d, 1, &token, scheme.data(), &sensitive), 0);
  // The engine stores the target as an index. Name is token 0 of Contact, where the stored scheme
  // had E-mail, token 2.
  EXPECT_EQ(token, 0);
  char grammar[ZX_EXTRACTION_LIBRARY_NAME_SIZE] = {0};
  ASSERT_EQ(zx_extraction_defn_grammar_name_get(other, d, 1, grammar), 0);
  EXPECT_STREQ(grammar, "swap.gmr");
  char category[ZX_EXTRACTION_CATEGORY_SIZE] = {0};
  // The arguments after the definition are the pattern, 1, and the place among its sought
  // categories, 0. The variable token is used again and now receives 1, the index of Phone.
  ASSERT_EQ(zx_extraction_defn_pattern_sought_cat_info_get(other, d, 1, 0, category, &token), 0);
  EXPECT_STREQ(category, "WORD");
  EXPECT_EQ(token, 1);
  int enabled = 0, threshold = 0;
  ASSERT_EQ(zx_extraction_defn_fuzzy_vocab_lookup_params_get(other, d, &enabled, &threshold), 0);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(threshold, 80);

  std::vector<zx_token_> tokens(ZX_TOKENS_MAX);
  int count = 0;
  ASSERT_GE(zx_extract(other, "Contact", line, tokens.data(), &count), 0);
  // The loop below reads the object model's result by the engine's count, so unequal sizes must
  // stop the test before it runs past the end.
  ASSERT_EQ(static_cast<std::size_t>(count), edited->Result().size());
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(edited->Result()[static_cast<std::size_t>(i)].second, tokens[static_cast<std::size_t>(i)].value) << i;
}

// The comments and layout of the six boxes and the notes come back in an
// object made from the engine's definition; a pattern box inside the stage
// keeps its comment too.
TEST_F(ExtractionTest, CommentsLayoutAndNotesComeBack) {
  EXPECT_TRUE(contact_->Notes().empty());
  // The comment is reached by reference and assigned in place, so nothing has gone to the engine
  // until the two blocks are written below.
  contact_->Nodes()[DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX]->Comment() = "known words";
  Stage(contact_)->Patterns()->Nodes().at(2)->Comment() = "numbers";
  contact_->Nodes()[DefinitionExtractionImp::TOKEN_MAPPINGS_NODE_INDEX]->XCoord(444, true);
  contact_->AddNote();
  // Both blocks are written into the definition held by the session. No save is needed, because
  // the second object is made from that same session and not from the file.
  contact_->WriteCommentBlock();
  contact_->WriteLayoutBlock();
  ASSERT_NE(contact_->ReadCommentBlock(), nullptr);

  // Begins before the second object is made, so that everything this object takes from the pool
  // must be back when it is destroyed.
  tvpptest::PoolBalance balance;
  // Builds a second object for the same engine definition while contact_ still exists. What it
  // shows can only come from the engine's data, not from the boxes of the first.
  DefinitionExtractionImp* again =
      DefinitionExtractionImp::PoolNewFromIndex(contact_->Session(), contact_->Index(), locale_);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->LayoutFromFile());
  EXPECT_EQ(TopTypes(again), SIX_BOXES);
  EXPECT_EQ(again->Nodes()[DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX]->Comment(), "known words");
  // This box lies two levels down, in the pattern group of the stage, so the comments must be
  // carried through nested groups and not just the top row.
  EXPECT_EQ(Stage(again)->Patterns()->Nodes().at(2)->Comment(), "numbers");
  EXPECT_EQ(again->Nodes()[DefinitionExtractionImp::TOKEN_MAPPINGS_NODE_INDEX]->XCoord(), 444u);
  EXPECT_EQ(again->Notes().size(), 1u);
  // The test made this object and has to give it back itself, before the balance ends.
  again->Destroy();
}

// Another holder keeps the locale file: every write is refused before the
// engine, and the settings stay.
TEST(ExtractionReadOnly, EveryWriteIsRefused) {
  Kb kb;
  tvpptest::AddExtractionKindKb(kb);
  tvpptest::OtherHolder other(kb.root());
  // The file must be held before the locale is activated, as the activation then still succeeds
  // but gives a read-only locale.
  other.Hold(kb.Locale("l2.loc.zem").c_str(), ZX_FILE_ZEM);
  ZemImp* zem = static_cast<ZemImp*>(ObtainZem());
  zem->Path(kb.root());
  auto* locale = dynamic_cast<LocaleDeepImp*>(zem->ActivateLocale("L2"));
  ASSERT_NE(locale, nullptr);
  ASSERT_TRUE(locale->ReadOnly());
  auto* d = dynamic_cast<DefinitionExtractionImp*>(locale->FindDefinition("Contact", DEFINITION_EXTRACTION));
  ASSERT_NE(d, nullptr);
  ParameterParseOptimizationImp settings;
  // The calls name libraries and tokens that the fixture has, so a refusal comes from the
  // read-only rule and not from a bad argument. Each writing method added to the definition
  // belongs in this list.
  const std::function<void()> writes[] = {
      [&] { d->SetChop("", "basic.chp"); },
      [&] { d->SetPattern(0, "swap.gmr", "ADDR", Sought{{"NUM", "Phone"}}, true, 1, false, 1); },
      [&] { d->AddPattern("swap.gmr", "ADDR", Sought{{"NUM", "Phone"}}, true, 1, false, 1); },
      [&] { d->RemoveAllPatterns(); },
      [&] { d->SetExtractionScheme(0, "keyed.sch", true, "Name"); },
      [&] { d->AddExtractionScheme("keyed.sch", true, "Name"); },
      [&] { d->RemoveAllExtractionSchemes(); },
      [&] { d->SetTokenSeparatorString("", "-"); },
      [&] { d->SetExtractionGroupUsed(false); },
      [&] { d->SetParseOptimization(&settings, 0); },
      [&] { d->AddToken("Contact", "Name"); },
      [&] { d->AddVocab("", "xtrac.vcb", false); },
      [&] { d->AddCategorizationRegexlib("", "names.rgx", "WORD", LIKELIHOOD_LOW); },
      [&] { d->AddDefaultCategory(); },
      [&] { d->SetFuzzy("", 0, true, 50); },
  };
  // The message names the locale, and it must be the same for each call, which shows that the
  // check comes before any other.
  for (const auto& write : writes)
    EXPECT_EQ(WhatOf<ExceptionConstraintViolated>(write), "Error: Locale loaded read-only: L2");
  // The list includes removing all patterns and all schemes, so full counts show that these
  // stopped before they took anything away.
  EXPECT_EQ(d->GetCount(NODE_PATTERN_EXTRACTION, ""), 3u);
  EXPECT_EQ(d->GetCount(NODE_LIB_SCHEME_EXTRACTION, ""), 2u);
  EXPECT_EQ(d->GetTokenSeparatorString(""), " + ");
  EXPECT_TRUE(d->GetExtractionGroupUsed());
  std::string why;
  EXPECT_TRUE(d->Valid(why)) << why;
  // Read-only stops writing alone: the definition is still valid and can be run.
  std::unique_ptr<OutputNodeTokenMappings> output(d->OutputOfDefinition("Texas"));
  ASSERT_NE(output, nullptr);
  // Without a fixture the release is written out here, while the holder of the file and the
  // knowledge base are still in scope.
  ReleaseZem();
}

}  // namespace
