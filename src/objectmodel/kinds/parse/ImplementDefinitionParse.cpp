/*
 * Binds a parse definition to the session engine: tables of engine functions describe its lists,
 * flags and names, and further tables describe its diagram, limits, counts and run results. The
 * DefinitionParseImp methods are thin. Setters call Writing() first and getters mostly Reading()
 * or Current(), then a binding helper or ZxCall does the work with the definition's index. Changes
 * to the tokens or the grammar are followed by a refresh of the boxes in nodes_, so the diagram
 * keeps step with the engine. Run parses one text, then picks the output builder by box type,
 * leaving the types without a builder row to the word analysis.
 */
#include "objectmodel/kinds/parse/ImplementDefinitionParse.h"

#include <set>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/definition/TokenKeeper.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// Names the origin in the binding sites and in the exceptions thrown below.
constexpr char SOURCE[] = "ImplementDefinitionParse";
// These sizes serve both as buffer lengths and as the last entries of the call tables, so a buffer
// passed to an engine getter has to use the constant that belongs to that kind of name.
constexpr std::size_t CATEGORY_SIZE = ZX_PARSE_CATEGORY_NAME_SIZE;
constexpr std::size_t LIBRARY_SIZE = ZX_PARSE_LIBRARY_NAME_SIZE;
constexpr std::size_t TOKEN_SIZE = ZX_DEFN_NAME_SIZE;

// ---- parameter rows ----

const NameListCalls PREPROCESSING = {
    zx_parse_defn_preprocessing_regexlib_name_get_by_index, zx_parse_defn_preprocessing_regexlib_name_set_by_index,
    zx_parse_defn_preprocessing_regexlib_add, zx_parse_defn_preprocessing_regexlib_count_get,
    zx_parse_defn_preprocessing_regexlib_delete_all, LIBRARY_SIZE};
const NameListCalls NORMALIZATION = {
    zx_parse_defn_normalization_regexlib_name_get_by_index, zx_parse_defn_normalization_regexlib_name_set_by_index,
    zx_parse_defn_normalization_regexlib_add, zx_parse_defn_normalization_regexlib_count_get,
    zx_parse_defn_normalization_regexlib_delete_all, LIBRARY_SIZE};
const VocabListCalls VOCABULARIES = {zx_parse_defn_vocabulary_info_get_by_index,
                                     zx_parse_defn_vocabulary_info_set_by_index, zx_parse_defn_vocabulary_add,
                                     zx_parse_defn_vocabulary_count_get, zx_parse_defn_vocabulary_delete_all,
                                     LIBRARY_SIZE};
// Rows are filled by position. The two sizes at the end differ in purpose: the first is for the
// library name, the second for the category name.
const CategorizationListCalls CATEGORIZATION = {
    zx_aaaakb,
    zx_aaaakc,
    // The engine takes the likelihood before the category.
    [](zx_session_info_* s, int index, const char* name, const char* category, int likelihood) {
      // Swaps the last two arguments. A call with category "X" and likelihood 3 reaches the engine
      // as (name, 3, "X"); the lambda captures nothing, so it can still be stored as a plain
      // function pointer.
      return zx_aaaakd(s, index, name, likelihood, category);
    },
    zx_aaaaka,
    zx_aaaakf,
    ZX_PARSE_CAT_REGEXLIB_NAME_SIZE,
    CATEGORY_SIZE};
const DefaultCategoryCalls DEFAULT_CATEGORIES = {zx_aaaakh, zx_aaaaki, zx_aaaakj, zx_aaaakk,
                                                 zx_aaaakl, zx_aaaakg, CATEGORY_SIZE};
const SingleNameCalls CHOPPER = {zx_parse_defn_chopper_name_get, zx_parse_defn_chopper_name_set, LIBRARY_SIZE};
const FlagCalls SURFACE = {zx_aaaajq, zx_aaaajr};
const FlagCalls UPPERCASING = {zx_parse_defn_automatic_uppercasing_get, zx_parse_defn_automatic_uppercasing_set};
const FuzzyCalls FUZZY = {zx_parse_defn_fuzzy_vocab_lookup_params_get, zx_parse_defn_fuzzy_vocab_lookup_params_set};
const ParseOptimizationCalls OPTIMIZATION = {
    zx_parse_defn_opt_params_override_get,       zx_parse_defn_opt_params_override_set,
    zx_parse_defn_opt_params_resource_limit_get, zx_parse_defn_opt_params_resource_limit_set,
    zx_parse_defn_opt_params_scoring_levels_get, zx_parse_defn_opt_params_scoring_levels_set,
    zx_parse_defn_opt_params_input_length_get,   zx_parse_defn_opt_params_input_length_set};

// ---- the diagram ----

unsigned EngineCount(const DefinitionImp& owner, int (*count)(zx_session_info_*, int, int*)) {
  // The braces build the site that binding::Count expects; member functions pass Site() or
  // Reading() instead.
  return binding::Count({owner.Session(), static_cast<int>(owner.Index()), SOURCE}, count);
}

// STORED is fixed by the diagram table that names the function. With true the engine is asked how
// many libraries the definition has; with false the count is 0 and the engine is not asked at all.
template <bool STORED>
NodeImp* MakePreprocessing(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = STORED ? EngineCount(*owner, PREPROCESSING.count) : 0u;
  return GroupLibRegexPreprocessingImp::PoolNew(owner->Session(), std::string(), count, x, y, previous, owner);
}
NodeImp* MakeChop(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  // One chop box, with or without a chopper; the engine is asked only so
  // that a broken definition fails here.
  binding::GetSingle({owner->Session(), static_cast<int>(owner->Index()), SOURCE}, CHOPPER);
  return GroupLibChopImp::PoolNew(owner->Session(), std::string(), 1u, x, y, previous, owner,
                                  static_cast<GroupImp*>(nullptr));
}
NodeImp* MakeCategorization(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupCategorizationImp::PoolNew(owner->Session(), std::string(), x, y, previous, owner,
                                         static_cast<GroupImp*>(nullptr));
}
// A stored definition's one pattern; a new one's box is not yet bound.
template <bool STORED>
NodeImp* MakePattern(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupPatternParseImp::PoolNew(owner->Session(), STORED ? 1u : NO_INDEX, x, y, previous, owner,
                                       static_cast<GroupImp*>(nullptr));
}

// For definitions that already exist. Methods below reach boxes through nodes_ and fixed index
// constants and then cast to the type expected at that place, so the row order has to agree with
// those constants. If a row moves without its constant, the dynamic_cast yields null and the
// method quietly does nothing.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_PARSE, MakeHeadBox<NodeDefinitionParseImp>},
    {GROUP_LIB_REGEX_PREPROCESSING, MakePreprocessing<true>},
    {GROUP_LIB_CHOP, MakeChop},
    {GROUP_CATEGORIZATION, MakeCategorization},
    {GROUP_PATTERN_PARSE, MakePattern<true>},
    {NODE_TOKEN_MAPPINGS_PARSE, MakeBox<NodeTokenMappingsParseImp>},
};
// Same boxes in the same order as DIAGRAM, so the index constants hold for both. Only the
// preprocessing and pattern rows differ, taking the <false> form. A box added to one table belongs
// in the other as well.
const DiagramRow NEW_DIAGRAM[] = {
    {NODE_DEFINITION_PARSE, MakeHeadBox<NodeDefinitionParseImp>},
    {GROUP_LIB_REGEX_PREPROCESSING, MakePreprocessing<false>},
    {GROUP_LIB_CHOP, MakeChop},
    {GROUP_CATEGORIZATION, MakeCategorization},
    {GROUP_PATTERN_PARSE, MakePattern<false>},
    {NODE_TOKEN_MAPPINGS_PARSE, MakeBox<NodeTokenMappingsParseImp>},
};

// Groups of the categorization may grow as the user likes; a definition
// keeps at least one vocabulary.
const LimitRow LIMITS[] = {
    {NODE_LIB_REGEX_CATEGORIZATION, 0, ~0u},
    {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_REGEX_PREPROCESSING, 0, ~0u},
    {NODE_LIB_VOCAB, 1, ~0u},
};

template <int (*COUNT)(zx_session_info_*, int, int*)>
unsigned CountOf(const DefinitionImp& owner, const std::string&) {
  return EngineCount(owner, COUNT);
}
// Turns the single chopper name into a count: a name gives 1, an empty name gives 0. The result of
// the engine call is not looked at, but the buffer starts out zeroed, so a call that writes
// nothing gives 0 too.
unsigned ChopCount(const DefinitionImp& owner, const std::string&) {
  std::vector<char> name(LIBRARY_SIZE, '\0');
  zx_parse_defn_chopper_name_get(owner.Session(), static_cast<int>(owner.Index()), name.data());
  // Ends the text even if the engine filled the whole buffer.
  name.back() = '\0';
  return name[0] != '\0' ? 1u : 0u;
}
// For boxes that occur exactly once whatever the definition holds; it has the same signature as
// the other counters so that it fits in COUNTS.
unsigned One(const DefinitionImp&, const std::string&) {
  return 1;
}

// Counting failures are not reported: the count is then 0.
template <int (*COUNT)(zx_session_info_*, int, int*)>
unsigned QuietCount(const DefinitionImp& owner, const std::string&) {
  // Starts at 0 so that a call which fails without writing still gives 0. The function is called
  // directly and not through ZxCall, which is what keeps a failure quiet.
  int n = 0;
  COUNT(owner.Session(), static_cast<int>(owner.Index()), &n);
  // A negative count must not reach the cast: -1 would become the largest unsigned value, whereas
  // here it becomes 0.
  return n > 0 ? static_cast<unsigned>(n) : 0u;
}

// Looked up by box type, not by position, so the order of the rows carries no meaning here, unlike
// in the diagram tables.
const CountRow COUNTS[] = {
    {NODE_DEFAULT_CATEGORIES, QuietCount<zx_aaaakg>},
    {NODE_LIB_CHOP, ChopCount},
    {NODE_LIB_REGEX_CATEGORIZATION, QuietCount<zx_aaaaka>},
    {NODE_LIB_REGEX_NORMALIZATION, QuietCount<zx_parse_defn_normalization_regexlib_count_get>},
    {NODE_LIB_REGEX_PREPROCESSING, QuietCount<zx_parse_defn_preprocessing_regexlib_count_get>},
    {NODE_LIB_VOCAB, QuietCount<zx_parse_defn_vocabulary_count_get>},
    {NODE_NUMBER_CHECK, One},
    {NODE_PATTERN_PARSE, One},
    {NODE_TOKEN_MAPPINGS_PARSE, One},
};

// The groups whose libraries the definition uses, by position.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionParseImp::PREPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPreprocessingImp>},
    {DefinitionParseImp::CHOP_GROUP_INDEX, LibrariesOfGroup<GroupLibChopImp>},
    {DefinitionParseImp::CATEGORIZATION_GROUP_INDEX, LibrariesOfGroup<GroupCategorizationImp>},
    {DefinitionParseImp::PATTERN_GROUP_INDEX, LibrariesOfGroup<GroupPatternParseImp>},
};

// Takes the buffer by non-const reference because it overwrites the last character with the
// terminator. A full buffer of four characters "ABCD" therefore yields "ABC". The buffer must not
// be empty, since back() needs an element; the callers size theirs with the constants above or
// ZX_GRAMMAR_CATEGORY_SIZE.
std::string Text(std::vector<char>& buffer) {
  buffer.back() = '\0';
  return std::string(buffer.data());
}

// ---- the run ----

// Every box the run answers, the head aside: the builder of each is a row of
// RUN_BUILDERS below or the word analysis.
const NodeType RUN_TYPES[] = {NODE_LIB_REGEX_PREPROCESSING, GROUP_LIB_REGEX_PREPROCESSING, NODE_LIB_CHOP,
                              GROUP_LIB_CHOP, NODE_PATTERN_PARSE, GROUP_PATTERN_PARSE, NODE_TOKEN_MAPPINGS_PARSE,
                              NODE_DEFAULT_CATEGORIES, NODE_LIB_REGEX_CATEGORIZATION, NODE_LIB_VOCAB,
                              GROUP_LIB_VOCAB, NODE_NUMBER_CHECK, GROUP_LIB_REGEX_CATEGORIZATION,
                              GROUP_CATEGORIZATION, NODE_LIB_REGEX_NORMALIZATION, GROUP_LIB_REGEX_NORMALIZATION,
                              NODE_NORMALIZATION_UPPERCASE, GROUP_NORMALIZATION};

const runbuild::PreprocessingCalls<zx_parse_info> PREPROCESSED = {
    zx_parse_info_preprocessed_info_get, zx_parse_info_any_preprocessing_regexlib_matched_get};
// The lambda only drops the session argument, which ChopCalls passes and zx_aaaahh does not take.
const runbuild::ChopCalls<zx_parse_info> CHOPPED = {
    [](zx_session_info_*, zx_parse_info* info, int* count) { return zx_aaaahh(info, count); }, zx_aaaahi};
const runbuild::SolutionCalls<zx_parse_info> SOLUTIONS = {zx_aaaahp, zx_aaaahq, zx_aaaahr,
                                                          zx_parse_info_abandoned_flag_get, zx_aaaahw};
const runbuild::TokenCalls TOKENS = {zx_parse_defn_token_count_get, zx_aaaaqe};

// What one parse gave, as the builders read it.
struct ParseRun {
  // The definition and the input are held by reference, and the record and the tokens are borrowed
  // pointers. A ParseRun is therefore valid only while the Run call that made it is still active.
  const DefinitionParseImp& definition;
  const std::string& input;
  zx_parse_info* info;
  // Written by the parse call together with the tokens; it says how many of them to read, as the
  // buffer itself is sized for ZX_TOKENS_MAX.
  int count;
  const zx_token_* tokens;
  // The index given to Run; of the builders below only the one for a single preprocessing library
  // uses it.
  unsigned index;
};

// build is a plain function pointer, so the lambdas in the table cannot capture anything. Whatever
// a builder needs has to come in through ParseRun.
struct RunBuilderRow {
  NodeType type;
  Output* (*build)(const ParseRun& run);
};

// Covers 7 of the 18 types in RUN_TYPES. The other 11, such as NODE_LIB_VOCAB or
// GROUP_NORMALIZATION, find no row here and go on to RunHelperMorphAnalyzer at the end of Run. A
// new type in RUN_TYPES thus needs either a row here or support in the word analysis.
const RunBuilderRow RUN_BUILDERS[] = {
    {NODE_LIB_REGEX_PREPROCESSING,
     [](const ParseRun& r) { return runbuild::PreprocessingNode(r.definition.Session(), r.info, PREPROCESSED, r.index); }},
    {GROUP_LIB_REGEX_PREPROCESSING,
     [](const ParseRun& r) {
       // The group needs the number of libraries as well as the run record, so the engine is asked
       // for it when the output is built; a single library's box passes its index instead.
       const unsigned n = EngineCount(r.definition, PREPROCESSING.count);
       return runbuild::PreprocessingGroup(r.definition.Session(), r.info, PREPROCESSED, r.input, n);
     }},
    {NODE_LIB_CHOP, [](const ParseRun& r) { return runbuild::ChoppedWords(r.definition.Session(), r.info, CHOPPED); }},
    {GROUP_LIB_CHOP, [](const ParseRun& r) { return runbuild::ChoppedWords(r.definition.Session(), r.info, CHOPPED); }},
    {NODE_PATTERN_PARSE,
     [](const ParseRun& r) { return runbuild::PatternSolutions(r.definition.Session(), r.info, SOLUTIONS); }},
    {GROUP_PATTERN_PARSE,
     [](const ParseRun& r) { return runbuild::PatternSolutions(r.definition.Session(), r.info, SOLUTIONS); }},
    {NODE_TOKEN_MAPPINGS_PARSE,
     [](const ParseRun& r) {
       return runbuild::TokenMappings(r.definition.Session(), r.info, zx_aaaaic, r.count, r.tokens, TOKENS,
                                      static_cast<int>(r.definition.Index()));
     }},
};

}  // namespace

// Composed of tables from the top of this file, in the order WordAnalysisCalls declares them.
const WordAnalysisCalls DefinitionParseImp::WORD_ANALYSIS = {
    VOCABULARIES, FUZZY, CATEGORIZATION, DEFAULT_CATEGORIES};

// Filled by position, so each entry has to stay in the slot KindTraits declares for it. Take care
// inside the nested list of engine calls: two neighbours with the same signature can be swapped
// without the compiler noticing. The nullptr entries hold the places of slots this kind leaves
// empty and cannot simply be dropped, as later entries would move up.
const KindTraits DefinitionParseImp::TRAITS = {
    DEFINITION_PARSE,
    SOURCE,
    MSG_AT_LEAST_ONE_CONTAINED_NODE_INVALID,
    true,  // match, standardization and gender definitions embed it
    false,
    NODE_DEFINITION_PARSE,
    NODE_TOKEN_MAPPINGS_PARSE,
    {zx_aaaavj, zx_parse_defn_datatype_index_get, nullptr, zx_aaaapd, zx_aaaaju, zx_aaaaoy, zx_aaaajd, zx_aaaapf,
     zx_parse_defn_write, zx_aaaapj, zx_parse_defn_comments_get, zx_parse_defn_comments_set,
     zx_parse_defn_layouts_get, zx_parse_defn_layouts_set, zx_aaaakm, nullptr},
    Table(DIAGRAM),
    Table(LIMITS),
    Table(COUNTS),
    {},
    Table(RUN_TYPES),
    Table(NEW_DIAGRAM),
    Table(GROUP_LIBRARIES),
};

// Opens a definition that already has an index. FinishLoad is called from this body and not from
// Kind's constructor; only here do virtual calls reach the overrides of DefinitionParseImp.
DefinitionParseImp::DefinitionParseImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

// Creates a definition from a name and a datatype. Kind's constructor has to run first, since the
// body uses session_ and index_.
DefinitionParseImp::DefinitionParseImp(zx_session_info_* session, const std::string& name,
                                       const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  // Sets the input length parameter of the new definition before FinishCreate runs. An exception
  // leaving this body would not run ~DefinitionParseImp, so the call is wrapped in
  // UnloadOnFailure.
  UnloadOnFailure([&] { ZxCall(session_, zx_parse_defn_opt_params_input_length_set, Int(index_), 2); });
  FinishCreate();
}

// Copies an existing definition under a new name. Unlike creation, no parameter is set here; the
// source is handed on to FinishCopy instead.
DefinitionParseImp::DefinitionParseImp(const DefinitionParseImp* source, const std::string& name,
                                       const std::string& datatype, LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  FinishCopy(source);
}

// ---- the diagram and tokens ----

unsigned DefinitionParseImp::TokenIndexFromName(const std::string& token) const {
  // Searches by position and compares exact, case-sensitive names, at the cost of one engine call
  // for each token until a match. With tokens A, B, C, "C" gives 2 after three calls.
  const unsigned n = binding::Count(Site(), zx_parse_defn_token_count_get);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> name(TOKEN_SIZE, '\0');
    ZxCall(session_, zx_parse_defn_token_name_get, Int(index_), Int(i), name.data());
    if (Text(name) == token) return i;
  }
  // ~0u means not found. It has to be tested before any conversion to int, which is what
  // RequireToken does.
  return ~0u;
}

// The throwing form of the lookup, for engine calls that take a token's position rather than its
// name. Its callers in this file call Writing() beforehand.
int DefinitionParseImp::RequireToken(const std::string& token) const {
  const unsigned i = TokenIndexFromName(token);
  if (i == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_TOKEN);
  return Int(i);
}

void DefinitionParseImp::AddToken(const std::string& datatype, const std::string& token) {
  // A change for another datatype is ignored without an error and before Writing(), so it leaves
  // this definition untouched.
  if (datatype != datatype_) return;
  Writing();
  // The engine reports a position through this variable; nothing here needs it.
  int position = -1;
  ZxCall(session_, zx_aaaapu, Int(index_), token.c_str(), &position);
  // Comes after the engine call, so that the boxes are rebuilt from the changed token list.
  RepopulateNodes();
}

void DefinitionParseImp::RemoveToken(const std::string& datatype, const std::string& token) {
  if (datatype != datatype_) return;
  Writing();
  // The name is resolved to a position while the token still exists. An unknown name throws here,
  // before DropToken is entered.
  DropToken(*this, static_cast<unsigned>(RequireToken(token)), zx_aaaapv);
  RepopulateNodes();
}

void DefinitionParseImp::RenameToken(const std::string& datatype, const std::string& oldName,
                                     const std::string& newName) {
  if (datatype != datatype_) return;
  Writing();
  // The old name is given as a position and the new one as text. RequireToken throws on an unknown
  // old name before the engine is called.
  ZxCall(session_, zx_aaaapw, Int(index_), RequireToken(oldName), newName.c_str());
  // Passes both names on, as after the engine call only the new one can still be looked up.
  RepopulateNodesAfterRename(oldName, newName);
}

// ---- parameters ----

bool DefinitionParseImp::GetSurface() const {
  return binding::GetFlag(Reading(), SURFACE, true);
}
// Setters can be const because the value is stored through the session and not in a member of this
// object.
void DefinitionParseImp::SetSurface(bool surface) const {
  binding::SetFlag(Writing(), SURFACE, surface);
}
// The unnamed string is ignored: the flag belongs to the definition as a whole, so the result is
// the same whatever is passed.
bool DefinitionParseImp::GetAutomaticUppercasing(const std::string&) const {
  return binding::GetFlag(Reading(), UPPERCASING);
}
void DefinitionParseImp::SetAutomaticUppercasing(const std::string&, bool flag) const {
  binding::SetFlag(Writing(), UPPERCASING, flag);
}
// The argument is ignored and 0 is passed on in its place.
ParameterParseOptimizationImp DefinitionParseImp::GetParseOptimization(unsigned) {
  return binding::GetParseOptimization(Reading(), OPTIMIZATION, this, 0);
}
void DefinitionParseImp::SetParseOptimization(const ParameterParseOptimization* settings, unsigned) const {
  binding::SetParseOptimization(Writing(), OPTIMIZATION, settings);
}

std::string DefinitionParseImp::GetPreprocessingRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), PREPROCESSING, k);
}
void DefinitionParseImp::SetPreprocessingRegexlib(const std::string&, unsigned k, const std::string& name) const {
  binding::SetName(Writing(), PREPROCESSING, k, name);
}
unsigned DefinitionParseImp::AddPreprocessingRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), PREPROCESSING, name);
}
void DefinitionParseImp::RemoveAllPreprocessingRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), PREPROCESSING);
}
std::string DefinitionParseImp::GetChop(const std::string&) {
  return binding::GetSingle(Reading(), CHOPPER);
}
void DefinitionParseImp::SetChop(const std::string&, const std::string& name) const {
  binding::SetSingle(Writing(), CHOPPER, name);
}
std::string DefinitionParseImp::GetNormalizationRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), NORMALIZATION, k);
}
void DefinitionParseImp::SetNormalizationRegexlib(const std::string&, unsigned k, const std::string& name) const {
  binding::SetName(Writing(), NORMALIZATION, k, name);
}
unsigned DefinitionParseImp::AddNormalizationRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), NORMALIZATION, name);
}
void DefinitionParseImp::RemoveAllNormalizationRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), NORMALIZATION);
}

// Reads from the pattern box and not directly from the engine. If the box is absent or of another
// type, the result is an empty list and not an error.
void DefinitionParseImp::GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (PATTERN_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupPatternParseImp*>(nodes_[PATTERN_GROUP_INDEX]))
    group->GetCategoriesFromGrammars(out);
}
// Like GetCategoriesFromGrammars, but it goes through two steps, the categorization group and then
// its vocabulary group. If either is missing, out stays empty.
void DefinitionParseImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (CATEGORIZATION_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupCategorizationImp*>(nodes_[CATEGORIZATION_GROUP_INDEX]))
    if (const GroupLibVocabImp* vocabularies = group->Vocabularies()) vocabularies->GetCategoriesFromVocabs(out);
}
void DefinitionParseImp::GetCategories(std::vector<AbbrevDesc>& out, unsigned) const {
  out.clear();
  Current();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  // Only the grammar's name comes from the definition; the categories are then looked up by that
  // name. It is read afresh on each call, so a later SetGrammar takes effect at once.
  ZxCall(session_, zx_aaaaji, Int(index_), grammar.data());
  GrammarCategories(Text(grammar), out, session_, false);
}
void DefinitionParseImp::GetBasicCategories(std::vector<AbbrevDesc>& out) const {
  out.clear();
  Current();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  ZxCall(session_, zx_aaaaji, Int(index_), grammar.data());
  // The last argument is the sole difference from GetCategories, which passes false.
  GrammarCategories(Text(grammar), out, session_, true);
}

void DefinitionParseImp::GetExcludedCategories(std::vector<std::string>& out) const {
  out.clear();
  const unsigned n = binding::Count(Reading(), zx_aaaaya);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> name(CATEGORY_SIZE, '\0');
    ZxCall(session_, zx_aaaayd, Int(index_), Int(i), name.data());
    out.push_back(Text(name));
  }
}
// Takes flags but hands over only the categories marked true: {A: true, B: false, C: true} leads
// to calls for A and C.
void DefinitionParseImp::SetExcludedCategories(const ExcludedCategoryFlags& flags) const {
  Writing();
  // Has to stay ahead of the loop. Entries marked false are merely skipped there, so nothing in
  // the loop takes an earlier exclusion back.
  ZxCall(session_, zx_aaaayc, Int(index_));
  for (const auto& [category, excluded] : flags) {
    if (!excluded) continue;
    int position = -1;
    ZxCall(session_, zx_aaaaxz, Int(index_), category.c_str(), &position);
  }
}

std::string DefinitionParseImp::GetGrammar(unsigned) {
  Current();
  return ReadEngineText<LIBRARY_SIZE>(session_, zx_aaaaji, Int(index_));
}
void DefinitionParseImp::SetGrammar(const std::string& name, unsigned) const {
  Writing();
  ZxCall(session_, zx_aaaajj, Int(index_), name.c_str());
  // Runs after the engine has the new grammar, since it collects the categories through the
  // pattern box and passes them to the token mappings.
  UpdateCategoriesFromGrammar();
}
std::string DefinitionParseImp::GetRootCategory(unsigned) {
  Current();
  return ReadEngineText<CATEGORY_SIZE>(session_, zx_aaaajo, Int(index_));
}
// The engine takes the root category as a position within the grammar, so the name is translated
// first: definition to grammar name, grammar name to grammar index, then a search through its
// categories. With categories A, B, C the name "C" is stored as 2.
void DefinitionParseImp::SetRootCategory(const std::string& name, unsigned) const {
  Writing();
  const std::string grammar = ReadEngineText<LIBRARY_SIZE>(session_, zx_aaaaji, Int(index_));
  int grammarIndex = -1;
  ZxCall(session_, zx_aaaacv, grammar.c_str(), &grammarIndex);
  int n = 0;
  ZxCall(session_, zx_aaaacr, grammarIndex, &n);
  for (int i = 0; i < n; ++i) {
    std::vector<char> category(ZX_GRAMMAR_CATEGORY_SIZE, '\0');
    // Required by the call but not used: derived and other categories are accepted alike.
    int derived = 0;
    ZxCall(session_, zx_aaaacs, grammarIndex, i, category.data(), &derived);
    if (Text(category) != name) continue;
    ZxCall(session_, zx_aaaajp, Int(index_), static_cast<unsigned>(i));
    // Stops at the first match, so that the throw below is reached only when no category has the
    // name.
    return;
  }
  throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_CATEGORY);
}
std::string DefinitionParseImp::GetDefaultToken(unsigned) {
  Current();
  std::vector<char> name(TOKEN_SIZE, '\0');
  // Filled by the engine along with the name; only the name is returned.
  int position = -1;
  ZxCall(session_, zx_aaaaxx, Int(index_), name.data(), &position);
  return Text(name);
}
void DefinitionParseImp::SetDefaultToken(unsigned, const std::string& token) const {
  Writing();
  int position = -1;
  ZxCall(session_, zx_aaaaxy, Int(index_), token.c_str(), &position);
}

// Two nested reads: the outer call gives a token's name and its number of categories, the inner
// one each category by token and category position. A token without categories is still listed,
// with an empty category list.
void DefinitionParseImp::GetTokens(unsigned, std::vector<TokenMapStruct>& out) const {
  out.clear();
  const unsigned n = binding::Count(Reading(), zx_parse_defn_token_count_get);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> name(TOKEN_SIZE, '\0');
    int count = 0;
    ZxCall(session_, zx_aaaaqe, Int(index_), Int(i), name.data(), &count);
    TokenMapStruct entry;
    entry.token = Text(name);
    for (int k = 0; k < count; ++k) {
      std::vector<char> category(CATEGORY_SIZE, '\0');
      ZxCall(session_, zx_aaaajx, Int(index_), Int(i), k, category.data());
      entry.categories.push_back(Text(category));
    }
    out.push_back(std::move(entry));
  }
}
void DefinitionParseImp::AddTokenCategory(const std::string& token, const std::string& category) const {
  Writing();
  // Here the token goes in as a position while the category goes in as text.
  ZxCall(session_, zx_aaaajz, Int(index_), RequireToken(token), category.c_str());
}
void DefinitionParseImp::RemoveAllTokenCategories(const std::string& token) const {
  Writing();
  ZxCall(session_, zx_aaaajy, Int(index_), RequireToken(token));
}

void DefinitionParseImp::GetNoSolutionToken(std::vector<NoSolutionTokenMapStruct>& out) const {
  out.clear();
  const unsigned n = binding::Count(Reading(), zx_aaaaxu);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> name(TOKEN_SIZE, '\0');
    int count = 0;
    ZxCall(session_, zx_aaaaxw, Int(index_), Int(i), name.data(), &count);
    NoSolutionTokenMapStruct entry;
    entry.token = Text(name);
    // Unlike GetTokens, entries with no name or no categories are left out, so the result can be
    // shorter than n.
    if (entry.token.empty() || count <= 0) continue;
    for (int k = 0; k < count; ++k) {
      std::vector<char> category(CATEGORY_SIZE, '\0');
      int maxWords = 0;
      ZxCall(session_, zx_aaaaxt, Int(index_), Int(i), k, category.data(), &maxWords);
      // Negative limits become 0. Without the test a value of -1 would turn into a huge unsigned
      // word limit.
      entry.categories.push_back({Text(category), static_cast<unsigned>(maxWords > 0 ? maxWords : 0)});
    }
    out.push_back(std::move(entry));
  }
}
void DefinitionParseImp::AddNoSolutionToken(const std::string& token) const {
  Writing();
  int position = -1;
  ZxCall(session_, zx_aaaaxs, Int(index_), token.c_str(), &position);
}
void DefinitionParseImp::RemoveNoSolutionToken(const std::string& token) const {
  Writing();
  ZxCall(session_, zx_aaaaxv, Int(index_), token.c_str());
}
void DefinitionParseImp::AddNoSolutionTokenCategory(const std::string& token, const CategoryMaxWords& category) const {
  Writing();
  int position = -1;
  ZxCall(session_, zx_aaaaxp, Int(index_), token.c_str(), category.category.c_str(),
         static_cast<int>(category.maxWords), &position);
}
void DefinitionParseImp::RemoveAllNoSolutionTokenCategories(const std::string& token) const {
  Writing();
  // Writing() has already been called, so the count goes through Site() and not Reading().
  const unsigned n = binding::Count(Site(), zx_aaaaxu);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> name(TOKEN_SIZE, '\0');
    int count = 0;
    ZxCall(session_, zx_aaaaxw, Int(index_), Int(i), name.data(), &count);
    if (Text(name) != token) continue;
    // The position stays 0 while k only counts the calls: as the first entry goes, the next one
    // takes its place. Three categories mean three calls with 0. Passing k instead would skip
    // entries, and count is read once beforehand because the list shrinks.
    for (int k = 0; k < count; ++k) ZxCall(session_, zx_aaaaxq, Int(index_), token.c_str(), 0);
    return;
  }
  // Reached only if no entry has the name; a token that is found with no categories returns
  // normally.
  throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_TOKEN);
}

void DefinitionParseImp::UpdateCategories() const {
  // The set removes duplicates when several vocabularies share a category.
  const std::set<std::string> names = binding::VocabularyCategories(Reading(), VOCABULARIES);
  if (CATEGORIZATION_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<GroupCategorizationImp*>(nodes_[CATEGORIZATION_GROUP_INDEX]))
    group->UpdateCategories(names);
}

void DefinitionParseImp::UpdateCategoriesFromGrammar() const {
  std::vector<AbbrevDesc> categories;
  GetCategoriesFromGrammars(categories);
  std::set<std::string> names;
  // Reduces the descriptions to their abbreviations, each kept once. With no categories the set is
  // empty, and the mappings box is still told so.
  for (const AbbrevDesc& category : categories) names.insert(category.abbreviation);
  if (TOKEN_MAPPINGS_NODE_INDEX >= nodes_.size()) return;
  if (auto* mappings = dynamic_cast<NodeTokenMappingsParseImp*>(nodes_[TOKEN_MAPPINGS_NODE_INDEX]))
    mappings->UpdateFromGrammar(names);
}

// ---- the run ----

OutputNodeTokenMappings* DefinitionParseImp::OutputOfDefinition(const std::string& input) {
  // The token-mapping box's run always builds token mappings.
  return static_cast<OutputNodeTokenMappings*>(Run(input, TRAITS.result, 0, std::string()));
}

// This overload takes already parsed input, which a parse definition does not accept; it throws
// whatever the arguments. Text goes to the overload below.
Output* DefinitionParseImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionParseImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                const std::string&) {
  RunScope run(*this, type, TRAITS);
  // A null result means the scope declined the run, so callers have to check for it;
  // OutputOfDefinition passes the null on.
  if (!run.Proceed()) return nullptr;
  // The record and the token buffer are obtained through the scope object, which stays in place
  // until Run returns. The builders therefore read them while run still exists.
  zx_parse_info* info = run.MakeRecord<zx_parse_info>(zx_aaaahb, zx_aaaahf);
  auto* tokens = static_cast<zx_token_*>(run.Tokens(ZX_TOKENS_MAX * sizeof(zx_token_)));
  int count = 0;
  // The definition is addressed by name here, whereas the other calls in this class use index_.
  // This one call fills the tokens, the count and the record, so the builders must come after it.
  ZxCall(session_, zx_aaaahd, name_.c_str(), input.c_str(), tokens, &count, info);
  const ParseRun parse{*this, input, info, count, tokens, index};
  for (const RunBuilderRow& row : RUN_BUILDERS) {
    if (row.type == type) return row.build(parse);
  }
  zx_morph_analyzer_info* analysis = nullptr;
  // Reached only for types without a builder row. The analysis is taken from the parse record, so
  // no second parse is needed.
  ZxCall(session_, zx_parse_info_morph_analyzer_info_get, info, &analysis);
  Output* output = nullptr;
  return RunHelperMorphAnalyzer(analysis, type, index, &output);
}

}  // namespace TVPP
