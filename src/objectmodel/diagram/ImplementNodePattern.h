// The four pattern boxes (NodePatternExtraction, NodePatternGuessLocale,
// NodePatternIdentification, NodePatternParse; interfaces in
// tvpp/NodePattern.h): one template over one table of rows
// (ImplementNodePattern.cpp) saying how each box reads its pattern from the
// owner, writes it back and judges it.  The box-type table gives the rest
// (Duplicate by policy, appearance column, Run shape).
//
// Every box carries its pattern's parse-optimisation settings as an
// embedded object that follows the box's Index: a box bound to a pattern
// binds it to (owner, Index), so each change is written to that pattern at
// once; an unbound box's object has no owner and only keeps its values,
// which its group writes with the pattern.  The group binds boxes through
// Bind.  The parse box is always bound to the definition's one setting,
// index 0.
//
// Set of the list boxes follows one write-back rule (WriteBack):
// - settings that do not form a valid pattern are only kept;
// - a detached box (a Duplicate, one not held by its group) only keeps them;
// - a bound box calls the owner's SetPattern first and keeps the new values
//   only when that succeeded;
// - an unbound box in a group keeps the new values and asks the group to
//   write its list back (which binds it); it takes its old values back when
//   the group throws.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/definition/ImplementParameters.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/ImplementGroup.h"
#include "tvpp/NodePattern.h"

namespace TVPP {

// What one pattern box holds beside the node base; each row uses its part.
struct PatternSettings {
  std::string grammar;
  std::string rootCategory;
  std::vector<SoughtCategoryTokenStruct> sought;  // extraction
  std::string soughtCategory;                     // locale guess, identification
  std::string identity;                           // identification
  bool element = true;
  unsigned weight = 1;
  unsigned maximumMatches = 1;
  LocalePatternLikelihood likelihood = LOCALE_PATTERN_MEDIUM;
  bool stopFlag = false;
};

struct PatternRow {
  NodeType type;
  // Reads the pattern at index (the parse box: the definition's one setting).
  void (*read)(DefinitionImp& owner, unsigned index, PatternSettings& out);
  // Writes a bound box's pattern; null for the parse box, whose setters
  // write one setting each.
  void (*write)(DefinitionImp& owner, unsigned index, const PatternSettings& settings);
  // What the settings still lack (null when they form a valid pattern);
  // owner may be null.
  const char* (*missing)(const PatternSettings& settings, const DefinitionImp* owner);
};

inline constexpr NodeType FIRST_PATTERN_BOX = NODE_PATTERN_EXTRACTION;
inline constexpr NodeType LAST_PATTERN_BOX = NODE_PATTERN_PARSE;

const PatternRow& PatternRowOf(NodeType type);

// The resource-limit, levels and input-length levels of a new pattern.
inline constexpr unsigned NEW_PATTERN_RESOURCE_LIMIT = 2;
inline constexpr unsigned NEW_PATTERN_LEVELS = 6;
inline constexpr unsigned NEW_PATTERN_INPUT_LENGTH = 2;

template <class Self, NodeType TYPE, class Interface>
class PatternBox : public BoxTemplate<Self, TYPE, Interface> {
  using Box = BoxTemplate<Self, TYPE, Interface>;
  static_assert(TYPE >= FIRST_PATTERN_BOX && TYPE <= LAST_PATTERN_BOX, "a pattern box type");

 public:
  static constexpr bool PARSE = TYPE == NODE_PATTERN_PARSE;

  // Building: the appearance, then for a known pattern its stored comment
  // and layout, the pattern and its optimisation.  The parse box always
  // reads the definition's one pattern; built for a new entry it is bound
  // to it (Index 0) without reading comment and layout.
  PatternBox(zx_session_info_* session, unsigned index, unsigned x, unsigned y, const std::vector<Node*>& previous,
             DefinitionImp* owner, GroupImp* parent)
      : Box(session, std::string(), index, x, y, previous, owner, parent),
        optimization_(nullptr, NO_INDEX, NEW_PATTERN_RESOURCE_LIMIT, NEW_PATTERN_LEVELS, NEW_PATTERN_INPUT_LENGTH) {
    const unsigned entry = PARSE ? 0u : index;
    if (owner && entry != NO_INDEX) {
      Row().read(*owner, entry, settings_);
      optimization_ = owner->GetParseOptimization(entry);
    }
    if (PARSE) this->index_ = 0;
    SyncOptimization();
  }
  // The copy: settings and optimisation values for the new owner (the parse
  // box reads the new owner's one setting).
  PatternBox(const Self& source, unsigned x, unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
             GroupImp* parent)
      : Box(source, x, y, previous, owner, parent),
        settings_(source.settings_),
        optimization_(source.optimization_) {
    if (PARSE && owner) optimization_ = owner->GetParseOptimization(0);
    SyncOptimization();
  }

  static const PatternRow& Row() { return PatternRowOf(TYPE); }

  const std::string& Grammar() const override { return settings_.grammar; }
  const std::string& RootCategory() const override { return settings_.rootCategory; }
  const PatternSettings& Settings() const { return settings_; }

  void GrammarCategories(std::vector<AbbrevDesc>& out) const override {
    out.clear();
    if (settings_.grammar.empty() || !this->owner_) return;
    if (PARSE)
      this->owner_->GetCategories(out, this->index_);
    else
      this->owner_->GetCategoriesFromGrammar(settings_.grammar, out);
  }
  void GrammarCategories(const std::string& grammar, std::vector<AbbrevDesc>& out) const override {
    if (this->owner_)
      this->owner_->GetCategoriesFromGrammar(grammar, out);
    else
      out.clear();
  }
  // Appends the categories of the box's grammar; nothing without one.
  void AppendGrammarCategories(std::vector<AbbrevDesc>& out) const {
    if (settings_.grammar.empty() || !this->owner_) return;
    std::vector<AbbrevDesc> categories;
    this->owner_->GetCategoriesFromGrammar(settings_.grammar, categories);
    out.insert(out.end(), categories.begin(), categories.end());
  }

  bool Valid(std::string& why) const override {
    why.clear();
    const char* missing = Row().missing(settings_, this->owner_);
    if (missing) why = missing;
    return !missing;
  }

  // The grammar is the library a pattern box uses directly.
  void UsageOfLibrary(const std::string& file, const LibraryUsageContext* context,
                      std::vector<UserOfFileLoaded>& out) const override {
    if (!settings_.grammar.empty() && settings_.grammar == file) this->AppendUser(context, false, out);
  }

  Output* Run(const std::string& input) override { return this->RunOwner(input); }

  // The embedded settings, bound as the box is.
  ParameterParseOptimizationImp& Optimization() {
    SyncOptimization();
    return optimization_;
  }
  const ParameterParseOptimizationImp& Optimization() const { return optimization_; }

  // The group binds the box to the pattern at index (NO_INDEX: to none), and
  // the embedded settings along with it.
  void Bind(unsigned index) {
    this->Index(PARSE ? 0u : index);
    SyncOptimization();
  }

  // A new, empty box of the class at x, y under the same owner, detached.
  NodeImp* DuplicateEmpty(unsigned x, unsigned y, const std::vector<Node*>& previous) const {
    return Self::PoolNew(this->session_, NO_INDEX, x, y, previous, this->owner_, static_cast<GroupImp*>(nullptr));
  }

 protected:
  // The rule above.
  void WriteBack(PatternSettings next) {
    DefinitionImp* owner = this->owner_;
    GroupImp* parent = this->parent_;
    if (Row().missing(next, owner) || !owner || !this->Attached()) {
      settings_ = std::move(next);
      return;
    }
    if (this->index_ != NO_INDEX) {
      Row().write(*owner, this->index_, next);
      settings_ = std::move(next);
      return;
    }
    if (!parent) {
      settings_ = std::move(next);
      return;
    }
    PatternSettings old = std::move(settings_);
    settings_ = std::move(next);
    try {
      parent->UpdateDefinition();
    } catch (...) {
      settings_ = std::move(old);
      throw;
    }
  }

  // The owner and pattern the embedded settings write to: none while the
  // box is unbound.
  void SyncOptimization() {
    const unsigned index = this->index_;
    optimization_.Bind(index == NO_INDEX ? nullptr : this->owner_, index);
  }

  PatternSettings settings_;
  ParameterParseOptimizationImp optimization_;
};

class NodePatternExtractionImp final
    : public PatternBox<NodePatternExtractionImp, NODE_PATTERN_EXTRACTION, NodePatternExtraction> {
 public:
  using PatternBox::PatternBox;
  const std::vector<SoughtCategoryTokenStruct>& SoughtCategories() const override { return settings_.sought; }
  bool Element() const override { return settings_.element; }
  unsigned Weight() const override { return settings_.weight; }
  unsigned MaximumMatches() const override { return settings_.maximumMatches; }
  void AvailableTokens(std::vector<std::string>& out) const override;
  void Set(const std::string& grammar, const std::string& rootCategory,
           const std::vector<SoughtCategoryTokenStruct>& sought, bool element, unsigned weight,
           unsigned maximumMatches) override;
  ParameterParseOptimization* ParseOptimization() override { return &Optimization(); }
};

class NodePatternGuessLocaleImp final
    : public PatternBox<NodePatternGuessLocaleImp, NODE_PATTERN_GUESS_LOCALE, NodePatternGuessLocale> {
 public:
  using PatternBox::PatternBox;
  const std::string& SoughtCategory() const override { return settings_.soughtCategory; }
  bool Element() const override { return settings_.element; }
  LocalePatternLikelihood Likelihood() const override { return settings_.likelihood; }
  bool StopFlag() const override { return settings_.stopFlag; }
  void Set(const std::string& grammar, const std::string& rootCategory, const std::string& soughtCategory,
           bool element, LocalePatternLikelihood likelihood, bool stopFlag) override;
};

class NodePatternIdentificationImp final
    : public PatternBox<NodePatternIdentificationImp, NODE_PATTERN_IDENTIFICATION, NodePatternIdentification> {
 public:
  using PatternBox::PatternBox;
  const std::string& SoughtCategory() const override { return settings_.soughtCategory; }
  bool Element() const override { return settings_.element; }
  const std::string& Identity() const override { return settings_.identity; }
  unsigned Weight() const override { return settings_.weight; }
  bool StopFlag() const override { return settings_.stopFlag; }
  void AvailableIdentities(std::vector<AbbrevDesc>& out) const override;
  void Set(const std::string& grammar, const std::string& rootCategory, const std::string& soughtCategory,
           bool element, const std::string& identity, unsigned weight, bool stopFlag) override;
  ParameterParseOptimization* ParseOptimization() override { return &Optimization(); }

  // The entity was renamed: the box shows the new name and, with a grammar,
  // writes itself back by the rule above.
  void RenameIdentity(const std::string& identity);
};

class NodePatternParseImp final : public PatternBox<NodePatternParseImp, NODE_PATTERN_PARSE, NodePatternParse> {
 public:
  using PatternBox::PatternBox;
  using PatternBox::Grammar;
  using PatternBox::RootCategory;
  // Kept first, then written: the definition lists the categories of the
  // grammar its boxes show.  The old name comes back when the write throws.
  void Grammar(const std::string& name) override;
  // Written first, then kept.
  void RootCategory(const std::string& name) override;
  ParameterParseOptimization* ParseOptimization() override { return &Optimization(); }
};

}  // namespace TVPP
