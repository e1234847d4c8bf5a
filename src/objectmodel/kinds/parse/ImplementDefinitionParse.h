// A parse definition: the six-box diagram (head, preprocessing regexlibs,
// chopper, categorization, the pattern with grammar and root, token
// mappings), its parameters as rows of the shared bindings
// (kinds/ParameterBindings.h) plus what is its own (grammar and root,
// tokens and their categories, no-solution tokens, excluded categories),
// and its tokens following the datatype's.  Match, standardization and
// gender definitions embed one, so a rename tells the locale.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/WordAnalysisKind.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionParseImp final : public WordAnalysisKind<DefinitionParseImp, DefinitionParse> {
  using Kind = WordAnalysisKind<DefinitionParseImp, DefinitionParse>;

 public:
  // The word-analysis stage's engine calls.
  static const WordAnalysisCalls WORD_ANALYSIS;
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_PARSE;
  static constexpr unsigned PREPROC_REGEX_GROUP_INDEX = 1;
  static constexpr unsigned CHOP_GROUP_INDEX = 2;
  static constexpr unsigned CATEGORIZATION_GROUP_INDEX = 3;
  static constexpr unsigned PATTERN_GROUP_INDEX = 4;
  static constexpr unsigned TOKEN_MAPPINGS_NODE_INDEX = 5;

  // Built only through the kind template's pool factories.
  DefinitionParseImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // A new definition starts with the input length level 2.
  DefinitionParseImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                     LocaleImp* locale);
  DefinitionParseImp(const DefinitionParseImp* source, const std::string& name, const std::string& datatype,
                     LocaleImp* locale);

  DefinitionParseImp* Clone(const std::string& name, const std::string& datatype,
                            LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionParse ----
  void AllCategories(std::vector<AbbrevDesc>& out) const override { DefinitionImp::AllCategories(out); }
  // The token mappings of a parse of input.
  OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) override;

  // ---- the run ----
  // Parses input once and answers the result of the box of that type (index:
  // the regexlib's position, or passed on to the word analysis); null for
  // the head box.  The token argument is not used.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // A parse takes only plain strings: "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- the diagram and tokens ----
  // The token's position in the definition (exact name), or -1.
  unsigned TokenIndexFromName(const std::string& token) const override;
  // Each does nothing unless datatype is the definition's; then the diagram
  // is rebuilt.  An unknown token: ExceptionInvalidInput "No such token".
  void AddToken(const std::string& datatype, const std::string& token) override;
  void RemoveToken(const std::string& datatype, const std::string& token) override;
  void RenameToken(const std::string& datatype, const std::string& oldName, const std::string& newName) override;

  // ---- parameters ----
  bool GetSurface() const override;
  void SetSurface(bool surface) const override;
  bool GetAutomaticUppercasing(const std::string&) const override;
  void SetAutomaticUppercasing(const std::string&, bool flag) const override;
  ParameterParseOptimizationImp GetParseOptimization(unsigned) override;
  void SetParseOptimization(const ParameterParseOptimization* settings, unsigned) const override;

  std::string GetPreprocessingRegexlib(const std::string&, unsigned k) override;
  void SetPreprocessingRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddPreprocessingRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllPreprocessingRegexlibs(const std::string&) const override;
  std::string GetChop(const std::string&) override;
  void SetChop(const std::string&, const std::string& name) const override;
  std::string GetNormalizationRegexlib(const std::string&, unsigned k) override;
  void SetNormalizationRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string&) const override;

  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const override;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const override;
  // The grammar's categories (all, or only those without rules); empty
  // without a grammar.
  void GetCategories(std::vector<AbbrevDesc>& out, unsigned) const override;
  void GetBasicCategories(std::vector<AbbrevDesc>& out) const override;

  void GetExcludedCategories(std::vector<std::string>& out) const override;
  // The categories whose flag is true, in key order, replace the list.
  void SetExcludedCategories(const ExcludedCategoryFlags& flags) const override;

  std::string GetGrammar(unsigned) override;
  // Then the token mappings follow the grammar's categories.
  void SetGrammar(const std::string& name, unsigned) const override;
  std::string GetRootCategory(unsigned) override;
  // A name that is not exactly a category of the grammar: ExceptionInvalidInput
  // "No such category", the root unchanged.
  void SetRootCategory(const std::string& name, unsigned) const override;
  std::string GetDefaultToken(unsigned) override;
  void SetDefaultToken(unsigned, const std::string& token) const override;
  // Every token with its categories, in token order, in place of out.
  void GetTokens(unsigned, std::vector<TokenMapStruct>& out) const override;
  using DefinitionImp::GetTokens;
  void AddTokenCategory(const std::string& token, const std::string& category) const override;
  using DefinitionImp::AddTokenCategory;
  void RemoveAllTokenCategories(const std::string& token) const override;
  void GetNoSolutionToken(std::vector<NoSolutionTokenMapStruct>& out) const override;
  void AddNoSolutionToken(const std::string& token) const override;
  void RemoveNoSolutionToken(const std::string& token) const override;
  void AddNoSolutionTokenCategory(const std::string& token, const CategoryMaxWords& category) const override;
  void RemoveAllNoSolutionTokenCategories(const std::string& token) const override;
  // The vocabularies' categories handed to the categorization group.
  void UpdateCategories() const override;

 private:
  // The token's position, or ExceptionInvalidInput "No such token".
  int RequireToken(const std::string& token) const;
  void UpdateCategoriesFromGrammar() const;
};

}  // namespace TVPP
