/*
 * Reads and writes a gender definition's settings straight through the engine's C calls,
 * converting between its char buffers and int flags and C++ strings and bools. Nothing is cached,
 * so a getter asks the engine again each time. List readers fetch the count first, then the
 * entries by index from 0. Per-token functions take a position that RequireToken finds, and
 * definition-wide lists go through shared binding code driven by the const call tables.
 */
#include "objectmodel/kinds/gender/GenderParameters.h"

#include <vector>

#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

namespace gender {

namespace {

constexpr int NO_PARSE_DEFINITION = -1107;
constexpr std::size_t LIBRARY_SIZE = ZX_SCHEME_NAME_SIZE;

// k must fit an int: ~0u, for example, would reach the engine as -1.
int Int(unsigned k) { return static_cast<int>(k); }

// A negative count becomes 0; cast unclamped, -1 would turn into 4294967295 and the loops over it
// would run on.
unsigned Count(const BindingSite& site, int t, int (*count)(zx_session_info_*, int, int, int*)) {
  int n = 0;
  ZxCall(site.session, count, site.index, t, &n);
  return n < 0 ? 0u : static_cast<unsigned>(n);
}

// Any nonzero flag reads as true.
bool GetTokenFlag(const BindingSite& site, int t, int (*get)(zx_session_info_*, int, int, int*)) {
  int flag = 0;
  ZxCall(site.session, get, site.index, t, &flag);
  return flag;
}

}  // namespace

// The tables fill their structs by position, so the entries must keep the order of the struct's
// members. The header's extern declarations give these consts external linkage; without them each
// would be local to this translation unit.
const TokenListCalls TOKENS = {zx_aaaaqm, zx_aaaaqn, zx_gender_defn_token_rearrange};
const SingleNameCalls CHOPPER = {zx_gender_defn_chopper_name_get, zx_gender_defn_chopper_name_set, LIBRARY_SIZE};
const NameListCalls NORMALIZATION = {zx_gender_defn_normalization_regexlib_name_get_by_index,
                                     zx_gender_defn_normalization_regexlib_name_set_by_index,
                                     zx_gender_defn_normalization_regexlib_add,
                                     zx_gender_defn_normalization_regexlib_count_get,
                                     zx_gender_defn_normalization_regexlib_delete_all,
                                     LIBRARY_SIZE};
const VocabListCalls VOCABULARIES = {zx_gender_defn_vocabulary_info_get_by_index,
                                     zx_gender_defn_vocabulary_info_set_by_index,
                                     zx_gender_defn_vocabulary_add,
                                     zx_gender_defn_vocabulary_count_get,
                                     zx_gender_defn_vocabulary_delete_all,
                                     LIBRARY_SIZE};
const FuzzyCalls FUZZY = {zx_gender_defn_fuzzy_vocab_lookup_params_get, zx_gender_defn_fuzzy_vocab_lookup_params_set};

// Compares exactly, case included, and the first match wins: with names {"A", "B"}, "B" gives 1
// and "b" throws. The result is a position in the current list, so look it up again after tokens
// are reordered.
int RequireToken(const BindingSite& site, const std::string& token) {
  const std::vector<std::string> names = tokenorder::Names(site, TOKENS);
  for (std::size_t t = 0; t < names.size(); ++t)
    if (names[t] == token) return static_cast<int>(t);
  throw ExceptionInvalidInputImp(site.source, MSG_TOKEN_NOT_IN_USE);
}

// Builds a local list, so a failure part way hands the caller nothing. A count of 0 or less gives
// an empty list.
std::vector<Entity> GetEntities(const BindingSite& site) {
  int count = 0;
  ZxCall(site.session, zx_aaaadg, site.index, &count);
  std::vector<Entity> entities;
  for (int i = 0; i < count; ++i) {
    // Fresh zeroed buffers for each entry keep text of the previous one from showing through.
    std::vector<char> value(ZX_GENDER_VALUE_SIZE, '\0'), description(ZX_GENDER_DESC_SIZE, '\0');
    int flag = 0;
    ZxCall(site.session, zx_aaaadi, site.index, i, value.data(), description.data(), &flag);
    entities.push_back({value.data(), description.data(), flag != 0});
  }
  return entities;
}

// out is emptied before the engine is read, so it stays empty when that read throws.
void GetEntities(const BindingSite& site, std::vector<AbbrevDesc>& out) {
  out.clear();
  for (const Entity& entity : GetEntities(site)) out.push_back({entity.value, entity.description});
}

void GetEntities(const BindingSite& site, std::vector<ParameterEntityTriple*>& out,
                 ParameterEntityValuesImp* owner) {
  // Pointers already in out must come from this pool, and callers' copies of them dangle
  // afterwards.
  for (ParameterEntityTriple* entry : out) PoolDestroy(static_cast<ParameterEntityTripleImp*>(entry));
  // Must come before the engine read: if that throws, out would otherwise still hold the destroyed
  // triples.
  out.clear();
  for (const Entity& entity : GetEntities(site))
    out.push_back(RequirePoolObject(
        ParameterEntityTripleImp::PoolNew(entity.value, entity.description, entity.isDefault, owner), site.source));
}

void AddEntity(const BindingSite& site, const std::string& value, const std::string& description, bool isDefault) {
  ZxCall(site.session, zx_aaaard, site.index, value.c_str(), description.c_str(), isDefault ? 1 : 0);
}
void RemoveAllEntities(const BindingSite& site) { ZxCall(site.session, zx_aaaarc, site.index); }

bool GetAutomaticUppercasing(const BindingSite& site, int t) {
  int flag = 0;
  ZxCall(site.session, zx_gender_defn_automatic_uppercasing_get, site.index, t, &flag);
  // Only 1 counts as on here, unlike the stop flag, where any nonzero value does.
  return flag == 1;
}
void SetAutomaticUppercasing(const BindingSite& site, int t, bool on) {
  ZxCall(site.session, zx_gender_defn_automatic_uppercasing_set, site.index, t, on ? 1 : 0);
}
bool GetStopFlag(const BindingSite& site, int t) { return GetTokenFlag(site, t, zx_aaaaqs); }
void SetStopFlag(const BindingSite& site, int t, bool stop) {
  ZxCall(site.session, zx_aaaarf, site.index, t, stop ? 1 : 0);
}

// Fills out directly, so a failure at entry k leaves the k entries before it in place.
void GetTokenCategories(const BindingSite& site, int t, std::vector<CategoryValue>& out) {
  out.clear();
  const unsigned count = Count(site, t, zx_aaaaqt);
  for (unsigned k = 0; k < count; ++k) {
    std::vector<char> category(ZX_GENDER_ABBREV_SIZE, '\0'), value(ZX_GENDER_VALUE_SIZE, '\0');
    ZxCall(site.session, zx_aaaaqu, site.index, t, Int(k), category.data(), value.data());
    out.push_back({category.data(), value.data()});
  }
}
void AddTokenCategory(const BindingSite& site, int t, const CategoryValue& category) {
  ZxCall(site.session, zx_aaaarh, site.index, t, category.category.c_str(), category.value.c_str());
}
void RemoveAllTokenCategories(const BindingSite& site, int t) { ZxCall(site.session, zx_aaaarg, site.index, t); }

void GetMatchRegexlib(const BindingSite& site, int t, unsigned k, std::string& regexlib, std::string& value) {
  std::vector<char> name(ZX_GENDER_REGEXLIB_NAME_SIZE, '\0'), gender(ZX_GENDER_VALUE_SIZE, '\0');
  ZxCall(site.session, zx_aaaauq, site.index, t, Int(k), name.data(), gender.data());
  // Both results are assigned only after the engine call succeeds; a throw there leaves the
  // caller's strings unchanged.
  regexlib = name.data();
  value = gender.data();
}
void SetMatchRegexlib(const BindingSite& site, int t, unsigned k, const std::string& regexlib,
                      const std::string& value) {
  ZxCall(site.session, zx_gender_defn_token_regexlib_info_set, site.index, t, Int(k), regexlib.c_str(),
         value.c_str());
}
unsigned AddMatchRegexlib(const BindingSite& site, int t, const std::string& regexlib, const std::string& value) {
  ZxCall(site.session, zx_aaaarj, site.index, t, regexlib.c_str(), value.c_str());
  // The new entry's index is taken as the last one: with two regexlibs before the call, the count
  // is now 3 and the result 2.
  return MatchRegexlibCount(site, t) - 1;
}
void RemoveAllMatchRegexlibs(const BindingSite& site, int t) { ZxCall(site.session, zx_aaaari, site.index, t); }
unsigned MatchRegexlibCount(const BindingSite& site, int t) { return Count(site, t, zx_aaaaqq); }

bool GetAllowParsedInput(const BindingSite& site) {
  int flag = 0;
  ZxCall(site.session, zx_gender_defn_parsed_input_flag_get, site.index, &flag);
  return flag != 0;
}
void SetAllowParsedInput(const BindingSite& site, bool allow) {
  ZxCall(site.session, zx_aaaayj, site.index, allow ? 1 : 0);
}
std::string GetParseDefinition(const BindingSite& site) {
  return binding::GetDefinitionNameOrNone(site, zx_gender_defn_parse_defn_name_get, NO_PARSE_DEFINITION);
}

std::vector<std::string> GetTokenOrder(const BindingSite& site) { return tokenorder::Names(site, TOKENS); }
void SetTokenOrder(const BindingSite& site, const std::vector<std::string>& order) {
  tokenorder::Rearrange(site, TOKENS, order);
}

}  // namespace gender

}  // namespace TVPP
