// A host of libtvpp.so builds and reads the result implementations that
// leave the library: each of the twelve links from here, casts from Output*
// find them, and an abandoned identification or extraction parse shows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tvpp/OutputImp.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;

// Raw pointers such as parse and identification stay in use after results has taken ownership,
// because the checks compare addresses and read through them. The order of the emplace_back calls
// matters too: the last two checks use fixed positions, 7 for the identification result and 8 for
// the extraction result.
TEST(OutputFromHost, TheExportedImplementations) {
  std::vector<std::unique_ptr<Output>> results;
  const char* texts[] = {"a"};
  results.emplace_back(new OutputNodeMultiStringsImp(1, texts));
  auto* transform = new OutputNodeMultiWordTransformImp(1);
  transform->Add("a", "A");
  results.emplace_back(transform);
  auto* mappings = new OutputNodeTokenMappingsImp();
  mappings->Add("Given Name", "JANE");
  results.emplace_back(mappings);
  results.emplace_back(new OutputNodeGuessScoringImp(3));
  results.emplace_back(new OutputGroupLibRegexGuessImp(1, SCORING_BIAS_EQUAL, 1, 1, true));
  auto* scheme = new OutputGroupLibSchemeLanguageImp(1, SCORING_BIAS_EQUAL, 1, 1, 1);
  scheme->AddNgram("ab", 0, 1, 0);
  scheme->Sort();
  results.emplace_back(scheme);

  auto* rule = new OutputSolutionRuleImp();
  rule->Priority(90);
  auto* solution = new OutputSolutionImp();
  solution->Rule(rule);
  auto* parse = new OutputNodePatternParseImp();
  parse->AddSolution(solution);
  parse->Sort();
  results.emplace_back(parse);

  auto* identification = new OutputNodePatternIdentificationImp();
  identification->AddEntity("NAME", 1);
  identification->AddPatternToEntity("NAME", "NAME", "GIVEN", 0, 1, false, "Jane");
  identification->AddSolutionToPattern("NAME", 0, new OutputSolutionImp());
  identification->Sort();
  identification->Abandoned(true);
  results.emplace_back(identification);

  auto* extraction = new OutputNodePatternExtractionImp();
  OutputClusterSolutionStruct* cluster =
      extraction->AddCluster(0, "Jane", 0, 4, OutputNodePatternExtractionImp::NO_PARENT, 0);
  extraction->AddPatternToCluster(cluster, "NAME", {}, 0, 1, 1, true, "Jane", 0, 4);
  extraction->AddSolutionToPattern(cluster, 0, new OutputSolutionImp());
  extraction->Sort();
  extraction->ModifyClusters();
  results.emplace_back(extraction);

  auto* guess = new OutputNodePatternGuessLocaleImp();
  // AddPattern's return value selects the pattern for the next calls, and AddPhraseToPattern's
  // selects the phrase within it. The solution needs both, so they are obtained in this order,
  // before Sort.
  const unsigned pattern = guess->AddPattern("R", "S", 0, LOCALE_PATTERN_LOW, 1, false);
  guess->AddSolutionToPatternPhrase(pattern, guess->AddPhraseToPattern(pattern, "p"), new OutputSolutionImp());
  guess->Sort();
  results.emplace_back(guess);

  // A priority goes in as a number and reads back as a band: the 90 given to the rule above comes
  // out as PRIORITY_VERY_HIGH.
  EXPECT_EQ(parse->Result()[0]->Rule()->Priority(), PRIORITY_VERY_HIGH);
  for (const auto& result : results) {
    auto* ident = dynamic_cast<OutputNodePatternIdentificationImp*>(result.get());
    auto* extract = dynamic_cast<OutputNodePatternExtractionImp*>(result.get());
    // Checks both directions: the cast has to succeed for the one identification result and give
    // null for the other nine objects.
    EXPECT_EQ(ident != nullptr, result.get() == identification);
    EXPECT_EQ(extract != nullptr, result.get() == extraction);
    if (ident != nullptr) {
      EXPECT_TRUE(ident->Abandoned());
    }
    if (extract != nullptr) {
      // Abandoned(true) was called on the identification result alone, so this reads the value an
      // extraction result starts with.
      EXPECT_FALSE(extract->Abandoned());
    }
  }
  // These two casts go to the interface, not to the Imp class.
  EXPECT_NE(dynamic_cast<OutputNodePatternExtraction*>(results[8].get()), nullptr);
  EXPECT_EQ(dynamic_cast<OutputNodePatternExtraction*>(results[7].get()), nullptr);
}

}  // namespace
