// The match-code layout box of a match definition: for every token its ten
// stretches of the match code, one per sensitivity level, in level order.
#ifndef TVPP_NODEMATCHCODELAYOUT_H
#define TVPP_NODEMATCHCODELAYOUT_H

#include <map>
#include <string>
#include <vector>

#include "tvpp/Api.h"
#include "tvpp/Node.h"
#include "tvpp/Output.h"
#include "tvpp/StartEndPair.h"

namespace TVPP {

class TVPP_API NodeMatchcodeLayout : public virtual Node {
 public:
  NodeMatchcodeLayout() = default;
  NodeMatchcodeLayout(const NodeMatchcodeLayout&) = default;
  NodeMatchcodeLayout& operator=(const NodeMatchcodeLayout&) = default;

  // Token name -> its ten pairs; a pair's Set writes to the definition.
  virtual const std::map<std::string, std::vector<StartEndPair*>>& TokenMatchcodePositions() const = 0;
  // Runs the definition up to this box at that sensitivity; the caller owns
  // the result.
  virtual Output* Run(const std::map<std::string, std::string>& input, int sensitivity) = 0;
  virtual Output* Run(const std::string& input, int sensitivity) = 0;

 protected:
  ~NodeMatchcodeLayout() = default;
};

}  // namespace TVPP

#endif
