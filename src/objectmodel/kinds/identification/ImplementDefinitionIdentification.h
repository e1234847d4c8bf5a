// An identification definition: which of its entity values a string holds.
// The seven-box diagram (head with the entity values, known-entity schemes,
// preprocessing regexlibs, chopper, categorization, entity patterns, entity
// scoring), its parameters as rows of the shared bindings plus what is its
// own (entity values, known entities, patterns), the format version of the
// stored definition, and its run over the engine's result record.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/WordAnalysisKind.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionIdentificationImp final
    : public WordAnalysisKind<DefinitionIdentificationImp, DefinitionIdentification> {
  using Kind = WordAnalysisKind<DefinitionIdentificationImp, DefinitionIdentification>;

 public:
  // The word-analysis stage's engine calls.
  static const WordAnalysisCalls WORD_ANALYSIS;
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_IDENTIFICATION;
  static constexpr unsigned SCHEME_GROUP_INDEX = 1;
  static constexpr unsigned PREPROC_REGEX_GROUP_INDEX = 2;
  static constexpr unsigned CHOP_GROUP_INDEX = 3;
  static constexpr unsigned CATEGORIZATION_GROUP_INDEX = 4;
  static constexpr unsigned PATTERN_GROUP_INDEX = 5;
  // The format version of a definition stored in the current form; below it
  // the older forms' rules apply.
  static constexpr unsigned CURRENT_VERSION = 8;

  // Built only through the kind template's pool factories.
  DefinitionIdentificationImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  DefinitionIdentificationImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                              LocaleImp* locale);
  // The copy keeps the source's format version, also onto another datatype.
  DefinitionIdentificationImp(const DefinitionIdentificationImp* source, const std::string& name,
                              const std::string& datatype, LocaleImp* locale);

  DefinitionIdentificationImp* Clone(const std::string& name, const std::string& datatype,
                                     LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionIdentification ----
  // The entity scoring of input.
  Output* OutputOfDefinition(const std::string& input) override;
  void AllCategories(std::vector<AbbrevDesc>& out) const override { DefinitionImp::AllCategories(out); }
  void AllEntities(std::vector<AbbrevDesc>& out) const override { GetEntities(out); }

  // ---- the format version ----
  // 5, 7 or 8 as stored; every edit but the automatic upper-casing raises
  // it to 8.
  unsigned Version() const;
  bool LegacyVersion() const override { return Version() < CURRENT_VERSION; }
  bool GrammarCanBeEmpty() const override { return Version() < 7; }
  bool CanHaveZeroDefaultCategories() const override { return Version() < CURRENT_VERSION; }
  // Raises the version to 8.
  void Touch() override;

  // ---- the run ----
  // Identifies input once and answers the result of the box of that type
  // (index: the box's position in its group); null for the head box.  The
  // token argument is not used.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- entity values ----
  void GetEntities(std::vector<ParameterEntityTriple*>& out, ParameterEntityValuesImp* list) const override;
  void GetEntities(std::vector<AbbrevDesc>& out) const override;
  // The schemes and patterns that name the value take it again (clearing
  // the values unlinked them).
  void AddEntity(const std::string& value, const std::string& description, bool isDefault) const override;
  void RemoveAllEntities() const override;
  // The scheme and pattern groups follow; the engine's entity list was
  // already written by the head's list.
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName) const override;
  void UpdateRemoveEntity(const std::string& name) const override;

  // ---- known entities ----
  // caseSensitive: the scheme is consulted with case.
  void GetIdentificationScheme(unsigned i, std::string& scheme, bool& caseSensitive,
                               std::string& entity) const override;
  void SetIdentificationScheme(unsigned i, const std::string& scheme, bool caseSensitive,
                               const std::string& entity) const override;
  unsigned AddIdentificationScheme(const std::string& scheme, bool caseSensitive,
                                   const std::string& entity) const override;
  void RemoveAllIdentificationSchemes() const override;

  // ---- entity patterns ----
  void GetPattern(unsigned i, std::string& root, std::string& sought, bool& element, std::string& entity,
                  unsigned& weight, bool& stop) const override;
  void SetPattern(unsigned i, const std::string& grammar, const std::string& root, const std::string& sought,
                  bool element, const std::string& entity, unsigned weight, bool stop) const override;
  // A new pattern parses with input length level 2.
  unsigned AddPattern(const std::string& grammar, const std::string& root, const std::string& sought, bool element,
                      const std::string& entity, unsigned weight, bool stop) const override;
  void RemoveAllPatterns() const override;
  std::string GetGrammar(unsigned i) override;
  ParameterParseOptimizationImp GetParseOptimization(unsigned i) override;
  void SetParseOptimization(const ParameterParseOptimization* settings, unsigned i) const override;

  // ---- the other stages (the token argument is not used) ----
  bool GetAutomaticUppercasing(const std::string&) const override;
  void SetAutomaticUppercasing(const std::string&, bool flag) const override;
  std::string GetPreprocessingRegexlib(const std::string&, unsigned k) override;
  void SetPreprocessingRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddPreprocessingRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllPreprocessingRegexlibs(const std::string&) const override;
  std::string GetChop(const std::string&) override;
  void SetChop(const std::string&, const std::string& name) const override;
  void RemoveChop(const std::string&) const override;
  std::string GetNormalizationRegexlib(const std::string&, unsigned k) override;
  void SetNormalizationRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string&) const override;

  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const override;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const override;
  // Pattern i's grammar's categories, or without a grammar the
  // vocabularies'.
  void GetCategories(std::vector<AbbrevDesc>& out, unsigned i) const override;
  // The vocabularies' categories handed to the categorization group.
  void UpdateCategories() const override;

 private:
  // The known entities and patterns that name value linked to it again.
  void RelinkEntity(const std::string& value) const;
};

}  // namespace TVPP
