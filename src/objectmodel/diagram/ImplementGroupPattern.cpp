#include "objectmodel/diagram/ImplementGroupPattern.h"

namespace TVPP {

namespace {

// clang-format off
// Columns: type, needs a pattern, add (null: no list written).
constexpr PatternGroupRow PATTERN_GROUP_ROWS[] = {
  // Extraction patterns carry no stop flag: false.
  {GROUP_PATTERN_EXTRACTION, true,
   [](DefinitionImp& o, const PatternSettings& s) {
     return o.AddPattern(s.grammar, s.rootCategory, s.sought, s.element, s.weight, false, s.maximumMatches);
   }},
  {GROUP_PATTERN_GUESS_LOCALE, true,
   [](DefinitionImp& o, const PatternSettings& s) {
     return o.AddPattern(s.grammar, s.rootCategory, s.soughtCategory, s.element, s.likelihood, s.stopFlag);
   }},
  {GROUP_PATTERN_IDENTIFICATION, true,
   [](DefinitionImp& o, const PatternSettings& s) {
     return o.AddPattern(s.grammar, s.rootCategory, s.soughtCategory, s.element, s.identity, s.weight, s.stopFlag);
   }},
  // The parse definition's one pattern is written by its box.
  {GROUP_PATTERN_PARSE, false, nullptr},
};
// clang-format on

constexpr bool RowsInTypeOrder() {
  unsigned t = FIRST_PATTERN_GROUP;
  for (const PatternGroupRow& row : PATTERN_GROUP_ROWS)
    if (static_cast<unsigned>(row.type) != t++) return false;
  return t == static_cast<unsigned>(LAST_PATTERN_GROUP) + 1;
}

}  // namespace

static_assert(RowsInTypeOrder(), "one row per pattern group, in type order");

const PatternGroupRow& PatternGroupRowOf(NodeType type) {
  return PATTERN_GROUP_ROWS[static_cast<unsigned>(type) - static_cast<unsigned>(FIRST_PATTERN_GROUP)];
}

void GroupPatternIdentificationImp::UpdateRenameEntity(const std::string& oldName, const std::string& newName) {
  // Copied: the names may be a box's own.
  const std::string from = oldName, to = newName;
  for (Node* node : Children()) {
    auto* child = dynamic_cast<NodePatternIdentificationImp*>(node);
    if (child && child->Identity() == from) child->RenameIdentity(to);
  }
}

void GroupPatternIdentificationImp::UpdateRemoveEntity(const std::string& name) {
  const std::string entity = name;
  size_t i = 0;
  while (i < Children().size()) {
    const auto* child = dynamic_cast<const NodePatternIdentificationImp*>(Children()[i]);
    if (child && child->Identity() == entity)
      GroupImp::RemoveNode(Children()[i]);
    else
      ++i;
  }
  UpdateDefinition();
}

}  // namespace TVPP
