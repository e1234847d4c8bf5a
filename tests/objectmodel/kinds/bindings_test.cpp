// The codecs the kinds share (a scheme entry's flag word, the output case
// against the engine's case codes, the language guess's bias and
// likelihood) and what the vocabulary binding reports.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

#include "catch_matrix.h"
#include "engine_session.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "tvpp/tvpp.h"

namespace {

using namespace TVPP;
using tvpptest::WhatOf;

std::string Show(const SchemeFlags& f) {
  return std::string(f.caseSensitive ? "sensitive" : "caseless") + (f.element ? "/element/" : "/phrase/") +
         std::to_string(f.outputCase);
}

TEST(SchemeFlagWords, EncodeDecodeAndRefuseAnUnknownOutputCase) {
  struct Case {
    SchemeFlags flags;
    unsigned word;
  };
  const std::vector<Case> cases = {
      {{true, false, CASE_NONE}, 0x00},    {{false, false, CASE_NONE}, 0x02}, {{true, true, CASE_NONE}, 0x01},
      {{false, true, CASE_NONE}, 0x03},    {{false, true, CASE_UPPER}, 0x23}, {{true, false, CASE_PROPER}, 0x80},
      {{true, true, CASE_LOWER}, 0x41},    {{false, false, CASE_LOWER}, 0x42}, {{true, false, CASE_UPPER}, 0x20},
      {{false, true, CASE_PROPER}, 0x83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.flags));
    EXPECT_EQ(SchemeFlagsToCore(c.flags, "test"), c.word);
    EXPECT_EQ(Show(SchemeFlagsFromCore(c.word)), Show(c.flags));
  }

  // Bits the editor does not show (match code, editable, host, ...) are
  // ignored; of two case bits lower wins, then upper.
  struct Read {
    unsigned word;
    const char* shown;
  };
  for (const Read& r : {Read{0x31c, "sensitive/phrase/3"}, Read{0x10f, "caseless/element/3"},
                        Read{0x60, "sensitive/phrase/0"}, Read{0xe0, "sensitive/phrase/0"},
                        Read{0xa2, "caseless/phrase/1"}, Read{0x80000081, "sensitive/element/2"}}) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(Show(SchemeFlagsFromCore(r.word)), r.shown);
  }

  for (int bad : {4, 7, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                  [&] { SchemeFlagsToCore({false, true, static_cast<CaseType>(bad)}, "test"); }),
              "Error: Invalid output case type");
  }
}

TEST(CaseCodes, OutputCaseMapsToTheEngineAndAnythingElseIsNone) {
  struct Case {
    int type;
    int core;
  };
  for (const Case& c : {Case{CASE_LOWER, 2}, Case{CASE_UPPER, 1}, Case{CASE_PROPER, 3}, Case{CASE_NONE, 0}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CaseTypeToCore(static_cast<CaseType>(c.type)), c.core);
    EXPECT_EQ(CaseTypeFromCore(c.core), c.type);
  }
  for (int other : {4, 7, -1}) EXPECT_EQ(CaseTypeToCore(static_cast<CaseType>(other)), 0) << other;
  for (int other : {4, -1, 99}) EXPECT_EQ(CaseTypeFromCore(other), CASE_NONE) << other;
}

// A vocabulary list standing in for an engine's, where an entry may have
// no name (the engine's own lists never hold one).
std::vector<std::pair<std::string, int>> standInVocabs;

const VocabListCalls STAND_IN_VOCABS = {
    [](zx_session_info_*, int, int k, char* name, int* stop) {
      const auto& entry = standInVocabs.at(static_cast<std::size_t>(k));
      std::snprintf(name, 64, "%s", entry.first.c_str());
      *stop = entry.second;
      return 0;
    },
    [](zx_session_info_*, int, int k, const char* name, int stop) {
      standInVocabs.at(static_cast<std::size_t>(k)) = {name, stop};
      return 0;
    },
    nullptr, nullptr, nullptr, 64};

// Only replacing a named vocabulary can take categories away.
// The language guess's enumerations pass through as the engine stores them;
// a value the engine would save as another is refused, and one read from
// the engine outside the range shows as the middle value.
TEST(LanguageGuessCodes, KeepTheEngineRangeAndRefuseTheRest) {
  for (int value : {-1, 0, 3, 6, 7, 9}) {
    SCOPED_TRACE(value);
    const bool stored = value >= 0 && value <= 6;
    if (stored) {
      EXPECT_EQ(ScoringBiasToCore(static_cast<ScoringBias>(value), "test"), value);
    } else {
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>([&] { ScoringBiasToCore(static_cast<ScoringBias>(value), "test"); }),
                "Error: Invalid scoring bias");
    }
    EXPECT_EQ(ScoringBiasFromCore(value), stored ? static_cast<ScoringBias>(value) : SCORING_BIAS_EQUAL);
    if (value >= 0 && value <= 5) {
      EXPECT_EQ(LanguageRegexLikelihoodToCore(static_cast<LanguageRegexLikelihood>(value), "test"), value);
    } else {
      EXPECT_EQ(WhatOf<ExceptionInvalidInput>(
                    [&] { LanguageRegexLikelihoodToCore(static_cast<LanguageRegexLikelihood>(value), "test"); }),
                "Error: Invalid likelihood");
    }
  }
}

TEST(VocabBinding, SetReportsWhetherANamedEntryWasReplaced) {
  tvpptest::EngineSession session;
  const BindingSite site{session, 0, "test"};
  standInVocabs = {{"", 0}, {"small.vcb", 1}};
  EXPECT_FALSE(binding::SetVocab(site, STAND_IN_VOCABS, 0, "turkish.vcb", true));
  EXPECT_TRUE(binding::SetVocab(site, STAND_IN_VOCABS, 1, "other.vcb", false));
  EXPECT_EQ(standInVocabs, (std::vector<std::pair<std::string, int>>{{"turkish.vcb", 1}, {"other.vcb", 0}}));
}

}  // namespace
