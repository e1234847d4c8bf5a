/*
 * Turns what the engine recorded about a run into Output objects for a diagram's boxes.
 * LanguageGuessOutput picks a builder by box type, and the builders read through the run's
 * session, mostly from the result record; the scoring bias comes from the definition index
 * instead. CopyRule stands apart: it walks a tree of engine rule handles and returns an owned
 * copy. Objects filled in several steps stay in a unique_ptr until complete, so a throw midway
 * frees them.
 */
#include "objectmodel/kinds/RunBuilders.h"

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace runbuild {

namespace {

constexpr char SOURCE[] = "RunBuilders";
// Countdown to a forced failure, shared by every CopyRule call, recursive ones included; 0 means
// off.
unsigned failAt = 0;

// A count or position the engine reports; never negative on success.
unsigned Unsigned(int value) {
  // Clamping comes before the cast because -1 cast straight to a 32-bit unsigned would become
  // 4294967295.
  return value > 0 ? static_cast<unsigned>(value) : 0u;
}

const PreprocessingCalls<zx_lang_info> LANGUAGE_PREPROCESSING = {
    zx_language_guess_info_preproc_info_get, zx_language_guess_info_any_preproc_regexlib_matched_get};

std::string RuleText(zx_session_info_* session, zx_solution_rule* rule,
                     int (*read)(zx_session_info_*, zx_solution_rule*, char*)) {
  return RecordText(session, ZX_SOLUTION_RULE_TEXT_SIZE, [&](char* buffer) { return read(session, rule, buffer); });
}

}  // namespace

void FailNthRuleCopy(unsigned n) { failAt = n; }

std::unique_ptr<OutputSolutionRuleImp> CopyRule(zx_session_info_* session, zx_solution_rule* handle,
                                                const SubStringOf& subString) {
  // Testing failAt first keeps a switched-off 0 from wrapping round. With failAt at 2, the first
  // copy lowers it to 1 and proceeds; the second reaches 0 and throws, which also leaves the hook
  // off.
  if (failAt > 0 && --failAt == 0) throw ExceptionSingleImp(SOURCE, MSG_OUT_OF_MEMORY);
  auto rule = std::make_unique<OutputSolutionRuleImp>();
  rule->Category(RuleText(session, handle, zx_solution_rule_parent_abbr_get));
  rule->SubString(subString(handle));
  unsigned priority = 0;
  ZxCall(session, zx_solution_rule_priority_get, handle, &priority);
  rule->Priority(priority);
  unsigned categories = 0;
  ZxCall(session, zx_solution_rule_cat_count_get, handle, &categories);
  for (unsigned k = 0; k < categories; ++k) {
    rule->AddSubCategory(RecordText(session, ZX_SOLUTION_RULE_TEXT_SIZE, [&](char* buffer) {
      return zx_solution_rule_cat_abbr_get(session, handle, k, buffer);
    }));
  }
  unsigned children = 0;
  ZxCall(session, zx_solution_rule_child_rule_count_get, handle, &children);
  for (unsigned j = 0; j < children; ++j) {
    zx_solution_rule* raw = nullptr;
    const int status = zx_solution_rule_child_rule_get(session, handle, j, &raw);
    // The handle is owned before its status is checked, so one returned together with an error is
    // still freed; a null one never reaches the deleter.
    RuleHandle child(raw, RuleFree{session});
    ZxCheck(session, status);
    // The engine's child handle stays open until its whole subtree is copied, then closes at the
    // end of this pass. The copy goes to the parent only after the recursion has succeeded.
    rule->AddChild(CopyRule(session, child.get(), subString).release());
  }
  return rule;
}

const NodeType LANGUAGE_GUESS_RUN_TYPES[7] = {NODE_LIB_REGEX_PREPROCESSING, GROUP_LIB_REGEX_PREPROCESSING,
                                              NODE_LIB_SCHEME_LANGUAGE,     GROUP_LIB_SCHEME_LANGUAGE,
                                              NODE_LIB_REGEX_GUESS,         GROUP_LIB_REGEX_GUESS,
                                              NODE_GUESS_SCORING};

namespace {

using LanguageScore = int (*)(zx_session_info_*, zx_lang_info*, double*);

double RecordScore(const LanguageGuessRun& run, LanguageScore read) {
  double value = 0;
  ZxCall(run.session, read, run.record, &value);
  return value;
}

ScoringBias BiasOf(const LanguageGuessRun& run) {
  int bias = SCORING_BIAS_EQUAL;
  ZxCall(run.session, zx_lang_defn_scoring_bias_get, run.definition, &bias);
  return ScoringBiasFromCore(bias);
}

Output* Preprocessed(const LanguageGuessRun& run, unsigned k) {
  return PreprocessingNode(run.session, run.record, LANGUAGE_PREPROCESSING, k);
}

Output* PreprocessedGroup(const LanguageGuessRun& run) {
  int count = 0;
  ZxCall(run.session, zx_language_guess_info_preproc_regexlibs_count_get, run.record, &count);
  if (count <= 0) return new OutputNodeSubstitutionImp(run.input.c_str(), false);
  // Receives the last regexlib's own match flag, which does not decide the result: if the first of
  // three matched and the third did not, the group still counts as changed, so the any-matched
  // flag read below is used.
  int last = 0;
  const std::string text = RecordText(run.session, ZX_LANG_TEXT_SIZE, [&](char* buffer) {
    return zx_language_guess_info_preproc_info_get(run.session, run.record, count - 1, buffer, &last);
  });
  int any = 0;
  ZxCall(run.session, zx_language_guess_info_any_preproc_regexlib_matched_get, run.record, &any);
  return new OutputNodeSubstitutionImp(text.c_str(), any == 1);
}

Output* Ngrams(const LanguageGuessRun& run) {
  const double raw = RecordScore(run, zx_language_guess_info_ngram_raw_score_get);
  const ScoringBias bias = BiasOf(run);
  const double factor = RecordScore(run, zx_language_guess_info_ngram_bias_get);
  const double weighted = RecordScore(run, zx_language_guess_info_ngram_weighted_score_get);
  int n = 0;
  ZxCall(run.session, zx_language_guess_info_ngram_count_get, run.record, &n);
  auto output =
      std::make_unique<OutputGroupLibSchemeLanguageImp>(raw, bias, factor, weighted, static_cast<unsigned>(n > 0 ? n : 0));
  for (int k = 0; k < n; ++k) {
    int position = 0;
    int frequency = 0;
    int weight = 0;
    // One engine call fills the text and all three numbers, and RecordText checks its status
    // before any of them is used.
    const std::string ngram = RecordText(run.session, ZX_LANG_TEXT_SIZE, [&](char* buffer) {
      return zx_language_guess_info_input_ngram_info_get(run.session, run.record, k, buffer, &position, &frequency,
                                                         &weight);
    });
    output->AddNgram(ngram.c_str(), Unsigned(position), Unsigned(frequency), Unsigned(weight));
  }
  // Sorting waits until the list is complete, so the loop can read the n-grams in plain index
  // order.
  output->Sort();
  return output.release();
}

Output* LanguageRegex(const LanguageGuessRun& run, unsigned k) {
  int likelihood = LANGUAGE_REGEX_MEDIUM;
  int matches = 0;
  double score = 0;
  // Called for the three numbers it fills by reference; the returned name is dropped, but the
  // engine still needs a buffer of this size to write it into.
  RecordText(run.session, ZX_LANG_LIBRARY_NAME_SIZE, [&](char* buffer) {
    return zx_language_guess_info_known_regexlib_info_get(run.session, run.record, static_cast<int>(k), buffer,
                                                          &likelihood, &matches, &score);
  });
  auto output = std::make_unique<OutputNodeLibRegexGuessImp>();
  output->Likelihood(LanguageRegexLikelihoodFromCore(likelihood));
  output->CoveredCharacters(Unsigned(matches));
  output->Score(score);
  return output.release();
}

Output* LanguageRegexGroup(const LanguageGuessRun& run) {
  const double raw = RecordScore(run, zx_language_guess_info_regex_raw_score_get);
  const ScoringBias bias = BiasOf(run);
  const double factor = RecordScore(run, zx_language_guess_info_regex_bias_get);
  const double weighted = RecordScore(run, zx_language_guess_info_regex_weighted_score_get);
  return new OutputGroupLibRegexGuessImp(raw, bias, factor, weighted, true);
}

}  // namespace

Output* LanguageGuessOutput(const LanguageGuessRun& run, NodeType type, unsigned k, const char* source) {
  switch (type) {
    case NODE_LIB_REGEX_PREPROCESSING: return Preprocessed(run, k);
    case GROUP_LIB_REGEX_PREPROCESSING: return PreprocessedGroup(run);
    // A null result means the box is valid but has no Output, unlike an unlisted type, which
    // leaves the switch and throws.
    case NODE_LIB_SCHEME_LANGUAGE: return nullptr;
    case GROUP_LIB_SCHEME_LANGUAGE: return Ngrams(run);
    case NODE_LIB_REGEX_GUESS: return LanguageRegex(run, k);
    case GROUP_LIB_REGEX_GUESS: return LanguageRegexGroup(run);
    case NODE_GUESS_SCORING: return new OutputNodeGuessScoringImp(run.score);
    default: break;
  }
  throw ExceptionInvalidInputImp(source, MSG_NODE_TYPE_NOT_VALID);
}

}  // namespace runbuild

}  // namespace TVPP
