/*
 * Converts the engine's likelihood and priority numbers to the object model's enumerations, and
 * lists a grammar's categories through a chain of engine calls. The level-based conversions share
 * one table and cast a position in it, while the regex and locale ones keep a number that is
 * already in range. No state is held between calls.
 */
#include "objectmodel/definition/ImplementGrammar.h"

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementGrammar";

// The engine's five levels, lowest first: likelihoods and rule priorities alike.
constexpr int CORE_LEVELS[] = {10, 30, 50, 70, 90};

// The position of value among the five levels, or -1.
int LevelOf(int value) {
  for (int level = 0; level < 5; ++level)
    if (CORE_LEVELS[level] == value) return level;
  return -1;
}

}  // namespace

Likelihood LikelihoodFromCore(int likelihood) {
  // Zero is not in the level table, so it is taken out before the lookup. 70 is found at position
  // 3; 40 is not found and becomes medium.
  if (likelihood == 0) return LIKELIHOOD_NONE;
  const int level = LevelOf(likelihood);
  return level < 0 ? LIKELIHOOD_MEDIUM : static_cast<Likelihood>(level);
}

Priority RulePriorityFromCore(int priority) {
  // A grammar may give a rule any priority from 10 to 90; one between two
  // levels shows as the level below it.
  if (priority < CORE_LEVELS[0] || priority > CORE_LEVELS[4])
    throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_PRIORITY);
  // 45 gives 35 / 20 = 1, the level of 30. The range check has to come first: 5 would give -5 / 20
  // = 0 and pass as the lowest level.
  return static_cast<Priority>((priority - CORE_LEVELS[0]) / 20);
}

LanguageRegexLikelihood LanguageRegexLikelihoodFromCore(int likelihood) {
  return likelihood >= LANGUAGE_REGEX_VERY_HIGH && likelihood <= LANGUAGE_REGEX_NEVER
             ? static_cast<LanguageRegexLikelihood>(likelihood)
             : LANGUAGE_REGEX_MEDIUM;
}

LocalePatternLikelihood LocalePatternLikelihoodFromCore(int likelihood) {
  return likelihood >= LOCALE_PATTERN_ALWAYS && likelihood <= LOCALE_PATTERN_NEVER
             ? static_cast<LocalePatternLikelihood>(likelihood)
             : LOCALE_PATTERN_MEDIUM;
}

int LocalePatternLikelihoodToCore(LocalePatternLikelihood likelihood) {
  return LocalePatternLikelihoodFromCore(static_cast<int>(likelihood));
}

void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out, zx_session_info_* session,
                       bool basicOnly) {
  // Cleared before the empty-name return, so entries from an earlier call do not survive it.
  out.clear();
  if (grammar.empty()) return;
  int index = -1;
  ZxCall(session, zx_aaaacv, grammar.c_str(), &index);
  int count = 0;
  ZxCall(session, zx_aaaach, index, &count);
  for (int category = 0; category < count; ++category) {
    char name[GRAMMAR_TEXT_BUFFER_SIZE] = {0};
    char description[GRAMMAR_TEXT_BUFFER_SIZE] = {0};
    int rules = 0;
    ZxCall(session, zx_aaaaci, index, category, name, description, &rules);
    if (basicOnly && rules > 0) continue;
    name[sizeof name - 1] = 0;
    description[sizeof description - 1] = 0;
    out.push_back({name, description});
  }
}

}  // namespace TVPP
