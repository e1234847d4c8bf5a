// A language-guess definition: a fixed column of five boxes (head,
// preprocessing regexlibs, language schemes, language regexlibs, guess
// score), its parameters as rows of the shared bindings, the rule that it
// needs at least one language scheme or language regexlib, and a run that
// scores a text through the engine.  Locale-guess definitions embed it, so a
// rename tells the locale.
//
// The engine marks the definition untrained whenever its training schemes,
// window size or options change, and trains on demand only a definition
// whose profile is not empty; so every such write here trains it again at
// once, and a run in the editor scores as the engine will after the file is
// saved and read again.
#pragma once

#include <string>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionGuessLanguageImp final : public KindTemplate<DefinitionGuessLanguageImp, DefinitionGuessLanguage> {
  using Kind = KindTemplate<DefinitionGuessLanguageImp, DefinitionGuessLanguage>;

 public:
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_GUESS_LANGUAGE;
  static constexpr unsigned PREPROC_REGEX_GROUP_INDEX = 1;
  static constexpr unsigned LANGUAGE_SCHEME_GROUP_INDEX = 2;
  static constexpr unsigned GUESS_REGEX_GROUP_INDEX = 3;
  static constexpr unsigned GUESS_SCORE_NODE_INDEX = 4;

  // Built only through the kind template's pool factories.
  DefinitionGuessLanguageImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // A new definition has no library: not valid until a language scheme or
  // regexlib is added.
  DefinitionGuessLanguageImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                             LocaleImp* locale);
  // The copy is trained at once, so that it scores like its source.
  DefinitionGuessLanguageImp(const DefinitionGuessLanguageImp* source, const std::string& name,
                             const std::string& datatype, LocaleImp* locale);

  DefinitionGuessLanguageImp* Clone(const std::string& name, const std::string& datatype,
                                    LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // The guess-score box's result: the text's score.
  OutputNodeGuessScoring* OutputOfDefinition(const std::string& input) override;

  // The column, then the scheme-or-regexlib rule checked on it.
  void PopulateNodes() override;

  // ---- the run ----
  // Scores input once and answers the box of that type (index: the
  // regexlib's position in its list); null for the head and for a language
  // scheme box, before anything runs.  The token is not used.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // Only plain strings: "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- parameters ----
  std::string GetPreprocessingRegexlib(const std::string&, unsigned k) override;
  void SetPreprocessingRegexlib(const std::string&, unsigned k, const std::string& name) const override;
  unsigned AddPreprocessingRegexlib(const std::string&, const std::string& name) const override;
  void RemoveAllPreprocessingRegexlibs(const std::string&) const override;
  std::string GetLanguageScheme(unsigned k) override;
  void SetLanguageScheme(unsigned k, const std::string& name) const override;
  unsigned AddLanguageScheme(const std::string& name) const override;
  void RemoveAllLanguageSchemes() const override;
  void GetLanguageRegexlib(unsigned k, std::string& name, LanguageRegexLikelihood& likelihood) const override;
  // A likelihood above 5: ExceptionInvalidInput "Invalid likelihood", nothing
  // written.
  void SetLanguageRegexlib(unsigned k, const std::string& name, LanguageRegexLikelihood likelihood) const override;
  unsigned AddLanguageRegexlib(const std::string& name, LanguageRegexLikelihood likelihood) const override;
  void RemoveAllLanguageRegexlibs() const override;
  // The engine takes 2 to 4 and refuses any other size with its status.
  unsigned GetWindowSize() const override;
  void SetWindowSize(unsigned size) const override;
  // An engine value outside 0..6 reads as equal; setting one throws
  // ExceptionInvalidInput "Invalid scoring bias", nothing written.
  ScoringBias GetScoringBias() override;
  void SetScoringBias(ScoringBias bias) const override;
  // Each flag is one bit of the options; the others stay as they are.
  bool GetCaseSensitiveFlag() const override;
  void SetCaseSensitiveFlag(bool on) const override;
  bool GetUseBookendsFlag() const override;
  void SetUseBookendsFlag(bool on) const override;
  bool GetSquashWhitespaceFlag() const override;
  void SetSquashWhitespaceFlag(bool on) const override;

 private:
  // Builds the profile again after a write that left the definition
  // untrained.
  void Train() const;
  bool OptionBit(int bit) const;
  void SetOptionBit(int bit, bool on) const;
  // Both library groups carry "At least 1 scheme or known pattern regexlib
  // must be selected" while neither has a box, and no message otherwise.
  void CheckSchemeRegexConstraint() const;
};

}  // namespace TVPP
