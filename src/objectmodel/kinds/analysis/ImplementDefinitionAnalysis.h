// A pattern-analysis definition: a two-box diagram (head, then the regexlib
// box), one parameter (its regexlib), and a run whose only result is the
// input's pattern.  Everything else is the kind skeleton over its row.
#pragma once

#include <string>

#include "objectmodel/kinds/KindTemplate.h"
#include "objectmodel/support/PoolFactory.h"
#include "tvpp/Definition.h"

namespace TVPP {

class DefinitionAnalysisImp final : public KindTemplate<DefinitionAnalysisImp, DefinitionAnalysis> {
  using Kind = KindTemplate<DefinitionAnalysisImp, DefinitionAnalysis>;

 public:
  static const KindTraits TRAITS;
  static constexpr DefinitionType TYPE = DEFINITION_ANALYSIS;
  static constexpr unsigned REGEX_NODE_INDEX = 1;

  // Built only through the kind template's pool factories.
  DefinitionAnalysisImp(zx_session_info_* session, unsigned index, LocaleImp* locale);
  DefinitionAnalysisImp(zx_session_info_* session, const std::string& name, const std::string& datatype,
                        LocaleImp* locale);
  DefinitionAnalysisImp(const DefinitionAnalysisImp* source, const std::string& name, const std::string& datatype,
                        LocaleImp* locale);

  DefinitionAnalysisImp* Clone(const std::string& name, const std::string& datatype,
                               LocaleImp* locale) const override {
    return PoolNewCopy(this, name, datatype, locale);
  }

  OutputNodeSubstitution* OutputOfDefinition(const std::string& input) override;

  // The one regexlib ("" for none); the index is not used.
  std::string GetPostprocessingRegexlib(unsigned) override;
  // The engine loads the named regexlib first and keeps the old one when it
  // does not load.
  void SetPostprocessingRegexlib(unsigned, const std::string& name) const override;

  using DefinitionImp::Run;
  Output* Run(const ParsedInput& input, const NodeType& type, unsigned index, const std::string& token) override;
  Output* Run(const std::string& input, const NodeType& type, unsigned index, const std::string& token) override;
};

}  // namespace TVPP
