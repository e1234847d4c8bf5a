// A diagram as text, one line per box, depth first (a group's line, then
// its children's):
//
//   <n> <element name> #<index> '<token>' @<x>,<y> <width>x<height> prev[<n>,...] valid|<reason>
//
// n numbers the lines from 1; previous boxes are named by their line
// number, "?" for a box outside the dump.  Index all bits set shows as -1.
#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "objectmodel/definition/ImplementLayout.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "objectmodel/support/NodeTypeNames.h"
#include "tvpp/Node.h"

namespace tvpptest {

namespace dump {

template <class G, class = void>
struct HasChildren : std::false_type {};
template <class G>
struct HasChildren<G, std::void_t<decltype(std::declval<const G&>().Nodes())>> : std::true_type {};

// A group's children, once groups list them.
template <class G = TVPP::Group>
std::vector<TVPP::Node*> ChildrenOf(const TVPP::Node* box) {
  if constexpr (HasChildren<G>::value) {
    if (const G* group = dynamic_cast<const G*>(box)) return group->Nodes();
  }
  return {};
}

inline void Number(const std::vector<TVPP::Node*>& boxes, std::map<const TVPP::Node*, unsigned>& numbers,
                   std::vector<const TVPP::Node*>& order) {
  for (const TVPP::Node* box : boxes) {
    order.push_back(box);
    numbers[box] = static_cast<unsigned>(order.size());
    Number(ChildrenOf(box), numbers, order);
  }
}

}  // namespace dump

// One box's line without its number and previous list.
inline std::string BoxLine(const TVPP::Node& box) {
  const auto* imp = dynamic_cast<const TVPP::NodeImp*>(&box);
  const char* name = TVPP::ElementName(box.Type());
  std::string line = name ? name : "?";
  line += " #" + (imp ? TVPP::UIntToDecimal(imp->Index()) : std::string("?"));
  line += " '" + (imp ? imp->TokenName() : std::string("?")) + "'";
  line += " @" + std::to_string(box.XCoord()) + "," + std::to_string(box.YCoord());
  line += " " + std::to_string(box.Width()) + "x" + std::to_string(box.Height());
  return line;
}

inline std::string DiagramDump(const std::vector<TVPP::Node*>& boxes) {
  std::map<const TVPP::Node*, unsigned> numbers;
  std::vector<const TVPP::Node*> order;
  dump::Number(boxes, numbers, order);
  std::string text;
  for (size_t i = 0; i < order.size(); ++i) {
    const TVPP::Node& box = *order[i];
    std::string previous;
    for (const TVPP::Node* before : box.PreviousNodes()) {
      const auto found = numbers.find(before);
      previous += (previous.empty() ? "" : ",") + (found == numbers.end() ? "?" : std::to_string(found->second));
    }
    std::string why;
    const bool valid = box.Valid(why);
    text += std::to_string(i + 1) + " " + BoxLine(box) + " prev[" + previous + "] " + (valid ? "valid" : why) + "\n";
  }
  return text;
}

}  // namespace tvpptest
