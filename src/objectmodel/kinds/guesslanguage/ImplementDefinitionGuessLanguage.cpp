/*
 * Ties one language-guess definition in the engine, addressed by session and index, to a diagram
 * of five boxes and to typed parameter methods. Constant tables of engine calls and box makers are
 * gathered in TRAITS, and the parameter methods hand a site from Reading() or Writing() plus one
 * table to the shared bindings. Writes to schemes, window size and option bits then train the
 * definition again, and adding or clearing schemes or language regexlibs rechecks the rule shown
 * on those two groups. A run scores the text once into an engine record and builds the asked box's
 * output from it.
 */
#include "objectmodel/kinds/guesslanguage/ImplementDefinitionGuessLanguage.h"

#include <memory>
#include <vector>

#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionGuessLanguage";
constexpr std::size_t LIBRARY_SIZE = LANGUAGE_LIBRARY_BUFFER_SIZE;

// ---- parameter rows ----

const NameListCalls PREPROCESSING = {
    zx_lang_defn_preprocessing_regexlib_name_get_by_index, zx_lang_defn_preprocessing_regexlib_name_set_by_index,
    zx_lang_defn_preprocessing_regexlib_add, zx_lang_defn_preprocessing_regexlib_count_get,
    zx_lang_defn_preprocessing_regexlib_delete_all, LIBRARY_SIZE};
const NameListCalls SCHEMES = {zx_lang_defn_training_scheme_info_get, zx_lang_defn_training_scheme_info_set,
                               zx_lang_defn_training_scheme_add, zx_lang_defn_training_scheme_count_get,
                               zx_lang_defn_training_schemes_delete_all, LIBRARY_SIZE};
// The engine takes the likelihood before the name.
const LanguageRegexListCalls REGEXES = {
    [](zx_session_info_* s, int index, int k, char* name, int* likelihood) {
      // The binding passes the name first, so these three wrappers swap the last two arguments;
      // the count and delete calls fit as they are.
      return zx_lang_defn_known_ptrn_rgx_info_get(s, index, k, likelihood, name);
    },
    [](zx_session_info_* s, int index, int k, const char* name, int likelihood) {
      return zx_lang_defn_known_ptrn_rgx_info_set(s, index, k, likelihood, name);
    },
    [](zx_session_info_* s, int index, const char* name, int likelihood) {
      return zx_lang_defn_known_ptrn_rgx_add(s, index, likelihood, name);
    },
    zx_lang_defn_known_ptrn_rgx_count_get,
    zx_lang_defn_known_ptrn_rgx_delete_all,
    LIBRARY_SIZE};

// ---- the diagram ----

unsigned EngineCount(const DefinitionImp& owner, int (*count)(zx_session_info_*, int, int*)) {
  // The site is put together by hand from the owner's session and index, with SOURCE as the origin
  // named in errors, since this free function has only the owner to go by.
  return binding::Count({owner.Session(), static_cast<int>(owner.Index()), SOURCE}, count);
}

// Kept apart from MakeList because this group's PoolNew takes an extra string between the session
// and the count.
NodeImp* MakePreprocessing(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupLibRegexPreprocessingImp::PoolNew(owner->Session(), std::string(),
                                                EngineCount(*owner, PREPROCESSING.count), x, y, previous, owner);
}
// COUNT is a template argument, not a parameter, so that each instance is a plain function that
// fits a DIAGRAM row. The count is read when the group is made: with 3 schemes in the engine,
// PoolNew gets 3.
template <class Group, int (*COUNT)(zx_session_info_*, int, int*)>
NodeImp* MakeList(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return Group::PoolNew(owner->Session(), EngineCount(*owner, COUNT), x, y, previous, owner);
}

// The row order must agree with the group index constants of the class: preprocessing 1, schemes
// 2, regexlibs 3, score 4. CheckSchemeRegexConstraint picks its groups from nodes_ by those
// numbers, so a moved row needs its constant changed too.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_GUESS_LANGUAGE, MakeHeadBox<NodeDefinitionGuessLanguageImp>},
    {GROUP_LIB_REGEX_PREPROCESSING, MakePreprocessing},
    {GROUP_LIB_SCHEME_LANGUAGE, MakeList<GroupLibSchemeLanguageImp, zx_lang_defn_training_scheme_count_get>},
    {GROUP_LIB_REGEX_GUESS, MakeList<GroupLibRegexGuessImp, zx_lang_defn_known_ptrn_rgx_count_get>},
    {NODE_GUESS_SCORING, MakeBox<NodeGuessScoringImp>},
};

// The lists grow as the user likes; the rule that one of the two library
// lists has an entry is the groups' message, not a limit.
const LimitRow LIMITS[] = {
    {NODE_LIB_REGEX_GUESS, 0, ~0u},
    {NODE_LIB_REGEX_PREPROCESSING, 0, ~0u},
    {NODE_LIB_SCHEME_LANGUAGE, 0, ~0u},
};

// Names the three groups that hold libraries, by their place in the diagram. A new library group
// needs a row here as well as in DIAGRAM.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionGuessLanguageImp::PREPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPreprocessingImp>},
    {DefinitionGuessLanguageImp::LANGUAGE_SCHEME_GROUP_INDEX, LibrariesOfGroup<GroupLibSchemeLanguageImp>},
    {DefinitionGuessLanguageImp::GUESS_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexGuessImp>},
};

}  // namespace

// Filled by position, so a new entry must keep the order of the struct's fields. The second box
// type, NODE_GUESS_SCORING, is the one OutputOfDefinition asks for through TRAITS.result.
const KindTraits DefinitionGuessLanguageImp::TRAITS = {
    DEFINITION_GUESS_LANGUAGE,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    true,  // locale-guess definitions embed it
    false,
    NODE_DEFINITION_GUESS_LANGUAGE,
    NODE_GUESS_SCORING,
    {zx_lang_defn_name_get_by_index, zx_lang_defn_datatype_index_get, zx_lang_defn_add, zx_lang_defn_copy,
     zx_lang_defn_datatype_index_set, zx_lang_defn_valid_set, zx_lang_defn_name_set, zx_lang_defn_editable_flag_get,
     // The engine takes the index before the container.
     [](zx_session_info_* s, zx_xml_file* parent, int index) { return zx_lang_defn_write(s, index, parent); },
     zx_lang_defn_unload, zx_lang_defn_comments_get, zx_lang_defn_comments_set, zx_lang_defn_layouts_get,
     zx_lang_defn_layouts_set, nullptr, nullptr},
    Table(DIAGRAM),
    Table(LIMITS),
    {},
    {},
    Table(runbuild::LANGUAGE_GUESS_RUN_TYPES),
    {},
    Table(GROUP_LIBRARIES),
};

// The finishing step is called from this body and not from the base: while a base constructor
// runs, virtual calls do not yet reach overrides such as PopulateNodes.
DefinitionGuessLanguageImp::DefinitionGuessLanguageImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

DefinitionGuessLanguageImp::DefinitionGuessLanguageImp(zx_session_info_* session, const std::string& name,
                                                       const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  // No Train() here: a new definition has no scheme yet, and AddLanguageScheme trains once there
  // is one.
  FinishCreate();
}

DefinitionGuessLanguageImp::DefinitionGuessLanguageImp(const DefinitionGuessLanguageImp* source,
                                                       const std::string& name, const std::string& datatype,
                                                       LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  // Train() works on index_, so the copy already exists in the engine at this point. The wrapper
  // ties a failed training to unloading that copy, as a constructor that throws leaves no finished
  // object to do it later.
  UnloadOnFailure([&] { Train(); });
  FinishCopy(source);
  // Comes after FinishCopy because the check reads the group boxes in nodes_ and does nothing
  // while they are missing.
  CheckSchemeRegexConstraint();
}

// Const because it changes the engine's definition and no member, which lets the const setters
// call it. They call it after their write, and a failure here does not take that write back.
void DefinitionGuessLanguageImp::Train() const {
  Current();
  ZxCall(session_, zx_lang_defn_train, Int(index_));
}

void DefinitionGuessLanguageImp::PopulateNodes() {
  // The base fills nodes_ first; before that the check would find too few boxes and return.
  Kind::PopulateNodes();
  CheckSchemeRegexConstraint();
}

// Judges by the boxes under the two groups, not by the engine's counts. An entry that is in the
// engine but has no box yet therefore does not change the message.
void DefinitionGuessLanguageImp::CheckSchemeRegexConstraint() const {
  // The regexlib group has the higher index, 3, so this one test covers both lookups: with 3 boxes
  // it returns, with 4 it goes on.
  if (nodes_.size() <= GUESS_REGEX_GROUP_INDEX) return;
  auto* schemes = dynamic_cast<GroupLibSchemeLanguageImp*>(nodes_[LANGUAGE_SCHEME_GROUP_INDEX]);
  auto* regexes = dynamic_cast<GroupLibRegexGuessImp*>(nodes_[GUESS_REGEX_GROUP_INDEX]);
  if (!schemes || !regexes) return;
  const bool none = schemes->Children().empty() && regexes->Children().empty();
  const std::string message = none ? MSG_SCHEME_OR_KNOWN_PATTERN_NEEDED : "";
  // Both groups get the same text, so filling either list also clears the message on the other
  // one.
  schemes->Message(message);
  regexes->Message(message);
}

// ---- the run ----

OutputNodeGuessScoring* DefinitionGuessLanguageImp::OutputOfDefinition(const std::string& input) {
  // The output stays owned here until its type is known. Only a guess score is released to the
  // caller, who then owns it; any other output is deleted on return and the answer is null.
  std::unique_ptr<Output> output(Run(input, TRAITS.result, 0, std::string()));
  auto* score = dynamic_cast<OutputNodeGuessScoring*>(output.get());
  if (score) output.release();
  return score;
}

Output* DefinitionGuessLanguageImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionGuessLanguageImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                        const std::string&) {
  RunScope run(*this, type, TRAITS);
  if (!run.Proceed() || type == NODE_LIB_SCHEME_LANGUAGE) return nullptr;
  // A local copy lets the lambdas capture the session by value; the freeing one is used later than
  // the statement that passes it in.
  zx_session_info_* session = session_;
  zx_lang_info* record = run.MakeRecord<zx_lang_info>(
      [session](zx_lang_info** out) { return zx_language_guess_info_init(session, out); },
      [session](zx_lang_info* done) { zx_language_guess_info_free(session, done); });
  int score = 0;
  ZxCall(session_, zx_language_guess_score_with_info, name_.c_str(), input.c_str(), &score, record);
  // A negative score becomes 0, because a cast of -3 to unsigned would give 4294967293. The output
  // is built inside the return expression, while the scope and its record are still alive.
  const runbuild::LanguageGuessRun scored{session_, record, input, score > 0 ? static_cast<unsigned>(score) : 0u,
                                          Int(index_)};
  return runbuild::LanguageGuessOutput(scored, type, index, SOURCE);
}

// ---- parameters ----

std::string DefinitionGuessLanguageImp::GetPreprocessingRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), PREPROCESSING, k);
}
void DefinitionGuessLanguageImp::SetPreprocessingRegexlib(const std::string&, unsigned k,
                                                          const std::string& name) const {
  // No Train() follows: preprocessing regexlibs are not among the settings whose change leaves the
  // definition untrained.
  binding::SetName(Writing(), PREPROCESSING, k, name);
}
unsigned DefinitionGuessLanguageImp::AddPreprocessingRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), PREPROCESSING, name);
}
void DefinitionGuessLanguageImp::RemoveAllPreprocessingRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), PREPROCESSING);
}

std::string DefinitionGuessLanguageImp::GetLanguageScheme(unsigned k) {
  return binding::GetName(Reading(), SCHEMES, k);
}
void DefinitionGuessLanguageImp::SetLanguageScheme(unsigned k, const std::string& name) const {
  binding::SetName(Writing(), SCHEMES, k, name);
  // Replacing an entry leaves the length of the list as it was, so the rule needs no new check,
  // but the profile must be built from the new scheme.
  Train();
}
unsigned DefinitionGuessLanguageImp::AddLanguageScheme(const std::string& name) const {
  const unsigned k = binding::AddName(Writing(), SCHEMES, name);
  Train();
  CheckSchemeRegexConstraint();
  return k;
}
void DefinitionGuessLanguageImp::RemoveAllLanguageSchemes() const {
  binding::RemoveAllNames(Writing(), SCHEMES);
  // Clearing the schemes also outdates the profile, so it is built again before the rule is
  // checked.
  Train();
  CheckSchemeRegexConstraint();
}

void DefinitionGuessLanguageImp::GetLanguageRegexlib(unsigned k, std::string& name,
                                                     LanguageRegexLikelihood& likelihood) const {
  binding::GetLanguageRegex(Reading(), REGEXES, k, name, likelihood);
}
void DefinitionGuessLanguageImp::SetLanguageRegexlib(unsigned k, const std::string& name,
                                                     LanguageRegexLikelihood likelihood) const {
  binding::SetLanguageRegex(Writing(), REGEXES, k, name, likelihood);
}
unsigned DefinitionGuessLanguageImp::AddLanguageRegexlib(const std::string& name,
                                                         LanguageRegexLikelihood likelihood) const {
  // Only the rule is rechecked; language regexlibs take no part in training.
  const unsigned k = binding::AddLanguageRegex(Writing(), REGEXES, name, likelihood);
  CheckSchemeRegexConstraint();
  return k;
}
void DefinitionGuessLanguageImp::RemoveAllLanguageRegexlibs() const {
  binding::RemoveAllLanguageRegexes(Writing(), REGEXES);
  CheckSchemeRegexConstraint();
}

unsigned DefinitionGuessLanguageImp::GetWindowSize() const {
  const BindingSite site = Reading();
  int size = 0;
  ZxCall(session_, zx_lang_defn_window_size_get, site.index, &size);
  // Guards the cast: a negative size reads as 0 instead of a huge unsigned number.
  return size > 0 ? static_cast<unsigned>(size) : 0u;
}
void DefinitionGuessLanguageImp::SetWindowSize(unsigned size) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_lang_defn_window_size_set, site.index, static_cast<int>(size));
  // Trains only after the new size is stored, so that the profile is built with it.
  Train();
}

ScoringBias DefinitionGuessLanguageImp::GetScoringBias() {
  const BindingSite site = Reading();
  int bias = SCORING_BIAS_EQUAL;
  ZxCall(session_, zx_lang_defn_scoring_bias_get, site.index, &bias);
  return ScoringBiasFromCore(bias);
}
void DefinitionGuessLanguageImp::SetScoringBias(ScoringBias bias) const {
  // Converted before Writing(), so that a bias that is refused leaves before the definition is
  // opened for writing. The bias is applied without training.
  const int core = ScoringBiasToCore(bias, SOURCE);
  const BindingSite site = Writing();
  ZxCall(session_, zx_lang_defn_scoring_bias_set, site.index, core);
}

bool DefinitionGuessLanguageImp::OptionBit(int bit) const {
  const BindingSite site = Reading();
  int options = 0;
  ZxCall(session_, zx_lang_defn_options_get, site.index, &options);
  return (options & bit) != 0;
}
// Reads the options, changes one bit and writes them all back, as the engine has one call for the
// whole set. From options 5, switching bit 2 on gives 7; switching bit 4 off then gives 3. It
// writes and trains even when the bit already had the wanted value.
void DefinitionGuessLanguageImp::SetOptionBit(int bit, bool on) const {
  const BindingSite site = Writing();
  int options = 0;
  ZxCall(session_, zx_lang_defn_options_get, site.index, &options);
  ZxCall(session_, zx_lang_defn_options_set, site.index, on ? options | bit : options & ~bit);
  Train();
}

bool DefinitionGuessLanguageImp::GetCaseSensitiveFlag() const {
  return OptionBit(ZX_LANG_CASE_SENSITIVE);
}
void DefinitionGuessLanguageImp::SetCaseSensitiveFlag(bool on) const {
  SetOptionBit(ZX_LANG_CASE_SENSITIVE, on);
}
bool DefinitionGuessLanguageImp::GetUseBookendsFlag() const {
  return OptionBit(ZX_LANG_USE_BOOKENDS);
}
void DefinitionGuessLanguageImp::SetUseBookendsFlag(bool on) const {
  SetOptionBit(ZX_LANG_USE_BOOKENDS, on);
}
bool DefinitionGuessLanguageImp::GetSquashWhitespaceFlag() const {
  return OptionBit(ZX_LANG_SQUASH_WHITESPACE);
}
void DefinitionGuessLanguageImp::SetSquashWhitespaceFlag(bool on) const {
  SetOptionBit(ZX_LANG_SQUASH_WHITESPACE, on);
}

}  // namespace TVPP
