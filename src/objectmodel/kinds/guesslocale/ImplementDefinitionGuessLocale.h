// A locale-guess definition: the five-box diagram (head, embedded language
// guess, known-pattern regexlibs, word analysis, scoring), its parameters as
// rows of the shared bindings plus what is its own (the embedded
// language-guess definition, known-word vocabularies, guess patterns), and a
// run that scores a text for the definition's own locale and shows what
// each stage gave.
//
// The embedded language guess follows renames (the locale tells every
// locale guess) and deep copies (re-pointed to the copy).  An old-format
// definition (version 0) may leave pattern grammars empty and have no
// default categories until it is written in the current form.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/kinds/WordAnalysisKind.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class OutputNodePatternGuessLocaleImp;

class DefinitionGuessLocaleImp final : public WordAnalysisKind<DefinitionGuessLocaleImp, DefinitionGuessLocale> {
  using Kind = WordAnalysisKind<DefinitionGuessLocaleImp, DefinitionGuessLocale>;

 public:
  // The word-analysis stage's engine calls.
  static const WordAnalysisCalls WORD_ANALYSIS;
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_GUESS_LOCALE;
  static constexpr unsigned EMBEDDED_LANGUAGE_NODE_INDEX = 1;
  static constexpr unsigned GUESS_REGEX_GROUP_INDEX = 2;
  static constexpr unsigned WORD_ANALYSIS_GROUP_INDEX = 3;
  // The engine's current format; a definition read in the old one is 0.
  static constexpr unsigned CURRENT_VERSION = 8;

  // Built only through the kind template's pool factories.
  DefinitionGuessLocaleImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // The engine's defaults: word analysis off, force choice on, no embedded
  // language guess, every list empty.
  DefinitionGuessLocaleImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                           LocaleImp* locale);
  DefinitionGuessLocaleImp(const DefinitionGuessLocaleImp* source, const std::string& name,
                           const std::string& datatype, LocaleImp* locale);

  DefinitionGuessLocaleImp* Clone(const std::string& name, const std::string& datatype,
                                  LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionGuessLocale ----
  void AllCategories(std::vector<AbbrevDesc>& out) const override { DefinitionImp::AllCategories(out); }
  // The overall score of input (the scoring box's result).
  OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) override;

  // ---- the definition ----
  // The engine format version: 0 for the old form, 8 once written or edited.
  unsigned Version() const;
  bool LegacyVersion() const override { return Version() < CURRENT_VERSION; }
  bool GrammarCanBeEmpty() const override { return LegacyVersion(); }
  bool CanHaveZeroDefaultCategories() const override { return LegacyVersion(); }
  // Raises the engine definition to the current format.
  void Touch() override;
  // The boxes' libraries, then every known-word vocabulary (no box shows
  // them, yet an exported locale needs their files).
  void AllLibraries(LibraryFiles& out) const override;

  // ---- the embedded language guess ----
  // Type 8 only: whether the language guess set has exactly that name.
  bool Embeds(const std::string& name, DefinitionType type) override;
  // No engine call (the engine refers by index): the box showing the old
  // name shows the new one.
  void UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                    const std::string& newName) override;
  // When the language guess set bears oldName, the one named newName is set
  // instead and shown.
  void DeepCopyRepointEmbeddedLanguageDefinition(const std::string& oldName, const std::string& newName) override;
  std::string GetEmbeddedLanguageDefinition() const override;
  // "" for none; an unknown name throws the engine's status, nothing changed.
  void SetEmbeddedLanguageDefinition(const std::string& name) const override;
  // The language guesses of the locale's parents and its own, sorted, each once.
  void GetLanguageDefinitions(std::vector<std::string>& out) const override;

  // ---- the run ----
  // Scores input once for the definition's locale and answers the box of
  // that type (index: the regexlib or pattern position, or passed on to the
  // word analysis); null for the head, and for index -1 after the run.  The
  // token is not used.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // Only plain strings: "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- parameters ----
  bool GetForceChoice() const override;
  void SetForceChoice(bool on) const override;
  bool GetWordAnalysisGroupUsed() const override;
  void SetWordAnalysisGroupUsed(bool on) const override;
  bool GetAutomaticUppercasing(const std::string&) const override;
  void SetAutomaticUppercasing(const std::string&, bool on) const override;
  std::string GetChop(const std::string&) override;
  void SetChop(const std::string&, const std::string& name) const override;
  void RemoveChop(const std::string&) const override;

  void GetLanguageRegexlib(unsigned k, std::string& name, LanguageRegexLikelihood& likelihood) const override;
  // A likelihood above 5: ExceptionInvalidInput "Invalid likelihood", nothing
  // written.  A library that does not load keeps the entry.
  void SetLanguageRegexlib(unsigned k, const std::string& name, LanguageRegexLikelihood likelihood) const override;
  unsigned AddLanguageRegexlib(const std::string& name, LanguageRegexLikelihood likelihood) const override;
  void RemoveAllLanguageRegexlibs() const override;

  std::string GetNormalizationRegexlib(const std::string&, unsigned k) override;
  void SetNormalizationRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string&) const override;

  std::string GetKnownWordVocab(unsigned k) override;
  // A vocabulary that does not load keeps the entry.
  void SetKnownWordVocab(unsigned k, const std::string& name) const override;
  unsigned AddKnownWordVocab(const std::string& name) const override;
  void RemoveAllKnownWordVocabs() const override;

  void GetPattern(unsigned k, std::string& root, std::string& sought, bool& element,
                  LocalePatternLikelihood& likelihood, bool& stop) const override;
  // A likelihood above 6: ExceptionInvalidInput "Invalid likelihood", nothing
  // written.
  void SetPattern(unsigned k, const std::string& grammar, const std::string& root, const std::string& sought,
                  bool element, LocalePatternLikelihood likelihood, bool stop) const override;
  // The new pattern starts with its own optimisation and input length 2.
  unsigned AddPattern(const std::string& grammar, const std::string& root, const std::string& sought, bool element,
                      LocalePatternLikelihood likelihood, bool stop) const override;
  void RemoveAllPatterns() const override;
  std::string GetGrammar(unsigned k) override;
  ParameterParseOptimizationImp GetParseOptimization(unsigned k) override;
  void SetParseOptimization(const ParameterParseOptimization* settings, unsigned k) const override;

  void GetCategoriesFromGrammars(std::vector<AbbrevDesc>& out) const override;
  void GetCategoriesFromVocabs(std::vector<AbbrevDesc>& out) const override;
  // Pattern k's grammar's categories, or the vocabularies' without a grammar.
  void GetCategories(std::vector<AbbrevDesc>& out, unsigned k) const override;
  // The vocabularies' categories handed to the categorization group.
  void UpdateCategories() const override;

 private:
  // The language guess set (-1 for none).
  int EmbeddedIndex() const;
  void ShowEmbedded(const std::string& name);
  // The pattern chain 0..k (k past the recorded chain: the whole chain, not run).
  OutputNodePatternGuessLocaleImp* PatternChain(zx_guess_info* record, unsigned k) const;
  OutputNodePatternGuessLocaleImp* PatternGroup(zx_guess_info* record) const;
};

}  // namespace TVPP
