// Single steps of the definition diagrams: entity scoring (15) and guess
// scoring (17), which only run; a gender definition's token order (16);
// and the automatic upper-casing that opens a token's normalization (44).
// The token order and the upper-casing flag are read from the owner once,
// when built, and written through on every change; a token's stop flag is
// asked of the owner each time.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "tvpp/NodeScoring.h"

namespace TVPP {

class NodeEntityScoringImp final : public BoxTemplate<NodeEntityScoringImp, NODE_ENTITY_SCORING, NodeEntityScoring> {
 public:
  NodeEntityScoringImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                       DefinitionImp* owner)
      : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {}
  NodeEntityScoringImp(const NodeEntityScoringImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous,
                       DefinitionImp* owner, GroupImp* parent)
      : BoxTemplate(source, x, y, previous, owner, parent) {}

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeGuessScoringImp final : public BoxTemplate<NodeGuessScoringImp, NODE_GUESS_SCORING, NodeGuessScoring> {
 public:
  NodeGuessScoringImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                      DefinitionImp* owner)
      : BoxTemplate(session, std::string(), 0, x, y, previous, owner, nullptr) {}
  NodeGuessScoringImp(const NodeGuessScoringImp& source, unsigned x, unsigned y, const std::vector<Node*>& previous,
                      DefinitionImp* owner, GroupImp* parent)
      : BoxTemplate(source, x, y, previous, owner, parent) {}

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

class NodeGenderTokenOrderImp final
    : public BoxTemplate<NodeGenderTokenOrderImp, NODE_GENDER_TOKEN_ORDER, NodeGenderTokenOrder> {
 public:
  NodeGenderTokenOrderImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                          DefinitionImp* owner);
  NodeGenderTokenOrderImp(const NodeGenderTokenOrderImp& source, unsigned x, unsigned y,
                          const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void TokenStopFlag(const std::string& token, bool stop) override;
  bool TokenStopFlag(const std::string& token) const override;
  // The owner may rebuild its diagram on this write, ending this box: the
  // owner's call is the last thing the box does, and a refusal gives the
  // box its old order back.
  void TokenOrder(const std::vector<std::string>& order) override;
  const std::vector<std::string>& TokenOrder() const override { return tokenOrder_; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

 private:
  std::vector<std::string> tokenOrder_;
};

class NodeNormalizationUppercaseImp final
    : public BoxTemplate<NodeNormalizationUppercaseImp, NODE_NORMALIZATION_UPPERCASE, NodeNormalizationUppercase> {
 public:
  // A token the owner does not use shows true and asks nothing; the empty
  // token and a used one show the owner's flag.
  NodeNormalizationUppercaseImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                                const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  NodeNormalizationUppercaseImp(const NodeNormalizationUppercaseImp& source, unsigned x, unsigned y,
                                const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  // The owner first; kept only when the owner took it.
  void AutomaticUppercasing(bool on) override;
  bool AutomaticUppercasing() const override { return automaticUppercasing_; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

 private:
  bool automaticUppercasing_ = true;
};

}  // namespace TVPP
