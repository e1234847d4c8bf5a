/*
 * Ties one locale-guess definition in the engine to a diagram of five boxes, to parameter methods
 * and to a run that can answer for single boxes. Tables of engine calls feed the shared bindings,
 * each time with a site from Reading() or Writing(). A run scores the text once into an engine
 * record; the box type then decides what is read from it: a score, chopped words, a known pattern,
 * the pattern chain with its solutions, or the morph analyzer's part. The definition also points
 * by engine index to an embedded language definition, whose name the second box shows.
 */
#include "objectmodel/kinds/guesslocale/ImplementDefinitionGuessLocale.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupExtraction.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeDefinitionEmbedded.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionGuessLocale";
constexpr std::size_t LIBRARY_SIZE = ZX_PARSE_LIBRARY_NAME_SIZE;  // 4096-byte library names
constexpr std::size_t GRAMMAR_SIZE = ZX_GUESS_TEXT_SIZE;
constexpr std::size_t CATEGORY_SIZE = ZX_GUESS_CATEGORY_SIZE;
constexpr int CANDIDATE = 0;  // a run of one definition holds its own locale only

// ---- parameter rows ----

// The engine takes the likelihood before the name when adding.
const LanguageRegexListCalls KNOWN_PATTERNS = {
    zx_guess_defn_known_ptrn_rgx_info_get, zx_guess_defn_known_ptrn_rgx_info_set,
    [](zx_session_info_* s, int index, const char* name, int likelihood) {
      return zx_guess_defn_known_ptrn_rgx_add(s, index, likelihood, name);
    },
    zx_guess_defn_known_ptrn_rgx_count_get, zx_guess_defn_known_ptrn_rgx_delete_all, LIBRARY_SIZE};
const NameListCalls NORMALIZATION = {zx_guess_defn_norm_rgx_name_get_by_index,
                                     zx_guess_defn_norm_rgx_name_set_by_index,
                                     zx_guess_defn_norm_rgx_add,
                                     zx_guess_defn_norm_rgx_count_get,
                                     zx_guess_defn_norm_rgx_delete_all,
                                     LIBRARY_SIZE};
// These vocabularies have no row in COUNTS and no group of their own in the diagram, so
// AllLibraries has to add them itself.
const NameListCalls KNOWN_WORDS = {zx_guess_defn_known_word_vocab_name_get,
                                   zx_guess_defn_known_word_vocab_name_set,
                                   zx_guess_defn_known_word_vocab_add,
                                   zx_guess_defn_known_word_vocab_count_get,
                                   zx_guess_defn_known_word_vocab_delete_all,
                                   LIBRARY_SIZE};
const VocabListCalls VOCABULARIES = {zx_guess_defn_parse_vocab_info_get, zx_guess_defn_parse_vocab_info_set,
                                     zx_guess_defn_parse_vocab_add, zx_guess_defn_parse_vocab_count_get,
                                     zx_guess_defn_parse_vocab_delete_all, LIBRARY_SIZE};
// The engine takes the category and likelihood before the regexlib.
const CategorizationListCalls CATEGORIZATION = {
    [](zx_session_info_* s, int index, int k, char* name, char* category, int* likelihood) {
      return zx_guess_defn_cat_regexlib_info_get(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, int k, const char* name, const char* category, int likelihood) {
      return zx_guess_defn_cat_regexlib_info_set(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, const char* name, const char* category, int likelihood) {
      return zx_guess_defn_cat_regexlib_add(s, index, category, likelihood, name);
    },
    zx_guess_defn_cat_regexlib_count_get,
    zx_guess_defn_cat_regexlib_delete_all,
    LIBRARY_SIZE,
    CATEGORY_SIZE};
const DefaultCategoryCalls DEFAULT_CATEGORIES = {
    zx_guess_defn_default_category_info_get, zx_guess_defn_default_category_info_set,
    zx_guess_defn_default_category_add,      zx_guess_defn_default_category_delete,
    zx_guess_defn_default_categories_delete_all, zx_guess_defn_default_category_count_get,
    CATEGORY_SIZE};
// The engine keeps one name here, not a list, and an empty name stands for no chopper. ChopCount
// and RemoveChop both rest on that.
const SingleNameCalls CHOPPER = {zx_guess_defn_chopper_name_get, zx_guess_defn_chopper_name_set, LIBRARY_SIZE};
const FlagCalls UPPERCASING = {zx_guess_defn_automatic_uppercasing_get, zx_guess_defn_automatic_uppercasing_set};
const FlagCalls FORCE_CHOICE = {zx_guess_defn_force_guess_choice_get, zx_guess_defn_force_guess_choice_set};
const FlagCalls WORD_ANALYSIS_USED = {zx_guess_defn_word_analysis_enabled_get, zx_guess_defn_word_analysis_enabled_set};
const FuzzyCalls FUZZY = {zx_guess_defn_fuzzy_vocab_lookup_params_get, zx_guess_defn_fuzzy_vocab_lookup_params_set};
const PatternOptimizationCalls OPTIMIZATION = {
    zx_guess_defn_opt_params_override_get,       zx_guess_defn_opt_params_override_set,
    zx_guess_defn_opt_params_resource_limit_get, zx_guess_defn_opt_params_resource_limit_set,
    zx_guess_defn_opt_params_scoring_levels_get, zx_guess_defn_opt_params_scoring_levels_set,
    zx_guess_defn_opt_params_input_length_get,   zx_guess_defn_opt_params_input_length_set};

// Pattern modes: 0 element, 1 phrase.
constexpr int MODE_ELEMENT = 0;
constexpr int MODE_PHRASE = 1;

// A LocalePatternLikelihood the engine stores: 0..6; any other would be saved
// as medium, a silent change, so it is refused.
int PatternLikelihoodToCore(LocalePatternLikelihood likelihood) {
  // The cast to unsigned lets one comparison check both ends: 6 passes, 7 is refused, and -1
  // becomes 4294967295 and is refused too.
  if (static_cast<unsigned>(likelihood) > static_cast<unsigned>(LOCALE_PATTERN_NEVER))
    throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_LIKELIHOOD);
  return LocalePatternLikelihoodToCore(likelihood);
}

// ---- the diagram ----

template <int (*COUNT)(zx_session_info_*, int, int*)>
unsigned CountOf(const DefinitionImp& owner, const std::string&) {
  // The string parameter is there only to fit the COUNTS rows. With the engine call as a template
  // argument, each instance is a plain function that a row can point to.
  return binding::Count(SiteOf(owner, SOURCE), COUNT);
}
// Turns the single chopper name into a count: 0 when it is empty, otherwise 1, which agrees with
// the 0 to 1 range in LIMITS.
unsigned ChopCount(const DefinitionImp& owner, const std::string&) {
  return binding::GetSingle(SiteOf(owner, SOURCE), CHOPPER).empty() ? 0u : 1u;
}
// For a box that stands for no engine list and is there exactly once.
unsigned One(const DefinitionImp&, const std::string&) {
  return 1;
}

// The group's PoolNew wants the number of known patterns before the position, so this row has a
// maker of its own. The number is read from the engine when the group is made.
NodeImp* MakeKnownPatterns(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupLibRegexGuessImp::PoolNew(owner->Session(), CountOf<zx_guess_defn_known_ptrn_rgx_count_get>(*owner, ""),
                                        x, y, previous, owner);
}

// The row order must agree with EMBEDDED_LANGUAGE_NODE_INDEX, GUESS_REGEX_GROUP_INDEX and
// WORD_ANALYSIS_GROUP_INDEX. Methods below look boxes up by these and then check the type, so a
// mismatch would show as calls without effect, not as an error.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_GUESS_LOCALE, MakeHeadBox<NodeDefinitionGuessLocaleImp>},
    {NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE, MakeBox<NodeDefinitionEmbeddedGuessLanguageImp>},
    {GROUP_LIB_REGEX_GUESS, MakeKnownPatterns},
    {GROUP_WORD_ANALYSIS, MakeBox<GroupWordAnalysisImp>},
    {NODE_GUESS_SCORING, MakeBox<NodeGuessScoringImp>},
};

// Each row gives the least and the greatest number of boxes. Word analysis needs at least one
// vocabulary and one pattern, while the other lists may be empty.
const LimitRow LIMITS[] = {
    {NODE_LIB_CHOP, 0, 1},
    {NODE_LIB_REGEX_CATEGORIZATION, 0, ~0u},
    {NODE_LIB_REGEX_GUESS, 0, ~0u},
    {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_VOCAB, 1, ~0u},
    {NODE_PATTERN_GUESS_LOCALE, 1, ~0u},
};

// Lists take their number from the engine on every call, so it follows each write at once;
// ChopCount and One cover the boxes that have no engine list.
const CountRow COUNTS[] = {
    {NODE_DEFAULT_CATEGORIES, CountOf<zx_guess_defn_default_category_count_get>},
    {NODE_LIB_CHOP, ChopCount},
    {NODE_LIB_REGEX_CATEGORIZATION, CountOf<zx_guess_defn_cat_regexlib_count_get>},
    {NODE_LIB_REGEX_GUESS, CountOf<zx_guess_defn_known_ptrn_rgx_count_get>},
    {NODE_LIB_REGEX_NORMALIZATION, CountOf<zx_guess_defn_norm_rgx_count_get>},
    {NODE_LIB_VOCAB, CountOf<zx_guess_defn_parse_vocab_count_get>},
    {NODE_NUMBER_CHECK, One},
    {NODE_PATTERN_GUESS_LOCALE, CountOf<zx_guess_defn_pattern_count_get>},
};

// Known-word vocabularies are in neither group, so a walk over these rows does not find them.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionGuessLocaleImp::GUESS_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexGuessImp>},
    {DefinitionGuessLocaleImp::WORD_ANALYSIS_GROUP_INDEX, LibrariesOfGroup<GroupWordAnalysisImp>},
};

// ---- the run ----

// Every box the run answers besides the head: its own stages, then the
// categorisation stage of the word analysis.
const NodeType RUN_TYPES[] = {NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE,
                              NODE_GUESS_SCORING,
                              NODE_LIB_CHOP,
                              GROUP_LIB_CHOP,
                              NODE_LIB_REGEX_GUESS,
                              NODE_PATTERN_GUESS_LOCALE,
                              GROUP_LIB_REGEX_GUESS,
                              GROUP_PATTERN_GUESS_LOCALE,
                              GROUP_WORD_ANALYSIS,
                              NODE_DEFAULT_CATEGORIES,
                              NODE_LIB_REGEX_CATEGORIZATION,
                              NODE_LIB_REGEX_NORMALIZATION,
                              NODE_LIB_VOCAB,
                              NODE_NUMBER_CHECK,
                              NODE_NORMALIZATION_UPPERCASE,
                              GROUP_CATEGORIZATION,
                              GROUP_NORMALIZATION,
                              GROUP_LIB_REGEX_CATEGORIZATION,
                              GROUP_LIB_REGEX_NORMALIZATION,
                              GROUP_LIB_VOCAB};

// The engine's text calls here get a buffer but no size, so size has to be the engine's own limit
// for that text. read returns the engine's status.
std::string GuessText(zx_session_info_* session, std::size_t size, const std::function<int(char*)>& read) {
  return runbuild::RecordText(session, size, read);
}

Output* ChoppedWords(zx_session_info_* session, zx_guess_info* record) {
  int n = 0;
  ZxCall(session, zx_guess_info_chopped_word_list_count_get, record, CANDIDATE, &n);
  // A negative count gives an output of size 0, and the loop below, which compares with the signed
  // n, then does not run.
  auto output = std::make_unique<OutputNodeMultiStringsImp>(static_cast<unsigned>(n > 0 ? n : 0));
  for (int w = 0; w < n; ++w)
    output->Push(GuessText(session, ZX_GUESS_TEXT_SIZE, [&](char* buffer) {
                   return zx_guess_info_chopped_word_get(session, record, CANDIDATE, w, buffer);
                 }).c_str());
  // Until here the smart pointer owns the output, so that an exception while reading a word frees
  // it. The caller owns it from now on.
  return output.release();
}

// k is the regexlib's position in the definition's list, and the figures come from the record of
// the last scoring.
Output* KnownPattern(zx_session_info_* session, zx_guess_info* record, unsigned k) {
  int likelihood = 0;
  int covered = 0;
  double score = 0;
  // The engine call insists on a buffer for the name, so it goes through GuessText although the
  // returned name is dropped. The three numbers arrive through the references the lambda captures.
  GuessText(session, LIBRARY_SIZE, [&](char* name) {
    return zx_guess_info_known_regexlib_info_get(session, record, CANDIDATE, static_cast<int>(k), name, &likelihood,
                                                 &covered, &score);
  });
  auto output = std::make_unique<OutputNodeLibRegexGuessImp>();
  output->Likelihood(LanguageRegexLikelihoodFromCore(likelihood));
  // A negative count, say -1, is stored as 0; a plain cast would make it 4294967295.
  output->CoveredCharacters(covered > 0 ? static_cast<unsigned>(covered) : 0u);
  output->Score(score);
  return output.release();
}

}  // namespace

// Gathers the four tables that describe word analysis. It stands below them because objects in one
// source file are initialised in the order they are defined.
const WordAnalysisCalls DefinitionGuessLocaleImp::WORD_ANALYSIS = {
    VOCABULARIES, FUZZY, CATEGORIZATION, DEFAULT_CATEGORIES};

// Filled by position, so entries must keep the order of the struct's fields. NODE_GUESS_SCORING is
// the result box that OutputOfDefinition asks for, and a box the run is to answer must be listed
// in RUN_TYPES.
const KindTraits DefinitionGuessLocaleImp::TRAITS = {
    DEFINITION_GUESS_LOCALE,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    true,  // the locale is told of a rename
    false,
    NODE_DEFINITION_GUESS_LOCALE,
    NODE_GUESS_SCORING,
    {zx_guess_defn_name_get_by_index, zx_guess_defn_datatype_index_get, zx_guess_defn_add, zx_guess_defn_copy,
     zx_guess_defn_datatype_index_set, zx_guess_defn_valid_set, zx_guess_defn_name_set,
     zx_guess_defn_editable_flag_get, zx_guess_defn_write, zx_guess_defn_unload, zx_guess_defn_comments_get,
     zx_guess_defn_comments_set, zx_guess_defn_layouts_get, zx_guess_defn_layouts_set, nullptr, nullptr},
    Table(DIAGRAM),
    Table(LIMITS),
    Table(COUNTS),
    {},
    Table(RUN_TYPES),
    {},
    Table(GROUP_LIBRARIES),
};

// The three constructors share one shape: the base gets hold of the engine's definition, then the
// finishing step for loading, creating or copying runs in the body, when overrides of this class
// can be reached.
DefinitionGuessLocaleImp::DefinitionGuessLocaleImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

DefinitionGuessLocaleImp::DefinitionGuessLocaleImp(zx_session_info_* session, const std::string& name,
                                                   const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  FinishCreate();
}

DefinitionGuessLocaleImp::DefinitionGuessLocaleImp(const DefinitionGuessLocaleImp* source, const std::string& name,
                                                   const std::string& datatype, LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  FinishCopy(source);
}

// ---- the definition ----

unsigned DefinitionGuessLocaleImp::Version() const {
  const BindingSite site = Reading();
  unsigned version = 0;
  ZxCall(session_, zx_guess_defn_version_get, site.index, &version);
  return version;
}

void DefinitionGuessLocaleImp::Touch() {
  const BindingSite site = Writing();
  ZxCall(session_, zx_guess_defn_touch, site.index);
}

// The base collects what it knows of; the known-word vocabularies are added afterwards, straight
// from the engine.
void DefinitionGuessLocaleImp::AllLibraries(LibraryFiles& out) const {
  Kind::AllLibraries(out);
  // One site serves the count and all the reads, so both refer to the same definition.
  const BindingSite site = Reading();
  const unsigned n = binding::Count(site, KNOWN_WORDS.count);
  for (unsigned k = 0; k < n; ++k) {
    const std::string name = binding::GetName(site, KNOWN_WORDS, k);
    // An entry with an empty name is left out, as it names no file.
    if (!name.empty()) out.emplace(name, LIBRARY_VOCABULARY);
  }
}

// ---- the embedded language guess ----

int DefinitionGuessLocaleImp::EmbeddedIndex() const {
  const BindingSite site = Reading();
  // -1 means that no language definition is embedded. It is also the starting value, and callers
  // test for below 0.
  int index = -1;
  ZxCall(session_, zx_guess_defn_lang_defn_index_get, site.index, &index);
  return index;
}

// Looks the name up from the index on every call, so a renamed language definition gives its new
// name without any update here.
std::string DefinitionGuessLocaleImp::GetEmbeddedLanguageDefinition() const {
  const int index = EmbeddedIndex();
  if (index < 0) return std::string();
  return ReadEngineText<DEFINITION_NAME_BUFFER_SIZE>(session_, zx_lang_defn_name_get_by_index, index);
}

// The engine stores an index, not a name. An empty name skips the lookup and writes -1, which
// removes the embedding; any other name must belong to a language definition the engine already
// holds.
void DefinitionGuessLocaleImp::SetEmbeddedLanguageDefinition(const std::string& name) const {
  const BindingSite site = Writing();
  int index = -1;
  if (!name.empty()) ZxCall(session_, zx_lang_defn_index_get_by_name, name.c_str(), &index);
  ZxCall(session_, zx_guess_defn_lang_defn_index_set, site.index, index);
}

void DefinitionGuessLocaleImp::GetLanguageDefinitions(std::vector<std::string>& out) const {
  out.clear();
  if (locale_) kindlocale::LanguageDefinitions(*locale_, out);
  // Sorting has to come first, because std::unique drops only equal neighbours: b, a, b becomes a,
  // b, b and then a, b. Without a locale the list stays empty.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool DefinitionGuessLocaleImp::Embeds(const std::string& name, DefinitionType type) {
  if (type != DEFINITION_GUESS_LANGUAGE) return false;
  // The index is tested first, since with nothing embedded the name reads as empty and would equal
  // an empty name passed in.
  return EmbeddedIndex() >= 0 && GetEmbeddedLanguageDefinition() == name;
}

// Changes what the box shows and nothing in the engine. Before the diagram is built, or if another
// kind of box stands there, it does nothing.
void DefinitionGuessLocaleImp::ShowEmbedded(const std::string& name) {
  if (EMBEDDED_LANGUAGE_NODE_INDEX >= nodes_.size()) return;
  if (auto* box = dynamic_cast<NodeDefinitionEmbeddedGuessLanguageImp*>(nodes_[EMBEDDED_LANGUAGE_NODE_INDEX]))
    box->ShowDefinitionName(name);
}

// A rename leaves the stored index valid, so only the box needs the new text. The old name is
// compared with the one the box shows, because a lookup in the engine may already give the new
// name.
void DefinitionGuessLocaleImp::UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                                            const std::string& newName) {
  if (type != DEFINITION_GUESS_LANGUAGE || EMBEDDED_LANGUAGE_NODE_INDEX >= nodes_.size()) return;
  auto* box = dynamic_cast<NodeDefinitionEmbeddedGuessLanguageImp*>(nodes_[EMBEDDED_LANGUAGE_NODE_INDEX]);
  if (box && box->DefinitionName() == oldName) box->ShowDefinitionName(newName);
}

// Moves the embedding to another definition, which needs both the engine's index and the box
// changed, unlike a rename. It acts only if oldName is what is embedded now, and newName must
// already exist in the engine.
void DefinitionGuessLocaleImp::DeepCopyRepointEmbeddedLanguageDefinition(const std::string& oldName,
                                                                         const std::string& newName) {
  if (oldName.empty() || newName.empty()) return;
  if (EmbeddedIndex() < 0 || GetEmbeddedLanguageDefinition() != oldName) return;
  SetEmbeddedLanguageDefinition(newName);
  ShowEmbedded(newName);
}

// ---- the run ----

OutputNodeGuessScoring* DefinitionGuessLocaleImp::OutputOfDefinition(const std::string& input) {
  // Holds the output until the cast has shown its type; a guess score passes to the caller, and an
  // output of any other type is deleted and null returned.
  std::unique_ptr<Output> output(Run(input, TRAITS.result, 0, std::string()));
  auto* score = dynamic_cast<OutputNodeGuessScoring*>(output.get());
  if (score) output.release();
  return score;
}

Output* DefinitionGuessLocaleImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionGuessLocaleImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                      const std::string&) {
  // The scope also holds the engine record made below, so outputs must be complete, with no
  // pointers into the record, before this method returns.
  RunScope run(*this, type, TRAITS);
  if (!run.Proceed()) return nullptr;
  zx_session_info_* session = session_;
  zx_guess_info* record = run.MakeRecord<zx_guess_info>(
      [session](zx_guess_info** out) { return zx_guess_info_init(session, out); },
      [session](zx_guess_info* done) { zx_guess_info_free(session, done); });
  int score = 0;
  // Without a locale the text is scored with code 0.
  const int code = locale_ ? kindlocale::Code(*locale_) : 0;
  ZxCall(session_, zx_guess_locale_score_with_info, name_.c_str(), input.c_str(), code, &score, record);
  // With this index the text is still scored, but no output is built. The test must stay ahead of
  // the switch, where ~0u would be taken as a position and turn into -1 as an int.
  if (index == ~0u) return nullptr;

  switch (type) {
    case NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE: {
      double language = 0;
      ZxCall(session_, zx_guess_info_language_guess_score_get, record, CANDIDATE, &language);
      // The engine gives this score as a double; the cast drops the fraction, so 73.9 becomes 73,
      // and anything not above 0 becomes 0.
      return new OutputNodeGuessScoringImp(language > 0 ? static_cast<unsigned>(language) : 0u);
    }
    case NODE_GUESS_SCORING:
      return new OutputNodeGuessScoringImp(score > 0 ? static_cast<unsigned>(score) : 0u);
    case NODE_LIB_CHOP:
    case GROUP_LIB_CHOP:
      return ChoppedWords(session_, record);
    case NODE_LIB_REGEX_GUESS:
      return KnownPattern(session_, record, index);
    case GROUP_LIB_REGEX_GUESS: {
      double raw = 0;
      ZxCall(session_, zx_guess_info_known_regexlib_score_get, record, CANDIDATE, &raw);
      // Only the raw score comes from the record; the other arguments are fixed, as no bias
      // setting is read for known patterns here.
      return new OutputGroupLibRegexGuessImp(raw, SCORING_BIAS_EQUAL, 1.0, 0.0, false);
    }
    case NODE_PATTERN_GUESS_LOCALE:
      // A single pattern answers with the chain up to and including itself, whereas its group
      // answers with the whole chain and an overall score.
      return PatternChain(record, index);
    case GROUP_PATTERN_GUESS_LOCALE:
      return PatternGroup(record);
    case GROUP_WORD_ANALYSIS: {
      OutputNodePatternGuessLocaleImp* output = PatternGroup(record);
      // The word analysis box gives the group's output but always counts as changed, even when no
      // pattern gave a result.
      output->Changed(true);
      return output;
    }
    default: {
      // The types left over belong to normalisation, vocabulary lookup, number check and
      // categorisation, and are answered from the morph analyzer's part of the record. That part
      // is reached through the guess record and is not freed here.
      zx_morph_analyzer_info* morph = nullptr;
      ZxCall(session_, zx_guess_info_morph_analyzer_info_get, record, CANDIDATE, &morph);
      Output* output = nullptr;
      return RunHelperMorphAnalyzer(morph, type, index, &output);
    }
  }
}

// Rebuilds the patterns from the first up to k out of two sources: the record tells what matched,
// the definition tells how each pattern is set up. Patterns without a match are left out of the
// output.
OutputNodePatternGuessLocaleImp* DefinitionGuessLocaleImp::PatternChain(zx_guess_info* record, unsigned k) const {
  int recorded = 0;
  ZxCall(session_, zx_guess_info_pattern_count_get, record, CANDIDATE, &recorded);
  auto output = std::make_unique<OutputNodePatternGuessLocaleImp>();
  const unsigned n = recorded > 0 ? static_cast<unsigned>(recorded) : 0u;
  // Past the recorded chain (or with none): the whole chain, not run.
  const bool past = k >= n;
  output->DidNotRun(past);
  if (n == 0) return output.release();
  // With 3 recorded patterns, k 1 walks patterns 0 and 1, while k 5 lies past the end and walks 0
  // to 2. The return for n 0 comes first, as n - 1 would wrap around.
  const unsigned last = past ? n - 1 : k;
  bool anySolution = false;
  for (unsigned p = 0; p <= last; ++p) {
    const int pi = static_cast<int>(p);
    int matched = 0;
    int stopped = 0;
    int kind = 0;
    double score = 0;
    ZxCall(session_, zx_guess_info_pattern_info_get, record, CANDIDATE, pi, &matched, &stopped, &kind, &score);
    // A skipped pattern takes no entry in the output, so positions there can fall behind p.
    if (matched == 0 || kind == 0) continue;
    int phrases = 0;
    ZxCall(session_, zx_guess_info_pattern_phrase_count_get, record, CANDIDATE, pi, &phrases);
    char root[ZX_GUESS_CATEGORY_SIZE] = {0};
    char sought[ZX_GUESS_CATEGORY_SIZE] = {0};
    int mode = 0;
    int likelihood = 0;
    int stop = 0;
    // The categories, likelihood and stop setting are read from the definition at the same
    // position the record uses. The two agree only while the patterns have not been changed since
    // the scoring.
    ZxCall(session_, zx_guess_defn_pattern_info_get, Int(index_), pi, root, sought, &mode, &likelihood, &stop);
    // Forces an end on both texts, so that reading them as strings stops inside the buffers even
    // if the engine filled them completely.
    root[sizeof root - 1] = sought[sizeof sought - 1] = '\0';
    // entry is the pattern's place in the output and is what the later Add calls need; p, its
    // place in the engine, is passed along as data.
    const unsigned entry =
        output->AddPattern(root, sought, p, LocalePatternLikelihoodFromCore(likelihood), score, stop == 1);
    for (int k2 = 0; k2 < phrases; ++k2) {
      const std::string text = GuessText(session_, ZX_GUESS_TEXT_SIZE, [&](char* buffer) {
        return zx_guess_info_pattern_phrase_string_get(session_, record, CANDIDATE, pi, k2, buffer);
      });
      const unsigned phrase = output->AddPhraseToPattern(entry, text);
      // Only kind 1 carries solutions; for the other kinds that get this far the phrase text is
      // all there is to add.
      if (kind != 1) continue;
      int solutions = 0;
      ZxCall(session_, zx_guess_info_pattern_phrase_solution_count_get, record, CANDIDATE, pi, k2, &solutions);
      anySolution = anySolution || solutions > 0;
      // Every rule of a phrase covers the whole phrase.
      const runbuild::SubStringOf wholePhrase = [&text](zx_solution_rule*) { return text; };
      for (int t = 0; t < solutions; ++t) {
        auto solution = std::make_unique<OutputSolutionImp>();
        int value = 0;
        ZxCall(session_, zx_guess_info_pattern_phrase_solution_score_get, record, CANDIDATE, pi, k2, t, &value);
        solution->Score(value > 0 ? static_cast<unsigned>(value) : 0u);
        zx_solution_rule* raw = nullptr;
        // The status is kept and checked two lines later, after the handle has taken the rule. If
        // the check came first and threw, a rule already handed out would never be freed.
        const int status =
            zx_guess_info_pattern_phrase_solution_rule_get(session_, record, CANDIDATE, pi, k2, t, &raw);
        runbuild::RuleHandle top(raw, runbuild::RuleFree{session_});
        ZxCheck(session_, status);
        // CopyRule builds a tree of its own, which the solution takes over; the engine's rule is
        // freed by top at the end of each turn of the loop.
        solution->Rule(runbuild::CopyRule(session_, top.get(), wholePhrase).release());
        output->AddSolutionToPatternPhrase(entry, phrase, solution.release());
      }
    }
  }
  output->Changed(anySolution);
  // Must come after the last Add call: entry and phrase are positions, and sorting earlier would
  // make them point to other items.
  output->Sort();
  return output.release();
}

// Takes the whole chain from PatternChain and then replaces the flags that only suit a single
// pattern.
OutputNodePatternGuessLocaleImp* DefinitionGuessLocaleImp::PatternGroup(zx_guess_info* record) const {
  const unsigned m = binding::Count({session_, Int(index_), SOURCE}, zx_guess_defn_pattern_count_get);
  // Asks for the last pattern of the definition, which may lie past the recorded ones. With 5
  // patterns defined and 2 recorded, k is 4 and both recorded ones are walked. With none defined,
  // m - 1 would wrap, so an empty output is used.
  std::unique_ptr<OutputNodePatternGuessLocaleImp> output(
      m > 0 ? PatternChain(record, m - 1) : new OutputNodePatternGuessLocaleImp());
  // For the group any result counts as a change, while PatternChain counted only solutions.
  output->Changed(!output->Result().empty());
  // Undoes the mark PatternChain sets when the chain was recorded only in part; the group as a
  // whole did run.
  output->DidNotRun(false);
  double overall = 0;
  ZxCall(session_, zx_guess_info_pattern_score_get, record, CANDIDATE, &overall);
  output->OverallScore(overall);
  output->UseOverallScore(true);
  return output.release();
}

// ---- parameters ----

bool DefinitionGuessLocaleImp::GetForceChoice() const {
  return binding::GetFlag(Reading(), FORCE_CHOICE);
}
void DefinitionGuessLocaleImp::SetForceChoice(bool on) const {
  binding::SetFlag(Writing(), FORCE_CHOICE, on);
}
bool DefinitionGuessLocaleImp::GetWordAnalysisGroupUsed() const {
  return binding::GetFlag(Reading(), WORD_ANALYSIS_USED);
}
void DefinitionGuessLocaleImp::SetWordAnalysisGroupUsed(bool on) const {
  binding::SetFlag(Writing(), WORD_ANALYSIS_USED, on);
}
// The unnamed string plays no part here or in the methods below that take one: a definition has a
// single setting or list of each sort.
bool DefinitionGuessLocaleImp::GetAutomaticUppercasing(const std::string&) const {
  return binding::GetFlag(Reading(), UPPERCASING);
}
void DefinitionGuessLocaleImp::SetAutomaticUppercasing(const std::string&, bool on) const {
  binding::SetFlag(Writing(), UPPERCASING, on);
}
std::string DefinitionGuessLocaleImp::GetChop(const std::string&) {
  return binding::GetSingle(Reading(), CHOPPER);
}
void DefinitionGuessLocaleImp::SetChop(const std::string&, const std::string& name) const {
  binding::SetSingle(Writing(), CHOPPER, name);
}
void DefinitionGuessLocaleImp::RemoveChop(const std::string&) const {
  // Removing is writing an empty name, which ChopCount then reports as 0 boxes.
  binding::SetSingle(Writing(), CHOPPER, std::string());
}

void DefinitionGuessLocaleImp::GetLanguageRegexlib(unsigned k, std::string& name,
                                                   LanguageRegexLikelihood& likelihood) const {
  binding::GetLanguageRegex(Reading(), KNOWN_PATTERNS, k, name, likelihood);
}
void DefinitionGuessLocaleImp::SetLanguageRegexlib(unsigned k, const std::string& name,
                                                   LanguageRegexLikelihood likelihood) const {
  binding::SetLanguageRegex(Writing(), KNOWN_PATTERNS, k, name, likelihood);
}
unsigned DefinitionGuessLocaleImp::AddLanguageRegexlib(const std::string& name,
                                                       LanguageRegexLikelihood likelihood) const {
  return binding::AddLanguageRegex(Writing(), KNOWN_PATTERNS, name, likelihood);
}
void DefinitionGuessLocaleImp::RemoveAllLanguageRegexlibs() const {
  binding::RemoveAllLanguageRegexes(Writing(), KNOWN_PATTERNS);
}

std::string DefinitionGuessLocaleImp::GetNormalizationRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), NORMALIZATION, k);
}
void DefinitionGuessLocaleImp::SetNormalizationRegexlib(const std::string&, unsigned k,
                                                        const std::string& name) const {
  binding::SetName(Writing(), NORMALIZATION, k, name);
}
unsigned DefinitionGuessLocaleImp::AddNormalizationRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), NORMALIZATION, name);
}
void DefinitionGuessLocaleImp::RemoveAllNormalizationRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), NORMALIZATION);
}

std::string DefinitionGuessLocaleImp::GetKnownWordVocab(unsigned k) {
  return binding::GetName(Reading(), KNOWN_WORDS, k);
}
void DefinitionGuessLocaleImp::SetKnownWordVocab(unsigned k, const std::string& name) const {
  binding::SetName(Writing(), KNOWN_WORDS, k, name);
}
unsigned DefinitionGuessLocaleImp::AddKnownWordVocab(const std::string& name) const {
  return binding::AddName(Writing(), KNOWN_WORDS, name);
}
void DefinitionGuessLocaleImp::RemoveAllKnownWordVocabs() const {
  binding::RemoveAllNames(Writing(), KNOWN_WORDS);
}

void DefinitionGuessLocaleImp::GetPattern(unsigned k, std::string& root, std::string& sought, bool& element,
                                          LocalePatternLikelihood& likelihood, bool& stop) const {
  const BindingSite site = Reading();
  char rootText[CATEGORY_SIZE] = {0};
  char soughtText[CATEGORY_SIZE] = {0};
  // The starting values apply if the engine leaves an argument untouched: phrase mode and no stop.
  int mode = MODE_PHRASE;
  int core = 0;
  int stopFlag = 0;
  ZxCall(session_, zx_guess_defn_pattern_info_get, site.index, Int(k), rootText, soughtText, &mode, &core,
         &stopFlag);
  rootText[CATEGORY_SIZE - 1] = soughtText[CATEGORY_SIZE - 1] = '\0';
  root = rootText;
  sought = soughtText;
  // Any mode other than 0 reads as a phrase. The grammar is not among the results; GetGrammar
  // reads it by a call of its own.
  element = mode == MODE_ELEMENT;
  likelihood = LocalePatternLikelihoodFromCore(core);
  stop = stopFlag != 0;
}
void DefinitionGuessLocaleImp::SetPattern(unsigned k, const std::string& grammar, const std::string& root,
                                          const std::string& sought, bool element, LocalePatternLikelihood likelihood,
                                          bool stop) const {
  // Checked before Writing(), so a likelihood that is refused leaves the definition as it was.
  const int core = PatternLikelihoodToCore(likelihood);
  const BindingSite site = Writing();
  ZxCall(session_, zx_guess_defn_pattern_info_set, site.index, Int(k), grammar.c_str(), root.c_str(), sought.c_str(),
         element ? MODE_ELEMENT : MODE_PHRASE, core, stop ? 1 : 0);
}
unsigned DefinitionGuessLocaleImp::AddPattern(const std::string& grammar, const std::string& root,
                                              const std::string& sought, bool element,
                                              LocalePatternLikelihood likelihood, bool stop) const {
  const int core = PatternLikelihoodToCore(likelihood);
  const BindingSite site = Writing();
  ZxCall(session_, zx_guess_defn_pattern_add, site.index, grammar.c_str(), root.c_str(), sought.c_str(),
         element ? MODE_ELEMENT : MODE_PHRASE, core, stop ? 1 : 0);
  // The add call gives back no position, so it is worked out from the new count: with 3 patterns
  // before, the count is now 4 and the new one is 3. This relies on the engine adding at the end.
  const unsigned p = binding::Count(site, zx_guess_defn_pattern_count_get) - 1;
  // Gives each new pattern its starting input length; a caller that wants another one sets it
  // afterwards through SetParseOptimization.
  ZxCall(session_, zx_guess_defn_opt_params_input_length_set, site.index, Int(p), 2);
  return p;
}
void DefinitionGuessLocaleImp::RemoveAllPatterns() const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_guess_defn_patterns_delete_all, site.index);
}
std::string DefinitionGuessLocaleImp::GetGrammar(unsigned k) {
  const BindingSite site = Reading();
  return runbuild::RecordText(session_, GRAMMAR_SIZE, [&](char* buffer) {
    return zx_guess_defn_grammar_name_get(session_, site.index, Int(k), buffer);
  });
}
ParameterParseOptimizationImp DefinitionGuessLocaleImp::GetParseOptimization(unsigned k) {
  return binding::GetPatternOptimization(Reading(), OPTIMIZATION, this, k);
}
void DefinitionGuessLocaleImp::SetParseOptimization(const ParameterParseOptimization* settings, unsigned k) const {
  binding::SetPatternOptimization(Writing(), OPTIMIZATION, settings, k);
}

void DefinitionGuessLocaleImp::GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
  // Cleared before any early return, so that a caller reusing its list never keeps old entries.
  // The categories come from the boxes in the diagram, not from the engine.
  out.clear();
  if (WORD_ANALYSIS_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupWordAnalysisImp*>(nodes_[WORD_ANALYSIS_GROUP_INDEX]))
    if (const GroupPatternGuessLocaleImp* patterns = group->Patterns()) patterns->GetCategoriesFromGrammars(out);
}
void DefinitionGuessLocaleImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (WORD_ANALYSIS_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupWordAnalysisImp*>(nodes_[WORD_ANALYSIS_GROUP_INDEX]))
    group->GetCategoriesFromVocabs(out);
}
void DefinitionGuessLocaleImp::GetCategories(std::vector<AbbrevDesc>& out, unsigned k) const {
  out.clear();
  const BindingSite site = Reading();
  const std::string grammar = runbuild::RecordText(session_, GRAMMAR_SIZE, [&](char* buffer) {
    return zx_guess_defn_grammar_name_get(session_, site.index, Int(k), buffer);
  });
  // A pattern without a grammar takes its categories from the vocabularies; otherwise those of the
  // named grammar are listed.
  if (grammar.empty())
    GetCategoriesFromVocabs(out);
  else
    GrammarCategories(grammar, out, session_, false);
}
// The categories of the vocabularies the engine lists now.
void DefinitionGuessLocaleImp::UpdateCategories() const {
  // Reads the names from the engine, so a vocabulary whose box is not there yet is included, then
  // passes them to the categorisation box. The method can be const because nodes_ holds pointers,
  // and constness does not extend to the boxes behind them.
  const std::set<std::string> names = binding::VocabularyCategories(Reading(), VOCABULARIES);
  if (WORD_ANALYSIS_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupWordAnalysisImp*>(nodes_[WORD_ANALYSIS_GROUP_INDEX]))
    if (GroupCategorizationImp* categorization = group->Categorization()) categorization->UpdateCategories(names);
}

}  // namespace TVPP
