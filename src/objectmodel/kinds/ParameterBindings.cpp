/*
 * Carries parameter values between the object model and the engine: the converters turn public
 * enums and flags into engine numbers and back, and the bindings use them around engine calls. A
 * binding gets its definition from a BindingSite and its functions from a table of calls, so
 * nothing is kept here between calls; the lists themselves live in the engine session. Names are
 * read through a zeroed buffer that is terminated again after the call, then copied to a string.
 * Writes that carry a likelihood or optimisation settings convert them first, so a bad value
 * throws before the engine is touched.
 */
#include "objectmodel/kinds/ParameterBindings.h"

#include <cstdlib>
#include <vector>

#include "objectmodel/definition/ImplementGrammar.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"

namespace TVPP {

namespace {

// Indexed by the public likelihood value, so the order is part of the mapping and the length must
// agree with the 0..4 check in LikelihoodToCore.
constexpr int CORE_LIKELIHOODS[] = {10, 30, 50, 70, 90};
// Indexed by resource limit level. Ascending order matters: NearestResourceLimit keeps the earlier
// entry on a tie, which is the lower level only while the table is sorted.
constexpr int CORE_RESOURCE_LIMITS[] = {2000, 2800, 7000, 10000, 25000, 50000};

// Copies up to the first zero byte, so the buffer must hold one; callers write a terminator into
// the last byte before coming here.
std::string Text(const std::vector<char>& buffer) {
  return std::string(buffer.data());
}
// Zero-filled, so a call that succeeds without writing gives an empty name. The size must be at
// least 1, because callers write to back().
std::vector<char> Buffer(std::size_t size) {
  return std::vector<char>(size, '\0');
}
int Int(unsigned k) {
  return static_cast<int>(k);
}

}  // namespace

int LikelihoodToCore(Likelihood likelihood, const char* source) {
  const int value = static_cast<int>(likelihood);
  // Keeps the index inside the five-entry table: 3 gives 70, while 5 would read past the end.
  if (value < 0 || value > 4) throw ExceptionInvalidInputImp(source, MSG_INVALID_LIKELIHOOD);
  return CORE_LIKELIHOODS[value];
}

int LanguageRegexLikelihoodToCore(LanguageRegexLikelihood likelihood, const char* source) {
  const int value = static_cast<int>(likelihood);
  if (value < LANGUAGE_REGEX_VERY_HIGH || value > LANGUAGE_REGEX_NEVER)
    throw ExceptionInvalidInputImp(source, MSG_INVALID_LIKELIHOOD);
  return value;
}

int ScoringBiasToCore(ScoringBias bias, const char* source) {
  const int value = static_cast<int>(bias);
  if (value < SCORING_BIAS_SCHEME_ONLY || value > SCORING_BIAS_REGEX_ONLY)
    throw ExceptionInvalidInputImp(source, MSG_INVALID_SCORING_BIAS);
  return value;
}

// Does not throw, unlike the opposite direction: an engine value of 7 reads as SCORING_BIAS_EQUAL,
// and writing that result back would store equal's number instead of 7.
ScoringBias ScoringBiasFromCore(int bias) {
  return bias >= SCORING_BIAS_SCHEME_ONLY && bias <= SCORING_BIAS_REGEX_ONLY ? static_cast<ScoringBias>(bias)
                                                                             : SCORING_BIAS_EQUAL;
}

// Linear search for the smallest distance. For 5000 the distances are 3000, 2200, 2000, 5000 and
// so on, giving level 2 (7000). Anything below 2000 gives level 0 and anything above 50000 gives
// level 5.
unsigned NearestResourceLimit(int limit) {
  unsigned best = 0;
  // The strict comparison settles ties: 2400 is 400 away from both 2000 and 2800, and level 0
  // stays.
  for (unsigned level = 1; level < std::size(CORE_RESOURCE_LIMITS); ++level)
    if (std::abs(static_cast<long>(CORE_RESOURCE_LIMITS[level]) - limit) <
        std::abs(static_cast<long>(CORE_RESOURCE_LIMITS[best]) - limit))
      best = level;
  return best;
}

int CaseTypeToCore(CaseType type) {
  switch (type) {
    case CASE_LOWER: return 2;
    case CASE_UPPER: return 1;
    case CASE_PROPER: return 3;
    // Shares the return below with values outside the enum, so this conversion never throws;
    // SchemeFlagsToCore refuses such values instead.
    case CASE_NONE: break;
  }
  return 0;
}

CaseType CaseTypeFromCore(int code) {
  switch (code) {
    case 1: return CASE_UPPER;
    case 2: return CASE_LOWER;
    case 3: return CASE_PROPER;
    default: return CASE_NONE;
  }
}

unsigned SchemeFlagsToCore(const SchemeFlags& flags, const char* source) {
  // The engine's bit means caseless, the opposite of the field, so default flags produce a word of
  // 0.
  unsigned word = (flags.caseSensitive ? 0u : ZX_SCHEME_CASELESS) | (flags.element ? ZX_SCHEME_ELEMENT : 0u);
  switch (flags.outputCase) {
    case CASE_LOWER: return word | ZX_SCHEME_OUT_LOWER;
    case CASE_UPPER: return word | ZX_SCHEME_OUT_UPPER;
    case CASE_PROPER: return word | ZX_SCHEME_OUT_PROPER;
    case CASE_NONE: return word;
  }
  // Reached only when outputCase holds a number that is none of the enumerators, since each case
  // above returns.
  throw ExceptionInvalidInputImp(source, MSG_INVALID_OUTPUT_CASE);
}

SchemeFlags SchemeFlagsFromCore(unsigned word) {
  SchemeFlags flags;
  // A word of 0 reads back as the defaults of SchemeFlags: case-sensitive, no element, no output
  // case.
  flags.caseSensitive = (word & ZX_SCHEME_CASELESS) == 0;
  flags.element = (word & ZX_SCHEME_ELEMENT) != 0;
  flags.outputCase = (word & ZX_SCHEME_OUT_LOWER)    ? CASE_LOWER
                     : (word & ZX_SCHEME_OUT_UPPER)  ? CASE_UPPER
                     : (word & ZX_SCHEME_OUT_PROPER) ? CASE_PROPER
                                                     : CASE_NONE;
  return flags;
}

namespace binding {

unsigned Count(const BindingSite& site, int (*count)(zx_session_info_*, int, int*)) {
  int n = 0;
  ZxCall(site.session, count, site.index, &n);
  // A negative count becomes 0, so loops that run up to the result do nothing instead of wrapping
  // to a huge unsigned bound.
  return n > 0 ? static_cast<unsigned>(n) : 0u;
}

std::string GetName(const BindingSite& site, const NameListCalls& calls, unsigned k) {
  std::vector<char> name = Buffer(calls.nameSize);
  ZxCall(site.session, calls.get, site.index, Int(k), name.data());
  // Bounds the copy in Text even if the engine fills the whole buffer; a name using all nameSize
  // bytes would lose its last character.
  name.back() = '\0';
  return Text(name);
}

void SetName(const BindingSite& site, const NameListCalls& calls, unsigned k, const std::string& name) {
  ZxCall(site.session, calls.set, site.index, Int(k), name.c_str());
}

// The add call reports no position, so the result relies on new entries going to the end: with
// three entries present, the count becomes 4 and the answer is 3.
unsigned AddName(const BindingSite& site, const NameListCalls& calls, const std::string& name) {
  ZxCall(site.session, calls.add, site.index, name.c_str());
  return Count(site, calls.count) - 1;
}

void RemoveAllNames(const BindingSite& site, const NameListCalls& calls) {
  ZxCall(site.session, calls.removeAll, site.index);
}

void GetRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, unsigned k, std::string& name,
               int* low, int* high) {
  // Emptied before the engine call, so a throw leaves no old name behind; low and high keep their
  // former values in that case.
  name.clear();
  std::vector<char> buffer = Buffer(calls.nameSize);
  int top = 0;
  int bottom = 0;
  // The engine writes the high bound first, so top must precede bottom here; both are ints, and a
  // swap would compile unnoticed.
  ZxCall(site.session, calls.get, site.index, t, Int(k), buffer.data(), &top, &bottom);
  buffer.back() = '\0';
  name = Text(buffer);
  if (low) *low = bottom;
  if (high) *high = top;
}

// A range with low 20 and high 80 leaves as 80, then 20. The casts do not check the sign, so
// callers must pass non-negative bounds.
void SetRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, unsigned k, const std::string& name,
               int low, int high) {
  ZxCall(site.session, calls.set, site.index, t, Int(k), name.c_str(), static_cast<unsigned>(high),
         static_cast<unsigned>(low));
}

unsigned AddRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, const std::string& name,
                   int low, int high) {
  ZxCall(site.session, calls.add, site.index, t, name.c_str(), static_cast<unsigned>(high),
         static_cast<unsigned>(low));
  // Count cannot serve here because this counter also takes the token; the position returned is
  // within token t's own list.
  int n = 0;
  ZxCall(site.session, calls.count, site.index, t, &n);
  return n > 0 ? static_cast<unsigned>(n - 1) : 0u;
}

void RemoveAllRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t) {
  ZxCall(site.session, calls.removeAll, site.index, t);
}

void GetVocab(const BindingSite& site, const VocabListCalls& calls, unsigned k, std::string& name, bool& stop) {
  name.clear();
  stop = false;
  std::vector<char> buffer = Buffer(calls.nameSize);
  int option = 0;
  ZxCall(site.session, calls.get, site.index, Int(k), buffer.data(), &option);
  buffer.back() = '\0';
  name = Text(buffer);
  // Only 1 means stop; any other option value reads as false.
  stop = option == 1;
}

bool SetVocab(const BindingSite& site, const VocabListCalls& calls, unsigned k, const std::string& name, bool stop) {
  std::string old;
  bool oldStop = false;
  // The old name has to be read before the set overwrites it. A failed read throws here, with the
  // entry still unchanged.
  GetVocab(site, calls, k, old, oldStop);
  ZxCall(site.session, calls.set, site.index, Int(k), name.c_str(), stop ? 1 : 0);
  return !old.empty();
}

unsigned AddVocab(const BindingSite& site, const VocabListCalls& calls, const std::string& name, bool stop) {
  ZxCall(site.session, calls.add, site.index, name.c_str(), stop ? 1 : 0);
  return Count(site, calls.count) - 1;
}

void RemoveAllVocabs(const BindingSite& site, const VocabListCalls& calls) {
  ZxCall(site.session, calls.removeAll, site.index);
}

// Walks the engine's list, finds each named vocabulary by name and gathers its category names. The
// set merges duplicates, so a category shared by two vocabularies appears once, and the result
// comes out sorted.
std::set<std::string> VocabularyCategories(const BindingSite& site, const VocabListCalls& calls) {
  std::set<std::string> names;
  const unsigned n = Count(site, calls.count);
  for (unsigned k = 0; k < n; ++k) {
    std::string vocabulary;
    bool stop = false;
    GetVocab(site, calls, k, vocabulary, stop);
    // An entry may exist without a name; there is nothing to look up for it.
    if (vocabulary.empty()) continue;
    int loaded = -1;
    // Yields the number by which the next two calls address the vocabulary; it is separate from k,
    // the position in this definition's list.
    ZxCall(site.session, zx_aaaaqw, vocabulary.c_str(), &loaded);
    int count = 0;
    ZxCall(site.session, zx_aaaaoj, loaded, &count);
    for (int i = 0; i < count; ++i) {
      char name[VOCAB_CATEGORY_BUFFER_SIZE] = {0};
      char description[VOCAB_CATEGORY_DESC_BUFFER_SIZE] = {0};
      // The description comes before the name in this call. Only the name is kept, so swapping the
      // buffers would collect descriptions as categories.
      ZxCall(site.session, zx_aaaaom, loaded, i, description, name);
      names.insert(name);
    }
  }
  return names;
}

// Local buffers take the engine's answer first, so an engine failure leaves all three of the
// caller's arguments as they were, unlike GetVocab and GetRanged, which clear theirs at the start.
void GetCategorization(const BindingSite& site, const CategorizationListCalls& calls, unsigned k, std::string& name,
                       std::string& category, Likelihood& likelihood) {
  std::vector<char> nameBuffer = Buffer(calls.nameSize);
  std::vector<char> categoryBuffer = Buffer(calls.categorySize);
  int core = 0;
  ZxCall(site.session, calls.get, site.index, Int(k), nameBuffer.data(), categoryBuffer.data(), &core);
  nameBuffer.back() = '\0';
  categoryBuffer.back() = '\0';
  name = Text(nameBuffer);
  category = Text(categoryBuffer);
  likelihood = LikelihoodFromCore(core);
}

void SetCategorization(const BindingSite& site, const CategorizationListCalls& calls, unsigned k,
                       const std::string& name, const std::string& category, Likelihood likelihood) {
  const int core = LikelihoodToCore(likelihood, site.source);
  ZxCall(site.session, calls.set, site.index, Int(k), name.c_str(), category.c_str(), core);
}

unsigned AddCategorization(const BindingSite& site, const CategorizationListCalls& calls, const std::string& name,
                           const std::string& category, Likelihood likelihood) {
  // Converted ahead of the add, so an invalid likelihood leaves the list without a new entry.
  const int core = LikelihoodToCore(likelihood, site.source);
  ZxCall(site.session, calls.add, site.index, name.c_str(), category.c_str(), core);
  return Count(site, calls.count) - 1;
}

void RemoveAllCategorizations(const BindingSite& site, const CategorizationListCalls& calls) {
  ZxCall(site.session, calls.removeAll, site.index);
}

// The pool object is made only after the engine call has succeeded, so an engine failure takes
// nothing from the pool. It receives k and owner along with the values read.
CategoryLikelihoodImp* GetDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k,
                                          DefinitionImp* owner) {
  std::vector<char> category = Buffer(calls.categorySize);
  int core = 0;
  ZxCall(site.session, calls.get, site.index, Int(k), category.data(), &core);
  category.back() = '\0';
  return RequirePoolObject(CategoryLikelihoodImp::PoolNew(Text(category), LikelihoodFromCore(core), k, owner),
                           site.source);
}

// The slot written is k; no position is taken from entry, only its category and likelihood.
void SetDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k,
                        const CategoryLikelihoodImp* entry) {
  if (!entry) throw ExceptionInvalidInputImp(site.source, MSG_NULL_ARGUMENT);
  const int core = LikelihoodToCore(entry->Likelihood(), site.source);
  ZxCall(site.session, calls.set, site.index, Int(k), entry->Category().c_str(), core);
}

// The engine reports the new position itself, so no count is needed. The add carries no category
// or likelihood; those go in through SetDefaultCategory with the position returned here.
unsigned AddDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls) {
  int position = -1;
  ZxCall(site.session, calls.add, site.index, &position);
  return static_cast<unsigned>(position);
}

void RemoveDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k) {
  ZxCall(site.session, calls.remove, site.index, Int(k));
}

void RemoveAllDefaultCategories(const BindingSite& site, const DefaultCategoryCalls& calls) {
  ZxCall(site.session, calls.removeAll, site.index);
}

// If the engine call fails, name is left empty and likelihood keeps its former value.
void GetLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, unsigned k, std::string& name,
                      LanguageRegexLikelihood& likelihood) {
  name.clear();
  std::vector<char> buffer = Buffer(calls.nameSize);
  int core = 0;
  ZxCall(site.session, calls.get, site.index, Int(k), buffer.data(), &core);
  buffer.back() = '\0';
  name = Text(buffer);
  likelihood = LanguageRegexLikelihoodFromCore(core);
}

void SetLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, unsigned k,
                      const std::string& name, LanguageRegexLikelihood likelihood) {
  const int core = LanguageRegexLikelihoodToCore(likelihood, site.source);
  ZxCall(site.session, calls.set, site.index, Int(k), name.c_str(), core);
}

unsigned AddLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, const std::string& name,
                          LanguageRegexLikelihood likelihood) {
  const int core = LanguageRegexLikelihoodToCore(likelihood, site.source);
  ZxCall(site.session, calls.add, site.index, name.c_str(), core);
  return Count(site, calls.count) - 1;
}

void RemoveAllLanguageRegexes(const BindingSite& site, const LanguageRegexListCalls& calls) {
  ZxCall(site.session, calls.removeAll, site.index);
}

std::string GetSingle(const BindingSite& site, const SingleNameCalls& calls) {
  std::vector<char> name = Buffer(calls.nameSize);
  ZxCall(site.session, calls.get, site.index, name.data());
  name.back() = '\0';
  return Text(name);
}

std::string GetDefinitionNameOrNone(const BindingSite& site, int (*get)(zx_session_info_*, int index, char* name),
                                    int none) {
  std::vector<char> name = Buffer(DEFINITION_NAME_BUFFER_SIZE);
  // Called directly, not through ZxCall, because the status must be compared with none before
  // ZxCheck sees it; a negative none would otherwise end in a throw.
  const int status = get(site.session, site.index, name.data());
  if (status == none) return std::string();
  ZxCheck(site.session, status);
  name.back() = '\0';
  return Text(name);
}

void SetSingle(const BindingSite& site, const SingleNameCalls& calls, const std::string& name) {
  ZxCall(site.session, calls.set, site.index, name.c_str());
}

bool GetFlag(const BindingSite& site, const FlagCalls& calls, bool anyPositive) {
  int flag = 0;
  ZxCall(site.session, calls.get, site.index, &flag);
  // A flag of 2 is true with anyPositive and false without it; zero and negative values are false
  // either way.
  return anyPositive ? flag > 0 : flag == 1;
}

void SetFlag(const BindingSite& site, const FlagCalls& calls, bool flag) {
  ZxCall(site.session, calls.set, site.index, flag ? 1 : 0);
}

bool GetFuzzy(const BindingSite& site, const FuzzyCalls& calls, int* threshold) {
  unsigned enabled = 0;
  int value = 0;
  ZxCall(site.session, calls.get, site.index, &enabled, &value);
  // The threshold is handed out even when fuzzy lookup is off, and a null pointer skips it.
  if (threshold) *threshold = value;
  return enabled == 1;
}

// The threshold is sent along with a disabling call too, so callers that only switch the setting
// off must still supply the value to store.
void SetFuzzy(const BindingSite& site, const FuzzyCalls& calls, bool enabled, int threshold) {
  ZxCall(site.session, calls.set, site.index, enabled ? 1u : 0u, threshold);
}

namespace {

// The engine's values of a site (read through get (what, out)) shown as the
// parameter object.
template <class Get>
ParameterParseOptimizationImp ReadOptimization(Get&& get, DefinitionImp* owner, unsigned index) {
  // get is asked with 0 for the limit, 1 for the levels and 2 for the length; both callers order
  // their gets arrays to match.
  int limit = 0;
  int levels = 0;
  int length = 0;
  get(0, &limit);
  get(1, &levels);
  get(2, &length);
  // The length passes the same check on reading as CheckOptimization applies on writing. The limit
  // becomes a level instead, 8000 reading as level 2, and the levels are passed on as reported.
  const unsigned inputLength = ParameterParseOptimizationImp::CheckedInputLength(static_cast<unsigned>(length));
  return ParameterParseOptimizationImp(owner, index, NearestResourceLimit(limit), static_cast<unsigned>(levels),
                                       inputLength);
}

// Values ready for the engine: limit is the engine's number, not a level. All three are ints and
// are filled by position in CheckOptimization's return, so reordering the fields would mix them up
// without a compile error.
struct CheckedOptimization {
  int limit;
  int length;
  int levels;
};

// Every value converted and checked before anything is written.
CheckedOptimization CheckOptimization(const BindingSite& site, const ParameterParseOptimization* given) {
  if (!given) throw ExceptionInvalidInputImp(site.source, MSG_NULL_ARGUMENT);
  const ParameterParseOptimization& settings = *given;
  const int limit = ParameterParseOptimizationImp::ResourceLimitToCore(settings.ResourceLimit());
  const int length = static_cast<int>(ParameterParseOptimizationImp::CheckedInputLength(settings.InputLength()));
  // Both bounds are allowed values; only levels outside MIN_LEVELS..MAX_LEVELS are refused.
  if (settings.Levels() < ParameterParseOptimization::MIN_LEVELS ||
      settings.Levels() > ParameterParseOptimization::MAX_LEVELS)
    throw ExceptionInvalidInputImp(site.source, MSG_INVALID_OPTIMIZATION_LEVELS);
  return {limit, length, static_cast<int>(settings.Levels())};
}

}  // namespace

ParameterParseOptimizationImp GetParseOptimization(const BindingSite& site, const ParseOptimizationCalls& calls,
                                                   DefinitionImp* owner, unsigned index) {
  // The position in this array is the number ReadOptimization asks with, so limit, levels, length
  // must stay in this order; the pointers share one type and a swap would compile.
  int (*const gets[])(zx_session_info_*, int, int*) = {calls.limitGet, calls.levelsGet, calls.lengthGet};
  // Capturing by reference holds because ReadOptimization finishes with the lambda before it
  // returns.
  return ReadOptimization([&](int what, int* value) { ZxCall(site.session, gets[what], site.index, value); }, owner,
                          index);
}

void SetParseOptimization(const BindingSite& site, const ParseOptimizationCalls& calls,
                          const ParameterParseOptimization* given) {
  // The writes below are separate calls with no undo: if one throws, those before it stay in
  // force. Checks therefore belong above the first of them.
  const CheckedOptimization v = CheckOptimization(site, given);
  ZxCall(site.session, calls.overrideSet, site.index, 1);
  ZxCall(site.session, calls.limitSet, site.index, v.limit);
  ZxCall(site.session, calls.lengthSet, site.index, v.length);
  ZxCall(site.session, calls.levelsSet, site.index, v.levels);
}

// i plays two parts: it selects the pattern in each engine call and becomes the index of the
// returned parameter object.
ParameterParseOptimizationImp GetPatternOptimization(const BindingSite& site, const PatternOptimizationCalls& calls,
                                                     DefinitionImp* owner, unsigned i) {
  int (*const gets[])(zx_session_info_*, int, int, int*) = {calls.limitGet, calls.levelsGet, calls.lengthGet};
  const int pattern = static_cast<int>(i);
  return ReadOptimization(
      [&](int what, int* value) { ZxCall(site.session, gets[what], site.index, pattern, value); }, owner, i);
}

void SetPatternOptimization(const BindingSite& site, const PatternOptimizationCalls& calls,
                            const ParameterParseOptimization* given, unsigned i) {
  const CheckedOptimization v = CheckOptimization(site, given);
  const int pattern = static_cast<int>(i);
  // Switches on the override of this one pattern; the three values that follow carry the same
  // position.
  ZxCall(site.session, calls.overrideSet, site.index, pattern, 1);
  ZxCall(site.session, calls.limitSet, site.index, pattern, v.limit);
  ZxCall(site.session, calls.lengthSet, site.index, pattern, v.length);
  ZxCall(site.session, calls.levelsSet, site.index, pattern, v.levels);
}

}  // namespace binding

}  // namespace TVPP
