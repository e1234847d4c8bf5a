/*
 * Implements the gender kind as a thin layer over the token-row base: static tables describe its
 * boxes and engine calls, and the methods add what is particular to gender. Settings are reached
 * through a site from Reading() or Writing(), handed to the gender and binding helpers. Per-token
 * methods resolve the token name with RequireToken first, while definition-wide ones ignore the
 * token for the access itself. Setters that replace a chopper, a normalization entry, a vocabulary
 * or the fuzzy setting write first and then have the other token groups copy from the named one.
 */
#include "objectmodel/kinds/gender/ImplementDefinitionGender.h"

#include <vector>

#include "objectmodel/diagram/ImplementGroupCategorization.h"
#include "objectmodel/diagram/ImplementGroupLib.h"
#include "objectmodel/diagram/ImplementNodeDefinition.h"
#include "objectmodel/diagram/ImplementNodeScoring.h"
#include "objectmodel/kinds/gender/GenderParameters.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "ImplementDefinitionGender";

// Row order is the diagram's order and must agree with the header's index constants: head at 0,
// embedded parse at 1, token order at 2. Token groups therefore start at 3, so adding or moving a
// row here means changing FIRST_TOKEN_GROUP_INDEX and the constants with it.
const DiagramRow FIXED[] = {
    {NODE_DEFINITION_GENDER, MakeHeadBox<NodeDefinitionGenderImp>},
    {NODE_DEFINITION_EMBEDDED_PARSE, MakeBox<NodeDefinitionEmbeddedParseImp>},
    {NODE_GENDER_TOKEN_ORDER, MakeBox<NodeGenderTokenOrderImp>},
};

// One chopper at most; at least one vocabulary stays.
const LimitRow LIMITS[] = {
    {NODE_LIB_CHOP, 0, 1},
    {NODE_LIB_REGEX_CATEGORIZATION, 0, ~0u},
    {NODE_LIB_REGEX_NORMALIZATION, 0, ~0u},
    {NODE_LIB_VOCAB, 1, ~0u},
};

// The boxes a run answers besides the head (GenderRun.cpp).
const NodeType RUN_TYPES[] = {NODE_DEFINITION_EMBEDDED_PARSE,
                              NODE_LIB_CHOP,
                              GROUP_LIB_CHOP,
                              NODE_NORMALIZATION_UPPERCASE,
                              NODE_LIB_REGEX_NORMALIZATION,
                              GROUP_NORMALIZATION,
                              GROUP_LIB_REGEX_NORMALIZATION,
                              NODE_LIB_VOCAB,
                              GROUP_LIB_VOCAB,
                              NODE_LIB_REGEX_CATEGORIZATION,
                              GROUP_LIB_REGEX_CATEGORIZATION,
                              GROUP_CATEGORIZATION,
                              GROUP_TOKEN_GENDER,
                              NODE_ENTITY_SCORING};

// Match regexlibs are the one library kind counted per token. Chop, normalization and vocabulary
// counts belong to the whole definition and are answered in GetCount instead.
const TokenCountRow COUNTS[] = {
    {NODE_LIB_REGEX_CATEGORIZATION, zx_aaaaqq},
};

}  // namespace

// The initializers are positional, so they must follow the member order of KindTraits. Among the
// engine functions, two entries of the same type could be swapped without a compile error, and the
// wrong call would then be made.
const KindTraits DefinitionGenderImp::TRAITS = {
    DEFINITION_GENDER,
    SOURCE,
    MSG_AT_LEAST_ONE_NODE_INVALID,
    false,  // no other definition embeds a gender definition
    true,
    NODE_DEFINITION_GENDER,
    NODE_ENTITY_SCORING,
    {zx_gender_defn_name_get_by_index, zx_gender_defn_datatype_index_get, zx_aaaaqx, zx_aaaauh, zx_aaaaqy, zx_aaaark,
     zx_aaaaum, zx_aaaaqv, zx_gender_defn_write, zx_aaaauk, zx_gender_defn_comments_get, zx_gender_defn_comments_set,
     zx_gender_defn_layouts_get, zx_gender_defn_layouts_set, nullptr, nullptr},
    Table(FIXED),
    Table(LIMITS),
    {},  // GetCount is the kind's own
    {},  // AllLibraries is the row's
    Table(RUN_TYPES),
    {},
    {},
};

// Shares FIXED with TRAITS, so both descriptions of the row agree on its leading boxes. The two
// index constants tell the base where the embedded parse box sits and where the token groups
// begin.
const TokenRowTraits DefinitionGenderImp::TOKEN_ROW = {
    {zx_aaaaqm, zx_aaaaqn, zx_aaaare, zx_aaaapx, zx_aaaapy, zx_aaaadf, zx_aaaaqz, zx_gender_defn_parse_defn_name_get,
     zx_gender_defn_parse_defn_token_count_get, zx_gender_defn_parse_defn_token_name_get,
     zx_gender_defn_parsed_input_flag_get, zx_aaaayj},
    EMBEDDED_PARSE_NODE_INDEX,
    FIRST_TOKEN_GROUP_INDEX,
    Table(FIXED),
    {},
    GROUP_TOKEN_GENDER,
    NODE_ENTITY_SCORING,
    MakeBox<NodeEntityScoringImp>,
    Table(COUNTS),
    false,  // a new definition has no token until its group is switched on
};

// Attaches to an existing definition by index. The finishing step runs in the body, once the base
// is fully constructed.
DefinitionGenderImp::DefinitionGenderImp(zx_session_info_* session, unsigned index, LocaleImp* locale)
    : Base(session, index, locale) {
  FinishLoad();
}

DefinitionGenderImp::DefinitionGenderImp(zx_session_info_* session, const std::string& name,
                                         const std::string& datatype, LocaleImp* locale)
    : Base(session, name, datatype, locale) {
  // Has to come before the defaults below, which look up the head box in nodes_ and need it to be
  // there already.
  FinishCreate();
  // The defaults are written inside this wrapper so that an exception from any of them passes
  // through it rather than straight out of the constructor.
  UnloadOnFailure([&] {
    auto* head = dynamic_cast<NodeDefinitionGenderImp*>(nodes_.at(HEAD_NODE_INDEX));
    ParameterEntityValues* entities = head ? head->Entities() : nullptr;
    // A missing head, a box of another type and a head without an entity list all end here,
    // because the cast and the conditional above turn each of them into null.
    if (!entities) throw ExceptionSingleImp(SOURCE, MSG_OUT_OF_MEMORY);
    struct Default {
      const char* value;
      const char* description;
      bool isDefault;
    };
    // Exactly one of the three carries the default flag, U; M and F are added before it with the
    // flag false.
    for (const Default& d : {Default{"M", "Male", false}, Default{"F", "Female", false}, Default{"U", "Unknown", true}})
      entities->AddEntity()->Set(d.value, d.description, d.isDefault);
  });
}

// The source is handed over twice: to the base for construction and to FinishCopy for the closing
// step.
DefinitionGenderImp::DefinitionGenderImp(const DefinitionGenderImp* source, const std::string& name,
                                         const std::string& datatype, LocaleImp* locale)
    : Base(source, name, datatype, locale) {
  FinishCopy(source);
}

// Asks only the first token group, since the vocabularies are definition-wide and asking each
// group would list the same categories repeatedly. Appends to out without clearing it; with no
// token group, categorization or vocabulary group, out is left as it was.
void DefinitionGenderImp::AllCategories(std::vector<AbbrevDesc>& out) const {
  const std::vector<GroupTokenGenderImp*> groups = TokenGroups();
  if (groups.empty()) return;
  GroupCategorizationImp* categorization = groups.front()->Categorization();
  GroupLibVocabImp* vocabularies = categorization ? categorization->Vocabularies() : nullptr;
  if (vocabularies) vocabularies->GetCategoriesFromVocabs(out);
}

// Unlike AllCategories, this replaces the contents of out, so a definition without token groups
// gives an empty list.
void DefinitionGenderImp::GetCategories(std::vector<AbbrevDesc>& out, unsigned) const {
  out.clear();
  AllCategories(out);
}

// ---- tokens ----

unsigned DefinitionGenderImp::UseToken(const std::string& token, bool use) {
  // Checked before the base is called, so a refusal leaves the tokens as they were. The text
  // placed in why is dropped; the caller gets the fixed message.
  const NodeDefinitionEmbeddedParseImp* parse = EmbeddedParseNode();
  std::string why;
  if (!parse || !parse->Valid(why)) throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_DEFINITION_NOT_SET);
  return Base::UseToken(token, use);
}

// Works in two passes: find the source group, then copy from it. With groups A, B and C and token
// B, A and C copy from B while B is skipped, so a group never copies from itself.
void DefinitionGenderImp::UpdateOtherTokens(const std::string& token) {
  const std::vector<GroupTokenGenderImp*> groups = TokenGroups();
  const GroupTokenGenderImp* source = nullptr;
  for (const GroupTokenGenderImp* group : groups)
    if (group->Token() == token) source = group;
  // An unknown token is not an error here, unlike in the per-token methods that go through
  // RequireToken.
  if (!source) return;
  for (GroupTokenGenderImp* group : groups)
    if (group->Token() != token) group->CopySettingsFrom(*source);
}

// Passes the rename to each token group, so that what they hold under the old entity name can
// follow.
void DefinitionGenderImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) const {
  for (GroupTokenGenderImp* group : TokenGroups()) group->UpdateRenameEntity(oldName, newName);
}
void DefinitionGenderImp::UpdateRemoveEntity(const std::string& name) const {
  for (GroupTokenGenderImp* group : TokenGroups()) group->UpdateRemoveEntity(name);
}

void DefinitionGenderImp::SetEmbeddedParseDefinition(const std::string& name) {
  if (name.empty()) throw ExceptionInvalidInputImp(SOURCE, MSG_EMPTY_STRING);
  Base::SetEmbeddedParseDefinition(name);
}

void DefinitionGenderImp::SetTokenOrder(const std::vector<std::string>& order) {
  // The engine comes first: if it refuses the order by throwing, the rearrangement below is
  // skipped and the diagram keeps its present order.
  gender::SetTokenOrder(Writing(), order);
  ArrangeNodesDefault();
}

// The three definition-wide kinds are answered here without looking at token. Everything else,
// match regexlibs included, goes to the base together with the token.
unsigned DefinitionGenderImp::GetCount(NodeType type, const std::string& token) const {
  const BindingSite site = Reading();
  switch (type) {
    // The chopper is a single name rather than a list, so its count is derived: an empty name
    // gives 0, any other gives 1.
    case NODE_LIB_CHOP: return binding::GetSingle(site, gender::CHOPPER).empty() ? 0u : 1u;
    case NODE_LIB_REGEX_NORMALIZATION: return binding::Count(site, gender::NORMALIZATION.count);
    case NODE_LIB_VOCAB: return binding::Count(site, gender::VOCABULARIES.count);
    default: return Base::GetCount(type, token);
  }
}

// ---- entities ----

void DefinitionGenderImp::GetEntities(std::vector<ParameterEntityTriple*>& out,
                                      ParameterEntityValuesImp* owner) const {
  gender::GetEntities(Reading(), out, owner);
}
void DefinitionGenderImp::GetEntities(std::vector<AbbrevDesc>& out) const { gender::GetEntities(Reading(), out); }
void DefinitionGenderImp::AddEntity(const std::string& name, const std::string& value, bool isDefault) const {
  gender::AddEntity(Writing(), name, value, isDefault);
}
void DefinitionGenderImp::RemoveAllEntities() const { gender::RemoveAllEntities(Writing()); }

// ---- per token ----

bool DefinitionGenderImp::GetAutomaticUppercasing(const std::string& token) const {
  // Taken in a statement of its own because C++ leaves the evaluation order of call arguments
  // open. This way the site is always obtained before the token is looked up, here and in the
  // other per-token methods.
  const BindingSite site = Reading();
  return gender::GetAutomaticUppercasing(site, RequireToken(token));
}
void DefinitionGenderImp::SetAutomaticUppercasing(const std::string& token, bool flag) const {
  const BindingSite site = Writing();
  gender::SetAutomaticUppercasing(site, RequireToken(token), flag);
}
bool DefinitionGenderImp::GetTokenStopFlag(const std::string& token) const {
  const BindingSite site = Reading();
  return gender::GetStopFlag(site, RequireToken(token));
}
void DefinitionGenderImp::SetTokenStopFlag(const std::string& token, bool stop) const {
  const BindingSite site = Writing();
  gender::SetStopFlag(site, RequireToken(token), stop);
}
void DefinitionGenderImp::GetTokenCategories(const std::string& token, std::vector<CategoryValue>& out) const {
  // Cleared before the token is checked, so a caller that catches the exception for an unused
  // token finds an empty list, not stale entries.
  out.clear();
  const BindingSite site = Reading();
  gender::GetTokenCategories(site, RequireToken(token), out);
}
void DefinitionGenderImp::AddTokenCategory(const std::string& token, const CategoryValue& category) const {
  std::string why;
  const NodeDefinitionEmbeddedParseImp* parse = EmbeddedParseNode();
  // Same precondition as in UseToken, tested before the writing site is requested.
  if (!parse || !parse->Valid(why)) throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_DEFINITION_NOT_SET);
  const BindingSite site = Writing();
  gender::AddTokenCategory(site, RequireToken(token), category);
}
void DefinitionGenderImp::RemoveAllTokenCategories(const std::string& token) const {
  const BindingSite site = Writing();
  gender::RemoveAllTokenCategories(site, RequireToken(token));
}

void DefinitionGenderImp::GetCategorizationRegexlib(const std::string& token, unsigned k, std::string& regexlib,
                                                    std::string& value, Likelihood& likelihood) const {
  const BindingSite site = Reading();
  gender::GetMatchRegexlib(site, RequireToken(token), k, regexlib, value);
  // Reached only when the lookup did not throw; after a failure the caller's likelihood keeps its
  // earlier value.
  likelihood = LIKELIHOOD_NONE;
}
// The likelihood argument is unnamed and dropped: a value passed here is not stored and reads back
// as LIKELIHOOD_NONE.
void DefinitionGenderImp::SetCategorizationRegexlib(const std::string& token, unsigned k, const std::string& regexlib,
                                                    const std::string& value, Likelihood) const {
  const BindingSite site = Writing();
  gender::SetMatchRegexlib(site, RequireToken(token), k, regexlib, value);
}
// Needs a valid embedded parse as well as a token in use; the parse is checked first, so its
// message wins when both are lacking.
unsigned DefinitionGenderImp::AddCategorizationRegexlib(const std::string& token, const std::string& regexlib,
                                                        const std::string& value, Likelihood) const {
  std::string why;
  const NodeDefinitionEmbeddedParseImp* parse = EmbeddedParseNode();
  if (!parse || !parse->Valid(why)) throw ExceptionConstraintViolatedImp(SOURCE, MSG_PARSE_DEFINITION_NOT_SET);
  const BindingSite site = Writing();
  return gender::AddMatchRegexlib(site, RequireToken(token), regexlib, value);
}
void DefinitionGenderImp::RemoveAllCategorizationRegexlibs(const std::string& token) const {
  const BindingSite site = Writing();
  gender::RemoveAllMatchRegexlibs(site, RequireToken(token));
}

// ---- definition-wide ----

std::string DefinitionGenderImp::GetChop(const std::string&) { return binding::GetSingle(Reading(), gender::CHOPPER); }
void DefinitionGenderImp::SetChop(const std::string& token, const std::string& chopper) const {
  // RemoveChop also arrives here, with an empty name. The write precedes the copying, so if it
  // throws, the other groups are not touched.
  binding::SetSingle(Writing(), gender::CHOPPER, chopper);
  OthersFollow(token);
}
std::string DefinitionGenderImp::GetNormalizationRegexlib(const std::string&, unsigned k) {
  return binding::GetName(Reading(), gender::NORMALIZATION, k);
}
void DefinitionGenderImp::SetNormalizationRegexlib(const std::string& token, unsigned k,
                                                   const std::string& name) const {
  binding::SetName(Writing(), gender::NORMALIZATION, k, name);
  OthersFollow(token);
}
unsigned DefinitionGenderImp::AddNormalizationRegexlib(const std::string&, const std::string& name) const {
  return binding::AddName(Writing(), gender::NORMALIZATION, name);
}
void DefinitionGenderImp::RemoveAllNormalizationRegexlibs(const std::string&) const {
  binding::RemoveAllNames(Writing(), gender::NORMALIZATION);
}
void DefinitionGenderImp::GetVocab(const std::string&, unsigned k, std::string& name, bool& stop) const {
  binding::GetVocab(Reading(), gender::VOCABULARIES, k, name, stop);
}
// Not const, unlike the other definition-wide setters, so it can call UpdateOtherTokens directly
// instead of going through OthersFollow and its const_cast.
void DefinitionGenderImp::SetVocab(const std::string& token, unsigned k, const std::string& name, bool stop) {
  binding::SetVocab(Writing(), gender::VOCABULARIES, k, name, stop);
  UpdateOtherTokens(token);
}
unsigned DefinitionGenderImp::AddVocab(const std::string&, const std::string& name, bool stop) const {
  return binding::AddVocab(Writing(), gender::VOCABULARIES, name, stop);
}
void DefinitionGenderImp::RemoveAllVocabs(const std::string&) const {
  binding::RemoveAllVocabs(Writing(), gender::VOCABULARIES);
}
// There is one fuzzy setting for the whole definition, so both the token and the vocabulary
// position are ignored.
bool DefinitionGenderImp::GetFuzzy(const std::string&, unsigned, int* threshold) const {
  return binding::GetFuzzy(Reading(), gender::FUZZY, threshold);
}
// The position is ignored here too: setting fuzzy lookup for one vocabulary sets it for all of
// them. The token serves only to name the group the others copy from.
void DefinitionGenderImp::SetFuzzy(const std::string& token, unsigned, bool enabled, int threshold) const {
  binding::SetFuzzy(Writing(), gender::FUZZY, enabled, threshold);
  OthersFollow(token);
}

}  // namespace TVPP
