// A standardization definition: the head, the embedded parse definition,
// one token group per token (normalization, schemes, case definition) and
// the concatenator under the row, on the token-row layer (kinds/TokenRow.h).
// Its own settings, token by token (StandardizationParameters.h): output
// case and case definition, normalization regexlibs, schemes, separator,
// uppercasing, and the concatenation order.
//
// Every per-token operation throws ExceptionInvalidInput "Token is not in
// use" for a token the definition does not use.  Token changes and a new
// concatenation order rebuild the diagram: see TokenRow.h for which
// pointers stay valid.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/kinds/TokenRow.h"
#include "objectmodel/kinds/TokenRowRun.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionStandardizationImp final
    : public TokenRowKind<DefinitionStandardizationImp, DefinitionStandardization, GroupTokenStandardizationImp> {
  using Base = TokenRowKind<DefinitionStandardizationImp, DefinitionStandardization, GroupTokenStandardizationImp>;

 public:
  static const KindTraits TRAITS;
  static const TokenRowTraits TOKEN_ROW;
  static const NodeType RUN_TYPES[10];  // every box but the head
  static constexpr DefinitionType TYPE = DEFINITION_STANDARDIZATION;
  static constexpr unsigned HEAD_NODE_INDEX = 0;
  static constexpr unsigned EMBEDDED_PARSE_NODE_INDEX = 1;
  static constexpr unsigned FIRST_TOKEN_GROUP_INDEX = 2;

  // Built only through the kind template's pool factories.
  DefinitionStandardizationImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // One token, named as the datatype, switched on; output case upper.
  DefinitionStandardizationImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                               LocaleImp* locale);
  DefinitionStandardizationImp(const DefinitionStandardizationImp* source, const std::string& name,
                               const std::string& datatype, LocaleImp* locale);

  DefinitionStandardizationImp* Clone(const std::string& name, const std::string& datatype,
                                      LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  bool ParsedInputAllowed() const override { return GetAllowParsedInput(); }
  void AllLibraries(LibraryFiles& out) const override { RowLibraries(out); }

  // ---- embedded definitions ----
  // Parse (5) as the row; case (0): some token's effective case definition
  // (its own when it has its own case, else the definition's).
  bool Embeds(const std::string& name, DefinitionType type) override;
  // Case (0): every group whose token's case definition is now named
  // newName shows it.
  void UpdateEmbeddedDefinitionName(const std::string& oldName, const DefinitionType& type,
                                    const std::string& newName) override;
  void DeepCopyRepointEmbeddedCaseDefinition(const std::string& oldName, const std::string& newName) override;
  std::string GetEmbeddedCaseDefinition(const std::string& token) const override;
  // Refused with ExceptionInvalidInput "Output case of case definition does
  // not match case of token" unless its target case is the token's own.
  void SetEmbeddedCaseDefinition(const std::string& token, const std::string& name) const override;

  // ---- per token ----
  bool GetAutomaticUppercasing(const std::string& token) const override;
  void SetAutomaticUppercasing(const std::string& token, bool flag) const override;
  CaseType GetOutputCase(const std::string& token) override;
  void SetOutputCase(const std::string& token, CaseType type) const override;
  std::string GetNormalizationRegexlib(const std::string& token, unsigned k) override;
  void SetNormalizationRegexlib(const std::string& token, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string& token, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string& token) const override;
  void GetScheme(const std::string& token, unsigned k, std::string& name, bool& caseSensitive, bool& element,
                 CaseType& outputCase) const override;
  void SetScheme(const std::string& token, unsigned k, const std::string& name, bool caseSensitive, bool element,
                 CaseType outputCase) const override;
  unsigned AddScheme(const std::string& token, const std::string& name, bool caseSensitive, bool element,
                     CaseType outputCase) const override;
  void RemoveAllSchemes(const std::string& token) const override;
  bool GetTokenSeparatorFlag(const std::string& token) const override;
  void SetTokenSeparatorFlag(const std::string& token, bool use) const override;
  std::string GetTokenSeparatorString(const std::string& token) override;
  void SetTokenSeparatorString(const std::string& token, const std::string& text) const override;

  // ---- the concatenation order ----
  void GetTokenConcatOrder(std::vector<std::string>& out) const override { GetTokens(out); }
  // Every token in use once (else ExceptionInvalidInput, nothing changed),
  // then the engine's order, then the row rebuilt in it.
  void SetTokenConcatOrder(const std::vector<std::string>& order) const override;

  // ---- runs ----
  // The Output of one box (type, index k within its group, token of its
  // group) for input, which the caller owns; null for the head, and on
  // parsed input for the embedded parse definition, which does not run
  // then.  A parsed-input value longer than 1,027 bytes throws
  // ExceptionInvalidInput "Token value is too long: <token>" first.  After
  // a run whose embedded parse could not split the input, and so ran no
  // token stage, every token box throws ExceptionSingle "No processing was
  // done in this token as no parse solution was found".
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;
  // The joined standard form (Changed true, also when it equals the input).
  OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override;
  OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>& input) override;

 private:
  // The Output of box type for token t (~0u: not in use) and entry k, from
  // a filled record.
  Output* RunHelper(const NodeType& type, unsigned t, unsigned k, zx_stand_info_* info) const;
  Output* Finish(TokenRowRun<zx_stand_info_>& run, const std::string& standard, const NodeType& type,
                 unsigned index, const std::string& token) const;

  NoSolutionFlag noSolution_;

  std::vector<GroupTokenStandardizationImp*> Groups() const { return TokenGroups(); }
};

}  // namespace TVPP
