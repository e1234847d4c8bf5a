// The parameter lists several kinds share (library lists, vocabularies with
// a stop flag, categorization regexlibs with a category and a likelihood,
// language regexlibs with theirs, default categories, single-library stages,
// flags, fuzzy lookup, parse optimisation), written once as bindings over a table of engine calls.  A
// kind's parameter operations are rows: its calls, adapted to the usual
// shape by captureless lambdas where its engine takes another argument
// order, and its throw source.
//
// Every binding makes nothing current: the kind makes its locale current
// first.  A negative engine status throws ExceptionSingle.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "objectmodel/definition/ImplementParameters.h"
#include "tarvex82.h"
#include "tvpp/Enums.h"

namespace TVPP {

// Where a binding works: the engine definition and what its throws name.
struct BindingSite {
  zx_session_info_* session;
  int index;
  const char* source;
};

// A list of library names.
struct NameListCalls {
  int (*get)(zx_session_info_*, int index, int k, char* name);
  int (*set)(zx_session_info_*, int index, int k, const char* name);
  int (*add)(zx_session_info_*, int index, const char* name);
  int (*count)(zx_session_info_*, int index, int* count);
  int (*removeAll)(zx_session_info_*, int index);
  std::size_t nameSize;
};

// A list of vocabularies, each with its stop flag.
struct VocabListCalls {
  int (*get)(zx_session_info_*, int index, int k, char* name, int* stop);
  int (*set)(zx_session_info_*, int index, int k, const char* name, int stop);
  int (*add)(zx_session_info_*, int index, const char* name, int stop);
  int (*count)(zx_session_info_*, int index, int* count);
  int (*removeAll)(zx_session_info_*, int index);
  std::size_t nameSize;
};

// Categorization regexlibs: name, category, engine likelihood.  add takes
// them in this order; a kind whose engine wants another order adapts.
struct CategorizationListCalls {
  int (*get)(zx_session_info_*, int index, int k, char* name, char* category, int* likelihood);
  int (*set)(zx_session_info_*, int index, int k, const char* name, const char* category, int likelihood);
  int (*add)(zx_session_info_*, int index, const char* name, const char* category, int likelihood);
  int (*count)(zx_session_info_*, int index, int* count);
  int (*removeAll)(zx_session_info_*, int index);
  std::size_t nameSize;
  std::size_t categorySize;
};

struct DefaultCategoryCalls {
  int (*get)(zx_session_info_*, int index, int k, char* category, int* likelihood);
  int (*set)(zx_session_info_*, int index, int k, const char* category, int likelihood);
  int (*add)(zx_session_info_*, int index, int* position);
  int (*remove)(zx_session_info_*, int index, int k);
  int (*removeAll)(zx_session_info_*, int index);
  int (*count)(zx_session_info_*, int index, int* count);
  std::size_t categorySize;
};

// A stage that holds one library (a chopper): its name, "" for none.
struct SingleNameCalls {
  int (*get)(zx_session_info_*, int index, char* name);
  int (*set)(zx_session_info_*, int index, const char* name);
  std::size_t nameSize;
};

// Language regexlibs: name and engine likelihood (0..5).  The calls take
// them in this order; a kind whose engine wants another order adapts.
struct LanguageRegexListCalls {
  int (*get)(zx_session_info_*, int index, int k, char* name, int* likelihood);
  int (*set)(zx_session_info_*, int index, int k, const char* name, int likelihood);
  int (*add)(zx_session_info_*, int index, const char* name, int likelihood);
  int (*count)(zx_session_info_*, int index, int* count);
  int (*removeAll)(zx_session_info_*, int index);
  std::size_t nameSize;
};

struct FlagCalls {
  int (*get)(zx_session_info_*, int index, int* flag);
  int (*set)(zx_session_info_*, int index, int flag);
};

struct FuzzyCalls {
  int (*get)(zx_session_info_*, int index, unsigned* enabled, int* threshold);
  int (*set)(zx_session_info_*, int index, unsigned enabled, int threshold);
};

struct ParseOptimizationCalls {
  int (*overrideGet)(zx_session_info_*, int index, int* flag);
  int (*overrideSet)(zx_session_info_*, int index, int flag);
  int (*limitGet)(zx_session_info_*, int index, int* limit);
  int (*limitSet)(zx_session_info_*, int index, int limit);
  int (*levelsGet)(zx_session_info_*, int index, int* levels);
  int (*levelsSet)(zx_session_info_*, int index, int levels);
  int (*lengthGet)(zx_session_info_*, int index, int* length);
  int (*lengthSet)(zx_session_info_*, int index, int length);
};

// The same, kept per pattern (i: the pattern's position).
struct PatternOptimizationCalls {
  int (*overrideGet)(zx_session_info_*, int index, int i, int* flag);
  int (*overrideSet)(zx_session_info_*, int index, int i, int flag);
  int (*limitGet)(zx_session_info_*, int index, int i, int* limit);
  int (*limitSet)(zx_session_info_*, int index, int i, int limit);
  int (*levelsGet)(zx_session_info_*, int index, int i, int* levels);
  int (*levelsSet)(zx_session_info_*, int index, int i, int levels);
  int (*lengthGet)(zx_session_info_*, int index, int i, int* length);
  int (*lengthSet)(zx_session_info_*, int index, int i, int length);
};

// A token's list of libraries, each with the sensitivity range (low, high)
// for which it takes part in a run.  The engine takes and gives the range
// as (high, low); the bindings swap it, so callers keep (low, high).
struct TokenRangeListCalls {
  int (*get)(zx_session_info_*, int index, int t, int k, char* name, int* high, int* low);
  int (*set)(zx_session_info_*, int index, int t, int k, const char* name, unsigned high, unsigned low);
  int (*add)(zx_session_info_*, int index, int t, const char* name, unsigned high, unsigned low);
  int (*count)(zx_session_info_*, int index, int t, int* count);
  int (*removeAll)(zx_session_info_*, int index, int t);
  std::size_t nameSize;
};

namespace binding {

unsigned Count(const BindingSite& site, int (*count)(zx_session_info_*, int, int*));

std::string GetName(const BindingSite& site, const NameListCalls& calls, unsigned k);
void SetName(const BindingSite& site, const NameListCalls& calls, unsigned k, const std::string& name);
// The new entry's position: the count after the add, minus one.
unsigned AddName(const BindingSite& site, const NameListCalls& calls, const std::string& name);
void RemoveAllNames(const BindingSite& site, const NameListCalls& calls);

// name and stop are cleared first.
void GetVocab(const BindingSite& site, const VocabListCalls& calls, unsigned k, std::string& name, bool& stop);
// Whether the entry replaced had a name (its categories may have gone).
bool SetVocab(const BindingSite& site, const VocabListCalls& calls, unsigned k, const std::string& name, bool stop);
unsigned AddVocab(const BindingSite& site, const VocabListCalls& calls, const std::string& name, bool stop);
void RemoveAllVocabs(const BindingSite& site, const VocabListCalls& calls);
// The category abbreviations of every vocabulary the engine lists now (a
// box that replaces its vocabulary tells the definition before it shows the
// new one, so the boxes cannot be asked).
std::set<std::string> VocabularyCategories(const BindingSite& site, const VocabListCalls& calls);

void GetCategorization(const BindingSite& site, const CategorizationListCalls& calls, unsigned k, std::string& name,
                       std::string& category, Likelihood& likelihood);
// The likelihood is checked before any engine call.
void SetCategorization(const BindingSite& site, const CategorizationListCalls& calls, unsigned k,
                       const std::string& name, const std::string& category, Likelihood likelihood);
unsigned AddCategorization(const BindingSite& site, const CategorizationListCalls& calls, const std::string& name,
                           const std::string& category, Likelihood likelihood);
void RemoveAllCategorizations(const BindingSite& site, const CategorizationListCalls& calls);

// A new default category from the pool, owned by the caller.
CategoryLikelihoodImp* GetDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k,
                                          DefinitionImp* owner);
void SetDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k,
                        const CategoryLikelihoodImp* entry);
unsigned AddDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls);
void RemoveDefaultCategory(const BindingSite& site, const DefaultCategoryCalls& calls, unsigned k);
void RemoveAllDefaultCategories(const BindingSite& site, const DefaultCategoryCalls& calls);

// name is cleared first; an engine likelihood outside 0..5 reads as medium.
void GetLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, unsigned k, std::string& name,
                      LanguageRegexLikelihood& likelihood);
// The likelihood is checked before any engine call.
void SetLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, unsigned k,
                      const std::string& name, LanguageRegexLikelihood likelihood);
unsigned AddLanguageRegex(const BindingSite& site, const LanguageRegexListCalls& calls, const std::string& name,
                          LanguageRegexLikelihood likelihood);
void RemoveAllLanguageRegexes(const BindingSite& site, const LanguageRegexListCalls& calls);

std::string GetSingle(const BindingSite& site, const SingleNameCalls& calls);
// A definition name where one engine status means "there is none": empty then.
std::string GetDefinitionNameOrNone(const BindingSite& site, int (*get)(zx_session_info_*, int index, char* name),
                                    int none);
void SetSingle(const BindingSite& site, const SingleNameCalls& calls, const std::string& name);

// The engine's 1 is true (or, with anyPositive, every value above 0).
bool GetFlag(const BindingSite& site, const FlagCalls& calls, bool anyPositive = false);
void SetFlag(const BindingSite& site, const FlagCalls& calls, bool flag);

// Token t's entry k: name (cleared first), and the range where low and
// high are not null.
void GetRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, unsigned k, std::string& name,
               int* low, int* high);
void SetRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, unsigned k, const std::string& name,
               int low, int high);
// The new entry's position: the token's count after the add, minus one.
unsigned AddRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t, const std::string& name,
                   int low, int high);
void RemoveAllRanged(const BindingSite& site, const TokenRangeListCalls& calls, int t);

// One setting a definition: whether it is on, and its threshold.
bool GetFuzzy(const BindingSite& site, const FuzzyCalls& calls, int* threshold);
void SetFuzzy(const BindingSite& site, const FuzzyCalls& calls, bool enabled, int threshold);

// The values the engine reports (the definition's own while its override
// is on, else the session's); a stored limit between the levels reads as
// the nearest level.
ParameterParseOptimizationImp GetParseOptimization(const BindingSite& site, const ParseOptimizationCalls& calls,
                                                   DefinitionImp* owner, unsigned index);
// Every value converted and checked before the first engine write; the
// override goes on first.
void SetParseOptimization(const BindingSite& site, const ParseOptimizationCalls& calls,
                          const ParameterParseOptimization* settings);
// Pattern i's settings, by the same rules.
ParameterParseOptimizationImp GetPatternOptimization(const BindingSite& site, const PatternOptimizationCalls& calls,
                                                     DefinitionImp* owner, unsigned i);
void SetPatternOptimization(const BindingSite& site, const PatternOptimizationCalls& calls,
                            const ParameterParseOptimization* settings, unsigned i);

}  // namespace binding

// Likelihood 0..4 -> the engine's 10, 30, 50, 70, 90.  The engine stores
// nothing else, so "none" and every other value throw ExceptionInvalidInput
// "Invalid likelihood" (from source).
int LikelihoodToCore(Likelihood likelihood, const char* source);
// LanguageRegexLikelihood 0..5 as the engine stores it.  The engine would
// store any other value and save it as medium, a silent change: it throws
// ExceptionInvalidInput "Invalid likelihood" (from source) instead.
int LanguageRegexLikelihoodToCore(LanguageRegexLikelihood likelihood, const char* source);
// ScoringBias 0..6 as the engine stores it; any other throws
// ExceptionInvalidInput "Invalid scoring bias" (from source), for the same
// reason.  Reading keeps 0..6 and shows anything else as equal.
int ScoringBiasToCore(ScoringBias bias, const char* source);
ScoringBias ScoringBiasFromCore(int bias);
// The resource limit level nearest to an engine value (ties to the lower).
unsigned NearestResourceLimit(int limit);

// CaseType 0 lower, 1 upper, 2 proper, 3 none <-> the engine's case codes
// 2, 1, 3, 0.  Any other CaseType is stored as none, and an engine code
// outside 1..3 reads as none.
int CaseTypeToCore(CaseType type);
CaseType CaseTypeFromCore(int code);

// A scheme entry's flag word as the editor shows it.  Kinds that keep only
// the case sensitivity (match schemes of a token, the case kind's scheme)
// leave the other two at their defaults and ignore them when reading.
struct SchemeFlags {
  bool caseSensitive = true;
  bool element = false;
  CaseType outputCase = CASE_NONE;
};

// ZX_SCHEME_CASELESS unless case-sensitive, ZX_SCHEME_ELEMENT for an
// element scheme, and one output-case bit (none for CASE_NONE).  Any other
// CaseType throws ExceptionInvalidInput "Invalid output case type" (from
// source), before the caller reaches the engine.
unsigned SchemeFlagsToCore(const SchemeFlags& flags, const char* source);
// Only those bits are read; of several case bits lower wins, then upper,
// then proper.
SchemeFlags SchemeFlagsFromCore(unsigned word);

}  // namespace TVPP
