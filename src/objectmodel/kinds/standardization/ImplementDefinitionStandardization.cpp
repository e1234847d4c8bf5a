/*
 * Connects the standardization definition to the engine. The tables describe its boxes and engine
 * calls, the constructors finish the object, and the accessors serve the settings of one token. An
 * accessor takes a site, Reading() to get and Writing() to set, turns the token name into a
 * position with RequireToken, and hands both to the stdzn function that talks to the engine. Case
 * definitions also appear in the token groups of the diagram, so a rename or a deep copy updates
 * those groups as well. A new concatenation order goes to the engine first and then rebuilds the
 * row.
 */
#include "objectmodel/kinds/standardization/ImplementDefinitionStandardization.h"

#include <vector>

#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeTokenMappings.h"
#include "objectmodel/kinds/standardization/StandardizationParameters.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionStandardization";

// The order here is the node order: the head is HEAD_NODE_INDEX 0 and the parse box
// EMBEDDED_PARSE_NODE_INDEX 1, so the token groups begin at 2, the length of this table. A row
// added or moved here needs those constants changed too.
const DiagramRow FIXED[] = {
    {NODE_DEFINITION_STANDARDIZATION, MakeHeadBox<NodeDefinitionStandardizationImp>},
    {NODE_DEFINITION_EMBEDDED_PARSE, MakeBox<NodeDefinitionEmbeddedParseImp>},
};

// Normalization regexlibs and schemes grow as the user likes and may become
// empty; nothing else grows.
const LimitRow LIMITS[] = {
    {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_SCHEME_PREPROCESSING, 0, ~0u},
};

// These are the same counting calls that stdzn uses in NormalizationRegexlibCount and SchemeCount,
// so the boxes in a group and the positions k of the accessors refer to the same lists.
const TokenCountRow COUNTS[] = {
    {NODE_LIB_REGEX_NORMALIZATION, zx_aaaamx},
    {NODE_LIB_SCHEME_PREPROCESSING, zx_aaaanb},
};

}  // namespace

// The entries are positional and must keep the order of KindTraits' fields; several neighbours
// have the same type, so a swapped pair of calls could still compile.
const KindTraits DefinitionStandardizationImp::TRAITS = {
    DEFINITION_STANDARDIZATION,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    false,  // no other definition embeds a standardization definition
    true,
    NODE_DEFINITION_STANDARDIZATION,
    NODE_TOKEN_CONCATENATOR,
    {zx_stdzn_defn_name_get_by_index, zx_stdzn_defn_datatype_index_get, zx_aaaanh, zx_aaaapm, zx_aaaamr, zx_aaaamn,
     zx_aaaaml, zx_aaaaph, zx_stdzn_defn_write, zx_aaaapl, zx_stdzn_defn_comments_get, zx_stdzn_defn_comments_set,
     zx_stdzn_defn_layouts_get, zx_stdzn_defn_layouts_set, nullptr, nullptr},
    Table(FIXED),
    Table(LIMITS),
    {},  // GetCount is the token row's
    {},  // AllLibraries is the row's
    Table(RUN_TYPES),
    {},
    {},
};

// The first two calls are also the first two of stdzn::TOKENS, so the row and the per-token
// settings number the tokens from one engine list. FIXED is shared with TRAITS, which keeps the
// leading boxes the same in both.
const TokenRowTraits DefinitionStandardizationImp::TOKEN_ROW = {
    {zx_aaaamu, zx_aaaamv, zx_aaaanf, zx_aaaamw, zx_aaaang, zx_aaaams, zx_aaaamt, zx_stdzn_defn_parse_defn_name_get,
     zx_stdzn_defn_parse_defn_token_count_get, zx_stdzn_defn_parse_defn_token_name_get,
     zx_stdzn_defn_parsed_input_flag_get, zx_aaaavc},
    EMBEDDED_PARSE_NODE_INDEX,
    FIRST_TOKEN_GROUP_INDEX,
    Table(FIXED),
    {},
    GROUP_TOKEN_STANDARDIZATION,
    NODE_TOKEN_CONCATENATOR,
    MakeBox<NodeTokenConcatenatorImp>,
    Table(COUNTS),
    true,
};

DefinitionStandardizationImp::DefinitionStandardizationImp(zx_session_info_* session, unsigned index,
                                                           LocaleImp* locale)
    : Base(session, index, locale) {
  // Runs in the body because Base and this class's members are complete by then; a virtual call
  // made from here reaches this class, which it would not from Base's constructor.
  FinishLoad();
}

DefinitionStandardizationImp::DefinitionStandardizationImp(zx_session_info_* session, const std::string& name,
                                                           const std::string& datatype, LocaleImp* locale)
    : Base(session, name, datatype, locale) {
  FinishCreate();
}

DefinitionStandardizationImp::DefinitionStandardizationImp(const DefinitionStandardizationImp* source,
                                                           const std::string& name, const std::string& datatype,
                                                           LocaleImp* locale)
    : Base(source, name, datatype, locale) {
  // The source is needed twice: Base is constructed from it, and this step gets it again once the
  // new object is complete.
  FinishCopy(source);
}

// ---- embedded definitions ----

bool DefinitionStandardizationImp::Embeds(const std::string& name, DefinitionType type) {
  // The answer comes from the engine's token settings, not from what the groups show.
  if (type == DEFINITION_CASE) return stdzn::EmbedsCaseDefinition(Reading(), name);
  return Base::Embeds(name, type);
}

// For a case definition oldName plays no part. The engine holds an index and the name is looked up
// at each read, so by now a renamed definition already reads as newName. If "A" became "B", a
// token using it answers "B", and a comparison with "A" would find nothing.
void DefinitionStandardizationImp::UpdateEmbeddedDefinitionName(const std::string& oldName,
                                                                const DefinitionType& type,
                                                                const std::string& newName) {
  if (type != DEFINITION_CASE) return Base::UpdateEmbeddedDefinitionName(oldName, type, newName);
  const BindingSite site = Reading();
  for (GroupTokenStandardizationImp* group : Groups()) {
    const unsigned t = TokenIndexFromName(group->Token());
    // Without this skip, ~0u would become token position -1 in the engine call below.
    if (t == ~0u) continue;
    if (stdzn::GetCaseDefinition(site, static_cast<int>(t)) == newName) group->SetEmbeddedCaseDefinition(newName);
  }
}

// Moves the definition and its tokens from the case definition oldName to newName, then makes each
// group show what the engine holds.
void DefinitionStandardizationImp::DeepCopyRepointEmbeddedCaseDefinition(const std::string& oldName,
                                                                         const std::string& newName) {
  // An empty oldName would match every token that has no case definition, since those read as an
  // empty name.
  if (oldName.empty() || newName.empty()) return;
  const BindingSite site = Writing();
  int fresh = -1;
  ZxCall(session_, zx_nonsurfaced_case_defn_index_get_by_name, newName.c_str(), &fresh);
  // The definition's own setting goes first. A token that falls back to it then already reads as
  // newName and is passed over in the loop, so only tokens still naming oldName are written.
  if (stdzn::GetDefinitionCaseDefinition(site) == oldName) ZxCall(session_, zx_aaaast, site.index, fresh);
  for (GroupTokenStandardizationImp* group : Groups()) {
    const unsigned t = TokenIndexFromName(group->Token());
    // Here a group whose token is not found is cleared, while the rename above leaves it as it is.
    if (t == ~0u) {
      group->SetEmbeddedCaseDefinition(std::string());
      continue;
    }
    const int token = static_cast<int>(t);
    if (stdzn::GetCaseDefinition(site, token) == oldName)
      ZxCall(session_, zx_stdzn_defn_token_case_defn_index_set, site.index, token, fresh);
    // Read again after the write, so that the group also follows a token that changed only through
    // the definition's setting.
    group->SetEmbeddedCaseDefinition(stdzn::GetCaseDefinition(site, token));
  }
}

// The result is empty when the token has no case definition.
std::string DefinitionStandardizationImp::GetEmbeddedCaseDefinition(const std::string& token) const {
  const BindingSite site = Reading();
  return stdzn::GetCaseDefinition(site, RequireToken(token));
}
void DefinitionStandardizationImp::SetEmbeddedCaseDefinition(const std::string& token,
                                                             const std::string& name) const {
  const BindingSite site = Writing();
  // RequireToken is evaluated as an argument, so an unknown token throws before the setter is
  // entered and nothing is written. The other setters rely on this too.
  stdzn::SetCaseDefinition(site, RequireToken(token), name);
}

// ---- per token ----

bool DefinitionStandardizationImp::GetAutomaticUppercasing(const std::string& token) const {
  const BindingSite site = Reading();
  return stdzn::GetAutomaticUppercasing(site, RequireToken(token));
}
void DefinitionStandardizationImp::SetAutomaticUppercasing(const std::string& token, bool flag) const {
  const BindingSite site = Writing();
  stdzn::SetAutomaticUppercasing(site, RequireToken(token), flag);
}
CaseType DefinitionStandardizationImp::GetOutputCase(const std::string& token) {
  const BindingSite site = Reading();
  return stdzn::GetOutputCase(site, RequireToken(token));
}
void DefinitionStandardizationImp::SetOutputCase(const std::string& token, CaseType type) const {
  const BindingSite site = Writing();
  // Two checks apply, the token first and then the type: stdzn::SetOutputCase refuses a value
  // beyond CASE_NONE.
  stdzn::SetOutputCase(site, RequireToken(token), type);
}

std::string DefinitionStandardizationImp::GetNormalizationRegexlib(const std::string& token, unsigned k) {
  const BindingSite site = Reading();
  return stdzn::GetNormalizationRegexlib(site, RequireToken(token), k);
}
void DefinitionStandardizationImp::SetNormalizationRegexlib(const std::string& token, unsigned k,
                                                            const std::string& name) const {
  const BindingSite site = Writing();
  stdzn::SetNormalizationRegexlib(site, RequireToken(token), k, name);
}
unsigned DefinitionStandardizationImp::AddNormalizationRegexlib(const std::string& token,
                                                                const std::string& name) const {
  const BindingSite site = Writing();
  // The answer is the new entry's position, usable as k in the getter and setter above until the
  // list changes.
  return stdzn::AddNormalizationRegexlib(site, RequireToken(token), name);
}
void DefinitionStandardizationImp::RemoveAllNormalizationRegexlibs(const std::string& token) const {
  const BindingSite site = Writing();
  stdzn::RemoveAllNormalizationRegexlibs(site, RequireToken(token));
}

// The out parameters are written only after the engine call has returned, so an exception from
// RequireToken or from that call leaves them untouched.
void DefinitionStandardizationImp::GetScheme(const std::string& token, unsigned k, std::string& name,
                                             bool& caseSensitive, bool& element, CaseType& outputCase) const {
  const BindingSite site = Reading();
  SchemeFlags flags;
  stdzn::GetScheme(site, RequireToken(token), k, name, flags);
  caseSensitive = flags.caseSensitive;
  element = flags.element;
  outputCase = flags.outputCase;
}
void DefinitionStandardizationImp::SetScheme(const std::string& token, unsigned k, const std::string& name,
                                             bool caseSensitive, bool element, CaseType outputCase) const {
  const BindingSite site = Writing();
  // The braces fill SchemeFlags by position. The first two are both bool, so swapping them would
  // compile and exchange their meaning.
  stdzn::SetScheme(site, RequireToken(token), k, name, {caseSensitive, element, outputCase});
}
unsigned DefinitionStandardizationImp::AddScheme(const std::string& token, const std::string& name,
                                                 bool caseSensitive, bool element, CaseType outputCase) const {
  const BindingSite site = Writing();
  return stdzn::AddScheme(site, RequireToken(token), name, {caseSensitive, element, outputCase});
}
void DefinitionStandardizationImp::RemoveAllSchemes(const std::string& token) const {
  const BindingSite site = Writing();
  // The list may end up empty because LIMITS gives schemes a lower limit of 0.
  stdzn::RemoveAllSchemes(site, RequireToken(token));
}

bool DefinitionStandardizationImp::GetTokenSeparatorFlag(const std::string& token) const {
  const BindingSite site = Reading();
  return stdzn::GetSeparatorFlag(site, RequireToken(token));
}
void DefinitionStandardizationImp::SetTokenSeparatorFlag(const std::string& token, bool use) const {
  const BindingSite site = Writing();
  stdzn::SetSeparatorFlag(site, RequireToken(token), use);
}
std::string DefinitionStandardizationImp::GetTokenSeparatorString(const std::string& token) {
  const BindingSite site = Reading();
  return stdzn::GetSeparator(site, RequireToken(token));
}
void DefinitionStandardizationImp::SetTokenSeparatorString(const std::string& token, const std::string& text) const {
  const BindingSite site = Writing();
  // Writes the text only; whether a separator is used is a setting of its own, written by
  // SetTokenSeparatorFlag.
  stdzn::SetSeparator(site, RequireToken(token), text);
}

void DefinitionStandardizationImp::SetTokenConcatOrder(const std::vector<std::string>& order) const {
  // If the order is refused, the exception leaves before the rebuild and the diagram still fits
  // the old order. Afterwards token positions differ: with tokens A, B and the order B, A, B moves
  // from 1 to 0, so a position must not be kept across this call.
  stdzn::SetConcatOrder(Writing(), order);
  // The slot is const for the boxes that call it; the row follows the order.
  const_cast<DefinitionStandardizationImp*>(this)->ArrangeNodesDefault();
}

}  // namespace TVPP
