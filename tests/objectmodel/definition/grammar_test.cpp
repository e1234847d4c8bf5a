// The engine's likelihood and priority numbers as the object model's
// enumerations, and the listing of a grammar's categories.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_session.h"
#include "kb_fixture.h"
#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/support/ImplementException.h"
#include "recording_kind.h"

namespace {

using namespace TVPP;
using Strings = std::vector<std::string>;

// Every row carries its own conversion, so one loop covers five functions, and the conversion name
// with the input is printed when a row fails.
TEST(GrammarConversions, OneTable) {
  struct Case {
    const char* conversion;
    std::function<int(int)> convert;
    int core;
    int expected;
  };
  // The lambdas cast each result to int, because the four enumerations are different types and the
  // table can hold only one function type.
  const auto likelihood = [](int v) { return static_cast<int>(LikelihoodFromCore(v)); };
  const auto priority = [](int v) { return static_cast<int>(RulePriorityFromCore(v)); };
  const auto languageRegex = [](int v) { return static_cast<int>(LanguageRegexLikelihoodFromCore(v)); };
  const auto patternFrom = [](int v) { return static_cast<int>(LocalePatternLikelihoodFromCore(v)); };
  // This one runs the other way, from enumeration to engine number. The cast lets the table pass
  // values that no enumerator has, such as 9 and -3, and both come out as 3.
  const auto patternTo = [](int v) { return LocalePatternLikelihoodToCore(static_cast<LocalePatternLikelihood>(v)); };
  // The conversions treat odd input differently. Priorities round down to the start of their band:
  // 69 gives the value for 50, and 89 the value for 70. The likelihood rows 55 and -10 give
  // MEDIUM, and so do the language and pattern rows outside their known numbers.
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
      {"priority", priority, 20, PRIORITY_VERY_LOW},
      {"priority", priority, 40, PRIORITY_LOW},
      {"priority", priority, 69, PRIORITY_MEDIUM},
      {"priority", priority, 80, PRIORITY_HIGH},
      {"priority", priority, 89, PRIORITY_HIGH},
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

  // Priorities are accepted from 10 to 90, so 9 and 91 are the nearest refused values. The -10
  // that gave a medium likelihood above throws here. ADD_FAILURE does not leave the loop, so the
  // remaining values are still tried.
  for (int refused : {0, 9, 91, -10, 100}) {
    try {
      RulePriorityFromCore(refused);
      ADD_FAILURE() << refused;
    } catch (const ExceptionInvalidInputImp& e) {
      // Only ExceptionInvalidInputImp is caught, so an exception of an unrelated type would escape
      // and fail the test.
      EXPECT_EQ(e.Message(), "Error: Invalid priority value");
      EXPECT_STREQ(e.Source(), "ImplementGrammar");
    }
  }
}

// A knowledge base whose grammar folder holds the plain fixtures addr
// (ADDR and STREET have rules, NUM and WORD none) and loop (every category
// has a rule).
class GrammarKb {
 public:
  // The grammar files are added before the session is given the root path, so the folder is
  // complete when a test first names a grammar.
  GrammarKb() {
    for (const char* file : {"addr.gmr", "loop.gmr"}) kb_.AddLibrary("grammar", file);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the test goes on.
    EXPECT_EQ(zx_zem_path_set(session_, kb_.root().c_str()), 0);
  }
  zx_session_info_* session() const { return session_; }

 private:
  // Members end in reverse order, so the session is closed before the knowledge base it points to
  // goes away.
  tvpptest::Kb kb_;
  tvpptest::EngineSession session_;
};

// Joining both fields into one string lets a single comparison check order, abbreviation and
// description, and makes a mismatch easy to read.
Strings Listed(const std::vector<AbbrevDesc>& categories) {
  Strings listed;
  for (const AbbrevDesc& category : categories) listed.push_back(category.abbreviation + "=" + category.description);
  return listed;
}

TEST(GrammarCategories, EngineOrderAndTheBasicOnes) {
  GrammarKb kb;
  struct Case {
    const char* grammar;
    bool basicOnly;
    Strings expected;
  };
  // PAIR before ONE shows that the listing is not sorted by name. Basic categories are those
  // without rules, so loop.gmr has none and its last row expects an empty list.
  const Case cases[] = {
      {"addr.gmr", false, {"ADDR=Address", "NUM=Number", "STREET=Street name", "WORD=Word"}},
      {"addr.gmr", true, {"NUM=Number", "WORD=Word"}},
      {"loop.gmr", false, {"PAIR=Pair", "ONE=One"}},
      {"loop.gmr", true, {}},
  };
  for (const Case& c : cases) {
    // The stale entry proves that the output is replaced and not appended to; without it the empty
    // result of the last row would prove nothing.
    std::vector<AbbrevDesc> out{{"stale", "entry"}};
    GrammarCategories(c.grammar, out, kb.session(), c.basicOnly);
    EXPECT_EQ(Listed(out), c.expected) << c.grammar << (c.basicOnly ? " basic" : "");
  }
}

TEST(GrammarCategories, TheDefinitionsListThroughItsSession) {
  GrammarKb kb;
  tvpptest::RecordingKind<DefinitionParse> definition(kb.session(), "Parse", "Name", nullptr);
  std::vector<AbbrevDesc> out;
  definition.GetCategoriesFromGrammar("addr.gmr", out);
  EXPECT_EQ(Listed(out), (Strings{"ADDR=Address", "NUM=Number", "STREET=Street name", "WORD=Word"}));
  // The vector still holds the four entries of the first call, so this also checks that the second
  // call replaces them with two.
  definition.GetBasicCategoriesFromGrammar("addr.gmr", out);
  EXPECT_EQ(Listed(out), (Strings{"NUM=Number", "WORD=Word"}));
}

TEST(GrammarCategories, AnEmptyNameAsksNothing) {
  // No session: any engine call would fail.
  std::vector<AbbrevDesc> out{{"stale", "entry"}};
  // An empty grammar name still has to clear the output, although no engine is asked.
  GrammarCategories("", out, nullptr, false);
  EXPECT_TRUE(out.empty());
}

TEST(GrammarCategories, AGrammarThatCannotBeLoadedThrowsTheEngineFailure) {
  GrammarKb kb;
  std::vector<AbbrevDesc> out{{"stale", "entry"}};
  try {
    GrammarCategories("missing.gmr", out, kb.session(), false);
    FAIL();
  } catch (const ExceptionSingle& e) {
    // rfind with position 0 is a starts-with test: only the status prefix is fixed here, and the
    // rest of the message is left open.
    EXPECT_EQ(e.Message().rfind("TV error -1130: ", 0), 0u) << e.Message();
  }
  // The stale entry is gone even though the call threw, so a caller that catches the failure does
  // not see an old listing.
  EXPECT_TRUE(out.empty());
}

}  // namespace
