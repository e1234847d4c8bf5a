// An extraction definition: the six-box diagram (head, preprocessing
// regexlibs, chopper, extraction schemes, the extraction group with its
// categorization and patterns, token mappings), its parameters as rows of
// the shared bindings (kinds/ParameterBindings.h) plus what is its own
// (schemes and patterns whose targets are tokens named by the user, the
// parser switch, the token separator), its tokens following the datatype's,
// and its run, which shows each stage per cluster and pattern.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/WordAnalysisKind.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class GroupExtractionImp;

class DefinitionExtractionImp final : public WordAnalysisKind<DefinitionExtractionImp, DefinitionExtraction> {
  using Kind = WordAnalysisKind<DefinitionExtractionImp, DefinitionExtraction>;

 public:
  // The word-analysis stage's engine calls.
  static const WordAnalysisCalls WORD_ANALYSIS;
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_EXTRACTION;
  static constexpr unsigned PREPROC_REGEX_GROUP_INDEX = 1;
  static constexpr unsigned CHOP_GROUP_INDEX = 2;
  static constexpr unsigned EXTRACTION_SCHEME_GROUP_INDEX = 3;
  static constexpr unsigned EXTRACTION_GROUP_INDEX = 4;
  static constexpr unsigned TOKEN_MAPPINGS_NODE_INDEX = 5;
  // The children of the extraction group.
  static constexpr unsigned CATEGORIZATION_SUBGROUP_INDEX = 0;
  static constexpr unsigned PATTERN_SUBGROUP_INDEX = 1;

  // Built only through the kind template's pool factories.
  DefinitionExtractionImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  DefinitionExtractionImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                          LocaleImp* locale);
  // A copy onto another datatype takes that datatype's tokens; schemes and
  // sought categories keep their targets by token name.
  DefinitionExtractionImp(const DefinitionExtractionImp* source, const std::string& name,
                          const std::string& datatype, LocaleImp* locale);

  DefinitionExtractionImp* Clone(const std::string& name, const std::string& datatype,
                                 LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionExtraction ----
  OutputNodeTokenMappings* OutputOfDefinition(const std::string& input) override;
  void AllCategories(std::vector<AbbrevDesc>& out) const override { DefinitionImp::AllCategories(out); }

  // ---- the run ----
  // Extracts from input once and answers the result of the box of that type
  // (index: the regexlib, scheme or pattern, or passed on to the word
  // analysis); the head box gives the input unchanged, index -1 null.  The
  // token argument is not used.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // Free text only: "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- the diagram and tokens ----
  // The token's position in the definition (exact name), or -1.
  unsigned TokenIndexFromName(const std::string& token) const override;
  // The name of the definition's token at position i; empty for -1 (a
  // target the datatype no longer has).
  std::string TokenNameFromIndex(int i) const;
  // Each does nothing unless datatype is the definition's; then the diagram
  // is rebuilt.  An unknown token: ExceptionInvalidInput "No such token".
  void AddToken(const std::string& datatype, const std::string& token) override;
  void RemoveToken(const std::string& datatype, const std::string& token) override;
  void RenameToken(const std::string& datatype, const std::string& oldName, const std::string& newName) override;
  void GetTokens(std::vector<std::string>& out) const override;

  // ---- parameters ----
  bool GetAutomaticUppercasing(const std::string&) const override;
  void SetAutomaticUppercasing(const std::string&, bool flag) const override;
  // Per pattern.
  ParameterParseOptimizationImp GetParseOptimization(unsigned pattern) override;
  void SetParseOptimization(const ParameterParseOptimization* settings, unsigned pattern) const override;

  std::string GetPreprocessingRegexlib(const std::string&, unsigned k) override;
  void SetPreprocessingRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddPreprocessingRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllPreprocessingRegexlibs(const std::string&) const override;
  std::string GetChop(const std::string&) override;
  // An empty name: ExceptionInvalidInput "Cannot set to empty string".
  void SetChop(const std::string&, const std::string& name) const override;
  std::string GetNormalizationRegexlib(const std::string&, unsigned k) override;
  void SetNormalizationRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string&) const override;

  // Schemes name their token; an unknown one: "No such token", nothing written.
  void GetExtractionScheme(unsigned k, std::string& name, bool& caseSensitive, std::string& token) const override;
  void SetExtractionScheme(unsigned k, const std::string& name, bool caseSensitive,
                           const std::string& token) const override;
  unsigned AddExtractionScheme(const std::string& name, bool caseSensitive, const std::string& token) const override;
  void RemoveAllExtractionSchemes() const override;

  // Empty while the extraction group is not used.
  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const override;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const override;
  // Every category of pattern p's grammar.
  void GetCategories(std::vector<AbbrevDesc>& out, unsigned pattern) const override;
  // Pattern p's grammar; empty without patterns.
  std::string GetGrammar(unsigned pattern) override;

  // Patterns: (grammar, root, sought categories by token name, element,
  // weight, an unused flag read as false, most matches).  Every sought
  // token is found before the first write: an unknown one throws "No such
  // token" with nothing changed.
  void GetPattern(unsigned pattern, std::string& root, std::vector<SoughtCategoryTokenStruct>& sought, bool& element,
                  unsigned& weight, bool& unused, unsigned& maximumMatches) const override;
  void SetPattern(unsigned pattern, const std::string& grammar, const std::string& root,
                  const std::vector<SoughtCategoryTokenStruct>& sought, bool element, unsigned weight, bool unused,
                  unsigned maximumMatches) const override;
  // A new pattern reads input length level 2.
  unsigned AddPattern(const std::string& grammar, const std::string& root,
                      const std::vector<SoughtCategoryTokenStruct>& sought, bool element, unsigned weight,
                      bool unused, unsigned maximumMatches) const override;
  void RemoveAllPatterns() const override;

  // Whether the patterns run: the extraction group's used flag.
  bool GetExtractionGroupUsed() const override;
  void SetExtractionGroupUsed(bool used) const override;
  // One separator a definition: the token is not used.
  std::string GetTokenSeparatorString(const std::string&) override;
  void SetTokenSeparatorString(const std::string&, const std::string& separator) const override;
  // The vocabularies' categories handed to the categorization group; nothing
  // while the extraction group is not used.
  void UpdateCategories() const override;

 private:
  // The token's position, or ExceptionInvalidInput "No such token".
  int RequireToken(const std::string& token) const;
  // The extraction group while it is used, else null.
  const GroupExtractionImp* UsedStage() const;
  // Every sought category's token position, found before anything is written.
  std::vector<int> SoughtTokens(const std::vector<SoughtCategoryTokenStruct>& sought) const;
  void AddSought(int pattern, const std::vector<SoughtCategoryTokenStruct>& sought,
                 const std::vector<int>& tokens) const;
};

}  // namespace TVPP
