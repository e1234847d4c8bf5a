/*
 * Cases a string through the engine and turns the record of that single casing into the output of
 * whichever diagram box was asked for. Run looks up the target case, picks the matching row of
 * FAMILIES, cases the text, then lets the RUN_BUILDERS row for the node type read the stage it
 * needs. The diagram is built from the same parameter rows that the getters and setters use, so a
 * stage shows a library exactly when the engine returns a name for it. Each stage has one name
 * slot, and the Add and RemoveAll members are thin calls to its setter.
 */
#include "objectmodel/kinds/case/ImplementDefinitionCase.h"

#include <memory>
#include <vector>

#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"
#include "objectmodel/diagram/ImplementOutputResults.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionCase";
// One size serves every name row below and the buffer in GetScheme.
constexpr std::size_t LIBRARY_SIZE = CASE_LIBRARY_BUFFER_SIZE;

// ---- parameter rows ----

const SingleNameCalls PREPROCESSING = {zx_aaaasm, zx_aaaasn, LIBRARY_SIZE};
const SingleNameCalls CHOPPER = {zx_case_defn_chopper_name_get, zx_case_defn_chopper_name_set, LIBRARY_SIZE};
const SingleNameCalls KNOWN_PATTERN = {zx_case_defn_known_patrn_rgx_name_get, zx_case_defn_known_patrn_rgx_name_set,
                                       LIBRARY_SIZE};
const SingleNameCalls POSTPROCESSING = {zx_aaaaxk, zx_aaaaxl, LIBRARY_SIZE};
// The scheme's name, its flag word dropped.
const SingleNameCalls KNOWN_WORD = {
    [](zx_session_info_* s, int index, char* name) {
      // The engine returns name and flags together, so the flags need somewhere to go. This row
      // has no setter and serves only to count the stage; the scheme is written by SetScheme,
      // which needs the flags too.
      int options = 0;
      return zx_aaaasq(s, index, name, &options);
    },
    nullptr, LIBRARY_SIZE};
const FlagCalls SURFACE = {zx_case_defn_surface_flag_get, zx_case_defn_surface_flag_set};
const FlagCalls SKIP = {zx_case_defn_skip_regexlib_flag_get, zx_case_defn_skip_regexlib_flag_set};

// ---- the diagram ----

// 1 when the stage names a library; a failing query throws, so that no
// empty stage is shown (and saved back) for a library the engine holds.
template <const SingleNameCalls& CALLS>
unsigned StageCount(const DefinitionImp& owner) {
  // Gives the number of library boxes in a stage. The calls are a template argument, so each stage
  // gets its own function and the makers below can keep the plain signature that DiagramRow takes.
  return binding::GetSingle(SiteOf(owner, SOURCE), CALLS).empty() ? 0u : 1u;
}

// For groups whose PoolNew takes a token name, passed empty here. MakeStage serves the groups that
// take none.
template <class Group, const SingleNameCalls& CALLS>
NodeImp* MakeTokenStage(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return Group::PoolNew(owner->Session(), std::string(), StageCount<CALLS>(*owner), x, y, previous, owner);
}
// Written out separately because the chop group's PoolNew takes one more argument, a GroupImp
// pointer, which is null here.
NodeImp* MakeChop(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupLibChopImp::PoolNew(owner->Session(), std::string(), StageCount<CHOPPER>(*owner), x, y, previous, owner,
                                  static_cast<GroupImp*>(nullptr));
}
template <class Group, const SingleNameCalls& CALLS>
NodeImp* MakeStage(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return Group::PoolNew(owner->Session(), StageCount<CALLS>(*owner), x, y, previous, owner);
}

// Positions 0 to 6 must agree with the index constants in the class: the chopper is row 2 and
// CHOP_GROUP_INDEX is 2, the concatenator is row 5. Moving a row means changing those constants
// and the group library table with it.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_CASE, MakeHeadBox<NodeDefinitionCaseImp>},
    {GROUP_LIB_REGEX_PREPROCESSING, MakeTokenStage<GroupLibRegexPreprocessingImp, PREPROCESSING>},
    {GROUP_LIB_CHOP, MakeChop},
    {GROUP_LIB_SCHEME_KNOWN_WORD, MakeStage<GroupLibSchemeKnownWordImp, KNOWN_WORD>},
    {GROUP_LIB_REGEX_KNOWN_PATTERN, MakeStage<GroupLibRegexKnownPatternImp, KNOWN_PATTERN>},
    {NODE_CASE_CONCATENATOR, MakeBox<NodeCaseConcatenatorImp>},
    {GROUP_LIB_REGEX_POSTPROCESSING, MakeTokenStage<GroupLibRegexPostprocessingImp, POSTPROCESSING>},
};

// Each stage holds no library or one.
const LimitRow LIMITS[] = {
    {NODE_LIB_CHOP, 0, 1},
    {NODE_LIB_REGEX_KNOWN_PATTERN, 0, 1},
    {NODE_LIB_REGEX_POSTPROCESSING, 0, 1},
    {NODE_LIB_REGEX_PREPROCESSING, 0, 1},
    {NODE_LIB_SCHEME_KNOWN_WORD, 0, 1},
};

// Index 5 is absent because the concatenator holds no library.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionCaseImp::PREPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPreprocessingImp>},
    {DefinitionCaseImp::CHOP_GROUP_INDEX, LibrariesOfGroup<GroupLibChopImp>},
    {DefinitionCaseImp::KNOWN_WORD_SCHEME_GROUP_INDEX, LibrariesOfGroup<GroupLibSchemeKnownWordImp>},
    {DefinitionCaseImp::KNOWN_PATTERN_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexKnownPatternImp>},
    {DefinitionCaseImp::POSTPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPostprocessingImp>},
};

// ---- the run ----

const NodeType RUN_TYPES[] = {NODE_LIB_REGEX_PREPROCESSING, GROUP_LIB_REGEX_PREPROCESSING, NODE_LIB_CHOP,
                              GROUP_LIB_CHOP,  NODE_LIB_SCHEME_KNOWN_WORD, GROUP_LIB_SCHEME_KNOWN_WORD,
                              NODE_LIB_REGEX_KNOWN_PATTERN, GROUP_LIB_REGEX_KNOWN_PATTERN, NODE_CASE_CONCATENATOR,
                              NODE_LIB_REGEX_POSTPROCESSING, GROUP_LIB_REGEX_POSTPROCESSING};

// One casing run of the engine and its record's accessors: the engine has
// a family of each per target case, alike but for the names.
struct CasingFamily {
  // Compared in Run with the target case the engine reports for the definition.
  int code;  // the engine's target case
  // init and release belong together: a record must be released by the function of the family that
  // created it, even though all families share the type zx_case_info.
  int (*init)(zx_case_info**);
  int (*release)(zx_case_info*);
  // Takes the definition by name, where most other calls in this code take its index.
  int (*run)(zx_session_info_*, const char* name, const char* input, char* output, int size, zx_case_info*);
  int (*count)(zx_session_info_*, zx_case_info*, int*);
  // Gives the text and its matched flag in one call, unlike the later stages, whose flags have
  // accessors of their own.
  int (*preprocessed)(zx_session_info_*, zx_case_info*, char*, int*);
  int (*concatenated)(zx_session_info_*, zx_case_info*, char*);
  int (*chopped)(zx_session_info_*, zx_case_info*, int, char*);
  // One flag for the whole input; schemeWordMatched below answers for a single word.
  int (*schemeMatched)(zx_session_info_*, zx_case_info*, int*);
  int (*schemeWordMatched)(zx_session_info_*, zx_case_info*, int, int*);
  int (*schemeWord)(zx_session_info_*, zx_case_info*, int, char*);
  int (*patternMatched)(zx_session_info_*, zx_case_info*, int*);
  int (*patternWord)(zx_session_info_*, zx_case_info*, int, char*);
  int (*postprocessedMatched)(zx_session_info_*, zx_case_info*, int*);
};

// Pastes the prefix onto each accessor name: zx_ucase_info_ with concat_string_get gives
// zx_ucase_info_concat_string_get. The word count call takes no session, so a lambda adapts it to
// the common signature. The values are positional and must follow the order of the CasingFamily
// fields.
#define TVPP_CASING_FAMILY(code, init, release, run, prefix)                                                     \
  {code,                                                                                                        \
   init,                                                                                                        \
   release,                                                                                                     \
   run,                                                                                                         \
   [](zx_session_info_*, zx_case_info* record, int* n) { return prefix##word_count_get(record, n); },            \
   prefix##preprocessed_info_get,                                                                               \
   prefix##concat_string_get,                                                                                   \
   prefix##chop_word_get,                                                                                       \
   prefix##known_word_scheme_matched_get,                                                                       \
   prefix##known_word_scheme_word_matched_get,                                                                  \
   prefix##known_word_scheme_word_get,                                                                          \
   prefix##known_pattern_regex_matched_get,                                                                     \
   prefix##known_pattern_regex_word_get,                                                                        \
   prefix##postprocessed_matched_get}

// There is no row for ZX_CASE_NONE, which is how Run recognises a definition without an output
// case.
const CasingFamily FAMILIES[] = {
    TVPP_CASING_FAMILY(ZX_CASE_UPPER, zx_aaaats, zx_aaaatt, zx_uppercase_with_info_nonsurfaced, zx_ucase_info_),
    TVPP_CASING_FAMILY(ZX_CASE_LOWER, zx_aaaatw, zx_aaaatx, zx_lowercase_with_info_nonsurfaced, zx_lcase_info_),
    TVPP_CASING_FAMILY(ZX_CASE_PROPER, zx_case_info_init, zx_case_info_free, zx_propercase_with_info_nonsurfaced,
                       zx_case_info_),
};
#undef TVPP_CASING_FAMILY

// What one casing gave, as the builders read it.
struct CasingRun {
  zx_session_info_* session;
  const CasingFamily& family;
  // Borrowed from the RunScope in Run; builders read it and must not release it.
  zx_case_info* record;
  // Refers to a local string in Run, so a CasingRun must not be kept beyond that call.
  const std::string& cased;
};

// Works for any accessor that reads one word by index: chopped, schemeWord and patternWord all
// share this signature.
std::string WordText(const CasingRun& run, int (*read)(zx_session_info_*, zx_case_info*, int, char*), int i) {
  return runbuild::RecordText(run.session, ZX_CASE_TEXT_SIZE,
                              [&](char* buffer) { return read(run.session, run.record, i, buffer); });
}
// Returns the raw value; callers compare it with 1, so any other number counts as not matched.
int Flag(const CasingRun& run, int (*read)(zx_session_info_*, zx_case_info*, int*)) {
  int flag = 0;
  ZxCheck(run.session, read(run.session, run.record, &flag));
  return flag;
}
int WordCount(const CasingRun& run) {
  int n = 0;
  ZxCheck(run.session, run.family.count(run.session, run.record, &n));
  // A negative count becomes 0. Callers cast the result to unsigned, where -1 would turn into a
  // huge size.
  return n > 0 ? n : 0;
}

Output* Preprocessed(const CasingRun& run) {
  int matched = 0;
  // The lambda fills matched while RecordText runs, so this must stay a statement of its own.
  // Folded into the constructor call below, matched == 1 could be evaluated before it was set.
  const std::string text = runbuild::RecordText(run.session, ZX_CASE_TEXT_SIZE, [&](char* buffer) {
    return run.family.preprocessed(run.session, run.record, buffer, &matched);
  });
  return new OutputNodeSubstitutionImp(text.c_str(), matched == 1);
}

Output* Chopped(const CasingRun& run) {
  // Passes the family's own accessors on, so the count used for chopping does not go through
  // WordCount.
  const runbuild::ChopCalls<zx_case_info> calls = {run.family.count, run.family.chopped, ZX_CASE_TEXT_SIZE};
  return runbuild::ChoppedWords(run.session, run.record, calls);
}

Output* KnownWords(const CasingRun& run) {
  const int n = WordCount(run);
  // Held by unique_ptr until the end because the checked engine calls in the loop can throw;
  // release() then hands the finished output to the caller.
  auto output = std::make_unique<OutputNodeKnownWordImp>(Flag(run, run.family.schemeMatched) == 1,
                                                         static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    int matched = 0;
    ZxCheck(run.session, run.family.schemeWordMatched(run.session, run.record, i, &matched));
    // Pairs each word before the scheme (as chopped) with the same word after it.
    output->Add(WordText(run, run.family.chopped, i), matched == 1, WordText(run, run.family.schemeWord, i));
  }
  return output.release();
}

Output* KnownPatterns(const CasingRun& run) {
  const int n = WordCount(run);
  auto output = std::make_unique<OutputNodeMultiWordTransformImp>(static_cast<unsigned>(n));
  output->Changed(Flag(run, run.family.patternMatched) == 1);
  // The word before this stage is the scheme's result, not the chopped word, since the known-word
  // stage comes first. The c_str() pointers stay valid only until the Add call ends, because the
  // strings are temporaries.
  for (int i = 0; i < n; ++i)
    output->Add(WordText(run, run.family.schemeWord, i).c_str(), WordText(run, run.family.patternWord, i).c_str());
  return output.release();
}

// Changed stays "more than one word": the joining itself is the change.
Output* Concatenated(const CasingRun& run) {
  const int n = WordCount(run);
  const std::string text = runbuild::RecordText(run.session, ZX_CASE_TEXT_SIZE, [&](char* buffer) {
    return run.family.concatenated(run.session, run.record, buffer);
  });
  // With n of 0 or 1 the flag is false; with 2 it is true.
  return new OutputNodeSubstitutionImp(text.c_str(), n > 1);
}

Output* Postprocessed(const CasingRun& run) {
  // The last stage's text is the output of the casing run itself, so only the flag comes from the
  // record.
  return new OutputNodeSubstitutionImp(run.cased.c_str(), Flag(run, run.family.postprocessedMatched) == 1);
}

struct CasingBuilderRow {
  NodeType type;
  Output* (*build)(const CasingRun& run);
};

// Covers the same eleven types as RUN_TYPES, and a type added to one needs adding to the other. A
// library box and its group share a builder, so both give the same output.
const CasingBuilderRow RUN_BUILDERS[] = {
    {NODE_LIB_REGEX_PREPROCESSING, Preprocessed},   {GROUP_LIB_REGEX_PREPROCESSING, Preprocessed},
    {NODE_LIB_CHOP, Chopped},                       {GROUP_LIB_CHOP, Chopped},
    {NODE_LIB_SCHEME_KNOWN_WORD, KnownWords},       {GROUP_LIB_SCHEME_KNOWN_WORD, KnownWords},
    {NODE_LIB_REGEX_KNOWN_PATTERN, KnownPatterns},  {GROUP_LIB_REGEX_KNOWN_PATTERN, KnownPatterns},
    {NODE_CASE_CONCATENATOR, Concatenated},         {NODE_LIB_REGEX_POSTPROCESSING, Postprocessed},
    {GROUP_LIB_REGEX_POSTPROCESSING, Postprocessed},
};

}  // namespace

// Positional, like the tables it gathers. The result type, the postprocessing group, is what
// OutputOfDefinition asks Run for. Libraries are listed through the last entry, the group table,
// and the plain library table stays empty.
const KindTraits DefinitionCaseImp::TRAITS = {
    DEFINITION_CASE,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    true,  // standardization definitions embed it
    false,
    NODE_DEFINITION_CASE,
    GROUP_LIB_REGEX_POSTPROCESSING,
    {zx_case_defn_name_get_by_index_ex, zx_case_defn_datatype_index_get, zx_aaaasv, zx_aaaaui, zx_aaaask, zx_aaaasu,
     zx_aaaauo, zx_aaaasl, zx_case_defn_write, zx_aaaaul, zx_case_defn_comments_get, zx_case_defn_comments_set,
     zx_case_defn_layouts_get, zx_case_defn_layouts_set, nullptr, nullptr},
    Table(DIAGRAM),
    Table(LIMITS),
    {},
    {},
    Table(RUN_TYPES),
    {},
    Table(GROUP_LIBRARIES),
};

DefinitionCaseImp::DefinitionCaseImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

DefinitionCaseImp::DefinitionCaseImp(zx_session_info_* session, const std::string& name,
                                     const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  FinishCreate();
}

DefinitionCaseImp::DefinitionCaseImp(const DefinitionCaseImp* source, const std::string& name,
                                     const std::string& datatype, LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  // The source goes to the base constructor and again to this step, which runs once this object's
  // own overrides are in force.
  FinishCopy(source);
}

// ---- the run ----

OutputNodeSubstitution* DefinitionCaseImp::OutputOfDefinition(const std::string& input) {
  // The output stays owned here until the cast succeeds. Ownership then passes to the caller; a
  // result of another type is deleted and null returned, and a null from Run also ends as null.
  std::unique_ptr<Output> output(Run(input, TRAITS.result, 0, std::string()));
  auto* substitution = dynamic_cast<OutputNodeSubstitution*>(output.get());
  if (substitution) output.release();
  return substitution;
}

Output* DefinitionCaseImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionCaseImp::Run(const std::string& input, const NodeType& type, unsigned, const std::string&) {
  RunScope run(*this, type, TRAITS);
  if (!run.Proceed()) return nullptr;
  int target = ZX_CASE_NONE;
  // Asked of the engine on every run and not cached, so a change made through SetOutputCase takes
  // effect on the next one.
  ZxCall(session_, zx_case_defn_target_case_get, Int(index_), &target);
  const CasingFamily* family = nullptr;
  for (const CasingFamily& row : FAMILIES)
    if (row.code == target) family = &row;
  // Thrown before a record exists, so nothing has been cased at this point.
  if (!family) throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_OUTPUT_CASE);
  zx_case_info* record = run.MakeRecord<zx_case_info>(family->init, family->release);
  std::vector<char> cased(ZX_CASE_TEXT_SIZE, '\0');
  // The engine finds the definition by name_ here, while the target case above was read by index_,
  // so both must refer to the same definition.
  ZxCheck(session_, family->run(session_, name_.c_str(), input.c_str(), cased.data(), static_cast<int>(cased.size()),
                                record));
  cased.back() = '\0';
  // Copied up to the first terminator, which the line above guarantees. The copy must be declared
  // before casing, which holds a reference to it.
  const std::string text(cased.data());
  const CasingRun casing{session_, *family, record, text};
  for (const CasingBuilderRow& row : RUN_BUILDERS)
    if (row.type == type) return row.build(casing);
  // Reached when RUN_BUILDERS has no row for the type.
  throw ExceptionInvalidInputImp(SOURCE, MSG_NODE_TYPE_NOT_VALID);
}

// ---- parameters ----

bool DefinitionCaseImp::GetSurface() const {
  return binding::GetFlag(Reading(), SURFACE, true);
}
void DefinitionCaseImp::SetSurface(bool surface) const {
  binding::SetFlag(Writing(), SURFACE, surface);
}

CaseType DefinitionCaseImp::GetOutputCase(const std::string&) {
  const BindingSite site = Reading();
  int target = ZX_CASE_NONE;
  ZxCall(session_, zx_case_defn_target_case_get, site.index, &target);
  // The engine's case codes are not CaseType values, so they are converted on reading and again on
  // writing.
  return CaseTypeFromCore(target);
}
void DefinitionCaseImp::SetOutputCase(const std::string&, CaseType outputCase) const {
  // Compared as int so that a number cast into the enum is caught as well: 4 or -1 throws, while
  // CASE_NONE passes. Checking before Writing() means a bad value never gets as far as the engine.
  if (static_cast<int>(outputCase) < CASE_LOWER || static_cast<int>(outputCase) > CASE_NONE)
    throw ExceptionInvalidInputImp(SOURCE, MSG_INVALID_OUTPUT_CASE);
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaaup, site.index, CaseTypeToCore(outputCase));
}

std::string DefinitionCaseImp::GetPreprocessingRegexlib(const std::string&, unsigned) {
  return binding::GetSingle(Reading(), PREPROCESSING);
}
void DefinitionCaseImp::SetPreprocessingRegexlib(const std::string&, unsigned, const std::string& name) const {
  binding::SetSingle(Writing(), PREPROCESSING, name);
}
// With a single slot, adding is replacing: after adding "A" and then "B" the stage holds "B", and
// both calls return 0.
unsigned DefinitionCaseImp::AddPreprocessingRegexlib(const std::string& token, const std::string& name) const {
  SetPreprocessingRegexlib(token, 0, name);
  return 0;
}
// Emptying is a write of the empty name, which StageCount later counts as no library.
void DefinitionCaseImp::RemoveAllPreprocessingRegexlibs(const std::string& token) const {
  SetPreprocessingRegexlib(token, 0, std::string());
}

std::string DefinitionCaseImp::GetChop(const std::string&) {
  return binding::GetSingle(Reading(), CHOPPER);
}
void DefinitionCaseImp::SetChop(const std::string&, const std::string& name) const {
  binding::SetSingle(Writing(), CHOPPER, name);
}
void DefinitionCaseImp::RemoveChop(const std::string& token) const {
  SetChop(token, std::string());
}

std::string DefinitionCaseImp::GetPostprocessingRegexlib(unsigned) {
  return binding::GetSingle(Reading(), POSTPROCESSING);
}
void DefinitionCaseImp::SetPostprocessingRegexlib(unsigned, const std::string& name) const {
  binding::SetSingle(Writing(), POSTPROCESSING, name);
}
unsigned DefinitionCaseImp::AddPostprocessingRegexlib(const std::string& name) const {
  SetPostprocessingRegexlib(0, name);
  return 0;
}
void DefinitionCaseImp::RemoveAllPostprocessingRegexlibs() const {
  SetPostprocessingRegexlib(0, std::string());
}

std::string DefinitionCaseImp::GetKnownPatternRegexlib(unsigned) {
  return binding::GetSingle(Reading(), KNOWN_PATTERN);
}
void DefinitionCaseImp::SetKnownPatternRegexlib(unsigned, const std::string& name) const {
  binding::SetSingle(Writing(), KNOWN_PATTERN, name);
}
unsigned DefinitionCaseImp::AddKnownPatternRegexlib(const std::string& name) const {
  SetKnownPatternRegexlib(0, name);
  return 0;
}
void DefinitionCaseImp::RemoveAllKnownPatternRegexlibs() const {
  SetKnownPatternRegexlib(0, std::string());
}
bool DefinitionCaseImp::GetKnownPatternRegexlibSkipFlag(unsigned) const {
  // Leaves out the third argument that GetSurface passes, so the two flags are not read with the
  // same options.
  return binding::GetFlag(Reading(), SKIP);
}
void DefinitionCaseImp::SetKnownPatternRegexlibSkipFlag(unsigned, bool skip) const {
  binding::SetFlag(Writing(), SKIP, skip);
}

// The unnamed element and output case references are never written, so the caller's variables keep
// whatever they held. The call is made directly because the KNOWN_WORD row drops the flag word
// needed here.
void DefinitionCaseImp::GetScheme(const std::string&, unsigned, std::string& name, bool& caseSensitive, bool&,
                                  CaseType&) const {
  const BindingSite site = Reading();
  std::vector<char> buffer(LIBRARY_SIZE, '\0');
  int options = 0;
  ZxCall(session_, zx_aaaasq, site.index, buffer.data(), &options);
  buffer.back() = '\0';
  name = buffer.data();
  caseSensitive = SchemeFlagsFromCore(static_cast<unsigned>(options)).caseSensitive;
}
void DefinitionCaseImp::SetScheme(const std::string&, unsigned, const std::string& name, bool caseSensitive, bool,
                                  CaseType) const {
  SchemeFlags flags;
  // Only case sensitivity is taken from the caller; the other flags keep the defaults of
  // SchemeFlags.
  flags.caseSensitive = caseSensitive;
  const unsigned options = SchemeFlagsToCore(flags, SOURCE);
  const BindingSite site = Writing();
  // Name and flags are stored in one call. To change just the case sensitivity, a caller must pass
  // the current name again, or the scheme is replaced as well.
  ZxCall(session_, zx_aaaasr, site.index, name.c_str(), static_cast<int>(options));
}
unsigned DefinitionCaseImp::AddScheme(const std::string& token, const std::string& name, bool caseSensitive,
                                      bool element, CaseType outputCase) const {
  SetScheme(token, 0, name, caseSensitive, element, outputCase);
  return 0;
}
void DefinitionCaseImp::RemoveAllSchemes(const std::string& token) const {
  // Also resets case sensitivity to false. The last two arguments only fill the signature, as
  // SetScheme ignores them.
  SetScheme(token, 0, std::string(), false, false, CASE_NONE);
}

}  // namespace TVPP
