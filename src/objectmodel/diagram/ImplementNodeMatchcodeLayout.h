// The match-code layout box of a match definition: for every token of the
// owner its ten match-code stretches (StartEndPairImp, one per sensitivity
// level), listed by the owner when the box is built.  The box owns the
// pairs and ends them with itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "tvpp/NodeMatchcodeLayout.h"

namespace TVPP {

class NodeMatchcodeLayoutImp final
    : public BoxTemplate<NodeMatchcodeLayoutImp, NODE_MATCHCODE_LAYOUT, NodeMatchcodeLayout> {
 public:
  // Lists the owner's layout: the owner makes the pairs, loaded with what
  // it holds, and writes nothing.
  NodeMatchcodeLayoutImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                         DefinitionImp* owner);
  // New pairs for the new owner, each Set to the source pair's stretch: the
  // copy writes the whole layout into the new owner.  "Out of memory" when
  // the pool gives no pair; the pairs made so far are ended.
  NodeMatchcodeLayoutImp(const NodeMatchcodeLayoutImp& source, unsigned x, unsigned y,
                         const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  ~NodeMatchcodeLayoutImp() override;

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  const MatchcodePositions& TokenMatchcodePositions() const override { return positions_.map; }
  Output* Run(const ParsedInput& input, int sensitivity) override { return RunOwner(input, sensitivity); }
  Output* Run(const std::string& input, int sensitivity) override { return RunOwner(input, sensitivity); }

 private:
  // Ends its pairs, also when the box's construction fails half-way.
  struct Pairs {
    Pairs() = default;
    ~Pairs();
    Pairs(const Pairs&) = delete;
    Pairs& operator=(const Pairs&) = delete;
    MatchcodePositions map;
  };
  Pairs positions_;
};

}  // namespace TVPP
