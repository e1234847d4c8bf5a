// The recording test kind: a stand-in for the ten definition kinds, one
// class template over the kind interfaces, that keeps in memory what a kind
// keeps in the engine and writes every call it gets into one log.
// RecordingRows installs its factories in the kind table, so that a deep
// locale populates recording definitions where the real kinds do not exist
// yet; boxes, groups and notes are tested against it.
//
// What it offers a test:
// - the log (RecordingLog): "load <type> <index>", "create <type> <name>",
//   "copy <type> <name>", "destroy <type> <name>", and one line per slot
//   call, "Name(arguments)" with outputs shown as "_" and " @<ISO>/<name>"
//   when the definition is in a locale;
// - one store for every setting (StoreRows): a list role (chop, regexlibs,
//   schemes, vocabularies, entities ...) or a single setting, keyed by role
//   and token (or other leading arguments); each Get/Set/Add/RemoveAll slot
//   family is one row, and GetCount counts the list its box type shows;
// - per box type limits for AllowMore/AllowLess (Limit), a PopulateNodes the
//   test supplies (populate), a validity switch (valid);
// - Refuse (slot, n): the n-th call of that slot from now throws
//   ExceptionInvalidInput "refused <slot>" (n = 0: every call) and is not
//   logged; RebuildOn (slot): after each call of that slot the top-level
//   boxes are ended and populate runs again; AnswerWith (slot, answer): the
//   test's own answer.
// Slots no row answers keep the base's answer.
//
// What a definition made from an engine index holds comes from
// RecordingEngine(type): the item at that index (a test sets them up), else
// "<kind> <index>" on the datatype "Text".
#pragma once

#include <any>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/definition/GenderTokens.h"
#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"
#include "tvpp/Locale.h"
#include "test_definition.h"
#include "tvpp/Node.h"

namespace tvpptest {

inline std::vector<std::string>& RecordingLog() {
  static std::vector<std::string> log;
  return log;
}

// The log so far, leaving it empty.
inline std::vector<std::string> TakeRecordingLog() {
  std::vector<std::string> log;
  log.swap(RecordingLog());
  return log;
}

struct RecordingEngineItem {
  std::string name;
  std::string datatype = "Text";
  // The constructor fails as an engine failure would.
  bool refuse = false;
};

inline std::vector<RecordingEngineItem>& RecordingEngine(TVPP::DefinitionType type) {
  static std::vector<RecordingEngineItem> items[TVPP::NUM_DEFINITION_TYPES + 1];
  const unsigned t = static_cast<unsigned>(type);
  const unsigned none = TVPP::NUM_DEFINITION_TYPES;
  return items[t < none ? t : none];
}

// ---- arguments as text ----

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {};

template <class T>
std::string ArgumentText(const T& value) {
  using namespace TVPP;
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, const ParameterParseOptimization*>) {
    return value ? "{" + std::to_string(value->ResourceLimit()) + " " + std::to_string(value->Levels()) + " " +
                       std::to_string(value->InputLength()) + "}"
                 : "null";
  } else if constexpr (std::is_same_v<T, const CategoryLikelihoodImp*>) {
    return value ? "{" + value->Category() + " " + std::to_string(value->Likelihood()) + "}" : "null";
  } else if constexpr (std::is_pointer_v<T>) {
    return value ? "*" : "null";
  } else if constexpr (std::is_same_v<T, CategoryValue>) {
    return value.category + "=" + value.value;
  } else if constexpr (std::is_same_v<T, CategoryMaxWords>) {
    return value.category + "=" + std::to_string(value.maxWords);
  } else if constexpr (std::is_same_v<T, SoughtCategoryTokenStruct>) {
    return value.category + "=" + value.token;
  } else if constexpr (IsMap<T>::value) {
    std::string text;
    for (const auto& [key, mapped] : value) text += (text.empty() ? "" : "|") + key + "=" + ArgumentText(mapped);
    return "[" + text + "]";
  } else if constexpr (IsVector<T>::value) {
    std::string text;
    for (const auto& element : value) text += (text.empty() ? "" : "|") + ArgumentText(element);
    return "[" + text + "]";
  } else {
    static_assert(IsVector<T>::value, "an argument type the log cannot show yet");
  }
}

// A stored value as text, for a test's view of the store.
inline std::string StoredText(const std::any& value) {
  using namespace TVPP;
  if (!value.has_value()) return "-";
#define TVPP_STORED(T) \
  if (const T* v = std::any_cast<T>(&value)) return ArgumentText(*v);
  TVPP_STORED(std::string)
  TVPP_STORED(bool)
  TVPP_STORED(int)
  TVPP_STORED(unsigned)
  TVPP_STORED(CaseType)
  TVPP_STORED(Likelihood)
  TVPP_STORED(LanguageRegexLikelihood)
  TVPP_STORED(LocalePatternLikelihood)
  TVPP_STORED(ScoringBias)
  TVPP_STORED(std::vector<std::string>)
  TVPP_STORED(std::vector<SoughtCategoryTokenStruct>)
#undef TVPP_STORED
  return "?";
}

// ---- one call ----

struct SlotArgument {
  std::any value;                            // an input's value; empty for an output
  std::function<void(const std::any&)> out;  // writes an output; empty for an input
  std::string text;                          // as logged: "_" for an output
  bool IsOutput() const { return static_cast<bool>(out); }
};

struct SlotCall {
  unsigned slot;
  const char* name;
  std::vector<SlotArgument> args;
  bool returns = false;   // the slot has a result
  bool answered = false;  // a row or the test answered; else the base's answer stands
  std::any result;

  template <class T>
  const T& In(size_t i) const {
    return std::any_cast<const T&>(args.at(i).value);
  }
  void Return(std::any value) {
    result = std::move(value);
    answered = true;
  }
  std::string Line() const {
    std::string line = std::string(name) + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i].text;
    return line + ")";
  }
};

// P: the parameter's declared type; a: the argument.  A non-const reference,
// and a pointer to a number, is an output.
template <class P, class A>
SlotArgument MakeArgument(A& a) {
  using Bare = std::remove_cv_t<std::remove_reference_t<P>>;
  if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
    return {std::any(), [&a](const std::any& v) { a = std::any_cast<const Bare&>(v); }, "_"};
  } else if constexpr (std::is_pointer_v<Bare> && !std::is_const_v<std::remove_pointer_t<Bare>> &&
                       (std::is_arithmetic_v<std::remove_pointer_t<Bare>> ||
                        std::is_enum_v<std::remove_pointer_t<Bare>>)) {
    using Target = std::remove_pointer_t<Bare>;
    Bare pointer = a;
    return {std::any(), [pointer](const std::any& v) {
              if (pointer) *pointer = std::any_cast<Target>(v);
            },
            "_"};
  } else {
    const Bare& value = a;
    return {std::any(value), {}, ArgumentText(value)};
  }
}

template <class R>
R ResultOf(const SlotCall& call) {
  if constexpr (std::is_default_constructible_v<R>) {
    if (!call.result.has_value()) return R{};
  }
  return std::any_cast<R>(call.result);
}

// ---- the store's rows ----

inline constexpr unsigned NO_SLOT = ~0u;

struct StoreRow {
  const char* role;
  unsigned keys;        // leading arguments that name the entry list (the token, ...)
  bool setting;         // one entry a key (a setting) rather than a list
  TVPP::NodeType counted;  // GetCount (counted, token) is this list's size
  unsigned get, set, add, remove;  // remove: a list's RemoveAll, a setting's Remove
  unsigned skip = 0;  // leading fields of an entry that Get leaves to another slot
};

inline const std::vector<StoreRow>& StoreRows() {
  using namespace TVPP;
  static const std::vector<StoreRow> rows = {
      // Lists: Get (keys, index, out ...), Set (keys, index, ...), Add (keys, ...), RemoveAll (keys).
      {"MatchRegexlib", 1, false, NODE_LIB_REGEX_MATCH, 48, 49, 50, 51},
      {"PreprocessingRegexlib", 1, false, NODE_TYPE_NONE, 52, 53, 54, 55},
      {"NormalizationRegexlib", 1, false, NODE_LIB_REGEX_NORMALIZATION, 59, 60, 61, 62},
      {"PostprocessingRegexlib", 0, false, NODE_TYPE_NONE, 63, 64, 65, 66},
      {"KnownPatternRegexlib", 0, false, NODE_TYPE_NONE, 67, 68, 69, 70},
      {"Scheme", 1, false, NODE_LIB_SCHEME_PREPROCESSING, 73, 74, 75, 76},
      {"IdentificationScheme", 0, false, NODE_TYPE_NONE, 77, 78, 79, 80},
      {"ExtractionScheme", 0, false, NODE_TYPE_NONE, 81, 82, 83, 84},
      {"MatchScheme", 1, false, NODE_LIB_SCHEME_MATCH, 85, 86, 87, 88},
      {"Vocab", 1, false, NODE_LIB_VOCAB, 89, 90, 91, 92},
      {"NoiseVocab", 1, false, NODE_LIB_VOCAB_NOISE, 95, 96, 97, 98},
      {"PhoneticsLib", 1, false, NODE_LIB_PHONETICS, 99, 100, 101, 102},
      {"CategorizationRegexlib", 1, false, NODE_LIB_REGEX_CATEGORIZATION, 103, 104, 105, 106},
      {"LanguageScheme", 0, false, NODE_TYPE_NONE, 173, 174, 175, 176},
      {"LanguageRegexlib", 0, false, NODE_TYPE_NONE, 177, 178, 179, 180},
      {"KnownWordVocab", 0, false, NODE_TYPE_NONE, 195, 196, 197, 198},
      // {grammar, root, ...}: the grammar read through GetGrammar (below);
      // a parse definition's one pattern {grammar, root} at index 0.
      {"Pattern", 0, false, NODE_PATTERN_EXTRACTION, 158, 162, 166, 170, 1},
      {"Pattern", 0, false, NODE_PATTERN_GUESS_LOCALE, 159, 163, 167, 170, 1},
      {"Pattern", 0, false, NODE_PATTERN_IDENTIFICATION, 161, 165, 169, 170, 1},
      // {name, value, flag}; read through GetEntities (below).
      {"Entity", 0, false, NODE_TYPE_NONE, NO_SLOT, NO_SLOT, 152, 153},
      // Settings: Get (keys, out ...), Set (keys, ...), Remove (keys).
      {"Chop", 1, true, NODE_LIB_CHOP, 56, 57, NO_SLOT, 58},
      {"Fuzzy", 2, true, NODE_TYPE_NONE, 93, 94, NO_SLOT, NO_SLOT},
      {"KnownPatternRegexlibSkipFlag", 1, true, NODE_TYPE_NONE, 71, 72, NO_SLOT, NO_SLOT},
      {"AllowParsedInput", 0, true, NODE_TYPE_NONE, 30, 31, NO_SLOT, NO_SLOT},
      {"Surface", 0, true, NODE_TYPE_NONE, 38, 39, NO_SLOT, NO_SLOT},
      {"ForceChoice", 0, true, NODE_TYPE_NONE, 40, 41, NO_SLOT, NO_SLOT},
      {"AutomaticUppercasing", 1, true, NODE_TYPE_NONE, 42, 43, NO_SLOT, NO_SLOT},
      {"OutputCase", 1, true, NODE_TYPE_NONE, 44, 45, NO_SLOT, NO_SLOT},
      {"TokenStopFlag", 1, true, NODE_TYPE_NONE, 137, 138, NO_SLOT, NO_SLOT},
      {"TokenOrder", 0, true, NODE_TYPE_NONE, 139, 140, NO_SLOT, NO_SLOT},
      {"TokenSeparatorFlag", 1, true, NODE_TYPE_NONE, 141, 142, NO_SLOT, NO_SLOT},
      {"TokenSeparatorString", 1, true, NODE_TYPE_NONE, 143, 144, NO_SLOT, NO_SLOT},
      {"TokenConcatOrder", 0, true, NODE_TYPE_NONE, 145, 146, NO_SLOT, NO_SLOT},
      {"ExtractionGroupUsed", 0, true, NODE_TYPE_NONE, 171, 172, NO_SLOT, NO_SLOT},
      {"WindowSize", 0, true, NODE_TYPE_NONE, 181, 182, NO_SLOT, NO_SLOT},
      {"ScoringBias", 0, true, NODE_TYPE_NONE, 183, 184, NO_SLOT, NO_SLOT},
      {"CaseSensitiveFlag", 0, true, NODE_TYPE_NONE, 185, 186, NO_SLOT, NO_SLOT},
      {"UseBookendsFlag", 0, true, NODE_TYPE_NONE, 187, 188, NO_SLOT, NO_SLOT},
      {"SquashWhitespaceFlag", 0, true, NODE_TYPE_NONE, 189, 190, NO_SLOT, NO_SLOT},
      {"WordAnalysisGroupUsed", 0, true, NODE_TYPE_NONE, 199, 200, NO_SLOT, NO_SLOT},
  };
  return rows;
}

// The slot rows name TVPP's types unqualified: the kind's base is written
// where they are visible, and only its name leaves.
namespace recording {

using namespace TVPP;

// Calls through the recording kind: P... are the slot's parameter types.
template <class F>
struct SlotShape;
template <class R, class... P>
struct SlotShape<R(P...)> {
  using Result = R;
  template <class Definition, class Fallback, class... A>
  static R Call(Definition& definition, unsigned slot, const char* name, Fallback&& fallback, A&... a) {
    SlotCall call{slot, name, {MakeArgument<P>(a)...}, !std::is_void_v<R>, false, {}};
    definition.Receive(call);
    if constexpr (std::is_void_v<R>) {
      if (!call.answered) fallback();
      definition.Finish(call);
    } else {
      R result = call.answered ? ResultOf<R>(call) : fallback();
      definition.Finish(call);
      return result;
    }
  }
};

// ---- the kind, apart from its kind interface ----

class RecordingBase : public TVPP::DefinitionImp, public TVPP::GenderTokens {
 public:
  using Entry = std::vector<std::any>;
  using Answer = std::function<void(RecordingBase&, SlotCall&)>;

  RecordingBase(TVPP::DefinitionType type, zx_session_info_* session, unsigned index, TVPP::LocaleImp* locale)
      : DefinitionImp(session, index, locale), type_(type) {}
  RecordingBase(TVPP::DefinitionType type, zx_session_info_* session, TVPP::LocaleImp* locale)
      : DefinitionImp(session, locale), type_(type) {}
  // Defined in recording_kind.cpp: the vtable and the slots it names are
  // compiled there once, not in every suite that includes this header.
  ~RecordingBase() override;
  // What a copy of source carries: its settings, not its diagram.
  RecordingBase(const RecordingBase& source, TVPP::LocaleImp* locale)
      : DefinitionImp(source.Session(), locale),
        valid(source.valid),
        libraries(source.libraries),
        embedded(source.embedded),
        tokens(source.tokens),
        caseByToken(source.caseByToken),
        populate(source.populate),
        type_(source.type_),
        store_(source.store_),
        limits_(source.limits_) {}

  // ---- what the test sets ----
  bool valid = true;
  std::map<std::string, TVPP::LibraryType> libraries;
  std::vector<std::pair<std::string, TVPP::DefinitionType>> embedded;
  std::vector<std::string> tokens;
  std::map<std::string, std::string> caseByToken;  // the case definition embedded for a token
  zx_xml_file* layoutBlock = nullptr;              // not owned
  zx_xml_file* commentBlock = nullptr;
  std::function<void(RecordingBase&)> populate;    // builds the boxes into Boxes()
  std::function<void(RecordingBase&, const std::string&)> otherTokens;  // UpdateOtherTokens (token)

  // The entries of a role for a key ("" for none; "Given Name/0" for two).
  std::vector<Entry>& Entries(const std::string& role, const std::string& key = "") { return store_[{role, key}]; }
  // Each entry as its fields' texts joined by " ".
  std::vector<std::string> EntryTexts(const std::string& role, const std::string& key = "") {
    std::vector<std::string> texts;
    for (const Entry& entry : Entries(role, key)) {
      std::string text;
      for (size_t i = 0; i < entry.size(); ++i) text += (i ? " " : "") + StoredText(entry[i]);
      texts.push_back(text);
    }
    return texts;
  }
  void Refuse(const std::string& slot, unsigned nth = 0) { refusals_[slot] = nth; }
  void ClearRefusals() { refusals_.clear(); }
  void RebuildOn(const std::string& slot) { rebuildOn_.insert(slot); }
  void Limit(TVPP::NodeType type, unsigned least, unsigned most) { limits_[type] = {least, most}; }
  void AnswerWith(const std::string& slot, Answer answer) { answers_[slot] = std::move(answer); }
  std::vector<TVPP::Node*>& Boxes() { return nodes_; }
  // Whether the boxes take place and size from the layout block.
  void SetLayoutFromFile(bool on) { layoutFromFile_ = on; }

  // ---- Definition ----
  using DefinitionImp::Name;
  void Name(const std::string& name) override {
    Gate("Name");
    Log("Name " + name);
    name_ = name;
  }
  const TVPP::DefinitionType& Type() const override { return type_; }
  bool CanTakeParsed() const override { return false; }
  bool CanBeRemoved() const override { return true; }
  bool Editable() const override { return true; }
  bool Valid(std::string& why) const override {
    if (!valid) {
      why = TVPP::MSG_AT_LEAST_ONE_NODE_INVALID;
      return false;
    }
    return DefinitionImp::Valid(why);
  }
  void ArrangeNodesDefault() override {}

  // ---- the slots every kind supplies (Clone: RecordingKind) ----
  // Marks the container with "Definition" = "<type>/<name>".
  void Export(zx_xml_file* target) const override {
    Gate("Export");
    Log("Export");
    const std::string mark = std::to_string(type_) + "/" + name_;
    if (target && Session() && zx_aaaaxf(Session(), target, "Definition", mark.c_str()) < 0)
      throw TVPP::ExceptionSingleImp("RecordingKind", "export refused " + name_);
  }
  void AllLibraries(TVPP::LibraryFiles& out) const override { out.insert(libraries.begin(), libraries.end()); }
  void AddToken(const std::string& datatype, const std::string& token) override {
    Gate("AddToken");
    Log("AddToken " + datatype + "/" + token + Where());
    tokens.push_back(token);
  }
  void RemoveToken(const std::string& datatype, const std::string& token) override {
    Gate("RemoveToken");
    Log("RemoveToken " + datatype + "/" + token + Where());
    for (auto it = tokens.begin(); it != tokens.end();) it = *it == token ? tokens.erase(it) : it + 1;
  }
  void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken) override {
    Gate("RenameToken");
    Log("RenameToken " + datatype + "/" + oldToken + " -> " + newToken + Where());
    for (std::string& token : tokens)
      if (token == oldToken) token = newToken;
  }
  void UpdateEmbeddedDefinitionName(const std::string& oldName, const TVPP::DefinitionType& type,
                                    const std::string& newName) override {
    Gate("UpdateEmbeddedDefinitionName");
    Log("UpdateEmbeddedDefinitionName " + oldName + " -> " + newName + Where());
    for (auto& entry : embedded)
      if (entry.first == oldName && entry.second == type) entry.first = newName;
  }
  bool Embeds(const std::string& name, TVPP::DefinitionType type) override {
    for (const auto& entry : embedded)
      if (entry.first == name && entry.second == type) return true;
    return false;
  }
  // Logged, then what the test hands over (otherTokens), as a gender kind
  // copies the edited token's groups to the others.
  void UpdateOtherTokens(const std::string& token) override {
    Gate("UpdateOtherTokens");
    Log("UpdateOtherTokens(" + token + ")" + (OwnerLocale() ? " @" + OwnerLocale()->ISO() + "/" + name_ : ""));
    if (otherTokens) otherTokens(*this, token);
  }
  void Unload() override {
    Gate("Unload");
    Log("Unload " + name_ + Where());
  }
  void Destroy() override {
    Log("destroy " + std::to_string(type_) + " " + name_);
    TVPP::PoolDestroy(static_cast<DefinitionImp*>(this));
  }
  bool AllowMore(const TVPP::NodeType& type, unsigned count) override {
    return Record<bool(const TVPP::NodeType&, unsigned)>(
        14, "AllowMore", [&] { return count < LimitOf(type).second; }, type, count);
  }
  bool AllowLess(const TVPP::NodeType& type, unsigned count) override {
    return Record<bool(const TVPP::NodeType&, unsigned)>(
        15, "AllowLess", [&] { return count > LimitOf(type).first; }, type, count);
  }
  void PopulateNodes() override {
    Record<void()>(16, "PopulateNodes", [&] {
      if (populate) populate(*this);
    });
  }
  zx_xml_file* ReadCommentBlock() const override { return commentBlock; }
  void WriteCommentBlock() const override {
    Gate("WriteCommentBlock");
    Log("WriteCommentBlock " + name_);
  }
  zx_xml_file* ReadLayoutBlock() const override { return layoutBlock; }
  void WriteLayoutBlock() const override {
    Gate("WriteLayoutBlock");
    Log("WriteLayoutBlock " + name_);
  }

  // No diagram of files: a user of a library is reported without its box.
  void UsageOfLibrary(const std::string& file, std::vector<TVPP::UserOfFileLoaded>& out) const override {
    if (libraries.count(file))
      out.push_back({dynamic_cast<TVPP::Locale*>(OwnerLocale()), const_cast<RecordingBase*>(this), nullptr, false});
  }

  // ---- every other slot: logged, then answered by a row, else the base ----
#define TVPP_RECORD_SLOT(number, policy, kinds, result, name, params, qual) \
  TVPP_RECORD_SLOT_##policy(number, result, name, params, qual)
#define TVPP_RECORD_SLOT_NA(number, result, name, params, qual)                                       \
  result name(TVPP_SLOT_NAMED(params)) qual override {                                                \
    return Record<result params>(                                                                     \
        number, #name, [&]() -> result { return DefinitionImp::name(TVPP_SLOT_ARGS(params)); }        \
        TVPP_SLOT_MORE_ARGS(params));                                                                 \
  }
#define TVPP_RECORD_SLOT_BASE(number, result, name, params, qual) \
  TVPP_RECORD_SLOT_NA(number, result, name, params, qual)
#define TVPP_RECORD_SLOT_KIND(number, result, name, params, qual)
#define TVPP_RECORD_SLOT_BASE_PROTECTED(number, result, name, params, qual)
#define TVPP_RECORD_SLOT_DESTRUCTOR(number, result, name, params, qual)
#define TVPP_RECORD_SLOT_COVARIANT(number, result, name, params, qual)
  TVPP_DEFINITION_SLOTS(TVPP_RECORD_SLOT)
#undef TVPP_RECORD_SLOT_NA

 protected:
  static void Log(const std::string& line) { RecordingLog().push_back(line); }
  // " @<ISO>/<name>": which definition of which locale a call reached.
  std::string Where() const { return " @" + (OwnerLocale() ? OwnerLocale()->ISO() : std::string()) + "/" + name_; }

 private:
  template <class F>
  friend struct SlotShape;
  using Key = std::pair<std::string, std::string>;

  RecordingBase& Self() const { return const_cast<RecordingBase&>(*this); }

  template <class F, class Fallback, class... A>
  typename SlotShape<F>::Result Record(unsigned slot, const char* name, Fallback&& fallback, A&... a) const {
    return SlotShape<F>::Call(Self(), slot, name, std::forward<Fallback>(fallback), a...);
  }

  // A refused call throws before anything happens.
  void Gate(const std::string& slot) const {
    auto refusal = Self().refusals_.find(slot);
    if (refusal == refusals_.end()) return;
    if (refusal->second > 1) {
      --refusal->second;
      return;
    }
    if (refusal->second == 1) Self().refusals_.erase(refusal);
    throw TVPP::ExceptionInvalidInputImp("RecordingKind", "refused " + slot);
  }

  // The lines the locale suites know: kept as they were; "" for the
  // queries they make in passing.
  const char* LegacyLine(const SlotCall& call, std::string& line) const {
    switch (call.slot) {
      case 8: line = "UpdateDatatypeName "; break;
      case 32: line = "RepointParse "; break;
      case 35: line = "RepointCase "; break;
      case 191: line = "RepointLanguage "; break;
      case 4: case 33: case 36: case 128: case 192: line.clear(); return "";
      default: return nullptr;
    }
    line += call.args[0].text + " -> " + call.args[1].text + Where();
    return line.c_str();
  }

  void Receive(SlotCall& call) {
    Gate(call.name);
    std::string legacy;
    if (const char* line = LegacyLine(call, legacy)) {
      if (*line) Log(line);
    } else {
      Log(call.Line() + (OwnerLocale() ? " @" + OwnerLocale()->ISO() + "/" + name_ : ""));
    }
    const auto own = answers_.find(call.name);
    if (own != answers_.end()) {
      own->second(*this, call);
      return;
    }
    const auto& handlers = Handlers();
    const auto handler = handlers.find(call.slot);
    if (handler != handlers.end()) handler->second(*this, call);
  }

  void Finish(const SlotCall& call) {
    if (!rebuildOn_.count(call.name)) return;
    DestroyNodes();
    PopulateNodes();
  }

  std::pair<unsigned, unsigned> LimitOf(TVPP::NodeType type) const {
    const auto found = limits_.find(type);
    return found == limits_.end() ? std::pair<unsigned, unsigned>{0u, UINT_MAX} : found->second;
  }

  // ---- the rows' answers ----

  // The key text of the first n inputs.
  static std::string KeyOf(const SlotCall& call, unsigned n) {
    std::string key;
    for (unsigned i = 0; i < n; ++i) key += (i ? "/" : "") + call.args.at(i).text;
    return key;
  }
  static unsigned IndexAt(const SlotCall& call, unsigned i) { return call.In<unsigned>(i); }
  std::vector<Entry>& ListOf(const StoreRow& row, const SlotCall& call) {
    return store_[{row.role, KeyOf(call, row.keys)}];
  }
  static Entry& EntryAt(std::vector<Entry>& list, unsigned index) {
    if (index >= list.size()) throw TVPP::ExceptionSingleImp("RecordingKind", "Index out of range");
    return list[index];
  }
  // The inputs from position first on, as an entry.
  static Entry InputsFrom(const SlotCall& call, size_t first) {
    Entry entry;
    for (size_t i = first; i < call.args.size(); ++i)
      if (!call.args[i].IsOutput()) entry.push_back(call.args[i].value);
    return entry;
  }
  // The fields of entry into the result (when the slot has one), then the outputs.
  static void AnswerFrom(SlotCall& call, const Entry& entry, size_t first = 0) {
    size_t field = first;
    auto next = [&]() -> const std::any& {
      if (field >= entry.size()) throw std::logic_error(std::string("store entry too short for ") + call.name);
      return entry[field++];
    };
    if (call.returns) call.result = next();
    for (SlotArgument& argument : call.args)
      if (argument.IsOutput()) argument.out(next());
    call.answered = true;
  }

  void Get(const StoreRow& row, SlotCall& call) {
    if (row.setting) {
      const auto found = store_.find({row.role, KeyOf(call, row.keys)});
      if (found == store_.end() || found->second.empty()) {
        call.answered = true;  // never set: the default value, outputs untouched
        return;
      }
      AnswerFrom(call, found->second.front());
      return;
    }
    AnswerFrom(call, EntryAt(ListOf(row, call), IndexAt(call, row.keys)), row.skip);
  }
  void Set(const StoreRow& row, SlotCall& call) {
    if (row.setting)
      ListOf(row, call) = {InputsFrom(call, row.keys)};
    else
      EntryAt(ListOf(row, call), IndexAt(call, row.keys)) = InputsFrom(call, row.keys + 1);
    call.answered = true;
  }
  void Add(const StoreRow& row, SlotCall& call) {
    std::vector<Entry>& list = ListOf(row, call);
    list.push_back(InputsFrom(call, row.keys));
    call.Return(static_cast<unsigned>(list.size() - 1));
  }
  void Remove(const StoreRow& row, SlotCall& call) {
    if (row.setting)
      store_.erase({row.role, KeyOf(call, row.keys)});
    else
      ListOf(row, call).clear();
    call.answered = true;
  }

  unsigned Count(TVPP::NodeType type, const std::string& token) const {
    if (type == TVPP::NODE_DEFAULT_CATEGORIES) return Size({"DefaultCategory", ""});
    for (const StoreRow& row : StoreRows())
      if (row.counted == type) return Size({row.role, token});
    return 0;
  }
  unsigned Size(const Key& key) const {
    const auto found = store_.find(key);
    return found == store_.end() ? 0u : static_cast<unsigned>(found->second.size());
  }

  std::string FirstEmbedded(TVPP::DefinitionType type) const {
    for (const auto& entry : embedded)
      if (entry.second == type) return entry.first;
    return "";
  }
  void SetEmbedded(TVPP::DefinitionType type, const std::string& name) {
    for (auto& entry : embedded)
      if (entry.second == type) {
        entry.first = name;
        return;
      }
    embedded.push_back({name, type});
  }
  void Repoint(TVPP::DefinitionType type, const std::string& oldName, const std::string& newName) {
    for (auto& entry : embedded)
      if (entry.first == oldName && entry.second == type) entry.first = newName;
  }

  static const std::map<unsigned, Answer>& Handlers() {
    using namespace TVPP;
    static const std::map<unsigned, Answer> handlers = [] {
      std::map<unsigned, Answer> h;
      for (const StoreRow& row : StoreRows()) {
        if (row.get != NO_SLOT) h[row.get] = [&row](RecordingBase& d, SlotCall& c) { d.Get(row, c); };
        if (row.set != NO_SLOT) h[row.set] = [&row](RecordingBase& d, SlotCall& c) { d.Set(row, c); };
        if (row.add != NO_SLOT) h[row.add] = [&row](RecordingBase& d, SlotCall& c) { d.Add(row, c); };
        if (row.remove != NO_SLOT) h[row.remove] = [&row](RecordingBase& d, SlotCall& c) { d.Remove(row, c); };
      }
      // No diagram of tokens: a user of a token is reported without its box.
      h[4] = [](RecordingBase&, SlotCall& c) { c.Return(static_cast<Node*>(nullptr)); };
      // The token list: TokenIndexFromName, UsesToken, UseToken (on: added, off: removed).
      h[21] = [](RecordingBase& d, SlotCall& c) { c.Return(d.TokenIndex(c.In<std::string>(0))); };
      h[23] = [](RecordingBase& d, SlotCall& c) { c.Return(d.TokenIndex(c.In<std::string>(0)) != ~0u); };
      h[24] = [](RecordingBase& d, SlotCall& c) {
        const std::string& token = c.In<std::string>(0);
        const bool on = c.In<bool>(1);
        if (on && d.TokenIndex(token) == ~0u) d.tokens.push_back(token);
        if (!on)
          for (auto it = d.tokens.begin(); it != d.tokens.end();) it = *it == token ? d.tokens.erase(it) : it + 1;
        c.Return(d.TokenIndex(token));
      };
      h[25] = [](RecordingBase& d, SlotCall& c) { c.Return(d.Count(c.In<NodeType>(0), c.In<std::string>(1))); };
      h[32] = [](RecordingBase& d, SlotCall& c) {
        d.Repoint(DEFINITION_PARSE, c.In<std::string>(0), c.In<std::string>(1));
        c.answered = true;
      };
      h[35] = [](RecordingBase& d, SlotCall& c) {
        d.Repoint(DEFINITION_CASE, c.In<std::string>(0), c.In<std::string>(1));
        c.answered = true;
      };
      h[191] = [](RecordingBase& d, SlotCall& c) {
        d.Repoint(DEFINITION_GUESS_LANGUAGE, c.In<std::string>(0), c.In<std::string>(1));
        c.answered = true;
      };
      h[33] = [](RecordingBase& d, SlotCall& c) { c.Return(d.FirstEmbedded(DEFINITION_PARSE)); };
      h[34] = [](RecordingBase& d, SlotCall& c) {
        d.SetEmbedded(DEFINITION_PARSE, c.In<std::string>(0));
        c.answered = true;
      };
      h[192] = [](RecordingBase& d, SlotCall& c) { c.Return(d.FirstEmbedded(DEFINITION_GUESS_LANGUAGE)); };
      h[193] = [](RecordingBase& d, SlotCall& c) {
        d.SetEmbedded(DEFINITION_GUESS_LANGUAGE, c.In<std::string>(0));
        c.answered = true;
      };
      h[36] = [](RecordingBase& d, SlotCall& c) {
        const auto found = d.caseByToken.find(c.In<std::string>(0));
        c.Return(found == d.caseByToken.end() ? std::string() : found->second);
      };
      h[37] = [](RecordingBase& d, SlotCall& c) {
        d.caseByToken[c.In<std::string>(0)] = c.In<std::string>(1);
        c.answered = true;
      };
      // Parse optimisation by pattern index: {resource limit, levels, input length}.
      h[46] = [](RecordingBase& d, SlotCall& c) {
        const unsigned index = c.In<unsigned>(0);
        const std::vector<Entry>& held = d.Entries("ParseOptimization", std::to_string(index));
        ParameterParseOptimizationImp settings(&d, index);
        if (!held.empty())
          settings = ParameterParseOptimizationImp(&d, index, std::any_cast<unsigned>(held[0].at(0)),
                                                   std::any_cast<unsigned>(held[0].at(1)),
                                                   std::any_cast<unsigned>(held[0].at(2)));
        c.Return(settings);
      };
      h[47] = [](RecordingBase& d, SlotCall& c) {
        const auto* settings = c.In<const ParameterParseOptimization*>(0);
        d.Entries("ParseOptimization", std::to_string(c.In<unsigned>(1))) = {
            {settings->ResourceLimit(), settings->Levels(), settings->InputLength()}};
        c.answered = true;
      };
      // Default categories: {category, likelihood}; Get hands out a new pool object.
      h[114] = [](RecordingBase& d, SlotCall& c) {
        const unsigned index = c.In<unsigned>(0);
        const Entry& entry = EntryAt(d.Entries("DefaultCategory"), index);
        c.Return(CategoryLikelihoodImp::PoolNew(std::any_cast<std::string>(entry.at(0)),
                                                std::any_cast<Likelihood>(entry.at(1)), index, &d));
      };
      h[115] = [](RecordingBase& d, SlotCall& c) {
        const auto* pair = c.In<const CategoryLikelihoodImp*>(1);
        EntryAt(d.Entries("DefaultCategory"), c.In<unsigned>(0)) = {pair->Category(), pair->Likelihood()};
        c.answered = true;
      };
      h[116] = [](RecordingBase& d, SlotCall& c) {
        std::vector<Entry>& list = d.Entries("DefaultCategory");
        list.push_back({std::string(), LIKELIHOOD_NONE});
        c.Return(static_cast<unsigned>(list.size() - 1));
      };
      h[117] = [](RecordingBase& d, SlotCall& c) {
        std::vector<Entry>& list = d.Entries("DefaultCategory");
        EntryAt(list, c.In<unsigned>(0));
        list.erase(list.begin() + c.In<unsigned>(0));
        c.answered = true;
      };
      h[118] = [](RecordingBase& d, SlotCall& c) {
        d.Entries("DefaultCategory").clear();
        c.answered = true;
      };
      // Patterns by index: grammar (field 0) and a parse pattern's root (field 1).
      h[121] = [](RecordingBase& d, SlotCall& c) {
        c.Return(std::any_cast<std::string>(EntryAt(d.Entries("Pattern"), c.In<unsigned>(0)).at(0)));
      };
      h[123] = [](RecordingBase& d, SlotCall& c) {
        c.Return(std::any_cast<std::string>(EntryAt(d.Entries("Pattern"), c.In<unsigned>(0)).at(1)));
      };
      const auto setPatternField = [](size_t field) {
        return [field](RecordingBase& d, SlotCall& c) {
          std::vector<Entry>& list = d.Entries("Pattern");
          const unsigned index = c.In<unsigned>(1);
          while (list.size() <= index) list.push_back({std::string(), std::string()});
          list[index].at(field) = c.In<std::string>(0);
          c.answered = true;
        };
      };
      h[122] = setPatternField(0);
      h[124] = setPatternField(1);
      h[128] = [](RecordingBase& d, SlotCall& c) {
        c.args[0].out(d.tokens);
        c.answered = true;
      };
      // Entities: {name, value, flag}.
      h[150] = [](RecordingBase& d, SlotCall& c) {
        auto* list = c.In<ParameterEntityValuesImp*>(1);
        std::vector<ParameterEntityTriple*> triples;
        for (const Entry& entry : d.Entries("Entity"))
          triples.push_back(ParameterEntityTripleImp::PoolNew(std::any_cast<std::string>(entry.at(0)),
                                                             std::any_cast<std::string>(entry.at(1)),
                                                             std::any_cast<bool>(entry.at(2)), list));
        c.args[0].out(triples);
        c.answered = true;
      };
      h[151] = [](RecordingBase& d, SlotCall& c) {
        std::vector<AbbrevDesc> entities;
        for (const Entry& entry : d.Entries("Entity"))
          entities.push_back({std::any_cast<std::string>(entry.at(0)), std::any_cast<std::string>(entry.at(1))});
        c.args[0].out(entities);
        c.answered = true;
      };
      // A gender token's categories: {category, value} under the token.
      h[129] = [](RecordingBase& d, SlotCall& c) {
        const auto& entry = c.In<CategoryValue>(1);
        d.Entries("TokenCategory", c.In<std::string>(0)).push_back({entry.category, entry.value});
        c.answered = true;
      };
      h[131] = [](RecordingBase& d, SlotCall& c) {
        d.Entries("TokenCategory", c.In<std::string>(0)).clear();
        c.answered = true;
      };
      h[157] = [](RecordingBase& d, SlotCall& c) {
        std::vector<CategoryValue> list;
        for (const Entry& entry : d.Entries("TokenCategory", c.In<std::string>(0)))
          list.push_back({std::any_cast<std::string>(entry.at(0)), std::any_cast<std::string>(entry.at(1))});
        c.args[1].out(list);
        c.answered = true;
      };
      const Answer noted = [](RecordingBase&, SlotCall& c) { c.answered = true; };
      h[154] = noted;  // UpdateCategories
      h[155] = noted;  // UpdateRenameEntity
      h[156] = noted;  // UpdateRemoveEntity
      return h;
    }();
    return handlers;
  }

  unsigned TokenIndex(const std::string& token) const {
    for (size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i] == token) return static_cast<unsigned>(i);
    return ~0u;
  }

  TVPP::DefinitionType type_;
  std::map<Key, std::vector<Entry>> store_;
  std::map<std::string, unsigned> refusals_;
  std::set<std::string> rebuildOn_;
  std::map<TVPP::NodeType, std::pair<unsigned, unsigned>> limits_;
  std::map<std::string, Answer> answers_;
};

}  // namespace recording

using recording::RecordingBase;

// ---- the kinds ----

template <class Kind>
struct KindType;
#define TVPP_KIND_TYPE(Kind, type)                      \
  template <>                                           \
  struct KindType<TVPP::Kind> {                         \
    static constexpr TVPP::DefinitionType value = type; \
  };
TVPP_KIND_TYPE(DefinitionCase, TVPP::DEFINITION_CASE)
TVPP_KIND_TYPE(DefinitionGender, TVPP::DEFINITION_GENDER)
TVPP_KIND_TYPE(DefinitionExtraction, TVPP::DEFINITION_EXTRACTION)
TVPP_KIND_TYPE(DefinitionIdentification, TVPP::DEFINITION_IDENTIFICATION)
TVPP_KIND_TYPE(DefinitionMatch, TVPP::DEFINITION_MATCH)
TVPP_KIND_TYPE(DefinitionParse, TVPP::DEFINITION_PARSE)
TVPP_KIND_TYPE(DefinitionAnalysis, TVPP::DEFINITION_ANALYSIS)
TVPP_KIND_TYPE(DefinitionStandardization, TVPP::DEFINITION_STANDARDIZATION)
TVPP_KIND_TYPE(DefinitionGuessLanguage, TVPP::DEFINITION_GUESS_LANGUAGE)
TVPP_KIND_TYPE(DefinitionGuessLocale, TVPP::DEFINITION_GUESS_LOCALE)
#undef TVPP_KIND_TYPE

template <class Kind>
class RecordingKind : public StandInKind<Kind, RecordingKind<Kind>>, public RecordingBase {
 public:
  static constexpr TVPP::DefinitionType TYPE = KindType<Kind>::value;

  // The definition base's merge of the grammar and vocabulary categories.
  using TVPP::DefinitionImp::AllCategories;
  void OwnCategories(std::vector<TVPP::AbbrevDesc>& out) const { TVPP::DefinitionImp::AllCategories(out); }
  void OwnEntities(std::vector<TVPP::AbbrevDesc>& out) const { this->GetEntities(out); }

  // The whole definition's result: the last top-level box's.
  TVPP::Output* OwnOutput(const std::string& input) {
    const TVPP::Node* last = LastNode();
    return last ? Run(input, last->Type(), 0, std::string()) : nullptr;
  }

  // Outside any locale, for tests of the objects a definition hands out.
  RecordingKind() : RecordingBase(TYPE, nullptr, nullptr) {}
  // The definition "the engine holds" at index.
  RecordingKind(zx_session_info_* session, unsigned index, TVPP::LocaleImp* locale)
      : RecordingBase(TYPE, session, index, locale) {
    Log("load " + std::to_string(TYPE) + " " + std::to_string(index));
    const std::vector<RecordingEngineItem>& items = RecordingEngine(TYPE);
    RecordingEngineItem item{std::string(TVPP::DefinitionKindInfoOf(TYPE)->displayName) + " " +
                             std::to_string(index)};
    if (index < items.size()) item = items[index];
    if (item.refuse) throw TVPP::ExceptionSingleImp("RecordingKind", "refused " + item.name);
    name_ = item.name;
    datatype_ = item.datatype;
  }
  // A new definition.
  RecordingKind(zx_session_info_* session, const std::string& name, const std::string& datatype,
                TVPP::LocaleImp* locale)
      : RecordingBase(TYPE, session, locale) {
    Log("create " + std::to_string(TYPE) + " " + name);
    name_ = name;
    datatype_ = datatype;
  }
  // A copy of source.
  RecordingKind(const RecordingKind* source, const std::string& name, const std::string& datatype,
                TVPP::LocaleImp* locale)
      : RecordingBase(*source, locale) {
    Log("copy " + std::to_string(TYPE) + " " + name);
    name_ = name;
    datatype_ = datatype;
  }

  static TVPP::DefinitionImp* FromIndex(zx_session_info_* session, unsigned index, TVPP::LocaleImp* locale) {
    return TVPP::PoolNewObject<RecordingKind>(session, index, locale);
  }
  static TVPP::DefinitionImp* Create(zx_session_info_* session, const std::string& name, const std::string& datatype,
                                     TVPP::LocaleImp* locale) {
    return TVPP::PoolNewObject<RecordingKind>(session, name, datatype, locale);
  }
  static TVPP::DefinitionImp* Copy(const TVPP::DefinitionImp* source, const std::string& name,
                                   const std::string& datatype, TVPP::LocaleImp* locale) {
    return TVPP::PoolNewObject<RecordingKind>(static_cast<const RecordingKind*>(source), name, datatype, locale);
  }
  static TVPP::DefinitionFactories Factories() { return {FromIndex, Create, Copy}; }

  TVPP::DefinitionImp* Clone(const std::string& name, const std::string& datatype,
                             TVPP::LocaleImp* locale) const override {
    return Copy(this, name, datatype, locale);
  }
};

// Each kind is compiled once, in recording_kind.cpp.
extern template class RecordingKind<TVPP::DefinitionCase>;
extern template class RecordingKind<TVPP::DefinitionGender>;
extern template class RecordingKind<TVPP::DefinitionExtraction>;
extern template class RecordingKind<TVPP::DefinitionIdentification>;
extern template class RecordingKind<TVPP::DefinitionMatch>;
extern template class RecordingKind<TVPP::DefinitionParse>;
extern template class RecordingKind<TVPP::DefinitionAnalysis>;
extern template class RecordingKind<TVPP::DefinitionStandardization>;
extern template class RecordingKind<TVPP::DefinitionGuessLanguage>;
extern template class RecordingKind<TVPP::DefinitionGuessLocale>;

// The recording rows of a set of kinds in the kind table while alive.
class RecordingRows {
 public:
  // Every kind.
  RecordingRows() : RecordingRows(AllKinds()) {}
  explicit RecordingRows(const std::vector<TVPP::DefinitionType>& types) {
    for (TVPP::DefinitionType type : types)
      overrides_.push_back(std::make_unique<TVPP::DefinitionFactoriesOverride>(type, FactoriesOf(type)));
  }

  // Calls f with a null RecordingKind<K>* of the kind of type; a default
  // answer for a type that is no kind.
  template <class F>
  static auto ForKind(TVPP::DefinitionType type, F&& f) -> decltype(f(static_cast<RecordingKind<TVPP::DefinitionCase>*>(nullptr))) {
    switch (type) {
      case TVPP::DEFINITION_CASE: return f(static_cast<RecordingKind<TVPP::DefinitionCase>*>(nullptr));
      case TVPP::DEFINITION_GENDER: return f(static_cast<RecordingKind<TVPP::DefinitionGender>*>(nullptr));
      case TVPP::DEFINITION_EXTRACTION: return f(static_cast<RecordingKind<TVPP::DefinitionExtraction>*>(nullptr));
      case TVPP::DEFINITION_IDENTIFICATION:
        return f(static_cast<RecordingKind<TVPP::DefinitionIdentification>*>(nullptr));
      case TVPP::DEFINITION_MATCH: return f(static_cast<RecordingKind<TVPP::DefinitionMatch>*>(nullptr));
      case TVPP::DEFINITION_PARSE: return f(static_cast<RecordingKind<TVPP::DefinitionParse>*>(nullptr));
      case TVPP::DEFINITION_ANALYSIS: return f(static_cast<RecordingKind<TVPP::DefinitionAnalysis>*>(nullptr));
      case TVPP::DEFINITION_STANDARDIZATION:
        return f(static_cast<RecordingKind<TVPP::DefinitionStandardization>*>(nullptr));
      case TVPP::DEFINITION_GUESS_LANGUAGE:
        return f(static_cast<RecordingKind<TVPP::DefinitionGuessLanguage>*>(nullptr));
      case TVPP::DEFINITION_GUESS_LOCALE: return f(static_cast<RecordingKind<TVPP::DefinitionGuessLocale>*>(nullptr));
      default: return {};
    }
  }
  static TVPP::DefinitionFactories FactoriesOf(TVPP::DefinitionType type) {
    return ForKind(type, [](auto* kind) { return std::remove_pointer_t<decltype(kind)>::Factories(); });
  }
  // A recording definition of that kind outside any locale (null for a
  // type that is no kind); end it with Destroy.
  static RecordingBase* NewOutsideLocale(TVPP::DefinitionType type) {
    return ForKind(type, [](auto* kind) -> RecordingBase* {
      return TVPP::PoolNewObject<std::remove_pointer_t<decltype(kind)>>();
    });
  }
  static std::vector<TVPP::DefinitionType> AllKinds() {
    std::vector<TVPP::DefinitionType> all;
    for (int t = 0; t < TVPP::NUM_DEFINITION_TYPES; ++t) all.push_back(static_cast<TVPP::DefinitionType>(t));
    return all;
  }

 private:
  std::vector<std::unique_ptr<TVPP::DefinitionFactoriesOverride>> overrides_;
};

// Ends a recording definition or a box when its holder goes out of scope.
struct Ender {
  void operator()(TVPP::DefinitionImp* definition) const { definition->Destroy(); }
  template <class Box, class = decltype(std::declval<Box*>()->Destroy())>
  void operator()(Box* box) const { box->Destroy(); }
};
using OwnerPtr = std::unique_ptr<TVPP::DefinitionImp, Ender>;

// A recording definition of that kind outside any locale, ended with its holder.
using RecordingOwner = std::unique_ptr<RecordingBase, Ender>;
inline RecordingOwner NewRecordingOwner(TVPP::DefinitionType type) {
  return RecordingOwner(RecordingRows::NewOutsideLocale(type));
}

// A recording definition of that kind, as the factory row makes it.
inline OwnerPtr MakeRecordingOwner(TVPP::DefinitionType kind) {
  return OwnerPtr(RecordingRows::FactoriesOf(kind).fromIndex(nullptr, 0, nullptr));
}

}  // namespace tvpptest
