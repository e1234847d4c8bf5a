/*
 * Backs a match definition with engine calls: tables describe its diagram and its engine
 * functions, constructors load, create or copy it, and the remaining methods read or change its
 * parameters. A parameter method first takes a site from Reading() or Writing(), turns a token
 * name into an index where the setting is per token, then calls the engine with both. Regexlibs,
 * noise vocabularies and phonetics share the ranged binding helpers through table rows, while
 * match schemes carry flags as well and call the engine directly. Setters are const since they
 * change the engine's values and no member of the object.
 */
#include "objectmodel/kinds/match/ImplementDefinitionMatch.h"

#include <vector>

#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeMatchcodeLayout.h"
#include "objectmodel/diagram/ImplementStartEndPair.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// Passed to the traits and to the checks that take a source name. MatchRun.cpp holds an equal
// constant of its own, so change both together.
constexpr char SOURCE[] = "ImplementDefinitionMatch";
// Also the buffer size with which GetMatchScheme and GetScheme receive a name from the engine, so
// it must hold the longest scheme name plus its terminator.
constexpr std::size_t LIBRARY_SIZE = ZX_SCHEME_NAME_SIZE;
// Regexlib names may be longer than other library names.
constexpr std::size_t REGEXLIB_SIZE = ZX_PARSE_CAT_REGEXLIB_NAME_SIZE;

// ---- parameter rows ----

const TokenRangeListCalls REGEXLIBS = {zx_aaaafl, zx_match_defn_token_regexlib_set, zx_aaaafm, zx_aaaafk, zx_aaaafn,
                                       REGEXLIB_SIZE};
// The initialisers are positional. The fourth call is the one that COUNTS lists for the same
// library type, so the two tables must name the same function.
const TokenRangeListCalls NOISE_VOCABULARIES = {zx_aaaafp, zx_match_defn_token_noise_vocab_info_set, zx_aaaafq,
                                                zx_aaaafo, zx_aaaafr, LIBRARY_SIZE};
// Same layout as the rows above. The Phonetics methods differ from the regexlib and noise ones in
// nothing but the row they pass.
const TokenRangeListCalls PHONETICS = {zx_aaaafx, zx_match_defn_token_sonvex_lib_info_set, zx_aaaafy, zx_aaaafw,
                                       zx_aaaafz, LIBRARY_SIZE};

// A match scheme keeps only whether it ignores case.
unsigned MatchSchemeFlags(bool caseSensitive) {
  // The engine's bit has the opposite sense of the argument: true gives 0, false gives
  // ZX_SCHEME_CASELESS. GetMatchScheme inverts it again when reading.
  return caseSensitive ? 0u : ZX_SCHEME_CASELESS;
}

// ---- the diagram ----

template <bool STORED>
NodeImp* MakePreprocessing(DefinitionImp* owner, unsigned x, unsigned y, const std::vector<Node*>& previous) {
  // Stays 0 for a definition that is being created, so its group starts without schemes and the
  // engine is not asked.
  int count = 0;
  // This count belongs to the whole definition, hence no token index. A negative answer is turned
  // into 0 below, since a plain cast would make -1 a huge unsigned number of schemes.
  if (STORED) ZxCall(owner->Session(), zx_aaaaez, static_cast<int>(owner->Index()), &count);
  return GroupLibSchemePreprocessingImp::PoolNew(owner->Session(), std::string(),
                                                 count > 0 ? static_cast<unsigned>(count) : 0u, x, y, previous,
                                                 owner, static_cast<GroupImp*>(nullptr));
}

// Row order is node order: the head at 0, the preprocessing group at 1 and the embedded parse at
// 2, as the index constants in the class say. Token groups start at 3, so a row added here shifts
// FIRST_TOKEN_GROUP_INDEX too.
const DiagramRow FIXED[] = {
    {NODE_DEFINITION_MATCH, MakeHeadBox<NodeDefinitionMatchImp>},
    {GROUP_LIB_SCHEME_PREPROCESSING, MakePreprocessing<true>},
    {NODE_DEFINITION_EMBEDDED_PARSE, MakeBox<NodeDefinitionEmbeddedParseImp>},
};
// Must keep the order of FIXED. The one difference is the preprocessing row, which does not read a
// stored scheme count.
const DiagramRow NEW_FIXED[] = {
    {NODE_DEFINITION_MATCH, MakeHeadBox<NodeDefinitionMatchImp>},
    {GROUP_LIB_SCHEME_PREPROCESSING, MakePreprocessing<false>},
    {NODE_DEFINITION_EMBEDDED_PARSE, MakeBox<NodeDefinitionEmbeddedParseImp>},
};

// The library lists grow as the user likes and may become empty.
const LimitRow LIMITS[] = {
    {NODE_LIB_PHONETICS, 0, ~0u},          {NODE_LIB_REGEX_MATCH, 0, ~0u},   {NODE_LIB_SCHEME_MATCH, 0, ~0u},
    {NODE_LIB_SCHEME_PREPROCESSING, 0, ~0u}, {NODE_LIB_VOCAB_NOISE, 0, ~0u},
};

// Calls that count a token's entries in one library list. Preprocessing schemes are absent because
// they are counted per definition, by the call that MakePreprocessing uses.
const TokenCountRow COUNTS[] = {
    {NODE_LIB_REGEX_MATCH, zx_aaaafk},
    {NODE_LIB_VOCAB_NOISE, zx_aaaafo},
    {NODE_LIB_SCHEME_MATCH, zx_aaaafs},
    {NODE_LIB_PHONETICS, zx_aaaafw},
};

}  // namespace

// The initialisers are positional, so an entry moved or left out gives a neighbouring field the
// wrong value. The two node types are the head box and the box whose run is the definition's
// result, which OutputOfDefinition asks for.
const KindTraits DefinitionMatchImp::TRAITS = {
    DEFINITION_MATCH,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    false,  // no other definition embeds a match definition
    true,
    NODE_DEFINITION_MATCH,
    NODE_MATCHCODE_LAYOUT,
    {zx_match_defn_name_get_by_index, zx_match_defn_datatype_index_get, zx_aaaaeo, zx_aaaapa, zx_aaaaew, zx_aaaaou,
     zx_aaaaer, zx_aaaapg, zx_match_defn_write, zx_aaaapk, zx_match_defn_comments_get, zx_match_defn_comments_set,
     zx_match_defn_layouts_get, zx_match_defn_layouts_set, nullptr, nullptr},
    Table(FIXED),
    Table(LIMITS),
    {},  // GetCount is the token row's
    {},  // AllLibraries is the kind's own
    Table(RUN_TYPES),
    {},
    {},
};

// Carries both fixed tables because loading has a stored scheme count to read and creating has
// none. The two index constants must agree with the number and order of rows in those tables.
const TokenRowTraits DefinitionMatchImp::TOKEN_ROW = {
    {zx_aaaaqi, zx_aaaaqj, zx_aaaafb, zx_aaaaff, zx_aaaafc, zx_aaaaex, zx_aaaaey, zx_match_defn_parse_defn_name_get,
     zx_match_defn_parse_defn_token_count_get, zx_match_defn_parse_defn_token_name_get,
     zx_match_defn_parsed_input_flag_get, zx_aaaaet},
    EMBEDDED_PARSE_NODE_INDEX,
    FIRST_TOKEN_GROUP_INDEX,
    Table(FIXED),
    Table(NEW_FIXED),
    GROUP_TOKEN_MATCH,
    NODE_MATCHCODE_LAYOUT,
    MakeBox<NodeMatchcodeLayoutImp>,
    Table(COUNTS),
    true,
};

// Wraps a definition the engine already holds at this index. The finishing step runs in the body
// because noSolution_ exists by then and virtual calls reach this class's overrides; neither is
// true while Base is being constructed.
DefinitionMatchImp::DefinitionMatchImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Base(session, index, locale) {
  FinishLoad();
}

DefinitionMatchImp::DefinitionMatchImp(zx_session_info_* session, const std::string& name,
                                       const std::string& datatype, LocaleImp* locale)
    : Base(session, name, datatype, locale) {
  // Kept in the body for the same reason as FinishLoad: the object must be complete as a
  // DefinitionMatchImp first.
  FinishCreate();
}

DefinitionMatchImp::DefinitionMatchImp(const DefinitionMatchImp* source, const std::string& name,
                                       const std::string& datatype, LocaleImp* locale)
    : Base(source, name, datatype, locale) {
  // Needs the source again, after Base has been built from it, so the source must outlive the
  // whole constructor.
  FinishCopy(source);
}

void DefinitionMatchImp::AllLibraries(LibraryFiles& out) const {
  // The bounds check covers a node list too short to have the group, and the cast gives null for a
  // node of another type. In both cases the schemes are skipped and the token rows are still
  // collected.
  if (PREPROC_SCHEME_GROUP_INDEX < nodes_.size())
    if (auto* schemes = dynamic_cast<const GroupLibSchemePreprocessingImp*>(nodes_[PREPROC_SCHEME_GROUP_INDEX]))
      schemes->AllLibraries(out);
  RowLibraries(out);
}

// ---- per token ----

bool DefinitionMatchImp::GetAutomaticUppercasing(const std::string& token) const {
  // Reading() comes first here and in the other getters, as its site supplies the definition index
  // for the engine call.
  const BindingSite site = Reading();
  int flag = 0;
  ZxCall(session_, zx_match_defn_automatic_uppercasing_get, site.index, RequireToken(token), &flag);
  // Exactly 1 means on; a different value reads as off. The setter writes 1 or 0 to match.
  return flag == 1;
}
void DefinitionMatchImp::SetAutomaticUppercasing(const std::string& token, bool flag) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_match_defn_automatic_uppercasing_set, site.index, RequireToken(token), flag ? 1 : 0);
}

void DefinitionMatchImp::GetMatchRegexlib(const std::string& token, unsigned k, std::string& name, int* low,
                                          int* high) const {
  const BindingSite site = Reading();
  // RequireToken is evaluated before the helper is entered, so an unknown token throws before the
  // list is touched. k counts from 0 within that token's own list.
  binding::GetRanged(site, REGEXLIBS, RequireToken(token), k, name, low, high);
}
void DefinitionMatchImp::SetMatchRegexlib(const std::string& token, unsigned k, const std::string& name, int low,
                                          int high) const {
  const BindingSite site = Writing();
  binding::SetRanged(site, REGEXLIBS, RequireToken(token), k, name, low, high);
}
unsigned DefinitionMatchImp::AddMatchRegexlib(const std::string& token, const std::string& name, int low,
                                              int high) const {
  const BindingSite site = Writing();
  // The range goes in as low, high; the engine's own argument order is left to the binding helper.
  return binding::AddRanged(site, REGEXLIBS, RequireToken(token), name, low, high);
}
void DefinitionMatchImp::RemoveAllMatchRegexlibs(const std::string& token) const {
  const BindingSite site = Writing();
  binding::RemoveAllRanged(site, REGEXLIBS, RequireToken(token));
}

void DefinitionMatchImp::GetNoiseVocab(const std::string& token, unsigned k, std::string& name, int* low,
                                       int* high) const {
  const BindingSite site = Reading();
  // Same path as the regexlibs with another row, so a change to ranged reading belongs in the
  // binding helper, where the three lists share it.
  binding::GetRanged(site, NOISE_VOCABULARIES, RequireToken(token), k, name, low, high);
}
void DefinitionMatchImp::SetNoiseVocab(const std::string& token, unsigned k, const std::string& name, int low,
                                       int high) const {
  const BindingSite site = Writing();
  binding::SetRanged(site, NOISE_VOCABULARIES, RequireToken(token), k, name, low, high);
}
unsigned DefinitionMatchImp::AddNoiseVocab(const std::string& token, const std::string& name, int low,
                                           int high) const {
  const BindingSite site = Writing();
  return binding::AddRanged(site, NOISE_VOCABULARIES, RequireToken(token), name, low, high);
}
void DefinitionMatchImp::RemoveAllNoiseVocabs(const std::string& token) const {
  const BindingSite site = Writing();
  // Clears the list of this one token; the lists of other tokens have their own index and stay.
  binding::RemoveAllRanged(site, NOISE_VOCABULARIES, RequireToken(token));
}

void DefinitionMatchImp::GetPhoneticsLib(const std::string& token, unsigned k, std::string& name, int* low,
                                         int* high) const {
  const BindingSite site = Reading();
  binding::GetRanged(site, PHONETICS, RequireToken(token), k, name, low, high);
}
void DefinitionMatchImp::SetPhoneticsLib(const std::string& token, unsigned k, const std::string& name, int low,
                                         int high) const {
  const BindingSite site = Writing();
  binding::SetRanged(site, PHONETICS, RequireToken(token), k, name, low, high);
}
unsigned DefinitionMatchImp::AddPhoneticsLib(const std::string& token, const std::string& name, int low,
                                             int high) const {
  const BindingSite site = Writing();
  // Follows AddMatchRegexlib step for step, with PHONETICS naming the calls and the buffer size.
  return binding::AddRanged(site, PHONETICS, RequireToken(token), name, low, high);
}
void DefinitionMatchImp::RemoveAllPhoneticsLibs(const std::string& token) const {
  const BindingSite site = Writing();
  binding::RemoveAllRanged(site, PHONETICS, RequireToken(token));
}

void DefinitionMatchImp::GetMatchScheme(const std::string& token, unsigned k, std::string& name,
                                        bool& caseSensitive, bool& stop, int* low, int* high) const {
  const BindingSite site = Reading();
  const int t = RequireToken(token);
  // Zero-filled, and its last byte is set to zero again after the call, so building the string
  // stops inside the buffer even if the name fills it.
  std::vector<char> buffer(LIBRARY_SIZE, '\0');
  unsigned flags = 0;
  int stopValue = 0;
  int top = 0;
  int bottom = 0;
  // The engine gives the upper bound before the lower one. A range of 50 to 85 arrives as top 85
  // and bottom 50, and is handed out below as low 50 and high 85.
  ZxCall(session_, zx_aaaaft, site.index, t, static_cast<int>(k), buffer.data(), &flags, &stopValue, &top, &bottom);
  buffer.back() = '\0';
  name = buffer.data();
  // Tests the one bit, so other bits in the word do not affect the answer.
  caseSensitive = (flags & ZX_SCHEME_CASELESS) == 0;
  stop = stopValue > 0;
  // Callers may pass null for a bound they do not want.
  if (low) *low = bottom;
  if (high) *high = top;
}
void DefinitionMatchImp::SetMatchScheme(const std::string& token, unsigned k, const std::string& name,
                                        bool caseSensitive, bool stop, int low, int high) const {
  const BindingSite site = Writing();
  // The bounds are passed high first, mirroring the read in GetMatchScheme. Swapping them would
  // store the range upside down.
  ZxCall(session_, zx_match_defn_token_stdz_scheme_info_set, site.index, RequireToken(token), static_cast<int>(k),
         name.c_str(), MatchSchemeFlags(caseSensitive), stop ? 1u : 0u, static_cast<unsigned>(high),
         static_cast<unsigned>(low));
}
unsigned DefinitionMatchImp::AddMatchScheme(const std::string& token, const std::string& name, bool caseSensitive,
                                            bool stop, int low, int high) const {
  const BindingSite site = Writing();
  const int t = RequireToken(token);
  // Appends to the token's list. The call does not report where the entry went, so its index comes
  // from the count read next.
  ZxCall(session_, zx_aaaafu, site.index, t, name.c_str(), MatchSchemeFlags(caseSensitive), stop ? 1u : 0u,
         static_cast<unsigned>(high), static_cast<unsigned>(low));
  int n = 0;
  ZxCall(session_, zx_aaaafs, site.index, t, &n);
  // The new entry is the last one: a count of 3 afterwards means index 2. The test keeps a count
  // of 0 from wrapping around to a huge unsigned index.
  return n > 0 ? static_cast<unsigned>(n - 1) : 0u;
}
void DefinitionMatchImp::RemoveAllMatchSchemes(const std::string& token) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaafv, site.index, RequireToken(token));
}

// ---- preprocessing schemes ----

void DefinitionMatchImp::GetScheme(const std::string&, unsigned k, std::string& name, bool& caseSensitive,
                                   bool& element, CaseType& outputCase) const {
  const BindingSite site = Reading();
  std::vector<char> buffer(LIBRARY_SIZE, '\0');
  unsigned word = 0;
  // The flags come back packed in one word, which SchemeFlagsFromCore splits into case
  // sensitivity, element mode and output case.
  ZxCall(session_, zx_aaaadr, site.index, static_cast<int>(k), buffer.data(), &word);
  buffer.back() = '\0';
  name = buffer.data();
  const SchemeFlags flags = SchemeFlagsFromCore(word);
  caseSensitive = flags.caseSensitive;
  element = flags.element;
  outputCase = flags.outputCase;
}
void DefinitionMatchImp::SetScheme(const std::string&, unsigned k, const std::string& name, bool caseSensitive,
                                   bool element, CaseType outputCase) const {
  // Packed before Writing() is asked for, so a rejected output case throws while the definition is
  // still untouched. AddScheme keeps the same order.
  const unsigned word = SchemeFlagsToCore({caseSensitive, element, outputCase}, SOURCE);
  const BindingSite site = Writing();
  ZxCall(session_, zx_match_defn_scheme_info_set, site.index, static_cast<int>(k), name.c_str(), word);
}
unsigned DefinitionMatchImp::AddScheme(const std::string&, const std::string& name, bool caseSensitive, bool element,
                                       CaseType outputCase) const {
  const unsigned word = SchemeFlagsToCore({caseSensitive, element, outputCase}, SOURCE);
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaadt, site.index, name.c_str(), word);
  // The entry was appended, so its index is the new count less one: with 4 schemes afterwards, 3
  // is returned.
  return binding::Count(site, zx_aaaaez) - 1;
}
void DefinitionMatchImp::RemoveAllSchemes(const std::string&) const {
  const BindingSite site = Writing();
  ZxCall(session_, zx_aaaads, site.index);
}

// ---- match-code windows ----

void DefinitionMatchImp::GetTokenMatchcodePositions(MatchcodePositions& positions) const {
  const BindingSite site = Reading();
  // One name buffer for each token the engine may report, since it writes through an array of
  // pointers. The pointers are collected once the buffers have their final size; growing the outer
  // vector later must not replace them.
  std::vector<std::vector<char>> buffers(ZX_TOKENS_MAX, std::vector<char>(ZX_DEFN_NAME_SIZE, '\0'));
  std::vector<char*> names;
  for (std::vector<char>& buffer : buffers) names.push_back(buffer.data());
  int count = 0;
  ZxCall(session_, zx_aaaaqc, name_.c_str(), names.data(), &count);
  auto* owner = const_cast<DefinitionMatchImp*>(this);
  // The second test keeps the index within the buffers, whatever count is reported.
  for (int t = 0; t < count && t < ZX_TOKENS_MAX; ++t) {
    buffers[t].back() = '\0';
    const std::string token(buffers[t].data());
    // Creates an empty list for a token that is not yet in the map.
    std::vector<StartEndPair*>& pairs = positions[token];
    // Pointers kept from an earlier call with the same map are dead after this loop.
    for (StartEndPair* old : pairs) PoolDestroy(old);
    pairs.clear();
    pairs.reserve(NUM_SENSITIVITY_POSITIONS);
    for (unsigned level = 0; level < NUM_SENSITIVITY_POSITIONS; ++level) {
      unsigned sensitivity = 0;
      int start = 0;
      int end = 0;
      // Start and end are signed here, and a negative one is stored as 0 in the pair. The
      // sensitivity is the window's lower bound, so 85 gives a pair from 85 to 90.
      ZxCall(session_, zx_aaaaga, site.index, t, static_cast<int>(level), &sensitivity, &start, &end);
      StartEndPairImp* pair = RequirePoolObject(
          StartEndPairImp::PoolNew(owner, token, level, sensitivity, sensitivity + SENSITIVITY_STEP), SOURCE);
      // Added before Load, so the caller's map already holds the pair if Load throws. The space
      // was reserved above, so this step does not allocate.
      pairs.push_back(pair);
      // The stored window, read: listing never writes.
      pair->Load(static_cast<unsigned>(start > 0 ? start : 0), static_cast<unsigned>(end > 0 ? end : 0));
    }
  }
}

void DefinitionMatchImp::SetTokenMatchcodePositions(const std::string& token, unsigned level, unsigned start,
                                                    unsigned end) const {
  const BindingSite site = Writing();
  // level is the window index that GetTokenMatchcodePositions runs through, 0 to 9, not a
  // sensitivity value.
  ZxCall(session_, zx_aaaagb, site.index, RequireToken(token), static_cast<int>(level), static_cast<int>(start),
         static_cast<int>(end));
}

unsigned DefinitionMatchImp::GetMatchcodeLength(const std::string& token, unsigned) const {
  const BindingSite site = Reading();
  // Called for its exception alone; the index is not needed, as the length belongs to the whole
  // definition.
  RequireToken(token);
  unsigned bytes = 0;
  // An engine size of 61 bytes becomes 61 / 4 = 15 characters and then 60: the integer division
  // drops the terminator. CodeSize uses the undivided value.
  ZxCall(session_, zx_match_defn_matchcode_length_get, site.index, &bytes);
  // Four bytes a character, then the terminator (narrower than a character).
  return bytes / 4 * 4;
}

}  // namespace TVPP
