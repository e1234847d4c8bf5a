/*
 * Connects the engine's identification definition, addressed by session and index, to the editor's
 * diagram of boxes and to a run that shows what the stages gave. The constant tables pair engine
 * calls with buffer sizes or box types; TRAITS and WORD_ANALYSIS gather them for the kind
 * template. Parameter values live in the engine: a getter or setter goes through Current, Reading
 * or Writing and then makes the engine call. Entity values are shared with the scheme and pattern
 * groups, so adding, renaming or removing one also reaches those groups, found by position in
 * nodes_. A run fills one engine record, and the builder row for the requested box type turns it
 * into an output; types without a row go on to the word analysis.
 */
#include "objectmodel/kinds/identification/ImplementDefinitionIdentification.h"

#include <memory>
#include <set>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementGroupPattern.h"
#include "objectmodel/diagram/ImplementNodeLib.h"
#include "objectmodel/diagram/ImplementNodePattern.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "objectmodel/kinds/RunBuilders.h"
#include "objectmodel/kinds/RunKit.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// Given to the binding sites, to TRAITS and to the exception thrown here as the name of the place
// an error comes from.
constexpr char SOURCE[] = "ImplementDefinitionIdentification";
// Buffers of this size are read as C strings, so a value can have at most VALUE_SIZE - 1
// characters. The same bound serves entity values, category names and default categories.
constexpr std::size_t VALUE_SIZE = ZX_IDENT_VALUE_SIZE;
constexpr std::size_t LIBRARY_SIZE = ZX_IDENT_LIBRARY_NAME_SIZE;
// A rule's covered words are read through the larger of the two bounds.
constexpr std::size_t TEXT_SIZE =
    ZX_IDENT_TEXT_SIZE > ZX_SOLUTION_RULE_TEXT_SIZE ? ZX_IDENT_TEXT_SIZE : ZX_SOLUTION_RULE_TEXT_SIZE;

// ---- parameter rows ----

const NameListCalls PREPROCESSING = {zx_identification_defn_preprocessing_regexlib_name_get_by_index,
                                     zx_identification_defn_preprocessing_regexlib_name_set_by_index,
                                     zx_identification_defn_preprocessing_regexlib_add,
                                     zx_identification_defn_preprocessing_regexlib_count_get,
                                     zx_identification_defn_preprocessing_regexlib_delete_all,
                                     LIBRARY_SIZE};
// The row is filled by position: get, set, add, count, delete all, then the buffer size. The
// normalization methods differ from the preprocessing ones just in which of these two rows they
// hand to the binding.
const NameListCalls NORMALIZATION = {zx_identification_defn_normalization_regexlib_name_get_by_index,
                                     zx_identification_defn_normalization_regexlib_name_set_by_index,
                                     zx_identification_defn_normalization_regexlib_add,
                                     zx_identification_defn_normalization_regexlib_count_get,
                                     zx_identification_defn_normalization_regexlib_delete_all,
                                     LIBRARY_SIZE};
// Used twice: by the word analysis through WORD_ANALYSIS, and by UpdateCategories to collect the
// categories the vocabularies name.
const VocabListCalls VOCABULARIES = {zx_identification_defn_vocabulary_info_get_by_index,
                                     zx_identification_defn_vocabulary_info_set_by_index,
                                     zx_identification_defn_vocabulary_add,
                                     zx_identification_defn_vocabulary_count_get,
                                     zx_identification_defn_vocabulary_delete_all,
                                     LIBRARY_SIZE};
// The engine takes the category and likelihood before the regexlib.
const CategorizationListCalls CATEGORIZATION = {
    [](zx_session_info_* s, int index, int k, char* name, char* category, int* likelihood) {
      // Name and category are both char pointers, so exchanging them here would still compile and
      // would fill each buffer with the other's text.
      return zx_aaaawf(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, int k, const char* name, const char* category, int likelihood) {
      // The same reordering for writing; k is the position of the entry that is replaced.
      return zx_identification_defn_cat_regexlib_info_set(s, index, k, category, likelihood, name);
    },
    [](zx_session_info_* s, int index, const char* name, const char* category, int likelihood) {
      // Adding takes no position, unlike the two calls above.
      return zx_aaaawh(s, index, category, likelihood, name);
    },
    zx_aaaawe,
    zx_aaaawg,
    ZX_IDENT_REGEXLIB_NAME_SIZE,
    VALUE_SIZE};
// The sixth call is also the one behind the NODE_DEFAULT_CATEGORIES row of COUNTS, so the list and
// its box count come from the same source.
const DefaultCategoryCalls DEFAULT_CATEGORIES = {zx_aaaazp, zx_aaaazq, zx_aaaazn, zx_aaaazo,
                                                 zx_aaaazm, zx_aaaazx, VALUE_SIZE};
// There is no count call here. Whether a chopper is set is told by its name: ChopperCount reads an
// empty one as none, and RemoveChop writes an empty one.
const SingleNameCalls CHOPPER = {zx_identification_defn_chopper_name_get, zx_identification_defn_chopper_name_set,
                                 LIBRARY_SIZE};
const FlagCalls UPPERCASING = {zx_identification_defn_automatic_uppercasing_get,
                               zx_identification_defn_automatic_uppercasing_set};
const FuzzyCalls FUZZY = {zx_identification_defn_fuzzy_vocab_lookup_params_get,
                          zx_identification_defn_fuzzy_vocab_lookup_params_set};
// Get and set pairs, applied to one pattern at a time by its position. AddPattern also uses the
// input length setter directly to give a new pattern its start value.
const PatternOptimizationCalls OPTIMIZATION = {
    zx_identification_defn_opt_params_override_get,       zx_identification_defn_opt_params_override_set,
    zx_identification_defn_opt_params_resource_limit_get, zx_identification_defn_opt_params_resource_limit_set,
    zx_identification_defn_opt_params_scoring_levels_get, zx_identification_defn_opt_params_scoring_levels_set,
    zx_identification_defn_opt_params_input_length_get,   zx_identification_defn_opt_params_input_length_set};

// The options words: only these bits are read; the others have no meaning
// to the editor.
unsigned SchemeOptions(bool caseSensitive) {
  // The engine's bit marks the insensitive case, so the flag is turned round: true gives 0, false
  // gives the bit. GetIdentificationScheme turns it back. The whole word is sent, so a write sets
  // the remaining bits to 0.
  return caseSensitive ? 0u : static_cast<unsigned>(ZX_IDENT_CASE_INSENSITIVE);
}
unsigned PatternOptions(bool element) {
  // Turned round in the same way: an element pattern sends 0, a phrase pattern sends the bit, and
  // GetPattern reads a clear bit as element.
  return element ? 0u : static_cast<unsigned>(ZX_IDENT_PHRASE);
}

// ---- the diagram ----

unsigned EngineCount(const DefinitionImp& owner, int (*count)(zx_session_info_*, int, int*)) {
  // The diagram and count rows receive a DefinitionImp and are not members, so the binding site is
  // made from the owner here.
  return binding::Count(SiteOf(owner, SOURCE), count);
}
// Gives 0 or 1 from the chopper's name, which fits the limit of one chopper in LIMITS.
unsigned ChopperCount(const DefinitionImp& owner) {
  return binding::GetSingle(SiteOf(owner, SOURCE), CHOPPER).empty() ? 0u : 1u;
}

// STORED chooses between the two diagram tables. With true the group gets as many boxes as the
// engine has entries; with false the count is 0 and the engine is not asked.
template <bool STORED>
NodeImp* MakeSchemes(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = STORED ? EngineCount(*owner, zx_aaaart) : 0u;
  return GroupLibSchemeIdentificationImp::PoolNew(owner->Session(), count, x, y, previous, owner);
}
template <bool STORED>
NodeImp* MakePreprocessing(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = STORED ? EngineCount(*owner, PREPROCESSING.count) : 0u;
  return GroupLibRegexPreprocessingImp::PoolNew(owner->Session(), std::string(), count, x, y, previous, owner);
}
// The count can be just 0 or 1, since it comes from ChopperCount and not from an engine list.
template <bool STORED>
NodeImp* MakeChop(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  const unsigned count = STORED ? ChopperCount(*owner) : 0u;
  return GroupLibChopImp::PoolNew(owner->Session(), std::string(), count, x, y, previous, owner,
                                  static_cast<GroupImp*>(nullptr));
}
// Takes no STORED argument because no count is passed on; both diagram tables share this builder.
NodeImp* MakeCategorization(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  return GroupCategorizationImp::PoolNew(owner->Session(), std::string(), x, y, previous, owner,
                                         static_cast<GroupImp*>(nullptr));
}
// A new definition shows one pattern box not yet bound to a pattern.
template <bool STORED>
NodeImp* MakePatterns(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  // NO_INDEX and not 0, unlike the other builders: 0 is a count that a stored definition can
  // really have, so the unbound box needs a value of its own.
  const unsigned count = STORED ? EngineCount(*owner, zx_aaaazu) : NO_INDEX;
  return GroupPatternIdentificationImp::PoolNew(owner->Session(), count, x, y, previous, owner,
                                                static_cast<GroupImp*>(nullptr));
}

// The order of the rows matters. Methods below reach the groups as nodes_ at the *_GROUP_INDEX
// positions and cast them; after moving a row without its constant the casts would give null and
// the updates would be skipped without an error. Both instances list the same types in the same
// order and differ in the builders that take STORED.
template <bool STORED>
struct Column {
  static constexpr DiagramRow ROWS[] = {
      {NODE_DEFINITION_IDENTIFICATION, MakeHeadBox<NodeDefinitionIdentificationImp>},
      {GROUP_LIB_SCHEME_IDENTIFICATION, MakeSchemes<STORED>},
      {GROUP_LIB_REGEX_PREPROCESSING, MakePreprocessing<STORED>},
      {GROUP_LIB_CHOP, MakeChop<STORED>},
      {GROUP_CATEGORIZATION, MakeCategorization},
      {GROUP_PATTERN_IDENTIFICATION, MakePatterns<STORED>},
      {NODE_ENTITY_SCORING, MakeBox<NodeEntityScoringImp>},
  };
};

// A definition has at most one chopper and keeps at least one vocabulary
// and one pattern.
const LimitRow LIMITS[] = {
    {NODE_LIB_CHOP, 0, 1},
    {NODE_LIB_REGEX_CATEGORIZATION, 0, ~0u},
    {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_REGEX_PREPROCESSING, 0, ~0u},
    {NODE_LIB_SCHEME_IDENTIFICATION, 0, ~0u},
    {NODE_LIB_VOCAB, 1, ~0u},
    {NODE_PATTERN_IDENTIFICATION, 1, ~0u},
};

// Counts that fail throw: an empty group written back would lose the list.
template <int (*COUNT)(zx_session_info_*, int, int*)>
unsigned CountOf(const DefinitionImp& owner, const std::string&) {
  // The engine call is a template argument, so each instance is a plain function with the same
  // signature as One and ChopCount and fits a CountRow. The string argument is not used.
  return EngineCount(owner, COUNT);
}
// Needed beside CountOf because the chopper has no count call to pass as a template argument.
unsigned ChopCount(const DefinitionImp& owner, const std::string&) {
  return ChopperCount(owner);
}
// For the scoring and number check boxes, which appear once whatever the definition holds; the
// engine is not asked.
unsigned One(const DefinitionImp&, const std::string&) {
  return 1;
}

// The calls are the same ones the parameter rows and the Add methods count with, so a box count
// and the list behind it agree. Default categories, scoring and the number check have a count but
// no row in LIMITS.
const CountRow COUNTS[] = {
    {NODE_DEFAULT_CATEGORIES, CountOf<zx_aaaazx>},
    {NODE_ENTITY_SCORING, One},
    {NODE_LIB_CHOP, ChopCount},
    {NODE_LIB_REGEX_CATEGORIZATION, CountOf<zx_aaaawe>},
    {NODE_LIB_REGEX_NORMALIZATION, CountOf<zx_identification_defn_normalization_regexlib_count_get>},
    {NODE_LIB_REGEX_PREPROCESSING, CountOf<zx_identification_defn_preprocessing_regexlib_count_get>},
    {NODE_LIB_SCHEME_IDENTIFICATION, CountOf<zx_aaaart>},
    {NODE_LIB_VOCAB, CountOf<zx_identification_defn_vocabulary_count_get>},
    {NODE_NUMBER_CHECK, One},
    {NODE_PATTERN_IDENTIFICATION, CountOf<zx_aaaazu>},
};

// The groups whose boxes name library files, by position.
const KindGroupLibraryRow GROUP_LIBRARIES[] = {
    {DefinitionIdentificationImp::SCHEME_GROUP_INDEX, LibrariesOfGroup<GroupLibSchemeIdentificationImp>},
    {DefinitionIdentificationImp::PREPROC_REGEX_GROUP_INDEX, LibrariesOfGroup<GroupLibRegexPreprocessingImp>},
    {DefinitionIdentificationImp::CHOP_GROUP_INDEX, LibrariesOfGroup<GroupLibChopImp>},
    {DefinitionIdentificationImp::CATEGORIZATION_GROUP_INDEX, LibrariesOfGroup<GroupCategorizationImp>},
    {DefinitionIdentificationImp::PATTERN_GROUP_INDEX, LibrariesOfGroup<GroupPatternIdentificationImp>},
};

// ---- the run ----

// Every box the run answers, the head aside: a row of RUN_BUILDERS below or
// the word analysis.
const NodeType RUN_TYPES[] = {NODE_LIB_SCHEME_IDENTIFICATION, GROUP_LIB_SCHEME_IDENTIFICATION,
                              NODE_LIB_REGEX_PREPROCESSING, GROUP_LIB_REGEX_PREPROCESSING, NODE_LIB_CHOP,
                              GROUP_LIB_CHOP, NODE_PATTERN_IDENTIFICATION, GROUP_PATTERN_IDENTIFICATION,
                              NODE_ENTITY_SCORING, NODE_DEFAULT_CATEGORIES, NODE_LIB_REGEX_CATEGORIZATION,
                              NODE_LIB_REGEX_NORMALIZATION, NODE_LIB_VOCAB, NODE_NUMBER_CHECK,
                              NODE_NORMALIZATION_UPPERCASE, GROUP_CATEGORIZATION, GROUP_NORMALIZATION,
                              GROUP_LIB_REGEX_CATEGORIZATION, GROUP_LIB_REGEX_NORMALIZATION, GROUP_LIB_VOCAB};

// The two record reads that the shared preprocessing builders need, for the single box as well as
// for the group.
const runbuild::PreprocessingCalls<zx_ident_info> PREPROCESSED = {
    zx_ident_info_preprocessed_info_get, zx_ident_info_any_preprocessing_regexlib_matched_get};
// The lambda drops the session: the shared table passes one, while this engine call takes just the
// record and the count.
const runbuild::ChopCalls<zx_ident_info> CHOPPED = {
    [](zx_session_info_*, zx_ident_info* info, int* count) { return zx_aaaayu(info, count); }, zx_aaaayt};
// Two of the three calls take no session and are wrapped to fit the shared table; the middle one
// already has the right shape.
const runbuild::EntityScoreCalls<zx_ident_info> SCORES = {
    [](zx_session_info_*, zx_ident_info* info, int* count) { return zx_aaaayv(info, count); },
    zx_aaaazl,
    [](zx_session_info_*, zx_ident_info* info, int i, int* score) { return zx_aaaazj(info, i, score); },
    VALUE_SIZE};

// What one identification gave, as the builders read it.
struct IdentRun {
  // This and the members below refer to things that Run holds or was given, so an IdentRun must
  // not outlive that call. Builders copy what they put into an output.
  const DefinitionIdentificationImp& definition;
  const std::string& input;
  // Already filled by the engine when a builder sees it; the builders read it and do not free it.
  zx_ident_info* info;
  // The text the identification call itself returned. Of the builders, the scoring box's is the
  // one that uses it.
  const std::string& answer;
  int known;  // the known entity that answered, -1 for none
  // The position of the requested box in its group. The scheme, preprocessing and pattern boxes
  // use it; the group, chop and scoring builders ignore it.
  unsigned index;
  zx_session_info_* Session() const { return definition.Session(); }
};

// Copies the value of the known entity that answered out of the record. SchemeGroup asks for it
// just when a scheme did answer.
std::string Known(const IdentRun& r) {
  return runbuild::RecordText(r.Session(), VALUE_SIZE,
                              [&](char* buffer) { return zx_aaaatk(r.Session(), r.info, buffer); });
}

// Scheme i: schemes before the one that answered pass the input on, those
// after it its value.  None answered (-1) is after every scheme.
Output* SchemeNode(const IdentRun& r) {
  // As unsigned, -1 becomes the largest value, so real positions lie below it and show the input
  // unchanged. With known = 2, boxes 0 and 1 show the input, box 2 shows the entity value marked
  // as its own change, and box 3 shows the value with the mark off.
  const unsigned known = static_cast<unsigned>(r.known);
  if (r.index < known) return new OutputNodeSubstitutionImp(r.input.c_str(), false);
  return new OutputNodeSubstitutionImp(Known(r).c_str(), r.index == known);
}
// Shows the stage as a whole, so the index plays no part: the input unchanged when no scheme
// answered, otherwise the value, marked as changed.
Output* SchemeGroup(const IdentRun& r) {
  if (r.known == -1) return new OutputNodeSubstitutionImp(r.input.c_str(), false);
  return new OutputNodeSubstitutionImp(Known(r).c_str(), true);
}

// Counts of snapshot s that tell whether pattern s changed anything.
struct SnapshotReader {
  // The methods address the record by nested positions: snapshot s, identity i within it, pattern
  // hit p within that identity. A position is valid just below the count read one level up, so
  // counts are asked for from the outside in.
  const IdentRun& r;
  int Identities(int s) const {
    int n = 0;
    ZxCheck(r.Session(), zx_ident_info_snapshot_id_count_get(r.Session(), r.info, s, &n));
    return n;
  }
  // How many pattern hits identity i has in snapshot s, which bounds p in the calls below.
  int Hits(int s, int i) const {
    int n = 0;
    ZxCheck(r.Session(), zx_ident_info_snapshot_id_pattern_count_get(r.info, s, i, &n));
    return n;
  }
  // How many solutions hit p has; it bounds the solution position in PatternSnapshot's innermost
  // loop.
  int Solutions(int s, int i, int p) const {
    int n = 0;
    ZxCheck(r.Session(), zx_ident_info_snapshot_id_pattern_solution_count_get(r.info, s, i, p, &n));
    return n;
  }
  // One reader for the text calls that share this signature. The size must be the bound that
  // belongs to the call passed in: VALUE_SIZE for the categories, ZX_IDENT_TEXT_SIZE for the
  // matched words.
  std::string Text(std::size_t size, int (*read)(zx_session_info_*, zx_ident_info*, int, int, int, char*), int s,
                   int i, int p) const {
    return runbuild::RecordText(r.Session(), size, [&](char* b) { return read(r.Session(), r.info, s, i, p, b); });
  }
  // The counterpart of Text for integers, used for the pattern's position, its weight and its stop
  // flag.
  int Number(int (*read)(zx_session_info_*, zx_ident_info*, int, int, int, int*), int s, int i, int p) const {
    int value = 0;
    ZxCheck(r.Session(), read(r.Session(), r.info, s, i, p, &value));
    return value;
  }
};

// The engine's numbers are signed while the outputs and parameters take unsigned ones. A plain
// cast would turn -1 into a huge score or weight; here it becomes 0, and 7 stays 7.
unsigned NotNegative(int value) {
  return static_cast<unsigned>(value > 0 ? value : 0);
}

// The entities after pattern s was scored (snapshot s), with their hits and
// solutions; Changed when pattern s added anything.  A pattern the scoring
// never reached shows the last snapshot, DidNotRun.
std::unique_ptr<OutputNodePatternIdentificationImp> PatternSnapshot(const IdentRun& r, unsigned s) {
  int snapshots = 0;
  ZxCheck(r.Session(), zx_ident_info_snapshot_count_get(r.info, &snapshots));
  // Must stand before the next test. With no snapshot, that test would hold for whatever s is, and
  // the function would call itself with -1 turned unsigned, without end.
  if (snapshots <= 0) {
    auto empty = std::make_unique<OutputNodePatternIdentificationImp>();
    empty->DidNotRun(true);
    return empty;
  }
  // With 3 snapshots and s = 5, snapshot 2 is shown instead. The inner call gets a position below
  // the count, so it goes one level deep and no further.
  if (s >= static_cast<unsigned>(snapshots)) {
    auto last = PatternSnapshot(r, static_cast<unsigned>(snapshots - 1));
    // Set after the inner call, which fills in the entities and Changed from the last snapshot but
    // knows nothing of the pattern really asked for.
    last->DidNotRun(true);
    return last;
  }
  const SnapshotReader read{r};
  const int at = static_cast<int>(s);
  auto output = std::make_unique<OutputNodePatternIdentificationImp>();
  const int ids = read.Identities(at);
  // Compared with the snapshot before only while nothing differed, so that
  // no identity or hit it lacks is asked for.
  bool changed = at > 0 ? read.Identities(at - 1) != ids : ids > 0;
  // Given to CopyRule, which uses it to get the words a rule covers. It captures by reference and
  // so must stay within this function.
  const runbuild::SubStringOf subString = [&](zx_solution_rule* rule) {
    return runbuild::RecordText(r.Session(), TEXT_SIZE,
                                [&](char* b) { return zx_aaaaze(r.Session(), r.info, rule, b); });
  };
  for (int i = 0; i < ids; ++i) {
    // The value is more than a label: the two Add calls below find their entity by it.
    const std::string value = runbuild::RecordText(r.Session(), VALUE_SIZE, [&](char* b) {
      return zx_ident_info_snapshot_id_value_get(r.Session(), r.info, at, i, b);
    });
    int score = 0;
    ZxCheck(r.Session(), zx_ident_info_snapshot_id_score_get(r.Session(), r.info, at, i, &score));
    // Comes before the hits are read, because AddPatternToEntity and AddSolutionToPattern refer to
    // an entity that is already in the output.
    output->AddEntity(value, NotNegative(score));
    const int hits = read.Hits(at, i);
    // With equal identity counts and 1 hit before against 2 now, changed turns true here. The
    // solution comparison below is then skipped, so the earlier snapshot is not asked about hit p
    // = 1, which it does not have.
    if (!changed) changed = at > 0 ? read.Hits(at - 1, i) != hits : hits > 0;
    for (int p = 0; p < hits; ++p) {
      // The pattern's position in the definition, which need not equal p: p just numbers the hits
      // of this one identity.
      const unsigned pattern =
          NotNegative(read.Number(zx_ident_info_snapshot_id_pattern_pat_index_in_defn_get, at, i, p));
      const std::string root = read.Text(VALUE_SIZE, zx_ident_info_snapshot_id_pattern_root_cat_get, at, i, p);
      const std::string sought = read.Text(VALUE_SIZE, zx_ident_info_snapshot_id_pattern_sought_cat_get, at, i, p);
      const int weight = read.Number(zx_ident_info_snapshot_id_pattern_weight_get, at, i, p);
      const int stop = read.Number(zx_ident_info_snapshot_id_pattern_stop_flag_get, at, i, p);
      const std::string matched = read.Text(ZX_IDENT_TEXT_SIZE, zx_ident_info_snapshot_id_pattern_string_get, at, i, p);
      // The number returned here ties the solutions read below to this hit; the value alone names
      // the entity but not which of its hits is meant.
      const unsigned entry =
          output->AddPatternToEntity(value, root, sought, pattern, NotNegative(weight), stop == 1, matched);
      const int solutions = read.Solutions(at, i, p);
      // Snapshot 0 has no predecessor, so there a count above zero is already a change, as with
      // identities and hits.
      if (!changed) changed = at > 0 ? read.Solutions(at - 1, i, p) != solutions : solutions > 0;
      for (int q = 0; q < solutions; ++q) {
        // Held by a unique_ptr until it is handed over, so a check that throws in between does not
        // leak it.
        auto solution = std::make_unique<OutputSolutionImp>();
        int points = 0;
        ZxCheck(r.Session(), zx_ident_info_snapshot_id_pattern_solution_score_get(r.info, at, i, p, q, &points));
        solution->Score(NotNegative(points));
        zx_solution_rule* raw = nullptr;
        // The status is kept and checked two lines further down, after the handle has taken the
        // rule. A rule that comes back together with a failing status is thus still freed.
        const int status = zx_ident_info_snapshot_id_pattern_solution_rule_get(r.Session(), r.info, at, i, p, q, &raw);
        runbuild::RuleHandle top(raw, runbuild::RuleFree{r.Session()});
        ZxCheck(r.Session(), status);
        // The engine's rule goes away with top at the end of this pass of the loop, so the
        // solution gets its own copy of the tree.
        solution->Rule(runbuild::CopyRule(r.Session(), top.get(), subString).release());
        // release passes the solution to the output, so the local pointer no longer deletes it.
        output->AddSolutionToPattern(value, entry, solution.release());
      }
    }
  }
  output->Changed(changed);
  // Waits until everything has been added, since the loop attaches solutions through numbers the
  // output gave out while it was being filled.
  output->Sort();
  return output;
}

// The last pattern's snapshot: what the scoring ended with; Changed when any
// entity scored.
Output* PatternGroupResult(const IdentRun& r) {
  // Counted in the definition and not in the record: scoring may have stopped early and left fewer
  // snapshots than there are patterns.
  const unsigned patterns = EngineCount(r.definition, zx_aaaazu);
  // Without patterns there is no last one, and patterns - 1 would wrap round to the largest
  // unsigned value.
  if (patterns == 0) return new OutputNodePatternIdentificationImp();
  // With 4 patterns and 2 snapshots this asks for snapshot 3 and gets snapshot 1, the state in
  // which scoring ended, marked DidNotRun.
  auto output = PatternSnapshot(r, patterns - 1);
  // Replaces the comparison with the previous snapshot: the group speaks for all its patterns, so
  // entities found by an early one count even if the last added nothing.
  output->Changed(!output->Result().empty());
  // Clears the mark that PatternSnapshot sets when the last pattern was not reached; that is true
  // of the one box but not of the group.
  output->DidNotRun(false);
  return output.release();
}

struct RunBuilderRow {
  NodeType type;
  // Answers a newly made output, which Run returns to its caller unchanged.
  Output* (*build)(const IdentRun& run);
};

// Searched from top to bottom by Run. The types that have a row also stand in RUN_TYPES; the rest
// of that list, such as NODE_LIB_VOCAB or GROUP_NORMALIZATION, has none here on purpose and
// reaches the word analysis.
const RunBuilderRow RUN_BUILDERS[] = {
    {NODE_LIB_SCHEME_IDENTIFICATION, SchemeNode},
    {GROUP_LIB_SCHEME_IDENTIFICATION, SchemeGroup},
    {NODE_LIB_REGEX_PREPROCESSING,
     [](const IdentRun& r) { return runbuild::PreprocessingNode(r.Session(), r.info, PREPROCESSED, r.index); }},
    {GROUP_LIB_REGEX_PREPROCESSING,
     [](const IdentRun& r) {
       // The number of regexlibs comes from the definition, because the group has to look at the
       // result of each of them in the record.
       const unsigned n = EngineCount(r.definition, PREPROCESSING.count);
       return runbuild::PreprocessingGroup(r.Session(), r.info, PREPROCESSED, r.input, n);
     }},
    {NODE_LIB_CHOP, [](const IdentRun& r) { return runbuild::ChoppedWords(r.Session(), r.info, CHOPPED); }},
    {GROUP_LIB_CHOP, [](const IdentRun& r) { return runbuild::ChoppedWords(r.Session(), r.info, CHOPPED); }},
    {NODE_PATTERN_IDENTIFICATION,
     [](const IdentRun& r) -> Output* { return PatternSnapshot(r, r.index).release(); }},
    {GROUP_PATTERN_IDENTIFICATION, PatternGroupResult},
    {NODE_ENTITY_SCORING,
     [](const IdentRun& r) { return runbuild::EntityScores(r.Session(), r.info, SCORES, r.answer); }},
};

}  // namespace

// Stands below the four rows it is built from: objects in one file that need initialization at run
// time get it in the order of their definitions.
const WordAnalysisCalls DefinitionIdentificationImp::WORD_ANALYSIS = {
    VOCABULARIES, FUZZY, CATEGORIZATION, DEFAULT_CATEGORIES};

// Filled by position, so a new entry has to go into its own slot. The nullptr in the engine call
// list keeps a slot this kind has no call for, so that the call after it stays in place.
// Column<true> describes the diagram of a stored definition, Column<false> that of a new one.
const KindTraits DefinitionIdentificationImp::TRAITS = {
    DEFINITION_IDENTIFICATION,
    SOURCE,
    MSG_AT_LEAST_ONE_CONTAINED_NODE_INVALID,
    false,
    false,
    NODE_DEFINITION_IDENTIFICATION,
    NODE_ENTITY_SCORING,
    {zx_identification_defn_name_get_by_index, zx_identification_defn_datatype_index_get, zx_aaaarx, zx_aaaaug,
     zx_identification_defn_datatype_index_set, zx_aaaasi, zx_aaaaun, zx_aaaaro, zx_identification_defn_write,
     zx_aaaauj, zx_identification_defn_comments_get, zx_identification_defn_comments_set,
     zx_identification_defn_layouts_get, zx_identification_defn_layouts_set, nullptr,
     zx_identification_defn_datatype_index_set_no_upcast},
    Table(Column<true>::ROWS),
    Table(LIMITS),
    Table(COUNTS),
    {},
    Table(RUN_TYPES),
    Table(Column<false>::ROWS),
    Table(GROUP_LIBRARIES),
};

// FinishLoad is called from this body and not left to the base constructor: from here on virtual
// calls reach this class's overrides, which they do not while the base is being built. The two
// constructors below end in the same way.
DefinitionIdentificationImp::DefinitionIdentificationImp(zx_session_info_* session, unsigned index,
                                                         LocaleImp* locale)
    : Kind(session, index, locale) {
  FinishLoad();
}

DefinitionIdentificationImp::DefinitionIdentificationImp(zx_session_info_* session, const std::string& name,
                                                         const std::string& datatype, LocaleImp* locale)
    : Kind(session, name, datatype, locale) {
  FinishCreate();
}

// The source goes to the base and again to FinishCopy, so it has to stay valid until the
// constructor returns.
DefinitionIdentificationImp::DefinitionIdentificationImp(const DefinitionIdentificationImp* source,
                                                         const std::string& name, const std::string& datatype,
                                                         LocaleImp* locale)
    : Kind(source, name, datatype, locale) {
  FinishCopy(source);
}

// ---- the format version ----

unsigned DefinitionIdentificationImp::Version() const {
  // Outside the run, the methods here that call the engine directly first go through Current or
  // Reading for a read and Writing for a change. Keep that order in new methods.
  Current();
  unsigned version = 0;
  ZxCall(session_, zx_identification_defn_version_get, Int(index_), &version);
  return version;
}

// Goes through Writing like a parameter change, although no value is passed to the engine.
void DefinitionIdentificationImp::Touch() {
  Writing();
  ZxCall(session_, zx_identification_defn_touch, Int(index_));
}

// ---- the diagram ----

// ---- entity values ----

void DefinitionIdentificationImp::GetEntities(std::vector<ParameterEntityTriple*>& out,
                                              ParameterEntityValuesImp* list) const {
  // Pointers already in the vector are dropped, not freed; a caller that still needs them must
  // keep them elsewhere.
  out.clear();
  const BindingSite site = Reading();
  const unsigned n = binding::Count(site, zx_identification_defn_value_count_get);
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> value(VALUE_SIZE, '\0');
    std::vector<char> description(ZX_IDENT_DESCRIPTION_SIZE, '\0');
    int isDefault = 0;
    ZxCall(session_, zx_identification_defn_value_info_get, Int(index_), Int(i), value.data(), description.data(),
           &isDefault);
    // Ends the text inside its buffer even if the engine filled it to the last byte; the strings
    // made below read up to the first zero.
    value.back() = description.back() = '\0';
    // A null entry tells the caller the pool gave no memory.
    out.push_back(ParameterEntityTripleImp::PoolNew(value.data(), description.data(), isDefault != 0, list));
  }
}

// The same loop for callers that need just value and description. The default flag is still read
// because the engine call fills it, and is then left out.
void DefinitionIdentificationImp::GetEntities(std::vector<AbbrevDesc>& out) const {
  out.clear();
  const BindingSite site = Reading();
  const unsigned n = binding::Count(site, zx_identification_defn_value_count_get);
  for (unsigned i = 0; i < n; ++i) {
    std::vector<char> value(VALUE_SIZE, '\0');
    std::vector<char> description(ZX_IDENT_DESCRIPTION_SIZE, '\0');
    int isDefault = 0;
    ZxCall(session_, zx_identification_defn_value_info_get, Int(index_), Int(i), value.data(), description.data(),
           &isDefault);
    value.back() = description.back() = '\0';
    out.push_back({value.data(), description.data()});
  }
}

void DefinitionIdentificationImp::AddEntity(const std::string& value, const std::string& description,
                                            bool isDefault) const {
  Writing();
  ZxCall(session_, zx_aaaasd, Int(index_), value.c_str(), description.c_str(), isDefault ? 1 : 0);
  // After the add and not before: the groups write lists that name this value, so the engine has
  // to know it by then. When the head writes back A and B, a group whose boxes name both is
  // written once after each.
  RelinkEntity(value);
}

// Clearing the engine's entity values unlinks every known entity and
// pattern from its value (the head's list write starts that way, for any
// change of the list): once a value is back, the groups whose boxes name it
// write their lists again.
void DefinitionIdentificationImp::RelinkEntity(const std::string& value) const {
  // Tells whether a box in the group names this value. The way to get a box's name is passed in,
  // since scheme and pattern boxes are different types; a node that is not a group gives false.
  const auto names = [&](const Node* group, auto identity) {
    if (const auto* g = dynamic_cast<const GroupImp*>(group))
      for (const Node* child : g->Children())
        if (identity(child) == value) return true;
    return false;
  };
  // The position is checked before nodes_ is indexed. While the diagram has no such box, the
  // engine's value is added and the relink does nothing.
  if (SCHEME_GROUP_INDEX < nodes_.size()) {
    auto* schemes = dynamic_cast<GroupLibSchemeIdentificationImp*>(nodes_[SCHEME_GROUP_INDEX]);
    if (schemes && names(schemes, [](const Node* child) {
          // A child of another type reads as an empty name, which can match just an added value
          // that is itself empty.
          const auto* box = dynamic_cast<const NodeLibSchemeIdentificationImp*>(child);
          return box ? box->Identity() : std::string();
        }))
      schemes->UpdateDefinition();
  }
  if (PATTERN_GROUP_INDEX < nodes_.size()) {
    // nodes_ holds pointers, so this const method can still have a group write its list to the
    // engine.
    auto* patterns = dynamic_cast<GroupPatternIdentificationImp*>(nodes_[PATTERN_GROUP_INDEX]);
    if (patterns && names(patterns, [](const Node* child) {
          const auto* box = dynamic_cast<const NodePatternIdentificationImp*>(child);
          return box ? box->Identity() : std::string();
        }))
      patterns->UpdateDefinition();
  }
}

// Leaves the links from schemes and patterns cut. They come back value by value as AddEntity adds
// the entries again, so a caller that clears the list has to refill it.
void DefinitionIdentificationImp::RemoveAllEntities() const {
  Writing();
  ZxCall(session_, zx_aaaasc, Int(index_));
}

// Makes no engine call of its own: the scheme group and then the pattern group rename the entity
// in their boxes, and a group that is absent is passed over.
void DefinitionIdentificationImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) const {
  // Copied: the names may be a box's own.
  const std::string from = oldName, to = newName;
  // The copies matter from here on: if oldName were a scheme box's own string, this first update
  // could change it, and the pattern group would then look for the wrong name.
  if (auto* schemes = dynamic_cast<GroupLibSchemeIdentificationImp*>(nodes_.size() > SCHEME_GROUP_INDEX
                                                                           ? nodes_[SCHEME_GROUP_INDEX]
                                                                           : nullptr))
    schemes->UpdateRenameEntity(from, to);
  if (auto* patterns = dynamic_cast<GroupPatternIdentificationImp*>(nodes_.size() > PATTERN_GROUP_INDEX
                                                                         ? nodes_[PATTERN_GROUP_INDEX]
                                                                         : nullptr))
    patterns->UpdateRenameEntity(from, to);
}

void DefinitionIdentificationImp::UpdateRemoveEntity(const std::string& name) const {
  // Copied as in UpdateRenameEntity, since the scheme group may change the very string that name
  // refers to before the pattern group is asked.
  const std::string entity = name;
  if (auto* schemes = dynamic_cast<GroupLibSchemeIdentificationImp*>(nodes_.size() > SCHEME_GROUP_INDEX
                                                                           ? nodes_[SCHEME_GROUP_INDEX]
                                                                           : nullptr))
    schemes->UpdateRemoveEntity(entity);
  if (auto* patterns = dynamic_cast<GroupPatternIdentificationImp*>(nodes_.size() > PATTERN_GROUP_INDEX
                                                                         ? nodes_[PATTERN_GROUP_INDEX]
                                                                         : nullptr))
    patterns->UpdateRemoveEntity(entity);
}

// ---- known entities ----

void DefinitionIdentificationImp::GetIdentificationScheme(unsigned i, std::string& scheme, bool& caseSensitive,
                                                          std::string& entity) const {
  Current();
  std::vector<char> name(LIBRARY_SIZE, '\0');
  std::vector<char> value(VALUE_SIZE, '\0');
  unsigned options = 0;
  ZxCall(session_, zx_aaaaru, Int(index_), Int(i), name.data(), &options, value.data());
  name.back() = value.back() = '\0';
  // The caller's variables are set after the engine call, so if that call throws they keep their
  // old values.
  scheme = name.data();
  // The reverse of SchemeOptions: a clear bit, as in options = 0, means case sensitive. Other bits
  // are not looked at.
  caseSensitive = (options & ZX_IDENT_CASE_INSENSITIVE) == 0;
  entity = value.data();
}

// Replaces the whole entry. A caller that wants to change one of the three values has to pass the
// other two as they were read.
void DefinitionIdentificationImp::SetIdentificationScheme(unsigned i, const std::string& scheme, bool caseSensitive,
                                                          const std::string& entity) const {
  Writing();
  ZxCall(session_, zx_identification_defn_known_identity_info_set, Int(index_), Int(i), scheme.c_str(),
         SchemeOptions(caseSensitive), entity.c_str());
}

unsigned DefinitionIdentificationImp::AddIdentificationScheme(const std::string& scheme, bool caseSensitive,
                                                              const std::string& entity) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaasf, Int(index_), scheme.c_str(), SchemeOptions(caseSensitive), entity.c_str());
  // A new scheme goes to the end, so its position is one less than the new count: with 2 schemes
  // before, the count is 3 and the answer 2.
  return binding::Count(site, zx_aaaart) - 1;
}

void DefinitionIdentificationImp::RemoveAllIdentificationSchemes() const {
  Writing();
  ZxCall(session_, zx_aaaase, Int(index_));
}

// ---- entity patterns ----

void DefinitionIdentificationImp::GetPattern(unsigned i, std::string& root, std::string& sought, bool& element,
                                             std::string& entity, unsigned& weight, bool& stop) const {
  // Gives everything about the pattern except its grammar, which GetGrammar reads with a call of
  // its own.
  Current();
  std::vector<char> rootName(VALUE_SIZE, '\0');
  std::vector<char> soughtName(VALUE_SIZE, '\0');
  std::vector<char> value(VALUE_SIZE, '\0');
  unsigned options = 0;
  int points = 0;
  int stopFlag = 0;
  ZxCall(session_, zx_aaaazv, Int(index_), Int(i), rootName.data(), soughtName.data(), &options, value.data(),
         &points, &stopFlag);
  rootName.back() = soughtName.back() = value.back() = '\0';
  root = rootName.data();
  sought = soughtName.data();
  element = (options & ZX_IDENT_PHRASE) == 0;
  entity = value.data();
  // The engine keeps the weight as a signed number; a negative one is shown as 0.
  weight = NotNegative(points);
  stop = stopFlag != 0;
}

// Takes the grammar together with the other values, unlike GetPattern, so a caller writing back an
// entry must also have asked GetGrammar. The parse optimization is not touched.
void DefinitionIdentificationImp::SetPattern(unsigned i, const std::string& grammar, const std::string& root,
                                             const std::string& sought, bool element, const std::string& entity,
                                             unsigned weight, bool stop) const {
  Writing();
  ZxCall(session_, zx_identification_defn_pattern_info_set, Int(index_), Int(i), grammar.c_str(), root.c_str(),
         sought.c_str(), PatternOptions(element), entity.c_str(), static_cast<int>(weight), stop ? 1 : 0);
}

unsigned DefinitionIdentificationImp::AddPattern(const std::string& grammar, const std::string& root,
                                                 const std::string& sought, bool element, const std::string& entity,
                                                 unsigned weight, bool stop) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaazt, Int(index_), grammar.c_str(), root.c_str(), sought.c_str(), PatternOptions(element),
         entity.c_str(), static_cast<int>(weight), stop ? 1 : 0);
  // The input length below is set by position, so the new pattern's position has to be found
  // first. With 3 patterns before, the count is 4 and the pattern at position 3 gets the length 2.
  const unsigned added = binding::Count(site, zx_aaaazu) - 1;
  // If this call fails, the pattern itself has already been added and stays in the definition.
  ZxCall(session_, zx_identification_defn_opt_params_input_length_set, Int(index_), Int(added), 2);
  return added;
}

void DefinitionIdentificationImp::RemoveAllPatterns() const {
  Writing();
  ZxCall(session_, zx_aaaazw, Int(index_));
}

// The name can be empty for a pattern without a grammar; GetCategories tests for that case.
std::string DefinitionIdentificationImp::GetGrammar(unsigned i) {
  Current();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  ZxCall(session_, zx_aaaazr, Int(index_), Int(i), grammar.data());
  grammar.back() = '\0';
  return grammar.data();
}

ParameterParseOptimizationImp DefinitionIdentificationImp::GetParseOptimization(unsigned i) {
  return binding::GetPatternOptimization(Reading(), OPTIMIZATION, this, i);
}
void DefinitionIdentificationImp::SetParseOptimization(const ParameterParseOptimization* settings,
                                                       unsigned i) const {
  binding::SetPatternOptimization(Writing(), OPTIMIZATION, settings, i);
}

// ---- the other stages ----

bool DefinitionIdentificationImp::GetAutomaticUppercasing(const std::string&) const {
  // The unnamed string is ignored here and in the stage methods below: this kind keeps one setting
  // or list for each stage, so the answer is the same whatever name is passed.
  return binding::GetFlag(Reading(), UPPERCASING);
}
void DefinitionIdentificationImp::SetAutomaticUppercasing(const std::string&, bool flag) const {
  binding::SetFlag(Writing(), UPPERCASING, flag);
}

std::string DefinitionIdentificationImp::GetPreprocessingRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), PREPROCESSING, k);
}
void DefinitionIdentificationImp::SetPreprocessingRegexlib(const std::string&, unsigned k,
                                                           const std::string& name) const {
  binding::SetName(Writing(), PREPROCESSING, k, name);
}
unsigned DefinitionIdentificationImp::AddPreprocessingRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), PREPROCESSING, name);
}
void DefinitionIdentificationImp::RemoveAllPreprocessingRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), PREPROCESSING);
}
std::string DefinitionIdentificationImp::GetChop(const std::string&) {
  return binding::GetSingle(Reading(), CHOPPER);
}
void DefinitionIdentificationImp::SetChop(const std::string&, const std::string& name) const {
  binding::SetSingle(Writing(), CHOPPER, name);
}
void DefinitionIdentificationImp::RemoveChop(const std::string&) const {
  // Removing is writing an empty name, the mark by which ChopperCount and the diagram see that
  // there is no chopper.
  binding::SetSingle(Writing(), CHOPPER, std::string());
}
std::string DefinitionIdentificationImp::GetNormalizationRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), NORMALIZATION, k);
}
void DefinitionIdentificationImp::SetNormalizationRegexlib(const std::string&, unsigned k,
                                                           const std::string& name) const {
  binding::SetName(Writing(), NORMALIZATION, k, name);
}
unsigned DefinitionIdentificationImp::AddNormalizationRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), NORMALIZATION, name);
}
void DefinitionIdentificationImp::RemoveAllNormalizationRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), NORMALIZATION);
}

void DefinitionIdentificationImp::GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const {
  out.clear();
  // The list is already cleared, so without a pattern group the caller gets an empty one and not
  // what it passed in.
  if (PATTERN_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<const GroupPatternIdentificationImp*>(nodes_[PATTERN_GROUP_INDEX]))
    group->GetCategoriesFromGrammars(out);
}
void DefinitionIdentificationImp::GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const {
  out.clear();
  if (CATEGORIZATION_GROUP_INDEX >= nodes_.size()) return;
  // The vocabulary group sits inside the categorization group and not in nodes_ itself, so both
  // steps can come back null; either way the list stays empty.
  if (auto* group = dynamic_cast<const GroupCategorizationImp*>(nodes_[CATEGORIZATION_GROUP_INDEX]))
    if (const GroupLibVocabImp* vocabularies = group->Vocabularies()) vocabularies->GetCategoriesFromVocabs(out);
}
void DefinitionIdentificationImp::GetCategories(std::vector<AbbrevDesc>& out, unsigned i) const {
  out.clear();
  Current();
  std::vector<char> grammar(LIBRARY_SIZE, '\0');
  // Read directly because GetGrammar is not const and this method is.
  ZxCall(session_, zx_aaaazr, Int(index_), Int(i), grammar.data());
  grammar.back() = '\0';
  // A pattern with a grammar offers that grammar's categories. One without offers the
  // vocabularies' instead, and that call clears the list again before filling it.
  if (grammar[0] != '\0')
    GrammarCategories(grammar.data(), out, session_, false);
  else
    GetCategoriesFromVocabs(out);
}

void DefinitionIdentificationImp::UpdateCategories() const {
  // A set, so a category that several vocabularies name is handed on once, in sorted order. The
  // engine is read even if there turns out to be no categorization group to tell.
  const std::set<std::string> names = binding::VocabularyCategories(Reading(), VOCABULARIES);
  if (CATEGORIZATION_GROUP_INDEX >= nodes_.size()) return;
  if (auto* group = dynamic_cast<GroupCategorizationImp*>(nodes_[CATEGORIZATION_GROUP_INDEX]))
    group->UpdateCategories(names);
}

// ---- the run ----

Output* DefinitionIdentificationImp::OutputOfDefinition(const std::string& input) {
  // The overall result is the output of the box type TRAITS names as result. The scoring builder
  // ignores the index, so 0 is just a filler, and so is the empty token.
  return Run(input, TRAITS.result, 0, std::string());
}

Output* DefinitionIdentificationImp::Run(const ParsedInput&, const NodeType&, unsigned, const std::string&) {
  // Thrown before any engine call: this kind runs on plain strings and takes no parsed input,
  // whatever the box type.
  throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_INPUT_NOT_ALLOWED);
}

Output* DefinitionIdentificationImp::Run(const std::string& input, const NodeType& type, unsigned index,
                                         const std::string&) {
  RunScope run(*this, type, TRAITS);
  // Ends here, before a record is made, when the scope finds nothing to run for this type; callers
  // have to expect null.
  if (!run.Proceed()) return nullptr;
  // Run has no freeing call of its own on any way out; the record is left to the scope, and so it
  // stays usable for the builders below.
  zx_ident_info* info = run.MakeRecord<zx_ident_info>(zx_aaaati, zx_aaaatj);
  // The identification itself happens inside this callback: the engine writes the answer to the
  // buffer and the details to info. Reads of info therefore have to come after it. The definition
  // is named here, not addressed by index.
  const std::string answer = runbuild::RecordText(session_, ZX_IDENT_TEXT_SIZE, [&](char* buffer) {
    return zx_aaaatp(session_, name_.c_str(), input.c_str(), buffer, info);
  });
  // Starts at -1, the value that the scheme builders read as no known entity having answered.
  int known = -1;
  ZxCall(session_, zx_ident_info_known_identity_index_get, info, &known);
  const IdentRun ident{*this, input, info, answer, known, index};
  // For NODE_LIB_CHOP, for example, the loop stops at the chop row and the word analysis below is
  // not fetched.
  for (const RunBuilderRow& row : RUN_BUILDERS)
    if (row.type == type) return row.build(ident);
  // Reached for types without a builder row. The analysis is a part of the identification record,
  // so the text is not run a second time.
  zx_morph_analyzer_info* analysis = nullptr;
  ZxCall(session_, zx_ident_info_morph_analyzer_info_get, info, &analysis);
  Output* output = nullptr;
  return RunHelperMorphAnalyzer(analysis, type, index, &output);
}

}  // namespace TVPP
