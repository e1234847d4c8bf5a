// The engine's likelihood and priority numbers as the object model's
// enumerations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/support/ImplementException.h"

namespace {

using namespace TVPP;

TEST(GrammarConversions, OneTable) {
  struct Case {
    const char* conversion;
    std::function<int(int)> convert;
    int core;
    int expected;
  };
  const auto likelihood = [](int v) { return static_cast<int>(LikelihoodFromCore(v)); };
  const auto priority = [](int v) { return static_cast<int>(RulePriorityFromCore(v)); };
  const auto languageRegex = [](int v) { return static_cast<int>(LanguageRegexLikelihoodFromCore(v)); };
  const auto patternFrom = [](int v) { return static_cast<int>(LocalePatternLikelihoodFromCore(v)); };
  const auto patternTo = [](int v) { return LocalePatternLikelihoodToCore(static_cast<LocalePatternLikelihood>(v)); };
  const Case cases[] = {
      {"likelihood", likelihood, 0, LIKELIHOOD_NONE},
      {"likelihood", likelihood, 10, LIKELIHOOD_VERY_LOW},
      {"likelihood", likelihood, 30, LIKELIHOOD_LOW},
      {"likelihood", likelihood, 50, LIKELIHOOD_MEDIUM},
      {"likelihood", likelihood, 55, LIKELIHOOD_MEDIUM},
      {"likelihood", likelihood, -10, LIKELIHOOD_MEDIUM},
      {"likelihood", likelihood, 70, LIKELIHOOD_HIGH},
      {"likelihood", likelihood, 90, LIKELIHOOD_VERY_HIGH},
      {"priority", priority, 10, PRIORITY_VERY_LOW},
      {"priority", priority, 30, PRIORITY_LOW},
      {"priority", priority, 50, PRIORITY_MEDIUM},
      {"priority", priority, 70, PRIORITY_HIGH},
      {"priority", priority, 90, PRIORITY_VERY_HIGH},
      {"language regex", languageRegex, 0, LANGUAGE_REGEX_VERY_HIGH},
      {"language regex", languageRegex, 1, LANGUAGE_REGEX_HIGH},
      {"language regex", languageRegex, 2, LANGUAGE_REGEX_MEDIUM},
      {"language regex", languageRegex, 5, LANGUAGE_REGEX_NEVER},
      {"language regex", languageRegex, 6, LANGUAGE_REGEX_MEDIUM},
      {"language regex", languageRegex, 7, LANGUAGE_REGEX_MEDIUM},
      {"language regex", languageRegex, -1, LANGUAGE_REGEX_MEDIUM},
      {"locale pattern from", patternFrom, 0, LOCALE_PATTERN_ALWAYS},
      {"locale pattern from", patternFrom, 2, LOCALE_PATTERN_HIGH},
      {"locale pattern from", patternFrom, 6, LOCALE_PATTERN_NEVER},
      {"locale pattern from", patternFrom, 7, LOCALE_PATTERN_MEDIUM},
      {"locale pattern from", patternFrom, 9, LOCALE_PATTERN_MEDIUM},
      {"locale pattern from", patternFrom, -1, LOCALE_PATTERN_MEDIUM},
      {"locale pattern to", patternTo, 0, 0},
      {"locale pattern to", patternTo, 4, 4},
      {"locale pattern to", patternTo, 6, 6},
      {"locale pattern to", patternTo, 9, 3},
      {"locale pattern to", patternTo, -3, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.core), c.expected) << c.conversion << " " << c.core;

  for (int refused : {0, 20, 91, -10, 100}) {
    try {
      RulePriorityFromCore(refused);
      ADD_FAILURE() << refused;
    } catch (const ExceptionInvalidInputImp& e) {
      EXPECT_EQ(e.Message(), "Error: Invalid priority value");
      EXPECT_STREQ(e.Source(), "ImplementGrammar");
    }
  }
}

}  // namespace
