// A match definition: the head, the preprocessing schemes, the embedded
// parse definition, one token group per token (normalization, noise
// vocabularies, match schemes, phonetics) and the match-code layout under
// the row, on the token-row layer (kinds/TokenRow.h).  Its parameters: the
// preprocessing schemes (the token argument is not used), and per token the
// uppercasing, four library lists with sensitivity ranges, and the
// match-code windows.
//
// Every per-token operation throws ExceptionInvalidInput "Token is not in
// use" for a token the definition does not use.  Token changes rebuild the
// diagram: see TokenRow.h for which pointers stay valid.
#pragma once

#include <string>
#include <vector>

#include "objectmodel/diagram/ImplementGroupToken.h"
#include "objectmodel/kinds/TokenRow.h"
#include "objectmodel/kinds/TokenRowRun.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionMatchImp final : public TokenRowKind<DefinitionMatchImp, DefinitionMatch, GroupTokenMatchImp> {
  using Base = TokenRowKind<DefinitionMatchImp, DefinitionMatch, GroupTokenMatchImp>;

 public:
  static const KindTraits TRAITS;
  static const TokenRowTraits TOKEN_ROW;
  static const NodeType RUN_TYPES[15];  // every box but the head
  static constexpr DefinitionType TYPE = DEFINITION_MATCH;
  static constexpr unsigned HEAD_NODE_INDEX = 0;
  static constexpr unsigned PREPROC_SCHEME_GROUP_INDEX = 1;
  static constexpr unsigned EMBEDDED_PARSE_NODE_INDEX = 2;
  static constexpr unsigned FIRST_TOKEN_GROUP_INDEX = 3;
  static constexpr unsigned NUM_MIN_NODES = 5;
  static constexpr unsigned NUM_SENSITIVITY_POSITIONS = 10;
  static constexpr unsigned SENSITIVITY_STEP = 5;

  // Built only through the kind template's pool factories.
  DefinitionMatchImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // One token, named as the datatype, switched on.
  DefinitionMatchImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                     LocaleImp* locale);
  // Onto another datatype without a parse definition, the single token
  // takes the new datatype's name.
  DefinitionMatchImp(const DefinitionMatchImp* source, const std::string& name, const std::string& datatype,
                     LocaleImp* locale);

  DefinitionMatchImp* Clone(const std::string& name, const std::string& datatype,
                            LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // ---- DefinitionMatch ----
  bool ParsedInputAllowed() const override { return GetAllowParsedInput(); }

  // The preprocessing schemes, then every token group's libraries; the
  // embedded parse definition's are not the match definition's.
  void AllLibraries(LibraryFiles& out) const override;

  // ---- parameters ----
  bool GetAutomaticUppercasing(const std::string& token) const override;
  void SetAutomaticUppercasing(const std::string& token, bool flag) const override;

  // The four library lists of a token; ranges are (low, high).
  void GetMatchRegexlib(const std::string& token, unsigned k, std::string& name, int* low, int* high) const override;
  void SetMatchRegexlib(const std::string& token, unsigned k, const std::string& name, int low,
                        int high) const override;
  unsigned AddMatchRegexlib(const std::string& token, const std::string& name, int low, int high) const override;
  void RemoveAllMatchRegexlibs(const std::string& token) const override;
  void GetNoiseVocab(const std::string& token, unsigned k, std::string& name, int* low, int* high) const override;
  void SetNoiseVocab(const std::string& token, unsigned k, const std::string& name, int low, int high) const override;
  unsigned AddNoiseVocab(const std::string& token, const std::string& name, int low, int high) const override;
  void RemoveAllNoiseVocabs(const std::string& token) const override;
  void GetPhoneticsLib(const std::string& token, unsigned k, std::string& name, int* low, int* high) const override;
  void SetPhoneticsLib(const std::string& token, unsigned k, const std::string& name, int low,
                       int high) const override;
  unsigned AddPhoneticsLib(const std::string& token, const std::string& name, int low, int high) const override;
  void RemoveAllPhoneticsLibs(const std::string& token) const override;
  // Match schemes keep only the case sensitivity and the stop flag (which
  // skips the token's phonetics when the scheme changed it).
  void GetMatchScheme(const std::string& token, unsigned k, std::string& name, bool& caseSensitive, bool& stop,
                      int* low, int* high) const override;
  void SetMatchScheme(const std::string& token, unsigned k, const std::string& name, bool caseSensitive, bool stop,
                      int low, int high) const override;
  unsigned AddMatchScheme(const std::string& token, const std::string& name, bool caseSensitive, bool stop, int low,
                          int high) const override;
  void RemoveAllMatchSchemes(const std::string& token) const override;

  // The definition's preprocessing schemes; the token is not used.  A
  // CaseType outside lower, upper, proper and none: ExceptionInvalidInput
  // "Invalid output case type", before the engine is called.
  void GetScheme(const std::string&, unsigned k, std::string& name, bool& caseSensitive, bool& element,
                 CaseType& outputCase) const override;
  void SetScheme(const std::string&, unsigned k, const std::string& name, bool caseSensitive, bool element,
                 CaseType outputCase) const override;
  unsigned AddScheme(const std::string&, const std::string& name, bool caseSensitive, bool element,
                     CaseType outputCase) const override;
  void RemoveAllSchemes(const std::string&) const override;

  // ---- match-code windows ----
  // For every token, its ten windows (levels 95 down to 50, bounds s to
  // s + SENSITIVITY_STEP) as new pool pairs holding the stored start and
  // end; nothing is written.  A token already in the map has its pairs
  // ended and replaced.  The pairs belong to the caller.
  void GetTokenMatchcodePositions(MatchcodePositions& positions) const override;
  // The engine then takes the largest window end (at least 15) as the
  // definition's code length.
  void SetTokenMatchcodePositions(const std::string& token, unsigned level, unsigned start,
                                  unsigned end) const override;
  // The definition's match-code length in characters times 4 (the token is
  // only checked; the level is not used).  The engine reports the bytes a
  // code needs with its terminator; a run sizes its buffer from that value.
  unsigned GetMatchcodeLength(const std::string& token, unsigned level) const override;

  // ---- runs ----
  // The Output of one box (type, index k within its group, token of its
  // group) for input at a sensitivity, which the caller owns; null for the
  // head.  A sensitivity below 0 runs as 0 (level 50); without one, 85.  On
  // parsed input the preprocessing schemes and the embedded parse
  // definition do not run: null; a value longer than 1,027 bytes throws
  // ExceptionInvalidInput "Token value is too long: <token>" first.  After
  // a run whose embedded parse found no solution, and so ran no token
  // stage, the token boxes throw ExceptionSingle "No processing was done
  // in this token as no parse solution was found".
  Output* Run(const std::string& input, const NodeType& type, unsigned index, int sensitivity,
              const std::string& token) override;
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, int sensitivity,
              const std::string& token) override;
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;
  // The match code (Changed true).
  OutputNodeSubstitution* OutputOfDefinition(const std::string& input, int sensitivity) override;
  OutputNodeSubstitution* OutputOfDefinition(const std::map<std::string, std::string>& input,
                                             int sensitivity) override;

 private:
  // The Output of box type for token t (~0u: not in use) and entry k, from
  // a filled record; null for a preprocessing group without schemes.
  Output* RunHelper(const NodeType& type, unsigned t, unsigned k, zx_match_info_* info) const;
  // Whether uppercasing and trimming changed token t; the two values go
  // to before and after when given.
  bool RunHelperUppercasing(unsigned t, zx_match_info_* info, std::string* before, std::string* after) const;
  // The engine's code size (terminator counted), at least 1.
  unsigned CodeSize() const;
  Output* Finish(TokenRowRun<zx_match_info_>& run, const char* code, const NodeType& type, unsigned index,
                 const std::string& token) const;

  NoSolutionFlag noSolution_;
};

}  // namespace TVPP
