/*
 * Reads and writes the settings the engine keeps for a standardization definition. A BindingSite
 * supplies the session, the definition's index and the source named in exceptions; per-token
 * functions also take a position t, which RequireToken finds from a name and the others pass on
 * unchecked. No setting is cached, so each getter asks the engine again. Case definitions are
 * indexes in the engine and names for callers, with -1 and the empty string standing for none.
 */
#include "objectmodel/kinds/standardization/StandardizationParameters.h"

#include <vector>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace stdzn {

namespace {

// Statuses with a meaning of their own here: the first two stand for an empty answer, and
// CASE_MISMATCH becomes an ExceptionInvalidInput with its own message.
constexpr int NO_PARSE_DEFINITION = -1107;
constexpr int NO_CASE_DEFINITION = -1317;
constexpr int CASE_MISMATCH = -7000;
constexpr std::size_t LIBRARY_SIZE = ZX_SCHEME_NAME_SIZE;
constexpr std::size_t SEPARATOR_SIZE = 32;  // 16 bytes and the widest terminator

int Int(unsigned k) { return static_cast<int>(k); }

// Copies up to the first zero byte, so the unused rest of the buffer stays out; the buffer must
// hold a terminator.
std::string Text(const std::vector<char>& buffer) { return std::string(buffer.data()); }

int CaseDefinitionIndex(const BindingSite& site, int t) {
  int index = -1;
  // Called directly and not through ZxCall, because NO_CASE_DEFINITION has to be turned into -1
  // before ZxCheck sees the status.
  const int status = zx_stdzn_defn_token_case_defn_index_get(site.session, site.index, t, &index);
  if (status == NO_CASE_DEFINITION) return -1;
  ZxCheck(site.session, status);
  return index;
}

std::string CaseDefinitionName(const BindingSite& site, int caseIndex) {
  if (caseIndex < 0) return std::string();
  return ReadEngineText<DEFINITION_NAME_BUFFER_SIZE>(site.session, zx_case_defn_name_get_by_index_ex, caseIndex);
}

unsigned Count(const BindingSite& site, int t, int (*count)(zx_session_info_*, int, int, int*)) {
  int n = 0;
  ZxCall(site.session, count, site.index, t, &n);
  // A negative count becomes 0; cast as it is, -1 would turn into 4294967295 entries.
  return n < 0 ? 0u : static_cast<unsigned>(n);
}

}  // namespace

// One table serves both reading the names and rearranging them, so a token's position is also its
// place in the concatenation order.
const TokenListCalls TOKENS = {zx_aaaamu, zx_aaaamv, zx_stdzn_defn_token_rearrange};

// Reads the names afresh and compares them exactly: with "Name" and "Phone" in use, "Phone" gives
// 1 and "phone" throws.
int RequireToken(const BindingSite& site, const std::string& token) {
  const std::vector<std::string> names = tokenorder::Names(site, TOKENS);
  for (std::size_t t = 0; t < names.size(); ++t)
    if (names[t] == token) return static_cast<int>(t);
  throw ExceptionInvalidInputImp(site.source, MSG_TOKEN_NOT_IN_USE);
}

CaseType GetOutputCase(const BindingSite& site, int t) {
  unsigned code = 0;
  ZxCall(site.session, zx_stdzn_defn_token_case_get, site.index, t, &code);
  return CaseTypeFromCore(static_cast<int>(code));
}

void SetOutputCase(const BindingSite& site, int t, CaseType type) {
  // The cast lets one comparison cover both ends, since a negative value becomes a very large
  // unsigned one. CASE_NONE itself is accepted.
  if (static_cast<unsigned>(type) > CASE_NONE) throw ExceptionInvalidInputImp(site.source, MSG_INVALID_OUTPUT_CASE);
  ZxCall(site.session, zx_stdzn_defn_token_case_set, site.index, t, static_cast<unsigned>(CaseTypeToCore(type)));
}

std::string GetCaseDefinition(const BindingSite& site, int t) {
  return CaseDefinitionName(site, CaseDefinitionIndex(site, t));
}

void SetCaseDefinition(const BindingSite& site, int t, const std::string& name) {
  // An empty name skips the lookup and sends -1, the value that means no case definition.
  int caseIndex = -1;
  if (!name.empty()) ZxCall(site.session, zx_nonsurfaced_case_defn_index_get_by_name, name.c_str(), &caseIndex);
  const int status = zx_stdzn_defn_token_case_defn_index_set(site.session, site.index, t, caseIndex);
  // Must come before ZxCheck, so that the caller gets the message about the token's case.
  if (status == CASE_MISMATCH) throw ExceptionInvalidInputImp(site.source, MSG_CASE_MISMATCH);
  ZxCheck(site.session, status);
}

std::string GetDefinitionCaseDefinition(const BindingSite& site) {
  return binding::GetDefinitionNameOrNone(site, zx_stdzn_defn_case_defn_name_get, NO_CASE_DEFINITION);
}

bool EmbedsCaseDefinition(const BindingSite& site, const std::string& name) {
  // A token without a case definition reads as an empty name and would otherwise count as a match.
  if (name.empty()) return false;
  int count = 0;
  ZxCall(site.session, zx_aaaamu, site.index, &count);
  for (int t = 0; t < count; ++t)
    if (CaseDefinitionName(site, CaseDefinitionIndex(site, t)) == name) return true;
  return false;
}

std::string GetNormalizationRegexlib(const BindingSite& site, int t, unsigned k) {
  return ReadEngineText<LIBRARY_SIZE>(site.session, zx_aaaamy, site.index, t, Int(k));
}
void SetNormalizationRegexlib(const BindingSite& site, int t, unsigned k, const std::string& name) {
  ZxCall(site.session, zx_stdzn_defn_token_regexlib_name_set, site.index, t, Int(k), name.c_str());
}
unsigned AddNormalizationRegexlib(const BindingSite& site, int t, const std::string& name) {
  ZxCall(site.session, zx_aaaana, site.index, t, name.c_str());
  // The new entry is the last one: with two regexlibs before the call the count is now 3 and the
  // answer 2.
  return NormalizationRegexlibCount(site, t) - 1;
}
void RemoveAllNormalizationRegexlibs(const BindingSite& site, int t) {
  ZxCall(site.session, zx_aaaamz, site.index, t);
}
unsigned NormalizationRegexlibCount(const BindingSite& site, int t) { return Count(site, t, zx_aaaamx); }

// Name and flags come from a single engine call, so they belong to the same entry.
void GetScheme(const BindingSite& site, int t, unsigned k, std::string& name, SchemeFlags& flags) {
  std::vector<char> buffer(LIBRARY_SIZE, '\0');
  unsigned word = 0;
  ZxCall(site.session, zx_aaaanc, site.index, t, Int(k), buffer.data(), &word);
  name = Text(buffer);
  flags = SchemeFlagsFromCore(word);
}
void SetScheme(const BindingSite& site, int t, unsigned k, const std::string& name, const SchemeFlags& flags) {
  // The flags are converted before the engine is called, so an exception from the conversion
  // leaves the scheme unchanged.
  const unsigned word = SchemeFlagsToCore(flags, site.source);
  ZxCall(site.session, zx_stdzn_defn_token_scheme_info_set, site.index, t, Int(k), name.c_str(), word);
}
unsigned AddScheme(const BindingSite& site, int t, const std::string& name, const SchemeFlags& flags) {
  const unsigned word = SchemeFlagsToCore(flags, site.source);
  ZxCall(site.session, zx_aaaane, site.index, t, name.c_str(), word);
  // As with regexlibs, the position of the last entry; the first scheme of a token gives 0.
  return SchemeCount(site, t) - 1;
}
void RemoveAllSchemes(const BindingSite& site, int t) { ZxCall(site.session, zx_aaaand, site.index, t); }
unsigned SchemeCount(const BindingSite& site, int t) { return Count(site, t, zx_aaaanb); }

bool GetSeparatorFlag(const BindingSite& site, int t) {
  int flag = 0;
  ZxCall(site.session, zx_aaaayl, site.index, t, &flag);
  // Any nonzero value counts as on.
  return flag != 0;
}
void SetSeparatorFlag(const BindingSite& site, int t, bool use) {
  ZxCall(site.session, zx_aaaaym, site.index, t, use ? 1 : 0);
}
std::string GetSeparator(const BindingSite& site, int t) {
  return ReadEngineText<SEPARATOR_SIZE>(site.session, zx_aaaauy, site.index, t);
}
void SetSeparator(const BindingSite& site, int t, const std::string& text) {
  // The text is passed as a C string, so it ends at its first zero byte.
  ZxCall(site.session, zx_aaaavo, site.index, t, text.c_str());
}

bool GetAutomaticUppercasing(const BindingSite& site, int t) {
  int flag = 0;
  ZxCall(site.session, zx_stdzn_defn_automatic_uppercasing_get, site.index, t, &flag);
  // Only the value 1 counts as on here, a stricter test than the one for the separator flag.
  return flag == 1;
}
void SetAutomaticUppercasing(const BindingSite& site, int t, bool on) {
  ZxCall(site.session, zx_stdzn_defn_automatic_uppercasing_set, site.index, t, on ? 1 : 0);
}

bool GetAllowParsedInput(const BindingSite& site) {
  int flag = 0;
  ZxCall(site.session, zx_stdzn_defn_parsed_input_flag_get, site.index, &flag);
  return flag != 0;
}
void SetAllowParsedInput(const BindingSite& site, bool allow) {
  ZxCall(site.session, zx_aaaavc, site.index, allow ? 1 : 0);
}
// The result is empty when the definition has no parse definition, not an exception.
std::string GetParseDefinition(const BindingSite& site) {
  return binding::GetDefinitionNameOrNone(site, zx_stdzn_defn_parse_defn_name_get, NO_PARSE_DEFINITION);
}

std::vector<std::string> GetConcatOrder(const BindingSite& site) { return tokenorder::Names(site, TOKENS); }
// Changes the list RequireToken searches, so positions found earlier must be looked up again.
void SetConcatOrder(const BindingSite& site, const std::vector<std::string>& order) {
  tokenorder::Rearrange(site, TOKENS, order);
}

}  // namespace stdzn

}  // namespace TVPP
