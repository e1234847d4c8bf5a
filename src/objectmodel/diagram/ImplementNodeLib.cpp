/*
 * Holds the settings of library and scheme boxes and moves them between box and owning definition.
 * A constant table has one row per box type with its rules and its read and write functions, so
 * the shared code needs no switch over types. Setters check their arguments and hand the change to
 * Update; WriteBackSettings keeps a change in the box, writes the box's own entry or lets the
 * parent group write. LibrarySettingsValid checks settings and then the file, whose lookups share
 * answers while a LibraryLookupScope lives and remember found paths per thread beyond it.
 */
#include "objectmodel/diagram/ImplementNodeLib.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/diagram/ImplementGroup.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/LibraryTypes.h"
#include "objectmodel/support/ValidityMemo.h"

namespace TVPP {

namespace {

// Stands in rows whose boxes start with the plain defaults of LibrarySettings, so the column can
// be called without a null check.
void NoInitial(LibrarySettings&, const DefinitionImp*) {}

// clang-format off
// Columns: type, keeps a token, reads only with a token, needs a category,
// needs an identity, reason for no library, initial values, read, write.
constexpr LibraryRow LIBRARY_ROWS[] = {
  {NODE_LIB_CHOP, true, false, false, false, MSG_NO_CHOP_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned, LibrarySettings& s) { s.library = o.GetChop(t); },
   [](DefinitionImp& o, const std::string& t, unsigned, const LibrarySettings& s) { o.SetChop(t, s.library); }},
  {NODE_LIB_PHONETICS, true, false, false, false, MSG_NO_PHONETICS_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetPhoneticsLib(t, i, s.library, &s.low, &s.high); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetPhoneticsLib(t, i, s.library, s.low, s.high); }},
  {NODE_LIB_REGEX_CATEGORIZATION, true, false, true, false, MSG_NO_REGEX_LIBRARY,
   [](LibrarySettings& s, const DefinitionImp* o) { s.likelihoodUsed = !(o && o->Type() == DEFINITION_GENDER); },
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetCategorizationRegexlib(t, i, s.library, s.category, s.likelihood); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetCategorizationRegexlib(t, i, s.library, s.category, s.likelihood); }},
  {NODE_LIB_REGEX_GUESS, false, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) { o.GetLanguageRegexlib(i, s.library, s.languageLikelihood); },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetLanguageRegexlib(i, s.library, s.languageLikelihood); }},
  {NODE_LIB_REGEX_KNOWN_PATTERN, false, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) {
     // The skip flag has its own getter and setter in the owner. The write function of this row
     // passes only the library, so NodeLibRegexKnownPatternImp writes the flag itself.
     s.library = o.GetKnownPatternRegexlib(i);
     s.skipFlag = o.GetKnownPatternRegexlibSkipFlag(i);
   },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetKnownPatternRegexlib(i, s.library); }},
  {NODE_LIB_REGEX_MATCH, true, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetMatchRegexlib(t, i, s.library, &s.low, &s.high); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetMatchRegexlib(t, i, s.library, s.low, s.high); }},
  {NODE_LIB_REGEX_NORMALIZATION, true, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { s.library = o.GetNormalizationRegexlib(t, i); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetNormalizationRegexlib(t, i, s.library); }},
  // Keeps the token its group gives it; its list has none.
  {NODE_LIB_REGEX_POSTPROCESSING, true, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) { s.library = o.GetPostprocessingRegexlib(i); },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetPostprocessingRegexlib(i, s.library); }},
  {NODE_LIB_REGEX_PREPROCESSING, true, false, false, false, MSG_NO_REGEX_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { s.library = o.GetPreprocessingRegexlib(t, i); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetPreprocessingRegexlib(t, i, s.library); }},
  {NODE_LIB_SCHEME_EXTRACTION, false, false, false, true, MSG_NO_SCHEME_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) { o.GetExtractionScheme(i, s.library, s.caseSensitive, s.identity); },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetExtractionScheme(i, s.library, s.caseSensitive, s.identity); }},
  {NODE_LIB_SCHEME_IDENTIFICATION, false, false, false, true, MSG_NO_SCHEME_LIBRARY,
   [](LibrarySettings& s, const DefinitionImp*) { s.caseSensitive = true; },
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) { o.GetIdentificationScheme(i, s.library, s.caseSensitive, s.identity); },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetIdentificationScheme(i, s.library, s.caseSensitive, s.identity); }},
  // Known words are matched whole: element false, no output case, whatever the entry held.
  {NODE_LIB_SCHEME_KNOWN_WORD, false, false, false, false, MSG_NO_SCHEME_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) {
     // GetScheme needs somewhere to put these two values; they are dropped, because this box has
     // no use for them.
     bool element = false;
     CaseType outputCase = CASE_NONE;
     o.GetScheme(std::string(), i, s.library, s.caseSensitive, element, outputCase);
   },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetScheme(t, i, s.library, s.caseSensitive, false, CASE_NONE); }},
  {NODE_LIB_SCHEME_LANGUAGE, false, false, false, false, MSG_NO_SCHEME_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string&, unsigned i, LibrarySettings& s) { s.library = o.GetLanguageScheme(i); },
   [](DefinitionImp& o, const std::string&, unsigned i, const LibrarySettings& s) { o.SetLanguageScheme(i, s.library); }},
  {NODE_LIB_SCHEME_MATCH, true, true, false, false, MSG_NO_SCHEME_LIBRARY,
   [](LibrarySettings& s, const DefinitionImp*) { s.caseSensitive = true; },
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetMatchScheme(t, i, s.library, s.caseSensitive, s.disableSonvex, &s.low, &s.high); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetMatchScheme(t, i, s.library, s.caseSensitive, s.disableSonvex, s.low, s.high); }},
  {NODE_LIB_SCHEME_PREPROCESSING, true, false, false, false, MSG_NO_SCHEME_LIBRARY,
   [](LibrarySettings& s, const DefinitionImp* o) { s.outputCaseInUse = o && o->Type() == DEFINITION_STANDARDIZATION; },
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetScheme(t, i, s.library, s.caseSensitive, s.element, s.outputCase); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetScheme(t, i, s.library, s.caseSensitive, s.element, s.outputCase); }},
  {NODE_LIB_VOCAB, true, false, false, false, MSG_NO_VOCAB_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetVocab(t, i, s.library, s.stopFlag); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetVocab(t, i, s.library, s.stopFlag); }},
  {NODE_LIB_VOCAB_NOISE, true, false, false, false, MSG_NO_VOCAB_LIBRARY, NoInitial,
   [](DefinitionImp& o, const std::string& t, unsigned i, LibrarySettings& s) { o.GetNoiseVocab(t, i, s.library, &s.low, &s.high); },
   [](DefinitionImp& o, const std::string& t, unsigned i, const LibrarySettings& s) { o.SetNoiseVocab(t, i, s.library, s.low, s.high); }},
};
// clang-format on

constexpr bool RowsInTypeOrder() {
  // t is the type expected next. A row out of place fails in the loop and a missing last row fails
  // at the end: if the types ran from 10 to 12, three correct rows would leave t at 13, which is
  // 12 + 1, while two rows would leave it at 12.
  unsigned t = FIRST_LIBRARY_BOX;
  for (const LibraryRow& row : LIBRARY_ROWS)
    if (static_cast<unsigned>(row.type) != t++) return false;
  return t == static_cast<unsigned>(LAST_LIBRARY_BOX) + 1;
}

// The vocabulary a chop rule looks words up in ("" when the engine could not
// link it).
std::string RuleVocabulary(zx_session_info_* session, int table, int rule) {
  // Zeroed, so the result is an empty string when the engine puts nothing in it.
  char name[CHOPPER_TEXT_BUFFER_SIZE] = {0};
  ZxCall(session, zx_chopper_rule_vocab_get, table, rule, name);
  return name;
}

// Hands visit the vocabulary of each vocabulary rule of the loaded table,
// in rule order, until visit says stop; nothing while the table is not
// loaded.  Rules are reached by their ids, which need not be positions.
template <class Visit>
void ForEachRuleVocabulary(zx_session_info_* session, const std::string& table, Visit&& visit) {
  // Stays -1 when the engine knows no table of that name, which is the "not loaded" case left
  // below.
  int index = -1;
  ZxCall(session, zx_chopper_index_get_by_name, table.c_str(), &index);
  if (index < 0) return;
  int count = 0;
  ZxCall(session, zx_chopper_rules_list_count, index, &count);
  if (count <= 0) return;
  // Sized from the count just asked for, as the engine fills a plain array and is not told its
  // length. Nothing may change the table between the two calls.
  std::vector<int> ids(static_cast<size_t>(count));
  ZxCall(session, zx_chopper_rules_list_get, index, ids.data());
  for (int id : ids) {
    int method = 0;
    ZxCall(session, zx_chopper_rule_method_get, index, id, &method);
    // Only method 1 is a vocabulary rule; for other rules the visitor is not called. A true result
    // from visit ends the whole walk, not just this rule.
    if (method == 1 && visit(RuleVocabulary(session, index, id))) return;
  }
}

// One category of a vocabulary, {abbreviation, description}.
AbbrevDesc VocabularyCategory(zx_session_info_* session, int vocabulary, int category) {
  char name[VOCAB_CATEGORY_BUFFER_SIZE] = {0};
  char description[VOCAB_CATEGORY_DESC_BUFFER_SIZE] = {0};
  // The engine takes the description buffer before the name buffer, while the result has the name
  // first. Swapping either pair would still compile, as both are char arrays.
  ZxCall(session, zx_aaaaom, vocabulary, category, description, name);
  return {name, description};
}

}  // namespace

// LibraryRowOf finds a row by subtraction alone, so a row added, dropped or moved without its type
// must stop the build.
static_assert(RowsInTypeOrder(), "one row per library and scheme box, in type order");

// The type has to lie between FIRST_LIBRARY_BOX and LAST_LIBRARY_BOX; the index is not checked
// here. The first type gives row 0.
const LibraryRow& LibraryRowOf(NodeType type) {
  return LIBRARY_ROWS[static_cast<unsigned>(type) - static_cast<unsigned>(FIRST_LIBRARY_BOX)];
}

// Returns true only when the parent group did the update. False covers both a direct write and a
// change that was merely kept in the box, so it does not mean failure; a failing write throws.
bool WriteBackSettings(NodeImp& box, const LibraryRow& row, LibrarySettings& held, LibrarySettings next,
                       LibraryWrite write) {
  // An entry is written only when it has what the owner needs. An identification box with a
  // library but no identity keeps its values to itself, and the change that adds the identity
  // writes both.
  const bool complete = !next.library.empty() && (!row.needsIdentity || !next.identity.empty());
  DefinitionImp* owner = box.Owner();
  GroupImp* parent = box.Parent();
  if (!complete || !owner || !box.Attached()) {
    held = std::move(next);
    return false;
  }
  // A chop table is one per token: at the top the box owns it, bound or not.
  const bool ownsEntry = box.Index() != NO_INDEX || (row.type == NODE_LIB_CHOP && !parent);
  // A box with no entry of its own cannot write by index: at the top it just holds the values,
  // inside a group the group has to write for it.
  if (!ownsEntry) {
    if (!parent) {
      held = std::move(next);
      return false;
    }
    // Comes before held is touched, so a refusal leaves the box with its former values.
    parent->RefuseWhileUnread("ImplementGroup");
    LibrarySettings old = held;
    // The new values go in before the group updates, the reverse of the direct write below, so the
    // group finds them in the box.
    held = std::move(next);
    try {
      parent->UpdateDefinition();
    } catch (...) {
      // The group did not take the change, so the box goes back to what it held and the caller
      // still gets the exception.
      held = std::move(old);
      throw;
    }
    return true;
  }
  // Written first and held after, so a throw from the owner leaves held unchanged. The move must
  // stay last, since write still reads next.
  write(*owner, box.TokenName(), box.Index(), next);
  held = std::move(next);
  return false;
}

namespace {

using LookupKey = std::pair<std::string, int>;  // (file, vault)

// What the live LibraryLookupScope learnt: each file's answer (with what it
// looked like when found) and the search path it was looked up along.
struct LookupAnswer {
  // False is an answer too: a file not found is kept as such for as long as the scope lives.
  bool found = false;
  FoundFile file;
};
// Belongs to the outermost scope of a thread; nested scopes use the same one.
struct LookupScopeState {
  std::map<LookupKey, LookupAnswer> answers;
  zx_session_info_* session = nullptr;
  bool pathKnown = false;
  std::string searchPath;
};
// Null means that no scope is open on this thread, and LibraryFileFound then asks the engine each
// time.
thread_local LookupScopeState* lookupState = nullptr;

// Where files were found, per search path: while the path stands, a file
// found once is looked at again (one stat) instead of looked up (a folder
// listing per miss).  Misses are never kept: a file may appear.
using FoundAlong = std::map<std::string, std::map<LookupKey, std::string>>;
// Outlives the scopes, so a later scope on the same thread profits from paths found by an earlier
// one.
thread_local FoundAlong foundAlong;
constexpr size_t FOUND_ALONG_PATHS = 8;

// A found file without a path (see LookUp) leaves the recording incomplete.
void Record(const FoundFile& file) {
  FoundFilesRecording* live = FoundFilesRecording::Live();
  if (!live) return;
  if (file.path.empty()) {
    live->MarkIncomplete();
    return;
  }
  try {
    // Recording is a side job of the lookup: when the list cannot grow, the recording is marked
    // incomplete and the lookup still gives its answer.
    live->Files().push_back(file);
  } catch (...) {
    live->MarkIncomplete();
  }
}

// Looks file up along the scope's search path, by the path it was found at
// before when that is still there; a found file is recorded.
bool LookUp(LookupScopeState& state, zx_session_info_* session, const LookupKey& key, FoundFile& file) {
  // The search path is asked for once and again when the session changes. An unknown or empty path
  // leaves pathKnown false, and then nothing is read from or added to foundAlong.
  if (state.session != session) {
    state.session = session;
    state.pathKnown = SearchPathOf(session, state.searchPath) && !state.searchPath.empty();
  }
  std::map<LookupKey, std::string>* along = nullptr;
  if (state.pathKnown) {
    // Limits the memory to FOUND_ALONG_PATHS search paths: with 8 held, a ninth empties the map,
    // while one of the 8 does not. This has to come before the address of an inner map is taken,
    // which clearing would leave dangling.
    if (foundAlong.size() >= FOUND_ALONG_PATHS && !foundAlong.count(state.searchPath)) foundAlong.clear();
    along = &foundAlong[state.searchPath];
    const auto known = along->find(key);
    // Take has to succeed on the remembered path before it counts. If the file is gone from there,
    // the full lookup below decides, as it may now be found elsewhere along the path.
    if (known != along->end() && file.Take(known->second)) return true;
  }
  std::vector<char> full(ZX_PATH_SIZE, '\0');
  // Zero means found. On a miss the remembered path is dropped as well, because it has just failed
  // or was not there.
  if (zx_file_exists(session, key.first.c_str(), key.second, full.data()) != 0) {
    if (along) along->erase(key);
    return false;
  }
  // Found, yet not where the engine said (a path in another encoding): no
  // kept answer may stand on it (Record sees the empty path).
  if (!file.Take(full.data())) return true;
  // Keeps the path that Take accepted, so the next lookup along this search path can skip the
  // engine.
  if (along) (*along)[key] = file.path;
  return true;
}

// Within a scope each file and vault pair is looked up once and then answered from the scope's
// map. Outside a scope the engine is asked directly, nothing is kept, and nothing is recorded.
bool LibraryFileFound(zx_session_info_* session, const std::string& file, int vault) {
  if (!lookupState) return zx_file_exists(session, file.c_str(), vault, nullptr) == 0;
  LookupKey key(file, vault);
  const auto known = lookupState->answers.find(key);
  if (known != lookupState->answers.end()) {
    // Recorded again on a repeated question, since the recording now live may have begun after the
    // first lookup.
    if (known->second.found) Record(known->second.file);
    return known->second.found;
  }
  LookupAnswer answer;
  const bool found = LookUp(*lookupState, session, key, answer.file);
  answer.found = found;
  if (found) Record(answer.file);
  // Record has to run before this line, because the answer is moved into the map.
  lookupState->answers.emplace(std::move(key), std::move(answer));
  return found;
}

}  // namespace

// Only the scope that finds no state creates it, and outermost_ remembers that for the destructor.
// Scopes must therefore end in reverse order on the thread that opened them, as local variables
// do.
LibraryLookupScope::LibraryLookupScope() : outermost_(lookupState == nullptr) {
  if (outermost_) lookupState = new LookupScopeState();
}

LibraryLookupScope::~LibraryLookupScope() {
  if (!outermost_) return;
  delete lookupState;
  // Reset so that the next scope on this thread becomes the outermost one and starts with no
  // answers.
  lookupState = nullptr;
}

// Tests the settings in a fixed order and reports the first gap, then looks for the file, the
// costly part. A categorization box with library and category but LIKELIHOOD_NONE fails with
// MSG_NO_LIKELIHOOD; under a gender definition likelihoodUsed is false and the same settings go on
// to the file check.
bool LibrarySettingsValid(zx_session_info_* session, const LibraryRow& row, const LibrarySettings& settings,
                          std::string& why) {
  why.clear();
  const char* missing = nullptr;
  if (settings.library.empty())
    missing = row.missing;
  else if (row.needsCategory && settings.category.empty())
    missing = MSG_NO_CATEGORY;
  else if (row.needsCategory && settings.likelihoodUsed && settings.likelihood == LIKELIHOOD_NONE)
    missing = MSG_NO_LIKELIHOOD;
  else if (row.needsIdentity && settings.identity.empty())
    missing = MSG_NO_IDENTITY;
  if (missing) {
    why = missing;
    return false;
  }
  const LibraryType type = static_cast<LibraryType>(BOX_TYPES[row.type].library);
  const LibraryTypeInfo* info = LibraryTypeInfoOf(type);
  // A library type without an info entry is looked up as one outside the vault.
  const int vault = info && info->vault ? 1 : 0;
  // A scheme passes under the name as given or under the one SchemeFileName makes of it. The
  // second lookup runs only when the first fails, and only for schemes.
  if (!LibraryFileFound(session, settings.library, vault) &&
      (type != LIBRARY_SCHEME || !LibraryFileFound(session, SchemeFileName(settings.library), vault))) {
    why = MSG_LIBRARY_FILE_MISSING;
    return false;
  }
  return true;
}

// ---- chop ----

void NodeLibChopImp::Library(const std::string& name) {
  // Checked ahead of Update, so a name that is refused changes neither box nor owner. The other
  // setters that take a library keep the same order.
  RequireName(name);
  Update([&](LibrarySettings& s) { s.library = name; });
}

void NodeLibChopImp::UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                                    std::vector<UserOfFileLoaded>& out) const {
  // A direct use ends the search, so the box is added at most once even if one of its rules also
  // names the file. The second argument of AppendUser tells the cases apart: false for the box's
  // own library, true for a vocabulary reached through a rule.
  if (settings_.library == file) {
    AppendUser(context, false, out);
    return;
  }
  ForEachRuleVocabulary(session_, settings_.library, [&](const std::string& vocabulary) {
    if (vocabulary != file) return false;
    AppendUser(context, true, out);
    // One matching rule is enough; returning true stops the walk, so further rules with the same
    // vocabulary add no second user.
    return true;
  });
}

void NodeLibChopImp::AddRuleVocabularies(LibraryFiles& libraries) const {
  ForEachRuleVocabulary(session_, settings_.library, [&](const std::string& vocabulary) {
    // Rules without a linked vocabulary give an empty name, which is no file to list. The false
    // below keeps the walk going through all rules.
    if (!vocabulary.empty()) libraries.emplace(vocabulary, LIBRARY_VOCABULARY);
    return false;
  });
}

// Sets the field directly and not through Update, so loading writes nothing to the owner. A source
// wins over the owner, and with neither the library stays as it is.
void NodeLibChopImp::LoadFrom(const NodeLibChop* source) {
  if (source)
    settings_.library = source->Library();
  else if (owner_)
    settings_.library = owner_->GetChop(token_);
}

// ---- regexlibs ----

void NodeLibPhoneticsImp::Set(const std::string& library, int low, int high) {
  RequireName(library);
  // Both checks precede the single Update, so library and range change together or not at all.
  RequireRange(low, high);
  Update([&](LibrarySettings& s) {
    s.library = library;
    s.low = low;
    s.high = high;
  });
}

void NodeLibRegexCategorizationImp::AvailableCategories(std::vector<AbbrevDesc>& out) const {
  // Without an owner out is left untouched, not cleared.
  if (!owner_) return;
  // The same box offers entities under a gender definition and vocabulary categories under other
  // types, matching what its category stands for there.
  if (owner_->Type() == DEFINITION_GENDER)
    owner_->GetEntities(out);
  else
    owner_->GetCategoriesFromVocabs(out);
}

void NodeLibRegexCategorizationImp::Set(const std::string& library, const std::string& category,
                                        TVPP::Likelihood likelihood) {
  RequireName(library);
  Update([&](LibrarySettings& s) {
    s.library = library;
    s.category = category;
    s.likelihood = likelihood;
  });
}

void NodeLibRegexGuessImp::Set(const std::string& library, LanguageRegexLikelihood likelihood) {
  RequireName(library);
  Update([&](LibrarySettings& s) {
    s.library = library;
    s.languageLikelihood = likelihood;
  });
}

void NodeLibRegexKnownPatternImp::Library(const std::string& name) {
  RequireName(name);
  // SetKnownPatternRegexlib carries no skip flag, so the held flag follows in a call of its own.
  // index_ is tested after Update has run, so an index the box gets during the update counts.
  if (Update([&](LibrarySettings& s) { s.library = name; }) && index_ != NO_INDEX && owner_)
    owner_->SetKnownPatternRegexlibSkipFlag(index_, settings_.skipFlag);
}

void NodeLibRegexKnownPatternImp::SkipFlag(bool skip) {
  // Owner first, field second, so a throw leaves the field as it was. A box without an index or
  // not attached only keeps the flag, and Library can write it later.
  if (index_ != NO_INDEX && owner_ && Attached()) owner_->SetKnownPatternRegexlibSkipFlag(index_, skip);
  settings_.skipFlag = skip;
}

void NodeLibRegexNormalizationImp::LoadFrom(const NodeLibRegexNormalization* source) {
  if (source) {
    settings_.library = source->Library();
    // The public interface is cast to NodeImp to reach the index. If source is some other
    // implementation, the box keeps the index it has.
    if (const auto* box = dynamic_cast<const NodeImp*>(source)) index_ = box->Index();
  } else if (owner_) {
    // Reads the entry at the index the box already has, so the index must be right before this is
    // called without a source.
    settings_.library = owner_->GetNormalizationRegexlib(token_, index_);
  }
}

// ---- vocabularies ----

void NodeLibVocabImp::Set(const std::string& library, bool stopFlag) {
  RequireName(library);
  Update([&](LibrarySettings& s) {
    s.library = library;
    s.stopFlag = stopFlag;
  });
}

void NodeLibVocabImp::LoadFrom(const NodeLibVocab* source) {
  // A null source leaves the box unchanged; unlike the normalization box, this one does not turn
  // to its owner.
  if (!source) return;
  settings_.library = source->Library();
  settings_.stopFlag = source->StopFlag();
  if (const auto* box = dynamic_cast<const NodeImp*>(source)) index_ = box->Index();
}

// Adds to out and does not clear it, so a caller can gather the categories of several vocabularies
// in one list.
void NodeLibVocabImp::AppendCategories(std::vector<AbbrevDesc>& out) const {
  if (settings_.library.empty()) return;
  int vocabulary = -1;
  ZxCall(session_, zx_aaaaqw, settings_.library.c_str(), &vocabulary);
  int count = 0;
  ZxCall(session_, zx_aaaaoj, vocabulary, &count);
  if (count <= 0) return;
  // Makes room for what is there plus what comes: with 3 entries held and 5 categories, for 8.
  // Categories are then read by position, 0 to count - 1.
  out.reserve(out.size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(VocabularyCategory(session_, vocabulary, i));
}

// ---- schemes ----

void NodeLibSchemeExtractionImp::AvailableIdentities(std::vector<std::string>& out) const {
  // The identities of an extraction scheme are the owner's tokens, while those of an
  // identification scheme are its entities, which come with descriptions.
  if (owner_) owner_->GetTokens(out);
}

void NodeLibSchemeIdentificationImp::AvailableIdentities(std::vector<AbbrevDesc>& out) const {
  if (owner_) owner_->GetEntities(out);
}

void NodeLibSchemeKnownWordImp::Library(const std::string& scheme) {
  RequireName(scheme);
  Update([&](LibrarySettings& s) { s.library = scheme; });
}

void NodeLibSchemeKnownWordImp::CaseSensitive(bool on) {
  // Works before a scheme is chosen too: WriteBackSettings keeps settings without a library in the
  // box until a later change completes them.
  Update([&](LibrarySettings& s) { s.caseSensitive = on; });
}

void NodeLibSchemeLanguageImp::Library(const std::string& scheme) {
  RequireName(scheme);
  Update([&](LibrarySettings& s) { s.library = scheme; });
}

void NodeLibSchemeMatchImp::Library(const std::string& scheme) {
  RequireName(scheme);
  Update([&](LibrarySettings& s) { s.library = scheme; });
}

void NodeLibSchemeMatchImp::DisableSonvex(bool off) {
  Update([&](LibrarySettings& s) { s.disableSonvex = off; });
}

void NodeLibSchemeMatchImp::CaseSensitive(bool on) {
  Update([&](LibrarySettings& s) { s.caseSensitive = on; });
}

void NodeLibSchemeMatchImp::SensitivityRange(int low, int high) {
  // Checked before Update, and both ends are set in one change, so the owner is not given a new
  // low with an old high.
  RequireRange(low, high);
  Update([&](LibrarySettings& s) {
    s.low = low;
    s.high = high;
  });
}

void NodeLibSchemePreprocessingImp::Library(const std::string& scheme) {
  RequireName(scheme);
  Update([&](LibrarySettings& s) { s.library = scheme; });
}

void NodeLibSchemePreprocessingImp::Element(bool elementWise) {
  Update([&](LibrarySettings& s) { s.element = elementWise; });
}

void NodeLibSchemePreprocessingImp::CaseSensitive(bool on) {
  Update([&](LibrarySettings& s) { s.caseSensitive = on; });
}

void NodeLibSchemePreprocessingImp::OutputCase(CaseType outputCase) {
  // The flag is set by this type's row when the owner is a standardization definition. Under a
  // match definition, or with no owner, the row leaves it false and the call throws before
  // anything changes.
  if (!settings_.outputCaseInUse) throw ExceptionConstraintViolatedImp(ROW.source, MSG_OUTPUT_CASE_NOT_IN_USE);
  Update([&](LibrarySettings& s) { s.outputCase = outputCase; });
}

}  // namespace TVPP
