// A gender definition: the head (which keeps the entities), the embedded
// parse definition, the token order, one token group per token (chop,
// normalization, vocabularies, match regexlibs) and the entity scoring
// under the row, on the token-row layer (kinds/TokenRow.h).  Its own
// settings (GenderParameters.h): entities, token order, per-token
// uppercasing, stop flag, substring categories and match regexlibs, and the
// definition-wide chopper, normalization regexlibs, vocabularies and fuzzy
// lookup, which every token group shows alike (UpdateOtherTokens).
//
// Every per-token operation throws ExceptionInvalidInput "Token is not in
// use" for a token the definition does not use.  Token changes and a new
// token order rebuild the diagram: see TokenRow.h for which pointers stay
// valid.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/definition/GenderTokens.h"
#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/kinds/TokenRow.h"
#include "objectmodel/kinds/TokenRowRun.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionGenderImp final : public TokenRowKind<DefinitionGenderImp, DefinitionGender, GroupTokenGenderImp>,
                                  public GenderTokens {
  using Base = TokenRowKind<DefinitionGenderImp, DefinitionGender, GroupTokenGenderImp>;

 public:
  static const KindTraits TRAITS;
  static const TokenRowTraits TOKEN_ROW;
  static constexpr DefinitionType TYPE = DEFINITION_GENDER;
  static constexpr unsigned HEAD_NODE_INDEX = 0;
  static constexpr unsigned EMBEDDED_PARSE_NODE_INDEX = 1;
  static constexpr unsigned TOKEN_ORDER_NODE_INDEX = 2;
  static constexpr unsigned FIRST_TOKEN_GROUP_INDEX = 3;
  static constexpr unsigned CAT_SUBGROUP_INDEX = 1;
  static constexpr unsigned NUM_MIN_NODES = 4;

  // Built only through the kind template's pool factories.
  DefinitionGenderImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // No engine token: the datatype's group switched off; entities M "Male",
  // F "Female" and U "Unknown" (the default), written through the head's
  // entity list.
  DefinitionGenderImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                      LocaleImp* locale);
  DefinitionGenderImp(const DefinitionGenderImp* source, const std::string& name, const std::string& datatype,
                      LocaleImp* locale);

  DefinitionGenderImp* Clone(const std::string& name, const std::string& datatype, LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionGender ----
  void AllEntities(std::vector<AbbrevDesc>& out) const override { GetEntities(out); }
  // The vocabularies' categories the first token group shows, added to out.
  void AllCategories(std::vector<AbbrevDesc>& out) const override;
  bool ParsedInputAllowed() const override { return GetAllowParsedInput(); }

  void AllLibraries(LibraryFiles& out) const override { RowLibraries(out); }

  // ---- runs (GenderRun.cpp) ----
  // The Output of one box (index: a library's position in its group; token:
  // the token group's) from one engine run, owned by the caller.  A string
  // run answers a box with nothing to show with the input unchanged, a
  // parsed run with null; both answer the head with null, a parsed run the
  // embedded-parse box too.  While the last run's embedded parse found no
  // solution, the per-token boxes throw ExceptionSingle "No processing was
  // done in this token as no parse solution was found".  A parsed value
  // longer than a token's 1,027 bytes: ExceptionInvalidInput "Token value is
  // too long: <token>" before the engine runs.
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;
  Output* OutputOfDefinition(const std::string& input) override;
  Output* OutputOfDefinition(const ParsedInput& input) override;

  // ---- tokens ----
  // Refused with ExceptionConstraintViolated "Parse definition not set"
  // while the embedded-parse box is not valid; the engine is not touched.
  unsigned UseToken(const std::string& token, bool use) override;
  // Every other group takes over the chop table, normalization,
  // vocabularies and fuzzy setting of the (last) group bearing token;
  // nothing when no group does.
  void UpdateOtherTokens(const std::string& token) override;
  void UpdateRenameEntity(const std::string& oldName, const std::string& newName) const override;
  void UpdateRemoveEntity(const std::string& name) const override;
  // "" is refused: ExceptionInvalidInput "Cannot set to empty string".
  void SetEmbeddedParseDefinition(const std::string& name) override;
  void GetTokenOrder(std::vector<std::string>& out) const override { GetTokens(out); }
  // Every token in use once (else ExceptionInvalidInput, nothing changed),
  // then the engine's order, then the row rebuilt in it.
  void SetTokenOrder(const std::vector<std::string>& order) override;
  // Chop (0 or 1), normalization and vocabularies: the definition's lists,
  // whatever the token; match regexlibs: the token's (0 when not in use).
  unsigned GetCount(NodeType type, const std::string& token) const override;

  // ---- entities ----
  void GetEntities(std::vector<ParameterEntityTriple*>& out, ParameterEntityValuesImp* owner) const override;
  void GetEntities(std::vector<AbbrevDesc>& out) const override;
  void AddEntity(const std::string& name, const std::string& value, bool isDefault) const override;
  void RemoveAllEntities() const override;

  // ---- per token ----
  bool GetAutomaticUppercasing(const std::string& token) const override;
  void SetAutomaticUppercasing(const std::string& token, bool flag) const override;
  bool GetTokenStopFlag(const std::string& token) const override;
  void SetTokenStopFlag(const std::string& token, bool stop) const override;
  void GetTokenCategories(const std::string& token, std::vector<CategoryValue>& out) const override;
  void AddTokenCategory(const std::string& token, const CategoryValue& category) const override;
  void RemoveAllTokenCategories(const std::string& token) const override;
  // The token's match regexlibs with the gender value each gives; the
  // likelihood carries nothing (read as none).
  void GetCategorizationRegexlib(const std::string& token, unsigned k, std::string& regexlib, std::string& value,
                                 Likelihood& likelihood) const override;
  void SetCategorizationRegexlib(const std::string& token, unsigned k, const std::string& regexlib,
                                 const std::string& value, Likelihood) const override;
  unsigned AddCategorizationRegexlib(const std::string& token, const std::string& regexlib, const std::string& value,
                                     Likelihood) const override;
  void RemoveAllCategorizationRegexlibs(const std::string& token) const override;

  // ---- definition-wide (the token names the group the change came from) ----
  std::string GetChop(const std::string& token) override;
  void SetChop(const std::string& token, const std::string& chopper) const override;
  void RemoveChop(const std::string& token) const override { SetChop(token, std::string()); }
  std::string GetNormalizationRegexlib(const std::string& token, unsigned k) override;
  void SetNormalizationRegexlib(const std::string& token, unsigned k, const std::string& name) const override;
  unsigned AddNormalizationRegexlib(const std::string& token, const std::string& name) const override;
  void RemoveAllNormalizationRegexlibs(const std::string& token) const override;
  void GetVocab(const std::string& token, unsigned k, std::string& name, bool& stop) const override;
  void SetVocab(const std::string& token, unsigned k, const std::string& name, bool stop) override;
  unsigned AddVocab(const std::string& token, const std::string& name, bool stop) const override;
  void RemoveAllVocabs(const std::string& token) const override;
  bool GetFuzzy(const std::string& token, unsigned k, int* threshold) const override;
  void SetFuzzy(const std::string& token, unsigned k, bool enabled, int threshold) const override;
  void GetCategories(std::vector<AbbrevDesc>& out, unsigned) const override;

 private:
  // The box of type from a filled record; result is the run's answer.
  Output* RunHelper(const NodeType& type, unsigned token, unsigned index, zx_gender_info* info,
                    const std::string& result) const;

  // Set by a run whose embedded parse found no solution, cleared by the next.
  NoSolutionFlag noSolution_;

  // The slots that change what every group shows are const for the boxes
  // that call them; the groups are this object's own.
  void OthersFollow(const std::string& token) const {
    const_cast<DefinitionGenderImp*>(this)->UpdateOtherTokens(token);
  }
};

}  // namespace TVPP
