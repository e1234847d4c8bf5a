// The boxes that map a run's results to tokens or join them: a parse
// definition's token mappings (43), an extraction definition's token
// separator (42), a standardization definition's token concatenation (41)
// and a case definition's concatenation step (14).  Each keeps copies of
// its owner's settings, read once when built, and writes every change
// through to the owner (WriteThrough); a change the owner refuses leaves
// the box as it was.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "objectmodel/definition/DefinitionSlots.h"
#include "objectmodel/diagram/BoxTemplate.h"
#include "tvpp/NodeTokenMappings.h"
#include "tvpp/Records.h"

namespace TVPP {

class NodeTokenMappingsParseImp final
    : public BoxTemplate<NodeTokenMappingsParseImp, NODE_TOKEN_MAPPINGS_PARSE, NodeTokenMappingsParse> {
 public:
  NodeTokenMappingsParseImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                            DefinitionImp* owner);
  // Takes the source's excluded flags; the rest it reads from the new
  // owner.  Writes nothing.
  NodeTokenMappingsParseImp(const NodeTokenMappingsParseImp& source, unsigned x, unsigned y,
                            const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void Categories(std::vector<AbbrevDesc>& out) const override;
  void CategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const override;
  void BasicCategoriesFromGrammar(const std::string& grammar, std::vector<AbbrevDesc>& out) const override;
  void BasicCategories(std::vector<AbbrevDesc>& out) const override;
  void DefaultToken(const std::string& token) override;
  const std::string& DefaultToken() const override { return defaultToken_; }
  const std::vector<NoSolutionTokenMapStruct>& NoSolutionTokens() const override { return noSolutionTokens_; }
  const std::vector<TokenMapStruct>& Tokens() const override { return tokens_; }
  // The owner's list is rewritten (cleared, then one add per category); when
  // an add fails the old list is put back before the failure passes on.
  void TokenCategories(const std::string& token, const std::vector<std::string>& categories) override;
  // These three read the owner's no-solution list again afterwards.
  void AddNoSolutionToken(const std::string& token) override;
  void RemoveNoSolutionToken(const std::string& token) override;
  void NoSolutionTokenCategories(const std::string& token, const std::vector<CategoryMaxWords>& list) override;
  const std::map<std::string, bool>& ExcludedCategories() const override { return excluded_; }
  // The whole map is written; an unknown category writes nothing.
  void ExcludeCategory(const std::string& category) override;
  void IncludeCategory(const std::string& category) override;
  void IncludeAllCategories() override;
  Output* Run(const std::string& input) override { return RunOwner(input); }

  // After the owner's grammars changed, with the names of all their
  // categories: every token and no-solution token keeps the categories the
  // grammars still have (all of them, in order; lists that keep everything
  // are not written), and the excluded flags are rebuilt over the grammars'
  // categories, dropping the names they no longer have.
  void UpdateFromGrammar(const std::set<std::string>& grammarCategories);

 private:
  // The default token, the no-solution tokens and the tokens, from the owner.
  void ReadMappings();
  void RewriteNoSolutionCategories(const std::string& token, const std::vector<CategoryMaxWords>& list);
  void RefreshNoSolutionTokens();
  void SetExcluded(const std::string& category, bool excluded);
  void WriteExcluded(std::map<std::string, bool> excluded);

  std::string defaultToken_;
  std::vector<NoSolutionTokenMapStruct> noSolutionTokens_;
  std::vector<TokenMapStruct> tokens_;
  std::map<std::string, bool> excluded_;  // by category abbreviation
};

class NodeTokenMappingsExtractionImp final
    : public BoxTemplate<NodeTokenMappingsExtractionImp, NODE_TOKEN_MAPPINGS_EXTRACTION,
                         NodeTokenMappingsExtraction> {
 public:
  NodeTokenMappingsExtractionImp(zx_session_info_* session, unsigned x, unsigned y,
                                 const std::vector<Node*>& previous, DefinitionImp* owner);
  NodeTokenMappingsExtractionImp(const NodeTokenMappingsExtractionImp& source, unsigned x, unsigned y,
                                 const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void TokenSeparatorString(const std::string& separator) override;
  const std::string& TokenSeparatorString() const override { return separator_; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

 private:
  std::string separator_;
};

class NodeTokenConcatenatorImp final
    : public BoxTemplate<NodeTokenConcatenatorImp, NODE_TOKEN_CONCATENATOR, NodeTokenConcatenator> {
 public:
  NodeTokenConcatenatorImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                           DefinitionImp* owner);
  NodeTokenConcatenatorImp(const NodeTokenConcatenatorImp& source, unsigned x, unsigned y,
                           const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  void TokenSeparatorFlag(const std::string& token, bool flag) override;
  bool TokenSeparatorFlag(const std::string& token) const override;
  void TokenSeparatorString(const std::string& token, const std::string& separator) override;
  std::string TokenSeparatorString(const std::string& token) const override;
  // The owner may rebuild its diagram on this write, ending this box: the
  // owner's call is the last thing the box does.
  void TokenConcatOrder(const std::vector<std::string>& order) override;
  const std::vector<std::string>& TokenConcatOrder() const override { return concatOrder_; }
  Output* Run(const ParsedInput& input) override { return RunOwner(input); }
  Output* Run(const std::string& input) override { return RunOwner(input); }

 private:
  std::vector<std::string> concatOrder_;
};

class NodeCaseConcatenatorImp final
    : public BoxTemplate<NodeCaseConcatenatorImp, NODE_CASE_CONCATENATOR, NodeCaseConcatenator> {
 public:
  NodeCaseConcatenatorImp(zx_session_info_* session, unsigned x, unsigned y, const std::vector<Node*>& previous,
                          DefinitionImp* owner);
  NodeCaseConcatenatorImp(const NodeCaseConcatenatorImp& source, unsigned x, unsigned y,
                          const std::vector<Node*>& previous, DefinitionImp* owner, GroupImp* parent);

  bool Valid(std::string& why) const override {
    why.clear();
    return true;
  }
  Output* Run(const std::string& input) override { return RunOwner(input); }
};

}  // namespace TVPP
