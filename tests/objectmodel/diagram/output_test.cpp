// The simple results of runs: categories per word and their order, entity
// values and scores, n-grams by position, and what each result reads back.
// Pure values: no engine, no definition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "catch_matrix.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "tvpp/OutputImp.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::BY_INVALID_INPUT;
using tvpptest::CatchersOf;
using tvpptest::WhatOf;

// (category, fuzzy match, text) of every category of one word.
using Category = std::tuple<std::string, std::string, std::string>;
// Flattens a word's categories in stored order, so one comparison checks content and order
// together. The likelihood is left out and has to be checked separately. A word index without a
// record makes at() throw.
std::vector<Category> CategoriesOf(const OutputNodeLibVocab& result, unsigned word) {
  std::vector<Category> out;
  for (OutputCategoryLikelihood* category : result.Result().at(word).categories)
    out.emplace_back(category->Category(), category->FuzzyMatch(), category->Text());
  return out;
}

TEST(VocabResult, WordsAndCategories) {
  OutputNodeLibVocabImp result(true);
  EXPECT_FALSE(result.Changed());
  EXPECT_TRUE(result.FromCategorization());
  EXPECT_EQ(result.AddWord("MAIN"), 0u);
  EXPECT_TRUE(result.Changed());
  EXPECT_EQ(result.AddWord("ST"), 1u);
  EXPECT_TRUE(result.Result()[1].categories.empty());

  // Clears the flag that AddWord set, so the later true can only come from adding categories.
  result.Changed(false);
  result.AddCategory(0, "", "STREET", 30);
  // A second STREET for the same word does not make a second entry. The first has likelihood 30
  // and no fuzzy match; this one, with 90, takes its place, so the word ends with one STREET that
  // shows MAINE and LIKELIHOOD_VERY_HIGH.
  result.AddCategory(0, "MAINE", "STREET", 90);
  // A likelihood of 0 still makes an entry, which reads back as LIKELIHOOD_NONE.
  result.AddCategory(0, "", "NAME", 0);
  EXPECT_TRUE(result.Changed());
  EXPECT_EQ(CategoriesOf(result, 0), (std::vector<Category>{{"STREET", "MAINE", ""}, {"NAME", "", ""}}));
  EXPECT_EQ(result.Result()[0].categories[0]->Likelihood(), LIKELIHOOD_VERY_HIGH);
  EXPECT_EQ(result.Result()[0].categories[1]->Likelihood(), LIKELIHOOD_NONE);
}

TEST(VocabResult, WordIndexBeyondTheRecordsIsRefused) {
  OutputNodeLibVocabImp result(false);
  result.AddWord("MAIN");
  result.Changed(false);
  // With one word added, index 1 is the first one out of range; the 7 below lies well beyond it.
  const auto add = [&] { result.AddCategory(1, "", "STREET", 50); };
  const auto append = [&] { result.AppendCategory(7, "", "", 50, "M"); };
  for (const auto& call : {std::function<void()>(add), std::function<void()>(append)}) {
    EXPECT_EQ(CatchersOf(call), tvpptest::BY_STD | tvpptest::BY_EXCEPTION | tvpptest::BY_SINGLE | BY_INVALID_INPUT);
    EXPECT_EQ(WhatOf(call), "Error: Index out of range");
  }
  // The refusal comes before any change: the flag cleared above is still false, and no word or
  // category has appeared.
  EXPECT_FALSE(result.Changed());
  ASSERT_EQ(result.Result().size(), 1u);
  EXPECT_TRUE(result.Result()[0].categories.empty());
}

// (category, text) order, a strict order whichever categories are empty;
// equal pairs keep the order they were added in (told apart by the fuzzy
// match).
TEST(VocabResult, SortCategoriesByCategoryThenText) {
  // The fuzzy match serves as a serial number here, so entries with equal category and text can be
  // told apart after sorting. An empty category sorts before a named one, and the text decides
  // within equal categories: the two "a" entries stay in the order 2, 4 and come before "z".
  OutputNodeLibVocabImp result(false);
  const unsigned mixed = result.AddWord("mixed");
  result.AddCategory(mixed, "", "SURNAME", 50);
  result.AppendCategory(mixed, "1", "", 50, "z");
  result.AddCategory(mixed, "", "GIVEN", 50);
  result.AppendCategory(mixed, "2", "", 50, "a");
  // AppendCategory adds a second GIVEN beside the one from AddCategory, where a repeated
  // AddCategory would have ended in one entry.
  result.AppendCategory(mixed, "3", "GIVEN", 50, "");
  result.AppendCategory(mixed, "4", "", 50, "a");
  const unsigned gender = result.AddWord("gender");
  const std::vector<std::pair<const char*, const char*>> values = {{"1", "M"}, {"2", "F"}, {"3", "U"}, {"4", "F"}};
  // With no categories, the text alone decides: M, F, U, F becomes F, F, M, U, with serials 2, 4,
  // 1, 3.
  for (const auto& [fuzzy, value] : values) result.AppendCategory(gender, fuzzy, "", 50, value);
  result.SortCategories();
  EXPECT_EQ(CategoriesOf(result, mixed), (std::vector<Category>{{"", "2", "a"},
                                                                 {"", "4", "a"},
                                                                 {"", "1", "z"},
                                                                 {"GIVEN", "", ""},
                                                                 {"GIVEN", "3", ""},
                                                                 {"SURNAME", "", ""}}));
  EXPECT_EQ(CategoriesOf(result, gender),
            (std::vector<Category>{{"", "2", "F"}, {"", "4", "F"}, {"", "1", "M"}, {"", "3", "U"}}));
}

// Text() is the one field a holder may change: the gender run keeps its
// value there.
TEST(VocabResult, TextIsWritable) {
  OutputNodeLibVocabImp result(false);
  result.AddCategory(result.AddWord("JO"), "", "GIVEN", 50);
  // The record holds pointers to its categories, so the assignment reaches the stored object and
  // the next read of the result sees it.
  result.Result()[0].categories[0]->Text() = "F";
  EXPECT_EQ(std::get<2>(CategoriesOf(result, 0)[0]), "F");
}

TEST(EntityResult, ValuesAppendAndScoresOverwrite) {
  OutputNodeEntityImp result;
  result.AddEntityValue("ADDRESS", "1600 Main St");
  result.AddEntityValue("PHONE", "555-0123");
  result.AddEntityValue("ADDRESS", "Suite 4");
  // The second score is the lower one on purpose: ending with 20 shows that the last call wins,
  // not the highest score. PHONE gets no score and so has no key in the score map.
  result.AddEntityScore("ADDRESS", 70);
  result.AddEntityScore("ADDRESS", 20);
  using Values = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(result.EntityValues(), (Values{{"ADDRESS", {"1600 Main St", "Suite 4"}}, {"PHONE", {"555-0123"}}}));
  EXPECT_EQ(result.EntityScores(), (std::map<std::string, unsigned>{{"ADDRESS", 20}}));
  EXPECT_EQ(result.ResultText(), "");
  EXPECT_FALSE(result.ResultFlag());
}

TEST(MultiStrings, FromTexts) {
  // The count decides how much of the array is read. With 0, a null array is accepted, and so is
  // an array whose first element is null.
  EXPECT_TRUE(OutputNodeMultiStringsImp(0, nullptr).Result().empty());
  const char* none[] = {nullptr};
  EXPECT_TRUE(OutputNodeMultiStringsImp(0, none).Result().empty());
  // A null pointer within the count becomes an empty string and keeps its place, so "Jr" lands at
  // the fourth position.
  const char* texts[] = {"Mc", "Donald", nullptr};
  OutputNodeMultiStringsImp result(3, texts);
  result.Push("Jr");
  EXPECT_EQ(result.Result(), (std::vector<std::string>{"Mc", "Donald", "", "Jr"}));
}

TEST(SchemeLanguage, SortKeepsEqualPositionsInOrder) {
  OutputGroupLibSchemeLanguageImp result(0.5, SCORING_BIAS_EQUAL, 1.5, 0.75, 5);
  // By position this gives " t" at 0, then "th" and "ha" at 1, then "he" and "e " at 5. Within a
  // position the order of adding remains, although "ha" would come before "th" alphabetically.
  const std::vector<std::pair<const char*, unsigned>> added = {{"he", 5}, {"th", 1}, {"e ", 5}, {" t", 0}, {"ha", 1}};
  for (const auto& [text, position] : added) result.AddNgram(text, position, 2, 0);
  result.Sort();
  std::vector<std::string> texts;
  for (const OutputNgram& ngram : result.Result()) texts.push_back(ngram.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" t", "th", "ha", "he", "e "}));

  // Enough n-grams that an unstable sort would reorder equal positions.
  OutputGroupLibSchemeLanguageImp many(0, SCORING_BIAS_EQUAL, 0, 0, 0);
  // The positions run 0, 3, 2, 1 and repeat, so each of the four is shared by 15 n-grams. The text
  // is the number of the insertion, which lets the loop below recover the original order.
  for (unsigned i = 0; i < 60; ++i) many.AddNgram(std::to_string(i).c_str(), (i * 7) % 4, 1, 0);
  many.Sort();
  for (std::size_t i = 1; i < many.Result().size(); ++i) {
    const OutputNgram& a = many.Result()[i - 1];
    const OutputNgram& b = many.Result()[i];
    // Compares the texts as numbers, because as strings "10" would come before "9".
    EXPECT_TRUE(a.position < b.position || (a.position == b.position && std::stoi(a.text) < std::stoi(b.text)))
        << a.text << " before " << b.text;
  }
}

// Each constructor and filler puts its arguments where the accessors read
// them.
TEST(SimpleResults, ReadBackWhatWasGiven) {
  // The 2 passed here does not create entries: after one Add the result has size 1.
  OutputNodeMultiWordTransformImp transform(2);
  EXPECT_FALSE(transform.Changed());
  transform.Add("Mc", "MC");
  transform.Changed(true);
  ASSERT_EQ(transform.Result().size(), 1u);
  EXPECT_EQ(transform.Result()[0].word, "Mc");
  EXPECT_EQ(transform.Result()[0].transformed, "MC");
  EXPECT_TRUE(transform.Changed());

  OutputNodeSubstitutionImp substitution("MCDONALD", true);
  EXPECT_EQ(substitution.Result(), "MCDONALD");
  EXPECT_TRUE(substitution.Changed());

  OutputNodeKnownWordImp known(true, 1);
  known.Add("ibm", true, "IBM");
  EXPECT_TRUE(known.Changed());
  ASSERT_EQ(known.Result().size(), 1u);
  EXPECT_EQ(known.Result()[0].wordAfterScheme, "IBM");
  EXPECT_TRUE(known.Result()[0].matched);

  OutputNodeLibVocabNoiseImp noise("SMITH", true);
  noise.AddFilteredWord("MR");
  noise.AddFilteredWord("THE");
  noise.AllNoise(true);
  EXPECT_EQ(noise.Result(), "SMITH");
  EXPECT_EQ(noise.FilteredWords(), (std::vector<std::string>{"MR", "THE"}));
  EXPECT_TRUE(noise.AllNoise());

  OutputNodeTokenMappingsImp mappings;
  mappings.Add("Given Name", "JOHN");
  mappings.NoTokenMappings(true);
  ASSERT_EQ(mappings.Result().size(), 1u);
  EXPECT_EQ(mappings.Result()[0].first, "Given Name");
  EXPECT_EQ(mappings.Result()[0].second, "JOHN");
  EXPECT_TRUE(mappings.NoTokenMappings());

  EXPECT_EQ(OutputNodeGuessScoringImp(87).Confidence(), 87u);

  OutputNodeLibRegexGuessImp regex;
  regex.Likelihood(LANGUAGE_REGEX_LOW);
  regex.CoveredCharacters(12);
  regex.Score(0.25);
  EXPECT_EQ(regex.Likelihood(), LANGUAGE_REGEX_LOW);
  EXPECT_EQ(regex.CoveredCharacters(), 12u);
  EXPECT_EQ(regex.Score(), 0.25);

  // Every number differs, so two swapped arguments would show. They are binary fractions, which
  // floating point holds exactly, so comparing with EXPECT_EQ is sound.
  OutputGroupLibRegexGuessImp group(0.5, SCORING_BIAS_REGEX_MOST, 1.25, 0.625, true);
  EXPECT_EQ(group.RawScore(), 0.5);
  EXPECT_EQ(group.Bias(), SCORING_BIAS_REGEX_MOST);
  EXPECT_EQ(group.BiasFactor(), 1.25);
  EXPECT_EQ(group.WeightedScore(), 0.625);
  EXPECT_TRUE(group.UseBias());

  OutputGroupLibSchemeLanguageImp scheme(0.5, SCORING_BIAS_SCHEME_ONLY, 2, 1, 0);
  scheme.AddNgram("ab", 3, 4, 5);
  EXPECT_EQ(scheme.Bias(), SCORING_BIAS_SCHEME_ONLY);
  EXPECT_EQ(scheme.WeightedScore(), 1);
  ASSERT_EQ(scheme.Result().size(), 1u);
  EXPECT_EQ(std::make_tuple(scheme.Result()[0].position, scheme.Result()[0].frequency,
                            scheme.Result()[0].trainingCount),
            std::make_tuple(3u, 4u, 5u));
}

// Results own what they hold; deleting each through Output* frees it all
// (the sanitizer build checks for leaks).
TEST(SimpleResults, DeleteThroughOutput) {
  std::vector<Output*> results;
  results.push_back(new OutputNodeMultiStringsImp(1));
  results.push_back(new OutputNodeMultiWordTransformImp(1));
  results.push_back(new OutputNodeSubstitutionImp("x", false));
  results.push_back(new OutputNodeKnownWordImp(false, 1));
  auto* vocab = new OutputNodeLibVocabImp(false);
  // Fills the vocabulary result through both ways of adding a category, so that deleting it has
  // entries from each to free.
  vocab->AddCategory(vocab->AddWord("x"), "", "A", 50);
  vocab->AppendCategory(0, "", "", 50, "F");
  results.push_back(vocab);
  results.push_back(new OutputNodeLibVocabNoiseImp("x", false));
  results.push_back(new OutputNodeEntityImp());
  results.push_back(new OutputNodeTokenMappingsImp());
  results.push_back(new OutputNodeGuessScoringImp(1));
  results.push_back(new OutputNodeLibRegexGuessImp());
  results.push_back(new OutputGroupLibRegexGuessImp(0, SCORING_BIAS_EQUAL, 0, 0, false));
  results.push_back(new OutputGroupLibSchemeLanguageImp(0, SCORING_BIAS_EQUAL, 0, 0, 1));
  // Position 4 is the vocabulary result, the fifth one pushed; a new entry above it would shift
  // this index.
  EXPECT_NE(dynamic_cast<OutputNodeLibVocab*>(results[4]), nullptr);
  for (Output* result : results) delete result;
}

// Copying a result would share what it owns.
template <class... Results>
constexpr bool NoneCopyable() {
  // The fold requires that each type lacks both the copy constructor and copy assignment; a single
  // copyable type makes the whole expression false.
  return ((!std::is_copy_constructible_v<Results> && !std::is_copy_assignable_v<Results>)&&...);
}
// Checked at compile time, so making one of these types copyable breaks the build.
// OutputCategoryLikelihoodImp is listed too, although it is a record inside a vocabulary result.
static_assert(NoneCopyable<OutputNodeMultiStringsImp, OutputNodeMultiWordTransformImp, OutputNodeSubstitutionImp,
                           OutputNodeKnownWordImp, OutputNodeLibVocabImp, OutputNodeLibVocabNoiseImp,
                           OutputNodeEntityImp, OutputNodeTokenMappingsImp, OutputNodeGuessScoringImp,
                           OutputNodeLibRegexGuessImp, OutputGroupLibRegexGuessImp, OutputGroupLibSchemeLanguageImp,
                           OutputCategoryLikelihoodImp>());

}  // namespace
