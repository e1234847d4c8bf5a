// The boxes where a definition names another definition of its locale that
// it runs as a step: the case definition of one standardization token (in
// that token's group), the language guess of a locale guess, the parse
// definition of a match, standardization or gender definition.  Each shows
// the name the owner holds, offers the names that may be chosen, checks the
// chosen one, writes every choice through to the owner and runs the owner up
// to itself.  One of a kind: Duplicate is refused.
//
// Choosing the embedded parse definition may make the owner build its
// diagram anew, this box included.  So that call is the last thing the box
// does (the name is shown first and taken back when the owner refuses), and
// the kinds rebuild only once their engine write succeeded: a throw leaves
// the box standing.  Callers fetch the boxes again after it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "objectmodel/definition/ImplementDefinition.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "objectmodel/diagram/ImplementNode.h"
#include "tvpp/NodeDefinition.h"

namespace TVPP {

class GroupImp;

class NodeDefinitionEmbeddedCaseImp final
    : public BoxTemplate<NodeDefinitionEmbeddedCaseImp, NODE_DEFINITION_EMBEDDED_CASE, NodeDefinitionEmbeddedCase> {
 public:
  // The box of token in its group; reads the owner only for a token the
  // owner uses (else no case and no name).
  NodeDefinitionEmbeddedCaseImp(zx_session_info_* session, const std::string& token, unsigned x, unsigned y,
                                const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);
  NodeDefinitionEmbeddedCaseImp(const NodeDefinitionEmbeddedCaseImp& source, unsigned x, unsigned y,
                                const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override;
  void DefinitionName(const std::string& name) override;
  const std::string& DefinitionName() const override { return definitionName_; }
  void EmbeddableDefinitions(std::vector<std::string>& out, CaseType outputCase) const override;
  void OutputCase(CaseType outputCase) override;
  CaseType OutputCase() const override { return outputCase_; }
  Output* Run(const std::map<std::string, std::string>& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }
  bool CanBeEmpty() const override { return true; }

  // The token group shows a name without writing it (the owner already
  // holds it, or the group clears its token).
  void ShowDefinitionName(const std::string& name) { definitionName_ = name; }

 private:
  CaseType outputCase_ = CASE_NONE;
  std::string definitionName_;
};

class NodeDefinitionEmbeddedGuessLanguageImp final
    : public BoxTemplate<NodeDefinitionEmbeddedGuessLanguageImp, NODE_DEFINITION_EMBEDDED_GUESS_LANGUAGE,
                         NodeDefinitionEmbeddedGuessLanguage> {
 public:
  NodeDefinitionEmbeddedGuessLanguageImp(zx_session_info_* session, unsigned x, unsigned y,
                                         const std::vector<Node*>& previous, DefinitionImp* owner);
  NodeDefinitionEmbeddedGuessLanguageImp(const NodeDefinitionEmbeddedGuessLanguageImp& source, unsigned x,
                                         unsigned y, const std::vector<Node*>& previous, DefinitionImp* owner,
                                         GroupImp* parent);

  bool Valid(std::string& why) const override;
  void DefinitionName(const std::string& name) override;
  const std::string& DefinitionName() const override { return definitionName_; }
  void EmbeddableDefinitions(std::vector<std::string>& out) const override;
  Output* Run(const std::string& input) override { return RunOwner(input); }
  bool CanBeEmpty() const override { return true; }
  // Shows name without writing it (the owner already refers to it, or the
  // locale renamed it).
  void ShowDefinitionName(const std::string& name) { definitionName_ = name; }

 private:
  std::string definitionName_;
};

class NodeDefinitionEmbeddedParseImp final
    : public BoxTemplate<NodeDefinitionEmbeddedParseImp, NODE_DEFINITION_EMBEDDED_PARSE, NodeDefinitionEmbeddedParse> {
 public:
  NodeDefinitionEmbeddedParseImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                                 DefinitionImp* owner);
  NodeDefinitionEmbeddedParseImp(const NodeDefinitionEmbeddedParseImp& source, unsigned x, unsigned y,
                                 const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override;
  void AllowParsedInput(bool allow) override;
  bool AllowParsedInput() const override { return allowParsedInput_; }
  void DefinitionName(const std::string& name, bool allow) override;
  const std::string& DefinitionName() const override { return definitionName_; }
  void EmbeddableDefinitions(std::vector<std::string>& out) const override;
  Output* Run(const std::string& input) override { return RunOwner(input); }
  bool CanBeEmpty() const override;

  // The owner shows the name its engine definition already holds (after a
  // rename or a re-point), writing nothing.
  void ShowDefinitionName(const std::string& name) { definitionName_ = name; }

 private:
  bool allowParsedInput_ = false;
  std::string definitionName_;
};

}  // namespace TVPP
