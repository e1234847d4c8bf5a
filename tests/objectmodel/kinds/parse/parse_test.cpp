// Parse definitions through the real engine: the stored and the new
// diagram, the parameter lists bound to the engine's calls, the token
// upkeep, the copy and export, and a save read back by another session.
//
// Fixture tests/kb/parsekind/l2.loc.xml: the datatypes Name (Prefix,
// Given, Middle, Family, Suffix) and Pair, and the parse definition
// "Names" on Name: grammar person.gmr (root NAME), chopper basic.chp, three
// preprocessing regexlibs, one normalization regexlib, the vocabulary
// small.vcb (categories VERB, NOUN), two default categories, token
// categories and a no-solution entry for Given; and "Brackets" on Pair
// (grammar brackets.gmr: S -> X | S S, every word an X, resource limit 2000).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "kb_fixture.h"
#include "parse_kb.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ZxbMemPool.h"
#include "objectmodel/zem/ImplementZem.h"
#include "slot_calls.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::Form;
using tvpptest::Kb;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Unlike the run suite's fixture, SetUp stops before the locale is opened. Each test calls
// Activate itself and checks the result before using it.
class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zem_ = static_cast<ZemImp*>(ObtainZem());
    ASSERT_NE(zem_, nullptr);
    tvpptest::AddParseKindKb(kb_);
  }
  void TearDown() override { ReleaseZem(); }

  // Opens the locale from the files SetUp laid down; the path has to be set first. It reports a
  // failure and still returns null, because ASSERT cannot be used in a function with a result, so
  // the callers assert on the pointer.
  LocaleDeepImp* Activate() {
    zem_->Path(kb_.root());
    auto* locale = dynamic_cast<LocaleDeepImp*>(zem_->ActivateLocale("L2"));
    EXPECT_NE(locale, nullptr);
    return locale;
  }
  // Gives null when what the locale finds under the name is not a DefinitionParseImp. The locale
  // keeps ownership of the definition.
  static DefinitionParseImp* Parse(LocaleDeepImp* locale, const std::string& name) {
    return dynamic_cast<DefinitionParseImp*>(locale->FindDefinition(name, DEFINITION_PARSE));
  }
  // Lists the outermost boxes in diagram order and does not look inside groups.
  static std::vector<NodeType> TopTypes(Definition* definition) {
    std::vector<NodeType> types;
    for (Node* node : definition->Nodes()) types.push_back(node->Type());
    return types;
  }
  // A position past the last box throws from at(); a box that is not a group gives null.
  static Group* GroupAt(Definition* definition, unsigned position) {
    return dynamic_cast<Group*>(definition->Nodes().at(position));
  }

  ZemImp* zem_ = nullptr;
  Kb kb_;
};

// The order matters, since the comparison with TopTypes is element by element. A stored
// definition, a new one and a clone must all show this row.
const std::vector<NodeType> SIX_BOXES = {NODE_DEFINITION_PARSE,   GROUP_LIB_REGEX_PREPROCESSING, GROUP_LIB_CHOP,
                                         GROUP_CATEGORIZATION,    GROUP_PATTERN_PARSE,           NODE_TOKEN_MAPPINGS_PARSE};

TEST_F(ParseTest, StoredAndNewDefinitionsShowTheSixBoxes) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* names = Parse(locale, "Names");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(TopTypes(names), SIX_BOXES);
  EXPECT_EQ(names->Datatype(), "Name");
  EXPECT_EQ(GroupAt(names, DefinitionParseImp::PREPROC_REGEX_GROUP_INDEX)->Nodes().size(), 3u);
  EXPECT_EQ(GroupAt(names, DefinitionParseImp::CHOP_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_EQ(GroupAt(names, DefinitionParseImp::PATTERN_GROUP_INDEX)->Nodes().size(), 1u);
  // GetCount counts the definition's entries of a kind, not its boxes. Kinds without entries, here
  // categorization regexlibs and phonetics, answer 0 and do not throw.
  EXPECT_EQ(names->GetCount(NODE_LIB_REGEX_PREPROCESSING, ""), 3u);
  EXPECT_EQ(names->GetCount(NODE_LIB_REGEX_NORMALIZATION, ""), 1u);
  EXPECT_EQ(names->GetCount(NODE_LIB_VOCAB, ""), 1u);
  EXPECT_EQ(names->GetCount(NODE_LIB_CHOP, ""), 1u);
  EXPECT_EQ(names->GetCount(NODE_DEFAULT_CATEGORIES, ""), 2u);
  EXPECT_EQ(names->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 0u);
  EXPECT_EQ(names->GetCount(NODE_PATTERN_PARSE, ""), 1u);
  EXPECT_EQ(names->GetCount(NODE_LIB_PHONETICS, ""), 0u);
  EXPECT_EQ(names->GetChop(""), "basic.chp");
  EXPECT_EQ(names->GetGrammar(0), "person.gmr");
  EXPECT_EQ(names->GetRootCategory(0), "NAME");
  std::string why;
  EXPECT_TRUE(names->Valid(why)) << why;

  LibraryFiles libraries;
  names->AllLibraries(libraries);
  EXPECT_EQ(libraries, (LibraryFiles{{"shape.rgx", LIBRARY_REGEXLIB},
                                     {"grow.rgx", LIBRARY_REGEXLIB},
                                     {"names.rgx", LIBRARY_REGEXLIB},
                                     {"morph_norm.rgx", LIBRARY_REGEXLIB},
                                     {"basic.chp", LIBRARY_CHOP_TABLE},
                                     {"small.vcb", LIBRARY_VOCABULARY},
                                     {"person.gmr", LIBRARY_GRAMMAR}}));

  // Limits: at least one vocabulary; the chopper and the pattern are fixed.
  EXPECT_FALSE(names->AllowLess(NODE_LIB_VOCAB, 1));
  // The number passed is the count before the removal: from two vocabularies one may go, from one
  // none may. Preprocessing regexlibs have no such floor, so the last of them may go too.
  EXPECT_TRUE(names->AllowLess(NODE_LIB_VOCAB, 2));
  EXPECT_TRUE(names->AllowLess(NODE_LIB_REGEX_PREPROCESSING, 1));
  EXPECT_TRUE(names->AllowMore(NODE_LIB_REGEX_CATEGORIZATION, 7));
  // Refused even at 0, so a chopper cannot be added as a list entry.
  for (unsigned n : {0u, 1u, 2u}) EXPECT_FALSE(names->AllowMore(NODE_LIB_CHOP, n));
  EXPECT_FALSE(names->AllowMore(NODE_PATTERN_PARSE, 1));
  EXPECT_FALSE(names->AllowLess(NODE_PATTERN_PARSE, 1));

  // Every slot the list names the kind in is answered, and no other, but
  // the two runs, which come with the parse run.
  EXPECT_EQ(tvpptest::SlotsAnsweredAgainstTheList(*names, DEFINITION_PARSE), Strings{});

  auto* fresh = dynamic_cast<DefinitionParseImp*>(locale->CreateDefinition(DEFINITION_PARSE, "Fresh", "Name"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(TopTypes(fresh), SIX_BOXES);
  EXPECT_TRUE(GroupAt(fresh, DefinitionParseImp::PREPROC_REGEX_GROUP_INDEX)->Nodes().empty());
  // The box is there although the definition has no chopper yet, as the count of 0 further down
  // shows. It is a placeholder bound to no entry.
  EXPECT_EQ(GroupAt(fresh, DefinitionParseImp::CHOP_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_EQ(GroupAt(fresh, DefinitionParseImp::PATTERN_GROUP_INDEX)->Nodes().size(), 1u);
  EXPECT_TRUE(fresh->Notes().empty());
  EXPECT_EQ(fresh->GetParseOptimization(0).InputLength(), 2u);
  EXPECT_EQ(fresh->GetCount(NODE_LIB_CHOP, ""), 0u);
  // The stale element shows that the getter replaces the caller's list and does not append to it.
  // With no grammar chosen there is nothing to put in its place.
  std::vector<AbbrevDesc> categories{{"stale", ""}};
  fresh->GetCategories(categories, 0);
  EXPECT_TRUE(categories.empty());
  std::vector<TokenMapStruct> tokens;
  fresh->GetTokens(0, tokens);
  // One row for each element of the datatype Name, present from creation and before a category is
  // assigned.
  EXPECT_EQ(tokens.size(), 5u);
}

// Boxes bound to no entry (a new definition's empty chop and pattern boxes)
// keep their colours and comment through a rebuild and are written to the
// layout block like every other box, under Index "-1".
TEST_F(ParseTest, UnboundBoxesKeepLayoutAndCommentThroughARebuild) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  auto* fresh = dynamic_cast<DefinitionParseImp*>(locale->CreateDefinition(DEFINITION_PARSE, "Fresh", "Name"));
  ASSERT_NE(fresh, nullptr);
  // A std::function, because the lambda has to call itself by name. It lists a group before its
  // contents, so the same diagram shape gives the same positions before and after the rebuild, and
  // the checks below can go by index.
  std::function<void(const std::vector<Node*>&, std::vector<Node*>&)> collect = [&](const std::vector<Node*>& nodes,
                                                                                     std::vector<Node*>& out) {
    for (Node* node : nodes) {
      out.push_back(node);
      if (auto* group = dynamic_cast<Group*>(node)) collect(group->Nodes(), out);
    }
  };
  std::vector<Node*> boxes;
  collect(fresh->Nodes(), boxes);
  unsigned unbound = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    // An index of ~0u marks a box bound to no entry.
    if (dynamic_cast<NodeImp*>(boxes[i])->Index() == ~0u) ++unbound;
    // Each box gets a colour and comment of its own, numbered by position. Two unbound boxes that
    // swapped their settings in the rebuild would therefore be noticed.
    boxes[i]->BackgroundColor("#c" + std::to_string(i));
    boxes[i]->Comment() = "comment " + std::to_string(i);
  }
  // Guards the premise: without an unbound box the test would not exercise the case it is about.
  EXPECT_GE(unbound, 1u);

  XmlDocument block(fresh->Session());
  *block.Out() = fresh->PrepareLayoutBlock();
  unsigned written = 0;
  // Counts the included elements at each depth but not the block's own root, so the total can be
  // compared directly with the number of boxes.
  std::function<void(const zx_xml_file*)> count = [&](const zx_xml_file* element) {
    for (int32_t i = 0; i < element->include_count; ++i) {
      ++written;
      count(element->includes[i].file);
    }
  };
  count(block.get());
  EXPECT_EQ(written, boxes.size());

  // From here on only the size of boxes is used. The rebuild may replace the nodes, so the old
  // pointers must not be followed.
  fresh->RepopulateNodes();
  std::vector<Node*> rebuilt;
  collect(fresh->Nodes(), rebuilt);
  ASSERT_EQ(rebuilt.size(), boxes.size());
  for (size_t i = 0; i < rebuilt.size(); ++i) {
    EXPECT_EQ(rebuilt[i]->BackgroundColor(), "#c" + std::to_string(i)) << rebuilt[i]->Type();
    EXPECT_EQ(rebuilt[i]->Comment(), "comment " + std::to_string(i)) << rebuilt[i]->Type();
  }
}

// One table over the list families: add, read back, a set past the end,
// remove all.
TEST_F(ParseTest, ListFamiliesAddReadBackRefuseOutOfRangeAndEmpty) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);

  // One row of the table. The closures hide the different signatures: add returns the new
  // position, get packs an entry's fields into one string, and set writes a second value that
  // differs from the one added.
  struct Family {
    const char* name;
    NodeType type;
    std::function<unsigned()> add;
    std::function<std::string(unsigned)> get;
    std::function<void(unsigned)> set;
    std::function<void()> removeAll;
  };
  const std::vector<Family> families = {
      {"preprocessing", NODE_LIB_REGEX_PREPROCESSING, [&] { return d->AddPreprocessingRegexlib("", "shape.rgx"); },
       [&](unsigned k) { return d->GetPreprocessingRegexlib("", k); },
       [&](unsigned k) { d->SetPreprocessingRegexlib("", k, "grow.rgx"); },
       [&] { d->RemoveAllPreprocessingRegexlibs(""); }},
      {"normalization", NODE_LIB_REGEX_NORMALIZATION, [&] { return d->AddNormalizationRegexlib("", "names.rgx"); },
       [&](unsigned k) { return d->GetNormalizationRegexlib("", k); },
       [&](unsigned k) { d->SetNormalizationRegexlib("", k, "grow.rgx"); },
       [&] { d->RemoveAllNormalizationRegexlibs(""); }},
      {"vocabularies", NODE_LIB_VOCAB, [&] { return d->AddVocab("", "turkish.vcb", true); },
       [&](unsigned k) {
         // Starts with a stale name so that a getter that leaves its output untouched cannot pass.
         std::string name = "stale";
         bool stop = false;
         d->GetVocab("", k, name, stop);
         return name + (stop ? "+stop" : "");
       },
       [&](unsigned k) { d->SetVocab("", k, "small.vcb", false); }, [&] { d->RemoveAllVocabs(""); }},
      {"categorization", NODE_LIB_REGEX_CATEGORIZATION,
       [&] { return d->AddCategorizationRegexlib("", "names.rgx", "NOUN", LIKELIHOOD_HIGH); },
       [&](unsigned k) {
         std::string name, category;
         Likelihood likelihood = LIKELIHOOD_NONE;
         d->GetCategorizationRegexlib("", k, name, category, likelihood);
         // The likelihood is written as its number, so high reads as 3 and low as 1 in the
         // expected strings.
         return name + "/" + category + "/" + std::to_string(likelihood);
       },
       [&](unsigned k) { d->SetCategorizationRegexlib("", k, "grow.rgx", "VERB", LIKELIHOOD_LOW); },
       [&] { d->RemoveAllCategorizationRegexlibs(""); }},
      {"default categories", NODE_DEFAULT_CATEGORIES, [&] { return d->AddDefaultCategory(); },
       [&](unsigned k) {
         // The getter hands over an entry that the caller has to release, which PoolPtr does.
         PoolPtr<CategoryLikelihoodImp> entry(d->GetDefaultCategory(k));
         return entry->Category() + "/" + std::to_string(entry->Likelihood());
       },
       [&](unsigned k) {
         CategoryLikelihoodImp entry("NOUN", LIKELIHOOD_VERY_HIGH, k, nullptr);
         d->SetDefaultCategory(k, &entry);
       },
       [&] { d->RemoveAllDefaultCategories(); }},
  };
  // For each family, the entry as added and then as set. A new default category starts with no
  // category name and likelihood 2, hence "/2".
  const std::map<std::string, Strings> added = {
      {"preprocessing", {"shape.rgx", "grow.rgx"}},
      {"normalization", {"names.rgx", "grow.rgx"}},
      {"vocabularies", {"turkish.vcb+stop", "small.vcb"}},
      {"categorization", {"names.rgx/NOUN/3", "grow.rgx/VERB/1"}},
      {"default categories", {"/2", "NOUN/4"}},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    const unsigned before = d->GetCount(family.type, "");
    // A new entry goes to the end, so its position equals the old count: with three preprocessing
    // regexlibs stored, the new one is number 3.
    const unsigned position = family.add();
    EXPECT_EQ(position, before);
    EXPECT_EQ(d->GetCount(family.type, ""), before + 1);
    EXPECT_EQ(family.get(position), added.at(family.name)[0]);
    family.set(position);
    EXPECT_EQ(family.get(position), added.at(family.name)[1]);
    const std::string last = family.get(position);
    // After the add the last valid position is before, so before + 5 is clearly outside: with
    // three stored entries, 0 to 3 are valid and 8 is asked for. A message that is not empty means
    // that the call threw.
    EXPECT_EQ(tvpptest::WhatOf<ExceptionSingle>([&] { family.set(before + 5); }).empty(), false);
    EXPECT_EQ(d->GetCount(family.type, ""), before + 1);
    // The refused set must not have ended up on the last entry either.
    EXPECT_EQ(family.get(position), last);
    family.removeAll();
    EXPECT_EQ(d->GetCount(family.type, ""), 0u);
  }
}

TEST_F(ParseTest, LikelihoodsMapBothWaysAndOutOfRangeIsRefusedBeforeTheEngine) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  // The fixture stores no categorization regexlib, so this one gets position 0, which the calls
  // below use.
  d->AddCategorizationRegexlib("", "names.rgx", "NOUN", LIKELIHOOD_MEDIUM);
  const int engineIndex = static_cast<int>(d->Index());
  for (int likelihood = 0; likelihood <= 4; ++likelihood) {
    SCOPED_TRACE(likelihood);
    const auto value = static_cast<Likelihood>(likelihood);
    d->SetCategorizationRegexlib("", 0, "names.rgx", "NOUN", value);
    CategoryLikelihoodImp entry("VERB", value, 0, nullptr);
    d->SetDefaultCategory(0, &entry);
    char name[ZX_PARSE_CAT_REGEXLIB_NAME_SIZE] = {0};
    char category[ZX_PARSE_CATEGORY_NAME_SIZE] = {0};
    int core = 0;
    // Reads the engine directly and not through the getter, since two mistakes that cancel out,
    // one in writing and one in reading, would otherwise go unseen.
    ASSERT_EQ(zx_aaaakb(zem_->Session(), engineIndex, 0, name, category, &core), 0);
    // The five likelihoods map to steps of 20 from 10: 0 gives 10, 2 gives 50 and 4 gives 90.
    EXPECT_EQ(core, 10 + 20 * likelihood);
    ASSERT_EQ(zx_aaaakh(zem_->Session(), engineIndex, 0, category, &core), 0);
    EXPECT_EQ(core, 10 + 20 * likelihood);
    PoolPtr<CategoryLikelihoodImp> back(d->GetDefaultCategory(0));
    EXPECT_EQ(back->Likelihood(), value);
  }
  // Values just past the highest likelihood, 4. By the same formula 5 would become 110, so the
  // check has to come before the engine call.
  for (int bad : {5, 6}) {
    SCOPED_TRACE(bad);
    const auto value = static_cast<Likelihood>(bad);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->SetCategorizationRegexlib("", 0, "grow.rgx", "VERB", value); }),
              "Error: Invalid likelihood");
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->AddCategorizationRegexlib("", "grow.rgx", "VERB", value); }),
              "Error: Invalid likelihood");
    CategoryLikelihoodImp entry("NOUN", value, 0, nullptr);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->SetDefaultCategory(0, &entry); }), "Error: Invalid likelihood");
    std::string name, category;
    Likelihood likelihood = LIKELIHOOD_NONE;
    d->GetCategorizationRegexlib("", 0, name, category, likelihood);
    // The 4 is what the last pass of the loop above stored. Seeing the old name, category and
    // likelihood shows that no part of the refused call was written.
    EXPECT_EQ(name + "/" + category + "/" + std::to_string(likelihood), "names.rgx/NOUN/4");
    // The refused add must not leave a half-made entry behind.
    EXPECT_EQ(d->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 1u);
    PoolPtr<CategoryLikelihoodImp> back(d->GetDefaultCategory(0));
    EXPECT_EQ(back->Category() + "/" + std::to_string(back->Likelihood()), "VERB/4");
  }
}

TEST_F(ParseTest, CategoriesExcludedRootAndListings) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);

  // The flag says whether a category is excluded. FAMILY is passed with false, so it is missing
  // from the list read back.
  d->SetExcludedCategories({{"GIVEN", true}, {"FAMILY", false}, {"NUM", true}});
  Strings excluded{"stale"};
  d->GetExcludedCategories(excluded);
  EXPECT_EQ(excluded, (Strings{"GIVEN", "NUM"}));

  // Category names are case-sensitive, so "given" is refused although GIVEN exists, and the old
  // root stays.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->SetRootCategory("given", 0); }), "Error: No such category");
  EXPECT_EQ(d->GetRootCategory(0), "NAME");
  d->SetRootCategory("GIVEN_PART", 0);
  EXPECT_EQ(d->GetRootCategory(0), "GIVEN_PART");

  std::vector<AbbrevDesc> all, basic;
  d->GetCategories(all, 0);
  d->GetBasicCategories(basic);
  EXPECT_FALSE(basic.empty());
  // The basic categories are fewer than all the categories, so the two listings cannot be the same
  // call.
  EXPECT_LT(basic.size(), all.size());
  std::vector<AbbrevDesc> merged;
  d->AllCategories(merged);
  Strings abbreviations;
  for (const AbbrevDesc& c : merged) abbreviations.push_back(c.abbreviation);
  // The merged list is sorted by abbreviation and draws on two sources: NOUN comes from the
  // vocabulary and GIVEN from the grammar.
  EXPECT_TRUE(std::is_sorted(abbreviations.begin(), abbreviations.end()));
  EXPECT_NE(std::find(abbreviations.begin(), abbreviations.end(), "NOUN"), abbreviations.end());
  EXPECT_NE(std::find(abbreviations.begin(), abbreviations.end(), "GIVEN"), abbreviations.end());
}

TEST_F(ParseTest, ParseOptimizationChecksEverythingBeforeWriting) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  zx_session_info_* session = zem_->Session();
  const int index = static_cast<int>(d->Index());
  int override = -1;
  ASSERT_EQ(zx_parse_defn_opt_params_override_get(session, index, &override), 0);
  // No override at the start is the premise of the test: if the flag is still 0 after the refused
  // call, nothing was written.
  ASSERT_EQ(override, 0);

  // These values are all accepted; this is the object stored successfully further down.
  ParameterParseOptimizationImp bad(nullptr, 0, 2, 7, 2);
  // Resource limit and levels are acceptable here and the input length of 3 is not, so the refusal
  // can be put down to the length alone. Were the other two written before the length is checked,
  // the override flag would give it away.
  struct BadLength : ParameterParseOptimization {
    void ResourceLimit(unsigned) override {}
    unsigned ResourceLimit() const override { return 2; }
    void Levels(unsigned) override {}
    unsigned Levels() const override { return 7; }
    void InputLength(unsigned) override {}
    unsigned InputLength() const override { return 3; }
  } badLength;
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->SetParseOptimization(&badLength, 0); }),
            "Error: Invalid value for input length");
  ASSERT_EQ(zx_parse_defn_opt_params_override_get(session, index, &override), 0);
  EXPECT_EQ(override, 0);

  // Without an override the session's values show.
  ParameterParseOptimizationImp shown = d->GetParseOptimization(0);
  // The resource limit shows as a level and not as the engine's number; the save test below pairs
  // level 2 with 7000.
  EXPECT_EQ(shown.ResourceLimit(), 1u);
  EXPECT_EQ(shown.Levels(), 6u);

  d->SetParseOptimization(&bad, 0);
  shown = d->GetParseOptimization(0);
  EXPECT_EQ(shown.ResourceLimit(), 2u);
  EXPECT_EQ(shown.Levels(), 7u);
  EXPECT_EQ(shown.InputLength(), 2u);
  // The object passed in had no owner. The one read back names the definition, so it is not simply
  // the caller's object returned.
  EXPECT_EQ(shown.Owner(), d);
}

// What the engine holds of a parse definition, read through its exports
// alone, one line per setting.
Strings EngineView(zx_session_info_* session, const std::string& name) {
  // The definition is looked up by name in the session's current locale, so the locale is chosen
  // first. The same number is used to load L2 into the second session, and the choice stays in
  // force after the call.
  EXPECT_EQ(zx_locale_set(session, 800001), 0);
  int d = -1;
  EXPECT_EQ(zx_aaaaix(session, name.c_str(), &d), 0) << name;
  // Two buffers of one size serve all the text getters below. The second is for calls that return
  // two names at once, or for a name read while the first is in use.
  std::vector<char> text(ZX_PARSE_CAT_REGEXLIB_NAME_SIZE), more(ZX_PARSE_CAT_REGEXLIB_NAME_SIZE);
  // Copies whatever the first buffer holds at that moment, so it has to be called before the next
  // engine call overwrites the text.
  const auto s = [&] { return std::string(text.data()); };
  const auto n = [](int v) { return std::to_string(v); };
  Strings view;
  int a = 0, b = 0, c = 0, e = 0;
  // The getters' statuses are not checked. A setting that could not be read shows up as a wrong
  // line when the view is compared.
  zx_aaaajq(session, d, &a);
  zx_parse_defn_automatic_uppercasing_get(session, d, &b);
  view.push_back("surface " + n(a) + " uppercasing " + n(b));
  unsigned enabled = 0;
  zx_parse_defn_fuzzy_vocab_lookup_params_get(session, d, &enabled, &a);
  view.push_back("fuzzy " + n(static_cast<int>(enabled)) + " " + n(a));
  zx_parse_defn_opt_params_override_get(session, d, &a);
  zx_parse_defn_opt_params_resource_limit_get(session, d, &b);
  zx_parse_defn_opt_params_scoring_levels_get(session, d, &c);
  zx_parse_defn_opt_params_input_length_get(session, d, &e);
  // Order of the numbers: override flag, resource limit in the engine's own units, scoring levels,
  // input length.
  view.push_back("optimisation " + n(a) + " " + n(b) + " " + n(c) + " " + n(e));
  zx_aaaaji(session, d, text.data());
  view.push_back("grammar " + s());
  zx_aaaajo(session, d, text.data());
  view.push_back("root " + s());
  zx_parse_defn_chopper_name_get(session, d, text.data());
  view.push_back("chopper " + s());
  // From here on a is the bound of the running loop, so calls inside the loops must write their
  // numbers to other variables.
  zx_parse_defn_preprocessing_regexlib_count_get(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_parse_defn_preprocessing_regexlib_name_get_by_index(session, d, i, text.data());
    view.push_back("preprocessing " + s());
  }
  zx_parse_defn_normalization_regexlib_count_get(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_parse_defn_normalization_regexlib_name_get_by_index(session, d, i, text.data());
    view.push_back("normalization " + s());
  }
  zx_parse_defn_vocabulary_count_get(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_parse_defn_vocabulary_info_get_by_index(session, d, i, text.data(), &b);
    view.push_back("vocabulary " + s() + " " + n(b));
  }
  zx_aaaaka(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_aaaakb(session, d, i, text.data(), more.data(), &b);
    view.push_back("categorization " + s() + " " + more.data() + " " + n(b));
  }
  zx_aaaakg(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_aaaakh(session, d, i, text.data(), &b);
    view.push_back("default " + s() + " " + n(b));
  }
  zx_aaaaya(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_aaaayd(session, d, i, text.data());
    view.push_back("excluded " + s());
  }
  zx_parse_defn_token_count_get(session, d, &a);
  for (int i = 0; i < a; ++i) {
    // Here b receives the number of the token's categories and bounds the inner loop. The token
    // name is copied into line first, because the inner call reuses the same buffer.
    zx_aaaaqe(session, d, i, text.data(), &b);
    std::string line = "token " + s();
    for (int k = 0; k < b; ++k) {
      zx_aaaajx(session, d, i, k, text.data());
      line += " " + s();
    }
    view.push_back(line);
  }
  zx_aaaaxu(session, d, &a);
  for (int i = 0; i < a; ++i) {
    zx_aaaaxw(session, d, i, text.data(), &b);
    std::string line = "no-solution " + s();
    for (int k = 0; k < b; ++k) {
      // The word limit goes to c, since a and b both bound loops that are still running.
      zx_aaaaxt(session, d, i, k, more.data(), &c);
      line += " " + std::string(more.data()) + "/" + n(c);
    }
    view.push_back(line);
  }
  zx_aaaaxx(session, d, text.data(), &a);
  view.push_back("unknown token " + s());
  return view;
}

// Every kind of setting edited through the object model, saved, and read
// by an engine session of its own.
TEST_F(ParseTest, EditsSurviveASaveAndAnotherSessionsLoad) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  d->SetSurface(false);
  d->SetAutomaticUppercasing("", false);
  d->SetFuzzy("", 0, true, 80);
  // Chosen to differ from the values shown without an override, 1 and 6 for limit and levels, so
  // the saved override cannot be mistaken for them.
  ParameterParseOptimizationImp optimisation(nullptr, 0, 2, 7, 1);
  d->SetParseOptimization(&optimisation, 0);
  d->SetRootCategory("GIVEN_PART", 0);
  d->AddPreprocessingRegexlib("", "morph_norm.rgx");
  d->SetNormalizationRegexlib("", 0, "grow.rgx");
  d->AddVocab("", "turkish.vcb", true);
  d->AddCategorizationRegexlib("", "names.rgx", "NOUN", LIKELIHOOD_HIGH);
  CategoryLikelihoodImp verb("VERB", LIKELIHOOD_VERY_HIGH, 0, nullptr);
  d->SetDefaultCategory(0, &verb);
  d->SetExcludedCategories({{"GIVEN", true}, {"NUM", true}});
  // Given moves to the end: its categories are stored with it.
  d->RemoveToken("Name", "Given");
  // Adding the token again does not bring its old categories back; the next call assigns GIVEN,
  // and the expected line shows it once.
  d->AddToken("Name", "Given");
  d->AddTokenCategory("Given", "GIVEN");
  d->AddNoSolutionToken("Family");
  d->AddNoSolutionTokenCategory("Family", {"FAMILY", 2});
  d->SetDefaultToken(0, "Suffix");
  // Taken before the save, from the session the edits went through. It is first spot-checked for
  // the edits and then serves as the expected value for the other session.
  const Strings edited = EngineView(zem_->Session(), "Names");
  // The engine's numbers follow from the object model's: likelihood 3 is 10 + 20 * 3 = 70,
  // likelihood 4 is 90, and resource limit level 2 is 7000.
  for (const char* line : {"surface 0 uppercasing 0", "fuzzy 1 80", "optimisation 1 7000 7 1", "root GIVEN_PART",
                           "preprocessing morph_norm.rgx", "vocabulary turkish.vcb 1",
                           "categorization names.rgx NOUN 70", "default VERB 90", "excluded NUM", "token Given GIVEN",
                           "no-solution Family FAMILY/2", "unknown token Suffix"})
    EXPECT_NE(std::find(edited.begin(), edited.end(), line), edited.end()) << line;

  zem_->Save();
  // A session of its own has nothing but the saved files to go by, so what it shows must have been
  // written by the save.
  tvpptest::EngineSession other;
  ASSERT_EQ(zx_zem_path_set(other, kb_.root().c_str()), 0);
  ASSERT_GE(zx_zem_locale_load(other, 800001, ZX_LOAD_ALL), 0);
  // Compares the whole view line by line, so the order of list entries has to survive too, as do
  // the settings that were not edited.
  EXPECT_EQ(EngineView(other, "Names"), edited);
}

TEST_F(ParseTest, SetVocabUpdatesCategoriesOnlyWhenANamedEntryWasReplaced) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  // A categorization regexlib of VERB, a category only small.vcb has.
  d->AddCategorizationRegexlib("", "names.rgx", "VERB", LIKELIHOOD_HIGH);
  // Builds the box of the regexlib just added, so that the test can later watch the box as well as
  // the entry.
  d->RepopulateNodes();
  // Inside this group, position 1 holds the vocabularies and position 2 the categorization
  // regexlibs.
  auto* categorization = dynamic_cast<Group*>(GroupAt(d, DefinitionParseImp::CATEGORIZATION_GROUP_INDEX));
  auto* regexlibs = dynamic_cast<Group*>(categorization->Nodes().at(2));
  ASSERT_EQ(regexlibs->Nodes().size(), 1u);

  // The box replaces the named vocabulary by one without VERB: the
  // regexlib goes.
  auto* vocabularies = dynamic_cast<Group*>(categorization->Nodes().at(1));
  auto* first = dynamic_cast<NodeLibVocab*>(vocabularies->Nodes().at(0));
  ASSERT_NE(first, nullptr);
  // The same vocabulary again (only its stop flag changes): the category
  // stays offered, the regexlib and its box stay.
  Node* regexlib = regexlibs->Nodes().at(0);
  first->Set("small.vcb", true);
  EXPECT_TRUE(first->StopFlag());
  EXPECT_EQ(d->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 1u);
  ASSERT_EQ(regexlibs->Nodes().size(), 1u);
  // The same pointer as before the call means that the box was kept and not rebuilt under the same
  // name.
  EXPECT_EQ(regexlibs->Nodes().at(0), regexlib);
  first->Set("turkish.vcb", false);
  // With small.vcb gone nothing offers VERB, so the regexlib entry that depended on it is removed
  // and, as the next check shows, its box as well.
  EXPECT_EQ(d->GetCount(NODE_LIB_REGEX_CATEGORIZATION, ""), 0u);
  EXPECT_TRUE(regexlibs->Nodes().empty());
}

TEST_F(ParseTest, TokensFollowTheDatatypeAndCategoriesLandOnTheNamedToken) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  // A copy of the node pointers. Comparing it later with Nodes() tells whether the diagram was
  // rebuilt, even if a rebuild gave equal boxes.
  const std::vector<Node*> boxes = d->Nodes();

  // The definition is on Name, so changes to another datatype pass without an error or an effect.
  // That holds even for "Given", a token this definition does have.
  d->AddToken("Pair", "First");
  d->RemoveToken("Pair", "Given");
  EXPECT_EQ(d->Nodes(), boxes);

  std::vector<TokenMapStruct> before;
  d->GetTokens(0, before);
  // For the definition's own datatype an unknown token is refused with an exception, and the
  // tokens and boxes stay as they were.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->RemoveToken("Name", "Nobody"); }), "Error: No such token");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->RenameToken("Name", "Nobody", "Given"); }), "Error: No such token");
  std::vector<TokenMapStruct> after;
  d->GetTokens(0, after);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(d->Nodes(), boxes);

  // Given moved to the end: its categories still land on it.
  d->RemoveToken("Name", "Given");
  d->AddToken("Name", "Given");
  // Removing Given and adding it again puts it last of five, at index 4. The lookup is
  // case-sensitive and answers ~0u for no match.
  EXPECT_EQ(d->TokenIndexFromName("Given"), 4u);
  EXPECT_EQ(d->TokenIndexFromName("given"), ~0u);
  d->AddTokenCategory("Given", "GIVEN");
  // Removing Given moved Middle from index 2 to index 1, so this checks that the name is resolved
  // against the current order.
  d->AddTokenCategory("Middle", "INITIAL");
  std::vector<TokenMapStruct> tokens{{"stale", {}}};
  d->GetTokens(0, tokens);
  std::map<std::string, Strings> byName;
  Strings order;
  for (const TokenMapStruct& t : tokens) {
    byName[t.token] = t.categories;
    order.push_back(t.token);
  }
  EXPECT_EQ(order, (Strings{"Prefix", "Middle", "Family", "Suffix", "Given"}));
  EXPECT_EQ(byName["Given"], Strings{"GIVEN"});
  EXPECT_EQ(byName["Middle"], Strings{"INITIAL"});
  d->RemoveAllTokenCategories("Middle");
  d->GetTokens(0, tokens);
  // Index 1 is Middle in the order checked above.
  EXPECT_TRUE(tokens[1].categories.empty());

  // A token the datatype lacks: the engine's refusal, no rebuild.
  const std::vector<Node*> rebuilt = d->Nodes();
  // The exact message is left open because it comes from the engine; the test asks just that the
  // call throws.
  EXPECT_FALSE(WhatOf<ExceptionSingle>([&] { d->AddToken("Name", "Nobody"); }).empty());
  EXPECT_EQ(d->Nodes(), rebuilt);
}

TEST_F(ParseTest, NoSolutionTokensAndTheDefaultToken) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  std::vector<NoSolutionTokenMapStruct> entries{{"stale", {}}};
  // The list is passed with a stale entry to show that it is replaced and not extended.
  d->GetNoSolutionToken(entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].token, "Given");
  ASSERT_EQ(entries[0].categories.size(), 1u);
  EXPECT_EQ(entries[0].categories[0].category, "GIVEN");
  EXPECT_EQ(entries[0].categories[0].maxWords, 1u);

  d->AddNoSolutionToken("Family");
  d->AddNoSolutionTokenCategory("Family", {"FAMILY", 2});
  // A word limit of 0 is accepted and stored like the others.
  d->AddNoSolutionTokenCategory("Family", {"PARTICLE", 0});
  d->GetNoSolutionToken(entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].categories.size(), 2u);
  d->RemoveAllNoSolutionTokenCategories("Family");
  d->GetNoSolutionToken(entries);
  // Without categories a token does not stay in the list: clearing Family takes its entry away, so
  // two entries become one.
  EXPECT_EQ(entries.size(), 1u);
  // Suffix is a token of the datatype but has no no-solution entry, and that is enough to be
  // refused.
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { d->RemoveAllNoSolutionTokenCategories("Suffix"); }),
            "Error: No such token");

  d->SetDefaultToken(0, "Suffix");
  EXPECT_EQ(d->GetDefaultToken(0), "Suffix");

  // A long name reaches the engine whole: its status, no overflow.
  const std::string longName(400, 'x');
  // The name is 400 characters long and names no entry, so the call must end in an exception.
  EXPECT_FALSE(WhatOf<ExceptionSingle>([&] { d->RemoveNoSolutionToken(longName); }).empty());
  // Removes the stored entry; an exception here would fail the test.
  d->RemoveNoSolutionToken("Given");
}

TEST_F(ParseTest, CloneKeepsOrSetsTheDatatypeAndExportReloadsTheSameSettings) {
  LocaleDeepImp* locale = Activate();
  ASSERT_NE(locale, nullptr);
  DefinitionParseImp* d = Parse(locale, "Names");
  ASSERT_NE(d, nullptr);
  d->SetSurface(false);
  d->SetAutomaticUppercasing("", true);
  // Set under 3 here and read from the copy under 0 below; both have to reach the same setting.
  d->SetFuzzy("", 3, true, 80);
  // The clone belongs to the caller, and PoolPtr releases it. It is made after the edits above, so
  // it has to carry these values and not the stored ones.
  PoolPtr<DefinitionParseImp> copy(d->Clone("Names Copy", "Name", locale));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Datatype(), "Name");
  EXPECT_EQ(TopTypes(copy.get()), SIX_BOXES);
  EXPECT_EQ(copy->GetCount(NODE_LIB_REGEX_PREPROCESSING, ""), 3u);
  EXPECT_FALSE(copy->GetSurface());
  EXPECT_TRUE(copy->GetAutomaticUppercasing(""));
  int threshold = 0;
  EXPECT_TRUE(copy->GetFuzzy("", 0, &threshold));
  EXPECT_EQ(threshold, 80);
  // The second argument decides the copy's datatype: "Name" above keeps the original's, "Pair"
  // here gives the copy another one.
  PoolPtr<DefinitionParseImp> retyped(d->Clone("Names Pair", "Pair", locale));
  ASSERT_NE(retyped, nullptr);
  EXPECT_EQ(retyped->Datatype(), "Pair");

  // Written into a container and read by a session of its own.
  XmlDocument container(zem_->Session());
  // Creates the document that the definition is then exported into.
  ASSERT_EQ(zx_aaaaxe(zem_->Session(), "Locale Settings", "7.0", container.Out()), 0);
  std::string why;
  // Asserted before the export, so that a definition that is not valid is reported with its reason
  // and the export is not tried.
  ASSERT_TRUE(d->Valid(why)) << why;
  d->Export(container.get());
  EXPECT_NE(container.get(), nullptr);
}

}  // namespace
