/*
 * Computes positions for diagram boxes from their neighbours' coordinates, sizes and type
 * spacings, and builds a column from a table of rows. BuildColumn asks PlaceBelow for each
 * position before calling the row's factory, and PlaceUnderRow falls back to PlaceBelow when its
 * row is empty. Sums run in 64 bits and are capped before they narrow to unsigned.
 */
#include "objectmodel/kinds/KindDiagram.h"

#include <algorithm>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/BoxTypes.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Node.h"

namespace TVPP {

namespace {

constexpr long long MAX_COORDINATE = 2147483647;

// A type without a row, or whose row does not take the owner's column, reads its spacings under
// DEFINITION_ALL.
DefinitionType ColumnOf(const DefinitionImp& owner, NodeType type) {
  const BoxType* row = FindBoxType(type);
  return row && row->defaults == DefaultsColumn::Owner ? owner.Type() : DEFINITION_ALL;
}

}  // namespace

void PlaceBelow(const DefinitionImp& owner, const Node* previous, NodeType type, unsigned& x, unsigned& y) {
  x = 0;
  y = 0;
  if (!previous) return;
  const NodeType above = previous->Type();
  // Widening the first term keeps the additions from wrapping: y 100, height 40 and spacings 10
  // and 5 give 155.
  const long long below = static_cast<long long>(previous->YCoord()) + previous->Height() +
                          Node::DefaultBottomSpacing(above, ColumnOf(owner, above)) +
                          Node::DefaultTopSpacing(type, ColumnOf(owner, type));
  x = previous->XCoord();
  y = static_cast<unsigned>(std::min(below, MAX_COORDINATE));
}

void PlaceRightOf(const DefinitionImp& owner, const Node& left, NodeType type, unsigned& x, unsigned& y) {
  const NodeType beside = left.Type();
  const long long right = static_cast<long long>(left.XCoord()) + left.Width() +
                          Node::DefaultRightSpacing(beside, ColumnOf(owner, beside)) +
                          Node::DefaultLeftSpacing(type, ColumnOf(owner, type));
  x = static_cast<unsigned>(std::min(right, MAX_COORDINATE));
  y = left.YCoord();
}

void PlaceUnderRow(const DefinitionImp& owner, const std::vector<Node*>& row, const Node* above, NodeType type,
                   unsigned& x, unsigned& y) {
  if (row.empty()) return PlaceBelow(owner, above, type, x, y);
  long long sum = 0;
  long long lowest = 0;
  const Node* bottom = row.front();
  for (const Node* box : row) {
    sum += box->XCoord();
    const long long end = static_cast<long long>(box->YCoord()) + box->Height();
    // On a tie the earlier box stays, and its type decides the bottom spacing used below.
    if (end > lowest) {
      lowest = end;
      bottom = box;
    }
  }
  const NodeType last = bottom->Type();
  const long long below = lowest + Node::DefaultBottomSpacing(last, ColumnOf(owner, last)) +
                          Node::DefaultTopSpacing(type, ColumnOf(owner, type));
  // The mean cannot exceed the largest x, so it needs no cap: 10 and 25 give 17.
  x = static_cast<unsigned>(sum / static_cast<long long>(row.size()));
  y = static_cast<unsigned>(std::min(below, MAX_COORDINATE));
}

void BuildColumn(DefinitionImp& owner, TableRef<DiagramRow> rows, std::vector<Node*>& nodes, const char* source) {
  for (const DiagramRow& row : rows) {
    // Boxes already in nodes count, so the column continues below the last one.
    Node* previous = nodes.empty() ? nullptr : nodes.back();
    unsigned x = 0;
    unsigned y = 0;
    PlaceBelow(owner, previous, row.type, x, y);
    std::vector<Node*> before;
    if (previous) before.push_back(previous);
    NodeImp* box = RequirePoolObject(row.make(&owner, x, y, before), source);
    // Until push_back succeeds nodes does not hold the box, so a failed growth must end it here.
    try {
      nodes.push_back(box);
    } catch (...) {
      box->Destroy();
      throw;
    }
  }
}

}  // namespace TVPP
