/*
 * Binds one extraction definition of the engine to the diagram and parameter classes, and turns an
 * extraction run into the output a box shows. The constant tables at the top name the engine
 * calls, the boxes and their counts; TRAITS hands them to the Kind base, while the accessors pass
 * rows to the binding helpers. Setters go through Writing() before they change the engine. Tokens
 * are stored by index but exposed by name, so scheme and pattern methods translate both ways. Run
 * extracts once into a record, then picks a builder by box type, or falls back to joined word
 * analysis.
 */
#include "objectmodel/kinds/extraction/ImplementDefinitionExtraction.h"

#include <memory>
#include <set>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/definition/MorphAnalysisReader.h"
#include "objectmodel/definition/TokenKeeper.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupExtraction.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// Marks the origin in the exceptions raised here, in the engine sites that EngineCount builds, and
// in TRAITS.
constexpr char SOURCE[] = "ImplementDefinitionExtraction";
// These sizes are used to allocate the buffers the engine writes into. Text() claims the last byte
// for the terminator, so at most size minus one characters of a name come back.
constexpr std::size_t CATEGORY_SIZE = ZX_EXTRACTION_CATEGORY_SIZE;
constexpr std::size_t LIBRARY_SIZE = ZX_EXTRACTION_LIBRARY_NAME_SIZE;
constexpr std::size_t TOKEN_SIZE = ZX_DEFN_NAME_SIZE;
constexpr std::size_t TEXT_SIZE = ZX_EXTRACT_INFO_TEXT_SIZE;
static_assert(ZX_EXTRACT_INFO_TEXT_SIZE == ZX_PARSE_INFO_TEXT_SIZE, "the shared builders read record texts of this size");

// ---- parameter rows ----

const NameListCalls PREPROCESSING = {
    zx_extraction_defn_preprocessing_regexlib_name_get_by_index,
    zx_extraction_defn_preprocessing_regexlib_name_set_by_index, zx_extraction_defn_preprocessing_regexlib_add,
    zx_extraction_defn_preprocessing_regexlib_count_get, zx_extraction_defn_preprocessing_regexlib_delete_all,
    LIBRARY_SIZE};
const NameListCalls NORMALIZATION = {
    zx_extraction_defn_normalization_regexlib_name_get_by_index,
    zx_extraction_defn_normalization_regexlib_name_set_by_index, zx_extraction_defn_normalization_regexlib_add,
    zx_extraction_defn_normalization_regexlib_count_get, zx_extraction_defn_normalization_regexlib_delete_all,
    LIBRARY_SIZE};
const VocabListCalls VOCABULARIES = {zx_extraction_defn_vocabulary_info_get_by_index,
                                     zx_extraction_defn_vocabulary_info_set_by_index,
                                     zx_extraction_defn_vocabulary_add, zx_extraction_defn_vocabulary_count_get,
                                     zx_extraction_defn_vocabulary_delete_all, LIBRARY_SIZE};
// The engine keeps the category and likelihood before the regexlib.
const CategorizationListCalls CATEGORIZATION = {
    [](zx_session_info_* s, int index, int k, char* name, char* category, int* likelihood) {
      return zx_extraction_defn_cat_regexlib_info_get(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, int k, const char* name, const char* category, int likelihood) {
      return zx_extraction_defn_cat_regexlib_info_set(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, const char* name, const char* category, int likelihood) {
      return zx_extraction_defn_cat_regexlib_add(s, index, category, likelihood, name);
    },
    zx_extraction_defn_cat_regexlib_count_get,
    zx_extraction_defn_cat_regexlib_delete_all,
    ZX_EXTRACTION_CAT_REGEXLIB_NAME_SIZE,
    CATEGORY_SIZE};
const DefaultCategoryCalls DEFAULT_CATEGORIES = {
    zx_extraction_defn_default_category_info_get,    zx_extraction_defn_default_category_info_set,
    zx_extraction_defn_default_category_add,         zx_extraction_defn_default_category_delete,
    zx_extraction_defn_default_categories_delete_all, zx_extraction_defn_default_category_count_get,
    CATEGORY_SIZE};
const SingleNameCalls CHOPPER = {zx_extraction_defn_chopper_name_get, zx_extraction_defn_chopper_name_set,
                                 LIBRARY_SIZE};
const FlagCalls UPPERCASING = {zx_extraction_defn_automatic_uppercasing_get,
                               zx_extraction_defn_automatic_uppercasing_set};
const FlagCalls PARSER = {zx_extraction_defn_parser_enabled_get, zx_extraction_defn_parser_enabled_set};
// The engine holds the switch as an int while the binding works with unsigned, so both directions
// are adapted here. Reading clamps negatives: -1 becomes 0, whereas 2 stays 2 and isn't reduced to
// 1. The status is returned unchecked, and the enabled value is written even when that status
// reports a failure, so callers must look at the status first.
const FuzzyCalls FUZZY = {
    [](zx_session_info_* s, int index, unsigned* enabled, int* threshold) {
      int on = 0;
      const int status = zx_extraction_defn_fuzzy_vocab_lookup_params_get(s, index, &on, threshold);
      *enabled = on > 0 ? static_cast<unsigned>(on) : 0u;
      return status;
    },
    [](zx_session_info_* s, int index, unsigned enabled, int threshold) {
      return zx_extraction_defn_fuzzy_vocab_lookup_params_set(s, index, static_cast<int>(enabled), threshold);
    }};
// Each of the four settings is a get and set pair in this order. AddPattern also calls the input
// length setter directly, so a new pattern doesn't start from whatever the engine would otherwise
// hold.
const PatternOptimizationCalls OPTIMIZATION = {
    zx_extraction_defn_opt_params_override_get,       zx_extraction_defn_opt_params_override_set,
    zx_extraction_defn_opt_params_resource_limit_get, zx_extraction_defn_opt_params_resource_limit_set,
    zx_extraction_defn_opt_params_scoring_levels_get, zx_extraction_defn_opt_params_scoring_levels_set,
    zx_extraction_defn_opt_params_input_length_get,   zx_extraction_defn_opt_params_input_length_set};

// Translates the element flag into the engine's mode constant for SetPattern and AddPattern.
// GetPattern does the reverse by comparing with ZX_EXTRACTION_ELEMENT, so a mode other than that
// one reads back as a phrase.
int Mode(bool element) {
  return element ? ZX_EXTRACTION_ELEMENT : ZX_EXTRACTION_PHRASE;
}

// Writes a terminator into the last byte before reading, so a buffer the engine filled completely
// can't be read past its end: four bytes holding abcd give "abc". A shorter text ends at its own
// terminator. The buffer must not be empty, because back() needs an element; callers here allocate
// it from the size constants. It is changed in place, which is why it is taken by non-const
// reference.
std::string Text(std::vector<char>& buffer) {
  buffer.back() = '\0';
  return std::string(buffer.data());
}

// ---- the diagram ----

unsigned EngineCount(const DefinitionImp& owner, int (*count)(zx_session_info_*, int, int*)) {
  return binding::Count({owner.Session(), static_cast<int>(owner.Index()), SOURCE}, count);
}

// The group starts with as many boxes as the definition has preprocessing libraries in the engine
// at this moment, so the owner's session and index must already be valid. A count of zero is
// passed on and gives a group without library boxes.
NodeImp* MakePreprocessing(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = EngineCount(*owner, PREPROCESSING.count);
  return GroupLibRegexPreprocessingImp::PoolNew(owner->Session(), std::string(), count, x, y, previous, owner);
}
// One chop box, with or without a chopper.
NodeImp* MakeChop(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupLibChopImp::PoolNew(owner->Session(), std::string(), 1u, x, y, previous, owner,
                                  static_cast<GroupImp*>(nullptr));
}
// As with preprocessing, the number of boxes follows the engine's current scheme count, which may
// be zero.
NodeImp* MakeSchemes(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = EngineCount(*owner, zx_extraction_defn_scheme_count_get);
  return GroupLibSchemeExtractionImp::PoolNew(owner->Session(), count, x, y, previous, owner);
}

// Row order matters: GROUP_LIBRARIES and UsedStage() reach the groups by fixed index constants, so
// a row that is moved or inserted here needs those constants to move with it.
const DiagramRow DIAGRAM[] = {
    {NODE_DEFINITION_EXTRACTION, MakeHeadBox<NodeDefinitionExtractionImp>},
    {GROUP_LIB_REGEX_PREPROCESSING, MakePreprocessing},
    {GROUP_LIB_CHOP, MakeChop},
    {GROUP_LIB_SCHEME_EXTRACTION, MakeSchemes},
    {GROUP_EXTRACTION, MakeBox<GroupExtractionImp>},
    {NODE_TOKEN_MAPPINGS_EXTRACTION, MakeBox<NodeTokenMappingsExtractionImp>},
};

// Lists may shrink to none, except the vocabularies and the patterns.
const LimitRow LIMITS[] = {
    {NODE_LIB_REGEX_CATEGORIZATION, 0, ~0u}, {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_REGEX_PREPROCESSING, 0, ~0u},  {NODE_LIB_SCHEME_EXTRACTION, 0, ~0u},
    {NODE_LIB_VOCAB, 1, ~0u},                {NODE_PATTERN_EXTRACTION, 1, ~0u},
};

// Taking the engine function as a template argument gives each count its own plain function, so it
// can stand in the table below without a captured value. The string argument is there for the
// table's signature and is ignored, because these counts depend on the definition alone.
template <int (*COUNT)(zx_session_info_*, int, int*)>
unsigned CountOf(const DefinitionImp& owner, const std::string&) {
  return EngineCount(owner, COUNT);
}
// For a box that is always present once and has no list in the engine to count.
unsigned One(const DefinitionImp&, const std::string&) {
  return 1;
}

// The number check is the one row with a fixed count; the others ask the engine each time, so they
// follow additions and removals without a cached number to keep in step.
const CountRow COUNTS[] = {
    {NODE_DEFAULT_CATEGORIES, CountOf<zx_extraction_defn_default_category_count_get>},
    {NODE_LIB_REGEX_CATEGORIZATION, CountOf<zx_extraction_defn_cat_regexlib_count_get>},
    {NODE_LIB_REGEX_NORMALIZATION, CountOf<zx_extraction_defn_normalization_regexlib_count_get>},
    {NODE_LIB_REGEX_PREPROCESSING, CountOf<zx_extraction_defn_preprocessing_regexlib_count_get>},
    {NODE_LIB_SCHEME_EXTRACTION, CountOf<zx_extraction_defn_scheme_count_get>},
    {NODE_LIB_VOCAB, CountOf<zx_extraction_defn_vocabulary_count_get>},
    {NODE_NUMBER_CHECK, One},
    {NODE_PATTERN_EXTRACTION, CountOf<zx_extraction_defn_pattern_count_get>},
};

// The groups whose boxes name library files, by position.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionExtractionImp::PREPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPreprocessingImp>},
    {DefinitionExtractionImp::CHOP_GROUP_INDEX, LibrariesOfGroup<GroupLibChopImp>},
    {DefinitionExtractionImp::EXTRACTION_SCHEME_GROUP_INDEX, LibrariesOfGroup<GroupLibSchemeExtractionImp>},
    {DefinitionExtractionImp::EXTRACTION_GROUP_INDEX, LibrariesOfGroup<GroupExtractionImp>},
};

// ---- the run ----

// Every box the run answers, the head aside: a row of RUN_BUILDERS below or
// the word analysis.
const NodeType RUN_TYPES[] = {NODE_LIB_REGEX_PREPROCESSING, GROUP_LIB_REGEX_PREPROCESSING, NODE_LIB_CHOP,
                              GROUP_LIB_CHOP, NODE_LIB_SCHEME_EXTRACTION, GROUP_LIB_SCHEME_EXTRACTION,
                              NODE_PATTERN_EXTRACTION, GROUP_PATTERN_EXTRACTION, GROUP_EXTRACTION,
                              NODE_TOKEN_MAPPINGS_EXTRACTION, NODE_DEFAULT_CATEGORIES, NODE_LIB_REGEX_CATEGORIZATION,
                              NODE_LIB_VOCAB, GROUP_LIB_VOCAB, NODE_NUMBER_CHECK, GROUP_LIB_REGEX_CATEGORIZATION,
                              GROUP_CATEGORIZATION, NODE_LIB_REGEX_NORMALIZATION, GROUP_LIB_REGEX_NORMALIZATION,
                              NODE_NORMALIZATION_UPPERCASE, GROUP_NORMALIZATION};

// The shared preprocessing builders are written against a record type, and this row supplies the
// readers for zx_extract_info. The same row serves the single box and the whole group.
const runbuild::PreprocessingCalls<zx_extract_info> PREPROCESSED = {
    zx_extract_info_preprocessed_info_get, zx_extract_info_any_preprocessing_regexlib_matched_get};
const runbuild::ChopCalls<zx_extract_info> CHOPPED = {zx_extract_info_chopped_word_list_count_get,
                                                      zx_extract_info_chopped_word_get};

// What one extraction gave, as the builders read it.
struct ExtractionRun {
  const DefinitionExtractionImp& definition;
  const std::string& input;
  zx_extract_info* info;
  // Number of entries written to tokens by the extraction, not a count from the record.
  int count;
  const zx_token_* tokens;
  // Position of the box within its list; only builders for a single library, scheme or pattern use
  // it.
  unsigned index;

  zx_session_info_* Session() const { return definition.Session(); }
  int Definition() const { return static_cast<int>(definition.Index()); }
  // Negative results are clamped to zero, so callers may use the count as a loop bound or convert
  // it to unsigned without a wrap to a huge value.
  int RecordCount(int (*count)(zx_session_info_*, zx_extract_info*, int*)) const {
    int n = 0;
    ZxCall(Session(), count, info, &n);
    return n > 0 ? n : 0;
  }
  template <class F>
  std::string RecordText(F&& read) const {
    return runbuild::RecordText(Session(), TEXT_SIZE, std::forward<F>(read));
  }
};

// ---- schemes ----

struct KnownWord {
  int scheme;
  int word;
  int token;
};

// Each chopped word with the token of the first scheme up to s that took
// it (empty for none); Changed when scheme s itself took a word.
Output* SchemeNode(const ExtractionRun& r, unsigned s) {
  const int words = r.RecordCount(zx_extract_info_chopped_word_list_count_get);
  const int known = r.RecordCount(zx_extract_info_known_word_count_get);
  std::vector<KnownWord> records;
  for (int j = 0; j < known; ++j) {
    KnownWord record{-1, -1, -1};
    // The call is made for the three numbers it stores in the record. The engine function also
    // writes the scheme's name and needs a buffer for it, which RecordText provides; the resulting
    // text is dropped.
    r.RecordText([&](char* scheme) {
      return zx_extract_info_known_word_info_get(r.Session(), r.info, j, scheme, &record.scheme, &record.word,
                                                 &record.token);
    });
    records.push_back(record);
  }
  auto output = std::make_unique<OutputNodeMultiWordTransformImp>(static_cast<unsigned>(words));
  for (int w = 0; w < words; ++w) {
    const std::string word =
        r.RecordText([&](char* buffer) { return zx_extract_info_chopped_word_get(r.Session(), r.info, w, buffer); });
    std::string token;
    for (const KnownWord& record : records) {
      // The sign test has to come before the cast: a scheme of -1 turned into unsigned would be
      // the largest value. The first record that passes wins, so when two qualify for one word,
      // the engine's record order decides.
      if (record.word != w || record.scheme < 0 || static_cast<unsigned>(record.scheme) > s) continue;
      token = r.definition.TokenNameFromIndex(record.token);
      if (static_cast<unsigned>(record.scheme) == s) output->Changed(true);
      break;
    }
    output->Add(word.c_str(), token.c_str());
  }
  // Ownership passes to the caller. Until here the unique_ptr frees the output if a read of the
  // record throws.
  return output.release();
}

// The group shows the state after its last scheme, which is SchemeNode for index n - 1; the early
// return for an empty list keeps that subtraction from wrapping. Changed is then replaced, because
// SchemeNode reports only on the last scheme, while the group counts as changed when any scheme
// took a word. With three schemes where only the first matched, the node says unchanged and the
// group says changed.
Output* SchemeGroup(const ExtractionRun& r) {
  const unsigned n = EngineCount(r.definition, zx_extraction_defn_scheme_count_get);
  if (n == 0) return new OutputNodeMultiWordTransformImp(0);
  std::unique_ptr<Output> output(SchemeNode(r, n - 1));
  static_cast<OutputNodeMultiWordTransformImp&>(*output).Changed(
      r.RecordCount(zx_extract_info_known_word_count_get) > 0);
  return output.release();
}

// ---- patterns ----

// A pattern of the definition as a cluster entry shows it.
struct PatternShown {
  std::string root;
  int weight = 0;
  int maximumMatches = 0;
  std::vector<SoughtCategoryTokenStruct> sought;
};

// Reads the settings from the definition, not from the run's record, so they are the same for each
// cluster and one read per pattern is enough. The mode is fetched only because the engine call
// returns it along with the rest.
PatternShown ReadPattern(const ExtractionRun& r, int p) {
  PatternShown shown;
  std::vector<char> root(CATEGORY_SIZE, '\0');
  int mode = 0;
  ZxCall(r.Session(), zx_extraction_defn_pattern_info_get, r.Definition(), p, root.data(), &mode, &shown.weight,
         &shown.maximumMatches);
  shown.root = Text(root);
  int n = 0;
  ZxCall(r.Session(), zx_extraction_defn_pattern_sought_cat_count_get, r.Definition(), p, &n);
  for (int j = 0; j < n; ++j) {
    std::vector<char> category(CATEGORY_SIZE, '\0');
    int token = -1;
    ZxCall(r.Session(), zx_extraction_defn_pattern_sought_cat_info_get, r.Definition(), p, j, category.data(),
           &token);
    shown.sought.push_back({Text(category), r.definition.TokenNameFromIndex(token)});
  }
  return shown;
}

// Negative engine values become 0 instead of wrapping: 7 stays 7, -1 gives 0.
unsigned Unsigned(int value) {
  return value > 0 ? static_cast<unsigned>(value) : 0u;
}

// Pattern q's result in cluster i, with its solutions.
void AddPatternResult(const ExtractionRun& r, OutputNodePatternExtractionImp& output,
                      OutputClusterSolutionStruct* entry, int i, int q, const PatternShown& shown) {
  zx_session_info_* s = r.Session();
  zx_morph_analyzer_info* analysis = nullptr;
  ZxCall(s, zx_extract_info_morph_analyzer_info_get, r.info, i, &analysis);
  int winner = 0;
  ZxCall(s, zx_extract_info_pattern_winner_get, r.info, i, q, &winner);
  int type = 0;
  ZxCall(s, zx_extract_info_pattern_solution_type_get, r.info, i, q, &type);
  int start = 0;
  int stop = 0;
  std::string matched;
  if (type != 0) {
    output.Changed(true);
    ZxCall(s, zx_extract_info_pattern_index_range_get, r.info, i, q, &start, &stop);
    matched = r.RecordText(
        [&](char* buffer) { return zx_extract_info_pattern_matched_string_get(s, r.info, i, q, buffer); });
  }
  // The returned position identifies this pattern within the cluster entry, and the solutions
  // below are attached through it, so the pattern must be added before them.
  const unsigned position =
      output.AddPatternToCluster(entry, shown.root, shown.sought, static_cast<unsigned>(q), Unsigned(shown.weight),
                                 Unsigned(shown.maximumMatches), winner == 1, matched, Unsigned(start), Unsigned(stop));
  if (type != 1) return;
  int solutions = 0;
  ZxCall(s, zx_extract_info_pattern_parse_solution_count_get, r.info, i, q, &solutions);
  // CopyRule calls this for the piece of text a rule covers. The text belongs to cluster i, so the
  // lambda captures that index and is built anew for each call of this function.
  const runbuild::SubStringOf subString = [&](zx_solution_rule* rule) {
    return r.RecordText([&](char* buffer) {
      return zx_extract_info_pattern_parse_solution_rule_string_get(s, r.info, i, rule, buffer);
    });
  };
  for (int k = 0; k < solutions; ++k) {
    auto solution = std::make_unique<OutputSolutionImp>();
    int score = 0;
    ZxCall(s, zx_extract_info_pattern_parse_solution_score_get, r.info, i, q, k, &score);
    solution->Score(Unsigned(score));
    zx_solution_rule* raw = nullptr;
    const int status = zx_extract_info_pattern_parse_solution_rule_get(s, r.info, i, q, k, &raw);
    // The handle takes over the raw rule before the status is checked. If ZxCheck throws, a rule
    // the engine handed back is still freed. The output keeps its own copy made by CopyRule, so
    // the engine's rule can go at the end of each pass.
    runbuild::RuleHandle top(raw, runbuild::RuleFree{s});
    ZxCheck(s, status);
    solution->Rule(runbuild::CopyRule(s, top.get(), subString).release());
    output.AddSolutionToPattern(entry, position, solution.release());
  }
}

// Patterns 0 to p under every cluster; Changed when pattern p found
// something in a cluster.  Final: solutions best first, winners as clusters.
Output* PatternNode(const ExtractionRun& r, unsigned p, bool final) {
  auto output = std::make_unique<OutputNodePatternExtractionImp>();
  const int clusters = r.RecordCount(zx_extract_info_cluster_count_get);
  zx_session_info_* s = r.Session();
  for (unsigned q = 0; q <= p; ++q) {
    // Clearing the flag on each pass leaves only the last pattern's effect. If pattern 0 matched
    // and pattern 1 did not, a run for p = 1 ends unchanged.
    output->Changed(false);
    std::unique_ptr<PatternShown> shown;  // read at the first cluster
    for (int i = 0; i < clusters; ++i) {
      int parent = -1;
      int start = 0;
      int end = 0;
      ZxCall(s, zx_extract_info_cluster_parent_index_get, r.info, i, &parent);
      const std::string text =
          r.RecordText([&](char* buffer) { return zx_extract_info_cluster_string_get(s, r.info, i, buffer); });
      ZxCall(s, zx_extract_info_cluster_start_pos_get, r.info, i, &start);
      ZxCall(s, zx_extract_info_cluster_end_pos_get, r.info, i, &end);
      OutputClusterSolutionStruct* entry =
          output->AddCluster(static_cast<unsigned>(i), text, Unsigned(start), Unsigned(end),
                             parent < 0 ? OutputNodePatternExtractionImp::NO_PARENT : static_cast<unsigned>(parent),
                             ~0u);
      if (!shown) shown = std::make_unique<PatternShown>(ReadPattern(r, static_cast<int>(q)));
      AddPatternResult(r, *output, entry, i, static_cast<int>(q), *shown);
    }
  }
  // Must wait until all patterns are in, since the entries and positions used while adding refer
  // to the unsorted state.
  if (final) {
    output->Sort();
    output->ModifyClusters();
  }
  return output.release();
}

// Shows all patterns by running PatternNode for the last one, with the empty list handled first so
// that n - 1 can't wrap. PatternNode's flag covers only that last pattern, so it is replaced: the
// group is changed when anything remains in the result after the final clustering.
Output* PatternGroup(const ExtractionRun& r) {
  const unsigned n = EngineCount(r.definition, zx_extraction_defn_pattern_count_get);
  if (n == 0) return new OutputNodePatternExtractionImp();
  std::unique_ptr<Output> output(PatternNode(r, n - 1, true));
  auto& patterns = static_cast<OutputNodePatternExtractionImp&>(*output);
  patterns.Changed(!patterns.Result().empty());
  return output.release();
}

// Pairs a box type with the function that builds its output. The pointer returned is new and
// belongs to the caller.
struct RunBuilderRow {
  NodeType type;
  Output* (*build)(const ExtractionRun& run);
};

// Run() takes the first row whose type matches. A type listed in RUN_TYPES but missing here is
// treated as word analysis, so a new box that shows anything else needs a row in both tables.
const RunBuilderRow RUN_BUILDERS[] = {
    {NODE_LIB_REGEX_PREPROCESSING,
     [](const ExtractionRun& r) { return runbuild::PreprocessingNode(r.Session(), r.info, PREPROCESSED, r.index); }},
    {GROUP_LIB_REGEX_PREPROCESSING,
     [](const ExtractionRun& r) {
       // Uses the count stored in the run's record, so the group describes the libraries as this
       // extraction saw them.
       const int n = r.RecordCount(zx_extract_info_preproc_rgx_count_get);
       return runbuild::PreprocessingGroup(r.Session(), r.info, PREPROCESSED, r.input, static_cast<unsigned>(n));
     }},
    {NODE_LIB_CHOP, [](const ExtractionRun& r) { return runbuild::ChoppedWords(r.Session(), r.info, CHOPPED); }},
    {GROUP_LIB_CHOP, [](const ExtractionRun& r) { return runbuild::ChoppedWords(r.Session(), r.info, CHOPPED); }},
    {NODE_LIB_SCHEME_EXTRACTION, [](const ExtractionRun& r) { return SchemeNode(r, r.index); }},
    {GROUP_LIB_SCHEME_EXTRACTION, SchemeGroup},
    {NODE_PATTERN_EXTRACTION, [](const ExtractionRun& r) { return PatternNode(r, r.index, true); }},
    {GROUP_PATTERN_EXTRACTION, PatternGroup},
    {GROUP_EXTRACTION, PatternGroup},
    {NODE_TOKEN_MAPPINGS_EXTRACTION,
     [](const ExtractionRun& r) {
       // Entry i is the definition's token i: the engine writes them in order.
       return runbuild::TokenPairs(r.count, r.tokens,
                                   [&](unsigned i) { return r.definition.TokenNameFromIndex(static_cast<int>(i)); });
     }},
};

}  // namespace

// Groups the engine calls for vocabularies, fuzzy lookup and categorization. The rows it uses are
// defined earlier in the same source file, so they are initialized before it; keep that order.
const WordAnalysisCalls DefinitionExtractionImp::WORD_ANALYSIS = {
    VOCABULARIES, FUZZY, CATEGORIZATION, DEFAULT_CATEGORIES};

// Describes this kind to the shared base. The initializer is positional, so entries can't be
// reordered or left out. The result box type set here is also the one OutputOfDefinition() runs.
const KindTraits DefinitionExtractionImp::TRAITS = {
    DEFINITION_EXTRACTION,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    false,
    false,
    NODE_DEFINITION_EXTRACTION,
    NODE_TOKEN_MAPPINGS_EXTRACTION,
    {zx_extraction_defn_name_get_by_index, zx_extraction_defn_datatype_index_get, zx_extraction_defn_add,
     zx_extraction_defn_copy, zx_extraction_defn_datatype_index_set, zx_extraction_defn_valid_set,
     zx_extraction_defn_name_set, zx_extraction_defn_editable_flag_get, zx_extraction_defn_write,
     zx_extraction_defn_unload, zx_extraction_defn_comments_get, zx_extraction_defn_comments_set,
     zx_extraction_defn_layouts_get, zx_extraction_defn_layouts_set, nullptr, nullptr},
    Table(DIAGRAM),
    Table(LIMITS),
    Table(COUNTS),
    {},
    Table(RUN_TYPES),
    {},
    Table(GROUP_LIBRARIES),
};

// Attaches to a definition the engine already holds at this index. The finishing step runs in the
// body, once the Kind base is built and virtual calls resolve to this class; the two constructors
// below follow the same pattern for a new definition and for a copy.
DefinitionExtractionImp::DefinitionExtractionImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

DefinitionExtractionImp::DefinitionExtractionImp(zx_session_info_* session, const std::string& name,
                                                 const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  FinishCreate();
}

DefinitionExtractionImp::DefinitionExtractionImp(const DefinitionExtractionImp* source, const std::string& name,
                                                 const std::string& datatype, LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  FinishCopy(source);
}

// ---- the diagram and tokens ----

unsigned DefinitionExtractionImp::TokenIndexFromName(const std::string& token) const {
  const unsigned n = binding::Count(Site(), zx_extraction_defn_token_count_get);
  for (unsigned i = 0; i < n; ++i)
    if (TokenNameFromIndex(Int(i)) == token) return i;
  return ~0u;
}

// A negative index stands for no token and gives an empty name without asking the engine. The run
// builders rely on this for records whose token stays at -1.
std::string DefinitionExtractionImp::TokenNameFromIndex(int i) const {
  if (i < 0) return std::string();
  std::vector<char> name(TOKEN_SIZE, '\0');
  ZxCall(session_, zx_extraction_defn_token_name_get, Int(index_), i, name.data());
  return Text(name);
}

// Turns the ~0u of a failed lookup into an exception, so an unknown name never reaches the engine
// as an index.
int DefinitionExtractionImp::RequireToken(const std::string& token) const {
  const unsigned i = TokenIndexFromName(token);
  if (i == ~0u) throw ExceptionInvalidInputImp(SOURCE, MSG_NO_SUCH_TOKEN);
  return Int(i);
}

// A token of another datatype is ignored silently, not treated as an error; removing and renaming
// do the same. The diagram is refreshed last, because its boxes have to reflect the engine's new
// token list.
void DefinitionExtractionImp::AddToken(const std::string& datatype, const std::string& token) {
  if (datatype != datatype_) return;
  Writing();
  int position = -1;
  ZxCall(session_, zx_extraction_defn_token_add, Int(index_), token.c_str(), &position);
  RepopulateNodes();
}

void DefinitionExtractionImp::RemoveToken(const std::string& datatype, const std::string& token) {
  if (datatype != datatype_) return;
  Writing();
  // An unknown name throws in RequireToken(), before anything is deleted.
  DropToken(*this, static_cast<unsigned>(RequireToken(token)), zx_extraction_defn_token_delete);
  RepopulateNodes();
}

void DefinitionExtractionImp::RenameToken(const std::string& datatype, const std::string& oldName,
                                          const std::string& newName) {
  if (datatype != datatype_) return;
  Writing();
  // The old name is looked up while the arguments are evaluated, so an unknown token throws before
  // the engine is called. The refresh below gets both names because the old one can no longer be
  // found in the engine.
  ZxCall(session_, zx_extraction_defn_token_name_set, Int(index_), RequireToken(oldName), newName.c_str());
  RepopulateNodesAfterRename(oldName, newName);
}

void DefinitionExtractionImp::GetTokens(std::vector<std::string>& out) const {
  out.clear();
  const unsigned n = binding::Count(Reading(), zx_extraction_defn_token_count_get);
  for (unsigned i = 0; i < n; ++i) out.push_back(TokenNameFromIndex(Int(i)));
}

// ---- parameters ----

bool DefinitionExtractionImp::GetAutomaticUppercasing(const std::string&) const {
  return binding::GetFlag(Reading(), UPPERCASING);
}
void DefinitionExtractionImp::SetAutomaticUppercasing(const std::string&, bool flag) const {
  binding::SetFlag(Writing(), UPPERCASING, flag);
}
ParameterParseOptimizationImp DefinitionExtractionImp::GetParseOptimization(unsigned pattern) {
  return binding::GetPatternOptimization(Reading(), OPTIMIZATION, this, pattern);
}
void DefinitionExtractionImp::SetParseOptimization(const ParameterParseOptimization* settings,
                                                   unsigned pattern) const {
  binding::SetPatternOptimization(Writing(), OPTIMIZATION, settings, pattern);
}

std::string DefinitionExtractionImp::GetPreprocessingRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), PREPROCESSING, k);
}
void DefinitionExtractionImp::SetPreprocessingRegexlib(const std::string&, unsigned k,
                                                       const std::string& name) const {
  binding::SetName(Writing(), PREPROCESSING, k, name);
}
unsigned DefinitionExtractionImp::AddPreprocessingRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), PREPROCESSING, name);
}
void DefinitionExtractionImp::RemoveAllPreprocessingRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), PREPROCESSING);
}
std::string DefinitionExtractionImp::GetChop(const std::string&) {
  return binding::GetSingle(Reading(), CHOPPER);
}
void DefinitionExtractionImp::SetChop(const std::string&, const std::string& name) const {
  // Checked before Writing(), so a refused empty name leaves the definition untouched.
  if (name.empty()) throw ExceptionInvalidInputImp(SOURCE, MSG_EMPTY_STRING);
  binding::SetSingle(Writing(), CHOPPER, name);
}
std::string DefinitionExtractionImp::GetNormalizationRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), NORMALIZATION, k);
}
void DefinitionExtractionImp::SetNormalizationRegexlib(const std::string&, unsigned k,
                                                       const std::string& name) const {
  binding::SetName(Writing(), NORMALIZATION, k, name);
}
unsigned DefinitionExtractionImp::AddNormalizationRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), NORMALIZATION, name);
}
void DefinitionExtractionImp::RemoveAllNormalizationRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), NORMALIZATION);
}

void DefinitionExtractionImp::GetExtractionScheme(unsigned k, std::string& name, bool& caseSensitive,
                                                  std::string& token) const {
  Current();
  std::vector<char> scheme(LIBRARY_SIZE, '\0');
  int position = -1;
  int sensitive = 0;
  // The engine stores the scheme's token as an index, which is turned back into a name below. If
  // the index comes back negative, the token is an empty string.
  ZxCall(session_, zx_extraction_defn_scheme_info_get, Int(index_), Int(k), &position, scheme.data(), &sensitive);
  name = Text(scheme);
  caseSensitive = sensitive == 1;
  token = TokenNameFromIndex(position);
}
void DefinitionExtractionImp::SetExtractionScheme(unsigned k, const std::string& name, bool caseSensitive,
                                                  const std::string& token) const {
  Writing();
  // Resolving the token first means that an unknown name throws while the scheme still has its old
  // settings.
  const int position = RequireToken(token);
  ZxCall(session_, zx_extraction_defn_scheme_info_set, Int(index_), Int(k), position, name.c_str(),
         caseSensitive ? 1 : 0);
}
unsigned DefinitionExtractionImp::AddExtractionScheme(const std::string& name, bool caseSensitive,
                                                      const std::string& token) const {
  Writing();
  const int position = RequireToken(token);
  ZxCall(session_, zx_extraction_defn_scheme_add, Int(index_), position, name.c_str(), caseSensitive ? 1 : 0);
  // The add call reports no position, so the index is derived from the new count: with three
  // schemes before, the count is now four and 3 is returned.
  return binding::Count(Site(), zx_extraction_defn_scheme_count_get) - 1;
}
void DefinitionExtractionImp::RemoveAllExtractionSchemes() const {
  Writing();
  ZxCall(session_, zx_extraction_defn_schemes_delete_all, Int(index_));
}

// Returns null in three cases: the diagram has no box at that position, the box is of another
// class, or the stage is switched off. Callers take null to mean there are no categories to
// collect or update.
const GroupExtractionImp* DefinitionExtractionImp::UsedStage() const {
  if (EXTRACTION_GROUP_INDEX >= nodes_.size()) return nullptr;
  const auto* stage = dynamic_cast<const GroupExtractionImp*>(nodes_[EXTRACTION_GROUP_INDEX]);
  return stage && stage->Used() ? stage : nullptr;
}

void DefinitionExtractionImp::GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (const GroupExtractionImp* stage = UsedStage()) stage->GetCategoriesFromGrammars(out);
}
void DefinitionExtractionImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (const GroupExtractionImp* stage = UsedStage()) stage->GetCategoriesFromVocabs(out);
}
// Goes straight to the grammar named by this one pattern, so unlike the two methods above it
// doesn't depend on the stage being in use.
void DefinitionExtractionImp::GetCategories(std::vector<AbbrevDesc>& out, unsigned pattern) const {
  out.clear();
  Current();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  ZxCall(session_, zx_extraction_defn_grammar_name_get, Int(index_), Int(pattern), grammar.data());
  GrammarCategories(Text(grammar), out, session_, false);
}
std::string DefinitionExtractionImp::GetGrammar(unsigned pattern) {
  // A definition without patterns has no grammar to name, so the answer is empty and the engine
  // isn't asked for a pattern that doesn't exist.
  if (binding::Count(Reading(), zx_extraction_defn_pattern_count_get) == 0) return std::string();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  ZxCall(session_, zx_extraction_defn_grammar_name_get, Int(index_), Int(pattern), grammar.data());
  return Text(grammar);
}

// ---- patterns ----

void DefinitionExtractionImp::GetPattern(unsigned pattern, std::string& root,
                                         std::vector<SoughtCategoryTokenStruct>& sought, bool& element,
                                         unsigned& weight, bool& unused, unsigned& maximumMatches) const {
  // Cleared first because the entries are appended below; a caller's reused vector would otherwise
  // keep the old ones.
  sought.clear();
  Current();
  const int p = Int(pattern);
  int n = 0;
  ZxCall(session_, zx_extraction_defn_pattern_sought_cat_count_get, Int(index_), p, &n);
  for (int j = 0; j < n; ++j) {
    std::vector<char> category(CATEGORY_SIZE, '\0');
    int token = -1;
    ZxCall(session_, zx_extraction_defn_pattern_sought_cat_info_get, Int(index_), p, j, category.data(), &token);
    sought.push_back({Text(category), TokenNameFromIndex(token)});
  }
  std::vector<char> rootBuffer(CATEGORY_SIZE, '\0');
  int mode = ZX_EXTRACTION_ELEMENT;
  int storedWeight = 0;
  int most = 0;
  ZxCall(session_, zx_extraction_defn_pattern_info_get, Int(index_), p, rootBuffer.data(), &mode, &storedWeight,
         &most);
  root = Text(rootBuffer);
  element = mode == ZX_EXTRACTION_ELEMENT;
  weight = Unsigned(storedWeight);
  // The engine call returns nothing for this value, so it is reported as false; SetPattern and
  // AddPattern likewise ignore the matching argument.
  unused = false;
  maximumMatches = Unsigned(most);
}

// Resolves all names before the caller changes a pattern. One unknown token throws here, so
// SetPattern and AddPattern fail before their first engine change. The result runs parallel to the
// input.
std::vector<int> DefinitionExtractionImp::SoughtTokens(const std::vector<SoughtCategoryTokenStruct>& sought) const {
  std::vector<int> tokens;
  for (const SoughtCategoryTokenStruct& entry : sought) tokens.push_back(RequireToken(entry.token));
  return tokens;
}

// Entry j of tokens belongs to entry j of sought, so both must come from the same list, as
// SoughtTokens() ensures.
void DefinitionExtractionImp::AddSought(int pattern, const std::vector<SoughtCategoryTokenStruct>& sought,
                                        const std::vector<int>& tokens) const {
  for (std::size_t j = 0; j < sought.size(); ++j)
    ZxCall(session_, zx_extraction_defn_pattern_sought_cat_add, Int(index_), pattern, sought[j].category.c_str(),
           tokens[j]);
}

void DefinitionExtractionImp::SetPattern(unsigned pattern, const std::string& grammar, const std::string& root,
                                         const std::vector<SoughtCategoryTokenStruct>& sought, bool element,
                                         unsigned weight, bool, unsigned maximumMatches) const {
  Writing();
  const std::vector<int> tokens = SoughtTokens(sought);
  const int p = Int(pattern);
  ZxCall(session_, zx_extraction_defn_pattern_info_set, Int(index_), p, root.c_str(), grammar.c_str(), Mode(element),
         static_cast<int>(weight), static_cast<int>(maximumMatches));
  // The sought categories are replaced, not merged. Without this step the old entries would stay
  // beside the new ones.
  ZxCall(session_, zx_extraction_defn_pattern_sought_cats_clear, Int(index_), p);
  AddSought(p, sought, tokens);
}

unsigned DefinitionExtractionImp::AddPattern(const std::string& grammar, const std::string& root,
                                             const std::vector<SoughtCategoryTokenStruct>& sought, bool element,
                                             unsigned weight, bool, unsigned maximumMatches) const {
  Writing();
  const std::vector<int> tokens = SoughtTokens(sought);
  int position = -1;
  ZxCall(session_, zx_extraction_defn_pattern_add, Int(index_), root.c_str(), grammar.c_str(), Mode(element),
         static_cast<int>(weight), static_cast<int>(maximumMatches), &position);
  // The position comes from the add call just above, so this has to follow it. It gives each new
  // pattern a defined input length, which SetParseOptimization can change later.
  ZxCall(session_, zx_extraction_defn_opt_params_input_length_set, Int(index_), position, 2);
  AddSought(position, sought, tokens);
  return binding::Count(Site(), zx_extraction_defn_pattern_count_get) - 1;
}

void DefinitionExtractionImp::RemoveAllPatterns() const {
  Writing();
  ZxCall(session_, zx_extraction_defn_patterns_delete_all, Int(index_));
}

// ---- other settings ----

bool DefinitionExtractionImp::GetExtractionGroupUsed() const {
  return binding::GetFlag(Reading(), PARSER);
}
void DefinitionExtractionImp::SetExtractionGroupUsed(bool used) const {
  binding::SetFlag(Writing(), PARSER, used);
}
std::string DefinitionExtractionImp::GetTokenSeparatorString(const std::string&) {
  Current();
  return ReadEngineText<ZX_EXTRACTION_SEPARATOR_SIZE>(session_, zx_extraction_defn_separator_get, Int(index_));
}
void DefinitionExtractionImp::SetTokenSeparatorString(const std::string&, const std::string& separator) const {
  Writing();
  ZxCall(session_, zx_extraction_defn_separator_set, Int(index_), separator.c_str());
}

// A stage that is switched off keeps its categorization as it is.
void DefinitionExtractionImp::UpdateCategories() const {
  const GroupExtractionImp* stage = UsedStage();
  if (!stage) return;
  // The names come as a set, so a category found in several vocabularies is passed on once.
  const std::set<std::string> names = binding::VocabularyCategories(Reading(), VOCABULARIES);
  if (GroupCategorizationImp* categorization = stage->Categorization()) categorization->UpdateCategories(names);
}

// ---- the run ----

OutputNodeTokenMappings* DefinitionExtractionImp::OutputOfDefinition(const std::string& input) {
  // The token-mapping box's run always builds token mappings.
  return static_cast<OutputNodeTokenMappings*>(Run(input, TRAITS.result, 0, std::string()));
}

// This kind runs on plain text only, so input that is already parsed is refused for every box
// type.
Output* DefinitionExtractionImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

// Each call performs a complete extraction; type and index only choose which part of the record
// becomes the output. The caller owns the result, which may be null.
Output* DefinitionExtractionImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                     const std::string&) {
  RunScope run(*this, type, TRAITS);
  // When the scope says not to go on, the input is handed back as it came. This is tested before
  // the index, so it applies even to an index of ~0u.
  if (!run.Proceed()) return new OutputNodeSubstitutionImp(input.c_str(), false);
  if (index == ~0u) return nullptr;
  // The scope is given the free function along with the record. It is declared before the readers
  // that point into this record, so it is destroyed after them.
  zx_extract_info* info = run.MakeRecord<zx_extract_info>(zx_extract_info_init, zx_extract_info_free);
  auto* tokens = static_cast<zx_token_*>(run.Tokens(ZX_TOKENS_MAX * sizeof(zx_token_)));
  int count = 0;
  ZxCall(session_, zx_extract_with_info, name_.c_str(), input.c_str(), tokens, &count, info);
  const ExtractionRun extraction{*this, input, info, count, tokens, index};
  for (const RunBuilderRow& row : RUN_BUILDERS)
    if (row.type == type) return row.build(extraction);
  // The word analysis of every top-level cluster, read as one record:
  // nothing without such a cluster.
  JoinedMorphAnalysisReader clusters;
  const int n = extraction.RecordCount(zx_extract_info_cluster_count_get);
  for (int i = 0; i < n; ++i) {
    int parent = -1;
    ZxCall(session_, zx_extract_info_cluster_parent_index_get, info, i, &parent);
    // Nested clusters are skipped, leaving the outermost ones. With parents -1, 0 and -1, clusters
    // 0 and 2 are read.
    if (parent != -1) continue;
    zx_morph_analyzer_info* analysis = nullptr;
    ZxCall(session_, zx_extract_info_morph_analyzer_info_get, info, i, &analysis);
    clusters.Add(std::make_unique<EngineMorphAnalysisReader>(session_, analysis));
  }
  if (clusters.Parts() == 0) return nullptr;
  Output* output = nullptr;
  return RunHelperMorphAnalyzer(clusters, type, index, &output);
}

}  // namespace TVPP
