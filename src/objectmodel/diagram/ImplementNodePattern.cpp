/*
 * Holds the table that lets one box template serve four kinds of pattern, plus the setters that
 * differ between them. Each row reads a pattern from the owner into PatternSettings, writes it
 * back and names the first thing still lacking. The list boxes' setters build a complete new
 * PatternSettings and hand it to WriteBack, which uses the row to decide between keeping and
 * writing. The parse box has no row writer and sends its grammar and root category to the owner
 * one at a time, grammar first.
 */
#include "objectmodel/diagram/ImplementNodePattern.h"

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"

namespace TVPP {

namespace {

// A box without an owner counts as one whose grammar must be set.
bool GrammarMayBeEmpty(const DefinitionImp* owner) { return owner && owner->GrammarCanBeEmpty(); }

// clang-format off
// Columns: type, read, write, what is missing.
constexpr PatternRow PATTERN_ROWS[] = {
  {NODE_PATTERN_EXTRACTION,
   [](DefinitionImp& o, unsigned i, PatternSettings& s) {
     s.grammar = o.GetGrammar(i);
     bool unused = false;  // the stop flag extraction patterns do not use
     o.GetPattern(i, s.rootCategory, s.sought, s.element, s.weight, unused, s.maximumMatches);
   },
   [](DefinitionImp& o, unsigned i, const PatternSettings& s) {
     // The stop flag is always written as false, matching the read above, which drops it.
     o.SetPattern(i, s.grammar, s.rootCategory, s.sought, s.element, s.weight, false, s.maximumMatches);
   },
   [](const PatternSettings& s, const DefinitionImp*) -> const char* {
     // The order of the tests decides the message: with both grammar and root category empty, the
     // grammar is reported.
     if (s.grammar.empty()) return MSG_GRAMMAR_NOT_SELECTED;
     if (s.rootCategory.empty()) return MSG_ROOT_CATEGORY_NOT_SELECTED;
     if (s.sought.empty()) return MSG_NO_SOUGHT_CATEGORY;
     return nullptr;
   }},
  // A definition whose grammar may be empty takes any pattern.
  {NODE_PATTERN_GUESS_LOCALE,
   [](DefinitionImp& o, unsigned i, PatternSettings& s) {
     s.grammar = o.GetGrammar(i);
     o.GetPattern(i, s.rootCategory, s.soughtCategory, s.element, s.likelihood, s.stopFlag);
   },
   [](DefinitionImp& o, unsigned i, const PatternSettings& s) {
     o.SetPattern(i, s.grammar, s.rootCategory, s.soughtCategory, s.element, s.likelihood, s.stopFlag);
   },
   [](const PatternSettings& s, const DefinitionImp* o) -> const char* {
     // Returning early accepts even wholly empty settings, so WriteBack sends them to the owner of
     // a bound box instead of merely keeping them.
     if (GrammarMayBeEmpty(o)) return nullptr;
     if (s.grammar.empty()) return MSG_GRAMMAR_NOT_SELECTED;
     if (s.rootCategory.empty()) return MSG_ROOT_CATEGORY_NOT_SELECTED;
     if (s.soughtCategory.empty()) return MSG_SOUGHT_CATEGORY_NOT_SELECTED;
     return nullptr;
   }},
  // Only the grammar may be empty, where the definition allows it.
  {NODE_PATTERN_IDENTIFICATION,
   [](DefinitionImp& o, unsigned i, PatternSettings& s) {
     s.grammar = o.GetGrammar(i);
     o.GetPattern(i, s.rootCategory, s.soughtCategory, s.element, s.identity, s.weight, s.stopFlag);
   },
   [](DefinitionImp& o, unsigned i, const PatternSettings& s) {
     o.SetPattern(i, s.grammar, s.rootCategory, s.soughtCategory, s.element, s.identity, s.weight, s.stopFlag);
   },
   [](const PatternSettings& s, const DefinitionImp* o) -> const char* {
     // Unlike the locale guess row, the permission excuses the grammar alone; an empty root
     // category, sought category or identity still makes the pattern incomplete.
     if (s.grammar.empty() && !GrammarMayBeEmpty(o)) return MSG_GRAMMAR_NOT_SELECTED;
     if (s.rootCategory.empty()) return MSG_ROOT_CATEGORY_NOT_SELECTED;
     if (s.soughtCategory.empty()) return MSG_SOUGHT_CATEGORY_NOT_SELECTED;
     if (s.identity.empty()) return MSG_IDENTITY_NOT_SELECTED;
     return nullptr;
   }},
  {NODE_PATTERN_PARSE,
   [](DefinitionImp& o, unsigned i, PatternSettings& s) {
     s.grammar = o.GetGrammar(i);
     s.rootCategory = o.GetRootCategory(i);
   },
   nullptr,
   [](const PatternSettings& s, const DefinitionImp*) -> const char* {
     if (s.grammar.empty()) return MSG_GRAMMAR_NOT_SELECTED;
     if (s.rootCategory.empty()) return MSG_ROOT_CATEGORY_NOT_SELECTED;
     return nullptr;
   }},
};
// clang-format on

constexpr bool RowsInTypeOrder() {
  // Walks the rows with a counter starting at the first pattern type. A row out of place fails at
  // once; a missing last row leaves the counter one short, so the final comparison fails.
  unsigned t = FIRST_PATTERN_BOX;
  for (const PatternRow& row : PATTERN_ROWS)
    if (static_cast<unsigned>(row.type) != t++) return false;
  return t == static_cast<unsigned>(LAST_PATTERN_BOX) + 1;
}

}  // namespace

static_assert(RowsInTypeOrder(), "one row per pattern box, in type order");

// The row is found by subtraction, without a range check: the type two above FIRST_PATTERN_BOX
// gives row 2. The assertion above keeps the rows aligned, and PatternBox admits only types within
// the range.
const PatternRow& PatternRowOf(NodeType type) {
  return PATTERN_ROWS[static_cast<unsigned>(type) - static_cast<unsigned>(FIRST_PATTERN_BOX)];
}

// ---- extraction ----

void NodePatternExtractionImp::AvailableTokens(std::vector<std::string>& out) const {
  if (owner_)
    owner_->GetTokens(out);
  else
    out.clear();
}

void NodePatternExtractionImp::Set(const std::string& grammar, const std::string& rootCategory,
                                   const std::vector<SoughtCategoryTokenStruct>& sought, bool element,
                                   unsigned weight, unsigned maximumMatches) {
  // Starting from a copy keeps the fields this box does not set, and leaves settings_ untouched
  // until WriteBack has decided what to do.
  PatternSettings next = settings_;
  next.grammar = grammar;
  next.rootCategory = rootCategory;
  next.sought = sought;
  next.element = element;
  next.weight = weight;
  next.maximumMatches = maximumMatches;
  WriteBack(std::move(next));
}

// ---- locale guess ----

void NodePatternGuessLocaleImp::Set(const std::string& grammar, const std::string& rootCategory,
                                    const std::string& soughtCategory, bool element,
                                    LocalePatternLikelihood likelihood, bool stopFlag) {
  // The arguments may refer to strings inside settings_, as Grammar() returns a reference; they
  // are copied into next before settings_ is replaced.
  PatternSettings next = settings_;
  next.grammar = grammar;
  next.rootCategory = rootCategory;
  next.soughtCategory = soughtCategory;
  next.element = element;
  next.likelihood = likelihood;
  next.stopFlag = stopFlag;
  WriteBack(std::move(next));
}

// ---- identification ----

void NodePatternIdentificationImp::AvailableIdentities(std::vector<AbbrevDesc>& out) const {
  if (owner_)
    owner_->GetEntities(out);
  else
    out.clear();
}

void NodePatternIdentificationImp::Set(const std::string& grammar, const std::string& rootCategory,
                                       const std::string& soughtCategory, bool element, const std::string& identity,
                                       unsigned weight, bool stopFlag) {
  PatternSettings next = settings_;
  next.grammar = grammar;
  next.rootCategory = rootCategory;
  next.soughtCategory = soughtCategory;
  next.element = element;
  next.identity = identity;
  next.weight = weight;
  next.stopFlag = stopFlag;
  WriteBack(std::move(next));
}

void NodePatternIdentificationImp::RenameIdentity(const std::string& identity) {
  PatternSettings next = settings_;
  next.identity = identity;
  // Without a grammar only the box's own value changes; the owner is not called, even if it allows
  // an empty grammar.
  if (next.grammar.empty())
    settings_ = std::move(next);
  else
    WriteBack(std::move(next));
}

// ---- parse ----

void NodePatternParseImp::Grammar(const std::string& name) {
  // Held here: a rebuild during the write may end this box and whatever
  // name referred to.
  const std::string value = name;
  // Taken into a local so that the lambda below reads nothing through this box, which the rebuild
  // may have ended by then.
  DefinitionImp* owner = owner_;
  WriteThroughRebuildLast(settings_.grammar, value, [&] {
    if (owner) owner->SetGrammar(value, 0);
  });
}

void NodePatternParseImp::RootCategory(const std::string& name) {
  // The grammar has to be set first; otherwise this throws before either the box or the owner has
  // changed.
  if (settings_.grammar.empty()) throw ExceptionConstraintViolatedImp(ROW.source, MSG_GRAMMAR_NOT_SET);
  DefinitionImp* owner = owner_;
  WriteThrough(settings_.rootCategory, name, [&] {
    if (owner) owner->SetRootCategory(name, 0);
  });
}

}  // namespace TVPP
