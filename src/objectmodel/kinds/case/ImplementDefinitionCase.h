// A case definition: a fixed column of seven boxes (head, preprocessing
// regexlib, chopper, known-word scheme, known-pattern regexlib, concatenator,
// postprocessing regexlib), each library stage holding at most one library;
// its parameters as rows of the shared bindings, where the list operations
// of a stage map onto its one name (Add replaces and answers 0, RemoveAll
// empties it, the index is not used); and a run through the engine's casing
// of the definition's target case.  Standardization definitions embed it, so
// a rename tells the locale.
#pragma once

#include <string>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/kinds/ParameterBindings.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionCaseImp final : public KindTemplate<DefinitionCaseImp, DefinitionCase> {
  using Kind = KindTemplate<DefinitionCaseImp, DefinitionCase>;

 public:
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_CASE;
  static constexpr unsigned PREPROC_REGEX_GROUP_INDEX = 1;
  static constexpr unsigned CHOP_GROUP_INDEX = 2;
  static constexpr unsigned KNOWN_WORD_SCHEME_GROUP_INDEX = 3;
  static constexpr unsigned KNOWN_PATTERN_REGEX_GROUP_INDEX = 4;
  static constexpr unsigned CONCATENATOR_NODE_INDEX = 5;
  static constexpr unsigned POSTPROC_REGEX_GROUP_INDEX = 6;

  // Built only through the kind template's pool factories.  A stored definition is read
  // whether it is surfaced or not.
  DefinitionCaseImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  // A new definition has no libraries and no output case (not valid until
  // one is chosen).
  DefinitionCaseImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                    LocaleImp* locale);
  DefinitionCaseImp(const DefinitionCaseImp* source, const std::string& name, const std::string& datatype,
                    LocaleImp* locale);

  DefinitionCaseImp* Clone(const std::string& name, const std::string& datatype,
                           LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  // The postprocessing box's result: the cased text.
  OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override;

  // ---- the run ----
  // Cases input once with the definition's target case and answers the box
  // of that type (a stage's library box and its group answer alike); null
  // for the head.  The index and token are not used.  A target case that is
  // none: ExceptionInvalidInput "Invalid output case type".
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
  // A case definition takes only plain strings: "Parse input not allowed".
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;

  // ---- parameters ----
  // True for any stored flag above 0.
  bool GetSurface() const override;
  void SetSurface(bool surface) const override;
  CaseType GetOutputCase(const std::string&) override;
  // A CaseType above 3 throws ExceptionInvalidInput "Invalid output case
  // type" before any engine call; 3 (none) is stored.
  void SetOutputCase(const std::string&, CaseType outputCase) const override;

  std::string GetPreprocessingRegexlib(const std::string&, unsigned) override;
  void SetPreprocessingRegexlib(const std::string&, unsigned, const std::string& name) const override;
  unsigned AddPreprocessingRegexlib(const std::string& token, const std::string& name) const override;
  void RemoveAllPreprocessingRegexlibs(const std::string& token) const override;
  std::string GetChop(const std::string&) override;
  void SetChop(const std::string&, const std::string& name) const override;
  void RemoveChop(const std::string& token) const override;
  std::string GetPostprocessingRegexlib(unsigned) override;
  void SetPostprocessingRegexlib(unsigned, const std::string& name) const override;
  unsigned AddPostprocessingRegexlib(const std::string& name) const override;
  void RemoveAllPostprocessingRegexlibs() const override;
  std::string GetKnownPatternRegexlib(unsigned) override;
  void SetKnownPatternRegexlib(unsigned, const std::string& name) const override;
  unsigned AddKnownPatternRegexlib(const std::string& name) const override;
  void RemoveAllKnownPatternRegexlibs() const override;
  bool GetKnownPatternRegexlibSkipFlag(unsigned) const override;
  void SetKnownPatternRegexlibSkipFlag(unsigned, bool skip) const override;
  // The known-word scheme and its case sensitivity; element and output case
  // are neither read nor written.
  void GetScheme(const std::string&, unsigned, std::string& name, bool& caseSensitive, bool& element,
                 CaseType& outputCase) const override;
  void SetScheme(const std::string&, unsigned, const std::string& name, bool caseSensitive, bool element,
                 CaseType outputCase) const override;
  unsigned AddScheme(const std::string& token, const std::string& name, bool caseSensitive, bool element,
                     CaseType outputCase) const override;
  void RemoveAllSchemes(const std::string& token) const override;

 private:
};

}  // namespace TVPP
