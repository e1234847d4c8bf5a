// A stand-in for the ten definition kinds: one class template over the kind
// interfaces, holding in memory what a kind would keep in the engine (name,
// datatype, validity, libraries, embedded definitions, tokens, blocks), and
// writing every call it gets into one log shared by all stubs.  StubRows
// installs its factories in the kind table, so that a deep locale populates
// stub definitions where the real kinds do not exist yet.
//
// What a stub made from an engine index holds comes from StubEngine(type):
// the item at that index (a test sets them up), else "<kind> <index>" on the
// datatype "Text".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/locale/ImplementLocale.h"
#include "objectmodel/support/DefinitionKinds.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"
#include "tvpp/Locale.h"

namespace tvpptest {

// Every stub call in order: "load <type> <index>", "create <type> <name>",
// "copy <type> <name>", "destroy <type> <name>", and one line per slot call.
inline std::vector<std::string>& StubLog() {
  // One log for the whole process, shared by the stubs of all kinds. Nothing in the stubs empties
  // it, so a test that compares it whole has to clear it first through the returned reference.
  static std::vector<std::string> log;
  return log;
}

// What a test places at an index for the loading constructor to pick up. With only a name given,
// the datatype is "Text" and the load succeeds.
struct StubEngineItem {
  std::string name;
  std::string datatype = "Text";
  // The constructor fails as an engine failure would.
  bool refuse = false;
};

inline std::vector<StubEngineItem>& StubEngine(TVPP::DefinitionType type) {
  // One list per definition type and a spare one at the end for any value outside the kinds. The
  // lists live as long as the process, so items set by one test are still there for the next
  // unless it clears them.
  static std::vector<StubEngineItem> items[TVPP::NUM_DEFINITION_TYPES + 1];
  // As an unsigned number a negative type becomes very large, so the single comparison below
  // catches values beyond either end.
  const unsigned t = static_cast<unsigned>(type);
  const unsigned none = TVPP::NUM_DEFINITION_TYPES;
  return items[t < none ? t : none];
}

// Ties a kind interface to its definition type at compile time. The general template has no body,
// so a StubDefinition over an interface without a row below does not compile.
template <class Kind>
struct StubType;
#define TVPP_STUB_TYPE(Kind, type)                     \
  template <>                                          \
  struct StubType<TVPP::Kind> {                        \
    static constexpr TVPP::DefinitionType value = type; \
  };
TVPP_STUB_TYPE(DefinitionCase, TVPP::DEFINITION_CASE)
TVPP_STUB_TYPE(DefinitionGender, TVPP::DEFINITION_GENDER)
TVPP_STUB_TYPE(DefinitionExtraction, TVPP::DEFINITION_EXTRACTION)
TVPP_STUB_TYPE(DefinitionIdentification, TVPP::DEFINITION_IDENTIFICATION)
TVPP_STUB_TYPE(DefinitionMatch, TVPP::DEFINITION_MATCH)
TVPP_STUB_TYPE(DefinitionParse, TVPP::DEFINITION_PARSE)
TVPP_STUB_TYPE(DefinitionAnalysis, TVPP::DEFINITION_ANALYSIS)
TVPP_STUB_TYPE(DefinitionStandardization, TVPP::DEFINITION_STANDARDIZATION)
TVPP_STUB_TYPE(DefinitionGuessLanguage, TVPP::DEFINITION_GUESS_LANGUAGE)
TVPP_STUB_TYPE(DefinitionGuessLocale, TVPP::DEFINITION_GUESS_LOCALE)
#undef TVPP_STUB_TYPE

template <class Kind>
class StubDefinition : public Kind, public TVPP::DefinitionImp {
 public:
  static constexpr TVPP::DefinitionType TYPE = StubType<Kind>::value;

  // Outside any locale, for tests of the objects a definition hands out.
  StubDefinition() : DefinitionImp(nullptr, nullptr) {}
  // The definition "the engine holds" at index.
  StubDefinition(zx_session_info_* session, unsigned index, TVPP::LocaleImp* locale)
      : DefinitionImp(session, index, locale) {
    // Logged before the item is looked up, so a refused load leaves its line as well. As the
    // constructor then throws, no "destroy" line follows it.
    Log("load " + std::to_string(TYPE) + " " + std::to_string(index));
    const std::vector<StubEngineItem>& items = StubEngine(TYPE);
    // The fallback when the test set no item at this index. With two items set up, indexes 0 and 1
    // take them whole, and index 2 becomes the display name followed by " 2", on "Text" and not
    // refused.
    StubEngineItem item{std::string(TVPP::DefinitionKindInfoOf(TYPE)->displayName) + " " + std::to_string(index)};
    if (index < items.size()) item = items[index];
    if (item.refuse) throw TVPP::ExceptionSingleImp("StubDefinition", "refused " + item.name);
    name_ = item.name;
    datatype_ = item.datatype;
  }
  // A new definition.
  StubDefinition(zx_session_info_* session, const std::string& name, const std::string& datatype,
                 TVPP::LocaleImp* locale)
      : DefinitionImp(session, locale) {
    Log("create " + std::to_string(TYPE) + " " + name);
    // name_ and datatype_ are members of DefinitionImp, so they cannot stand in this class's
    // initialiser list and are assigned here.
    name_ = name;
    datatype_ = datatype;
  }
  // A copy of source.
  StubDefinition(const StubDefinition* source, const std::string& name, const std::string& datatype,
                 TVPP::LocaleImp* locale)
      : DefinitionImp(source->Session(), locale),
        valid(source->valid),
        libraries(source->libraries),
        embedded(source->embedded),
        tokens(source->tokens),
        caseByToken(source->caseByToken) {
    // The session comes from the source but the locale from the caller, so a copy may land in
    // another locale. The two block pointers are not in the list above: a copy starts with null
    // blocks even if its source has them.
    Log("copy " + std::to_string(TYPE) + " " + name);
    name_ = name;
    datatype_ = datatype;
  }

  static TVPP::DefinitionImp* FromIndex(zx_session_info_* session, unsigned index, TVPP::LocaleImp* locale) {
    // Objects from the factories come from the pool, and Destroy gives them back to it. A stub a
    // test builds as a local variable must not be ended through Destroy.
    return TVPP::PoolNewObject<StubDefinition>(session, index, locale);
  }
  static TVPP::DefinitionImp* Create(zx_session_info_* session, const std::string& name, const std::string& datatype,
                                     TVPP::LocaleImp* locale) {
    return TVPP::PoolNewObject<StubDefinition>(session, name, datatype, locale);
  }
  static TVPP::DefinitionImp* Copy(const TVPP::DefinitionImp* source, const std::string& name,
                                   const std::string& datatype, TVPP::LocaleImp* locale) {
    // The cast is not checked at run time: source has to be a stub of the same Kind. Clone meets
    // this by passing itself; a caller that goes through the kind table must pick the row of the
    // source's own type.
    return TVPP::PoolNewObject<StubDefinition>(static_cast<const StubDefinition*>(source), name, datatype, locale);
  }
  static TVPP::DefinitionFactories Factories() { return {FromIndex, Create, Copy}; }

  // What the stub keeps in place of its engine item.
  bool valid = true;
  // Keyed by library file, which is what UsageOfLibrary looks up.
  std::map<std::string, TVPP::LibraryType> libraries;
  // Name and type of each embedded definition. The order counts when several share a type, since
  // FirstEmbedded answers with the earliest.
  std::vector<std::pair<std::string, TVPP::DefinitionType>> embedded;
  // Names only; the datatype passed along with a token goes into the log and is not kept.
  std::vector<std::string> tokens;
  // The case definition embedded for a token.
  std::map<std::string, std::string> caseByToken;
  // Set from outside and handed out as it is. Nothing in this class frees either block, so whoever
  // sets one keeps it alive while the stub may be asked for it.
  zx_xml_file* layoutBlock = nullptr;
  zx_xml_file* commentBlock = nullptr;

  // ---- Definition ----
  void Name(const std::string& name) override {
    Log("Name " + name);
    name_ = name;
  }
  // The qualification is needed: a plain Name() here would call this override again without end.
  const std::string& Name() const override { return DefinitionImp::Name(); }
  const TVPP::DefinitionType& Type() const override { return type_; }
  bool CanTakeParsed() const override { return false; }
  bool CanBeRemoved() const override { return true; }
  bool Editable() const override { return true; }
  const std::vector<TVPP::Node*>& Nodes() const override { return nodes_; }
  const std::vector<TVPP::Note*>& Notes() const override { return notes_; }
  bool Valid(std::string& why) const override {
    // Written in both cases, so a valid stub also clears a reason left over from an earlier check.
    why = valid ? "" : TVPP::MSG_AT_LEAST_ONE_NODE_INVALID;
    return valid;
  }
  TVPP::Note* AddNote() override { return nullptr; }
  void RemoveNote(TVPP::Note*) override {}
  TVPP::Node* LastNode() const override { return nullptr; }
  void ArrangeNodesDefault() override {}

  // ---- the slots every kind supplies ----
  // Marks the container with "Definition" = "<type>/<name>".
  void Export(zx_xml_file* target) const override {
    // Logged even when nothing is written below or the write fails.
    Log("Export");
    const std::string mark = std::to_string(TYPE) + "/" + name_;
    // With a null target or no session the export is skipped without an error, which lets stubs
    // outside any locale be exported. A negative result from the engine call becomes an exception
    // that names the definition.
    if (target && Session() && zx_aaaaxf(Session(), target, "Definition", mark.c_str()) < 0)
      throw TVPP::ExceptionSingleImp("StubDefinition", "export refused " + name_);
  }
  void AllLibraries(std::map<std::string, TVPP::LibraryType>& out) const override {
    // insert leaves keys already in out alone: if two definitions list the same file, the type
    // gathered first stays.
    out.insert(libraries.begin(), libraries.end());
  }
  void AddToken(const std::string& datatype, const std::string& token) override {
    Log("AddToken " + datatype + "/" + token + Where());
    // No check for duplicates: a token added twice is held twice, and RemoveToken takes out both.
    tokens.push_back(token);
  }
  void RemoveToken(const std::string& datatype, const std::string& token) override {
    Log("RemoveToken " + datatype + "/" + token + Where());
    // erase returns the position after the removed element, so the iterator steps on only when
    // nothing was erased. Removing b from a, b, b, c erases both and still looks at c.
    for (auto it = tokens.begin(); it != tokens.end();) it = *it == token ? tokens.erase(it) : it + 1;
  }
  void RenameToken(const std::string& datatype, const std::string& oldToken, const std::string& newToken) override {
    Log("RenameToken " + datatype + "/" + oldToken + " -> " + newToken + Where());
    for (std::string& token : tokens)
      if (token == oldToken) token = newToken;
  }
  void UpdateEmbeddedDefinitionName(const std::string& oldName, const TVPP::DefinitionType& type,
                                    const std::string& newName) override {
    Log("UpdateEmbeddedDefinitionName " + oldName + " -> " + newName + Where());
    // Name and type must both match, so a case definition keeps its name when a parse definition
    // of the same name is renamed.
    for (auto& entry : embedded)
      if (entry.first == oldName && entry.second == type) entry.first = newName;
  }
  bool Embeds(const std::string& name, TVPP::DefinitionType type) override {
    for (const auto& entry : embedded)
      if (entry.first == name && entry.second == type) return true;
    return false;
  }
  void Unload() override { Log("Unload " + name_ + Where()); }
  void UpdateDatatypeName(const std::string& oldName, const std::string& newName) override {
    Log("UpdateDatatypeName " + oldName + " -> " + newName + Where());
    DefinitionImp::UpdateDatatypeName(oldName, newName);
  }
  // No diagram: a user of a token is reported without its box.
  TVPP::Node* FirstTokenGroup() const override { return nullptr; }
  void UsageOfLibrary(const std::string& file, std::vector<TVPP::UserOfFileLoaded>& out) const override {
    // Appends to out, so results of several definitions can be gathered in one list. A stub
    // without a locale reports a null locale, as dynamic_cast of null gives null. The const_cast
    // is there because this method is const while the entry takes a pointer that is not.
    if (libraries.count(file))
      out.push_back({dynamic_cast<TVPP::Locale*>(OwnerLocale()), const_cast<StubDefinition*>(this), nullptr, false});
  }
  void DeepCopyRepointEmbeddedParseDefinition(const std::string& oldName, const std::string& newName) override {
    Repoint("Parse", TVPP::DEFINITION_PARSE, oldName, newName);
  }
  void DeepCopyRepointEmbeddedCaseDefinition(const std::string& oldName, const std::string& newName) override {
    Repoint("Case", TVPP::DEFINITION_CASE, oldName, newName);
  }
  void DeepCopyRepointEmbeddedLanguageDefinition(const std::string& oldName, const std::string& newName) override {
    Repoint("Language", TVPP::DEFINITION_GUESS_LANGUAGE, oldName, newName);
  }
  TVPP::DefinitionImp* Clone(const std::string& name, const std::string& datatype,
                             TVPP::LocaleImp* locale) const override {
    return Copy(this, name, datatype, locale);
  }
  void Destroy() override {
    Log("destroy " + std::to_string(TYPE) + " " + name_);
    // Must stay last: the object is gone afterwards, which is why the name is logged first.
    TVPP::PoolDestroy(this);
  }
  zx_xml_file* ReadCommentBlock() const override { return commentBlock; }
  void WriteCommentBlock() const override { Log("WriteCommentBlock " + name_); }
  zx_xml_file* ReadLayoutBlock() const override { return layoutBlock; }
  void WriteLayoutBlock() const override { Log("WriteLayoutBlock " + name_); }
  // Replaces the caller's list, unlike AllLibraries and UsageOfLibrary, which add to theirs.
  void GetTokens(std::vector<std::string>& out) const override { out = tokens; }
  std::string GetEmbeddedCaseDefinition(const std::string& token) const override {
    const auto found = caseByToken.find(token);
    // A token without an entry gives an empty text, not a failure.
    return found == caseByToken.end() ? "" : found->second;
  }
  std::string GetEmbeddedParseDefinition() const override { return FirstEmbedded(TVPP::DEFINITION_PARSE); }
  std::string GetEmbeddedLanguageDefinition() const override {
    return FirstEmbedded(TVPP::DEFINITION_GUESS_LANGUAGE);
  }

 private:
  static void Log(const std::string& line) { StubLog().push_back(line); }
  // " @<ISO>/<name>": which definition of which locale a slot call reached.
  std::string Where() const {
    // Starts with a blank so that it can be appended straight to a log line. A stub named "A"
    // gives " @ENUSA/A" in a locale with ISO "ENUSA", and " @/A" outside any locale.
    return " @" + (OwnerLocale() ? OwnerLocale()->ISO() : std::string()) + "/" + name_;
  }
  std::string FirstEmbedded(TVPP::DefinitionType type) const {
    // The earliest entry of the type wins; empty text means that none is embedded.
    for (const auto& entry : embedded)
      if (entry.second == type) return entry.first;
    return "";
  }
  void Repoint(const char* kind, TVPP::DefinitionType type, const std::string& oldName, const std::string& newName) {
    // kind serves only the log line, as in "RepointCase old -> new"; type selects the entries to
    // change. The line is written even if no entry matches.
    Log(std::string("Repoint") + kind + " " + oldName + " -> " + newName + Where());
    for (auto& entry : embedded)
      if (entry.first == oldName && entry.second == type) entry.first = newName;
  }

  TVPP::DefinitionType type_ = TYPE;
  // Both lists stay empty, since AddNote creates nothing; they exist because Nodes and Notes
  // return references.
  std::vector<TVPP::Node*> nodes_;
  std::vector<TVPP::Note*> notes_;
};

// The stub rows of a set of kinds in the kind table while alive.
class StubRows {
 public:
  // Every kind.
  StubRows() : StubRows(AllKinds()) {}
  explicit StubRows(const std::vector<TVPP::DefinitionType>& types) {
    // Installs one override per listed type. Types left out keep the row they have, so stubs and
    // other kinds can stand side by side in the table.
    for (TVPP::DefinitionType type : types)
      overrides_.push_back(std::make_unique<TVPP::DefinitionFactoriesOverride>(type, FactoriesOf(type)));
  }

  static TVPP::DefinitionFactories FactoriesOf(TVPP::DefinitionType type) {
    switch (type) {
      case TVPP::DEFINITION_CASE: return StubDefinition<TVPP::DefinitionCase>::Factories();
      case TVPP::DEFINITION_GENDER: return StubDefinition<TVPP::DefinitionGender>::Factories();
      case TVPP::DEFINITION_EXTRACTION: return StubDefinition<TVPP::DefinitionExtraction>::Factories();
      case TVPP::DEFINITION_IDENTIFICATION: return StubDefinition<TVPP::DefinitionIdentification>::Factories();
      case TVPP::DEFINITION_MATCH: return StubDefinition<TVPP::DefinitionMatch>::Factories();
      case TVPP::DEFINITION_PARSE: return StubDefinition<TVPP::DefinitionParse>::Factories();
      case TVPP::DEFINITION_ANALYSIS: return StubDefinition<TVPP::DefinitionAnalysis>::Factories();
      case TVPP::DEFINITION_STANDARDIZATION: return StubDefinition<TVPP::DefinitionStandardization>::Factories();
      case TVPP::DEFINITION_GUESS_LANGUAGE: return StubDefinition<TVPP::DefinitionGuessLanguage>::Factories();
      case TVPP::DEFINITION_GUESS_LOCALE: return StubDefinition<TVPP::DefinitionGuessLocale>::Factories();
      // A value that is none of the kinds gets an empty set of factories.
      default: return {};
    }
  }
  static std::vector<TVPP::DefinitionType> AllKinds() {
    std::vector<TVPP::DefinitionType> all;
    // Relies on the kinds being numbered from 0 upwards without gaps.
    for (int t = 0; t < TVPP::NUM_DEFINITION_TYPES; ++t) all.push_back(static_cast<TVPP::DefinitionType>(t));
    return all;
  }

 private:
  // Owning the overrides here ties the stub rows to this object: they are destroyed together with
  // it.
  std::vector<std::unique_ptr<TVPP::DefinitionFactoriesOverride>> overrides_;
};

}  // namespace tvpptest
