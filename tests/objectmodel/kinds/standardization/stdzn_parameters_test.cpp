// A standardization definition's own settings through the real engine: the
// fixture's tokens and their settings, the scheme flag words, the case
// definitions against the token's case, the concatenation order and the
// separator's length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catch_matrix.h"
#include "kb_fixture.h"
#include "objectmodel/kinds/standardization/StandardizationParameters.h"
#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/zem/ImplementZem.h"
#include "stdzn_kb.h"
#include "token_row_kb.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;
using Strings = std::vector<std::string>;

// Tests the stdzn settings functions on "Std Names". SetUp opens a new knowledge base for each
// test and stores the session and the definition's index in site_, which the tests hand to the
// stdzn calls they make. Token settings are addressed by an index from T(), and that index is a
// position in the concatenation order, so it has to be fetched again once the order changes.
// Refused calls are followed by a read that shows the old setting still stands.
class StdznParameters : public ::testing::Test {
 protected:
  // A fatal failure while opening ends SetUp here, before locale_ is dereferenced. The name is
  // resolved in the locale's own session because site_ pairs that session with the index found in
  // it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(tvpptest::OpenKindLocale(kb_, tvpptest::AddStandardizationKindKb, zem_, locale_));
    locale_->MakeCurrent();
    int index = -1;
    ASSERT_EQ(zx_stdzn_defn_index_get_by_name(locale_->Session(), "Std Names", &index), 0);
    site_ = {locale_->Session(), index, "test"};
  }
  // GoogleTest calls this even after SetUp failed, and before kb_ is destroyed, so the zem goes
  // first.
  void TearDown() override { ReleaseZem(); }

  // Throws ExceptionInvalidInput for a token the definition does not use, even when the parse
  // definition has it, as with "Suffix".
  int T(const std::string& token) const { return stdzn::RequireToken(site_, token); }
  // Reads the stored flag word of scheme k straight from the engine, so a test can check the
  // encoding itself and not just that SetScheme and GetScheme agree with each other. The scheme
  // name read along with it is dropped.
  unsigned Word(int t, unsigned k) const {
    char name[ZX_SCHEME_NAME_SIZE] = {0};
    unsigned word = 0;
    EXPECT_EQ(zx_aaaanc(site_.session, site_.index, t, static_cast<int>(k), name, &word), 0);
    return word;
  }

  ZemImp* zem_ = nullptr;
  tvpptest::Kb kb_;
  LocaleDeepImp* locale_ = nullptr;
  BindingSite site_{};
};

TEST_F(StdznParameters, FixtureSettingsReadBack) {
  EXPECT_EQ(stdzn::GetConcatOrder(site_), (Strings{"Family", "Given", "Middle"}));
  EXPECT_EQ(stdzn::GetParseDefinition(site_), "Names");
  EXPECT_TRUE(stdzn::GetAllowParsedInput(site_));
  stdzn::SetAllowParsedInput(site_, false);
  EXPECT_FALSE(stdzn::GetAllowParsedInput(site_));
  const int family = T("Family"), given = T("Given"), middle = T("Middle");
  EXPECT_EQ(stdzn::NormalizationRegexlibCount(site_, family), 2u);
  // Entries count from 0, so 1 is the second of Family's two regexlibs.
  EXPECT_EQ(stdzn::GetNormalizationRegexlib(site_, family, 1), "shape.rgx");
  std::string scheme;
  SchemeFlags flags;
  stdzn::GetScheme(site_, family, 0, scheme, flags);
  EXPECT_EQ(scheme, "streets.sch");
  EXPECT_FALSE(flags.caseSensitive);
  EXPECT_TRUE(flags.element);
  EXPECT_EQ(flags.outputCase, CASE_NONE);
  EXPECT_EQ(stdzn::GetSeparator(site_, family), ", ");
  EXPECT_TRUE(stdzn::GetSeparatorFlag(site_, family));
  EXPECT_FALSE(stdzn::GetSeparatorFlag(site_, middle));
  EXPECT_TRUE(stdzn::GetAutomaticUppercasing(site_, family));
  EXPECT_FALSE(stdzn::GetAutomaticUppercasing(site_, given));
  // Given has no case of its own: the definition's upper and its case
  // definition.
  EXPECT_EQ(stdzn::GetOutputCase(site_, family), CASE_LOWER);
  EXPECT_EQ(stdzn::GetOutputCase(site_, given), CASE_UPPER);
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, family), "Lower Names");
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, given), "Upper Names");
  EXPECT_EQ(stdzn::GetDefinitionCaseDefinition(site_), "Upper Names");

  // Embedded case definitions: a token's own and the definition's.
  EXPECT_TRUE(stdzn::EmbedsCaseDefinition(site_, "Lower Names"));
  EXPECT_TRUE(stdzn::EmbedsCaseDefinition(site_, "Upper Names"));
  // "Names" exists but as the parse definition, and the empty name matches nothing.
  EXPECT_FALSE(stdzn::EmbedsCaseDefinition(site_, "Names"));
  EXPECT_FALSE(stdzn::EmbedsCaseDefinition(site_, ""));

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { T("Suffix"); }), "Error: Token is not in use");
  // The return value is the new entry's index: with entries 0 and 1 taken, the third is 2.
  EXPECT_EQ(stdzn::AddNormalizationRegexlib(site_, family, "grow.rgx"), 2u);
}

TEST_F(StdznParameters, SchemeFlagWordsRoundTripAndAnUnknownCaseChangesNothing) {
  const int family = T("Family");
  struct Case {
    SchemeFlags flags;
    unsigned word;
  };
  // The words add up from separate bits: 0x02 when the first flag is false, 0x01 when the second
  // is true, and 0x20, 0x40 or 0x80 for upper, lower or proper. So {false, false, CASE_UPPER} is
  // 0x02 + 0x20 = 0x22.
  for (const Case& c : {Case{{true, false, CASE_PROPER}, 0x80}, Case{{false, true, CASE_NONE}, 0x03},
                        Case{{false, false, CASE_UPPER}, 0x22}}) {
    SCOPED_TRACE(c.word);
    stdzn::SetScheme(site_, family, 0, "streets.sch", c.flags);
    EXPECT_EQ(Word(family, 0), c.word);
    std::string name;
    SchemeFlags back;
    stdzn::GetScheme(site_, family, 0, name, back);
    EXPECT_EQ(back.caseSensitive, c.flags.caseSensitive);
    EXPECT_EQ(back.element, c.flags.element);
    EXPECT_EQ(back.outputCase, c.flags.outputCase);
  }
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { stdzn::SetScheme(site_, family, 0, "streets.sch", {true, true, static_cast<CaseType>(4)}); }),
            "Error: Invalid output case type");
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                [&] { stdzn::AddScheme(site_, family, "streets.sch", {true, true, static_cast<CaseType>(4)}); }),
            "Error: Invalid output case type");
  // 0x22 is the word of the loop's last case, so the refused SetScheme wrote nothing; the count of
  // 1 shows that the refused AddScheme appended nothing.
  EXPECT_EQ(Word(family, 0), 0x22u);
  EXPECT_EQ(stdzn::SchemeCount(site_, family), 1u);
  // The same scheme may be listed twice; the second entry gets index 1 and its own flag word.
  EXPECT_EQ(stdzn::AddScheme(site_, family, "streets.sch", {true, false, CASE_LOWER}), 1u);
  EXPECT_EQ(Word(family, 1), 0x40u);
}

TEST_F(StdznParameters, CaseDefinitionMustMatchTheTokensOwnCase) {
  const int given = T("Given"), middle = T("Middle");
  const std::string mismatch = "Error: Output case of case definition does not match case of token";
  // A token never given a case of its own stores none: every case
  // definition is refused for it.
  for (const char* name : {"Upper Names", "Lower Names"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { stdzn::SetCaseDefinition(site_, middle, name); }), mismatch);
  }
  // Given already reports upper, but only by inheritance. Storing the case on the token is what
  // lets the next call compare it with the case definition's.
  stdzn::SetOutputCase(site_, given, CASE_UPPER);
  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { stdzn::SetCaseDefinition(site_, given, "Lower Names"); }), mismatch);
  stdzn::SetOutputCase(site_, given, CASE_LOWER);
  EXPECT_EQ(stdzn::GetOutputCase(site_, given), CASE_LOWER);
  stdzn::SetCaseDefinition(site_, given, "Lower Names");
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, given), "Lower Names");
  // An unknown name is the look-up's own failure; the setting stays.
  EXPECT_THROW(stdzn::SetCaseDefinition(site_, given, "No Such"), ExceptionSingle);
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, given), "Lower Names");
  // An empty name removes the token's case definition. Given keeps its own lower case, so it reads
  // back empty and does not fall back to "Upper Names".
  stdzn::SetCaseDefinition(site_, given, "");
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, given), "");
  // Middle still takes the definition's case definition, until it has a
  // case of its own.
  EXPECT_TRUE(stdzn::EmbedsCaseDefinition(site_, "Upper Names"));
  // Middle was the last token to inherit: Given has its own case and Family uses "Lower Names".
  // From here no token takes "Upper Names", so it no longer counts as embedded.
  stdzn::SetOutputCase(site_, middle, CASE_UPPER);
  EXPECT_EQ(stdzn::GetCaseDefinition(site_, middle), "");
  EXPECT_FALSE(stdzn::EmbedsCaseDefinition(site_, "Upper Names"));

  EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { stdzn::SetOutputCase(site_, given, static_cast<CaseType>(4)); }),
            "Error: Invalid output case type");
  EXPECT_EQ(stdzn::GetOutputCase(site_, given), CASE_LOWER);
}

TEST_F(StdznParameters, ConcatOrderChecksEveryNameBeforeTheEngine) {
  const Strings before = {"Family", "Given", "Middle"};
  // One list is too short, one repeats a token and one names a token not in use. An accepted order
  // has to be a permutation of the tokens in use.
  for (const Strings& bad : {Strings{"Family", "Given"}, Strings{"Family", "Given", "Given"},
                             Strings{"Family", "Given", "Suffix"}}) {
    EXPECT_THROW(stdzn::SetConcatOrder(site_, bad), ExceptionInvalidInput);
    EXPECT_EQ(stdzn::GetConcatOrder(site_), before);
  }
  stdzn::SetConcatOrder(site_, {"Given", "Middle", "Family"});
  EXPECT_EQ(stdzn::GetConcatOrder(site_), (Strings{"Given", "Middle", "Family"}));
  // Each token keeps its own settings.
  EXPECT_EQ(stdzn::GetSeparator(site_, T("Family")), ", ");
  // Family moved from first to last, so its index is now 2. An index fetched before SetConcatOrder
  // would address another token.
  EXPECT_EQ(T("Family"), 2);
  EXPECT_FALSE(stdzn::GetAutomaticUppercasing(site_, T("Given")));
}

TEST_F(StdznParameters, ALongSeparatorIsCutOrRefusedAsTheSessionSays) {
  const int family = T("Family");
  const std::string twenty = "abcdefghijklmnopqrst";
  const uint32_t options = zx_options_get(site_.session);
  // Both masks start from the saved options and clear the opposite bit, so exactly one of the two
  // truncation modes is on at a time.
  zx_options_set(site_.session, (options & ~ZX_OPT_TRUNCATE_ERROR) | ZX_OPT_TRUNCATE_WARNING);
  stdzn::SetSeparator(site_, family, twenty);
  // Twenty characters are cut to the first 16, "abcdefghijklmnop".
  EXPECT_EQ(stdzn::GetSeparator(site_, family), twenty.substr(0, 16));
  zx_options_set(site_.session, (options & ~ZX_OPT_TRUNCATE_WARNING) | ZX_OPT_TRUNCATE_ERROR);
  EXPECT_THROW(stdzn::SetSeparator(site_, family, "0123456789abcdefXYZ"), ExceptionSingle);
  // The refused separator of 19 characters leaves the earlier, cut one in place.
  EXPECT_EQ(stdzn::GetSeparator(site_, family), twenty.substr(0, 16));
  zx_options_set(site_.session, options);
  stdzn::SetSeparatorFlag(site_, family, false);
  EXPECT_FALSE(stdzn::GetSeparatorFlag(site_, family));
}

}  // namespace
